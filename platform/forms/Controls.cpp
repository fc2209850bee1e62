/*
 * Gives each control a window handle and carries messages from that handle to virtual methods and
 * events. A message reaches ControlProc, which finds the control in a shared map, opens a
 * CEventScope and calls Perform; WndProc then picks the method for it, and what it leaves goes to
 * DefaultHandler, which paints or hands the message to the Qt widget through m_pLink. Setters
 * store their value first and then apply it to the widget, and a derived constructor has to call
 * AttachWidget for there to be one. Fonts, colours and alignment travel between parents and
 * children through m_aControls. The scopes count running events per component, so PostWhenIdle can
 * hold a message back until a tree is quiet.
 */
#include "platform/forms/Controls.h"

#include "platform/forms/ControlWidget.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Menus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

// Filled by the constructor and cleared by the destructor of TControl; it owns nothing. A handle
// whose control is gone is not found, so a late message to it is dropped in ControlProc.
std::unordered_map<HWND, TControl*> g_mapControls;

// Components with events on the stack, by address (never followed), and how many each.
std::unordered_map<const TComponent*, int> g_mapBusy;

// Messages to post once the trees of their windows are idle.
struct IDLEPOST {
    // A handle and not a pointer, since the control may be destroyed while the request waits; it
    // is looked up again before posting.
    HWND hWnd;
    UINT uMsg;
};
std::vector<IDLEPOST> g_aIdlePosts;

// Takes the whole list out first, so requests that must go on waiting are pushed into a new list
// and not into the one being walked. Requests for controls that no longer exist are dropped here.
void PostIdleWaiters()
{
    std::vector<IDLEPOST> aWaiting = std::exchange(g_aIdlePosts, {});
    for (const IDLEPOST& w : aWaiting) {
        TControl* pControl = FindControl(w.hWnd);
        if (!pControl)
            continue;
        if (EventsPending(pControl))
            g_aIdlePosts.push_back(w);
        else
            PostMessage(w.hWnd, w.uMsg, 0, 0);
    }
}

// Walks owned components as well as child controls, because a control's parent need not be its
// owner. The seen set keeps a control reached both ways from being searched twice and ends the
// walk if the links form a circle. Returning false for a seen node loses nothing: its first visit
// reports what it finds.
bool AnyPending(const TComponent* p, std::unordered_set<const TComponent*>& seen)
{
    if (!seen.insert(p).second)
        return false;
    if (g_mapBusy.count(p))
        return true;
    for (int i = 0; i < p->ComponentCount(); i++)
        if (AnyPending(p->Components(i), seen))
            return true;
    if (auto* pWin = dynamic_cast<const TWinControl*>(p))
        for (int i = 0; i < pWin->ControlCount(); i++)
            if (AnyPending(pWin->Controls(i), seen))
                return true;
    return false;
}

LRESULT ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    TControl* pControl = FindControl(hWnd);
    if (!pControl)
        return 0;
    // A release is no event of the form: it asks whether other events are pending.
    if (uMsg == CM_RELEASE)
        return pControl->Perform(uMsg, wParam, lParam);
    // The scope keeps just the address as a key, so its end is still valid when the message
    // destroyed the control.
    CEventScope scope(pControl);
    return pControl->Perform(uMsg, wParam, lParam);
}

// Indexed directly by a control's Cursor value, so the entries must stay in the order of the
// TCursor constants and a new cursor needs its entry here.
const Qt::CursorShape kCursors[] = {
    Qt::ArrowCursor,   Qt::ArrowCursor,   Qt::CrossCursor,  Qt::IBeamCursor,        Qt::SizeHorCursor,
    Qt::SizeVerCursor, Qt::SplitHCursor,  Qt::SplitVCursor, Qt::PointingHandCursor, Qt::WaitCursor,
    Qt::SizeAllCursor,
};

// The default answer to WM_SETCURSOR: over its own client area a control shows its Cursor;
// otherwise the parent may set one, and failing that the widget shows its own.
void DefaultSetCursor(TControl* pControl, TMessage& Message)
{
    // WParam names the window the request began at and is passed up unchanged. A parent asked on
    // behalf of a child therefore finds bOwn false and does not impose its own Cursor; it passes
    // the question further up. If the whole chain answers FALSE, the control that began it sets
    // the class cursor.
    const bool bOwn = reinterpret_cast<HWND>(Message.WParam) == pControl->Handle() && LOWORD(Message.LParam) == HTCLIENT;
    if (bOwn && pControl->Cursor() != crDefault) {
        SetCursor(CursorOfShape(kCursors[pControl->Cursor()]));
        Message.Result = TRUE;
        return;
    }
    TWinControl* pParent = pControl->Parent();
    Message.Result = pParent ? SendMessage(pParent->Handle(), WM_SETCURSOR, Message.WParam, Message.LParam) : FALSE;
    if (!Message.Result && bOwn)
        SetCursor(ClassCursor());
}

} // namespace

TShiftState KeysToShiftState(WPARAM wKeys)
{
    TShiftState s = 0;
    if (wKeys & MK_SHIFT)
        s |= ssShift;
    if (wKeys & MK_CONTROL)
        s |= ssCtrl;
    if (wKeys & MK_LBUTTON)
        s |= ssLeft;
    if (wKeys & MK_RBUTTON)
        s |= ssRight;
    if (wKeys & MK_MBUTTON)
        s |= ssMiddle;
    // The MK_ flags of a mouse message have no bit for Alt, so it is read from Qt's current
    // keyboard state.
    if (QGuiApplication::keyboardModifiers() & Qt::AltModifier)
        s |= ssAlt;
    return s;
}

