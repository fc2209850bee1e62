#include "ShellFixture.h"
#include "DialogShot.h"

#include "client/shell/ChangeDiag.h"
#include "client/shell/testing/MFrameAccess.h"
#include "support/MsgBoxRecorder.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

class ChangePasswordTest : public ShellTest {
protected:
    CQuoteServer& LogIn(bool bNoBalancer, QUOTESERVEROPTIONS options = {})
    {
        options.live.iRoundMs = 50;
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        if (bNoBalancer) {
            EXPECT_TRUE(WritePrivateProfileString("Server", "NOJH", "1", ".\\SERVER.INI"));
        }
        StartUpWithLogin();
        return server;
    }

    // The command with the dialog filled in and confirmed; false when no dialog came up.
    bool ChangeThroughTheMenu(const char* szCurrent, const char* szNew)
    {
        bool bShown = false;
        Soon([&] {
            if (!g_pChangeDiag)
                return;
            bShown = true;
            g_pChangeDiag->Edit2->SetText(szCurrent);
            g_pChangeDiag->Edit3->SetText(szNew);
            g_pChangeDiag->Edit4->SetText(szNew);
            g_pChangeDiag->Button1->Click();
        });
        Frame().N73Click(nullptr);
        EXPECT_EQ(g_pChangeDiag, nullptr);
        EXPECT_EQ(g_bModalDialog, 0);
        return bShown;
    }
};

TEST_F(ChangePasswordTest, OfflineTheCommandOnlySaysSo)
{
    CMsgBoxRecorder boxes(IDOK);
    bool bShown = false;
    Soon([&] {
        bShown = g_pChangeDiag != nullptr;
        if (g_pChangeDiag)
            g_pChangeDiag->Button2->Click();
    });
    Frame().N73Click(nullptr);
    ProcessMessages();
    EXPECT_FALSE(bShown);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "登录成功后才能修改密码。  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
    EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONINFORMATION | MB_TOPMOST));
}

TEST_F(ChangePasswordTest, TheDialogChecksBothPasswordsAndTheLength)
{
    struct CASE {
        const char* szName;
        const char* szCurrent;
        const char* szNew;
        const char* szAgain;
        const char* szBox; // null: accepted
        bool bCurrentKept;
        bool bNewKept;
    } aCases[] = {
        {"six bytes", "Secret", "abcdef", "abcdef", nullptr, true, true},
        {"eleven bytes", "Secret", "abcdefghijk", "abcdefghijk", nullptr, true, true},
        {"three double-byte characters", "Secret", "密码a1", "密码a1", nullptr, true, true},
        {"five bytes", "Secret", "abcde", "abcde", "输入的“新密码”太短，请重新输入。  ", true, false},
        {"six characters of twelve bytes", "Secret", "修改登录密码", "修改登录密码", "输入的“新密码”太长，请重新输入。  ", true, false},
        {"two different new passwords", "Secret", "abcdef", "abcdeg", "两次输入的“新密码”不相同，请重新输入。  ", true, false},
        {"current password in another case", "secret", "abcdef", "abcdef", "输入的“当前密码”不正确，请重新输入。  ", false, true},
        {"empty current password", "", "abcdef", "abcdef", "输入的“当前密码”不正确，请重新输入。  ", false, true},
    };
    for (const CASE& c : aCases) {
        CMsgBoxRecorder boxes(IDOK);
        TChangeDiag dialog(&Frame());
        std::snprintf(dialog.m_szUserName, sizeof dialog.m_szUserName, "demo");
        std::snprintf(dialog.m_szPassword, sizeof dialog.m_szPassword, "Secret");
        dialog.Show();
        EXPECT_EQ(dialog.Edit1->Text(), "demo");
        dialog.Edit2->SetText(c.szCurrent);
        dialog.Edit3->SetText(GBK(c.szNew));
        dialog.Edit4->SetText(GBK(c.szAgain));
        dialog.Button1Click();
        if (!c.szBox) {
            EXPECT_EQ(dialog.ModalResult(), mrOk) << c.szName;
            EXPECT_TRUE(boxes.m_aCalls.empty()) << c.szName;
            continue;
        }
        EXPECT_EQ(dialog.ModalResult(), 0) << c.szName;
        ASSERT_EQ(boxes.m_aCalls.size(), 1u) << c.szName;
        EXPECT_EQ(boxes.m_aCalls[0].sText, c.szBox) << c.szName;
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
        EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONWARNING | MB_TOPMOST));
        EXPECT_EQ(dialog.Edit2->Text(), c.bCurrentKept ? std::string(c.szCurrent) : "") << c.szName;
        EXPECT_EQ(dialog.Edit3->Text(), c.bNewKept ? GBK(c.szNew) : "") << c.szName;
        EXPECT_EQ(dialog.Edit4->Text(), c.bNewKept ? GBK(c.szAgain) : "") << c.szName;
    }
}

