/*
 * Paints and runs a skinned title bar that holds the main menu, a caption and the minimise,
 * maximise and close buttons. Relayout measures the visible menu items into two parallel arrays,
 * and OnSize decides how many of them fit; Paint and HitItem then use only that many. Mouse input
 * highlights items, opens their popups, drags the top window or posts system commands to it. The
 * background between the skin bitmaps is costly to paint, so it is kept in a cache shared by all
 * bars. Relayout has to run again whenever the menu's items or captions change.
 */
#include "client/shell/MenuBar.h"
#include "client/shell/ViewServices.h"
#include "mqindex/mqindexpaint.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The path is relative, so the skin is looked up from the process's current directory.
const char* const SKIN_FOLDER = ".\\skin\\default\\";
const size_t ITEM_CAPTION_MAX = 127;
const int FIRST_ITEM_X = 20;

// The background painted between the skin bitmaps, kept for the size it was painted at.
struct BACKGROUND_CACHE {
    HBITMAP hBitmap = nullptr;
    // The capacity is the size of the bitmap itself and only grows; the painted size is the part
    // filled last. The -1 start values match no real size, so the first paint fills the cache.
    int cxCapacity = 0;
    int cyCapacity = 0;
    int cxPainted = -1;
    int cyPainted = -1;
};
BACKGROUND_CACHE s_Cache;

// Returns null when the file cannot be loaded. BitmapSize then gives 0 x 0 and DrawBitmap draws
// nothing, so a missing skin file leaves a gap without an error.
HBITMAP LoadSkinBitmap(const char* szName)
{
    const std::string sPath = std::string(SKIN_FOLDER) + szName;
    return LoadImage(nullptr, sPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
}

SIZE BitmapSize(HBITMAP hBitmap)
{
    BITMAP bm {};
    if (!hBitmap || !GetObject(hBitmap, sizeof bm, &bm))
        return SIZE {0, 0};
    return SIZE {bm.bmWidth, bm.bmHeight};
}

void DrawBitmap(HDC hdc, HBITMAP hBitmap, int x, int y)
{
    if (!hBitmap)
        return;
    const SIZE size = BitmapSize(hBitmap);
    HDC hdcBitmap = CreateCompatibleDC(hdc);
    HGDIOBJ hOld = SelectObject(hdcBitmap, hBitmap);
    BitBlt(hdc, x, y, size.cx, size.cy, hdcBitmap, 0, 0, SRCCOPY);
    SelectObject(hdcBitmap, hOld);
    DeleteDC(hdcBitmap);
}

// The caption is drawn smoothed.
void CaptionTextOut(HDC hdc, int x, int y, const char* szText, int nLength)
{
    SmoothTextOut(hdc, x, y, szText, nLength);
}

// Relayout and Paint both take the text from here, so the measured width fits the text that is
// drawn even when a long caption is cut.
std::string ItemCaption(const TMenuItem* pItem)
{
    const std::string& s = pItem->Caption();
    return s.substr(0, GbkCutLength(s, ITEM_CAPTION_MAX));
}

TMenuItem* TrackItemPopup(TMenuItem* pItem, int x, int y)
{
    return pItem->TrackPopup(x, y);
}

} // namespace

// Popups are opened through this pointer, so the tracking can be replaced without changing
// OnLButtonDown.
TMenuItem* (*EMenuBar::s_pfnTrackPopup)(TMenuItem* pItem, int x, int y) = TrackItemPopup;