// Key messages carry no button or modifier flags, so a mask like that of a mouse message is built
// from Qt's current state and translated by the same code.
TShiftState KeyboardShiftState()
{
    TShiftState s = KeysToShiftState(MouseKeysOf(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()));
    return s;
}

TControl* FindControl(HWND hWnd)
{
    auto it = g_mapControls.find(hWnd);
    return it == g_mapControls.end() ? nullptr : it->second;
}

// A count and not a flag, because messages nest: a click handler that sends its own control
// another message raises the count to 2, and the control stays busy until the outer scope brings
// it back to 0.
CEventScope::CEventScope(const TComponent* pComponent)
    : m_pComponent(pComponent)
{
    if (pComponent)
        g_mapBusy[pComponent]++;
}

CEventScope::~CEventScope()
{
    if (!m_pComponent)
        return;
    auto it = g_mapBusy.find(m_pComponent);
    if (it == g_mapBusy.end() || --it->second > 0)
        return;
    g_mapBusy.erase(it);
    // Any component falling idle may have been the last busy one in some waiting tree, so the
    // whole waiting list is tried again.
    if (!g_aIdlePosts.empty())
        PostIdleWaiters();
}

// True when the component or anything below it, owned or parented, has an event on the stack. With
// no event running anywhere it returns without walking the tree.
bool EventsPending(const TComponent* pRoot)
{
    if (g_mapBusy.empty() || !pRoot)
        return false;
    std::unordered_set<const TComponent*> seen;
    return AnyPending(pRoot, seen);
}

// A second request for the same window and message merges with the one already waiting. The new
// request goes through PostIdleWaiters at once, so an idle tree gets its message posted straight
// away and a busy one stays in the list.
void PostWhenIdle(HWND hWnd, UINT uMsg)
{
    for (const IDLEPOST& w : g_aIdlePosts)
        if (w.hWnd == hWnd && w.uMsg == uMsg)
            return;
    g_aIdlePosts.push_back(IDLEPOST{hWnd, uMsg});
    PostIdleWaiters();
}

TControl* TopParent(TControl* Control)
{
    if (!Control)
        return nullptr;
    while (Control->Parent())
        Control = Control->Parent();
    return Control;
}

// The canvas of a control: draws into the control's back buffer.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* pControl)
        : m_pControl(pControl)
    {
    }
    // The handle is given back here and not left to the base destructor: by then the ReleaseHandle
    // override below could no longer be reached by a virtual call.
    ~TControlCanvas() override { FreeHandle(); }

protected:
    HDC CreateHandle() override { return GetDC(m_pControl->Handle()); }
    void ReleaseHandle(HDC hdc) override { ::ReleaseDC(m_pControl->Handle(), hdc); }
    // Only what was drawn is shown.
    void Changed() override
    {
        // Drawing outside a paint goes to the back buffer first; the rectangles collected there
        // are then presented one by one, so a small change does not redraw the whole control.
        const std::vector<QRect> aDrawn = TakeDrawnRects(Handle());
        if (CControlLink* pLink = m_pControl->m_pLink)
            for (const QRect& rc : aDrawn)
                pLink->Present(rc);
    }

private:
    TControl* m_pControl;
};

// ---------------------------------------------------------------------------------------
// Controls

void InstallControlPlacer(); // ControlPlacer.cpp

// The handle exists from here on, before any widget does. Methods that can run in between
// therefore test Widget() or m_pLink for null.
TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner)
    , m_hWnd(AllocWindowHandle(ControlProc, this))
{
    // Called for each control, but a static inside it makes the installation happen once.
    InstallControlPlacer();
    g_mapControls[m_hWnd] = this;
    m_Font.OnChange = [this](TObject*) { FontChanged(); };
}

// The order matters: owned components go while this control still has its handle and widget, then
// it leaves its parent, the handle is cut off from widget and buffer before the widget is deleted,
// and the handle itself is freed last.
TControl::~TControl()
{
    DestroyComponents();
    if (m_pParent) {
        std::erase(m_pParent->m_aControls, this);
        // The control has left the list by now, so the remaining aligned siblings close the gap.
        if (m_eAlign != alNone)
            m_pParent->Realign();
    }
    SetWindowBuffer(m_hWnd, nullptr);
    SetWindowWidget(m_hWnd, nullptr);
    if (m_pLink) {
        // Cleared before the widget goes, so code that reaches this control during the deletion
        // sees no widget. The link needs no delete of its own: for a TControlWidget it is a base
        // of the same object.
        CControlLink* pLink = std::exchange(m_pLink, nullptr);
        pLink->Detach();
        QWidget* pOuter = m_pOuter ? m_pOuter : pLink->Widget();
        // A widget whose events, or those of a widget inside it, are being handled goes when
        // they are done: a command run from a key or a click may close the window it came from.
        if (CControlLink::BusyWithin(pOuter)) {
            pOuter->hide();
            pOuter->deleteLater();
        } else {
            delete pOuter;
        }
    }
    g_mapControls.erase(m_hWnd);
    FreeWindowHandle(m_hWnd);
}

