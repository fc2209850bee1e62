#include "tools/quoteserver/DataAnswers.h"

#include "include/DataStruct.h"
#include "include/QuoteFrame.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "tools/quoteserver/DemoSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int F10_ROW = 256;
constexpr size_t NEWS_RECORD = 90;
constexpr size_t NOTE_RECORD = 108;
constexpr size_t ADVICE_RECORD = 108;
constexpr size_t WEIGHT_RECORD = 36;

// Board column of each sort code (the encoder's table read backwards).
const int g_aSortColumns[27] = {2, 3, 4, 5, 6, 7, 8, 24, 25, 26, 28, 29, 27, 12, 10, 11, 13, 14, 20, 15, 16, 17, 18, 19, 21, 22, 23};

std::string Field(const char* p, size_t nMax)
{
    return std::string(p, strnlen(p, nMax));
}

std::string U32(uint32_t u)
{
    std::string s(4, '\0');
    PutWireU32(s.data(), u);
    return s;
}

std::string F32(float f)
{
    std::string s(4, '\0');
    memcpy(s.data(), &f, 4);
    return s;
}

// A fixed field of n bytes holding a GBK text (cut to n - 1 bytes).
std::string FixedGbk(const std::string& sUtf8, size_t n)
{
    std::string s = Utf8ToGbk(sUtf8);
    s.resize(n - 1, '\0');
    s.push_back('\0');
    return s;
}

// A small hash of a code and a salt: the made-up values of an instrument.
uint32_t Mix(const std::string& s, uint32_t uSalt)
{
    uint32_t h = 2166136261u ^ uSalt;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h ^ (h >> 15);
}

// A headline's time as the news index keeps it: the date as the decimal yymmdd in the low 20
// bits, hour x 100 + minute in the high 12.
uint32_t NewsTime(uint32_t uId)
{
    // One headline every 37 minutes from 1 March 2024, 08:00.
    const unsigned uMinutes = 8 * 60 + uId * 37;
    const unsigned uDay = 1 + uMinutes / 1440 % 28, uHour = uMinutes / 60 % 24, uMinute = uMinutes % 60;
    return (uHour * 100 + uMinute) << 20 | (24 * 10000 + 3 * 100 + uDay);
}

// Note k of a list: 1 March 2024 on, one a day, from 09:00 on, nine minutes apart. The time
// of day (hhmm) sits in bits 20..31 above the date (yymmdd) in bits 0..19; the two top bits
// are flags the client clears, so the demo times stay below 10:24 (hhmm under 1024) where the
// flags leave the time alone.
uint32_t NoteTime(int k)
{
    const unsigned uMinutes = 9 * 60 + 9 * unsigned(k);
    const unsigned uHhmm = uMinutes / 60 * 100 + uMinutes % 60;
    return 0xC0000000u | uHhmm << 20 | (240301u + unsigned(k));
}

struct F10SECTION {
    std::string sTitle; // UTF-8
    std::string sName; // the server's name
    uint32_t uDate;
    uint32_t uTime;
    std::string sText; // GBK
};

// The sections of an index: 1 the F10 texts, 2 dated information items, 3 items of the day.
std::vector<F10SECTION> F10Sections(const std::string& sCode, int iIndex)
{
    static const char* const s_aF10[] = {"公司概况", "财务数据", "股东研究", "分红扩股", "公司公告", "行业分析"};
    std::vector<F10SECTION> sections;
    int nCount = iIndex == 1 ? 6 : iIndex == 2 ? 4 : iIndex == 3 ? 5 : 0;
    for (int k = 0; k < nCount; k++) {
        F10SECTION s;
        s.sTitle = iIndex == 1 ? s_aF10[k] : (iIndex == 2 ? "信息地雷 " : "盘中提示 ") + std::to_string(k + 1);
        s.sName = "F10/" + sCode + "/" + std::to_string(iIndex) + "/" + std::to_string(k);
        s.uDate = 20240301 + uint32_t(k);
        s.uTime = 93000 + uint32_t(k) * 1000;
        std::string sText = s.sTitle + "\r\n";
        for (int line = 0; line < 20 + int(Mix(s.sName, 7) % 60); line++)
            sText += sCode + " " + s.sTitle + " 第" + std::to_string(line + 1) + "行：本节内容由演示服务器生成。\r\n";
        s.sText = Utf8ToGbk(sText);
        sections.push_back(s);
    }
    return sections;
}

