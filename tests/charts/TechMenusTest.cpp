// The K-line chart's context menu, its pickers, period switching with the count dialog,
// indicator paging, the data refresh and the main window's axis items, over the demo tree.
#include "client/charts/ChartAgent.h"
#include "client/charts/FormulaDialogs.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/Registry.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPListBox.h"
#include "client/shell/ViewServices.h"
#include "dio/CachePath.h"
#include "dio/HotKey.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

#include "TechFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Menu and dialog captions are GBK bytes while the literals they are compared with here are UTF-8,
// so a caption goes through this before a comparison or a failure message.
std::string Utf8(const std::string& s) { return GbkToUtf8(s); }

} // namespace

// Runs a chart without anyone at the screen. The instrument picker and the dialog runner are both
// replaced by functions that take their answers from queues: a test pushes the answer first and
// then clicks the item that asks. An answer is removed when it is used, so TearDown can tell from
// a leftover entry that the expected question never came.
class TechMenusTest : public TechChartTree {
protected:
    void SetUp() override
    {
        TechChartTree::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rest would run on a half-built tree.
        if (HasFatalFailure())
            return;
        // The hook is a plain function pointer, so Pick has to be static and so do the queues it
        // uses. They outlive the fixture object, hence the clearing here before a test fills them.
        Parts().m_pfnPickStock = &TechMenusTest::Pick;
        s_qPicks.clear();
        s_aModes.clear();
        // Stands in for the modal loop. A dialog of another type, or one with no answer queued,
        // fails the test and is cancelled, so the run does not wait for input.
        g_fnRunFormulaDialog = [this](TForm& form) {
            auto* p = dynamic_cast<TInputTextDlg*>(&form);
            if (!p || m_qCounts.empty()) {
                ADD_FAILURE() << "unexpected dialog";
                return int(mrCancel);
            }
            m_asCaptions.push_back(Utf8(p->Caption()));
            // The entry is popped before the null check, so a cancelled dialog uses up its answer
            // too. On a cancel the edit box is left as the chart filled it.
            const char* sz = m_qCounts.front();
            m_qCounts.pop_front();
            if (!sz)
                return int(mrCancel);
            p->Edit1->SetText(sz);
            return int(mrOk);
        };
        // A refresh of the same instrument is ignored for two seconds after the last one. The
        // record is global, so one left by an earlier test could suppress the first refresh of
        // this one.
        g_TechLastRefresh = TechRefreshRecord {};
    }

    void TearDown() override
    {
        // The chart is closed while the replaced hooks are still in place; they are put back
        // afterwards.
        CloseHost();
        Parts().m_pfnPickStock = m_prevPicker;
        // The lambda holds this fixture's address and must not stay installed once the fixture is
        // destroyed.
        g_fnRunFormulaDialog = nullptr;
        EXPECT_TRUE(m_qCounts.empty()) << "count dialog not shown";
        EXPECT_TRUE(s_qPicks.empty()) << "picker not shown";
        TechChartTree::TearDown();
    }

    // Hides the base class's function of the same name, which takes a function that edits the view
    // data. A test that needs that form calls TechChartTree::OpenChart by its full name.
    TTechForm* OpenChart(STKPTR stock, int iCycle, int nPanes = 1)
    {
        return TechChartTree::OpenChart(stock, iCycle, Panes(nPanes));
    }

    // The mode is recorded before the queue is looked at, so cancelled picks count in s_aModes as
    // well. False means cancelled, and pResult is then left untouched; an empty queue also answers
    // as a cancel.
    static bool Pick(TComponent*, int iMode, int, StockPick* pResult)
    {
        s_aModes.push_back(iMode);
        if (s_qPicks.empty())
            return false;
        const auto pick = s_qPicks.front();
        s_qPicks.pop_front();
        if (!pick.first)
            return false;
        *pResult = pick.second;
        return true;
    }

    static StockPick PickOf(STKPTR s, bool bRelative, int iCompare = 0, int iPrice = 3)
    {
        StockPick p {};
        p.m_Stock = s;
        p.m_bRelative = bRelative;
        p.m_nCompare = iCompare;
        p.m_nPriceItem = iPrice;
        return p;
    }

    // The popup menu prepared as it is before it shows.
    static void Prepare(TTechForm* pChart) { pChart->PopupMenu1->OnPopup(pChart->PopupMenu1); }

    // Gives the number of items that GroupItems should find, counted from the index manager and so
    // independently of the menu.
    static int GroupCount()
    {
        int n = 0;
        for (CMqIndexGroup* p = g_IndexManager.GetFirstGroup(); p; p = p->GetNext())
            n++;
        return n;
    }

