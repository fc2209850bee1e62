/*
 * Runs a Windows-style message model for controls on top of Qt widgets. A Qt event enters a
 * CControlLink through Route, is turned into a window message and reaches the control's WndProc
 * through the handle map and Perform. What the control lets through ends in DefaultHandler, which
 * goes back to the link, and there the stock widget gets the stashed Qt event or one built from
 * the message. Painting goes into the link's surface first and is then copied to the widget.
 * Control and link point at each other, and whichever goes first clears the other's pointer.
 * Handlers may delete the control in the middle of a message, so the link looks at m_pControl
 * again after a send.
 */
#include "platform/Controls.h"

#include "platform/ControlWidget.h"
#include "platform/GbkCodec.h"
#include "platform/Menus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace {

// The classic Windows scheme, by system colour index.
const COLORREF kSysColors[] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
};

// Live controls by window handle. The TControl constructor adds the entry and the destructor takes
// it out, so a handle found here has an object behind it.
std::unordered_map<HWND, TControl*> g_mapControls;

// Looks the control up again for each message instead of keeping a pointer, so a message for a
// control that is gone gives 0.
LRESULT ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    TControl* pControl = FindControl(hWnd);
    return pControl ? pControl->Perform(uMsg, wParam, lParam) : 0;
}

// System colours are resolved by ColorToRGB first, because Qt knows nothing of the flagged values.
QColor QColorOf(TColor Color)
{
    return ColorFromRef(ColorToRGB(Color));
}

// Indexed directly by the TCursor value in SetCursor, so the order must follow that enumeration
// and a new cursor needs its entry here.
const Qt::CursorShape kCursors[] = {
    Qt::ArrowCursor,   Qt::ArrowCursor,   Qt::CrossCursor,  Qt::IBeamCursor,        Qt::SizeHorCursor,
    Qt::SizeVerCursor, Qt::SplitHCursor,  Qt::SplitVCursor, Qt::PointingHandCursor, Qt::WaitCursor,
};

// The Qt mouse event a mouse message stands for.
bool MouseEventOf(UINT uMsg, QEvent::Type* pType, Qt::MouseButton* pButton)
{
    // Without a button row the message is either the plain move or no mouse message at all. The
    // outputs say "move" in both cases, so callers must go by the return value. With a row, what
    // is neither down nor up counts as the double click.
    const BUTTONMSGS* b = ButtonMessagesOf(uMsg);
    if (!b) {
        *pButton = Qt::NoButton;
        *pType = QEvent::MouseMove;
        return uMsg == WM_MOUSEMOVE;
    }
    *pButton = b->button;
    *pType = uMsg == b->uDown ? QEvent::MouseButtonPress
             : uMsg == b->uUp ? QEvent::MouseButtonRelease
                              : QEvent::MouseButtonDblClick;
    return true;
}

// Reads the held buttons back from the MK_ flags of a mouse message: MK_LBUTTON | MK_MBUTTON gives
// left and middle. The Shift and Ctrl flags in the same word are left to ModifiersOf.
Qt::MouseButtons ButtonsOf(WPARAM wKeys)
{
    Qt::MouseButtons buttons;
    if (wKeys & MK_LBUTTON)
        buttons |= Qt::LeftButton;
    if (wKeys & MK_RBUTTON)
        buttons |= Qt::RightButton;
    if (wKeys & MK_MBUTTON)
        buttons |= Qt::MiddleButton;
    return buttons;
}

