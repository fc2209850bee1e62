// The drawing context: device contexts over QPainter on images (Format_RGB32, or
// Format_BGR888 for directly written pictures), with the pixel rules of the program's drawing
// code: a line includes its start point and excludes its end point, a rectangle (l,t,r,b)
// covers columns l..r-1 and rows t..b-1, colours are 0xBBGGRR, nothing is antialiased.
// One-pixel lines, rectangles and pixels are written by our own code; text, polygons, wide
// pens and images go through the surface's painter. Text handed in is GBK. GUI thread only.
#pragma once

#include "platform/core/PlatTypes.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <memory>
#include <unordered_map>
#include <vector>

// Pen styles. Dashed and dotted one-pixel cosmetic pens draw 18 on / 6 off (dash), 3 on /
// 3 off (dot), 9-6-3-6 (dash-dot) pixels, starting anew at every LineTo and running on along
// a Polyline; the gaps take the background colour in OPAQUE mode. Geometric pens
// (ExtCreatePen) scale 3-1, 1-1, 3-1-1-1 by their width. Cosmetic pens wider than one pixel
// draw solid lines.
enum : DWORD {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_STYLE_MASK = 0x0000000F,
    PS_ENDCAP_ROUND = 0x00000000,
    PS_ENDCAP_FLAT = 0x00000200,
    PS_ENDCAP_MASK = 0x00000F00,
    PS_COSMETIC = 0x00000000,
    PS_GEOMETRIC = 0x00010000,
    PS_TYPE_MASK = 0x000F0000,
};

// Brush styles and the stock objects.
enum : UINT {
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HOLLOW = BS_NULL,
};
enum : int {
    NULL_BRUSH = 5,
    HOLLOW_BRUSH = NULL_BRUSH,
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    uintptr_t lbHatch;
};

// Mix modes of pens and of the brush inside Rectangle, RoundRect and Polygon (SetROP2).
// Fills by FillRect and FrameRect, text and pixels always copy.
enum : int {
    R2_XORPEN = 7,
    R2_NOTXORPEN = 10,
    R2_COPYPEN = 13,
};

// DrawText formats.
enum : UINT {
    DT_TOP = 0x00000000,
    DT_LEFT = 0x00000000,
    DT_CENTER = 0x00000001,
    DT_RIGHT = 0x00000002,
    DT_VCENTER = 0x00000004,
    DT_BOTTOM = 0x00000008,
    DT_WORDBREAK = 0x00000010,
    DT_SINGLELINE = 0x00000020,
    DT_CALCRECT = 0x00000400,
    DT_NOPREFIX = 0x00000800,
    DT_END_ELLIPSIS = 0x00008000,
};

// ExtTextOut options.
enum : UINT {
    ETO_OPAQUE = 0x0002,
    ETO_CLIPPED = 0x0004,
};

// Results of IntersectClipRect (0 on failure).
enum : int {
    NULLREGION = 1,
    SIMPLEREGION = 2,
    COMPLEXREGION = 3,
};

// Raster operation of the block copies.
enum : DWORD {
    SRCCOPY = 0x00CC0020,
};

// AlphaBlend: constant source alpha only (AlphaFormat 0).
enum : BYTE {
    AC_SRC_OVER = 0x00,
};
struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