std::string F10Row(const F10SECTION& s, uint32_t uOffset)
{
    std::string row(F10_ROW, '\0');
    PutWireU32(row.data() + 3, s.uDate);
    PutWireU32(row.data() + 7, s.uTime);
    std::string sTitle = FixedGbk(s.sTitle, 64);
    memcpy(row.data() + 11, sTitle.data(), 64);
    memcpy(row.data() + 75, s.sName.data(), std::min<size_t>(s.sName.size(), 79));
    PutWireU32(row.data() + 155, uOffset);
    PutWireU32(row.data() + 159, uint32_t(s.sText.size()));
    return row;
}

// An instrument's reference prices: a side (0 long, 1 short) and prices around the previous
// close.
struct REFERENCE {
    uint8_t bySide;
    DWORD uBalance, uLongStop, uLongProfit, uShortStop, uShortCover;
};

REFERENCE ReferenceOf(const RealDataRecord& real, WORD wRow)
{
    const DWORD uBase = real.m_uPrevClose;
    return REFERENCE {uint8_t(wRow % 2), uBase, uBase / 100 * 97, uBase / 100 * 105, uBase / 100 * 103, uBase / 100 * 95};
}

} // namespace

struct CDataAnswers::INSTRUMENT {
    uint8_t byMarket;
    MarketInfo info;
    NameTableRow row;
    int iRow;
    std::string sCode;
};

DATAANSWER MakeErrorAnswer(const char* szUtf8)
{
    DATAANSWER a;
    a.byType = ANSWER_ERROR;
    a.sHead = std::string(2, '\0');
    a.sHead.push_back(char(1));
    a.sHead += GBK(szUtf8);
    a.sHead.push_back('\0');
    return a;
}

CDataAnswers::CDataAnswers(const std::string& sRoot, uint32_t uSeed, CDemoSession& session,
                           const std::atomic<uint32_t>* pListedNews)
    : m_sRoot(sRoot), m_uSeed(uSeed), m_session(session), m_pListedNews(pListedNews)
{
}

namespace {

template <class T>
std::string Bytes(const std::vector<T>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

} // namespace

uint32_t CDataAnswers::NewsTypeOf(uint32_t uId)
{
    return 1 + uId % 4;
}

std::string CDataAnswers::NewsTitle(uint32_t uId)
{
    static const char* const s_aFlashes[DEMO_NEWS_FLASHES] = {
        "央行开展逆回购操作，市场流动性保持合理充裕",
        "多家上市公司发布业绩预告，半数以上预喜",
        "期货交易所调整部分品种交易保证金比例",
        "统计局：工业增加值同比增长，消费稳步回升",
        "沪深两市成交额连续三日超过万亿元",
        "上市公司信息披露管理办法修订稿公开征求意见",
        "原油价格震荡走高，能源板块午后活跃",
        "铜价创近三个月新高，有色金属期货普涨",
        "北向资金今日净流入，银行与消费板块受青睐",
        "国债期货全线收涨，十年期收益率小幅下行",
        "豆粕期货夜盘下跌，南美大豆丰产预期升温",
        "多只新股今日申购，发行市盈率低于行业均值",
    };
    if (uId >= 1 && uId <= DEMO_NEWS_COUNT)
        return "演示新闻" + std::to_string(uId) + "：市场动态";
    if (uId > DEMO_NEWS_COUNT && uId <= DEMO_NEWS_COUNT + DEMO_NEWS_FLASHES)
        return s_aFlashes[uId - DEMO_NEWS_COUNT - 1];
    return std::string();
}

std::string CDataAnswers::NewsText(uint32_t uId)
{
    std::string s;
    for (int i = 0; i < 40 + int(uId % 50); i++)
        s += "新闻" + std::to_string(uId) + "的正文，第" + std::to_string(i + 1) + "段。演示服务器生成的内容。\r\n";
    return Utf8ToGbk(s);
}

std::string CDataAnswers::NoteName(int iList, int iNote)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "N%d_%02d.TXT", iList, iNote);
    return sz;
}

std::string CDataAnswers::NoteText(const std::string& sName)
{
    std::string s;
    for (int i = 0; i < 30; i++)
        s += "公告 " + sName + "，第" + std::to_string(i + 1) + "条。\r\n";
    return Utf8ToGbk(s);
}

std::string CDataAnswers::SystemMessages()
{
    return Utf8ToGbk("欢迎使用演示行情服务。\r\n"
                     "本服务器播放的行情、资讯与公告均为演示数据，不构成投资建议。\r\n"
                     "行情按本服务器的市场时钟播放（状态栏显示），休市期间显示最近一个交易日的收盘情况。\r\n");
}

