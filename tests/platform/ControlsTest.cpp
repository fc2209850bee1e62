#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"

#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>

#include <string>
#include <utility>
#include <vector>

namespace {

void Later(std::function<void()> fn)
{
    QTimer::singleShot(0, fn);
}

QRgb Pixel(TControl* p, int x, int y)
{
    return GetWindowBuffer(p->Handle()).pixel(x, y) & 0xFFFFFF;
}

QRgb Rgb(COLORREF cr)
{
    return qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)) & 0xFFFFFF;
}

// A control that paints itself in WM_PAINT the way the control library's do: BeginPaint,
// its own drawing on the paint context, EndPaint; erasing does nothing.
class TSwatch : public TCustomControl {
public:
    explicit TSwatch(TComponent* AOwner)
        : TCustomControl(AOwner)
    {
        SetBounds(0, 0, 40, 30);
    }

    void WndProc(TMessage& Message) override
    {
        aMessages.push_back(Message.Msg);
        switch (Message.Msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(Handle(), &ps);
            OnPaint(hdc);
            EndPaint(Handle(), &ps);
            iPaints++;
            Message.Result = 0;
            return;
        }
        case WM_ERASEBKGND:
            Message.Result = 1;
            return;
        case WM_LBUTTONDBLCLK:
            // A double click is a second press, as the control library's buttons take it.
            Message.Msg = WM_LBUTTONDOWN;
            break;
        default:
            break;
        }
        TCustomControl::WndProc(Message);
    }

    void OnPaint(HDC hdc)
    {
        // The parent's background brush, then a frame and one dot.
        HBRUSH hBack = reinterpret_cast<HBRUSH>(SendMessage(Parent()->Handle(), WM_CTLCOLORBTN,
                                                            reinterpret_cast<WPARAM>(hdc),
                                                            reinterpret_cast<LPARAM>(Handle())));
        const RECT rc{0, 0, Width(), Height()};
        FillRect(hdc, &rc, hBack);
        HBRUSH hFrame = CreateSolidBrush(0xB99D7F);
        FrameRect(hdc, &rc, hFrame);
        DeleteObject(hFrame);
        SetPixel(hdc, 5, 6, crDot);
    }

    int iPaints = 0;
    COLORREF crDot = 0x0000FF;
    std::vector<UINT> aMessages;
};

} // namespace

TEST(ControlsTest, OwnerDrawnWmPaintLandsInTheBackBuffer)
{
    TForm form(nullptr);
    form.SetColor(RGB(10, 20, 30));
    TSwatch* pSwatch = new TSwatch(&form);
    pSwatch->SetBounds(10, 10, 40, 30);
    form.Show();
    pSwatch->Repaint();
    EXPECT_GE(pSwatch->iPaints, 1);
    EXPECT_EQ(Pixel(pSwatch, 5, 6), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pSwatch, 0, 0), Rgb(0xB99D7F));
    EXPECT_EQ(Pixel(pSwatch, 39, 29), Rgb(0xB99D7F));
    // Inside the frame: the parent's background brush.
    EXPECT_EQ(Pixel(pSwatch, 20, 15), qRgb(10, 20, 30) & 0xFFFFFF);
    // WM_PAINT (with the erase BeginPaint asks for), then WM_NCPAINT.
    auto itPaint = std::find(pSwatch->aMessages.begin(), pSwatch->aMessages.end(), UINT(WM_PAINT));
    ASSERT_NE(itPaint, pSwatch->aMessages.end());
    EXPECT_EQ(std::vector<UINT>(itPaint, itPaint + 3), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND, WM_NCPAINT}));
    // What the widget shows is the buffer.
    const QImage shown = pSwatch->Widget()->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 6) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
}

namespace {

// A label that counts its paints.
class TCountingLabel : public TLabel {
public:
    using TLabel::TLabel;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_PAINT)
            iPaints++;
        TLabel::WndProc(Message);
    }
    int iPaints = 0;
};

} // namespace