EMenuBar::EMenuBar(TMainMenu* pMenu)
    : m_pMenu(pMenu)
    , m_aItemRects(32)
{
    m_hLeftTop = LoadSkinBitmap("lefttop.bmp");
    m_hRightTop = LoadSkinBitmap("righttop.bmp");
    m_hMin = LoadSkinBitmap("minnormal.bmp");
    m_hMax = LoadSkinBitmap("maxnormal.bmp");
    m_hRestore = LoadSkinBitmap("restorenormal.bmp");
    m_hClose = LoadSkinBitmap("closenormal.bmp");
    const std::string sIni = std::string(SKIN_FOLDER) + "skin.ini";
    const char* f = sIni.c_str();
    // The last number of each read is the default used when skin.ini or the key is missing.
    // Colours are decimal COLORREF values with red in the low byte, so the caption's 255 is pure
    // red.
    m_crMenuText = COLORREF(GetPrivateProfileInt("Color", "MenuText", 0, f));
    m_crHotBackground = COLORREF(GetPrivateProfileInt("Color", "HotBackground", 13041111, f));
    m_crCtrlBorder = COLORREF(GetPrivateProfileInt("Color", "CtrlBorder", 0, f));
    m_crCaptionText = COLORREF(GetPrivateProfileInt("Color", "CaptionText", 255, f));
    GetPrivateProfileString("Font", "Name", GBK("宋体"), m_szFontName, sizeof m_szFontName, f);
    m_nFontSize = GetPrivateProfileInt("Font", "Size", 12, f);
    GetPrivateProfileString("CaptionFont", "Name", GBK("隶书"), m_szCaptionFontName, sizeof m_szCaptionFontName, f);
    m_nCaptionFontSize = GetPrivateProfileInt("CaptionFont", "Size", 14, f);
    m_nCaptionFontStyle = GetPrivateProfileInt("CaptionFont", "Style", 0, f);
}

EMenuBar::~EMenuBar()
{
    for (HBITMAP h : {m_hLeftTop, m_hRightTop, m_hMin, m_hMax, m_hRestore, m_hClose})
        if (h)
            DeleteObject(h);
}

void EMenuBar::SetCaption(const char* szText)
{
    const std::string_view text(szText ? szText : "");
    // One byte is kept for the terminator, which the memcpy does not supply. A null text counts as
    // an empty caption.
    const size_t n = GbkCutLength(text, sizeof m_szCaption - 1);
    std::memcpy(m_szCaption, text.data(), n);
    m_szCaption[n] = 0;
    if (m_hWnd)
        Redraw();
}

int EMenuBar::BitmapWidth(HBITMAP hBitmap) const
{
    return BitmapSize(hBitmap).cx;
}

int EMenuBar::ButtonsLeft() const
{
    // All three buttons are taken to be as wide as the minimise bitmap, with a margin of 2 at the
    // right. For a bar of 800 and a width of 20 this gives 738.
    return m_iWidth - 3 * BitmapWidth(m_hMin) - 2;
}

void EMenuBar::Relayout()
{
    // The old index may point at another item after the rebuild, so the highlight is dropped
    // first.
    m_nHotItem = -1;
    m_aItems.clear();
    m_aItemRects.SetSize(0);
    HDC hdc = ::GetDC(nullptr);
    {
        // The inner block ends the font's use of the DC before the DC is released.
        CFontIn font(hdc, m_szFontName, m_nFontSize, 400);
        int x = FIRST_ITEM_X;
        TMenuItem* pRoot = m_pMenu ? m_pMenu->Items() : nullptr;
        for (int i = 0; pRoot && i < pRoot->Count(); i++) {
            TMenuItem* pItem = pRoot->Items(i);
            if (!pItem->Visible())
                continue;
            const std::string s = ItemCaption(pItem);
            RECT rc {0, 0, 0, 0};
            DrawText(hdc, s.c_str(), int(s.size()), &rc, DT_CALCRECT | DT_SINGLELINE);
            // The extra 16 pixels leave 8 on each side of the centred text. A first caption 40
            // wide takes x 20 to 76, and the next item starts at 76.
            const RECT rcItem {x, 2, x + (rc.right - rc.left) + 16, m_iHeight - 2};
            // Both arrays grow together and skip hidden items, so one index serves both but is not
            // the item's index in the menu.
            m_aItemRects.Add(rcItem);
            m_aItems.push_back(pItem);
            x = rcItem.right;
        }
    }
    ::ReleaseDC(nullptr, hdc);
    // Runs the fitting again, because the number of shown items depends on the new rectangles.
    OnSize(m_iWidth, m_iHeight);
}

void EMenuBar::OnSize(int cx, int cy)
{
    m_iWidth = cx;
    m_iHeight = cy;
    const int xLimit = cx - BitmapWidth(m_hRightTop);
    m_nShownItems = 0;
    for (int i = 0; i < m_aItemRects.GetSize(); i++) {
        RECT& rc = m_aItemRects.GetAt(i);
        rc.top = 2;
        rc.bottom = cy - 2;
        // Right edges increase from item to item, so the items that fit form an unbroken run from
        // index 0 and the count can serve as a loop bound. With a limit of 200, edges of 76, 132
        // and 200 give 2 shown items.
        if (rc.right < xLimit)
            m_nShownItems++;
    }
}

