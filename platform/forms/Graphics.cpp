/*
 * Turns colours, fonts, pens and brushes into platform drawing calls on one device context. Fonts,
 * pens and brushes each keep a GDI object that is made on first use and dropped when its values no
 * longer match. The drawing methods ask Ready for the context, which selects the tools a call
 * needs, then they draw and call Changed so that a derived canvas can show the result. The context
 * is either lent through SetHandle or obtained from CreateHandle, and just the second kind is
 * given back.
 */
#include "platform/forms/Graphics.h"

#include "platform/core/GbkCodec.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The classic Windows scheme, by system colour index.
const COLORREF kSysColors[] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
};

} // namespace

COLORREF ColorToRGB(TColor Color)
{
    // The low byte is the table index: clBtnFace, 0x8000000F, gives entry 15, RGB(212, 208, 200).
    // An index past the table gives black.
    if (Color & 0x80000000u) {
        const size_t i = Color & 0xFF;
        return i < std::size(kSysColors) ? kSysColors[i] : 0;
    }
    // The top byte is dropped, so clNone, 0x1FFFFFFF, comes out as white. Callers that give clNone
    // a meaning must test for it first.
    return Color & 0xFFFFFF;
}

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

void TFont::Assign(const TFont& Source)
{
    // Equal fonts leave the GDI font in place and do not call OnChange, so repeated assignment
    // while painting costs little. OnChange itself is not copied.
    if (m_sName == Source.m_sName && m_iHeight == Source.m_iHeight && m_uStyle == Source.m_uStyle &&
        m_crColor == Source.m_crColor && m_byCharset == Source.m_byCharset)
        return;
    m_sName = Source.m_sName;
    m_iHeight = Source.m_iHeight;
    m_uStyle = Source.m_uStyle;
    m_crColor = Source.m_crColor;
    m_byCharset = Source.m_byCharset;
    Changed();
}

void TFont::SetName(std::string_view Name)
{
    // Never half a double-byte character at the cut.
    m_sName.assign(Name.substr(0, GbkCutLength(Name, LF_FACESIZE - 1)));
    Changed();
}

void TFont::SetHeight(int Height)
{
    m_iHeight = Height;
    Changed();
}

// Undoes SetSize: a height of -12 gives (864 + 48) / 96 = 9 points. Integer division cuts towards
// zero, so negative values are rounded on their positive side and negated after; a positive height
// gives a negative size.
int TFont::Size() const
{
    // Rounded as MulDiv does.
    const int iNum = -m_iHeight * 72;
    return iNum >= 0 ? (iNum + 48) / 96 : -((-iNum + 48) / 96);
}

// A positive size becomes a negative height, which means character height: 10 points give (960 +
// 36) / 72 = 13, stored as -13.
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
    if (OnChange)
        OnChange(this);
}

void TFont::SetCharset(BYTE Charset)
{
    m_byCharset = Charset;
    Changed();
}

