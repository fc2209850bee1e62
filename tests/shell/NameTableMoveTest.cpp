// New name tables while the program runs (a new trading day's listings and delistings move
// the rows), through the request client's answers from the loopback server and the main
// window's re-initialisation: the alarms, the conditions, their files and the charts stay on
// their own instruments.
#include "RealViewsFixture.h"

#include "client/boards/BlockDlg.h"
#include "client/boards/InfoLinkDlg.h"
#include "client/boards/SelStockDlg.h"
#include "client/charts/FormulaDialogs.h"
#include "client/charts/IndexRefLineDlg.h"
#include "client/charts/RefLineFile.h"
#include "client/shell/PageFile.h"
#include "client/shell/PageList.h"
#include "client/shell/ViewServices.h"
#include "client/trading/AlarmForms.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/DealForm.h"
#include "client/trading/Register.h"
#include "dio/DataAgent.h"
#include "dio/MarketData.h"
#include "mqindex/mqindex.h"
#include "platform/core/Profile.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

class NameTableMoveTest : public RealViewsTest {
protected:
    void SetUp() override
    {
        RealViewsTest::SetUp();
        StartServer();
        WriteClientSettings(1);
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
        ASSERT_TRUE(Client().EnableAsync());
        g_pNormalClnt = &Client();
    }

    void TearDown() override
    {
        g_pNormalClnt = nullptr;
        RealViewsTest::TearDown();
    }

    // Markets 0 and 1 asked for their tables again, as at a new trading day, and answered.
    void AskAgain()
    {
        Client().RequestNameTable(0);
        Client().RequestNameTable(1);
        ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
        ProcessMessages();
    }

    // Market 0's table with "000003" (row 3) delisted.
    static std::vector<NameTableRow> ShanghaiWithout000003()
    {
        std::vector<NameTableRow> sh = Rows(0, 600);
        sh.erase(sh.begin() + 3);
        return sh;
    }

    // Only market 0 asked again, its table without "000003", and answered (no re-initialisation
    // follows).
    void DelistInMarket0()
    {
        ServeNameTable(0, ShanghaiWithout000003());
        Client().RequestNameTable(0);
        ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
        ProcessMessages();
    }

    // A new trading day's tables served and asked for: "000003" delisted in market 0; in
    // market 1 "100008" delisted and the listings in front of row 1.
    void NewDay(const std::vector<NameTableRow>& listings)
    {
        ServeNameTable(0, ShanghaiWithout000003());
        std::vector<NameTableRow> sz = Rows(1, 20);
        sz.erase(sz.begin() + 8);
        sz.insert(sz.begin() + 1, listings.begin(), listings.end());
        ServeNameTable(1, sz);
        AskAgain();
    }

    static TAlarmStore& Store() { return *static_cast<TAlarmStore*>(g_pAlarm); }

    static std::string Code(STKPTR s)
    {
        const NameTableRow* pRow = GetNameRow(s);
        return pRow ? std::string(pRow->m_szCode, strnlen(pRow->m_szCode, sizeof pRow->m_szCode)) : std::string();
    }

    // The codes of the instruments at the items' rows.
    static std::vector<std::string> Codes(const BlockItem* pItems, int n)
    {
        std::vector<std::string> v;
        for (int i = 0; i < n; i++)
            v.push_back(Code(STKPTR(pItems[i].m_uMarket, 0, pItems[i].m_uRow)));
        return v;
    }

    // The user block "Mine" of the four items, written to the blocks file and loaded.
    static BlockRecord* LoadUserBlock(const char* const (&aszItems)[4])
    {
        const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
        EXPECT_TRUE(WritePrivateProfileString("FileInfo", "Version", "1", sFile.c_str()));
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(WritePrivateProfileString("Mine", ("I" + std::to_string(i + 1)).c_str(), aszItems[i], sFile.c_str()));
        RebuildBlocks();
        return const_cast<BlockRecord*>(FindBlock(BLOCK_USER, "Mine"));
    }

    // What the lists name: alarms "code limit", conditions "code1/code2 trigger" (a price
    // condition's second leg not named).
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> v;
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++) {
            const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
            v.push_back(Code(a.stkStock) + " " + std::to_string(int(a.fPriceHigh)));
        }
        for (int i = 0; i < g_pAlarm->m_aDeals.GetSize(); i++) {
            const DealData& d = g_pAlarm->m_aDeals.GetAt(i);
            v.push_back(Code(d.stk1) + (d.nType == DT_PRICE ? std::string() : "/" + Code(d.stk2)) + " "
                        + std::to_string(int(d.fTrigger)));
        }
        return v;
    }

    // What the files name, in the same form.
    std::vector<std::string> Stored() const
    {
        std::vector<std::string> v;
        const std::string sAlarms = TakeFile(m_client.Native("user/ALARM.SET"));
        for (size_t at = 10; at + 296 <= sAlarms.size(); at += 296) {
            float f;
            std::memcpy(&f, sAlarms.data() + at + 16, 4);
            v.push_back(std::string(sAlarms.c_str() + at) + ":" + std::string(sAlarms.c_str() + at + 9) + " "
                        + std::to_string(int(f)));
        }
        const std::string sDeals = TakeFile(m_client.Native("user/DEALLIST.SET"));
        for (size_t at = 6; at + sizeof(DealData_Save) <= sDeals.size(); at += sizeof(DealData_Save)) {
            DealData_Save r;
            std::memcpy(static_cast<void*>(&r), sDeals.data() + at, sizeof r);
            v.push_back(std::string(r.szMarket1) + ":" + r.szCode1
                        + (r.deal.nType == DT_PRICE ? std::string() : "/" + std::string(r.szMarket2) + ":" + r.szCode2)
                        + " " + std::to_string(int(r.deal.fTrigger)));
        }
        return v;
    }
};

DealData Deal(int16_t nType, STKPTR s1, STKPTR s2, float fTrigger)
{
    DealData d {};
    d.nType = nType;
    d.stk1 = s1;
    d.stk2 = s2;
    d.nDirection2 = nType == DT_PRICE ? 0 : 1;
    d.uLots1 = 2;
    d.uLots2 = nType == DT_PRICE ? 0 : 2;
    d.nConfirm = 1;
    d.fTrigger = fTrigger;
    d.uBatchSeconds = 5;
    return d;
}

} // namespace

