// The drawing context: device contexts over QPainter on Format_RGB32 images, with the pixel
// rules of the program's drawing code: a line includes its start point and excludes its end
// point, a rectangle (l,t,r,b) covers columns l..r-1 and rows t..b-1, colours are 0xBBGGRR,
// nothing is antialiased. Text handed in is GBK.
#pragma once

#include "platform/PlatTypes.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <vector>

enum : int {
    PS_SOLID = 0,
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
    enum KIND { GDI_PEN, GDI_BRUSH, GDI_FONT };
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
    int m_iStyle = PS_SOLID;
    int m_iWidth = 1;
    COLORREF m_crColor = 0;
};

struct HBRUSH__ : HGDIOBJ__ {
    HBRUSH__()
        : HGDIOBJ__(GDI_BRUSH)
    {
    }
    COLORREF m_crColor = 0;
};

struct HFONT__ : HGDIOBJ__ {
    HFONT__()
        : HGDIOBJ__(GDI_FONT)
    {
    }
    LOGFONT m_lf{};
    QFont m_Font;
    int m_iAscent = 0;
    int m_iDescent = 0;
};

// An image that device contexts draw on (a window's back buffer), with the one painter
// they share while any of them is attached.
class CSurface {
public:
    CSurface(int iWidth, int iHeight);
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

// A context over a surface (null for one that only measures text, like the screen's).
// The context starts with a black one-pixel pen, a white brush, the system font, black
// text on an opaque white background and the position (0, 0).
HDC CreateSurfaceDC(CSurface* pSurface);
void DeleteSurfaceDC(HDC hdc);

HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int fnWeight, DWORD fdwItalic,
                 DWORD fdwUnderline, DWORD fdwStrikeOut, DWORD fdwCharSet, DWORD fdwOutputPrecision,
                 DWORD fdwClipPrecision, DWORD fdwQuality, DWORD fdwPitchAndFamily, const char* lpszFace);
HFONT CreateFontIndirect(const LOGFONT* pLogFont);
HPEN CreatePen(int iStyle, int iWidth, COLORREF crColor);
HBRUSH CreateSolidBrush(COLORREF crColor);

// Returns the object of the same kind that was selected before, or null when hObject is
// not a live object.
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
BOOL DeleteObject(HGDIOBJ hObject);

int SetBkMode(HDC hdc, int iMode);
COLORREF SetTextColor(HDC hdc, COLORREF crColor);
COLORREF SetBkColor(HDC hdc, COLORREF crColor);

int FillRect(HDC hdc, const RECT* prc, HBRUSH hBrush);
int FrameRect(HDC hdc, const RECT* prc, HBRUSH hBrush);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* pptOld);
BOOL LineTo(HDC hdc, int x, int y);
// Outline in the pen, inside in the brush; covers columns l..r-1 and rows t..b-1.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);

// (x, y) is the top left of the text's cell. The text is GBK, nCount bytes long.
BOOL TextOut(HDC hdc, int x, int y, const char* lpString, int nCount);
BOOL GetTextExtentPoint32(HDC hdc, const char* lpString, int nCount, SIZE* pSize);

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor);
COLORREF GetPixel(HDC hdc, int x, int y);

// 0xBBGGRR to a Qt colour.
inline QColor ColorFromRef(COLORREF cr)
{
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}
