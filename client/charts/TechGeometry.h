// Rules of the K-line chart's painting that need no window: the value range margins, the
// mapping between values and rows, slot positions, and the small text and font helpers the
// painters share.
#pragma once

#include "client/charts/TechModel.h"
#include "dio/UtilData.h"
#include "include/systoolh.h"
#include "mqindex/mqindexpaint.h"
#include "platform/gdi/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The top and bottom shares of a main pane h pixels high (plot bottom - pane top): 2 % and
// 3 % (reversed 3 % and 2 %), each at least its pixel minimum (7 and 14, reversed 14 and 7);
// both 0 when together they take the whole height.
void ChartMargins(int h, bool bReversed, double* pdTop, double* pdBottom);
// Widens a range by the shares: r = (max - min) / (1 - t - b), max += t r, min -= b r;
// a range the margins would take past the limits of a double stays as it is.
void WidenRange(double dTop, double dBottom, double* pdMin, double* pdMax);
// The value at row y of a pane (top T, bottom B; the scale starts 17 px below T).
double PaneValueAtY(int y, int T, int B, double dMin, double dMax, bool bReversed);
// One pane as the chart shows it: the plot rectangle (pane top to 3 px above its bottom,
// between the axis columns) and the value range of its curves, figures and hit tests.
struct TechPaneLayout {
    RECT rcPlot;
    double dMin;
    double dMax;
    bool bReversed;
    bool bRanged; // a sub-pane whose indicator found no range shows nothing

    double Scale() const { return ValueScale(&rcPlot, dMin, dMax); }
    int Row(double dValue) const { return ValueRow(bReversed, &rcPlot, dValue, dMin, Scale()); }
};

// A date label of the time axis: the left column of its text, the slot it names and whether
// it carries the larger unit (the year of day periods, the month of intraday ones).
struct TechTimeTick {
    int x;
    int iSlot;
    bool bMajor;
    std::string sText;
};

// A piece of a pane's title strip: a text written at (x, y) in a colour.
struct TechTitleRun {
    int x;
    int y;
    COLORREF cr;
    std::string sText;
};

// A pane's title strip: its rectangle (filled before the text) and the texts in it.
struct TechTitleStrip {
    RECT rc;
    std::vector<TechTitleRun> aRuns;
};

// The K-line chart's geometry, rebuilt whenever the data, zoom, scroll, size, panes or axis
// change; painters, figures, the cross-hair and the mouse and keys all read it.
struct TechLayout {
    int nLeft;   // plot columns nLeft .. nRight - 1 (the chart less the value axis)
    int nRight;
    int nTop;    // rows between the caption and the time axis strip
    int nBottom;
    uint32_t uTimes;   // slots of the time axis
    uint32_t uFirst;   // first visible slot
    uint32_t uVisible; // visible slots (the last ones may be past the time axis)
    double dWidth;     // bar width and gap of the zoom level
    double dGap;
    int nPanes;
    TechPaneLayout aPanes[kMaxPanes];
    std::vector<TechTimeTick> aTicks;
    // The title strips of the panes; their texts show the values at the cursor bar, so the
    // cursor's moves lay them out again too.
    TechTitleStrip aTitles[kMaxPanes];

    double Pitch() const { return dWidth + dGap; }
    // Centre column of slot i.
    int CentreX(int iSlot) const { return nLeft + SlotCentre(dWidth, dGap, iSlot - static_cast<double>(uFirst)); }
    // The slot under column x; -1 off the plot columns or past the last slot.
    int SlotAtX(int x) const
    {
        if (x < nLeft || x >= nRight || !(Pitch() > 0))
            return -1;
        const int64_t i = uFirst + static_cast<int64_t>((x - nLeft) / Pitch());
        return i >= uTimes ? -1 : static_cast<int>(i);
    }
};

// Day, week, month, quarter and any-days periods.
inline bool DayBased(int iCycle) { return iCycle >= CYC_DAY && iCycle <= CYC_NDAY; }

// Draws a text at (x, y) in the context's current font and colour.
void TextAt(HDC hdc, int x, int y, const char* szText);
// Whether a colour counts as a dark background (luma at most 127).
inline bool IsDarkColor(COLORREF cr)
{
    return 0.299 * (cr & 0xFF) + 0.587 * ((cr >> 8) & 0xFF) + 0.114 * ((cr >> 16) & 0xFF) <= 127;
}

// An amount as the numbers panel writes it: with 万亿, 亿 or 万 from 10^12, 10^8, 10^4 down,
// else "%8.2f".
void AmountText(char* sz, size_t n, double a);
// The date stepped back over Saturday and Sunday; a date DecDay cannot step stays as it is.
PackedDateTime LastWeekday(PackedDateTime tDate);