// Every item's instrument moves: "000003" delisted in front of an alarm and a price condition
// (they move by -1), two listings in front of a spread's legs with "100008" delisted behind
// them (they move by +2 and +1), and a spread whose leg "100008" left. A K-line pane on a
// moved instrument with an overlay of another market, and the list it steps through.
TEST_F(NameTableMoveTest, AlarmsConditionsAndChartsStayOnTheirInstruments)
{
    g_pAlarm = new TAlarmStore(nullptr, nullptr);
    AlarmData a {};
    a.stkStock = STKPTR(0, 0, 10);
    MakeUnsetAlarm(&a);
    a.fPriceHigh = 12;
    ASSERT_EQ(Store().AddAlarm(&a), 0);
    ASSERT_NE(Store().AddDeal(Deal(DT_PRICE, STKPTR(0, 0, 20), STKPTR(0, 0, 0), 21)), 0u);
    ASSERT_NE(Store().AddDeal(Deal(DT_SPREAD, STKPTR(1, 0, 7), STKPTR(1, 0, 9), 3)), 0u);
    ASSERT_NE(Store().AddDeal(Deal(DT_SPREAD, STKPTR(1, 0, 8), STKPTR(0, 0, 40), 4)), 0u);
    const std::vector<std::string> listed = {"000010 12", "000020 21", "100007/100009 3", "100008/000040 4"};
    ASSERT_EQ(Listed(), listed);

    auto* pTech = Show<TTechForm>(VIEW_TECH, STKPTR(1, 0, 6));
    ASSERT_NE(pTech, nullptr);
    pTech->AddOverlay(STKPTR(0, 0, 50), true, true);
    ASSERT_NE(pTech->m_pOverlays, nullptr);
    const uint32_t uList = NewStockList({STKPTR(1, 0, 4), STKPTR(1, 0, 6), STKPTR(1, 0, 8)});
    AddRefStockList(uList);
    pTech->TakeSharedStocks(uList, 1);
    ProcessMessages();

    NewDay({MakeNameRow(1, 1, "188801", "新股一", 100, 2), MakeNameRow(1, 1, "188802", "新股二", 100, 2)});
    ASSERT_STREQ(g_apMarkets[0]->m_pNameTable[9].m_szCode, "000010");
    ASSERT_STREQ(g_apMarkets[1]->m_pNameTable[9].m_szCode, "100007");
    ASSERT_STREQ(g_apMarkets[1]->m_pNameTable[10].m_szCode, "100009");

    // The lists, saved and loaded again by the re-initialisation: the spread with the leg that
    // left is kept in the file as it was, unlisted.
    const std::vector<std::string> kept = {"000010 12", "000020 21", "100007/100009 3"};
    EXPECT_EQ(Listed(), kept);
    EXPECT_EQ(Store().UnlistedDeals(), 1u);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).stkStock, STKPTR(0, 0, 9));
    EXPECT_EQ(g_pAlarm->m_aDeals.GetAt(1).stk1, STKPTR(1, 0, 9));
    const std::vector<std::string> stored = {"SH:000010 12", "SH:000020 21", "SZ:100007/SZ:100009 3",
                                             "SZ:100008/SH:000040 4"};
    EXPECT_EQ(Stored(), stored);
    // A reload, as at the next start.
    delete g_pAlarm;
    g_pAlarm = new TAlarmStore(nullptr, nullptr);
    EXPECT_EQ(Listed(), kept);
    EXPECT_EQ(Store().UnlistedDeals(), 1u);
    EXPECT_EQ(Stored(), stored);

    // The K-line pane shows "100006" at its new row, its overlay "000050", and its agents are
    // theirs; the list it steps through names the same instruments, the one that left none.
    EXPECT_EQ(Code(pTech->Stock()), "100006");
    EXPECT_EQ(pTech->Stock(), STKPTR(1, 0, 8));
    ASSERT_NE(pTech->m_pOverlays, nullptr);
    EXPECT_EQ(Code(pTech->m_pOverlays->stock), "000050");
    std::set<std::string> agents;
    for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize(); i++) {
        const CDataAgent* p = CDataAgent::FromIndex(i);
        for (DWORD w = 0; p->IsInUse() && w < p->m_uRefWindows; w++)
            if (p->m_ahWindows[w] == pTech->Handle())
                agents.insert(Code(p->m_stock));
    }
    EXPECT_EQ(agents, (std::set<std::string> {"100006", "000050"}));
    const std::vector<STKPTR>* pList = StockListItems(uList);
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->size(), 3u);
    EXPECT_EQ(Code((*pList)[0]), "100004");
    EXPECT_EQ(Code((*pList)[1]), "100006");
    EXPECT_EQ((*pList)[2].m_wRow, STK_NO_ROW);
    EXPECT_EQ(pTech->m_Attr.m_List.m_uListHandle, uList);
    ReleaseStockList(uList);
}

// The other panes of a page: an intraday chart whose instrument left the table shows none
// (not what sits at its row now), an information text of market 0 (whose table comes first and
// is not reloaded by the re-initialisation) and a K-line chart of market 1 follow theirs, and
// the way back of a pane leads to the instruments it showed.
TEST_F(NameTableMoveTest, EveryPaneAndItsWayBackFollowItsInstrument)
{
    SplitPage();
    SplitPage();
    ASSERT_EQ(Page()->m_Panes.size(), 3u);
    auto* pTrend = Show<TRendForm>(VIEW_REND, STKPTR(1, 0, 8), 0);
    auto* pText = Show<TMultiViewChild>(VIEW_TEXT, STKPTR(0, 0, 10), 1);
    auto* pTech = Show<TTechForm>(VIEW_TECH, STKPTR(1, 0, 3), 2);
    ASSERT_NE(pTrend, nullptr);
    ASSERT_NE(pText, nullptr);
    ASSERT_NE(pTech, nullptr);
    ASSERT_EQ(Code(pText->Stock()), "000010");
    g_pInfoLinkDlg = new TInfoLinkDlg(&Frame(), *m_pTerminal, 2, 0, STKPTR(1, 0, 3));
    // The overlays a K-line chart stored in the intraday pane's data, taken again when the pane
    // shows a K-line chart again.
    ASSERT_NE(pTrend->m_pViewData, nullptr);
    STKREC* pStored = pTrend->m_pViewData->m_aOverlayStocks;
    pStored[0].Set(STKPTR(1, 0, 8));
    pStored[1].Set(STKPTR(0, 0, 50));
    pStored[2].Set(STKPTR(1, 0, 3));
    pStored[3].SetEnd();
    // A spread against "100008", which leaves.
    pTech->SetSpread(STKPTR(1, 0, 8), 3, 1, true);
    ASSERT_TRUE(pTech->SpreadMode());
    const int nHistory = pTech->m_pHistory->GetSize();
    VIEW_ATTR_12 before = pTech->m_Attr;
    before.m_Stock.Set(STKPTR(0, 0, 20));
    pTech->m_pHistory->Add(before);
    before.m_Stock.Set(STKPTR(1, 0, 8));
    pTech->m_pHistory->Add(before);

    NewDay({MakeNameRow(1, 1, "188801", "新股一", 100, 2)});
    ASSERT_STREQ(g_apMarkets[1]->m_pNameTable[8].m_szCode, "100007");

    EXPECT_EQ(pTrend->Stock().m_byMarket, 1);
    EXPECT_EQ(pTrend->Stock().m_wRow, STK_NO_ROW);
    EXPECT_EQ(Code(pText->Stock()), "000010");
    EXPECT_EQ(Code(pTech->Stock()), "100003");
    EXPECT_EQ(pTech->m_pOverlays, nullptr) << "the spread's leg left: no spread against what sits at its row";
    EXPECT_EQ(Code(g_pInfoLinkDlg->m_Stock), "100003") << "the information dialog";
    EXPECT_EQ(Code(pStored[0].Get()), "000050");
    EXPECT_EQ(Code(pStored[1].Get()), "100003");
    EXPECT_TRUE(pStored[2].IsEnd()) << "the stored overlay that left goes";
    delete g_pInfoLinkDlg;
    g_pInfoLinkDlg = nullptr;
    EXPECT_EQ(TMFrameAccess::m_nSzIndexRow(Frame()), SZ_INDEX_ROW + 1u) << "the index bar's row";
    ASSERT_EQ(pTech->m_pHistory->GetSize(), nHistory + 2);
    EXPECT_EQ(Code(pTech->m_pHistory->GetAt(nHistory).m_Stock.Get()), "000020");
    EXPECT_EQ(pTech->m_pHistory->GetAt(nHistory + 1).m_Stock.Get().m_wRow, STK_NO_ROW);
    // The pane of no instrument takes no quote of the row it had, and paints.
    Real(1, 8).m_uLast = 4321;
    SendQuoteNotice(1, 8);
    Page()->Repaint();
    ProcessMessages();
    for (TMultiViewChild* pPane : {static_cast<TMultiViewChild*>(pTrend), pText, static_cast<TMultiViewChild*>(pTech)})
        EXPECT_TRUE(Page()->LivePane(reinterpret_cast<LPARAM>(pPane)));
}

