// The whole way on the loopback feed: live quotes fire an alarm and trigger a condition in
// the main window's alarm object; the user's placing hands the order to a real trading
// program, once.
#include "shell/ShellFixture.h"

#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/Consign.h"
#include "client/trading/DealPlacer.h"
#include "client/trading/Register.h"
#include "client/trading/TradingViews.h"
#include "client/trading/TriggeredDeals.h"
#include "platform/core/PlatSound.h"
#include "support/ScopeExit.h"
#include "support/TestServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

namespace {

class LoopbackOrderTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_savedParts = Parts();
        RegisterTrading(Parts());
        m_fnOldSound = SetSoundRecorder([this](const SOUND_CALL& call) {
            if (call.uFrequency == 597)
                m_nTones++;
            return TRUE;
        });
    }

    void TearDown() override
    {
        if (g_apMarkets[0] && g_apMarkets[0]->m_pTradeCodes == m_aCodes.data())
            g_apMarkets[0]->m_pTradeCodes = nullptr;
        ShellTest::TearDown();
        SetSoundRecorder(m_fnOldSound);
        Parts() = m_savedParts;
        TradingDesk().Reset();
    }

    void LogIn()
    {
        QUOTESERVEROPTIONS options;
        options.live.iRoundMs = 50;
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        StartUpWithLogin();
        ASSERT_NE(g_pRealDataClnt, nullptr);
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
    }

    std::string OrderLog() { return TakeFile(m_client.Native("trader/orders.log")); }

    PartRegistry m_savedParts;
    SoundRecorder m_fnOldSound;
    std::atomic<int> m_nTones {0};
    std::vector<TradeCodeRow> m_aCodes;
};

} // namespace

