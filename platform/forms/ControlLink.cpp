// The bridge between a control and its Qt widget: back buffer, painting, input and Qt's own
// handling of messages.
#include "platform/forms/ControlWidget.h"

#include "platform/core/GbkCodec.h"
#include "platform/forms/Menus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The Qt mouse event a mouse message stands for.
bool MouseEventOf(UINT uMsg, QEvent::Type* pType, Qt::MouseButton* pButton)
{
    const BUTTONMSGS* b = ButtonMessagesOf(uMsg);
    if (!b) {
        *pButton = Qt::NoButton;
        *pType = QEvent::MouseMove;
        return uMsg == WM_MOUSEMOVE;
    }
    *pButton = b->button;
    *pType = uMsg == b->uDown ? QEvent::MouseButtonPress
             : uMsg == b->uUp ? QEvent::MouseButtonRelease
                              : QEvent::MouseButtonDblClick;
    return true;
}

Qt::MouseButtons ButtonsOf(WPARAM wKeys)
{
    Qt::MouseButtons buttons;
    if (wKeys & MK_LBUTTON)
        buttons |= Qt::LeftButton;
    if (wKeys & MK_RBUTTON)
        buttons |= Qt::RightButton;
    if (wKeys & MK_MBUTTON)
        buttons |= Qt::MiddleButton;
    return buttons;
}

Qt::KeyboardModifiers ModifiersOf(WPARAM wKeys)
{
    Qt::KeyboardModifiers modifiers;
    if (wKeys & MK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (wKeys & MK_CONTROL)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

QRect Whole(const QWidget* pWidget)
{
    return QRect(QPoint(0, 0), pWidget->size());
}

} // namespace

CControlLink::CControlLink(TControl* pControl, QWidget* pWidget)
    : m_pControl(pControl)
    , m_pWidget(pWidget)
    , m_Surface(1, 1)
{
}

CControlLink::~CControlLink()
{
    if (m_pControl)
        m_pControl->m_pLink = nullptr; // deleted behind the control's back
}

void CControlLink::Detach()
{
    m_pControl = nullptr;
}

bool CControlLink::BusyWithin(const QWidget* pWidget)
{
    auto busy = [](const QWidget* p) {
        const auto* pLink = dynamic_cast<const CControlLink*>(p);
        return pLink && pLink->Busy();
    };
    if (busy(pWidget))
        return true;
    const QList<QWidget*> children = pWidget->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), busy);
}

void CControlLink::ResizeSurface(int cx, int cy)
{
    const QImage& image = m_Surface.Image();
    if (image.width() != std::max(cx, 1) || image.height() != std::max(cy, 1))
        m_Surface.Resize(cx, cy);
}

void CControlLink::Invalidate(const QRect& rc, bool bErase)
{
    m_rgnInvalid += rc;
    if (bErase)
        m_bErase = true;
    m_pWidget->update(rc);
}

// WM_PAINT at once into the buffer; the widget shows it at its next paint.
void CControlLink::Update()
{
    if (m_bInPaint || m_rgnInvalid.isEmpty() || !m_pWidget->isVisible())
        return;
    const QRegion rgn = m_rgnInvalid;
    SendPaint(nullptr);
    m_rgnPresent += rgn;
    m_pWidget->update(rgn);
}

QRegion CControlLink::Validate(bool* pbErase)
{
    *pbErase = std::exchange(m_bErase, false);
    return std::exchange(m_rgnInvalid, QRegion());
}

void CControlLink::Present(const QRegion& rgn)
{
    if (m_bInPaint)
        return; // shown when the paint ends
    const QRegion rgnShow = rgn.isEmpty() ? QRegion(Whole(m_pWidget)) : rgn;
    m_rgnPresent += rgnShow;
    m_pWidget->update(rgnShow);
}

