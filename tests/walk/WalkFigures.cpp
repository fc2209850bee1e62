// Drawn figures and chart indicators changed through their dialogs and menus: the walker's
// step that opens them, and the check that an OK or a delete changes the figure or indicator
// the dialog or menu named, on the chart that opened it, and nothing of another instrument.
#include "Walker.h"

#include "client/charts/FormulaDialogs.h"
#include "client/charts/IndexParamDlg.h"
#include "client/charts/IndexRefLineDlg.h"
#include "client/charts/LineDialogs.h"
#include "client/charts/LineRecordFile.h"
#include "client/charts/LineToolBox.h"
#include "client/charts/RefLineFile.h"
#include "client/charts/TechForm.h"
#include "client/shell/MFrame.h"
#include "client/shell/Terminal.h"
#include "client/shell/MultiView.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataIO.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "support/FormInput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The length stops at the first zero byte or at n, so a fixed-size field filled to its last byte,
// with no terminator, is still read without running past its end.
std::string Field(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

// Opened in binary so the record parsers get the bytes unchanged. A file that can't be opened
// gives an empty string, which the callers pass on as a block of zero bytes.
std::string ReadFile(const std::string& sPath)
{
    std::ifstream f(sPath, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Gives null when there is no page as well as when the active pane is of another kind, since a
// dynamic_cast of a null pointer is null too. Callers have to test the result.
TTechForm* ActiveChart(TMFrame& frame)
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(frame);
    return pPage ? dynamic_cast<TTechForm*>(pPage->ActivePane()) : nullptr;
}

// The chart by its window, while it is one of the page's panes.
TTechForm* LiveChart(TMFrame& frame, HWND h)
{
    // Handling messages can close a chart or replace a pane, which leaves an earlier chart pointer
    // dangling. The steps therefore keep the window handle and come back here for a fresh pointer;
    // no old pointer is followed, only handles are compared.
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(frame);
    if (!pPage || !IsWindow(h))
        return nullptr;
    for (TMultiViewChild* p : pPage->m_Panes)
        if (p->Handle() == h)
            return dynamic_cast<TTechForm*>(p);
    return nullptr;
}

// The instrument and period a chart's figures are filed under, empty without an instrument.
std::string OwnerOf(const TTechForm& v)
{
    // Gives text such as "SH 600000 period 5". FiledFigures spells its keys the same way and the
    // reference line check cuts the text at " period ", so the three have to change together.
    std::string sMarket, sCode;
    if (!v.FigureKey(&sMarket, &sCode))
        return std::string();
    return sMarket + " " + sCode + " period " + std::to_string(v.Cycle());
}

// Seven significant digits, so 12.345678 becomes "12.34568". Comparisons of figure texts don't see
// a difference smaller than that; the check of a dialog's own prices compares the floats
// themselves.
std::string Price(float f)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.7g", double(f));
    return sz;
}

// A figure as the user sees it: its tool, the anchors' bars and prices, colour and text.
std::string FigureText(const TLine* p)
{
    // An empty slot still gets a text, so that a position in the list from Figures stays the same
    // as the index in m_apLines.
    if (!p)
        return "-";
    std::string s = "tool " + std::to_string(p->m_uType);
    // At most two anchors enter the text, so a change to a further point of a figure does not show
    // up in a comparison. A figure without a point array gets no anchors at all.
    for (uint32_t k = 0; p->m_pPoints && k < p->m_uPointCount && k < 2; k++)
        s += " @" + std::to_string(p->m_pPoints[k].time) + "/" + Price(p->m_pPoints[k].price);
    char sz[16];
    std::snprintf(sz, sizeof sz, " #%06x", unsigned(p->m_crColor));
    s += sz;
    if (p->m_uType == LT_TEXT)
        s += " \"" + GbkToUtf8(Field(p->m_szText, sizeof p->m_szText)) + "\"";
    // The state is part of the text, so a figure that goes from being placed to placed counts as
    // changed even when its anchors and colour stay as they were.
    if (p->m_nState == LINE_PLACING)
        s += " (being placed)";
    return s;
}

// Entry i describes m_apLines[i], and iFigure is used as an index into both. The second limit
// keeps the loop inside the array if the count were ever larger.
std::vector<std::string> Figures(const TTechForm& v)
{
    std::vector<std::string> a;
    for (uint32_t i = 0; i < v.m_nLines && i < kMaxDrawnLines; i++)
        a.push_back(FigureText(v.m_apLines[i]));
    return a;
}

// The figures of the file by instrument and period, each as its text.
std::map<std::string, std::multiset<std::string>> FiledFigures()
{
    // The file is read anew on each call, so two calls around an answer show what was written
    // between them. A multiset ignores the order of the records but still counts duplicates: two
    // equal figures turning into one is a difference.
    const std::string s = ReadFile(std::string(g_szUserPath) + "linerec.dat");
    std::vector<LKEEPER> all;
    ParseLineRecords(reinterpret_cast<const uint8_t*>(s.data()), s.size(), &all);
    std::map<std::string, std::multiset<std::string>> m;
    for (const LKEEPER& r : all) {
        char sz[16];
        std::snprintf(sz, sizeof sz, " #%06x", unsigned(r.m_crColor));
        // The key has to match OwnerOf, as the check skips the chart's own key by comparing the
        // two. The value also holds the record's index name and is built differently from
        // FigureText, so filed texts can be compared only with filed texts.
        m[Field(r.m_szMarket, sizeof r.m_szMarket) + " " + Field(r.m_szCode, sizeof r.m_szCode) + " period " +
          std::to_string(r.m_nPeriod)]
            .insert(Field(r.m_szIndex, sizeof r.m_szIndex) + " tool " + std::to_string(r.m_uType) + " @" +
                    std::to_string(r.m_auTime[0]) + "/" + Price(r.m_afPrice[0]) + " @" + std::to_string(r.m_auTime[1]) +
                    "/" + Price(r.m_afPrice[1]) + sz + " \"" + GbkToUtf8(Field(r.m_szText, sizeof r.m_szText)) + "\"");
    }
    return m;
}

// The reference lines of the file by instrument.
std::map<std::string, std::string> FiledRefLines()
{
    const std::string s = ReadFile(std::string(g_szUserPath) + "RefLine.dat");
    std::vector<REFLINE_RECORD> all;
    ParseRefLineRecords(reinterpret_cast<const uint8_t*>(s.data()), s.size(), &all);
    std::map<std::string, std::string> m;
    for (const REFLINE_RECORD& r : all) {
        std::string sLines;
        // Every value is followed by a space, so the failure messages that append this text go on
        // without a space of their own.
        for (int i = 0; i < RefLineCount(r); i++)
            sLines += std::to_string(r.m_adValues[i]) + " ";
        // Several records of one instrument are joined in file order, so swapping two of them
        // reads as a change although the values are the same.
        m[Field(r.m_szMarket, sizeof r.m_szMarket) + " " + Field(r.m_szCode, sizeof r.m_szCode)] += sLines;
    }
    return m;
}

bool IsNamedIndex(const CMqIndex* p)
{
    return p && p->m_szName[0] != '\0';
}

// Follows the pointer without a test; callers pass an indicator they know to be there, mostly
// after IsNamedIndex.
std::string IndexName(const CMqIndex* p)
{
    return Field(p->m_szName, sizeof p->m_szName);
}

// Each indicator of a chart as its name and parameter values, pane by pane.
std::vector<std::pair<std::string, std::string>> Indicators(TTechForm& v)
{
    // The order is by pane and then along the chain of each pane. The check pairs the entries of
    // two such lists by position, which holds only while the same indicators stay in the same
    // places.
    std::vector<std::pair<std::string, std::string>> a;
    for (int i = 0; i < v.PaneCount() && i < kMaxPanes; i++)
        for (CMqIndex* p = v.m_apPanes[i]; p; p = p->m_pNextIndex) {
            if (!IsNamedIndex(p))
                continue;
            std::string s;
            for (UINT k = 0; k < p->GetParamCount(); k++)
                if (const CMqIndexParam* q = p->GetParam(k))
                    s += std::to_string(q->m_dValue) + " ";
            a.emplace_back(IndexName(p), s);
        }
    return a;
}

// The pointer may be out of date, so it is only compared as an address and the name is read
// through the chart's own chain. The name is tested as well because a new indicator can be
// allocated at the address of a deleted one.
bool Shows(TTechForm& v, const CMqIndex* pIndex, const std::string& sName)
{
    for (int i = 0; i < v.PaneCount() && i < kMaxPanes; i++)
        for (CMqIndex* p = v.m_apPanes[i]; p; p = p->m_pNextIndex)
            if (p == pIndex)
                return IndexName(p) == sName;
    return false;
}

// Two figures come out as "a; b", and an empty list as "none", so a failure message never ends in
// a blank where figures are expected.
std::string Joined(const std::vector<std::string>& a)
{
    std::string s;
    for (const std::string& x : a)
        s += (s.empty() ? "" : "; ") + x;
    return s.empty() ? "none" : s;
}

std::string Joined(const std::multiset<std::string>& a)
{
    return Joined(std::vector<std::string>(a.begin(), a.end()));
}

// The step's text of a log line, after its "#n" and indent.
std::string AnswerText(const std::string& s)
{
    // For "#12   OK in Lines" the first space is at 3 and the next other character at 6, which
    // leaves "OK in Lines". A line without a space, or with nothing but spaces after it, gives an
    // empty string.
    const size_t i = s.find(' ');
    const size_t j = i == std::string::npos ? i : s.find_first_not_of(' ', i);
    return j == std::string::npos ? std::string() : s.substr(j);
}

} // namespace