std::string CDataAnswers::RealTimeMessages(uint32_t uKind)
{
    std::string s;
    for (int i = 0; i < 30; i++)
        s += "即时消息 " + std::to_string(uKind) + "-" + std::to_string(i + 1) + "：请注意风险。\r\n";
    return Utf8ToGbk(s);
}

bool CDataAnswers::FindInstrument(uint8_t byMarket, const char* pCode, INSTRUMENT* pOut) const
{
    std::string sConfig, sNames;
    if (!ReadWholeFile((ProgramPath(m_sRoot) + "\\cfg\\mkinfo.cfg").c_str(), &sConfig)
        || size_t(byMarket) >= sConfig.size() / sizeof(MarketInfo))
        return false;
    pOut->byMarket = byMarket;
    memcpy(&pOut->info, sConfig.data() + byMarket * sizeof(MarketInfo), sizeof(MarketInfo));
    std::string sFile = "\\data\\" + Field(pOut->info.m_szCode, sizeof pOut->info.m_szCode) + "\\nametbl."
        + Field(pOut->info.m_szExt, sizeof pOut->info.m_szExt);
    if (!ReadWholeFile((ProgramPath(m_sRoot) + sFile).c_str(), &sNames))
        return false;
    std::string sCode = Field(pCode, 8);
    for (size_t i = 0; i < sNames.size() / sizeof(NameTableRow); i++) {
        memcpy(&pOut->row, sNames.data() + i * sizeof(NameTableRow), sizeof(NameTableRow));
        if (!sCode.empty() && Field(pOut->row.m_szCode, sizeof pOut->row.m_szCode) == sCode) {
            pOut->iRow = int(i);
            pOut->sCode = sCode;
            return true;
        }
    }
    return false;
}

bool CDataAnswers::ReadStockFile(const INSTRUMENT& inst, const char* szFolder, const char* szSuffix,
                                 std::string* pBytes) const
{
    std::string sPath = ProgramPath(m_sRoot) + "\\data\\" + Field(inst.info.m_szCode, sizeof inst.info.m_szCode) + "\\"
        + szFolder + "\\" + inst.sCode + szSuffix;
    return ReadWholeFile(sPath.c_str(), pBytes);
}

bool CDataAnswers::Answer(uint8_t byType, const std::string& sBody, DATAANSWER* pAnswer) const
{
    typedef bool (CDataAnswers::*HANDLER)(const std::string&, DATAANSWER*) const;
    struct KIND {
        uint8_t byType;
        size_t nLeast; // the request body's length
        HANDLER pfn;
    };
    static const KIND s_aKinds[] = {
        {9, 770, &CDataAnswers::AnswerSnapshots},   {10, 14, &CDataAnswers::AnswerTodayTrend},
        {11, 13, &CDataAnswers::AnswerMinuteTicks}, {12, 22, &CDataAnswers::AnswerBars},
        {15, 6, &CDataAnswers::AnswerNews},         {16, 10, &CDataAnswers::AnswerNotes},
        {18, 13, &CDataAnswers::AnswerWeights},     {20, 14, &CDataAnswers::AnswerTicks},
        {31, 14, &CDataAnswers::AnswerTrendDay},    {40, 14, &CDataAnswers::AnswerF10Index},
        {41, 98, &CDataAnswers::AnswerF10Section},  {101, 775, &CDataAnswers::AnswerRanking},
        {102, 9, &CDataAnswers::AnswerBrokerQueue},
    };
    if (byType == 203 || byType == 204) {
        if (sBody.size() < 4)
            return false;
        return AnswerMessages(byType, sBody, pAnswer);
    }
    for (const KIND& k : s_aKinds) {
        if (k.byType != byType)
            continue;
        *pAnswer = DATAANSWER();
        pAnswer->byType = byType;
        if (sBody.size() < k.nLeast || !(this->*k.pfn)(sBody, pAnswer))
            *pAnswer = MakeErrorAnswer("没有该数据。");
        return true;
    }
    return false;
}

