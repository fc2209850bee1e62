/*
 * Checks a password change in a modal dialog and then carries it out. TMFrame::N73Click copies the
 * user's name and password into the dialog, runs it and, after OK, either sends a request on the
 * live client or calls StartPasswordChange. That starts a worker thread which reports its own
 * outcome in a message box. g_ChangeThread and g_bChangeDone are shared between the two sides: the
 * thread object stays joinable until it has been waited for, while the flag tells when the work
 * has ended.
 */
#include "client/shell/ChangeDiag.h"

#include "client/shell/DialogBuild.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "dio/NormalClnt.h"
#include "dio/UserRights.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

TChangeDiag* g_pChangeDiag = nullptr;

namespace {

std::thread g_ChangeThread;
std::atomic<bool> g_bChangeDone {true};

void WarnBox(HWND hOwner, const char* szText)
{
    MessageBox(hOwner, GBK(szText), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// The worker: its own client and blocking socket; the box is carried to the GUI thread.
void ChangePasswordThread(std::string sNewPassword)
{
    int iResult;
    std::string sReason;
    {
        TNormalClnt client;
        BYTE abBlock[40] = {};
        // The new password starts at byte 28 of the zeroed block. At most 11 bytes are copied,
        // filling 28 to 38, so byte 39 stays zero.
        std::memcpy(abBlock + 28, sNewPassword.data(), sNewPassword.size() < 11 ? sNewPassword.size() : 11);
        iResult = client.ChangePassword(abBlock);
        sReason.assign(client.m_szText, strnlen(client.m_szText, sizeof client.m_szText));
    }
    if (iResult == 0) {
        MessageBox(nullptr, GBK("修改密码成功，下次登录请使用新密码。  "), GBK("成功"),
                   MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    } else {
        // Only result 4 shows the client's own text; the other failures get fixed messages.
        std::string sText = iResult == 1 ? GBK("无法连接服务器，修改密码失败。  ")
            : iResult == 2 || iResult == 3 ? GBK("网络错误，修改密码失败。  ")
            : iResult == 4                 ? sReason
                                           : GBK("内部错误，修改密码失败。  ");
        MessageBox(nullptr, sText.c_str(), GBK("失败"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
    // Set last, after the box is closed, so a change counts as running while its outcome is still
    // on screen.
    g_bChangeDone = true;
}

} // namespace

TChangeDiag::TChangeDiag(TComponent* AOwner)
    : TForm(AOwner)
{
    g_pChangeDiag = this;
    SetCaption(GBK("更改登录密码"));
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    SetClientWidth(234);
    SetClientHeight(248);

    Place<TLabel>(this, 16, 12, 200, 16, "用户名:");
    Edit1 = Place<TXPEdit>(this, 16, 30, 202, 21);
    Edit1->SetReadOnly(true);
    Edit1->SetEnabled(false);
    Edit1->SetColor(clBtnFace);
    Place<TLabel>(this, 16, 60, 200, 16, "当前密码:");
    Edit2 = Place<TXPEdit>(this, 16, 78, 202, 21);
    Edit2->SetPasswordChar('*');
    Edit2->SetMaxLength(31);
    Place<TLabel>(this, 16, 108, 200, 16, "新密码（不少于6位）:");
    Edit3 = Place<TXPEdit>(this, 16, 126, 202, 21);
    Edit3->SetPasswordChar('*');
    Edit3->SetMaxLength(11);
    Place<TLabel>(this, 16, 156, 200, 16, "新密码确认:");
    Edit4 = Place<TXPEdit>(this, 16, 174, 202, 21);
    Edit4->SetPasswordChar('*');
    Edit4->SetMaxLength(11);
    Button1 = Place<TXPButton>(this, 40, 212, 75, 25, "确定");
    Button1->SetDefault(true);
    Button2 = Place<TXPButton>(this, 124, 212, 75, 25, "取消");
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);

    // Button1 has no modal result of its own, unlike the cancel button; the dialog closes with
    // mrOk only when Button1Click finds the fields good.
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    OnShow = [this](TObject*) { FormShow(); };
}

TChangeDiag::~TChangeDiag()
{
    if (g_pChangeDiag == this)
        g_pChangeDiag = nullptr;
}

void TChangeDiag::FormShow()
{
    Edit1->SetText(m_szUserName);
}

void TChangeDiag::Button1Click()
{
    // Without the account library the current password is checked here, letter case included.
    if (Edit2->Text() != m_szPassword) {
        WarnBox(Handle(), "输入的“当前密码”不正确，请重新输入。  ");
        Edit2->SetText("");
        Edit2->SetFocus();
        return;
    }
    const std::string sNew = Edit3->Text();
    // Stays null when the new password passes. The first failing test gives the message: equality
    // comes before length, and sizes from 6 to 11 bytes are accepted.
    const char* szWhy = nullptr;
    if (sNew != Edit4->Text())
        szWhy = "两次输入的“新密码”不相同，请重新输入。  ";
    else if (sNew.size() < 6)
        szWhy = "输入的“新密码”太短，请重新输入。  ";
    else if (sNew.size() > 11)
        szWhy = "输入的“新密码”太长，请重新输入。  ";
    if (szWhy) {
        WarnBox(Handle(), szWhy);
        Edit3->SetText("");
        Edit4->SetText("");
        Edit3->SetFocus();
        return;
    }
    SetModalResult(mrOk);
}

void StartPasswordChange(const char* szNewPassword)
{
    // Assigning to a std::thread that is still joinable ends the program, so the former worker
    // must be joined first, even if it has finished.
    WaitForPasswordChange();
    // Cleared before the thread starts; cleared later, it could overwrite the worker's own true
    // and the change would seem to run on.
    g_bChangeDone = false;
    // The thread gets its own copy of the text, so the caller's buffer may go away at once.
    g_ChangeThread = std::thread(ChangePasswordThread, std::string(szNewPassword, strnlen(szNewPassword, 11)));
}

void WaitForPasswordChange()
{
    // The worker may be showing its box through this thread: never a plain join.
    static const std::atomic<bool> bNever {false};
    while (g_ChangeThread.joinable())
        WaitWhileDispatching(bNever, &g_ChangeThread);
}

bool PasswordChangeRunning()
{
    // A worker that has finished but has not been joined is still joinable, so the flag is needed
    // as well.
    return g_ChangeThread.joinable() && !g_bChangeDone;
}

void TMFrame::N73Click(TObject*)
{
    if (ConnectionState() == 0) {
        MessageBox(Handle(), GBK("登录成功后才能修改密码。  "), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    TChangeDiag dialog(this);
    std::memcpy(dialog.m_szUserName, m_UserRights.m_szUserName, sizeof dialog.m_szUserName);
    std::memcpy(dialog.m_szPassword, m_UserRights.m_szPassword, sizeof dialog.m_szPassword);
    // The copies take all 32 bytes whatever they hold; the last one is forced to zero so that both
    // texts end.
    dialog.m_szUserName[31] = dialog.m_szPassword[31] = 0;
    CModalFlag guard(1);
    const int iResult = dialog.ShowModal();
    if (iResult == mrOk && g_pNormalClnt) {
        const std::string sNew = dialog.Edit3->Text();
        if (!g_pNormalClnt->m_bViaBalancer)
            g_pNormalClnt->RequestChangePassword(sNew.c_str());
        else
            StartPasswordChange(sNew.c_str());
    }
}
