// Painting of the K-line chart: the value range margins and the slot geometry, the pane
// count change, pixels of the back buffer (frame, title, time labels, marks, progress), the
// cross-hair labels on light and dark backgrounds, presenting without touching the back
// buffer, the information-mark and ex-rights tips, the numbers panel and the data list; the
// time labels and title strips of the layout, which the painting draws and the mouse reads.
#include "client/charts/ChartAgent.h"
#include "client/charts/TechGeometry.h"
#include "client/shell/MFrame.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/ViewServices.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"

#include "TechFixture.h"
#include "TechRepaint.h"
#include "support/FormInput.h"
#include "support/WindowPixels.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// ---- rules without a window

TEST(TechGeometry, MarginsByPaneHeightAndReversal)
{
    struct Case {
        int h;
        bool bReversed;
        double t, b;
    } cases[] = {
        {1000, false, 0.02, 0.03},     // shares above their pixel minimums
        {1000, true, 0.03, 0.02},
        {200, false, 7.0 / 200, 14.0 / 200}, // 4 px and 6 px would be too few
        {200, true, 14.0 / 200, 7.0 / 200},
        {21, false, 0, 0},             // 7 + 14 px take the whole plot: no margins
        {22, false, 7.0 / 22, 14.0 / 22},
        {0, false, 0.02, 0.03},        // no height: the shares as they are
    };
    for (const Case& c : cases) {
        double t = -1, b = -1;
        ChartMargins(c.h, c.bReversed, &t, &b);
        EXPECT_DOUBLE_EQ(t, c.t) << c.h << " " << c.bReversed;
        EXPECT_DOUBLE_EQ(b, c.b) << c.h << " " << c.bReversed;
    }
    // Widening keeps the values' share of the height: 100..200 with 2 % and 3 %.
    double dMin = 100, dMax = 200;
    WidenRange(0.02, 0.03, &dMin, &dMax);
    EXPECT_NEAR((200 - 100) / (dMax - dMin), 0.95, 1e-12);
    EXPECT_NEAR((dMax - 200) / (dMax - dMin), 0.02, 1e-12);
    EXPECT_NEAR((100 - dMin) / (dMax - dMin), 0.03, 1e-12);
}

TEST(TechGeometry, RowsToValuesAndSlotCentres)
{
    // A pane from 100 to 217: 100 rows of scale below the 17-px title strip.
    EXPECT_DOUBLE_EQ(PaneValueAtY(217, 100, 217, 10, 20, false), 10);
    EXPECT_DOUBLE_EQ(PaneValueAtY(117, 100, 217, 10, 20, false), 20);
    EXPECT_DOUBLE_EQ(PaneValueAtY(167, 100, 217, 10, 20, false), 15);
    EXPECT_DOUBLE_EQ(PaneValueAtY(117, 100, 217, 10, 20, true), 10);
    EXPECT_DOUBLE_EQ(PaneValueAtY(217, 100, 217, 10, 20, true), 20);
    struct Case {
        int iSlot;
        uint32_t uFirst;
        int iLevel;
        int x;
    } cases[] = {
        {0, 0, 0, 0},       // 0.5 * 0.5 cut to 0
        {3, 0, 0, 1},       // 1.5 + 0.25
        {10, 10, 16, 3},    // gap 1 + half of 5
        {11, 10, 16, 9},    // one pitch of 6 on
        {12, 10, 28, 71},   // two pitches of 28, gap 3, half of 25: 71.5
        {9, 10, 16, -2},    // left of the plot: -6 + 1 + 2.5, cut toward 0
        {5, 0, 11, 8},      // 1.6 * 5 + 0.1 + 0.75 = 8.85
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlotCentre(ZoomBarWidth(c.iLevel), ZoomBarGap(c.iLevel), c.iSlot - double(c.uFirst)), c.x) << c.iSlot << " level " << c.iLevel;
}

TEST(TechGeometry, AmountTextsAndTheWeekdayStep)
{
    struct Case {
        double a;
        const char* sz;
    } cases[] = {
        {123456789, "1.23亿"},
        {98765, "9.88万"},
        {500, "  500.00"},
        {1.5e12, "1.50万亿"},
        {9999.994, " 9999.99"},
        {0, "    0.00"},
    };
    for (const Case& c : cases) {
        char sz[32];
        AmountText(sz, sizeof sz, c.a);
        EXPECT_EQ(std::string(sz), std::string(GBK(c.sz))) << c.a;
    }
    EXPECT_EQ(LastWeekday(PackDateTime(2024, 3, 10)), PackDateTime(2024, 3, 8)); // Sunday to Friday
    EXPECT_EQ(LastWeekday(PackDateTime(2024, 3, 9)), PackDateTime(2024, 3, 8));  // Saturday
    EXPECT_EQ(LastWeekday(PackDateTime(2024, 3, 6)), PackDateTime(2024, 3, 6));  // Wednesday stays
    EXPECT_EQ(LastWeekday(PackDateTime(2024, 3, 3, 15, 0)), PackDateTime(2024, 3, 1, 15, 0));
    // A value DecDay cannot step ends the loop instead of spinning on it.
    const PackedDateTime tBad = PackDateTime(2024, 0, 7);
    EXPECT_EQ(LastWeekday(tBad), tBad);
}

// ---- the chart in a pane

namespace {

COLORREF DibPixel(const EDibBitmap& dib, int x, int y)
{
    const unsigned char* p = dib.PixelBits(x, y);
    return p ? RGB(p[2], p[1], p[0]) : 0xFFFFFFFFu;
}

std::vector<COLORREF> DibCopy(const EDibBitmap& dib)
{
    std::vector<COLORREF> v;
    for (int y = 0; y < dib.m_nHeight; y++)
        for (int x = 0; x < dib.m_nWidth; x++)
            v.push_back(DibPixel(dib, x, y));
    return v;
}

// The back buffer before and after a change of the chart's state: the change draws nothing
// and the paint handler then paints once. What was invalidated earlier is painted first.
std::pair<std::vector<COLORREF>, std::vector<COLORREF>> DibAroundPaint(TTechForm* p, const char* szWhat,
                                                                      const std::function<void(TTechForm*)>& fnChange)
{
    p->Update();
    const std::vector<COLORREF> before = DibCopy(p->m_Dib);
    const uint32_t uPaints = p->m_Counters.uPaints;
    fnChange(p);
    EXPECT_EQ(p->m_Counters.uPaints, uPaints) << szWhat;
    EXPECT_TRUE(DibCopy(p->m_Dib) == before) << szWhat << ": drawn by the change";
    p->Update();
    EXPECT_EQ(p->m_Counters.uPaints, uPaints + 1) << szWhat;
    return {before, DibCopy(p->m_Dib)};
}

QRgb AsQRgb(COLORREF cr) { return qRgb(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }

// Label runs of the time axis strip in the back buffer, right of the axis line: [left, right)
// of the columns with caption ink, runs less than 7 px apart joined.
std::vector<std::pair<int, int>> TimeAxisInkRuns(const TTechForm* p)
{
    std::vector<std::pair<int, int>> runs;
    const RECT rcPlot = p->CrossPlot();
    const int y0 = p->m_rcChart.bottom - 14, y1 = p->m_rcChart.bottom - 1;
    int iStart = -1, iLast = -100;
    for (int x = rcPlot.left + 1; x < rcPlot.right; x++) {
        bool bInk = false;
        for (int y = y0; y < y1 && !bInk; y++)
            bInk = DibPixel(p->m_Dib, x, y) == ColorScheme[CLR_CAPTION];
        if (!bInk)
            continue;
        if (x - iLast > 6) {
            if (iStart >= 0)
                runs.emplace_back(iStart, iLast + 1);
            iStart = x;
        }
        iLast = x;
    }
    if (iStart >= 0)
        runs.emplace_back(iStart, iLast + 1);
    return runs;
}

std::string RectText(const RECT& rc)
{
    return "[" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + ","
           + std::to_string(rc.bottom) + "]";
}

// What the mouse, the keys and the hit tests read of a chart, as text: the layout with its
// time labels and title strips, the indicators' and overlays' title rectangles and ranges,
// the cursor, scroll and zoom.
std::string InputState(const TTechForm* p)
{
    std::ostringstream s;
    s.precision(17);
    const TechLayout& L = p->m_Layout;
    s << "plot " << L.nLeft << ' ' << L.nRight << ' ' << L.nTop << ' ' << L.nBottom << " slots " << L.uTimes << ' '
      << L.uFirst << ' ' << L.uVisible << " bar " << L.dWidth << ' ' << L.dGap << " panes " << L.nPanes << '\n';
    for (int i = 0; i < L.nPanes; i++) {
        const TechPaneLayout& r = L.aPanes[i];
        s << "pane " << i << ' ' << RectText(r.rcPlot) << ' ' << r.dMin << ' ' << r.dMax << ' ' << r.bReversed
          << r.bRanged << " strip " << RectText(L.aTitles[i].rc) << '\n';
        for (const TechTitleRun& t : L.aTitles[i].aRuns)
            s << "  title " << t.x << ',' << t.y << ' ' << t.cr << ' ' << t.sText << '\n';
        for (const CMqIndex* q = p->m_apPanes[i]; q; q = q->m_pNextIndex)
            s << "  index " << q->m_szName << ' ' << RectText(q->m_rcTitle) << ' ' << int(q->m_bSelected) << '\n';
    }
    for (const TechTimeTick& t : L.aTicks)
        s << "tick " << t.x << ' ' << t.iSlot << ' ' << t.bMajor << ' ' << t.sText << '\n';
    for (const COverlappedStock* o = p->m_pOverlays; o; o = o->next)
        s << "overlay " << o->legend[0] << ',' << o->legend[1] << ',' << o->legend[2] << ',' << o->legend[3] << ' '
          << o->dMin << ' ' << o->dMax << ' ' << (o->index ? RectText(o->index->m_rcTitle) : "") << '\n';
    s << "cursor " << p->m_nCursorBar << " cross " << int(p->m_bCross) << " first " << p->m_nFirstBar << " zoom "
      << p->m_nZoomLevel << " selected pane " << p->m_nSelPane << '\n';
    return s.str();
}

} // namespace

class TechPaintTest : public TechChartTree {
protected:
    void SetUp() override
    {
        m_sShotFolder = QDir::currentPath().toStdString();
        TechChartTree::SetUp();
        if (HasFatalFailure())
            return;
        UseDemoColors();
    }

    // A day chart at pitch 6, where only the bar under the mouse hits, painted; *piBar is a
    // visible bar away from its edges.
    TTechForm* OpenPitchSixChart(uint32_t* piBar)
    {
        TTechForm* p = OpenChart(m_share, CYC_DAY);
        if (!p)
            return nullptr;
        p->m_nZoomLevel = 16;
        p->BuildLayout();
        p->PaintChart();
        *piBar = p->FirstVisibleBar() + 4;
        return p;
    }

    // Replaces the chart's time axis by n daily slots from a date (geometry without bars).
    static void SetSlots(TTechForm* p, uint32_t n)
    {
        ASSERT_TRUE(p->m_Axis.Reserve(n));
        PackedDateTime t = PackDateTime(2010, 1, 4);
        for (uint32_t i = 0; i < n; i++, t = NextDay(t))
            p->m_Axis.m_pTimes[i] = t;
        p->m_Axis.m_uCount = n;
        p->m_pTimes = p->m_Axis.m_pTimes;
        p->m_nTimes = n;
    }

    // Writes the instrument's information items: 256-byte records with a date and a title.
    void WriteMarks(STKPTR stock, const std::vector<std::pair<uint32_t, std::string>>& items)
    {
        const NameTableRow* pRow = GetNameRow(stock);
        ASSERT_NE(pRow, nullptr);
        char szPath[MAX_PATH_LEN];
        ASSERT_TRUE(StockFilePath(szPath, g_apMarkets[stock.m_byMarket]->m_sInfo, "base", pRow->m_szCode, "2.idx"));
        ASSERT_TRUE(CreateFolderPath(std::string(szPath).substr(0, std::string(szPath).rfind('\\') + 1).c_str()));
        std::vector<unsigned char> data(items.size() * kInfoMarkSize, 0);
        for (size_t i = 0; i < items.size(); i++) {
            std::memcpy(&data[i * kInfoMarkSize + 3], &items[i].first, 4);
            std::memcpy(&data[i * kInfoMarkSize + 11], items[i].second.data(), std::min<size_t>(items[i].second.size(), 64));
        }
        ASSERT_TRUE(WriteFileReplacing(szPath, data.data(), data.size()));
    }

    // Gives the chart these weights as if loaded from the weight file.
    static void SetWeights(TTechForm* p, const std::vector<TechWeight>& w)
    {
        if (p->m_pWeights)
            EMemFree(p->m_pWeights);
        p->m_pWeights = static_cast<TechWeight*>(EMemAlloc(std::max<size_t>(w.size(), 1) * sizeof(TechWeight)));
        ASSERT_NE(p->m_pWeights, nullptr);
        std::memcpy(p->m_pWeights, w.data(), w.size() * sizeof(TechWeight));
        p->m_nWeights = static_cast<uint32_t>(w.size());
        p->m_uWeightCapacity = p->m_nWeights;
    }

    // A price and volume chart without the information panel, shown in its window.
    TTechForm* OpenShownChart()
    {
        TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}), 900, 500);
        if (!p)
            return nullptr;
        HideInfo(p);
        p->Present();
        ProcessMessages();
        return p;
    }

    std::string m_sShotFolder; // where the program started
};

