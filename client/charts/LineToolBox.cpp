/*
 * Builds the floating tool palette and keeps the chosen drawing tool in step between its buttons,
 * the main window and the listeners. The tool code itself is stored in the main window. A click
 * reaches BClick, which writes a changed code there and then calls Notify; SetCurrentLineTool
 * works from the other side, moving the button first, then the stored code, then telling the
 * notices. The calendar button stays outside this path and switches the active K-line pane
 * directly. The notice list is one for the whole process, so all terminals share it.
 */
#include "client/charts/LineToolBox.h"

#include "client/charts/LineDialogs.h"
#include "client/charts/LineTool.h"
#include "client/shell/Terminal.h"
#include "client/shell/MultiView.h"
#include "client/shell/ChartPanes.h"
#include "client/shell/Views.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"
#include "platform/win/PlainWnd.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Hints by tool code: the captions of the tool menu.
const char* const s_aszHints[LINE_TOOL_LAST + 1] = {
    "",         "两点直线", "两点线段", "平行线",   "正弦线",   "黄金分割线", "百分比线", "圆弧",
    "矩形",     "甘氏线",   "费波拉契周期", "周期线", "速阻线", "线形回归带", "回归通道", "文字",
    "上箭头",   "下箭头",   "删除画线", "全部删除", "右下箭头", "左下箭头",   "右上箭头", "左上箭头",
    "水平线",   "垂直线",   "上45度",   "下45度",   "螺历",     "复杂百分比",
};

// Button places, three columns of 26 pixels, rows of 26; 0 leaves the place empty.
const int s_aanLayout[10][3] = {
    {1, 2, 3},    {24, 25, 8},  {26, 27, 4},  {7, 12, 9},   {5, 6, 29},
    {11, 10, 13}, {14, 15, 28}, {16, 22, 23}, {17, 20, 21}, {18, 19, 0},
};

// One pixel less than the step, so neighbouring buttons keep a one-pixel gap: column 1 covers x 26
// to 50 and column 2 starts at 52.
constexpr int kButtonSize = 25;
constexpr int kButtonStep = 26;
constexpr int kToolGroup = 7;  // every tool button, all may be up
constexpr int kAstroGroup = 1; // the astro-cycle button alone
constexpr int kGlyphSize = 16;
const QRgb kGlyphKey = qRgb(255, 0, 255);

// Built on first use, so a notice can be registered while other static objects are still being
// constructed.
std::vector<std::pair<int, LineToolNotice>>& Notices()
{
    static std::vector<std::pair<int, LineToolNotice>> s_aNotices;
    return s_aNotices;
}
// Counts up and is not wound back on removal, so an old id does not come to name a newer notice.
int g_nNextNoticeId = 1;

void Notify(int iTool)
{
    // A notice may add or remove notices.
    const auto aNotices = Notices();
    // The loop runs over the copy: a notice removed by an earlier one in this round is still
    // called, and one added now first hears the next change. Calling an empty std::function would
    // throw, hence the test.
    for (const auto& [iId, fn] : aNotices)
        if (fn)
            fn(iTool);
}

// May be null even with a main window; callers test the result.
TLineToolPalette* Palette(const TTerminal& terminal)
{
    return terminal.Main() ? terminal.Main()->LineToolBox() : nullptr;
}

// The two delete commands, 18 and 19, count as tools and can be current. The calendar code does
// not, since its button is an independent switch.
bool IsToolCode(int iTool)
{
    return iTool >= LINE_TOOL_FIRST && iTool <= LINE_TOOL_LAST && iTool != LINE_TOOL_CALENDAR;
}

// The K-line view's side of the palette's commands.
CTechPane* TechPane(TMultiViewChild* pView)
{
    // Gives null for a null pane as well as for a pane of another class, so one test at the caller
    // covers both.
    return dynamic_cast<CTechPane*>(pView);
}

// ---------------------------------------------------------------------------------------
// Button pictures

void Arrow(QPainter& p, QPointF tip, QPointF tail)
{
    p.drawLine(tail, tip);
    const QPointF d = tail - tip;
    const double len = std::hypot(d.x(), d.y());
    // The head is 5 pixels long and 3 wide to either side. For tip (7.5, 1) and tail (7.5, 15), d
    // is (0, 14), u is (0, 5) and n is (-3, 0), which puts the corners at (4.5, 6) and (10.5, 6).
    // Tip and tail must differ, or len is 0.
    const QPointF u = d / len * 5.0;
    const QPointF n(-u.y() * 0.6, u.x() * 0.6);
    QPolygonF head;
    head << tip << tip + u + n << tip + u - n;
    p.setBrush(p.pen().color());
    p.drawPolygon(head);
    p.setBrush(Qt::NoBrush);
}

