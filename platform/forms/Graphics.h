// Colours, fonts, pens, brushes and canvases of the form library, over the drawing context.
#pragma once

#include "platform/forms/Classes.h"
#include "platform/gdi/Gdi.h"

#include <string>
#include <string_view>

class QImage;

// Colours: 0xBBGGRR values, or a system colour (0x80000000 | index).
typedef uint32_t TColor;
enum : TColor {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF,
    clNone = 0x1FFFFFFF,
    clScrollBar = 0x80000000,
    clBackground = 0x80000001,
    clActiveCaption = 0x80000002,
    clInactiveCaption = 0x80000003,
    clMenu = 0x80000004,
    clWindow = 0x80000005,
    clWindowFrame = 0x80000006,
    clMenuText = 0x80000007,
    clWindowText = 0x80000008,
    clCaptionText = 0x80000009,
    clHighlight = 0x8000000D,
    clHighlightText = 0x8000000E,
    clBtnFace = 0x8000000F,
    clBtnShadow = 0x80000010,
    clGrayText = 0x80000011,
    clBtnText = 0x80000012,
    clBtnHighlight = 0x80000014,
    cl3DDkShadow = 0x80000015,
    cl3DLight = 0x80000016,
    clInfoText = 0x80000017,
    clInfoBk = 0x80000018,
};
// A system colour becomes its value in the classic Windows scheme.
COLORREF ColorToRGB(TColor Color);

typedef unsigned TFontStyles;
enum : TFontStyles {
    fsBold = 0x01,
    fsItalic = 0x02,
    fsUnderline = 0x04,
    fsStrikeOut = 0x08,
};

// A font description; Handle() is a GDI font of it, made when first asked for and kept until
// a property changes. Height is in pixels (negative: character height), Size in points at
// 96 dots per inch. The face name is GBK; Chinese faces map to the installed CJK font.
class TFont : public TObject {
public:
    TFont();
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    void Assign(const TFont& Source);
    const std::string& Name() const { return m_sName; }
    void SetName(std::string_view Name);
    int Height() const { return m_iHeight; }
    void SetHeight(int Height);
    int Size() const;
    void SetSize(int Size);
    TFontStyles Style() const { return m_uStyle; }
    void SetStyle(TFontStyles Style);
    TColor Color() const { return m_crColor; }
    void SetColor(TColor Color);
    BYTE Charset() const { return m_byCharset; }
    void SetCharset(BYTE Charset);

    HFONT Handle();

    TNotifyEvent OnChange; // after any property changed

private:
    void Changed();

    std::string m_sName;
    int m_iHeight;
    TFontStyles m_uStyle = 0;
    TColor m_crColor = clWindowText;
    BYTE m_byCharset = DEFAULT_CHARSET;
    HFONT m_hFont = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psClear };
enum TPenMode { pmCopy, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear };

class TPen {
public:
    ~TPen();
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
    HPEN Handle(); // made for the current values

private:
    HPEN m_hPen = nullptr;
    TColor m_crMade = 0;
    int m_iMadeWidth = 0;
    TPenStyle m_eMadeStyle = psSolid;
};

class TBrush {
public:
    ~TBrush();
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    HBRUSH Handle(); // made for the current colour

private:
    HBRUSH m_hBrush = nullptr;
    TColor m_crMade = 0;
};

// Drawing on a device context with a pen, a brush and a font that are selected before each
// call. A control's canvas draws into the control's back buffer; what it draws outside a
// paint is shown soon after.
class TCanvas {
public:
    TCanvas();
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    HDC Handle();
    void SetHandle(HDC hdc); // the context to draw on (not owned); null detaches

    TPen* Pen() { return &m_Pen; }
    TBrush* Brush() { return &m_Brush; }
    TFont* Font() { return &m_Font; }

    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void Polyline(const POINT* Points, int Count);
    // Inside in the brush, then the closed outline in the pen (a clear pen leaves the
    // outline in the brush's colour).
    void Polygon(const POINT* Points, int Count);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    // A rectangle with corners rounded by ellipses of X3 x Y3.
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void FillRect(const RECT& Rect);
    void FrameRect(const RECT& Rect);
    void TextOut(int X, int Y, std::string_view Text);
    // Text at (X, Y) kept inside Rect, which is filled first unless the brush is clear.
    void TextRect(const RECT& Rect, int X, int Y, std::string_view Text);
    SIZE TextExtent(std::string_view Text);
    int TextWidth(std::string_view Text) { return TextExtent(Text).cx; }
    int TextHeight(std::string_view Text) { return TextExtent(Text).cy; }
    COLORREF Pixel(int X, int Y);
    void SetPixel(int X, int Y, TColor Color);
    // An image with its top left at (X, Y), or scaled into Rect (nearest pixel).
    void Draw(int X, int Y, const QImage& Image);
    void StretchDraw(const RECT& Rect, const QImage& Image);

    // The part being painted (a control's paint sets it; drawing is not limited to it).
    const RECT& ClipRect() const { return m_rcClip; }
    void SetClipRect(const RECT& Rect) { m_rcClip = Rect; }

protected:
    // A canvas without a context asks for one here (a control takes its window's), and gives
    // it back when another is set or the canvas goes (call FreeHandle in the destructor).
    virtual HDC CreateHandle() { return nullptr; }
    virtual void ReleaseHandle(HDC) {}
    // Called after drawing: a control's canvas has what it drew shown.
    virtual void Changed() {}
    void FreeHandle();

private:
    HDC Ready(bool bPen, bool bBrush, bool bFont);

    HDC m_hDC = nullptr;
    bool m_bOwnHandle = false;
    RECT m_rcClip{0, 0, 0, 0};
    TPen m_Pen;
    TBrush m_Brush;
    TFont m_Font;
};
