#include "platform/msg/MsgCore.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

struct WINDOWSLOT {
    WNDPROC pfnProc;
    void* pObject;
};

struct MESSAGE_CORE {
    std::mutex mxHandles;
    std::unordered_map<uintptr_t, WINDOWSLOT> mapHandles;
    uintptr_t uNextHandle = 1;
    // Counts the slots freed or changed: a slot looked up before still stands while it holds.
    std::atomic<uint64_t> uSlotChanges{0};

    std::mutex mxQueue;
    std::deque<MSG> qPosted;

    MessageFilter fnFilter;
    const MSG* pTypedMsg = nullptr; // the key message being filtered (GUI thread)
    std::string sTyped;             // and the text its press types

    bool bPointerKnown = false;
    POINT ptPointer{0, 0}; // GUI thread

    bool bClip = false; // GUI thread
    RECT rcClip{0, 0, 0, 0};
    bool bSetPos = false; // GUI thread
    POINT ptSet{0, 0};
    QPoint ptSystemAtSet;
};

// Never destroyed: destructors of other globals may still use windows and messages at exit.
MESSAGE_CORE& Core()
{
    static MESSAGE_CORE& s_core = *new MESSAGE_CORE;
    return s_core;
}

// A call marshalled from a worker thread; the worker waits on it.
struct GUICALL {
    const std::function<void()>* pfn;
    std::mutex mx;
    std::condition_variable cv;
    bool bDone = false;
};

const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 883);
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::User + 884);

class TCallEvent : public QEvent {
public:
    explicit TCallEvent(GUICALL* pCall)
        : QEvent(kCallEvent)
        , m_pCall(pCall)
    {
    }
    GUICALL* m_pCall;
};

void DispatchNextPosted();

// Receives one Qt event per posted message or marshalled call, on the GUI thread.
class TMessagePump : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == kPostedEvent) {
            DispatchNextPosted();
            return true;
        }
        if (e->type() == kCallEvent) {
            GUICALL* pCall = static_cast<TCallEvent*>(e)->m_pCall;
            (*pCall->pfn)();
            std::lock_guard<std::mutex> lock(pCall->mx);
            pCall->bDone = true;
            pCall->cv.notify_all();
            return true;
        }
        return QObject::event(e);
    }
};

// Lives as long as the process; Qt drops the events of a dead receiver, so it is never freed.
QObject* Pump()
{
    static QObject* s_pPump = [] {
        QObject* pPump = new TMessagePump;
        if (QCoreApplication* pApp = QCoreApplication::instance())
            if (pPump->thread() != pApp->thread())
                pPump->moveToThread(pApp->thread());
        return pPump;
    }();
    return s_pPump;
}

// The handle's slot ({null, null} for no window). A thread sends to the same few windows
// over and over (a quote notice per quote): it keeps the last slot it found, without the lock,
// while no slot was freed or changed. Handles are never reused, so a new one changes nothing.
WINDOWSLOT SlotOf(HWND hWnd)
{
    struct LASTSLOT {
        HWND hWnd = nullptr;
        uint64_t uChanges = 0;
        WINDOWSLOT slot{nullptr, nullptr};
    };
    thread_local LASTSLOT t_last;
    MESSAGE_CORE& core = Core();
    if (hWnd && t_last.hWnd == hWnd && t_last.uChanges == core.uSlotChanges.load(std::memory_order_acquire))
        return t_last.slot;
    std::lock_guard<std::mutex> lock(core.mxHandles);
    auto it = core.mapHandles.find(reinterpret_cast<uintptr_t>(hWnd));
    if (it == core.mapHandles.end())
        return WINDOWSLOT{nullptr, nullptr};
    t_last = LASTSLOT{hWnd, core.uSlotChanges.load(std::memory_order_relaxed), it->second};
    return it->second;
}

WNDPROC ProcOf(HWND hWnd)
{
    return SlotOf(hWnd).pfnProc;
}

bool RunFilter(MSG& msg)
{
    MESSAGE_CORE& core = Core();
    if (!core.fnFilter)
        return false;
    MessageFilter fnFilter = core.fnFilter; // the filter may replace itself
    return fnFilter(msg);
}

void DispatchNextPosted()
{
    MSG msg;
    {
        MESSAGE_CORE& core = Core();
        std::lock_guard<std::mutex> lock(core.mxQueue);
        if (core.qPosted.empty())
            return;
        msg = core.qPosted.front();
        core.qPosted.pop_front();
    }
    if (!IsWindow(msg.hwnd))
        return;
    msg.pt = LastPointerPos();
    if (RunFilter(msg))
        return;
    if (WNDPROC pfnProc = ProcOf(msg.hwnd))
        pfnProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

} // namespace