// The record of one step. FigureDialog adds entries for what it is about to open, NoteFigureOpen
// ties them to the dialog that comes, NoteFigureAnswer turns them into answers, and
// CheckFigureAnswers judges the answers and empties both lists.
struct CWalker::FIGWATCH {
    enum KIND { LINE, TEXT, PARAM, REFLINE, DELETE, DELETE_ALL };
    // A dialog or menu command as it opened, over the chart that opened it.
    struct OPENED {
        KIND eKind = LINE;
        // Zero while the walker has given the command but no dialog has claimed the entry. Entries
        // for deletes keep the zero, as no dialog of the four watched kinds belongs to them.
        uintptr_t hForm = 0;
        // Matched together with hForm, so that an entry from an earlier showing of the same window
        // is not taken for the present one.
        unsigned uShowing = 0;
        HWND hChart = nullptr;
        std::string sOwner;
        int iFigure = -1; // the figure the menu was opened on
        // The figures at the opening. Compared with those at the answer, they tell whether
        // something else changed the chart while the dialog was up.
        std::vector<std::string> figures;
        // Borrowed from the chart, which may delete the indicator at any time. After the opening
        // it has to be looked up with Shows before it is followed.
        const CMqIndex* pIndex = nullptr;
        std::string sIndex;
    };
    std::vector<OPENED> aOpened;
    // FIGANSWER holds an OPENED and so has to be defined after this struct. A vector may be
    // declared over the unfinished type as long as the type is complete before the vector's
    // members are used.
    std::vector<FIGANSWER> aAnswers;
};