QWidget* TControl::Widget() const
{
    return m_pLink ? m_pLink->Widget() : nullptr;
}

// Position, visibility, stacking and Qt parent are applied to this widget; colours, font, focus
// and client coordinates belong to Widget(). The two are the same unless SetOuterWidget was
// called.
QWidget* TControl::OuterWidget() const
{
    return m_pOuter ? m_pOuter : Widget();
}

void TControl::AttachWidget(QWidget* pWidget, CControlLink* pLink)
{
    m_pLink = pLink;
    SetWindowWidget(m_hWnd, pWidget);
    SetWindowBuffer(m_hWnd, pLink);
    pWidget->setMouseTracking(true);
    // Tells Qt not to fill the background before a paint event, since the back buffer supplies the
    // whole picture.
    pWidget->setAttribute(Qt::WA_OpaquePaintEvent);
    // Kept hidden until there is a parent: a visible widget without one would appear as a window
    // of its own. SetParent applies the visibility afterwards.
    pWidget->hide();
    ApplyColors();
    // An owner that is a windowed control also becomes the parent. Top-level controls skip this,
    // so m_bTopLevel must be set before AttachWidget is called.
    if (!m_bTopLevel)
        if (TWinControl* pOwner = dynamic_cast<TWinControl*>(Owner())) {
            m_bAttaching = true;
            SetParent(pOwner);
            m_bAttaching = false;
        }
}

void TControl::SetOuterWidget(QWidget* pOuter)
{
    m_pOuter = pOuter;
}

// Chooses between Paint and the widget's stock painting for WM_PAINT; the background fill, the
// drawn border and the focus policy follow the same choice.
void TControl::SetOwnPaint(bool bOwnPaint)
{
    m_bOwnPaint = bOwnPaint;
}

// Calls WndProc directly, without the message queue and without a CEventScope, so by itself it
// does not make the control count as busy.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage Message{Msg, WParam, LParam, 0};
    WndProc(Message);
    return Message.Result;
}

void TControl::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        MouseMessage(Message);
        return;
    case WM_SIZE:
        // The stock widget learns the new size first, then the children are realigned, and
        // OnResize comes last so that its handler finds them in their new places.
        DefaultHandler(Message);
        if (TWinControl* pWin = dynamic_cast<TWinControl*>(this))
            pWin->Realign();
        Resize();
        return;
    case WM_CONTEXTMENU:
        ContextMenu(Message);
        return;
    case WM_CTLCOLORBTN:
        // The control's one brush also serves WM_ERASEBKGND, so its colour is set before each use.
        // The brush stays the control's property.
        m_Brush.Color = m_crColor;
        Message.Result = reinterpret_cast<LRESULT>(m_Brush.Handle());
        return;
    case WM_GETFONT:
        Message.Result = reinterpret_cast<LRESULT>(m_Font.Handle());
        return;
    case WM_GETTEXTLENGTH:
        Message.Result = static_cast<LRESULT>(Text().size());
        return;
    case WM_GETTEXT: {
        // wParam is the buffer's size; the text is cut to fit and always ends in 0.
        const std::string sText = Text();
        char* pBuffer = reinterpret_cast<char*>(Message.LParam);
        const size_t cbBuffer = static_cast<size_t>(Message.WParam);
        Message.Result = 0;
        if (!pBuffer || cbBuffer == 0)
            return;
        // One byte is kept for the final 0. With the text "hello" and a buffer of 4 bytes, n is
        // min(5, 3) = 3: the buffer gets "hel" and a 0, and the result is 3.
        const size_t n = std::min(sText.size(), cbBuffer - 1);
        memcpy(pBuffer, sText.data(), n);
        pBuffer[n] = '\0';
        Message.Result = static_cast<LRESULT>(n);
        return;
    }
    default:
        DefaultHandler(Message);
        return;
    }
}

void TControl::DefaultHandler(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_PAINT:
        if (!m_bOwnPaint) {
            if (m_pLink)
                m_pLink->StockPaint();
            return;
        }
        {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(m_hWnd, &ps);
            // Without a context there is nothing to draw on, so Paint and EndPaint are both
            // skipped.
            if (!hdc)
                return;
            TCanvas* pCanvas = PaintCanvas();
            if (pCanvas) {
                // For the length of Paint the canvas draws through the paint's own context,
                // clipped to the part that needs drawing. Afterwards the handle is cleared, so
                // later drawing asks CreateHandle for a context, and the clip goes back to the
                // full client area.
                pCanvas->SetHandle(hdc);
                pCanvas->SetClipRect(ps.rcPaint);
            }
            Paint();
            if (pCanvas) {
                pCanvas->SetHandle(nullptr);
                pCanvas->SetClipRect(ClientRect());
            }
            EndPaint(m_hWnd, &ps);
        }
        return;
    case WM_ERASEBKGND:
        // An opaque control is expected to cover its whole area in Paint, so the fill is left out.
        // The message is answered as handled in either case.
        if (m_bOwnPaint && !m_bOpaque) {
            const RECT rc = ClientRect();
            m_Brush.Color = m_crColor;
            FillRect(reinterpret_cast<HDC>(Message.WParam), &rc, m_Brush.Handle());
        }
        Message.Result = 1;
        return;
    case WM_SETCURSOR:
        DefaultSetCursor(this, Message);
        return;
    default:
        // What has no case above goes to Qt's own handling. Without a widget the result stays as
        // it came, which is 0 when the message came through Perform.
        if (m_pLink)
            m_pLink->Stock(Message);
        return;
    }
}