    // Items of the technical-analysis submenu after its last line.
    static std::vector<std::string> GroupItems(TTechForm* pChart)
    {
        std::vector<std::string> v;
        TMenuItem* p = pChart->Nanaly;
        int i = p->Count() - 1;
        // Walks back from the end to the last separator. If there is none, i ends at -1 and the
        // increment below starts the collection at item 0, so the whole submenu is returned.
        while (i >= 0 && !p->Items(i)->IsLine())
            i--;
        for (i++; i < p->Count(); i++)
            v.push_back(Utf8(p->Items(i)->Caption()));
        return v;
    }

    // The check is EXPECT because a function that returns a value cannot use ASSERT, which returns
    // void.
    std::string CachePath(STKPTR s, const char* szFolder, const char* szSuffix)
    {
        char szPath[MAX_PATH_LEN];
        EXPECT_TRUE(StockFilePath(szPath, g_apMarkets[s.m_byMarket]->m_sInfo, szFolder, GetNameRow(s)->m_szCode, szSuffix));
        return szPath;
    }

    inline static std::deque<std::pair<bool, StockPick>> s_qPicks;
    inline static std::vector<int> s_aModes;
    // Initialised when the fixture is constructed, before SetUp replaces the hook, so it holds the
    // picker that was installed before the test.
    bool (*m_prevPicker)(TComponent*, int, int, StockPick*) = Parts().m_pfnPickStock;
    std::deque<const char*> m_qCounts; // null cancels
    std::vector<std::string> m_asCaptions;
};

TEST_F(TechMenusTest, ThePeriodItemOfTheViewIsCheckedWhenTheMenuOpens)
{
    const struct {
        int iCycle;
        const char* szItem;
    } cases[] = {{CYC_15MIN, "N151"}, {CYC_120MIN, "N1201"}, {CYC_DAY, "N12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szItem);
        TTechForm* pChart = OpenChart(m_share, c.iCycle);
        ASSERT_NE(pChart, nullptr);
        Prepare(pChart);
        int nChecked = 0;
        // Goes through the whole submenu instead of looking at the expected item alone, so a check
        // mark left on another period makes the count 2 and fails.
        for (int i = 0; i < pChart->N1->Count(); i++)
            if (pChart->N1->Items(i)->Checked()) {
                nChecked++;
                // The Tag of a period item holds its cycle number, which ties the checked item to
                // the view without naming it.
                EXPECT_EQ(pChart->N1->Items(i)->Tag, c.iCycle);
            }
        EXPECT_EQ(nChecked, 1);
        // The host is closed so that the next case opens its chart afresh.
        CloseHost();
    }
}

// Covers two things that are done to the menu repeatedly: putting hot keys into captions, and
// adding the indicator groups whenever the menu opens.
TEST_F(TechMenusTest, CaptionsCarryTheirHotKeysAndGroupsAreNotDuplicated)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    // Captions follow the hot-key table: bind the built-in keys and ask again.
    const std::vector<HotKeyEntry> saved(std::begin(HotKeyTable), std::end(HotKeyTable));
    const struct {
        TMenuItem* pItem;
        int iCommand;
        const char* szLabel;
    } keyed[] = {{pChart->N29, 67, "商品叠加"}, {pChart->N20, 68, "套利分析"}, {pChart->N30, 72, "指标管理"},
                 {pChart->N27, 70, "前复权"},   {pChart->N28, 71, "后复权"},   {pChart->N151, 5, "15分钟"}};
    for (const auto& k : keyed) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "%s", DefaultHotkeyText(k.iCommand));
        // Command numbers start at 1 and the table at 0, so command 67 is bound in entry 66.
        ParseHotkeyText(&HotKeyTable[k.iCommand - 1], sz);
    }
    pChart->UpdateHotkeyCaptions();
    for (const auto& k : keyed) {
        char szKey[64];
        FormatHotkeyCaption(&HotKeyTable[k.iCommand - 1], szKey, sizeof szKey);
        // An empty key text would let the suffix check below pass on whatever caption there is, so
        // it has to be ruled out first.
        ASSERT_STRNE(szKey, "") << k.iCommand;
        const std::string s = Utf8(k.pItem->Caption());
        // rfind with start position 0 can match at the beginning alone, so this is a "starts with"
        // test.
        EXPECT_EQ(s.rfind(k.szLabel, 0), 0u) << s;
        EXPECT_EQ(s.substr(s.size() - std::strlen(szKey)), szKey) << s;
        // The caption begins with the label and ends with the key; being longer than both together
        // proves that something stands between them.
        EXPECT_GT(s.size(), std::strlen(k.szLabel) + std::strlen(szKey)) << "no blank between: " << s;
    }
    // The table is shared by the whole program, so the saved entries go back before the test moves
    // on to the groups.
    std::copy(saved.begin(), saved.end(), HotKeyTable);
    Prepare(pChart);
    const std::vector<std::string> first = GroupItems(pChart);
    ASSERT_EQ(static_cast<int>(first.size()), GroupCount());
    ASSERT_GT(first.size(), 0u);
    // The second opening must give the same list as the first: the group items are replaced, not
    // added again after the old ones.
    Prepare(pChart);
    EXPECT_EQ(GroupItems(pChart), first);
    // An indicator's item: name padded to 16, then the description; choosing it puts it on.
    TMenuItem* pGroup = pChart->Nanaly->Items(pChart->Nanaly->Count() - static_cast<int>(first.size()));
    TMenuItem* pMacd = nullptr;
    for (int g = 0; g < static_cast<int>(first.size()) && !pMacd; g++) {
        // The groups are the last items of the submenu, so group g stands at Count - groups + g.
        // With 10 items and 3 groups, g = 0 gives item 7 and g = 2 gives item 9.
        TMenuItem* pSub = pChart->Nanaly->Items(pChart->Nanaly->Count() - static_cast<int>(first.size()) + g);
        for (int i = 0; i < pSub->Count() && !pMacd; i++)
            if (pSub->Items(i)->Caption().compare(0, 16, "MACD            ") == 0)
                pMacd = pSub->Items(i);
    }
    ASSERT_NE(pGroup, nullptr);
    ASSERT_NE(pMacd, nullptr);
    // The chart was opened with one pane, so choosing an indicator for a pane of its own makes
    // two, with MACD in pane 1.
    pMacd->Click();
    EXPECT_EQ(pChart->PaneCount(), 2);
    ASSERT_NE(pChart->m_apPanes[1], nullptr);
    EXPECT_STREQ(pChart->m_apPanes[1]->m_szName, "MACD");
}