TEST(ControlsTest, SettersInvalidateButNeverPaint)
{
    TForm form(nullptr);
    TSwatch* pSwatch = new TSwatch(&form);
    TCountingLabel* pLabel = new TCountingLabel(&form);
    pLabel->SetBounds(60, 10, 80, 20);
    form.Show();
    pSwatch->Update();
    pLabel->Update();
    const int iSwatchPaints = pSwatch->iPaints;
    const int iLabelPaints = pLabel->iPaints;
    // Each setter leaves the control invalid and paints nothing itself.
    const std::vector<std::function<void()>> aSetters = {
        [&] { pSwatch->SetColor(clRed); },
        [&] { pSwatch->Font()->SetHeight(-20); },
        [&] { pSwatch->SetCaption("x"); },
        [&] { pSwatch->SetBounds(1, 1, 50, 40); },
        [&] { pSwatch->SetEnabled(false); },
    };
    for (const auto& fnSet : aSetters) {
        fnSet();
        EXPECT_EQ(pSwatch->iPaints, iSwatchPaints);
    }
    pLabel->SetCaption(GBK("标签"));
    pLabel->Font()->SetStyle(fsBold);
    EXPECT_EQ(pLabel->iPaints, iLabelPaints);
    // All of it is painted at once when the window is updated.
    pSwatch->Update();
    pLabel->Update();
    EXPECT_EQ(pSwatch->iPaints, iSwatchPaints + 1);
    EXPECT_EQ(pLabel->iPaints, iLabelPaints + 1);
    pSwatch->Update();
    EXPECT_EQ(pSwatch->iPaints, iSwatchPaints + 1); // nothing invalid any more
}

TEST(ControlsTest, CanvasDrawingOutsideAPaintIsShownWithoutRepainting)
{
    TForm form(nullptr);
    TSwatch* pSwatch = new TSwatch(&form);
    form.Show();
    pSwatch->Update();
    ProcessMessages();
    const int iPaints = pSwatch->iPaints;
    pSwatch->Canvas()->Brush()->Color = clLime;
    pSwatch->Canvas()->FillRect(RECT{10, 10, 12, 12});
    EXPECT_EQ(Pixel(pSwatch, 11, 11), qRgb(0, 255, 0) & 0xFFFFFF);
    ProcessMessages();
    EXPECT_EQ(pSwatch->iPaints, iPaints);
    EXPECT_EQ(Pixel(pSwatch, 11, 11), qRgb(0, 255, 0) & 0xFFFFFF);
    // A paint that Qt asks for beyond what was drawn comes as WM_PAINT, which paints anew.
    pSwatch->Widget()->repaint();
    EXPECT_EQ(pSwatch->iPaints, iPaints + 1);
    EXPECT_EQ(Pixel(pSwatch, 11, 11), Rgb(ColorToRGB(clBtnFace)));
}

namespace {

// What Qt was asked to paint on a widget: the union of its paint events' regions.
class CPaintWatch : public QObject {
public:
    explicit CPaintWatch(QWidget* pWidget) { pWidget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            region |= static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion region;
};

} // namespace

TEST(ControlsTest, DrawingOutsideAPaintShowsOnlyWhatWasDrawn)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    TSwatch* pSwatch = new TSwatch(&form);
    pSwatch->SetBounds(0, 0, 300, 200);
    form.Show();
    pSwatch->Update();
    ProcessMessages();
    CPaintWatch watch(pSwatch->Widget());
    const int iPaints = pSwatch->iPaints;
    // A cross-hair in XOR and a label through a window context.
    HDC hdc = GetDC(pSwatch->Handle());
    SetROP2(hdc, R2_XORPEN);
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN hOld = SelectObject(hdc, hPen);
    MoveToEx(hdc, 0, 120, nullptr);
    LineTo(hdc, 300, 120);
    MoveToEx(hdc, 150, 0, nullptr);
    LineTo(hdc, 150, 200);
    TextOut(hdc, 10, 10, "12.5", 4);
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
    ReleaseDC(pSwatch->Handle(), hdc);
    ProcessMessages();
    EXPECT_EQ(pSwatch->iPaints, iPaints); // shown, not painted anew
    EXPECT_TRUE(watch.region.contains(QRect(0, 120, 300, 1)));
    EXPECT_TRUE(watch.region.contains(QRect(150, 0, 1, 200)));
    EXPECT_TRUE(watch.region.contains(QPoint(12, 15)));
    // Far from the lines and the label nothing is shown again.
    EXPECT_FALSE(watch.region.contains(QPoint(250, 50)));
    EXPECT_FALSE(watch.region.contains(QPoint(60, 160)));
    int iArea = 0;
    for (const QRect& rc : watch.region)
        iArea += rc.width() * rc.height();
    EXPECT_LT(iArea, 300 * 200 / 10);
    // The canvas outside a paint too; a context given back with nothing drawn shows nothing.
    watch.region = QRegion();
    pSwatch->Canvas()->Brush()->Color = clLime;
    pSwatch->Canvas()->FillRect(RECT{200, 150, 210, 160});
    ReleaseDC(pSwatch->Handle(), GetDC(pSwatch->Handle()));
    ProcessMessages();
    EXPECT_EQ(watch.region, QRegion(QRect(200, 150, 10, 10)));
    EXPECT_EQ(Pixel(pSwatch, 205, 155), qRgb(0, 255, 0) & 0xFFFFFF);
}

