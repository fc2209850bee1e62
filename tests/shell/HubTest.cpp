#include "ShellFixture.h"

#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataAgent.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST_F(ShellTest, IndexBarTakesTheQuotesOfTheTwoIndexRows)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    ASSERT_EQ(TMFrameAccess::m_nShIndexRow(frame), SH_INDEX_ROW);
    ASSERT_EQ(TMFrameAccess::m_nSzIndexRow(frame), SZ_INDEX_ROW);

    Real(0, SH_INDEX_ROW).m_uPrevClose = 3000000;
    Real(0, SH_INDEX_ROW).m_uLast = 3012340;
    Real(0, SH_INDEX_ROW).m_fAmount = 1.5e10f;
    SendQuoteNotice(0, SH_INDEX_ROW);
    EXPECT_EQ(TMFrameAccess::m_uShPrevClose(frame), 3000000u);
    EXPECT_EQ(TMFrameAccess::m_uShLastPrice(frame), 3012340u);
    EXPECT_FLOAT_EQ(TMFrameAccess::m_fShAmount(frame), 1.5e10f);

    // Row 5 of market 0 is not the Shenzhen index: nothing moves.
    Real(0, SZ_INDEX_ROW).m_uLast = 777;
    SendQuoteNotice(0, SZ_INDEX_ROW);
    EXPECT_EQ(TMFrameAccess::m_uSzLastPrice(frame), 0u);
    Real(1, SZ_INDEX_ROW).m_uLast = 1100000;
    SendQuoteNotice(1, SZ_INDEX_ROW);
    EXPECT_EQ(TMFrameAccess::m_uSzLastPrice(frame), 1100000u);
    EXPECT_EQ(TMFrameAccess::m_uShLastPrice(frame), 3012340u);
}

TEST_F(ShellTest, QuoteNoticesReachShownPanesAndTheAgents)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
    auto* pBoard = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REPORT, STKPTR(0, 0, 7));
    auto* pHidden = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_TECH, STKPTR(0, 0, 7));
    pHidden->m_bShown = false;
    auto* pEmpty = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_NONE, STKPTR(0, 0, 7));

    // An agent of the instrument: the live trade reaches its series.
    HWND hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    int iAgent = CDataAgent::Open(STKPTR(0, 0, 7), DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(iAgent, 0);
    UINT nBefore = CDataAgent::FromIndex(iAgent)->m_uCount;
    Real(0, 7).m_uLast = 10250;
    Real(0, 7).m_fVolume = 500;
    Real(0, 7).m_fLastVolume = 500;
    Real(0, 7).m_uChangeTime = (10u << 12) | (1u << 6);
    SendQuoteNotice(0, 7, QC_LAST | QC_TRADE | QC_VOLUME);
    EXPECT_EQ(CDataAgent::FromIndex(iAgent)->m_uCount, nBefore + 1);
    CDataAgent::Close(iAgent, hChart, DA_USER_WINDOW);
    FreeWindowHandle(hChart);

    ASSERT_EQ(pBoard->m_aNotices.size(), 1u);
    EXPECT_EQ(pBoard->m_aNotices[0].iCode, VN_QUOTE);
    EXPECT_EQ(pBoard->m_aNotices[0].iRow, 7);
    EXPECT_EQ(pBoard->m_aNotices[0].uData, uintptr_t(QC_LAST | QC_TRADE | QC_VOLUME));
    EXPECT_TRUE(pHidden->m_aNotices.empty());
    EXPECT_TRUE(pEmpty->m_aNotices.empty());
}

// A pane that counts the quotes it is told and acts once on the first: closes panes (freed at
// once, as the page frees its panes) or opens one.
class CActingPane : public CRecordingPane {
public:
    CActingPane(TMultiViewMain* pPage, std::vector<int>* pTold)
        : CRecordingPane(pPage, VIEW_REPORT, STKPTR(0, 0, 7)), m_iId(int(pTold->size())), m_pTold(pTold)
    {
        pTold->push_back(0);
    }
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override
    {
        if (iCode != VN_QUOTE)
            return CRecordingPane::Notify(iCode, stock, iParam, pData);
        (*m_pTold)[size_t(m_iId)]++;
        // The action may free this pane: nothing of it is touched after.
        std::function<void()> fnAct = std::move(m_fnAct);
        m_fnAct = nullptr;
        if (fnAct)
            fnAct();
        return 0;
    }
    static void Close(TMultiViewChild* pPane)
    {
        delete pPane->m_pHistory;
        delete pPane->m_pViewData;
        pPane->m_pHistory = nullptr;
        pPane->m_pViewData = nullptr;
        delete pPane;
    }
    const int m_iId;
    std::vector<int>* m_pTold;
    std::function<void()> m_fnAct;
};

