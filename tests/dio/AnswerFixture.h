// A client logged in to the loopback quote server, which serves a small demo tree made once
// for the test program; the market set is built through the client, and answers then arrive
// asynchronously. Fake views stand in for the page window's views.
#pragma once

#include "QuoteFixture.h"

#include "dio/CachePath.h"
#include "dio/NewsIndex.h"
#include "dio/PageViews.h"
#include "fuzz/support/AnswerParts.h"
#include "tools/demogen/DemoTree.h"
#include "tools/quoteserver/DataAnswers.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A view of the page window as the answer dispatcher sees it.
class CFakeView : public CPageView {
public:
    CFakeView(int iType, DWORD uTag) : m_iType(iType), m_uTag(uTag)
    {
        m_hWnd = AllocWindowHandle(&CFakeView::Proc, this);
    }
    ~CFakeView() override { FreeWindowHandle(m_hWnd); }

    int GetViewType() const override { return m_iType; }
    DWORD GetRequestTag() const override { return m_uTag; }
    HWND GetHandle() const override { return m_hWnd; }
    void RepaintFastChangeColumn() override { m_nRepaints++; }
    bool IsNoteTextVisible() const override { return m_bTextVisible; }
    const BYTE* GetKeptNote() const override { return m_bHasNote ? m_abNote : nullptr; }
    void ShowNote(const BYTE* pRecord) override { m_aShown.push_back(std::string((const char*)pRecord, NOTE_RECORD_SIZE)); }

    int m_iType;
    DWORD m_uTag;
    HWND m_hWnd;
    int m_nRepaints = 0;
    bool m_bTextVisible = false;
    bool m_bHasNote = false;
    BYTE m_abNote[NOTE_RECORD_SIZE] = {};
    std::vector<std::string> m_aShown;
    std::vector<MSG> m_aMessages;

private:
    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        static_cast<CFakeView*>(GetWindowObject(hWnd))->m_aMessages.push_back(MSG {hWnd, uMsg, wParam, lParam, 0, {0, 0}});
        return 0;
    }
};

class AnswerTest : public QuoteTest {
protected:
    // 10:00 in the markets on Wednesday 6 March 2024, the time QuoteTest sets (02:00 UTC).
    static PackedDateTime DemoNow() { return PackDateTime(2024, 3, 6, 10, 0); }

    static void SetUpTestSuite()
    {
        s_pDemo = new CTempFolder;
        std::string sOld = GetCurrentDirectory();
        EnterProgramFolder(*s_pDemo);
        std::string sError;
        s_bDemo = GenerateDemoTree(SmallDemoOptions(5, DemoNow()), &sError);
        SetCurrentDirectory(sOld.c_str());
    }
    static void TearDownTestSuite()
    {
        delete s_pDemo;
        s_pDemo = nullptr;
    }

    void SetUp() override
    {
        QuoteTest::SetUp();
        ASSERT_TRUE(s_bDemo);
        std::snprintf(g_szTempPath, sizeof g_szTempPath, "%stmp\\", m_client.Program().c_str());
        CreateFolderPath(g_szTempPath);
        g_NewsIndex.Load();
        g_NewsIndex.m_bListPending = 0;
    }

    void TearDown() override
    {
        g_pNormalClnt = nullptr;
        g_pHistoryClient = nullptr;
        g_apPageViews.clear();
        g_NewsIndex.m_bChanged = 0;
        g_NewsIndex.m_bListPending = 0;
        g_szTempPath[0] = 0;
        QuoteTest::TearDown();
    }

    // Starts the server on the demo tree (or the tree the options name) and logs in; the
    // first login builds the market set.
    void Serve(QUOTESERVEROPTIONS options = {})
    {
        if (options.sDataRoot.empty())
            options.sDataRoot = s_pDemo->Native();
        m_pServer = std::make_unique<CQuoteServer>(options);
        ASSERT_TRUE(m_pServer->Start());
        WriteClientSettings(1);
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
        ASSERT_EQ(Client().DownloadConfigFiles(), 0);
        g_pHistoryClient = &Client();
        ASSERT_TRUE(BuildMarkets(true, nullptr));
        ASSERT_EQ(g_nMarketCount, DEMO_MARKET_COUNT);
        ASSERT_TRUE(Client().EnableAsync());
        g_pNormalClnt = &Client();
        m_notices.clear();
    }

    // A server whose first answer of byType is never sent.
    static QUOTESERVEROPTIONS FirstAnswerLost(BYTE byType)
    {
        QUOTESERVEROPTIONS options;
        options.fault = QFAULT_NO_ANSWER;
        options.byFaultType = byType;
        options.uFaultCount = 1;
        return options;
    }

    // After the connection dropped: a new login on the same client, the queue empty.
    void Reconnect()
    {
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
        ASSERT_TRUE(Client().EnableAsync());
        ProcessMessages(); // the old connection's closing notice
        m_notices.clear();
    }