// Alt has no MK_ flag, so it cannot be recovered from a mouse message here.
Qt::KeyboardModifiers ModifiersOf(WPARAM wKeys)
{
    Qt::KeyboardModifiers modifiers;
    if (wKeys & MK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (wKeys & MK_CONTROL)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

// In the widget's own coordinates, with the origin at 0, 0, unlike geometry(), which is relative
// to the parent.
QRect Whole(const QWidget* pWidget)
{
    return QRect(QPoint(0, 0), pWidget->size());
}

} // namespace

// A set top bit marks a system colour, whose low byte is the index into kSysColors: 0x80000005
// gives entry 5, RGB(255, 255, 255). An index past the table, such as 0x80000019 (25), gives
// black.
COLORREF ColorToRGB(TColor Color)
{
    if (Color & 0x80000000u) {
        const size_t i = Color & 0xFF;
        return i < std::size(kSysColors) ? kSysColors[i] : 0;
    }
    // A plain colour loses its top byte, so what GDI and Qt get is a bare RGB value.
    return Color & 0xFFFFFF;
}

TShiftState KeysToShiftState(WPARAM wKeys)
{
    TShiftState s = 0;
    if (wKeys & MK_SHIFT)
        s |= ssShift;
    if (wKeys & MK_CONTROL)
        s |= ssCtrl;
    if (wKeys & MK_LBUTTON)
        s |= ssLeft;
    if (wKeys & MK_RBUTTON)
        s |= ssRight;
    if (wKeys & MK_MBUTTON)
        s |= ssMiddle;
    // Alt is not among the message's flags, so it comes from the live keyboard state, not from the
    // time of the message.
    if (QGuiApplication::keyboardModifiers() & Qt::AltModifier)
        s |= ssAlt;
    return s;
}

// Key messages carry no shift flags, so the current state is asked of Qt and sent through the same
// conversion as a mouse message's keys.
TShiftState KeyboardShiftState()
{
    TShiftState s = KeysToShiftState(MouseKeysOf(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()));
    return s;
}

TControl* FindControl(HWND hWnd)
{
    auto it = g_mapControls.find(hWnd);
    return it == g_mapControls.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------
// Components, fonts, pens, brushes, canvases

TComponent::TComponent(TComponent* AOwner)
    : m_pOwner(AOwner)
{
    // Being on this list is what makes the owner delete the component together with itself.
    if (AOwner)
        AOwner->m_aComponents.push_back(this);
}

TComponent::~TComponent()
{
    // The list may be empty already, since derived destructors call this earlier, while their own
    // part of the object still exists.
    DestroyComponents();
    if (m_pOwner)
        std::erase(m_pOwner->m_aComponents, this);
}

// Deletes the newest first and reads the list afresh each round, because one deletion can take
// several entries away. A second call finds the list empty and does nothing.
void TComponent::DestroyComponents()
{
    // Each one takes itself off the list.
    while (!m_aComponents.empty())
        delete m_aComponents.back();
}

// A negative height is the character height in pixels, as in LOGFONT. The -12 here reads back from
// Size() as 9 points.
TFont::TFont()
    : m_sName(GBK("宋体"))
    , m_iHeight(-12)
{
}

TFont::~TFont()
{
    if (m_hFont)
        DeleteObject(m_hFont);
}

// An equal font returns before Changed, which also ends the passing on of fonts down the control
// tree. The GDI handle and OnChange are not copied: they belong to the object, not to the value.
void TFont::Assign(const TFont& Source)
{
    if (m_sName == Source.m_sName && m_iHeight == Source.m_iHeight && m_uStyle == Source.m_uStyle &&
        m_crColor == Source.m_crColor && m_byCharset == Source.m_byCharset)
        return;
    // The fields are written directly and not through the setters, so that OnChange runs once for
    // the whole assignment.
    m_sName = Source.m_sName;
    m_iHeight = Source.m_iHeight;
    m_uStyle = Source.m_uStyle;
    m_crColor = Source.m_crColor;
    m_byCharset = Source.m_byCharset;
    Changed();
}

// The name is cut to LF_FACESIZE - 1 bytes, which leaves room for the terminator in LOGFONT.
void TFont::SetName(std::string_view Name)
{
    m_sName.assign(Name.substr(0, LF_FACESIZE - 1));
    Changed();
}

void TFont::SetHeight(int Height)
{
    m_iHeight = Height;
    Changed();
}

int TFont::Size() const
{
    // Rounded as MulDiv does.
    const int iNum = -m_iHeight * 72;
    // Points at 96 dots per inch. Integer division cuts towards zero, so a negative value is
    // rounded by its magnitude and negated again. Height -12 gives (864 + 48) / 96 = 9, and height
    // 12 gives -9.
    return iNum >= 0 ? (iNum + 48) / 96 : -((-iNum + 48) / 96);
}

// The reverse of Size(), with the sign turned because heights are kept negative: 9 points give
// (864 + 36) / 72 = 12, so height -12, and 10 points give 996 / 72 = 13, so height -13.
void TFont::SetSize(int Size)
{
    const int iNum = Size * 96;
    SetHeight(-(iNum >= 0 ? (iNum + 36) / 72 : -((-iNum + 36) / 72)));
}

void TFont::SetStyle(TFontStyles Style)
{
    m_uStyle = Style;
    Changed();
}

void TFont::SetColor(TColor Color)
{
    // The colour is no part of the GDI font: the handle stays.
    m_crColor = Color;
    // The event is still needed, since a control puts the text colour into its widget's palette
    // (ApplyColors).
    if (OnChange)
        OnChange(this);
}

void TFont::SetCharset(BYTE Charset)
{
    m_byCharset = Charset;
    Changed();
}

// Made at the first request and kept until Changed drops it. The font stays the owner: callers
// must not delete the handle, nor hold it across a change of the font.
HFONT TFont::Handle()
{
    if (!m_hFont) {
        LOGFONT lf{};
        lf.lfHeight = m_iHeight;
        lf.lfWeight = (m_uStyle & fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (m_uStyle & fsItalic) ? 1 : 0;
        lf.lfUnderline = (m_uStyle & fsUnderline) ? 1 : 0;
        lf.lfStrikeOut = (m_uStyle & fsStrikeOut) ? 1 : 0;
        lf.lfCharSet = m_byCharset;
        // The structure was zeroed, so the last byte remains the terminator even for a name of
        // full length.
        std::strncpy(lf.lfFaceName, m_sName.c_str(), LF_FACESIZE - 1);
        m_hFont = CreateFontIndirect(&lf);
    }
    return m_hFont;
}

// Drops the handle before the event, so a listener that asks for Handle() gets a font with the new
// attributes.
void TFont::Changed()
{
    if (m_hFont) {
        DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
    if (OnChange)
        OnChange(this);
}

TPen::~TPen()
{
    if (m_hPen)
        DeleteObject(m_hPen);
}

// Color, Width and Style are plain fields that change without notice, so the handle is compared
// with the values it was made from and made again when one differs.
HPEN TPen::Handle()
{
    if (m_hPen && (m_crMade != Color || m_iMadeWidth != Width || m_eMadeStyle != Style)) {
        DeleteObject(m_hPen);
        m_hPen = nullptr;
    }
    if (!m_hPen) {
        // The pen styles are numbered as the platform's; a clear pen draws nothing.
        m_hPen = CreatePen(Style == psClear ? int(PS_SOLID) : static_cast<int>(Style), Width, ColorToRGB(Color));
        m_crMade = Color;
        m_iMadeWidth = Width;
        m_eMadeStyle = Style;
    }
    return m_hPen;
}

TBrush::~TBrush()
{
    if (m_hBrush)
        DeleteObject(m_hBrush);
}

// Only the colour decides whether the brush is made again. A clear style is dealt with by the
// canvas, which selects the stock null brush or skips the fill.
HBRUSH TBrush::Handle()
{
    if (m_hBrush && m_crMade != Color) {
        DeleteObject(m_hBrush);
        m_hBrush = nullptr;
    }
    if (!m_hBrush) {
        m_hBrush = CreateSolidBrush(ColorToRGB(Color));
        m_crMade = Color;
    }
    return m_hBrush;
}

TCanvas::TCanvas()
{
    m_Font.SetColor(clBlack);
}

// Does not release a context: ReleaseHandle of the derived class can no longer be reached from
// here. A derived canvas must call FreeHandle in its own destructor, as TControlCanvas does.
TCanvas::~TCanvas() = default;

// Fetches a context at first use and owns it only when CreateHandle gave one. After a null result
// the next call tries again.
HDC TCanvas::Handle()
{
    if (!m_hDC) {
        m_hDC = CreateHandle();
        m_bOwnHandle = m_hDC != nullptr;
    }
    return m_hDC;
}

// The context still belongs to the caller: FreeHandle has cleared m_bOwnHandle, so this one is not
// released here. Passing null makes the next drawing call fetch a context of the canvas's own.
void TCanvas::SetHandle(HDC hdc)
{
    FreeHandle();
    m_hDC = hdc;
}

void TCanvas::FreeHandle()
{
    if (m_hDC && m_bOwnHandle)
        ReleaseHandle(m_hDC);
    m_hDC = nullptr;
    m_bOwnHandle = false;
}

// Selects the tools a drawing call needs, anew each time, because pen, brush and font may have
// changed since the last call. Null means there is no context, and the callers then draw nothing.
HDC TCanvas::Ready(bool bPen, bool bBrush, bool bFont)
{
    HDC hdc = Handle();
    if (!hdc)
        return nullptr;
    if (bPen) {
        // Indexed by the pen's Mode, so the order must match that enumeration.
        static const int kModes[] = {R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN};
        SelectObject(hdc, m_Pen.Handle());
        SetROP2(hdc, kModes[m_Pen.Mode]);
    }
    if (bBrush)
        SelectObject(hdc, m_Brush.Style == bsClear ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : m_Brush.Handle());
    // The background of text comes from the brush: its colour fills the cell, and a clear brush
    // makes the text transparent.
    if (bFont) {
        SelectObject(hdc, m_Font.Handle());
        ::SetTextColor(hdc, ColorToRGB(m_Font.Color()));
        ::SetBkColor(hdc, ColorToRGB(m_Brush.Color));
        ::SetBkMode(hdc, m_Brush.Style == bsClear ? TRANSPARENT : OPAQUE);
    }
    return hdc;
}

// Moves the position without drawing, so there is nothing to show and Changed is not called.
void TCanvas::MoveTo(int X, int Y)
{
    if (HDC hdc = Ready(false, false, false))
        MoveToEx(hdc, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y)
{
    HDC hdc = Ready(true, false, false);
    if (!hdc)
        return;
    // A clear pen still moves the position, so that the next line starts where this one would have
    // ended.
    if (m_Pen.Style == psClear)
        MoveToEx(hdc, X, Y, nullptr);
    else
        ::LineTo(hdc, X, Y);
    Changed();
}

void TCanvas::Polyline(const POINT* Points, int Count)
{
    HDC hdc = Ready(true, false, false);
    if (!hdc || !Points || Count < 2 || m_Pen.Style == psClear)
        return;
    ::Polyline(hdc, Points, Count);
    Changed();
}

void TCanvas::Polygon(const POINT* Points, int Count)
{
    HDC hdc = Ready(true, true, false);
    if (!hdc || !Points || Count < 2 || (m_Pen.Style == psClear && m_Brush.Style == bsClear))
        return;
    // For a clear pen Ready has selected a solid one in the pen's colour, which would show as an
    // outline. A pen in the brush's colour takes its place, so the edge looks like part of the
    // filling.
    HPEN hOutline = nullptr;
    if (m_Pen.Style == psClear) {
        hOutline = CreatePen(PS_SOLID, 1, ColorToRGB(m_Brush.Color));
        SelectObject(hdc, hOutline);
    }
    ::Polygon(hdc, Points, Count);
    if (hOutline) {
        // The temporary pen must be out of the context before it is deleted.
        SelectObject(hdc, m_Pen.Handle());
        DeleteObject(hOutline);
    }
    Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    HDC hdc = Ready(true, true, false);
    if (!hdc)
        return;
    if (m_Pen.Style == psClear) {
        // The inside alone, as the platform draws it with a null pen.
        if (m_Brush.Style != bsClear) {
            // FillRect leaves out the right and bottom edge as it is, and one more pixel goes off
            // for the missing outline: Rectangle(0, 0, 10, 10) fills the pixels 0 to 8 both ways.
            const RECT rc{X1, Y1, X2 - 1, Y2 - 1};
            ::FillRect(hdc, &rc, m_Brush.Handle());
        }
    } else {
        ::Rectangle(hdc, X1, Y1, X2, Y2);
    }
    Changed();
}

void TCanvas::FillRect(const RECT& Rect)
{
    if (m_Brush.Style == bsClear)
        return;
    if (HDC hdc = Ready(false, false, false)) {
        ::FillRect(hdc, &Rect, m_Brush.Handle());
        Changed();
    }
}

// The frame is drawn in the brush's colour whatever the brush style, while FillRect draws nothing
// with a clear brush.
void TCanvas::FrameRect(const RECT& Rect)
{
    if (HDC hdc = Ready(false, false, false)) {
        ::FrameRect(hdc, &Rect, m_Brush.Handle());
        Changed();
    }
}

void TCanvas::TextOut(int X, int Y, std::string_view Text)
{
    HDC hdc = Ready(false, false, true);
    if (!hdc)
        return;
    const int n = static_cast<int>(Text.size());
    // Measured before drawing, because the size serves twice: as the background cell and for the
    // new position.
    SIZE size{};
    GetTextExtentPoint32(hdc, Text.data(), n, &size);
    if (m_Brush.Style == bsClear) {
        ::TextOut(hdc, X, Y, Text.data(), n);
    } else {
        // The measured cell takes the background, so the text goes over it unmeasured.
        const RECT rcCell{X, Y, X + size.cx, Y + size.cy};
        ::SetBkMode(hdc, TRANSPARENT);
        ExtTextOut(hdc, X, Y, ETO_OPAQUE, &rcCell, Text.data(), static_cast<UINT>(n), nullptr);
        ::SetBkMode(hdc, OPAQUE);
    }
    // The position goes to the end of the text on the same top line: text 18 pixels wide at (10,
    // 5) leaves it at (28, 5).
    MoveToEx(hdc, X + size.cx, Y, nullptr);
    Changed();
}

void TCanvas::TextRect(const RECT& Rect, int X, int Y, std::string_view Text)
{
    HDC hdc = Ready(false, false, true);
    if (!hdc)
        return;
    // The text is cut at Rect, and a brush that is not clear fills the whole of Rect, not just the
    // cell of the text as in TextOut.
    const UINT uOptions = m_Brush.Style == bsClear ? ETO_CLIPPED : ETO_CLIPPED | ETO_OPAQUE;
    ExtTextOut(hdc, X, Y, uOptions, &Rect, Text.data(), static_cast<UINT>(Text.size()), nullptr);
    Changed();
}

void TCanvas::Draw(int X, int Y, const QImage& Image)
{
    if (HDC hdc = Handle()) {
        DrawImage(hdc, X, Y, Image);
        Changed();
    }
}

// An empty or inverted rectangle and a null image draw nothing. The fast transformation picks
// existing pixels without blending, so scaling brings in no new colours.
void TCanvas::StretchDraw(const RECT& Rect, const QImage& Image)
{
    const int cx = Rect.right - Rect.left;
    const int cy = Rect.bottom - Rect.top;
    if (cx > 0 && cy > 0 && !Image.isNull())
        Draw(Rect.left, Rect.top, Image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// The font must be selected first, as the measure depends on it. Without a context the size is 0
// by 0.
SIZE TCanvas::TextExtent(std::string_view Text)
{
    SIZE size{0, 0};
    if (HDC hdc = Ready(false, false, true))
        GetTextExtentPoint32(hdc, Text.data(), static_cast<int>(Text.size()), &size);
    return size;
}

COLORREF TCanvas::Pixel(int X, int Y)
{
    HDC hdc = Handle();
    return hdc ? GetPixel(hdc, X, Y) : CLR_INVALID;
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    if (HDC hdc = Handle()) {
        ::SetPixel(hdc, X, Y, ColorToRGB(Color));
        Changed();
    }
}

// The canvas of a control: draws into the control's back buffer.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* pControl)
        : m_pControl(pControl)
    {
    }
    // Must happen here, where the call still reaches this class's ReleaseHandle.
    ~TControlCanvas() override { FreeHandle(); }

protected:
    HDC CreateHandle() override { return GetDC(m_pControl->Handle()); }
    void ReleaseHandle(HDC hdc) override { ::ReleaseDC(m_pControl->Handle(), hdc); }
    // The drawing is already in the buffer, so the widget has only to show it. The empty rectangle
    // stands for the whole widget. Inside a paint Present does nothing, since the buffer is copied
    // at the end anyway.
    void Changed() override
    {
        if (CControlLink* pLink = m_pControl->m_pLink)
            pLink->Present(QRect());
    }

private:
    // Not owned. The control must outlive its canvas, because releasing the context asks for the
    // control's handle.
    TControl* m_pControl;
};

// ---------------------------------------------------------------------------------------
// The widget side

CControlLink::CControlLink(TControl* pControl, QWidget* pWidget)
    : m_pControl(pControl)
    , m_pWidget(pWidget)
    , m_Surface(1, 1)
{
}

// Qt can delete a widget on its own, for instance along with its parent widget. With the pointer
// cleared the control neither uses nor deletes it again. After Detach there is no control left to
// tell.
CControlLink::~CControlLink()
{
    if (m_pControl)
        m_pControl->m_pLink = nullptr; // deleted behind the control's back
}

// Called by the control's destructor. From here on Route leaves events to the widget, and code
// that was waiting for a message to return sees the null and stops.
void CControlLink::Detach()
{
    m_pControl = nullptr;
}

// Compares with at least 1 by 1, the smallest size the buffer has: a widget of 0 by 20 matches an
// image of 1 by 20.
void CControlLink::ResizeSurface(int cx, int cy)
{
    const QImage& image = m_Surface.Image();
    if (image.width() != std::max(cx, 1) || image.height() != std::max(cy, 1))
        m_Surface.Resize(cx, cy);
}

// Areas add up to their bounding rectangle: (0, 0, 10, 10) and (20, 0, 10, 10), as x, y, width and
// height, become (0, 0, 30, 10). A request to erase stays in force until Validate, even when later
// calls do not ask for it.
void CControlLink::Invalidate(const QRect& rc, bool bErase)
{
    m_rcInvalid |= rc;
    if (bErase)
        m_bErase = true;
    m_pWidget->update(rc);
}

// WM_PAINT at once into the buffer; the widget shows it at its next paint.
void CControlLink::Update()
{
    // A paint that is running is not entered again. For a hidden widget the area simply stays
    // invalid until it is painted for real.
    if (m_bInPaint || m_rcInvalid.isEmpty() || !m_pWidget->isVisible())
        return;
    // Copied first, because SendPaint empties m_rcInvalid.
    const QRect rc = m_rcInvalid;
    SendPaint(nullptr);
    // Marks the area as painted and merely to be shown, so that Paint copies it without sending
    // WM_PAINT once more.
    m_rcPresent |= rc;
    m_pWidget->update(rc);
}

// Hands the invalid area and the erase flag to the caller and clears both, so a second call during
// the same paint gets an empty rectangle.
QRect CControlLink::Validate(bool* pbErase)
{
    const QRect rc = m_rcInvalid;
    *pbErase = m_bErase;
    m_rcInvalid = QRect();
    m_bErase = false;
    return rc;
}

void CControlLink::Present(const QRect& rc)
{
    if (m_bInPaint)
        return; // shown when the paint ends
    // An empty rectangle means the whole widget.
    const QRect rcShow = rc.isEmpty() ? Whole(m_pWidget) : rc;
    m_rcPresent |= rcShow;
    m_pWidget->update(rcShow);
}

void CControlLink::PaintBackground(QPainter& p, const QRect& rc, bool bTransparent)
{
    TWinControl* pParent = m_pControl ? m_pControl->Parent() : nullptr;
    if (bTransparent && pParent && pParent->m_pLink) {
        // What the parent painted behind the control.
        const QImage& image = pParent->m_pLink->m_Surface.Image();
        // The widget may sit inside an outer one, so its origin is mapped up to the parent's
        // widget. With the origin at (30, 40), an area starting at (5, 5) is taken from the
        // parent's image at (35, 45).
        const QPoint ptOrigin = m_pWidget->mapTo(pParent->Widget(), QPoint(0, 0));
        p.drawImage(rc.topLeft(), image, rc.translated(ptOrigin));
        return;
    }
    p.fillRect(rc, m_pControl ? QColorOf(m_pControl->Color()) : QColor(Qt::white));
}

// Lets the stock widget paint into the buffer: the background first, then its own paint event with
// m_pRedirect naming the target image. The erase flag is fetched but makes no difference, as the
// background is painted in any case.
void CControlLink::StockPaint()
{
    bool bErase = false;
    QRect rc = Validate(&bErase);
    // Qt's rectangle counts only when Qt asked for the paint. Update sends WM_PAINT without an
    // event.
    if (m_pPaintEvent)
        rc |= m_pPaintEvent->rect();
    if (rc.isEmpty())
        rc = Whole(m_pWidget);
    rc &= Whole(m_pWidget);
    if (rc.isEmpty())
        return; // a widget without area paints nothing
    // With contexts drawing on the buffer its painter is busy: paint beside it, then copy.
    const bool bDirect = m_Surface.m_aDCs.empty();
    QImage imgAside;
    // An image takes one active painter at a time, so the surface's own painter has to finish
    // before another one opens on it.
    if (bDirect)
        m_Surface.EndPainting();
    else
        imgAside = QImage(m_Surface.Image().size(), QImage::Format_RGB32);
    QImage* pTarget = bDirect ? &m_Surface.Image() : &imgAside;
    {
        // The inner block ends this painter before the widget starts its own on the same image.
        QPainter p(pTarget);
        PaintBackground(p, rc, m_pControl && m_pControl->m_bTransparent);
    }
    QPaintEvent ev(rc);
    m_pRedirect = pTarget;
    StockEvent(&ev);
    m_pRedirect = nullptr;
    // Copies just the painted area, since the rest of the side image was never filled.
    if (!bDirect)
        m_Surface.Painter()->drawImage(rc.topLeft(), imgAside, rc);
}

void CControlLink::Paint(QPaintEvent* e)
{
    const QRect rc = e->rect();
    // The buffer must have the widget's size before anything is painted into it.
    ResizeSurface(m_pWidget->width(), m_pWidget->height());
    // A stock widget paints again whatever Qt asks; a self-painting one only what was
    // invalidated, or what Qt asks for beyond what was only to be shown.
    if (!m_pControl->OwnPaint() || !(m_rcInvalid | m_rcPresent).contains(rc)) {
        // Suppose only (0, 0, 50, 20) was to be shown. If Qt asks for just that, the buffer is
        // copied and no message goes out. If it asks for (0, 0, 100, 20), the area is not covered
        // and the control has to paint it.
        m_rcInvalid |= rc;
        m_bErase = true;
    }
    m_rcPresent = QRect();
    if (!m_rcInvalid.isEmpty())
        SendPaint(e);
    QPainter p(m_pWidget);
    p.drawImage(rc, m_Surface.Image(), rc);
}

// WM_PAINT, then WM_NCPAINT; whatever stays invalid is taken as painted.
void CControlLink::SendPaint(QPaintEvent* e)
{
    // The old values are put back at the end, because one paint can start inside another.
    QPaintEvent* pOldEvent = std::exchange(m_pPaintEvent, e);
    const bool bOldInPaint = std::exchange(m_bInPaint, true);
    // Kept in a local, since m_pControl may be null once WM_PAINT returns.
    const HWND hWnd = m_pControl->Handle();
    // The depth marks the link as busy. A control deleted by its own handler then leaves the
    // widget to deleteLater, and the code after the send can still use it.
    m_iDepth++;
    SendMessage(hWnd, WM_PAINT, 0, 0);
    if (m_pControl)
        SendMessage(hWnd, WM_NCPAINT, 1, 0);
    m_iDepth--;
    m_bInPaint = bOldInPaint;
    m_pPaintEvent = pOldEvent;
    m_rcInvalid = QRect();
}

// Sends input through DispatchInputMessage, while Send goes straight to the control. The result
// says whether the message was passed on, and KeyPress needs it to decide on the characters.
bool CControlLink::Input(UINT uMsg, WPARAM wParam, LPARAM lParam, QEvent* e, bool bViewport)
{
    const QPoint ptCursor = QCursor::pos();
    MSG msg{m_pControl->Handle(), uMsg, wParam, lParam, GetTickCount(), POINT{ptCursor.x(), ptCursor.y()}};
    // The Qt event waits here while the message travels. When the message arrives at
    // DefaultHandler, Stock finds the event and hands it to the widget. The former stash comes
    // back afterwards, so nested input does not lose it.
    const STASH old = std::exchange(m_Stash, STASH{uMsg, e, bViewport});
    m_iDepth++;
    const bool bPassed = DispatchInputMessage(msg);
    m_iDepth--;
    m_Stash = old;
    return bPassed;
}

// For messages that are not input, such as focus and context menu. The event is stashed just as in
// Input.
LRESULT CControlLink::Send(UINT uMsg, WPARAM wParam, LPARAM lParam, QEvent* e, bool bViewport)
{
    const STASH old = std::exchange(m_Stash, STASH{uMsg, e, bViewport});
    m_iDepth++;
    const LRESULT lResult = SendMessage(m_pControl->Handle(), uMsg, wParam, lParam);
    m_iDepth--;
    m_Stash = old;
    return lResult;
}

void CControlLink::Mouse(QMouseEvent* e, bool bViewport)
{
    // Stands until a button message is found. A press that still has this value belongs to a
    // button without messages and is dropped below, so it is not taken for a move.
    UINT uMsg = WM_MOUSEMOVE;
    if (const BUTTONMSGS* b = ButtonMessagesOf(e->button())) {
        if (e->type() == QEvent::MouseButtonPress)
            uMsg = b->uDown;
        else if (e->type() == QEvent::MouseButtonRelease)
            uMsg = b->uUp;
        else if (e->type() == QEvent::MouseButtonDblClick)
            uMsg = b->uDouble;
    }
    if (uMsg == WM_MOUSEMOVE && e->type() != QEvent::MouseMove)
        return; // a button without a message
    const QPoint pt = e->position().toPoint();
    Input(uMsg, MouseKeysOf(e->buttons(), e->modifiers()), MAKELPARAM(pt.x(), pt.y()), e, bViewport);
    e->accept(); // mouse input never goes on to the parent
}

void CControlLink::Wheel(QWheelEvent* e, bool bViewport)
{
    // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages.
    const QPoint ptScreen = e->globalPosition().toPoint();
    const WPARAM wKeys = MouseKeysOf(e->buttons(), e->modifiers());
    // The step keeps its sign through the unsigned high word: -120 travels as 0xFF88 and is read
    // back as a short.
    const short nDelta = static_cast<short>(e->angleDelta().y());
    Input(WM_MOUSEWHEEL, MAKEWPARAM(wKeys, static_cast<WORD>(nDelta)), MAKELPARAM(ptScreen.x(), ptScreen.y()), e,
          bViewport);
    e->accept();
}

// A key press is a key message and then one character message per GBK byte of its text
// (unless the filter swallowed the key). Qt handles the press once, after both: as it came
// when the key message and every character reached DefaultHandler, as the characters that
// did when some were swallowed or changed, not at all when nothing reached it.
void CControlLink::KeyPress(QKeyEvent* e)
{
    const KEYMSG key = KeyMessageOf(e, true);
    // Qt gives the Delete key a text of its own, but Windows sends no character for it, so the
    // text is dropped.
    const std::string sText = key.uVk == VK_DELETE ? std::string() : QStringToGbk(e->text());
    // A key without a message of its own counts as passed from the start, so its characters alone
    // decide how the press is handled. Stock fills in the rest of this record while the messages
    // run.
    const KEYPRESS old = std::exchange(m_Key, KEYPRESS{true, key.uMsg == 0, std::string()});
    bool bPassed = true;
    if (key.uMsg)
        bPassed = Input(key.uMsg, key.uVk, key.lParam, e, false);
    if (bPassed && m_pControl) {
        const bool bAlt = e->modifiers() & Qt::AltModifier;
        // A double-byte character takes two rounds: the bytes D6 D0 go out as two character
        // messages. A handler may delete the control in any round, which is why m_pControl is
        // tested each time.
        for (char c : sText) {
            if (!m_pControl)
                break;
            Input(bAlt ? WM_SYSCHAR : WM_CHAR, static_cast<BYTE>(c), key.lParam, e, false);
        }
    }
    const KEYPRESS done = std::exchange(m_Key, old);
    if (m_pControl) {
        // When a handler turns "a" into "A", sPassed differs from sText and the widget gets a new
        // event with the text "A". When the characters are swallowed, sPassed is empty and the
        // widget gets nothing.
        if (done.bDownPassed && done.sPassed == sText) {
            DeliverKey(e, key.uVk);
        } else if (!done.sPassed.empty()) {
            QKeyEvent ev(QEvent::KeyPress, Qt::Key_unknown, e->modifiers(), GbkToQString(done.sPassed));
            DeliverKey(&ev, 0);
        }
    }
    e->accept(); // keys never go on to the parent
}

void CControlLink::KeyRelease(QKeyEvent* e)
{
    // No characters follow a release, so Stock can hand the event over at once. A key without a
    // message goes straight to the widget.
    const KEYMSG key = KeyMessageOf(e, false);
    if (key.uMsg)
        Input(key.uMsg, key.uVk, key.lParam, e, false);
    else
        StockEvent(e);
    e->accept();
}

// Qt's handling of a key press; Return and Escape that the widget left go to the form.
void CControlLink::DeliverKey(QKeyEvent* e, UINT uVk)
{
    // Set beforehand, so that an event found ignored afterwards means the widget did not want the
    // key.
    e->accept();
    m_iDepth++;
    StockEvent(e);
    m_iDepth--;
    if (e->isAccepted() || (uVk != VK_RETURN && uVk != VK_ESCAPE) || !m_pControl)
        return;
    // Climbs to the topmost control and tells it only if it is a form. Calls made for characters
    // pass 0 as the key and so do not get this far.
    TControl* pTop = m_pControl;
    while (pTop->Parent())
        pTop = pTop->Parent();
    if (TWinControl* pForm = dynamic_cast<TWinControl*>(pTop); pForm && pForm->m_bIsForm)
        pForm->Perform(CM_DIALOGKEY, uVk, 0);
}

bool CControlLink::StockContextMenu()
{
    // There must be a Qt event behind this very message that has not been handed out yet. A
    // request that was sent by other means has none.
    if (!m_Stash.pEvent || m_Stash.uMsg != WM_CONTEXTMENU)
        return false;
    QEvent* e = std::exchange(m_Stash.pEvent, nullptr);
    // Route had accepted the event. Starting from "ignored" makes the flag show what the widget
    // itself says, and false lets TControl::ContextMenu go on to the parent.
    e->ignore();
    Deliver(e, m_Stash.bViewport);
    return e->isAccepted();
}

bool CControlLink::Deliver(QEvent* e, bool bViewport)
{
    m_iDepth++;
    const bool bResult = bViewport ? StockViewportEvent(e) : StockEvent(e);
    m_iDepth--;
    return bResult;
}

// The end of a message's way through the control. The stashed event is used when it belongs to
// this message. Other messages that a handler sends meanwhile are built anew by Synthesize and
// leave the stash alone.
void CControlLink::Stock(TMessage& Message)
{
    if (!m_Stash.pEvent || m_Stash.uMsg != Message.Msg) {
        Synthesize(Message);
        return;
    }
    // Taken out before delivery, so messages sent while the widget works on the event are not
    // matched with it.
    QEvent* e = std::exchange(m_Stash.pEvent, nullptr);
    if (m_Key.bActive && e->type() == QEvent::KeyPress) {
        // Handled once the characters are known (KeyPress).
        if (Message.Msg == WM_CHAR || Message.Msg == WM_SYSCHAR)
            m_Key.sPassed.push_back(static_cast<char>(Message.WParam));
        else
            m_Key.bDownPassed = true;
        m_Stash.pEvent = e; // the characters that follow refer to it too
        m_Stash.uMsg = (Message.Msg == WM_SYSKEYDOWN || Message.Msg == WM_SYSCHAR) ? WM_SYSCHAR : WM_CHAR;
        return;
    }
    Deliver(e, m_Stash.bViewport);
}

// Qt's handling of a message that did not come from Qt (posted, sent, or changed on the way).
void CControlLink::Synthesize(TMessage& Message)
{
    const UINT uMsg = Message.Msg;
    QEvent::Type eType;
    Qt::MouseButton button;
    if (MouseEventOf(uMsg, &eType, &button)) {
        // The coordinates are signed, so a point left of or above the widget stays negative. They
        // are relative to the client area, and the screen position is worked out from them.
        const QPoint pt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        QWidget* pTarget = m_pWidget;
        QMouseEvent ev(eType, QPointF(pt), QPointF(pTarget->mapToGlobal(pt)), button, ButtonsOf(Message.WParam),
                       ModifiersOf(Message.WParam));
        // In a scroll area the client area is the viewport, so the event goes to the viewport's
        // handler there.
        Deliver(&ev, IsScrollArea());
        return;
    }
    switch (uMsg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // A virtual key without a Qt counterpart is dropped. The events made here have no text,
        // since characters come in messages of their own.
        const int iKey = QtKeyOf(static_cast<UINT>(Message.WParam));
        if (!iKey)
            return;
        QKeyEvent ev(QEvent::KeyPress, iKey, uMsg == WM_SYSKEYDOWN ? Qt::AltModifier : Qt::NoModifier);
        DeliverKey(&ev, static_cast<UINT>(Message.WParam));
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const int iKey = QtKeyOf(static_cast<UINT>(Message.WParam));
        if (!iKey)
            return;
        QKeyEvent ev(QEvent::KeyRelease, iKey, uMsg == WM_SYSKEYUP ? Qt::AltModifier : Qt::NoModifier);
        Deliver(&ev, false);
        return;
    }
    case WM_CHAR: {
        // A double-byte character comes as two messages.
        const char c = static_cast<char>(Message.WParam);
        std::string sChar;
        // For the bytes D6 and D0 the first call stores D6 and returns, and the second joins the
        // two and delivers one character. The exchange also clears the stored byte for the next
        // one.
        if (m_cLeadByte) {
            sChar = {std::exchange(m_cLeadByte, 0), c};
        } else if (IsGbkLead(static_cast<unsigned char>(c))) {
            m_cLeadByte = c;
            return;
        } else {
            sChar = std::string(1, c);
        }
        // Backspace needs its key code, because Qt's editors act on the key and not on the text
        // "\b".
        const bool bBack = sChar == "\b";
        QKeyEvent ev(QEvent::KeyPress, bBack ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier, GbkToQString(sChar));
        DeliverKey(&ev, 0);
        return;
    }
    case WM_MOUSEWHEEL: {
        // The position is in screen coordinates here, so it is the local point that must be worked
        // out.
        const QPoint ptScreen(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        const WORD wKeys = LOWORD(Message.WParam);
        QWheelEvent ev(QPointF(m_pWidget->mapFromGlobal(ptScreen)), QPointF(ptScreen), QPoint(),
                       QPoint(0, static_cast<short>(HIWORD(Message.WParam))), ButtonsOf(wKeys), ModifiersOf(wKeys),
                       Qt::NoScrollPhase, false);
        Deliver(&ev, IsScrollArea());
        return;
    }
    default:
        return;
    }
}

// True means the event is dealt with here, false leaves it to the widget's normal handling.
// Without a control everything goes to the widget.
bool CControlLink::Route(QEvent* e, bool bViewport)
{
    if (!m_pControl)
        return false;
    // Holds for a plain widget's own events and for a scroll area's viewport, but not for the
    // frame around the viewport. Mouse, wheel and context menu are taken from the client side,
    // while keys, focus and painting are taken from the widget itself.
    const bool bClient = bViewport == IsScrollArea(); // the client area's events
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (!bClient)
            return false;
        Mouse(static_cast<QMouseEvent*>(e), bViewport);
        return true;
    case QEvent::Wheel:
        if (!bClient)
            return false;
        Wheel(static_cast<QWheelEvent*>(e), bViewport);
        return true;
    case QEvent::KeyPress:
        if (bViewport)
            return false;
        KeyPress(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::KeyRelease:
        if (bViewport)
            return false;
        KeyRelease(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::Leave:
        if (bClient)
            MouseLeft(m_pControl->Handle());
        return false;
    case QEvent::Paint:
        if (bViewport)
            return false;
        Paint(static_cast<QPaintEvent*>(e));
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (bViewport)
            return false;
        Send(e->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, e, false);
        return true;
    case QEvent::Resize:
        // The buffer follows the size at once, and the result is still false so that the widget
        // does its own layout.
        if (!bViewport)
            ResizeSurface(m_pWidget->width(), m_pWidget->height());
        return false;
    case QEvent::Show:
        if (bViewport)
            return false;
        // The window is made at the first show, and CreateHandle ignores later calls. Qt drops the
        // queued call if the widget is deleted before it runs, and the control is looked up again
        // inside it.
        if (TWinControl* pWin = dynamic_cast<TWinControl*>(m_pControl)) {
            if (!m_pControl->m_bAttaching) {
                pWin->CreateHandle();
                return false;
            }
            // Shown by its constructor: the window is made once the whole object is there,
            // so that the styles and WM_CREATE are those of the control's own class.
            QMetaObject::invokeMethod(
                m_pWidget,
                [this] {
                    if (TWinControl* p = dynamic_cast<TWinControl*>(m_pControl))
                        p->CreateHandle();
                },
                Qt::QueuedConnection);
        }
        return false;
    case QEvent::ContextMenu: {
        if (!bClient)
            return false;
        auto* pEvent = static_cast<QContextMenuEvent*>(e);
        const QPoint pt = pEvent->globalPos();
        pEvent->accept();
        // The position is in screen coordinates. The event is stashed so that StockContextMenu can
        // offer it to the widget.
        Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pControl->Handle()), MAKELPARAM(pt.x(), pt.y()), e,
             bViewport);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Controls

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner)
    , m_hWnd(AllocWindowHandle(ControlProc, this))
{
    // Until this entry exists ControlProc answers 0 for the handle.
    g_mapControls[m_hWnd] = this;
    m_Font.OnChange = [this](TObject*) { FontChanged(); };
}

// The order counts: owned components go first, then the control leaves its parent, then window and
// widget are parted, and the handle is freed last because the earlier steps still use it.
TControl::~TControl()
{
    DestroyComponents();
    if (m_pParent) {
        std::erase(m_pParent->m_aControls, this);
        // The aligned siblings close the gap. The control is off the list by now, so it is not
        // placed again.
        if (m_eAlign != alNone)
            m_pParent->Realign();
    }
    SetWindowBuffer(m_hWnd, nullptr);
    SetWindowWidget(m_hWnd, nullptr);
    if (m_pLink) {
        // Both pointers between control and link are cut before the widget goes, so neither
        // destructor reaches for the other object.
        CControlLink* pLink = std::exchange(m_pLink, nullptr);
        pLink->Detach();
        QWidget* pOuter = m_pOuter ? m_pOuter : pLink->Widget();
        // A widget whose events are being handled goes when they are done.
        if (pLink->Busy())
            pOuter->deleteLater();
        else
            delete pOuter;
    }
    g_mapControls.erase(m_hWnd);
    FreeWindowHandle(m_hWnd);
}

QWidget* TControl::Widget() const
{
    return m_pLink ? m_pLink->Widget() : nullptr;
}

QWidget* TControl::OuterWidget() const
{
    return m_pOuter ? m_pOuter : Widget();
}

// Called from the constructor of a concrete control once its widget exists. It joins window,
// widget and buffer, and makes an owner that can hold controls the parent too.
void TControl::AttachWidget(QWidget* pWidget, CControlLink* pLink)
{
    m_pLink = pLink;
    SetWindowWidget(m_hWnd, pWidget);
    SetWindowBuffer(m_hWnd, pLink);
    // Without tracking Qt reports moves only while a button is held, but WM_MOUSEMOVE is wanted
    // for each move.
    pWidget->setMouseTracking(true);
    // Paint covers the whole area from the buffer, so Qt need not clear it beforehand.
    pWidget->setAttribute(Qt::WA_OpaquePaintEvent);
    // Stays hidden until ApplyVisible finds a parent.
    pWidget->hide();
    ApplyColors();
    if (!m_bTopLevel)
        if (TWinControl* pOwner = dynamic_cast<TWinControl*>(Owner())) {
            // SetParent may show the widget, and Route has to know that the constructor is still
            // running then.
            m_bAttaching = true;
            SetParent(pOwner);
            m_bAttaching = false;
        }
}

void TControl::SetOuterWidget(QWidget* pOuter)
{
    m_pOuter = pOuter;
}

void TControl::SetOwnPaint(bool bOwnPaint)
{
    m_bOwnPaint = bOwnPaint;
}

// Calls WndProc directly and returns its result, without going through the window handle.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage Message{Msg, WParam, LParam, 0};
    WndProc(Message);
    return Message.Result;
}

void TControl::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        MouseMessage(Message);
        return;
    case WM_SIZE:
        // The aligned children are placed before Resize, so an OnResize handler sees the new
        // layout.
        DefaultHandler(Message);
        if (TWinControl* pWin = dynamic_cast<TWinControl*>(this))
            pWin->Realign();
        Resize();
        return;
    case WM_CONTEXTMENU:
        ContextMenu(Message);
        return;
    case WM_CTLCOLORBTN:
        m_Brush.Color = m_crColor;
        // The brush stays the control's own, so the receiver must not delete it.
        Message.Result = reinterpret_cast<LRESULT>(m_Brush.Handle());
        return;
    case WM_GETFONT:
        Message.Result = reinterpret_cast<LRESULT>(m_Font.Handle());
        return;
    default:
        DefaultHandler(Message);
        return;
    }
}

void TControl::DefaultHandler(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_PAINT:
        if (!m_bOwnPaint) {
            if (m_pLink)
                m_pLink->StockPaint();
            return;
        }
        {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(m_hWnd, &ps);
            if (!hdc)
                return;
            TCanvas* pCanvas = PaintCanvas();
            if (pCanvas) {
                // During the paint the canvas borrows the paint's context, with clipping set to
                // the area to be painted.
                pCanvas->SetHandle(hdc);
                pCanvas->SetClipRect(ps.rcPaint);
            }
            Paint();
            if (pCanvas) {
                // Given back before EndPaint, so the canvas does not keep a context that has
                // ended. Later drawing fetches its own.
                pCanvas->SetHandle(nullptr);
                pCanvas->SetClipRect(ClientRect());
            }
            EndPaint(m_hWnd, &ps);
        }
        return;
    case WM_ERASEBKGND:
        if (m_bOwnPaint && !m_bOpaque) {
            const RECT rc = ClientRect();
            m_Brush.Color = m_crColor;
            FillRect(reinterpret_cast<HDC>(Message.WParam), &rc, m_Brush.Handle());
        }
        // Nonzero reports the background as erased, even when nothing was filled here.
        Message.Result = 1;
        return;
    default:
        if (m_pLink)
            m_pLink->Stock(Message);
        return;
    }
}

void TControl::MouseMessage(TMessage& Message)
{
    // The stock widget handles the message first, so the event handlers see the state it leaves
    // behind.
    DefaultHandler(Message);
    const int x = GET_X_LPARAM(Message.LParam);
    const int y = GET_Y_LPARAM(Message.LParam);
    const TShiftState s = KeysToShiftState(Message.WParam);
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
        // Arms the click, which happens at the release.
        m_bClicked = m_bClickEvents;
        MouseDown(mbLeft, s, x, y);
        return;
    case WM_LBUTTONDBLCLK:
        // A double click does not arm m_bClicked, so the release that follows gives no second
        // Click. The whole order is press, Click, release, DblClick, press with ssDouble, release.
        if (m_bDoubleClicks)
            DblClick();
        MouseDown(mbLeft, s | ssDouble, x, y);
        return;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, s, x, y);
        return;
    case WM_RBUTTONDBLCLK:
        MouseDown(mbRight, s | ssDouble, x, y);
        return;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, s, x, y);
        return;
    case WM_LBUTTONUP: {
        const RECT rc = ClientRect();
        // The mark is cleared whether or not the pointer is still inside. The right and bottom
        // limits are exclusive, so a client width of 50 takes x from 0 to 49. Click comes before
        // MouseUp.
        if (std::exchange(m_bClicked, false) && x >= 0 && y >= 0 && x < rc.right && y < rc.bottom)
            Click();
        MouseUp(mbLeft, s, x, y);
        return;
    }
    case WM_RBUTTONUP:
        MouseUp(mbRight, s, x, y);
        return;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, s, x, y);
        return;
    case WM_MOUSEMOVE:
        MouseMove(s, x, y);
        return;
    default:
        return;
    }
}