TEST_F(TechMenusTest, ItemsHiddenWithTheDataListAndInTheSpreadView)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    Prepare(pChart);
    EXPECT_TRUE(pChart->Nanaly->Visible());
    EXPECT_TRUE(pChart->N6->Visible());
    EXPECT_FALSE(pChart->D1->Visible());
    EXPECT_TRUE(pChart->P1->Visible());
    EXPECT_FALSE(pChart->EraseIdx->Visible());

    // The K-line of pane 0 selected: no delete; the chained MA selected: delete offered.
    pChart->m_apPanes[0]->m_bSelected = 1;
    Prepare(pChart);
    EXPECT_FALSE(pChart->EraseIdx->Visible());
    pChart->m_apPanes[0]->m_bSelected = 0;
    if (CMqIndex* pMa = pChart->m_apPanes[0]->m_pNextIndex) {
        pMa->m_bSelected = 1;
        Prepare(pChart);
        EXPECT_TRUE(pChart->EraseIdx->Visible());
        pMa->m_bSelected = 0;
    }

    // DrawGrid1 is the data list. While it shows, the indicator submenu and N6 are withdrawn,
    // though both were offered a moment ago on the same chart.
    pChart->DrawGrid1->Show();
    Prepare(pChart);
    EXPECT_FALSE(pChart->Nanaly->Visible());
    EXPECT_FALSE(pChart->N6->Visible());
    pChart->DrawGrid1->Hide();

    // The answer must be in the queue before the click, because the picker runs inside Click.
    s_qPicks.push_back({true, PickOf(m_share2, true, 1, 3)});
    pChart->N20->Click();
    ASSERT_TRUE(pChart->SpreadMode());
    Prepare(pChart);
    EXPECT_FALSE(pChart->D1->Visible());
    EXPECT_FALSE(pChart->P1->Visible());
}