// LoadImage.
enum : UINT {
    IMAGE_BITMAP = 0,
    LR_LOADFROMFILE = 0x00000010,
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// Background modes.
enum : int {
    TRANSPARENT = 1,
    OPAQUE = 2,
};

enum : int {
    FW_DONTCARE = 0,
    FW_NORMAL = 400,
    FW_BOLD = 700,
};

enum : BYTE {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    GB2312_CHARSET = 134,
    OUT_DEFAULT_PRECIS = 0,
    CLIP_DEFAULT_PRECIS = 0,
    DEFAULT_QUALITY = 0,
    DEFAULT_PITCH = 0,
    FIXED_PITCH = 1,
    VARIABLE_PITCH = 2,
    FF_DONTCARE = 0x00,
    FF_ROMAN = 0x10,
    FF_SWISS = 0x20,
    FF_MODERN = 0x30,
};

const COLORREF CLR_INVALID = 0xFFFFFFFF;
const int LF_FACESIZE = 32;

// lfHeight < 0 asks for that character height in pixels, > 0 for that cell height
// (ascent + descent), 0 for the default. lfFaceName is GBK.
struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

// Drawing objects. A handle stays valid until DeleteObject; deleting an object that is
// still selected into a context postpones the deletion until it is deselected. Not
// polymorphic, so that a stale handle can still be passed around and refused.
struct HGDIOBJ__ {
    enum KIND { GDI_PEN, GDI_BRUSH, GDI_FONT, GDI_BITMAP };
    explicit HGDIOBJ__(KIND eKind)
        : m_eKind(eKind)
    {
    }
    KIND m_eKind;
    int m_nSelected = 0;
    bool m_bDeletePending = false;
    bool m_bStock = false; // the defaults of a fresh context; never deleted
};

struct HPEN__ : HGDIOBJ__ {
    HPEN__()
        : HGDIOBJ__(GDI_PEN)
    {
    }
    int m_iStyle = PS_SOLID; // PS_SOLID .. PS_DASHDOT
    int m_iWidth = 1;
    COLORREF m_crColor = 0;
    bool m_bGeometric = false;
    bool m_bFlatCap = false;
};

struct HBRUSH__ : HGDIOBJ__ {
    HBRUSH__()
        : HGDIOBJ__(GDI_BRUSH)
    {
    }
    COLORREF m_crColor = 0;
    bool m_bNull = false; // draws nothing
};

struct TEXTWIDTHS;
struct HFONT__ : HGDIOBJ__ {
    HFONT__()
        : HGDIOBJ__(GDI_FONT)
    {
    }
    LOGFONT m_lf{};
    QFont m_Font;
    int m_iAscent = 0;
    int m_iDescent = 0;
    // Widths of texts measured in this font: shaping a text is the dear part of drawing it,
    // and boards and strips measure the same texts again and again. Shared by every font
    // made with the same description, so that fonts made for each paint keep them.
    std::shared_ptr<TEXTWIDTHS> m_pWidths;
};

// An image that device contexts draw on (a window's back buffer, a bitmap), with the one
// painter they share while any of them is attached.
class CSurface {
public:
    // A white Format_RGB32 image.
    CSurface(int iWidth, int iHeight);
    // Draws on the given image as it is (its format and, for an image over foreign memory,
    // that memory). Keep no shallow copies of it: a copy would detach it from its pixels.
    explicit CSurface(const QImage& image);
    ~CSurface();
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    // The image as drawn so far. Pixel writes go through the painter or the image alike.
    QImage& Image() { return m_Image; }
    QPainter* Painter();
    void EndPainting();
    // New size; the old picture is kept at the top left, new parts are white.
    void Resize(int iWidth, int iHeight);

    std::vector<HDC> m_aDCs; // the contexts drawing here

private:
    QImage m_Image;
    QPainter m_Painter;
};

struct HBITMAP__ : HGDIOBJ__ {
    HBITMAP__()
        : HGDIOBJ__(GDI_BITMAP)
    {
    }
    std::unique_ptr<unsigned char[]> m_pDibBits; // the pixels of a DIB section
    std::unique_ptr<CSurface> m_pSurface;        // over m_pDibBits for a DIB section
    bool m_bPooled = false;                      // made by CreateCompatibleBitmap: its picture may be reused
};

// A context over a surface (null for one that only measures text, like the screen's).
// The context starts with a black one-pixel pen, a white brush, the system font, black
// text on an opaque white background, R2_COPYPEN, no clipping and the position (0, 0).
HDC CreateSurfaceDC(CSurface* pSurface);
void DeleteSurfaceDC(HDC hdc);

// A memory context: draws on the bitmap selected into it (a 1 x 1 one at first).
// DeleteDC frees any context.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int fnWeight, DWORD fdwItalic,
                 DWORD fdwUnderline, DWORD fdwStrikeOut, DWORD fdwCharSet, DWORD fdwOutputPrecision,
                 DWORD fdwClipPrecision, DWORD fdwQuality, DWORD fdwPitchAndFamily, const char* lpszFace);