HWND AllocWindowHandle(WNDPROC pfnProc, void* pObject)
{
    MESSAGE_CORE& core = Core();
    std::lock_guard<std::mutex> lock(core.mxHandles);
    // Multiples of 16 so that maps hashing on the bits above the lowest four spread them.
    const uintptr_t uHandle = (core.uNextHandle++) << 4;
    core.mapHandles.emplace(uHandle, WINDOWSLOT{pfnProc, pObject});
    return reinterpret_cast<HWND>(uHandle);
}

void FreeWindowHandle(HWND hWnd)
{
    MESSAGE_CORE& core = Core();
    std::lock_guard<std::mutex> lock(core.mxHandles);
    core.mapHandles.erase(reinterpret_cast<uintptr_t>(hWnd));
    core.uSlotChanges.fetch_add(1, std::memory_order_release);
}

BOOL IsWindow(HWND hWnd)
{
    MESSAGE_CORE& core = Core();
    std::lock_guard<std::mutex> lock(core.mxHandles);
    return core.mapHandles.count(reinterpret_cast<uintptr_t>(hWnd)) ? TRUE : FALSE;
}

void* GetWindowObject(HWND hWnd)
{
    return SlotOf(hWnd).pObject;
}

WNDPROC GetWindowProc(HWND hWnd)
{
    return ProcOf(hWnd);
}

WNDPROC SetWindowProc(HWND hWnd, WNDPROC pfnProc)
{
    MESSAGE_CORE& core = Core();
    std::lock_guard<std::mutex> lock(core.mxHandles);
    auto it = core.mapHandles.find(reinterpret_cast<uintptr_t>(hWnd));
    if (it == core.mapHandles.end())
        return nullptr;
    WNDPROC pfnOld = it->second.pfnProc;
    it->second.pfnProc = pfnProc;
    core.uSlotChanges.fetch_add(1, std::memory_order_release);
    return pfnOld;
}

BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return FALSE;
    {
        MESSAGE_CORE& core = Core();
        std::lock_guard<std::mutex> lock(core.mxQueue);
        core.qPosted.push_back(MSG{hWnd, uMsg, wParam, lParam, GetTickCount(), POINT{0, 0}});
    }
    // The event only says "one more message"; the FIFO holds the order.
    QCoreApplication::postEvent(Pump(), new QEvent(kPostedEvent));
    return TRUE;
}

void RunOnGuiThread(const std::function<void()>& fn)
{
    if (IsGuiThread()) {
        fn();
        return;
    }
    GUICALL call;
    call.pfn = &fn;
    QCoreApplication::postEvent(Pump(), new TCallEvent(&call));
    std::unique_lock<std::mutex> lock(call.mx);
    call.cv.wait(lock, [&] { return call.bDone; });
}

LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    auto call = [&] {
        if (WNDPROC pfnProc = ProcOf(hWnd))
            lResult = pfnProc(hWnd, uMsg, wParam, lParam);
    };
    // On the GUI thread a plain call: no function object is made for every message.
    if (IsGuiThread())
        call();
    else
        RunOnGuiThread(call);
    return lResult;
}

void SetMessageFilter(MessageFilter fnFilter)
{
    Core().fnFilter = std::move(fnFilter);
}

namespace {

bool IsClippedMouseMessage(UINT uMsg)
{
    return uMsg >= WM_MOUSEMOVE && uMsg < WM_MOUSEWHEEL; // moves and button messages
}

bool IsButtonRelease(UINT uMsg)
{
    return uMsg == WM_LBUTTONUP || uMsg == WM_RBUTTONUP || uMsg == WM_MBUTTONUP;
}

// Moves the message's screen point into the clip rectangle and its client point with it.
void ClampToClip(MESSAGE_CORE& core, MSG& msg)
{
    const RECT& rc = core.rcClip;
    const int x = std::clamp(static_cast<int>(msg.pt.x), static_cast<int>(rc.left), static_cast<int>(rc.right) - 1);
    const int y = std::clamp(static_cast<int>(msg.pt.y), static_cast<int>(rc.top), static_cast<int>(rc.bottom) - 1);
    const int dx = x - msg.pt.x;
    const int dy = y - msg.pt.y;
    if (dx == 0 && dy == 0)
        return;
    msg.pt = POINT{x, y};
    msg.lParam = MAKELPARAM(GET_X_LPARAM(msg.lParam) + dx, GET_Y_LPARAM(msg.lParam) + dy);
}

} // namespace

