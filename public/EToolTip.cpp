/*
 * Draws a small framed text box in a child window, with one line or several separated by "\r\n".
 * Show calls MeasureText, which stores the text, the line mode and the line height besides
 * returning the size, and Paint later draws from that stored state. MeasureText is therefore no
 * mere query: it changes what the next paint shows. The box hides itself when the pointer moves
 * onto it.
 */
#include "include/EToolTip.h"

#include "platform/core/GbkCodec.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

const COLORREF kTipBackground = 0xE7FFFF;
const COLORREF kTipFrame = 0x000000;
const int kTextMargin = 3;
const int kBoxPadding = 5;
const char kLineBreak[] = "\r\n";

// The length of szText cut to at most uMax bytes without splitting a double-byte character.
size_t CutLength(const char* szText, size_t uMax)
{
    size_t i = 0;
    while (szText[i]) {
        // A lead byte right before the terminator counts as one byte, so the scan cannot step over
        // the end.
        const size_t n = IsGbkLead(static_cast<unsigned char>(szText[i])) && szText[i + 1] ? 2 : 1;
        // With uMax 3 and two double-byte characters the result is 2, as the second would end at
        // 4.
        if (i + n > uMax)
            break;
        i += n;
    }
    return i;
}

// Calls fn(line) for every line ended by "\r\n", then for the rest when it is not empty.
template <class FN>
void ForEachLine(const char* szText, FN fn)
{
    // "a\r\n\r\nb" gives "a", an empty line and "b"; "a\r\n" gives just "a". The views are not
    // null-terminated, so fn must use their size.
    std::string_view sRest(szText);
    for (size_t uBreak; (uBreak = sRest.find(kLineBreak)) != std::string_view::npos;) {
        fn(sRest.substr(0, uBreak));
        sRest.remove_prefix(uBreak + 2);
    }
    if (!sRest.empty())
        fn(sRest);
}

} // namespace

EToolTip::EToolTip(HWND hParent)
    : m_bMultiLine(0)
    , m_iLineHeight(0)
    , m_szText{}
{
    m_hFont = CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, GBK("宋体"));
    // Without WS_VISIBLE and with no size, the window stays unseen until Show.
    Create(0, WS_CHILD, 0, 0, 0, 0, hParent);
}

EToolTip::~EToolTip()
{
    DeleteObject(m_hFont);
}

SIZE EToolTip::MeasureText(const char* szText)
{
    SIZE size{0, 0};
    if (!szText || !*szText)
        return size;
    // Cut first, so that the box fits the text that is drawn. The source may be m_szText.
    const size_t uLength = CutLength(szText, sizeof(m_szText) - 1);
    memmove(m_szText, szText, uLength);
    m_szText[uLength] = '\0';
    m_bMultiLine = strstr(m_szText, kLineBreak) != nullptr;

    HDC hdc = GetDC();
    const HFONT hOldFont = SelectObject(hdc, m_hFont);
    if (!m_bMultiLine) {
        GetTextExtentPoint32(hdc, m_szText, static_cast<int>(uLength), &size);
        m_iLineHeight = size.cy;
    } else {
        ForEachLine(m_szText, [&](std::string_view sLine) {
            // A space stands in for an empty line, so that the blank line has a height to add.
            if (sLine.empty())
                sLine = " ";
            SIZE line{0, 0};
            GetTextExtentPoint32(hdc, sLine.data(), static_cast<int>(sLine.size()), &line);
            size.cx = std::max(size.cx, line.cx);
            size.cy += line.cy;
            // One font serves all lines, so the height of the last one is the step Paint uses
            // between them.
            m_iLineHeight = line.cy;
        });
    }
    SelectObject(hdc, hOldFont);
    ReleaseDC(hdc);
    // Text of 60 by 12 gives a box of 65 by 17: Paint starts it 3 in from the left and top, which
    // leaves 2 on the far sides.
    size.cx += kBoxPadding;
    size.cy += kBoxPadding;
    return size;
}

void EToolTip::Show(POINT pt, const char* szText, HWND hParent)
{
    if (!szText || !*szText) {
        Hide();
        return;
    }
    if (hParent && hParent != GetParent(m_hWnd))
        SetParent(m_hWnd, hParent);
    const SIZE size = MeasureText(szText);
    // Without this, a new text of the same size at the same place would leave the old one on the
    // screen.
    InvalidateRect(m_hWnd, nullptr, TRUE);
    SetWindowPos(m_hWnd, HWND_TOP, pt.x, pt.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void EToolTip::Hide()
{
    ShowWindow(m_hWnd, SW_HIDE);
}

void EToolTip::Paint()
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    SetBkMode(hdc, TRANSPARENT);
    // The size is the one EWndProc noted at the last WM_SIZE.
    const RECT rc{0, 0, m_iWidth, m_iHeight};
    HBRUSH hBack = CreateSolidBrush(kTipBackground);
    HBRUSH hFrame = CreateSolidBrush(kTipFrame);
    FillRect(hdc, &rc, hBack);
    FrameRect(hdc, &rc, hFrame);
    DeleteObject(hBack);
    DeleteObject(hFrame);
    const HFONT hOldFont = SelectObject(hdc, m_hFont);
    if (!m_bMultiLine) {
        TextOut(hdc, kTextMargin, kTextMargin, m_szText, static_cast<int>(strlen(m_szText)));
    } else {
        int y = kTextMargin;
        ForEachLine(m_szText, [&](std::string_view sLine) {
            TextOut(hdc, kTextMargin, y, sLine.data(), static_cast<int>(sLine.size()));
            y += m_iLineHeight;
        });
    }
    SelectObject(hdc, hOldFont);
    EndPaint(m_hWnd, &ps);
}

LRESULT EToolTip::WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    // wParam is the window that has just lost the focus, and it gets it back.
    case WM_SETFOCUS:
        // The tip never keeps the focus.
        SetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_MOUSEMOVE:
        Hide(); // the pointer has entered the tip
        return DefWindowProc(uMsg, wParam, lParam);
    default:
        return DefWindowProc(uMsg, wParam, lParam);
    }
}
