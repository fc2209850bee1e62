// The formula dialogs live above the shell (client/charts), which registers them at start;
// the shell's commands open them through these hooks.
#pragma once

#include "platform/forms/Classes.h"

#include <string>

// Shows the indicator manager modally and destroys it.
typedef void (*TIndexManagerOpener)(TComponent* pOwner);
void SetIndexManagerOpener(TIndexManagerOpener pOpener);

// Asks one line of text (texts GBK); *pText holds the text shown first and, after OK, the
// text typed. False on Cancel.
typedef bool (*TTextAsker)(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword,
                           int iMaxLength, std::string* pText);
void SetTextAsker(TTextAsker pAsker);

// "指标管理": the manager under the indicator manager's lock, with the modal-dialog flag set.
// False, after telling the user, when no manager is registered or the lock stays taken (a
// background save that does not end).
bool OpenIndexManager(TComponent* pOwner);

// The registered text prompt, with the modal-dialog flag set; false when none is registered
// or the user cancelled.
bool AskText(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword, int iMaxLength,
             std::string* pText);
