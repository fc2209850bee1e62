/*
 * Runs a strip of six order slots, painting the buttons and spin boxes itself and leaving the lots
 * boxes to child edit windows. WndProc passes mouse positions to HitTest, whose item number is
 * shared by hovering, pressing and painting. A move makes an item hot and repaints it; a press
 * acts only on that hot item, either stepping the number in the box or reading it with Lots and
 * posting the order notice. The horizontal places are fixed in the constructor, while Layout sets
 * the vertical ones at each WM_SIZE.
 */
#include "client/shell/QuickDeal.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/gdi/Gdi.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "platform/win/PlainEdit.h"

#include <QPainter>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The slots repeat every 117 pixels in all three tables: a button of 49, a box of 40 and a spin
// box of 12 that starts on the box's right edge. Slot 1 thus has its button at 117, its box at 167
// and its spin box at 207. Tops and bottoms hold only until the first Layout.
const RECT kButtons[6] = {{0, 0, 49, 20},     {117, 0, 166, 20}, {234, 0, 283, 20},
                          {351, 0, 400, 20},  {468, 0, 517, 20}, {585, 0, 634, 20}};
const RECT kLots[6] = {{50, 0, 90, 20},    {167, 0, 207, 20}, {284, 0, 324, 20},
                       {401, 0, 441, 20},  {518, 0, 558, 20}, {635, 0, 675, 20}};
const RECT kSpins[6] = {{90, 0, 102, 20},   {207, 0, 219, 20}, {324, 0, 336, 20},
                        {441, 0, 453, 20},  {558, 0, 570, 20}, {675, 0, 687, 20}};

bool Inside(const RECT& rc, int x, int y)
{
    // The right and bottom edges are outside, so neighbours that share an edge never both claim a
    // point.
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// A box's text as a whole number: digits only, else 0; kept below 2^31.
long BoxNumber(const std::string& s, bool* pbValid)
{
    *pbValid = !s.empty();
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            *pbValid = false;
            return 0;
        }
        // Digits stop counting once n has reached 100000000: 99999999 can still grow to 999999999,
        // which fits a 32-bit long, and then n stays. A longer entry remains far above MAX_LOTS,
        // so Lots turns it down.
        if (n < 100000000)
            n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

EQuickDeal::EQuickDeal(UINT uNotifyMsg, const TImageList* pImages, int nImageWidth, int nImageHeight)
    : m_uNotifyMsg(uNotifyMsg)
    , m_pImages(pImages)
    , m_nImageWidth(nImageWidth)
    , m_nImageHeight(nImageHeight)
    , m_bTracking(0)
    , m_nHotItem(-1)
    , m_hEdits {}
{
    m_bAutoDelete = FALSE;
    const char* f = ".\\skin\\default\\skin.ini";
    m_crCtrlBorder = COLORREF(GetPrivateProfileInt("Color", "CtrlBorder", 0, f));
    m_crHotBackground = COLORREF(GetPrivateProfileInt("Color", "HotBackground", 13041111, f));
    m_crBackground = COLORREF(GetPrivateProfileInt("Color", "Background", 15652557, f));
    m_crBorder = COLORREF(GetPrivateProfileInt("Color", "Border", 11899007, f));
    m_crButtonFace = COLORREF(GetPrivateProfileInt("Color", "ButtonFace", 16181990, f));
    std::memcpy(m_rcButtons, kButtons, sizeof m_rcButtons);
    std::memcpy(m_rcLots, kLots, sizeof m_rcLots);
    std::memcpy(m_rcSpins, kSpins, sizeof m_rcSpins);
    m_hFont = CreateFont(15, 0, 0, 0, 400, FALSE, FALSE, FALSE, 1, 0, 0, 0, 32, "Tahoma");
}

EQuickDeal::~EQuickDeal()
{
    // The window goes before the font, because OnCreate gave m_hFont to the edit boxes and they
    // must not outlive it.
    DestroyWindow();
    if (m_hFont)
        DeleteObject(m_hFont);
}

LRESULT EQuickDeal::WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    const int x = short(LOWORD(lParam));
    const int y = short(HIWORD(lParam));
    switch (uMsg) {
    case WM_CREATE:
        OnCreate();
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SIZE:
        Layout(HIWORD(lParam));
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hWnd, &ps);
        OnPaint(hdc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    // OnPaint fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        OnMouseMove(x, y);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnLButtonDown(x, y, uMsg == WM_LBUTTONDBLCLK);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(x, y);
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    default:
        break;
    }
    return DefWindowProc(uMsg, wParam, lParam);
}

