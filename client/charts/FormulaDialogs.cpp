/*
 * Small helpers for the formula dialogs: prompts for a password or a text, conversion of numbers
 * to and from box text, and measuring of GBK text. The dialogs opened here all run through
 * RunFormulaDialog, so one hook can answer them in place of a modal loop. Text lengths come in
 * bytes, and the two GBK helpers step over whole characters.
 */
#include "client/charts/FormulaDialogs.h"

#include "client/charts/IndexManagerDlg.h"
#include "client/shell/InputTextDlg.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/TypedNumber.h"
#include "platform/win/MsgBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// When set, it replaces ShowModal, and its return value is taken as the dialog's modal result.
std::function<int(TForm& Dialog)> g_fnRunFormulaDialog;

int RunFormulaDialog(TForm& Dialog)
{
    return g_fnRunFormulaDialog ? g_fnRunFormulaDialog(Dialog) : Dialog.ShowModal();
}

// Asks again after each wrong entry; the loop ends only with a match or when the prompt is closed
// without OK.
bool AskIndexPassword(TComponent* pOwner, const CMqIndex* pIndex)
{
    TInputTextDlg prompt(pOwner);
    for (;;) {
        prompt.Prepare(GBK("输入密码"), GBK("请输入指标公式的密码:"), nullptr, 1, 31);
        if (RunFormulaDialog(prompt) != mrOk)
            return false;
        if (GbkStrICmp(prompt.Edit1->Text().c_str(), pIndex->GetPassword()) == 0)
            return true;
    }
}

std::string NumberText(double dValue)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.15g", dValue);
    if (!std::isfinite(dValue) || !std::strchr(sz, 'e'))
        return sz;
    // Written out without the exponent, which the boxes do not read back: the same 15
    // significant digits, with the point moved and zeros filled in.
    std::snprintf(sz, sizeof sz, "%.14e", dValue);
    const char* p = sz;
    std::string sText;
    if (*p == '-')
        sText += *p++;
    std::string sDigits;
    for (; *p && *p != 'e'; p++)
        if (*p != '.')
            sDigits += *p;
    const int iExponent = std::atoi(p + 1);
    while (sDigits.size() > 1 && sDigits.back() == '0')
        sDigits.pop_back();
    // The first digit stands at the power iExponent. For 1.5e-7 the digits are "15" and six zeros
    // follow "0.", giving 0.00000015. For 1.5e20 the digits are padded with 21 - 2 = 19 zeros.
    if (iExponent < 0) {
        sText += "0." + std::string(size_t(-iExponent - 1), '0') + sDigits;
    } else if (size_t(iExponent) + 1 >= sDigits.size()) {
        sText += sDigits + std::string(size_t(iExponent) + 1 - sDigits.size(), '0');
    } else {
        sText += sDigits.substr(0, size_t(iExponent) + 1) + "." + sDigits.substr(size_t(iExponent) + 1);
    }
    return sText;
}

bool ReadNumberText(std::string_view sText, double* pdValue)
{
    // As many decimals as the smallest double has places, and some.
    constexpr int kDecimals = 340;
    // The limits span the whole finite range of a double, negative values included.
    const double dLimit = std::numeric_limits<double>::max();
    return ReadDecimal(sText, kDecimals, -dLimit, dLimit, pdValue);
}

// Cuts to at most nBytes without splitting a character: one ASCII letter and two double-byte
// characters, cut at 4, give 3 bytes.
std::string GbkPrefix(std::string_view sGbk, size_t nBytes)
{
    size_t i = 0;
    while (i < sGbk.size()) {
        const size_t nChar = IsGbkLead(static_cast<unsigned char>(sGbk[i])) && i + 1 < sGbk.size() ? 2 : 1;
        if (i + nChar > nBytes)
            break;
        i += nChar;
    }
    return std::string(sGbk.substr(0, i));
}

// Counts the characters that begin within the first nBytes, taking CR LF and a double-byte
// character as one each. "A\r\nB" with nBytes 3 gives 2.
int GbkBoxChars(std::string_view sGbk, size_t nBytes)
{
    int nChars = 0;
    size_t i = 0;
    const size_t nEnd = nBytes < sGbk.size() ? nBytes : sGbk.size();
    while (i < nEnd) {
        const unsigned char c = static_cast<unsigned char>(sGbk[i]);
        if ((c == '\r' && i + 1 < sGbk.size() && sGbk[i + 1] == '\n') || (IsGbkLead(c) && i + 1 < sGbk.size()))
            i += 2;
        else
            i++;
        nChars++;
    }
    return nChars;
}

int FormulaMessage(HWND hOwner, const std::string& sTextUtf8, const char* szCaptionUtf8, UINT uType)
{
    return MessageBox(hOwner, Utf8ToGbk(sTextUtf8).c_str(), GBK(szCaptionUtf8), uType | MB_TOPMOST);
}

bool AskTextWithDialog(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword,
                       int iMaxLength, std::string* pText)
{
    TInputTextDlg dialog(pOwner);
    dialog.Prepare(szCaption, szPrompt, nullptr, bPassword ? 1 : 0, iMaxLength);
    if (pText && !pText->empty())
        dialog.Edit1->SetText(*pText);
    if (RunFormulaDialog(dialog) != mrOk)
        return false;
    // Reached only after OK, so a cancelled prompt leaves the caller's text as it was.
    if (pText)
        *pText = dialog.Edit1->Text();
    return true;
}

void OpenManagerDialog(TComponent* pOwner, TTerminal& terminal)
{
    TIndexManagerDlg dialog(pOwner, terminal);
    RunFormulaDialog(dialog);
}