TEST_F(TechMenusTest, PickersAddOverlaysAndSpreadsAndCancelChangesNothing)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    // Cancelled: nothing.
    s_qPicks.push_back({false, {}});
    pChart->N29->Click();
    EXPECT_EQ(pChart->m_pOverlays, nullptr);
    // Absolute overlay, then the axis items.
    s_qPicks.push_back({true, PickOf(m_share2, false)});
    pChart->N29->Click();
    ASSERT_NE(pChart->m_pOverlays, nullptr);
    EXPECT_TRUE(pChart->m_pOverlays->stock == m_share2);
    EXPECT_EQ(pChart->m_pOverlays->mode, 0);
    s_qPicks.push_back({true, PickOf(m_share3, false)});
    pChart->N29->Click();
    // A second overlay goes behind the first in the list and does not replace it.
    ASSERT_NE(pChart->m_pOverlays->next, nullptr);
    Prepare(pChart);
    EXPECT_TRUE(pChart->D1->Visible());
    EXPECT_TRUE(pChart->R2->Checked());

    // "绝对坐标" while absolute repaints nothing; "相对坐标" turns every record relative.
    pChart->Update();
    // The Update before this line carries out painting that is still pending, so the counter is
    // settled and a later rise can come from the clicked item alone.
    const uint32_t uPaints = pChart->m_Counters.uPaints;
    pChart->R2->Click();
    pChart->Update();
    EXPECT_EQ(pChart->m_Counters.uPaints, uPaints);
    pChart->R1->Click();
    pChart->Update();
    EXPECT_GT(pChart->m_Counters.uPaints, uPaints);
    // Walks the whole list, since changing the first overlay and leaving the second absolute would
    // mix two scales on one axis.
    for (COverlappedStock* p = pChart->m_pOverlays; p; p = p->next)
        EXPECT_EQ(p->mode, 1);
    Prepare(pChart);
    EXPECT_TRUE(pChart->R1->Checked());
    EXPECT_FALSE(pChart->R2->Checked());

    // The spread picker: the comparison and the price item become the leg's.
    const struct {
        int iCompare, iPrice;
        int wantType, wantField;
    } cases[] = {{0, 3, 1, 3}, {1, 0, 0, 0}, {2, 1, 2, 1}};
    // The picker's comparison numbers are not the leg's types: 0 becomes 1, 1 becomes 0 and 2
    // stays 2, while the price item passes through unchanged. The result is read at the head of
    // the list each time, so a new leg must take the head whatever was there before.
    for (const auto& c : cases) {
        s_qPicks.push_back({true, PickOf(m_share2, true, c.iCompare, c.iPrice)});
        pChart->N20->Click();
        ASSERT_TRUE(pChart->SpreadMode());
        EXPECT_EQ(pChart->m_pOverlays->mode, c.wantType) << c.iCompare;
        EXPECT_EQ(pChart->m_pOverlays->priceField, c.wantField) << c.iCompare;
    }
    // Mode 1 is the overlay picker and mode 2 the spread picker. The three 1s are the cancelled
    // pick and the two overlays, the three 2s are the spreads.
    EXPECT_EQ(s_aModes, (std::vector<int> {1, 1, 1, 2, 2, 2}));
    pChart->RemoveOverlays();
}

TEST_F(TechMenusTest, TheSubscriptionTakesEachInstrumentOnceAndStopsAt256)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    // The chart's own share is overlaid twice, around another one, so the list is offered the same
    // instrument three times and must keep it once. The chart's instrument comes first, the
    // overlay second.
    pChart->AddOverlay(m_share, true, false);
    pChart->AddOverlay(m_share2, true, false);
    pChart->AddOverlay(m_share, true, false);
    EArray<STKMS> list(8);
    pChart->CollectStocks(&list);
    ASSERT_EQ(list.GetSize(), 2);
    const WORD wFirst = list.GetAt(0).m_wRow;
    const WORD wSecond = list.GetAt(1).m_wRow;
    EXPECT_EQ(wFirst, m_share.m_wRow);
    EXPECT_EQ(wSecond, m_share2.m_wRow);

    // The chart brings two instruments. After 253 both fit and give 255; after 255 one fits and
    // the list stops at 256; after 256 neither is added.
    const struct {
        int nBefore;
        int wantAfter;
    } cases[] = {{253, 255}, {255, 256}, {256, 256}};
    for (const auto& c : cases) {
        EArray<STKMS> full(300);
        // The fillers have market number 200, so they do not count as duplicates of the chart's
        // instruments and the length alone decides the outcome.
        for (int i = 0; i < c.nBefore; i++)
            full.Add(STKMS {200, static_cast<WORD>(i)});
        pChart->CollectStocks(&full);
        EXPECT_EQ(full.GetSize(), c.wantAfter) << c.nBefore;
    }
    pChart->RemoveOverlays();
}

