#include "platform/win/WndWidget.h"

#include "platform/msg/MsgCore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const char* const kHandleProperty = "telvaroHwnd";

// Never destroyed: windows may be freed by destructors of other globals at exit.
std::unordered_map<HWND, QPointer<QWidget>>& Widgets()
{
    static auto& s_map = *new std::unordered_map<HWND, QPointer<QWidget>>;
    return s_map;
}

// A modal window running: the windows showing when it began, and those shown since, which it
// must not block (Qt blocks every window but the modal one's own transients).
struct ModalLevel {
    QPointer<QWidget> pModal;
    std::vector<QPointer<QWidget>> before;
    std::vector<QPointer<QWidget>> shown;
};

std::vector<ModalLevel>& ModalLevels()
{
    static auto& s_levels = *new std::vector<ModalLevel>;
    return s_levels;
}

// The transient parent a window had before a modal window took it in.
std::vector<std::pair<QPointer<QWidget>, QPointer<QWindow>>>& FormerParents()
{
    static auto& s_parents = *new std::vector<std::pair<QPointer<QWidget>, QPointer<QWindow>>>;
    return s_parents;
}

bool Holds(const std::vector<QPointer<QWidget>>& windows, const QWidget* pWindow)
{
    return std::any_of(windows.begin(), windows.end(), [pWindow](const QPointer<QWidget>& p) { return p == pWindow; });
}

// The window takes input beside the level's modal window: it becomes one of its transients.
void TakeIn(ModalLevel& level, QWidget* pWindow)
{
    QWindow* pHandle = pWindow->windowHandle();
    QWindow* pModal = level.pModal ? level.pModal->windowHandle() : nullptr;
    if (!pHandle || !pModal)
        return;
    auto& parents = FormerParents();
    if (std::none_of(parents.begin(), parents.end(), [pWindow](const auto& e) { return e.first == pWindow; }))
        parents.emplace_back(pWindow, pHandle->transientParent());
    if (!Holds(level.shown, pWindow))
        level.shown.emplace_back(pWindow);
    pHandle->setTransientParent(pModal);
}

// Ends level i: the windows shown while it ran stay free of the modal window outside it, or get
// their own transient parent back.
void EndLevel(size_t i)
{
    auto& levels = ModalLevels();
    ModalLevel level = std::move(levels[i]);
    levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(i));
    for (const QPointer<QWidget>& p : level.shown) {
        if (!p)
            continue;
        // The level outside it, if any, is now at i - 1.
        if (i > 0 && levels[i - 1].pModal) {
            TakeIn(levels[i - 1], p);
            continue;
        }
        auto& parents = FormerParents();
        auto it = std::find_if(parents.begin(), parents.end(), [&p](const auto& e) { return e.first == p; });
        if (QWindow* pHandle = p->windowHandle())
            pHandle->setTransientParent(it != parents.end() ? it->second.data() : nullptr);
        if (it != parents.end())
            parents.erase(it);
    }
}

// Levels whose modal window was freed while it ran end.
void DropFreedLevels()
{
    auto& levels = ModalLevels();
    for (size_t i = levels.size(); i-- > 0;)
        if (!levels[i].pModal)
            EndLevel(i);
    auto& parents = FormerParents();
    parents.erase(std::remove_if(parents.begin(), parents.end(), [](const auto& e) { return !e.first; }), parents.end());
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

void EnterModal(QWidget* pModal)
{
    DropFreedLevels();
    ModalLevel level;
    level.pModal = pModal;
    for (QWidget* p : QApplication::topLevelWidgets())
        if (p != pModal && p->isVisible())
            level.before.emplace_back(p);
    ModalLevels().push_back(std::move(level));
}

void LeaveModal(QWidget* pModal)
{
    auto& levels = ModalLevels();
    for (size_t i = levels.size(); i-- > 0;) {
        if (levels[i].pModal == pModal) {
            EndLevel(i);
            break;
        }
    }
    DropFreedLevels();
}

void ShownDuringModal(QWidget* pWindow)
{
    DropFreedLevels();
    auto& levels = ModalLevels();
    if (levels.empty() || !pWindow || !pWindow->isWindow())
        return;
    // A window showing when a modal window began stays blocked until that one ends.
    for (const ModalLevel& level : levels)
        if (level.pModal == pWindow || Holds(level.before, pWindow))
            return;
    TakeIn(levels.back(), pWindow);
}
