// The intraday chart's keys and mouse: instrument stepping, the minute and tick cursors, the
// day count and tick scale, tick window paging, the divider and tick-window drags, and the
// cursor feedback (panel, tags, cross).
#include "client/charts/RendForm.h"

#include "client/charts/ChartStock.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Returns an index into ColorScheme, not a colour value; FillCursorPanel looks the colour up.
int ChangeColor(double dChange)
{
    return dChange > 0 ? CLR_ABOVE : dChange < 0 ? CLR_BELOW : CLR_EQUAL;
}

std::string LeftTrimmed(const std::string& s)
{
    // Text made only of spaces, or empty text, gives an empty string; npos must not reach substr
    // as a start position.
    const size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

} // namespace

POINT TRendForm::MousePoint() const
{
    // This is the last point the form handled, not the system pointer. The key handlers start from
    // it, so they must store each new position there themselves.
    return m_ptLastMouse;
}

void TRendForm::MovePointer(int x, int y)
{
    // The window system may not move the pointer: the move handler is run with the target
    // point directly, and the synthetic move that may follow is recognised by its position.
    const POINT pt = ClientToScreen(POINT { x, y });
    // SetCursorPos takes screen coordinates, while the ignored point is kept in client coordinates
    // because FormMouseMove compares it with its own X and Y.
    SetCursorPos(pt.x, pt.y);
    m_ptIgnoreMove = { x, y };
}

void TRendForm::HideCursor()
{
    if (m_bCursorMode) {
        EraseCursorCross();
        WatchPage->SetVisible(false);
    }
    m_bCursorMode = 0;
}

void TRendForm::SetCursorMode(bool bOn)
{
    // The cross state is reset only on the change from off to on, so calling this again for each
    // arrow key keeps the record of the cross already drawn. Switching off here erases nothing;
    // HideCursor does that.
    if (bOn && !m_bCursorMode) {
        m_ptCross = {};
        m_iCrossDrawn = 0;
    }
    m_bCursorMode = bOn ? 1 : 0;
}

// ---- Keys ------------------------------------------------------------------------------

void TRendForm::FormKeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    // The grid takes precedence: while it is shown only Escape acts, and closes it.
    const bool bGrid = GridShown();
    switch (Key) {
    case VK_RETURN:
        if (bGrid)
            return;
        // Without VP_ENTER_CURSOR, Enter runs KeckfmClick. With it, Enter switches the cursor on
        // and off.
        if (!(m_Attr.m_uProperty & VP_ENTER_CURSOR)) {
            KeckfmClick(nullptr);
            return;
        }
        if (!m_bCursorMode) {
            const POINT pt = MousePoint();
            m_bCursorMode = 1;
            m_ptCross = {};
            m_iCrossDrawn = 0;
            m_ptLastMouse = pt;
            // The cursor is tracked at once from the last mouse point, so the panel and the cross
            // appear without waiting for a mouse move.
            if (InTickChart()) {
                const TickRecord* pTick = m_Tick.FindTickAtX(pt.x);
                TrackTickCursor(pt.x, pt.y, pTick, false);
            } else {
                BYTE byHistory = 0;
                const TrendPoint* pPoint = m_Trend.FindPointAtX(pt.x, &byHistory);
                TrackTrendCursor(pt.x, pt.y, pPoint, byHistory);
            }
        } else {
            HideCursor();
        }
        return;
    case VK_ESCAPE:
        if (bGrid) {
            CloseGrid();
            return;
        }
        // Escape undoes one level per press: the grid, then the cursor, then the pane itself.
        if (m_bCursorMode) {
            HideCursor();
            return;
        }
        // Posted rather than sent, so this key handler has returned before the page acts on the
        // pane.
        PostMessage(PageWindow(), UM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this));
        return;
    case VK_PRIOR:
    case VK_NEXT:
        if (bGrid || m_bBrowsing)
            return;
        StepInstrument(Key == VK_NEXT);
        return;
    case VK_HOME:
    case VK_END:
        if (bGrid || m_bBrowsing)
            return;
        if (Key == VK_HOME)
            CursorToFirst();
        else
            CursorToLast();
        return;
    case VK_LEFT:
    case VK_RIGHT:
        if (bGrid)
            return;
        if (InTickChart()) {
            // Ctrl is tested first, so Ctrl with Shift moves a whole page. Shift alone moves half
            // a page, and no modifier moves the cursor by one tick.
            if (Shift & ssCtrl)
                Key == VK_LEFT ? PageTicksLeft() : PageTicksRight();
            else if (Shift & ssShift)
                Key == VK_LEFT ? HalfPageTicksLeft() : HalfPageTicksRight();
            else
                TickCursorKey(Key == VK_RIGHT);
        } else {
            TrendCursorKey(Key == VK_RIGHT);
        }
        return;
    case VK_UP:
    case VK_DOWN:
        if (bGrid || (m_bBrowsing && Panel1 && Panel1->Visible()))
            return;
        // In the tick chart Up widens the tick pitch and Down narrows it. In the trend the same
        // keys change the day or the number of days.
        if (InTickChart())
            TickScale(Key == VK_UP);
        else if (Key == VK_UP)
            TrendUp();
        else
            TrendDown();
        return;
    default:
        return;
    }
}