// Bars of the file of the bar kind: newer than day A, or not after time B, or all.
bool CDataAnswers::AnswerBars(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[1]), sBody.data() + 2, &inst))
        return false;
    int iKind = uint8_t(sBody[0]);
    const char* szFolder = iKind >= 8 ? "day" : iKind == 7 ? "hour" : iKind >= 4 ? "min" : "min1";
    const char* szSuffix = iKind >= 8 ? ".day" : iKind == 7 ? ".hr" : iKind >= 4 ? ".min" : ".m1";
    if (iKind > 8 && iKind <= 12) {
        szFolder = "min";
        szSuffix = ".min";
    }
    uint32_t uA = GetWireU32(sBody.data() + 14), uB = GetWireU32(sBody.data() + 18);
    std::string sBars;
    ReadStockFile(inst, szFolder, szSuffix, &sBars);
    pAnswer->sHead = sBody.substr(0, 14);
    pAnswer->nRecord = sizeof(BarRecord);
    for (size_t i = 0; i + sizeof(BarRecord) <= sBars.size(); i += sizeof(BarRecord)) {
        PackedDateTime t = GetWireU32(sBars.data() + i);
        if ((uA && DateTimeDate(t) < uA) || (uB && t > uB))
            continue;
        pAnswer->sData.append(sBars, i, sizeof(BarRecord));
    }
    return true;
}

// The day's ticks from the count the client holds.
bool CDataAnswers::AnswerTicks(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[1]), sBody.data() + 2, &inst))
        return false;
    std::vector<TickRecord> ticks;
    m_session.Ticks(inst.byMarket, inst.iRow, &ticks);
    const std::string sTicks = Bytes(ticks);
    size_t nFrom = size_t(GetWireU32(sBody.data() + 10)) * sizeof(TickRecord);
    pAnswer->sHead = sBody.substr(0, 14);
    pAnswer->nRecord = sizeof(TickRecord);
    if (nFrom < sTicks.size())
        pAnswer->sData = sTicks.substr(nFrom, (sTicks.size() - nFrom) / sizeof(TickRecord) * sizeof(TickRecord));
    return true;
}

// Today's trend: the file's header, then the rows from the last one the client holds (its
// first part replaces that row).
bool CDataAnswers::AnswerTodayTrend(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[1]), sBody.data() + 2, &inst))
        return false;
    TrendFileHeader header {};
    std::vector<TrendRecord> points;
    m_session.Trend(inst.byMarket, inst.iRow, &header, &points);
    const size_t nHeader = sizeof(TrendFileHeader);
    const std::string sTrend = std::string(reinterpret_cast<const char*>(&header), nHeader) + Bytes(points);
    uint32_t uHeld = GetWireU32(sBody.data() + 10);
    size_t nFrom = nHeader + size_t(uHeld > 0 ? uHeld - 1 : 0) * sizeof(TrendRecord);
    pAnswer->sHead = sBody.substr(0, 14);
    pAnswer->sFirst = sTrend.substr(0, nHeader);
    pAnswer->nRecord = sizeof(TrendRecord);
    if (nFrom < sTrend.size())
        pAnswer->sData = sTrend.substr(nFrom, (sTrend.size() - nFrom) / sizeof(TrendRecord) * sizeof(TrendRecord));
    return true;
}

// The most recent ticks: as many as the request's start value asks (0: all of the day's).
bool CDataAnswers::AnswerMinuteTicks(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[0]), sBody.data() + 1, &inst))
        return false;
    std::vector<TickRecord> ticks;
    m_session.Ticks(inst.byMarket, inst.iRow, &ticks);
    const std::string sTicks = Bytes(ticks);
    size_t nHeld = ticks.size();
    size_t nWanted = GetWireU32(sBody.data() + 9);
    size_t nFrom = nWanted == 0 || nWanted >= nHeld ? 0 : nHeld - nWanted;
    pAnswer->sHead = sBody.substr(0, 13);
    pAnswer->nRecord = sizeof(TickRecord);
    pAnswer->sData = sTicks.substr(nFrom * sizeof(TickRecord), (nHeld - nFrom) * sizeof(TickRecord));
    return true;
}

// One past day from the multi-day trend file; a day it does not hold is refused.
bool CDataAnswers::AnswerTrendDay(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[1]), sBody.data() + 2, &inst))
        return false;
    std::string sTrend;
    if (!ReadStockFile(inst, "trend", ".trn", &sTrend) || sTrend.size() < 4)
        return false;
    PackedDateTime tDay = DateTimeDate(GetWireU32(sBody.data() + 10));
    size_t nPoints = GetWireU32(sTrend.data());
    size_t nStride = 4 + 12 * nPoints;
    for (size_t at = 4; nPoints > 0 && at + nStride <= sTrend.size(); at += nStride) {
        if (GetWireU32(sTrend.data() + at) == tDay) {
            pAnswer->sHead = sBody.substr(0, 14);
            pAnswer->nRecord = 12;
            pAnswer->sData = sTrend.substr(at + 4, nStride - 4);
            return true;
        }
    }
    return false;
}