// Coordinates are pixels of the 16 x 16 picture, 0 to 15 both ways. Solid strokes come first in a
// case, because a switch to the dotted pen lasts until the painter ends. An unknown code leaves
// the picture blank.
void DrawGlyph(QPainter& p, int iTool)
{
    const QColor ink(0, 0, 0);
    const QColor accent(0, 0, 200);
    const QPen pen(ink, 1);
    QPen dotted(accent, 1, Qt::DotLine);
    p.setPen(pen);
    switch (iTool) {
    case LT_DDLINE:
        p.drawLine(0, 15, 15, 0);
        p.fillRect(4, 9, 3, 3, accent);
        p.fillRect(9, 4, 3, 3, accent);
        break;
    case LT_DOT_DOT:
        p.drawLine(3, 12, 12, 3);
        p.fillRect(2, 11, 3, 3, accent);
        p.fillRect(11, 2, 3, 3, accent);
        break;
    case LT_PLINE:
        p.drawLine(0, 10, 10, 0);
        p.drawLine(5, 15, 15, 5);
        break;
    case LT_SINLINE: {
        QPainterPath path(QPointF(0, 8));
        // One full wave over 15 pixels around row 8, 6 rows high: 7.5 is half the period, so the
        // curve climbs to about row 2 near x = 4 and is back on row 8 at x = 15.
        for (int x = 1; x <= 15; x++)
            path.lineTo(x, 8 - 6 * std::sin(x * 3.14159265 / 7.5));
        p.drawPath(path);
        break;
    }
    case LT_GOLDLINE:
        // Measured up from row 14, the lines stand at 3, 5, 8 and 13 of 13 rows, about 0.23, 0.38,
        // 0.62 and 1. The uneven gaps set this picture apart from the evenly spaced percent lines.
        for (int y : {1, 6, 9, 11, 14})
            p.drawLine(2, y, 15, y);
        p.setPen(dotted);
        p.drawLine(0, 15, 6, 0);
        break;
    case LT_PERLINE:
        for (int y : {1, 5, 9, 13})
            p.drawLine(2, y, 15, y);
        p.setPen(dotted);
        p.drawLine(0, 14, 6, 0);
        break;
    case LT_ARCLINE:
        // Qt counts angles in sixteenths of a degree, anticlockwise from the right, so this is the
        // upper half of the ellipse: from (15, 13) over the top at row 3 to (1, 13).
        p.drawArc(QRectF(1, 3, 14, 20), 0, 180 * 16);
        break;
    case LT_RECTANGLE:
        p.drawRect(2, 4, 11, 8);
        break;
    case LT_GUNSLINE:
        for (QPoint end : {QPoint(15, 0), QPoint(15, 5), QPoint(15, 10), QPoint(5, 0), QPoint(10, 0)})
            p.drawLine(QPoint(0, 15), end);
        break;
    case LT_FABCYCLELINE:
        // The gaps grow as 1, 2, 3, 5, while the plain cycle picture below uses a constant 4.
        for (int x : {1, 2, 4, 7, 12})
            p.drawLine(x, 2, x, 15);
        break;
    case LT_CYCLELINE:
        for (int x : {1, 5, 9, 13})
            p.drawLine(x, 2, x, 15);
        break;
    case LT_SRLINE:
        for (QPoint end : {QPoint(15, 1), QPoint(15, 6), QPoint(15, 11)})
            p.drawLine(QPoint(0, 15), end);
        p.setPen(dotted);
        p.drawLine(15, 0, 15, 15);
        break;
    case LT_LRZONE:
        p.drawLine(0, 11, 15, 1);
        p.setPen(dotted);
        p.drawLine(0, 15, 15, 5);
        // Ends above the picture on purpose of the slope: the dotted lines run 4 rows below and
        // above the middle one, and the painter clips what falls outside.
        p.drawLine(0, 7, 15, -3);
        break;
    case LT_LRCHANNEL:
        p.drawLine(0, 8, 15, 3);
        p.drawLine(0, 14, 15, 9);
        p.setPen(dotted);
        p.drawLine(0, 11, 15, 6);
        break;
    case LT_TEXT: {
        QFont font(QStringLiteral("Sans Serif"));
        font.setPixelSize(14);
        font.setBold(true);
        // Smoothed edges would blend into the transparent colour.
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case LT_UPARROW:
        Arrow(p, QPointF(7.5, 1), QPointF(7.5, 15));
        break;
    case LT_DOWNARROW:
        Arrow(p, QPointF(7.5, 14), QPointF(7.5, 0));
        break;
    case LT_DELETE:
        p.drawLine(0, 12, 15, 4);
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(4, 4, 11, 11);
        p.drawLine(11, 4, 4, 11);
        break;
    case LT_DELETEALL:
        p.drawLine(0, 3, 15, 3);
        p.drawLine(0, 12, 15, 8);
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(2, 2, 13, 13);
        p.drawLine(13, 2, 2, 13);
        break;
    // In the four diagonal cases the code names the corner where the tail sits, not where the tip
    // points; the hint texts name the tip's direction instead.
    case LT_TOPLEFTARROW: // points down to the right
        Arrow(p, QPointF(13, 13), QPointF(1, 1));
        break;
    case LT_TOPRIGHTARROW: // points down to the left
        Arrow(p, QPointF(2, 13), QPointF(14, 1));
        break;
    case LT_BOTTOMLEFTARROW: // points up to the right
        Arrow(p, QPointF(13, 2), QPointF(1, 14));
        break;
    case LT_BOTTOMRIGHTARROW: // points up to the left
        Arrow(p, QPointF(2, 2), QPointF(14, 14));
        break;
    case LT_HORIZONTAL:
        p.drawLine(0, 7, 15, 7);
        p.fillRect(6, 6, 3, 3, accent);
        break;
    case LT_VERTICAL:
        p.drawLine(7, 0, 7, 15);
        p.fillRect(6, 6, 3, 3, accent);
        break;
    case LT_ANGULARBISECTORUP:
        p.drawLine(1, 14, 14, 1);
        p.setPen(dotted);
        p.drawLine(1, 14, 15, 14);
        break;
    case LT_ANGULARBISECTORDOWN:
        p.drawLine(1, 1, 14, 14);
        p.setPen(dotted);
        p.drawLine(1, 1, 15, 1);
        break;
    case LT_LUOLI:
        p.drawRect(1, 2, 13, 12);
        // Fills columns 2 to 13 and rows 3 to 5, just inside the outline, as a header band above
        // the grid.
        p.fillRect(2, 3, 12, 3, accent);
        for (int x : {5, 9})
            p.drawLine(x, 6, x, 14);
        p.drawLine(1, 10, 14, 10);
        break;
    case LT_COMPLEXPERLINE:
        for (int y : {1, 4, 8, 10, 14})
            p.drawLine(2, y, 15, y);
        p.setPen(dotted);
        p.drawLine(0, 14, 6, 0);
        p.drawLine(9, 15, 15, 0);
        break;
    default:
        break;
    }
}

} // namespace

