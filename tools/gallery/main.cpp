// The gallery: every control of the control library in each of its looks (normal, hot,
// pressed, focused, disabled, checked), one row per control, written as one PNG so a person
// can look at the whole library at once. Runs without a display. Fails when a control holds
// the focus outside the focused column, or lacks it there.
//
//   telvaro-gallery [out.png]      (default gallery.png)
#include "controls/MQPageTab.h"
#include "controls/MsgDrawGrid.h"
#include "controls/OwnerDrawPanel.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPDateTimePicker.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPMemo.h"
#include "controls/XPPageControl.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "controls/XPRichEdit.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "controls/XPUpDown.h"

#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A look's value is also its column on the sheet, its index in kLookNames and its bit in LOOKS, so
// a new look goes before LOOK_COUNT and needs a name at the same place.
enum LOOK { LOOK_NORMAL, LOOK_HOT, LOOK_PRESSED, LOOK_FOCUSED, LOOK_DISABLED, LOOK_CHECKED, LOOK_COUNT };
const char* const kLookNames[LOOK_COUNT] = {"normal", "hot", "pressed", "focused", "disabled", "checked"};

// What a row can show besides the normal, focused and disabled looks, which every control has.
typedef unsigned LOOKS;
// Each flag is the bit of its look: HAS_HOT is 2, HAS_PRESSED 4 and HAS_CHECKED 32. HasLook relies
// on this when it shifts 1 by the look.
enum : LOOKS {
    HAS_HOT = 1u << LOOK_HOT,
    HAS_PRESSED = 1u << LOOK_PRESSED,
    HAS_CHECKED = 1u << LOOK_CHECKED,
};

// One row of the sheet and the recipe for its control. The fields are filled by position, so a row
// that needs a later one must also give those before it, with {-1, -1} or {} for the defaults. A
// row with HAS_CHECKED must set fnCheck, because Capture calls it without testing it and an empty
// std::function throws.
struct ROW {
    const char* szName;
    int cx;
    int cy;
    LOOKS uLooks;
    // Called once for each look the row shows; Capture deletes the control it returns.
    std::function<TControl*(TForm*)> fnMake;
    // Where the pointer rests for the hot and pressed looks (the middle when not given).
    POINT ptHot{-1, -1};
    // The checked look (a check, a choice, a selected item).
    std::function<void(TControl*)> fnCheck = {};
    // Filling in once the control's window is made.
    std::function<void(TControl*)> fnMade = {};
};

const int kLabelWidth = 150;
const int kCellPad = 10;
const int kHeaderHeight = 24;

// Makes a control for the form; the caption goes through GBK() first, and a null one leaves the
// control's caption untouched.
template <class T>
T* Make(TForm* pForm, const char* szCaption = nullptr)
{
    T* p = new T(pForm);
    if (szCaption)
        p->SetCaption(GBK(szCaption));
    return p;
}