TEST_F(TechPaintTest, SlotGeometryAtTheEdges)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_nAxisWidth, 61);
    SetSlots(p, 2000);
    p->m_rcChart = RECT {0, 0, 671, 400}; // a 610-px plot beside the 61-px axis
    p->LayoutPanes();
    p->m_nZoomLevel = 0;
    p->m_nFirstBar = -1;
    p->BuildLayout();
    EXPECT_EQ(p->FirstVisibleBar(), 866u); // 2000 - trunc(610 * 0.93 / 0.5)
    EXPECT_EQ(p->VisibleBarCount(), 1134u);
    struct Case {
        uint32_t uProperty;
        int x, y;
        int iSlot;
    } cases[] = {
        {0, 60, 100, -1},       // on the value axis column
        {0, 61, 100, 866},      // the plot's first column
        {0, 62, 100, 868},      // two slots per pixel at level 0
        {0, 300, 17, -1},       // caption strip
        {0, 300, 18, 866 + 478},
        {0, 300, 383, 866 + 478},
        {0, 300, 384, -1},      // time axis strip
        {0, 670, 100, -1},      // past the last slot (866 + 1218 >= 2000)
        {0x20, 0, 100, 752},    // hidden axis: a 671-px plot, F = 2000 - trunc(671 * 0.93 / 0.5)
        {0x40, 0, 100, 866},    // axis on the right: the plot starts at the left edge
        {0x40, 610, 100, -1},
    };
    for (const Case& c : cases) {
        p->m_Attr.m_uProperty = c.uProperty;
        p->BuildLayout();
        EXPECT_EQ(p->SlotAtPoint(POINT {c.x, c.y}), c.iSlot) << std::hex << c.uProperty << std::dec << " " << c.x << ","
                                                               << c.y;
    }
    p->m_Attr.m_uProperty = 0x20;
    p->BuildLayout();
    EXPECT_EQ(p->SlotCentreX(static_cast<int>(p->FirstVisibleBar())), 0);
    p->m_Attr.m_uProperty = 0;
    p->m_nZoomLevel = 16;
    p->BuildLayout();
    EXPECT_EQ(p->SlotCentreX(static_cast<int>(p->FirstVisibleBar())), 61 + 3);
    // Fewer slots than the plot holds: the chart starts at the left edge.
    SetSlots(p, 30);
    EXPECT_EQ(p->FirstVisibleBar(), 0u);
    EXPECT_EQ(p->VisibleBarCount(), 30u);
    // Plot and axis rectangles: the plot ends 3 px above the pane's bottom.
    const RECT rcPlot = p->PanePlotRect(0), rcAxis = p->PaneAxisRect(0);
    EXPECT_EQ(rcPlot.left, 61);
    EXPECT_EQ(rcPlot.bottom, p->m_rcPanes[0].bottom - 3);
    EXPECT_EQ(rcAxis.right, 61);
    p->m_Attr.m_uProperty = 0x20;
    const RECT rcNone = p->PaneAxisRect(0);
    EXPECT_TRUE(rcNone.left == rcNone.right);
    p->m_Attr.m_uProperty = 0;
}

TEST_F(TechPaintTest, ZoomLevelsRefuseNegativesAndLevelsPastTheTable)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    struct Case {
        int iAsked, iAfter;
        bool bPainted;
    } cases[] = {{0, 0, true}, {-1, 0, false}, {28, 28, true}, {29, 28, false}, {28, 28, false}, {16, 16, true}};
    for (const Case& c : cases) {
        const uint32_t uPaints = p->m_Counters.uPaints;
        p->SetZoomLevel(c.iAsked);
        p->Update();
        EXPECT_EQ(p->m_nZoomLevel, c.iAfter) << c.iAsked;
        EXPECT_EQ(p->m_Counters.uPaints != uPaints, c.bPainted) << c.iAsked;
    }
}

TEST_F(TechPaintTest, PaneCountChanges)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL", "KDJ", "RSI"}));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PaneCount(), 4);
    const int nStack = p->m_rcChart.bottom - p->m_rcChart.top - 18 - 16;
    // Three panes: the third takes what the first two leave.
    p->N7Click(p->N9);
    ASSERT_EQ(p->PaneCount(), 3);
    EXPECT_EQ(p->m_rcPanes[0].bottom - p->m_rcPanes[0].top, static_cast<int>(nStack * 0.6));
    EXPECT_EQ(p->m_rcPanes[1].bottom - p->m_rcPanes[1].top, static_cast<int>(nStack * 0.16));
    EXPECT_EQ(p->m_rcPanes[2].bottom, p->m_rcChart.bottom - 16);
    EXPECT_EQ(p->m_apPanes[3], nullptr);
    EXPECT_STREQ(p->m_apPanes[2]->m_szName, "KDJ");
    // Two panes: pane 2 goes; back to four gives the defaults of panes 2 and 3.
    p->N7Click(p->N8);
    EXPECT_EQ(p->PaneCount(), 2);
    EXPECT_EQ(p->m_apPanes[2], nullptr);
    EXPECT_EQ(p->m_nSelPane, 1);
    p->N7Click(p->N10);
    ASSERT_EQ(p->PaneCount(), 4);
    ASSERT_NE(p->m_apPanes[2], nullptr);
    ASSERT_NE(p->m_apPanes[3], nullptr);
    EXPECT_STREQ(p->m_apPanes[2]->m_szName, "MACD");
    EXPECT_STREQ(p->m_apPanes[3]->m_szName, "AMOUNT");
    EXPECT_GT(p->m_apPanes[2]->GetLastCount(), 0u) << "a new pane is computed at once";
    // The same count again keeps the indicators and resets the ratios.
    p->m_dRatios[0] = 0.3;
    CMqIndex* pKept = p->m_apPanes[1];
    p->N7Click(p->N10);
    EXPECT_EQ(p->m_apPanes[1], pKept);
    EXPECT_DOUBLE_EQ(p->m_dRatios[0], 0.52);
    // A sender without a layout tag changes nothing.
    p->N7Click(p->N25);
    EXPECT_EQ(p->PaneCount(), 4);
}

TEST_F(TechPaintTest, BackBufferFrameTitleAndEmptyPanes)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}));
    ASSERT_NE(p, nullptr);
    HideInfo(p);
    const EDibBitmap& dib = p->m_Dib;
    const RECT rc = p->m_rcChart;
    const COLORREF crFrame = ColorScheme[CLR_CHART_FRAME];
    // Frame lines: under the caption, over the time axis, the axis line, between the panes.
    for (int x : {static_cast<int>(rc.left) + 5, static_cast<int>(rc.right) / 2, static_cast<int>(rc.right) - 5}) {
        EXPECT_EQ(DibPixel(dib, x, rc.top + 18), crFrame) << x;
        EXPECT_EQ(DibPixel(dib, x, rc.bottom - 16), crFrame) << x;
        EXPECT_EQ(DibPixel(dib, x, p->m_rcPanes[0].bottom), crFrame) << x;
    }
    EXPECT_EQ(DibPixel(dib, rc.left + 61, rc.top + 30), crFrame);
    EXPECT_EQ(DibPixel(dib, rc.left + 61, rc.bottom - 2), crFrame);
    EXPECT_NE(DibPixel(dib, rc.left + 61, rc.top + 10), crFrame) << "the axis line starts under the caption";
    // Title text in the caption strip, in the caption colour.
    int nTitle = 0;
    for (int y = 3; y < 18; y++)
        for (int x = rc.left + 2; x < rc.left + 150; x++)
            nTitle += DibPixel(dib, x, y) == ColorScheme[CLR_CAPTION];
    EXPECT_GT(nTitle, 20);
    EXPECT_EQ(p->TitleText(), std::string(GetNameRow(m_share)->m_szName) + "(600000)<" + GBK("日线") + ">");
    // Forward adjustment names itself; cycle 3 with a count writes it.
    p->m_nAdjustMode = CTechPane::ADJUST_FORWARD;
    EXPECT_EQ(p->TitleText(),
              std::string(GetNameRow(m_share)->m_szName) + "(600000)<" + GBK("日线") + " " + GBK("前复权") + ">");
    p->m_nAdjustMode = CTechPane::ADJUST_NONE;
    p->m_Attr.m_byPeriod = CYC_NMIN;
    p->m_Attr.m_nTopRow = 7;
    EXPECT_EQ(p->PeriodText(), std::string("7") + GBK("分"));
    p->m_Attr.m_byPeriod = CYC_NDAY;
    EXPECT_EQ(p->PeriodText(), std::string("7") + GBK("天"));
    p->m_Attr.m_byPeriod = CYC_DAY;

    // No slots: frame, title and title strips only, and no cursor slot.
    p->m_Axis.m_uCount = 0;
    p->m_nTimes = 0;
    p->m_bCross = 1;
    p->m_ptHover = POINT {300, 100};
    p->BuildLayout();
    p->PaintChart();
    EXPECT_EQ(p->m_nCursorBar, -1);
    int nInk = 0;
    const RECT rcPlot = p->PanePlotRect(0);
    for (int y = rcPlot.top + 17; y < rcPlot.bottom; y += 2)
        for (int x = rcPlot.left + 1; x < rcPlot.right; x += 2)
            nInk += DibPixel(dib, x, y) != ColorScheme[CLR_BACKGROUND];
    EXPECT_EQ(nInk, 0) << "nothing in the main pane without slots";
}

TEST_F(TechPaintTest, TimeLabelsKeepTheirDistance)
{
    TTechForm* p = OpenChart(m_share, 7 /* 60 minutes */, nullptr, 1200, 500);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->m_nTimes, 20u);
    auto Runs = [p]() { return TimeAxisInkRuns(p); };
    struct Case {
        int iLevel;
    } cases[] = {{20}, {24}, {28}};
    for (const Case& c : cases) {
        p->m_nZoomLevel = c.iLevel;
        p->BuildLayout();
        p->PaintChart();
        const auto runs = Runs();
        ASSERT_GE(runs.size(), 2u) << c.iLevel;
        for (size_t i = 1; i < runs.size(); i++) {
            const int centre = (runs[i].first + runs[i].second) / 2;
            EXPECT_GT(centre - runs[i - 1].first, 68) << "level " << c.iLevel << " label " << i;
        }
    }
    // At level 28 a day of four hourly slots is 112 px wide: every day has its label.
    std::vector<uint32_t> days;
    const uint32_t uFirst = p->FirstVisibleBar(), uEnd = uFirst + p->VisibleBarCount();
    for (uint32_t i = uFirst + 1; i < uEnd; i++)
        if (DateTimeDay(p->m_pTimes[i]) != DateTimeDay(p->m_pTimes[i - 1]))
            days.push_back(i);
    EXPECT_EQ(Runs().size(), days.size());
}

TEST_F(TechPaintTest, MarksOfWeightsAndInformationItems)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_nBars, p->m_nTimes) << "one slot per bar";
    p->m_nZoomLevel = 24;
    p->m_Attr.m_uProperty |= 0x20; // no value axis: no grid rows over the marks
    p->BuildLayout();
    p->PaintChart();
    const uint32_t uFirst = p->FirstVisibleBar();
    ASSERT_GT(p->VisibleBarCount(), 6u);
    // The information mark where the bars keep lowest, so that no curve crosses its row.
    uint32_t iMark = uFirst + 1;
    for (uint32_t i = uFirst + 1; i + 1 < uFirst + p->VisibleBarCount(); i++)
        if (p->m_aBars[i].m_uHigh < p->m_aBars[iMark].m_uHigh)
            iMark = i;
    const uint32_t iWeight = iMark == uFirst + 3 ? uFirst + 5 : uFirst + 3;
    const PackedDateTime tWeight = DateTimeDate(p->m_pTimes[iWeight]);
    const PackedDateTime tMark = p->m_pTimes[iMark];
    TechWeight w {};
    w.m_tDate = tWeight;
    w.m_uDividend = 120;
    SetWeights(p, {w});
    const uint32_t uMark = DateTimeYear(tMark) * 10000 + DateTimeMonth(tMark) * 100 + DateTimeDay(tMark);
    WriteMarks(m_share, {{uMark, "a"}, {uMark, "b"}});
    p->LoadInfoMarks(false);
    ASSERT_EQ(p->m_nMarks, 2u);
    p->BuildLayout();
    p->PaintChart();
    const COLORREF cr = ColorScheme[CLR_EQUAL];
    const EDibBitmap& dib = p->m_Dib;
    // The peak: stroke heights 1, 3, 5, 6, 5, 3, 1 above B - 3.
    const int xw = p->SlotCentreX(static_cast<int>(iWeight));
    const int B = p->m_rcPanes[0].bottom;
    const int kHeights[7] = {1, 3, 5, 6, 5, 3, 1};
    for (int k = 0; k < 7; k++) {
        const int x = xw - 3 + k;
        EXPECT_EQ(DibPixel(dib, x, B - 3), cr) << k;
        EXPECT_EQ(DibPixel(dib, x, B - 3 - kHeights[k] + 1), cr) << k;
        EXPECT_NE(DibPixel(dib, x, B - 3 - kHeights[k]), cr) << k;
    }
    // The information mark: a 4 x 4 square and eight dots around it, once for two items.
    const int xm = p->SlotCentreX(static_cast<int>(iMark));
    const int T = p->m_rcPanes[0].top + 17;
    for (int dy = 1; dy < 5; dy++)
        for (int dx = -2; dx < 2; dx++)
            EXPECT_EQ(DibPixel(dib, xm + dx, T + dy), cr) << dx << "," << dy;
    for (auto d : {std::pair {-3, 0}, {0, 0}, {3, 0}, {-3, 3}, {3, 3}, {-3, 6}, {0, 6}, {3, 6}})
        EXPECT_EQ(DibPixel(dib, xm + d.first, T + d.second), cr) << d.first << "," << d.second << " x " << xm << " T " << T;
    EXPECT_NE(DibPixel(dib, xm + 1, T), cr);
    // No marks on the neighbours.
    const int xn = p->SlotCentreX(static_cast<int>(iMark + 1));
    EXPECT_NE(DibPixel(dib, xn, T), cr);
    EXPECT_NE(DibPixel(dib, p->SlotCentreX(static_cast<int>(iWeight - 1)), B - 8), cr);
}

