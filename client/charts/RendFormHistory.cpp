// The intraday chart's earlier days: loading one day from the trend cache (asking the quote
// service when it is missing), the chain of loads after an instrument change, the history
// menu and the date picker, the Up and Down keys in the trend, an arrived day, and the data
// refresh that throws the instrument's cache away.
#include "client/charts/RendForm.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/ChartStock.h"
#include "client/charts/DatePickerDlg.h"
#include "client/shell/Terminal.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/UserRights.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Fills one day from LoadTrend and returns its record count, or -1. A day that LoadTrend can't
// deliver gets count -1, which RunDayChain and OnTrendDay read as still waiting. A null day or a
// failed allocation also returns -1, but leaves the count as it was.
int TRendForm::LoadHistoryDay(_TickData* pDay, DWORD uRequestId)
{
    if (!pDay)
        return -1;
    auto* pPoints = static_cast<TrendDayPoint*>(EMemAlloc(sizeof(TrendDayPoint) * TREND_RECORDS));
    if (!pPoints) {
        ReportLater(GBK("内存不足，无法显示更多历史回忆。  "), GBK("提示"));
        return -1;
    }
    std::memset(pPoints, 0, sizeof(TrendDayPoint) * TREND_RECORDS);
    int iCount = 0;
    const bool bFound = LoadTrend(Stock(), pDay->m_tDate, pPoints, &iCount, uRequestId);
    // The count is forced into 0 to TREND_RECORDS because the loop below indexes pPoints with it,
    // and that buffer holds exactly TREND_RECORDS entries.
    const int iResult = bFound ? std::clamp(iCount, 0, TREND_RECORDS) : -1;
    if (iResult >= 0) {
        // One spare element keeps data() pointing at real storage even when the day has 0 records.
        std::vector<TrendRecord> records(size_t(iResult) + 1);
        for (int i = 0; i < iResult; i++) {
            records[size_t(i)] = {};
            records[size_t(i)].m_uPrice = pPoints[i].m_uPrice;
            records[size_t(i)].m_fVolume = pPoints[i].m_fVolume;
            records[size_t(i)].m_fAmount = pPoints[i].m_fAmount;
        }
        // The date and the history flag are held across the load and put back, so the day keeps
        // the identity its caller gave it whatever the load writes there.
        const PackedDateTime tDate = pDay->m_tDate;
        const BYTE byHistory = pDay->m_byHistory;
        pDay->LoadHistoryRecords(records.data(), iResult, &m_Attr);
        pDay->m_tDate = tDate;
        pDay->m_byHistory = byHistory;
    }
    // Set after the load, so -1 is stored for a missing day too. Callers test this count, not just
    // the return value.
    pDay->SetCount(iResult);
    EMemFree(pPoints);
    return iResult;
}

// Passes the live records of the trend agent to the trend. HistoryRecallDays, ShowDate and
// TrendDown set the day's date and clear its history flag before they come here.
void TRendForm::FeedToday(_TickData*)
{
    const TrendRecord* pRecords = nullptr;
    const int n = int(AgentItems(m_nTrendAgent, &pRecords));
    m_Trend.LoadToday(pRecords, n, &m_Attr);
}

// Reloads the days from the newest, at index N - 1, to the oldest, at index 0. A history day is
// loaded only if its newer neighbour has a count of 0 or more. With three days, if day 1 is
// missing it gets -1, and day 0 is then marked -1 without being asked for; OnTrendDay resumes the
// chain when day 1 arrives.
void TRendForm::RunDayChain()
{
    const int N = m_Trend.GetDayCount();
    if (N == 0)
        return;
    if (N == 1) {
        _TickData* pDay = m_Trend.GetDay(0);
        if (pDay->m_byHistory) {
            pDay->SetCount(0);
            if (pDay->GetRecords())
                LoadHistoryDay(pDay, RequestId());
        } else {
            FeedToday(pDay);
        }
        return;
    }
    FeedToday(m_Trend.GetDay(N - 1));
    bool bNewerLoaded = true;
    for (int d = N - 2; d >= 0; d--) {
        _TickData* pDay = m_Trend.GetDay(d);
        const bool bBuffer = pDay->GetRecords() != nullptr;
        // -1 marks a day with a buffer as waiting. A day without one gets 0, so it counts as done
        // and doesn't hold up the older days.
        pDay->SetCount(bBuffer ? -1 : 0);
        if (bBuffer && bNewerLoaded)
            LoadHistoryDay(pDay, RequestId());
        bNewerLoaded = pDay->GetCount() >= 0;
    }
}