// Ex-rights weights of a share: two events on days of its day bars; none for indexes and
// futures.
bool CDataAnswers::AnswerWeights(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[0]), sBody.data() + 5, &inst))
        return false;
    pAnswer->sHead = sBody.substr(0, 13);
    pAnswer->nRecord = WEIGHT_RECORD;
    std::string sBars;
    ReadStockFile(inst, "day", ".day", &sBars);
    size_t nBars = sBars.size() / sizeof(BarRecord);
    if (inst.info.m_byKind != 1 || inst.row.m_byClass == 0 || nBars < 10)
        return true;
    uint32_t h = Mix(inst.sCode, m_uSeed);
    for (int k = 0; k < 2; k++) {
        size_t iBar = nBars / 3 * size_t(k + 1) + h % 5;
        std::string w(WEIGHT_RECORD, '\0');
        PutWireU32(w.data(), DateTimeDate(GetWireU32(sBars.data() + iBar * sizeof(BarRecord))));
        PutWireU32(w.data() + 4, k == 0 ? 20000 : 0); // 2 bonus shares per 10
        PutWireU32(w.data() + 16, (h >> 4) % 500 * inst.row.m_uPriceDivisor / 100); // dividend
        PutWireU32(w.data() + 20, k == 1 ? 30000 : 0); // 3 transfer shares per 10
        PutWireU32(w.data() + 24, 100000 + h % 90000);
        PutWireU32(w.data() + 28, 60000 + h % 40000);
        pAnswer->sData += w;
    }
    return true;
}

// Reference values of the instruments listed: a side and five prices around the previous
// close, and the base of the volume ratio, the previous day's volume (in markets with open
// interest the previous day's open interest).
bool CDataAnswers::AnswerSnapshots(const std::string& sBody, DATAANSWER* pAnswer) const
{
    size_t nCount = std::min<size_t>(GetWireU16(sBody.data() + 768), 256);
    pAnswer->nRecord = 28;
    for (size_t i = 0; i < nCount; i++) {
        const char* p = sBody.data() + i * 3;
        uint8_t byMarket = uint8_t(p[0]);
        WORD wRow = GetWireU16(p + 1);
        RealDataRecord real;
        float fBase = 0;
        if (!m_session.Quote(byMarket, wRow, &real) || !m_session.VolumeBase(byMarket, wRow, &fBase)
            || (real.m_uPrevClose == 0 && real.m_uLast == 0))
            continue;
        const REFERENCE ref = ReferenceOf(real, wRow);
        std::string r(28, '\0');
        r[0] = char(byMarket);
        PutWireU16(r.data() + 1, wRow);
        r[3] = char(ref.bySide);
        PutWireU32(r.data() + 4, ref.uBalance);
        PutWireU32(r.data() + 8, ref.uLongStop);
        PutWireU32(r.data() + 12, ref.uLongProfit);
        PutWireU32(r.data() + 16, ref.uShortStop);
        PutWireU32(r.data() + 20, ref.uShortCover);
        memcpy(r.data() + 24, &fBase, 4);
        pAnswer->sData += r;
    }
    return !pAnswer->sData.empty();
}

// Forty broker numbers and price-level marks on each side.
bool CDataAnswers::AnswerBrokerQueue(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[0]), sBody.data() + 1, &inst))
        return false;
    uint32_t h = Mix(inst.sCode, m_uSeed ^ 0x102);
    std::string s = sBody.substr(0, 9);
    WORD wBids = WORD(10 + h % 30), wAsks = WORD(10 + (h >> 8) % 30);
    s += std::string(4, '\0');
    PutWireU16(s.data() + 9, wBids);
    PutWireU16(s.data() + 11, wAsks);
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < 40; i++) {
            bool bMark = i % 8 == 0;
            char entry[3] = {char(bMark ? 1 : 0), 0, 0};
            PutWireU16(entry + 1, WORD(bMark ? i / 8 + 1 : 1000 + (h + uint32_t(i * 37 + side * 11)) % 9000));
            s.append(entry, 3);
        }
    }
    pAnswer->sHead = s;
    return true;
}

