// The message windows: the system messages and the installation's notice in a stay-on-top
// dialog, and the latest real-time message in a borderless pop-up at the lower right of the
// main window. Web addresses in the text are links; a first line "URL:<address>" becomes
// the target of a view button. Addresses open only through the desktop's URL handler, and
// only http and https.
#pragma once

#include "client/shell/ViewServices.h"
#include "controls/XPButton.h"
#include "controls/XPRichEdit.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

#include <cstdint>

// Loads a text file into the box; with bLinkLine a first line "URL:..." is taken out and
// its address (at most 511 characters) copied to szLink. False when the file is unreadable.
bool LoadMessageText(TXPRichEdit* pEdit, const char* szFile, bool bLinkLine, char (&szLink)[512]);

// Opens a link of a message window or a text view ("www." addresses as "http://www.");
// a failure says so.
void OpenMessageLink(HWND hOwner, const char* szUrl);

class TSysMsgDlg : public TForm {
public:
    // Kind 'a': the system messages (".\sysmsg.txt"); any other: the notice (".\notice.txt").
    TSysMsgDlg(TComponent* AOwner, char chKind);
    ~TSysMsgDlg() override;
    void WndProc(TMessage& Message) override;

    void Button1Click();
    void XPButton2Click();

    TXPRichEdit* XPRichEdit1 = nullptr;
    TXPButton* Button1;
    TXPButton* XPButton2;

    char m_szLink[512] = {};
    char m_chKind;
};
extern TSysMsgDlg* g_pSysMsgDlg;

class TQQMsgDlg : public TForm {
public:
    explicit TQQMsgDlg(TComponent* AOwner);
    ~TQQMsgDlg() override;
    void WndProc(TMessage& Message) override;

    void SetMode(int iMode);
    void FormCreate();
    // A click or double click at a point of the picture (client coordinates).
    void Image1Click(int x, int y);
    void FormClose();

    TImage* Image1;
    TXPRichEdit* XPRichEdit1 = nullptr;

    char m_szLink[512] = {};
    int32_t m_nMode = 0;
    bool m_bSuppressToday = false;
    int32_t m_nBlockedUntil = 0;

private:
    void DrawPicture();
    void DrawTick(bool bSet);
    void Cover(int l, int t, int r, int b);

    POINT m_ptPress = {0, 0};
};
extern TQQMsgDlg* g_pQQMsgDlg;

// Hides a message window that a new one replaces; it is freed once its own handlers are done
// (one may be waiting on a box when the new message comes).
void DismissMessageWindow(TForm* pWindow);

// Today as yyyymmdd, local time.
int32_t TodayNumber();