TEST_F(TechPaintTest, CrossHairLabelsOnWhiteAndBlackAndTheBackBufferStays)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, nullptr, 900, 500);
    ASSERT_NE(p, nullptr);
    struct Case {
        COLORREF crBack, crFill, crInk;
    } cases[] = {{0x000000, 0xFF6100, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF, 0xFF6100}};
    for (const Case& c : cases) {
        ColorScheme[CLR_BACKGROUND] = c.crBack;
        p->BuildLayout();
        p->PaintChart();
        const std::vector<COLORREF> before = DibCopy(p->m_Dib);
        const RECT rcPlot = p->CrossPlot();
        p->m_bCross = 1;
        p->m_ptCross = p->m_ptHover =
            POINT {p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 5), p->m_rcPanes[0].top + 100};
        p->m_nCursorBar = p->SlotAtPoint(p->m_ptHover);
        ASSERT_GE(p->m_nCursorBar, 0);
        p->InvalidateCross();
        p->Present();
        ProcessMessages();
        const QImage image = GetWindowBuffer(p->Handle());
        const RECT v = p->m_rcHoverSave[0], t = p->m_rcHoverSave[1];
        ASSERT_TRUE(v.right > v.left && t.right > t.left);
        EXPECT_EQ(v.bottom, p->m_ptCross.y);
        EXPECT_EQ(v.right, rcPlot.right) << "value label at the plot's right edge";
        EXPECT_EQ(t.left, p->m_ptCross.x);
        EXPECT_EQ(t.top, p->m_rcChart.bottom - 16);
        for (const RECT& r : {v, t}) {
            EXPECT_EQ(image.pixel(r.left, r.top + 1), AsQRgb(c.crInk)) << "frame";
            EXPECT_EQ(image.pixel(r.right - 2, r.top + 1), AsQRgb(c.crFill)) << "fill above the text";
        }
        // The value label reads the row's value with the share's decimals.
        EXPECT_EQ(DibCopy(p->m_Dib), before)
            << "presenting leaves the back buffer as painted";
        // The pointer gone, the paint restores the labels' places from the back buffer.
        p->InvalidateCross();
        const POINT ptWas = p->m_ptCross;
        p->m_ptCross = p->m_ptHover = POINT {-1, -1};
        p->InvalidateCross();
        ProcessMessages();
        const QImage erased = GetWindowBuffer(p->Handle());
        EXPECT_EQ(erased.pixel(v.right - 2, v.top + 1), AsQRgb(DibPixel(p->m_Dib, v.right - 2, v.top + 1)));
        EXPECT_EQ(p->m_rcHoverSave[0].right, p->m_rcHoverSave[0].left);
        p->m_ptCross = p->m_ptHover = ptWas;
    }
    // Near the right edge the value label jumps to the plot's left edge.
    const RECT rcPlot = p->CrossPlot();
    p->m_ptCross = POINT {rcPlot.right - 5, p->m_rcPanes[0].top + 100};
    p->InvalidateCross();
    p->Present();
    EXPECT_EQ(p->m_rcHoverSave[0].left, rcPlot.left);
    EXPECT_EQ(p->m_rcHoverSave[1].right, rcPlot.right) << "the time label keeps inside the plot";
}

// The window gets the back buffer pixel for pixel, and each presentation starts from the back
// buffer: the layers of an earlier one (cross-hair, rubber band, selected pane's frame) never
// stay, also after the chart changed its size.
TEST_F(TechPaintTest, EachPresentationShowsTheBackBufferAndOnlyItsOwnLayers)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, nullptr, 900, 500);
    ASSERT_NE(p, nullptr);
    auto ExpectWindowIsBackBuffer = [&](const char* szWhen) {
        p->BuildLayout();
        p->PaintChart();
        p->Present(); // straight into the window's buffer
        const QImage image = GetWindowBuffer(p->Handle());
        const RECT& rc = p->m_rcChart;
        ASSERT_GT(rc.right - rc.left, 100) << szWhen;
        int nDiffer = 0;
        QRect box;
        for (int y = rc.top; y < rc.bottom; y++)
            for (int x = rc.left; x < rc.right; x++)
                if (image.pixel(x, y) != AsQRgb(DibPixel(p->m_Dib, x, y))) {
                    nDiffer++;
                    box |= QRect(x, y, 1, 1);
                }
        EXPECT_EQ(nDiffer, 0) << szWhen << ": within " << box.x() << "," << box.y() << " " << box.width() << "x"
                              << box.height();
    };
    p->m_nSelPane = 0; // no sub-chart pane framed
    ExpectWindowIsBackBuffer("first");
    const RECT rcPlot = p->CrossPlot();
    p->m_bCross = 1;
    p->m_ptCross = p->m_ptHover = POINT {(rcPlot.left + rcPlot.right) / 2, (rcPlot.top + rcPlot.bottom) / 2};
    p->m_bRubber = 1;
    const int32_t aRubber[4] = {rcPlot.left + 20, rcPlot.top + 20, rcPlot.left + 200, rcPlot.top + 150};
    std::copy(aRubber, aRubber + 4, p->m_rcRubber);
    p->m_nSelPane = 1;
    p->BuildLayout();
    p->PaintChart();
    p->Present();
    const QImage layered = GetWindowBuffer(p->Handle());
    EXPECT_NE(layered.pixel(rcPlot.left + 20, rcPlot.top + 60), AsQRgb(DibPixel(p->m_Dib, rcPlot.left + 20, rcPlot.top + 60)))
        << "the rubber band shows";
    p->m_bCross = 0;
    p->m_bRubber = 0;
    p->m_nSelPane = 0;
    p->m_ptCross = p->m_ptHover = POINT {-1, -1}; // the pointer gone, and its labels with it
    ExpectWindowIsBackBuffer("layers gone");
    m_pHost->SetBounds(0, 0, 700, 420);
    ProcessMessages();
    ExpectWindowIsBackBuffer("smaller");
    m_pHost->SetBounds(0, 0, 960, 560);
    ProcessMessages();
    ExpectWindowIsBackBuffer("larger");
}

// What the view keeps between repaints follows it: a smaller chart lets go of the larger
// scratch bitmap also while the data list hides the chart (nothing is presented then), and a
// closed view keeps neither the scratch bitmap nor the copies its bar copy keeps with ex-rights on.
TEST_F(TechPaintTest, ScratchBuffersGoWhenTheViewShrinksOrCloses)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, nullptr, 900, 500);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->m_nBars, 10u);
    TechWeight w {};
    w.m_tDate = DateTimeDate(p->m_aBars[p->m_nBars / 2].m_tTime);
    w.m_uBonus = 100000;
    SetWeights(p, {w});
    p->N25Click(p->N28);
    EXPECT_GT(p->m_BarCopy.KeptBytes(), 0u);
    p->BuildLayout();
    p->PaintChart();
    p->Present();
    ASSERT_NE(p->m_Scratch.hBitmap, nullptr);
    EXPECT_EQ(p->m_Scratch.cx, p->m_rcChart.right);
    EXPECT_EQ(p->m_Scratch.cy, p->m_rcChart.bottom);

    p->ShowDataList();
    m_pHost->SetBounds(0, 0, 600, 360);
    ProcessMessages();
    ASSERT_LT(p->m_rcChart.right, 900);
    EXPECT_TRUE(p->m_Scratch.hBitmap == nullptr
                || (p->m_Scratch.cx == p->m_rcChart.right && p->m_Scratch.cy == p->m_rcChart.bottom))
        << p->m_Scratch.cx << "x" << p->m_Scratch.cy;

    p->Close();
    EXPECT_EQ(p->m_Scratch.hBitmap, nullptr);
    EXPECT_EQ(p->m_BarCopy.KeptBytes(), 0u);
}

TEST_F(TechPaintTest, CrossHairLinesAreXorDrawn)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, nullptr, 900, 500);
    ASSERT_NE(p, nullptr);
    p->Present();
    ProcessMessages();
    const QImage plain = GetWindowBuffer(p->Handle());
    const RECT rcPlot = p->CrossPlot();
    const COLORREF crBack = ColorScheme[CLR_BACKGROUND];
    // A row and a column right of the bars where the back buffer shows the background.
    const int x = rcPlot.right - 20;
    int y = -1, yOff = -1;
    for (int k = p->m_rcPanes[0].top + 30; k < p->m_rcPanes[0].bottom - 10 && y < 0; k++)
        if (DibPixel(p->m_Dib, rcPlot.right - 10, k) == crBack && DibPixel(p->m_Dib, x, k) == crBack)
            y = k;
    for (int k = p->m_rcChart.bottom - 20; k > y + 20 && yOff < 0; k--)
        if (DibPixel(p->m_Dib, x, k) == crBack)
            yOff = k;
    ASSERT_GT(y, 0);
    ASSERT_GT(yOff, 0);
    // The lines are drawn by the paint the cross-hair's invalidation brings.
    p->m_bCross = 1;
    p->m_ptCross = POINT {x, y};
    p->InvalidateCross();
    ProcessMessages();
    const QImage crossed = GetWindowBuffer(p->Handle());
    const COLORREF crX = crBack ^ ColorScheme[CLR_CROSSHAIR];
    EXPECT_EQ(crossed.pixel(rcPlot.right - 10, y), AsQRgb(crX));
    EXPECT_EQ(crossed.pixel(x, yOff), AsQRgb(crX));
    p->InvalidateCross();
    p->m_bCross = 0;
    p->m_ptCross = POINT {-1, -1};
    p->InvalidateCross();
    ProcessMessages();
    EXPECT_EQ(GetWindowBuffer(p->Handle()), plain) << "the paint with the cross-hair off removes the lines";
    const uint32_t uPaints = p->m_Counters.uPaints;
    p->UpdatePaneTitles();
    ProcessMessages();
    EXPECT_EQ(p->m_Counters.uPaints, uPaints) << "the title strips alone repaint nothing";
}

TEST_F(TechPaintTest, ProgressBarAndQuoteLine)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, nullptr, 400, 300);
    ASSERT_NE(p, nullptr);
    HideInfo(p);
    const int w = p->m_rcChart.right - p->m_rcChart.left;
    ASSERT_GT(w, 300);
    // The quote line fills its strip from chart left + 180 and writes in the caption colour.
    int nQuote = 0;
    for (int y = 4; y < 17; y++)
        for (int x = 182; x < w - 1; x++)
            nQuote += DibPixel(p->m_Dib, x, y) != ColorScheme[CLR_BACKGROUND];
    EXPECT_GT(nQuote, 30);
    p->SetLoadPercent(50);
    p->BuildLayout();
    p->PaintChart();
    int nAfter = 0;
    for (int y = 4; y < 17; y++)
        for (int x = 182; x < w - 1; x++)
            nAfter += DibPixel(p->m_Dib, x, y) != ColorScheme[CLR_BACKGROUND];
    EXPECT_EQ(nAfter, 0) << "no quote line while loading";
    p->Present();
    ProcessMessages();
    const QImage image = GetWindowBuffer(p->Handle());
    const int xEnd = p->m_rcChart.left + w * 50 / 100; // half the chart, in whole pixels
    EXPECT_EQ(image.pixel(xEnd - 1, 1), AsQRgb(ColorScheme[CLR_VOLUME]));
    EXPECT_NE(image.pixel(xEnd, 1), AsQRgb(ColorScheme[CLR_VOLUME]));
    p->SetLoadPercent(100);
}