struct CWalker::FIGANSWER {
    FIGWATCH::OPENED o;
    // The length of the log at the snapshot, and so the index of the next line to be written. For
    // a dialog that line is read back to learn how it was answered.
    size_t uLogAt = 0;
    // The number of message boxes seen by then; a larger number at the check means that one came
    // up after the answer.
    size_t uBoxesAt = 0;
    std::string sCaption;
    // All the figures and lines as they were when the dialog was answered.
    std::string sOwner;
    std::vector<std::string> figures;
    std::map<std::string, std::multiset<std::string>> filed;
    std::map<std::string, std::string> refFiled;
    // Keyed by window and not by chart pointer, so that the check can ask LiveChart whether the
    // chart is still there.
    std::map<HWND, std::pair<std::string, std::vector<std::string>>> charts; // owner, figures
    std::map<HWND, std::vector<std::pair<std::string, std::string>>> indicators;
    // What the dialog showed.
    uint32_t crColor = 0;
    int nAnchors = 0;
    float afPrice[2] = {};
    std::string sText;
    // The parameter's index from zero goes with its value, because parameters whose field gives no
    // value are left out of the list.
    std::vector<std::pair<UINT, double>> values;
    std::vector<double> refLines;
};

void CWalker::FigWatchMake()
{
    // The deleter is a function made here, where FIGWATCH is complete, so code that knows only its
    // declaration can still destroy the pointer. A watch that exists already is kept with its
    // entries.
    if (!m_pFigWatch)
        m_pFigWatch = std::unique_ptr<FIGWATCH, void (*)(FIGWATCH*)>(new FIGWATCH, [](FIGWATCH* p) { delete p; });
}

// ---- the step --------------------------------------------------------------------------------

// A figure drawn with a tool of the palette on the chart's main plot: a press, and for a tool
// of two anchors a second press further on.
bool CWalker::DrawFigure(TTechForm& chart, int iTool)
{
    // The handle outlives the chart object, so it is tested after each round of messages. A true
    // result means that the chart's window is still there after the clicks, not that a figure was
    // placed; callers look at the chart's figures for that.
    const HWND hChart = chart.Handle();
    if (chart.m_nTimes == 0) {
        Log("  the chart has no bars to draw on");
        return false;
    }
    TLineToolPalette* pPalette = TMFrameAccess::m_pLineToolBox(m_frame);
    if (!pPalette || !pPalette->Visible()) {
        Log("  context menu on the chart: " + GbkToUtf8(chart.NLine->Caption()));
        chart.NLine->Click();
        ProcessMessages();
        // Fetched again because the menu item may have created the palette just now; the pointer
        // read before the click could still be null.
        pPalette = TMFrameAccess::m_pLineToolBox(m_frame);
    }
    auto* pBox = dynamic_cast<TLineToolBox*>(pPalette);
    TSpeedButton* pButton = pBox && IsWindow(hChart) ? pBox->ToolButton(iTool) : nullptr;
    if (!pButton || !pBox->Visible()) {
        Log("  no drawing-tool palette");
        return false;
    }
    if (!pBox->ButtonDown(iTool)) {
        Log("  drawing tool " + std::to_string(iTool) + " on the palette");
        ClickAt(pButton, QPoint(pButton->Width() / 2, pButton->Height() / 2));
        ProcessMessages();
    }
    if (!IsWindow(hChart))
        return false;
    // Two points over shown bars, the second further right and lower.
    const RECT rc = chart.PanePlotRect(0);
    const uint32_t uFirst = chart.FirstVisibleBar();
    // The inner minimum keeps the unsigned subtraction from wrapping. With 100 bars, the first
    // visible at 80 and room for 60, it gives min(60, 20) = 20; with a first bar of 120 it gives
    // 0, and the next test ends the step.
    const int nBars = int(std::min<uint32_t>(chart.VisibleBarCount(), chart.m_nTimes - std::min(uFirst, chart.m_nTimes)));
    if (nBars < 1 || rc.bottom - rc.top < 40) {
        Log("  the chart shows no bars to draw on");
        return false;
    }
    // Leaves 20 pixels free at the top and at the bottom of the plot, so that the presses don't
    // land on its edge.
    const int h = rc.bottom - rc.top - 40;
    // With 20 bars the first slot is one of 0 to 9; if it is 9, the second is one of 10 to 19.
    // With a single bar the second comes out as 1, which is past the end, and is cut back to 0
    // where the point is made.
    const int iSlot1 = Pick(std::max(1, nBars / 2)), iSlot2 = iSlot1 + 1 + Pick(std::max(1, nBars - iSlot1 - 1));
    // For a plot 200 pixels high h is 160: this point lies 20 to 100 pixels below the top and the
    // second one 100 to 180. The halves meet in one row, so the two can at most be level.
    const QPoint pt1(chart.SlotCentreX(int(uFirst) + iSlot1), rc.top + 20 + Pick(h / 2 + 1));
    const QPoint pt2(chart.SlotCentreX(int(uFirst) + std::min(iSlot2, nBars - 1)), rc.top + 20 + h / 2 + Pick(h / 2 + 1));
    Log("  click the chart at " + std::to_string(pt1.x()) + "," + std::to_string(pt1.y()));
    ClickAt(&chart, pt1);
    ProcessMessages();
    if (!IsWindow(hChart))
        return false;
    // Still 1 after the first press means that the tool waits for its second anchor. A tool of one
    // anchor is finished by then, and another press would be a click on the chart in its own
    // right.
    if (chart.m_nLineState == 1) {
        Log("  move to and click the chart at " + std::to_string(pt2.x()) + "," + std::to_string(pt2.y()));
        MouseMoveTo(&chart, pt2);
        ClickAt(&chart, pt2);
        ProcessMessages();
    }
    return IsWindow(hChart);
}

