// The triggered-conditions window over the alarm object and a recording desk: conditions
// that live quotes trigger, placing by double click or "下单", batches the timer sends, and
// rows that keep naming their condition while the list changes under them.
#include "TradingFixture.h"

#include "client/trading/DealPlacer.h"
#include "client/trading/DealRows.h"
#include "client/trading/TriggeredDeals.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

using namespace trading_test;

namespace {

class TriggeredDealsTest : public TradingTest {
protected:
    void SetUp() override
    {
        TradingTest::SetUp();
        m_pStore = std::make_unique<TAlarmStore>(m_sUser.c_str(), nullptr, [this] { return m_uNow; });
        m_pStore->m_fnNotify = [this](int iNotes) { m_iNotes |= iNotes; };
        m_pPlacer = std::make_unique<CDealPlacer>(
            m_pStore.get(),
            [this](const ORDER_TICKET& t) {
                m_aSent.push_back(t);
                if (m_fnInside)
                    m_fnInside();
                if (m_bRefuse) {
                    // What a refusing desk does: says why, once.
                    MessageBox(nullptr, GBK("下单程序未启动。  "), GBK("错误"), MB_OK | MB_ICONERROR);
                    return ORDER_RESULT {ORDER_FAILED, "no"};
                }
                return ORDER_RESULT {ORDER_HANDED_OVER, {}};
            },
            [this] { return m_uNow; });
        m_pWin = std::make_unique<TTriggeredDeals>(nullptr, m_pStore.get(), m_pPlacer.get());
    }
    void TearDown() override
    {
        m_pWin.reset();
        m_pPlacer.reset();
        m_pStore.reset();
        TradingTest::TearDown();
    }

    uint32_t Add(DealData d, int16_t nState = DS_TRIGGERED)
    {
        d.nState = nState;
        return m_pStore->AddDeal(d);
    }
    std::vector<std::string> Column(int c) const
    {
        std::vector<std::string> v;
        for (int r = 1; r < m_pWin->StringGrid1->RowCount(); r++)
            v.push_back(GbkToUtf8(m_pWin->StringGrid1->Cells(c, r)));
        return v;
    }
    // A second of the main window's tick: batches, then the window's own timer.
    void Tick()
    {
        m_uNow += 1000;
        m_pPlacer->OnTimer();
        m_pWin->Timer1Timer(nullptr);
    }
    void DoubleClickRow(int iRow)
    {
        m_pWin->Show();
        MouseDoubleClick(m_pWin->StringGrid1, QPoint(120, iRow * 21 + 10));
    }

    DWORD m_uNow = 0xFFFFE000; // wraps during the batches
    bool m_bRefuse = false;
    std::function<void()> m_fnInside; // runs inside the desk's hand-off
    int m_iNotes = 0;
    std::vector<ORDER_TICKET> m_aSent;
    std::unique_ptr<TAlarmStore> m_pStore;
    std::unique_ptr<CDealPlacer> m_pPlacer;
    std::unique_ptr<TTriggeredDeals> m_pWin;
};

} // namespace

// A quote meeting the condition triggers it; the window lists it (and not the waiting one)
// and shows itself when told.
TEST_F(TriggeredDealsTest, AQuoteTriggersAConditionAndTheWindowListsIt)
{
    const STKPTR cu(SHFE, 0, 0), au(SHFE, 0, 1);
    Add(PriceDeal(au, 0, 1, 500), DS_WAITING);
    Add(PriceDeal(cu, 0, 2, 3400), DS_WAITING);
    m_pWin->ShowTriggered();
    EXPECT_EQ(Column(0), std::vector<std::string>({""}));
    Quote(cu, 3400.0, 3399.9, 3400.1);
    m_pStore->CheckAlarms(cu, Real(cu));
    EXPECT_TRUE(m_iNotes & TAlarmStore::NOTE_DEAL);
    EXPECT_FALSE(m_pWin->Visible());
    SendMessage(m_pWin->Handle(), TTriggeredDeals::UM_DEALS_TRIGGERED, 0, 0);
    EXPECT_TRUE(m_pWin->Visible());
    EXPECT_EQ(Column(0), std::vector<std::string>({"2"}));
    EXPECT_EQ(Column(1), std::vector<std::string>({"价格"}));
    // Closing only hides it.
    m_pWin->Close();
    EXPECT_FALSE(m_pWin->Visible());
    EXPECT_EQ(Column(0), std::vector<std::string>({"2"}));
}