// The stock widget handles the message first, so a mouse handler sees its state already updated.
// The coordinates are read as signed values, because they turn negative when the pointer is
// dragged off the left or top edge.
void TControl::MouseMessage(TMessage& Message)
{
    DefaultHandler(Message);
    const int x = GET_X_LPARAM(Message.LParam);
    const int y = GET_Y_LPARAM(Message.LParam);
    const TShiftState s = KeysToShiftState(Message.WParam);
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
        // Arms the click: a release raises Click only when the press began on this control too.
        m_bClicked = m_bClickEvents;
        MouseDown(mbLeft, s, x, y);
        return;
    case WM_LBUTTONDBLCLK:
        // The flag for a click is not set here, so the second release raises no second Click. A
        // double click gives MouseDown, Click, MouseUp, DblClick, MouseDown with ssDouble,
        // MouseUp.
        if (m_bDoubleClicks)
            DblClick();
        MouseDown(mbLeft, s | ssDouble, x, y);
        return;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, s, x, y);
        return;
    case WM_RBUTTONDBLCLK:
        MouseDown(mbRight, s | ssDouble, x, y);
        return;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, s, x, y);
        return;
    case WM_LBUTTONUP: {
        const RECT rc = ClientRect();
        // The flag is cleared wherever the button is released, so a press that ends outside cannot
        // turn a later release into a click. In a client area 100 wide, x from 0 to 99 counts as
        // inside.
        if (std::exchange(m_bClicked, false) && x >= 0 && y >= 0 && x < rc.right && y < rc.bottom)
            Click();
        MouseUp(mbLeft, s, x, y);
        return;
    }
    case WM_RBUTTONUP:
        MouseUp(mbRight, s, x, y);
        return;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, s, x, y);
        return;
    case WM_MOUSEMOVE:
        MouseMove(s, x, y);
        return;
    default:
        return;
    }
}

// A control without a popup menu of its own offers the request to its stock widget, and hands
// it on to its parent when the stock widget has no menu either.
void TControl::ContextMenu(TMessage& Message)
{
    POINT pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    bool bHandled = false;
    if (OnContextPopup)
        OnContextPopup(this, ScreenToClient(pt), bHandled);
    if (bHandled)
        return;
    if (m_pPopupMenu && m_pPopupMenu->AutoPopup()) {
        m_pPopupMenu->Popup(pt.x, pt.y);
        return;
    }
    if (m_pLink && m_pLink->StockContextMenu())
        return;
    // The point is in screen coordinates, so it goes up unchanged and just the window handle is
    // replaced. The parent runs this same method and may show its own menu or ask its own parent.
    if (TWinControl* pParent = m_pParent)
        pParent->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pParent->Handle()), Message.LParam);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == m_pParent || AParent == this)
        return;
    // m_pParent is cleared before the old parent realigns, so that parent no longer finds this
    // control in either direction.
    if (TWinControl* pOld = m_pParent) {
        std::erase(pOld->m_aControls, this);
        m_pParent = nullptr;
        if (m_eAlign != alNone)
            pOld->Realign();
    }
    m_pParent = AParent;
    if (AParent)
        AParent->m_aControls.push_back(this);
    if (QWidget* pOuter = OuterWidget()) {
        // Qt hides a widget when its parent changes, so the bounds and the visibility have to be
        // applied again after this call.
        pOuter->setParent(AParent ? AParent->Widget() : nullptr);
        ApplyBounds();
        ApplyVisible();
    }
    if (AParent) {
        // Font and colour are taken over just where the control still follows its parent; both
        // calls check their own flag.
        ParentFontChanged();
        ParentColorChanged();
        if (m_eAlign != alNone)
            AParent->Realign();
    }
}

// Negative sizes become 0. Unchanged bounds return early, which saves a repaint and a WM_SIZE when
// Realign puts a control where it already is.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    const bool bSize = AWidth != m_iWidth || AHeight != m_iHeight;
    if (!bSize && ALeft == m_iLeft && ATop == m_iTop)
        return;
    m_iLeft = ALeft;
    m_iTop = ATop;
    m_iWidth = AWidth;
    m_iHeight = AHeight;
    ApplyBounds();
    if (bSize)
        SizeChanged();
    // An aligned control that was moved or resized by hand is put back in line and its neighbours
    // adjust. When the call comes from Realign itself, its m_bAligning guard makes this return at
    // once.
    if (m_pParent && m_eAlign != alNone)
        m_pParent->Realign();
}

void TControl::ApplyBounds()
{
    if (QWidget* pOuter = OuterWidget())
        pOuter->setGeometry(m_iLeft, m_iTop, m_iWidth, m_iHeight);
}