HFONT CreateFontIndirect(const LOGFONT* pLogFont);
// Null for a style other than PS_SOLID, PS_DASH, PS_DOT or PS_DASHDOT.
HPEN CreatePen(int iStyle, int iWidth, COLORREF crColor);
// Cosmetic or geometric (PS_GEOMETRIC with PS_ENDCAP_ROUND or PS_ENDCAP_FLAT) pens with a
// solid brush; no user styles (dwStyleCount 0).
HPEN ExtCreatePen(DWORD dwPenStyle, DWORD dwWidth, const LOGBRUSH* pBrush, DWORD dwStyleCount,
                  const DWORD* pStyle);
HBRUSH CreateSolidBrush(COLORREF crColor);
// NULL_BRUSH (HOLLOW_BRUSH) only.
HGDIOBJ GetStockObject(int iObject);

// A bitmap like the window's back buffer (its pixels black), or null for a size below 1.
HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight);
// A 24-bit picture that is also written straight into memory, as a bottom-up DIB section
// is: pixel (x, y) holds blue, green, red at *ppBits + (height - y - 1) * *pnStride + 3 * x.
// Its rows lie top-down in memory (a QImage of Format_BGR888 over the same bytes), so the
// stride is negative: minus the bytes per row, ((width * 24 + 31) / 32) * 4. A direct
// writer checks 0 <= x < width and 0 <= y < height itself. The pixels start black and stay
// where they are until the bitmap is deleted. Null for a size below 1.
HBITMAP CreateDibSection(int nWidth, int nHeight, unsigned char** ppBits, int* pnStride);
// IMAGE_BITMAP with LR_LOADFROMFILE: a .bmp file (a program path) as a bitmap; null when
// the file is missing or not a bitmap.
HBITMAP LoadImage(void* hInstance, const char* szName, UINT uType, int cx, int cy, UINT fuLoad);
// Reads a picture file and writes it again in the format the target's extension names
// (bmp, png, jpg, ...); the target is replaced whole. Paths are program paths. FALSE when
// the source cannot be read or the format is unknown or the write fails.
BOOL ConvertImageFile(const char* szSource, const char* szTarget);
// Size, bits per pixel and, for a DIB section, the pixels of a bitmap; 0 when hBitmap is
// not a live bitmap or the buffer is too small.
int GetObject(HBITMAP hBitmap, int cbBuffer, BITMAP* pBitmap);

// Returns the object of the same kind that was selected before, or null when hObject is
// not a live object. A bitmap goes only into a memory context and only into one at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject);
inline HPEN SelectObject(HDC hdc, HPEN hPen)
{
    return static_cast<HPEN>(SelectObject(hdc, static_cast<HGDIOBJ>(hPen)));
}
inline HBRUSH SelectObject(HDC hdc, HBRUSH hBrush)
{
    return static_cast<HBRUSH>(SelectObject(hdc, static_cast<HGDIOBJ>(hBrush)));
}
inline HFONT SelectObject(HDC hdc, HFONT hFont)
{
    return static_cast<HFONT>(SelectObject(hdc, static_cast<HGDIOBJ>(hFont)));
}
inline HBITMAP SelectObject(HDC hdc, HBITMAP hBitmap)
{
    return static_cast<HBITMAP>(SelectObject(hdc, static_cast<HGDIOBJ>(hBitmap)));
}
BOOL DeleteObject(HGDIOBJ hObject);
// The object of a kind selected in a context (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP), or
// null for a context that is not live or another kind.
enum : UINT {
    OBJ_PEN = 1,
    OBJ_BRUSH = 2,
    OBJ_FONT = 6,
    OBJ_BITMAP = 7,
};
HGDIOBJ GetCurrentObject(HDC hdc, UINT uType);

int SetBkMode(HDC hdc, int iMode);
COLORREF SetTextColor(HDC hdc, COLORREF crColor);
COLORREF SetBkColor(HDC hdc, COLORREF crColor);
// Returns the previous mode, 0 for a mode other than R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN.
int SetROP2(HDC hdc, int iMode);
// Narrows the context's clipping to (l,t,r,b); every drawing call stays inside it.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// Sets the context's clipping to the region (the parts of a window a paint may draw on); an
// empty region lets nothing through.
void SelectClipRegion(HDC hdc, const QRegion& rgn);
// The part of the picture the context may draw on (empty for a context without a picture).
QRegion ClipRegionOf(HDC hdc);