namespace {

// A control whose WM_PAINT fills its whole client area with one colour.
class TFiller : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg != WM_PAINT) {
            TCustomControl::WndProc(Message);
            return;
        }
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(Handle(), &ps);
        rcPaint = ps.rcPaint;
        const RECT rc{0, 0, Width(), Height()};
        HBRUSH hBrush = CreateSolidBrush(crFill);
        FillRect(hdc, &rc, hBrush);
        DeleteObject(hBrush);
        EndPaint(Handle(), &ps);
        Message.Result = 0;
    }
    COLORREF crFill = RGB(0, 0, 200);
    RECT rcPaint{};
};

} // namespace

// A cursor's two thin lines far apart: painted into the back buffer and shown, and nothing
// between them, though rcPaint bounds both.
TEST(ControlsTest, TwoInvalidStripsFarApartArePaintedAndShownAlone)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    TFiller* pFiller = new TFiller(&form);
    pFiller->SetBounds(0, 0, 300, 200);
    form.Show();
    pFiller->Update();
    ProcessMessages();
    ASSERT_EQ(Pixel(pFiller, 50, 50), qRgb(0, 0, 200) & 0xFFFFFF);
    CPaintWatch watch(pFiller->Widget());
    pFiller->crFill = RGB(0, 200, 0);
    const RECT rcRow{0, 100, 300, 102}, rcColumn{150, 0, 152, 200};
    InvalidateRect(pFiller->Handle(), &rcRow, FALSE);
    InvalidateRect(pFiller->Handle(), &rcColumn, FALSE);
    pFiller->Update();
    ProcessMessages();
    EXPECT_EQ(std::vector<LONG>({pFiller->rcPaint.left, pFiller->rcPaint.top, pFiller->rcPaint.right,
                                 pFiller->rcPaint.bottom}),
              std::vector<LONG>({0, 0, 300, 200}));
    for (const QPoint pt : {QPoint(0, 100), QPoint(299, 101), QPoint(150, 0), QPoint(151, 199)}) {
        EXPECT_EQ(Pixel(pFiller, pt.x(), pt.y()), qRgb(0, 200, 0) & 0xFFFFFF) << pt.x() << "," << pt.y();
        EXPECT_TRUE(watch.region.contains(pt)) << "shown " << pt.x() << "," << pt.y();
    }
    for (const QPoint pt : {QPoint(50, 50), QPoint(250, 150), QPoint(149, 99), QPoint(152, 102)}) {
        EXPECT_EQ(Pixel(pFiller, pt.x(), pt.y()), qRgb(0, 0, 200) & 0xFFFFFF) << pt.x() << "," << pt.y();
        EXPECT_FALSE(watch.region.contains(pt)) << "shown " << pt.x() << "," << pt.y();
    }
    // The whole control invalidated: painted and shown whole.
    watch.region = QRegion();
    pFiller->crFill = RGB(200, 0, 0);
    pFiller->Invalidate();
    pFiller->Update();
    ProcessMessages();
    EXPECT_EQ(Pixel(pFiller, 50, 50), qRgb(200, 0, 0) & 0xFFFFFF);
    EXPECT_TRUE(QRegion(0, 0, 300, 200).subtracted(watch.region).isEmpty());
}