bool DispatchInputMessage(MSG& msg, LRESULT* pResult, std::string_view sTyped)
{
    MESSAGE_CORE& core = Core();
    if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL) {
        if (core.bClip && IsClippedMouseMessage(msg.message))
            ClampToClip(core, msg);
        if (core.bSetPos && (msg.pt.x != core.ptSet.x || msg.pt.y != core.ptSet.y))
            core.bSetPos = false;
        core.ptPointer = msg.pt;
        core.bPointerKnown = true;
    }
    const bool bRelease = IsButtonRelease(msg.message);
    // The filter may dispatch other input inside (a modal loop): each sees its own text.
    const MSG* pOldMsg = std::exchange(core.pTypedMsg, &msg);
    std::string sOldTyped = std::exchange(core.sTyped, std::string(sTyped));
    const bool bSwallowed = RunFilter(msg);
    core.pTypedMsg = pOldMsg;
    core.sTyped = std::move(sOldTyped);
    if (bSwallowed) {
        if (bRelease)
            EndCursorClip();
        return false;
    }
    LRESULT lResult = 0;
    if (WNDPROC pfnProc = ProcOf(msg.hwnd))
        lResult = pfnProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    if (bRelease)
        EndCursorClip();
    if (pResult)
        *pResult = lResult;
    return true;
}

std::string_view TypedText(const MSG& msg)
{
    const MESSAGE_CORE& core = Core();
    return &msg == core.pTypedMsg ? std::string_view(core.sTyped) : std::string_view();
}

BOOL ClipCursor(const RECT* prc)
{
    MESSAGE_CORE& core = Core();
    if (!prc) {
        core.bClip = false;
        return TRUE;
    }
    if (prc->right <= prc->left || prc->bottom <= prc->top)
        return FALSE;
    core.rcClip = *prc;
    core.bClip = true;
    return TRUE;
}

BOOL GetClipCursor(RECT* prc)
{
    MESSAGE_CORE& core = Core();
    if (!core.bClip)
        return FALSE;
    if (prc)
        *prc = core.rcClip;
    return TRUE;
}

void EndCursorClip()
{
    Core().bClip = false;
}

BOOL SetCursorPos(int x, int y)
{
    MESSAGE_CORE& core = Core();
    const bool bGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (bGui)
        QCursor::setPos(x, y);
    core.ptSet = POINT{x, y};
    core.ptSystemAtSet = bGui ? QCursor::pos() : QPoint(x, y);
    core.bSetPos = true;
    core.ptPointer = core.ptSet;
    core.bPointerKnown = true;
    return TRUE;
}

bool RecordedCursorPos(POINT* pPoint)
{
    MESSAGE_CORE& core = Core();
    if (!core.bSetPos)
        return false;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QCursor::pos() != core.ptSystemAtSet) {
        core.bSetPos = false;
        return false;
    }
    *pPoint = core.ptSet;
    return true;
}

POINT LastPointerPos()
{
    MESSAGE_CORE& core = Core();
    if (!core.bPointerKnown && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPoint pt = QCursor::pos();
        core.ptPointer = POINT{pt.x(), pt.y()};
        core.bPointerKnown = true;
    }
    return core.ptPointer;
}

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessMessagesWithoutInput()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RunModalLoop(const bool* pbDone)
{
    QEventLoop loop;
    while (!*pbDone)
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

namespace {

// Joins the thread when it has ended, without blocking; true once it is joined or when
// there is no thread to wait for.
bool JoinIfEnded(std::thread& thread)
{
    if (!thread.joinable())
        return true;
    if (pthread_tryjoin_np(thread.native_handle(), nullptr) != 0)
        return false;
    // Joined: the object must forget its thread without joining or detaching it again. It
    // goes into a thread object in storage that is given up without running a destructor.
    alignas(std::thread) unsigned char aRetired[sizeof(std::thread)];
    std::thread* pRetired = new (aRetired) std::thread;
    pRetired->swap(thread);
    return true;
}

// How often an idle wait looks at the flag and the thread.
const int kWaitPollMs = 5;

} // namespace

void WaitWhileDispatching(const std::atomic<bool>& bDone, std::thread* pThread)
{
    auto finished = [&] { return bDone.load() || (pThread && JoinIfEnded(*pThread)); };
    if (!QCoreApplication::instance()) {
        while (!finished())
            Sleep(1);
        return;
    }
    // Nothing tells the GUI thread that the flag changed or the thread ended, so a timer
    // wakes Qt's wait to look; posted messages and sent calls wake it as they arrive.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(kWaitPollMs);
    QEventLoop loop;
    while (!finished())
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool IsGuiThread()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    return !pApp || QThread::currentThread() == pApp->thread();
}

namespace {

std::atomic<uint64_t> g_uTickLead {0};

} // namespace

DWORD GetTickCount()
{
    using namespace std::chrono;
    const uint64_t uNow = uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    return static_cast<DWORD>(uNow + g_uTickLead.load(std::memory_order_relaxed));
}

void SetTickCountLead(uint64_t uMilliseconds)
{
    // Never back: a tick count that went back would hold every interval measured with it.
    uint64_t u = g_uTickLead.load();
    while (u < uMilliseconds && !g_uTickLead.compare_exchange_weak(u, uMilliseconds)) {
    }
}

void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