void CControlLink::PaintBackground(QPainter& p, const QRect& rc, bool bTransparent)
{
    TWinControl* pParent = m_pControl ? m_pControl->Parent() : nullptr;
    if (bTransparent && pParent && pParent->m_pLink) {
        // What the parent painted behind the control.
        const QImage& image = pParent->m_pLink->m_Surface.Image();
        const QPoint ptOrigin = m_pWidget->mapTo(pParent->Widget(), QPoint(0, 0));
        p.drawImage(rc.topLeft(), image, rc.translated(ptOrigin));
        return;
    }
    p.fillRect(rc, m_pControl ? QColorOf(m_pControl->Color()) : QColor(Qt::white));
}

void CControlLink::StockPaint()
{
    bool bErase = false;
    QRect rc = Validate(&bErase).boundingRect();
    if (m_pPaintEvent)
        rc |= m_pPaintEvent->rect();
    if (rc.isEmpty())
        rc = Whole(m_pWidget);
    rc &= Whole(m_pWidget);
    if (rc.isEmpty())
        return; // a widget without area paints nothing
    // With contexts drawing on the buffer its painter is busy: paint beside it, then copy.
    const bool bDirect = m_Surface.m_aDCs.empty();
    QImage imgAside;
    if (bDirect)
        m_Surface.EndPainting();
    else
        imgAside = QImage(m_Surface.Image().size(), QImage::Format_RGB32);
    QImage* pTarget = bDirect ? &m_Surface.Image() : &imgAside;
    {
        QPainter p(pTarget);
        PaintBackground(p, rc, m_pControl && m_pControl->m_bTransparent);
    }
    QPaintEvent ev(rc);
    m_pRedirect = pTarget;
    StockEvent(&ev);
    m_pRedirect = nullptr;
    if (!bDirect)
        m_Surface.Painter()->drawImage(rc.topLeft(), imgAside, rc);
}

void CControlLink::Paint(QPaintEvent* e)
{
    ResizeSurface(m_pWidget->width(), m_pWidget->height());
    // A stock widget paints again whatever Qt asks; a self-painting one only what was
    // invalidated, or what Qt asks for beyond what was only to be shown.
    if (!m_pControl->OwnPaint() || !e->region().subtracted(m_rgnInvalid + m_rgnPresent).isEmpty()) {
        m_rgnInvalid += e->region();
        m_bErase = true;
    }
    m_rgnPresent = QRegion();
    if (!m_rgnInvalid.isEmpty())
        SendPaint(e);
    QPainter p(m_pWidget);
    for (const QRect& rcPart : e->region())
        p.drawImage(rcPart, m_Surface.Image(), rcPart);
}

// WM_PAINT, then WM_NCPAINT; whatever stays invalid is taken as painted.
void CControlLink::SendPaint(QPaintEvent* e)
{
    QPaintEvent* pOldEvent = std::exchange(m_pPaintEvent, e);
    const bool bOldInPaint = std::exchange(m_bInPaint, true);
    const HWND hWnd = m_pControl->Handle();
    m_iDepth++;
    SendMessage(hWnd, WM_PAINT, 0, 0);
    if (m_pControl)
        SendMessage(hWnd, WM_NCPAINT, 1, 0);
    m_iDepth--;
    m_bInPaint = bOldInPaint;
    m_pPaintEvent = pOldEvent;
    m_rgnInvalid = QRegion();
}

bool CControlLink::Input(UINT uMsg, WPARAM wParam, LPARAM lParam, QEvent* e, bool bViewport, std::string_view sTyped)
{
    // Mouse messages take the position their event had; the others the last one known.
    POINT pt = LastPointerPos();
    if (e && e->isSinglePointEvent()) {
        const QPoint ptScreen = static_cast<QSinglePointEvent*>(e)->globalPosition().toPoint();
        pt = POINT{ptScreen.x(), ptScreen.y()};
    }
    MSG msg{m_pControl->Handle(), uMsg, wParam, lParam, GetTickCount(), pt};
    const STASH old = std::exchange(m_Stash, STASH{uMsg, e, bViewport});
    m_iDepth++;
    const bool bPassed = DispatchInputMessage(msg, nullptr, sTyped);
    m_iDepth--;
    m_Stash = old;
    return bPassed;
}