QImage TLineToolBox::ToolGlyph(int iTool)
{
    // The format has no alpha, so transparency rests on the key colour alone. Some figures, such
    // as the line from (0, 15), paint the lower-left pixel, which is why it is put back to the key
    // after drawing; otherwise black would become the transparent colour.
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_RGB32);
    image.fill(kGlyphKey);
    {
        // The inner block ends the painter before the image is changed directly and returned.
        QPainter p(&image);
        DrawGlyph(p, iTool);
    }
    // The lower-left pixel names the transparent colour.
    image.setPixel(0, kGlyphSize - 1, kGlyphKey);
    return image;
}

// ---------------------------------------------------------------------------------------

TLineToolBox::TLineToolBox(TComponent* AOwner, TTerminal& terminal)
    : TLineToolPalette(AOwner)
    , m_Terminal(terminal)
{
    SetCaption(GBK("画线"));
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(biSystemMenu);
    SetNoActivate(true);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    SetClientWidth(115);
    // Ten rows fit exactly: the last starts at 9 * 26 = 234 and is 25 high, which makes 259.
    SetClientHeight(259);
    for (int iRow = 0; iRow < 10; iRow++)
        for (int iCol = 0; iCol < 3; iCol++) {
            const int iTool = s_aanLayout[iRow][iCol];
            if (iTool == 0)
                continue;
            auto* p = new TSpeedButton(this);
            p->SetParent(this);
            p->SetBounds(iCol * kButtonStep, iRow * kButtonStep, kButtonSize, kButtonSize);
            p->SetFlat(true);
            // BClick reads the tool code back from here, so the tag has to match the hint, the
            // picture and the slot in m_apButtons.
            p->Tag = iTool;
            p->SetHint(GBK(s_aszHints[iTool]));
            p->SetShowHint(true);
            p->Glyph()->Assign(ToolGlyph(iTool));
            // Buttons of one group release each other, so a drawing tool pops up the previous one.
            // With a group of its own, the calendar button can be down beside any tool. Allowing
            // all up lets a second click on a button release it.
            p->SetGroupIndex(iTool == LINE_TOOL_CALENDAR ? kAstroGroup : kToolGroup);
            p->SetAllowAllUp(true);
            if (iTool == LINE_TOOL_CALENDAR)
                p->OnClick = [this](TObject* Sender) { B28Click(Sender); };
            else
                p->OnClick = [this](TObject* Sender) { BClick(Sender); };
            // The layout names each code from 1 to 29 once, so only slot 0 stays null. A code
            // placed twice would leave its first button out of reach of ToolButton.
            m_apButtons[iTool] = p;
        }
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    DoCreate();
}