TEST_F(TriggeredDealsTest, ADoubleClickPlacesTheRowAndLogsIt)
{
    const STKPTR cu(SHFE, 0, 0);
    Quote(cu, 3400.0, 3399.0, 3401.0);
    DealData d = PriceDeal(cu, 0, 4, 3400);
    d.nOffset1 = 2;
    d.nPriceMode = 1;
    Add(d);
    m_pWin->ShowTriggered();
    DoubleClickRow(1);
    ASSERT_EQ(m_aSent.size(), 1u);
    EXPECT_TRUE(m_aSent[0].stock == cu);
    EXPECT_EQ(m_aSent[0].iDirection, 0);
    EXPECT_EQ(m_aSent[0].iOffset, 2);
    EXPECT_EQ(m_aSent[0].iLots, 4);
    EXPECT_DOUBLE_EQ(m_aSent[0].fPrice, 3401.0);
    EXPECT_TRUE(m_aSent[0].bConfirm);
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 0);
    EXPECT_EQ(ReadDealLog(m_pStore->DealLogPath()).size(), 1u);
    EXPECT_EQ(Column(0), std::vector<std::string>({""}));
    // A double click on the empty row does nothing.
    DoubleClickRow(1);
    EXPECT_EQ(m_aSent.size(), 1u);
}

// "下单" that cannot place says why: the row's own order is in the hand-off (the condition is
// no longer simply triggered), another order is, or the list cannot be saved.
TEST_F(TriggeredDealsTest, APlacingThatCannotGoSaysWhy)
{
    const STKPTR cu(SHFE, 0, 0), au(SHFE, 0, 1);
    Quote(cu, 3400.0);
    Quote(au, 500.0);
    Add(PriceDeal(cu, 0, 1, 3400));
    Add(PriceDeal(au, 0, 2, 500));
    m_pWin->ShowTriggered();
    std::vector<std::string> inside;
    m_fnInside = [&] {
        m_fnInside = nullptr;
        for (int iRow : {1, 2}) {
            m_pWin->StringGrid1->SetRow(iRow);
            m_pWin->Button1Click(nullptr);
            inside.push_back(m_boxes.empty() ? std::string() : m_boxes.back());
        }
    };
    m_pWin->StringGrid1->SetRow(1);
    m_pWin->Button1Click(nullptr);
    EXPECT_EQ(m_aSent.size(), 1u) << "nothing placed from inside the hand-off";
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_NE(inside[0].find("已不在触发状态"), std::string::npos) << inside[0];
    EXPECT_NE(inside[1].find("请等这笔委托完成后再试"), std::string::npos) << inside[1];
    ASSERT_EQ(Column(0), std::vector<std::string>({"1"})); // the second is left

    BlockUserFile("DEALLIST.SET");
    m_boxes.clear();
    m_pWin->StringGrid1->SetRow(1);
    m_pWin->Button1Click(nullptr);
    EXPECT_EQ(m_aSent.size(), 1u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("未下单"), std::string::npos) << m_boxes[0];
    EXPECT_EQ(Column(0), std::vector<std::string>({"1"}));
}

// Ten lots in threes: 3 at once, the row showing the 7 left, then 3, 3 and 1 from the timer;
// a refused batch pauses the row with its lots, a refusal answered once, and "下单" resumes it.
TEST_F(TriggeredDealsTest, BatchesGoOutAndTheRowFollowsTheLotsLeft)
{
    const STKPTR cu(SHFE, 0, 0);
    Quote(cu, 3400.0, 3399.0, 3401.0);
    DealData d = PriceDeal(cu, 1, 10, 3400);
    d.nBatch = 1;
    d.uBatchLots = 3;
    d.uBatchSeconds = 5;
    Add(d);
    m_pWin->ShowTriggered();
    m_pWin->Show();
    m_pWin->StringGrid1->SetRow(1);
    m_pWin->Button1Click(nullptr);
    ASSERT_EQ(m_aSent.size(), 1u);
    EXPECT_EQ(m_aSent[0].iLots, 3);
    EXPECT_EQ(Column(1), std::vector<std::string>({"分批"}));
    EXPECT_NE(Column(4)[0].find("7"), std::string::npos) << Column(4)[0];

    for (int i = 0; i < 4; i++)
        Tick(); // 4 seconds: not yet
    EXPECT_EQ(m_aSent.size(), 1u);
    m_bRefuse = true;
    CMsgBoxRecorder boxes;
    Tick();
    ASSERT_EQ(m_aSent.size(), 2u);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "下单程序未启动。  ");
    EXPECT_EQ(Column(1), std::vector<std::string>({"暂停"}));
    for (int i = 0; i < 10; i++)
        Tick();
    EXPECT_EQ(m_aSent.size(), 2u) << "a paused row sends nothing";
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);

    m_bRefuse = false;
    m_pWin->StringGrid1->SetRow(1);
    m_pWin->Button1Click(nullptr); // resumes
    EXPECT_EQ(Column(1), std::vector<std::string>({"分批"}));
    std::vector<int> lots;
    for (int i = 0; i < 30; i++)
        Tick();
    for (size_t i = 2; i < m_aSent.size(); i++)
        lots.push_back(m_aSent[i].iLots);
    EXPECT_EQ(lots, std::vector<int>({3, 3, 1}));
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 0);
    EXPECT_EQ(Column(0), std::vector<std::string>({""}));
    ASSERT_EQ(ReadDealLog(m_pStore->DealLogPath()).size(), 1u);
    EXPECT_EQ(ReadDealLog(m_pStore->DealLogPath())[0].record.deal.uLots1, 10);
}

