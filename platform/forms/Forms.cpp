/*
 * Implements the form: a client widget inside an outer frame widget that stands for the window.
 * What happens to the frame is passed to the form as messages or as SetBounds calls, and the form
 * writes its bounds, flags and visibility back to the frame through ApplyBounds, ApplyWindowFlags
 * and ApplyVisible. Closing, showing and style changes run through WndProc and the event handlers,
 * which can refuse or alter them. ShowModal runs a nested loop whose state lies on its own stack,
 * so the loop can end properly even when the form is deleted meanwhile.
 */
#include "platform/forms/Forms.h"

#include "platform/forms/ControlWidget.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Menus.h"
#include "platform/win/WndWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <QScreen>

#include <algorithm>

// The window around a top-level form's client area (and its menu bar). It reports what the
// window system does to the window: size, place, activation, the close button, and keys
// that arrive while no control has the focus.
class TForm::TFormFrame : public QWidget {
public:
    explicit TFormFrame(TForm* pForm)
        : m_pForm(pForm)
    {
    }
    // Cleared by the form's destructor; the handlers test it because the frame can still receive
    // events after that.
    TForm* m_pForm;

protected:
    // Activation and the close button become messages to the form, so that its WndProc handles
    // them like those sent by code.
    bool event(QEvent* e) override
    {
        if (m_pForm) {
            switch (e->type()) {
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                SendMessage(m_pForm->Handle(), WM_ACTIVATE, e->type() == QEvent::WindowActivate ? 1 : 0, 0);
                break;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // Keys of a window whose controls all refuse the focus.
                if (QWidget* pClient = m_pForm->Widget(); pClient && QApplication::focusWidget() == this)
                    return QCoreApplication::sendEvent(pClient, e);
                break;
            // Ignoring the event keeps Qt from hiding the window. The command leads through
            // SysCommand and WM_CLOSE to Close, where the form's handlers decide.
            case QEvent::Close:
                // The close button of the window, as the system menu's Close.
                e->ignore();
                SendMessage(m_pForm->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            default:
                break;
            }
        }
        return QWidget::event(e);
    }

    // The sizing border: the pointer shows the edge, a press resizes through the window
    // system or, where it cannot, by following the pointer here.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_edgesDrag) {
            DragTo(e->globalPosition().toPoint());
            return;
        }
        ShowEdgeCursor(EdgesAt(e->position().toPoint()));
        QWidget::mouseMoveEvent(e);
    }

    // When the window system takes over the resizing, nothing is remembered here and the new size
    // arrives through resizeEvent. Otherwise the edges, pointer and geometry at the press are kept
    // for DragTo.
    void mousePressEvent(QMouseEvent* e) override
    {
        const Qt::Edges edges = EdgesAt(e->position().toPoint());
        if (e->button() != Qt::LeftButton || !edges) {
            QWidget::mousePressEvent(e);
            return;
        }
        if (windowHandle() && windowHandle()->startSystemResize(edges))
            return;
        m_edgesDrag = edges;
        m_ptDragStart = e->globalPosition().toPoint();
        m_rcDragStart = geometry();
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_edgesDrag && e->button() == Qt::LeftButton) {
            DragTo(e->globalPosition().toPoint());
            m_edgesDrag = {};
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

    void leaveEvent(QEvent* e) override
    {
        if (!m_edgesDrag)
            ShowEdgeCursor({});
        QWidget::leaveEvent(e);
    }

    void paintEvent(QPaintEvent*) override
    {
        const int cxBorder = m_pForm ? m_pForm->SizingBorder() : 0;
        if (cxBorder == 0)
            return;
        // A raised frame: light outside at the top and left, dark at the bottom and right.
        QPainter painter(this);
        const QRect rc = rect();
        painter.fillRect(rc, QColor(0xD4, 0xD0, 0xC8));
        painter.setPen(QColor(0xFF, 0xFF, 0xFF));
        painter.drawLine(rc.left(), rc.top(), rc.right() - 1, rc.top());
        painter.drawLine(rc.left(), rc.top(), rc.left(), rc.bottom() - 1);
        painter.setPen(QColor(0x40, 0x40, 0x40));
        painter.drawLine(rc.left(), rc.bottom(), rc.right(), rc.bottom());
        painter.drawLine(rc.right(), rc.top(), rc.right(), rc.bottom());
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The comparison stops a loop: SetBounds sets the frame's geometry, which can raise this
        // event again with sizes that then already match.
        if (m_pForm && (width() != m_pForm->Width() || height() != m_pForm->Height()))
            m_pForm->SetBounds(m_pForm->Left(), m_pForm->Top(), width(), height());
    }

    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        // The place of the window's client area (pos() would be its frame's).
        const QRect rc = geometry();
        // A frame inside a parent gets its place from the form, so only a real window reports
        // moves back.
        if (m_pForm && isWindow() && (rc.x() != m_pForm->Left() || rc.y() != m_pForm->Top()))
            m_pForm->SetBounds(rc.x(), rc.y(), m_pForm->Width(), m_pForm->Height());
    }

