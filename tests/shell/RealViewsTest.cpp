// The block menu, the page files, the hub and the housekeeping timer on the views the
// terminal registers: what reaches only a least view fails here.
#include "RealViewsFixture.h"

#include "client/boards/InfoLinkDlg.h"
#include "client/boards/SelStockDlg.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/CachePath.h"
#include "dio/MarketData.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/msg/MsgCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

LPARAM Packed(STKPTR s)
{
    return LPARAM(uint32_t(s.m_byMarket) | uint32_t(s.m_wRow) << 16);
}

// A user block of the user group, as the block dialog makes one.
BlockRecord* NewUserBlock(const std::string& sName)
{
    BlockGroupRecord* pGroup = nullptr;
    for (int i = 0; i < g_nBlockGroups; i++)
        if (g_BlockGroups[i].m_uKind == BLOCK_GROUP_USER)
            pGroup = &g_BlockGroups[i];
    BlockRecord* p = pGroup ? NewBlock() : nullptr;
    if (p) {
        p->m_bUsed = 1;
        p->m_uKind = BLOCK_USER;
        std::snprintf(p->m_szName, sizeof p->m_szName, "%s", sName.c_str());
        p->m_uGroup = pGroup->m_uIndex;
        p->m_uSubIndex = pGroup->m_uBlockCount;
        pGroup->m_auBlockIds[pGroup->m_uBlockCount++] = p->m_uId;
    }
    return p;
}

} // namespace

TEST_F(RealViewsTest, BlockMenuSelectsOrAddsTheBoardsOwnTabs)
{
    TMFrame& f = Frame();
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    const int n0 = pBoard->m_nTabs;
    ASSERT_GE(n0, 1);
    const BlockRecord* pSzShares = FindBlock(BLOCK_CLASS, "A股", 1);
    ASSERT_NE(pSzShares, nullptr);
    TMenuItem item(nullptr);

    // A block the board has not: a new tab of the board, selected; the record follows.
    item.Tag = pSzShares->m_uId;
    f.NClick(&item);
    ASSERT_EQ(pBoard->m_nTabs, n0 + 1);
    EXPECT_EQ(pBoard->Tabs->Tabs()->Count(), n0 + 1);
    EXPECT_EQ(pBoard->m_aTabBlocks[n0], pSzShares->m_uId);
    EXPECT_EQ(pBoard->Tabs->TabIndex(), n0);
    EXPECT_EQ(pBoard->CurrentBlock(), pSzShares);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, uint32_t(n0 + 1));
    EXPECT_EQ(pBoard->m_Attr.m_auTabIds[n0], pSzShares->m_uId);
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, pSzShares->m_uId);

    // A block it has: that tab is selected, nothing added.
    const WORD uFirst = pBoard->m_aTabBlocks[0];
    item.Tag = uFirst;
    f.NClick(&item);
    EXPECT_EQ(pBoard->m_nTabs, n0 + 1);
    EXPECT_EQ(pBoard->Tabs->TabIndex(), 0);
    ASSERT_NE(pBoard->CurrentBlock(), nullptr);
    EXPECT_EQ(pBoard->CurrentBlock()->m_uId, uFirst);
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, uFirst);

    // 64 tabs: a further block is refused with the message; the last tab stays.
    for (int i = 0; pBoard->m_nTabs < BOARD_MAX_TABS; i++) {
        BlockRecord* p = NewUserBlock("U" + std::to_string(i));
        ASSERT_NE(p, nullptr);
        item.Tag = p->m_uId;
        f.NClick(&item);
        ASSERT_EQ(pBoard->m_aTabBlocks[pBoard->m_nTabs - 1], p->m_uId);
    }
    const WORD uLast = pBoard->m_aTabBlocks[BOARD_MAX_TABS - 1];
    BlockRecord* pMore = NewUserBlock("more");
    ASSERT_NE(pMore, nullptr);
    CMsgBoxRecorder boxes;
    item.Tag = pMore->m_uId;
    f.NClick(&item);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ");
    EXPECT_EQ(pBoard->m_nTabs, BOARD_MAX_TABS);
    EXPECT_EQ(pBoard->m_aTabBlocks[BOARD_MAX_TABS - 1], uLast);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, uint32_t(BOARD_MAX_TABS));
}

