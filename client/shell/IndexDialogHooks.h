// The formula dialogs live above the shell (client/charts), which registers them at start
// (PartRegistry); the shell's commands open them through these calls.
#pragma once

#include "platform/forms/Classes.h"
#include "platform/msg/MsgCore.h"

#include <string>

class TTerminal;

// Enters the indicator manager's lock on the GUI thread. A background save holds it while it
// writes; meanwhile GUI messages keep being handled (the save may need them), for at most 2 s.
// False, after showing szBusyUtf8 (UTF-8, caption "提示") on hOwner, when it stayed taken;
// true means the caller leaves the lock.
bool EnterIndexManagerLock(HWND hOwner, const char* szBusyUtf8);

// "指标管理": the manager under the indicator manager's lock, with the modal-dialog flag set.
// False when no manager is registered, or after telling the user when the lock stays taken
// (a background save that does not end).
bool OpenIndexManager(TComponent* pOwner, TTerminal& terminal);

// The registered text prompt, with the modal-dialog flag set; false when none is registered
// or the user cancelled.
bool AskText(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword, int iMaxLength,
             std::string* pText);