void TRendForm::OnTrendDay(PackedDateTime tDate)
{
    // Handles the arrival of one day: it reloads that day, then continues the chain towards the
    // older days that still wait. A date that is not on the chart is ignored, since the days may
    // have changed after the request.
    const int N = m_Trend.GetDayCount();
    int iFound = -1;
    for (int d = 0; d < N && iFound < 0; d++)
        if (DateTimeDate(m_Trend.GetDay(d)->m_tDate) == DateTimeDate(tDate))
            iFound = d;
    if (iFound < 0)
        return;
    _TickData* pDay = m_Trend.GetDay(iFound);
    pDay->SetCount(0);
    // The request id is 0 here, unlike in the other loads. If the day still can't be read its
    // count goes back to 0 instead of -1, so it no longer counts as waiting and the older days can
    // go on.
    if (pDay->GetRecords() && LoadHistoryDay(pDay, 0) < 0)
        pDay->SetCount(0);
    for (int d = iFound - 1; d >= 0; d--) {
        _TickData* pOlder = m_Trend.GetDay(d);
        // Only days that wait with a buffer are loaded; finished ones are passed over. The first
        // miss ends the loop, which leaves the remaining older days at -1 for the next arrival.
        if (pOlder->GetCount() != -1 || !pOlder->GetRecords())
            continue;
        if (LoadHistoryDay(pOlder, RequestId()) < 0)
            break;
    }
    RenderIntradayChart(false);
}

void TRendForm::StepDayBack(_TickData* pDay)
{
    // Only the date changes. The records still belong to the old day until the caller reloads
    // them, as TrendUp does.
    pDay->m_tDate = DateTimeDate(TradingDayBefore(pDay->m_tDate));
}

void TRendForm::HistoryRecall(TObject* Sender)
{
    if (m_Attr.m_uFlags != 0 || !Sender)
        return;
    const int iTag = static_cast<TComponent*>(Sender)->Tag;
    if (iTag == 10) {
        TDatePickerDlg dlg(this);
        int iResult;
        {
            // The inner block ends the modal flag as soon as the box closes, before the result is
            // acted on.
            CModalFlag modal(1);
            iResult = dlg.ShowModal();
        }
        // The pane may have been closed while the box was open.
        if (iResult == 1 && !m_bClosed) {
            const SYSTEMTIME d = dlg.MonthCalendar1->Date();
            ShowDate(PackDateTime(d.wYear, d.wMonth, d.wDay));
        }
        return;
    }
    HistoryRecallDays(iTag);
}

