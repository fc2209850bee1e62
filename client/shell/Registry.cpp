#include "client/shell/Registry.h"

#include "client/shell/MultiView.h"
#include "include/systoolh.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Controls.h"
#include "platform/msg/MsgCore.h"
#include "platform/msg/TickClock.h"
#include "platform/win/MsgBox.h"

PartRegistry& Parts()
{
    static PartRegistry s_Parts;
    return s_Parts;
}

namespace {

// A background save holds the lock only while it writes the files.
constexpr DWORD kLockWaitMs = 2000;

} // namespace

bool EnterIndexManagerLock(HWND hOwner, const char* szBusyUtf8)
{
    ECriticalSection& lock = g_IndexManager.m_Lock;
    // A wait in real time: it ends also while a test's stepped clock stands.
    const DWORD uStart = GetRealTickCount();
    while (!lock.TryEnter()) {
        if (IsTimeElapsed(uStart, GetRealTickCount(), kLockWaitMs)) {
            MessageBox(hOwner, GBK(szBusyUtf8), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            return false;
        }
        // The save reports its failures through the GUI thread; the user's input waits, so no
        // command of theirs runs inside the caller's handler.
        ProcessMessagesWithoutInput();
        Sleep(2);
    }
    return true;
}

bool OpenIndexManager(TComponent* pOwner, TTerminal& terminal)
{
    const auto pfnOpen = Parts().m_pfnOpenIndexManager;
    if (!pfnOpen)
        return false;
    auto* pWindow = dynamic_cast<TWinControl*>(pOwner);
    if (!EnterIndexManagerLock(pWindow ? pWindow->Handle() : nullptr, "指标正在保存，请稍后再试。  "))
        return false;
    {
        CModalFlag modal(1);
        pfnOpen(pOwner, terminal);
    }
    g_IndexManager.m_Lock.Leave();
    return true;
}

bool AskText(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword, int iMaxLength,
             std::string* pText)
{
    const auto pfnAsk = Parts().m_pfnAskText;
    if (!pfnAsk)
        return false;
    CModalFlag modal(1);
    return pfnAsk(pOwner, szCaption, szPrompt, bPassword, iMaxLength, pText);
}