TEST(ControlsTest, CanvasPolygonsFillInTheBrushAndOutlineInThePen)
{
    TForm form(nullptr);
    TSwatch* pSwatch = new TSwatch(&form);
    form.Show();
    pSwatch->Update();
    TCanvas* pCanvas = pSwatch->Canvas();
    const POINT aTriangle[] = {{2, 2}, {20, 2}, {2, 20}};
    pCanvas->Pen()->Color = clRed;
    pCanvas->Brush()->Color = clLime;
    pCanvas->Polygon(aTriangle, 3);
    EXPECT_EQ(Pixel(pSwatch, 2, 2), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pSwatch, 10, 2), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pSwatch, 2, 10), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pSwatch, 6, 6), qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_NE(Pixel(pSwatch, 15, 15), qRgb(0, 255, 0) & 0xFFFFFF);
    // A clear pen: no outline colour; a clear brush: the outline only.
    const POINT aSquare[] = {{25, 2}, {35, 2}, {35, 12}, {25, 12}};
    pCanvas->Pen()->Style = psClear;
    pCanvas->Polygon(aSquare, 4);
    EXPECT_EQ(Pixel(pSwatch, 25, 2), qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pSwatch, 30, 7), qRgb(0, 255, 0) & 0xFFFFFF);
    pCanvas->Pen()->Style = psSolid;
    pCanvas->Pen()->Color = clBlue;
    pCanvas->Brush()->Style = bsClear;
    pCanvas->Polygon(aSquare, 4);
    EXPECT_EQ(Pixel(pSwatch, 25, 2), qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pSwatch, 30, 7), qRgb(0, 255, 0) & 0xFFFFFF);
}

TEST(ControlsTest, CanvasTextOutDrawsAsTheContextAndMovesThePenPastTheText)
{
    const char* szText = GBK("最新 12.50");
    const int n = static_cast<int>(strlen(szText));
    for (TBrushStyle style : {bsSolid, bsClear}) {
        CSurface drawn(90, 40), expected(90, 40);
        HDC hdcDrawn = CreateSurfaceDC(&drawn);
        HDC hdcExpected = CreateSurfaceDC(&expected);
        TCanvas canvas;
        canvas.SetHandle(hdcDrawn);
        canvas.Font()->SetColor(clRed);
        canvas.Brush()->Color = clLime;
        canvas.Brush()->Style = style;
        canvas.TextOut(5, 3, szText);

        // The same text put straight on a context with the canvas's font and colours.
        SelectObject(hdcExpected, canvas.Font()->Handle());
        SetTextColor(hdcExpected, RGB(255, 0, 0));
        SetBkColor(hdcExpected, RGB(0, 255, 0));
        SetBkMode(hdcExpected, style == bsClear ? TRANSPARENT : OPAQUE);
        TextOut(hdcExpected, 5, 3, szText, n);
        // Drawing on the canvas's context afterwards finds its background mode as the canvas set it.
        TextOut(hdcDrawn, 5, 20, "OK", 2);
        TextOut(hdcExpected, 5, 20, "OK", 2);
        EXPECT_EQ(DcImage(hdcDrawn), DcImage(hdcExpected)) << int(style);
        EXPECT_EQ(DcImage(hdcDrawn).pixel(5, 3) & 0xFFFFFF, style == bsClear ? 0xFFFFFFu : 0x00FF00u);

        SIZE size{};
        GetTextExtentPoint32(hdcExpected, szText, n, &size);
        POINT ptPen{};
        MoveToEx(hdcDrawn, 0, 0, &ptPen);
        EXPECT_GT(size.cx, 40);
        EXPECT_EQ(ptPen.x, 5 + size.cx);
        EXPECT_EQ(ptPen.y, 3);
        canvas.SetHandle(nullptr);
        DeleteSurfaceDC(hdcDrawn);
        DeleteSurfaceDC(hdcExpected);
    }
}

