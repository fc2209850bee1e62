/*
 * Ties window handles to C++ objects, so that the messages of one window class reach the WndProc
 * of the object behind each handle. Create leaves its object in m_spWndCreating; on WM_CREATE the
 * window procedure takes it from there into g_mapWnd, where FromHandle finds it until
 * WM_NCDESTROY.
 */
#include "include/EWnd.h"

#include "include/EMap.h"
#include "platform/core/PlatAssert.h"

#include <cstring>

EWnd* EWnd::m_spWndCreating = nullptr;

namespace {

ATOM g_atomEWnd = 0;
EMap<void*, EWnd*> g_mapWnd(10);

LRESULT EWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CREATE) {
        E_ASSERT(EWnd::m_spWndCreating != 0, "public/EWnd");
        E_ASSERT(EWnd::FromHandle( hWnd ) == 0, "public/EWnd");
        EWnd::m_spWndCreating->m_hWnd = hWnd;
        g_mapWnd[hWnd] = EWnd::m_spWndCreating;
        // Cleared before the object sees WM_CREATE, whose handler may create further windows;
        // Create insists on a null pointer here.
        EWnd::m_spWndCreating = nullptr;
    }
    EWnd* pWnd = EWnd::FromHandle(hWnd);
    // Messages before WM_CREATE (non-client creation, size queries) have no object yet.
    if (!pWnd)
        return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
    // Stored before the dispatch, so a WM_SIZE handler already reads the new size.
    if (uMsg == WM_SIZE) {
        pWnd->m_iWidth = LOWORD(lParam);
        pWnd->m_iHeight = HIWORD(lParam);
    }
    const LRESULT lResult = pWnd->WndProc(uMsg, wParam, lParam);
    // The last message of a window. The object handles it first and is unbound afterwards; the
    // deletion comes last because nothing may touch pWnd after it.
    if (uMsg == WM_NCDESTROY) {
        g_mapWnd.RemoveKey(hWnd);
        pWnd->m_hWnd = nullptr;
        if (pWnd->m_bAutoDelete)
            delete pWnd;
    }
    return lResult;
}

} // namespace

EWnd::EWnd()
    : m_hWnd(nullptr)
    , m_bAutoDelete(FALSE)
    , m_iWidth(0)
    , m_iHeight(0)
{
    if (!g_atomEWnd) {
        g_atomEWnd = RegisterWindowClass("EWnd", EWndProc, CS_DBLCLKS);
        g_mapWnd.SetHashSize(131, true);
    }
}

EWnd::~EWnd()
{
    // Already being deleted: the unbinding must not delete it a second time.
    m_bAutoDelete = FALSE;
    // The derived parts are gone by now, so messages sent during the destruction reach
    // EWnd::WndProc.
    DestroyWindow();
}

LRESULT EWnd::WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(uMsg, wParam, lParam);
}

BOOL EWnd::Create(DWORD dwExStyle, DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hParent)
{
    E_ASSERT(EWnd::m_spWndCreating == 0, "public/EWnd");
    EWnd::m_spWndCreating = this;
    ::CreateWindowEx(dwExStyle, g_atomEWnd, dwStyle, x, y, nWidth, nHeight, hParent);
    // WM_CREATE sets m_hWnd and WM_NCDESTROY clears it, so a window destroyed during its own
    // creation counts as failed too.
    if (!m_hWnd) {
        EWnd::m_spWndCreating = nullptr;
        return FALSE;
    }
    E_ASSERT(EWnd::m_spWndCreating == 0, "public/EWnd");
    E_ASSERT(EWnd::FromHandle( m_hWnd ) != 0, "public/EWnd");
    return TRUE;
}

EWnd* EWnd::FromHandle(HWND hWnd)
{
    EWnd* pWnd = nullptr;
    g_mapWnd.Lookup(hWnd, pWnd);
    return pWnd;
}

LRESULT EWnd::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProc(m_hWnd, uMsg, wParam, lParam);
}

HDC EWnd::GetDC()
{
    return ::GetDC(m_hWnd);
}

void EWnd::ReleaseDC(HDC hdc)
{
    ::ReleaseDC(m_hWnd, hdc);
}

SIZE EWnd::GetTextExtent(const char* szText, HDC hdc, HFONT hFont)
{
    SIZE size{0, 0};
    // Only a device context borrowed here is released here; the caller's own stays with the
    // caller.
    const bool bOwnDC = !hdc;
    if (bOwnDC)
        hdc = GetDC();
    const HFONT hOldFont = hFont ? SelectObject(hdc, hFont) : nullptr;
    GetTextExtentPoint32(hdc, szText, szText ? static_cast<int>(strlen(szText)) : 0, &size);
    if (hOldFont)
        SelectObject(hdc, hOldFont);
    if (bOwnDC)
        ReleaseDC(hdc);
    return size;
}

void EWnd::Redraw()
{
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void EWnd::Refresh()
{
    Redraw();
}

void EWnd::DestroyWindow()
{
    ::DestroyWindow(m_hWnd);
}
