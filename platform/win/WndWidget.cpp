#include "platform/win/WndWidget.h"

#include "platform/msg/MsgCore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <unordered_map>

namespace {

const char* const kHandleProperty = "telvaroHwnd";

// Never destroyed: windows may be freed by destructors of other globals at exit.
std::unordered_map<HWND, QPointer<QWidget>>& Widgets()
{
    static auto& s_map = *new std::unordered_map<HWND, QPointer<QWidget>>;
    return s_map;
}

} // namespace

void SetWindowWidget(HWND hWnd, QWidget* pWidget)
{
    auto& map = Widgets();
    auto it = map.find(hWnd);
    if (it != map.end()) {
        if (it->second && it->second != pWidget)
            it->second->setProperty(kHandleProperty, QVariant());
        map.erase(it);
    }
    if (!pWidget || !IsWindow(hWnd))
        return;
    map.emplace(hWnd, pWidget);
    pWidget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(hWnd)));
}

QWidget* GetWindowWidget(HWND hWnd)
{
    auto& map = Widgets();
    auto it = map.find(hWnd);
    if (it == map.end())
        return nullptr;
    if (!IsWindow(hWnd)) {
        // The handle was freed without its widget being taken off first.
        if (it->second)
            it->second->setProperty(kHandleProperty, QVariant());
        map.erase(it);
        return nullptr;
    }
    return it->second;
}

HWND FindWindowHandle(const QWidget* pWidget)
{
    for (; pWidget; pWidget = pWidget->parentWidget()) {
        const QVariant v = pWidget->property(kHandleProperty);
        if (!v.isValid())
            continue;
        const HWND hWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(v.toULongLong()));
        if (IsWindow(hWnd))
            return hWnd;
    }
    return nullptr;
}

void AwaitFocus(QWidget* pWindow, const bool* pbEnded, const bool* pbAlive)
{
    const QPointer<QWidget> pWidget(pWindow);
    const QPointer<QWindow> pHandle(pWindow->windowHandle());
    QElapsedTimer clock;
    clock.start();
    while ((!pbAlive || *pbAlive) && (!pbEnded || !*pbEnded) && pWidget && pHandle && pWidget->isVisible()
           && QGuiApplication::focusWindow() != pHandle && clock.elapsed() < 250) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
}