int FillRect(HDC hdc, const RECT* prc, HBRUSH hBrush);
int FrameRect(HDC hdc, const RECT* prc, HBRUSH hBrush);
// Inverts every other pixel of the one-pixel border of *prc; a second call restores it.
BOOL DrawFocusRect(HDC hdc, const RECT* prc);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* pptOld);
BOOL LineTo(HDC hdc, int x, int y);
// Lines from point to point, the last point left out; the pen's pattern runs on.
BOOL Polyline(HDC hdc, const POINT* ppt, int nCount);
// Inside in the brush (alternate filling), then the closed outline in the pen.
BOOL Polygon(HDC hdc, const POINT* ppt, int nCount);
// Outline in the pen, inside in the brush; covers columns l..r-1 and rows t..b-1.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// A rectangle with rounded corners: each corner follows a quarter of an nWidth x nHeight
// pixel ellipse through the pixel centres (5 x 5 leaves out the corner pixel; nWidth and
// nHeight as large as the rectangle make an ellipse touching all four sides). The outline
// is every pixel of the shape with a side neighbour outside it, in the pen; the rest is the
// inside, in the brush. Pens wider than one pixel draw through Qt.
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int nWidth, int nHeight);

// (x, y) is the top left of the text's cell. The text is GBK, nCount bytes long.
BOOL TextOut(HDC hdc, int x, int y, const char* lpString, int nCount);
// TextOut with antialiased glyphs (smoothed edges blended over what lies beneath).
BOOL TextOutSmooth(HDC hdc, int x, int y, const char* lpString, int nCount);
// TextOut that first fills *prc with the background colour (ETO_OPAQUE) and keeps the
// text inside *prc (ETO_CLIPPED). Character widths (lpDx) are not taken: pass null.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT uOptions, const RECT* prc, const char* lpString, UINT nCount,
                const int* lpDx);
// Text in a rectangle, clipped to it. Lines break at "\r\n", "\n" and "\r" and, with
// DT_WORDBREAK, where a line would pass the right edge (between words and between Chinese
// characters); DT_SINGLELINE takes the text as one line, and only one line is placed by
// DT_VCENTER or DT_BOTTOM. "&x" underlines x and "&&" is "&" unless DT_NOPREFIX.
// DT_END_ELLIPSIS cuts a line that is too wide and ends it with "...". DT_CALCRECT draws
// nothing and sets the right and bottom edges to the text's extent. nCount -1: up to the
// NUL. Returns the text's height (with DT_VCENTER or DT_BOTTOM the offset of its bottom
// from the top edge), 0 on failure.
int DrawText(HDC hdc, const char* lpString, int nCount, RECT* prc, UINT uFormat);
BOOL GetTextExtentPoint32(HDC hdc, const char* lpString, int nCount, SIZE* pSize);

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF crColor);
COLORREF GetPixel(HDC hdc, int x, int y);

// Block copies between contexts (the same one too). Only SRCCOPY; StretchBlt takes the
// nearest source pixel. A size below 1 copies nothing.
BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD dwRop);
BOOL StretchBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, int cx1, int cy1,
                DWORD dwRop);
// Each pixel becomes (source * alpha + destination * (255 - alpha) + 127) / 255 per colour,
// with the constant alpha of the blend function. FALSE when the source rectangle leaves
// the source picture.
BOOL AlphaBlend(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, int cx1, int cy1,
                BLENDFUNCTION blend);
// StretchBlt that leaves out the source pixels of the colour crTransparent.
BOOL TransparentBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, int cx1, int cy1,
                    UINT crTransparent);

// Draws a Qt image (alpha respected) with its top left at (x, y), inside the clipping.
BOOL DrawImage(HDC hdc, int x, int y, const QImage& image);
// The parts of the picture the context has drawn on since it was made or last asked: a few
// rectangles inside its drawable part that cover every pixel it wrote. The record starts
// anew. A window's context shows just these parts when it is given back.
std::vector<QRect> TakeDrawnRects(HDC hdc);

// A copy of the picture the context draws on, as Format_RGB32 (null when it has none):
// for tests and pictures saved to files.
QImage DcImage(HDC hdc);

// 0xBBGGRR to a Qt colour.
inline QColor ColorFromRef(COLORREF cr)
{
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}