// The rows of an index; for index 3 only those beyond the rows the client holds.
bool CDataAnswers::AnswerF10Index(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[0]), sBody.data() + 1, &inst))
        return false;
    int iIndex = uint8_t(sBody[9]);
    size_t nHeld = iIndex == 3 ? GetWireU32(sBody.data() + 10) : 0;
    std::vector<F10SECTION> sections = F10Sections(inst.sCode, iIndex);
    pAnswer->sHead = sBody.substr(0, 14);
    pAnswer->nRecord = F10_ROW;
    uint32_t uOffset = 0;
    for (size_t k = 0; k < sections.size(); k++) {
        if (k >= nHeld)
            pAnswer->sData += F10Row(sections[k], uOffset);
        uOffset += uint32_t(sections[k].sText.size());
    }
    return true;
}

// One section by its server name, echoed with the offset the client writes it at.
bool CDataAnswers::AnswerF10Section(const std::string& sBody, DATAANSWER* pAnswer) const
{
    INSTRUMENT inst;
    if (!FindInstrument(uint8_t(sBody[0]), sBody.data() + 1, &inst))
        return false;
    std::string sName = Field(sBody.data() + 10, 80);
    for (const F10SECTION& s : F10Sections(inst.sCode, uint8_t(sBody[9]))) {
        if (s.sName == sName) {
            pAnswer->sHead = sBody.substr(0, 98);
            pAnswer->sData = s.sText;
            return true;
        }
    }
    return false;
}

// Headline pages (ids from A upward, or from A downward for older ones; an error answer when
// there are none) and news texts (behind a first part of the head alone).
bool CDataAnswers::AnswerNews(const std::string& sBody, DATAANSWER* pAnswer) const
{
    uint32_t uType = uint8_t(sBody[1]);
    if (sBody[0] == 2) {
        uint32_t uId = GetWireU32(sBody.data() + 2);
        if (NewsTitle(uId).empty())
            return false;
        pAnswer->sHead = sBody.substr(0, 2);
        pAnswer->sData = NewsText(uId);
        pAnswer->bHeadOnlyFirst = true;
        return true;
    }
    if (sBody[0] != 0 || sBody.size() < 10)
        return false;
    bool bOlder = GetWireU32(sBody.data() + 2) != 0;
    uint32_t uFrom = GetWireU32(sBody.data() + 6);
    std::vector<uint32_t> ids;
    const uint32_t uAll = DEMO_NEWS_COUNT;
    const uint32_t uListed = m_pListedNews ? std::min(m_pListedNews->load(), uAll) : uAll;
    for (uint32_t u = 1; u <= uListed; u++) {
        if ((uType == 0 || NewsTypeOf(u) == uType) && (bOlder ? u <= uFrom : u >= uFrom))
            ids.push_back(u);
    }
    if (bOlder && ids.size() > DEMO_NEWS_PAGE)
        ids.erase(ids.begin(), ids.end() - DEMO_NEWS_PAGE);
    if (ids.size() > DEMO_NEWS_PAGE)
        ids.resize(DEMO_NEWS_PAGE);
    if (ids.empty()) {
        *pAnswer = MakeErrorAnswer("没有更多的新闻。");
        return true;
    }
    pAnswer->sHead = sBody.substr(0, 2);
    pAnswer->nRecord = NEWS_RECORD;
    for (uint32_t uId : ids) {
        std::string r(10, '\0');
        r[1] = char(NewsTypeOf(uId));
        PutWireU32(r.data() + 2, uId);
        PutWireU32(r.data() + 6, NewsTime(uId));
        r += FixedGbk(NewsTitle(uId), 80);
        pAnswer->sData += r;
    }
    return true;
}

// A notes list of DEMO_NOTES_PER_LIST notes, or a note's text by its file name.
bool CDataAnswers::AnswerNotes(const std::string& sBody, DATAANSWER* pAnswer) const
{
    int iList = uint8_t(sBody[1]);
    pAnswer->sHead = sBody.substr(0, 2);
    if (sBody[0] == 1) {
        std::string sName = sBody.size() >= 20 ? Field(sBody.data() + 2, 16) : std::string();
        for (int k = 0; k < DEMO_NOTES_PER_LIST && iList < DEMO_NOTE_LISTS; k++) {
            if (sName == NoteName(iList, k)) {
                pAnswer->sData = NoteText(sName);
                return true;
            }
        }
        return false;
    }
    if (sBody[0] != 0 || iList >= DEMO_NOTE_LISTS)
        return false;
    pAnswer->nRecord = NOTE_RECORD;
    for (int k = 0; k < DEMO_NOTES_PER_LIST; k++) {
        std::string r(NOTE_RECORD, '\0');
        r[0] = char(iList);
        r[1] = char(1 + k % 3);
        PutWireU16(r.data() + 2, WORD(k + 1));
        PutWireU16(r.data() + 4, WORD(100 + k));
        std::string sTitle = FixedGbk("公告" + std::to_string(iList) + "-" + std::to_string(k + 1) + "：交易提示", 80);
        memcpy(r.data() + 6, sTitle.data(), 80);
        PutWireU32(r.data() + 86, NoteTime(k));
        std::string sName = NoteName(iList, k);
        memcpy(r.data() + 90, sName.data(), sName.size());
        pAnswer->sData += r;
    }
    return true;
}