// The order of the entries is the order of the rows from top to bottom. The functions only
// describe the controls: none is made until Capture calls fnMake, when the application and the
// form exist.
std::vector<ROW> Rows()
{
    std::vector<ROW> a;
    a.push_back({"TXPButton", 88, 26, HAS_HOT | HAS_PRESSED, [](TForm* f) { return Make<TXPButton>(f, "确定"); }});
    a.push_back({"TXPButton Default", 88, 26, HAS_HOT | HAS_PRESSED, [](TForm* f) {
                     auto* p = Make<TXPButton>(f, "默认按钮");
                     p->SetDefault(true);
                     return p;
                 }});
    // The pointer goes to {6, 10}, near the left end, instead of the middle of the 120 by 20
    // control, which would be {60, 10}.
    a.push_back({"TXPCheckBox", 120, 20, HAS_HOT | HAS_PRESSED | HAS_CHECKED,
                 [](TForm* f) { return Make<TXPCheckBox>(f, "自动刷新"); }, {6, 10},
                 [](TControl* p) { static_cast<TXPCheckBox*>(p)->SetChecked(true); }});
    a.push_back({"TXPRadioButton", 120, 20, HAS_HOT | HAS_PRESSED | HAS_CHECKED,
                 [](TForm* f) { return Make<TXPRadioButton>(f, "日线"); }, {6, 10},
                 [](TControl* p) { static_cast<TXPRadioButton*>(p)->SetChecked(true); }});
    a.push_back({"TXPPushRadioButton", 88, 26, HAS_HOT | HAS_PRESSED | HAS_CHECKED,
                 [](TForm* f) { return Make<TXPPushRadioButton>(f, "周线"); }, {-1, -1},
                 [](TControl* p) { static_cast<TXPPushRadioButton*>(p)->SetChecked(true); }});
    a.push_back({"TXPComboBox", 130, 22, HAS_HOT | HAS_PRESSED,
                 [](TForm* f) {
                     auto* p = Make<TXPComboBox>(f);
                     p->SetStyle(csDropDownList);
                     // The one item is added before it is selected, so that index 0 exists and the
                     // closed box has a text to show.
                     p->Items()->Add(GBK("上海期货交易所"));
                     p->SetItemIndex(0);
                     return p;
                 },
                 {120, 11}});
    // {7, 5} lies well inside the upper half of the 24 pixel height; the middle, {8, 12}, would
    // fall just where the halves meet.
    a.push_back({"TXPUpDown", 16, 24, HAS_HOT | HAS_PRESSED, [](TForm* f) { return Make<TXPUpDown>(f); }, {7, 5}});
    a.push_back({"TXPTabControl", 170, 70, HAS_HOT | HAS_CHECKED,
                 [](TForm* f) {
                     auto* p = Make<TXPTabControl>(f);
                     for (const char* s : {"分时", "K线", "明细"})
                         p->Tabs()->Add(GBK(s));
                     return p;
                 },
                 {60, 12}, [](TControl* p) { static_cast<TXPTabControl*>(p)->SetTabIndex(2); }});
    a.push_back({"TXPPageControl", 170, 70, HAS_HOT | HAS_CHECKED,
                 [](TForm* f) {
                     auto* p = Make<TXPPageControl>(f);
                     // Each sheet is attached to the page control before it gets its caption. The
                     // checked look later activates index 1, the second sheet, so both must exist
                     // by then.
                     for (const char* s : {"常规", "高级"}) {
                         auto* pSheet = new TTabSheet(p);
                         pSheet->SetPageControl(p);
                         pSheet->SetCaption(GBK(s));
                     }
                     return p;
                 },
                 {50, 12}, [](TControl* p) { static_cast<TXPPageControl*>(p)->SetActivePageIndex(1); }});
    a.push_back({"TXPStringGrid", 170, 70, HAS_CHECKED,
                 [](TForm* f) {
                     auto* p = Make<TXPStringGrid>(f);
                     p->SetScrollBars(ssNone);
                     p->SetDefaultColWidth(50);
                     p->SetDefaultRowHeight(16);
                     const char* aHead[] = {"代码", "名称", "现价"};
                     for (int c = 0; c < 3; c++)
                         p->SetCells(c, 0, GBK(aHead[c]));
                     // Row 0 holds the headings, so the data starts at 1: row 2 gets code 600002
                     // and price 12.25, and it is the row the checked look selects.
                     for (int r = 1; r < 5; r++) {
                         p->SetCells(0, r, std::to_string(600000 + r));
                         p->SetCells(1, r, GBK("岚湾银行"));
                         p->SetCells(2, r, std::to_string(10 + r) + ".25");
                     }
                     return p;
                 },
                 {-1, -1},
                 [](TControl* p) {
                     auto* pGrid = static_cast<TXPStringGrid*>(p);
                     // Row selection is added to the options already set, which keeps the others
                     // as they are.
                     pGrid->SetOptions(pGrid->Options() | goRowSelect);
                     pGrid->SetRow(2);
                 }});
    a.push_back({"TXPEdit", 130, 21, 0, [](TForm* f) { return Make<TXPEdit>(f, "600036"); }});
    a.push_back({"TXPPriceEdit", 130, 21, 0, [](TForm* f) { return Make<TXPPriceEdit>(f, "12.53"); }});
    a.push_back({"TXPMemo", 150, 44, 0, [](TForm* f) { return Make<TXPMemo>(f, "备注\r\n第二行"); }});
    a.push_back({"TXPRichEdit", 150, 44, 0, [](TForm* f) { return Make<TXPRichEdit>(f, "新闻 http://example.com"); }});
    a.push_back({"TXPListBox", 130, 50, HAS_CHECKED,
                 [](TForm* f) {
                     auto* p = Make<TXPListBox>(f);
                     for (const char* s : {"沪深300", "上证50", "中证500"})
                         p->Items()->Add(GBK(s));
                     return p;
                 },
                 {-1, -1}, [](TControl* p) { static_cast<TXPListBox*>(p)->SetItemIndex(1); }});
    a.push_back({"TXPCheckListBox", 130, 50, HAS_CHECKED,
                 [](TForm* f) {
                     auto* p = Make<TXPCheckListBox>(f);
                     for (const char* s : {"开盘价", "收盘价", "成交量"})
                         p->Items()->Add(GBK(s));
                     return p;
                 },
                 {-1, -1},
                 [](TControl* p) {
                     // The first and third items are checked and the second is left alone, so one
                     // picture shows both states of the box.
                     static_cast<TXPCheckListBox*>(p)->SetChecked(0, true);
                     static_cast<TXPCheckListBox*>(p)->SetChecked(2, true);
                 }});
    a.push_back({"TXPTreeView", 150, 60, HAS_CHECKED,
                 [](TForm* f) {
                     auto* p = Make<TXPTreeView>(f);
                     TTreeNode* pRoot = p->Items()->Add(nullptr, GBK("自选股"));
                     p->Items()->AddChild(pRoot, GBK("泓川银行"));
                     p->Items()->AddChild(pRoot, GBK("黔岭酒业"));
                     // Expanded only after the children are added, so that they show in the
                     // picture; the checked look selects the last of the three nodes, a child.
                     p->FullExpand();
                     return p;
                 },
                 {-1, -1},
                 [](TControl* p) {
                     auto* pTree = static_cast<TXPTreeView*>(p);
                     pTree->SetSelected(pTree->Items()->Item(2));
                 }});
    // The typing is done in fnMade rather than fnMake, because the messages need the handle of a
    // child that is looked up once the form has been shown.
    a.push_back({"TXPDateTimePicker", 110, 22, 0, [](TForm* f) { return Make<TXPDateTimePicker>(f); }, {-1, -1},
                 {}, [](TControl* p) {
                     // Typed into the edit the field made, separators and all.
                     auto* pDate = static_cast<TXPDateTimePicker*>(p);
                     if (pDate->ControlCount() == 0)
                         return;
                     for (char c : std::string("2009/1.12"))
                         PostMessage(pDate->Controls(0)->Handle(), WM_CHAR, static_cast<BYTE>(c), 0);
                     // The characters are only queued until now; delivering them here puts the
                     // text in place before Capture applies the look, such as disabling the
                     // control.
                     ProcessMessages();
                 }});
    a.push_back({"TMsgDrawGrid", 170, 70, 0, [](TForm* f) {
                     auto* p = Make<TMsgDrawGrid>(f);
                     p->SetScrollBars(ssNone);
                     p->SetDefaultColWidth(40);
                     p->SetDefaultRowHeight(16);
                     p->SetDefaultDrawing(false);
                     TCanvas* pCanvas = p->Canvas();
                     // The handler draws the whole cell itself, since default drawing is off.
                     // Column 2, row 3 shows "23" in red because 2 + 3 is odd; column 1, row 1
                     // shows "11" in lime.
                     p->OnDrawCell = [pCanvas](TObject*, int ACol, int ARow, const RECT& Rect, TGridDrawState) {
                         pCanvas->Brush()->Style = bsSolid;
                         pCanvas->Brush()->Color = ARow == 0 ? RGB(40, 40, 60) : clBlack;
                         pCanvas->FillRect(Rect);
                         // The brush is cleared after the fill so that the text is drawn over the
                         // cell's color without a background of its own.
                         pCanvas->Brush()->Style = bsClear;
                         pCanvas->Font()->SetColor((ACol + ARow) % 2 ? clRed : clLime);
                         pCanvas->TextOut(Rect.left + 2, Rect.top + 2, std::to_string(ACol * 10 + ARow));
                     };
                     return p;
                 }});
    a.push_back({"TMQPageTab", 170, 24, HAS_CHECKED,
                 [](TForm* f) {
                     auto* p = Make<TMQPageTab>(f);
                     for (const char* s : {"要闻", "公告", "研报", "期货", "外汇", "债券"})
                         p->AddTitle(GBK(s));
                     return p;
                 },
                 {-1, -1}, [](TControl* p) { static_cast<TMQPageTab*>(p)->SetActiveTabItem(2); }});
    a.push_back({"TOwnerDrawPanel", 150, 22, 0, [](TForm* f) {
                     auto* p = Make<TOwnerDrawPanel>(f);
                     p->OnDraw = [p](TObject*, HDC hDC, RECT& Rect) {
                         // The panel's picture comes from this handler alone, so it has to ask for
                         // the enabled state itself to make the disabled look differ. The brush is
                         // created for each paint and deleted after use, or every paint would
                         // leave one behind.
                         HBRUSH hBrush = CreateSolidBrush(p->Enabled() ? RGB(0, 0, 64) : RGB(96, 96, 96));
                         FillRect(hDC, &Rect, hBrush);
                         DeleteObject(hBrush);
                         SetBkMode(hDC, TRANSPARENT);
                         SetTextColor(hDC, RGB(255, 255, 0));
                         const char* sz = GBK("上证 3051.12 ▲");
                         // The length is counted in GBK bytes, not characters: this text has 12
                         // characters but takes 15 bytes.
                         TextOut(hDC, Rect.left + 4, Rect.top + 4, sz, static_cast<int>(std::strlen(sz)));
                     };
                     return p;
                 }});
    return a;
}