// A control without a popup menu of its own leaves the request to Qt, which hands it on to
// the parent when the stock widget has no menu either.
void TControl::ContextMenu(TMessage& Message)
{
    POINT pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    bool bHandled = false;
    // The handler is asked first, then the control's own menu, then the stock widget, and the
    // parent last.
    if (OnContextPopup)
        OnContextPopup(this, ScreenToClient(pt), bHandled);
    if (bHandled)
        return;
    if (m_pPopupMenu && m_pPopupMenu->AutoPopup()) {
        m_pPopupMenu->Popup(pt.x, pt.y);
        return;
    }
    if (m_pLink && m_pLink->StockContextMenu())
        return;
    // The position can be passed on unchanged, because it is in screen coordinates. A control
    // without a parent ends the chain.
    if (TWinControl* pParent = m_pParent)
        pParent->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pParent->Handle()), Message.LParam);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::SetParent(TWinControl* AParent)
{
    // An unchanged parent costs nothing, and a control cannot become its own parent.
    if (AParent == m_pParent || AParent == this)
        return;
    if (TWinControl* pOld = m_pParent) {
        // The control must be off the old list before the realignment, or it would be placed there
        // again.
        std::erase(pOld->m_aControls, this);
        m_pParent = nullptr;
        if (m_eAlign != alNone)
            pOld->Realign();
    }
    m_pParent = AParent;
    if (AParent)
        AParent->m_aControls.push_back(this);
    if (QWidget* pOuter = OuterWidget()) {
        // Qt hides a widget that changes its parent and moves it to the corner, so bounds and
        // visibility are applied again.
        pOuter->setParent(AParent ? AParent->Widget() : nullptr);
        ApplyBounds();
        ApplyVisible();
    }
    if (AParent) {
        // Takes over the new parent's font and colour, if the control still follows them.
        ParentFontChanged();
        ParentColorChanged();
        if (m_eAlign != alNone)
            AParent->Realign();
    }
}