// Class blocks of both exchanges share their names: a saved tab comes back as the block it
// was while that block still has the name, else as the first block of the name.
TEST_F(RealViewsTest, PageTabsOfSharedNamesComeBackAsTheStoredBlock)
{
    BlockRecord* pSzShares = const_cast<BlockRecord*>(FindBlock(BLOCK_CLASS, "A股", 1));
    const BlockRecord* pShShares = FindBlock(BLOCK_CLASS, "A股", 0);
    const BlockRecord* pSzIndex = FindBlock(BLOCK_CLASS, "指数", 1);
    ASSERT_TRUE(pSzShares && pShShares && pSzIndex);
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->ShowBlockTab(pSzShares->m_uId));
    ASSERT_TRUE(pBoard->ShowBlockTab(pSzIndex->m_uId));
    const int n = pBoard->m_nTabs;
    const std::string sPath = std::string(g_szUserPath) + "tabs.ppg";
    Page()->m_strPath = sPath;
    ASSERT_TRUE(Page()->SavePage(PAGE_SAVE));

    auto reopened = [&]() -> TReport* {
        Page()->OpenPage(sPath.c_str(), PAGE_OPEN_LAST);
        ProcessMessages();
        return dynamic_cast<TReport*>(Page()->m_Panes.at(0));
    };
    TReport* pAgain = reopened();
    ASSERT_NE(pAgain, nullptr);
    ASSERT_EQ(pAgain->m_nTabs, n);
    EXPECT_EQ(pAgain->m_aTabBlocks[n - 2], pSzShares->m_uId);
    EXPECT_EQ(pAgain->m_aTabBlocks[n - 1], pSzIndex->m_uId);

    // The stored id now names a block of another name: the first block of the name.
    std::snprintf(pSzShares->m_szName, sizeof pSzShares->m_szName, "%s", GBK("深A"));
    pAgain = reopened();
    ASSERT_NE(pAgain, nullptr);
    ASSERT_EQ(pAgain->m_nTabs, n);
    EXPECT_EQ(pAgain->m_aTabBlocks[n - 2], pShShares->m_uId);
    EXPECT_EQ(pAgain->m_aTabBlocks[n - 1], pSzIndex->m_uId);
}

TEST_F(RealViewsTest, FailedSavesOfAPageInPlaceAreToldOnce)
{
    const std::string sMissing = std::string(g_szUserPath) + "nosuch" + "\\page.ppg";
    struct CASE {
        const char* szWhat;
        std::function<void()> fnSave;
    } aCases[] = {
        {"save", [&] { Frame().N12Click(nullptr); }},
        {"page switch", [&] { Page()->OpenPage(nullptr, PAGE_OPEN_NEW); }},
        {"shut-down", [&] { CloseFrame(); }},
    };
    for (const CASE& c : aCases) {
        ASSERT_NE(Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0)), nullptr) << c.szWhat;
        TMFrameAccess::m_Terminal(Frame()).Settings.bAutoSavePage = true; // pages saved by themselves
        Frame().MirrorSettings();
        Page()->m_strPath = sMissing;
        CMsgBoxRecorder boxes;
        c.fnSave();
        ProcessMessages();
        ASSERT_EQ(boxes.m_aCalls.size(), 1u) << c.szWhat;
        EXPECT_EQ(boxes.m_aCalls[0].sText, "页面无法保存：" + GbkToUtf8(ShownPath(sMissing.c_str()))
                                               + "\n请检查用户目录是否可写、磁盘是否已满。  ")
            << c.szWhat;
    }
}

