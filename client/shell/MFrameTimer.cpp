/*
 * Keeps the frame's two server connections alive from a periodic timer and lets the user end or
 * restart them by hand. Timer1Timer checks both clients, sends heartbeats, and then either
 * advances the connection indicator or spends one of the silent attempts counted in
 * m_nReconnectCount by calling Reconnect. It also passes timer notices to the views and looks for
 * a new trading day. Reconnect and C1Click go through AfterConnected once the live login succeeds,
 * which empties the day tables and renews the subscription. The global client pointers are the
 * shared state: a null one means that connection is down.
 */
#include "client/shell/Alarm.h"
#include "client/shell/MFrame.h"

#include "client/shell/Views.h"

#include <algorithm>
#include <iterator>
#include "dio/BlockGroup.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/UtilData.h"
#include "include/ESock.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <cstdlib>

// These three times and the three marks after them are counted in timer ticks, in step with
// g_nTimerTicks.
int g_nSortTime = 30;
int g_nPageTime = 15;
int g_nRefreshTime = 30;
uint32_t g_nLastSortTick = 0;
uint32_t g_nLastPageTick = 0;
uint32_t g_nLastRefreshTick = 0;
// Ticks left until the name tables are requested; 0 means no request is waiting.
int g_nNameTableDelay = 0;

namespace {

// A silent attempt holds the GUI thread a few seconds at most.
const DWORD SILENT_CONNECT_MS = 3000;
const DWORD SILENT_IO_MS = 3000;
const DWORD SILENT_EXCHANGE_MS = 10000; // the whole login, however the server trickles
// A connection up this long works again: the silent attempts are all there for its next loss.
const DWORD STABLE_CONNECTION_MS = 60000;

// Caps three process-wide timeouts while an object lives and puts the saved values back on every
// way out of the scope, so an early return cannot leave the short limits to later connections.
class CShortTimeouts {
public:
    CShortTimeouts()
        : m_dwConnect(ESock::m_sdwConnectTimeout)
        , m_dwIo(TNormalClnt::m_sdwIoTimeout)
        , m_dwExchange(CFrameSock::m_sdwExchangeTimeout)
    {
        // A timeout of 0 is replaced just like one above the cap, while a shorter one, say 2000
        // ms, is kept. The exchange timeout below is lowered only when it exceeds its cap, so a 0
        // stays 0 there.
        if (ESock::m_sdwConnectTimeout == 0 || ESock::m_sdwConnectTimeout > SILENT_CONNECT_MS)
            ESock::m_sdwConnectTimeout = SILENT_CONNECT_MS;
        if (TNormalClnt::m_sdwIoTimeout == 0 || TNormalClnt::m_sdwIoTimeout > SILENT_IO_MS)
            TNormalClnt::m_sdwIoTimeout = SILENT_IO_MS;
        if (CFrameSock::m_sdwExchangeTimeout > SILENT_EXCHANGE_MS)
            CFrameSock::m_sdwExchangeTimeout = SILENT_EXCHANGE_MS;
    }
    ~CShortTimeouts()
    {
        ESock::m_sdwConnectTimeout = m_dwConnect;
        TNormalClnt::m_sdwIoTimeout = m_dwIo;
        CFrameSock::m_sdwExchangeTimeout = m_dwExchange;
    }
    CShortTimeouts(const CShortTimeouts&) = delete;
    CShortTimeouts& operator=(const CShortTimeouts&) = delete;

private:
    DWORD m_dwConnect;
    DWORD m_dwIo;
    DWORD m_dwExchange;
};

void ClearDayTables()
{
    for (int m = 0; m < g_nMarketCount; m++) {
        TMarketData* pMarket = g_apMarkets[m];
        for (int c = 0; pMarket && c < pMarket->m_sInfo.m_wClassCount; c++) {
            pMarket->ClearRealData(c);
            pMarket->ClearSnapshotRows(c);
        }
    }
}

// Stays true from the start of the new day until CheckNewTradingDay stamps the class with
// m_sToday. Weekdays 0 and 6 do not count as a new day.
bool HasNewDay(const TMarketData* pMarket, int iClass)
{
    if (!pMarket->IsDayStarted(iClass))
        return false;
    int w = GetWeekDay(pMarket->m_sToday);
    if (w == 0 || w == 6)
        return false;
    return DateTimeDate(pMarket->m_asClassDate[iClass]) != DateTimeDate(pMarket->m_sToday);
}

} // namespace