// 0 and 1 go through the menu of a placed figure, to its properties or to a delete; 2 draws a text
// label, 3 opens the indicator parameters, and any other value takes the last menu item below.
// Only the first three note what they act on beforehand; for the others NoteFigureOpen falls back
// on the chart that is active when the dialog comes.
void CWalker::FigureDialog(int iWhich)
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    if (!pPane) {
        Log("figure or indicator dialog: no active pane");
        return;
    }
    if (!dynamic_cast<TTechForm*>(pPane)) {
        // The K-line view in the active pane's place first, as its command puts it there.
        const auto it = std::find(pPage->m_Panes.begin(), pPage->m_Panes.end(), pPane);
        Log("pane " + std::to_string(it - pPage->m_Panes.begin()) + " K-line");
        // The message is posted, so nothing happens until the messages are processed. The old pane
        // may be gone after that, which is why pPane is not used again and the chart is asked for
        // anew.
        PostMessage(pPage->Handle(), UM_PANE_SHOW_KLINE, 0, reinterpret_cast<LPARAM>(pPane));
        ProcessMessages();
        Settle();
    }
    TTechForm* pChart = ActiveChart(m_frame);
    if (!pChart) {
        Log("figure or indicator dialog: the active pane is no K-line chart");
        return;
    }
    const HWND hChart = pChart->Handle();
    FigWatchMake();
    FIGWATCH& w = *m_pFigWatch;
    if (iWhich == 0 || iWhich == 1) {
        // A right click on one of its figures, then an item of the figure's menu.
        bool bPlaced = false;
        for (uint32_t i = 0; i < pChart->m_nLines && i < kMaxDrawnLines; i++)
            bPlaced = bPlaced || (pChart->m_apLines[i] && pChart->m_apLines[i]->m_nState == LINE_PLACED);
        if (!bPlaced) {
            static const int kTools[] = {LT_DDLINE, LT_RECTANGLE, LT_GOLDLINE, LT_HORIZONTAL, LT_UPARROW, LT_SRLINE};
            Log("draw a figure on the active chart");
            if (!DrawFigure(*pChart, kTools[Pick(int(std::size(kTools)))]) || !(pChart = LiveChart(m_frame, hChart)))
                return;
        }
        // Collected afresh, since the drawing above may have added a figure. A figure without
        // anchors can't be aimed at and is left out, so the list can be empty although a placed
        // figure exists.
        std::vector<int> aPlaced;
        for (uint32_t i = 0; i < pChart->m_nLines && i < kMaxDrawnLines; i++)
            if (pChart->m_apLines[i] && pChart->m_apLines[i]->m_nState == LINE_PLACED && pChart->m_apLines[i]->m_pPoints &&
                pChart->m_apLines[i]->m_uPointCount > 0)
                aPlaced.push_back(int(i));
        if (aPlaced.empty()) {
            Log("figure menu: the chart holds no placed figure");
            return;
        }
        // Holds the index in m_apLines, not the place in aPlaced: if figures 0 and 2 are placed,
        // picking the second entry gives 2.
        const int iFigure = aPlaced[size_t(Pick(int(aPlaced.size())))];
        const LinePoint& pt = pChart->m_apLines[iFigure]->m_pPoints[0];
        Log("click right the active chart on figure " + std::to_string(iFigure) + " at " + std::to_string(pt.x) + "," +
            std::to_string(pt.y));
        // A copy, because pt refers into the figure itself, and the mouse events that follow could
        // delete or move it.
        const QPoint at(pt.x, pt.y);
        MousePress(pChart, at, Qt::RightButton);
        if (IsWindow(hChart))
            MouseRelease(pChart, at, Qt::RightButton);
        if (IsWindow(hChart)) {
            // The window system's menu request that follows the release.
            QWidget* pWidget = ClientWidget(pChart);
            QContextMenuEvent ev(QContextMenuEvent::Mouse, at, pWidget->mapToGlobal(at));
            QApplication::sendEvent(pWidget, &ev);
        }
        ProcessMessages();
        // The menu item's Tag holds the index of the figure the menu was opened on. Where another
        // figure lies over the same point the menu names that one, and the step ends, since the
        // check would otherwise hold the command against the wrong figure.
        if (!(pChart = LiveChart(m_frame, hChart)) || !pChart->DelLine || pChart->DelLine->Tag != iFigure) {
            Log("  the figure's menu did not come");
            return;
        }
        TMenuItem* pItem = iWhich == 0 ? pChart->N35 : Chance(60) ? pChart->DelLine : pChart->A1;
        FIGWATCH::OPENED o;
        o.eKind = iWhich == 0 ? FIGWATCH::LINE : pItem == pChart->DelLine ? FIGWATCH::DELETE : FIGWATCH::DELETE_ALL;
        o.hChart = hChart;
        o.sOwner = OwnerOf(*pChart);
        o.iFigure = iFigure;
        o.figures = Figures(*pChart);
        if (o.eKind == FIGWATCH::LINE) {
            w.aOpened.push_back(o); // taken up by the dialog as it opens
        } else {
            // A delete acts at once or after its question: checked as an answer at the step's end.
            FIGANSWER a;
            a.o = o;
            // Taken before the item is logged and clicked, so this index is that of the menu line
            // below, and the snapshot that follows still shows the figures as they were before the
            // delete.
            a.uLogAt = m_aLog.size();
            a.uBoxesAt = m_aBoxes.size();
            a.sCaption = GbkToUtf8(pItem->Caption());
            FigureSnapshot(a);
            w.aAnswers.push_back(std::move(a));
        }
        Log("  figure menu: " + GbkToUtf8(pItem->Caption()));
        // The click can delete figures or run a dialog, so nothing reads the chart after it in
        // this branch.
        pItem->Click();
        return;
    }
    if (iWhich == 2) {
        // A text label: its text is asked for by a dialog.
        Log("draw a text label on the active chart");
        FIGWATCH::OPENED o;
        o.eKind = FIGWATCH::TEXT;
        o.hChart = hChart;
        o.sOwner = OwnerOf(*pChart);
        o.figures = Figures(*pChart);
        // Has to be in the list before the drawing starts, because the dialog opens during the
        // clicks on the chart and looks for the waiting entry then.
        w.aOpened.push_back(o);
        DrawFigure(*pChart, LT_TEXT);
        return;
    }
    if (iWhich == 3) {
        // An indicator selected by a click on its title, most often, then its parameters. The
        // titles are laid out as the chart is painted, as it is before a user sees it.
        auto titled = [](TTechForm& v) {
            // A title with an empty rectangle has not been laid out or has no room, and a click
            // could not hit it.
            std::vector<CMqIndex*> a;
            for (int i = 0; i < v.PaneCount() && i < kMaxPanes; i++)
                for (CMqIndex* p = v.m_apPanes[i]; p; p = p->m_pNextIndex)
                    if (IsNamedIndex(p) && p->m_rcTitle.right > p->m_rcTitle.left && p->m_rcTitle.bottom > p->m_rcTitle.top)
                        a.push_back(p);
            return a;
        };
        pChart->Widget()->repaint();
        std::vector<CMqIndex*> a = titled(*pChart);
        if (a.empty()) {
            // The chart alone: a layout of more panes, each with its indicator.
            TMenuItem* pLayout = Chance(50) ? pChart->N8 : Chance(50) ? pChart->N9 : pChart->N10;
            Log("context menu on the active chart: " + GbkToUtf8(pLayout->Caption()));
            pLayout->Click();
            ProcessMessages();
            if (!(pChart = LiveChart(m_frame, hChart)))
                return;
            // The new panes have no title rectangles until they are painted, so the search would
            // find nothing without this.
            pChart->Widget()->repaint();
            a = titled(*pChart);
        }
        if (!a.empty() && Chance(85)) {
            CMqIndex* p = a[size_t(Pick(int(a.size())))];
            const QPoint at((p->m_rcTitle.left + p->m_rcTitle.right) / 2, (p->m_rcTitle.top + p->m_rcTitle.bottom) / 2);
            Log("click the title of " + IndexName(p) + " on the active chart at " + std::to_string(at.x()) + "," +
                std::to_string(at.y()));
            ClickAt(pChart, at);
            ProcessMessages();
            if (!(pChart = LiveChart(m_frame, hChart)))
                return;
        }
        TMenuItem* pItem = pChart->N3 ? pChart->N3 : pChart->P2;
        if (!pItem) {
            Log("indicator parameters: no menu item");
            return;
        }
        Log("context menu on the active chart: " + GbkToUtf8(pItem->Caption()));
        pItem->Click();
        return;
    }
    Log("context menu on the active chart: " + GbkToUtf8(pChart->R3->Caption()));
    pChart->R3->Click();
}