int EMenuBar::HitItem(int x, int y) const
{
    for (int i = 0; i < m_nShownItems; i++) {
        const RECT& rc = const_cast<EArray<RECT>&>(m_aItemRects).GetAt(i);
        // Right and bottom edges are exclusive, so the x shared by two neighbours belongs to the
        // right one.
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
            return i;
    }
    return -1;
}

TMenuItem* EMenuBar::HitMenuItem(int x, int y) const
{
    const int i = HitItem(x, y);
    return i >= 0 ? m_aItems[size_t(i)] : nullptr;
}

HWND EMenuBar::TopWindow() const
{
    // The bar sits two levels below the window that it moves and closes.
    return GetParent(GetParent(m_hWnd));
}

bool EMenuBar::TopMaximised() const
{
    auto* pForm = dynamic_cast<TForm*>(FindControl(TopWindow()));
    // If the top window is not a TForm, the cast gives null and the window counts as not
    // maximised.
    return pForm && pForm->WindowState() == wsMaximized;
}

void EMenuBar::InvalidateItem(int iItem)
{
    // Accepts -1, so callers can pass the hot index without testing it.
    if (iItem >= 0 && iItem < m_aItemRects.GetSize())
        InvalidateRect(m_hWnd, &m_aItemRects.GetAt(iItem), FALSE);
}

LRESULT EMenuBar::WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Read as signed values, because during a captured drag the pointer can be left of or above
    // the bar.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (uMsg) {
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_ERASEBKGND:
        // Claims the erase as done: Paint covers the bar with the cached background, and erasing
        // first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hWnd, &ps);
        Paint(hdc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, x, y);
        return 0;
    case WM_MOUSELEAVE:
        m_bTracking = 0;
        if (m_nHotItem >= 0) {
            InvalidateItem(m_nHotItem);
            m_nHotItem = -1;
            UpdateWindow(m_hWnd);
        }
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(x, y);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(x, y);
        return 0;
    case WM_LBUTTONUP:
        // Releasing the capture sends WM_CAPTURECHANGED, which is where the drag position is
        // reset.
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        m_bSystemMove = false;
        return 0;
    case WM_CAPTURECHANGED:
        // A lost capture ends the drag as the button's release would.
        m_nDragX = m_nDragY = -1;
        return 0;
    default:
        break;
    }
    return EWnd::WndProc(uMsg, wParam, lParam);
}