    // A new server on the demo tree (or the tree the options name), the client logged in to
    // it again.
    void ServeAgain(QUOTESERVEROPTIONS options)
    {
        if (options.sDataRoot.empty())
            options.sDataRoot = s_pDemo->Native();
        Client().OnClose();
        m_pServer.reset();
        m_pServer = std::make_unique<CQuoteServer>(options);
        ASSERT_TRUE(m_pServer->Start());
        WriteClientSettings(1);
        Reconnect();
    }

    bool Closed() const { return CountNotices(UM_CLIENT_CLOSED) > 0; }
    // Every request answered (or the connection dropped).
    bool WaitAnswered(int iTimeoutMs = 5000)
    {
        bool bDone = PumpMessagesUntil([&] { return g_nReqCount == 0 || Closed(); }, iTimeoutMs);
        ProcessMessages();
        return bDone && !Closed();
    }

    // UM_INFO_ARRIVED notices of an answer type (wParam's high word).
    std::vector<MSG> Infos(WORD wType) const
    {
        std::vector<MSG> found;
        for (const MSG& m : m_notices) {
            if (m.message == UM_INFO_ARRIVED && HIWORD(m.wParam) == wType)
                found.push_back(m);
        }
        return found;
    }

    static std::string DemoFile(const std::string& relative) { return TakeFile(s_pDemo->Native(relative)); }
    TMarketData& Market(int iMarket) { return *g_apMarkets[iMarket]; }
    std::string Code(int iMarket, int iRow) { return Market(iMarket).m_pNameTable[iRow].m_szCode; }
    // "data/<market>/<folder>/<code><suffix>" of an instrument, in the demo or the client tree.
    std::string StockRelative(int iMarket, int iRow, const char* szFolder, const std::string& sSuffix)
    {
        return std::string("data/") + Market(iMarket).m_sInfo.m_szCode + "/" + szFolder + "/" + Code(iMarket, iRow) + sSuffix;
    }
    DWORD StockParam(int iMarket, int iRow) { return PackStkPtr(STKPTR(BYTE(iMarket), 0, WORD(iRow))); }

    // Runs a request and waits for its answers.
    void Ask(const std::function<void()>& fnAsk)
    {
        m_notices.clear();
        fnAsk();
        ASSERT_TRUE(WaitAnswered());
    }
    std::string ClientStockFile(const char* szFolder, const std::string& sSuffix, int iRow = 1, int iMarket = 0)
    {
        return ClientFile(StockRelative(iMarket, iRow, szFolder, sSuffix));
    }
    std::string DemoStockFile(const char* szFolder, const std::string& sSuffix, int iRow = 1, int iMarket = 0)
    {
        return DemoFile(StockRelative(iMarket, iRow, szFolder, sSuffix));
    }
    // Every file below a folder of the client's tree with its size, sorted.
    std::string ListTree(const std::string& relative) const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_client.Native(relative), error)) {
            if (entry.is_regular_file())
                names.push_back(entry.path().string() + " " + std::to_string(entry.file_size()));
        }
        std::sort(names.begin(), names.end());
        std::string s;
        for (const std::string& name : names)
            s += name + "\n";
        return s;
    }

    // One answer part handed to the dispatcher as the frame layer would.
    void Dispatch(BYTE byType, const std::string& sBody, WORD wCount = 1, WORD wIndex = 0)
    {
        EXPECT_EQ(fuzz::DispatchAnswerPart(Client(), byType, sBody, wCount, wIndex), 0);
    }
    // Serves, then goes offline: requests are taken in flight without being sent, and the
    // test hands the answers to the dispatcher itself.
    void ServeOffline()
    {
        Serve();
        g_pNormalClnt = nullptr;
        Client().OnClose();
        ProcessMessages();
        m_notices.clear();
        ResetRequestQueue();
    }

    // A multi-part answer broken off after its first part, then asked again on a new
    // connection to the same server, which cuts only the first answer.
    struct DROPCASE {
        const char* szName;
        BYTE byType; // the wire type whose first answer is cut
        std::function<void()> fnPrepare; // before the request (may be null)
        std::function<void()> fnAsk;
        std::function<void()> fnAfterDrop; // what the cache holds after the drop
        std::function<void()> fnAfterRetry;
    };
    void RunDropCase(const DROPCASE& c)
    {
        SCOPED_TRACE(c.szName);
        QUOTESERVEROPTIONS options;
        options.sDataRoot = s_pDemo->Native();
        options.fault = QFAULT_DROP_MID_ANSWER;
        options.byFaultType = c.byType;
        options.uFaultCount = 1;
        ASSERT_NO_FATAL_FAILURE(ServeAgain(options));
        if (c.fnPrepare)
            c.fnPrepare();
        m_notices.clear();
        c.fnAsk();
        ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
        ProcessMessages();
        c.fnAfterDrop();
        Reconnect();
        c.fnAsk();
        ASSERT_TRUE(WaitAnswered());
        c.fnAfterRetry();
    }

    static CTempFolder* s_pDemo;
    static bool s_bDemo;
};

inline CTempFolder* AnswerTest::s_pDemo = nullptr;
inline bool AnswerTest::s_bDemo = false;
