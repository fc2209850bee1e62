// The ranking view: the chain's answers laid into the nine panes, stale answers, the keys
// across the panes, the layout, and a live chain from the loopback quote server.
#include "boards/BoardFixture.h"
#include "boards/TextViewShot.h"

#include "client/boards/RankView.h"
#include "client/boards/Register.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataIO.h"
#include "dio/NormalClnt.h"
#include "dio/PageViews.h"
#include "platform/core/PlatFile.h"
#include "platform/win/VirtualKey.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// The pairs 635/636 and 674/675 pin the exact widths at which the height steps up by one. The
// width 0 checks the lower bound of 15, and 1050 and 4000 check that nothing exceeds 25.
TEST(RankHelpers, FontFollowsTheWidthWithinItsBounds)
{
    const struct {
        int w, h;
    } cases[] = {{0, 15}, {300, 15}, {635, 15}, {636, 16}, {674, 16}, {675, 17}, {1000, 25}, {1050, 25}, {4000, 25}};
    for (const auto& c : cases)
        EXPECT_EQ(RankFontHeight(c.w), c.h) << c.w;
}

// Panes are numbered row by row in a grid of three by three, so pane = row * 3 + column. Up and
// down move by 3 and wrap within the column (0 up gives 6). Left and right wrap within the row: 8
// right gives 6, not 0 of another row.
TEST(RankHelpers, ArrowsWrapRoundTheGrid)
{
    const struct {
        int from;
        WORD key;
        int to;
    } cases[] = {{0, VK_UP, 6}, {4, VK_UP, 1}, {7, VK_DOWN, 1}, {2, VK_DOWN, 5}, {3, VK_LEFT, 5},
                 {4, VK_LEFT, 3}, {5, VK_RIGHT, 3}, {6, VK_RIGHT, 7}, {8, VK_RIGHT, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(RankPaneAfterKey(c.from, c.key), c.to) << c.from << " key " << c.key;
}

// Step numbers are not in chain order: step 6 comes second, right after step 1. NextRankStep
// returns 0 after the last step, which ends the walk, and g_aRankStepColumns is indexed by the
// step number, not by the position in the chain.
TEST(RankHelpers, TheChainWalksSixStepsWithTheirColumns)
{
    std::vector<int> steps, columns;
    for (int s = 1; s; s = NextRankStep(s)) {
        steps.push_back(s);
        columns.push_back(g_aRankStepColumns[s]);
        // Stops the test if the chain ever loops back on itself; without it such a chain would
        // keep the loop running for ever.
        ASSERT_LE(steps.size(), 6u);
    }
    EXPECT_EQ(steps, (std::vector<int> {1, 6, 2, 3, 4, 5}));
    EXPECT_EQ(columns, (std::vector<int> {11, 21, 20, 12, 13, 8}));
}

// These tests drive the view without a server. OpenRanking puts a ranking view into the page's
// first pane, Record and AnswerFile build what a server's answer would leave on disk, and the
// tests hand that file to LoadRankingAnswer or announce it with UM_SORT_ANSWER.
class RankViewTest : public BoardTest {
protected:
    // Market 0's A-share class block and market 1's: the first and the fourth ranked block.
    static WORD ShBlock() { return WORD(g_nMarketCount + 1); }
    // Class blocks follow the market blocks, first those of market 0, then those of market 1. The
    // + 1 steps over each market's index class. With 3 markets and 8 classes in market 0, ShBlock
    // would be 4 and SzBlock 12.
    static WORD SzBlock() { return WORD(g_nMarketCount + g_aMarketInfo[0].m_wClassCount + 1); }

    // The block to rank travels in the first tab id of the view's attributes. The result is null
    // when the pane does not hold a ranking view after the replacement, so callers assert on it
    // before use.
    boards::TInteSort* OpenRanking(WORD uBlock, int w = 900, int h = 600)
    {
        OpenBoard(w, h);
        VIEW_ATTR_12 attr(ZeroRecord {});
        InitDefaultViewAttr(VIEW_INTESORT, &attr);
        attr.m_auTabIds[0] = uBlock;
        m_pPage->ReplaceView(m_pPage->m_Panes.at(0)->m_pNode, &attr, false);
        ProcessMessages();
        auto* pView = dynamic_cast<boards::TInteSort*>(m_pPage->m_Panes.at(0));
        // A view that the page has not shown yet is initialised here by hand. The flag is tested
        // and set so that InitAfterShow is not run a second time on a view already shown.
        if (pView && !pView->m_bShown) {
            pView->m_bShown = 1;
            pView->InitAfterShow();
        }
        return pView;
    }

    // An answer file of records {market, row, f32...} in the temporary folder.
    static std::string AnswerFile(int n, const std::vector<std::vector<BYTE>>& records)
    {
        std::string bytes;
        for (const auto& r : records)
            bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
        // The number in the file name is the one UM_SORT_ANSWER carries in wParam, which is how
        // the view finds the file. Tests use different numbers so that one answer does not
        // overwrite another.
        const std::string path = std::string(g_szTempPath) + std::to_string(n) + ".tmp";
        EXPECT_TRUE(WriteFileReplacing(path.c_str(), bytes.data(), bytes.size()));
        return path;
    }

    // A record is packed: one byte of market, the row as two bytes with the low one first, then
    // four bytes for each float. Row 599 (0x257) is written as 0x57, 0x02. Two values make 11
    // bytes, three make 15.
    static std::vector<BYTE> Record(STKPTR s, std::initializer_list<float> values)
    {
        std::vector<BYTE> r {s.m_byMarket, BYTE(s.m_wRow & 0xFF), BYTE(s.m_wRow >> 8)};
        for (float f : values) {
            BYTE b[4];
            std::memcpy(b, &f, 4);
            r.insert(r.end(), b, b + 4);
        }
        return r;
    }

    static std::vector<int> PaneRows(const boards::TInteSort* p, int iPane, size_t n)
    {
        std::vector<int> v;
        for (size_t i = 0; i < n && i < p->Pane(iPane).m_Items.size(); i++)
            v.push_back(p->Pane(iPane).m_Items[i].m_Stock.m_wRow);
        return v;
    }
};

// Step 1 feeds two panes from one answer: pane 0 with the largest gains first and pane 3 with the
// largest losses first. The answer also writes last prices into the real-time table, but a record
// that fails its checks must leave that table untouched.
TEST_F(RankViewTest, DayChangeRanksBothWaysAndWritesOnlySoundPrices)
{
    auto* pView = OpenRanking(ShBlock());
    ASSERT_NE(pView, nullptr);
    const BlockRecord* pBlock = FindBlockById(ShBlock());
    ASSERT_NE(pBlock, nullptr);
    ASSERT_GT(pBlock->m_uCount, 30);
    // The prices are cleared first, so that a value found afterwards can have come from the answer
    // alone, and a 0 proves that a record was refused.
    for (int i = 0; i < pBlock->m_uCount; i++) {
        RealDataRecord& r = Real(0, pBlock->m_pItems[i].m_uRow);
        r.m_uPrevClose = 0;
        r.m_uLast = 0;
    }
    // Member i: previous close 1000, last 1000 + (i % 7) * 10 - 30: changes -3% .. +3%.
    // Member 3 is NaN, member 4 names another instrument, member 5 has no previous close.
    std::vector<std::vector<BYTE>> records;
    // Of the 30 records 27 are sound, enough to fill the first twenty rows of both panes without
    // any member that has the default key. Member 6 gets 1000 + 60 - 30 = 1030, a gain of 3%;
    // member 0 gets 970, a loss of 3%.
    for (int i = 0; i < 30; i++) {
        STKPTR s(0, 0, pBlock->m_pItems[i].m_uRow);
        float last = float(1000 + (i % 7) * 10 - 30), prev = 1000;
        if (i == 3)
            last = std::numeric_limits<float>::quiet_NaN();
        // The record at position 4 carries the row of member 20. Records are matched to members by
        // position, so a row that differs from the member's own makes the record unusable.
        if (i == 4)
            s = STKPTR(0, 0, pBlock->m_pItems[20].m_uRow);
        if (i == 5)
            prev = 0;
        records.push_back(Record(s, {last, prev}));
    }
    // The file ends after 30 members: the rest keep the default key.
    pView->LoadRankingAnswer(AnswerFile(100, records).c_str(), 1);

    const WORD rowNaN = pBlock->m_pItems[3].m_uRow, rowForeign = pBlock->m_pItems[4].m_uRow;
    EXPECT_EQ(Real(0, rowNaN).m_uLast, 0u);
    EXPECT_EQ(Real(0, rowForeign).m_uLast, 0u);
    EXPECT_EQ(Real(0, pBlock->m_pItems[6].m_uRow).m_uLast, 1030u);

    const auto& gain = pView->Pane(0).m_Items;
    const auto& loss = pView->Pane(3).m_Items;
    ASSERT_GE(gain.size(), 20u);
    ASSERT_GE(loss.size(), 20u);
    EXPECT_NEAR(gain[0].m_dRankValue, 3.0, 1e-9);
    // A rise sets both the price and the value flag. A fall is expressed by the absence of flags,
    // which is why the top loser below is expected to have 0.
    EXPECT_EQ(gain[0].m_uColorFlags, ISF_PRICE_UP | ISF_VALUE_UP);
    EXPECT_NEAR(loss[0].m_dRankValue, -3.0, 1e-9);
    EXPECT_EQ(loss[0].m_uColorFlags, 0u);
    for (size_t i = 0; i + 1 < 20; i++) {
        EXPECT_GE(gain[i].m_dRankValue, gain[i + 1].m_dRankValue) << i;
        EXPECT_LE(loss[i].m_dRankValue, loss[i + 1].m_dRankValue) << i;
    }
    // Members without a sound record are at the bottom of both.
    for (const auto* pItems : {&gain, &loss})
        for (size_t i = 0; i < 20; i++)
            for (WORD r : {rowNaN, rowForeign, pBlock->m_pItems[5].m_uRow, pBlock->m_pItems[40].m_uRow})
                EXPECT_NE((*pItems)[i].m_Stock.m_wRow, r);
    // m_aStepsLoaded logs the steps whose answers were read, in order of arrival; the tests use it
    // to tell a read answer from an ignored one.
    EXPECT_EQ(pView->m_aStepsLoaded, (std::vector<int> {1}));
}

// Each step has its own record layout and formula, so the values are chosen to make member i's key
// a simple function of i. The expected top rows can then be worked out from the member count n
// alone.
TEST_F(RankViewTest, LaterStepsComputeTheirKeysAndFlags)
{
    auto* pView = OpenRanking(ShBlock());
    ASSERT_NE(pView, nullptr);
    const BlockRecord* pBlock = FindBlockById(ShBlock());
    ASSERT_NE(pBlock, nullptr);
    const int n = pBlock->m_uCount;
    auto member = [&](int i) { return STKPTR(0, 0, pBlock->m_pItems[i].m_uRow); };
    std::vector<std::vector<BYTE>> fast, ratio, amp, amount;
    for (int i = 0; i < n; i++) {
        fast.push_back(Record(member(i), {float(100 + i), 100}));  // (A-B)*100/B = i
        // The key is (bid - ask) * 100 / (bid + ask). Member 0 gives (0 - n) * 100 / n = -100, and
        // the last member gives (n - 1 - 1) * 100 / n, the value expected at the top of pane 2.
        ratio.push_back(Record(member(i), {float(i), float(n - i)})); // bid/ask from -100 to +100
        // The values are high, low and previous close, and the key is (high - low) * 100 /
        // previous close. Member 9 has the low 1100 - 9 = 1091 and the amplitude 0.9. Member 7's
        // zero close would otherwise be a division by zero.
        amp.push_back(Record(member(i), {1100, float(1100 - i), i == 7 ? 0.0f : 1000.0f}));
        amount.push_back(Record(member(i), {float(i) * 10000}));
        // Market, row and one float make 7 bytes. Without this padding byte, each record after the
        // first would be read from the wrong offset.
        amount.back().push_back(0); // records of this step are 8 bytes
    }
    pView->LoadRankingAnswer(AnswerFile(101, fast).c_str(), 6);
    EXPECT_NEAR(pView->Pane(1).m_Items.at(0).m_dRankValue, n - 1, 1e-6);
    // Pane 4 ranks the same keys as pane 1 from the smallest up, so member 0 with its change of 0
    // comes first. The mask below narrows the check to the low four bits, where the value's own
    // colour flag is expected.
    EXPECT_NEAR(pView->Pane(4).m_Items.at(0).m_dRankValue, 0.0, 1e-6);
    EXPECT_EQ(pView->Pane(4).m_Items.at(0).m_uColorFlags & 0x0F, ISF_VALUE_ZERO);
    EXPECT_EQ(pView->Pane(1).m_Items.at(0).m_uColorFlags & 0x0F, ISF_VALUE_UP);

    pView->LoadRankingAnswer(AnswerFile(102, ratio).c_str(), 2);
    EXPECT_NEAR(pView->Pane(2).m_Items.at(0).m_dRankValue, double(n - 1 - 1) * 100 / n, 1e-6);
    EXPECT_NEAR(pView->Pane(5).m_Items.at(0).m_dRankValue, -100.0, 1e-6);
    EXPECT_EQ(pView->Pane(5).m_Items.at(0).m_uColorFlags & 0x0F, 0u);

    pView->LoadRankingAnswer(AnswerFile(103, amp).c_str(), 3);
    EXPECT_NEAR(pView->Pane(6).m_Items.at(0).m_dRankValue, (n - 1) * 100.0 / 1000, 1e-6);
    EXPECT_EQ(Real(0, pBlock->m_pItems[9].m_uRow).m_uLow, 1091u);
    // Member 7 has no previous close: its amplitude is 0 and it is not among the largest.
    for (const ISCI& it : pView->Pane(6).m_Items)
        EXPECT_NE(it.m_Stock.m_wRow, member(7).m_wRow);
    EXPECT_EQ(Real(0, member(7).m_wRow).m_uPrevClose, 0u);

    pView->LoadRankingAnswer(AnswerFile(104, amount).c_str(), 5);
    // Amounts are ranked in units of ten thousand: the last member's (n - 1) * 10000 becomes n -
    // 1. The amount has no direction, hence the neutral colour flag.
    EXPECT_NEAR(pView->Pane(8).m_Items.at(0).m_dRankValue, (n - 1) * 1.0, 1e-3);
    EXPECT_EQ(pView->Pane(8).m_Items.at(0).m_uColorFlags & 0x0F, ISF_VALUE_NEUTRAL);
    // A step outside the chain is not read.
    pView->LoadRankingAnswer(AnswerFile(105, amount).c_str(), 7);
    // Step 4 was not sent and step 7 was refused, so neither is in the log. The steps loaded here
    // do not depend on one another having arrived.
    EXPECT_EQ(pView->m_aStepsLoaded, (std::vector<int> {6, 2, 3, 5}));
}

// An answer is accepted only if it belongs to the current request chain and is the step the view
// is waiting for. Its file is removed in either case, so refused answers do not pile up in the
// temporary folder.
TEST_F(RankViewTest, StaleAnswersAreDeletedUnread)
{
    auto* pView = OpenRanking(ShBlock());
    ASSERT_NE(pView, nullptr);
    const BlockRecord* pBlock = FindBlockById(ShBlock());
    std::vector<std::vector<BYTE>> records {Record(STKPTR(0, 0, pBlock->m_pItems[0].m_uRow), {1010, 1000})};
    // The view's state is set by hand: the chain numbered 5, waiting for step 1. The serial is
    // generation << 8 | step, so 0x401 is an older chain, 0x506 the right chain with the wrong
    // step, and 0x501 the one match.
    pView->m_uGeneration = 5;
    pView->m_nExpectedStep = 1;
    const struct {
        LPARAM serial;
        bool taken;
    } cases[] = {{LPARAM(4 << 8 | 1), false}, {LPARAM(5 << 8 | 6), false}, {LPARAM(5 << 8 | 1), true}};
    int n = 200;
    for (const auto& c : cases) {
        const std::string path = AnswerFile(n, records);
        // The log is cleared in each round, so that its size tells about this message alone.
        pView->m_aStepsLoaded.clear();
        SendMessage(pView->Handle(), UM_SORT_ANSWER, WPARAM(n), c.serial);
        EXPECT_FALSE(FileExists(path.c_str())) << std::hex << c.serial;
        EXPECT_EQ(pView->m_aStepsLoaded.size(), c.taken ? 1u : 0u) << std::hex << c.serial;
        n++;
    }
    EXPECT_EQ(pView->m_nStaleAnswers, 2);
    // A missing file changes nothing.
    SendMessage(pView->Handle(), UM_SORT_ANSWER, WPARAM(999), LPARAM(5 << 8 | 1));
    EXPECT_EQ(pView->m_nStaleAnswers, 2);
}

// The selection moves over the grid whether or not a pane has items, but opening a view and
// SelectedStock need a real item under it. The test walks through empty panes and back to check
// both.
TEST_F(RankViewTest, ArrowsCrossThePanesAndEnterOpensOnlyARealRow)
{
    auto* pView = OpenRanking(ShBlock(), 900, 500);
    ASSERT_NE(pView, nullptr);
    ASSERT_GT(pView->m_nRows, 2);
    const int last = pView->m_nRows - 1;
    // Only pane 0 has items.
    const BlockRecord* pBlock = FindBlockById(ShBlock());
    std::vector<std::vector<BYTE>> records;
    for (int i = 0; i < pBlock->m_uCount; i++)
        records.push_back(Record(STKPTR(0, 0, pBlock->m_pItems[i].m_uRow), {float(900 + i), 1000}));
    // Step 1 leaves panes 2 and 6 without items, and these are the ones the keys below pass
    // through.
    pView->LoadRankingAnswer(AnswerFile(300, records).c_str(), 1);
    // The key is sent, not posted, so the view has handled it when the call returns and the
    // selection can be checked at once.
    auto key = [&](WORD k) { SendMessage(pView->Handle(), WM_KEYDOWN, k, 0); };
    EXPECT_EQ(pView->m_nActivePane, 0);
    key(VK_UP); // from the top row of the top-left pane to the last row of the bottom-left one
    EXPECT_EQ(pView->m_nActivePane, 6);
    EXPECT_EQ(pView->Pane(6).m_nSelRow, last);
    // One pane at a time holds the selection: the pane that is left goes back to -1.
    EXPECT_EQ(pView->Pane(0).m_nSelRow, -1);
    key(VK_DOWN); // and down again to row 0 of the top pane
    EXPECT_EQ(pView->m_nActivePane, 0);
    EXPECT_EQ(pView->Pane(0).m_nSelRow, 0);
    key(VK_DOWN);
    // The down key before this moved the selection to row 1, so pane 2 must show row 1 as well.
    key(VK_LEFT); // wraps to the right column keeping the row
    EXPECT_EQ(pView->m_nActivePane, 2);
    EXPECT_EQ(pView->Pane(2).m_nSelRow, 1);

    // Earlier notices are dropped, so that those found after Enter were caused by it.
    m_notices.clear();
    key(VK_RETURN); // pane 2 holds no items: nothing opens
    ProcessMessages();
    for (const MSG& m : m_notices)
        EXPECT_FALSE(m.message == UM_FRAME_NOTIFY && m.wParam == NOTIFY_OPEN_VIEW);
    STKPTR picked;
    EXPECT_FALSE(pView->SelectedStock(&picked));

    key(VK_RIGHT); // back to pane 0, row 1
    ASSERT_TRUE(pView->SelectedStock(&picked));
    EXPECT_EQ(picked.m_wRow, pView->Pane(0).m_Items.at(1).m_Stock.m_wRow);
    key(VK_RETURN);
    ProcessMessages();
    const VIEW_ATTR_12* pOpened = nullptr;
    for (const MSG& m : m_notices)
        if (m.message == UM_FRAME_NOTIFY && m.wParam == NOTIFY_OPEN_VIEW)
            pOpened = reinterpret_cast<const VIEW_ATTR_12*>(m.lParam);
    ASSERT_NE(pOpened, nullptr);
    EXPECT_EQ(pOpened->m_nType, VIEW_TECH);
    EXPECT_EQ(pOpened->m_Stock.Get().m_wRow, picked.m_wRow);
    EXPECT_EQ(pOpened->m_uBlockId, ShBlock());
    // The notice must point to a separate record, not to the view's own m_OpenAttr. It is handled
    // after the key handler has returned, and the view may have changed its member by then.
    EXPECT_NE(pOpened, &pView->m_OpenAttr);
}

// An id that is not a category block leaves the present block in place; it does not clear the
// view. The valid id at the end shows that the same notification does switch the block.
TEST_F(RankViewTest, ShowSwitchesOnlyAmongTheCategoryBlocks)
{
    auto* pView = OpenRanking(ShBlock());
    ASSERT_NE(pView, nullptr);
    // The market block and the index class are not ranked.
    for (int id : {0, 1, int(g_nMarketCount), 999})
        pView->Notify(VN_SHOW, STKPTR(0, 0, 0), id, nullptr);
    EXPECT_EQ(pView->Block(), ShBlock());
    pView->Notify(VN_SHOW, STKPTR(0, 0, 0), SzBlock(), nullptr);
    EXPECT_EQ(pView->Block(), SzBlock());
}

TEST_F(RankViewTest, TheLinkItemTogglesThePaneAndClearsTheMainItem)
{
    auto* pView = OpenRanking(ShBlock());
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(TMFrameAccess::N11(Frame()), nullptr);
    // The setting is turned on and mirrored first, so that the main window's item starts from the
    // linked state. Otherwise the later check that N11 is unchecked could pass without the click
    // having done anything.
    TMFrameAccess::m_Terminal(Frame()).Settings.bLinked = true;
    Frame().MirrorSettings();
    pView->m_bLinked = 1;
    // The popup handler copies m_bLinked into the item's check mark, so it has to run before each
    // look at the mark.
    pView->PopupMenu1Popup(nullptr);
    EXPECT_TRUE(pView->NISS1->Checked());
    pView->NISS1->Click();
    EXPECT_EQ(pView->m_bLinked, 0);
    EXPECT_FALSE(TMFrameAccess::N11(Frame())->Checked());
    pView->PopupMenu1Popup(nullptr);
    EXPECT_FALSE(pView->NISS1->Checked());
    pView->NISS1->Click();
    EXPECT_EQ(pView->m_bLinked, 1);
}

// Block id 4000 stands for a block that does not exist, and a height of 40 leaves no room for
// rows. The panes must still have titles, and with 0 rows the keys must neither move the selection
// nor compute a row from a negative last index.
TEST_F(RankViewTest, AViewWithoutItsBlockStillHasItsPanesAndClampsTinyHeights)
{
    auto* pView = OpenRanking(4000, 300, 40);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->m_nRows, 0);
    for (int i = 0; i < RANK_PANES; i++)
        EXPECT_FALSE(pView->Pane(i).m_sTitle.empty());
    // With no rows the arrows leave pane 0 active, although in a view with rows each of them would
    // change the pane or the row.
    for (WORD k : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN})
        SendMessage(pView->Handle(), WM_KEYDOWN, k, 0);
    EXPECT_EQ(pView->m_nActivePane, 0);
    EXPECT_EQ(pView->m_nRequests, 0);
}

