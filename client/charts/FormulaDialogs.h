// What the formula dialogs share: how they show one another modally (tests answer them
// here), number texts, and GBK helpers for the texts the dialogs cut and measure.
#pragma once

#include "platform/forms/Forms.h"

#include <functional>
#include <string>
#include <string_view>

// Tests run the formula dialogs here instead of ShowModal: the function gets the built
// dialog and returns its modal result. Empty: ShowModal.
extern std::function<int(TForm& Dialog)> g_fnRunFormulaDialog;
int RunFormulaDialog(TForm& Dialog);

class CMqIndex;
class TTerminal;
// Asks a definition's password in a prompt on the owner until it is typed (in any case) or
// the user cancels; true when it was typed.
bool AskIndexPassword(TComponent* pOwner, const CMqIndex* pIndex);

// A number in the shortest general decimal form, up to 15 significant digits.
std::string NumberText(double dValue);

// A number typed or shown in a box: the whole text one decimal number without an exponent,
// of any number of decimals and at most 15 significant digits.
bool ReadNumberText(std::string_view sText, double* pdValue);

// The first characters of a GBK text that fit in nBytes bytes, never half a character.
std::string GbkPrefix(std::string_view sGbk, size_t nBytes);

// Characters of a GBK text with "\r\n" line breaks, as a text box counts them: a double-byte
// character and a line break count one each. nBytes counts from the start of the text.
int GbkBoxChars(std::string_view sGbk, size_t nBytes);

// A message box on the owner with a UTF-8 text and caption, top-most.
int FormulaMessage(HWND hOwner, const std::string& sTextUtf8, const char* szCaptionUtf8, UINT uType);

// The text prompt the shell's AskText opens: *pText the text shown first and, after OK, the
// text typed (GBK). False on Cancel.
bool AskTextWithDialog(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword,
                       int iMaxLength, std::string* pText);
// The indicator manager, modal; the shell's OpenIndexManager holds its lock around it.
void OpenManagerDialog(TComponent* pOwner, TTerminal& terminal);