TEST(ControlsTest, PostedMouseMessagesDriveStockAndOwnHandling)
{
    TForm form(nullptr);
    TButton* pButton = new TButton(&form);
    TSwatch* pSwatch = new TSwatch(&form);
    pSwatch->SetLeft(100);
    form.Show();
    int iClicks = 0;
    pButton->OnClick = [&](TObject*) { iClicks++; };
    std::vector<TShiftState> aDowns;
    pSwatch->OnMouseDown = [&](TObject*, TMouseButton, TShiftState Shift, int, int) { aDowns.push_back(Shift); };

    // Posted, as the tests of the control library drive them: the stock button clicks.
    PostMessage(pButton->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessage(pButton->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    ProcessMessages();
    EXPECT_EQ(iClicks, 1);
    // A double click from Qt is two presses of the button.
    MouseDoubleClick(pButton, QPoint(10, 10));
    EXPECT_EQ(iClicks, 3);
    // An override that turns the double click into a press: both are plain presses.
    PostMessage(pSwatch->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    PostMessage(pSwatch->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    ProcessMessages();
    EXPECT_EQ(aDowns, (std::vector<TShiftState>{ssLeft, ssLeft}));
}

namespace {

// An edit that takes digits only, as the control library's price edit filters WM_CHAR.
class TDigitEdit : public TEdit {
public:
    using TEdit::TEdit;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_CHAR && !(Message.WParam >= '0' && Message.WParam <= '9') && Message.WParam != 8) {
            Message.Result = 0;
            return;
        }
        TEdit::WndProc(Message);
    }
};

} // namespace

TEST(ControlsTest, CharactersReachEditsAsWmCharAndCanBeFiltered)
{
    TForm form(nullptr);
    TDigitEdit* pDigits = new TDigitEdit(&form);
    TEdit* pEdit = new TEdit(&form);
    pEdit->SetTop(30);
    form.Show();
    TypeText(pDigits, QStringLiteral("1a2."));
    EXPECT_EQ(pDigits->Text(), "12");
    PressKey(pDigits, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(pDigits->Text(), "1");
    // Posted characters type too; a GBK character comes as its two bytes.
    const std::string sZhong = GBK("中");
    PostMessage(pEdit->Handle(), WM_CHAR, 'A', 0);
    PostMessage(pEdit->Handle(), WM_CHAR, static_cast<BYTE>(sZhong[0]), 0);
    PostMessage(pEdit->Handle(), WM_CHAR, static_cast<BYTE>(sZhong[1]), 0);
    ProcessMessages();
    EXPECT_EQ(pEdit->Text(), "A" + sZhong);
    // Edits answer the line count the key filter asks focused windows for.
    EXPECT_EQ(SendMessage(pEdit->Handle(), EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessage(form.Handle(), EM_GETLINECOUNT, 0, 0), 0);
}

TEST(ControlsTest, LeaveIsReportedOnlyWhenTracked)
{
    TForm form(nullptr);
    TSwatch* pSwatch = new TSwatch(&form);
    form.Show();
    std::vector<UINT> aInput;
    SetMessageFilter([&](MSG& msg) {
        if (msg.hwnd == pSwatch->Handle())
            aInput.push_back(msg.message);
        return false;
    });
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pSwatch->Widget(), &leave);
    EXPECT_TRUE(aInput.empty());
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, pSwatch->Handle(), 0};
    TrackMouseEvent(&tme);
    QApplication::sendEvent(pSwatch->Widget(), &leave);
    QApplication::sendEvent(pSwatch->Widget(), &leave);
    SetMessageFilter(nullptr);
    EXPECT_EQ(aInput, std::vector<UINT>{WM_MOUSELEAVE});
}

TEST(ControlsTest, AlignedChildrenShareTheClientAreaInTheFormLibrarysOrder)
{
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    TPanel* pTop = new TPanel(&form);
    pTop->SetHeight(20);
    pTop->SetAlign(alTop);
    TPanel* pBottom = new TPanel(&form);
    pBottom->SetHeight(30);
    pBottom->SetAlign(alBottom);
    TPanel* pRight = new TPanel(&form);
    pRight->SetWidth(18);
    pRight->SetAlign(alRight);
    TPanel* pClient = new TPanel(&form);
    pClient->SetAlign(alClient);
    auto Bounds = [](TControl* p) { return std::vector<int>{p->Left(), p->Top(), p->Width(), p->Height()}; };
    EXPECT_EQ(Bounds(pTop), (std::vector<int>{0, 0, 200, 20}));
    EXPECT_EQ(Bounds(pBottom), (std::vector<int>{0, 70, 200, 30}));
    EXPECT_EQ(Bounds(pRight), (std::vector<int>{182, 20, 18, 50}));
    EXPECT_EQ(Bounds(pClient), (std::vector<int>{0, 20, 182, 50}));
    // Size changes and hidden controls realign the rest.
    int iResizes = 0;
    pClient->OnResize = [&](TObject*) { iResizes++; };
    form.SetClientHeight(120);
    pTop->Hide();
    EXPECT_EQ(Bounds(pClient), (std::vector<int>{0, 0, 182, 90}));
    EXPECT_EQ(iResizes, 2);
    // Bevels narrow a panel's client area for its aligned children.
    TPanel* pInner = new TPanel(pClient);
    pInner->SetAlign(alClient);
    EXPECT_EQ(Bounds(pInner), (std::vector<int>{1, 1, 180, 88}));
}

TEST(ControlsTest, FontsAndColoursComeFromTheParentUntilSetOwn)
{
    TForm form(nullptr);
    TPanel* pPanel = new TPanel(&form);
    TLabel* pLabel = new TLabel(pPanel);
    TLabel* pOwn = new TLabel(pPanel);
    pOwn->Font()->SetHeight(-20);
    form.Font()->SetName(GBK("黑体"));
    form.Font()->SetHeight(-15);
    EXPECT_EQ(pLabel->Font()->Name(), GBK("黑体"));
    EXPECT_EQ(pLabel->Font()->Height(), -15);
    EXPECT_TRUE(pLabel->ParentFont());
    EXPECT_FALSE(pOwn->ParentFont());
    EXPECT_EQ(pOwn->Font()->Height(), -20);
    // A label takes its parent's colour; a panel keeps its own.
    pPanel->SetColor(clNavy);
    form.SetColor(clTeal);
    EXPECT_EQ(pLabel->Color(), TColor(clNavy));
    EXPECT_EQ(pPanel->Color(), TColor(clNavy));
    // WM_GETFONT and WM_CTLCOLORBTN answer with the control's font and a brush of its colour.
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(pLabel->Handle(), WM_GETFONT, 0, 0));
    ASSERT_NE(hFont, nullptr);
    EXPECT_EQ(hFont->m_lf.lfHeight, -15);
    HBRUSH hBrush = reinterpret_cast<HBRUSH>(SendMessage(pPanel->Handle(), WM_CTLCOLORBTN, 0, 0));
    ASSERT_NE(hBrush, nullptr);
    EXPECT_EQ(hBrush->m_crColor, COLORREF(0x800000));
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
}

namespace {

class TWatchedCheckBox : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg >= CM_BASE)
            aSeen.push_back(Message.Msg);
        TCheckBox::WndProc(Message);
    }
    std::vector<UINT> aSeen;
};