// These tests run the whole path: a loopback server with known prices, a login, the main window
// and a view that sends its own requests. The column tables and the part registry are shared by
// the process, so SetUp stores the registry and TearDown puts it back.
class RankLiveTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        FreeColumnTables();
        // This is a copy by value, taken before the boards are registered, so that restoring it
        // removes them again for the tests that follow.
        m_savedParts = Parts();
        RegisterBoards(Parts());
    }
    void TearDown() override
    {
        // The frame closes first, while the registered parts and column tables its views were
        // built with still exist.
        CloseFrame();
        FreeColumnTables();
        Parts() = m_savedParts;
        ShellTest::TearDown();
    }
    // Logged in to a server whose market 0 rises with the row (previous close 10.00, last
    // 9.00 + row / 100), a ranking view of market 0's A-share class shown in the page's pane.
    boards::TInteSort* LogInAndShowRanking()
    {
        // Prices are in hundredths. Row 1 has the last price 901 against a close of 1000, a change
        // of -9.9%; row 599 has 1499, a change of 49.9%. Changes rise strictly with the row, so
        // the expected order has no ties.
        std::vector<RealDataRecord> reals(600);
        for (size_t i = 0; i < reals.size(); i++) {
            RealDataRecord& r = reals[i];
            r = RealDataRecord {};
            r.m_uPrevClose = 1000;
            r.m_uLast = DWORD(900 + i);
            r.m_uOpen = 950;
            r.m_uHigh = r.m_uLast + 20;
            r.m_uLow = 880;
            r.m_fVolume = 1000.0f + float(i);
            // Amounts rise with the row too: row 599 has 1000000 + 599000 = 1599000, which the
            // amount pane ranks as 159.9.
            r.m_fAmount = 1e6f + float(i) * 1000;
        }
        const std::string path = ProgramPath(m_server.Native()) + "\\data\\SH\\real.SH";
        EXPECT_TRUE(WriteFileReplacing(path.c_str(), reals.data(), reals.size() * sizeof(RealDataRecord)));
        QUOTESERVEROPTIONS options;
        CQuoteServer& server = StartServer(options);
        // The port is known once the server has started, and the client has to find it in its
        // server list before it logs in.
        ListLoopbackServer(server.GetPort());
        StartUpWithLogin();
        if (!g_pNormalClnt)
            return nullptr;
        // The timer is stopped so that the main window's periodic work does not run in between the
        // steps of a test.
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
        if (!TMFrameAccess::m_pPage(Frame()))
            return nullptr;
        ProcessMessages();

        TMultiViewMain* pPage = TMFrameAccess::m_pPage(Frame());
        VIEW_ATTR_12 attr(ZeroRecord {});
        InitDefaultViewAttr(VIEW_INTESORT, &attr);
        const WORD uBlock = WORD(g_nMarketCount + 1);
        attr.m_auTabIds[0] = uBlock;
        pPage->ReplaceView(pPage->m_Panes.at(0)->m_pNode, &attr, false);
        auto* pView = dynamic_cast<boards::TInteSort*>(pPage->m_Panes.at(0));
        if (!pView)
            return nullptr;
        pView->SetBounds(0, 0, 960, 640);
        // Here the page shows the view by itself, so the test waits for that and does not call
        // InitAfterShow. The explicit resize afterwards lays the panes out for the size just set.
        EXPECT_TRUE(PumpMessagesUntil([&] { return pView->m_bShown != 0; }, 5000));
        pView->FormResize();
        return pView;
    }
    PartRegistry m_savedParts;
};