TEST_F(ChangePasswordTest, ThroughTheBalancerAWorkerChangesItOnAConnectionOfItsOwn)
{
    CQuoteServer& server = LogIn(false);
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_TRUE(g_pNormalClnt->m_bViaBalancer);
    // The balancer's, the data server's and the real-time client's connections.
    ASSERT_TRUE(PumpMessagesUntil([&] { return server.GetConnectionCount() >= 3; }, 10000));
    const int nConnections = server.GetConnectionCount();
    {
        CMsgBoxRecorder boxes(IDOK);
        ASSERT_TRUE(ChangeThroughTheMenu("demo", "n3wpass"));
        ASSERT_TRUE(PumpMessagesUntil([&] { return !boxes.m_aCalls.empty(); }, 10000));
        WaitForPasswordChange();
        EXPECT_EQ(boxes.m_aCalls[0].sText, "修改密码成功，下次登录请使用新密码。  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "成功");
        EXPECT_EQ(boxes.m_aCalls[0].hOwner, nullptr);
        EXPECT_EQ(server.GetPassword("demo"), "n3wpass");
        EXPECT_EQ(server.GetConnectionCount(), nConnections + 1);
        // The live connection is still the one the login made; the login password stays.
        EXPECT_NE(g_pNormalClnt, nullptr);
        EXPECT_STREQ(TMFrameAccess::m_UserRights(Frame()).m_szPassword, "demo");
    }
    {
        // The change sends the session's password, which the first change replaced on the
        // server (what the file says does not count): the server refuses.
        EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "n3wpass", UserServerIni().c_str()));
        CMsgBoxRecorder boxes(IDOK);
        ASSERT_TRUE(ChangeThroughTheMenu("demo", "another1"));
        ASSERT_TRUE(PumpMessagesUntil([&] { return !boxes.m_aCalls.empty(); }, 10000));
        WaitForPasswordChange();
        EXPECT_EQ(boxes.m_aCalls[0].sText, "原密码错误。");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "失败");
        EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONERROR | MB_TOPMOST));
        EXPECT_EQ(server.GetPassword("demo"), "n3wpass");
    }
}

TEST_F(ChangePasswordTest, TheShutDownWaitsForAChangeTheServerLeavesUnanswered)
{
    QUOTESERVEROPTIONS options;
    options.fault = QFAULT_NO_ANSWER;
    options.byFaultType = 30;
    LogIn(false, options);
    TNormalClnt::m_sdwIoTimeout = 500;
    CMsgBoxRecorder boxes(IDOK);
    ASSERT_TRUE(ChangeThroughTheMenu("demo", "n3wpass"));
    CloseFrame();
    EXPECT_FALSE(PasswordChangeRunning());
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "网络错误，修改密码失败。  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "失败");
}