void TRendForm::FormKeyUp(TObject*, WORD& Key, TShiftState)
{
    // A held key repeats FormKeyDown, and with it StepInstrument, many times but is released once,
    // so the closing work of a step is done here.
    if (Key == VK_PRIOR || Key == VK_NEXT)
        EndInstrumentStep();
}

void TRendForm::EndInstrumentStep()
{
    // Ends the state that StepInstrument opened. The main window gets one resubscribe message for
    // the whole run of steps, not one for each instrument passed.
    m_bStepPending = false;
    g_bScrollDragging = 0;
    if (m_Terminal.Main())
        PostMessage(m_Terminal.Main()->Window(), UM_RESUBSCRIBE, 0, 0);
}

// Chooses the next or previous instrument and announces it through Notify. A shared list that
// isn't empty decides first, then the block, and finally the whole market.
void TRendForm::StepInstrument(bool bNext)
{
    // -1 means no fixed first tick, so a scroll position from the old instrument isn't carried
    // over.
    m_Tick.m_iWindowFirst = -1;
    g_bScrollDragging = 1;
    m_bStepPending = true;
    STKPTR next = Stock();
    const std::vector<STKPTR>* pList = m_uSharedStocks ? StockListItems(m_uSharedStocks) : nullptr;
    if (pList && !pList->empty()) {
        const int n = int(pList->size());
        // The position wraps at both ends. With 5 entries, next from 4 gives 5 % 5 = 0, and
        // previous from 0 gives 4 % 5 = 4.
        m_nSharedPos = bNext ? (m_nSharedPos + 1) % n : (m_nSharedPos + n - 1) % n;
        // A negative position can leave a negative remainder, which the clamp turns into 0 before
        // it is used as an index.
        m_nSharedPos = std::clamp(m_nSharedPos, 0, n - 1);
        // The record the page hands on when the pane changes keeps the position too.
        m_Attr.m_List.m_nListPos = m_nSharedPos;
        next = (*pList)[size_t(m_nSharedPos)];
        m_bKeepShared = true;
    } else {
        const STKPTR cur = Stock();
        next = bNext ? NextStockInBlock(WORD(m_Attr.m_uBlockId), cur) : PrevStockInBlock(WORD(m_Attr.m_uBlockId), cur);
        // Getting the same instrument back means the block offers no step, so the market's own
        // order is used instead.
        if (next.m_byMarket == cur.m_byMarket && next.m_wRow == cur.m_wRow)
            if (const TMarketData* pMarket = ChartMarket(&m_Attr))
                next = bNext ? pMarket->NextStock(cur) : pMarket->PrevStock(cur);
    }
    Notify(VN_SHOW, next, int(m_Attr.m_uBlockId), nullptr);
    SetFocus();
}

void TRendForm::TrendCursorKey(bool bRight)
{
    _TickData* pFirst = m_Trend.GetDay(0);
    if (!pFirst)
        return;
    POINT pt = MousePoint();
    // The usable height runs from below the title lines to the price bottom, or to the bottom of
    // the price rectangle while no price bottom is set. A pointer outside it is put near the
    // middle: with 20 and 220 it lands on 121.
    const int iTop = pFirst->GetPriceRect().top + 2 * pFirst->m_iTitle;
    const int iBottom = pFirst->m_iPriceBottom > 0 ? pFirst->m_iPriceBottom : pFirst->GetPriceRect().bottom;
    if (pt.y < iTop || pt.y >= iBottom)
        pt.y = (iTop + iBottom) / 2 + 1;
    int x = pt.x;
    const TrendPoint* pPoint = nullptr;
    // Step until the point's x differs from the pointer's; the ends stop the walk.
    for (int i = 0; i < 2 * TREND_RECORDS * 10; i++) {
        const int iDay = m_Trend.m_iCursorDay, iMinute = m_Trend.m_iCursorMinute;
        pPoint = bRight ? m_Trend.NextPoint(&x) : m_Trend.PrevPoint(&x);
        if (!pPoint || x != pt.x)
            break;
        // A step that leaves both the day and the minute unchanged has reached an end of the data.
        if (m_Trend.m_iCursorDay == iDay && m_Trend.m_iCursorMinute == iMinute)
            break;
    }
    if (!pPoint)
        return;
    SetCursorMode(true);
    MovePointer(pPoint->x, pt.y);
    BYTE byHistory = 0;
    if (_TickData* pDay = m_Trend.GetDay(m_Trend.m_iCursorDay))
        byHistory = pDay->m_byHistory;
    // The move caused by MovePointer is swallowed by FormMouseMove, so the new point is stored
    // here for the next key to start from.
    m_ptLastMouse = { pPoint->x, pt.y };
    TrackTrendCursor(pPoint->x, pt.y, pPoint, byHistory);
}