void TLineToolBox::WndProc(TMessage& Message)
{
    TMainWindow* pMain = m_Terminal.Main();
    // The low word is 0 when the palette loses the activation; that case, and any activation while
    // the main window is not shown, goes on to the base class.
    if (Message.Msg == WM_ACTIVATE && LOWORD(Message.WParam) && pMain && pMain->WindowShown()) {
        SetActiveWindow(pMain->Window());
        Message.Result = 0;
        return;
    }
    TLineToolPalette::WndProc(Message);
}

TSpeedButton* TLineToolBox::ToolButton(int iTool) const
{
    // The range test guards the array, so callers may pass -1 for no tool and get null.
    return iTool >= LINE_TOOL_FIRST && iTool <= LINE_TOOL_LAST ? m_apButtons[iTool] : nullptr;
}

bool TLineToolBox::ButtonDown(int iTool) const
{
    const TSpeedButton* p = ToolButton(iTool);
    return p && p->Down();
}

void TLineToolBox::SetButtonDown(int iTool, bool bDown)
{
    if (TSpeedButton* p = ToolButton(iTool))
        p->SetDown(bDown);
}

// Passes the code on without comparing it with the current tool, and changes neither the stored
// code nor a button.
void TLineToolBox::ToolChosen(int iTool)
{
    Notify(iTool);
}

void TLineToolBox::PlaceOver(TForm* pFrame)
{
    // 204 left of the right edge of the main window's client area and 52 below its top, on
    // the screen since the palette floats.
    POINT pt {pFrame->ClientWidth() - 204, 52};
    // With a client width of 1000, x starts at 796. For a frame without a parent at left 100 with
    // a border of 4, the palette goes to x = 796 + 100 + 4 = 900.
    if (pFrame->Parent()) {
        pt = pFrame->ClientToScreen(pt);
    } else {
        // A window's own place is its client area's (less a sizing border), also while the
        // window system has not yet moved it there.
        pt.x += pFrame->Left() + pFrame->SizingBorder();
        pt.y += pFrame->Top() + pFrame->SizingBorder();
    }
    // Leaves the window alone when it already stands there, since this runs again on moves and
    // size changes of the frame.
    if (pt.x != Left() || pt.y != Top())
        SetBounds(pt.x, pt.y, Width(), Height());
}