// A download's progress is the agent's that told it: paging on to an instrument whose bars
// are all in the cache, or another period, or the data reloaded, leaves no progress in the
// caption strip and draws the quote line there, though no complete notice comes.
TEST_F(TechPaintTest, PagingOnOrAnotherPeriodDuringADownloadDropsItsProgress)
{
    const struct {
        const char* szWhat;
        std::function<void(TTechForm*)> fnChange;
    } cases[] = {
        {"PgDn",
         [](TTechForm* q) {
             PostMessage(q->Handle(), WM_KEYDOWN, VK_NEXT, 0);
             PostMessage(q->Handle(), WM_KEYUP, VK_NEXT, 0);
         }},
        {"period", [](TTechForm* q) { q->SetPeriod(CYC_WEEK); }},
        {"reload", [](TTechForm* q) { q->ReloadData(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        TTechForm* p = OpenChart(m_share, CYC_DAY, nullptr, 400, 300);
        ASSERT_NE(p, nullptr);
        HideInfo(p);
        const int w = p->m_rcChart.right - p->m_rcChart.left;
        SendMessage(p->Handle(), UM_AGENT_DATA, 40, p->m_hAgent);
        ASSERT_EQ(p->m_nLoadPercent, 40);
        const STKPTR before = p->Stock();
        c.fnChange(p);
        ProcessMessages();
        p->Present();
        ProcessMessages();
        EXPECT_EQ(p->m_nLoadPercent, 100);
        const QImage image = GetWindowBuffer(p->Handle());
        const int xEnd = p->m_rcChart.left + w * 40 / 100;
        EXPECT_NE(image.pixel(xEnd - 1, 1), AsQRgb(ColorScheme[CLR_VOLUME])) << "no progress shown";
        int nQuote = 0;
        for (int y = 4; y < 17; y++)
            for (int x = 182; x < w - 1; x++)
                nQuote += DibPixel(p->m_Dib, x, y) != ColorScheme[CLR_BACKGROUND];
        EXPECT_GT(nQuote, 30) << "the quote line is drawn";
        if (std::string(c.szWhat) == "PgDn") {
            EXPECT_FALSE(p->Stock() == before);
        }
    }
}

TEST_F(TechPaintTest, InformationMarkSearchesAndTips)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    // 300 records: the newest 128 load, records 172 to 299.
    std::vector<std::pair<uint32_t, std::string>> many;
    for (int i = 0; i < 300; i++)
        many.emplace_back(20000101 + i / 28 * 100 + i % 28, "t" + std::to_string(i));
    WriteMarks(m_share, many);
    p->LoadInfoMarks(false);
    ASSERT_EQ(p->m_nMarks, 128u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p->m_pMarks + 11), "t172");

    // Seven items in one span, one before, one after.
    WriteMarks(m_share, {{20080601, "old"}, {20080603, "a"}, {20080603, "b"}, {20080604, "c"}, {20080604, "d"},
                         {20080605, "e"}, {20080605, "f"}, {20080606, "g"}, {20080610, "late"}});
    p->LoadInfoMarks(false);
    ASSERT_EQ(p->m_nMarks, 9u);
    struct Find {
        uint32_t from, to;
        int index;
    } finds[] = {{20080602, 20080605, 6}, {20080603, 20080603, 2}, {20080607, 20080609, -1},
                 {20080605, 20080603, -1}, {20080611, 20080630, -1}, {20080101, 20080531, -1},
                 {20080610, 20080610, 8}};
    for (const Find& f : finds)
        EXPECT_EQ(p->FindInfoMark(f.from, f.to), f.index) << f.from << "-" << f.to;
    const std::string sHead = GBK("历史信息地雷（双击标记查看）\r\n\r\n");
    char sz[1024];
    ASSERT_TRUE(p->InfoMarkTip(sz, sizeof sz, 20080602, 20080606)); // seven: the newest six and a hint
    EXPECT_EQ(std::string(sz), sHead + "g\r\nf\r\ne\r\nd\r\nc\r\nb\r\n" + GBK("\r\n更多内容请双击标记查看。"));
    ASSERT_TRUE(p->InfoMarkTip(sz, sizeof sz, 20080603, 20080605)); // six is not more
    EXPECT_EQ(std::string(sz), sHead + "f\r\ne\r\nd\r\nc\r\nb\r\na");
    ASSERT_TRUE(p->InfoMarkTip(sz, sizeof sz, 20080601, 20080601));
    EXPECT_EQ(std::string(sz), sHead + "old");
    EXPECT_FALSE(p->InfoMarkTip(sz, sizeof sz, 20080607, 20080609));
}

TEST_F(TechPaintTest, WeightTipTexts)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const int d = GetNameRow(m_share)->m_byDecimals;
    const double dDiv = GetNameRow(m_share)->m_uPriceDivisor;
    ASSERT_EQ(d, 2);
    TechWeight a {}, b {}, c {}, e {};
    a.m_tDate = PackDateTime(2008, 6, 3);
    a.m_uBonus = 30000;
    a.m_uDividend = static_cast<uint32_t>(1.5 * dDiv);
    b.m_tDate = PackDateTime(2008, 6, 4);
    b.m_uTotalShares = 5000;
    b.m_uFloatShares = 2000;
    c.m_tDate = PackDateTime(2008, 6, 5);
    c.m_uRights = 20000;
    c.m_uRightsPrice = static_cast<uint32_t>(4.25 * dDiv);
    c.m_uTransfer = 5000;
    e.m_tDate = PackDateTime(2008, 6, 6);
    e.m_uBonus = 10000;
    SetWeights(p, {a, b, c, e});
    const PackedDateTime tTo = PackDateTime(2008, 6, 6, 23, 59);
    struct Case {
        PackedDateTime from, to;
        const char* szText; // null: no tip
    } cases[] = {
        {PackDateTime(2008, 6, 3), PackDateTime(2008, 6, 3, 23, 59),
         "除权日 2008-06-03\r\n每10股送3.000股\r\n每10股送红利1.50元"},
        {PackDateTime(2008, 6, 4), PackDateTime(2008, 6, 4, 23, 59),
         "除权日 2008-06-04\r\n上市后流通股本2000万股\r\n上市后总股本5000万股"},
        // Four in the span: the oldest three.
        {PackDateTime(2008, 6, 1), tTo,
         "除权日 2008-06-03\r\n每10股送3.000股\r\n每10股送红利1.50元\r\n\r\n"
         "除权日 2008-06-04\r\n上市后流通股本2000万股\r\n上市后总股本5000万股\r\n\r\n"
         "除权日 2008-06-05\r\n每10股配2.000股\r\n配股价4.25元\r\n每10股转增0.500股"},
        {PackDateTime(2008, 6, 2), PackDateTime(2008, 6, 2, 23, 59), nullptr},
        {PackDateTime(2008, 6, 7), PackDateTime(2008, 6, 9), nullptr},
    };
    for (const Case& k : cases) {
        char sz[1024];
        const bool bTip = p->WeightTip(sz, sizeof sz, k.from, k.to);
        EXPECT_EQ(bTip, k.szText != nullptr);
        if (bTip && k.szText) {
            EXPECT_EQ(std::string(sz), std::string(GBK(k.szText)));
        }
    }
    // A small buffer ends the text at a piece boundary.
    char szSmall[40];
    ASSERT_TRUE(p->WeightTip(szSmall, sizeof szSmall, PackDateTime(2008, 6, 1), tTo));
    EXPECT_EQ(std::string(szSmall), std::string(GBK("除权日 2008-06-03\r\n每10股送3.000股")));
}

TEST_F(TechPaintTest, HoverTipsOverTheMarkRows)
{
    uint32_t i = 0;
    TTechForm* p = OpenPitchSixChart(&i);
    ASSERT_NE(p, nullptr);
    TechWeight w {};
    w.m_tDate = DateTimeDate(p->m_pTimes[i]);
    w.m_uBonus = 10000;
    SetWeights(p, {w});
    const int B = p->m_rcPanes[0].bottom;
    char sz[1024];
    const int x = p->SlotCentreX(static_cast<int>(i));
    ASSERT_TRUE(p->HoverTipText(POINT {x, B - 5}, sz, sizeof sz));
    EXPECT_EQ(std::string(sz).substr(0, std::strlen(GBK("除权日"))), GBK("除权日"));
    EXPECT_FALSE(p->HoverTipText(POINT {p->SlotCentreX(static_cast<int>(i - 1)), B - 5}, sz, sizeof sz));
    EXPECT_FALSE(p->HoverTipText(POINT {x, B - 10}, sz, sizeof sz)) << "above the weights row";
}

// An information item's title fills its 64-byte field and is cut to 63 bytes for the tip:
// the cut ends before a double-byte character it would split, as the item list's does,
// rather than leaving half of it at the end of the line.
TEST_F(TechPaintTest, AMarkTipCutsALongTitleBetweenCharacters)
{
    uint32_t i = 0;
    TTechForm* p = OpenPitchSixChart(&i);
    ASSERT_NE(p, nullptr);
    const PackedDateTime t = p->m_pTimes[i];
    std::string sLong, sShown;
    for (int k = 0; k < 32; k++)
        sLong += GBK("资");
    for (int k = 0; k < 31; k++)
        sShown += GBK("资");
    WriteMarks(m_share, {{DateTimeYear(t) * 10000 + DateTimeMonth(t) * 100 + DateTimeDay(t), sLong}});
    p->LoadInfoMarks(false);
    ASSERT_EQ(p->m_nMarks, 1u);
    // The pointer rests on the mark's bar in the marks row.
    char sz[1024];
    ASSERT_TRUE(p->HoverTipText(POINT {p->SlotCentreX(static_cast<int>(i)), p->m_rcPanes[0].top + g_nBarShift + 1}, sz,
                                sizeof sz));
    EXPECT_EQ(std::string(sz), GBK("历史信息地雷（双击标记查看）\r\n\r\n") + sShown);
}

TEST_F(TechPaintTest, NumbersPanelAndDataList)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    p->Panel2->Show();
    p->m_nCursorBar = -1;
    p->UpdateNumbersPanel();
    for (TLabel* pLabel : p->m_apValueLabels)
        EXPECT_EQ(pLabel->Caption(), "------");
    // A bar before today: change from the previous close.
    ASSERT_GT(p->m_nBars, 3u);
    const uint32_t k = p->m_nBars - 3;
    const int iSlot = static_cast<int>(LowerBoundU32(p->m_pTimes, p->m_nTimes, p->m_aBars[k].m_tTime));
    p->m_nCursorBar = iSlot;
    p->UpdateNumbersPanel();
    const BarRecord& bar = p->m_aBars[k];
    const BarRecord& prev = p->m_aBars[k - 1];
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04u%02u%02u", DateTimeYear(bar.m_tTime), DateTimeMonth(bar.m_tTime),
                  DateTimeDay(bar.m_tTime));
    EXPECT_EQ(p->m_apValueLabels[0]->Caption(), sz);
    std::snprintf(sz, sizeof sz, "%+.2f", (double(bar.m_uClose) - prev.m_uClose) / 100.0);
    EXPECT_EQ(p->m_apValueLabels[1]->Caption(), sz);
    std::snprintf(sz, sizeof sz, "%.2f", bar.m_uClose / 100.0);
    EXPECT_EQ(p->m_apValueLabels[3]->Caption(), sz);
    EXPECT_EQ(p->m_apValueLabels[3]->Font()->Color(), ColorScheme[UpDownColorIndex(bar.m_uClose, prev.m_uClose)]);
    // Today's bar compares with the live previous close.
    const RealDataRecord& real = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow];
    p->m_nCursorBar = static_cast<int>(LowerBoundU32(p->m_pTimes, p->m_nTimes, p->m_aBars[p->m_nBars - 1].m_tTime));
    p->UpdateNumbersPanel();
    std::snprintf(sz, sizeof sz, "%+.2f", (double(real.m_uLast) - real.m_uPrevClose) / 100.0);
    EXPECT_EQ(p->m_apValueLabels[1]->Caption(), sz);

    // The data list: header, first row in the equal colour, a later row against the previous close.
    p->DrawGrid1->Show();
    p->BuildLayout();
    p->PaintChart();
    EXPECT_EQ(p->DrawGrid1->RowCount(), static_cast<int>(p->m_nBars) + 1);
    EXPECT_EQ(p->DrawGrid1->Row(), static_cast<int>(p->m_nBars));
    // Cells: the header on its own colour; the first row's prices in the equal colour, a
    // later row's open in the colour of its move from the previous close.
    p->DrawGrid1->SetBounds(0, 0, 600, 300);
    p->DrawGrid1->SetRow(5);
    p->DrawGrid1->SetTopRow(1);
    const QImage grid = PaintedImage(p->DrawGrid1);
    auto Inks = [&grid](const RECT& rc) {
        std::set<COLORREF> inks;
        for (int y = rc.top + 1; y < rc.bottom - 1; y++)
            for (int x = rc.left + 1; x < rc.right - 1; x++)
                inks.insert(ColorAt(grid, x, y));
        return inks;
    };
    auto Fill = [&grid](const RECT& rc) { // the cell's most frequent colour
        std::map<COLORREF, int> counts;
        for (int y = rc.top + 1; y < rc.bottom - 1; y++)
            for (int x = rc.left + 1; x < rc.right - 1; x++)
                counts[ColorAt(grid, x, y)]++;
        return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    };
    const RECT rcHead = p->DrawGrid1->CellRect(1, 0);
    EXPECT_EQ(Fill(rcHead), ColorScheme[CLR_GRID_HEADER]);
    EXPECT_TRUE(Inks(rcHead).count(ColorScheme[CLR_HEADER_TEXT]));
    const RECT rcFirst = p->DrawGrid1->CellRect(1, 1);
    EXPECT_EQ(Fill(rcFirst), ColorScheme[CLR_GRID_ODD_ROW]);
    EXPECT_TRUE(Inks(rcFirst).count(ColorScheme[CLR_EQUAL]));
    const RECT rcCurrent = p->DrawGrid1->CellRect(1, 5);
    EXPECT_EQ(Fill(rcCurrent), ColorScheme[CLR_GRID_CURRENT_ROW]);
    const int iRising = [&] {
        for (int r = 2; r < 5; r++)
            if (p->m_aBars[r - 1].m_uOpen != p->m_aBars[r - 2].m_uClose)
                return r;
        return -1;
    }();
    ASSERT_GT(iRising, 0);
    const BarRecord& b = p->m_aBars[iRising - 1];
    const RECT rcOpen = p->DrawGrid1->CellRect(1, iRising);
    EXPECT_EQ(Fill(rcOpen),
              ColorScheme[iRising % 2 == 0 ? CLR_GRID_EVEN_ROW : CLR_GRID_ODD_ROW]);
    EXPECT_TRUE(Inks(rcOpen).count(ColorScheme[UpDownColorIndex(b.m_uOpen, p->m_aBars[iRising - 2].m_uClose)]));
    p->DrawGrid1->Hide();
}

