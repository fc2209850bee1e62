// Dialogs at work: a dialog whose close is running (an answer being carried out, which may wait
// for a thread of its own), or whose worker thread runs and ends it by a posted message, is left
// to finish before the walk answers it again. Answering it meanwhile would race that thread: the
// steps logged would hang on how fast it ran.
#include "Walker.h"

#include "client/shell/ClientRight.h"
#include "platform/forms/Forms.h"
#include "platform/msg/MsgCore.h"

#include <chrono>

bool CWalker::DialogAtWork(TForm& form)
{
    if (form.ModalResult() != mrNone)
        return true;
    auto* pLogin = dynamic_cast<TClientRight*>(&form);
    if (!pLogin || !pLogin->WorkerStarted())
        return false;
    // However slow the thread, its end arrives as a message; a dialog still waiting after this
    // is answered as any other (and reported if it does not close).
    const HWND hForm = form.Handle();
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (IsWindow(hForm) && form.Modal() && form.ModalResult() == mrNone && pLogin->WorkerStarted() &&
           std::chrono::steady_clock::now() < tEnd) {
        ProcessMessages();
        Sleep(1);
    }
    return !IsWindow(hForm) || !form.Modal() || form.ModalResult() != mrNone;
}