void EQuickDeal::OnCreate()
{
    for (int i = 0; i < 6; i++) {
        const RECT& rc = m_rcLots[i];
        m_hEdits[i] = CreateWindowEx(0, EditClass(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER, rc.left + 1,
                                     rc.top + 1, rc.right - rc.left - 2, rc.bottom - rc.top - 2, m_hWnd);
        // A box that could not be created stays null: Layout passes over it and Lots answers -1
        // for its slot.
        if (!m_hEdits[i])
            continue;
        SendMessage(m_hEdits[i], WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
        SendMessage(m_hEdits[i], EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(1, 1));
    }
}

void EQuickDeal::OnDestroy()
{
    for (HWND& h : m_hEdits) {
        if (h)
            ::DestroyWindow(h);
        h = nullptr;
    }
}

// Stretches the three rectangles of a slot to one pixel from the top and bottom. The edit sits one
// pixel further in, so that the frame OnPaint draws round the lots box stays visible: at height 22
// the frame covers 1 to 21 and the edit 2 to 20.
void EQuickDeal::Layout(int iHeight)
{
    for (int i = 0; i < 6; i++) {
        for (RECT* p : {&m_rcButtons[i], &m_rcLots[i], &m_rcSpins[i]}) {
            p->top = 1;
            p->bottom = iHeight - 1;
        }
        if (m_hEdits[i])
            SetWindowPos(m_hEdits[i], nullptr, m_rcLots[i].left + 1, 2, m_rcLots[i].right - m_rcLots[i].left - 2,
                         iHeight - 4, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

int EQuickDeal::HitTest(int x, int y) const
{
    for (int i = 0; i < 6; i++) {
        if (Inside(m_rcButtons[i], x, y))
            return 3 * i;
        // The middle line itself counts as the upper half. With top 1 and bottom 21 the middle is
        // 11, so y = 11 gives 3 x slot + 1 and y = 12 gives 3 x slot + 2; OnPaint splits its
        // highlight at the same middle.
        if (Inside(m_rcSpins[i], x, y))
            return y > ((m_rcSpins[i].top + m_rcSpins[i].bottom) >> 1) ? 3 * i + 2 : 3 * i + 1;
    }
    return -1;
}

int EQuickDeal::Lots(int iSlot) const
{
    if (iSlot < 0 || iSlot >= 6 || !m_hEdits[iSlot])
        return -1;
    const std::string s = GetWindowText(m_hEdits[iSlot]);
    if (s.empty())
        return 0;
    bool bValid;
    const long n = BoxNumber(s, &bValid);
    return bValid && n <= MAX_LOTS ? int(n) : -1;
}

void EQuickDeal::InvalidateItem(int iItem)
{
    if (iItem < 0 || iItem >= 18)
        return;
    const RECT& rc = iItem % 3 == 0 ? m_rcButtons[iItem / 3] : m_rcSpins[iItem / 3];
    InvalidateRect(m_hWnd, &rc, FALSE);
}

void EQuickDeal::OnMouseMove(int x, int y)
{
    if (!m_bTracking) {
        // A leave request serves for one WM_MOUSELEAVE only. m_bTracking avoids asking again at
        // every move, and OnMouseLeave clears it so that the next entry asks anew.
        TRACKMOUSEEVENT t {sizeof t, TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&t);
        m_bTracking = 1;
    }
    const int iHit = HitTest(x, y);
    if (iHit == m_nHotItem)
        return;
    // Both the item left and the item entered need repainting. m_nHotItem must change before
    // UpdateWindow, which paints at once and takes the highlight from it.
    InvalidateItem(m_nHotItem);
    InvalidateItem(iHit);
    m_nHotItem = iHit;
    UpdateWindow(m_hWnd);
}

void EQuickDeal::OnMouseLeave()
{
    if (m_bTracking)
        m_bTracking = 0;
    if (m_nHotItem != -1) {
        InvalidateItem(m_nHotItem);
        m_nHotItem = -1;
        UpdateWindow(m_hWnd);
    }
}

void EQuickDeal::OnLButtonDown(int x, int y, bool bDouble)
{
    // Only the hot item under the press itself: a press the last move did not see does nothing.
    const int iHit = HitTest(x, y);
    m_nPressed = -1;
    // The test for a negative hit is needed as well: off the items both values are -1 and would
    // compare equal.
    if (iHit < 0 || iHit != m_nHotItem)
        return;
    const int iSlot = iHit / 3;
    if (iHit % 3 == 0) {
        // A double click is the second press of one click on the button: no second order.
        if (bDouble)
            return;
        m_nPressed = iHit;
        const int iLots = Lots(iSlot);
        if (iLots < 0) {
            MessageBox(GetParent(GetParent(m_hWnd)), GBK("手数应为1到10000之间的整数，未下单。  "), GBK("提示"),
                       MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return;
        }
        PostMessage(GetParent(GetParent(m_hWnd)), m_uNotifyMsg, WPARAM(iSlot), LPARAM(iLots));
        return;
    }
    bool bValid;
    const std::string s = m_hEdits[iSlot] ? GetWindowText(m_hEdits[iSlot]) : std::string();
    // Text that is no number counts as 0 here, so the upper half turns it into 1 and the lower
    // half into 0. A double click steps once more, as only the order buttons ignore it.
    long n = BoxNumber(s, &bValid);
    if (iHit % 3 == 1) {
        if (n < MAX_LOTS)
            n++;
    } else if (n > 0) {
        n--;
    }
    char sz[16];
    std::snprintf(sz, sizeof sz, "%i", int(n));
    if (m_hEdits[iSlot])
        SendMessage(m_hEdits[iSlot], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(sz));
}

void EQuickDeal::OnLButtonUp(int, int)
{
    m_nPressed = -1;
}

void EQuickDeal::OnPaint(HDC hdc)
{
    const int w = m_iWidth, h = m_iHeight;
    HBRUSH hBack = CreateSolidBrush(m_crBackground);
    HBRUSH hBorder = CreateSolidBrush(m_crBorder);
    HBRUSH hHot = CreateSolidBrush(m_crHotBackground);
    HBRUSH hFace = CreateSolidBrush(m_crButtonFace);
    HPEN hBorderPen = CreatePen(PS_SOLID, 1, m_crBorder);
    HPEN hCtrlPen = CreatePen(PS_SOLID, 1, m_crCtrlBorder);

    // The rectangle reaches one pixel beyond the window at top and bottom, so the horizontal lines
    // of its frame fall outside and only the left and right borders show.
    RECT rcAll {0, -1, w, h + 1};
    FillRect(hdc, &rcAll, hBack);
    FrameRect(hdc, &rcAll, hBorder);
    for (const RECT& rc : m_rcLots)
        FrameRect(hdc, &rc, hBorder);

    HPEN hOldPen = SelectObject(hdc, hBorderPen);
    for (const RECT& rc : m_rcSpins) {
        const int mid = (rc.top + rc.bottom) >> 1;
        MoveToEx(hdc, rc.left, rc.top, nullptr);
        LineTo(hdc, rc.right - 1, rc.top);
        LineTo(hdc, rc.right - 1, rc.bottom - 1);
        // LineTo leaves out its end point, hence the target one pixel past the corner. The left
        // side is not drawn, because the frame of the lots box already stands there.
        LineTo(hdc, rc.left - 1, rc.bottom - 1);
        MoveToEx(hdc, rc.left, mid, nullptr);
        LineTo(hdc, rc.right, mid);
    }

    for (int i = 0; i < 6; i++) {
        const RECT& b = m_rcButtons[i];
        const bool bHot = m_nHotItem == 3 * i;
        SelectObject(hdc, bHot ? hCtrlPen : hBorderPen);
        HBRUSH hOldBrush = SelectObject(hdc, bHot ? hHot : hFace);
        RoundRect(hdc, b.left, b.top, b.right, b.bottom, 5, 5);
        SelectObject(hdc, hOldBrush);

        const RECT& s = m_rcSpins[i];
        const int mid = (s.top + s.bottom) >> 1;
        if (m_nHotItem == 3 * i + 1) {
            RECT rc {s.left, s.top + 1, s.right, mid};
            FillRect(hdc, &rc, hHot);
        } else if (m_nHotItem == 3 * i + 2) {
            RECT rc {s.left, mid + 1, s.right, s.bottom - 1};
            FillRect(hdc, &rc, hHot);
        }

        if (m_pImages && i < m_pImages->Count())
            DrawImage(hdc, (b.left + b.right - m_nImageWidth) >> 1, (b.top + b.bottom - m_nImageHeight) >> 1,
                      m_pImages->GetImage(i));

        const int c = (s.left + s.right) >> 1;
        // The arrow tips lie a quarter of the height from each end. For a spin box from 1 to 21
        // they are at y = 6 and y = 16, each with a row of three pixels on the side towards the
        // middle, so one points up and the other down.
        const int y1 = s.top + ((s.bottom - s.top) >> 2);
        const int y2 = s.bottom - ((s.bottom - s.top) >> 2);
        for (const POINT& p : {POINT {c, y1}, POINT {c - 1, y1 + 1}, POINT {c, y1 + 1}, POINT {c + 1, y1 + 1},
                               POINT {c, y2}, POINT {c - 1, y2 - 1}, POINT {c, y2 - 1}, POINT {c + 1, y2 - 1}})
            SetPixel(hdc, p.x, p.y, m_crCtrlBorder);
    }
    // The pens and brushes must be out of the device context before they are deleted below.
    SelectObject(hdc, hOldPen);

    // The confirm mark, always ticked.
    const int x0 = m_rcSpins[5].right;
    const int y0 = (h - 13) >> 1;
    // This box is only painted: HitTest does not know it, so a press on it does nothing.
    RECT rcBox {x0 + 15, y0, x0 + 28, y0 + 13};
    FillRect(hdc, &rcBox, hBack);
    FrameRect(hdc, &rcBox, hBorder);
    static const POINT kTick[] = {{24, 3}, {23, 4}, {24, 4}, {18, 5}, {22, 5}, {23, 5}, {24, 5}, {18, 6},
                                  {19, 6}, {21, 6}, {22, 6}, {23, 6}, {18, 7}, {19, 7}, {20, 7}, {21, 7},
                                  {22, 7}, {19, 8}, {20, 8}, {21, 8}, {20, 9}};
    for (const POINT& p : kTick)
        SetPixel(hdc, x0 + p.x, y0 + p.y, m_crBorder);

    const std::string sConfirm = GBK("委托需确认");
    HFONT hOldFont = SelectObject(hdc, m_hFont);
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, sConfirm.data(), int(sConfirm.size()), &size);
    SetTextColor(hdc, m_crBorder);
    SetBkMode(hdc, TRANSPARENT);
    TextOut(hdc, x0 + 32, (h - size.cy) >> 1, sConfirm.data(), int(sConfirm.size()));
    SelectObject(hdc, hOldFont);

    for (HGDIOBJ o : {HGDIOBJ(hBack), HGDIOBJ(hBorder), HGDIOBJ(hHot), HGDIOBJ(hFace), HGDIOBJ(hBorderPen),
                      HGDIOBJ(hCtrlPen)})
        DeleteObject(o);
}

TImageList* MakeQuickDealPictures(TComponent* pOwner)
{
    auto* pList = new TImageList(pOwner);
    pList->SetWidth(38);
    pList->SetHeight(13);
    static const char* const kNames[6] = {"买开", "卖开", "买平今", "卖平今", "买平", "卖平"};
    // The six captions are drawn side by side on one strip of 228 x 13 and added in a single call;
    // the list's width of 38 marks where one picture ends. Even slots are the buying ones and get
    // red, odd ones sell and get green.
    QImage strip(38 * 6, 13, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(12);
    p.setFont(font);
    for (int i = 0; i < 6; i++) {
        p.setPen(i % 2 == 0 ? QColor(200, 0, 0) : QColor(0, 128, 0));
        p.drawText(QRect(38 * i, 0, 38, 13), Qt::AlignCenter, QString::fromUtf8(kNames[i]));
    }
    p.end();
    pList->Add(strip);
    return pList;
}