void TControl::SizeChanged()
{
    if (m_pLink) {
        QWidget* pWidget = m_pLink->Widget();
        // The back buffer takes the size of the inner widget, which can differ from the control's
        // bounds when an outer widget surrounds it.
        m_pLink->ResizeSurface(pWidget->width(), pWidget->height());
    }
    Invalidate();
    const RECT rc = ClientRect();
    if (TCanvas* pCanvas = PaintCanvas())
        pCanvas->SetClipRect(rc);
    // The message carries the client size, not the outer bounds; WndProc answers it by realigning
    // the children and calling Resize.
    SendMessage(m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
}

RECT TControl::ClientRect() const
{
    if (m_pOuter && Widget())
        return RECT{0, 0, Widget()->width(), Widget()->height()};
    return RECT{0, 0, m_iWidth, m_iHeight};
}

void TControl::SetClientWidth(int Value)
{
    // Keeps the difference between outer and client width. With a width of 200, a client width of
    // 190 and a Value of 300, the new width is 200 + 300 - 190 = 310.
    SetWidth(m_iWidth + Value - ClientWidth());
}

void TControl::SetClientHeight(int Value)
{
    SetHeight(m_iHeight + Value - ClientHeight());
}

POINT TControl::ClientToScreen(POINT Point) const
{
    if (!Widget())
        return Point;
    const QPoint pt = Widget()->mapToGlobal(QPoint(Point.x, Point.y));
    return POINT{pt.x(), pt.y()};
}

POINT TControl::ScreenToClient(POINT Point) const
{
    if (!Widget())
        return Point;
    const QPoint pt = Widget()->mapFromGlobal(QPoint(Point.x, Point.y));
    return POINT{pt.x(), pt.y()};
}

void TControl::SetAlign(TAlign Value)
{
    if (Value == m_eAlign)
        return;
    // Going to alNone leaves the control where it is, but the parent still realigns so that the
    // siblings take the room it had reserved.
    m_eAlign = Value;
    if (m_pParent)
        m_pParent->Realign();
}

void TControl::SetVisible(bool Value)
{
    if (Value == m_bVisible)
        return;
    m_bVisible = Value;
    ApplyVisible();
    // Realign passes over hidden controls, so hiding an aligned one gives its space to the others
    // and showing it takes the space back.
    if (m_pParent && m_eAlign != alNone)
        m_pParent->Realign();
}

void TControl::ApplyVisible()
{
    // A control without a parent stays hidden; forms show themselves.
    if (QWidget* pOuter = OuterWidget())
        pOuter->setVisible(m_bVisible && m_pParent);
}

// Visible() is the control's own wish; this also needs Qt to show the widget, which it does not
// while a parent is hidden.
bool TControl::Showing() const
{
    const QWidget* pOuter = OuterWidget();
    return m_bVisible && pOuter && pOuter->isVisible();
}

void TControl::SetEnabled(bool Value)
{
    if (Value == m_bEnabled)
        return;
    m_bEnabled = Value;
    if (QWidget* pWidget = Widget())
        pWidget->setEnabled(Value);
    Perform(CM_ENABLEDCHANGED, 0, 0);
    Invalidate();
}

void TControl::BringToFront()
{
    if (m_pParent) {
        // The end of the list stands for the front. Realign and TabOrder settle ties by list
        // order, so this can also change the order among controls that are otherwise equal.
        std::erase(m_pParent->m_aControls, this);
        m_pParent->m_aControls.push_back(this);
    }
    if (QWidget* pOuter = OuterWidget())
        pOuter->raise();
}

void TControl::SetText(std::string_view Value)
{
    if (GetText() == Value)
        return;
    m_sText.assign(Value);
    TextChanged();
}

void TControl::FontChanged()
{
    // A change that did not come through ParentFontChanged was made on this control itself, and
    // ends its following of the parent's font.
    if (!m_bFontFromParent)
        m_bParentFont = false;
    ApplyColors();
    Invalidate();
    if (TWinControl* pWin = dynamic_cast<TWinControl*>(this))
        for (TControl* pChild : pWin->m_aControls)
            pChild->ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!m_bParentFont || !m_pParent)
        return;
    // The flag tells FontChanged, which runs from the font's OnChange during Assign, that this
    // change is inherited. Through FontChanged it then goes on to the children.
    m_bFontFromParent = true;
    m_Font.Assign(m_pParent->m_Font);
    m_bFontFromParent = false;
}

void TControl::SetParentFont(bool Value)
{
    m_bParentFont = Value;
    ParentFontChanged();
}

void TControl::SetColor(TColor Value)
{
    // Done before the comparison: setting the colour the control already has still fixes it, so
    // later changes of the parent's colour no longer reach it.
    m_bParentColor = false;
    if (Value == m_crColor)
        return;
    m_crColor = Value;
    ColorChanged();
}

void TControl::ColorChanged()
{
    ApplyColors();
    Invalidate();
    if (TWinControl* pWin = dynamic_cast<TWinControl*>(this))
        for (TControl* pChild : pWin->m_aControls)
            pChild->ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    // Equal colours end the descent here, which spares the subtree a needless repaint.
    if (!m_bParentColor || !m_pParent || m_crColor == m_pParent->m_crColor)
        return;
    m_crColor = m_pParent->m_crColor;
    // Goes through ColorChanged and not SetColor, which would stop the control from following its
    // parent.
    ColorChanged();
}

void TControl::SetParentColor(bool Value)
{
    m_bParentColor = Value;
    ParentColorChanged();
}