void TRendForm::TickCursorKey(bool bRight)
{
    // At the edge of the window the window itself moves by one tick first. With first tick 100 and
    // 50 ticks shown, the last is 149, and Right on 149 makes 101 the first.
    const int iFirst = m_Tick.m_iWindowFirst;
    const int iLast = m_Tick.m_iWindowFirst + m_Tick.GetWindowCount() - 1;
    if (!bRight && m_Tick.m_iCursor <= iFirst && iFirst > 0) {
        m_Tick.m_iWindowFirst = iFirst - 1;
        RenderIntradayChart(false);
    } else if (bRight && m_Tick.m_iCursor >= iLast) {
        // When the window already reaches the newest tick, -1 releases the fixed start instead of
        // moving past the data.
        m_Tick.m_iWindowFirst = iLast >= m_Tick.GetTickCount() - 1 ? -1 : iFirst + 1;
        RenderIntradayChart(false);
    }
    int x = 0, y = 0;
    // Read after the render, so the coordinates belong to the window as it is now laid out.
    const TickRecord* pTick = bRight ? m_Tick.NextTick(&x, &y) : m_Tick.PrevTick(&x, &y);
    MovePointer(x, y);
    SetCursorMode(true);
    m_ptLastMouse = { x, y };
    TrackTickCursor(x, y, pTick, true);
}

void TRendForm::PageTicksLeft()
{
    m_Tick.m_iWindowFirst = std::max(m_Tick.m_iWindowFirst - m_Tick.m_iPerScreen, 0);
    RenderIntradayChart(false);
}

void TRendForm::PageTicksRight()
{
    // Paging right stops at the last tick. With first 300, 200 per screen and 450 ticks, 500
    // becomes 449. With no ticks at all the limit would be -1, which the max below turns into 0.
    int s = m_Tick.m_iWindowFirst + m_Tick.m_iPerScreen;
    if (s >= m_Tick.GetTickCount())
        s = m_Tick.GetTickCount() - 1;
    m_Tick.m_iWindowFirst = std::max(s, 0);
    RenderIntradayChart(false);
}

void TRendForm::HalfPageTicksLeft()
{
    m_Tick.m_iWindowFirst = std::max(m_Tick.m_iWindowFirst - m_Tick.m_iPerScreen / 2, 0);
    RenderIntradayChart(false);
}

void TRendForm::HalfPageTicksRight()
{
    int s = m_Tick.m_iWindowFirst + m_Tick.m_iPerScreen / 2;
    if (s >= m_Tick.GetTickCount())
        s = m_Tick.GetTickCount() - 1;
    m_Tick.m_iWindowFirst = std::max(s, 0);
    RenderIntradayChart(false);
}

// Changes the pixels per tick. From 1 up it goes in whole steps until it reaches 5, and below 1 it
// doubles or halves: 0.25, 0.5, 1, 2. Doubling is cut off at 1, so 0.75 goes to 1 and not 1.5.
void TRendForm::TickScale(bool bUp)
{
    float& p = m_Tick.m_fPitch;
    if (bUp) {
        if (p >= 5)
            return;
        p = p >= 1 ? p + 1 : std::min(p * 2, 1.0f);
        // Zooming in shows fewer ticks, so the fixed start is given up. Zooming out keeps it.
        m_Tick.m_iWindowFirst = -1;
    } else {
        if (p > 1) {
            p -= 1;
        } else {
            // Once the window starts at the first tick and holds them all, a smaller pitch would
            // show nothing more.
            const bool bAll = m_Tick.m_iWindowFirst <= 0 && m_Tick.GetWindowCount() >= m_Tick.GetTickCount();
            if (bAll)
                return;
            p /= 2;
        }
    }
    RenderIntradayChart(true);
}