TEST_F(LoopbackOrderTest, AnAlarmFiresAndATriggeredConditionReachesTheTradingProgramOnce)
{
    std::filesystem::create_directories(m_client.Native("trader"));
    std::string sExe = m_client.Native("trader/Trader");
    std::filesystem::copy_file(FAKE_TRADER, sExe);
    PutFile(m_client.Native("trader/Trader.ini"), "[Config]\r\n");
    PutFile(m_client.Native("cfg/TRADING.INI"), "[CONSIGN]\r\nExe0=" + ProgramPath(sExe) + "\r\nCompany=5\r\n");

    LogIn();
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    ASSERT_NE(pStore, nullptr);
    ASSERT_NE(TradingPlacer(), nullptr);
    // An instrument of the stock market, which trades on the feed; its market gets a
    // trade-code table here, as the futures market has one of its own.
    const STKPTR s = STKPTR(0, 0, 7);
    ASSERT_NE(GetNameRow(s), nullptr);
    ASSERT_EQ(g_apMarkets[0]->m_pTradeCodes, nullptr);
    m_aCodes.assign(g_apMarkets[0]->m_uCapacity, TradeCodeRow {});
    std::memcpy(m_aCodes[7].m_szCode, "cu0612", 7);
    g_apMarkets[0]->m_pTradeCodes = m_aCodes.data();
    TMFrameAccess::m_Terminal(Frame()).Settings.bAlarmsOn = true;
    Frame().MirrorSettings();

    AlarmData a {};
    a.stkStock = s;
    float fNaN = std::numeric_limits<float>::quiet_NaN();
    a.fPriceLow = a.fTradeVolume = a.fVolume = a.fAmount = fNaN;
    a.fPriceHigh = 0.001f;
    ASSERT_EQ(pStore->AddAlarm(&a), 0);
    DealData d {};
    d.nType = DT_PRICE;
    d.stk1 = s;
    d.stk2 = STKPTR(0, 0, 0);
    d.uLots1 = 2;
    d.nConfirm = 1;
    d.fTrigger = 0.001f;
    d.uBatchSeconds = 5;
    uint32_t uId = pStore->AddDeal(d);
    ASSERT_NE(uId, 0u);
    PostMessage(Frame().Handle(), UM_RESUBSCRIBE, 0, 0);

    auto state = [&] {
        int i = pStore->FindDeal(uId);
        return i < 0 ? -1 : int(pStore->m_aDeals.GetAt(i).nState);
    };
    ASSERT_TRUE(PumpMessagesUntil([&] { return pStore->m_aAlarms.GetAt(0).uFlags != 0 && state() == DS_TRIGGERED; },
                                  20000))
        << "last " << Real(s.m_byMarket, s.m_wRow).m_uLast << " sub " << (g_pRealDataClnt && g_pRealDataClnt->m_pSubscription ? g_pRealDataClnt->m_pSubscription->GetSize() : -1);
    EXPECT_EQ(pStore->m_aAlarms.GetAt(0).uFlags, uint32_t(AF_PRICE_HIGH));
    // The tone sounds on the alarm thread.
    EXPECT_TRUE(PumpMessagesUntil([&] { return m_nTones > 0; }, 5000));
    // Quotes and the timer go on; nothing is sent without the placing.
    PumpMessagesUntil([] { return false; }, 500);
    pStore->OnTimer();
    EXPECT_EQ(OrderLog(), "");

    ASSERT_EQ(TradingPlacer()->Place(uId), PLACE_HANDED_OVER);
    EXPECT_EQ(TradingPlacer()->Place(uId), PLACE_NOT_FOUND);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !OrderLog().empty(); }, 5000));
    PumpMessagesUntil([] { return false; }, 500);
    pStore->OnTimer();
    std::istringstream in(OrderLog());
    std::string sArgc, sLine, sCwd;
    ASSERT_TRUE(std::getline(in, sArgc) && std::getline(in, sLine) && std::getline(in, sCwd));
    EXPECT_EQ(sLine.rfind("|1001|\xD0\xD0\xC7\xE9\xD6\xD5\xB6\xCB|cu0612||0|0|0|", 0), 0u) << sLine;
    EXPECT_NE(sLine.find("|2|0|0|4025|4026|"), std::string::npos) << sLine;
    EXPECT_FALSE(std::getline(in, sArgc)) << "a second order";
    // The placed-orders log holds it.
    EXPECT_EQ(TakeFile(m_client.Native("user/Dealed.dat")).size(), 4u + 104u);
}