// ---- what the dialogs showed -----------------------------------------------------------------

void CWalker::NoteFigureOpen(TForm& form)
{
    // Other forms are passed over, so this can be called for any form that opens.
    const bool bLine = dynamic_cast<TLinePropertyDlg*>(&form) != nullptr;
    const bool bText = dynamic_cast<TTextLineDlg*>(&form) != nullptr;
    auto* pParam = dynamic_cast<TIndexParamDlg*>(&form);
    auto* pRef = dynamic_cast<TIndexRefLineDlg*>(&form);
    if (!bLine && !bText && !pParam && !pRef)
        return;
    FigWatchMake();
    FIGWATCH& w = *m_pFigWatch;
    const uintptr_t hForm = reinterpret_cast<uintptr_t>(form.Handle());
    const FIGWATCH::KIND eKind = bLine ? FIGWATCH::LINE : bText ? FIGWATCH::TEXT : pParam ? FIGWATCH::PARAM : FIGWATCH::REFLINE;
    // The chart that opened it is the active one: the walker's own command notes what it
    // opened on; any other way in, the active chart as it is now.
    FIGWATCH::OPENED o;
    // Searched from the newest entry back, among those no dialog has claimed. Filling in hForm
    // further down takes the entry out of this search, so a second dialog of the same kind can't
    // claim it too.
    const auto it = std::find_if(w.aOpened.rbegin(), w.aOpened.rend(),
                                 [&](const FIGWATCH::OPENED& x) { return x.eKind == eKind && x.hForm == 0; });
    TTechForm* pChart = ActiveChart(m_frame);
    if (it != w.aOpened.rend()) {
        o = *it;
    } else if (pChart) {
        o.eKind = eKind;
        o.hChart = pChart->Handle();
        o.sOwner = OwnerOf(*pChart);
        o.figures = Figures(*pChart);
        if (eKind == FIGWATCH::LINE && pChart->DelLine)
            o.iFigure = int(pChart->DelLine->Tag);
    } else {
        return;
    }
    if (pParam || pRef) {
        o.pIndex = pParam ? pParam->m_pIndex : pRef->m_pIndex;
        // The name is copied now, as the indicator may be deleted before the check, which needs
        // the name both for its messages and to recognise the indicator.
        o.sIndex = o.pIndex ? IndexName(o.pIndex) : std::string();
    }
    o.hForm = hForm;
    o.uShowing = Showing(hForm, false);
    // The iterator is still good because nothing has been added to the list since the search.
    // Writing in place keeps the entry single; only a dialog the walker did not announce adds one.
    if (it != w.aOpened.rend())
        *it = o;
    else
        w.aOpened.push_back(o);
}