void TControl::ApplyColors()
{
    QWidget* pWidget = Widget();
    if (!pWidget)
        return;
    QPalette pal = pWidget->palette();
    const QColor crBack = QColorOf(m_crColor);
    const QColor crText = QColorOf(m_Font.Color());
    pal.setColor(QPalette::Window, crBack);
    pal.setColor(QPalette::Base, crBack);
    // The disabled group is left out, so a disabled control keeps the palette's own text colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, crText);
        pal.setColor(group, QPalette::Text, crText);
        pal.setColor(group, QPalette::ButtonText, crText);
    }
    pWidget->setPalette(pal);
    pWidget->setFont(m_Font.Handle()->m_Font);
}

// Shown at once when the pointer is over the control, else when it comes.
void TControl::SetCursor(TCursor Value)
{
    m_eCursor = Value;
    // Sent as a message and not set directly, so the handling of WM_SETCURSOR still decides what
    // is shown.
    if (QWidget* pUnder = CursorWidget(); pUnder && FindWindowHandle(pUnder) == m_hWnd)
        SendSetCursor(m_hWnd, pUnder, WM_MOUSEMOVE);
}

void TControl::SetHint(std::string_view Value)
{
    m_sHint.assign(Value);
    // Run with the present setting just to renew the tool tip from the new text.
    SetShowHint(m_bShowHint);
}

QString ToolTipText(std::string_view sHintGbk)
{
    const QString s = GbkToQString(sHintGbk);
    return Qt::mightBeRichText(s) ? Qt::convertFromPlainText(s, Qt::WhiteSpaceNoWrap) : s;
}

std::string TControl::HintAt(int, int) const
{
    return m_sHint;
}

void TControl::SetShowHint(bool Value)
{
    m_bShowHint = Value;
    // The short hint is the part before '|'.
    const std::string sShort = m_sHint.substr(0, m_sHint.find('|'));
    // "Save|Saves the file" shows "Save". Without a '|' find gives npos, and substr then takes the
    // whole hint.
    if (QWidget* pWidget = Widget())
        pWidget->setToolTip(Value ? ToolTipText(sShort) : QString());
}

void TControl::Invalidate()
{
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void TControl::Update()
{
    UpdateWindow(m_hWnd);
}

// Invalidate just marks the area as needing paint; Update has it painted now instead of later.
void TControl::Repaint()
{
    Invalidate();
    Update();
}

// ---------------------------------------------------------------------------------------
// Windowed controls

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner)
{
}

TWinControl::~TWinControl()
{
    // A child that is also owned by this control goes here and takes itself out of m_aControls, so
    // the loop below does not meet it again.
    DestroyComponents();
    // Each deleted child removes itself from the list in ~TControl, which is what ends the loop.
    // This has to happen here, while the list still exists.
    while (!m_aControls.empty())
        delete m_aControls.back();
}

void TWinControl::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
        KeyMessage(Message);
        return;
    case WM_SETFOCUS:
        // The stock widget takes note of the focus change before OnEnter or OnExit runs.
        DefaultHandler(Message);
        DoEnter();
        return;
    case WM_KILLFOCUS:
        DefaultHandler(Message);
        DoExit();
        return;
    default:
        TControl::WndProc(Message);
        return;
    }
}

// The nearest form above the control sees its keys first when its KeyPreview is set; a key
// or character set to 0 by a handler goes no further.
void TWinControl::KeyMessage(TMessage& Message)
{
    TWinControl* pPreview = nullptr;
    // The search ends at the nearest form even when that form has no KeyPreview, so a form further
    // out does not see the keys. It starts at the parent, so a form does not preview keys sent to
    // itself.
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (p->m_bIsForm) {
            pPreview = p->m_bKeyPreview ? p : nullptr;
            break;
        }
    if (Message.Msg == WM_CHAR) {
        char c = static_cast<char>(Message.WParam);
        if (pPreview)
            pPreview->KeyPress(c);
        if (c)
            KeyPress(c);
        if (!c)
            return;
        // Going through BYTE keeps the upper half of the byte range positive: where char is
        // signed, byte 0xB0 is held as -80 and would otherwise be widened to a huge value.
        Message.WParam = static_cast<BYTE>(c);
        DefaultHandler(Message);
        return;
    }
    const bool bDown = Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN;
    WORD Key = static_cast<WORD>(Message.WParam);
    const TShiftState Shift = KeyboardShiftState();
    if (pPreview)
        bDown ? pPreview->KeyDown(Key, Shift) : pPreview->KeyUp(Key, Shift);
    if (Key)
        bDown ? KeyDown(Key, Shift) : KeyUp(Key, Shift);
    if (!Key)
        return;
    // A handler may also replace the key; the stock handling then gets the new one. A key set to 0
    // has returned above and does not reach it.
    Message.WParam = Key;
    DefaultHandler(Message);
}