TEST_F(RankLiveTest, TheServerFillsTheNinePanesInOneChain)
{
    boards::TInteSort* pView = LogInAndShowRanking();
    ASSERT_NE(pView, nullptr);
    // A second chain at once: the first one's answers must not be laid onto it.
    pView->RequestRanking();
    ASSERT_TRUE(PumpMessagesUntil([&] { return pView->m_aStepsLoaded.size() >= 6; }, 20000));
    ProcessMessages();
    // Exact equality matters here: an answer of the first chain, if it were read, would appear as
    // an extra or repeated step.
    EXPECT_EQ(pView->m_aStepsLoaded, (std::vector<int> {1, 6, 2, 3, 4, 5}));
    for (int i = 0; i < RANK_PANES; i++)
        EXPECT_GE(pView->Pane(i).m_Items.size(), 20u) << i;
    // The largest gainer is the last row of the class, the largest loser its first.
    EXPECT_EQ(pView->Pane(0).m_Items.at(0).m_Stock.m_wRow, 599);
    // Row 1 is the class's first row; row 0 lies outside the class, so its larger loss of 10% must
    // not show up.
    EXPECT_EQ(pView->Pane(3).m_Items.at(0).m_Stock.m_wRow, 1);
    EXPECT_NEAR(pView->Pane(0).m_Items.at(0).m_dRankValue, 49.9, 1e-6);
    for (int i = 0; i < RANK_PANES; i++) {
        const auto& items = pView->Pane(i).m_Items;
        // Panes 3, 4 and 5, the middle row of the grid, are ranked from the smallest value up and
        // the other six from the largest down. The tolerance lets nearly equal keys stand in
        // either order.
        const bool bUp = i != 3 && i != 4 && i != 5;
        for (size_t k = 0; k + 1 < 20; k++)
            EXPECT_TRUE(bUp ? items[k].m_dRankValue >= items[k + 1].m_dRankValue - 1e-9
                            : items[k].m_dRankValue <= items[k + 1].m_dRankValue + 1e-9)
                << "pane " << i << " row " << k;
    }
    // The amount pane in units of ten thousand.
    EXPECT_NEAR(pView->Pane(8).m_Items.at(0).m_dRankValue, (1e6 + 599 * 1000) * 1e-4, 0.5);

    // A resize that keeps at most 20 rows sends nothing; a tall one asks again.
    const int nBefore = pView->m_nRequests;
    pView->SetBounds(0, 0, 960, 500);
    ProcessMessages();
    EXPECT_LE(pView->m_nRows, 20);
    EXPECT_EQ(pView->m_nRequests, nBefore);
    pView->SetBounds(0, 0, 960, 2400);
    ProcessMessages();
    EXPECT_GT(pView->m_nRows, 20);
    EXPECT_GT(pView->m_nRequests, nBefore);
    pView->SetBounds(0, 0, 960, 640);
    // An expected step of 0 means that no answer is awaited, so the picture below is not taken
    // while the panes are being refilled.
    ASSERT_TRUE(PumpMessagesUntil([&] { return pView->m_nExpectedStep == 0; }, 20000));
    ProcessMessages();

    // A COLORREF holds its bytes as 0x00BBGGRR, so 0x4040FF is a red and 0x00FFFF a yellow. The
    // entries are set before ApplyColors, which makes the view take them up.
    const std::pair<int, COLORREF> scheme[] = {{0, 0x000000}, {16, 0x101010}, {18, 0x40C040}, {19, 0xFFFFFF},
                                               {20, 0x4040FF}, {25, 0x00FFFF}, {46, 0x00E0FF}, {47, 0xC0C0C0}};
    for (const auto& [i, cr] : scheme)
        ColorScheme[i] = cr;
    pView->ApplyColors();
    QImage shot = SaveTextViewShot(pView, "ranking.png");
    ASSERT_FALSE(shot.isNull());
    // Captions are drawn in the inverse of the pane colour.
    int nLight = 0;
    // The scan covers the caption of pane 0: one row height down and a third of the width across.
    // Against the dark pane colour, an inverted caption must give pixels brighter than 160.
    for (int y = 0; y < pView->m_nRowHeight; y++)
        for (int x = 0; x < shot.width() / 3; x++)
            if (qGray(shot.pixel(x, y)) > 160)
                nLight++;
    EXPECT_GT(nLight, 20);
}