void CWalker::FigureSnapshot(FIGANSWER& a)
{
    // The caller has to fill in a.o first, as its chart window is used below. Without a page only
    // the two files are recorded.
    a.filed = FiledFigures();
    a.refFiled = FiledRefLines();
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    if (!pPage)
        return;
    for (TMultiViewChild* p : pPage->m_Panes)
        if (auto* pChart = dynamic_cast<TTechForm*>(p)) {
            a.charts[pChart->Handle()] = {OwnerOf(*pChart), Figures(*pChart)};
            a.indicators[pChart->Handle()] = Indicators(*pChart);
        }
    // If the chart that opened the dialog is gone, owner and figures stay empty.
    if (TTechForm* pChart = LiveChart(m_frame, a.o.hChart)) {
        a.sOwner = OwnerOf(*pChart);
        a.figures = Figures(*pChart);
    }
}

void CWalker::NoteFigureAnswer(TForm& form)
{
    if (!m_pFigWatch)
        return;
    FIGWATCH& w = *m_pFigWatch;
    const uintptr_t hForm = reinterpret_cast<uintptr_t>(form.Handle());
    const unsigned uShowing = Showing(hForm, false);
    const auto it = std::find_if(w.aOpened.begin(), w.aOpened.end(),
                                 [&](const FIGWATCH::OPENED& x) { return x.hForm == hForm && x.uShowing == uShowing; });
    if (it == w.aOpened.end())
        return;
    // Answered again: the answer before did not close it.
    std::erase_if(w.aAnswers, [&](const FIGANSWER& a) { return a.o.hForm == hForm; });
    FIGANSWER a;
    a.o = *it;
    // The caller must log the answer as the very next line after this call, since the check reads
    // the line at this index to tell an OK from any other answer.
    a.uLogAt = m_aLog.size();
    a.uBoxesAt = m_aBoxes.size();
    a.sCaption = GbkToUtf8(form.Caption());
    if (auto* pLine = dynamic_cast<TLinePropertyDlg*>(&form)) {
        a.crColor = pLine->m_crColor;
        a.nAnchors = pLine->m_nAnchors;
        a.afPrice[0] = ReadPriceText(pLine->Edit1->Text());
        a.afPrice[1] = ReadPriceText(pLine->Edit2->Text());
    } else if (auto* pText = dynamic_cast<TTextLineDlg*>(&form)) {
        a.sText = pText->Edit1->Text();
    } else if (auto* pParam = dynamic_cast<TIndexParamDlg*>(&form)) {
        TTechForm* pChart = LiveChart(m_frame, a.o.hChart);
        // The indicator may have been replaced while the dialog was up. The values then stay
        // empty, and the check makes no demand on any parameter.
        if (pChart && a.o.pIndex && Shows(*pChart, a.o.pIndex, a.o.sIndex)) {
            CMqIndex* p = const_cast<CMqIndex*>(a.o.pIndex);
            for (UINT i = 0; i < std::min<UINT>(p->GetParamCount(), 16); i++) {
                double d = 0;
                if (pParam->Value(int(i), &d))
                    a.values.emplace_back(i, d);
            }
        }
    } else if (auto* pRef = dynamic_cast<TIndexRefLineDlg*>(&form)) {
        // Rows 1 to 8 of the first grid, then those of the second, so at most 16 values. A cell
        // that doesn't scan as a number is skipped without leaving a gap, and the list is later
        // compared in this order with the indicator's lines.
        for (TStringGrid* pGrid : {pRef->StringGrid1, pRef->StringGrid2})
            for (int r = 1; r <= 8; r++) {
                double d = 0;
                int nDecimals = 0;
                if (ScanRefLineNumber(GbkPrefix(pGrid->Cells(1, r), 63), &d, &nDecimals))
                    a.refLines.push_back(d);
            }
    }
    FigureSnapshot(a);
    w.aAnswers.push_back(std::move(a));
}