// Negative sizes become 0. When nothing changes it returns before any message is sent.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    const bool bSize = AWidth != m_iWidth || AHeight != m_iHeight;
    if (!bSize && ALeft == m_iLeft && ATop == m_iTop)
        return;
    // The fields are set before the widget is touched, since setGeometry can bring resize events
    // back in at once.
    m_iLeft = ALeft;
    m_iTop = ATop;
    m_iWidth = AWidth;
    m_iHeight = AHeight;
    ApplyBounds();
    if (bSize)
        SizeChanged();
    // An aligned control is put back to its edge by the parent. When the call comes from Realign
    // itself, that method's guard makes this return at once.
    if (m_pParent && m_eAlign != alNone)
        m_pParent->Realign();
}

void TControl::ApplyBounds()
{
    if (QWidget* pOuter = OuterWidget())
        pOuter->setGeometry(m_iLeft, m_iTop, m_iWidth, m_iHeight);
}

void TControl::SizeChanged()
{
    if (m_pLink) {
        QWidget* pWidget = m_pLink->Widget();
        // The size is asked of the inner widget, which can be smaller than the control when there
        // is an outer one.
        m_pLink->ResizeSurface(pWidget->width(), pWidget->height());
    }
    Invalidate();
    const RECT rc = ClientRect();
    if (TCanvas* pCanvas = PaintCanvas())
        pCanvas->SetClipRect(rc);
    // WM_SIZE carries the client size, not the full size of the control.
    SendMessage(m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
}

// With an outer widget the client area is the inner widget's; otherwise it is the whole control.
RECT TControl::ClientRect() const
{
    if (m_pOuter && Widget())
        return RECT{0, 0, Widget()->width(), Widget()->height()};
    return RECT{0, 0, m_iWidth, m_iHeight};
}

void TControl::SetClientWidth(int Value)
{
    // Adds what the frame takes: a control 200 wide with a client width of 196, asked for 100,
    // becomes 200 + 100 - 196 = 104 wide.
    SetWidth(m_iWidth + Value - ClientWidth());
}

void TControl::SetClientHeight(int Value)
{
    SetHeight(m_iHeight + Value - ClientHeight());
}

POINT TControl::ClientToScreen(POINT Point) const
{
    if (!Widget())
        return Point;
    const QPoint pt = Widget()->mapToGlobal(QPoint(Point.x, Point.y));
    return POINT{pt.x(), pt.y()};
}

POINT TControl::ScreenToClient(POINT Point) const
{
    if (!Widget())
        return Point;
    const QPoint pt = Widget()->mapFromGlobal(QPoint(Point.x, Point.y));
    return POINT{pt.x(), pt.y()};
}

void TControl::SetAlign(TAlign Value)
{
    if (Value == m_eAlign)
        return;
    m_eAlign = Value;
    if (m_pParent)
        m_pParent->Realign();
}

void TControl::SetVisible(bool Value)
{
    if (Value == m_bVisible)
        return;
    m_bVisible = Value;
    ApplyVisible();
    // Realign leaves hidden controls out, so the others take over or give back the space.
    if (m_pParent && m_eAlign != alNone)
        m_pParent->Realign();
}

void TControl::ApplyVisible()
{
    // A control without a parent stays hidden; forms show themselves.
    if (QWidget* pOuter = OuterWidget())
        pOuter->setVisible(m_bVisible && m_pParent);
}

bool TControl::Showing() const
{
    const QWidget* pOuter = OuterWidget();
    // Qt's isVisible is also false when an ancestor is hidden, so the control's own flag is not
    // enough.
    return m_bVisible && pOuter && pOuter->isVisible();
}

void TControl::SetEnabled(bool Value)
{
    if (Value == m_bEnabled)
        return;
    m_bEnabled = Value;
    if (QWidget* pWidget = Widget())
        pWidget->setEnabled(Value);
    Perform(CM_ENABLEDCHANGED, 0, 0);
    Invalidate();
}

// The end of the parent's list is the front of the stack, so the list is changed together with
// Qt's order.
void TControl::BringToFront()
{
    if (m_pParent) {
        std::erase(m_pParent->m_aControls, this);
        m_pParent->m_aControls.push_back(this);
    }
    if (QWidget* pOuter = OuterWidget())
        pOuter->raise();
}

void TControl::SetText(std::string_view Value)
{
    if (GetText() == Value)
        return;
    m_sText.assign(Value);
    TextChanged();
}

void TControl::FontChanged()
{
    // A change that did not come from the parent ends the following of the parent's font.
    if (!m_bFontFromParent)
        m_bParentFont = false;
    ApplyColors();
    Invalidate();
    // A child that follows takes the font by Assign, whose OnChange runs this method for that
    // child, and so the change goes down the tree.
    if (TWinControl* pWin = dynamic_cast<TWinControl*>(this))
        for (TControl* pChild : pWin->m_aControls)
            pChild->ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!m_bParentFont || !m_pParent)
        return;
    // Assign calls FontChanged before it returns. The flag tells it that this change is inherited
    // and must not end the following.
    m_bFontFromParent = true;
    m_Font.Assign(m_pParent->m_Font);
    m_bFontFromParent = false;
}