private:
    // The edges a point of the frame lies on; near a corner both of its edges.
    Qt::Edges EdgesAt(QPoint pt) const
    {
        const int cxBorder = m_pForm ? m_pForm->SizingBorder() : 0;
        if (cxBorder == 0 || !rect().contains(pt))
            return {};
        // Corners reach 12 pixels further along an edge than the border is thick. With a border of
        // 4, the point (10, 1) lies on the top edge only, but 10 is below 16, so the left edge is
        // added and both can be dragged.
        const int cxCorner = cxBorder + 12;
        const bool bLeft = pt.x() < cxBorder, bRight = pt.x() >= width() - cxBorder;
        const bool bTop = pt.y() < cxBorder, bBottom = pt.y() >= height() - cxBorder;
        if (!bLeft && !bRight && !bTop && !bBottom)
            return {};
        Qt::Edges edges;
        if (bLeft || ((bTop || bBottom) && pt.x() < cxCorner))
            edges |= Qt::LeftEdge;
        if (bRight || ((bTop || bBottom) && pt.x() >= width() - cxCorner))
            edges |= Qt::RightEdge;
        if (bTop || ((bLeft || bRight) && pt.y() < cxCorner))
            edges |= Qt::TopEdge;
        if (bBottom || ((bLeft || bRight) && pt.y() >= height() - cxCorner))
            edges |= Qt::BottomEdge;
        return edges;
    }

    void ShowEdgeCursor(Qt::Edges edges)
    {
        const bool bHorizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool bVertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (bHorizontal && bVertical) {
            // Top left and bottom right share the falling diagonal, the other two corners the
            // rising one.
            const bool bFalling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
            setCursor(bFalling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else if (bHorizontal) {
            setCursor(Qt::SizeHorCursor);
        } else if (bVertical) {
            setCursor(Qt::SizeVerCursor);
        } else {
            unsetCursor();
        }
    }

    // The dragged edges follow the pointer; the opposite edges stay where they are.
    void DragTo(QPoint ptGlobal)
    {
        if (!m_pForm)
            return;
        // Measured from the press, not from the previous move, so that a pointer beyond the size
        // limits picks the edge up again where it left it.
        const QPoint d = ptGlobal - m_ptDragStart;
        QRect rc = m_rcDragStart;
        if (m_edgesDrag & Qt::LeftEdge)
            rc.setLeft(rc.left() + d.x());
        if (m_edgesDrag & Qt::RightEdge)
            rc.setRight(rc.right() + d.x());
        if (m_edgesDrag & Qt::TopEdge)
            rc.setTop(rc.top() + d.y());
        if (m_edgesDrag & Qt::BottomEdge)
            rc.setBottom(rc.bottom() + d.y());
        const int cx = std::clamp(rc.width(), minimumWidth(), maximumWidth());
        const int cy = std::clamp(rc.height(), minimumHeight(), maximumHeight());
        // QRect's right() is the last pixel inside, hence the + 1. A frame at 100 with width 300
        // has right() 399; squeezed from the left to a minimum of 120 it goes to 399 + 1 - 120 =
        // 280, and its right side stays at 400.
        const int x = (m_edgesDrag & Qt::LeftEdge) ? m_rcDragStart.right() + 1 - cx : rc.left();
        const int y = (m_edgesDrag & Qt::TopEdge) ? m_rcDragStart.bottom() + 1 - cy : rc.top();
        m_pForm->SetBounds(x, y, cx, cy);
    }

    // Set only while this class does the resizing itself, and empty at other times.
    Qt::Edges m_edgesDrag;
    QPoint m_ptDragStart;
    QRect m_rcDragStart;
};

TForm::TForm(TComponent* AOwner)
    : TCustomControl(AOwner, true)
    , m_pFrame(new TFormFrame(this))
{
    m_bIsForm = true;
    m_bClickEvents = true;
    SetOuterWidget(m_pFrame);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    Widget()->setParent(m_pFrame);
    Widget()->show(); // shown and hidden with the frame
    // Comes before ApplyWindowFlags, which would show the frame of a form that counts as visible.
    SetVisible(false);
    // Without tracking, Qt reports moves only while a button is held, and the pointer could not
    // show the edges beforehand.
    m_pFrame->setMouseTracking(true);
    ApplyWindowFlags();
    SetBounds(0, 0, 320, 240);
}

TForm::~TForm()
{
    // The loop record lies on ShowModal's stack and outlives the form. These writes end the loop
    // and hand over the result, since ShowModal must not read a member once bAlive is false.
    if (m_pModal) {
        m_pModal->bEnd = true;
        m_pModal->bAlive = false;
        m_pModal->iResult = m_iModalResult != mrNone ? m_iModalResult : mrCancel;
    }
    m_pFrame->m_pForm = nullptr;
}

void TForm::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        // A release during a modal run first ends the loop, with mrCancel unless a result was set.
        // The deletion waits until ShowModal has returned.
        if (m_pModal) {
            m_pModal->bReleased = true;
            m_pModal->bEnd = true;
            if (m_iModalResult == mrNone)
                m_iModalResult = mrCancel;
        }
        // Not while a handler of the form runs, nor under its modal loop: again once idle.
        if (EventsPending(this)) {
            PostWhenIdle(Handle(), CM_RELEASE);
            return;
        }
        // No member may be touched after this, hence the immediate return.
        delete this;
        return;
    case CM_DIALOGKEY:
        DialogKey(static_cast<UINT>(Message.WParam));
        return;
    case CM_MODALRESULT:
        SetModalResult(static_cast<int>(Message.WParam));
        return;
    case WM_GETMINMAXINFO:
        Message.Result = 0; // the defaults stand
        return;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off before
        // comparing.
        SysCommand(Message.WParam & 0xFFF0);
        return;
    case WM_STYLECHANGED:
        if (static_cast<int>(Message.WParam) == GWL_STYLE && Message.LParam)
            StyleChanged(reinterpret_cast<const STYLESTRUCT*>(Message.LParam)->styleNew);
        return;
    case WM_ACTIVATE:
        DefaultHandler(Message);
        if (LOWORD(Message.WParam)) {
            // The active control is remembered by handle and looked up at each use, so no pointer
            // to a control is kept here. Focus is moved only if the control does not have it yet.
            if (TControl* pActive = FindControl(m_hActiveControl))
                if (auto* pWin = dynamic_cast<TWinControl*>(pActive); pWin && !pWin->Focused())
                    pWin->SetFocus();
            if (OnActivate)
                OnActivate(this);
        } else if (OnDeactivate) {
            OnDeactivate(this);
        }
        return;
    default:
        TCustomControl::WndProc(Message);
        return;
    }
}

