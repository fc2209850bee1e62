/*
 * Runs the program's main loop, offers window messages to OnMessage first and turns pointer
 * movement into the application's current hint. Run calls Initialize, which sets the message
 * filter and puts one event filter on the Qt application, then handles events until the main form
 * is gone or hidden or Terminate is called. The event filter passes enter, move and leave events
 * to PointerOver, which picks a hint and gives it to SetHint; OnHint fires there on a change. The
 * global Application pointer is tested before use because the object clears it when destroyed.
 */
#include "platform/forms/Forms.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"
#include "platform/win/WndWidget.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

LRESULT ApplicationProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// Follows the pointer over the program's widgets for the application's hint.
class THintTracker : public QObject {
public:
    // Only watches: returning false in every case lets the event go on to its widget.
    bool eventFilter(QObject* pObject, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Enter:
            if (pObject->isWidgetType() && Application)
                Application->PointerOver(static_cast<QWidget*>(pObject),
                                         static_cast<QEnterEvent*>(e)->position().toPoint());
            break;
        case QEvent::MouseMove:
            if (pObject->isWidgetType() && Application)
                Application->PointerOver(static_cast<QWidget*>(pObject),
                                         static_cast<QMouseEvent*>(e)->position().toPoint());
            break;
        case QEvent::Leave:
            // Leaving a window for the desktop or another program's window.
            if (pObject->isWidgetType() && static_cast<QWidget*>(pObject)->isWindow() && Application &&
                !QApplication::widgetAt(QCursor::pos()))
                Application->PointerOver(nullptr);
            break;
        default:
            break;
        }
        return false;
    }
};

// Becomes null when the Qt application deletes the tracker as its child, so a later Initialize can
// install a new one.
QPointer<THintTracker> g_pHintTracker;
const TApplication* g_pFilterOwner = nullptr; // whose OnMessage is the message filter

void FreeApplicationForms()
{
    if (Application)
        Application->FreeComponents();
}

} // namespace

TApplication* Application = new TApplication(nullptr);

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner)
    , m_hWnd(AllocWindowHandle(ApplicationProc, this))
{
}

TApplication::~TApplication()
{
    if (Application == this)
        Application = nullptr;
    // The filter captures this, so it must go before the object does. Only the TApplication that
    // set it last may remove it.
    if (g_pFilterOwner == this) {
        g_pFilterOwner = nullptr;
        SetMessageFilter(nullptr);
    }
    FreeWindowHandle(m_hWnd);
}

void TApplication::Initialize()
{
    g_pFilterOwner = this;
    SetMessageFilter([this](MSG& msg) {
        bool bHandled = false;
        if (OnMessage)
            OnMessage(msg, bHandled);
        return bHandled;
    });
    QCoreApplication* pApp = QCoreApplication::instance();
    // Without a Qt application only the message filter is set. A second call renews that filter
    // but adds no second tracker, which would report each movement twice.
    if (!pApp || g_pHintTracker)
        return;
    g_pHintTracker = new THintTracker;
    g_pHintTracker->setParent(pApp);
    pApp->installEventFilter(g_pHintTracker);
    // Called first thing in QApplication's destructor, while widgets may still be freed.
    qAddPostRoutine(FreeApplicationForms);
}

void TApplication::SetTitle(std::string_view sGbk)
{
    m_sTitle.assign(sGbk);
}

bool TApplication::LoadIcon(const char* pszIcoPath)
{
    if (!pszIcoPath || !FileExists(pszIcoPath))
        return false;
    const QString sPath = QString::fromStdString(NativePath(pszIcoPath));
    QIcon icon;
    QImageReader reader(sPath);
    // Every image of the file, so that each place takes the size it needs.
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    // A file with no readable image leaves the window icon as it was.
    if (icon.isNull())
        return false;
    QApplication::setWindowIcon(icon);
    return true;
}

void TApplication::CreateForm(TForm* pForm)
{
    // The first form becomes the main form; later ones change nothing while it can still be found.
    if (pForm && !MainForm())
        m_hMainForm = pForm->Handle();
}

TForm* TApplication::MainForm() const
{
    // Looked up from the handle at each call, so no pointer to a deleted form is kept.
    return dynamic_cast<TForm*>(FindControl(m_hMainForm));
}

void TApplication::Run()
{
    TForm* pMain = MainForm();
    if (!pMain)
        return;
    Initialize();
    // Reset before Show, so that a Terminate called while the form is being shown still ends the
    // loop.
    m_bTerminated = false;
    pMain->Show();
    QEventLoop loop;
    for (;;) {
        // Handlers run by the last turn may have closed or deleted the main form, so it is looked
        // up afresh.
        pMain = MainForm();
        if (m_bTerminated || !pMain || !pMain->Visible())
            break;
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TApplication::Terminate()
{
    m_bTerminated = true;
    // Wakes the loop when Run sleeps in it.
    PostMessage(m_hWnd, WM_NULL, 0, 0);
}

void TApplication::ProcessMessages()
{
    ::ProcessMessages();
}

void TApplication::ShowException(const std::exception& e)
{
    MessageBox(nullptr, e.what(), m_sTitle.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::SetHint(std::string_view Value)
{
    if (Value == m_sHint)
        return;
    m_sHint.assign(Value);
    if (OnHint)
        OnHint(this);
}

void TApplication::PointerOver(QWidget* pWidget, QPoint ptWidget)
{
    std::string sHint;
    TControl* pUnder = pWidget ? FindControl(FindWindowHandle(pWidget)) : nullptr;
    if (pUnder) {
        // The control under the pointer may give a hint of the part there.
        QWidget* pClient = pUnder->Widget();
        // The position is relative to pWidget. When that is an inner widget of the control, HintAt
        // needs it in the coordinates of the control's own widget.
        const QPoint pt = pClient && pClient != pWidget && pClient->isAncestorOf(pWidget)
                              ? pWidget->mapTo(pClient, ptWidget)
                              : ptWidget;
        sHint = pUnder->HintAt(pt.x(), pt.y());
    }
    // A control without a hint takes that of its nearest parent that has one.
    for (TControl* pControl = pUnder ? pUnder->Parent() : nullptr; pControl && sHint.empty();
         pControl = pControl->Parent())
        sHint = pControl->Hint();
    // A hint "short|long" gives its long part.
    if (const size_t iBar = sHint.find('|'); iBar != std::string::npos)
        sHint.erase(0, iBar + 1);
    SetHint(sHint);
}