HFONT TFont::Handle()
{
    if (!m_hFont) {
        // The structure starts zeroed and the copy below stops one byte short, so the face name
        // keeps its terminator.
        LOGFONT lf{};
        lf.lfHeight = m_iHeight;
        lf.lfWeight = (m_uStyle & fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (m_uStyle & fsItalic) ? 1 : 0;
        lf.lfUnderline = (m_uStyle & fsUnderline) ? 1 : 0;
        lf.lfStrikeOut = (m_uStyle & fsStrikeOut) ? 1 : 0;
        lf.lfCharSet = m_byCharset;
        std::strncpy(lf.lfFaceName, m_sName.c_str(), LF_FACESIZE - 1);
        m_hFont = CreateFontIndirect(&lf);
    }
    return m_hFont;
}

void TFont::Changed()
{
    // The old GDI font goes before OnChange is called, so a listener that asks for Handle() gets
    // one with the new values.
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

// The public fields have no setters to drop the pen when they change, so the values it was made
// with are compared here. Mode is left out because Ready applies it to the context, not to the
// pen.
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

// Style is not compared: this is a solid brush even for bsClear, and the canvas methods test for a
// clear brush themselves.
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

// The base destructor cannot give back an owned context, since a virtual call from here would
// reach the empty ReleaseHandle of this class. A derived canvas has to call FreeHandle while it is
// still whole.
TCanvas::~TCanvas() = default;

HDC TCanvas::Handle()
{
    if (!m_hDC) {
        m_hDC = CreateHandle();
        // Only a context that CreateHandle supplied is owned. A null result is not remembered as
        // final, so the next call asks again.
        m_bOwnHandle = m_hDC != nullptr;
    }
    return m_hDC;
}

void TCanvas::SetHandle(HDC hdc)
{
    // Gives back an owned context first and clears the ownership flag, so the lent one is not
    // released later.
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

// Called at the start of a drawing call so that changes made to the tools since the last one take
// effect. Null means there is nothing to draw on.
HDC TCanvas::Ready(bool bPen, bool bBrush, bool bFont)
{
    HDC hdc = Handle();
    if (!hdc)
        return nullptr;
    if (bPen) {
        // Indexed by TPenMode, so the order must follow that enum.
        static const int kModes[] = {R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN};
        SelectObject(hdc, m_Pen.Handle());
        SetROP2(hdc, kModes[m_Pen.Mode]);
    }
    if (bBrush)
        SelectObject(hdc, m_Brush.Style == bsClear ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : m_Brush.Handle());
    if (bFont) {
        SelectObject(hdc, m_Font.Handle());
        ::SetTextColor(hdc, ColorToRGB(m_Font.Color()));
        ::SetBkColor(hdc, ColorToRGB(m_Brush.Color));
        ::SetBkMode(hdc, m_Brush.Style == bsClear ? TRANSPARENT : OPAQUE);
    }
    return hdc;
}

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
    // A clear pen still moves the current position, so the next LineTo starts from the right
    // point.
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
    // With a clear pen the outline is drawn one pixel wide in the brush's colour. The canvas pen
    // is selected again before the temporary one is deleted, because a GDI object must not be
    // deleted while selected.
    HPEN hOutline = nullptr;
    if (m_Pen.Style == psClear) {
        hOutline = CreatePen(PS_SOLID, 1, ColorToRGB(m_Brush.Color));
        SelectObject(hdc, hOutline);
    }
    ::Polygon(hdc, Points, Count);
    if (hOutline) {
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
            // FillRect leaves out the right and bottom edges, so (0, 0, 10, 10) fills pixels 0 to
            // 8 each way.
            const RECT rc{X1, Y1, X2 - 1, Y2 - 1};
            ::FillRect(hdc, &rc, m_Brush.Handle());
        }
    } else {
        ::Rectangle(hdc, X1, Y1, X2, Y2);
    }
    Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    if (HDC hdc = Ready(true, true, false)) {
        ::RoundRect(hdc, X1, Y1, X2, Y2, X3, Y3);
        Changed();
    }
}

void TCanvas::FillRect(const RECT& Rect)
{
    // Tested here because the brush handle is solid whatever the style.
    if (m_Brush.Style == bsClear)
        return;
    if (HDC hdc = Ready(false, false, false)) {
        ::FillRect(hdc, &Rect, m_Brush.Handle());
        Changed();
    }
}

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
    // The current position ends up after the text, where a following LineTo begins.
    MoveToEx(hdc, X + size.cx, Y, nullptr);
    Changed();
}

void TCanvas::TextRect(const RECT& Rect, int X, int Y, std::string_view Text)
{
    HDC hdc = Ready(false, false, true);
    if (!hdc)
        return;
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

void TCanvas::StretchDraw(const RECT& Rect, const QImage& Image)
{
    const int cx = Rect.right - Rect.left;
    const int cy = Rect.bottom - Rect.top;
    // An empty target or a null image draws nothing. Draw calls Changed for the scaled image.
    if (cx > 0 && cy > 0 && !Image.isNull())
        Draw(Rect.left, Rect.top, Image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

SIZE TCanvas::TextExtent(std::string_view Text)
{
    SIZE size{0, 0};
    // The font has to be selected before measuring; without a context the size stays 0 x 0.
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
