// Mouse capture over Qt's mouse grab. The grab follows the capture; what ends the grab
// without the program asking (hiding, the program losing the activation) ends the capture
// with WM_CAPTURECHANGED.
#include "platform/win/PlainWnd.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// The widget that takes the mouse input of a window: a scroll area's viewport.
QWidget* InputWidgetOf(HWND hWnd)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    if (auto* pArea = qobject_cast<QAbstractScrollArea*>(pWidget))
        return pArea->viewport();
    return pWidget;
}

class CCapture : public QObject {
public:
    HWND m_hWnd = nullptr;
    QPointer<QWidget> m_pGrab;

    CCapture()
    {
        if (!qApp)
            return;
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                Lose(nullptr);
        });
    }

    HWND Current()
    {
        if (m_hWnd && !IsWindow(m_hWnd)) {
            m_hWnd = nullptr; // gone without being hidden first
            Ungrab();
        }
        return m_hWnd;
    }

    // Takes the capture for hWnd (null: nobody) and tells the window that had it.
    HWND Take(HWND hWnd)
    {
        const HWND hOld = Current();
        if (hOld == hWnd) {
            Grab(hWnd); // the grab may have been lost to Qt
            return hOld;
        }
        Ungrab();
        m_hWnd = hWnd;
        Grab(hWnd);
        if (hOld)
            SendMessage(hOld, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
        return hOld;
    }

    void Lose(HWND hNew) { Take(hNew); }

protected:
    bool eventFilter(QObject* pObject, QEvent* e) override
    {
        if (pObject == m_pGrab && e->type() == QEvent::Hide)
            Lose(nullptr);
        return false;
    }

private:
    void Grab(HWND hWnd)
    {
        QWidget* pWidget = hWnd ? InputWidgetOf(hWnd) : nullptr;
        if (!pWidget || !pWidget->isVisible())
            return;
        if (m_pGrab != pWidget) {
            Ungrab();
            m_pGrab = pWidget;
            pWidget->installEventFilter(this);
        }
        if (QWidget::mouseGrabber() != pWidget)
            pWidget->grabMouse();
    }

    void Ungrab()
    {
        QWidget* pWidget = m_pGrab;
        m_pGrab = nullptr;
        if (!pWidget)
            return;
        pWidget->removeEventFilter(this);
        if (QWidget::mouseGrabber() == pWidget)
            pWidget->releaseMouse();
    }
};

// Never destroyed: windows may go in destructors of other globals at exit.
CCapture* Capture()
{
    static CCapture* s_pCapture = new CCapture;
    return s_pCapture;
}

} // namespace

HWND SetCapture(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return GetCapture();
    return Capture()->Take(hWnd);
}

BOOL ReleaseCapture()
{
    Capture()->Take(nullptr);
    return TRUE;
}

HWND GetCapture()
{
    return Capture()->Current();
}

BOOL StartSystemMove(HWND hWnd)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    QWindow* pWindow = pWidget ? pWidget->window()->windowHandle() : nullptr;
    if (!pWindow || !pWindow->startSystemMove())
        return FALSE;
    ReleaseCapture();
    return TRUE;
}