// Two linked charts and a new table that exchanges the rows of one chart's instrument with its
// neighbour's: each chart shows its own instrument afterwards, whichever of them follows first.
// Neither takes the other's instrument by the link and moves it a second time.
TEST_F(NameTableMoveTest, LinkedChartsFollowTheirInstrumentsOnce)
{
    SplitPage();
    ASSERT_EQ(Page()->m_Panes.size(), 2u);
    auto* pTrend = Show<TRendForm>(VIEW_REND, STKPTR(0, 0, 5), 0);
    auto* pTech = Show<TTechForm>(VIEW_TECH, STKPTR(0, 0, 0), 1);
    ASSERT_NE(pTrend, nullptr);
    ASSERT_NE(pTech, nullptr);
    pTrend->m_bLinked = 1;
    pTech->m_bLinked = 1;
    const std::string sTrend = Code(pTrend->Stock()), sTech = Code(pTech->Stock());
    ASSERT_FALSE(sTrend.empty());
    ASSERT_NE(sTrend, sTech);

    std::vector<NameTableRow> sh = Rows(0, 600);
    std::swap(sh[4], sh[5]);
    ServeNameTable(0, sh);
    Client().RequestNameTable(0);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
    ProcessMessages();
    ASSERT_EQ(Code(STKPTR(0, 0, 4)), sTrend) << "the trend's instrument moved up a row";

    EXPECT_EQ(Code(pTrend->Stock()), sTrend);
    EXPECT_EQ(Code(pTech->Stock()), sTech);
}

// Only market 0 asked again (no re-initialisation follows): a user block of its instruments,
// shown on a board, names its own instruments at their new rows; the one that left is listed
// no more and neither is what sits at its row now, and a save writes the block's own codes,
// the one that left among them.
TEST_F(NameTableMoveTest, UserBlockFollowsItsInstrumentsAndSavesTheirCodes)
{
    const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
    BlockRecord* pBlock = LoadUserBlock({"SH 000010", "SH 000003", "SZ 100004", "SH 000002"});
    ASSERT_NE(pBlock, nullptr);
    auto named = [](const BlockRecord* p) { return Codes(p->m_pItems, p->m_uCount); };
    ASSERT_EQ(named(pBlock), (std::vector<std::string> {"000010", "000003", "100004", "000002"}));
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(pBlock->m_uId));
    ProcessMessages();
    ASSERT_EQ(pBoard->CurrentBlock(), pBlock);
    const BlockRecord* pMarketBlock = FindBlock(BLOCK_MARKET, "上海");
    ASSERT_NE(pMarketBlock, nullptr);
    const int nMarketRows = pMarketBlock->m_uCount;
    const BlockRecord* pClassBlock = FindMarketBlock(BLOCK_CLASS, g_apMarkets[0]->m_pNameTable[3].m_byClass);
    ASSERT_NE(pClassBlock, nullptr);
    ASSERT_EQ(pClassBlock->m_uMarket, 0);
    const int nClassRows = pClassBlock->m_uCount;

    DelistInMarket0();
    ASSERT_STREQ(g_apMarkets[0]->m_pNameTable[9].m_szCode, "000010");

    EXPECT_EQ(named(pBlock), (std::vector<std::string> {"000010", "100004", "000002"}));
    std::vector<std::string> board;
    for (int i = 0; i < pBoard->RowCount(); i++)
        board.push_back(Code(STKPTR(pBoard->RowAt(i).m_byMarket, 0, pBoard->RowAt(i).m_wRow)));
    std::sort(board.begin(), board.end());
    EXPECT_EQ(board, (std::vector<std::string> {"000002", "000010", "100004"})) << "the board lists the block again";
    EXPECT_EQ(pMarketBlock->m_uCount, nMarketRows - 1) << "the market's block is its table's";
    EXPECT_EQ(pClassBlock->m_uCount, nClassRows - 1) << "the class's block is its table's";

    ASSERT_TRUE(SaveUserBlocks());
    char szItem[64];
    std::vector<std::string> saved;
    for (int i = 1; i <= 5; i++) {
        GetPrivateProfileString("Mine", ("I" + std::to_string(i)).c_str(), "", szItem, sizeof szItem, sFile.c_str());
        saved.emplace_back(szItem);
    }
    EXPECT_EQ(saved, (std::vector<std::string> {"SH 000010", "SZ 100004", "SH 000002", "SH 000003", ""}));
}

// A new trading day rebuilds the blocks from their files, so a user block deleted during the
// day leaves no gap: the board on the block behind it finds no block under its tab's id. The
// rows stay as they were, but the board holds no block: it offers neither hiding nor removing
// (hiding would file the row under a nameless block), and a drop onto it is no drop onto a
// market's block.
TEST_F(NameTableMoveTest, ABoardWhoseBlockTheNewDayRenumberedHoldsNoClearedBlock)
{
    const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
    ASSERT_TRUE(WritePrivateProfileString("FileInfo", "Version", "1", sFile.c_str()));
    for (const char* szName : {"One", "Two", "Three"})
        ASSERT_TRUE(WritePrivateProfileString(szName, "I1", "SH 000010", sFile.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Three", "I2", "SH 000020", sFile.c_str()));
    RebuildBlocks();
    const BlockRecord* pThree = FindBlock(BLOCK_USER, "Three");
    ASSERT_NE(pThree, nullptr);
    const WORD uThree = pThree->m_uId;
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(uThree));
    ASSERT_EQ(pBoard->CurrentBlock(), pThree);

    // "Two" deleted through the block chooser.
    {
        std::unique_ptr<TBlockChooser> pChooser(new TBlockChooser(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
        int iTwo = -1;
        for (int i = 0; i < pChooser->ListBox1->Count(); i++)
            if (pChooser->ListBox1->Items()->Get(i) == "Two")
                iTwo = i;
        ASSERT_GE(iTwo, 0);
        pChooser->ListBox1->SetItemIndex(iTwo);
        CMsgBoxRecorder boxes(IDYES);
        pChooser->Button5Click(nullptr);
        ASSERT_EQ(FindBlock(BLOCK_USER, "Two"), nullptr);
    }
    ASSERT_EQ(pBoard->CurrentBlock(), pThree);

    NewDay({});
    ASSERT_NE(FindBlock(BLOCK_USER, "Three"), nullptr);
    ASSERT_EQ(FindBlockById(uThree), nullptr) << "the board's id names no block now";
    EXPECT_EQ(pBoard->CurrentBlock(), nullptr);
    std::vector<std::string> rows;
    for (int i = 0; i < pBoard->RowCount(); i++)
        rows.push_back(Code(STKPTR(pBoard->RowAt(i).m_byMarket, 0, pBoard->RowAt(i).m_wRow)));
    EXPECT_EQ(rows, (std::vector<std::string> {"000010", "000020"}));

    pBoard->PopupMenu1Popup(nullptr);
    EXPECT_FALSE(pBoard->H1->Visible()) << "隐藏";
    EXPECT_FALSE(pBoard->W1->Visible()) << "取消隐藏";
    EXPECT_FALSE(pBoard->N9->Visible()) << "删除";
    CMsgBoxRecorder boxes;
    pBoard->H1Click(nullptr);
    EXPECT_EQ(pBoard->RowCount(), 2);
    const HWND hSource = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    const POINT pt = pBoard->DrawGrid1->ClientToScreen(POINT {40, pBoard->DrawGrid1->Height() - 5});
    const UINT uDrop = HandOffDrop(hSource, "SH,000030", pt);
    ASSERT_NE(uDrop, 0u);
    EXPECT_EQ(SendMessage(pBoard->Handle(), UM_DROP_INSTRUMENT, uDrop,
                          LPARAM(DWORD(WORD(int16_t(pt.x))) | DWORD(WORD(int16_t(pt.y))) << 16)),
              -1);
    ProcessMessages();
    FreeWindowHandle(hSource);
    EXPECT_EQ(FindBlock(BLOCK_USER, "Three")->m_uCount, 2);
    char szHidden[256] = {};
    EXPECT_EQ(GetPrivateProfileSection("Hide", szHidden, sizeof szHidden,
                                       (std::string(g_szUserPath) + "HideCode.ini").c_str()),
              0u)
        << szHidden;
    for (const CMsgBoxRecorder::CALL& call : boxes.m_aCalls)
        ADD_FAILURE() << call.sText;
}

// A member deleted from the board's user block whose save fails: the new day coming while the
// failure is told rebuilds the blocks from a file that cannot be read, without that block. The
// board goes on without it instead of telling the other views about the block it no longer has.
TEST_F(NameTableMoveTest, ABlockTheNewDayDropsUnderTheSaveFailureBoxIsNotUsedAfterIt)
{
    const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
    ASSERT_TRUE(WritePrivateProfileString("FileInfo", "Version", "1", sFile.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Three", "I1", "SH 000010", sFile.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Three", "I2", "SH 000020", sFile.c_str()));
    RebuildBlocks();
    const BlockRecord* pThree = FindBlock(BLOCK_USER, "Three");
    ASSERT_NE(pThree, nullptr);
    auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(0, 0, 0));
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(pThree->m_uId));
    ASSERT_EQ(pBoard->RowCount(), 2);
    // A folder in the file's place: the save fails, and the rebuild finds no user block.
    const std::string sNative = NativePath(sFile.c_str());
    std::filesystem::remove(sNative);
    std::filesystem::create_directories(sNative + "/keep");
    int nBoxes = 0;
    MessageBoxRecorder fnBefore = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
        if (nBoxes++ == 0)
            NewDay({});
        return IDOK;
    });
    pBoard->DrawGrid1->SetRow(1);
    pBoard->N9Click(nullptr);
    ProcessMessages();
    SetMessageBoxRecorder(std::move(fnBefore));
    EXPECT_GE(nBoxes, 1) << "the failed save is told";
    EXPECT_EQ(FindBlock(BLOCK_USER, "Three"), nullptr);
    EXPECT_EQ(pBoard->CurrentBlock(), nullptr);
    std::filesystem::remove_all(sNative);
}

