#include "platform/win/MsgBox.h"

#include "platform/core/GbkCodec.h"
#include "platform/win/WndWidget.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>


namespace {

// Never destroyed: destructors of other globals may still report errors at exit.
MessageBoxRecorder& Recorder()
{
    static MessageBoxRecorder& s_fnRecorder = *new MessageBoxRecorder;
    return s_fnRecorder;
}

const UINT kButtonsMask = 0x0000000F;
const UINT kIconMask = 0x000000F0;
const UINT kDefaultMask = 0x00000F00;

struct BUTTONSET {
    UINT uType;
    QMessageBox::StandardButton aButtons[3];
    int aIds[3];
    int idEscape; // the answer when the box is closed
};

const BUTTONSET kButtonSets[] = {
    {MB_OK, {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton}, {IDOK, 0, 0}, IDOK},
    {MB_OKCANCEL, {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}, {IDOK, IDCANCEL, 0}, IDCANCEL},
    {MB_YESNOCANCEL, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
    {MB_YESNO, {QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}, {IDYES, IDNO, 0}, IDNO},
};

QMessageBox::Icon IconOf(UINT uType)
{
    switch (uType & kIconMask) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

const BUTTONSET* ButtonSetOf(UINT uType)
{
    const BUTTONSET* pSet = &kButtonSets[0];
    for (const BUTTONSET& set : kButtonSets)
        if (set.uType == (uType & kButtonsMask))
            pSet = &set;
    return pSet;
}

int ShowBox(HWND hOwner, const std::string& sText, const std::string& sCaption, UINT uType)
{
    const BUTTONSET* pSet = ButtonSetOf(uType);
    QWidget* pOwner = GetWindowWidget(hOwner);
    QMessageBox box(IconOf(uType), GbkToQString(sCaption), GbkToQString(sText), QMessageBox::NoButton,
                    pOwner ? pOwner->window() : nullptr);
    // No rich text: a label that renders markup would also open links by itself.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (uType & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    int nButtons = 0;
    for (; nButtons < 3 && pSet->aButtons[nButtons] != QMessageBox::NoButton; nButtons++)
        box.addButton(pSet->aButtons[nButtons]);
    // MB_DEFBUTTON2 and MB_DEFBUTTON3 name the second and third button; one the box lacks
    // leaves the first the default.
    const int iAsked = int((uType & kDefaultMask) >> 8);
    const int iDefault = iAsked < nButtons ? iAsked : 0;
    box.setDefaultButton(pSet->aButtons[iDefault]);
    EnterModal(&box);
    box.show();
    AwaitFocus(&box);
    if (box.isVisible()) // not answered while it waited for the focus
        box.exec();
    LeaveModal(&box);
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (int i = 0; i < nButtons; i++)
        if (pSet->aButtons[i] == clicked)
            return pSet->aIds[i];
    return pSet->idEscape;
}

} // namespace

int MessageBox(HWND hOwner, const char* lpText, const char* lpCaption, UINT uType)
{
    const std::string sText = lpText ? std::string(lpText) : std::string();
    const std::string sCaption = lpCaption ? std::string(lpCaption) : std::string(GBK("错误"));
    // No application, no screen (a report from a worker that outlived the windows): the
    // box goes to the log and is answered as if closed; a recorder set without a screen
    // still answers.
    if (!QCoreApplication::instance()) {
        if (MessageBoxRecorder fnRecorder = Recorder())
            return fnRecorder(hOwner, GbkToUtf8(sText), GbkToUtf8(sCaption), uType);
        std::fprintf(stderr, "%s: %s\n", GbkToUtf8(sCaption).c_str(), GbkToUtf8(sText).c_str());
        std::fflush(stderr);
        return ButtonSetOf(uType)->idEscape;
    }
    int iAnswer = 0;
    RunOnGuiThread([&] {
        if (Recorder()) {
            MessageBoxRecorder fnRecorder = Recorder();
            iAnswer = fnRecorder(hOwner, GbkToUtf8(sText), GbkToUtf8(sCaption), uType);
        } else {
            iAnswer = ShowBox(hOwner, sText, sCaption, uType);
        }
    });
    return iAnswer;
}

MessageBoxRecorder SetMessageBoxRecorder(MessageBoxRecorder fnRecorder)
{
    MessageBoxRecorder fnOld;
    RunOnGuiThread([&] {
        fnOld = std::move(Recorder());
        Recorder() = std::move(fnRecorder);
    });
    return fnOld;
}

namespace {
int g_nMessageBeeps = 0;
}

BOOL MessageBeep(UINT)
{
    g_nMessageBeeps++;
    QApplication::beep();
    return TRUE;
}

int MessageBeepCount()
{
    return g_nMessageBeeps;
}
