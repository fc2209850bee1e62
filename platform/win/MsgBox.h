// Message boxes. Shown through Qt on the GUI thread; a call from another thread is carried
// there and waits for the answer. Text and caption are GBK.
#pragma once

#include "platform/msg/MsgCore.h"

#include <functional>
#include <string>

enum : UINT {
    MB_OK = 0x00000000,
    MB_OKCANCEL = 0x00000001,
    MB_YESNOCANCEL = 0x00000003,
    MB_YESNO = 0x00000004,
    MB_ICONERROR = 0x00000010,
    MB_ICONQUESTION = 0x00000020,
    MB_ICONWARNING = 0x00000030,
    MB_ICONINFORMATION = 0x00000040,
    MB_DEFBUTTON2 = 0x00000100,
    MB_DEFBUTTON3 = 0x00000200,
    MB_TOPMOST = 0x00040000,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// The button the user chose (IDOK, IDCANCEL, IDYES, IDNO). Closing the box answers as
// Escape does: IDCANCEL when the box has a cancel button, IDOK for MB_OK, IDNO for MB_YESNO.
// The text is shown as it is, never as markup: much of it comes from the server or a file.
// Without an application (a worker's report after the windows have gone) the caption and
// text go to standard error and the answer is Escape's.
int MessageBox(HWND hOwner, const char* lpText, const char* lpCaption, UINT uType);

// Tests answer message boxes without showing them: while a recorder is installed every box
// goes to it instead (on the GUI thread, text and caption as UTF-8), and its result is the
// answer. An empty function removes it. Returns the recorder it replaced.
typedef std::function<int(HWND hOwner, const std::string& sText, const std::string& sCaption, UINT uType)>
    MessageBoxRecorder;
MessageBoxRecorder SetMessageBoxRecorder(MessageBoxRecorder fnRecorder);

// The desktop's alert sound (uType as MessageBox's icon bits; 0 the plain beep). Counted, so
// that tests can tell it sounded.
BOOL MessageBeep(UINT uType);
int MessageBeepCount();