LRESULT CControlLink::Send(UINT uMsg, WPARAM wParam, LPARAM lParam, QEvent* e, bool bViewport)
{
    const STASH old = std::exchange(m_Stash, STASH{uMsg, e, bViewport});
    m_iDepth++;
    const LRESULT lResult = SendMessage(m_pControl->Handle(), uMsg, wParam, lParam);
    m_iDepth--;
    m_Stash = old;
    return lResult;
}

void CControlLink::Mouse(QMouseEvent* e, bool bViewport)
{
    UINT uMsg = WM_MOUSEMOVE;
    if (const BUTTONMSGS* b = ButtonMessagesOf(e->button())) {
        if (e->type() == QEvent::MouseButtonPress)
            uMsg = b->uDown;
        else if (e->type() == QEvent::MouseButtonRelease)
            uMsg = b->uUp;
        else if (e->type() == QEvent::MouseButtonDblClick)
            uMsg = b->uDouble;
    }
    if (uMsg == WM_MOUSEMOVE && e->type() != QEvent::MouseMove)
        return; // a button without a message
    const QPoint pt = e->position().toPoint();
    // WM_SETCURSOR first while the pointer is over the client area, then the mouse message.
    QWidget* pUnder = bViewport ? static_cast<QAbstractScrollArea*>(m_pWidget)->viewport() : m_pWidget;
    if (pUnder->rect().contains(pt)) {
        PointerOver(pUnder);
        Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_pControl->Handle()), MAKELPARAM(HTCLIENT, uMsg), nullptr,
             bViewport);
        if (!m_pControl) {
            e->accept();
            return;
        }
    }
    Input(uMsg, MouseKeysOf(e->buttons(), e->modifiers()), MAKELPARAM(pt.x(), pt.y()), e, bViewport);
    e->accept(); // mouse input never goes on to the parent
}

void CControlLink::Wheel(QWheelEvent* e, bool bViewport)
{
    const QPoint ptScreen = e->globalPosition().toPoint();
    const WPARAM wKeys = MouseKeysOf(e->buttons(), e->modifiers());
    const short nDelta = static_cast<short>(e->angleDelta().y());
    Input(WM_MOUSEWHEEL, MAKEWPARAM(wKeys, static_cast<WORD>(nDelta)), MAKELPARAM(ptScreen.x(), ptScreen.y()), e,
          bViewport);
    e->accept();
}

// A key press is a key message and then one character message per GBK byte of its text
// (unless the filter swallowed the key). Qt handles the press once, after both: as it came
// when the key message and every character reached DefaultHandler, as the characters that
// did when some were swallowed or changed, not at all when nothing reached it.
void CControlLink::KeyPress(QKeyEvent* e)
{
    const KEYMSG key = KeyMessageOf(e, true);
    const std::string sText = key.uVk == VK_DELETE ? std::string() : QStringToGbk(e->text());
    const KEYPRESS old = std::exchange(m_Key, KEYPRESS{true, key.uMsg == 0, std::string()});
    bool bPassed = true;
    if (key.uMsg)
        bPassed = Input(key.uMsg, key.uVk, key.lParam, e, false, sText);
    if (bPassed && m_pControl) {
        const bool bAlt = e->modifiers() & Qt::AltModifier;
        for (char c : sText) {
            if (!m_pControl)
                break;
            Input(bAlt ? WM_SYSCHAR : WM_CHAR, static_cast<BYTE>(c), key.lParam, e, false);
        }
    }
    const KEYPRESS done = std::exchange(m_Key, old);
    if (m_pControl) {
        if (done.bDownPassed && done.sPassed == sText) {
            DeliverKey(e, key.uVk);
        } else if (!done.sPassed.empty()) {
            QKeyEvent ev(QEvent::KeyPress, Qt::Key_unknown, e->modifiers(), GbkToQString(done.sPassed));
            DeliverKey(&ev, 0);
        }
    }
    e->accept(); // keys never go on to the parent
}