// Ranking records of the members (the list, or every instrument of the market whose index is
// the block id), one for each in their order, from their quotes as they stand: 15 bytes for
// the amplitude, 11 for the changes, volume ratio, bid/ask ratio and fast change (one leading
// record more for the change against the index), 8 for the rest. Each carries what a board
// makes its column's key of: the column's value (a price in price units), or the values its
// ratio is made of. A member the server does not know, or a column without a value for it,
// gets zeros.
bool CDataAnswers::AnswerRanking(const std::string& sBody, DATAANSWER* pAnswer) const
{
    int iCode = uint8_t(sBody[0]);
    if (iCode >= int(sizeof g_aSortColumns / sizeof g_aSortColumns[0]))
        return false;
    int iColumn = g_aSortColumns[iCode];
    size_t nRecord = iColumn == 12 ? 15 : (iColumn == 10 || iColumn == 11 || iColumn == 13 || iColumn == 14 || iColumn == 20 || iColumn == 21) ? 11 : 8;
    std::string sConfig;
    ReadWholeFile((ProgramPath(m_sRoot) + "\\cfg\\mkinfo.cfg").c_str(), &sConfig);
    size_t nMarkets = sConfig.size() / sizeof(MarketInfo);
    std::vector<std::pair<uint8_t, WORD>> members;
    WORD wCount = GetWireU16(sBody.data() + 5);
    if (GetWireU32(sBody.data() + 1) == 0) {
        for (size_t i = 0; i < std::min<size_t>(wCount, 256); i++)
            members.emplace_back(uint8_t(sBody[7 + i * 3]), GetWireU16(sBody.data() + 8 + i * 3));
    } else if (wCount < nMarkets) {
        const size_t nRows = wCount < m_session.Markets().size() ? m_session.Markets()[wCount].rows.size() : 0;
        for (size_t w = 0; w < nRows; w++)
            members.emplace_back(uint8_t(wCount), WORD(w));
    } else {
        // A class block: the client numbers them after the market blocks, market by market
        // and class by class; its members are the market's rows of that class.
        size_t nId = nMarkets;
        for (size_t m = 0; m < nMarkets && members.empty(); m++) {
            MarketInfo info;
            memcpy(&info, sConfig.data() + m * sizeof(MarketInfo), sizeof info);
            const size_t nClasses = std::min<size_t>(info.m_wClassCount, MAX_CLASSES);
            if (wCount >= nId + nClasses) {
                nId += nClasses;
                continue;
            }
            const size_t iClass = wCount - nId;
            std::string sNames;
            ReadWholeFile((ProgramPath(m_sRoot) + "\\data\\" + Field(info.m_szCode, sizeof info.m_szCode) + "\\nametbl."
                           + Field(info.m_szExt, sizeof info.m_szExt)).c_str(),
                          &sNames);
            for (size_t r = 0; r < sNames.size() / sizeof(NameTableRow) && r < 0x10000; r++) {
                NameTableRow row;
                memcpy(&row, sNames.data() + r * sizeof(NameTableRow), sizeof row);
                if (row.m_byClass == iClass)
                    members.emplace_back(uint8_t(m), WORD(r));
            }
            break;
        }
    }
    pAnswer->sHead = sBody.substr(0, 1);
    pAnswer->nRecord = nRecord;
    if (iColumn == 14 && !members.empty())
        members.insert(members.begin(), std::make_pair(members.front().first, WORD(0)));
    for (const auto& m : members) {
        RealDataRecord real {};
        float a = 0, b = 0, c = 0;
        if (m.first < nMarkets && m_session.Quote(m.first, m.second, &real)) {
            const float fLast = float(real.m_uLast ? real.m_uLast : real.m_uPrevClose);
            const REFERENCE ref = ReferenceOf(real, m.second);
            switch (iColumn) {
            case 2: a = float(real.m_uPrevClose); break;
            case 3: a = float(real.m_uOpen); break;
            case 4: a = float(real.m_uHigh); break;
            case 5: a = float(real.m_uLow); break;
            case 6: a = fLast; break;
            case 7: a = real.m_fVolume; break;
            case 8: a = real.m_fAmount; break;
            case 10: case 11: case 14: a = fLast; b = float(real.m_uPrevClose); break;
            case 12: a = float(real.m_uHigh); b = float(real.m_uLow); c = float(real.m_uPrevClose); break;
            // The volume base the reference values give, so that every view shows one ratio.
            case 13: a = real.m_fVolume; m_session.VolumeBase(m.first, m.second, &b); break;
            case 15: a = float(ref.uBalance); break;
            case 16: a = ref.bySide == 0 ? float(ref.uLongProfit) : 0; break;
            case 17: a = ref.bySide == 0 ? float(ref.uLongStop) : 0; break;
            case 18: a = ref.bySide != 0 ? float(ref.uShortCover) : 0; break;
            case 19: a = ref.bySide != 0 ? float(ref.uShortStop) : 0; break;
            case 20:
                for (int i = 0; i < 5; i++) {
                    a += real.m_aBid[i].m_fVolume;
                    b += real.m_aAsk[i].m_fVolume;
                }
                break;
            // The change over the last few trading minutes.
            case 21: {
                DWORD uBefore = 0;
                m_session.PriceBefore(m.first, m.second, DEMO_FAST_CHANGE_MINUTES, &uBefore);
                a = fLast;
                b = float(uBefore);
                break;
            }
            case 24: a = real.m_fLastVolume; break;
            case 25: a = float(real.m_aBid[0].m_uPrice); break;
            case 26: a = float(real.m_aAsk[0].m_uPrice); break;
            case 27: a = float(real.m_uSettle); break;
            case 28: a = real.m_aBid[0].m_fVolume; break;
            case 29: a = real.m_aAsk[0].m_fVolume; break;
            default: break; // turnover and price/earnings: none
            }
        }
        std::string r(1, char(m.first));
        r += std::string(2, '\0');
        PutWireU16(r.data() + 1, m.second);
        r += F32(a) + F32(b) + F32(c);
        r.resize(nRecord, '\0');
        pAnswer->sData += r;
    }
    return true;
}