void TForm::SetParent(TWinControl* AParent)
{
    // The base call comes first because ApplyWindowFlags chooses between window and child by
    // asking Parent().
    TCustomControl::SetParent(AParent);
    if (AParent) {
        // A child window has no limits of its own.
        m_pFrame->setMinimumSize(0, 0);
        m_pFrame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    ApplyWindowFlags();
}

void TForm::TextChanged()
{
    m_pFrame->setWindowTitle(GbkToQString(Caption()));
    TCustomControl::TextChanged();
}

// Two settings work together: the attribute keeps showing from activating the window, and the flag
// set by ApplyWindowFlags makes the window refuse the focus later on.
void TForm::SetNoActivate(bool Value)
{
    m_bNoActivate = Value;
    m_pFrame->setAttribute(Qt::WA_ShowWithoutActivating, Value);
    ApplyWindowFlags();
}

// Turns border style, icons, form style and activation into Qt flags. A form with a parent is a
// plain child widget without any of them. Dialogs get no minimise or maximise button, whatever the
// icons say.
void TForm::ApplyWindowFlags()
{
    Qt::WindowFlags flags = Qt::Widget;
    if (!Parent()) {
        switch (m_eBorderStyle) {
        case bsNone:
            flags = Qt::Window | Qt::FramelessWindowHint;
            break;
        case bsDialog:
            flags = Qt::Dialog;
            break;
        case bsToolWindow:
        case bsSizeToolWin:
            flags = Qt::Tool;
            break;
        default:
            flags = Qt::Window;
            break;
        }
        if (m_eBorderStyle != bsNone) {
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (m_uBorderIcons & biSystemMenu)
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if ((m_uBorderIcons & biMinimize) && m_eBorderStyle != bsDialog)
                flags |= Qt::WindowMinimizeButtonHint;
            if ((m_uBorderIcons & biMaximize) && m_eBorderStyle != bsDialog)
                flags |= Qt::WindowMaximizeButtonHint;
        }
        if (m_eFormStyle == fsStayOnTop)
            flags |= Qt::WindowStaysOnTopHint;
        if (m_bNoActivate)
            flags |= Qt::WindowDoesNotAcceptFocus;
    }
    SetWindowStyleWord(Handle(), GWL_STYLE, FrameStyle());
    // Setting the flags hides the window, so this is left out when nothing has changed; otherwise
    // bounds and visibility are applied anew.
    if (m_pFrame->windowFlags() == flags)
        return;
    m_pFrame->setWindowFlags(flags); // hides the window
    ApplyBounds();
    ApplyVisible();
}

// The window style word that the frame and border icons make.
DWORD TForm::FrameStyle() const
{
    DWORD dwStyle = Parent() ? DWORD(WS_CHILD) : 0;
    if (!Parent()) {
        if (m_eBorderStyle == bsNone || m_eBorderStyle == bsDialog)
            dwStyle |= WS_POPUP;
        if (m_eBorderStyle != bsNone) {
            dwStyle |= WS_CAPTION;
            if (m_uBorderIcons & biSystemMenu)
                dwStyle |= WS_SYSMENU;
            if ((m_uBorderIcons & biMinimize) && m_eBorderStyle != bsDialog)
                dwStyle |= WS_MINIMIZEBOX;
            if ((m_uBorderIcons & biMaximize) && m_eBorderStyle != bsDialog)
                dwStyle |= WS_MAXIMIZEBOX;
        }
    }
    if (m_bThickFrame)
        dwStyle |= WS_THICKFRAME;
    return dwStyle;
}

int TForm::SizingBorder() const
{
    // Only a borderless top-level form draws its own border; for the other styles that is left to
    // the window system.
    return !Parent() && m_eBorderStyle == bsNone && m_bThickFrame ? 4 : 0;
}

// WS_THICKFRAME gives or takes the sizing border of a borderless form; the client area
// shrinks or grows inside the same window.
void TForm::StyleChanged(DWORD dwStyle)
{
    const bool bThick = dwStyle & WS_THICKFRAME;
    if (bThick == m_bThickFrame)
        return;
    // The border is compared before and after, because the style bit matters to the layout only
    // for a borderless form. For other forms the new value is stored and nothing moves.
    const int iBorderBefore = SizingBorder();
    m_bThickFrame = bThick;
    if (SizingBorder() == iBorderBefore)
        return;
    ApplyBounds();
    m_pFrame->update();
    SizeChanged();
}

// The system commands of a form's own handling.
void TForm::SysCommand(WPARAM uCommand)
{
    switch (uCommand) {
    case SC_MINIMIZE:
        // Minimising an already minimised form must not overwrite the state that SC_RESTORE goes
        // back to.
        if (WindowState() != wsMinimized)
            m_eRestoreState = WindowState();
        SetWindowState(wsMinimized);
        return;
    case SC_MAXIMIZE:
        SetWindowState(wsMaximized);
        return;
    case SC_RESTORE:
        // A minimised form goes back to what it was, a maximised one to its normal size.
        if (WindowState() == wsMinimized && m_eRestoreState == wsMaximized)
            SetWindowState(wsMaximized);
        else
            SetWindowState(wsNormal);
        return;
    case SC_CLOSE:
        // Sent as a message, so a WndProc that handles WM_CLOSE itself sees this way of closing as
        // well.
        SendMessage(Handle(), WM_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

// Lays out border, menu bar and client inside the form's full size. With 320 by 240, a border of 4
// and a menu bar 20 high, the client lies at (4, 24) and measures 312 by 212. Sizes stop at 0 when
// the form is smaller than its own parts.
void TForm::ApplyBounds()
{
    m_pFrame->setGeometry(Left(), Top(), Width(), Height());
    const int b = SizingBorder();
    const int cx = std::max(Width() - 2 * b, 0);
    const int cyMenu = m_pMenuBar ? m_pMenuBar->sizeHint().height() : 0;
    if (m_pMenuBar)
        m_pMenuBar->setGeometry(b, b, cx, cyMenu);
    if (QWidget* pClient = Widget())
        pClient->setGeometry(b, b + cyMenu, cx, std::max(Height() - cyMenu - 2 * b, 0));
}

// For a form already showing this brings it to the front. The second test of Visible() covers a
// form that did not become visible after all.
void TForm::Show()
{
    const bool bShowing = Visible();
    SetVisible(true);
    if (Parent() || !Visible())
        return;
    // The offscreen platform (tests, benchmarks) stacks nothing and warns at every raise.
    static const bool s_bStacking = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (s_bStacking)
        m_pFrame->raise();
    // A form that was hidden was activated as it showed.
    if (bShowing && !m_bNoActivate)
        m_pFrame->activateWindow();
}

void TForm::ShowInactive()
{
    if (Parent() || m_bNoActivate) {
        Show();
        return;
    }
    // Held by a guarded pointer, since handlers run during Show may delete that window.
    const QPointer<QWidget> pActive(QApplication::activeWindow());
    // The field and the attribute are set directly and not through SetNoActivate, whose change of
    // window flags would hide and show the window again. While the field is set, Show and
    // SetVisible leave out their own activation.
    m_bNoActivate = true;
    m_pFrame->setAttribute(Qt::WA_ShowWithoutActivating, true);
    Show();
    m_pFrame->setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_bNoActivate = false;
    // A window system that activates every window it shows all the same: back to the one the
    // user was in.
    if (pActive && pActive != m_pFrame && pActive->isVisible())
        pActive->activateWindow();
}

void TForm::ApplyVisible()
{
    m_pFrame->setVisible(Visible());
    if (Visible() && !Parent())
        ShownDuringModal(m_pFrame);
}

// Measured on the client widget, so the menu bar and a sizing border are already taken off.
RECT TForm::ClientRect() const
{
    const QWidget* pClient = Widget();
    return RECT{0, 0, pClient ? pClient->width() : Width(), pClient ? pClient->height() : Height()};
}

// The defaults are filled in first and the message is sent synchronously, so a handler can change
// just the fields it cares about in this local structure.
MINMAXINFO TForm::MinMaxInfo()
{
    MINMAXINFO mmi{};
    QScreen* pScreen = m_pFrame->screen();
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    const QRect rcWork = pScreen ? pScreen->availableGeometry() : QRect();
    mmi.ptMaxSize = POINT{rcWork.width(), rcWork.height()};
    mmi.ptMaxPosition = POINT{rcWork.x(), rcWork.y()};
    mmi.ptMinTrackSize = POINT{0, 0};
    mmi.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    SendMessage(Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

// The window system keeps the window within the tracking sizes.
void TForm::ApplySizeLimits(const MINMAXINFO& mmi)
{
    // The minimum wins over a smaller maximum: 400 and 300 become 400 and 400. SetBounds relies on
    // that, as std::clamp requires its lower limit not to exceed the upper one.
    const QSize szMin(std::clamp<int>(mmi.ptMinTrackSize.x, 0, QWIDGETSIZE_MAX),
                      std::clamp<int>(mmi.ptMinTrackSize.y, 0, QWIDGETSIZE_MAX));
    const QSize szMax = QSize(std::clamp<int>(mmi.ptMaxTrackSize.x, 0, QWIDGETSIZE_MAX),
                              std::clamp<int>(mmi.ptMaxTrackSize.y, 0, QWIDGETSIZE_MAX))
                            .expandedTo(szMin);
    if (m_pFrame->minimumSize() != szMin)
        m_pFrame->setMinimumSize(szMin);
    if (m_pFrame->maximumSize() != szMax)
        m_pFrame->setMaximumSize(szMax);
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // The limits are asked for at every change of a top-level form's bounds, so a WM_GETMINMAXINFO
    // handler runs here and can answer differently each time.
    if (!Parent()) {
        ApplySizeLimits(MinMaxInfo());
        AWidth = std::clamp(AWidth, m_pFrame->minimumWidth(), m_pFrame->maximumWidth());
        AHeight = std::clamp(AHeight, m_pFrame->minimumHeight(), m_pFrame->maximumHeight());
    }
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TForm::SetBorderStyle(TFormBorderStyle Value)
{
    m_eBorderStyle = Value;
    // The border style decides the thick frame anew, replacing what WS_THICKFRAME set before.
    // FrameStyle reads it, so it is stored before the flags are applied.
    m_bThickFrame = Value == bsSizeable || Value == bsSizeToolWin;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons Value)
{
    m_uBorderIcons = Value;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle Value)
{
    m_eFormStyle = Value;
    ApplyWindowFlags();
}

// A showing frame is asked for its real state, which the user may have changed; a hidden one
// reports the state it will take when shown.
TWindowState TForm::WindowState() const
{
    if (m_pFrame->isVisible())
        // Qt keeps the maximised flag of a minimised window.
        return m_pFrame->isMinimized() ? wsMinimized : m_pFrame->isMaximized() ? wsMaximized : wsNormal;
    return m_eWindowState;
}

void TForm::SetWindowState(TWindowState Value)
{
    // For a hidden form the state is just stored, and SetVisible applies it once the window shows.
    m_eWindowState = Value;
    if (!m_pFrame->isVisible() || Parent())
        return;
    const MINMAXINFO mmi = MinMaxInfo();
    const bool bWasMaximized = m_pFrame->isMaximized();
    ApplySizeLimits(mmi);
    if (Value == wsMaximized) {
        // Recorded only on the way into the maximised state; doing it again while maximised would
        // replace the normal bounds by the maximised ones.
        if (!bWasMaximized)
            m_rcRestore = RECT{Left(), Top(), Left() + Width(), Top() + Height()};
        // Placed where the answer says first, so that a window system that does not place
        // maximised windows itself leaves it there.
        if (mmi.ptMaxSize.x > 0 && mmi.ptMaxSize.y > 0)
            SetBounds(mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y);
        m_pFrame->showMaximized();
    } else if (Value == wsMinimized) {
        m_pFrame->showMinimized();
    } else {
        m_pFrame->showNormal();
        // An empty rectangle means that no bounds were recorded, and the window stays as
        // showNormal leaves it.
        if (bWasMaximized && m_rcRestore.right > m_rcRestore.left)
            SetBounds(m_rcRestore.left, m_rcRestore.top, m_rcRestore.right - m_rcRestore.left,
                      m_rcRestore.bottom - m_rcRestore.top);
    }
}

void TForm::SetFullScreen(bool Value)
{
    if (Value == m_bFullScreen || Parent() || !m_pFrame->isVisible())
        return;
    const LONG lStyle = GetWindowLong(Handle(), GWL_STYLE);
    if (Value) {
        // The form returns to normal first, so that the bounds saved next are its normal ones and
        // not those of a maximised window.
        m_FullScreenRestore.eState = WindowState();
        if (m_FullScreenRestore.eState != wsNormal)
            SetWindowState(wsNormal);
        m_FullScreenRestore.rcBounds = RECT{Left(), Top(), Left() + Width(), Top() + Height()};
        m_FullScreenRestore.bThickFrame = m_bThickFrame;
        // Changing the style takes the sizing border away through StyleChanged, so the client can
        // fill the whole screen.
        if (m_bThickFrame)
            SetWindowLong(Handle(), GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(lStyle) & ~DWORD(WS_THICKFRAME)));
        m_bFullScreen = true;
        const QScreen* pScreen = m_pFrame->screen() ? m_pFrame->screen() : QGuiApplication::primaryScreen();
        if (pScreen) {
            // This is the full screen area, unlike the available area used for maximising, which
            // leaves out task bars and the like.
            const QRect rc = pScreen->geometry();
            SetBounds(rc.left(), rc.top(), rc.width(), rc.height());
        }
        m_pFrame->showFullScreen();
    } else {
        m_bFullScreen = false;
        m_pFrame->showNormal();
        if (m_FullScreenRestore.bThickFrame)
            SetWindowLong(Handle(), GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(lStyle) | WS_THICKFRAME));
        const RECT& rc = m_FullScreenRestore.rcBounds;
        SetBounds(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        // Comes after the bounds, because maximising records the present bounds as the ones to
        // restore later.
        if (m_FullScreenRestore.eState != wsNormal)
            SetWindowState(m_FullScreenRestore.eState);
    }
    m_pFrame->raise();
    m_pFrame->activateWindow();
}

void TForm::SetMenu(TMainMenu* Value)
{
    if (Value == m_pMenu)
        return;
    // Only the bar made from the menu is deleted here; the menu object itself is left alone.
    delete m_pMenuBar;
    m_pMenuBar = nullptr;
    m_pMenu = Value;
    if (Value) {
        m_pMenuBar = Value->CreateMenuBar(m_pFrame);
        m_pMenuBar->show();
    }
    ApplyBounds();
    // The bar changes the client's height while the form's own size stays the same, so the size
    // change has to be announced explicitly.
    SizeChanged();
}

TWinControl* TForm::ActiveControl() const
{
    // The loop is a way to leave early and runs at most once. The focused control counts if it
    // belongs to the same top-level form and is not this form; otherwise the remembered control is
    // the answer.
    for (QWidget* pFocus = QApplication::focusWidget(); pFocus; pFocus = nullptr) {
        auto* pControl = dynamic_cast<TWinControl*>(FindControl(FindWindowHandle(pFocus)));
        if (pControl && pControl != this && GetParentForm(pControl) == GetParentForm(const_cast<TForm*>(this)))
            return pControl;
    }
    return dynamic_cast<TWinControl*>(FindControl(m_hActiveControl));
}

// Focus moves at once only when the form is showing. Before that the handle is stored, and
// SetVisible or WM_ACTIVATE uses it later. Null clears the memory.
void TForm::SetActiveControl(TWinControl* Value)
{
    m_hActiveControl = Value ? Value->Handle() : nullptr;
    if (Value && Showing() && Value->CanFocus())
        Value->SetFocus();
}

bool TForm::Active() const
{
    return m_pFrame->isActiveWindow();
}

void TForm::DoCreate()
{
    if (m_bCreated)
        return;
    // Set before the handler runs, so a handler that shows the form does not raise OnCreate a
    // second time.
    m_bCreated = true;
    if (OnCreate)
        OnCreate(this);
}

// OnHide runs while the form is still visible. On showing, the order is OnCreate once, placing,
// OnShow, then the window itself, so an OnShow handler can still move the form before it appears.
// State and focus follow last because they need a visible window.
void TForm::SetVisible(bool Value)
{
    if (Value == Visible())
        return;
    if (!Value) {
        if (OnHide)
            OnHide(this);
        TCustomControl::SetVisible(false);
        return;
    }
    DoCreate();
    PlaceOnShow();
    if (OnShow)
        OnShow(this);
    TCustomControl::SetVisible(true);
    if (Parent())
        return;
    if (m_eWindowState != wsNormal)
        SetWindowState(m_eWindowState);
    if (m_bNoActivate)
        return;
    m_pFrame->activateWindow();
    if (TControl* pActive = FindControl(m_hActiveControl))
        if (auto* pWin = dynamic_cast<TWinControl*>(pActive); pWin && pWin->CanFocus())
            pWin->SetFocus();
}

// A top-level form is centred on the screen or its owner form as Position says.
void TForm::PlaceOnShow()
{
    if (Parent() || m_ePosition == poDesigned || m_ePosition == poDefault)
        return;
    const TForm* pOwner = nullptr;
    // Both positions look at the Owner. If that is not a showing form, the null pointer centres on
    // the screen instead.
    if (m_ePosition == poOwnerFormCenter || m_ePosition == poMainFormCenter)
        if (auto* p = dynamic_cast<TForm*>(Owner()); p && p->Showing())
            pOwner = p;
    CentreOn(pOwner);
}

namespace {

// What the window system draws around a top-level widget's client area (nothing until it is
// shown under a window manager).
QMargins Decoration(const QWidget* pFrame)
{
    const QRect f = pFrame->frameGeometry(), g = pFrame->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

} // namespace

void TForm::CentreOn(const TForm* pCentre)
{
    if (Parent())
        return;
    QRect rcArea = pCentre ? pCentre->m_pFrame->frameGeometry() : QRect();
    QScreen* pScreen = rcArea.isEmpty() ? nullptr : QGuiApplication::screenAt(rcArea.center());
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    // With a work area of 1920 and a form 400 wide, x is 760. Centred on a window at 1700 with
    // width 200 it would be 1600, and the limit below pulls it back to 1520 when there are no
    // decorations.
    const QRect rcWork = pScreen ? pScreen->availableGeometry() : QRect();
    if (rcArea.isEmpty())
        rcArea = rcWork;
    if (rcArea.isEmpty())
        return;
    int x = rcArea.left() + (rcArea.width() - Width()) / 2;
    int y = rcArea.top() + (rcArea.height() - Height()) / 2;
    if (!rcWork.isEmpty()) {
        // The frame as this form has it once shown, else as the form centred on has it.
        QMargins m = Decoration(m_pFrame);
        if (m.isNull() && pCentre)
            m = Decoration(pCentre->m_pFrame);
        // Its top-left corner wins when the form is larger than the work area.
        x = std::max(std::min(x, rcWork.right() + 1 - m.right() - Width()), rcWork.left() + m.left());
        y = std::max(std::min(y, rcWork.bottom() + 1 - m.bottom() - Height()), rcWork.top() + m.top());
    }
    SetBounds(x, y, Width(), Height());
}

// Any value but mrNone asks the modal loop to end. ShowModal then lets CloseModal confirm it, so
// the value can still be reset.
void TForm::SetModalResult(int Value)
{
    m_iModalResult = Value;
    if (Value != mrNone && m_pModal)
        m_pModal->bEnd = true;
}

namespace {

ModalFormHook& ModalHook()
{
    static ModalFormHook s_fnHook;
    return s_fnHook;
}

} // namespace

// Swaps the hook and hands back the previous one, so a caller can put it back later. ShowModal
// calls it with the form already shown and before its loop starts.
ModalFormHook SetModalFormHook(ModalFormHook fnHook)
{
    ModalFormHook fnPrevious = std::move(ModalHook());
    ModalHook() = std::move(fnHook);
    return fnPrevious;
}

int TForm::ShowModal()
{
    // A form that is already visible or modal is refused, and mrNone tells the caller that no
    // dialog ran.
    if (Visible() || Modal())
        return mrNone;
    // The loop is an event of the form: a release waits for its end (the scope's, which
    // outlives the form).
    CEventScope scope(this);
    // The window active before gets the activation back at the end, as an owner does.
    const QPointer<QWidget> pActiveBefore(QApplication::activeWindow());
    MODALLOOP loop;
    m_pModal = &loop;
    m_iModalResult = mrNone;
    m_pFrame->setWindowModality(Qt::ApplicationModal);
    EnterModal(m_pFrame);
    Show();
    if (ModalHook())
        ModalHook()(*this);
    AwaitFocus(m_pFrame, &loop.bEnd, &loop.bAlive);
    for (;;) {
        RunModalLoop(&loop.bEnd);
        // Tested before anything else, since without the form neither its members nor its methods
        // can be used; the result was copied into the loop record by the destructor.
        if (!loop.bAlive)
            return loop.iResult;
        if (loop.bReleased || CloseModal())
            break;
        // The form refused to close, so the flag is cleared and the loop runs on.
        loop.bEnd = false;
    }
    // Cleared before hiding, so that OnHide handlers and later Close calls no longer find a modal
    // form.
    m_pModal = nullptr;
    Hide();
    m_pFrame->setWindowModality(Qt::NonModal);
    LeaveModal(m_pFrame);
    if (pActiveBefore && pActiveBefore != m_pFrame && pActiveBefore->isVisible() && pActiveBefore->isEnabled())
        pActiveBefore->activateWindow();
    return m_iModalResult;
}

// The form agrees to end its modal loop; when it refuses, ModalResult goes back to 0.
bool TForm::CloseModal()
{
    TCloseAction Action = caNone;
    if (CloseQuery()) {
        // The handler starts from caHide and may change it. Everything but caNone counts as
        // consent, and with caFree the posted release takes effect after ShowModal is done.
        Action = caHide;
        DoClose(Action);
    }
    if (Action == caNone) {
        m_iModalResult = mrNone;
        return false;
    }
    if (Action == caFree)
        Release();
    return true;
}

void TForm::Close()
{
    // A modal form is not asked here: the result ends the loop, and CloseModal then calls
    // CloseQuery and DoClose, so the handlers run once.
    if (Modal()) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction Action = caHide;
    DoClose(Action);
    switch (Action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Release();
        break;
    case caNone:
        break;
    }
}

bool TForm::CloseQuery()
{
    bool bCanClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, bCanClose);
    return bCanClose;
}

void TForm::DoClose(TCloseAction& Action)
{
    if (OnClose)
        OnClose(this, Action);
}

// Posted instead of deleting directly, so a handler of the form can call it and still finish its
// work.
void TForm::Release()
{
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TForm::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

namespace {

// Offers the key to the visible, enabled controls below pParent, depth first, until a button
// takes it.
bool OfferButtonKey(TWinControl* pParent, UINT uVk)
{
    for (int i = 0; i < pParent->ControlCount(); i++) {
        TControl* pChild = pParent->Controls(i);
        // A hidden or disabled container is skipped together with everything inside it.
        if (!pChild->Visible() || !pChild->Enabled())
            continue;
        if (pChild->Perform(CM_BUTTONKEY, uVk, 0))
            return true;
        if (auto* pWin = dynamic_cast<TWinControl*>(pChild))
            if (OfferButtonKey(pWin, uVk))
                return true;
    }
    return false;
}

} // namespace

// Return clicks the focused button or else the default one, Escape the cancel button.
void TForm::DialogKey(UINT uVk)
{
    if (uVk != VK_RETURN && uVk != VK_ESCAPE)
        return;
    // The last argument is 1 for the control with the focus and 0 for buttons offered the key in
    // the search below. Escape skips this step and goes straight to the search.
    if (uVk == VK_RETURN)
        if (TControl* pActive = ActiveControl(); pActive && pActive->Perform(CM_BUTTONKEY, uVk, 1))
            return;
    OfferButtonKey(this, uVk);
}

// Null comes back for a null control and when the topmost parent is not a form. For a control on
// an embedded form the result is the outermost form.
TForm* GetParentForm(TControl* Control)
{
    if (!Control)
        return nullptr;
    return dynamic_cast<TForm*>(TopParent(Control));
}