// A new table of market 0 while the panes show their rankings ("000003" delisted, every later
// instrument one row up): Enter on a row opens the instrument the row names, not the one that
// took its old row; a row whose instrument left the table opens nothing.
TEST_F(RankLiveTest, ANewNameTableKeepsTheRowsOnTheirInstruments)
{
    boards::TInteSort* pView = LogInAndShowRanking();
    ASSERT_NE(pView, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pView->m_aStepsLoaded.size() >= 6; }, 20000));
    ProcessMessages();
    // The largest losers, from the class's first row on: "000001", "000002", "000003", ...
    const auto& losers = pView->Pane(3).m_Items;
    ASSERT_GE(losers.size(), 4u);
    // The code is measured with strnlen because it may fill its array without a terminating zero.
    // An instrument that has no row in the table gives an empty string.
    auto code = [](STKPTR s) {
        const NameTableRow* p = GetNameRow(s);
        return p ? std::string(p->m_szCode, strnlen(p->m_szCode, sizeof p->m_szCode)) : std::string();
    };
    ASSERT_EQ(code(losers[2].m_Stock), "000003");
    ASSERT_EQ(code(losers[3].m_Stock), "000004");

    std::vector<NameTableRow> rows = Rows(0, 600);
    // Index 3 is "000003", as index 0 lies before "000001". Afterwards "000004" is at row 3 and
    // "000005" at row 4, so a view that kept bare row numbers would open "000005" for the line
    // that shows "000004".
    rows.erase(rows.begin() + 3);
    ServeNameTable(0, rows);
    g_pNormalClnt->RequestNameTable(0);
    // The wait is on the client's own table, since the request returns before the new names have
    // arrived. Handling the remaining messages then lets the view follow the change.
    ASSERT_TRUE(PumpMessagesUntil([] { return std::strcmp(g_apMarkets[0]->m_pNameTable[3].m_szCode, "000004") == 0; },
                                  5000));
    ProcessMessages();

    auto enterOn = [&](int iRow) -> const VIEW_ATTR_12* {
        // A press on the row of pane 3, then Enter.
        const RECT rc = pView->Pane(3).m_rc;
        // The caption takes the first row height, hence the + 1, and the half row aims at the
        // middle of the line. With a row height of 20, row 3 is pressed at 20 * 4 + 10 = 90 below
        // the pane's top.
        const int y = rc.top + pView->m_nRowHeight * (iRow + 1) + pView->m_nRowHeight / 2;
        SendMessage(pView->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 10, y));
        EXPECT_EQ(pView->Pane(3).m_nSelRow, iRow);
        // What Enter posts to the main window is recorded here instead.
        const HWND hMain = g_hMainFrame;
        // While the key is handled, the fixture's window stands in for the main window, so the
        // notice is recorded and the real frame does not open a view. The handle is put back after
        // the messages are processed, before the next call needs the real frame.
        g_hMainFrame = m_hMain;
        m_notices.clear();
        SendMessage(pView->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        ProcessMessages();
        g_hMainFrame = hMain;
        const VIEW_ATTR_12* p = nullptr;
        for (const MSG& m : m_notices)
            if (m.message == UM_FRAME_NOTIFY && m.wParam == NOTIFY_OPEN_VIEW)
                p = reinterpret_cast<const VIEW_ATTR_12*>(m.lParam);
        // The caller owns the record returned and deletes it. Null means that Enter opened
        // nothing.
        return p;
    };
    const VIEW_ATTR_12* pOpened = enterOn(3);
    ASSERT_NE(pOpened, nullptr);
    EXPECT_EQ(code(pOpened->m_Stock.Get()), "000004");
    delete pOpened;
    pOpened = enterOn(2);
    EXPECT_EQ(pOpened, nullptr) << "the row's instrument left the table";
    // The expectation above does not end the test, so a record that did arrive is still freed;
    // deleting null does nothing.
    delete pOpened;
}