// "加入预警" on an intraday chart after the rows moved: one whose instrument left the tables
// (it shows none) says so before any editor opens; one whose instrument moved opens the
// editor under its instrument's name and stores the alarm on it.
TEST_F(NameTableMoveTest, AnAlarmFromAChartWhoseInstrumentLeftIsRefusedBeforeTheEditor)
{
    g_pAlarm = new TAlarmStore(nullptr, nullptr);
    RegisterTrading(Parts());
    auto* pLeft = Show<TRendForm>(VIEW_REND, STKPTR(1, 0, 8));
    ASSERT_NE(pLeft, nullptr);
    NewDay({MakeNameRow(1, 1, "188801", "新股一", 100, 2)});
    ASSERT_EQ(pLeft->Stock().m_wRow, STK_NO_ROW);
    struct CASE {
        const char* szName;
        bool bLeft;
        std::vector<std::string> wantAlarms; // "code limit"
    } cases[] = {
        {"the instrument left", true, {}},
        {"the instrument moved", false, {"100007 21"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        auto* pChart = c.bLeft ? pLeft : Show<TRendForm>(VIEW_REND, STKPTR(1, 0, 8));
        ASSERT_NE(pChart, nullptr);
        std::string sCaption;
        bool bOpened = false;
        Soon([&] {
            if (!g_pModifyAlert)
                return;
            bOpened = true;
            sCaption = g_pModifyAlert->Label5->Caption();
            g_pModifyAlert->CheckBox[0]->SetChecked(true);
            g_pModifyAlert->Edit[0]->SetText("21");
            PressDialogButton(*g_pModifyAlert, g_pModifyAlert->Button1);
        });
        CMsgBoxRecorder boxes;
        pChart->A2Click(nullptr);
        ProcessMessages();
        EXPECT_EQ(bOpened, !c.bLeft) << "the editor";
        if (c.bLeft) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, "该品种已不在行情列表中，预警未保存。  ");
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
        } else {
            EXPECT_TRUE(boxes.m_aCalls.empty());
            EXPECT_EQ(sCaption, AlarmEditorCaption(STKPTR(1, 0, 8)));
            EXPECT_NE(sCaption.find("100007"), std::string::npos) << sCaption;
        }
        EXPECT_EQ(Listed(), c.wantAlarms);
    }
}

// A new trading day's tables while the reference-line dialog of a K-line chart is open move
// the chart's instrument to another row: the chart still shows it, and the lines confirmed are
// stored for it and shown.
TEST_F(NameTableMoveTest, ReferenceLinesConfirmedAfterTheRowsMovedStayWithTheChartsInstrument)
{
    auto* pTech = Show<TTechForm>(VIEW_TECH, STKPTR(1, 0, 3));
    ASSERT_NE(pTech, nullptr);
    ASSERT_EQ(Code(pTech->Stock()), "100003");
    const auto fnSaved = g_fnRunFormulaDialog;
    bool bAsked = false;
    g_fnRunFormulaDialog = [&](TForm& form) {
        auto* pDlg = dynamic_cast<TIndexRefLineDlg*>(&form);
        if (!pDlg)
            return int(mrCancel);
        bAsked = true;
        NewDay({MakeNameRow(1, 1, "188801", "新股一", 100, 2)});
        pDlg->StringGrid1->SetCells(1, 1, "20");
        pDlg->Button1Click();
        return pDlg->ModalResult();
    };
    pTech->R3->Click();
    g_fnRunFormulaDialog = fnSaved;
    ASSERT_TRUE(bAsked);
    ASSERT_EQ(pTech->Stock(), STKPTR(1, 0, 4)) << "the instrument moved";
    ASSERT_EQ(Code(pTech->Stock()), "100003");
    REFLINE_RECORD rec {};
    bool bFound = false;
    const char* szMarket = g_apMarkets[1]->m_sInfo.m_szCode;
    LoadRefLines((std::string(g_szUserPath) + "RefLine.dat").c_str(),
                 std::string(szMarket, strnlen(szMarket, sizeof g_apMarkets[1]->m_sInfo.m_szCode)), "100003", &rec,
                 &bFound);
    ASSERT_TRUE(bFound) << "stored";
    ASSERT_EQ(RefLineCount(rec), 1);
    EXPECT_EQ(rec.m_adValues[0], 20.0);
    ASSERT_EQ(pTech->m_apPanes[0]->GetRefLineCount(), 1u) << "shown";
    EXPECT_EQ(pTech->m_apPanes[0]->GetRefLine(0)->m_dValue, 20.0);
}

// The same while "删除副图？" is asked: Yes deletes the sub-chart asked about, the chart still
// showing its instrument at the new row.
TEST_F(NameTableMoveTest, ASubChartDeletionAnsweredAfterTheRowsMovedIsTaken)
{
    auto* pTech = Show<TTechForm>(VIEW_TECH, STKPTR(1, 0, 3));
    ASSERT_NE(pTech, nullptr);
    pTech->N9->Click(); // three charts
    const int nPanes = pTech->PaneCount();
    ASSERT_EQ(nPanes, 3);
    CMqIndex* pAsked = pTech->m_apPanes[1];
    ASSERT_NE(pAsked, nullptr);
    pAsked->m_bSelected = 1;
    int nAsked = 0;
    const auto fnSaved = SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
        nAsked++;
        EXPECT_EQ(sText, "删除副图？  ");
        NewDay({MakeNameRow(1, 1, "188801", "新股一", 100, 2)});
        return IDYES;
    });
    pTech->DeleteKey();
    SetMessageBoxRecorder(fnSaved);
    ASSERT_EQ(nAsked, 1);
    ASSERT_EQ(pTech->Stock(), STKPTR(1, 0, 4)) << "the instrument moved";
    ASSERT_EQ(Code(pTech->Stock()), "100003");
    EXPECT_EQ(pTech->PaneCount(), nPanes - 1);
    for (int i = 0; i < pTech->PaneCount(); i++)
        EXPECT_NE(pTech->m_apPanes[i], pAsked) << i;
}