// Whether the control or a window inside it has the focus.
bool HoldsFocus(TControl* p)
{
    QWidget* pFocus = QApplication::focusWidget();
    QWidget* pOuter = p->OuterWidget();
    // isAncestorOf is false for the widget itself, so the outer widget is compared separately; a
    // focused edit inside a composite control counts as the control's focus.
    return pFocus && pOuter && (pFocus == pOuter || pOuter->isAncestorOf(pFocus));
}

// Puts a control into one look, paints it, and returns its picture. A control that holds the
// focus outside the focused look (or lacks it there, when it can take it) is reported in
// pszWrongFocus.
QImage Capture(TForm& form, const ROW& row, LOOK eLook, const char** pszWrongFocus)
{
    // Each look gets a new control, so a check, a focus or a disabled state cannot carry over from
    // the look before. The steps below depend on their order: show, settle the focus, fill in,
    // apply the look, deliver the messages, paint, and only then grab.
    TControl* p = row.fnMake(&form);
    p->SetBounds(kCellPad, kCellPad, row.cx, row.cy);
    form.Show();
    ProcessMessages();
    // Shown, the form gives the focus to its first control: the form keeps it itself unless
    // this is the focused look.
    if (eLook != LOOK_FOCUSED) {
        form.SetFocus();
        ProcessMessages();
    }
    // Runs after the window exists and before the look is applied, so the content is the same in
    // all looks of the row.
    if (row.fnMade)
        row.fnMade(p);
    // Only x decides whether a point was given. For the 88 by 26 button, with none, the pointer
    // goes to {44, 13}.
    const POINT ptHot = row.ptHot.x >= 0 ? row.ptHot : POINT{row.cx / 2, row.cy / 2};
    // The form's last pixel is clear of the control: the form is 40 wider than the widest cell and
    // 200 high, while no row is taller than 70. Resting the pointer there keeps looks other than
    // hot from being painted as hot.
    const QPoint ptAway = form.Widget()->mapToGlobal(QPoint(form.Width() - 1, form.Height() - 1));
    QCursor::setPos(ptAway);
    switch (eLook) {
    case LOOK_HOT:
    case LOOK_PRESSED: {
        // The pointer over the control, for controls that read it when painting (a real
        // move carries no button, so not for the pressed look), and the move the tracking
        // ones take it from.
        if (eLook == LOOK_HOT) {
            QCursor::setPos(p->Widget()->mapToGlobal(QPoint(ptHot.x, ptHot.y)));
            ProcessMessages();
        }
        // The pressed look comes from a move that carries the left button; no button-down or
        // button-up message is sent.
        const WPARAM wKeys = eLook == LOOK_PRESSED ? WPARAM(MK_LBUTTON) : 0;
        // The point travels in the control's own coordinates, x in the low word and y in the high
        // one: {6, 10} becomes 0x000A0006.
        PostMessage(p->Handle(), WM_MOUSEMOVE, wKeys, MAKELPARAM(ptHot.x, ptHot.y));
        break;
    }
    case LOOK_FOCUSED:
        // Only a TWinControl can be given the focus; for another control the form keeps what it
        // has, and the test below does not expect a focus.
        if (auto* pWin = dynamic_cast<TWinControl*>(p))
            pWin->SetFocus();
        break;
    case LOOK_DISABLED:
        p->SetEnabled(false);
        break;
    case LOOK_CHECKED:
        // Reached only for rows with HAS_CHECKED, because main asks HasLook before it calls
        // Capture.
        row.fnCheck(p);
        break;
    default:
        break;
    }
    // The posted move and the effects of the look must be handled before the repaint, or the
    // picture would show the state before them.
    ProcessMessages();
    p->Repaint();
    auto* pWin = dynamic_cast<TWinControl*>(p);
    // A focus is expected only in the focused look and only from a control that can take it. On a
    // mismatch the actual state picks the words; otherwise the caller's pointer stays as it was,
    // so it has to come in as null.
    if (HoldsFocus(p) != (eLook == LOOK_FOCUSED && pWin && pWin->CanFocus()))
        *pszWrongFocus = HoldsFocus(p) ? "holds the focus" : "lacks the focus";
    // Copied into an image of its own, which outlives the control deleted below.
    const QImage image = p->OuterWidget()->grab().toImage();
    QCursor::setPos(ptAway);
    // The control leaves the shared form before the next capture, which puts its own at the same
    // place.
    delete p;
    ProcessMessages();
    return image;
}

