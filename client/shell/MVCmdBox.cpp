/*
 * Draws a pane's strip of command cells and turns clicks on them into messages for the page
 * window. RenderCells paints the whole strip into a memory bitmap, and WM_PAINT merely copies that
 * bitmap through Blit. A change of the hot cell, or of a glyph through ReplaceGlyph, therefore has
 * to go through Repaint to become visible. Clicks run from CellAt to PostCommand, which looks up
 * the cell's message with CommandOf.
 */
#include "client/shell/MVCmdBox.h"

#include "client/shell/PaneMessages.h"

#include <algorithm>
#include <iterator>

namespace {

// nPoints says how many entries of apt are used, at most 8; the rest are zero and are not drawn.
struct GLYPHLINE {
    int nPoints;
    POINT apt[8];
};

// Lines of each glyph: x from the cell's left edge, y from the strip's top; each line ends
// before its last point.
const std::vector<GLYPHLINE>& GlyphLines(int nCode)
{
    static const std::vector<GLYPHLINE> s_aGlyphs[] = {
        // 0 cross (close)
        {{2, {{4, 3}, {11, 10}}}, {2, {{5, 3}, {12, 10}}}, {2, {{4, 9}, {11, 2}}}, {2, {{5, 9}, {12, 2}}}},
        // 1 window (zoom)
        {{2, {{3, 2}, {13, 2}}}, {2, {{3, 3}, {13, 3}}}, {4, {{3, 4}, {3, 10}, {12, 10}, {12, 3}}}},
        // 2 two windows (restore)
        {{2, {{6, 2}, {13, 2}}},
         {2, {{6, 3}, {13, 3}}},
         {2, {{6, 4}, {6, 6}}},
         {2, {{12, 4}, {12, 8}}},
         {2, {{12, 7}, {8, 7}}},
         {2, {{3, 6}, {10, 6}}},
         {2, {{3, 7}, {10, 7}}},
         {4, {{3, 8}, {3, 11}, {9, 11}, {9, 7}}}},
        // 3 horizontal bar (split below)
        {{2, {{4, 6}, {14, 6}}}, {2, {{4, 7}, {14, 7}}}},
        // 4 vertical bar (split to the right)
        {{2, {{8, 2}, {8, 12}}}, {2, {{9, 2}, {9, 12}}}},
        // 5 arrow left
        {{8, {{2, 6}, {6, 2}, {6, 4}, {13, 4}, {13, 8}, {6, 8}, {6, 10}, {2, 6}}}},
        // 6 arrow right
        {{8, {{13, 6}, {9, 2}, {9, 4}, {2, 4}, {2, 8}, {9, 8}, {9, 10}, {13, 6}}}},
    };
    // A static empty list, because the function returns a reference. Unknown codes, such as the -1
    // given to cells without glyphs, show only their frame.
    static const std::vector<GLYPHLINE> s_aNone;
    if (nCode < 0 || nCode >= static_cast<int>(std::size(s_aGlyphs)))
        return s_aNone;
    return s_aGlyphs[nCode];
}

} // namespace

TMVCmdBox::TMVCmdBox(CCmdBoxPane* pPane, const int* pGlyphs, int nCount)
    : m_pPane(pPane)
    , m_nHot(-1)
    , m_nCount(std::max(nCount, 0))
    , m_bTracking(false)
    , m_hBitmap(nullptr)
    , m_crBack(RGB(0, 0, 0))
    , m_crNormal(RGB(127, 191, 255))
    , m_crHot(RGB(255, 150, 63))
{
    if (pGlyphs)
        m_anGlyphs.assign(pGlyphs, pGlyphs + m_nCount);
    else
        m_anGlyphs.assign(m_nCount, -1);
    HDC hdcScreen = ::GetDC(nullptr);
    // A strip without cells has width 0, so the bitmap is made at least one pixel wide.
    m_hBitmap = CreateCompatibleBitmap(hdcScreen, std::max(StripWidth(), 1), STRIP_HEIGHT);
    ::ReleaseDC(nullptr, hdcScreen);
    // Rendered before the window exists, so the first WM_PAINT already finds a finished picture.
    RenderCells();
    if (!m_pPane || !Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_pPane->PaneWindow()))
        return;
    RECT rc{};
    ::GetClientRect(m_pPane->PaneWindow(), &rc);
    // In a pane 400 pixels wide, three cells start at 400 - 51 - 3 = 346. The strip is 50 wide and
    // so ends at 396.
    SetPosition(rc.right - m_nCount * CELL_PITCH - 3, rc.top + 3);
}

TMVCmdBox::~TMVCmdBox()
{
    // The window goes first, because painting needs the bitmap.
    DestroyWindow();
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
}