void TWinControl::DefaultHandler(TMessage& Message)
{
    if (Message.Msg != WM_NCPAINT || !OwnPaint() || !m_bBorder) {
        TControl::DefaultHandler(Message);
        return;
    }
    // Two lines each side: shadow and highlight outside, dark shadow and light inside.
    HDC hdc = GetDC(Handle());
    // The first index is the ring, counted from the outside; the second is 0 for the left and top
    // sides and 1 for the bottom and right.
    const COLORREF aColors[2][2] = {{ColorToRGB(clBtnShadow), ColorToRGB(clBtnHighlight)},
                                    {ColorToRGB(cl3DDkShadow), ColorToRGB(cl3DLight)}};
    const int iLines = m_bStaticEdge ? 1 : 2;
    for (int i = 0; i < iLines; i++) {
        const int l = i;
        const int t = i;
        // For a control of 100 by 50 the outer ring runs from (0, 0) to (99, 49) and the inner one
        // from (1, 1) to (98, 48).
        const int r = Width() - 1 - i;
        const int b = Height() - 1 - i;
        HPEN hTop = CreatePen(PS_SOLID, 1, aColors[i][0]);
        HPEN hOld = SelectObject(hdc, hTop);
        // LineTo leaves out its end point, hence r + 1 to reach the top right pixel. The second
        // pair of lines stops just below that pixel, so it keeps the top colour, while the bottom
        // left pixel is drawn over with the bottom colour.
        MoveToEx(hdc, l, b, nullptr);
        ::LineTo(hdc, l, t);
        ::LineTo(hdc, r + 1, t);
        HPEN hBottom = CreatePen(PS_SOLID, 1, aColors[i][1]);
        SelectObject(hdc, hBottom);
        MoveToEx(hdc, l, b, nullptr);
        ::LineTo(hdc, r, b);
        ::LineTo(hdc, r, t);
        // The old pen goes back first, because a pen must not be deleted while it is selected into
        // a context.
        SelectObject(hdc, hOld);
        DeleteObject(hTop);
        DeleteObject(hBottom);
    }
    ReleaseDC(Handle(), hdc);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

// Default styles made from the control's present state. CreateHandle reads the border back from
// them, so an override can change the border by changing the styles.
void TWinControl::CreateParams(TCreateParams& Params)
{
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (m_bTabStop)
        Params.Style |= WS_TABSTOP;
    if (Visible())
        Params.Style |= WS_VISIBLE;
    Params.ExStyle = m_bBorder ? DWORD(WS_EX_CLIENTEDGE) : 0;
}

void TWinControl::CreateHandle()
{
    if (m_bHandleCreated)
        return;
    // Set before the calls below, so a handler of WM_CREATE that comes back here does not start
    // the creation again. The window handle itself has existed since the constructor; this step
    // applies the border and sends the message.
    m_bHandleCreated = true;
    TCreateParams Params{0, 0};
    CreateParams(Params);
    // With both edge styles set the client edge wins and the border has two lines.
    m_bStaticEdge = (Params.ExStyle & WS_EX_STATICEDGE) && !(Params.ExStyle & WS_EX_CLIENTEDGE);
    ApplyBorder((Params.Style & WS_BORDER) || (Params.ExStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)));
    // The structure lists height before width and top before left. It lives on the stack, so a
    // WM_CREATE handler must copy what it wants to keep.
    CREATESTRUCT cs{nullptr, nullptr, nullptr, Parent() ? Parent()->Handle() : nullptr, Height(), Width(), Top(),
                    Left(), static_cast<LONG>(Params.Style), "", "", Params.ExStyle};
    SendMessage(Handle(), WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
}

bool TWinControl::Focused() const
{
    return Widget() && Widget()->hasFocus();
}

bool TWinControl::CanFocus() const
{
    // One hidden or disabled control anywhere up the chain is enough to refuse. This looks at the
    // controls' own settings, not at whether the window is on screen.
    for (const TControl* p = this; p; p = p->Parent())
        if (!p->Visible() || !p->Enabled())
            return false;
    return true;
}

void TWinControl::SetFocus()
{
    if (QWidget* pWidget = Widget()) {
        // Focus in an inactive window gets no keys, so a visible window is activated first.
        if (!pWidget->window()->isActiveWindow() && pWidget->window()->isVisible())
            pWidget->window()->activateWindow();
        pWidget->setFocus(Qt::OtherFocusReason);
    }
}

void TWinControl::SetTabStop(bool Value)
{
    if (Value == m_bTabStop)
        return;
    m_bTabStop = Value;
    ApplyFocusPolicy();
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

void TWinControl::ApplyFocusPolicy()
{
    // Stock widgets keep Qt's policy; the self-painting ones take the focus by Tab and
    // click when they are tab stops, else only when asked.
    if (OwnPaint() && Widget())
        Widget()->setFocusPolicy(m_bTabStop ? Qt::StrongFocus : Qt::NoFocus);
}

// Gives the position among the windowed siblings, not the stored number. Unset orders are negative
// and sort last in list order: with A unset, B at 0 and C unset the order is B, A, C, and A
// answers 1. Without a parent the answer is -1.
int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    std::vector<TWinControl*> aOrder;
    for (TControl* p : Parent()->m_aControls)
        if (auto* pWin = dynamic_cast<TWinControl*>(p))
            aOrder.push_back(pWin);
    std::stable_sort(aOrder.begin(), aOrder.end(), [](TWinControl* a, TWinControl* b) {
        return (a->m_iTabOrder < 0 ? INT_MAX : a->m_iTabOrder) < (b->m_iTabOrder < 0 ? INT_MAX : b->m_iTabOrder);
    });
    return static_cast<int>(std::find(aOrder.begin(), aOrder.end(), this) - aOrder.begin());
}

// The focus chain among the siblings follows their tab orders.
void TWinControl::SetTabOrder(int Value)
{
    m_iTabOrder = std::max(Value, 0);
    if (!Parent())
        return;
    std::vector<TWinControl*> aOrder;
    for (TControl* p : Parent()->m_aControls)
        if (auto* pWin = dynamic_cast<TWinControl*>(p); pWin && pWin != this)
            aOrder.push_back(pWin);
    std::stable_sort(aOrder.begin(), aOrder.end(), [](TWinControl* a, TWinControl* b) {
        return (a->m_iTabOrder < 0 ? INT_MAX : a->m_iTabOrder) < (b->m_iTabOrder < 0 ? INT_MAX : b->m_iTabOrder);
    });
    // A value past the end puts the control last. With A, B, C at 0, 1, 2, setting C to 0 gives C,
    // A, B.
    aOrder.insert(aOrder.begin() + std::min<size_t>(static_cast<size_t>(m_iTabOrder), aOrder.size()), this);
    // Renumbering from 0 removes gaps, duplicates and unset values among these siblings.
    for (size_t i = 0; i < aOrder.size(); i++)
        aOrder[i]->m_iTabOrder = static_cast<int>(i);
    // Each call places the second widget right after the first, so the pairs have to be linked
    // from front to back.
    for (size_t i = 1; i < aOrder.size(); i++)
        if (aOrder[i - 1]->Widget() && aOrder[i]->Widget())
            QWidget::setTabOrder(aOrder[i - 1]->Widget(), aOrder[i]->Widget());
}

// A derived control can shrink the rectangle here to keep its children off a part of its client
// area; the base leaves it whole.
void TWinControl::AdjustClientRect(RECT&)
{
}

void TWinControl::Realign()
{
    // SetBounds below asks the parent to realign again for each child it moves; without this guard
    // that would recurse.
    if (m_bAligning)
        return;
    m_bAligning = true;
    RECT rc = ClientRect();
    AdjustClientRect(rc);
    // The order decides who gets the corners: top and bottom take the full width before left and
    // right share what is between. In a client area of 300 by 200 with a top control 30 high and a
    // left one 80 wide, the left one gets 80 by 170 at (0, 30) and a client one 220 by 170 at (80,
    // 30).
    for (TAlign eAlign : {alTop, alBottom, alLeft, alRight, alClient}) {
        // A list of its own, so a resize handler that reorders m_aControls does not disturb the
        // walk.
        std::vector<TControl*> aAligned;
        for (TControl* p : m_aControls)
            if (p->m_eAlign == eAlign && p->m_bVisible)
                aAligned.push_back(p);
        // Nearest to the edge first, as they were placed.
        std::stable_sort(aAligned.begin(), aAligned.end(), [eAlign](TControl* a, TControl* b) {
            switch (eAlign) {
            case alTop:
                return a->m_iTop < b->m_iTop;
            case alBottom:
                return a->m_iTop + a->m_iHeight > b->m_iTop + b->m_iHeight;
            case alLeft:
                return a->m_iLeft < b->m_iLeft;
            case alRight:
                return a->m_iLeft + a->m_iWidth > b->m_iLeft + b->m_iWidth;
            default:
                return false;
            }
        });
        for (TControl* p : aAligned) {
            // The remaining rectangle can turn inside out when the edge controls need more room
            // than there is; the sizes then stay at 0.
            const int cx = std::max<int>(rc.right - rc.left, 0);
            const int cy = std::max<int>(rc.bottom - rc.top, 0);
            switch (eAlign) {
            case alTop:
                p->SetBounds(rc.left, rc.top, cx, p->m_iHeight);
                rc.top += p->m_iHeight;
                break;
            case alBottom:
                p->SetBounds(rc.left, rc.bottom - p->m_iHeight, cx, p->m_iHeight);
                rc.bottom -= p->m_iHeight;
                break;
            case alLeft:
                p->SetBounds(rc.left, rc.top, p->m_iWidth, cy);
                rc.left += p->m_iWidth;
                break;
            case alRight:
                p->SetBounds(rc.right - p->m_iWidth, rc.top, p->m_iWidth, cy);
                rc.right -= p->m_iWidth;
                break;
            default:
                // The rectangle is not reduced, so several alClient controls lie on top of each
                // other with the same bounds.
                p->SetBounds(rc.left, rc.top, cx, cy);
                break;
            }
        }
    }
    m_bAligning = false;
}

// ---------------------------------------------------------------------------------------
// Self-painting controls

TCustomControl::TCustomControl(TComponent* AOwner, bool bTopLevel)
    : TWinControl(AOwner)
    , m_pCanvas(std::make_unique<TControlCanvas>(this))
{
    SetOwnPaint(true);
    // Has to come before AttachWidget, which would otherwise make the owner the parent.
    m_bTopLevel = bTopLevel;
    auto* pWidget = new TControlWidget<QWidget>(this);
    // The one object is passed twice, as the Qt widget and as the link, which are its two bases.
    AttachWidget(pWidget, pWidget);
}

TCustomControl::~TCustomControl()
{
    m_pCanvas.reset(); // gives its context back while the window is there
}

// Set up like TCustomControl and with a widget of its own, but derived from TControl: it has no
// key or focus events and no child controls.
TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner)
    , m_pCanvas(std::make_unique<TControlCanvas>(this))
{
    SetOwnPaint(true);
    auto* pWidget = new TControlWidget<QWidget>(this);
    AttachWidget(pWidget, pWidget);
}

TGraphicControl::~TGraphicControl()
{
    // The canvas must release its context now, because ~TControl frees the window handle it was
    // obtained from.
    m_pCanvas.reset();
}