// Answer 40 by item kind: 1 the F10 views, 2 the K-line charts (their information marks),
// any other kind the intraday charts.
TEST_F(RealViewsTest, InformationIndexReachesTheViewsOfItsKind)
{
    const STKPTR s(0, 1, 2);
    auto* pTech = Show<TTechForm>(VIEW_TECH, s);
    ASSERT_NE(pTech, nullptr);
    const TMarketData* pMarket = g_apMarkets[0];
    char szPath[MAX_PATH_LEN];
    ASSERT_TRUE(StockFilePath(szPath, pMarket->m_sInfo, "base", GetNameRow(s)->m_szCode, "2.idx"));
    const std::string sFolder = std::string(szPath).substr(0, std::string(szPath).rfind('\\'));
    ASSERT_TRUE(CreateFolderPath(sFolder.c_str()));
    const std::string marks(2 * kInfoMarkSize, '\0');
    ASSERT_TRUE(WriteFileReplacing(szPath, marks.data(), marks.size()));
    for (int iKind : {1, 3, 2}) {
        pTech->m_nMarks = 0;
        SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(40u << 16 | unsigned(iKind)), Packed(s));
        EXPECT_EQ(pTech->m_nMarks, iKind == 2 ? 2u : 0u) << iKind;
    }
    // Another instrument's index leaves the chart alone.
    pTech->m_nMarks = 0;
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(40u << 16 | 2u), Packed(STKPTR(0, 1, 3)));
    EXPECT_EQ(pTech->m_nMarks, 0u);
}

TEST_F(RealViewsTest, BrokerQueueRepaintsTheListOfTheChartsOfTheInstrument)
{
    const STKPTR s(0, 1, 2);
    auto* pTrend = Show<TRendForm>(VIEW_REND, s);
    ASSERT_NE(pTrend, nullptr);
    if (!pTrend->Panel1->Visible())
        pTrend->N5Click(nullptr);
    ProcessMessages();
    ASSERT_TRUE(pTrend->StringGrid1->Visible());
    ASSERT_GT(pTrend->StringGrid1->Height(), 0);
    int nCells = 0;
    TDrawCellEvent fnDraw = pTrend->StringGrid1->OnDrawCell;
    pTrend->StringGrid1->OnDrawCell = [&](TObject* Sender, int c, int r, const RECT& rc, TGridDrawState st) {
        nCells++;
        if (fnDraw)
            fnDraw(Sender, c, r, rc, st);
    };
    ProcessMessages();
    nCells = 0;
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(102u << 16), Packed(STKPTR(0, 1, 3)));
    ProcessMessages();
    EXPECT_EQ(nCells, 0);
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(102u << 16), Packed(s));
    ProcessMessages();
    EXPECT_GT(nCells, 0);
    pTrend->StringGrid1->OnDrawCell = fnDraw;
}

// The window's activation and the mouse over its frame reach the active pane as posted
// messages with (0, 0).
TEST_F(RealViewsTest, ActivationAndFrameMouseReachTheActivePane)
{
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    ASSERT_EQ(Page()->ActivePane(), pBoard);
    CWindowMessages seen(pBoard->Handle());
    EXPECT_EQ(SendMessage(Frame().Handle(), WM_ACTIVATE, 1, 0), 1);
    EXPECT_EQ(SendMessage(Frame().Handle(), WM_ACTIVATE, 0, 0), 1);
    SendMessage(Frame().Handle(), WM_NCMOUSEMOVE, 2, 0x00070005);
    ProcessMessages();
    std::vector<UINT> got;
    for (const MSG& m : seen.m_aSeen)
        if (m.message == CM_ACTIVATE || m.message == CM_DEACTIVATE || m.message == WM_NCMOUSEMOVE) {
            got.push_back(m.message);
            EXPECT_EQ(m.wParam, 0u);
            EXPECT_EQ(m.lParam, 0);
        }
    EXPECT_EQ(got, (std::vector<UINT> {CM_ACTIVATE, CM_DEACTIVATE, WM_NCMOUSEMOVE}));
}