// A condition sending batches keeps its instrument's live quote after the subscription is
// rebuilt without any pane showing it: the second batch goes out at the price of its moment.
TEST_F(LoopbackOrderTest, ABatchGoesOutAtTheLiveQuoteOfItsMoment)
{
    LogIn();
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    ASSERT_NE(pStore, nullptr);
    TMFrameAccess::m_Terminal(Frame()).Settings.bAlarmsOn = true;
    Frame().MirrorSettings();
    const STKPTR s = STKPTR(0, 0, 500), other = STKPTR(0, 0, 501);
    ASSERT_NE(GetNameRow(s), nullptr);
    ASSERT_NE(GetNameRow(other), nullptr);
    const DWORD uDivisor = GetNameRow(s)->m_uPriceDivisor;
    ASSERT_GT(uDivisor, 0u);
    auto shown = [&](STKPTR x) {
        EArray<STKMS> rows(16);
        for (TMultiViewChild* pPane : TMFrameAccess::m_pPage(Frame())->m_Panes)
            pPane->CollectStocks(&rows);
        for (int i = 0; i < rows.GetSize(); i++)
            if (rows.GetAt(i).m_byMarket == x.m_byMarket && rows.GetAt(i).m_wRow == x.m_wRow)
                return true;
        return false;
    };
    ASSERT_FALSE(shown(s)) << "no pane may show the condition's instrument";

    // Ten lots in threes once the last price is anything; the check triggers it.
    DealData d {};
    d.nType = DT_PRICE;
    d.stk1 = s;
    d.stk2 = STKPTR(0, 0, 0);
    d.uLots1 = 10;
    d.nConfirm = 1;
    d.fTrigger = 0.001f;
    d.nBatch = 1;
    d.uBatchLots = 3;
    d.uBatchSeconds = 5;
    const uint32_t uId = pStore->AddDeal(d);
    ASSERT_NE(uId, 0u);
    PostMessage(Frame().Handle(), UM_RESUBSCRIBE, 0, 0);
    auto state = [&] {
        const int i = pStore->FindDeal(uId);
        return i < 0 ? -1 : int(pStore->m_aDeals.GetAt(i).nState);
    };
    ASSERT_TRUE(PumpMessagesUntil([&] { return state() == DS_TRIGGERED; }, 20000));

    // A chart of another instrument: the subscription is sent again, whole.
    Frame().ShowLinkedChart(VIEW_REND, other);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Real(other.m_byMarket, other.m_wRow).m_uLast != 0; }, 10000));
    ASSERT_FALSE(shown(s));

    DWORD uTick = 1000;
    std::vector<ORDER_TICKET> orders;
    CDealPlacer placer(
        pStore,
        [&](const ORDER_TICKET& t) {
            orders.push_back(t);
            return ORDER_RESULT {ORDER_HANDED_OVER, {}};
        },
        [&] { return uTick; });
    ASSERT_EQ(placer.Place(uId), PLACE_HANDED_OVER);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].iLots, 3);
    const DWORD uPlacedAt = DWORD(std::llround(orders[0].fPrice * uDivisor));
    EXPECT_EQ(state(), DS_BATCHING);

    // The quote moves on while the batch waits.
    ASSERT_TRUE(PumpMessagesUntil([&] { return Real(s.m_byMarket, s.m_wRow).m_uLast != uPlacedAt; }, 10000))
        << "the instrument's quote stood still at " << uPlacedAt;
    uTick += 5000;
    const DWORD uNow = Real(s.m_byMarket, s.m_wRow).m_uLast;
    placer.OnTimer();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[1].iLots, 3);
    EXPECT_EQ(orders[1].fPrice, uNow / double(uDivisor));
}

namespace {

int g_nResubscribes = 0;
WNDPROC g_pfnFrameProc = nullptr;

LRESULT CountingFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    g_nResubscribes += uMsg == UM_RESUBSCRIBE;
    return g_pfnFrameProc(hWnd, uMsg, wParam, lParam);
}

bool Subscribed(STKPTR s)
{
    const EArray<STKMS>* pList = g_pRealDataClnt ? g_pRealDataClnt->m_pSubscription : nullptr;
    for (int i = 0; pList && i < pList->GetSize(); i++)
        if (pList->GetAt(i).m_byMarket == s.m_byMarket && pList->GetAt(i).m_wRow == s.m_wRow)
            return true;
    return false;
}

} // namespace