TEST_F(TechMenusTest, AnyMinutesAsksTheCountAndKeepsItOnlyWhenValid)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    // This field holds the count of the any-minutes period. Starting from 0 shows that the first
    // case really stores its 7.
    pChart->m_Attr.m_nTopRow = 0;
    const struct {
        const char* szText; // null cancels
        int wantCycle;
        int wantCount;
    } cases[] = {
        {" 7 ", CYC_NMIN, 7},          {"  +9xyz", CYC_NMIN, 7},   {"9.0", CYC_NMIN, 7},
        {"0", CYC_NMIN, 7},            {"abc", CYC_NMIN, 7},       {nullptr, CYC_NMIN, 7},
        {"9999999999", CYC_NMIN, 7},   {"-5", CYC_NMIN, 7},        {"32767", CYC_NMIN, 32767},
        {"32768", CYC_NMIN, 32767},    {"15", CYC_NMIN, 15},
    };
    // The order of the cases matters: a rejected text must leave the count of the last accepted
    // one. The 7 from \" 7 \" therefore survives the refusals up to \"-5\", and 32768 leaves the
    // 32767 just before it, which is the largest count accepted. The last case leaves 15 for the
    // agent check below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szText ? c.szText : "cancel");
        m_qCounts.push_back(c.szText);
        pChart->N22->Click();
        EXPECT_EQ(pChart->Cycle(), c.wantCycle);
        EXPECT_EQ(pChart->CycleCount(), c.wantCount);
        // The menu shows the period in force.
        EXPECT_TRUE(pChart->N22->Checked());
        EXPECT_FALSE(pChart->N12->Checked());
    }
    EXPECT_EQ(m_asCaptions.front(), "任意分钟技术分析");
    // 15 minutes: the agent was reopened at that count.
    ASSERT_NE(AgentOf(pChart->m_hAgent), nullptr);
    // Storing the count in the view is not enough: the agent that delivers the bars must have been
    // opened with it too.
    EXPECT_EQ(AgentOf(pChart->m_hAgent)->m_uParam, 15u);
    // The index of pane 0 must have been calculated over the newly loaded bars, not over the
    // number the former period had.
    EXPECT_EQ(pChart->m_apPanes[0]->GetLastCount(), pChart->m_nBars);

    // From a day chart a cancelled count leaves the day item checked.
    pChart->SetPeriod(CYC_DAY);
    // On a day chart a cancel is a stricter check than in the loop above, where the period was
    // already any-minutes: here the cycle itself must not change and the check mark must stay on
    // the day item.
    m_qCounts.push_back(nullptr);
    pChart->N21->Click();
    EXPECT_EQ(pChart->Cycle(), CYC_DAY);
    EXPECT_TRUE(pChart->N12->Checked());
    EXPECT_FALSE(pChart->N21->Checked());
    EXPECT_EQ(m_asCaptions.back(), "任意天技术分析");
}

TEST_F(TechMenusTest, PagingTheSelectedPaneWrapsOverTheSubChartIndicators)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, 2);
    ASSERT_NE(pChart, nullptr);
    // The paging commands act on the selected pane, so pane 1 is selected to leave the K-line in
    // pane 0 alone.
    pChart->m_nSelPane = 1;
    std::vector<std::string> names;
    // Builds the expected order from the manager: group after group, and within a group index
    // after index, keeping those of mode 0. Paging must cross group borders in this same order.
    for (CMqIndexGroup* g = g_IndexManager.GetFirstGroup(); g; g = g->GetNext())
        for (CMqIndex* p = g->GetFirstIndex(); p; p = p->GetNext())
            if (p->GetIndexMode() == 0)
                names.push_back(p->GetName());
    // Two names are needed for the first and the last to differ and for names.size() - 2 to be a
    // valid position below.
    ASSERT_GE(names.size(), 2u);
    pChart->SetIndex(names.back().c_str(), 1);
    ASSERT_STREQ(pChart->m_apPanes[1]->m_szName, names.back().c_str());
    pChart->RunChartCommand(79); // next from the last: the first
    EXPECT_STREQ(pChart->m_apPanes[1]->m_szName, names.front().c_str());
    pChart->RunChartCommand(77); // previous from the first: the last
    EXPECT_STREQ(pChart->m_apPanes[1]->m_szName, names.back().c_str());
    // Command 78 also goes one back, here without wrapping: from the last name to the one before
    // it.
    pChart->RunChartCommand(78);
    EXPECT_STREQ(pChart->m_apPanes[1]->m_szName, names[names.size() - 2].c_str());
}