// ---- the check after the step ----------------------------------------------------------------

void CWalker::CheckFigureAnswers()
{
    if (!m_pFigWatch)
        return;
    FIGWATCH& w = *m_pFigWatch;
    // Taken out before the checks, so that each answer is judged once and an entry whose dialog
    // never came can't be claimed by a dialog of a later step.
    std::vector<FIGANSWER> aAnswers = std::move(w.aAnswers);
    w.aAnswers.clear();
    w.aOpened.clear();
    for (const FIGANSWER& a : aAnswers) {
        const bool bDelete = a.o.eKind == FIGWATCH::DELETE || a.o.eKind == FIGWATCH::DELETE_ALL;
        // An answer such as Cancel is not judged, as its line doesn't begin with "OK in ". Deletes
        // come from a menu, and their line carries the item's caption, so they go on without this
        // test.
        const std::string sAnswer = a.uLogAt < m_aLog.size() ? AnswerText(m_aLog[a.uLogAt]) : std::string();
        if (!bDelete && sAnswer.rfind("OK in ", 0) != 0)
            continue;
        // After a message box the exact result of a dialog is no longer demanded, since the input
        // may have been turned down. The checks that other instruments or indicators stay as they
        // were run all the same.
        const bool bBoxAfter = m_aBoxes.size() > a.uBoxesAt;
        const std::string sWhat = (bDelete ? a.sCaption : "OK in " + a.sCaption) + " over the chart of " + a.o.sOwner +
                                  (a.o.iFigure >= 0 ? " on its figure " + std::to_string(a.o.iFigure) : std::string()) +
                                  (a.o.sIndex.empty() ? std::string() : " for " + a.o.sIndex);
        TTechForm* pChart = LiveChart(m_frame, a.o.hChart);
        const std::string sOwnerNow = pChart ? OwnerOf(*pChart) : std::string();
        if (a.o.eKind == FIGWATCH::PARAM) {
            // Only indicators of the name it showed change, and it takes the values shown.
            for (const auto& [hChart, before] : a.indicators) {
                TTechForm* p = LiveChart(m_frame, hChart);
                if (!p)
                    continue;
                const auto now = Indicators(*p);
                // With an indicator more or fewer the positions no longer pair up, so this chart
                // is passed over.
                if (now.size() != before.size())
                    continue;
                // Changed values count against the dialog only when the name differs from the one
                // it showed. An OK for "MA" may change "MA" on another chart too, but a new value
                // in "MACD" fails.
                for (size_t i = 0; i < now.size(); i++)
                    if (now[i].first == before[i].first && now[i].second != before[i].second && now[i].first != a.o.sIndex)
                        Fail(sWhat + " changed the parameters of " + now[i].first + " from " + before[i].second + "to " +
                             now[i].second);
            }
            if (!pChart || bBoxAfter || !Shows(*pChart, a.o.pIndex, a.o.sIndex))
                continue;
            CMqIndex* p = const_cast<CMqIndex*>(a.o.pIndex);
            for (const auto& [i, d] : a.values) {
                const CMqIndexParam* q = p->GetParam(i);
                // Only a value within the parameter's own limits must have been taken over. With
                // limits 1 to 100, a shown 20 has to be there now, while a shown 250 demands
                // nothing.
                if (q && d >= q->m_dMin && d <= q->m_dMax && q->m_dValue != d)
                    Fail(sWhat + " with " + std::to_string(d) + " shown for parameter " + std::to_string(i + 1) +
                         " left it at " + std::to_string(q->m_dValue));
            }
            continue;
        }
        if (a.o.eKind == FIGWATCH::REFLINE) {
            // The lines of another instrument stay as they were filed; the chart's own are those shown.
            const auto filed = FiledRefLines();
            std::string sMarket, sCode;
            const bool bKeyed = pChart && pChart->FigureKey(&sMarket, &sCode);
            // Reference lines are filed by instrument without the period, so "SH 600000 period 5"
            // is cut to "SH 600000". An empty owner has no " period " and stays empty.
            const std::string sOpenedKey = a.o.sOwner.substr(0, a.o.sOwner.find(" period "));
            for (const auto& [sKey, sLines] : filed) {
                const auto itBefore = a.refFiled.find(sKey);
                const std::string sBefore = itBefore == a.refFiled.end() ? std::string() : itBefore->second;
                if (sLines != sBefore && sKey != sOpenedKey)
                    Fail(sWhat + " filed the reference lines " + sLines + "for " + sKey);
            }
            if (!pChart || bBoxAfter || !bKeyed || sMarket + " " + sCode != sOpenedKey || pChart->m_apPanes[0] != a.o.pIndex ||
                !Shows(*pChart, a.o.pIndex, a.o.sIndex))
                continue;
            // Values and order must match exactly, and so must the number of lines: two shown and
            // three on the indicator is a failure.
            std::vector<double> now;
            for (UINT i = 0; i < a.o.pIndex->GetRefLineCount(); i++)
                now.push_back(const_cast<CMqIndex*>(a.o.pIndex)->GetRefLine(i)->m_dValue);
            if (now != a.refLines) {
                std::string sShown, sNow;
                for (double d : a.refLines)
                    sShown += std::to_string(d) + " ";
                for (double d : now)
                    sNow += std::to_string(d) + " ";
                Fail(sWhat + " with " + sShown + "shown left the lines " + sNow);
            }
            continue;
        }
        // Figures: no other instrument's or period's, filed or shown, changes.
        const auto filed = FiledFigures();
        // The keys of both readings, so that an instrument whose figures disappeared from the
        // file, or came into it, is compared with an empty set and not overlooked.
        std::set<std::string> keys;
        for (const auto& [k, v] : filed)
            keys.insert(k);
        for (const auto& [k, v] : a.filed)
            keys.insert(k);
        for (const std::string& k : keys) {
            if (k == a.o.sOwner)
                continue;
            const auto itNow = filed.find(k), itBefore = a.filed.find(k);
            const std::multiset<std::string> now = itNow == filed.end() ? std::multiset<std::string>() : itNow->second;
            const std::multiset<std::string> before = itBefore == a.filed.end() ? std::multiset<std::string>() : itBefore->second;
            if (now != before)
                Fail(sWhat + " changed the filed figures of " + k + " from " + Joined(before) + " to " + Joined(now));
        }
        for (const auto& [hChart, before] : a.charts) {
            TTechForm* p = LiveChart(m_frame, hChart);
            // Charts of the same instrument and period are left out, since their figures may
            // follow the change. A chart that has moved on to another instrument since the answer
            // can't be compared either.
            if (!p || before.first == a.o.sOwner || OwnerOf(*p) != before.first)
                continue;
            const std::vector<std::string> now = Figures(*p);
            if (now != before.second)
                Fail(sWhat + " changed the figures of the chart of " + before.first + " from " + Joined(before.second) +
                     " to " + Joined(now));
        }
        // The chart that opened it: when nothing changed its figures under the dialog, only
        // the figure named changes, as the dialog showed it.
        if (!pChart || sOwnerNow != a.o.sOwner || a.sOwner != a.o.sOwner)
            continue;
        const std::vector<std::string> now = Figures(*pChart);
        // False when a figure was added, changed or removed between the opening and the answer.
        // The index noted at the opening may then stand for another figure, so the property check
        // is dropped.
        const bool bSameUnder = a.figures == a.o.figures;
        if (a.o.eKind == FIGWATCH::LINE) {
            if (!bSameUnder || bBoxAfter || now.size() != a.figures.size() || a.o.iFigure < 0 || size_t(a.o.iFigure) >= now.size())
                continue;
            for (size_t i = 0; i < now.size(); i++)
                if (int(i) != a.o.iFigure && now[i] != a.figures[i])
                    Fail(sWhat + " changed its figure " + std::to_string(i) + " from " + a.figures[i] + " to " + now[i]);
            const TLine* p = pChart->m_apLines[a.o.iFigure];
            std::string sShown = "colour " + std::to_string(a.crColor);
            std::string sGot = "colour " + std::to_string(p->m_crColor);
            bool bSame = p->m_crColor == a.crColor;
            for (int k = 0; k < a.nAnchors && k < int(p->m_uPointCount) && k < 2 && p->m_pPoints; k++) {
                sShown += " price " + Price(a.afPrice[k]);
                sGot += " price " + Price(p->m_pPoints[k].price);
                // Compared as floats without a tolerance, though the message prints seven digits;
                // a failure may therefore show two prices that look alike.
                bSame = bSame && p->m_pPoints[k].price == a.afPrice[k];
            }
            if (!bSame)
                Fail(sWhat + " with " + sShown + " shown left the figure at " + sGot);
        } else if (a.o.eKind == FIGWATCH::TEXT) {
            // At most the one label, with the text shown.
            if (now.size() < a.figures.size() || !std::equal(a.figures.begin(), a.figures.end(), now.begin())) {
                // The old figures must still stand at the front, in order and unchanged, as new
                // ones are looked for behind them. Where they don't, it counts as a failure only
                // if the figures had stayed the same while the dialog was open.
                if (bSameUnder)
                    Fail(sWhat + " changed the figures from " + Joined(a.figures) + " to " + Joined(now));
                continue;
            }
            if (now.size() > a.figures.size() + 1)
                Fail(sWhat + " added " + std::to_string(now.size() - a.figures.size()) + " figures");
            // The first new figure sits at the old count: with 3 before and 4 now, index 3 is
            // looked at. Its text is compared with the shown one cut to the bytes the label can
            // hold beside its terminator.
            for (size_t i = a.figures.size(); i < now.size(); i++) {
                const TLine* p = pChart->m_apLines[i];
                if (p && (p->m_uType != LT_TEXT || Field(p->m_szText, sizeof p->m_szText) != a.sText.substr(0, kLabelTextBytes - 1)))
                    Fail(sWhat + " with the text \"" + GbkToUtf8(a.sText) + "\" added the figure " + now[i]);
            }
        } else {
            // A delete takes the figure named, or all of the chart's, or nothing.
            std::vector<std::string> without = a.figures;
            if (a.o.eKind == FIGWATCH::DELETE && a.o.iFigure >= 0 && size_t(a.o.iFigure) < without.size())
                without.erase(without.begin() + a.o.iFigure);
            else if (a.o.eKind == FIGWATCH::DELETE_ALL)
                without.clear();
            // Unchanged figures pass as well, because a delete may ask first and be turned down.
            // For figures a, b, c and index 1, the lists that pass are a, b, c and a, c.
            if (now != a.figures && now != without)
                Fail(sWhat + " left the figures " + Joined(now) + " of " + Joined(a.figures));
        }
    }
}