// An edit with the control library's flat frame: drawn after the stock painting.
class TFlatEdit : public TEdit {
public:
    using TEdit::TEdit;
    void WndProc(TMessage& Message) override
    {
        TEdit::WndProc(Message);
        if (Message.Msg != WM_NCPAINT)
            return;
        HDC hdc = GetDC(Handle());
        const RECT rc{0, 0, Width(), Height()};
        HBRUSH hBrush = CreateSolidBrush(0xB99D7F);
        FrameRect(hdc, &rc, hBrush);
        DeleteObject(hBrush);
        ReleaseDC(Handle(), hdc);
    }
};

// A control that keeps the key messages it is sent.
class TKeyWatch : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_KEYUP)
            aSeen.push_back({Message.Msg, static_cast<DWORD>(Message.LParam)});
        TCustomControl::WndProc(Message);
    }
    std::vector<std::pair<UINT, DWORD>> aSeen;
};

} // namespace

TEST(ControlsTest, AHeldKeyGivesRepeatedKeyDownsAndOneKeyUp)
{
    TForm form(nullptr);
    TKeyWatch* pWatch = new TKeyWatch(&form);
    pWatch->SetBounds(0, 0, 50, 50);
    form.Show();
    QWidget* pWidget = ClientWidget(pWatch);
    // X11's auto-repeat: a release before each repeated press.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    for (QKeyEvent* e : {&down, &repeatUp, &repeatDown, &repeatUp, &repeatDown, &up})
        QApplication::sendEvent(pWidget, e);
    std::vector<UINT> aMsgs;
    for (const auto& [uMsg, uBits] : pWatch->aSeen)
        aMsgs.push_back(uMsg);
    ASSERT_EQ(aMsgs, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(pWatch->aSeen[0].second & 0x40000000u, 0u) << "the first press is no repeat";
    EXPECT_EQ(pWatch->aSeen[1].second & 0x40000000u, 0x40000000u);
    EXPECT_EQ(pWatch->aSeen[3].second & 0xC0000000u, 0xC0000000u);
}

TEST(ControlsTest, StateChangesReachTheWindowProcedure)
{
    TForm form(nullptr);
    TWatchedCheckBox* pCheck = new TWatchedCheckBox(&form);
    int iClicks = 0;
    pCheck->OnClick = [&](TObject*) { iClicks++; };
    pCheck->SetChecked(true);
    pCheck->SetChecked(true); // no change, no click
    pCheck->SetEnabled(false);
    pCheck->SetTabStop(false);
    EXPECT_EQ(pCheck->aSeen, (std::vector<UINT>{CM_CHANGED, CM_ENABLEDCHANGED, CM_TABSTOPCHANGED}));
    EXPECT_EQ(iClicks, 1);
    EXPECT_EQ(SendMessage(pCheck->Handle(), BM_GETSTATE, 0, 0) & BST_CHECKED, LRESULT(BST_CHECKED));
}

TEST(ControlsTest, NonClientPaintDrawsOverTheStockPainting)
{
    TForm form(nullptr);
    TFlatEdit* pEdit = new TFlatEdit(&form);
    pEdit->SetBounds(5, 5, 100, 22);
    pEdit->SetColor(clWhite);
    form.Show();
    pEdit->Repaint();
    EXPECT_EQ(Pixel(pEdit, 0, 0), Rgb(0xB99D7F));
    EXPECT_EQ(Pixel(pEdit, 99, 21), Rgb(0xB99D7F));
    // Inside the frame the stock edit painted its white base.
    EXPECT_EQ(Pixel(pEdit, 50, 11), qRgb(255, 255, 255) & 0xFFFFFF);
}

namespace {

// A grid created with a static edge in place of the sunken client edge.
class TStaticEdgeGrid : public TStringGrid {
public:
    using TStringGrid::TStringGrid;

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TStringGrid::CreateParams(Params);
        Params.ExStyle = (Params.ExStyle & ~DWORD(WS_EX_CLIENTEDGE)) | WS_EX_STATICEDGE;
    }
};

} // namespace