void TRendForm::CursorToFirst()
{
    SetCursorMode(true);
    if (InTickChart()) {
        const TrendPoint* pPts = m_Tick.GetPricePoints();
        if (!pPts || m_Tick.GetWindowCount() < 1 || !m_Tick.GetTicks())
            return;
        // The points count from the window's start, the ticks from the start of the data. Point 0
        // therefore belongs to tick m_iWindowFirst, or to tick 0 while that is -1.
        const int i = std::max(m_Tick.m_iWindowFirst, 0);
        if (!m_Tick.GetTick(i))
            return;
        MovePointer(pPts[0].x, pPts[0].y);
        m_ptLastMouse = { pPts[0].x, pPts[0].y };
        // The cursor first: the price tag reads its tick.
        m_Tick.m_iCursor = i;
        TrackTickCursor(pPts[0].x, pPts[0].y, m_Tick.GetTick(i), true);
    } else {
        // Home stays within the day the cursor is on; it doesn't jump to the oldest day shown.
        _TickData* pDay = m_Trend.GetDay(m_Trend.m_iCursorDay);
        if (!pDay || pDay->GetPointCount() < 1 || !pDay->GetPricePoints())
            return;
        const TrendPoint* pPoint = pDay->GetPricePoints();
        MovePointer(pPoint->x, pPoint->y);
        m_ptLastMouse = { pPoint->x, pPoint->y };
        TrackTrendCursor(pPoint->x, pPoint->y, pPoint, pDay->m_byHistory);
        m_Trend.m_iCursorMinute = 0;
    }
}

void TRendForm::CursorToLast()
{
    SetCursorMode(true);
    if (InTickChart()) {
        const TrendPoint* pPts = m_Tick.GetPricePoints();
        const int n = m_Tick.GetWindowCount();
        if (!pPts || n < 1 || !m_Tick.GetTicks())
            return;
        // With first tick 100 and 50 points, the last point is index 49 and its tick is 149.
        const int i = std::max(m_Tick.m_iWindowFirst, 0) + n - 1;
        if (!m_Tick.GetTick(i))
            return;
        MovePointer(pPts[n - 1].x, pPts[n - 1].y);
        m_ptLastMouse = { pPts[n - 1].x, pPts[n - 1].y };
        m_Tick.m_iCursor = i;
        TrackTickCursor(pPts[n - 1].x, pPts[n - 1].y, m_Tick.GetTick(i), true);
    } else {
        _TickData* pDay = m_Trend.GetDay(m_Trend.m_iCursorDay);
        const int n = pDay ? pDay->GetPointCount() : 0;
        if (n < 1 || !pDay->GetPricePoints())
            return;
        const TrendPoint* pPoint = pDay->GetPricePoints() + n - 1;
        MovePointer(pPoint->x, pPoint->y);
        m_ptLastMouse = { pPoint->x, pPoint->y };
        TrackTrendCursor(pPoint->x, pPoint->y, pPoint, pDay->m_byHistory);
        m_Trend.m_iCursorMinute = pDay->GetCount() - 1;
    }
}

// ---- Mouse -----------------------------------------------------------------------------

void TRendForm::FormMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    MakeActive();
    if (Button == mbLeft) {
        // The divider can be grabbed up to 4 pixels above or below its line. TrackTrendCursor and
        // TrackTickCursor use the same distance for the pointer shape, so the two must change
        // together.
        if (std::abs(Y - m_Trend.GetPriceAreaBottom()) < 5)
            m_Trend.SetSplitDrag(true);
        if (std::abs(Y - m_Tick.m_iPriceBottom) < 5)
            m_Tick.m_bSplitDrag = 1;
    }
    RECT rc {};
    m_Tick.GetLabelRect(&rc);
    if (X > rc.left && X < rc.right && Y > rc.top && Y < rc.bottom) {
        m_Tick.m_bWindowDrag = 1;
        // The starting x of the drag; TrackTickCursor measures the scroll distance from it.
        m_Tick.m_iDragX = X;
    }
}

void TRendForm::FormMouseMove(TObject*, TShiftState, int X, int Y)
{
    // A leave notice is delivered once per request, so the flag avoids asking again on every move
    // while one is pending.
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme { sizeof tme, TME_LEAVE, Handle(), 0 };
        TrackMouseEvent(&tme);
        m_bTracking = 1;
    }
    if (m_ptIgnoreMove.x >= 0) {
        const bool bSame = m_ptIgnoreMove.x == X && m_ptIgnoreMove.y == Y;
        // Cleared on the first move whatever its position, so at most one move is swallowed and a
        // real move to another place still counts.
        m_ptIgnoreMove = { -1, -1 };
        if (bSame)
            return;
    }
    if (GridShown())
        return;
    // Remembered first: a render on the way replays this point, not an older one.
    m_ptLastMouse = { X, Y };
    if (InTickChart()) {
        const TickRecord* pTick = m_Tick.FindTickAtX(X);
        TrackTickCursor(X, Y, pTick, false);
    } else {
        BYTE byHistory = 0;
        const TrendPoint* pPoint = m_Trend.FindPointAtX(X, &byHistory);
        // The cursor's day must be set before tracking, because TrackTrendCursor and
        // FillCursorPanel take the date from m_iCursorDay.
        m_Trend.SetCursorAtX(X);
        TrackTrendCursor(X, Y, pPoint, byHistory);
    }
}

