/*
 * Implements a one-line edit control as a window class whose procedure keeps its state in a map by
 * window handle. WM_NCCREATE makes the entry and WM_NCDESTROY removes it; other messages without
 * an entry go to DefWindowProc. Handlers that change the text, margins or focus just invalidate
 * the window, and the next WM_PAINT draws the control from the stored state.
 */
#include "platform/win/PlainEdit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

struct EDITSTATE {
    std::string sText; // GBK
    HFONT hFont = nullptr; // not owned
    int iLeftMargin = 0;
    int iRightMargin = 0;
    // In bytes, so a GBK pair uses up two.
    size_t nLimit = 30000;
    bool bFocus = false;
};

std::map<HWND, EDITSTATE>& States()
{
    static std::map<HWND, EDITSTATE> s;
    return s;
}

// The length of the text without its last character (a GBK pair counts as one).
size_t WithoutLast(const std::string& s)
{
    // Pairs can only be told by walking from the start, since a trail byte may look like a lead
    // byte. For 41 B0 A1, last goes from 0 to 1, and the result 1 drops both bytes of the pair.
    size_t i = 0, last = 0;
    while (i < s.size()) {
        last = i;
        const auto c = static_cast<unsigned char>(s[i]);
        i += (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
    }
    return s.empty() ? 0 : last;
}

void Paint(HWND hWnd, EDITSTATE& e)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    RECT rc;
    GetClientRect(hWnd, &rc);
    const bool bEnabled = !(GetWindowLong(hWnd, GWL_STYLE) & WS_DISABLED);
    HBRUSH hBack = CreateSolidBrush(bEnabled ? RGB(255, 255, 255) : RGB(240, 240, 240));
    FillRect(hdc, &rc, hBack);
    DeleteObject(hBack);
    const HFONT hOld = e.hFont ? SelectObject(hdc, e.hFont) : nullptr;
    // A digit is measured instead of the text, so that an empty control still has a line height to
    // centre and a caret of full size.
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, "0", 1, &size);
    const int y = (rc.bottom - size.cy) / 2;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, bEnabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
    RECT rcText {rc.left + e.iLeftMargin, rc.top, rc.right - e.iRightMargin, rc.bottom};
    ExtTextOut(hdc, rcText.left, y, ETO_CLIPPED, &rcText, e.sText.data(), UINT(e.sText.size()), nullptr);
    if (e.bFocus) {
        SIZE text {0, 0};
        GetTextExtentPoint32(hdc, e.sText.data(), int(e.sText.size()), &text);
        // The caret stays inside the right margin: text ending at 120 with rcText.right at 100
        // puts it at 99.
        const int x = std::min<int>(rcText.left + text.cx, rcText.right - 1);
        HPEN hPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HPEN hOldPen = SelectObject(hdc, hPen);
        MoveToEx(hdc, x, y, nullptr);
        LineTo(hdc, x, y + size.cy);
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
    }
    if (hOld)
        SelectObject(hdc, hOld);
    EndPaint(hWnd, &ps);
}

LRESULT EditProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE) {
        States()[hWnd] = EDITSTATE();
        return TRUE;
    }
    auto it = States().find(hWnd);
    if (it == States().end())
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    // Map entries stay where they are while others are added, so e holds through calls such as
    // SetFocus that send messages back here.
    EDITSTATE& e = it->second;
    switch (uMsg) {
    case WM_NCDESTROY:
        States().erase(it);
        return 0;
    case WM_PAINT:
        Paint(hWnd, e);
        return 0;
    case WM_ERASEBKGND:
        // Says the background is dealt with; Paint fills it itself.
        return 1;
    case WM_SETTEXT: {
        const char* sz = reinterpret_cast<const char*>(lParam);
        e.sText = sz ? std::string(sz, strnlen(sz, e.nLimit)) : std::string();
        InvalidateRect(hWnd, nullptr, FALSE);
        return TRUE;
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(e.sText.size());
    case WM_GETTEXT: {
        char* p = reinterpret_cast<char*>(lParam);
        if (!p || wParam == 0)
            return 0;
        // One byte is kept for the terminator: 8 bytes of text and a buffer of 5 copy 4 and return
        // 4.
        const size_t n = std::min<size_t>(e.sText.size(), size_t(wParam) - 1);
        std::memcpy(p, e.sText.data(), n);
        p[n] = 0;
        return LRESULT(n);
    }
    case WM_SETFONT:
        e.hFont = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hWnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(e.hFont);
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            e.iLeftMargin = LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            e.iRightMargin = HIWORD(lParam);
        InvalidateRect(hWnd, nullptr, FALSE);
        return 0;
    case EM_GETMARGINS:
        return MAKELONG(e.iLeftMargin, e.iRightMargin);
    case EM_LIMITTEXT:
        // Zero restores the default. Text already longer than the new limit is kept.
        e.nLimit = wParam ? size_t(wParam) : 30000;
        return 0;
    case EM_GETLINECOUNT:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!(GetWindowLong(hWnd, GWL_STYLE) & WS_DISABLED))
            SetFocus(hWnd);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        e.bFocus = uMsg == WM_SETFOCUS;
        InvalidateRect(hWnd, nullptr, FALSE);
        return 0;
    case WM_CHAR: {
        const auto c = static_cast<unsigned char>(wParam);
        if (c == '\b') {
            e.sText.resize(WithoutLast(e.sText));
        } else if (c < 0x20) {
            return 0;
        } else if ((GetWindowLong(hWnd, GWL_STYLE) & ES_NUMBER) && !(c >= '0' && c <= '9')) {
            return 0;
        } else if (e.sText.size() < e.nLimit) {
            // A GBK character comes as two messages, each adding one byte.
            e.sText += char(c);
        }
        InvalidateRect(hWnd, nullptr, FALSE);
        return 0;
    }
    default:
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    }
}

} // namespace

ATOM EditClass()
{
    // Registered once: a second registration of the name would return 0.
    static const ATOM s_atom = RegisterWindowClass("Edit", &EditProc, CS_DBLCLKS);
    return s_atom;
}