TEST_F(TechMenusTest, RefreshDeletesTheCacheFilesOnceWithinTwoSeconds)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    pChart->AddOverlay(m_share2, true, true);
    const std::vector<std::string> gone = {
        CachePath(m_share, "day", ".day"), CachePath(m_share, "tick", ".trd"), CachePath(m_share, "tick", ".nnt"),
        CachePath(m_share2, "day", ".day")};
    // (The overlay's tick files are left to the data layer, which drops a stale one itself.)
    const std::vector<std::string> kept = {CachePath(m_share, "min", ".min"), CachePath(m_share, "hour", ".hr"),
                                           CachePath(m_share2, "min1", ".m1")};
    // ASSERT inside the lambda leaves the lambda alone, so a file that could not be written is
    // reported while the test runs on.
    auto make = [](const std::vector<std::string>& paths) {
        for (const std::string& s : paths)
            ASSERT_TRUE(WriteFileReplacing(s.c_str(), "x", 1)) << s;
    };
    // Returns one flag for each path, so a single comparison covers the whole set and a mismatch
    // shows which position differs.
    auto exists = [](const std::vector<std::string>& paths) {
        std::vector<bool> v;
        for (const std::string& s : paths)
            v.push_back(FileExists(s.c_str()));
        return v;
    };
    // Without the history client nothing is deleted.
    make(gone);
    make(kept);
    pChart->RefreshData();
    EXPECT_EQ(exists(gone), std::vector<bool>(gone.size(), true));
    // Reopening the agents alone leaves the period files (a stale tick file the data layer
    // drops itself): the period files that go below are the refresh's doing.
    TNormalClnt client;
    // The client is a local object that merely has to be present. The global pointer is cleared
    // again before the object goes out of scope.
    g_pNormalClnt = &client;
    pChart->OpenAgents(0, true);
    pChart->PrepareBars(false, true, 2);
    g_pNormalClnt = nullptr;
    // Entries 0 and 3 are the two day files. The tick files between them are not checked, since
    // reopening may already have dropped them; that is also why the set is written anew next.
    EXPECT_TRUE(FileExists(gone[0].c_str()));
    EXPECT_TRUE(FileExists(gone[3].c_str()));
    make(gone);

    g_pNormalClnt = &client;
    g_TechLastRefresh = TechRefreshRecord {};
    pChart->RefreshData();
    EXPECT_EQ(exists(gone), std::vector<bool>(gone.size(), false));
    EXPECT_EQ(exists(kept), std::vector<bool>(kept.size(), true));
    // Again at once: ignored.
    make(gone);
    // The refresh record still names this share with a time just set, so this call must leave the
    // files that were written again.
    pChart->RefreshData();
    EXPECT_EQ(exists(gone), std::vector<bool>(gone.size(), true));
    // Another instrument is not held back by the first one's time.
    g_TechLastRefresh.m_wRow = static_cast<WORD>(m_share.m_wRow + 1);
    pChart->RefreshData();
    EXPECT_EQ(exists(gone), std::vector<bool>(gone.size(), false));
    g_pNormalClnt = nullptr;
    pChart->RemoveOverlays();
}

TEST_F(TechMenusTest, TheAxisCommandsOfTheMainWindowReachTheChart)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    // The commands are sent through the base type CTechPane, not through the chart's own click
    // handlers, while the results are read from the chart's menu items.
    CTechPane* pPane = pChart;
    pPane->RunTechCommand(TC_AXIS_PERCENT);
    EXPECT_TRUE(pChart->P1->Checked());
    EXPECT_FALSE(pChart->V1->Checked());
    pPane->RunTechCommand(TC_AXIS_VALUES);
    EXPECT_TRUE(pChart->V1->Checked());
    // The relative or absolute setting is kept in the mode of the overlays, so the last two
    // commands need one to act on.
    pChart->AddOverlay(m_share2, true, true);
    pPane->RunTechCommand(TC_AXIS_ABSOLUTE);
    EXPECT_EQ(pChart->m_pOverlays->mode, 0);
    EXPECT_FALSE(pPane->RelativeAxis());
    pPane->RunTechCommand(TC_AXIS_RELATIVE);
    EXPECT_EQ(pChart->m_pOverlays->mode, 1);
    pChart->RemoveOverlays();
}

// Any-minutes bars are built from a stored period file that depends on the count. 120 is a
// multiple of 60 and removes the hour file, 15 is a multiple of 5 and removes the min file, and 7
// is neither and removes the min1 file.
TEST_F(TechMenusTest, TheRefreshedPeriodFileFollowsTheCountOfAnyMinutes)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    const struct {
        int iCycle;
        int nCount;
        const char* szGone; // folder of the one period file removed
    } cases[] = {
        {CYC_NMIN, 120, "hour"}, {CYC_NMIN, 15, "min"}, {CYC_NMIN, 7, "min1"}, {CYC_1MIN, 1, "min1"},
        {CYC_60MIN, 1, "hour"},  {CYC_240MIN, 1, "hour"}, {CYC_30MIN, 1, "min"}, {CYC_WEEK, 1, "day"},
    };
    const struct {
        const char* szFolder;
        const char* szSuffix;
    } files[] = {{"hour", ".hr"}, {"min", ".min"}, {"min1", ".m1"}, {"day", ".day"}};
    TNormalClnt client;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iCycle) + "/" + std::to_string(c.nCount));
        // Period and count are written straight into the view's attributes, so the refresh is
        // tested on them without a period switch in between.
        pChart->m_Attr.m_byPeriod = static_cast<BYTE>(c.iCycle);
        pChart->m_Attr.m_nTopRow = c.nCount;
        for (const auto& f : files)
            ASSERT_TRUE(WriteFileReplacing(CachePath(m_share, f.szFolder, f.szSuffix).c_str(), "x", 1));
        // All cases use the same share and follow each other within two seconds; without this
        // reset the second and later ones would be ignored.
        g_TechLastRefresh = TechRefreshRecord {};
        g_pNormalClnt = &client;
        pChart->RefreshData();
        g_pNormalClnt = nullptr;
        // The named folder's file must be gone and the other three must remain, so deleting too
        // much fails as well as deleting too little.
        for (const auto& f : files)
            EXPECT_EQ(FileExists(CachePath(m_share, f.szFolder, f.szSuffix).c_str()), std::strcmp(f.szFolder, c.szGone) != 0)
                << f.szFolder;
    }
}