void TControl::SetParentFont(bool Value)
{
    m_bParentFont = Value;
    ParentFontChanged();
}

void TControl::SetColor(TColor Value)
{
    // Setting a colour stops the control from following its parent, even when the colour is the
    // same.
    m_bParentColor = false;
    if (Value == m_crColor)
        return;
    m_crColor = Value;
    ColorChanged();
}

void TControl::ColorChanged()
{
    ApplyColors();
    Invalidate();
    if (TWinControl* pWin = dynamic_cast<TWinControl*>(this))
        for (TControl* pChild : pWin->m_aControls)
            pChild->ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (!m_bParentColor || !m_pParent || m_crColor == m_pParent->m_crColor)
        return;
    // Written directly, because SetColor would end the following. The test for equal colours above
    // ends the passing on.
    m_crColor = m_pParent->m_crColor;
    ColorChanged();
}

void TControl::SetParentColor(bool Value)
{
    m_bParentColor = Value;
    ParentColorChanged();
}

void TControl::ApplyColors()
{
    QWidget* pWidget = Widget();
    if (!pWidget)
        return;
    QPalette pal = pWidget->palette();
    const QColor crBack = QColorOf(m_crColor);
    const QColor crText = QColorOf(m_Font.Color());
    pal.setColor(QPalette::Window, crBack);
    pal.setColor(QPalette::Base, crBack);
    // The disabled group keeps Qt's own text colours, so a disabled control still looks greyed.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, crText);
        pal.setColor(group, QPalette::Text, crText);
        pal.setColor(group, QPalette::ButtonText, crText);
    }
    pWidget->setPalette(pal);
    pWidget->setFont(m_Font.Handle()->m_Font);
}