void CControlLink::KeyRelease(QKeyEvent* e)
{
    // X11 sends a release before each repeated press; a held key is not up.
    const KEYMSG key = e->isAutoRepeat() ? KEYMSG{} : KeyMessageOf(e, false);
    if (key.uMsg)
        Input(key.uMsg, key.uVk, key.lParam, e, false);
    else
        StockEvent(e);
    e->accept();
}

// Qt's handling of a key press; Return and Escape that the widget left go to the form.
void CControlLink::DeliverKey(QKeyEvent* e, UINT uVk)
{
    e->accept();
    m_iDepth++;
    StockEvent(e);
    m_iDepth--;
    if (e->isAccepted() || (uVk != VK_RETURN && uVk != VK_ESCAPE) || !m_pControl)
        return;
    TControl* pTop = m_pControl;
    while (pTop->Parent())
        pTop = pTop->Parent();
    if (TWinControl* pForm = dynamic_cast<TWinControl*>(pTop); pForm && pForm->m_bIsForm)
        pForm->Perform(CM_DIALOGKEY, uVk, 0);
}

bool CControlLink::StockContextMenu()
{
    if (!m_Stash.pEvent || m_Stash.uMsg != WM_CONTEXTMENU)
        return false;
    QEvent* e = std::exchange(m_Stash.pEvent, nullptr);
    e->ignore();
    Deliver(e, m_Stash.bViewport);
    return e->isAccepted();
}

bool CControlLink::Deliver(QEvent* e, bool bViewport)
{
    m_iDepth++;
    const bool bResult = bViewport ? StockViewportEvent(e) : StockEvent(e);
    m_iDepth--;
    return bResult;
}

void CControlLink::Stock(TMessage& Message)
{
    if (!m_Stash.pEvent || m_Stash.uMsg != Message.Msg) {
        Synthesize(Message);
        return;
    }
    QEvent* e = std::exchange(m_Stash.pEvent, nullptr);
    if (m_Key.bActive && e->type() == QEvent::KeyPress) {
        // Handled once the characters are known (KeyPress).
        if (Message.Msg == WM_CHAR || Message.Msg == WM_SYSCHAR)
            m_Key.sPassed.push_back(static_cast<char>(Message.WParam));
        else
            m_Key.bDownPassed = true;
        m_Stash.pEvent = e; // the characters that follow refer to it too
        m_Stash.uMsg = (Message.Msg == WM_SYSKEYDOWN || Message.Msg == WM_SYSCHAR) ? WM_SYSCHAR : WM_CHAR;
        return;
    }
    Deliver(e, m_Stash.bViewport);
}