// Market 1's name table rewritten: an open picker lists the rebuilt blocks, and a hidden
// quote strip finds its block again by name.
TEST_F(RealViewsTest, ReinitialisationRefillsThePickerAndRenamesNoStripBlock)
{
    auto* pPicker = new TSelStockDlg(&Frame(), PICK_PLAIN, 0);
    g_pSelStockDlg = pPicker;
    const int nListed = pPicker->ListBox2->Items()->Count();
    BlockRecord* pGone = NewUserBlock("gone");
    BlockRecord* pKept = NewUserBlock("kept");
    ASSERT_TRUE(pGone && pKept);
    ASSERT_LT(pGone->m_uId, pKept->m_uId);
    // The user file holds only the kept block: the rebuild gives it the gone block's slot.
    pGone->m_bUsed = 0;
    ASSERT_TRUE(SaveUserBlocks());
    const WORD uOldId = pKept->m_uId;
    ASSERT_FALSE(Frame().QuoteStripShown());
    TMFrameAccess::m_pQuoteBlock(Frame()) = pKept;
    TMFrameAccess::m_nQuoteBlockId(Frame()) = pKept->m_uId;

    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(6u << 16), 1);
    ProcessMessages();

    EXPECT_EQ(pPicker->ListBox2->Items()->Count(), nListed + 1);
    const BlockRecord* pNow = FindBlock(BLOCK_USER, "kept");
    ASSERT_NE(pNow, nullptr);
    EXPECT_NE(pNow->m_uId, uOldId);
    EXPECT_EQ(TMFrameAccess::m_pQuoteBlock(Frame()), pNow);
    EXPECT_EQ(TMFrameAccess::m_nQuoteBlockId(Frame()), int(pNow->m_uId));
    EXPECT_TRUE(Frame().SaveQuoteStripSettings());
    char sz[64] = {};
    GetPrivateProfileString("Parameter", "QuoteBlock", "", sz, sizeof sz, (std::string(g_szUserPath) + "SETTING.INI").c_str());
    EXPECT_STREQ(sz, "kept");
    g_pSelStockDlg = nullptr;
    delete pPicker;
}

// A new trading day of a class: the intraday charts of that class reload after the class
// took its new date, so they show the new day.
TEST_F(RealViewsTest, NewTradingDayReloadsTheChartsOfTheClassOnItsNewDate)
{
    TMarketData* pMarket = g_apMarkets[0];
    const STKPTR s(0, 1, 2);
    const int iClass = GetNameRow(s)->m_byClass;
    pMarket->m_sToday = PackDateTime(2024, 1, 3, 10, 0); // a Wednesday
    pMarket->m_wCurrentMinute = 600;
    for (PackedDateTime& t : pMarket->m_asClassDate)
        t = PackDateTime(2024, 1, 2, 9, 0);
    auto* pTrend = Show<TRendForm>(VIEW_REND, s);
    ASSERT_NE(pTrend, nullptr);
    ASSERT_NE(pTrend->m_Trend.GetDay(0), nullptr);
    ASSERT_EQ(pTrend->m_Trend.GetDay(0)->m_tDate, PackDateTime(2024, 1, 2));

    Frame().CheckNewTradingDay();

    EXPECT_EQ(pMarket->m_asClassDate[iClass], pMarket->m_sToday);
    EXPECT_EQ(pTrend->m_Trend.GetDay(0)->m_tDate, PackDateTime(2024, 1, 3));
}

// The news, notes, F10 and ranking views ask for no live quotes: what they show comes from
// the request service.
TEST_F(RealViewsTest, TextViewsAddNoInstrumentToTheSubscription)
{
    const STKPTR s(0, 1, 2);
    for (int16_t nType : {VIEW_MSG, VIEW_ZQNOTE, VIEW_TEXT, VIEW_INTESORT}) {
        TMultiViewChild* pView = Show<TMultiViewChild>(nType, s);
        ASSERT_NE(pView, nullptr) << nType;
        ASSERT_EQ(pView->m_Attr.m_nType, nType);
        EXPECT_EQ(dynamic_cast<TLeastView*>(pView), nullptr) << nType;
        EArray<STKMS> list(16);
        pView->CollectStocks(&list);
        EXPECT_EQ(list.GetSize(), 0) << nType;
    }
}