TEST_F(TechPaintTest, HoverNoticeArrivesOnceThePointerRests)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const POINT ptScreen = p->ClientToScreen(POINT {200, 150});
    SetCursorPos(ptScreen.x, ptScreen.y);
    auto Wait = [p](int iMillis) {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMillis);
        while (p->m_bHoverArmed && std::chrono::steady_clock::now() < tEnd) {
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_HOVER, p->Handle(), 40};
    // Cancelled before it fires: no notice.
    p->m_bHoverArmed = 1;
    ASSERT_TRUE(TrackMouseEvent(&track));
    TRACKMOUSEEVENT cancel {sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_CANCEL, p->Handle(), 0};
    ASSERT_TRUE(TrackMouseEvent(&cancel));
    Wait(200);
    EXPECT_EQ(p->m_bHoverArmed, 1) << "a cancelled hover sends nothing";
    // Armed, then the pointer leaves: no notice either.
    ASSERT_TRUE(TrackMouseEvent(&track));
    MouseLeft(p->Handle());
    Wait(200);
    EXPECT_EQ(p->m_bHoverArmed, 1) << "a pointer that left rests nowhere over the chart";
    // Armed and resting: one WM_MOUSEHOVER, which the chart takes and disarms.
    ASSERT_TRUE(TrackMouseEvent(&track));
    Wait(2000);
    EXPECT_EQ(p->m_bHoverArmed, 0);
}

TEST_F(TechPaintTest, PicturesWithTheCrossHairOverlaysAndTheSpreadView)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL", "KDJ"}), 1000, 640);
    ASSERT_NE(p, nullptr);
    HideInfo(p);
    p->Panel2->Show();
    p->m_nZoomLevel = 20;
    const char* szShots = std::getenv("TELVARO_SHOTS");
    const QString folder = szShots ? QString::fromLocal8Bit(szShots) : QString::fromStdString(m_sShotFolder) + "/tech-shots";
    QDir().mkpath(folder);
    auto Shoot = [&](const char* szName) {
        p->BuildLayout();
        p->PaintChart();
        p->m_bCross = 1;
        p->m_ptCross = p->m_ptHover =
            POINT {p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 12), p->m_rcPanes[0].top + 120};
        p->m_nCursorBar = p->SlotAtPoint(p->m_ptHover);
        p->UpdateNumbersPanel();
        p->UpdatePaneTitles();
        p->Present();
        ProcessMessages();
        EXPECT_TRUE(p->Widget()->grab().toImage().save(folder + "/" + szName)) << szName;
    };
    // Absolute coordinates: the overlay far below stretches the main range down to it.
    const double dMainMin = (p->BuildLayout(), p->PaintChart(), p->m_Layout.aPanes[0].dMin);
    p->AddOverlay(m_share2, false, true);
    ASSERT_NE(p->m_pOverlays, nullptr);
    Shoot("kline-cross-absolute.png");
    EXPECT_LT(p->m_Layout.aPanes[0].dMin, dMainMin);
    EXPECT_EQ(p->m_pOverlays->dMin, p->m_Layout.aPanes[0].dMin);
    EXPECT_GT(p->m_pOverlays->legend[2], p->m_pOverlays->legend[0]) << "the overlay's name has its place";
    EXPECT_NE(p->m_apValueLabels[0]->Caption(), "------");
    // Relative coordinates: each overlay keeps its own range.
    p->RemoveOverlays();
    p->AddOverlay(m_share2, true, true);
    Shoot("kline-cross-relative.png");
    EXPECT_NE(p->m_pOverlays->dMin, p->m_Layout.aPanes[0].dMin);
    // The ratio view writes "/" between the names, the spread view "-"; these two pictures
    // are for a person to look at.
    p->SetSpread(m_share2, 3, 0, true);
    Shoot("kline-ratio.png");
    p->SetSpread(m_share2, 3, 1, true);
    Shoot("kline-spread.png");
    EXPECT_TRUE(p->SpreadMode());
}

// The percent axis through the main window's "百分比坐标": over a positive base it draws the
// 0 % row in the reference colour at the base's height; over the bases the chart can make 0
// (the spread of an instrument with itself, a ratio whose leg has a bar of 0 in the first
// visible slot, forward-adjusted bars floored at 0, relative overlays with only overlay bars
// in view) it paints the plain value axis, pixel for pixel.
TEST_F(TechPaintTest, PercentAxisIsPaintedAndFallsBackToValuesWithoutAPositiveBase)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}));
    ASSERT_NE(p, nullptr);
    HideInfo(p);
    CTechPane* pPane = p;
    const EDibBitmap& dib = p->m_Dib;
    ColorScheme[CLR_REFERENCE_LINE] = RGB(1, 2, 3); // a colour nothing else paints
    // The main pane's axis strip and plot as painted with the values or the percent axis.
    auto Paint = [&](bool bPercent) {
        pPane->RunTechCommand(bPercent ? TC_AXIS_PERCENT : TC_AXIS_VALUES);
        EXPECT_EQ(p->P1->Checked(), bPercent);
        p->BuildLayout();
        p->PaintChart();
        std::vector<COLORREF> pixels;
        for (const RECT& rc : {p->PaneAxisRect(0), p->PanePlotRect(0)})
            for (int y = rc.top; y < rc.bottom; y++)
                for (int x = rc.left; x < rc.right; x++)
                    pixels.push_back(DibPixel(dib, x, y));
        return pixels;
    };
    auto Base = [&] {
        uint32_t uBars = 0;
        const BarRecord* pBars = p->PaneBars(0, &uBars);
        return p->PercentBase(pBars, uBars);
    };
    // Rows of the plot at least a quarter covered by the reference colour.
    auto ReferenceRows = [&] {
        const RECT rc = p->PanePlotRect(0);
        std::vector<int> rows;
        for (int y = rc.top; y < rc.bottom; y++) {
            int n = 0;
            for (int x = rc.left; x < rc.right; x++)
                n += DibPixel(dib, x, y) == ColorScheme[CLR_REFERENCE_LINE];
            if (n > (rc.right - rc.left) / 4)
                rows.push_back(y);
        }
        return rows;
    };
    auto ExpectValueAxis = [&](const char* szCase) {
        SCOPED_TRACE(szCase);
        const std::vector<COLORREF> values = Paint(false);
        const RECT rcAxis = p->PaneAxisRect(0);
        int nInk = 0;
        for (int y = rcAxis.top; y < rcAxis.bottom; y++)
            for (int x = rcAxis.left; x < rcAxis.right; x++)
                nInk += DibPixel(dib, x, y) == ColorScheme[CLR_TITLE_TEXT];
        EXPECT_GT(nInk, 20) << "the value axis has labels";
        EXPECT_TRUE(Paint(true) == values) << "the percent axis paints the value axis";
    };

    // A positive base: one row more in the reference colour, the 0 % row at the base.
    const std::vector<COLORREF> values = Paint(false);
    const std::vector<int> valueRows = ReferenceRows();
    EXPECT_FALSE(Paint(true) == values);
    const double dBase = Base();
    ASSERT_GT(dBase, 0);
    std::vector<int> rows;
    for (int y : ReferenceRows())
        if (std::find(valueRows.begin(), valueRows.end(), y) == valueRows.end())
            rows.push_back(y);
    ASSERT_EQ(rows.size(), 1u);
    const RECT rcPlot = p->PanePlotRect(0);
    const double dPerRow = (p->m_Layout.aPanes[0].dMax - p->m_Layout.aPanes[0].dMin) / (rcPlot.bottom - rcPlot.top - 17);
    EXPECT_NEAR(PaneValueAtY(rows[0], p->m_rcPanes[0].top, rcPlot.bottom, p->m_Layout.aPanes[0].dMin, p->m_Layout.aPanes[0].dMax,
                             false),
                dBase, dPerRow);

    // Forward adjustment with a dividend larger than every price before the middle visible
    // slot: those bars are floored at 0, the first visible open with them.
    const uint32_t uFirst = p->FirstVisibleBar();
    TechWeight w {};
    w.m_tDate = DateTimeDate(p->m_pTimes[uFirst + p->VisibleBarCount() / 2]);
    w.m_uDividend = 0x7FFFFFFF;
    SetWeights(p, {w});
    p->N25Click(p->N27);
    ASSERT_EQ(p->m_aBars[FindBarByTime(p->m_aBars, static_cast<int>(p->m_nBars), p->m_pTimes[uFirst])].m_uOpen, 0u);
    EXPECT_EQ(Base(), 0);
    ExpectValueAxis("forward-adjusted bars floored at 0");
    p->N25Click(p->N25);

    // The spread of the instrument with itself: 0 everywhere.
    p->SetSpread(m_share, 3, 1, true);
    ASSERT_TRUE(p->SpreadMode());
    EXPECT_EQ(Base(), 0);
    ExpectValueAxis("spread of equal legs");

    // A ratio whose leg closed at 0 in the first visible slot.
    p->SetSpread(m_share2, 3, 0, true);
    const BarRecord* pLeg = nullptr;
    const uint32_t uLeg = AgentItems<BarRecord>(p->m_pOverlays->agent, &pLeg);
    const int iZero = FindBarByTime(pLeg, static_cast<int>(uLeg), p->m_pTimes[p->FirstVisibleBar()]);
    ASSERT_GE(iZero, 0);
    const_cast<BarRecord*>(pLeg)[iZero].m_uClose = 0;
    p->ComputeSpread();
    EXPECT_EQ(Base(), 0);
    ExpectValueAxis("ratio with a zero leg");
    p->RemoveOverlays();
    p->PrepareBars(false, false, 2);
    p->RecalcIndicators(nullptr, false);

    // A relative overlay with only its own bars in view: the main instrument's bars end ten
    // slots into the series and the view starts five slots after them.
    p->AddOverlay(m_share2, true, true);
    ASSERT_NE(p->m_pOverlays, nullptr);
    ASSERT_GT(p->m_nTimes, 20u);
    p->m_nBars = 10;
    p->m_nFirstBar = 15;
    EXPECT_EQ(Base(), p->m_Layout.aPanes[0].dMin);
    p->BuildLayout();
    p->PaintChart();
    EXPECT_LE(p->m_Layout.aPanes[0].dMin, 0) << "no main bar in view";
    ExpectValueAxis("relative overlay, only overlay bars in view");
    p->RemoveOverlays();
}

TEST_F(TechPaintTest, NothingInTheNumbersPanelCoversTheBarsTime)
{
    for (const int iCycle : {int(CYC_DAY), int(CYC_1MIN)}) {
        SCOPED_TRACE(iCycle);
        TTechForm* p = OpenChart(m_share, iCycle);
        ASSERT_NE(p, nullptr);
        HideInfo(p);
        ASSERT_GT(p->m_nTimes, 2u);
        p->Panel2->Show();
        p->m_bCross = 1;
        p->m_ptCross = p->m_ptHover = POINT {p->SlotCentreX(int(p->m_nTimes) - 2), p->m_rcPanes[0].top + 40};
        p->m_nCursorBar = p->SlotAtPoint(p->m_ptHover);
        p->UpdateNumbersPanel();
        ProcessMessages();
        TLabel* pTime = p->m_apValueLabels[0];
        ASSERT_EQ(pTime->Caption().size(), 8u) << pTime->Caption(); // YYYYMMDD or MMDDhhmm
        const QRect rcTime = pTime->OuterWidget()->geometry();
        const QWidget* pPanel = p->Panel2->Widget();
        EXPECT_GE(rcTime.left(), 0);
        EXPECT_LE(rcTime.right(), pPanel->width() - 1);
        for (const QObject* pChild : pPanel->children()) {
            const auto* pWidget = qobject_cast<const QWidget*>(pChild);
            if (pWidget && pWidget != pTime->OuterWidget() && pWidget->isVisible()) {
                EXPECT_FALSE(pWidget->geometry().intersects(rcTime))
                    << pWidget->metaObject()->className() << " at " << pWidget->x() << "," << pWidget->y();
            }
        }
    }
}

// The chart's setters change its state and leave the drawing to the paint handler: the back
// buffer stays as it was until the window paints. The calendar line is a layer of the
// presentation only and never redraws the back buffer.
TEST_F(TechPaintTest, SettersDrawNothingUntilThePaintHandlerRuns)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}));
    ASSERT_NE(p, nullptr);
    const STKPTR share2 = m_share2;
    const struct Case {
        const char* szWhat;
        std::function<void(TTechForm*)> fnSet;
    } cases[] = {
        {"zoom", [](TTechForm* q) { q->SetZoomLevel(q->m_nZoomLevel == 20 ? 10 : 20); }},
        {"period", [](TTechForm* q) { q->SetPeriod(CYC_WEEK); }},
        {"indicator", [](TTechForm* q) { q->SetIndex("MACD", 1); }},
        {"spread", [share2](TTechForm* q) { q->SetSpread(share2, 3, 0, true); }},
    };
    for (const Case& c : cases) {
        const auto [before, after] = DibAroundPaint(p, c.szWhat, c.fnSet);
        EXPECT_FALSE(after == before) << c.szWhat << ": not drawn by the paint handler";
    }
    const uint32_t uPaints = p->m_Counters.uPaints, uPresents = p->m_Counters.uPresents;
    p->SetCalendarLine(true);
    EXPECT_EQ(p->m_Counters.uPresents, uPresents);
    p->Update();
    EXPECT_EQ(p->m_Counters.uPaints, uPaints);
    EXPECT_EQ(p->m_bAstroDates, 1);
}

