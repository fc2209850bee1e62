#include "client/shell/IndexDialogHooks.h"

#include "client/shell/MultiView.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <chrono>
#include <thread>

namespace {

TIndexManagerOpener g_pManagerOpener = nullptr;
TTextAsker g_pTextAsker = nullptr;

// A background save holds the lock only while it writes the files; it is waited for this
// long before the manager gives up.
constexpr auto kLockWait = std::chrono::seconds(10);

} // namespace

void SetIndexManagerOpener(TIndexManagerOpener pOpener)
{
    g_pManagerOpener = pOpener;
}

void SetTextAsker(TTextAsker pAsker)
{
    g_pTextAsker = pAsker;
}

bool OpenIndexManager(TComponent* pOwner)
{
    if (!g_pManagerOpener)
        return false;
    ECriticalSection& lock = g_IndexManager.m_Lock;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (!lock.TryEnter()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            MessageBox(nullptr, GBK("指标正在保存，请稍后再试。  "), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            return false;
        }
        // The save reports its failures through the GUI thread.
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        CModalFlag modal(1);
        g_pManagerOpener(pOwner);
    }
    lock.Leave();
    return true;
}

bool AskText(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword, int iMaxLength,
             std::string* pText)
{
    if (!g_pTextAsker)
        return false;
    CModalFlag modal(1);
    return g_pTextAsker(pOwner, szCaption, szPrompt, bPassword, iMaxLength, pText);
}