void TMFrame::Timer1Timer(TObject*)
{
    g_nTimerTicks++;

    // A frame that stalls halfway, or a server that leaves request after request unanswered,
    // is a broken connection: closing it starts the reconnection below, as a lost one does.
    const DWORD dwNow = GetTickCount();
    // A check may close its connection and leave the global null, so the steps below test the
    // pointers again instead of relying on this test.
    if (g_pNormalClnt)
        g_pNormalClnt->CheckAlive(dwNow);
    if (g_pRealDataClnt)
        g_pRealDataClnt->CheckAlive(dwNow);

    bool bHeartbeat = false;
    // An idle heartbeat is remembered in bHeartbeat so that the 57-tick round does not send the
    // live connection a second one in the same tick.
    if (g_pRealDataClnt && IsTimeElapsed(g_pRealDataClnt->m_dwLastActivity, GetTickCount(), RT_HEARTBEAT_IDLE_MS)) {
        g_pRealDataClnt->SendHeartbeat();
        bHeartbeat = true;
    }
    if (g_nTimerTicks % 57 == 0) {
        if (g_pNormalClnt)
            g_pNormalClnt->SendHeartbeat();
        if (g_pRealDataClnt && !bHeartbeat)
            g_pRealDataClnt->SendHeartbeat();
    }

    // The test for 0 comes before the decrement, so an idle counter stays at 0 and the request
    // goes out once, on the tick that takes the counter from 1 to 0.
    if (g_nNameTableDelay != 0 && --g_nNameTableDelay == 0 && g_pNormalClnt) {
        g_pNormalClnt->RequestNameTable(0);
        g_pNormalClnt->RequestNameTable(1);
    }

    if (g_pNormalClnt && g_pRealDataClnt) {
        AdvanceIndicator(g_pRealDataClnt->m_bSlowNetwork);
        // Only counts from 0 to 11 are refilled. A count of -1, set by a manual disconnect or once
        // the attempts have run out, is left alone.
        if (m_nReconnectCount >= 0 && m_nReconnectCount < 12 &&
            IsTimeElapsed(m_dwConnectedAt, GetTickCount(), STABLE_CONNECTION_MS))
            m_nReconnectCount = 12;
    } else {
        // A lost connection shows as none while the silent attempts run.
        if (Panel5->Tag != 0) {
            Panel5->Tag = 0;
            Panel5->SetHint(GBK("未联机"));
            Panel5->Invalidate();
        }
        SYSTEMTIME st;
        GetSystemTime(&st);
        m_nServerMinutes = st.wHour * 60 + st.wMinute;
        Panel6->Invalidate();
        // A full count of 12 tries at once; the other 11 attempts wait for ticks divisible by 5.
        // When the count is 0, the next such tick sets -1 and posts the notice, so it is posted
        // once and the attempts stop.
        if (m_nReconnectCount == 12) {
            m_nReconnectCount--;
            Reconnect();
        } else if (g_nTimerTicks % 5 == 0) {
            if (m_nReconnectCount > 0) {
                m_nReconnectCount--;
                Reconnect();
            } else if (m_nReconnectCount == 0) {
                m_nReconnectCount = -1;
                PostMessage(m_Terminal.NoticeWindow(), UM_CLIENT_CLOSED, 1, 0);
            }
        }
    }

    STKPTR local(0, 0, 0);
    // The unsigned difference stays right when the tick counter wraps. A negative sort time
    // becomes a huge unsigned value and so practically stops this notice, while 0 sends it on
    // every tick.
    if (g_nTimerTicks - g_nLastSortTick >= uint32_t(g_nSortTime)) {
        g_nLastSortTick = g_nTimerTicks;
        BroadcastToViews(VN_TIMER, local, 1, nullptr);
    }
    // A page time below one second (a negative or empty setting) turns the cycling off.
    if (m_bCycleQuotes && g_nPageTime >= 1 && g_nTimerTicks - g_nLastPageTick >= uint32_t(g_nPageTime)) {
        g_nLastPageTick = g_nTimerTicks;
        BroadcastToViews(VN_TIMER, local, 0, nullptr);
    }
    if (g_nTimerTicks - g_nLastRefreshTick >= uint32_t(g_nRefreshTime)) {
        g_nLastRefreshTick = g_nTimerTicks;
        BroadcastToViews(VN_TIMER, local, 2, nullptr);
    }
    if (m_pPage) {
        // The loop walks a copy, so a handler that changes the page's pane list cannot invalidate
        // the iterators.
        std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
        for (auto it = panes.rbegin(); it != panes.rend(); ++it)
            if ((*it)->m_Attr.m_nType == VIEW_TECH || (*it)->m_Attr.m_nType == VIEW_REND)
                (*it)->Notify(VN_TIMER, local, 3, nullptr);
    }

    if (g_nTimerTicks % 63 == 0)
        CheckNewTradingDay();
    if (g_pAlarm)
        g_pAlarm->OnTimer();
    // A user block file set aside by a load is told here, once the window stands.
    const std::string sBlocks = TakeBlockFileNotice();
    if (!sBlocks.empty())
        MessageBox(Handle(), sBlocks.c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// The sign of Panel5's Tag holds the state (positive normal, negative congested, 0 not connected)
// and its size is an animation step from 1 to 4. Steady normal ticks give 1, 2, 3, 4, 1. A change
// of state keeps the step moving: 2 turns into -3, and 4 becomes -5, which wraps to -1. The hint
// is set only when the state changes.
void TMFrame::AdvanceIndicator(int bCongested)
{
    int t = Panel5->Tag;
    const char* szNormal = "已联机，网络正常";
    const char* szBusy = "已联机，行情堵塞";
    if (t == 0) {
        Panel5->SetHint(GBK(bCongested ? szBusy : szNormal));
        t = bCongested ? -1 : 1;
    } else if (t > 0) {
        if (bCongested) {
            Panel5->SetHint(GBK(szBusy));
            t = -(t + 1);
        } else {
            t = t + 1;
        }
    } else {
        if (bCongested) {
            t = t - 1;
        } else {
            Panel5->SetHint(GBK(szNormal));
            t = 1 - t;
        }
    }
    if (t == 5)
        t = 1;
    else if (t == -5)
        t = -1;
    Panel5->Tag = t;
    Panel5->Invalidate();
}

void TMFrame::CheckNewTradingDay()
{
    // This must run before the loop below stamps the class dates, after which HasNewDay is false.
    // The random delay of 1 to 300 ticks spreads the name table requests over time.
    if (g_pNormalClnt && g_nMarketCount > 0 && g_apMarkets[0] && HasNewDay(g_apMarkets[0], 0)) {
        std::srand(GetTickCount());
        g_nNameTableDelay = std::rand() % 300 + 1;
    }
    for (int m = 0; m < g_nMarketCount; m++) {
        TMarketData* pMarket = g_apMarkets[m];
        if (!pMarket)
            continue;
        bool bChanged = false;
        for (int k = 0; k < pMarket->m_sInfo.m_wClassCount; k++) {
            if (!HasNewDay(pMarket, k))
                continue;
            // The first pass only resets. It leaves the stamping to the second pass, which relies
            // on HasNewDay still being true to find the same classes again.
            pMarket->ResetClass(k);
            if (m == 0 && k == 0) {
                m_uShPrevClose = m_uShLastPrice = m_uSzPrevClose = m_uSzLastPrice = 0;
                m_fShAmount = m_fSzAmount = 0;
                Panel2->Invalidate();
            }
            bChanged = true;
        }
        if (!bChanged)
            continue;
        UpdateSubscription(1);
        RepaintBoards();
        std::vector<TMultiViewChild*> panes;
        if (m_pPage)
            panes = m_pPage->m_Panes;
        for (int k = 0; k < pMarket->m_sInfo.m_wClassCount; k++) {
            if (!HasNewDay(pMarket, k))
                continue;
            // Stamping the date ends the new-day state, so the next check does not reset this
            // class again.
            pMarket->m_asClassDate[k] = pMarket->m_sToday;
            CDataAgent::ReloadMarket(m, k);
            for (TMultiViewChild* pPane : panes) {
                const int t = pPane->m_Attr.m_nType;
                const NameTableRow* pRow = GetNameRow(pPane->Stock());
                // Only chart panes whose stock belongs to this market and class reload. The null
                // test on pRow has to precede the read of its class.
                if ((t != VIEW_REND && t != VIEW_TECH) || !pRow || pPane->Stock().m_byMarket != m ||
                    pRow->m_byClass != k)
                    continue;
                if (auto* pChart = dynamic_cast<CChartPane*>(pPane))
                    pChart->ReloadData();
            }
        }
    }
}

void TMFrame::AfterConnected()
{
    m_dwConnectedAt = GetTickCount();
    // The old day's rows are cleared before the reload, so nothing from the lost connection mixes
    // with the new data.
    ClearDayTables();
    CDataAgent::ReloadMarket(255, 255);
    if (m_pPage) {
        std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
        for (auto it = panes.rbegin(); it != panes.rend(); ++it) {
            if (auto* pBoard = dynamic_cast<CBoardPane*>(*it)) {
                // Boards sorted on one of these columns keep their order; the others ask for their
                // ranking again on the new connection.
                static const int s_anLocal[] = {0, 1, 9, 22, 23, 30, 31};
                const int iColumn = (*it)->m_Attr.m_nSortColumn;
                if (std::find(std::begin(s_anLocal), std::end(s_anLocal), iColumn) == std::end(s_anLocal))
                    pBoard->RenewSort();
            } else if (auto* pChart = dynamic_cast<CChartPane*>(*it)) {
                pChart->ReloadData();
            }
        }
    }
    // Not left to the boards' sort answers: a ranking never asked (an empty block) or never
    // answered would leave the new connection without any live quote. An answer that brings
    // other rows into view asks for them itself.
    UpdateSubscription(1);
}

void TMFrame::RefreshNewsViews()
{
    if (!m_pPage)
        return;
    std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
    for (auto it = panes.rbegin(); it != panes.rend(); ++it)
        if (auto* pNews = dynamic_cast<TMsgForm*>(*it))
            pNews->RefreshNewsList();
}

// Builds only the connection that is missing. If the first login succeeds and the live one fails,
// the first client stays in its global and the next attempt starts with the live one.
void TMFrame::Reconnect()
{
    if (g_pNormalClnt && g_pRealDataClnt)
        return;
    CShortTimeouts timeouts;
    if (!g_pNormalClnt) {
        auto* pClient = new (std::nothrow) TNormalClnt;
        if (!pClient)
            return;
        pClient->m_pRights = &m_UserRights;
        // Here 0 means success, whereas ConnectAndLogin below returns 0 for failure. The globals
        // are set only after a complete login, so other code does not see a client that is half
        // connected.
        if (pClient->ConnectAndLoginHistory(nullptr, false) != 0 || !pClient->EnableAsync()) {
            delete pClient;
            return;
        }
        g_pNormalClnt = pClient;
        g_pHistoryClient = pClient;
    }
    if (!g_pRealDataClnt) {
        auto* pLive = new (std::nothrow) TRealDataClnt;
        if (!pLive)
            return;
        pLive->m_pRights = &m_UserRights;
        if (pLive->ConnectAndLogin() == 0) {
            delete pLive;
            return;
        }
        g_pRealDataClnt = pLive;
    }
    // The attempts left are not given back yet: a server that fails every connection soon
    // after the login ends in the question instead of reconnecting for ever.
    AfterConnected();
    g_NewsIndex.m_bListPending = 1;
    g_pNormalClnt->RequestNewsList(0, 0);
    RefreshNewsViews();
}

void TMFrame::C1Click(TObject*)
{
    if (g_pNormalClnt && g_pRealDataClnt) {
        if (MessageBox(Handle(), GBK("断开与服务器的连接？  "), GBK("确认"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST)
            != IDYES)
            return;
        // With -1 the timer neither reconnects nor refills the count, so the disconnection lasts
        // until the user connects again.
        m_nReconnectCount = -1;
        TNormalClnt* pClient = g_pNormalClnt;
        TRealDataClnt* pLive = g_pRealDataClnt;
        // The globals are cleared before the deletes, so code that runs during destruction finds
        // no client there.
        g_pNormalClnt = nullptr;
        g_pHistoryClient = nullptr;
        g_pRealDataClnt = nullptr;
        delete pClient;
        delete pLive;
        Panel5->Tag = 0;
        Panel5->SetHint(GBK("未联机"));
        Panel5->Invalidate();
        return;
    }
    delete g_pNormalClnt; // its destructor clears both globals
    TRealDataClnt* pLive = g_pRealDataClnt;
    g_pRealDataClnt = nullptr;
    delete pLive;
    TUtilData::UpdateCurrentTime();
    {
        // The dialog is the reconnection while it is open: the silent attempts and their
        // question wait, and go on from where they were when it leaves no connection.
        const CCountdownHold hold(m_nReconnectCount);
        // The inner block ends the hold before the code below sets the count to 12.
        RunLoginDialog(1);
    }
    if (!g_pNormalClnt)
        return;
    if (g_pRealDataClnt) {
        // If the live login fails, only the live client is dropped. The other connection stays and
        // still gets its message and news requests below.
        if (g_pRealDataClnt->ConnectAndLogin() == 0) {
            MessageBox(Handle(), GBK("连接服务器失败，无法取得即时数据。  "), GBK("网络错误"),
                       MB_OK | MB_ICONERROR | MB_TOPMOST);
            pLive = g_pRealDataClnt;
            g_pRealDataClnt = nullptr;
            delete pLive;
        } else {
            m_nReconnectCount = 12;
            AfterConnected();
        }
    }
    g_pNormalClnt->RequestSysMsg();
    g_NewsIndex.m_bListPending = 1;
    g_pNormalClnt->RequestNewsList(0, 0);
    RefreshNewsViews();
}