// A triggered condition placed or deleted in the triggered window, and a batching one sent to
// its last lot, leave the list: each asks once for the subscription, and the feed, full with a
// page's rows behind the conditions, takes the next row in place of the condition's instrument.
TEST_F(LoopbackOrderTest, AConditionThatLeavesTheListGivesItsSubscriptionBack)
{
    LogIn();
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    ASSERT_NE(pStore, nullptr);
    TMFrameAccess::m_Terminal(Frame()).Settings.bAlarmsOn = true;
    Frame().MirrorSettings();
    // Placed, deleted, and placed in two batches of one lot; any quote triggers them.
    const STKPTR aStocks[3] = {STKPTR(0, 0, 500), STKPTR(0, 0, 501), STKPTR(0, 0, 502)};
    uint32_t auIds[3] = {};
    for (int i = 0; i < 3; i++) {
        DealData d {};
        d.nType = DT_PRICE;
        d.stk1 = aStocks[i];
        d.stk2 = STKPTR(0, 0, 0);
        d.uLots1 = 2;
        d.nConfirm = 1;
        d.fTrigger = 0.001f;
        d.nBatch = i == 2 ? 1 : 0;
        d.uBatchLots = i == 2 ? 1 : 0;
        d.uBatchSeconds = 5;
        auIds[i] = pStore->AddDeal(d);
        ASSERT_NE(auIds[i], 0u);
    }
    // A page whose pane wants more rows than the feed takes: 253 fit behind the conditions.
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(Frame());
    pPage->OpenPage(nullptr, PAGE_OPEN_NEW);
    auto* pPane = new CRecordingPane(pPage, VIEW_REPORT, STKPTR(0, 0, 0));
    for (int r = 0; r < 300; r++)
        pPane->m_aWanted.push_back(STKMS {0, WORD(r)});
    Frame().UpdateSubscription(0);
    for (const STKPTR& s : aStocks)
        ASSERT_TRUE(Subscribed(s));
    ASSERT_TRUE(Subscribed(STKPTR(0, 0, 252)));
    ASSERT_FALSE(Subscribed(STKPTR(0, 0, 253)));
    auto listed = [&](uint32_t uId) { return pStore->FindDeal(uId) >= 0; };
    auto state = [&](uint32_t uId) { return listed(uId) ? int(pStore->m_aDeals.GetAt(pStore->FindDeal(uId)).nState) : -1; };
    ASSERT_TRUE(PumpMessagesUntil([&] { return state(auIds[0]) == DS_TRIGGERED && state(auIds[1]) == DS_TRIGGERED &&
                                               state(auIds[2]) == DS_TRIGGERED; },
                                  20000));
    PumpMessagesUntil([] { return false; }, 300);

    g_pfnFrameProc = SetWindowProc(Frame().Handle(), CountingFrameProc);
    CScopeExit restore([&] { SetWindowProc(Frame().Handle(), g_pfnFrameProc); });
    g_nResubscribes = 0;
    DWORD uTick = 1000;
    CDealPlacer placer(
        pStore, [](const ORDER_TICKET&) { return ORDER_RESULT {ORDER_HANDED_OVER, {}}; }, [&] { return uTick; });
    TTriggeredDeals win(nullptr, pStore, &placer);
    win.ShowTriggered();
    win.Show();
    auto selectRow = [&](uint32_t uId) {
        win.ShowTriggered();
        const auto it = std::find(win.m_aRowIds.begin(), win.m_aRowIds.end(), uId);
        ASSERT_NE(it, win.m_aRowIds.end());
        win.StringGrid1->SetRow(int(it - win.m_aRowIds.begin()) + 1);
    };
    const struct {
        const char* szStep;
        std::function<void()> fnDo;
        int iGone; // the condition that leaves
    } kSteps[] = {
        {"下单", [&] { selectRow(auIds[0]); win.Button1Click(nullptr); }, 0},
        {"删除", [&] { selectRow(auIds[1]); win.Button2Click(nullptr); }, 1},
        {"last batch",
         [&] {
             selectRow(auIds[2]);
             win.Button1Click(nullptr);
             ProcessMessages();
             // The first lot went out; the condition batches on and stays subscribed.
             EXPECT_EQ(state(auIds[2]), DS_BATCHING);
             EXPECT_EQ(g_nResubscribes, 2);
             uTick += 5000;
             placer.OnTimer();
         },
         2},
    };
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(kSteps[k].szStep);
        kSteps[k].fnDo();
        ProcessMessages();
        EXPECT_FALSE(listed(auIds[kSteps[k].iGone]));
        EXPECT_EQ(g_nResubscribes, k + 1);
        EXPECT_FALSE(Subscribed(aStocks[kSteps[k].iGone]));
        EXPECT_TRUE(Subscribed(STKPTR(0, 0, WORD(253 + k))));
        for (int j = kSteps[k].iGone + 1; j < 3; j++)
            EXPECT_TRUE(Subscribed(aStocks[j])) << j;
    }
}