void TControl::SetCursor(TCursor Value)
{
    m_eCursor = Value;
    if (QWidget* pWidget = Widget())
        pWidget->setCursor(kCursors[Value]);
}

void TControl::SetHint(std::string_view Value)
{
    m_sHint.assign(Value);
    // Sets the same flag again to rebuild the tool tip from the new text.
    SetShowHint(m_bShowHint);
}

// "Save|Saves the file" shows "Save". Without a '|' the search gives npos and the whole hint is
// shown. An empty tool tip switches it off.
void TControl::SetShowHint(bool Value)
{
    m_bShowHint = Value;
    // The short hint is the part before '|'.
    const std::string sShort = m_sHint.substr(0, m_sHint.find('|'));
    if (QWidget* pWidget = Widget())
        pWidget->setToolTip(Value ? GbkToQString(sShort) : QString());
}

void TControl::Invalidate()
{
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void TControl::Update()
{
    UpdateWindow(m_hWnd);
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

// ---------------------------------------------------------------------------------------
// Windowed controls

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner)
{
}

// The children are deleted here, while m_aControls still exists. One that is both owned and a
// child leaves both lists when it is deleted, so it is met once.
TWinControl::~TWinControl()
{
    DestroyComponents();
    while (!m_aControls.empty())
        delete m_aControls.back();
}

void TWinControl::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
        KeyMessage(Message);
        return;
    case WM_SETFOCUS:
        // The widget handles the focus change before the event runs. With keys it is the other way
        // round, so that a handler can still swallow them.
        DefaultHandler(Message);
        DoEnter();
        return;
    case WM_KILLFOCUS:
        DefaultHandler(Message);
        DoExit();
        return;
    default:
        TControl::WndProc(Message);
        return;
    }
}