// The handlers of keys, menus, the mouse and the data change the chart's state and leave the
// drawing to the paint handler, which then draws what a full repaint of the new state draws.
TEST_F(TechPaintTest, HandlersDrawNothingUntilThePaintHandlerRuns)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}));
    ASSERT_NE(p, nullptr);
    p->SetZoomLevel(20);
    const STKPTR share2 = m_share2;
    auto KeyDown = [](TTechForm* q, WORD wKey, TShiftState shift) { q->FormKeyDown(q, wKey, shift); };
    const struct Case {
        const char* szWhat;
        std::function<void(TTechForm*)> fnHandle;
    } cases[] = {
        {"a press selecting the main indicator",
         [](TTechForm* q) {
             const POINT pt = q->CrossTarget(static_cast<int>(q->m_nTimes) - 10); // a candle's close
             q->FormMouseDown(q, mbLeft, TShiftState(), pt.x, pt.y);
             q->FormMouseUp(q, mbLeft, TShiftState(), pt.x, pt.y);
         }},
        {"zoom-out key", [&](TTechForm* q) { KeyDown(q, VK_DOWN, TShiftState()); }},
        {"zoom-in key", [&](TTechForm* q) { KeyDown(q, VK_UP, TShiftState()); }},
        {"scroll left", [&](TTechForm* q) { KeyDown(q, VK_LEFT, ssShift); }},
        {"scroll right", [&](TTechForm* q) { KeyDown(q, VK_RIGHT, ssShift); }},
        {"axis in percent", [](TTechForm* q) { q->V1Click(q->P1); }},
        {"forward adjustment", [](TTechForm* q) { q->N25Click(q->N27); }},
        {"axis reversal", [](TTechForm* q) { q->N37Click(q->N37); }},
        {"overlay added", [share2](TTechForm* q) { q->AddOverlay(share2, true, true); }},
        {"data reloaded", [](TTechForm* q) { q->ReloadData(); }},
        {"resized", [](TTechForm* q) { q->FormResize(q); }},
    };
    for (const Case& c : cases) {
        const std::vector<COLORREF> painted = DibAroundPaint(p, c.szWhat, c.fnHandle).second;
        p->BuildLayout();
        p->PaintChart();
        EXPECT_TRUE(DibCopy(p->m_Dib) == painted) << c.szWhat << ": the paint handler drew another picture";
    }
    EXPECT_TRUE(p->m_pOverlays && p->AxisReversed() && p->m_nAdjustMode == TTechForm::ADJUST_FORWARD && p->m_nAxisMode == 1)
        << "a handler changed nothing";
}

// ---- the layout holds what the painting draws and what the mouse reads

TEST_F(TechPaintTest, TitlesAreHitBeforeAnyPaintAndTheSameAfterOne)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}));
    ASSERT_NE(p, nullptr);
    HideInfo(p);
    ProcessMessages();
    // Setters that only invalidate: a new sub-pane indicator and the spread view, no paint
    // between.
    const uint32_t uPaints = p->m_Counters.uPaints;
    p->m_nSelPane = 1;
    p->SetIndex("MACD", 1);
    p->SetSpread(m_share2, 3, 0, true);
    ASSERT_EQ(p->m_Counters.uPaints, uPaints) << "the setters painted";
    ASSERT_TRUE(p->SpreadMode() && p->m_apPanes[1]);
    ASSERT_STREQ(p->m_apPanes[1]->m_szName, "MACD");
    const RECT rcMacd = p->m_apPanes[1]->m_rcTitle;
    const RECT rcStrip = p->m_Layout.aTitles[1].rc;
    ASSERT_GT(rcMacd.right, rcMacd.left) << "the new indicator's title has no place before a paint";
    EXPECT_EQ(rcMacd.left, rcStrip.left);
    EXPECT_GE(rcMacd.top, rcStrip.top);
    const int32_t* leg = p->m_pOverlays->legend;
    ASSERT_GT(leg[2], leg[0]) << "the spread's title has no place before a paint";
    const POINT ptMacd {rcMacd.left + 2, (rcMacd.top + rcMacd.bottom) / 2};
    const POINT ptLeg {leg[0] + 2, (leg[1] + leg[3]) / 2};
    // Which of the two panes' indicators a press at pt in pane iPane selects.
    auto Select = [p](int iPane, POINT pt) {
        p->ClearSelections();
        p->SelectByTitle(iPane, pt.x, pt.y);
        return std::make_pair(int(p->m_apPanes[0]->m_bSelected), int(p->m_apPanes[1]->m_bSelected));
    };
    const struct Case {
        int iPane;
        POINT pt;
        std::pair<int, int> selected;
    } cases[] = {
        {1, ptMacd, {0, 1}},
        {0, ptLeg, {1, 0}},
        {1, POINT {rcMacd.right + 1, ptMacd.y}, {0, 0}},
        {0, POINT {leg[2] + 1, ptLeg.y}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Select(c.iPane, c.pt), c.selected) << c.pt.x << "," << c.pt.y << " before the paint";

    // The paint draws the titles where the hit tests found them.
    p->Update();
    ASSERT_EQ(p->m_Counters.uPaints, uPaints + 1);
    EXPECT_EQ(RectText(p->m_apPanes[1]->m_rcTitle), RectText(rcMacd));
    for (const Case& c : cases)
        EXPECT_EQ(Select(c.iPane, c.pt), c.selected) << c.pt.x << "," << c.pt.y << " after the paint";
    int nInk = 0;
    for (int y = rcMacd.top; y < rcMacd.bottom; y++)
        for (int x = rcMacd.left; x < rcMacd.right; x++)
            nInk += DibPixel(p->m_Dib, x, y) != ColorScheme[CLR_BACKGROUND];
    EXPECT_GT(nInk, 10) << "no title painted in the rectangle the mouse selects by";
}

TEST_F(TechPaintTest, PaintingWritesNothingTheMouseAndKeysRead)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL", "KDJ"}), 1000, 600);
    ASSERT_NE(p, nullptr);
    HideInfo(p);
    p->AddOverlay(m_share2, true, true);
    p->m_nSelPane = 2;
    p->SetIndex("RSI", 1); // a new indicator: nothing of it painted yet
    // The cross-hair on a slot well left of the last one.
    p->m_bCross = 1;
    p->m_ptHover = POINT {p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 7), p->m_rcPanes[0].top + 60};
    p->m_ptCross = p->m_ptHover;
    p->BuildLayout();
    ASSERT_GE(p->m_nCursorBar, 0);
    const std::string sBuilt = InputState(p);
    ASSERT_NE(sBuilt.find("index RSI"), std::string::npos);
    for (int k = 0; k < 2; k++) {
        p->PaintChart();
        p->Present();
        ProcessMessages();
        EXPECT_EQ(InputState(p), sBuilt) << "paint " << k;
    }
}

TEST_F(TechPaintTest, TheTimeAxisShowsTheLayoutsLabels)
{
    TTechForm* p = OpenChart(m_share, 7 /* 60 minutes */, nullptr, 1200, 500);
    ASSERT_NE(p, nullptr);
    p->m_nZoomLevel = 24;
    p->BuildLayout();
    p->PaintChart();
    const std::vector<TechTimeTick> ticks = p->m_Layout.aTicks;
    const auto runs = TimeAxisInkRuns(p);
    ASSERT_GE(ticks.size(), 3u);
    ASSERT_EQ(runs.size(), ticks.size());
    EXPECT_TRUE(ticks[0].bMajor);
    for (size_t i = 0; i < ticks.size(); i++) {
        // The first ink of a label lies at its text's left edge or a pixel or two right of it.
        EXPECT_GE(runs[i].first, ticks[i].x) << ticks[i].sText;
        EXPECT_LE(runs[i].first, ticks[i].x + 2) << ticks[i].sText;
        EXPECT_GT(runs[i].second, p->SlotCentreX(ticks[i].iSlot)) << ticks[i].sText << " does not cover its slot";
    }
    // The painter draws the labels the layout holds: one moved there moves on the screen.
    p->m_Layout.aTicks[1].x += 9;
    p->PaintChart();
    const auto moved = TimeAxisInkRuns(p);
    ASSERT_EQ(moved.size(), runs.size());
    EXPECT_EQ(moved[1].first, runs[1].first + 9);
    EXPECT_EQ(moved[0], runs[0]);
}

TEST_F(TechPaintTest, TheCursorsTitlesArePaintedByThePaintHandlerAlone)
{
    TTechForm* p = OpenShownChart();
    ASSERT_NE(p, nullptr);
    const int iFirst = static_cast<int>(p->FirstVisibleBar());
    const int y = p->m_rcPanes[0].top + 80;
    const QPoint a(p->SlotCentreX(iFirst + 3), y), b(p->SlotCentreX(iFirst + 30), y);
    MouseMoveTo(p, a);
    MouseDoubleClick(p, a);
    ProcessMessages();
    ASSERT_EQ(p->m_bCross, 1);
    ASSERT_EQ(p->m_nCursorBar, iFirst + 3);
    const std::vector<TechTitleRun> runsA = p->m_Layout.aTitles[1].aRuns;
    const uint32_t uPaints = p->m_Counters.uPaints;
    MouseMoveTo(p, b);
    ASSERT_EQ(p->m_nCursorBar, iFirst + 30);
    // The volume pane's title shows the new bar's value, laid out by the move.
    const std::vector<TechTitleRun>& runsB = p->m_Layout.aTitles[1].aRuns;
    ASSERT_EQ(runsB.size(), runsA.size());
    bool bChanged = false;
    for (size_t i = 0; i < runsB.size(); i++)
        bChanged = bChanged || runsB[i].sText != runsA[i].sText;
    EXPECT_TRUE(bChanged) << "the titles still show the first bar's values";
    ProcessMessages();
    EXPECT_EQ(p->m_Counters.uPaints, uPaints) << "the title strips alone repaint nothing";
    // The window's strips are the back buffer's, which holds the titles as laid out now.
    const QImage window = GetWindowBuffer(p->Handle());
    const std::vector<COLORREF> withB = DibCopy(p->m_Dib);
    int nDiffer = 0;
    for (int i = 0; i < p->m_Layout.nPanes; i++) {
        const RECT& rc = p->m_Layout.aTitles[i].rc;
        for (int yy = rc.top; yy < rc.bottom; yy++)
            for (int x = rc.left; x < rc.right; x++)
                if (x != b.x()) // the cross-hair's column
                    nDiffer += window.pixel(x, yy) != AsQRgb(DibPixel(p->m_Dib, x, yy));
    }
    EXPECT_EQ(nDiffer, 0);
    p->BuildLayout();
    p->PaintChart();
    EXPECT_TRUE(DibCopy(p->m_Dib) == withB) << "a full repaint draws other titles";
}