void TRendForm::HistoryRecallDays(int iTag)
{
    if (iTag < 0 || iTag > 9)
        return;
    // The tag is one less than the number of days wanted: tag 0 asks for one day, tag 9 for ten.
    const int t = iTag + 1;
    const int n = m_Trend.GetDayCount();
    const PackedDateTime tToday = TradingToday();
    // The one day shown becomes today's; false when it already is.
    auto toToday = [&]() {
        _TickData* pDay = m_Trend.GetDay(0);
        if (DateTimeDate(pDay->m_tDate) == tToday && !pDay->m_byHistory)
            return false;
        pDay->m_tDate = tToday;
        pDay->m_byHistory = 0;
        FeedToday(pDay);
        return true;
    };
    if (t == 1 && n == 1) {
        if (!toToday())
            return;
        RenderIntradayChart(false);
        return;
    }
    if (n == 0 || (t == n && n > 1))
        return;
    // Fewer days need no loading: the oldest are dropped and the newest stay.
    if (t < n) {
        while (m_Trend.GetDayCount() > t)
            m_Trend.DropOldestDay();
        RenderIntradayChart(false);
        return;
    }
    // A single past day is turned into today first, because the added days are dated backwards
    // from the newest one.
    if (n == 1 && m_Trend.GetDay(0)->m_byHistory)
        toToday();
    const int iBefore = m_Trend.GetDayCount();
    while (m_Trend.GetDayCount() < t)
        if (!m_Trend.AddHistoryDay(nullptr, 0, &m_Attr))
            break;
    // AddHistoryDay may stop early, so the days really added are counted. They stand at the front:
    // going from 1 day to 4 gives iAdded 3, and indexes 2, 1 and 0 are dated in that order, each
    // from the neighbour at d + 1.
    const int iAdded = m_Trend.GetDayCount() - iBefore;
    if (iAdded == 0)
        return;
    // Dates from the newest new day to the oldest; each loads when its newer neighbour did.
    for (int d = iAdded - 1; d >= 0; d--) {
        _TickData* pDay = m_Trend.GetDay(d);
        _TickData* pNewer = m_Trend.GetDay(d + 1);
        pDay->m_tDate = DateTimeDate(TradingDayBefore(pNewer->m_tDate));
        pDay->m_byHistory = 1;
        const bool bBuffer = pDay->GetRecords() != nullptr;
        pDay->SetCount(bBuffer ? -1 : 0);
        // The newest day is ready when it is live, whatever its count. Any other neighbour must
        // have a count of 0 or more.
        const bool bNewerReady = d + 1 == m_Trend.GetDayCount() - 1 ? !pNewer->m_byHistory || pNewer->GetCount() >= 0
                                                                    : pNewer->GetCount() >= 0;
        if (bBuffer && bNewerReady)
            LoadHistoryDay(pDay, RequestId());
    }
    RenderIntradayChart(false);
}