// Without a board the active pane becomes one showing the block: from the block menu as its
// first tab, from the class-block commands as a tab after the defaults.
TEST_F(RealViewsTest, BlockMenuWithoutABoardMakesTheActivePaneOne)
{
    ASSERT_NE(Show<TRendForm>(VIEW_REND, STKPTR(0, 1, 2)), nullptr);
    const BlockRecord* pSzShares = FindBlock(BLOCK_CLASS, "A股", 1);
    ASSERT_NE(pSzShares, nullptr);
    TMenuItem item(nullptr);
    item.Tag = pSzShares->m_uId;
    Frame().NClick(&item);
    ProcessMessages();
    auto* pBoard = dynamic_cast<TReport*>(Page()->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    EXPECT_EQ(pBoard->m_aTabBlocks[0], pSzShares->m_uId);
    EXPECT_EQ(pBoard->CurrentBlock(), pSzShares);

    // Code 19: the second class of market 1.
    ASSERT_NE(Show<TRendForm>(VIEW_REND, STKPTR(0, 1, 2)), nullptr);
    Frame().RunCommand(19);
    ProcessMessages();
    pBoard = dynamic_cast<TReport*>(Page()->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    ASSERT_NE(pBoard->CurrentBlock(), nullptr);
    EXPECT_EQ(pBoard->CurrentBlock()->m_uId, pSzShares->m_uId);
}

// The board's grid is a window of its own: snapshots, a new trading day, another time zone
// and the grid-line item each have its cells painted again, and the item's setting reaches
// the open board.
TEST_F(RealViewsTest, BoardsPaintTheirCellsAgainAfterEveryNoticeThatChangesThem)
{
    TMarketData* pMarket = g_apMarkets[0];
    pMarket->m_sToday = PackDateTime(2024, 1, 3, 10, 0); // a Wednesday
    pMarket->m_wCurrentMinute = 600;
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    int nCells = 0;
    const TDrawCellEvent fnDraw = g->OnDrawCell;
    g->OnDrawCell = [&](TObject* Sender, int c, int r, const RECT& rc, TGridDrawState st) {
        nCells++;
        fnDraw(Sender, c, r, rc, st);
    };
    TMenuItem zone(nullptr);
    zone.Tag = 0;
    struct CASE {
        const char* szNotice;
        std::function<void()> fnSend;
    };
    const CASE cases[] = {
        {"snapshots", [&] { SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(9u << 16), 0); }},
        {"new trading day",
         [&] {
             for (PackedDateTime& t : pMarket->m_asClassDate)
                 t = PackDateTime(2024, 1, 2, 9, 0);
             Frame().CheckNewTradingDay();
         }},
        {"time zone", [&] { Frame().ReferZoneClick(&zone); }},
        {"grid lines on", [&] { Frame().N51Click(nullptr); }},
        {"grid lines off", [&] { Frame().N51Click(nullptr); }},
    };
    for (const CASE& c : cases) {
        ProcessMessages();
        nCells = 0;
        c.fnSend();
        ProcessMessages();
        EXPECT_GE(nCells, g->ColCount() * 2) << c.szNotice;
        EXPECT_EQ(pBoard->m_bGridLines != 0, m_pTerminal->Settings.bGridLines) << c.szNotice;
    }
    EXPECT_EQ(pMarket->m_asClassDate[0], pMarket->m_sToday);
    g->OnDrawCell = fnDraw;
}

// A board brought back from the pane's history without the tab of a block deleted meanwhile
// keeps its record in step with its tabs: a tab added then and a saved page lose none of
// the tabs shown.
TEST_F(RealViewsTest, ABoardBackFromHistoryKeepsItsRecordInStepWithItsTabs)
{
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    BlockRecord* pGone = NewUserBlock("gone");
    BlockRecord* pKept = NewUserBlock("kept");
    ASSERT_TRUE(pGone && pKept);
    ASSERT_TRUE(pBoard->ShowBlockTab(pGone->m_uId));
    ASSERT_TRUE(pBoard->ShowBlockTab(pKept->m_uId));
    auto tabsOf = [](const TReport* b) { return std::vector<WORD>(b->m_aTabBlocks, b->m_aTabBlocks + b->m_nTabs); };
    auto recordOf = [](const TReport* b) {
        return std::vector<WORD>(b->m_Attr.m_auTabIds, b->m_Attr.m_auTabIds + b->m_Attr.m_uTabs);
    };
    auto paneBoard = [&]() -> TReport* {
        auto* p = dynamic_cast<TReport*>(Page()->m_Panes.at(0));
        if (p) {
            EXPECT_TRUE(PumpMessagesUntil([&] { return p->m_bShown != 0; }, 3000));
        }
        ProcessMessages();
        return p;
    };

    PostMessage(Page()->Handle(), UM_PANE_SHOW_F10, 0, reinterpret_cast<LPARAM>(Page()->m_Panes.at(0)));
    ProcessMessages();
    ASSERT_EQ(Page()->m_Panes.at(0)->m_Attr.m_nType, VIEW_TEXT);
    pGone->m_bUsed = 0;
    PostMessage(Page()->Handle(), UM_PANE_BACK, 0, reinterpret_cast<LPARAM>(Page()->m_Panes.at(0)));
    ProcessMessages();
    TReport* pBack = paneBoard();
    ASSERT_NE(pBack, nullptr);
    std::vector<WORD> shown = tabsOf(pBack);
    ASSERT_EQ(std::count(shown.begin(), shown.end(), pGone->m_uId), 0);
    ASSERT_EQ(shown.back(), pKept->m_uId);
    EXPECT_EQ(recordOf(pBack), shown);

    BlockRecord* pNew = NewUserBlock("new");
    ASSERT_NE(pNew, nullptr);
    ASSERT_TRUE(pBack->ShowBlockTab(pNew->m_uId));
    shown = tabsOf(pBack);
    EXPECT_EQ(recordOf(pBack), shown);
    const std::string sPath = std::string(g_szUserPath) + "history.ppg";
    Page()->m_strPath = sPath;
    ASSERT_TRUE(Page()->SavePage(PAGE_SAVE));
    Page()->OpenPage(sPath.c_str(), PAGE_OPEN_LAST);
    ProcessMessages();
    TReport* pAgain = paneBoard();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(tabsOf(pAgain), shown);
    EXPECT_EQ(recordOf(pAgain), shown);
}

// A colour-scheme change re-colours the information-items dialog as it does the panes.
TEST_F(RealViewsTest, ColourSchemeChangeRecoloursTheInformationDialog)
{
    g_pInfoLinkDlg = new TInfoLinkDlg(&Frame(), *m_pTerminal, 2, 0, STKPTR(0, 1, 2));
    TInfoLinkDlg* pDlg = g_pInfoLinkDlg;
    const TColor crOdd = TColor(ColorScheme[26] ^ 0x00FFFFFF);
    for (TControl* p : {static_cast<TControl*>(pDlg), static_cast<TControl*>(pDlg->ListBox1),
                        static_cast<TControl*>(pDlg->RichEdit1)})
        p->SetColor(crOdd);
    pDlg->ListBox1->Font()->SetColor(crOdd);

    SendMessage(Frame().Handle(), UM_STYLE_CHANGED, 0, 0);

    EXPECT_EQ(pDlg->Color(), TColor(ColorScheme[26]));
    EXPECT_EQ(pDlg->ListBox1->Color(), TColor(ColorScheme[26]));
    EXPECT_EQ(pDlg->RichEdit1->Color(), TColor(ColorScheme[26]));
    EXPECT_EQ(pDlg->ListBox1->Font()->Color(), TColor(ColorScheme[45]));
    delete pDlg;
    EXPECT_EQ(g_pInfoLinkDlg, nullptr);
}