// The timer removes a finished condition ahead of the selected row: "下单" places the
// condition the row named; a row whose condition is gone does nothing. "删除" stops a
// batching condition.
TEST_F(TriggeredDealsTest, RowsKeepNamingTheirConditionsWhileTheTimerRemovesOthers)
{
    const STKPTR cu(SHFE, 0, 0), au(SHFE, 0, 1), pb(SHFE, 0, 5);
    Quote(cu, 3400.0, 3399.0, 3401.0);
    Quote(au, 500.0, 499.0, 501.0);
    Quote(pb, 20.0, 19.0, 21.0);
    DealData batching = PriceDeal(cu, 0, 4, 3400);
    batching.nBatch = 1;
    batching.uBatchLots = 3;
    const uint32_t a = Add(batching);
    ASSERT_EQ(m_pPlacer->Place(a), PLACE_HANDED_OVER); // 1 lot left
    Add(PriceDeal(au, 1, 2, 500));
    Add(PriceDeal(pb, 0, 6, 20));
    m_pWin->ShowTriggered();
    ASSERT_EQ(Column(0), std::vector<std::string>({"1", "2", "3"}));
    m_aSent.clear();

    m_pWin->StringGrid1->SetRow(2); // au
    for (int i = 0; i < 5; i++) {
        m_uNow += 1000;
        m_pPlacer->OnTimer(); // the list is not refreshed meanwhile
    }
    ASSERT_EQ(m_aSent.size(), 1u); // a's last lot, a removed
    EXPECT_EQ(m_pStore->FindDeal(a), -1);
    m_pWin->Button1Click(nullptr);
    ASSERT_EQ(m_aSent.size(), 2u);
    EXPECT_TRUE(m_aSent[1].stock == au);
    EXPECT_EQ(m_aSent[1].iLots, 2);
    EXPECT_EQ(Column(0), std::vector<std::string>({"1"}));

    // The remaining row's condition goes before the click: nothing is placed.
    const uint32_t uPb = m_pWin->m_aRowIds[0];
    m_pWin->StringGrid1->SetRow(1);
    m_pStore->RemoveDeal(uPb);
    m_pWin->Button1Click(nullptr);
    EXPECT_EQ(m_aSent.size(), 2u);
    EXPECT_EQ(Column(0), std::vector<std::string>({""}));

    // "删除" on a batching row: no more batches.
    const uint32_t b = Add(batching);
    ASSERT_EQ(m_pPlacer->Place(b), PLACE_HANDED_OVER);
    m_pWin->ShowTriggered();
    m_pWin->StringGrid1->SetRow(1);
    m_pWin->Button2Click(nullptr);
    EXPECT_EQ(m_pStore->FindDeal(b), -1);
    const size_t nSent = m_aSent.size();
    for (int i = 0; i < 10; i++)
        Tick();
    EXPECT_EQ(m_aSent.size(), nSent);
    EXPECT_EQ(ReadDealLog(m_pStore->DealLogPath()).size(), 3u) << "a, au and b were placed; 删除 logs nothing";
}

TEST_F(TriggeredDealsTest, Screenshot)
{
    const STKPTR cu(SHFE, 0, 0), au(SHFE, 0, 1);
    Add(PriceDeal(cu, 0, 5, 3400));
    Add(SpreadDeal(cu, au, 2, 0, 12));
    m_pWin->ShowTriggered();
    m_pWin->Show();
    const std::string sDir = ShotFolder();
    QImage image = m_pWin->Widget()->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QString::fromStdString(sDir + "/triggered-deals.png")));
}