void TRendForm::ShowDate(uint32_t uDate)
{
    const PackedDateTime tToday = TradingToday();
    // The picked date goes through LastTradingDay and is then capped at today, so a future date
    // shows today.
    PackedDateTime tWanted = DateTimeDate(LastTradingDay(DateTimeDate(uDate)));
    if (tWanted > tToday)
        tWanted = tToday;
    if (m_Trend.GetDayCount() == 0) {
        // With no day on the chart, an empty today is loaded so that GetDay(0) below has a day to
        // return.
        if (!m_Trend.LoadToday(nullptr, 0, &m_Attr)) {
            MessageBox(Handle(), GBK("内存不足，图形无法显示。"), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
            return;
        }
    }
    // Days dropped here change the picture even when the day kept is the one wanted.
    const bool bDropped = m_Trend.GetDayCount() > 1;
    m_Trend.KeepLastDay();
    _TickData* pDay = m_Trend.GetDay(0);
    // The date alone isn't enough: the history flag must also agree with it, or the day would keep
    // records from the wrong source.
    if (DateTimeDate(pDay->m_tDate) == tWanted && (pDay->m_byHistory != 0) == (tWanted != tToday)) {
        if (bDropped)
            RenderIntradayChart(false);
        return;
    }
    pDay->m_tDate = tWanted;
    pDay->m_byHistory = tWanted != tToday ? 1 : 0;
    if (!pDay->m_byHistory) {
        FeedToday(pDay);
    } else {
        pDay->SetCount(0);
        if (pDay->GetRecords())
            LoadHistoryDay(pDay, RequestId());
    }
    RenderIntradayChart(false);
}

void TRendForm::TrendUp()
{
    // Up steps a single past day further back, or takes the oldest day off a chart of several. A
    // single live day is left alone.
    const int n = m_Trend.GetDayCount();
    if (n == 1 && m_Trend.GetDay(0)->m_byHistory) {
        _TickData* pDay = m_Trend.GetDay(0);
        StepDayBack(pDay);
        pDay->SetCount(0);
        if (pDay->GetRecords())
            LoadHistoryDay(pDay, RequestId());
        RenderIntradayChart(false);
    } else if (n >= 2) {
        m_Trend.DropOldestDay();
        RenderIntradayChart(false);
    }
}

void TRendForm::TrendDown()
{
    // Down moves a single past day forward until it becomes the live today. Otherwise it adds one
    // older day, up to ten in all.
    const int n = m_Trend.GetDayCount();
    const PackedDateTime tToday = TradingToday();
    if (n == 1 && m_Trend.GetDay(0)->m_byHistory) {
        _TickData* pDay = m_Trend.GetDay(0);
        PackedDateTime tNext = DateTimeDate(TradingDayAfter(pDay->m_tDate));
        if (tNext > tToday)
            tNext = tToday;
        pDay->m_tDate = tNext;
        pDay->m_byHistory = tNext != tToday ? 1 : 0;
        if (pDay->m_byHistory) {
            pDay->SetCount(0);
            if (pDay->GetRecords())
                LoadHistoryDay(pDay, RequestId());
        } else {
            FeedToday(pDay);
        }
        RenderIntradayChart(false);
        return;
    }
    if (n >= 10 || n == 0)
        return;
    if (!m_Trend.AddHistoryDay(nullptr, 0, &m_Attr))
        return;
    _TickData* pDay = m_Trend.GetDay(0);
    _TickData* pNext = m_Trend.GetDay(1);
    pDay->m_tDate = DateTimeDate(TradingDayBefore(pNext->m_tDate));
    pDay->m_byHistory = 1;
    const bool bBuffer = pDay->GetRecords() != nullptr;
    pDay->SetCount(bBuffer ? -1 : 0);
    // With two days the newer one is the live day, which needs no history load. With more, the
    // neighbour must be loaded first, as in RunDayChain.
    if (bBuffer && (m_Trend.GetDayCount() == 2 || pNext->GetCount() >= 0))
        LoadHistoryDay(pDay, RequestId());
    RenderIntradayChart(false);
}

void TRendForm::RefreshData()
{
    // These statics are shared by all panes, so a second refresh of the same instrument within
    // 2000 ms is dropped even if it comes from another pane. A different instrument passes at
    // once.
    static STKPTR s_last(255, 0, 0xFFFF);
    static DWORD s_uTick = 0;
    static bool s_bAny = false;
    const STKPTR stock = Stock();
    const DWORD uNow = GetTickCount();
    if (s_bAny && stock.m_byMarket == s_last.m_byMarket && stock.m_wRow == s_last.m_wRow &&
        !IsTimeElapsed(s_uTick, uNow, 2000))
        return;
    s_last = stock;
    // The time is stored before the checks below, so an attempt that ends there also starts the
    // 2000 ms wait.
    s_uTick = uNow;
    s_bAny = true;
    const NameTableRow* pRow = ChartNameRow(&m_Attr);
    const TMarketData* pMarket = ChartMarket(&m_Attr);
    if (!(ConnectionState() & 1) || !pRow || !pMarket)
        return;
    // The extra zero byte ends the string even when the code fills its whole field.
    char szCode[sizeof pRow->m_szCode + 1] = {};
    std::memcpy(szCode, pRow->m_szCode, sizeof pRow->m_szCode);
    static const std::pair<const char*, const char*> s_aFiles[4] = {
        { "tick", ".tik" }, { "trend", ".trn" }, { "tick", ".trd" }, { "tick", ".nnt" } };
    // The files go before RunDayChain reloads the days; in the other order the old cache could be
    // read again.
    for (const auto& [szFolder, szSuffix] : s_aFiles) {
        char szPath[MAX_PATH_LEN];
        if (StockFilePath(szPath, pMarket->m_sInfo, szFolder, szCode, szSuffix))
            DeleteFile(szPath);
    }
    m_Tick.m_iWindowFirst = -1;
    SubscribeViewData(1);
    RunDayChain();
    RenderIntradayChart(true);
}