// The nearest form above the control sees its keys first when its KeyPreview is set; a key
// or character set to 0 by a handler goes no further.
void TWinControl::KeyMessage(TMessage& Message)
{
    TWinControl* pPreview = nullptr;
    // Starts at the parent, so a form does not preview its own keys. The search ends at the first
    // form even if that one has no KeyPreview, and forms further up are not asked.
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (p->m_bIsForm) {
            pPreview = p->m_bKeyPreview ? p : nullptr;
            break;
        }
    if (Message.Msg == WM_CHAR) {
        char c = static_cast<char>(Message.WParam);
        if (pPreview)
            pPreview->KeyPress(c);
        if (c)
            KeyPress(c);
        if (!c)
            return;
        // A changed character goes on in the message. The cast to BYTE keeps a byte such as 0xD6
        // from being sign-extended.
        Message.WParam = static_cast<BYTE>(c);
        DefaultHandler(Message);
        return;
    }
    const bool bDown = Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN;
    WORD Key = static_cast<WORD>(Message.WParam);
    const TShiftState Shift = KeyboardShiftState();
    if (pPreview)
        bDown ? pPreview->KeyDown(Key, Shift) : pPreview->KeyUp(Key, Shift);
    if (Key)
        bDown ? KeyDown(Key, Shift) : KeyUp(Key, Shift);
    if (!Key)
        return;
    Message.WParam = Key;
    DefaultHandler(Message);
}