TEST_F(ShellTest, PanesThatCloseOrOpenWhileAQuoteIsToldAreNeitherUsedNorSkipped)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    constexpr int CLOSED = -1;
    struct CASE {
        const char* szName;
        int iActor; // of panes 0-3
        std::vector<int> closes;
        bool bOpens; // a pane 4 opens after the closes
        std::vector<int> told; // per pane, CLOSED for a pane closed before its turn
    };
    const CASE cases[] = {
        {"a pane closes a later one", 0, {2}, false, {1, 1, CLOSED, 1}},
        {"a pane closes an earlier one", 2, {0}, false, {1, 1, 1, 1}},
        {"a pane closes itself", 1, {1}, false, {1, 1, 1, 1}},
        {"a pane closes two around it", 1, {0, 2}, false, {1, 1, CLOSED, 1}},
        {"a pane opens one", 1, {}, true, {1, 1, 1, 1, 1}},
        {"a pane closes the last and opens one", 0, {3}, true, {1, 1, 1, CLOSED, 1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        auto* pPage = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        TMFrameAccess::m_pPage(frame) = pPage;
        std::vector<int> told;
        std::vector<CActingPane*> panes;
        for (int i = 0; i < 4; i++)
            panes.push_back(new CActingPane(pPage, &told));
        std::vector<bool> closed(4, false);
        panes[size_t(c.iActor)]->m_fnAct = [&] {
            for (int i : c.closes) {
                CActingPane::Close(panes[size_t(i)]);
                closed[size_t(i)] = true;
            }
            if (c.bOpens)
                new CActingPane(pPage, &told);
        };

        SendQuoteNotice(0, 7);
        std::vector<int> expected = c.told;
        for (size_t i = 0; i < expected.size(); i++)
            if (expected[i] == CLOSED)
                expected[i] = 0;
        EXPECT_EQ(told, expected);
        // The panes still open are told the next quote once each.
        for (int& n : told)
            n = 0;
        SendQuoteNotice(0, 7);
        for (size_t i = 0; i < told.size(); i++)
            EXPECT_EQ(told[i], i < closed.size() && closed[i] ? 0 : 1) << "pane " << i;
        TMFrameAccess::m_pPage(frame) = nullptr;
        delete pPage;
    }
}

TEST_F(ShellTest, NameTableOfMarketOneReinitialisesTheMarkets)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    Real(0, 3).m_uLast = 4321;
    Real(1, 3).m_uLast = 1234;
    TMFrameAccess::m_nShIndexRow(frame) = 0xFFFFFFFF;

    // Market 0's name table rewritten: nothing.
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(6) << 16, 0);
    EXPECT_EQ(Real(0, 3).m_uLast, 4321u);
    EXPECT_EQ(TMFrameAccess::m_nShIndexRow(frame), 0xFFFFFFFFu);

    // Market 1's: both markets' day tables cleared, index rows found again.
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(6) << 16, 1);
    EXPECT_EQ(Real(0, 3).m_uLast, 0u);
    EXPECT_EQ(Real(1, 3).m_uLast, 0u);
    EXPECT_EQ(TMFrameAccess::m_nShIndexRow(frame), SH_INDEX_ROW);
}

TEST_F(ShellTest, AlarmTriggersClearAtTheUtcPlusEightMidnight)
{
    TMFrame& frame = Frame();
    g_pAlarm = new TAlarm;
    struct CASE {
        int iPrevious;
        int iNow;
        bool bCleared;
    } aCases[] = {
        {959, 960, true},   // 23:59 -> 00:00 at UTC+8
        {960, 961, false},  // 00:00 -> 00:01
        {900, 960, true},   // 23:00 -> 00:00, a notice skipped in between
        {1439, 0, false},   // 07:59 -> 08:00
    };
    for (const CASE& c : aCases) {
        AlarmData alarm {};
        alarm.stkStock = STKPTR(0, 0, 3);
        alarm.uFlags = 0x5;
        alarm.tmTrigger.wYear = 9;
        g_pAlarm->m_aAlarms.SetSize(0);
        g_pAlarm->m_aAlarms.Add(alarm);
        PostMessage(Notices(), UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME, c.iPrevious);
        PostMessage(Notices(), UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME, c.iNow);
        ProcessMessages();
        EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).uFlags, c.bCleared ? 0u : 0x5u) << c.iPrevious << "->" << c.iNow;
        EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).tmTrigger.wYear, c.bCleared ? 0 : 9);
        EXPECT_EQ(TMFrameAccess::m_nServerMinutes(frame), c.iNow);
    }
}