void TMVCmdBox::SetPosition(int x, int y)
{
    if (m_hWnd)
        SetWindowPos(m_hWnd, HWND_TOP, x, y, StripWidth(), STRIP_HEIGHT, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void TMVCmdBox::Repaint()
{
    RenderCells();
    Refresh();
}

void TMVCmdBox::RenderCells()
{
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = CreateCompatibleDC(hdcScreen);
    ::ReleaseDC(nullptr, hdcScreen);
    HBITMAP hOld = SelectObject(hdc, m_hBitmap);
    const RECT rcAll{0, 0, StripWidth(), STRIP_HEIGHT};
    HBRUSH hBack = CreateSolidBrush(m_crBack);
    FillRect(hdc, &rcAll, hBack);
    DeleteObject(hBack);
    for (int i = 0; i < m_nCount; i++) {
        const COLORREF cr = i == m_nHot ? m_crHot : m_crNormal;
        HPEN hPen = CreatePen(PS_SOLID, 1, cr);
        HPEN hOldPen = SelectObject(hdc, hPen);
        DrawGlyph(hdc, i, m_anGlyphs[i]);
        // The old pen must be back in the DC before the new one can be deleted.
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
        HBRUSH hFrame = CreateSolidBrush(cr);
        // Cell 1 covers x 17 to 32, and pixel 33 stays in the background colour as the gap.
        const RECT rcCell{i * CELL_PITCH, 0, i * CELL_PITCH + CELL_WIDTH, STRIP_HEIGHT};
        FrameRect(hdc, &rcCell, hFrame);
        DeleteObject(hFrame);
    }
    // A bitmap can be selected into only one DC at a time, so it is released here for Blit to use.
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
}

void TMVCmdBox::DrawGlyph(HDC hdc, int nCell, int nCode)
{
    const int x0 = nCell * CELL_PITCH;
    for (const GLYPHLINE& line : GlyphLines(nCode)) {
        MoveToEx(hdc, x0 + line.apt[0].x, line.apt[0].y, nullptr);
        for (int i = 1; i < line.nPoints; i++)
            LineTo(hdc, x0 + line.apt[i].x, line.apt[i].y);
    }
}

void TMVCmdBox::Blit(HDC hdc)
{
    HDC hdcMem = CreateCompatibleDC(hdc);
    HBITMAP hOld = SelectObject(hdcMem, m_hBitmap);
    BitBlt(hdc, 0, 0, StripWidth(), STRIP_HEIGHT, hdcMem, 0, 0, SRCCOPY);
    SelectObject(hdcMem, hOld);
    DeleteDC(hdcMem);
}

UINT TMVCmdBox::CommandOf(int nCode)
{
    // The order must match the glyph codes in the header, since the code is the index.
    static const UINT s_auCommands[] = {UM_PANE_CLOSE,   UM_PANE_ZOOM,       UM_PANE_RESTORE,    UM_PANE_SPLIT_H,
                                        UM_PANE_SPLIT_V, UM_PANE_SHIFT_LEFT, UM_PANE_SHIFT_RIGHT};
    if (nCode < 0 || nCode >= static_cast<int>(std::size(s_auCommands)))
        return 0;
    return s_auCommands[nCode];
}

void TMVCmdBox::PostCommand(int nCell)
{
    if (!m_pPane || nCell < 0 || nCell >= m_nCount)
        return;
    // A code without a message posts message 0, which nobody acts on.
    PostMessage(m_pPane->PageWindow(), CommandOf(m_anGlyphs[nCell]), 0, m_pPane->PaneParam());
}

void TMVCmdBox::ReplaceGlyph(int nFrom, int nTo)
{
    bool bChanged = false;
    for (int& nCode : m_anGlyphs)
        if (nCode == nFrom) {
            nCode = nTo;
            bChanged = true;
        }
    if (bChanged)
        Repaint();
}

int TMVCmdBox::CellAt(LPARAM lParam) const
{
    // The cast keeps the sign of x. The gap pixel belongs to the cell on its left: 16 / 17 is 0,
    // and 35 / 17 is 2.
    return static_cast<short>(LOWORD(lParam)) / CELL_PITCH;
}

LRESULT TMVCmdBox::WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hWnd, &ps);
        if (hdc)
            Blit(hdc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // A leave request is good for one notice, so WM_MOUSELEAVE clears the flag and the next
        // move asks again.
        if (!m_bTracking) {
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            TrackMouseEvent(&tme);
            m_bTracking = true;
        }
        const int nCell = CellAt(lParam);
        // Moves within one cell skip the redraw of the whole strip.
        if (nCell != m_nHot) {
            m_nHot = nCell;
            Repaint();
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The pane becomes active before the command is posted, so the page handles the command
        // with this pane as its active one. The second press of a double click counts as another
        // click.
        if (m_pPane)
            m_pPane->MakeActive();
        PostCommand(CellAt(lParam));
        break;
    case WM_MOUSELEAVE:
        m_bTracking = false;
        m_nHot = -1;
        Repaint();
        break;
    default:
        break;
    }
    return DefWindowProc(uMsg, wParam, lParam);
}