bool CDataAnswers::AnswerMessages(uint8_t byType, const std::string& sBody, DATAANSWER* pAnswer) const
{
    *pAnswer = DATAANSWER();
    pAnswer->byType = byType;
    uint32_t uKind = GetWireU32(sBody.data());
    pAnswer->sHead = U32(uKind);
    pAnswer->sData = byType == 203 ? SystemMessages() : RealTimeMessages(uKind);
    return true;
}

bool CDataAnswers::MakePushes(uint8_t byType, const std::string& sBody, std::vector<DATAANSWER>* pAnswers) const
{
    // Where the requests that name an instrument carry its market and code.
    size_t nMarketAt = 0;
    switch (byType) {
    case 10: case 12: case 20: case 31: nMarketAt = 1; break;
    case 11: case 40: case 41: case 102: nMarketAt = 0; break;
    default: return false;
    }
    INSTRUMENT inst;
    if (sBody.size() < nMarketAt + 9 || !FindInstrument(uint8_t(sBody[nMarketAt]), sBody.data() + nMarketAt + 1, &inst))
        return false;
    std::string sCode(8, '\0');
    memcpy(sCode.data(), inst.sCode.data(), std::min<size_t>(inst.sCode.size(), 7));

    DATAANSWER text;
    text.byType = 21;
    text.sHead = std::string(1, char(inst.byMarket)) + U32(0) + sCode;
    text.sData = Utf8ToGbk(inst.sCode + " 公司资料：演示服务器推送的F10文本。\r\n");
    for (int i = 0; i < 40; i++)
        text.sData += Utf8ToGbk("第" + std::to_string(i + 1) + "行资料。\r\n");
    pAnswers->push_back(text);

    DATAANSWER advice;
    advice.byType = 33;
    advice.sHead = std::string(1, char(inst.byMarket)) + sCode;
    advice.nRecord = ADVICE_RECORD;
    for (unsigned k = 0; k < 3; k++) {
        std::string r = U32(PackDateTime(2024, 3, 6, 10, 0 + k * 5));
        r += FixedGbk(inst.sCode + " 投资建议" + std::to_string(k + 1), ADVICE_RECORD - 4);
        advice.sData += r;
    }
    pAnswers->push_back(advice);
    return true;
}