TEST_F(TechMenusTest, PropertiesApplyEachSettingAndCancelChangesNothing)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    const uint32_t uProperty = pChart->m_Attr.m_uProperty;
    BYTE abItems[VA_DETAIL_ITEMS];
    std::memcpy(abItems, pChart->m_Attr.m_abDetailItems, sizeof abItems);
    {
        // Prepared and dropped (Cancel): nothing applied.
        TQuoteOptionDlg dlg(nullptr, nullptr);
        pChart->PreparePropertyDialog(dlg);
        EXPECT_FALSE(dlg.XPListBox1->Visible());
        EXPECT_FALSE(dlg.GroupBox2->Visible());
        // The K-line controls the chart leaves out go with their labels; the defaults box is offered.
        for (TControl* pGone : std::initializer_list<TControl*> {dlg.Label2, dlg.Label3, dlg.Label4, dlg.Label6})
            EXPECT_FALSE(pGone->Visible());
        EXPECT_TRUE(dlg.XPCheckBox100->Visible());
        // The box is flipped so that there is something to lose: the dialog goes out of scope
        // without ApplyPropertyDialog, and the property bits must be the same as before.
        dlg.XPCheckBox6->SetChecked(!dlg.XPCheckBox6->Checked());
    }
    EXPECT_EQ(pChart->m_Attr.m_uProperty, uProperty);

    // Each case gets a new dialog filled from the chart's current attributes, so the settings
    // build up from case to case. Bit 0x200 is stored inverted: clearing XPCheckBox10 sets it and
    // checking the box clears it.
    const struct {
        const char* what;
        std::function<void(TQuoteOptionDlg&)> set;
        uint32_t uBit;
        bool wantOn;
    } cases[] = {
        {"no value axis", [](TQuoteOptionDlg& d) { d.XPCheckBox6->SetChecked(true); }, 0x20, true},
        {"axis on the right", [](TQuoteOptionDlg& d) { d.XPCheckBox4->SetChecked(true); }, 0x40, true},
        {"details bottom-up", [](TQuoteOptionDlg& d) { d.XPCheckBox7->SetChecked(true); }, 0x1, true},
        {"enter does not cycle", [](TQuoteOptionDlg& d) { d.XPCheckBox10->SetChecked(false); }, 0x200, true},
        {"enter cycles", [](TQuoteOptionDlg& d) { d.XPCheckBox10->SetChecked(true); }, 0x200, false},
        {"info window left", [](TQuoteOptionDlg& d) { d.XPCheckBox3->SetChecked(true); }, 0x4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQuoteOptionDlg dlg(nullptr, nullptr);
        pChart->PreparePropertyDialog(dlg);
        c.set(dlg);
        pChart->ApplyPropertyDialog(dlg);
        EXPECT_EQ((pChart->m_Attr.m_uProperty & c.uBit) != 0, c.wantOn);
    }
    // Without an axis the plot spans the chart.
    EXPECT_EQ(pChart->PlotWidth(), pChart->m_rcChart.right - pChart->m_rcChart.left);

    // Reordering the fields alone is a change.
    TQuoteOptionDlg dlg(nullptr, nullptr);
    pChart->PreparePropertyDialog(dlg);
    int nChecked = 0;
    for (int i = 0; i < dlg.XPCheckListBox1->Count(); i++)
        nChecked += dlg.XPCheckListBox1->Checked(i) ? 1 : 0;
    // The swap below is read back from the first two stored fields, so at least two have to be
    // checked.
    ASSERT_GE(nChecked, 2);
    dlg.XPCheckListBox1->SetItemIndex(1);
    dlg.XPCheckListBox1->SetSelected(1, true);
    // Moves the row selected at index 1 up by one, so the first two fields change places while no
    // check mark changes. Applying must notice the order, not just the set of fields.
    dlg.XPButton3Click();
    pChart->ApplyPropertyDialog(dlg);
    EXPECT_EQ(pChart->m_Attr.m_abDetailItems[0], abItems[1]);
    EXPECT_EQ(pChart->m_Attr.m_abDetailItems[1], abItems[0]);
}

