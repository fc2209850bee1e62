/*
 * Implements GDI-style drawing calls on top of Qt. Handles are plain pointers, and the public
 * calls look them up in two global sets under one mutex before following them. A context holds a
 * pen, a brush and a font; selecting and deselecting moves their use counts, which decide when a
 * deleted object is really freed. Drawing goes from the context to its surface and on to the
 * surface's single painter, opened on first use and ended when the last context detaches. Since
 * contexts share that painter, pen and font are set on it just before a call that uses them.
 */
#include "platform/Gdi.h"

#include "platform/GbkCodec.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

// The state of one device context.
struct HDC__ {
    // Null for a context that only measures, and also once the surface has been destroyed before
    // the context.
    CSurface* m_pSurface = nullptr;
    // CreateSurfaceDC fills all three object slots and SelectObject only replaces them with live
    // objects, so the drawing code uses them without a null check.
    HPEN m_hPen = nullptr;
    HBRUSH m_hBrush = nullptr;
    HFONT m_hFont = nullptr;
    COLORREF m_crText = 0x000000;
    COLORREF m_crBk = 0xFFFFFF;
    int m_iBkMode = OPAQUE;
    // Start of the next LineTo, which then moves it to its own end point.
    POINT m_ptCurrent{0, 0};
};

namespace {

// Live objects and contexts; a handle not in here is refused.
std::mutex g_mxObjects;
// Objects are in here from Register until Destroy. The mutex guards the two sets, not the fields
// of what they point to.
std::unordered_set<HGDIOBJ> g_setObjects;
std::unordered_set<HDC> g_setDCs;

// Compares the pointer value only and never reads through it, so a handle to a freed object can be
// tested.
bool IsLiveObject(HGDIOBJ hObject)
{
    std::lock_guard<std::mutex> lock(g_mxObjects);
    return hObject && g_setObjects.count(hObject);
}

bool IsLiveDC(HDC hdc)
{
    std::lock_guard<std::mutex> lock(g_mxObjects);
    return hdc && g_setDCs.count(hdc);
}

template <class T>
T* Register(T* pObject)
{
    std::lock_guard<std::mutex> lock(g_mxObjects);
    g_setObjects.insert(pObject);
    return pObject;
}

// Takes the handle out of the set before freeing it, so a lookup cannot accept a pointer that is
// already gone. HGDIOBJ__ has no virtual destructor, so the delete must go through the real type;
// a font would otherwise not release its QFont. A new kind of object needs its own case here and
// in SelectObject.
void Destroy(HGDIOBJ hObject)
{
    {
        std::lock_guard<std::mutex> lock(g_mxObjects);
        g_setObjects.erase(hObject);
    }
    switch (hObject->m_eKind) {
    case HGDIOBJ__::GDI_PEN:
        delete static_cast<HPEN>(hObject);
        break;
    case HGDIOBJ__::GDI_BRUSH:
        delete static_cast<HBRUSH>(hObject);
        break;
    case HGDIOBJ__::GDI_FONT:
        delete static_cast<HFONT>(hObject);
        break;
    }
}

// Drops one use and completes a deletion that DeleteObject postponed. Stock objects are not freed
// here whatever their count, because DeleteObject refuses them and so never marks them pending.
void Deselect(HGDIOBJ hObject)
{
    if (!hObject)
        return;
    hObject->m_nSelected--;
    if (hObject->m_nSelected == 0 && hObject->m_bDeletePending)
        Destroy(hObject);
}

// Chinese face names of the program map to the one installed CJK face.
struct FACEMAP {
    const char* szFace; // UTF-8
    const char* szFamily;
};
const FACEMAP kFaceMap[] = {
    {"宋体", "WenQuanYi Micro Hei"},       {"新宋体", "WenQuanYi Micro Hei Mono"},
    {"黑体", "WenQuanYi Micro Hei"},       {"楷体", "WenQuanYi Micro Hei"},
    {"楷体_GB2312", "WenQuanYi Micro Hei"}, {"仿宋", "WenQuanYi Micro Hei"},
    {"仿宋_GB2312", "WenQuanYi Micro Hei"}, {"微软雅黑", "WenQuanYi Micro Hei"},
    {"幼圆", "WenQuanYi Micro Hei"},       {"隶书", "WenQuanYi Micro Hei"},
    {"SimSun", "WenQuanYi Micro Hei"},     {"NSimSun", "WenQuanYi Micro Hei Mono"},
    {"", "WenQuanYi Micro Hei"},
};

// Looks the name up without regard to case, and the first match wins. A name that is not in the
// table is returned as it is, leaving the choice of font to Qt. strnlen keeps the read inside the
// array when the name fills it without a terminator.
QString FamilyOfFace(const char* szFaceGbk)
{
    const QString sFace = GbkToQString(std::string_view(szFaceGbk, strnlen(szFaceGbk, LF_FACESIZE)));
    for (const FACEMAP& map : kFaceMap)
        if (sFace.compare(QString::fromUtf8(map.szFace), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(map.szFamily);
    return sFace;
}

const int kDefaultCellHeight = 16;

// Turns m_lf into a QFont and stores its ascent and descent, which the text calls use for cell
// height and baseline. It must run again if m_lf ever changes, since nothing else refreshes these
// values.
void ResolveFont(HFONT hFont)
{
    const LOGFONT& lf = hFont->m_lf;
    QFont font(FamilyOfFace(lf.lfFaceName));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    // Zero or a negative weight means normal; others are held to Qt's range: 0 gives 400, 50 gives
    // 100 and 1000 gives 900.
    font.setWeight(static_cast<QFont::Weight>(lf.lfWeight > 0 ? std::clamp<LONG>(lf.lfWeight, 100, 900) : FW_NORMAL));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfHeight < 0) {
        font.setPixelSize(static_cast<int>(-lf.lfHeight));
    } else {
        // A cell height: the largest character size whose ascent + descent fits in it.
        const int iCell = lf.lfHeight > 0 ? static_cast<int>(lf.lfHeight) : kDefaultCellHeight;
        int iPixels = iCell;
        // Ascent plus descent is often more than the pixel size, so the search starts at the cell
        // height and goes down. For a cell of 16, if size 16 measures 19 and size 14 is the first
        // to measure 16 or less, 14 is taken. Size 1 is accepted unmeasured, so the loop always
        // ends with a valid size.
        for (; iPixels > 1; iPixels--) {
            font.setPixelSize(iPixels);
            QFontMetrics fm(font);
            if (fm.ascent() + fm.descent() <= iCell)
                break;
        }
        font.setPixelSize(iPixels);
    }
    QFontMetrics fm(font);
    hFont->m_Font = font;
    hFont->m_iAscent = fm.ascent();
    hFont->m_iDescent = fm.descent();
}

template <class T>
T* Stock(T* pObject)
{
    pObject->m_bStock = true;
    pObject->m_nSelected = 1; // never reaches 0, so never deleted
    return Register(pObject);
}

// Made on the first call and shared by all contexts from then on.
HPEN StockPen()
{
    static HPEN s_hPen = Stock(new HPEN__);
    return s_hPen;
}

HBRUSH StockBrush()
{
    static HBRUSH s_hBrush = [] {
        HBRUSH hBrush = new HBRUSH__;
        hBrush->m_crColor = 0xFFFFFF;
        return Stock(hBrush);
    }();
    return s_hBrush;
}

// Built on first use rather than at program start, because Qt's font classes need the application
// object to exist. The zeroed LOGFONT resolves to a 16-pixel cell and normal weight.
HFONT StockFont()
{
    static HFONT s_hFont = [] {
        HFONT hFont = new HFONT__;
        ResolveFont(hFont);
        return Stock(hFont);
    }();
    return s_hFont;
}

// Gives null for a dead context and for one without a surface; otherwise it starts painting if
// needed. Callers that must tell the two null cases apart check IsLiveDC themselves, as LineTo
// does.
QPainter* PainterOf(HDC hdc)
{
    if (!IsLiveDC(hdc) || !hdc->m_pSurface)
        return nullptr;
    return hdc->m_pSurface->Painter();
}

// Empty or negative sizes draw nothing, so callers can pass computed sizes unchecked.
void FillBox(QPainter* p, int x, int y, int cx, int cy, COLORREF cr)
{
    if (cx > 0 && cy > 0)
        p->fillRect(QRect(x, y, cx, cy), ColorFromRef(cr));
}

// The one-pixel border of (l,t,r,b).
void FrameBox(QPainter* p, int l, int t, int r, int b, COLORREF cr)
{
    if (r <= l || b <= t)
        return;
    FillBox(p, l, t, r - l, 1, cr);
    FillBox(p, l, b - 1, r - l, 1, cr);
    FillBox(p, l, t, 1, b - t, cr);
    FillBox(p, r - 1, t, 1, b - t, cr);
}

// Division rounded toward minus infinity, where C++ rounds toward zero: -3 / 2 is -1, but this
// gives -2. StepLine needs it so that rounding goes the same way at negative coordinates.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// One-pixel line from (x1,y1) to (x2,y2), start included and end excluded. Each step along
// the major axis takes the ideal point rounded half up, so a line and its reverse cover the
// same pixels apart from the end left out. Runs in one row or column are filled at once.
void StepLine(QPainter* p, COLORREF cr, int x1, int y1, int x2, int y2)
{
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const bool bXMajor = std::abs(dx) >= std::abs(dy);
    const int64_t n = bXMajor ? std::abs(dx) : std::abs(dy);
    if (n == 0)
        return;
    const int iMajor1 = bXMajor ? x1 : y1;
    const int iStep = (bXMajor ? dx : dy) > 0 ? 1 : -1;
    // 64 bits because the coordinate is multiplied by the length below: 100000 * 100000 no longer
    // fits in an int.
    const int64_t iMinor1 = bXMajor ? y1 : x1;
    const int64_t dMinor = bXMajor ? dy : dx;
    // The ideal minor position iMinor1 + i * dMinor / n, plus one half, floored, all in whole
    // numbers. From (0,0) to (4,2) it is floor((4i + 4) / 8), which gives 0, 1, 1, 2 for i = 0..3,
    // so the pixels are (0,0), (1,1), (2,1), (3,2).
    auto MinorAt = [&](int64_t i) { return static_cast<int>(FloorDiv(2 * (iMinor1 * n + i * dMinor) + n, 2 * n)); };
    int64_t iRunStart = 0;
    int iRunMinor = MinorAt(0);
    for (int64_t i = 1; i <= n; i++) {
        // The pass with i == n only closes the last run; the end point itself is not drawn. In the
        // example above the runs are x = 0, x = 1..2 and x = 3.
        const int iMinor = i < n ? MinorAt(i) : iRunMinor;
        if (i < n && iMinor == iRunMinor)
            continue;
        const int a = iMajor1 + static_cast<int>(iRunStart) * iStep;
        const int b = iMajor1 + static_cast<int>(i - 1) * iStep;
        // When stepping backwards a is the larger end, but FillBox wants the smaller one.
        const int lo = std::min(a, b);
        const int len = std::abs(b - a) + 1;
        if (bXMajor)
            FillBox(p, lo, iRunMinor, len, 1, cr);
        else
            FillBox(p, iRunMinor, lo, 1, len, cr);
        iRunStart = i;
        iRunMinor = iMinor;
    }
}

} // namespace

// A size below 1 is raised to 1, because an image without pixels is null in Qt and cannot be
// painted on.
CSurface::CSurface(int iWidth, int iHeight)
    : m_Image(std::max(iWidth, 1), std::max(iHeight, 1), QImage::Format_RGB32)
{
    m_Image.fill(Qt::white);
}

// Contexts may outlive their surface. Clearing their pointer makes later drawing on them find no
// painter, and DeleteSurfaceDC then skips the detaching.
CSurface::~CSurface()
{
    EndPainting();
    for (HDC hdc : m_aDCs)
        hdc->m_pSurface = nullptr;
}

// The hints are set after each begin because begin resets the painter's state.
QPainter* CSurface::Painter()
{
    if (!m_Painter.isActive()) {
        m_Painter.begin(&m_Image);
        m_Painter.setRenderHint(QPainter::Antialiasing, false);
        m_Painter.setRenderHint(QPainter::TextAntialiasing, false);
    }
    return &m_Painter;
}

void CSurface::EndPainting()
{
    if (m_Painter.isActive())
        m_Painter.end();
}

void CSurface::Resize(int iWidth, int iHeight)
{
    iWidth = std::max(iWidth, 1);
    iHeight = std::max(iHeight, 1);
    if (iWidth == m_Image.width() && iHeight == m_Image.height())
        return;
    // Painting must end before m_Image is replaced and start again on the new image. The painter
    // object stays the same, but its pen, brush and font are reset.
    const bool bPainting = m_Painter.isActive();
    EndPainting();
    QImage image(iWidth, iHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.drawImage(0, 0, m_Image);
    }
    m_Image = image;
    if (bPainting)
        Painter();
}

HDC CreateSurfaceDC(CSurface* pSurface)
{
    HDC hdc = new HDC__;
    hdc->m_pSurface = pSurface;
    hdc->m_hPen = StockPen();
    hdc->m_hBrush = StockBrush();
    hdc->m_hFont = StockFont();
    if (pSurface)
        pSurface->m_aDCs.push_back(hdc);
    // The context becomes visible to IsLiveDC only after it is completely filled in.
    std::lock_guard<std::mutex> lock(g_mxObjects);
    g_setDCs.insert(hdc);
    return hdc;
}

// Leaving the set comes first, so a second call with the same handle returns before touching the
// freed context. Deselecting may free objects whose deletion was waiting for this context.
void DeleteSurfaceDC(HDC hdc)
{
    {
        std::lock_guard<std::mutex> lock(g_mxObjects);
        if (!g_setDCs.erase(hdc))
            return;
    }
    if (CSurface* pSurface = hdc->m_pSurface) {
        std::erase(pSurface->m_aDCs, hdc);
        if (pSurface->m_aDCs.empty())
            pSurface->EndPainting();
    }
    Deselect(hdc->m_hPen);
    Deselect(hdc->m_hBrush);
    Deselect(hdc->m_hFont);
    delete hdc;
}

HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int fnWeight, DWORD fdwItalic,
                 DWORD fdwUnderline, DWORD fdwStrikeOut, DWORD fdwCharSet, DWORD fdwOutputPrecision,
                 DWORD fdwClipPrecision, DWORD fdwQuality, DWORD fdwPitchAndFamily, const char* lpszFace)
{
    LOGFONT lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = fnWeight;
    lf.lfItalic = static_cast<BYTE>(fdwItalic);
    lf.lfUnderline = static_cast<BYTE>(fdwUnderline);
    lf.lfStrikeOut = static_cast<BYTE>(fdwStrikeOut);
    lf.lfCharSet = static_cast<BYTE>(fdwCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(fdwOutputPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(fdwClipPrecision);
    lf.lfQuality = static_cast<BYTE>(fdwQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(fdwPitchAndFamily);
    // Copies at most 31 bytes; the zeroed struct supplies the terminator for longer names.
    if (lpszFace)
        std::strncpy(lf.lfFaceName, lpszFace, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

HFONT CreateFontIndirect(const LOGFONT* pLogFont)
{
    if (!pLogFont)
        return nullptr;
    HFONT hFont = new HFONT__;
    hFont->m_lf = *pLogFont;
    hFont->m_lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    ResolveFont(hFont);
    return Register(hFont);
}

HPEN CreatePen(int iStyle, int iWidth, COLORREF crColor)
{
    HPEN hPen = new HPEN__;
    hPen->m_iStyle = iStyle;
    hPen->m_iWidth = std::max(iWidth, 1);
    hPen->m_crColor = crColor;
    return Register(hPen);
}

HBRUSH CreateSolidBrush(COLORREF crColor)
{
    HBRUSH hBrush = new HBRUSH__;
    hBrush->m_crColor = crColor;
    return Register(hBrush);
}

// Puts the object in the slot of its own kind, so the old one returned has the same kind; the
// typed overloads rely on this for their casts. An object waiting for deletion cannot be selected
// again.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject)
{
    if (!IsLiveDC(hdc) || !IsLiveObject(hObject) || hObject->m_bDeletePending)
        return nullptr;
    HGDIOBJ* pSlot = nullptr;
    switch (hObject->m_eKind) {
    case HGDIOBJ__::GDI_PEN:
        pSlot = reinterpret_cast<HGDIOBJ*>(&hdc->m_hPen);
        break;
    case HGDIOBJ__::GDI_BRUSH:
        pSlot = reinterpret_cast<HGDIOBJ*>(&hdc->m_hBrush);
        break;
    case HGDIOBJ__::GDI_FONT:
        pSlot = reinterpret_cast<HGDIOBJ*>(&hdc->m_hFont);
        break;
    }
    HGDIOBJ hOld = *pSlot;
    // Selecting the current object again must leave its count alone, as it still fills one slot
    // only.
    if (hOld == hObject)
        return hOld;
    hObject->m_nSelected++;
    *pSlot = hObject;
    // May free the old object if its deletion was pending, in which case the returned handle is
    // one that later calls refuse.
    Deselect(hOld);
    return hOld;
}

// A selected object is only marked: it stays live and keeps drawing in its contexts until the last
// one lets go of it. Stock objects are refused.
BOOL DeleteObject(HGDIOBJ hObject)
{
    if (!IsLiveObject(hObject) || hObject->m_bStock)
        return FALSE;
    if (hObject->m_nSelected > 0)
        hObject->m_bDeletePending = true;
    else
        Destroy(hObject);
    return TRUE;
}

// Returns the previous mode; 0 can signal refusal because neither mode has that value.
int SetBkMode(HDC hdc, int iMode)
{
    if (!IsLiveDC(hdc) || (iMode != TRANSPARENT && iMode != OPAQUE))
        return 0;
    return std::exchange(hdc->m_iBkMode, iMode);
}

COLORREF SetTextColor(HDC hdc, COLORREF crColor)
{
    return IsLiveDC(hdc) ? std::exchange(hdc->m_crText, crColor) : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF crColor)
{
    return IsLiveDC(hdc) ? std::exchange(hdc->m_crBk, crColor) : CLR_INVALID;
}

// right and bottom are exclusive. An empty rectangle draws nothing but still counts as success.
int FillRect(HDC hdc, const RECT* prc, HBRUSH hBrush)
{
    QPainter* p = PainterOf(hdc);
    if (!p || !prc || !IsLiveObject(hBrush))
        return 0;
    FillBox(p, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, hBrush->m_crColor);
    return 1;
}

int FrameRect(HDC hdc, const RECT* prc, HBRUSH hBrush)
{
    QPainter* p = PainterOf(hdc);
    if (!p || !prc || !IsLiveObject(hBrush))
        return 0;
    FrameBox(p, prc->left, prc->top, prc->right, prc->bottom, hBrush->m_crColor);
    return 1;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* pptOld)
{
    if (!IsLiveDC(hdc))
        return FALSE;
    if (pptOld)
        *pptOld = hdc->m_ptCurrent;
    hdc->m_ptCurrent = POINT{x, y};
    return TRUE;
}

// The position moves even when there is no surface to draw on; only a dead context fails.
BOOL LineTo(HDC hdc, int x, int y)
{
    QPainter* p = PainterOf(hdc);
    if (!IsLiveDC(hdc))
        return FALSE;
    const POINT pt = hdc->m_ptCurrent;
    hdc->m_ptCurrent = POINT{x, y};
    if (!p)
        return TRUE;
    const HPEN hPen = hdc->m_hPen;
    if (hPen->m_iWidth <= 1) {
        StepLine(p, hPen->m_crColor, pt.x, pt.y, x, y);
    } else {
        // Wide pens are round at both ends, as the platform draws them.
        p->setPen(QPen(ColorFromRef(hPen->m_crColor), hPen->m_iWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->drawLine(pt.x, pt.y, x, y);
    }
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    QPainter* p = PainterOf(hdc);
    if (!p)
        return FALSE;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const HPEN hPen = hdc->m_hPen;
    // The inside starts one pixel in from the border. For (0,0,10,10) it fills 1..8 and the frame
    // takes 0 and 9; a box two pixels wide or less has no inside.
    FillBox(p, left + 1, top + 1, right - left - 2, bottom - top - 2, hdc->m_hBrush->m_crColor);
    if (hPen->m_iWidth <= 1) {
        FrameBox(p, left, top, right, bottom, hPen->m_crColor);
    } else {
        p->setPen(QPen(ColorFromRef(hPen->m_crColor), hPen->m_iWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p->setBrush(Qt::NoBrush);
        // Qt strokes a rectangle from left to left + width, so one is taken off to centre the line
        // on right - 1 and bottom - 1.
        p->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
    return TRUE;
}

namespace {

// nCount is in bytes, not characters, and no terminator is looked for here, so that many bytes
// must be readable.
QString TextOf(const char* lpString, int nCount)
{
    if (!lpString || nCount <= 0)
        return QString();
    return GbkToQString(std::string_view(lpString, static_cast<size_t>(nCount)));
}

} // namespace

BOOL TextOut(HDC hdc, int x, int y, const char* lpString, int nCount)
{
    QPainter* p = PainterOf(hdc);
    if (!p)
        return FALSE;
    const QString sText = TextOf(lpString, nCount);
    if (sText.isEmpty())
        return TRUE;
    const HFONT hFont = hdc->m_hFont;
    const QFontMetrics fm(hFont->m_Font);
    if (hdc->m_iBkMode == OPAQUE)
        FillBox(p, x, y, fm.horizontalAdvance(sText), hFont->m_iAscent + hFont->m_iDescent, hdc->m_crBk);
    p->setFont(hFont->m_Font);
    p->setPen(ColorFromRef(hdc->m_crText));
    // Qt places text by its baseline, so the ascent is added to the cell's top. With y = 10,
    // ascent 13 and descent 3, the background covers rows 10..25 and the baseline is at 23.
    p->drawText(QPoint(x, y + hFont->m_iAscent), sText);
    return TRUE;
}

// Needs only the font, so it works without a surface. It measures the same width and height that
// TextOut fills as background.
BOOL GetTextExtentPoint32(HDC hdc, const char* lpString, int nCount, SIZE* pSize)
{
    if (!IsLiveDC(hdc) || !pSize)
        return FALSE;
    const HFONT hFont = hdc->m_hFont;
    pSize->cx = QFontMetrics(hFont->m_Font).horizontalAdvance(TextOf(lpString, nCount));
    pSize->cy = hFont->m_iAscent + hFont->m_iDescent;
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor)
{
    QPainter* p = PainterOf(hdc);
    if (!p || !hdc->m_pSurface->Image().rect().contains(x, y))
        return CLR_INVALID;
    FillBox(p, x, y, 1, 1, crColor);
    // Masked to 24 bits, so a successful result can never equal CLR_INVALID.
    return crColor & 0xFFFFFF;
}

// Reads the image directly and so does not start painting. Red 0x10, green 0x20 and blue 0x30 come
// back as 0x302010.
COLORREF GetPixel(HDC hdc, int x, int y)
{
    if (!IsLiveDC(hdc) || !hdc->m_pSurface)
        return CLR_INVALID;
    const QImage& image = hdc->m_pSurface->Image();
    if (!image.rect().contains(x, y))
        return CLR_INVALID;
    const QRgb rgb = image.pixel(x, y);
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}