TEST_F(ShellTest, QuickOrdersNeverGoOutWithoutAPriceAndSayWhy)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    CMsgBoxRecorder boxes(IDOK);
    // The refusals counted and the box shown for the order ("" for none).
    auto post = [&](WPARAM wSlot) {
        int nBefore = TMFrameAccess::m_nOrdersRefused(frame);
        size_t nBoxes = boxes.m_aCalls.size();
        SendMessage(frame.Handle(), UM_QUICK_ORDER, wSlot, 2);
        EXPECT_LE(boxes.m_aCalls.size(), nBoxes + 1);
        if (boxes.m_aCalls.size() == nBoxes)
            return std::pair<int, std::string>(TMFrameAccess::m_nOrdersRefused(frame) - nBefore, "");
        EXPECT_EQ(boxes.m_aCalls.back().sCaption, "提示");
        EXPECT_EQ(boxes.m_aCalls.back().uType, UINT(MB_OK | MB_ICONINFORMATION | MB_TOPMOST));
        return std::pair<int, std::string>(TMFrameAccess::m_nOrdersRefused(frame) - nBefore,
                                           boxes.m_aCalls.back().sText);
    };
    using R = std::pair<int, std::string>;
    // No page, no pane: refused, nothing placed.
    EXPECT_EQ(post(0), R(1, "没有选中的窗口，未下单。  "));
    TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
    auto* pPane = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REND, STKPTR(0, 0, 9));
    pPane->MakeActive();
    // Slot 7 is not an order slot: neither placed nor counted.
    EXPECT_EQ(post(7), R(0, ""));
    // No ask price: a buy is refused; no bid: a sell.
    Real(0, 9).m_aAsk[0].m_uPrice = 0;
    Real(0, 9).m_aBid[0].m_uPrice = 1000;
    EXPECT_EQ(post(0), R(1, "没有卖一价，未下单。  "));
    Real(0, 9).m_aBid[0].m_uPrice = 0;
    EXPECT_EQ(post(3), R(1, "没有买一价，未下单。  "));
    // With a price the order goes to the trading program, which is absent and says so.
    Real(0, 9).m_aAsk[0].m_uPrice = 1010;
    EXPECT_EQ(post(0), R(1, "没有连接交易程序，未下单。  "));
    // Divisor 0 in the name table: no price either.
    g_apMarkets[0]->m_pNameTable[9].m_uPriceDivisor = 0;
    EXPECT_EQ(post(4), R(1, "没有卖一价，未下单。  "));
    // A pane whose instrument is no row of the name tables.
    pPane->m_Attr.m_Stock.Set(STKPTR(0, 0, 60000));
    EXPECT_EQ(post(1), R(1, "当前窗口没有选定品种，未下单。  "));
}

TEST_F(ShellTest, NewsFlashesQueueOnTheTicker)
{
    TMFrame& frame = Frame();
    NewsIndexRecord a {};
    std::snprintf(a.m_szTitle, sizeof a.m_szTitle, "%s", "First headline");
    NewsIndexRecord b {};
    std::snprintf(b.m_szTitle, sizeof b.m_szTitle, "%s", "Second");
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&a));
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&b));
    ASSERT_NE(TMFrameAccess::m_pTickerHead(frame), nullptr);
    EXPECT_STREQ(TMFrameAccess::m_pTickerHead(frame)->m_szText, "First headline");
    ASSERT_NE(TMFrameAccess::m_pTickerHead(frame)->m_pNext, nullptr);
    EXPECT_STREQ(TMFrameAccess::m_pTickerHead(frame)->m_pNext->m_szText, "Second");
    EXPECT_GT(TMFrameAccess::m_pTickerHead(frame)->m_nWidth, TMFrameAccess::m_pTickerHead(frame)->m_pNext->m_nWidth);
    EXPECT_GT(TMFrameAccess::m_pTickerHead(frame)->m_pNext->m_nWidth, 20);
}