TEST_F(TechMenusTest, TheInformationWindowGivesAndTakesTheChartsWidth)
{
    for (const bool bLeft : {false, true}) {
        SCOPED_TRACE(bLeft ? "window on the left" : "window on the right");
        // Calls the base version because the information window and its side have to be in the
        // view data before the chart opens.
        TTechForm* pChart = TechChartTree::OpenChart(m_share, CYC_DAY, [bLeft](MVCDATA_12& d) {
            d.m_byInfoWindow = 1;
            d.m_uProperty = WithBit(d.m_uProperty, VP_INFO_LEFT, bLeft);
        });
        ASSERT_NE(pChart, nullptr);
        ASSERT_TRUE(pChart->Panel1->Visible());
        // The newest bar is taken at m_nTimes - 1 further down, which needs at least one bar.
        ASSERT_GT(pChart->m_nTimes, 0u);
        // The width is read while the window shows and serves as the expected difference after
        // both toggles.
        const int nInfo = pChart->Panel1->Width();
        const int nClient = pChart->ClientWidth();
        // Off (Ctrl+L, as the main window sends it) and on again.
        for (const bool bShown : {false, true}) {
            SCOPED_TRACE(bShown ? "shown again" : "hidden");
            pChart->N5Click(nullptr);
            ProcessMessages();
            ASSERT_EQ(pChart->Panel1->Visible(), bShown);
            const RECT rc = pChart->m_rcChart;
            // With a client width of 1000 and a window of 200, the chart is 1000 wide when the
            // window is hidden and 800 when it shows. It then runs from 0 to 800 beside a window
            // on the right, or from 200 to 1000 beside one on the left.
            EXPECT_EQ(rc.right - rc.left, bShown ? nClient - nInfo : nClient);
            EXPECT_EQ(rc.left, bShown && bLeft ? nInfo : 0);
            EXPECT_EQ(pChart->m_rcPanes[0].right, rc.right);
            // The bitmap is measured from the client's left edge, so its width equals the chart's
            // right edge and not the chart's width, even with the window on the left.
            EXPECT_EQ(pChart->m_Dib.m_nWidth, rc.right);
            // The newest bar stands in the chart, clear of the window.
            const int xNewest = pChart->SlotCentreX(int(pChart->m_nTimes) - 1);
            // Checked against the value axis as well as the border: a bar position kept from the
            // former width would end up under the axis or the window.
            EXPECT_LT(xNewest, rc.right - pChart->AxisRight());
            EXPECT_GT(xNewest, rc.left);
            if (bShown && !bLeft) {
                EXPECT_LT(xNewest, pChart->Panel1->Left());
            }
        }
    }
}

// The pickers run a loop too: an instrument picked after the page closed the pane is neither
// overlaid nor taken as a spread's leg on the closed view.
TEST_F(TechMenusTest, APickMadeAfterThePaneClosedIsNotTaken)
{
    // The replacement picker has to convert to a plain function pointer and so cannot capture; it
    // reaches the page, the pane and the answer through these statics, which are set anew before
    // each click.
    static TMultiViewMain* s_pPage = nullptr;
    static TMultiViewChild* s_pPane = nullptr;
    static StockPick s_pick {};
    s_pick = PickOf(m_share2, true, 0, 3);
    // Closes the pane from inside the picker and still reports an accepted pick, which is the case
    // the chart has to refuse. It bypasses the answer queue, so TearDown finds that empty.
    Parts().m_pfnPickStock = [](TComponent*, int, int, StockPick* pResult) {
        s_pPage->ClosePane(s_pPane);
        *pResult = s_pick;
        return true;
    };
    for (const bool bSpread : {false, true}) {
        SCOPED_TRACE(bSpread ? "spread" : "overlay");
        TTechForm* pChart = OpenChart(m_share, CYC_DAY);
        ASSERT_NE(pChart, nullptr);
        // A second chart keeps the page occupied, so exactly one pane should remain at the end.
        ASSERT_TRUE(AddDayChartBeside(pChart, m_share3));
        s_pPage = m_pPage;
        s_pPane = pChart;
        (bSpread ? pChart->N20 : pChart->N29)->Click();
        // The closed view is read before messages are processed, because after that it may no
        // longer exist.
        EXPECT_EQ(pChart->m_pOverlays, nullptr) << "nothing added to the closed view";
        ProcessMessages();
        ProcessMessages();
        EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
    }
    Parts().m_pfnPickStock = &TechMenusTest::Pick;
}