void TRendForm::MoveDividerLine(int y)
{
    // The strips of the old and the new line are painted again.
    auto invalidate = [this](int yy) {
        // The bottom of a RECT is exclusive, so y = 200 repaints rows 199 to 201.
        const RECT rc { m_rcChart.left, yy - 1, m_rcChart.right, yy + 2 };
        InvalidateRect(Handle(), &rc, FALSE);
    };
    // On the first call of a drag there is no old line to repaint.
    if (m_bDragLine)
        invalidate(m_iDragY);
    invalidate(y);
    m_bDragLine = 1;
    m_iDragY = y;
}

// Turns a y position into the text of the value tag: a price above the volume area, a volume
// inside it.
std::string TRendForm::ValueText(int y, bool bTick, bool bFromKeyboard) const
{
    char sz[64] = {};
    const NameTableRow* pRow = ChartNameRow(&m_Attr);
    const _TickData* pFirst = m_Trend.GetDay(0);
    int iVolTop = 0, iVolBottom = 0;
    if (bTick)
        m_Tick.GetVolumeArea(&iVolTop, &iVolBottom);
    else if (pFirst)
        pFirst->GetVolumeArea(&iVolTop, &iVolBottom);
    // A negative top means there is no volume area, so each y is read as a price.
    const bool bPrice = iVolTop < 0 || y < iVolTop;
    if (bPrice) {
        double dPrice = bTick ? m_Tick.YToPrice(y, bFromKeyboard) : m_Trend.YToPrice(y);
        if (dPrice < 0)
            dPrice = 0;
        const DWORD uDecimals = bTick ? m_Tick.m_uDecimals : pFirst ? pFirst->m_uDecimals : 0;
        // Prices are held as scaled numbers: 1234 with a divisor of 100 and 2 decimals reads
        // 12.34. A divisor of 0 counts as 1.
        const double dDivisor = bTick ? double(m_Tick.m_uDivisor ? m_Tick.m_uDivisor : 1)
                                      : double(pFirst && pFirst->m_uDivisor ? pFirst->m_uDivisor : 1);
        // A tick price taken for the keyboard cursor is used without the price unit; other prices
        // are multiplied by it.
        const double dUnit = bTick && bFromKeyboard ? 1.0 : double(CalcPriceUnit(&m_Attr));
        char szFormat[16];
        // Builds the format at run time, "%6.2f" for 2 decimals. The limit of 9 keeps the
        // precision to one digit.
        std::snprintf(szFormat, sizeof szFormat, "%%6.%df", int(std::min<DWORD>(uDecimals, 9)));
        std::snprintf(sz, sizeof sz, szFormat, dPrice * dUnit / dDivisor);
    } else {
        double dVolume = bTick ? m_Tick.YToVolume(y) : m_Trend.YToVolume(y);
        const int iKind = ChartMarketKind(&m_Attr);
        // For these kinds the trend's volume is shown in hundreds, so 12300 reads 123. Tick
        // volumes are left as they are.
        if (!bTick && (iKind == 1 || iKind == 4 || IsIndexClass(&m_Attr)))
            dVolume /= 100;
        // A negative volume leaves the text empty.
        if (dVolume >= 0)
            std::snprintf(sz, sizeof sz, "%d", int(dVolume));
    }
    (void)pRow;
    // The width of 6 pads short prices with spaces: 9.5 is formatted as "  9.50" and returned as
    // "9.50".
    return LeftTrimmed(sz);
}