void TWinControl::DefaultHandler(TMessage& Message)
{
    // The border is drawn here just for self-painting controls that have one.
    if (Message.Msg != WM_NCPAINT || !OwnPaint() || !m_bBorder) {
        TControl::DefaultHandler(Message);
        return;
    }
    // Two lines each side: shadow and highlight outside, dark shadow and light inside.
    HDC hdc = GetDC(Handle());
    const COLORREF aColors[2][2] = {{ColorToRGB(clBtnShadow), ColorToRGB(clBtnHighlight)},
                                    {ColorToRGB(cl3DDkShadow), ColorToRGB(cl3DLight)}};
    // A static edge gets the outer pair of lines alone.
    const int iLines = m_bStaticEdge ? 1 : 2;
    for (int i = 0; i < iLines; i++) {
        const int l = i;
        const int t = i;
        // The last pixel inside: with a width of 100 the outer line is at 99 and the inner one at
        // 98.
        const int r = Width() - 1 - i;
        const int b = Height() - 1 - i;
        HPEN hTop = CreatePen(PS_SOLID, 1, aColors[i][0]);
        HPEN hOld = SelectObject(hdc, hTop);
        // LineTo leaves out its end point, hence r + 1 to reach the top right corner.
        MoveToEx(hdc, l, b, nullptr);
        ::LineTo(hdc, l, t);
        ::LineTo(hdc, r + 1, t);
        HPEN hBottom = CreatePen(PS_SOLID, 1, aColors[i][1]);
        SelectObject(hdc, hBottom);
        // Starts again at the bottom left, which so takes the light colour, and stops short of the
        // top right, which keeps the dark one.
        MoveToEx(hdc, l, b, nullptr);
        ::LineTo(hdc, r, b);
        ::LineTo(hdc, r, t);
        // The pens must be out of the context before they are deleted.
        SelectObject(hdc, hOld);
        DeleteObject(hTop);
        DeleteObject(hBottom);
    }
    ReleaseDC(Handle(), hdc);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

void TWinControl::CreateParams(TCreateParams& Params)
{
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (m_bTabStop)
        Params.Style |= WS_TABSTOP;
    if (Visible())
        Params.Style |= WS_VISIBLE;
    Params.ExStyle = m_bBorder ? DWORD(WS_EX_CLIENTEDGE) : 0;
}

void TWinControl::CreateHandle()
{
    if (m_bHandleCreated)
        return;
    // Set before anything is sent, so a handler of WM_CREATE that comes back here does not create
    // the window twice.
    m_bHandleCreated = true;
    TCreateParams Params{0, 0};
    CreateParams(Params);
    // When both edges are asked for, the client edge with its two lines wins.
    m_bStaticEdge = (Params.ExStyle & WS_EX_STATICEDGE) && !(Params.ExStyle & WS_EX_CLIENTEDGE);
    ApplyBorder((Params.Style & WS_BORDER) || (Params.ExStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)));
    // CREATESTRUCT lists the height before the width and the top before the left.
    CREATESTRUCT cs{nullptr, nullptr, nullptr, Parent() ? Parent()->Handle() : nullptr, Height(), Width(), Top(),
                    Left(), static_cast<LONG>(Params.Style), "", "", Params.ExStyle};
    SendMessage(Handle(), WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
}

bool TWinControl::Focused() const
{
    return Widget() && Widget()->hasFocus();
}

// One hidden or disabled control anywhere up the chain is enough to refuse.
bool TWinControl::CanFocus() const
{
    for (const TControl* p = this; p; p = p->Parent())
        if (!p->Visible() || !p->Enabled())
            return false;
    return true;
}

void TWinControl::SetFocus()
{
    if (QWidget* pWidget = Widget()) {
        // The keyboard focus works in the active window, so a visible window is activated first.
        if (!pWidget->window()->isActiveWindow() && pWidget->window()->isVisible())
            pWidget->window()->activateWindow();
        pWidget->setFocus(Qt::OtherFocusReason);
    }
}

void TWinControl::SetTabStop(bool Value)
{
    if (Value == m_bTabStop)
        return;
    m_bTabStop = Value;
    ApplyFocusPolicy();
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

void TWinControl::ApplyFocusPolicy()
{
    // Stock widgets keep Qt's policy; the self-painting ones take the focus by Tab and
    // click when they are tab stops, else only when asked.
    if (OwnPaint() && Widget())
        Widget()->setFocusPolicy(m_bTabStop ? Qt::StrongFocus : Qt::NoFocus);
}

// The place among the windowed siblings, not the stored number. Siblings without a number come
// last, in list order: stored values 2, -1, 0 give the places 1, 2, 0. Without a parent the result
// is -1.
int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    std::vector<TWinControl*> aOrder;
    for (TControl* p : Parent()->m_aControls)
        if (auto* pWin = dynamic_cast<TWinControl*>(p))
            aOrder.push_back(pWin);
    std::stable_sort(aOrder.begin(), aOrder.end(), [](TWinControl* a, TWinControl* b) {
        return (a->m_iTabOrder < 0 ? INT_MAX : a->m_iTabOrder) < (b->m_iTabOrder < 0 ? INT_MAX : b->m_iTabOrder);
    });
    return static_cast<int>(std::find(aOrder.begin(), aOrder.end(), this) - aOrder.begin());
}

// The focus chain among the siblings follows their tab orders.
void TWinControl::SetTabOrder(int Value)
{
    m_iTabOrder = std::max(Value, 0);
    if (!Parent())
        return;
    std::vector<TWinControl*> aOrder;
    for (TControl* p : Parent()->m_aControls)
        if (auto* pWin = dynamic_cast<TWinControl*>(p); pWin && pWin != this)
            aOrder.push_back(pWin);
    std::stable_sort(aOrder.begin(), aOrder.end(), [](TWinControl* a, TWinControl* b) {
        return (a->m_iTabOrder < 0 ? INT_MAX : a->m_iTabOrder) < (b->m_iTabOrder < 0 ? INT_MAX : b->m_iTabOrder);
    });
    // The siblings are sorted without this control, which then goes in at its place: for A, B, C,
    // setting C to 0 gives C, A, B. A number that is too large means the end.
    aOrder.insert(aOrder.begin() + std::min<size_t>(static_cast<size_t>(m_iTabOrder), aOrder.size()), this);
    // Numbered again from 0 without gaps, so that later insertions have a definite order to work
    // with.
    for (size_t i = 0; i < aOrder.size(); i++)
        aOrder[i]->m_iTabOrder = static_cast<int>(i);
    // Qt links two widgets per call, so the chain is built pair by pair.
    for (size_t i = 1; i < aOrder.size(); i++)
        if (aOrder[i - 1]->Widget() && aOrder[i]->Widget())
            QWidget::setTabOrder(aOrder[i - 1]->Widget(), aOrder[i]->Widget());
}

// A derived class can shrink the area that Realign gives to aligned children. The base leaves it
// whole.
void TWinControl::AdjustClientRect(RECT&)
{
}

void TWinControl::Realign()
{
    // Placing a child calls Realign again through SetBounds, and the guard ends that.
    if (m_bAligning)
        return;
    m_bAligning = true;
    RECT rc = ClientRect();
    AdjustClientRect(rc);
    // The order decides who gets the corners. In 200 by 100, a top control 20 high takes the full
    // width, a left one 50 wide then gets 50 by 80 below it, and a client control gets the
    // remaining 150 by 80 at (50, 20).
    for (TAlign eAlign : {alTop, alBottom, alLeft, alRight, alClient}) {
        // Placed from a copy, because a resize handler may change m_aControls during the loop.
        std::vector<TControl*> aAligned;
        for (TControl* p : m_aControls)
            if (p->m_eAlign == eAlign && p->m_bVisible)
                aAligned.push_back(p);
        // Nearest to the edge first, as they were placed.
        std::stable_sort(aAligned.begin(), aAligned.end(), [eAlign](TControl* a, TControl* b) {
            switch (eAlign) {
            case alTop:
                return a->m_iTop < b->m_iTop;
            case alBottom:
                // Measured by the lower edge, the lowest first, because placement starts at the
                // bottom. The right side works the same way.
                return a->m_iTop + a->m_iHeight > b->m_iTop + b->m_iHeight;
            case alLeft:
                return a->m_iLeft < b->m_iLeft;
            case alRight:
                return a->m_iLeft + a->m_iWidth > b->m_iLeft + b->m_iWidth;
            default:
                return false;
            }
        });
        for (TControl* p : aAligned) {
            // When the edges have used up all the space the rest is 0, not negative.
            const int cx = std::max<int>(rc.right - rc.left, 0);
            const int cy = std::max<int>(rc.bottom - rc.top, 0);
            switch (eAlign) {
            case alTop:
                p->SetBounds(rc.left, rc.top, cx, p->m_iHeight);
                // The height is read after SetBounds, so the strip taken off is the one the
                // control really has.
                rc.top += p->m_iHeight;
                break;
            case alBottom:
                p->SetBounds(rc.left, rc.bottom - p->m_iHeight, cx, p->m_iHeight);
                rc.bottom -= p->m_iHeight;
                break;
            case alLeft:
                p->SetBounds(rc.left, rc.top, p->m_iWidth, cy);
                rc.left += p->m_iWidth;
                break;
            case alRight:
                p->SetBounds(rc.right - p->m_iWidth, rc.top, p->m_iWidth, cy);
                rc.right -= p->m_iWidth;
                break;
            default:
                // The area is not reduced here, so several client controls lie on top of each
                // other.
                p->SetBounds(rc.left, rc.top, cx, cy);
                break;
            }
        }
    }
    m_bAligning = false;
}

// ---------------------------------------------------------------------------------------
// Self-painting controls

TCustomControl::TCustomControl(TComponent* AOwner, bool bTopLevel)
    : TWinControl(AOwner)
    , m_pCanvas(std::make_unique<TControlCanvas>(this))
{
    // This and m_bTopLevel have to be set before AttachWidget, which reads m_bTopLevel and can
    // already show the widget.
    SetOwnPaint(true);
    m_bTopLevel = bTopLevel;
    auto* pWidget = new TControlWidget<QWidget>(this);
    // The widget is its own link, so it is passed twice.
    AttachWidget(pWidget, pWidget);
}

TCustomControl::~TCustomControl()
{
    m_pCanvas.reset(); // gives its context back while the window is there
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner)
    , m_pCanvas(std::make_unique<TControlCanvas>(this))
{
    // Has a widget and a buffer of its own as well, but derives from TControl, so it has no key
    // events and no children.
    SetOwnPaint(true);
    auto* pWidget = new TControlWidget<QWidget>(this);
    AttachWidget(pWidget, pWidget);
}

TGraphicControl::~TGraphicControl()
{
    // Releasing the context needs the window handle, which the TControl destructor frees later.
    m_pCanvas.reset();
}
