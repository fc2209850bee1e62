/*
 * Implements Win32-style windows over Qt widgets: classes, creation and destruction, placing,
 * painting, focus and pointer tracking. A plain window is a PLAINWND record in g_mapPlain, with a
 * TPlainWindow widget and a back buffer unless it is windowless. Qt events on the widget become
 * messages to the window procedure, which draws into the buffer, and paintEvent copies the buffer
 * to the screen. Handles of other kinds are served through the window placer, a lent CWindowBuffer
 * or their own Qt widget. A procedure may destroy windows while it handles a message, which is why
 * records are looked up again after many sends.
 */
#include "platform/win/PlainWnd.h"

#include "platform/core/GbkCodec.h"
#include "platform/win/VirtualKey.h"
#include "platform/win/WndWidget.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

struct WNDCLASSREC {
    std::string sName;
    WNDPROC pfnProc;
    UINT uClassStyle;
};

// An atom is this base plus the class's index in g_aClasses. Classes are not removed, so an atom
// keeps its meaning for the whole run.
const ATOM kFirstAtom = 0xC000;
std::vector<WNDCLASSREC> g_aClasses;

class TPlainWindow;

// The state of one plain window. The position is relative to the parent's widget, or to the screen
// for a top-level window; cx and cy are the client size, which GetClientRect answers from here and
// not from the widget.
struct PLAINWND {
    HWND hWnd = nullptr;
    UINT uClassStyle = 0;
    DWORD dwStyle = 0;
    HWND hParent = nullptr;
    std::vector<HWND> aChildren; // in creation order
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    bool bVisible = false;
    // Set for a whole tree before its first WM_DESTROY, so that a handler calling DestroyWindow on
    // one of its windows again gets FALSE.
    bool bDestroying = false;
    TPlainWindow* pWidget = nullptr;    // null for a windowless window
    std::unique_ptr<CSurface> pSurface; // the back buffer, with the widget
    QRegion rgnUpdate;                  // invalid part of the client area
    bool bErase = false;
    bool bFrameInvalid = false; // WM_NCPAINT to come
};

// The widget keeps a raw pointer to its record, so records live on the heap and stay put when
// their owner is moved into the map.
std::unordered_map<HWND, std::unique_ptr<PLAINWND>> g_mapPlain;
std::unordered_map<HWND, CWindowBuffer*> g_mapBuffers; // lent by windows of other kinds
struct STYLEWORDS {
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
};
// The extended style of a plain window is kept here too, since PLAINWND has a field for the
// ordinary style only.
std::unordered_map<HWND, STYLEWORDS> g_mapStyles; // of windows of other kinds
// Asked before the Qt widget for the place and showing of windows that are not plain; null when
// there is none.
CWindowPlacer* g_pPlacer = nullptr;
// Windows waiting for one WM_MOUSELEAVE; the notice uses the entry up.
std::unordered_set<HWND> g_setTrackLeave;
// One armed hover per window: where the pointer rested and the arming's number, so that a
// timer of an earlier arming does nothing.
struct HoverWatch {
    POINT pt;
    uint64_t uSerial;
    DWORD uTime;
};
std::unordered_map<HWND, HoverWatch> g_mapHover;
uint64_t g_uHoverSerial = 0;
// The window that had the focus at the last focusChanged signal. It lags behind during Qt's focus
// events, which is what lets WM_SETFOCUS name the previous owner.
HWND g_hFocusOwner = nullptr;
int g_iEventDepth = 0; // plain-window event handlers running

PLAINWND* Plain(HWND hWnd)
{
    auto it = g_mapPlain.find(hWnd);
    return it == g_mapPlain.end() ? nullptr : it->second.get();
}

CWindowBuffer* BufferOf(HWND hWnd)
{
    auto it = g_mapBuffers.find(hWnd);
    return it == g_mapBuffers.end() ? nullptr : it->second;
}

QRect ClientRectOf(HWND hWnd)
{
    // Stays zero when GetClientRect fails, so an unknown handle gives an empty rectangle.
    RECT rc{};
    GetClientRect(hWnd, &rc);
    return QRect(0, 0, rc.right, rc.bottom);
}