// Updates everything that follows the pointer in the trend: the panel, the value and time tags,
// and the pointer shape. The mouse, the arrow keys, Home and End, and Enter all come through here.
// A null point is allowed and leaves the time empty.
void TRendForm::TrackTrendCursor(int x, int y, const TrendPoint* pPoint, BYTE byHistory)
{
    if (m_bCursorMode) {
        WatchPage->SetVisible(true);
        FillCursorPanel(x, pPoint, nullptr, 1, byHistory);
    } else {
        WatchPage->SetVisible(false);
    }
    RECT rc {};
    m_Trend.GetPlotRect(&rc);
    if (m_Trend.GetDayCount() > 0 && x > rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom) {
        const std::string sValue = ValueText(y, false, false);
        char szTime[32] = {};
        if (pPoint) {
            const _TickData* pDay = m_Trend.GetDay(m_Trend.m_iCursorDay);
            const PackedDateTime tDay = pDay ? pDay->m_tDate : 0;
            // A trend point carries only hour and minute, so the date is taken from the cursor's
            // day. The parts are read back after the conversion because a shift across midnight
            // changes the date too.
            PackedDateTime t = PackDateTime(DateTimeYear(tDay), DateTimeMonth(tDay), DateTimeDay(tDay),
                                            unsigned(pPoint->iHour), unsigned(pPoint->iMinute));
            g_TimeZoneTable.ConvertTime(m_Attr.m_Stock.m_byMarket, ChartClass(&m_Attr), &t);
            std::snprintf(szTime, sizeof szTime, "%02u/%02u %02u:%02u", DateTimeMonth(t), DateTimeDay(t),
                          DateTimeHour(t), DateTimeMinute(t));
        }
        const int iAxisTop = m_rcChart.bottom - m_Trend.m_iStrip;
        if (m_bCursorMode)
            DrawCursorCross(x, y, sValue.c_str(), szTime, m_rcChart.right, iAxisTop);
        else
            DrawAxisTags(x, y, sValue.c_str(), szTime, m_rcChart.right, iAxisTop);
    }
    const int iDivider = m_Trend.GetPriceAreaBottom();
    // During a drag the divider shape stays even if the pointer is no longer near the line, and
    // the line follows each move.
    if (std::abs(y - iDivider) < 5 || m_Trend.IsSplitDrag()) {
        m_iCursorIndex = 1;
        if (m_Trend.IsSplitDrag())
            MoveDividerLine(y);
    } else {
        m_iCursorIndex = 0;
    }
}

// The tick counterpart of TrackTrendCursor, which also scrolls the window while the label strip is
// dragged. The keyboard flag goes on to ValueText, which then reads the price differently.
void TRendForm::TrackTickCursor(int x, int y, const TickRecord* pTick, bool bFromKeyboard)
{
    if (m_bCursorMode) {
        WatchPage->SetVisible(true);
        FillCursorPanel(x, nullptr, pTick, 0, 0);
    } else {
        WatchPage->SetVisible(false);
    }
    RECT rc {};
    m_Tick.GetPlotRect(&rc);
    if (x > rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom) {
        const std::string sValue = ValueText(y, true, bFromKeyboard);
        char szTime[32] = {};
        if (pTick) {
            PackedDateTime t = pTick->m_tTime;
            g_TimeZoneTable.ConvertTime(m_Attr.m_Stock.m_byMarket, ChartClass(&m_Attr), &t);
            std::snprintf(szTime, sizeof szTime, "%02u/%02u %02u:%02u", DateTimeMonth(t), DateTimeDay(t),
                          DateTimeHour(t), DateTimeMinute(t));
        }
        const int iAxisTop = m_rcChart.bottom - m_Tick.m_iStrip;
        if (m_bCursorMode)
            DrawCursorCross(x, y, sValue.c_str(), szTime, m_rcChart.right, iAxisTop);
        else
            DrawAxisTags(x, y, sValue.c_str(), szTime, m_rcChart.right, iAxisTop);
    }
    if (std::abs(y - m_Tick.m_iPriceBottom) < 5 || m_Tick.m_bSplitDrag) {
        m_iCursorIndex = 1;
        if (m_Tick.m_bSplitDrag)
            MoveDividerLine(y);
    } else {
        m_iCursorIndex = 0;
    }
    RECT rcAxis {};
    m_Tick.GetLabelRect(&rcAxis);
    const bool bInAxis = x > rcAxis.left && x < rcAxis.right && y > rcAxis.top && y < rcAxis.bottom;
    // Checked after the divider, so over the label strip, or during a window drag, shape 2
    // replaces the one chosen above.
    if (bInAxis || m_Tick.m_bWindowDrag) {
        m_iCursorIndex = 2;
        if (m_Tick.m_bWindowDrag && m_Tick.m_fPitch > 0) {
            // Dragging left moves to later ticks: 30 pixels at a pitch of 2 gives 15. The cast
            // drops fractions, and m_iDragX moves only with a real step, so at a pitch of 5 two
            // moves of 3 pixels add up to one tick.
            const int iStep = int((m_Tick.m_iDragX - x) / m_Tick.m_fPitch);
            if (iStep != 0) {
                int s = m_Tick.m_iWindowFirst + iStep;
                if (s < 0)
                    s = 0;
                // The inner max keeps the start at 0 when there are no ticks.
                s = std::min(s, std::max(m_Tick.GetTickCount() - 1, 0));
                m_Tick.m_iWindowFirst = s;
                // Both values are set before the render. The render replays the last mouse point,
                // and with the start already at x that replay gives a step of 0 instead of
                // scrolling again.
                m_Tick.m_iDragX = x;
                RenderIntradayChart(false);
            }
        }
    }
}