TEST(ControlsTest, SelfPaintingControlsDrawTheEdgeTheirStylesAskFor)
{
    TForm form(nullptr);
    TStringGrid* pSunken = new TStringGrid(&form);
    TStaticEdgeGrid* pStatic = new TStaticEdgeGrid(&form);
    for (TStringGrid* p : {static_cast<TStringGrid*>(pSunken), static_cast<TStringGrid*>(pStatic)}) {
        p->SetScrollBars(ssNone);
        p->SetFixedRows(0);
        p->SetFixedCols(0);
        p->SetColor(RGB(200, 220, 240));
        p->SetCol(2); // the current cell away from the pixels looked at
        p->SetRow(3);
    }
    pStatic->SetTop(130);
    form.Show();
    pSunken->Repaint();
    pStatic->Repaint();
    // The sunken edge: shadow and dark shadow on the top left, highlight and light inside.
    EXPECT_EQ(Pixel(pSunken, 0, 10), Rgb(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(Pixel(pSunken, 1, 10), Rgb(ColorToRGB(cl3DDkShadow)));
    // The static edge is one line: the cells show from the second pixel on.
    EXPECT_EQ(Pixel(pStatic, 0, 10), Rgb(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(Pixel(pStatic, 1, 10), Rgb(RGB(200, 220, 240)));
    EXPECT_EQ(Pixel(pStatic, pStatic->Width() - 1, 10), Rgb(ColorToRGB(clBtnHighlight)));
    EXPECT_EQ(Pixel(pStatic, pStatic->Width() - 2, 10), Rgb(RGB(200, 220, 240)));
}

TEST(ControlsTest, UnassignedEventsLeaveTheDefaultBehaviour)
{
    TForm form(nullptr);
    form.SetColor(RGB(1, 2, 3));
    TButton* pButton = new TButton(&form);
    pButton->SetModalResult(mrOk);
    TPanel* pPanel = new TPanel(&form);
    pPanel->SetBounds(100, 0, 50, 50);
    form.Show();
    form.Repaint();
    // No OnPaint: the form shows its colour.
    EXPECT_EQ(Pixel(&form, 90, 90), qRgb(1, 2, 3) & 0xFFFFFF);
    // No OnClick: clicks still do what the control does.
    ClickAt(pPanel, QPoint(5, 5));
    Later([&] { ClickAt(pButton, QPoint(5, 5)); });
    form.Hide();
    EXPECT_EQ(form.ShowModal(), mrOk);
    // Events assigned and taken away again are not called.
    int iCalls = 0;
    pPanel->OnClick = [&](TObject*) { iCalls++; };
    pPanel->OnClick = nullptr;
    ClickAt(pPanel, QPoint(5, 5));
    EXPECT_EQ(iCalls, 0);
}

TEST(ControlsTest, AFontKeepsItsHandleWhenOnlyItsColourChanges)
{
    TFont font;
    int nChanges = 0;
    font.OnChange = [&](TObject*) { nChanges++; };
    // Selected into a context, a deleted font lingers marked for deletion.
    HDC hdc = CreateSurfaceDC(nullptr);
    HFONT hFont = font.Handle();
    HFONT hOld = SelectObject(hdc, hFont);
    font.SetColor(clRed);
    EXPECT_FALSE(hFont->m_bDeletePending);
    EXPECT_EQ(font.Handle(), hFont);
    EXPECT_EQ(nChanges, 1);
    font.SetHeight(-16);
    EXPECT_TRUE(hFont->m_bDeletePending);
    EXPECT_EQ(font.Handle()->m_lf.lfHeight, -16);
    EXPECT_EQ(nChanges, 2);
    SelectObject(hdc, hOld);
    DeleteSurfaceDC(hdc);
}

namespace {

// An edit that notes its own styles and creation.
class TCreationEdit : public TEdit {
public:
    using TEdit::TEdit;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_CREATE)
            nCreates++;
        TEdit::WndProc(Message);
    }
    int nParams = 0;
    int nCreates = 0;

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TEdit::CreateParams(Params);
        nParams++;
    }
};

} // namespace

TEST(ControlsTest, AControlMadeOnAShowingFormIsCreatedAsItsOwnClass)
{
    TForm form(nullptr);
    TCreationEdit* pBefore = new TCreationEdit(&form);
    form.Show();
    EXPECT_EQ(pBefore->nParams, 1);
    EXPECT_EQ(pBefore->nCreates, 1);
    TCreationEdit* pAfter = new TCreationEdit(&form);
    EXPECT_TRUE(pAfter->Showing());
    ProcessMessages();
    EXPECT_EQ(pAfter->nParams, 1);
    EXPECT_EQ(pAfter->nCreates, 1);
    // Deleted before its window was made: nothing is left to make it.
    delete new TCreationEdit(&form);
    ProcessMessages();
}

namespace {

// A control paints its frame after every WM_PAINT; RDW_FRAME invalidates its whole client area.
class TFramePanel : public TPanel {
public:
    using TPanel::TPanel;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_NCPAINT)
            m_aSeen.push_back("frame");
        TPanel::WndProc(Message);
    }
    std::vector<std::string> m_aSeen;

protected:
    void Paint() override
    {
        const RECT& rc = Canvas()->ClipRect();
        m_aSeen.push_back(std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
                          "," + std::to_string(rc.bottom));
        TPanel::Paint();
    }
};

} // namespace

TEST(ControlsTest, FrameRedrawOfAControlPaintsItWhole)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* pPanel = new TFramePanel(&form);
    pPanel->SetParent(&form);
    pPanel->SetBounds(10, 10, 60, 40);
    form.Show();
    ProcessMessages();
    const RECT rcPart{5, 5, 10, 10};
    pPanel->m_aSeen.clear();
    RedrawWindow(pPanel->Handle(), &rcPart, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(pPanel->m_aSeen, (std::vector<std::string>{"5,5,10,10", "frame"}));
    pPanel->m_aSeen.clear();
    RedrawWindow(pPanel->Handle(), &rcPart, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    EXPECT_EQ(pPanel->m_aSeen, (std::vector<std::string>{"0,0,60,40", "frame"}));
}