QRect QRectOf(const RECT& rc)
{
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

RECT RectOf(const QRect& rc)
{
    // QRect's right and bottom are the last pixel inside, RECT's the first one outside: QRect(10,
    // 20, 30, 40) has right() 39 and bottom() 59 and becomes {10, 20, 40, 60}.
    return rc.isEmpty() ? RECT{0, 0, 0, 0} : RECT{rc.left(), rc.top(), rc.right() + 1, rc.bottom() + 1};
}

const WNDCLASSREC* ClassOf(ATOM atom)
{
    if (atom < kFirstAtom || atom - kFirstAtom >= static_cast<int>(g_aClasses.size()))
        return nullptr;
    return &g_aClasses[atom - kFirstAtom];
}

QRect ClientOf(const PLAINWND* pWnd)
{
    return QRect(0, 0, pWnd->cx, pWnd->cy);
}

void InvalidateAll(PLAINWND* pWnd)
{
    pWnd->rgnUpdate = ClientOf(pWnd);
    pWnd->bErase = true;
}

// The widget of a plain window: turns Qt events into window messages and shows the back
// buffer. m_pWnd is null once the handle is gone.
class TPlainWindow : public QWidget {
public:
    TPlainWindow(PLAINWND* pWnd, QWidget* pParent, Qt::WindowFlags flags)
        : QWidget(pParent, flags)
        , m_pWnd(pWnd)
    {
        // paintEvent covers the exposed region from the back buffer, so Qt need not fill the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is held, and WM_MOUSEMOVE and
        // WM_SETCURSOR would be missed.
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus); // the window takes the focus only through SetFocus
    }

    ~TPlainWindow() override
    {
        // Deleted with a parent widget: the window goes with it.
        if (m_pWnd) {
            // Cleared first, so that DestroyTree does not hide and delete a widget whose
            // destructor is already running.
            m_pWnd->pWidget = nullptr;
            SetWindowWidget(m_pWnd->hWnd, nullptr);
            DestroyWindow(m_pWnd->hWnd);
        }
    }

    PLAINWND* m_pWnd;
    // While set, EndPaint and ReleaseDC do not call update(): paintEvent is about to copy the
    // buffer itself, and a request from there would bring on another paint.
    bool m_bInPaint = false;

protected:
    bool event(QEvent* e) override
    {
        // Counted so that DestroyTree knows a handler may still be running on a widget it wants to
        // delete.
        g_iEventDepth++;
        const bool bResult = QWidget::event(e);
        g_iEventDepth--;
        return bResult;
    }

    void paintEvent(QPaintEvent* e) override
    {
        if (!m_pWnd)
            return;
        m_bInPaint = true;
        // Brings the buffer up to date through WM_PAINT, if part of the window is invalid. When
        // the screen merely lost a part that is still valid, nothing is sent and the buffer is
        // copied again.
        UpdateWindow(m_pWnd->hWnd);
        m_bInPaint = false;
        if (!m_pWnd)
            return;
        QPainter p(this);
        for (const QRect& rc : e->region())
            p.drawImage(rc, m_pWnd->pSurface->Image(), rc);
    }

    // Sizes and places set from outside the window calls (a window manager) are reported too.
    void resizeEvent(QResizeEvent*) override
    {
        // SetWindowPos writes the record before it resizes the widget, so the event from its own
        // resize finds equal sizes and stops here. The same holds for moveEvent.
        if (m_pWnd && (width() != m_pWnd->cx || height() != m_pWnd->cy))
            SetWindowPos(m_pWnd->hWnd, nullptr, 0, 0, width(), height(), SWP_NOMOVE | SWP_NOZORDER);
    }

    void moveEvent(QMoveEvent*) override
    {
        if (m_pWnd && (x() != m_pWnd->x || y() != m_pWnd->y))
            SetWindowPos(m_pWnd->hWnd, nullptr, x(), y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (const BUTTONMSGS* b = ButtonMessagesOf(e->button()))
            Mouse(b->uDown, e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (const BUTTONMSGS* b = ButtonMessagesOf(e->button()))
            Mouse(b->uUp, e);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // Without CS_DBLCLKS the second press counts as an ordinary one.
        if (const BUTTONMSGS* b = ButtonMessagesOf(e->button()))
            Mouse(m_pWnd && (m_pWnd->uClassStyle & CS_DBLCLKS) ? b->uDouble : b->uDown, e);
    }

    void mouseMoveEvent(QMouseEvent* e) override { Mouse(WM_MOUSEMOVE, e); }

    // As on the platform, the wheel message carries screen coordinates.
    void wheelEvent(QWheelEvent* e) override
    {
        if (!m_pWnd)
            return;
        const QPoint ptScreen = e->globalPosition().toPoint();
        const WPARAM wKeys = MouseKeysOf(e->buttons(), e->modifiers());
        // The delta goes in the high word as a signed 16-bit value: one notch back, -120, is
        // stored as 0xFF88.
        const short nDelta = static_cast<short>(e->angleDelta().y());
        Input(WM_MOUSEWHEEL, MAKEWPARAM(wKeys, static_cast<WORD>(nDelta)), MAKELPARAM(ptScreen.x(), ptScreen.y()),
              ptScreen);
    }

    void leaveEvent(QEvent*) override
    {
        if (m_pWnd)
            MouseLeft(m_pWnd->hWnd);
    }

    void focusInEvent(QFocusEvent*) override
    {
        if (m_pWnd)
            SendMessage(m_pWnd->hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(g_hFocusOwner), 0);
    }

    void focusOutEvent(QFocusEvent*) override
    {
        EndCursorClip();
        // Qt has already moved its focus widget on at this point, so wParam names the window that
        // gains the focus, or is null.
        if (m_pWnd)
            SendMessage(m_pWnd->hWnd, WM_KILLFOCUS,
                        reinterpret_cast<WPARAM>(FindWindowHandle(QApplication::focusWidget())), 0);
    }

    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

private:
    bool Input(UINT uMsg, WPARAM wParam, LPARAM lParam, QPoint ptScreen, std::string_view sTyped = {})
    {
        MSG msg{m_pWnd->hWnd, uMsg, wParam, lParam, GetTickCount(), POINT{ptScreen.x(), ptScreen.y()}};
        return DispatchInputMessage(msg, nullptr, sTyped);
    }

    // WM_SETCURSOR first while the pointer is over the window, then the mouse message.
    void Mouse(UINT uMsg, QMouseEvent* e)
    {
        if (!m_pWnd)
            return;
        const QPoint pt = e->position().toPoint();
        // With a button held, Qt goes on sending moves from outside the widget; those get no
        // WM_SETCURSOR. The handler may destroy the window, hence the second test of m_pWnd.
        if (rect().contains(pt)) {
            SendSetCursor(m_pWnd->hWnd, this, uMsg);
            if (!m_pWnd)
                return;
        }
        Input(uMsg, MouseKeysOf(e->buttons(), e->modifiers()), MAKELPARAM(pt.x(), pt.y()),
              e->globalPosition().toPoint());
    }

    // Key down or up, then (unless the filter swallowed the key) the typed text as one
    // character message per GBK byte. Alt makes them the system variants.
    void Key(QKeyEvent* e, bool bDown)
    {
        // X11 sends a release before each repeated press; a held key is not up.
        if (!m_pWnd || (!bDown && e->isAutoRepeat()))
            return;
        const KEYMSG key = KeyMessageOf(e, bDown);
        const bool bAlt = e->modifiers() & Qt::AltModifier;
        const POINT ptPointer = LastPointerPos();
        const QPoint ptCursor(ptPointer.x, ptPointer.y);
        // Qt gives the Delete key a text (0x7F), but the platform sends no character message for
        // it.
        const std::string sText = bDown && key.uVk != VK_DELETE ? QStringToGbk(e->text()) : std::string();
        bool bPassed = true;
        // A key without a message of its own can still carry text, which then goes out as
        // characters alone.
        if (key.uMsg)
            bPassed = Input(key.uMsg, key.uVk, key.lParam, ptCursor, sText);
        if (!bDown || !bPassed)
            return;
        // A two-byte character such as D6 D0 gives two messages, 0xD6 and 0xD0; the BYTE cast
        // keeps them from being sign-extended. A handler may destroy the window between them, but
        // the widget outlives the loop, since deletion inside an event is put off.
        for (char c : sText) {
            if (!m_pWnd)
                return;
            Input(bAlt ? WM_SYSCHAR : WM_CHAR, static_cast<BYTE>(c), key.lParam, ptCursor);
        }
    }
};

void Unlink(HWND hParent, HWND hChild)
{
    if (PLAINWND* pParent = Plain(hParent))
        std::erase(pParent->aChildren, hChild);
}

void MarkDestroying(PLAINWND* pWnd)
{
    pWnd->bDestroying = true;
    for (HWND hChild : pWnd->aChildren)
        if (PLAINWND* pChild = Plain(hChild))
            MarkDestroying(pChild);
}

void SendDestroy(HWND hWnd)
{
    // Parents hear of it before their children. The child list is copied because a handler may
    // change it during the loop.
    SendMessage(hWnd, WM_DESTROY, 0, 0);
    if (PLAINWND* pWnd = Plain(hWnd)) {
        const std::vector<HWND> aChildren = pWnd->aChildren;
        for (HWND hChild : aChildren)
            SendDestroy(hChild);
    }
}

// Children first: WM_NCDESTROY, then the handle and the record go.
void FreeTree(HWND hWnd)
{
    PLAINWND* pWnd = Plain(hWnd);
    if (!pWnd)
        return;
    const std::vector<HWND> aChildren = pWnd->aChildren;
    for (HWND hChild : aChildren)
        FreeTree(hChild);
    SendMessage(hWnd, WM_NCDESTROY, 0, 0);
    g_setTrackLeave.erase(hWnd);
    g_mapHover.erase(hWnd);
    if (g_hFocusOwner == hWnd)
        g_hFocusOwner = nullptr;
    // The widget can live on until a deferred deletion; with this pointer null its event handlers
    // do nothing.
    if (pWnd->pWidget)
        pWnd->pWidget->m_pWnd = nullptr;
    // The handle goes after WM_NCDESTROY, which still has to reach the procedure.
    FreeWindowHandle(hWnd);
    g_mapPlain.erase(hWnd);
}

// Takes down a window and its children: marks the tree, hides the widget, sends WM_DESTROY from
// the top down, then frees from the bottom up. bSendDestroy is false for a window whose
// WM_NCCREATE was refused, which then gets WM_NCDESTROY alone. The widget and parent are read
// beforehand, because FreeTree deletes the record.
void DestroyTree(HWND hWnd, bool bSendDestroy)
{
    PLAINWND* pWnd = Plain(hWnd);
    MarkDestroying(pWnd);
    TPlainWindow* pWidget = pWnd->pWidget;
    const HWND hParent = pWnd->hParent;
    if (pWidget)
        pWidget->hide();
    if (bSendDestroy)
        SendDestroy(hWnd);
    FreeTree(hWnd);
    Unlink(hParent, hWnd);
    // The child widgets go with it. Inside an event handler of a plain window the widget
    // may be on the stack, so it goes later.
    if (pWidget) {
        if (g_iEventDepth > 0)
            pWidget->deleteLater();
        else
            delete pWidget;
    }
}

void WatchFocus()
{
    // Connected once, when the first window is made, because the application object must exist by
    // then.
    static bool s_bWatching = false;
    if (s_bWatching)
        return;
    s_bWatching = true;
    // Emitted after the focus events, so a window that gains the focus still sees the old owner.
    QObject::connect(qApp, &QApplication::focusChanged,
                     [](QWidget*, QWidget* pNow) { g_hFocusOwner = FindWindowHandle(pNow); });
}

Qt::WindowFlags TopLevelFlags(DWORD dwExStyle, bool bOwned)
{
    // No window-manager frame is asked for, so the size of a top-level plain window is its client
    // size.
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    flags |= bOwned || (dwExStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
    if (dwExStyle & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

} // namespace

ATOM RegisterWindowClass(const char* szName, WNDPROC pfnProc, UINT uClassStyle)
{
    if (!szName || !pfnProc)
        return 0;
    // Names are compared without regard to case, and a name already taken gives 0.
    for (const WNDCLASSREC& cls : g_aClasses)
        if (GbkStrICmp(cls.sName.c_str(), szName) == 0)
            return 0;
    g_aClasses.push_back(WNDCLASSREC{szName, pfnProc, uClassStyle});
    // The first class gets 0xC000, the third 0xC002.
    return static_cast<ATOM>(kFirstAtom + g_aClasses.size() - 1);
}

// Makes the record and widget, enters them in the maps, then sends the creation messages in order:
// WM_GETMINMAXINFO (not for a child), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE,
// and shows the window last. Null for an unknown class, a dead parent, a refusal by the procedure,
// or a window destroyed by its own handlers.
HWND CreateWindowEx(DWORD dwExStyle, ATOM atomClass, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                    HWND hParent)
{
    const WNDCLASSREC* pClass = ClassOf(atomClass);
    if (!pClass || (hParent && !IsWindow(hParent)))
        return nullptr;
    WatchFocus();
    const int cx = std::max(nWidth, 0);
    const int cy = std::max(nHeight, 0);
    const HWND hWnd = AllocWindowHandle(pClass->pfnProc, nullptr);
    auto pOwned = std::make_unique<PLAINWND>();
    PLAINWND* pWnd = pOwned.get();
    pWnd->hWnd = hWnd;
    pWnd->uClassStyle = pClass->uClassStyle;
    pWnd->dwStyle = dwStyle;
    pWnd->hParent = hParent;
    pWnd->x = x;
    pWnd->y = y;
    pWnd->cx = cx;
    pWnd->cy = cy;
    QWidget* pParentWidget = hParent ? GetWindowWidget(hParent) : nullptr;
    // A window under a parent without a widget gets none either, nor does a parentless one with
    // neither WS_VISIBLE nor WS_POPUP. It still receives messages and keeps a position and size.
    const bool bWindowless = hParent ? !pParentWidget : !(dwStyle & (WS_VISIBLE | WS_POPUP));
    if (!bWindowless) {
        // With a parent widget but no WS_CHILD the window is top-level and merely owned by the
        // parent.
        const bool bChild = (dwStyle & WS_CHILD) && pParentWidget;
        pWnd->pSurface = std::make_unique<CSurface>(cx, cy);
        pWnd->pWidget = new TPlainWindow(pWnd, pParentWidget,
                                         bChild ? Qt::WindowFlags(Qt::Widget) : TopLevelFlags(dwExStyle, pParentWidget));
        pWnd->pWidget->setGeometry(x, y, cx, cy);
        SetWindowWidget(hWnd, pWnd->pWidget);
    }
    // Entered before the first message, because handlers may already ask for the client rectangle,
    // the style or the parent.
    g_mapPlain.emplace(hWnd, std::move(pOwned));
    if (PLAINWND* pParent = Plain(hParent))
        pParent->aChildren.push_back(hWnd);

    // The fields run cy, cx, y, x, the reverse of the usual order.
    CREATESTRUCT cs{nullptr, nullptr, nullptr, hParent, cy, cx, y, x, static_cast<LONG>(dwStyle), "",
                    pClass->sName.c_str(), dwExStyle};
    if (!(dwStyle & WS_CHILD)) {
        MINMAXINFO mmi{};
        // The handler's answers in mmi, and in rc further down, are not used; the messages are
        // sent for procedures that expect them.
        SendMessage(hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    if (!SendMessage(hWnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyTree(hWnd, false);
        return nullptr;
    }
    RECT rc{x, y, x + cx, y + cy};
    SendMessage(hWnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
    // Here the window has passed WM_NCCREATE, so a refusal takes the full way out, WM_DESTROY
    // included.
    if (SendMessage(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    if (!IsWindow(hWnd))
        return nullptr;
    SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
    SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(x, y));
    if (dwStyle & WS_VISIBLE)
        ShowWindow(hWnd, SW_SHOW);
    return IsWindow(hWnd) ? hWnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd)
{
    PLAINWND* pWnd = Plain(hWnd);
    // FALSE as well for a window that is not plain.
    if (!pWnd || pWnd->bDestroying)
        return FALSE;
    DestroyTree(hWnd, true);
    return TRUE;
}

std::string GetWindowText(HWND hWnd)
{
    const LRESULT lLength = SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0);
    if (lLength <= 0)
        return std::string();
    // One byte more than the length, for the terminator the procedure writes: length 5 makes a
    // buffer of 6, later cut back to 5.
    std::string sText(static_cast<size_t>(lLength) + 1, '\0');
    const LRESULT lGot = SendMessage(hWnd, WM_GETTEXT, sText.size(), reinterpret_cast<LPARAM>(sText.data()));
    // The count is the procedure's own answer, so it is held between 0 and the announced length.
    sText.resize(static_cast<size_t>(std::clamp<LRESULT>(lGot, 0, lLength)));
    return sText;
}

LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_SETCURSOR: {
        // The parent may set the cursor over its children; else the arrow over the client area.
        const HWND hParent = GetParent(hWnd);
        // A parent that also ends up here asks its own parent in turn, so the outermost window
        // decides first.
        if (hParent && SendMessage(hParent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // An ancestor asked on behalf of a child fails this test and returns FALSE, which leaves
        // the arrow to the window under the pointer.
        if (reinterpret_cast<HWND>(wParam) == hWnd && LOWORD(lParam) == HTCLIENT)
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return FALSE;
    }
    case WM_NCCREATE:
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Beginning and ending the paint empties the update region; otherwise the window would
        // stay invalid and get WM_PAINT at each update.
        if (BeginPaint(hWnd, &ps))
            EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

namespace {

// The stored word, or null for an index that is not a style word or a handle that is gone.
DWORD* StyleWord(HWND hWnd, int nIndex)
{
    if (nIndex != GWL_STYLE && nIndex != GWL_EXSTYLE)
        return nullptr;
    if (!IsWindow(hWnd)) {
        // Dropped so that the words do not pass to a new window that gets the same handle.
        g_mapStyles.erase(hWnd);
        return nullptr;
    }
    if (PLAINWND* pWnd = Plain(hWnd)) {
        if (nIndex == GWL_STYLE)
            return &pWnd->dwStyle;
    }
    // The first access makes an entry with both words zero.
    STYLEWORDS& words = g_mapStyles[hWnd];
    return nIndex == GWL_STYLE ? &words.dwStyle : &words.dwExStyle;
}

} // namespace

LONG GetWindowLong(HWND hWnd, int nIndex)
{
    const DWORD* pWord = StyleWord(hWnd, nIndex);
    return pWord ? static_cast<LONG>(*pWord) : 0;
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG lNewLong)
{
    DWORD* pWord = StyleWord(hWnd, nIndex);
    if (!pWord)
        return 0;
    // The WM_STYLECHANGING handler may edit styleNew, and whatever it leaves there is stored.
    STYLESTRUCT ss{*pWord, static_cast<DWORD>(lNewLong)};
    SendMessage(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
    pWord = StyleWord(hWnd, nIndex); // the handler may have made or freed windows
    if (!pWord)
        return static_cast<LONG>(ss.styleOld);
    *pWord = ss.styleNew;
    SendMessage(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG>(ss.styleOld);
}

// Unlike SetWindowLong, stores the word without sending the style messages.
void SetWindowStyleWord(HWND hWnd, int nIndex, DWORD dwValue)
{
    if (DWORD* pWord = StyleWord(hWnd, nIndex))
        *pWord = dwValue;
}

void SetWindowPlacer(CWindowPlacer* pPlacer)
{
    g_pPlacer = pPlacer;
}

BOOL GetWindowRect(HWND hWnd, RECT* prc)
{
    if (!prc || !IsWindow(hWnd))
        return FALSE;
    PLAINWND* pWnd = Plain(hWnd);
    if (!pWnd && g_pPlacer && g_pPlacer->WindowRect(hWnd, prc))
        return TRUE;
    QWidget* pWidget = pWnd ? pWnd->pWidget : GetWindowWidget(hWnd);
    if (!pWidget) {
        if (!pWnd)
            return FALSE;
        *prc = RECT{pWnd->x, pWnd->y, pWnd->x + pWnd->cx, pWnd->y + pWnd->cy}; // windowless
        return TRUE;
    }
    // A top-level widget is measured with the frame around it; one inside another has its corner
    // mapped to the screen.
    const QRect rc = pWidget->isWindow() ? pWidget->frameGeometry()
                                         : QRect(pWidget->mapToGlobal(QPoint(0, 0)), pWidget->size());
    *prc = RECT{rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height()};
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    const bool bShow = nCmdShow != SW_HIDE;
    PLAINWND* pWnd = Plain(hWnd);
    if (BOOL bWas = FALSE; !pWnd && g_pPlacer && g_pPlacer->Show(hWnd, nCmdShow, &bWas))
        return bWas;
    if (!pWnd) {
        QWidget* pWidget = GetWindowWidget(hWnd);
        if (!pWidget)
            return FALSE;
        const BOOL bWas = pWidget->isVisible();
        pWidget->setVisible(bShow);
        if (bShow)
            ShownDuringModal(pWidget);
        return bWas;
    }
    const BOOL bWas = pWnd->bVisible;
    pWnd->bVisible = bShow;
    if (TPlainWindow* pWidget = pWnd->pWidget) {
        if (bShow) {
            // Set at each showing, false included, so that an earlier showing without activation
            // does not affect this one.
            pWidget->setAttribute(Qt::WA_ShowWithoutActivating, nCmdShow == SW_SHOWNOACTIVATE || nCmdShow == SW_SHOWNA);
            // Coming out of hiding repaints the whole window; showing a visible one keeps its
            // valid parts.
            if (!bWas)
                InvalidateAll(pWnd);
            pWidget->show();
            ShownDuringModal(pWidget);
        } else {
            pWidget->hide();
        }
    }
    return bWas;
}

BOOL IsWindowVisible(HWND hWnd)
{
    // Qt's answer also depends on the ancestors being shown; a windowless window has just its own
    // flag.
    if (PLAINWND* pWnd = Plain(hWnd))
        return pWnd->pWidget ? pWnd->pWidget->isVisible() : pWnd->bVisible;
    QWidget* pWidget = GetWindowWidget(hWnd);
    return pWidget && pWidget->isVisible();
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, x, y, nWidth, nHeight, SWP_NOZORDER | (bRepaint ? 0u : UINT(SWP_NOREDRAW)));
}

// Sizes, moves, raises and shows a window as the flags allow. For a plain window negative sizes
// become 0, and WM_SIZE and WM_MOVE are sent only for a real change, after both are in place, so
// that a handler sees the final geometry.
BOOL SetWindowPos(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, UINT uFlags)
{
    PLAINWND* pWnd = Plain(hWnd);
    if (!pWnd && g_pPlacer && g_pPlacer->Place(hWnd, hInsertAfter, x, y, cx, cy, uFlags))
        return TRUE;
    QWidget* pWidget = pWnd ? pWnd->pWidget : GetWindowWidget(hWnd);
    if (!pWnd) {
        if (!pWidget)
            return FALSE;
        if (!(uFlags & SWP_NOSIZE))
            pWidget->resize(std::max(cx, 0), std::max(cy, 0));
        if (!(uFlags & SWP_NOMOVE))
            pWidget->move(x, y);
    } else {
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
        const bool bSize = !(uFlags & SWP_NOSIZE) && (cx != pWnd->cx || cy != pWnd->cy);
        const bool bMove = !(uFlags & SWP_NOMOVE) && (x != pWnd->x || y != pWnd->y);
        if (bSize) {
            // The record is written before the widget changes; resizeEvent and moveEvent rely on
            // this order to recognise the change as already known.
            pWnd->cx = cx;
            pWnd->cy = cy;
            if (pWnd->pSurface)
                pWnd->pSurface->Resize(cx, cy);
            if (pWidget)
                pWidget->resize(cx, cy);
            if (!(uFlags & SWP_NOREDRAW))
                InvalidateRect(hWnd, nullptr, TRUE);
        }
        if (bMove) {
            pWnd->x = x;
            pWnd->y = y;
            if (pWidget)
                pWidget->move(x, y);
        }
        if (bSize)
            SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
        if (bMove && IsWindow(hWnd))
            SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(x, y));
        // A handler destroyed the window, and pWidget may be gone with it.
        if (!IsWindow(hWnd))
            return TRUE;
    }
    // Other insert positions leave the stacking order as it is.
    if (!(uFlags & SWP_NOZORDER) && pWidget && (hInsertAfter == HWND_TOP || hInsertAfter == HWND_TOPMOST))
        pWidget->raise();
    if (uFlags & SWP_SHOWWINDOW)
        ShowWindow(hWnd, uFlags & SWP_NOACTIVATE ? SW_SHOWNA : SW_SHOW);
    else if (uFlags & SWP_HIDEWINDOW)
        ShowWindow(hWnd, SW_HIDE);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* prc)
{
    if (!prc)
        return FALSE;
    if (PLAINWND* pWnd = Plain(hWnd)) {
        *prc = RECT{0, 0, pWnd->cx, pWnd->cy};
        return TRUE;
    }
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (!pWidget)
        return FALSE;
    *prc = RECT{0, 0, pWidget->width(), pWidget->height()};
    return TRUE;
}

HWND SetParent(HWND hWnd, HWND hNewParent)
{
    PLAINWND* pWnd = Plain(hWnd);
    // Null stands for failure here, but also comes back below when the window had no parent
    // before.
    if (!pWnd || (hNewParent && !IsWindow(hNewParent)) || hNewParent == hWnd)
        return nullptr;
    const HWND hOld = pWnd->hParent;
    if (hOld == hNewParent)
        return hOld;
    Unlink(hOld, hWnd);
    if (PLAINWND* pNew = Plain(hNewParent))
        pNew->aChildren.push_back(hWnd);
    pWnd->hParent = hNewParent;
    if (TPlainWindow* pWidget = pWnd->pWidget) {
        QWidget* pNewWidget = hNewParent ? GetWindowWidget(hNewParent) : nullptr;
        const bool bChild = (pWnd->dwStyle & WS_CHILD) && pNewWidget;
        // Qt hides a widget when its parent changes and may reset its place, so the stored
        // position is applied and a visible window shown again.
        pWidget->setParent(pNewWidget, bChild ? Qt::WindowFlags(Qt::Widget) : TopLevelFlags(0, pNewWidget));
        pWidget->move(pWnd->x, pWnd->y);
        if (pWnd->bVisible)
            pWidget->show();
    }
    return hOld;
}

HWND GetParent(HWND hWnd)
{
    if (PLAINWND* pWnd = Plain(hWnd))
        return pWnd->hParent;
    QWidget* pWidget = GetWindowWidget(hWnd);
    return pWidget ? FindWindowHandle(pWidget->parentWidget()) : nullptr;
}

// Marks part of the client area for repainting, or all of it when prc is null. A lent buffer or a
// plain Qt widget takes the request itself; for a plain window it is gathered in rgnUpdate until
// BeginPaint.
BOOL InvalidateRect(HWND hWnd, const RECT* prc, BOOL bErase)
{
    PLAINWND* pWnd = Plain(hWnd);
    if (CWindowBuffer* pBuffer = pWnd ? nullptr : BufferOf(hWnd)) {
        QRect rc = ClientRectOf(hWnd);
        if (prc)
            rc &= QRectOf(*prc);
        if (!rc.isEmpty())
            pBuffer->Invalidate(rc, bErase != FALSE);
        return TRUE;
    }
    if (!pWnd) {
        QWidget* pWidget = GetWindowWidget(hWnd);
        if (!pWidget)
            return FALSE;
        if (prc)
            pWidget->update(QRectOf(*prc));
        else
            pWidget->update();
        return TRUE;
    }
    // A windowless window has nothing to paint, which counts as success.
    if (!pWnd->pWidget)
        return TRUE;
    QRect rc = ClientOf(pWnd);
    // Clipped to the client area: {90, 0, 130, 20} in a window 100 wide leaves the 10 columns from
    // 90.
    if (prc)
        rc &= QRectOf(*prc);
    if (rc.isEmpty())
        return TRUE;
    pWnd->rgnUpdate += rc;
    // An erase once asked for stays due until BeginPaint, even if later calls pass FALSE.
    if (bErase)
        pWnd->bErase = true;
    // Schedules a paintEvent, which sends WM_PAINT through UpdateWindow.
    pWnd->pWidget->update(rc);
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    PLAINWND* pWnd = Plain(hWnd);
    if (CWindowBuffer* pBuffer = pWnd ? nullptr : BufferOf(hWnd)) {
        pBuffer->Update();
        return TRUE;
    }
    if (!pWnd) {
        QWidget* pWidget = GetWindowWidget(hWnd);
        if (!pWidget)
            return FALSE;
        pWidget->repaint();
        return TRUE;
    }
    // A hidden window keeps its update region for when it is shown.
    if (!pWnd->pWidget || !pWnd->pWidget->isVisible())
        return TRUE;
    if (!pWnd->rgnUpdate.isEmpty())
        SendMessage(hWnd, WM_PAINT, 0, 0);
    pWnd = Plain(hWnd);
    if (pWnd && pWnd->bFrameInvalid) {
        // Cleared before sending, so that a frame request made by the handler is kept for the next
        // time.
        pWnd->bFrameInvalid = false;
        SendMessage(hWnd, WM_NCPAINT, 1, 0);
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* prcUpdate, void*, UINT uFlags)
{
    if (!IsWindow(hWnd))
        return FALSE;
    if (uFlags & RDW_INVALIDATE) {
        const bool bFrame = uFlags & RDW_FRAME;
        PLAINWND* pWnd = Plain(hWnd);
        if (pWnd && bFrame && pWnd->pWidget) {
            pWnd->bFrameInvalid = true;
            // The client rectangle may clip to nothing, so the widget's update is requested here
            // for WM_NCPAINT to be sent.
            pWnd->pWidget->update();
        }
        // Other windows get no WM_NCPAINT; a frame request invalidates them whole.
        InvalidateRect(hWnd, bFrame && !pWnd ? nullptr : prcUpdate, (uFlags & RDW_ERASE) ? TRUE : FALSE);
    }
    if (uFlags & RDW_UPDATENOW)
        UpdateWindow(hWnd);
    return TRUE;
}

namespace {

// The paint's context on the window's picture, clipped to the invalid region (left unclipped
// when nothing is invalid), and its bounding rectangle; WM_ERASEBKGND when it is to be erased.
HDC PaintDC(HWND hWnd, PAINTSTRUCT* pPaint, CSurface* pSurface, const QRegion& rgn, bool bErase)
{
    pPaint->hdc = CreateSurfaceDC(pSurface);
    if (!rgn.isEmpty())
        SelectClipRegion(pPaint->hdc, rgn);
    pPaint->rcPaint = RectOf(rgn.boundingRect());
    // The clip is already set, so erasing stays within the invalid region. fErase ends up true
    // only when erasing was due and the procedure answered 0, leaving the background to the
    // painter.
    pPaint->fErase = bErase && !SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(pPaint->hdc), 0);
    return pPaint->hdc;
}

} // namespace

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint)
{
    PLAINWND* pWnd = Plain(hWnd);
    CWindowBuffer* pBuffer = pWnd ? nullptr : BufferOf(hWnd);
    if (pBuffer && pPaint) {
        bool bErase = false;
        const QRegion rgn = pBuffer->Validate(&bErase);
        return PaintDC(hWnd, pPaint, pBuffer->Surface(), rgn, bErase);
    }
    if (!pWnd || !pPaint)
        return nullptr;
    // Emptied before the painting, so that whatever a handler invalidates meanwhile is kept for
    // the next WM_PAINT.
    const QRegion rgn = std::exchange(pWnd->rgnUpdate, QRegion());
    const bool bErase = std::exchange(pWnd->bErase, false);
    return PaintDC(hWnd, pPaint, pWnd->pSurface.get(), rgn, bErase);
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint)
{
    if (!pPaint)
        return FALSE;
    // What the paint could draw on shows.
    const QRegion rgnPainted = ClipRegionOf(pPaint->hdc).intersected(QRectOf(pPaint->rcPaint));
    // The clip had to be read first, since it goes with the context.
    DeleteSurfaceDC(pPaint->hdc);
    if (CWindowBuffer* pBuffer = BufferOf(hWnd)) {
        pBuffer->Present(rgnPainted);
        return TRUE;
    }
    PLAINWND* pWnd = Plain(hWnd);
    // Outside paintEvent, as when UpdateWindow is called directly, the buffer has changed but the
    // screen has not, so a copy is requested.
    if (pWnd && pWnd->pWidget && !pWnd->pWidget->m_bInPaint)
        pWnd->pWidget->update(rgnPainted);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    // The null window, and a live one without a buffer, get a context with no surface; a dead
    // handle gets null.
    if (!hWnd)
        return CreateSurfaceDC(nullptr);
    if (PLAINWND* pWnd = Plain(hWnd))
        return CreateSurfaceDC(pWnd->pSurface.get());
    if (CWindowBuffer* pBuffer = BufferOf(hWnd))
        return CreateSurfaceDC(pBuffer->Surface());
    return IsWindow(hWnd) ? CreateSurfaceDC(nullptr) : nullptr;
}

int ReleaseDC(HWND hWnd, HDC hdc)
{
    // Taken before the context is deleted. Drawing outside WM_PAINT goes to the buffer, and these
    // rectangles tell which parts to bring to the screen.
    const std::vector<QRect> aDrawn = TakeDrawnRects(hdc);
    DeleteSurfaceDC(hdc);
    if (CWindowBuffer* pBuffer = BufferOf(hWnd)) {
        const QRect rcClient = ClientRectOf(hWnd);
        for (const QRect& rc : aDrawn)
            if (const QRect rcShow = rc & rcClient; !rcShow.isEmpty())
                pBuffer->Present(rcShow);
        return 1;
    }
    PLAINWND* pWnd = Plain(hWnd);
    if (pWnd && pWnd->pWidget && !pWnd->pWidget->m_bInPaint)
        for (const QRect& rc : aDrawn)
            pWnd->pWidget->update(rc); // what was drawn shows
    return 1;
}

QImage GetWindowBuffer(HWND hWnd)
{
    if (CWindowBuffer* pBuffer = BufferOf(hWnd))
        return pBuffer->Surface()->Image().copy(ClientRectOf(hWnd));
    PLAINWND* pWnd = Plain(hWnd);
    if (!pWnd || !pWnd->pSurface)
        return QImage();
    // A deep copy, which later painting does not change.
    return pWnd->pSurface->Image().copy(ClientOf(pWnd));
}

void SetWindowBuffer(HWND hWnd, CWindowBuffer* pBuffer)
{
    if (pBuffer)
        g_mapBuffers[hWnd] = pBuffer;
    else
        g_mapBuffers.erase(hWnd);
}

// Returns the previous owner of the focus, or null if hWnd has no widget; a null hWnd just takes
// the focus away.
HWND SetFocus(HWND hWnd)
{
    const HWND hOld = GetFocus();
    if (!hWnd) {
        if (QWidget* pFocus = QApplication::focusWidget())
            pFocus->clearFocus();
        return hOld;
    }
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (!pWidget)
        return nullptr;
    // Qt gives keyboard focus to a widget only once its window is active.
    if (!pWidget->isActiveWindow())
        pWidget->activateWindow();
    pWidget->setFocus(Qt::OtherFocusReason);
    return hOld;
}

HWND GetFocus()
{
    return FindWindowHandle(QApplication::focusWidget());
}

namespace {

// Runs when a hover timer ends. If the pointer has stayed near its resting point, WM_MOUSEHOVER is
// posted and the watch ends; if not, a new wait starts from where it is now.
void WatchHover(HWND hWnd, uint64_t uSerial)
{
    const auto it = g_mapHover.find(hWnd);
    // The hover was cancelled or armed again since this timer started.
    if (it == g_mapHover.end() || it->second.uSerial != uSerial)
        return;
    if (!IsWindow(hWnd)) {
        g_mapHover.erase(it);
        return;
    }
    POINT pt {};
    GetCursorPos(&pt);
    HoverWatch& w = it->second;
    // Four pixels either way still count as rest: from (100, 100), a pointer at (104, 97) has
    // rested, one at (105, 100) has moved.
    if (std::abs(pt.x - w.pt.x) > 4 || std::abs(pt.y - w.pt.y) > 4) {
        // Moved: the rest starts again here.
        w.pt = pt;
        // The serial is unchanged, so cancelling or arming again also stops this timer.
        QTimer::singleShot(static_cast<int>(w.uTime), [hWnd, uSerial] { WatchHover(hWnd, uSerial); });
        return;
    }
    // Each arming gives one notice at most.
    g_mapHover.erase(it);
    PLAINWND* pWnd = Plain(hWnd);
    QPoint local(pt.x, pt.y);
    if (pWnd && pWnd->pWidget)
        local = pWnd->pWidget->mapFromGlobal(local);
    PostMessage(hWnd, WM_MOUSEHOVER, 0, MAKELPARAM(static_cast<WORD>(local.x()), static_cast<WORD>(local.y())));
}

} // namespace

BOOL TrackMouseEvent(TRACKMOUSEEVENT* pTrack)
{
    if (!pTrack || !IsWindow(pTrack->hwndTrack))
        return FALSE;
    const HWND hWnd = pTrack->hwndTrack;
    if (pTrack->dwFlags & TME_CANCEL) {
        if (pTrack->dwFlags & TME_LEAVE)
            g_setTrackLeave.erase(hWnd);
        if (pTrack->dwFlags & TME_HOVER)
            g_mapHover.erase(hWnd);
        return TRUE;
    }
    if (pTrack->dwFlags & TME_LEAVE)
        g_setTrackLeave.insert(hWnd);
    if (pTrack->dwFlags & TME_HOVER) {
        // In milliseconds; the upper bound also keeps the value within the timer's int.
        const DWORD uTime = pTrack->dwHoverTime == HOVER_DEFAULT ? 400 : std::min<DWORD>(pTrack->dwHoverTime, 60000);
        POINT pt {};
        GetCursorPos(&pt);
        // Arming again leaves the old timer running, but when it fires it finds a different serial
        // and does nothing.
        const uint64_t uSerial = ++g_uHoverSerial;
        g_mapHover[hWnd] = HoverWatch {pt, uSerial, uTime};
        QTimer::singleShot(static_cast<int>(uTime), [hWnd, uSerial] { WatchHover(hWnd, uSerial); });
    }
    return TRUE;
}

void MouseLeft(HWND hWnd)
{
    EndCursorClip();
    // A pointer that left rests nowhere over the window: no hover notice comes after it.
    g_mapHover.erase(hWnd);
    // The request is used up here, so the window must call TrackMouseEvent again to hear of the
    // next leave.
    if (!g_setTrackLeave.erase(hWnd))
        return;
    MSG msg{hWnd, WM_MOUSELEAVE, 0, 0, GetTickCount(), LastPointerPos()};
    DispatchInputMessage(msg);
}

BOOL GetCursorPos(POINT* pPoint)
{
    if (!pPoint)
        return FALSE;
    // A recorded position, when there is one, takes the place of the real pointer.
    if (RecordedCursorPos(pPoint))
        return TRUE;
    const QPoint pt = QCursor::pos();
    *pPoint = POINT{pt.x(), pt.y()};
    return TRUE;
}

QImage GetWindowPicture(HWND hWnd, const RECT* prc)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (!pWidget || !pWidget->isVisible())
        return QImage();
    QRect rc = ClientRectOf(hWnd);
    if (prc)
        rc &= QRectOf(*prc);
    if (rc.isEmpty())
        return QImage();
    // The widget's client area: a form's client widget is the handle's own widget.
    QImage image(rc.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    // Child widgets are drawn too, which the buffer given by GetWindowBuffer does not hold. The
    // window background is not, so what no widget paints stays black.
    pWidget->render(&p, QPoint(), QRegion(rc), QWidget::DrawChildren);
    return image;
}

HWND SetActiveWindow(HWND hWnd)
{
    const HWND hOld = GetActiveWindow();
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (!pWidget)
        return hOld;
    // Activation works on top-level widgets, so a child activates the window that holds it.
    QWidget* pTop = pWidget->window();
    if (!pTop->isActiveWindow())
        pTop->activateWindow();
    return hOld;
}

HWND GetActiveWindow()
{
    QWidget* pTop = QApplication::activeWindow();
    if (const HWND hWnd = FindWindowHandle(pTop))
        return hWnd;
    // A frame around a window (a form's) stands for the window it holds.
    if (pTop)
        for (QWidget* pChild : pTop->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (const HWND hWnd = FindWindowHandle(pChild))
                return hWnd;
    return nullptr;
}