void EMenuBar::OnMouseMove(WPARAM wKeys, int x, int y)
{
    if (!m_bTracking) {
        TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        m_bTracking = 1;
    }
    const int iHot = HitItem(x, y);
    if (iHot != m_nHotItem) {
        // Both the item losing the highlight and the one gaining it are invalidated, and
        // UpdateWindow paints them at once.
        InvalidateItem(m_nHotItem);
        m_nHotItem = iHot;
        InvalidateItem(m_nHotItem);
        UpdateWindow(m_hWnd);
    }
    // A drag needs the button held, the capture taken by OnLButtonDown and a stored start point. A
    // maximised window is not dragged.
    if (!(wKeys & MK_LBUTTON) || GetCapture() != m_hWnd || m_nDragX < 0 || TopMaximised())
        return;
    // The window system moves the window where it can (it may refuse a program's own move);
    // elsewhere the window follows the pointer from here.
    if (StartSystemMove(m_hWnd)) {
        m_bSystemMove = true;
        return;
    }
    const HWND hTop = TopWindow();
    RECT rc;
    if (!GetWindowRect(hTop, &rc))
        return;
    // x and y are relative to the bar, which moves along with the window. A press at x 50 followed
    // by a move to 58 shifts the window 8 to the right, and the pointer is then at 50 in the bar
    // again.
    SetWindowPos(hTop, nullptr, rc.left + x - m_nDragX, rc.top + y - m_nDragY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void EMenuBar::OnLButtonDown(int x, int y)
{
    const int w = BitmapWidth(m_hMin);
    if (x < ButtonsLeft()) {
        const int iItem = HitItem(x, y);
        if (iItem < 0) {
            // A press on the empty part of the bar starts a drag, and the capture keeps the moves
            // coming when the pointer leaves the bar.
            SetCapture(m_hWnd);
            m_nDragX = x;
            m_nDragY = y;
            return;
        }
        m_nHotItem = iItem;
        Redraw();
        TMenuItem* pItem = m_aItems[size_t(iItem)];
        // Copied, not referenced, so the popup position does not depend on the array staying
        // unchanged.
        const RECT rc = m_aItemRects.GetAt(iItem);
        RECT rcBar {0, 0, 0, 0};
        GetWindowRect(m_hWnd, &rcBar);
        const POINT pt {rcBar.left + rc.left, rcBar.top + rc.bottom};
        // Opening the sub-menu clicks its item, which may prepare it.
        TMenuItem* pChosen = s_pfnTrackPopup(pItem, pt.x, pt.y);
        // The highlight is cleared and redrawn before Click, since the chosen command may take
        // long or open a dialog.
        m_nHotItem = -1;
        Redraw();
        if (pChosen)
            pChosen->Click();
        return;
    }
    const HWND hTop = TopWindow();
    WPARAM wCommand = SC_MINIMIZE;
    // The buttons are told apart from the right. For a bar of 800 and a width of 20, x from 778
    // closes, 758 to 777 maximises or restores, and 738 to 757 minimises. Paint places the bitmaps
    // by the same sums.
    if (x >= m_iWidth - w - 2)
        wCommand = SC_CLOSE;
    else if (x >= m_iWidth - 2 * w - 2)
        wCommand = TopMaximised() ? SC_RESTORE : SC_MAXIMIZE;
    PostMessage(hTop, WM_SYSCOMMAND, wCommand, 0);
}

void EMenuBar::OnLButtonDblClk(int x, int y)
{
    const HWND hTop = TopWindow();
    // The strip left of the first menu item closes the window on a double click, as a system menu
    // icon does.
    if (x >= 1 && x < FIRST_ITEM_X && y >= 1 && y < m_iHeight) {
        PostMessage(hTop, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    if (x < ButtonsLeft() && HitItem(x, y) < 0)
        PostMessage(hTop, WM_SYSCOMMAND, TopMaximised() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void EMenuBar::PaintBackground(HDC hdc)
{
    const int cx = m_iWidth, cy = m_iHeight;
    if (s_Cache.hBitmap && s_Cache.cxPainted == cx && s_Cache.cyPainted == cy)
        return;
    if (!s_Cache.hBitmap || s_Cache.cxCapacity < cx || s_Cache.cyCapacity < cy) {
        if (s_Cache.hBitmap)
            DeleteObject(s_Cache.hBitmap);
        // Each side keeps its larger value, so a bar that shrinks and grows again reuses the
        // bitmap.
        s_Cache.cxCapacity = std::max(s_Cache.cxCapacity, cx);
        s_Cache.cyCapacity = std::max(s_Cache.cyCapacity, cy);
        s_Cache.hBitmap = CreateCompatibleBitmap(hdc, s_Cache.cxCapacity, s_Cache.cyCapacity);
    }
    HDC hdcCache = CreateCompatibleDC(hdc);
    HGDIOBJ hOld = SelectObject(hdcCache, s_Cache.hBitmap);
    const SIZE left = BitmapSize(m_hLeftTop), right = BitmapSize(m_hRightTop);
    DrawBitmap(hdcCache, m_hLeftTop, 0, 0);
    DrawBitmap(hdcCache, m_hRightTop, cx - right.cx, 0);
    const int xl = left.cx - 1, xr = cx - right.cx;
    // The fill needs at least one free column between the last column of the left bitmap and the
    // first of the right one. This also keeps the divisor xr - xl - 1 at 1 or more.
    if (m_hLeftTop && m_hRightTop && xr - xl > 1) {
        for (int y = 0; y < left.cy; y++) {
            const COLORREF crL = GetPixel(hdcCache, xl, y), crR = GetPixel(hdcCache, xr, y);
            const int al[3] = {GetRValue(crL), GetGValue(crL), GetBValue(crL)};
            const int ar[3] = {GetRValue(crR), GetGValue(crR), GetBValue(crR)};
            for (int x = xl + 1; x < xr; x++) {
                // With xl 9 and xr 20, t runs from 0 at x 10 to 0.9 at x 19.
                const double t = double(x - xl - 1) / double(xr - xl - 1);
                int c[3];
                for (int k = 0; k < 3; k++)
                    c[k] = std::max(al[k], ar[k]) - int(t * std::abs(al[k] - ar[k]));
                SetPixelV(hdcCache, x, y, RGB(c[0], c[1], c[2]));
            }
        }
    }
    SelectObject(hdcCache, hOld);
    DeleteDC(hdcCache);
    s_Cache.cxPainted = cx;
    s_Cache.cyPainted = cy;
}

void EMenuBar::Paint(HDC hdc)
{
    const int cx = m_iWidth, cy = m_iHeight;
    // Must come before the copy below, because it creates the cache bitmap and fills it for the
    // current size.
    PaintBackground(hdc);
    {
        HDC hdcCache = CreateCompatibleDC(hdc);
        HGDIOBJ hOld = SelectObject(hdcCache, s_Cache.hBitmap);
        BitBlt(hdc, 0, 0, cx, cy, hdcCache, 0, 0, SRCCOPY);
        SelectObject(hdcCache, hOld);
        DeleteDC(hdcCache);
    }

    const int w = BitmapWidth(m_hMin);
    auto button = [&](HBITMAP hBitmap, int x) { DrawBitmap(hdc, hBitmap, x, (cy - BitmapSize(hBitmap).cy) / 2); };
    button(m_hMin, cx - 3 * w - 2);
    button(TopMaximised() ? m_hRestore : m_hMax, cx - 2 * w - 2);
    button(m_hClose, cx - w - 2);

    SetBkMode(hdc, TRANSPARENT);
    {
        CFontIn font(hdc, m_szFontName, m_nFontSize, 400);
        for (int i = 0; i < m_nShownItems; i++) {
            RECT rc = m_aItemRects.GetAt(i);
            if (i == m_nHotItem) {
                HBRUSH hBrush = CreateSolidBrush(m_crHotBackground);
                HPEN hPen = CreatePen(PS_SOLID, 1, m_crCtrlBorder);
                HGDIOBJ hOldBrush = SelectObject(hdc, hBrush);
                HGDIOBJ hOldPen = SelectObject(hdc, hPen);
                RoundRect(hdc, rc.left, rc.top, rc.right, rc.bottom, 5, 5);
                // Both old objects go back into the DC before the brush and pen are deleted, as
                // GDI requires.
                SelectObject(hdc, hOldPen);
                SelectObject(hdc, hOldBrush);
                DeleteObject(hPen);
                DeleteObject(hBrush);
            }
            SetTextColor(hdc, i == m_nHotItem ? m_crCtrlBorder : m_crMenuText);
            const std::string s = ItemCaption(m_aItems[size_t(i)]);
            DrawText(hdc, s.c_str(), int(s.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }

    if (!m_szCaption[0])
        return;
    // Bit 1 of the style selects weight 700 instead of 400, and bit 2 sets the font's last
    // argument.
    CFontIn font(hdc, m_szCaptionFontName, m_nCaptionFontSize, (m_nCaptionFontStyle & 1) ? 700 : 400,
                 (m_nCaptionFontStyle & 2) != 0);
    SIZE text {0, 0};
    const int n = int(std::strlen(m_szCaption));
    GetTextExtentPoint32(hdc, m_szCaption, n, &text);
    // The caption is centred between the last shown item and the right bitmap, and left out if it
    // does not fit. With free space from 200 to 600 and a text 100 wide, it starts at 200 + 300 /
    // 2 = 350.
    const int xFree = m_nShownItems > 0 ? m_aItemRects.GetAt(m_nShownItems - 1).right : FIRST_ITEM_X;
    const int xEnd = cx - BitmapWidth(m_hRightTop);
    if (xEnd - xFree < text.cx)
        return;
    SetTextColor(hdc, m_crCaptionText);
    CaptionTextOut(hdc, xFree + (xEnd - xFree - text.cx) / 2, (cy - text.cy) / 2, m_szCaption, n);
}