// A cursor move invalidates the cross-hair's strips, its labels and the title strips where
// they were and where they go: the window is untouched until one paint draws them, the rest of
// the window stays as shown, and many moves leave what a full repaint shows.
TEST_F(TechPaintTest, ACursorMoveShowsOnlyTheCrossStripsAndLeavesNoGhost)
{
    TTechForm* p = OpenShownChart();
    ASSERT_NE(p, nullptr);
    const int iFirst = static_cast<int>(p->FirstVisibleBar());
    const int y = p->m_rcPanes[0].top + 80;
    const QPoint a(p->SlotCentreX(iFirst + 3), y), b(p->SlotCentreX(iFirst + 30), y + 40);
    MouseMoveTo(p, a);
    MouseDoubleClick(p, a);
    ProcessMessages();
    ASSERT_EQ(p->m_bCross, 1);
    // A mark on the window's picture between the old and the new cross-hair.
    const QPoint ptMark((a.x() + b.x()) / 2, y + 20);
    HDC hdc = GetDC(p->Handle());
    SetPixel(hdc, ptMark.x(), ptMark.y(), RGB(1, 2, 3));
    ReleaseDC(p->Handle(), hdc);
    const QImage before = GetWindowBuffer(p->Handle());
    ASSERT_EQ(before.pixel(ptMark) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF);
    const uint32_t uFormPaints = p->m_Counters.uFormPaints, uPaints = p->m_Counters.uPaints;
    MouseMoveTo(p, b);
    ASSERT_EQ(p->m_nCursorBar, iFirst + 30);
    EXPECT_TRUE(GetWindowBuffer(p->Handle()) == before) << "the handler drew on the window";
    ProcessMessages();
    EXPECT_EQ(p->m_Counters.uFormPaints, uFormPaints + 1) << "one paint draws the move";
    EXPECT_EQ(p->m_Counters.uPaints, uPaints) << "the chart itself is not painted again";
    QImage window = GetWindowBuffer(p->Handle());
    EXPECT_EQ(window.pixel(ptMark) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF) << "only the strips are painted";

    // The new lines XOR the back buffer, the old ones are gone; the labels show at the new
    // place (the titles: TheCursorsTitlesArePaintedByThePaintHandlerAlone).
    const RECT rcPlot = p->CrossPlot();
    const RECT v = p->m_rcHoverSave[0], t = p->m_rcHoverSave[1];
    ASSERT_TRUE(v.right > v.left && t.right > t.left);
    EXPECT_EQ(t.left, b.x());
    EXPECT_EQ(v.bottom, b.y());
    auto InLabel = [&](int x, int yy) {
        for (const RECT& r : {v, t})
            if (x >= r.left && x < r.right && yy >= r.top && yy < r.bottom)
                return true;
        return false;
    };
    const COLORREF crX = ColorScheme[CLR_CROSSHAIR];
    int nWrong = 0;
    for (int yy = p->CrossColumnTop(); yy < rcPlot.bottom; yy += 3) {
        if (InLabel(b.x(), yy) || yy == b.y())
            continue;
        nWrong += window.pixel(b.x(), yy) != AsQRgb(DibPixel(p->m_Dib, b.x(), yy) ^ crX);
        if (!InLabel(a.x(), yy))
            nWrong += window.pixel(a.x(), yy) != AsQRgb(DibPixel(p->m_Dib, a.x(), yy));
    }
    for (int x = rcPlot.left; x < rcPlot.right; x += 3) {
        if (InLabel(x, b.y()) || x == b.x())
            continue;
        nWrong += window.pixel(x, b.y()) != AsQRgb(DibPixel(p->m_Dib, x, b.y()) ^ crX);
        if (!InLabel(x, a.y()) && x != a.x())
            nWrong += window.pixel(x, a.y()) != AsQRgb(DibPixel(p->m_Dib, x, a.y()));
    }
    EXPECT_EQ(nWrong, 0) << "pixels of the old or new lines";
    const COLORREF crInk = IsDarkColor(ColorScheme[CLR_BACKGROUND]) ? RGB(255, 255, 255) : 0xFF6100;
    EXPECT_EQ(window.pixel(t.left, t.top + 1), AsQRgb(crInk));
    EXPECT_EQ(window.pixel(v.left, v.top + 1), AsQRgb(crInk));
    // Moves by the mouse and the keys, off the plot and back, the cross-hair off and on: the
    // window then shows what a full repaint at the last place shows.
    for (int i = 1; i <= 8; i++) {
        MouseMoveTo(p, QPoint(b.x() + 11 * i, b.y() - 7 * i));
        ProcessMessages();
    }
    WORD wLeft = VK_LEFT;
    p->FormKeyDown(p, wLeft, TShiftState());
    ProcessMessages();
    MouseMoveTo(p, QPoint(b.x(), p->m_rcChart.bottom - 5));
    ProcessMessages();
    MouseMoveTo(p, b);
    MouseDoubleClick(p, b);
    ProcessMessages();
    ASSERT_EQ(p->m_bCross, 0);
    MouseDoubleClick(p, a);
    ProcessMessages();
    ASSERT_EQ(p->m_bCross, 1);
    MouseMoveTo(p, QPoint(a.x() + 5, a.y() + 50));
    ProcessMessages();
    window = GetWindowBuffer(p->Handle());
    const uint32_t uChart = p->m_Counters.uPaints;
    InvalidateRect(p->Handle(), nullptr, FALSE);
    p->Update();
    EXPECT_EQ(p->m_Counters.uPaints, uChart) << "the full repaint shows the same picture";
    QImage full = GetWindowBuffer(p->Handle());
    ASSERT_EQ(window.size(), full.size());
    window.setPixel(ptMark, full.pixel(ptMark));
    const WindowDiff d = ImageDiff(window, full);
    EXPECT_EQ(d.nPixels, 0) << "traces of an earlier cross-hair: " << d;
}

// The divider's line, the rubber band, the astro table and the load progress: a handler only
// changes the state, the next paint shows it where the state says, and once the drag is over
// the window shows what a full repaint shows.
TEST_F(TechPaintTest, DragOverlaysAreDrawnByThePaintHandlerAlone)
{
    TTechForm* p = OpenShownChart();
    ASSERT_NE(p, nullptr);
    ASSERT_GE(p->PaneCount(), 2);
    const int iFirst = static_cast<int>(p->FirstVisibleBar());
    const RECT rcPlot = p->CrossPlot();
    const int xMid = (rcPlot.left + rcPlot.right) / 2;
    const int yDivider = p->m_rcPanes[1].top;
    const int yBand = p->m_rcPanes[0].top + 60;
    const int xBand = p->SlotCentreX(iFirst + 4);
    const int nAstroFont = FontScheme[9].m_nSize;
    auto Down = [](TTechForm* q, int x, int y) { q->FormMouseDown(q, mbLeft, TShiftState(), x, y); };
    auto Move = [](TTechForm* q, int x, int y) { q->FormMouseMove(q, TShiftState(), x, y); };
    auto Up = [](TTechForm* q, int x, int y) { q->FormMouseUp(q, mbLeft, TShiftState(), x, y); };
    // Pixels of rcIn (every other one) where the window is not the back buffer XOR cr.
    auto NotXored = [p](const QImage& window, const RECT& rcIn, COLORREF cr) {
        int n = 0;
        for (int y = rcIn.top; y < rcIn.bottom; y += 2)
            for (int x = rcIn.left; x < rcIn.right; x += 2)
                n += window.pixel(x, y) != AsQRgb(DibPixel(p->m_Dib, x, y) ^ cr);
        return n;
    };
    const struct Case {
        const char* szWhat;
        std::function<void(TTechForm*)> fnStart, fnMove;
        std::function<int(TTechForm*, const QImage&)> fnWrong; // pixels not as the state says
        std::function<void(TTechForm*)> fnEnd;
    } cases[] = {
        {"divider drag", [&](TTechForm* q) { Down(q, xMid, yDivider); },
         [&](TTechForm* q) { Move(q, xMid, yDivider - 40); },
         [&](TTechForm* q, const QImage& w) {
             EXPECT_EQ(q->m_ptCross.y, yDivider - 40);
             const int nLine = NotXored(w, RECT {rcPlot.left + 1, yDivider - 40, rcPlot.right - 1, yDivider - 39},
                                        ColorScheme[CLR_CROSSHAIR]);
             // The row where the line started shows the back buffer.
             int nOld = 0;
             for (int x = rcPlot.left; x < rcPlot.right; x += 2)
                 nOld += w.pixel(x, yDivider - 20) != AsQRgb(DibPixel(q->m_Dib, x, yDivider - 20));
             return nLine + nOld;
         },
         [&](TTechForm* q) { Up(q, xMid, yDivider - 40); }},
        {"rubber band", [&](TTechForm* q) { Down(q, xBand, yBand); },
         [&](TTechForm* q) {
             Move(q, xBand + 40, yBand + 30);
             Move(q, xBand + 20, yBand + 50);
         },
         [&](TTechForm* q, const QImage& w) {
             EXPECT_EQ(q->m_bRubber, 1);
             // The outline's edges without their corners; the old right edge is gone.
             int n = NotXored(w, RECT {xBand + 1, yBand, xBand + 20, yBand + 1}, RGB(255, 255, 255));
             n += NotXored(w, RECT {xBand + 1, yBand + 50, xBand + 20, yBand + 51}, RGB(255, 255, 255));
             n += NotXored(w, RECT {xBand, yBand + 1, xBand + 1, yBand + 50}, RGB(255, 255, 255));
             n += NotXored(w, RECT {xBand + 20, yBand + 1, xBand + 21, yBand + 50}, RGB(255, 255, 255));
             for (int y = yBand + 1; y < yBand + 30; y++)
                 n += w.pixel(xBand + 40, y) != AsQRgb(DibPixel(q->m_Dib, xBand + 40, y));
             return n;
         },
         [&](TTechForm* q) { Up(q, xBand + 20, yBand + 50); }}, // too narrow to zoom: the band goes
        {"astro table",
         [&](TTechForm* q) {
             FontScheme[9].m_nSize = 12; // as a loaded scheme has it: the text within the frame
             q->SetCalendarLine(true);
             const QPoint a(q->SlotCentreX(iFirst + 3), yBand);
             MouseMoveTo(q, a);
             MouseDoubleClick(q, a); // the cursor follows the pointer with the cross-hair on
         },
         [&](TTechForm* q) { Move(q, q->SlotCentreX(iFirst + 30), yBand); },
         [&](TTechForm* q, const QImage& w) {
             EXPECT_EQ(q->m_nCursorBar, iFirst + 30);
             // The table drawn for the new bar over the back buffer, where the state places it.
             const RECT rc = q->AstroTableRect();
             q->DrawAstroDates(q->m_Dib.m_hDC);
             const std::vector<COLORREF> drawn = DibCopy(q->m_Dib);
             int n = 0;
             for (int y = rc.top; y < rc.bottom; y++)
                 for (int x = rc.left; x < rc.right; x++)
                     n += w.pixel(x, y) != AsQRgb(DibPixel(q->m_Dib, x, y));
             q->BuildLayout();
             q->PaintChart(); // the back buffer as it was
             EXPECT_TRUE(DibCopy(q->m_Dib) != drawn) << "the table drew nothing";
             return n;
         },
         [&](TTechForm* q) {
             q->SetCalendarLine(false);
             FontScheme[9].m_nSize = nAstroFont;
             Move(q, q->SlotCentreX(iFirst + 10), yBand + 30);
         }},
        {"load progress", [](TTechForm* q) { q->SetLoadPercent(20); },
         [](TTechForm* q) { q->SetLoadPercent(50); },
         [](TTechForm* q, const QImage& w) {
             const int xEnd = q->m_rcChart.left + (q->m_rcChart.right - q->m_rcChart.left) * 50 / 100;
             int n = 0;
             for (int x = q->m_rcChart.left; x < xEnd; x += 7)
                 n += w.pixel(x, 1) != AsQRgb(ColorScheme[CLR_VOLUME]);
             for (int x = xEnd; x < q->m_rcChart.right; x += 7)
                 n += w.pixel(x, 1) == AsQRgb(ColorScheme[CLR_VOLUME]);
             return n;
         },
         [](TTechForm* q) { q->SetLoadPercent(100); }},
    };
    for (const Case& c : cases) {
        c.fnStart(p);
        ProcessMessages();
        const QImage before = GetWindowBuffer(p->Handle());
        const uint32_t uFormPaints = p->m_Counters.uFormPaints, uPaints = p->m_Counters.uPaints;
        c.fnMove(p);
        EXPECT_EQ(p->m_Counters.uFormPaints, uFormPaints) << c.szWhat;
        EXPECT_TRUE(GetWindowBuffer(p->Handle()) == before) << c.szWhat << ": the handler drew on the window";
        ProcessMessages();
        EXPECT_GT(p->m_Counters.uFormPaints, uFormPaints) << c.szWhat;
        EXPECT_EQ(p->m_Counters.uPaints, uPaints) << c.szWhat << ": the chart itself is not painted again";
        EXPECT_EQ(c.fnWrong(p, GetWindowBuffer(p->Handle())), 0) << c.szWhat << ": not shown where the state says";
        c.fnEnd(p);
        ProcessMessages();
        const QImage window = GetWindowBuffer(p->Handle());
        InvalidateRect(p->Handle(), nullptr, FALSE);
        p->Update();
        EXPECT_TRUE(GetWindowBuffer(p->Handle()) == window) << c.szWhat << ": a trace left after the end";
    }
}

// During a divider drag, a rubber band and a time-axis drag, by the window's own input: after
// the press and every move the window shows what a full repaint of the same state shows (the
// pointer's labels where the drag has them), with the cross-hair off and on.
TEST_F(TechPaintTest, DragsShowAsAFullRepaintShowsThemAtEveryStep)
{
    TTechForm* p = OpenShownChart();
    ASSERT_NE(p, nullptr);
    ASSERT_GE(p->PaneCount(), 2);
    const RECT rcPlot = p->CrossPlot();
    const int xMid = (rcPlot.left + rcPlot.right) / 2;
    const int yAxis = p->m_rcChart.bottom - 6;
    struct Case {
        const char* szWhat;
        QPoint ptPress;
        std::vector<QPoint> moves;
    };
    // Where the divider is now (each drag moves it) and the band within the main pane.
    auto Cases = [&] {
        const int yDivider = p->m_rcPanes[1].top;
        const int yBand = p->m_rcPanes[0].top + 60;
        const int xBand = p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 4);
        return std::vector<Case> {
            {"divider drag", QPoint(xMid, yDivider), {QPoint(xMid - 30, yDivider - 25), QPoint(xMid + 50, yDivider - 60)}},
            {"rubber band", QPoint(xBand, yBand), {QPoint(xBand + 40, yBand + 30), QPoint(xBand + 90, yBand + 10)}},
            {"time-axis drag", QPoint(xMid, yAxis), {QPoint(xMid + 2, yAxis), QPoint(xMid - 1, yAxis)}},
        };
    };
    for (const bool bCross : {false, true}) {
        for (const Case& c : Cases()) {
            const std::string sWhat = std::string(c.szWhat) + (bCross ? ", cross-hair on" : "");
            // The pointer's labels stand somewhere else before the press.
            const QPoint ptBefore(xMid + 70, p->m_rcPanes[0].top + 120);
            MouseMoveTo(p, ptBefore);
            if (bCross != (p->m_bCross != 0))
                MouseDoubleClick(p, ptBefore);
            ProcessMessages();
            ASSERT_EQ(p->m_bCross != 0, bCross) << sWhat;
            MouseMoveTo(p, c.ptPress);
            ProcessMessages();
            MousePress(p, c.ptPress);
            WindowDiff d = WindowAgainstFullRepaint(p);
            EXPECT_EQ(d.nPixels, 0) << sWhat << ", pressed: " << d;
            for (const QPoint& pt : c.moves) {
                MouseMoveTo(p, pt, Qt::LeftButton);
                d = WindowAgainstFullRepaint(p);
                EXPECT_EQ(d.nPixels, 0) << sWhat << ", moved to " << pt.x() << "," << pt.y() << ": " << d;
            }
            MouseRelease(p, c.moves.back());
            d = WindowAgainstFullRepaint(p);
            EXPECT_EQ(d.nPixels, 0) << sWhat << ", released: " << d;
        }
    }
}