TEST_F(ChangePasswordTest, WithADataServerConfiguredTheLiveConnectionCarriesIt)
{
    CQuoteServer& server = LogIn(true);
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_FALSE(g_pNormalClnt->m_bViaBalancer);
    // The request client's connection and the real-time client's, which follows the login.
    ASSERT_TRUE(PumpMessagesUntil([&] { return server.GetConnectionCount() >= 2; }, 10000));
    const int nConnections = server.GetConnectionCount();
    {
        CMsgBoxRecorder boxes(IDOK);
        ASSERT_TRUE(ChangeThroughTheMenu("demo", "n3wpass"));
        EXPECT_FALSE(PasswordChangeRunning());
        ASSERT_TRUE(PumpMessagesUntil([&] { return !boxes.m_aCalls.empty(); }, 10000));
        EXPECT_EQ(boxes.m_aCalls[0].sText, "用户密码修改成功，下次登录时请使用新密码。  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
        EXPECT_EQ(server.GetPassword("demo"), "n3wpass");
        EXPECT_EQ(server.GetConnectionCount(), nConnections);
    }
    {
        // Refused (the session's password no longer holds, whatever the file says): the
        // server's error answer carries a code below those the client shows, so the refusal
        // passes silently; nothing claims success.
        EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "n3wpass", UserServerIni().c_str()));
        CMsgBoxRecorder boxes(IDOK);
        auto countChanges = [&] {
            int n = 0;
            for (const RECEIVEDFRAME& f : server.GetReceived())
                n += f.byType == 30;
            return n;
        };
        const int nBefore = countChanges();
        ASSERT_TRUE(ChangeThroughTheMenu("demo", "another1"));
        ASSERT_TRUE(PumpMessagesUntil([&] { return countChanges() > nBefore; }, 10000));
        PumpMessagesUntil([&] { return !boxes.m_aCalls.empty(); }, 500);
        EXPECT_TRUE(boxes.m_aCalls.empty());
        EXPECT_EQ(server.GetPassword("demo"), "n3wpass");
        EXPECT_NE(g_pNormalClnt, nullptr);
    }
}

TEST_F(ChangePasswordTest, Screenshot)
{
    TChangeDiag dialog(&Frame());
    std::snprintf(dialog.m_szUserName, sizeof dialog.m_szUserName, "demo");
    dialog.Show();
    dialog.Edit2->SetText("demo");
    dialog.Edit3->SetText("abcdef");
    const QImage image = SaveDialogShot(&dialog, "change-password.png");
    EXPECT_EQ(image.width(), dialog.ClientWidth());
    EXPECT_EQ(image.height(), dialog.ClientHeight());
    // Pixels inside an edit that differ from its background: the name in plain letters, each
    // password as one mark per character, the empty confirmation nothing.
    auto ink = [&](const TXPEdit* pEdit) {
        const int x0 = pEdit->Left() + 3, y0 = pEdit->Top() + 3;
        const QRgb background = image.pixel(x0, y0);
        int n = 0;
        for (int x = x0; x < pEdit->Left() + pEdit->Width() - 3; x++)
            for (int y = y0; y < pEdit->Top() + pEdit->Height() - 3; y++)
                n += image.pixel(x, y) != background;
        return n;
    };
    const int nName = ink(dialog.Edit1), nCurrent = ink(dialog.Edit2), nNew = ink(dialog.Edit3);
    EXPECT_GT(nName, 20);
    EXPECT_GT(nCurrent, 8);
    EXPECT_GT(nNew, nCurrent);
    EXPECT_EQ(ink(dialog.Edit4), 0);
    // The disabled name sits on the button face, the passwords on white.
    EXPECT_EQ(QColor(image.pixel(dialog.Edit1->Left() + 3, dialog.Edit1->Top() + 3)),
              QColor(image.pixel(image.width() - 3, 3)));
    EXPECT_EQ(QColor(image.pixel(dialog.Edit2->Left() + 3, dialog.Edit2->Top() + 3)), QColor(Qt::white));
}

} // namespace