void TLineToolBox::BClick(TObject* Sender)
{
    // The static_cast requires that Sender is a TComponent or null; the dynamic_cast then rejects
    // components of other classes.
    auto* pButton = dynamic_cast<TSpeedButton*>(static_cast<TComponent*>(Sender));
    if (!pButton)
        return;
    const int iTool = static_cast<int>(pButton->Tag);
    // Down() already shows the state after the click, so a button that went up means no tool.
    const int iNew = pButton->Down() ? iTool : -1;
    TMainWindow* pMain = m_Terminal.Main();
    // The code is stored before the notices run, so a notice that asks for the current tool gets
    // the new one.
    if (pMain && pMain->LineTool() != iNew) {
        pMain->SetLineTool(iNew);
        Notify(iNew);
    }
    TMultiViewChild* pAsked = ActiveKLineView(m_Terminal);
    if (iTool != LINE_TOOL_DELETE_ALL || !pAsked)
        return;
    CTechPane* pChart = TechPane(pAsked);
    // Remembered before the question to be compared after it. The later test checks the active
    // pane first and reads the chart again only if that is still the pane asked about, as the pane
    // may have gone in the meantime.
    const uint32_t uGeneration = pChart ? pChart->LineGeneration() : 0;
    if (MessageBox(pMain ? pMain->Window() : nullptr, GBK("删除所有的自画线吗？  "), GBK("确认"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST)
        != IDYES)
        return;
    // The question's loop may have changed the active pane or paged the chart to another
    // instrument (quote cycling): the answer is only for the figures it was asked over.
    if (pChart && ActiveKLineView(m_Terminal) == pAsked && pChart->LineGeneration() == uGeneration)
        pChart->DeleteAllLines();
}

// Leaves the current tool and the notices untouched. Without an active K-line pane the click has
// no effect on any chart.
void TLineToolBox::B28Click(TObject* Sender)
{
    auto* pButton = dynamic_cast<TSpeedButton*>(static_cast<TComponent*>(Sender));
    if (CTechPane* pChart = TechPane(ActiveKLineView(m_Terminal)); pChart && pButton)
        pChart->SetCalendarLine(pButton->Down());
}

void TLineToolBox::FormClose(TObject*, TCloseAction& Action)
{
    Action = caHide;
    // The buttons show the current tool: with its button up no tool stays chosen.
    SetCurrentLineTool(m_Terminal, -1);
    TMainWindow* pMain = m_Terminal.Main();
    if (!pMain)
        return;
    pMain->SetLineButtonDown(false);
    // The conditional tests the pane pointer before reading its type, so empty places and panes of
    // other types are passed over.
    if (TMultiViewMain* pPage = pMain->Page())
        for (TMultiViewChild* pPane : pPage->m_Panes)
            if (CTechPane* pChart = pPane && pPane->m_Attr.m_nType == VIEW_TECH ? TechPane(pPane) : nullptr)
                pChart->SetLineToolChecked(false);
}

// ---------------------------------------------------------------------------------------

int CurrentLineTool(const TTerminal& terminal)
{
    return terminal.Main() ? terminal.Main()->LineTool() : -1;
}

void SetCurrentLineTool(TTerminal& terminal, int iTool)
{
    TMainWindow* pMain = terminal.Main();
    if (!pMain)
        return;
    // Folds 0, codes out of range and the calendar code into -1, so the test for a positive code
    // below is enough to tell a tool from none.
    if (!IsToolCode(iTool))
        iTool = -1;
    // Read before the buttons move and the stored code is overwritten, as it decides at the end
    // whether the notices are told.
    const int iOld = pMain->LineTool();
    // Without a palette the tool is still stored and announced.
    if (TLineToolPalette* pPalette = Palette(terminal)) {
        if (iTool > 0)
            pPalette->SetButtonDown(iTool, true);
        else
            pPalette->ReleaseToolButton();
    }
    pMain->SetLineTool(iTool);
    if (iOld != iTool)
        Notify(iTool);
}

// Adding the same function twice gives two ids and two calls per change; each must be removed by
// its own id.
int AddLineToolNotice(LineToolNotice fnNotice)
{
    const int iId = g_nNextNoticeId++;
    Notices().emplace_back(iId, std::move(fnNotice));
    return iId;
}

// An unknown id changes nothing, and the remaining notices keep their order. It may be called from
// inside a notice, because Notify walks a copy.
void RemoveLineToolNotice(int iId)
{
    auto& a = Notices();
    a.erase(std::remove_if(a.begin(), a.end(), [iId](const auto& item) { return item.first == iId; }), a.end());
}

// The chain stops at the first null among main window, page and pane. The result is the base class
// pointer; TechPane turns it into the chart.
TMultiViewChild* ActiveKLineView(const TTerminal& terminal)
{
    TMultiViewMain* pPage = terminal.Main() ? terminal.Main()->Page() : nullptr;
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    return pPane && pPane->m_Attr.m_nType == VIEW_TECH ? pPane : nullptr;
}