// The quote line at the widths a K-line pane has on a 1280x800 screen and wider, for an index
// (the longest prices) and a share: it starts after the title and ends before the chart's
// buttons, closing up its spaces and leaving the time out where it must; what still does not
// fit is left out whole from the end, never cut or hidden under the buttons. Wide panes show
// all five items.
TEST_F(TechPaintTest, TheQuoteLineFitsBetweenTheTitleAndTheButtons)
{
    const char* const aszCaptions[] = {"最新:", "今开:", "最高:", "最低:", "昨收:"};
    for (const STKPTR& stock : {Stock(DEMO_MARKET_SH, 0), m_share}) {
        for (const int w : {575, 640, 760, 900, 1280}) {
            TTechForm* p = OpenChart(stock, CYC_DAY, Areas({"K", "VOL"}), w, 500);
            ASSERT_NE(p, nullptr);
            if (p->Panel1 && p->Panel1->Visible())
                p->N5Click(nullptr); // the information window off: the quote line shows
            ASSERT_FALSE(p->Panel1 && p->Panel1->Visible());
            p->BuildLayout();
            p->PaintChart();
            const std::string sCase = "row " + std::to_string(stock.m_wRow) + " at " + std::to_string(w);
            ASSERT_NE(p->m_pChartCmdBox, nullptr);
            RECT rcButtons {};
            ASSERT_TRUE(IsWindowVisible(p->m_pChartCmdBox->m_hWnd));
            ASSERT_TRUE(GetWindowRect(p->m_pChartCmdBox->m_hWnd, &rcButtons));
            const int xButtons = p->ScreenToClient(POINT {rcButtons.left, rcButtons.top}).x;
            ASSERT_GT(xButtons, p->m_rcChart.right - 80) << sCase;

            HDC hdc = CreateCompatibleDC(nullptr);
            HFONT hFont = CreateSchemeFont(15);
            HFONT hOld = SelectObject(hdc, hFont);
            const std::vector<TechQuoteRun> runs = p->LayQuoteLine(hdc);
            const int nTitle = p->m_rcChart.left + 2 + TextExtent(hdc, p->TitleText().c_str()).cx;
            std::vector<int> ends;
            for (const TechQuoteRun& r : runs)
                ends.push_back(r.x + TextExtent(hdc, r.sText.c_str()).cx);
            SelectObject(hdc, hOld);
            DeleteObject(hFont);
            DeleteDC(hdc);
            ASSERT_FALSE(runs.empty()) << sCase;
            EXPECT_GT(runs.front().x, nTitle) << sCase << ": over the title";
            EXPECT_LT(ends.back(), xButtons) << sCase << ": under the buttons";
            // Whole items in their order: each caption followed by its value.
            ASSERT_EQ(runs.size() % 2, 0u) << sCase;
            size_t nItems = 0;
            for (size_t i = 0; i < runs.size(); i += 2, nItems++) {
                const std::string sCaption = runs[i].sText;
                EXPECT_EQ(sCaption.compare(sCaption.size() - std::strlen(GBK(aszCaptions[nItems])),
                                           std::string::npos, GBK(aszCaptions[nItems])),
                          0)
                    << sCase << ": item " << nItems;
                EXPECT_FALSE(runs[i + 1].sText.empty()) << sCase;
                if (i + 2 < runs.size()) {
                    EXPECT_LT(ends[i + 1], runs[i + 2].x) << sCase << ": items run together";
                }
            }
            EXPECT_GE(nItems, 3u) << sCase;
            if (w >= 900) {
                EXPECT_EQ(nItems, 5u) << sCase;
            }
            int nInk = 0;
            for (int y = 3; y < g_nTitleHeight; y++)
                for (int x = xButtons; x < p->m_rcChart.right; x++)
                    nInk += DibPixel(p->m_Dib, x, y) != ColorScheme[CLR_BACKGROUND];
            EXPECT_EQ(nInk, 0) << sCase << ": drawn under the buttons";
        }
    }
}

// A tick notice renews the quote line in the caption: the handler only marks it, the paint
// handler draws it into the back buffer and shows it, and the chart itself is not repainted.
TEST_F(TechPaintTest, ATickNoticeHasThePaintHandlerDrawTheQuoteLine)
{
    TTechForm* p = OpenShownChart();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_Dib.m_hDC, nullptr);
    const int w = p->m_rcChart.right - p->m_rcChart.left;
    const RECT rcQuote {p->m_rcChart.left + 180, 3, w - 1, g_nTitleHeight};
    ASSERT_GT(rcQuote.right, rcQuote.left + 100);
    // A marker over the quote line, in the back buffer and on the window.
    const COLORREF crMark = RGB(1, 2, 3);
    HBRUSH hMark = CreateSolidBrush(crMark);
    FillRect(p->m_Dib.m_hDC, &rcQuote, hMark);
    DeleteObject(hMark);
    p->Present();
    ProcessMessages();
    auto Marked = [&](const QImage& image) {
        int n = 0;
        for (int y = rcQuote.top; y < rcQuote.bottom; y++)
            for (int x = rcQuote.left; x < rcQuote.right; x++)
                n += image.pixel(x, y) == AsQRgb(crMark);
        return n;
    };
    const int nMarked = Marked(GetWindowBuffer(p->Handle()));
    ASSERT_EQ(nMarked, (rcQuote.right - rcQuote.left) * (rcQuote.bottom - rcQuote.top));
    const uint32_t uPaints = p->m_Counters.uPaints, uComposes = p->m_Counters.uComposes;

    p->OnAgentData(DA_NOTIFY_APPEND, p->m_nTickAgent);
    EXPECT_EQ(Marked(GetWindowBuffer(p->Handle())), nMarked) << "the handler drew on the window";
    EXPECT_EQ(p->m_Counters.uComposes, uComposes);

    ProcessMessages();
    const QImage after = GetWindowBuffer(p->Handle());
    EXPECT_EQ(Marked(after), 0) << "the quote line is not shown";
    EXPECT_EQ(p->m_Counters.uPaints, uPaints) << "the chart was repainted for a quote line";
    int nText = 0, nDiffer = 0;
    for (int y = rcQuote.top; y < rcQuote.bottom; y++)
        for (int x = rcQuote.left; x < rcQuote.right; x++) {
            nText += DibPixel(p->m_Dib, x, y) != ColorScheme[CLR_BACKGROUND];
            nDiffer += after.pixel(x, y) != AsQRgb(DibPixel(p->m_Dib, x, y));
        }
    EXPECT_GT(nText, 30) << "the back buffer has no quote line";
    EXPECT_EQ(nDiffer, 0) << "the window shows other than the back buffer";
}

// A main chart whose values span nearly the whole range of a double: the margins would take
// the range past it. The pane keeps a finite range, draws its axis labels and its line.
TEST_F(TechPaintTest, AMainRangeNearTheLimitOfADoubleStaysFinite)
{
    auto* pDef = new CMqIndex;
    pDef->SetName("HUGE");
    ASSERT_TRUE(pDef->CompileFormula("R:IF(BARPOS>20,1.75*POW(10,308),0);", MQ_MODE_LOADING));
    pDef->SetFlags((pDef->GetFlags() & ~UINT(MIF_MODE_MASK)) | 2);
    g_IndexManager.GetFirstGroup()->AddIndex(pDef);
    TTechForm* p = OpenShownChart();
    ASSERT_NE(p, nullptr);
    p->SetIndex("HUGE", 1);
    ASSERT_STREQ(p->m_apPanes[0]->m_szName, "HUGE");
    p->BuildLayout();
    const TechPaneLayout& pane = p->m_Layout.aPanes[0];
    EXPECT_TRUE(std::isfinite(pane.dMin) && std::isfinite(pane.dMax)) << pane.dMin << " .. " << pane.dMax;
    EXPECT_LE(pane.dMin, 0.0);
    EXPECT_GE(pane.dMax, 1.75e308);
    // The line's colour shows in the plot.
    p->PaintChart();
    const COLORREF cr = p->m_apPanes[0]->GetFirstVariable()->GetColor();
    int nLine = 0;
    for (int y = pane.rcPlot.top + g_nBarShift; y < pane.rcPlot.bottom; y++)
        for (int x = pane.rcPlot.left; x < pane.rcPlot.right; x++)
            nLine += DibPixel(p->m_Dib, x, y) == cr;
    EXPECT_GT(nLine, 50);
}

// Day charts of a share whose day history is not there yet hold today's bar alone. The
// point-and-figure chart ranges none of its own values, so the moving averages chained on it
// make the main range from a single value: a flat one; the averages alone in a pane of their
// own, likewise. Every pane gets a range of some height around the averages' value, paints its
// value axis, and a click on the averages' point selects what is drawn there: the main chart's
// bar where it has one, else the averages.
TEST_F(TechPaintTest, ChartsOverTodaysBarAloneGetRangesOfSomeHeight)
{
    char szDay[MAX_PATH_LEN];
    ASSERT_TRUE(StockFilePath(szDay, g_apMarkets[m_share.m_byMarket]->m_sInfo, "day", GetNameRow(m_share)->m_szCode,
                              ".day"));
    ASSERT_TRUE(DeleteFile(szDay));
    const struct {
        const char* szMain;
        const char* szSub;
        const char* szChained; // on the main chart; empty for none
        int iPane;             // the pane of the averages
        bool bHeadHit;         // the main chart's bar lies under the averages' point
    } cases[] = {
        {"OX", "VOL", "MA", 0, false},
        {"K", "VOL", "MA", 0, true},
        {"BAR", "VOL", "MA", 0, true},
        {"TWR", "VOL", "MA", 0, true},
        {"OX", "MA", "", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szMain) + " " + c.szSub + " " + c.szChained);
        // The first paint comes with the chart's making.
        TTechForm* p = OpenChart(m_share, CYC_DAY, [&c](MVCDATA_12& d) {
            d.m_uKAreas = 2;
            std::snprintf(d.m_aszAreaNames[0], sizeof d.m_aszAreaNames[0], "%s", c.szMain);
            std::snprintf(d.m_aszAreaNames[1], sizeof d.m_aszAreaNames[1], "%s", c.szSub);
            std::snprintf(d.m_aszOverlayNames[0], sizeof d.m_aszOverlayNames[0], "%s", c.szChained);
            d.m_aszOverlayNames[1][0] = '\0';
        });
        ASSERT_NE(p, nullptr);
        HideInfo(p);
        ASSERT_EQ(p->m_nBars, 1u);
        ASSERT_STREQ(p->m_apPanes[0]->m_szName, c.szMain);
        CMqIndex* pMa = c.iPane == 0 ? p->m_apPanes[0]->m_pNextIndex : p->m_apPanes[1];
        ASSERT_NE(pMa, nullptr);
        ASSERT_STREQ(pMa->m_szName, "MA");
        ASSERT_EQ(pMa->GetLastCount(), 1u);
        const double dMa = pMa->GetFirstVariable()->GetValue(0);
        const TechPaneLayout& pane = p->m_Layout.aPanes[c.iPane];
        EXPECT_TRUE(pane.bRanged);
        EXPECT_GE(pane.dMax, pane.dMin + 0.0001) << pane.dMin << " .. " << pane.dMax;
        EXPECT_LE(pane.dMin, dMa);
        EXPECT_GE(pane.dMax, dMa);
        const RECT rcAxis = p->PaneAxisRect(c.iPane);
        int nInk = 0;
        for (int y = rcAxis.top; y < rcAxis.bottom; y++)
            for (int x = rcAxis.left; x < rcAxis.right; x++)
                nInk += DibPixel(p->m_Dib, x, y) == ColorScheme[CLR_TITLE_TEXT];
        EXPECT_GT(nInk, 20) << "the value axis has labels";
        // A click on the averages' point.
        const int h = pane.rcPlot.bottom - pane.rcPlot.top - g_nBarShift;
        const int y = pane.rcPlot.bottom - static_cast<int>((dMa - pane.dMin) * h / (pane.dMax - pane.dMin));
        const int x = p->SlotCentreX(0);
        p->FormMouseDown(p, mbLeft, 0, x, y);
        p->FormMouseUp(p, mbLeft, 0, x, y);
        EXPECT_EQ(p->m_apPanes[0]->m_bSelected != 0, c.bHeadHit);
        EXPECT_EQ(pMa->m_bSelected != 0, !c.bHeadHit);
    }
}