void TRendForm::FormMouseUp(TObject*, TMouseButton, TShiftState, int, int Y)
{
    // Gives the price area's share of the plot height, held between 0.1 and 0.9 so neither part
    // disappears. In a plot from 100 to 500, y = 400 gives 0.75. A plot without height gives 0,
    // which becomes 0.1.
    auto share = [](int y, const RECT& rc) {
        float f = rc.bottom > rc.top ? float(y - rc.top) / float(rc.bottom - rc.top) : 0.0f;
        if (!(f >= 0.1f))
            f = 0.1f;
        if (f > 0.9f)
            f = 0.9f;
        return f;
    };
    // A press may set the drag flag of the chart that isn't shown, so the flag counts only
    // together with the visible chart.
    const bool bEnd = (InTrend() && m_Trend.IsSplitDrag()) || (InTickChart() && m_Tick.m_bSplitDrag);
    if (bEnd) {
        RECT rc {};
        if (InTrend()) {
            m_Trend.GetPlotRect(&rc);
            m_Trend.SetPriceRatio(share(Y, rc));
        } else {
            m_Tick.GetPlotRect(&rc);
            m_Tick.m_fPriceRatio = share(Y, rc);
        }
        // The flags are cleared before the render, which replays the last mouse point; with a flag
        // still set, tracking would start the divider line again.
        m_Trend.SetSplitDrag(false);
        m_Tick.m_bSplitDrag = 0;
        // Remembered before the reset, because the render needs to know whether a line was drawn.
        const bool bLine = m_bDragLine != 0;
        m_bDragLine = 0;
        m_iDragY = 0;
        RenderIntradayChart(bLine);
    }
    // Done for every release, so a window drag, or a flag on the hidden chart, ends here as well.
    m_Trend.SetSplitDrag(false);
    m_Tick.m_bSplitDrag = 0;
    m_Tick.m_bWindowDrag = 0;
    m_Tick.m_iDragX = 0;
}

void TRendForm::FormDblClick(TObject*)
{
    if (GridShown())
        return;
    if (m_bCursorMode) {
        HideCursor();
    } else {
        // This sets only the mode; the panel and the cross come with the next tracked move.
        SetCursorMode(true);
    }
}

// ---- Cursor panel ----------------------------------------------------------------------

