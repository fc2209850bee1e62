// The loopback server's answers to the data requests. Bars and past trend days come from the
// served tree as the demo generator writes it; the day's ticks and trend, the reference values
// and the rankings from the server's trading session (the tree's day carried on); what the
// tree does not hold (ex-rights weights, broker queues, F10 indexes and sections,
// news, notes, rankings, server messages) is made from the instrument and the seed, the same
// bytes on every run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One answer before it is cut into parts: every part starts with the head; the data is split
// over the parts at record boundaries.
struct DATAANSWER {
    uint8_t byType = 0;
    std::string sHead;
    std::string sFirst; // behind the head in the first part only (today's trend's file header)
    std::string sData;
    size_t nRecord = 1;
    bool bHeadOnlyFirst = false; // a first part of the head alone (news texts)
};

// Sizes of the made-up content.
enum : int {
    DEMO_NEWS_COUNT = 60, // news ids 1..60, types 1..4
    DEMO_NEWS_FLASHES = 12, // then the live feed's headlines, one each, ids 61..72
    DEMO_NEWS_PAGE = 25, // headlines per answer
    DEMO_NOTES_PER_LIST = 8,
    DEMO_NOTE_LISTS = 4,
    // The fast change a ranking gives: the change over this many trading minutes.
    DEMO_FAST_CHANGE_MINUTES = 5,
};

class CDemoSession;

class CDataAnswers {
public:
    // The headline lists offer ids 1..*pListedNews (at most DEMO_NEWS_COUNT); null: all.
    CDataAnswers(const std::string& sRoot, uint32_t uSeed, CDemoSession& session,
                 const std::atomic<uint32_t>* pListedNews = nullptr);

    // The answer to a request of a data kind (by its wire type); false for other types.
    bool Answer(uint8_t byType, const std::string& sBody, DATAANSWER* pAnswer) const;
    // What the server sends unasked about the instrument a request names: its F10 text
    // (answer 21) and advice (answer 33). False when the request names no known instrument.
    bool MakePushes(uint8_t byType, const std::string& sBody, std::vector<DATAANSWER>* pAnswers) const;

    // The made-up texts, for tests that check what arrived. Every headline listed or
    // flashed has a text.
    static std::string NewsTitle(uint32_t uId); // UTF-8; empty for an id the server never gives
    static uint32_t NewsTypeOf(uint32_t uId);
    static std::string NewsText(uint32_t uId);
    static std::string NoteName(int iList, int iNote);
    static std::string NoteText(const std::string& sName);
    static std::string SystemMessages();
    static std::string RealTimeMessages(uint32_t uKind);

private:
    struct INSTRUMENT;
    bool FindInstrument(uint8_t byMarket, const char* pCode, INSTRUMENT* pOut) const;
    bool ReadStockFile(const INSTRUMENT& inst, const char* szFolder, const char* szSuffix, std::string* pBytes) const;

    bool AnswerBars(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerTicks(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerTodayTrend(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerMinuteTicks(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerTrendDay(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerWeights(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerSnapshots(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerBrokerQueue(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerF10Index(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerF10Section(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerNews(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerNotes(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerRanking(const std::string& sBody, DATAANSWER* pAnswer) const;
    bool AnswerMessages(uint8_t byType, const std::string& sBody, DATAANSWER* pAnswer) const;

    std::string m_sRoot;
    uint32_t m_uSeed;
    CDemoSession& m_session;
    const std::atomic<uint32_t>* m_pListedNews;
};

// The error answer that ends or refuses a request: two bytes, a code below 20 (nothing is
// shown to the user) and a text.
DATAANSWER MakeErrorAnswer(const char* szUtf8);