// Qt's handling of a message that did not come from Qt (posted, sent, or changed on the way).
void CControlLink::Synthesize(TMessage& Message)
{
    const UINT uMsg = Message.Msg;
    QEvent::Type eType;
    Qt::MouseButton button;
    if (MouseEventOf(uMsg, &eType, &button)) {
        const QPoint pt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        QWidget* pTarget = m_pWidget;
        QMouseEvent ev(eType, QPointF(pt), QPointF(pTarget->mapToGlobal(pt)), button, ButtonsOf(Message.WParam),
                       ModifiersOf(Message.WParam));
        Deliver(&ev, IsScrollArea());
        return;
    }
    switch (uMsg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const int iKey = QtKeyOf(static_cast<UINT>(Message.WParam));
        if (!iKey)
            return;
        QKeyEvent ev(QEvent::KeyPress, iKey, uMsg == WM_SYSKEYDOWN ? Qt::AltModifier : Qt::NoModifier);
        DeliverKey(&ev, static_cast<UINT>(Message.WParam));
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const int iKey = QtKeyOf(static_cast<UINT>(Message.WParam));
        if (!iKey)
            return;
        QKeyEvent ev(QEvent::KeyRelease, iKey, uMsg == WM_SYSKEYUP ? Qt::AltModifier : Qt::NoModifier);
        Deliver(&ev, false);
        return;
    }
    case WM_CHAR: {
        // A double-byte character comes as two messages.
        const char c = static_cast<char>(Message.WParam);
        std::string sChar;
        if (m_cLeadByte) {
            sChar = {std::exchange(m_cLeadByte, 0), c};
        } else if (IsGbkLead(static_cast<unsigned char>(c))) {
            m_cLeadByte = c;
            return;
        } else {
            sChar = std::string(1, c);
        }
        const bool bBack = sChar == "\b";
        QKeyEvent ev(QEvent::KeyPress, bBack ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier, GbkToQString(sChar));
        DeliverKey(&ev, 0);
        return;
    }
    case WM_MOUSEWHEEL: {
        const QPoint ptScreen(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        const WORD wKeys = LOWORD(Message.WParam);
        QWheelEvent ev(QPointF(m_pWidget->mapFromGlobal(ptScreen)), QPointF(ptScreen), QPoint(),
                       QPoint(0, static_cast<short>(HIWORD(Message.WParam))), ButtonsOf(wKeys), ModifiersOf(wKeys),
                       Qt::NoScrollPhase, false);
        Deliver(&ev, IsScrollArea());
        return;
    }
    default:
        return;
    }
}

bool CControlLink::Route(QEvent* e, bool bViewport)
{
    if (!m_pControl)
        return false;
    const bool bClient = bViewport == IsScrollArea(); // the client area's events
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (!bClient)
            return false;
        Mouse(static_cast<QMouseEvent*>(e), bViewport);
        return true;
    case QEvent::Wheel:
        if (!bClient)
            return false;
        Wheel(static_cast<QWheelEvent*>(e), bViewport);
        return true;
    case QEvent::KeyPress:
        if (bViewport)
            return false;
        KeyPress(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::KeyRelease:
        if (bViewport)
            return false;
        KeyRelease(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::Leave:
        if (bClient)
            MouseLeft(m_pControl->Handle());
        return false;
    case QEvent::Paint:
        if (bViewport)
            return false;
        Paint(static_cast<QPaintEvent*>(e));
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (bViewport)
            return false;
        if (e->type() == QEvent::FocusOut)
            EndCursorClip();
        Send(e->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, e, false);
        return true;
    case QEvent::Resize:
        if (!bViewport)
            ResizeSurface(m_pWidget->width(), m_pWidget->height());
        return false;
    case QEvent::Show:
        if (bViewport)
            return false;
        if (TWinControl* pWin = dynamic_cast<TWinControl*>(m_pControl)) {
            if (!m_pControl->m_bAttaching) {
                pWin->CreateHandle();
                return false;
            }
            // Shown by its constructor: the window is made once the whole object is there,
            // so that the styles and WM_CREATE are those of the control's own class.
            QMetaObject::invokeMethod(
                m_pWidget,
                [this] {
                    if (TWinControl* p = dynamic_cast<TWinControl*>(m_pControl))
                        p->CreateHandle();
                },
                Qt::QueuedConnection);
        }
        return false;
    case QEvent::ContextMenu: {
        if (!bClient)
            return false;
        auto* pEvent = static_cast<QContextMenuEvent*>(e);
        const QPoint pt = pEvent->globalPos();
        pEvent->accept();
        Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pControl->Handle()), MAKELPARAM(pt.x(), pt.y()), e,
             bViewport);
        // The control has shown a menu or handed the request to its parent itself: Qt must
        // not hand it on a second time.
        pEvent->accept();
        return true;
    }
    default:
        return false;
    }
}