void TRendForm::FillCursorPanel(int x, const TrendPoint* pPoint, const TickRecord* pTick, int iLayout, BYTE byHistory)
{
    TLabel** L = m_apLabels;
    const NameTableRow* pRow = ChartNameRow(&m_Attr);
    const RealDataRecord* pReal = ChartRealData(&m_Attr);
    const int iKind = ChartMarketKind(&m_Attr);
    // A missing name row or a zero divisor or unit becomes 1, so the divisions below are always
    // defined.
    const double dDivisor = pRow && pRow->m_uPriceDivisor ? double(pRow->m_uPriceDivisor) : 1.0;
    const double dUnit = pRow && pRow->m_uVolumeUnit ? double(pRow->m_uVolumeUnit) : 1.0;
    const DWORD uPrev = pReal ? pReal->m_uPrevClose : 0;
    char szFormat[16];
    std::snprintf(szFormat, sizeof szFormat, "%%-8.%df", pRow ? int(std::min<BYTE>(pRow->m_byDecimals, 9)) : 2);
    L[11]->SetCaption(GBK("均价"));
    L[13]->SetCaption(GBK(iKind == 1 || iKind == 6 ? "金额" : "持仓"));
    auto color = [](TLabel* p, int iEntry) { p->Font()->SetColor(ColorScheme[iEntry]); };
    // The base colours are set on each call, because the price, change and average labels are
    // recoloured below according to their values.
    for (int i = 0; i < 17; i++)
        color(L[i], i >= 9 && i <= 10 ? CLR_VOLUME : i >= 13 ? CLR_VOLUME : CLR_PANEL_CAPTION);
    // Rows: 0 date, 1/2 time, 3/4 price, 5/6 change, 7/8 percent, 9/10 volume, 11/12 average,
    // 13/14 amount or open interest.
    const bool bHave = pPoint || pTick;
    // The change is measured against the one previous close in the quote record, which doesn't
    // belong to a past day, so the trend hides the change and percent rows there.
    const bool bHideChange = iLayout == 1 && byHistory;
    L[5]->SetVisible(!bHideChange);
    L[6]->SetVisible(!bHideChange);
    L[7]->SetVisible(!bHideChange);
    L[8]->SetVisible(!bHideChange);
    // The second row of positions is the first moved up by 58, which closes the gap left by the
    // four hidden labels.
    const int aTops[2][6] = { { 132, 145, 161, 174, 190, 203 }, { 74, 87, 103, 116, 132, 145 } };
    const int* pTops = aTops[bHideChange ? 1 : 0];
    for (int i = 0; i < 6; i++)
        L[9 + i]->SetTop(pTops[i]);
    if (!bHave) {
        L[0]->SetCaption("");
        L[2]->SetCaption("");
        for (int i : { 4, 6, 8, 10, 12, 14 })
            L[i]->SetCaption("------");
    } else {
        PackedDateTime t;
        DWORD uPrice;
        double dVolume;
        if (pPoint) {
            const _TickData* pDay = m_Trend.GetDay(m_Trend.m_iCursorDay);
            const PackedDateTime tDay = pDay ? pDay->m_tDate : 0;
            t = PackDateTime(DateTimeYear(tDay), DateTimeMonth(tDay), DateTimeDay(tDay), unsigned(pPoint->iHour),
                             unsigned(pPoint->iMinute));
            uPrice = pPoint->uPrice;
            dVolume = pPoint->fVolume;
        } else {
            t = pTick->m_tTime;
            uPrice = pTick->m_uPrice;
            dVolume = pTick->m_fVolume;
        }
        // Converted before the date and the time are written, so both labels show the same
        // converted moment.
        g_TimeZoneTable.ConvertTime(m_Attr.m_Stock.m_byMarket, ChartClass(&m_Attr), &t);
        char sz[64];
        std::snprintf(sz, sizeof sz, "%u%02u%02u", DateTimeYear(t), DateTimeMonth(t), DateTimeDay(t));
        L[0]->SetCaption(sz);
        std::snprintf(sz, sizeof sz, "%02u:%02u", DateTimeHour(t), DateTimeMinute(t));
        L[2]->SetCaption(sz);
        std::snprintf(sz, sizeof sz, szFormat, uPrice / dDivisor);
        L[4]->SetCaption(sz);
        color(L[4], bHideChange ? CLR_EQUAL : UpDownColorIndex(uPrice, uPrev));
        // Subtracted as doubles, since unsigned numbers would wrap on a fall. A price of 990
        // against 1000 with a divisor of 100 gives -0.10, and the percentage below gives -1.00%.
        const double dChange = (double(uPrice) - double(uPrev)) / dDivisor;
        std::snprintf(sz, sizeof sz, szFormat, dChange);
        L[6]->SetCaption(sz);
        color(L[6], ChangeColor(dChange));
        std::snprintf(sz, sizeof sz, "%+.2f%%", uPrev ? (double(uPrice) - double(uPrev)) * 100.0 / uPrev : 0.0);
        L[8]->SetCaption(sz);
        color(L[8], ChangeColor(dChange));
        std::snprintf(sz, sizeof sz, "%-.0f", dVolume / dUnit);
        L[10]->SetCaption(sz);
        // A negative tick average is raised to 0 before the cast, which would otherwise turn it
        // into a huge unsigned number.
        const DWORD uAvg = pPoint ? m_Trend.GetAvgPriceAtX(x) : DWORD(std::max(m_Tick.GetAvgAtX(x), 0));
        std::snprintf(sz, sizeof sz, szFormat, uAvg / dDivisor);
        L[12]->SetCaption(sz);
        color(L[12], bHideChange ? CLR_EQUAL : UpDownColorIndex(uAvg, uPrev));
        if (pPoint) {
            if (iKind == 4)
                std::snprintf(sz, sizeof sz, "0");
            else if (iKind == 1 || iKind == 3 || iKind == 6)
                std::snprintf(sz, sizeof sz, "%-.0f", dVolume / dUnit * (uPrice / dDivisor) * 100);
            else
                std::snprintf(sz, sizeof sz, "%-.0f", double(pPoint->fAmount));
        } else {
            // A tick has no figure to show here for these kinds, so the label gets dashes.
            if (iKind == 1 || iKind == 3 || iKind == 4 || iKind == 6)
                std::snprintf(sz, sizeof sz, "------");
            else
                std::snprintf(sz, sizeof sz, "%-.0f", double(pTick->m_fAmount));
        }
        L[14]->SetCaption(sz);
    }
    // The height follows the last row, so the panel becomes shorter when the rows have moved up.
    WatchPage->SetHeight(L[14]->Top() + L[14]->Height() + 2);
}