bool HasLook(const ROW& row, LOOK eLook)
{
    // The first three looks need no flag. TXPButton has the flags 2 and 4, so the test for
    // LOOK_CHECKED, 32, gives 0 and its last cell stays empty.
    return eLook == LOOK_NORMAL || eLook == LOOK_FOCUSED || eLook == LOOK_DISABLED || (row.uLooks & (1u << eLook));
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, which reads it to choose its platform; the final 0 keeps a
    // value the user has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const char* szOut = argc > 1 ? argv[1] : "gallery.png";

    const std::vector<ROW> aRows = Rows();
    int cxCell = 0;
    int cyTotal = kHeaderHeight;
    // All columns share the width of the widest control, while each row keeps its own height: the
    // widest, 170, gives cells of 190 and a sheet 150 + 6 * 190 = 1290 pixels wide.
    for (const ROW& row : aRows) {
        cxCell = std::max(cxCell, row.cx + 2 * kCellPad);
        cyTotal += row.cy + 2 * kCellPad;
    }
    QImage sheet(kLabelWidth + LOOK_COUNT * cxCell, cyTotal, QImage::Format_RGB32);
    sheet.fill(QColor(212, 208, 200));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // A size in pixels keeps the labels at the same height whatever the screen's resolution, to
    // fit the fixed header and label column.
    font.setPixelSize(12);
    painter.setFont(font);
    for (int i = 0; i < LOOK_COUNT; i++)
        painter.drawText(QRect(kLabelWidth + i * cxCell, 0, cxCell, kHeaderHeight), Qt::AlignCenter,
                         QString::fromLatin1(kLookNames[i]));

    // One form serves all captures, made large enough for the widest cell with a free margin where
    // the pointer can rest.
    TForm form(nullptr);
    form.SetBounds(0, 0, cxCell + 40, 200);
    int y = kHeaderHeight;
    int nWrongFocus = 0;
    for (const ROW& row : aRows) {
        const int cyRow = row.cy + 2 * kCellPad;
        painter.setPen(QColor(160, 160, 160));
        painter.drawLine(0, y, sheet.width(), y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(6, y, kLabelWidth - 6, cyRow), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromLatin1(row.szName));
        for (int i = 0; i < LOOK_COUNT; i++) {
            const LOOK eLook = static_cast<LOOK>(i);
            // The column is skipped but not closed up, so each look stays under its heading.
            if (!HasLook(row, eLook))
                continue;
            // Null again for every look; a report left from the last one would be counted twice.
            const char* pszWrongFocus = nullptr;
            // The padding is added on both axes: the hot look of the first row lands at x = 150 +
            // 190 + 10 = 350 and y = 24 + 10 = 34.
            painter.drawImage(kLabelWidth + i * cxCell + kCellPad, y + kCellPad, Capture(form, row, eLook, &pszWrongFocus));
            if (pszWrongFocus) {
                std::fprintf(stderr, "telvaro-gallery: %s %s %s\n", row.szName, kLookNames[i], pszWrongFocus);
                // Counted rather than ending the run, so every wrong focus is reported and the
                // sheet is still written for a look at it.
                nWrongFocus++;
            }
        }
        y += cyRow;
    }
    // The painter has to let go of the image before it is saved, so that all drawing is finished.
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(szOut), "PNG")) {
        std::fprintf(stderr, "telvaro-gallery: cannot write %s\n", szOut);
        return 1;
    }
    // Only the focused column may show a focus.
    return nWrongFocus == 0 ? 0 : 1;
}