TEST_F(ShellTest, IndicatorNoticesGoToTheKLinePanesAndSchemesReload)
{
    TMFrame& frame = Frame();
    TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
    auto* pChart = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_TECH, STKPTR(0, 0, 1));
    auto* pBoard = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REPORT, STKPTR(0, 0, 1));
    SendMessage(frame.Handle(), UM_INDEX_SELECT, 3, 4);
    PostMessage(frame.Handle(), UM_INDEX_CHANGED, 0, 0);
    ProcessMessages();
    EXPECT_EQ(pChart->m_aMessages, (std::vector<UINT> {UM_INDEX_SELECT, UM_INDEX_CHANGED}));
    EXPECT_TRUE(pBoard->m_aMessages.empty());

    // A colour-scheme change reads the scheme again; a zoom change does not.
    std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    std::string sSection = "Color" + std::to_string(g_nLastTheme);
    EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), "COLOR53", "1193046", sSettings.c_str()));
    auto* pTech = new TLeastTech(TMFrameAccess::m_pPage(frame), nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "ZoomLevel", "5", sSettings.c_str()));
    SendMessage(frame.Handle(), UM_STYLE_CHANGED, 0, 3);
    EXPECT_NE(ColorScheme[CLR_TICKER_TEXT], COLORREF(1193046));
    EXPECT_EQ(pTech->m_nZoomLevel, 5) << "every K-line pane takes the zoom level of the settings";
    SendMessage(frame.Handle(), UM_STYLE_CHANGED, 0, 1);
    EXPECT_EQ(ColorScheme[CLR_TICKER_TEXT], COLORREF(1193046));
}

TEST_F(ShellTest, ANewTradingDayResetsItsClassOnWeekdaysOnly)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    EXPECT_EQ(GetWeekDay(PackDateTime(2024, 1, 1)), 1);
    EXPECT_EQ(GetWeekDay(PackDateTime(2024, 1, 6)), 6);
    struct CASE {
        PackedDateTime tToday;
        int iMinute;
        bool bReset;
    } aCases[] = {
        {PackDateTime(2024, 1, 2, 10, 0), 600, true},   // Tuesday, the day under way
        {PackDateTime(2024, 1, 6, 10, 0), 600, false},  // Saturday
        {PackDateTime(2024, 1, 2, 9, 0), 541, false},   // before the day-start minute (540) + 2
        {PackDateTime(2024, 1, 1, 10, 0), 600, false},  // the recorded day itself
    };
    for (const CASE& c : aCases) {
        TMarketData* pMarket = g_apMarkets[0];
        pMarket->m_sToday = c.tToday;
        pMarket->m_wCurrentMinute = WORD(c.iMinute);
        for (PackedDateTime& t : pMarket->m_asClassDate)
            t = PackDateTime(2024, 1, 1, 9, 0);
        // Row 0 is of class 0, whose day starts at minute 540.
        Real(0, 0).m_uLast = 5;
        TMFrameAccess::m_uShLastPrice(frame) = TMFrameAccess::m_uSzLastPrice(frame) = 7;
        frame.CheckNewTradingDay();
        EXPECT_EQ(Real(0, 0).m_uLast, c.bReset ? 0u : 5u) << c.tToday;
        EXPECT_EQ(TMFrameAccess::m_uShLastPrice(frame), c.bReset ? 0u : 7u);
        EXPECT_EQ(TMFrameAccess::m_uSzLastPrice(frame), c.bReset ? 0u : 7u);
        EXPECT_EQ(pMarket->m_asClassDate[0], c.bReset ? c.tToday : PackDateTime(2024, 1, 1, 9, 0));
    }
}

TEST_F(ShellTest, MinimumTrackingSizeShrinksAfterTheFirstRestore)
{
    TMFrame& frame = Frame();
    g_bMinTrackReduced = 0;
    MINMAXINFO info = frame.MinMaxInfo();
    EXPECT_EQ(info.ptMinTrackSize.x, 640);
    EXPECT_EQ(info.ptMinTrackSize.y, 480);
    // The work area is the maximised place.
    EXPECT_GT(info.ptMaxSize.x, 0);
    SendMessage(frame.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    info = frame.MinMaxInfo();
    EXPECT_EQ(info.ptMinTrackSize.x, 250);
    EXPECT_EQ(info.ptMinTrackSize.y, 275);
    g_bMinTrackReduced = 0;
}