// Only market 0 asked again ("000003" delisted) while the instrument picker is open on a user
// block with a member chosen and the block's member editor runs: the picker lists the block as
// it is now and keeps its choice on its instrument; the editor's members move with theirs, and
// its OK writes the block's own codes, not what sits at their old rows.
TEST_F(NameTableMoveTest, AnOpenPickerAndMemberEditorFollowTheirInstruments)
{
    const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
    const BlockRecord* pBlock = LoadUserBlock({"SH 000010", "SH 000003", "SZ 100004", "SH 000020"});
    ASSERT_NE(pBlock, nullptr);
    auto names = [](const BlockItem* pItems, int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; i++) {
            const NameTableRow* pRow = GetNameRow(STKPTR(pItems[i].m_uMarket, 0, pItems[i].m_uRow));
            v.push_back(pRow ? std::string(pRow->m_szName, strnlen(pRow->m_szName, sizeof pRow->m_szName)) : "?");
        }
        return v;
    };
    auto listed = [](TListBox* pList) {
        std::vector<std::string> v;
        for (int i = 0; i < pList->Count(); i++)
            v.push_back(pList->Items()->Get(i));
        return v;
    };
    auto rowOf = [](TListBox* pList, const char* sz) {
        for (int i = 0; i < pList->Count(); i++)
            if (pList->Items()->Get(i) == sz)
                return i;
        return -1;
    };

    // The picker on the block, its last member chosen.
    std::unique_ptr<TSelStockDlg> pPicker(new TSelStockDlg(nullptr, PICK_PLAIN, 0));
    g_pSelStockDlg = pPicker.get();
    const int iPickerRow = rowOf(pPicker->ListBox2, "Mine");
    ASSERT_GT(iPickerRow, 0);
    pPicker->ListBox2->SetItemIndex(iPickerRow);
    pPicker->ListBox2Click(nullptr);
    ASSERT_EQ(pPicker->ListBox1->Count(), 4);
    pPicker->ListBox1->SetItemIndex(3);
    pPicker->ListBox1Click(nullptr);
    ASSERT_EQ(Code(pPicker->m_SelStock), "000020");

    // The member editor of the block, through the chooser's "修改"; the tables move while it runs.
    std::unique_ptr<TBlockChooser> pChooser(new TBlockChooser(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
    const int iChooserRow = rowOf(pChooser->ListBox1, "Mine");
    ASSERT_GE(iChooserRow, 0);
    pChooser->ListBox1->SetItemIndex(iChooserRow);
    std::vector<std::string> editorCodes, editorNames, editorRows;
    bool bRan = false;
    Soon([&] {
        ASSERT_NE(g_pModiBk, nullptr);
        ASSERT_EQ(g_pModiBk->m_nMembers, 4);
        DelistInMarket0();
        ASSERT_STREQ(g_apMarkets[0]->m_pNameTable[19].m_szCode, "000020");
        bRan = true;
        editorCodes = Codes(g_pModiBk->m_pMembers, g_pModiBk->m_nMembers);
        editorNames = names(g_pModiBk->m_pMembers, g_pModiBk->m_nMembers);
        editorRows = listed(g_pModiBk->ListBox1);
        PressDialogButton(*g_pModiBk, g_pModiBk->Button5);
    });
    pChooser->Button4Click(nullptr);
    ASSERT_TRUE(bRan);

    const std::vector<std::string> want = {"000010", "100004", "000020"};
    EXPECT_EQ(editorCodes, want) << "the editor's members";
    EXPECT_EQ(editorRows, editorNames) << "the editor's rows are its members";
    EXPECT_EQ(Codes(pBlock->m_pItems, pBlock->m_uCount), want) << "the block the editor wrote";
    char szItem[64];
    std::vector<std::string> saved;
    for (int i = 1; i <= 5; i++) {
        GetPrivateProfileString("Mine", ("I" + std::to_string(i)).c_str(), "", szItem, sizeof szItem, sFile.c_str());
        saved.emplace_back(szItem);
    }
    EXPECT_EQ(saved, (std::vector<std::string> {"SH 000010", "SZ 100004", "SH 000020", "SH 000003", ""}));

    EXPECT_EQ(pPicker->ListBox2->ItemIndex(), iPickerRow) << "the picker's block";
    EXPECT_EQ(listed(pPicker->ListBox1), names(pBlock->m_pItems, pBlock->m_uCount)) << "the picker's rows";
    EXPECT_EQ(pPicker->ListBox1->ItemIndex(), 2);
    EXPECT_EQ(Code(pPicker->m_SelStock), "000020") << "the picker's choice";
    pPicker->ListBox1->SetItemIndex(1);
    pPicker->ListBox1Click(nullptr);
    EXPECT_EQ(Code(pPicker->m_SelStock), "100004");
    g_pSelStockDlg = nullptr;
}

// While the member editor of a block is open, "000003" comes back to the tables and the block
// takes it again: accepting the editor keeps it, in the block and its file, whether it left
// before the editor opened or while it was open. What the user removed in the editor stays
// out, whatever the tables did meanwhile.
TEST_F(NameTableMoveTest, MembersThatJoinWhileTheEditorIsOpenStayAtItsOk)
{
    const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
    // Market 0's table served and asked for again.
    auto serve = [this](const std::vector<NameTableRow>& rows) {
        ServeNameTable(0, rows);
        Client().RequestNameTable(0);
        ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
        ProcessMessages();
    };
    auto listAgain = [&] { serve(Rows(0, 600)); };
    // The rows move, "000003" stays listed.
    auto swapRows = [&] {
        std::vector<NameTableRow> rows = Rows(0, 600);
        std::swap(rows[5], rows[6]);
        serve(rows);
    };
    const struct {
        const char* szWhat;
        bool bLeftBefore;                    // "000003" left before the editor opened
        std::vector<const char*> aRemoved;   // what the user removes in the editor
        std::vector<std::function<void()>> aMeanwhile;
        std::vector<std::string> aWant;      // the block's codes after OK
    } cases[] = {
        {"left before, listed again", true, {"100004"}, {listAgain}, {"000010", "000020", "000003"}},
        {"left and listed again", false, {"100004"}, {[&] { DelistInMarket0(); }, listAgain},
         {"000010", "000020", "000003"}},
        {"the user removes it, the rows move", false, {"000003", "100004"}, {swapRows}, {"000010", "000020"}},
        {"the user removes it, it leaves and comes back", false, {"000003"}, {[&] { DelistInMarket0(); }, listAgain},
         {"000010", "100004", "000020"}},
        {"the user removes it, it leaves", false, {"000003"}, {[&] { DelistInMarket0(); }},
         {"000010", "100004", "000020"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        listAgain();
        const BlockRecord* pBlock = LoadUserBlock({"SH 000010", "SH 000003", "SZ 100004", "SH 000020"});
        ASSERT_NE(pBlock, nullptr);
        if (c.bLeftBefore)
            DelistInMarket0();
        std::unique_ptr<TBlockChooser> pChooser(new TBlockChooser(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
        for (int i = 0; i < pChooser->ListBox1->Count(); i++)
            if (pChooser->ListBox1->Items()->Get(i) == "Mine")
                pChooser->ListBox1->SetItemIndex(i);
        ASSERT_GE(pChooser->ListBox1->ItemIndex(), 0);
        bool bRan = false;
        Soon([&] {
            ASSERT_NE(g_pModiBk, nullptr);
            TModiBk& editor = *g_pModiBk;
            for (const char* szCode : c.aRemoved) {
                const std::vector<std::string> codes = Codes(editor.m_pMembers, editor.m_nMembers);
                const auto it = std::find(codes.begin(), codes.end(), szCode);
                ASSERT_NE(it, codes.end()) << szCode;
                editor.ListBox1->SetSelected(int(it - codes.begin()), true);
                editor.RemoveSelected(nullptr);
            }
            for (const auto& fn : c.aMeanwhile)
                fn();
            bRan = true;
            PressDialogButton(editor, editor.Button5);
        });
        pChooser->Button4Click(nullptr);
        ASSERT_TRUE(bRan);
        EXPECT_EQ(Codes(pBlock->m_pItems, pBlock->m_uCount), c.aWant) << "the block";
        for (int i = 0; i < pBlock->m_uCount; i++)
            EXPECT_EQ(pBlock->m_pItems[i].m_uOrder, i);
        std::vector<std::string> saved, want;
        for (size_t i = 1; i <= c.aWant.size() + 1; i++) {
            char szItem[64];
            GetPrivateProfileString("Mine", ("I" + std::to_string(i)).c_str(), "", szItem, sizeof szItem, sFile.c_str());
            saved.emplace_back(szItem);
            want.push_back(i <= c.aWant.size() ? (c.aWant[i - 1][0] == '1' ? "SZ " : "SH ") + c.aWant[i - 1] : "");
        }
        EXPECT_EQ(saved, want) << "the file";
    }
}

// The editor is full when "000003" comes back to the block: its OK tells the user and stays
// open instead of dropping the member; once the user made room, the block and its file keep
// "000003" with the user's own changes.
TEST_F(NameTableMoveTest, AFullEditorTellsWhenAMemberThatJoinedHasNoRoom)
{
    const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
    ServeNameTable(0, Rows(0, 600));
    const BlockRecord* pBlock = LoadUserBlock({"SH 000010", "SH 000003", "SZ 100004", "SH 000020"});
    ASSERT_NE(pBlock, nullptr);
    DelistInMarket0();
    ASSERT_EQ(Codes(pBlock->m_pItems, pBlock->m_uCount), (std::vector<std::string> {"000010", "100004", "000020"}));
    std::unique_ptr<TBlockChooser> pChooser(new TBlockChooser(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
    for (int i = 0; i < pChooser->ListBox1->Count(); i++)
        if (pChooser->ListBox1->Items()->Get(i) == "Mine")
            pChooser->ListBox1->SetItemIndex(i);
    ASSERT_GE(pChooser->ListBox1->ItemIndex(), 0);

    CMsgBoxRecorder boxes;
    int nRefused = -1;
    std::vector<std::string> editorAfterBox;
    Soon([&] {
        ASSERT_NE(g_pModiBk, nullptr);
        TModiBk& editor = *g_pModiBk;
        // The same with the editor's limit at four members.
        editor.m_nMaxMembers = 4;
        editor.Edit2->SetText("000030");
        PressKey(editor.Edit2, Qt::Key_Return);
        ASSERT_EQ(editor.m_nMembers, 4);
        ServeNameTable(0, Rows(0, 600));
        Client().RequestNameTable(0);
        ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
        ProcessMessages();
        ASSERT_EQ(Codes(pBlock->m_pItems, pBlock->m_uCount).back(), "000003");
        PressDialogButton(editor, editor.Button5);
        Soon([&] {
            nRefused = int(boxes.m_aCalls.size());
            if (!g_pModiBk)
                return;
            TModiBk& still = *g_pModiBk;
            editorAfterBox = Codes(still.m_pMembers, still.m_nMembers);
            still.ListBox1->SetSelected(2, true);
            still.RemoveSelected(nullptr);
            PressDialogButton(still, still.Button5);
        });
    });
    pChooser->Button4Click(nullptr);
    ProcessMessages();
    ASSERT_EQ(nRefused, 1) << "the user is told once";
    EXPECT_NE(boxes.m_aCalls[0].sText.find("000003"), std::string::npos) << boxes.m_aCalls[0].sText;
    EXPECT_EQ(editorAfterBox, (std::vector<std::string> {"000010", "100004", "000020", "000030"}));
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
    const std::vector<std::string> want = {"000010", "100004", "000030", "000003"};
    EXPECT_EQ(Codes(pBlock->m_pItems, pBlock->m_uCount), want) << "the block";
    std::vector<std::string> saved;
    for (int i = 1; i <= 5; i++) {
        char szItem[64];
        GetPrivateProfileString("Mine", ("I" + std::to_string(i)).c_str(), "", szItem, sizeof szItem, sFile.c_str());
        saved.emplace_back(szItem);
    }
    EXPECT_EQ(saved, (std::vector<std::string> {"SH 000010", "SZ 100004", "SH 000030", "SH 000003", ""})) << "the file";
}

// A table without "000001": the bar's Shanghai half shows no values, and the quotes of the
// instrument now at its old row do not reach it; Shenzhen keeps its index.
TEST_F(NameTableMoveTest, TheIndexBarShowsNoIndexWhoseCodeLeftTheTable)
{
    TMFrame& f = Frame();
    f.FindIndexRows();
    ASSERT_EQ(TMFrameAccess::m_nShIndexRow(f), uint32_t(SH_INDEX_ROW));
    Real(0, SH_INDEX_ROW).m_uLast = 3012340;
    SendQuoteNotice(0, SH_INDEX_ROW);
    ASSERT_EQ(TMFrameAccess::m_uShLastPrice(f), 3012340u);

    std::vector<NameTableRow> sh = Rows(0, 600);
    sh.erase(sh.begin() + SH_INDEX_ROW);
    ServeNameTable(0, sh);
    Client().RequestNameTable(0);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
    ProcessMessages();
    ASSERT_EQ(Code(STKPTR(0, 0, SH_INDEX_ROW)), "000002");
    EXPECT_EQ(TMFrameAccess::m_nShIndexRow(f), 0xFFFFFFFFu);
    EXPECT_EQ(TMFrameAccess::m_nSzIndexRow(f), uint32_t(SZ_INDEX_ROW));
    Real(0, SH_INDEX_ROW).m_uLast = 1234560;
    SendQuoteNotice(0, SH_INDEX_ROW);
    EXPECT_EQ(TMFrameAccess::m_uShLastPrice(f), 0u);

    // Past "沪", the Shanghai half holds the bar's background and border only.
    const QImage bar = PaintedImage(TMFrameAccess::Panel2(f));
    ASSERT_FALSE(bar.isNull());
    int nValuePixels = 0;
    for (int y = 0; y < bar.height(); y++)
        for (int x = 20; x < std::min(bar.width(), 183); x++) {
            const COLORREF cr = ColorAt(bar, x, y);
            nValuePixels += cr != TMFrameAccess::m_crSkinBackground(f) && cr != TMFrameAccess::m_crSkinBorder(f);
        }
    EXPECT_EQ(nValuePixels, 0);
}

// A page saved with two charts and an F10 pane, opened after "000003" left the table: the
// charts show no instrument, not "000004" now at their row, and the user hears once which
// page and code; the F10 pane finds its own instrument at its new row.
TEST_F(NameTableMoveTest, ASavedPageWhoseInstrumentLeftOpensOnNoneAndSaysSo)
{
    SplitPage();
    SplitPage();
    ASSERT_EQ(Page()->m_Panes.size(), 3u);
    ASSERT_NE(Show<TTechForm>(VIEW_TECH, STKPTR(0, 0, 3), 0), nullptr);
    ASSERT_NE(Show<TRendForm>(VIEW_REND, STKPTR(0, 0, 3), 1), nullptr);
    ASSERT_NE(Show<TMultiViewChild>(VIEW_TEXT, STKPTR(0, 0, 10), 2), nullptr);
    const std::string sLost = StockText(STKPTR(0, 0, 3));
    ASSERT_EQ(sLost.substr(sLost.size() - 7), " 000003");
    PageTree saved;
    ASSERT_TRUE(Page()->BuildPageTree(&saved, GBK("自选页")));
    const std::string sPath = std::string(g_szUserPath) + "mqpage0.ppg";
    ASSERT_TRUE(WritePageFile(sPath.c_str(), saved));

    DelistInMarket0();
    ASSERT_EQ(Code(STKPTR(0, 0, 3)), "000004");
    m_boxes.clear();
    Page()->OpenPage(sPath.c_str(), PAGE_OPEN_LAST);
    ProcessMessages();
    ASSERT_EQ(Page()->m_Panes.size(), 3u);
    std::vector<std::string> aShown;
    for (TMultiViewChild* pPane : Page()->m_Panes) {
        const STKPTR s = pPane->Stock();
        aShown.push_back(std::to_string(pPane->GetViewType()) + " "
                         + (s.m_wRow == STK_NO_ROW ? std::string("none") : Code(s)));
    }
    std::sort(aShown.begin(), aShown.end());
    EXPECT_EQ(aShown, (std::vector<std::string> {std::to_string(VIEW_REND) + " none",
                                                 std::to_string(VIEW_TECH) + " none",
                                                 std::to_string(VIEW_TEXT) + " 000010"}));
    EXPECT_EQ(m_boxes, (std::vector<std::string> {"提示: 页面“自选页”中的商品 " + GbkToUtf8(sLost)
                                                  + " 已不在商品表中，显示它的窗口现在不显示商品。  "}));
    // The panes of no instrument take no quote of the row, and paint.
    Real(0, 3).m_uLast = 4321;
    SendQuoteNotice(0, 3);
    Page()->Repaint();
    ProcessMessages();
    EXPECT_EQ(Page()->m_Panes.size(), 3u);
    // Opened again: told again, as the file still names the code.
    m_boxes.clear();
    Page()->OpenPage(sPath.c_str(), PAGE_OPEN_LAST);
    ProcessMessages();
    EXPECT_EQ(m_boxes.size(), 1u);
}

// Linked charts on a new trading day: two listings in front of row 1 of market 1 and "100008"
// delisted. Each chart is shown again at its own instrument's new row, or on none when its
// instrument left; the link carries no chart's instrument into the others, and none is moved
// twice. The board beside them keeps its own instrument as well.
TEST_F(NameTableMoveTest, LinkedChartsEachStayOnTheirOwnInstrument)
{
    static const struct {
        const char* szWhat;
        WORD awRows[3]; // the trend, the first and the second K-line chart
        const char* aszAfter[3]; // "" for none
    } kCases[] = {
        {"each its own", {8, 3, 12}, {"", "100003", "100012"}},
        {"all on one", {3, 3, 3}, {"100003", "100003", "100003"}},
        {"all on the one that leaves", {8, 8, 8}, {"", "", ""}},
    };
    SplitPage();
    SplitPage();
    SplitPage();
    ASSERT_EQ(Page()->m_Panes.size(), 4u);
    const std::vector<NameTableRow> sz = Rows(1, 20);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szWhat);
        ServeNameTable(1, sz);
        AskAgain();
        ASSERT_STREQ(g_apMarkets[1]->m_pNameTable[8].m_szCode, "100008");
        if (m_pTerminal->Settings.bLinked)
            TMFrameAccess::N11(Frame())->Click();
        TMultiViewChild* apCharts[3] = {Show<TRendForm>(VIEW_REND, STKPTR(1, 0, c.awRows[0]), 0),
                                        Show<TTechForm>(VIEW_TECH, STKPTR(1, 0, c.awRows[1]), 1),
                                        Show<TTechForm>(VIEW_TECH, STKPTR(1, 0, c.awRows[2]), 2)};
        auto* pBoard = Show<TReport>(VIEW_REPORT, STKPTR(1, 0, 12), 3);
        for (TMultiViewChild* p : apCharts)
            ASSERT_NE(p, nullptr);
        ASSERT_NE(pBoard, nullptr);
        TMFrameAccess::N11(Frame())->Click();
        ASSERT_TRUE(m_pTerminal->Settings.bLinked);
        for (TMultiViewChild* p : Page()->m_Panes)
            ASSERT_EQ(p->m_bLinked, 1);

        std::vector<NameTableRow> moved = sz;
        moved.erase(moved.begin() + 8);
        moved.insert(moved.begin() + 1, {MakeNameRow(1, 1, "188801", "新股一", 100, 2), MakeNameRow(1, 1, "188802", "新股二", 100, 2)});
        ServeNameTable(1, moved);
        AskAgain();
        ASSERT_STREQ(g_apMarkets[1]->m_pNameTable[8].m_szCode, "100006");

        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(Page()->LivePane(reinterpret_cast<LPARAM>(apCharts[i])));
            const STKPTR s = apCharts[i]->Stock();
            EXPECT_EQ(s.m_wRow == STK_NO_ROW ? std::string() : Code(s), c.aszAfter[i]) << "chart " << i;
            EXPECT_EQ(s.m_byMarket, 1) << "chart " << i;
        }
        EXPECT_EQ(Code(pBoard->Stock()), "100012") << "the board";
        // The link carries the user's next pick again.
        apCharts[1]->Notify(VN_SHOW, STKPTR(1, 0, 4), 1, nullptr);
        ProcessMessages();
        for (TMultiViewChild* p : apCharts)
            EXPECT_EQ(Code(p->Stock()), Code(STKPTR(1, 0, 4))) << "a pick after the move";
    }
}

// Listings in front of a K-line and an intraday chart's rows come while the page is being
// saved: under the page manager of a save as, and under the box that tells a save in place
// (the user's, or the automatic one before another page opens) that its damaged file was set
// aside. The file names the instruments the charts showed when the save began, not those at
// their rows after the move.
TEST_F(NameTableMoveTest, APageSavedWhileTheRowsMoveNamesTheInstrumentsShown)
{
    SplitPage();
    ASSERT_EQ(Page()->m_Panes.size(), 2u);
    auto* pTech = Show<TTechForm>(VIEW_TECH, STKPTR(1, 0, 3), 0);
    auto* pTrend = Show<TRendForm>(VIEW_REND, STKPTR(1, 0, 6), 1);
    ASSERT_NE(pTech, nullptr);
    ASSERT_NE(pTrend, nullptr);
    const std::string sTech = Code(pTech->Stock()), sTrend = Code(pTrend->Stock());
    ASSERT_NE(sTech, sTrend);
    // One listing more in front of row 1 of market 1 each time: both charts move a row down.
    int nListings = 0;
    const auto list = [this, &nListings] {
        std::vector<NameTableRow> sz = Rows(1, 20);
        ++nListings;
        for (int i = 0; i < nListings; i++)
            sz.insert(sz.begin() + 1, MakeNameRow(1, 1, ("18880" + std::to_string(i)).c_str(), "新股", 100, 2));
        ServeNameTable(1, sz);
        Client().RequestNameTable(1);
        ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
        ProcessMessages();
    };
    // The page's file damaged, and the first box of the save sees the rows move.
    const auto saveOverDamaged = [&](const std::function<void()>& fnSave) {
        ASSERT_FALSE(Page()->m_strPath.empty());
        const std::string sDamaged = "mqpage12 damaged";
        ASSERT_TRUE(WriteFileReplacing(Page()->m_strPath.c_str(), sDamaged.data(), sDamaged.size()));
        int nBoxes = 0;
        MessageBoxRecorder fnBefore = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
            if (nBoxes++ == 0)
                list();
            return IDOK;
        });
        fnSave();
        SetMessageBoxRecorder(std::move(fnBefore));
        EXPECT_EQ(nBoxes, 1) << "the damaged file set aside is told";
    };
    struct Case {
        const char* szRoute;
        std::function<void()> fnSave;
        bool bPageStays;
    };
    const Case cases[] = {
        {"save as, the rows moving under the page manager",
         [&] {
             g_fnRunPageMngr = [&](TPageMngr& dlg) {
                 list();
                 dlg.Edit1->SetText("moved");
                 return PressDialogButton(dlg, dlg.Button1);
             };
             Frame().N19Click(nullptr);
             g_fnRunPageMngr = nullptr;
         },
         true},
        {"save in place", [&] { saveOverDamaged([this] { Frame().N12Click(nullptr); }); }, true},
        {"saved automatically before the default page opens",
         [&] {
             m_pTerminal->Settings.bAutoSavePage = true;
             saveOverDamaged([this] { Page()->OpenPage(nullptr, PAGE_OPEN_DEFAULT); });
             m_pTerminal->Settings.bAutoSavePage = false;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szRoute);
        const STKPTR tech = pTech->Stock();
        const std::string sPathBefore = Page()->m_strPath;
        c.fnSave();
        ProcessMessages();
        ASSERT_NE(Code(tech), sTech) << "the rows moved while the page was saved";
        if (c.bPageStays) {
            ASSERT_TRUE(Page()->LivePane(reinterpret_cast<LPARAM>(pTech)));
            ASSERT_TRUE(Page()->LivePane(reinterpret_cast<LPARAM>(pTrend)));
            ASSERT_EQ(Code(pTech->Stock()), sTech);
            ASSERT_EQ(Code(pTrend->Stock()), sTrend);
        }
        PageTree tree;
        ASSERT_EQ(ReadPageFile((c.bPageStays ? Page()->m_strPath : sPathBefore).c_str(), &tree), PAGE_READ_OK);
        std::vector<std::string> aFile;
        for (const PageNode& n : tree.m_Nodes)
            if (n.m_bLeaf)
                aFile.push_back(std::to_string(n.m_Attr.m_nType) + " " + Code(n.m_Attr.m_Stock.Get()));
        std::sort(aFile.begin(), aFile.end());
        std::vector<std::string> aShown = {std::to_string(VIEW_REND) + " " + sTrend, std::to_string(VIEW_TECH) + " " + sTech};
        std::sort(aShown.begin(), aShown.end());
        EXPECT_EQ(aFile, aShown);
    }
}

// The alarm list and the triggered alarms, opened from the main window's menu with alarms
// fired, list the alarms as they are after new name tables: rows moved by a listing, an
// instrument delisted (its alarm leaves the list), and the re-initialisation that reloads the
// list (a reload clears the triggers). "查看走势" on every triggered row opens the chart of the
// instrument the row names.
TEST_F(NameTableMoveTest, OpenAlarmWindowsListTheAlarmsHeldAfterNewTables)
{
    RegisterTrading(Parts());
    m_pTerminal->Settings.bAlarmsOn = true;
    const std::vector<NameTableRow> shanghai = Rows(0, 600);
    auto serveShanghai = [&](const std::vector<NameTableRow>& rows) {
        ServeNameTable(0, rows);
        Client().RequestNameTable(0);
        ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
        ProcessMessages();
    };
    std::vector<NameTableRow> listing = shanghai;
    listing.insert(listing.begin() + 1, MakeNameRow(0, 1, "099999", "新股", 100, 2));
    struct CASE {
        const char* szName;
        std::function<void()> fnTables;
        std::vector<std::string> wantList;  // the alarm list: "code fired|waiting"
        std::vector<std::string> wantFired; // the triggered window's codes, top down
    } cases[] = {
        {"a listing in front moves the rows", [&] { serveShanghai(listing); },
         {"000003 fired", "000010 fired", "100007 fired", "000020 waiting"}, {"100007", "000010", "000003"}},
        {"an instrument delisted", [&] { serveShanghai(ShanghaiWithout000003()); },
         {"000010 fired", "100007 fired", "000020 waiting"}, {"100007", "000010"}},
        {"the markets re-initialised", [&] { AskAgain(); },
         {"000003 waiting", "000010 waiting", "100007 waiting", "000020 waiting"}, {}},
    };
    // The name the current tables give a code (names repeat: the codes tell the rows apart).
    auto nameOf = [](const std::string& sCode) {
        for (int m = 0; m < 2; m++)
            for (DWORD r = 0; r < g_apMarkets[m]->m_uStockCount; r++) {
                const NameTableRow& row = g_apMarkets[m]->m_pNameTable[r];
                if (Code(STKPTR(BYTE(m), 0, WORD(r))) == sCode)
                    return std::string(row.m_szName, strnlen(row.m_szName, sizeof row.m_szName));
            }
        return std::string();
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        serveShanghai(shanghai);
        ASSERT_EQ(Code(STKPTR(0, 0, 3)), "000003");
        ASSERT_EQ(Code(STKPTR(1, 0, 7)), "100007");
        // A fresh list: no alarm kept unlisted by an earlier case comes back at a reload.
        delete g_pAlarm;
        std::filesystem::remove(m_client.Native("user/ALARM.SET"));
        g_pAlarm = new TAlarmStore(nullptr, nullptr);
        for (const auto& [stock, fHigh] : {std::pair {STKPTR(0, 0, 3), 1.0f}, std::pair {STKPTR(0, 0, 10), 1.0f},
                                           std::pair {STKPTR(1, 0, 7), 1.0f}, std::pair {STKPTR(0, 0, 20), 1e9f}}) {
            AlarmData a {};
            a.stkStock = stock;
            MakeUnsetAlarm(&a);
            a.fPriceHigh = fHigh;
            ASSERT_GE(g_pAlarm->AddAlarm(&a), 0);
            RealDataRecord& real = g_apMarkets[stock.m_byMarket]->m_pRealData[stock.m_wRow];
            real.m_uLast = 100000;
            g_pAlarm->CheckAlarms(stock, &real);
        }
        Frame().S1Click(nullptr);
        Frame().L1Click(nullptr);
        ProcessMessages();
        ASSERT_NE(g_pAlartfm, nullptr);
        ASSERT_NE(g_pAlarmWin, nullptr);
        ASSERT_EQ(g_pAlarmWin->m_aRows.GetSize(), 3);

        c.fnTables();

        std::vector<std::string> held, listed;
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++) {
            const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
            held.push_back(Code(a.stkStock) + (a.uFlags ? " fired" : " waiting"));
        }
        EXPECT_EQ(held, c.wantList) << "the alarms held";
        TStringGrid* pList = g_pAlartfm->BaseGrid;
        for (int r = 1; r < pList->RowCount(); r++)
            listed.push_back(pList->Cells(0, r) + (pList->Cells(7, r) == " " ? " waiting" : " fired"));
        EXPECT_EQ(listed, c.wantList) << "the alarm list";

        TStringGrid* pFired = g_pAlarmWin->AlarmGrid;
        std::vector<std::string> shown, want;
        for (int r = 1; r < pFired->RowCount(); r++)
            if (!(pFired->RowCount() == 2 && pFired->Cells(0, 1).empty()))
                shown.push_back(pFired->Cells(0, r));
        for (const std::string& s : c.wantFired)
            want.push_back(nameOf(s));
        EXPECT_EQ(shown, want) << "the triggered window";
        for (size_t r = 0; r < shown.size(); r++) {
            g_pAlarmWin->Show();
            pFired->SetRow(int(r) + 1);
            g_pAlarmWin->XPButton1Click(nullptr);
            ProcessMessages();
            TMultiViewChild* pPane = Page()->ActivePane();
            ASSERT_NE(pPane, nullptr);
            EXPECT_EQ(pPane->m_Attr.m_nType, VIEW_REND);
            EXPECT_EQ(Code(pPane->Stock()), r < c.wantFired.size() ? c.wantFired[r] : "(no row)")
                << "查看走势 on row " << r + 1;
        }
    }
}

// The conditional-order form, open on its waiting list from the main window's command while a
// new table delists the instrument of the first condition: the list shows the one condition
// held, numbered as the list now numbers it.
TEST_F(NameTableMoveTest, TheOpenConditionFormListsTheConditionsHeldAfterADelisting)
{
    g_pAlarm = new TAlarmStore(nullptr, nullptr);
    RegisterTrading(Parts());
    ASSERT_NE(Store().AddDeal(Deal(DT_PRICE, STKPTR(0, 0, 3), STKPTR(0, 0, 0), 21)), 0u);
    ASSERT_NE(Store().AddDeal(Deal(DT_PRICE, STKPTR(0, 0, 10), STKPTR(0, 0, 0), 31)), 0u);
    // Number and condition of each row of the waiting list.
    auto rows = [] {
        std::vector<std::string> v;
        TStringGrid* pGrid = g_pDealForm->StringGrid1;
        for (int r = 1; r < pGrid->RowCount(); r++)
            v.push_back(pGrid->Cells(0, r) + " " + GbkToUtf8(pGrid->Cells(2, r)));
        return v;
    };
    std::vector<std::string> before, after;
    bool bOpened = false;
    Soon([&] {
        if (!g_pDealForm)
            return;
        bOpened = true;
        g_pDealForm->Button2Click(nullptr);
        before = rows();
        DelistInMarket0();
        after = rows();
        g_pDealForm->SetModalResult(mrCancel);
    });
    Frame().SmartDealClick(nullptr);
    ProcessMessages();
    ASSERT_TRUE(bOpened);
    EXPECT_EQ(before, std::vector<std::string>({"1 岚湾银行(最新价)>=21.00", "2 澜江石化(最新价)>=31.00"}));
    EXPECT_EQ(after, std::vector<std::string>({"1 澜江石化(最新价)>=31.00"}));
    EXPECT_EQ(Listed(), std::vector<std::string>({"000010 31"}));
}
