/*
 * Drives the login dialog's server list, proxy settings and connect rounds through their settings
 * files, without a real server. A test writes keys to the installation's SERVER.INI and the user
 * copy, builds a dialog that reads them, calls its click handlers directly, then checks the
 * controls, the m_aServers entries and the keys written back. Keys therefore have to be written
 * before the dialog is constructed. Message boxes are answered and recorded by CMsgBoxRecorder,
 * and the server editor is replaced by the global hook g_fnRunServerEditor, so nothing waits for a
 * person. Connect attempts go to closed loopback ports and fail.
 */
#include "ShellFixture.h"

#include "client/shell/ClientRight.h"
#include "platform/forms/Desktop.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

namespace {

// Relative to the current folder, so it names the right file only after the fixture's SetUp has
// entered the client's program folder.
const char* kProgram = ".\\SERVER.INI";

// Writes one server as numbered keys of the RIGHT section: i = 1 gives company1, svraddr1,
// svrport1 and so on. The list is expected to count entries from 0, so tests number them without
// gaps. The gateway and login keys are written even when blank.
void WriteEntry(int i, const char* szName, const char* szAddress, int iPort, const char* szGC = "", int iGCPort = 0,
                const char* szLogin = "")
{
    auto key = [i](const char* sz) { return std::string(sz) + std::to_string(i); };
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", key("company").c_str(), szName, kProgram));
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", key("svraddr").c_str(), szAddress, kProgram));
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", key("svrport").c_str(), std::to_string(iPort).c_str(), kProgram));
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", key("GC").c_str(), szGC, kProgram));
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", key("GCPort").c_str(), std::to_string(iGCPort).c_str(), kProgram));
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", key("login").c_str(), szLogin, kProgram));
}

// Reads a key of the user copy. The default "?" keeps two cases apart: "" means the key is there
// but blank, "?" means it is absent.
std::string UserValue(const char* szSection, const char* szKey)
{
    char sz[256] = {};
    GetPrivateProfileString(szSection, szKey, "?", sz, sizeof sz, UserServerIni().c_str());
    return sz;
}

// The same for the installation copy. A moved key is expected to read "" here and not "?", because
// the move blanks keys and leaves them in place.
std::string ProgramValue(const char* szSection, const char* szKey)
{
    char sz[256] = {};
    GetPrivateProfileString(szSection, szKey, "?", sz, sizeof sz, kProgram);
    return sz;
}

// A login dialog whose connect attempts are recorded: the server selected at each search.
class CRecordingDialog : public TClientRight {
public:
    using TClientRight::TClientRight;
    void WndProc(TMessage& Message) override
    {
        // The index is noted before the base class handles the message, so the record holds the
        // server selected when the search arrived, whatever the handler does to the selection
        // afterwards.
        if (Message.Msg == UM_LOGIN_SEARCH)
            m_aAttempts.push_back(ListBox1->ItemIndex());
        TClientRight::WndProc(Message);
    }
    std::vector<int> m_aAttempts;
};

} // namespace

// Fixture for tests that need the settings files. It marks both sections of the user copy as
// version 1, so a test that wants a move has to write a different mark into the installation copy
// or remove the user's.
class ServerListTest : public ShellTest {
protected:
    // The user copy is past the credential move: its own proxy keys count.
    void SetUp() override
    {
        ShellTest::SetUp();
        EXPECT_TRUE(WritePrivateProfileString("Server", "Version", "1", UserServerIni().c_str()));
        EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "Version", "1", UserServerIni().c_str()));
    }
    void TearDown() override
    {
        // The hook is global and outlives the test. Without the reset, an editor set by one test
        // would still be in force in the next.
        g_fnRunServerEditor = nullptr;
        ShellTest::TearDown();
    }
};

TEST_F(ServerListTest, CredentialsMoveToTheUserCopyOnce)
{
    // Version 2 here against the 1 that SetUp wrote to the user copy is what makes the move due;
    // the proxy section gets the same below.
    EXPECT_TRUE(WritePrivateProfileString("Server", "Version", "2", kProgram));
    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "alice", kProgram));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "secret", kProgram));
    // A blank name already in the user copy must not count as the user's own value: the dialog
    // still has to show "alice".
    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "Version", "2", kProgram));
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "Address", "10.1.1.1", kProgram));
    WriteEntry(0, "A", "127.0.0.1", 13130);
    {
        TClientRight dialog(&Frame(), false);
        EXPECT_EQ(dialog.Edit1->Text(), "alice");
        EXPECT_EQ(dialog.Edit2->Text(), "secret");
        EXPECT_EQ(dialog.Edit_proxy_add->Text(), "10.1.1.1");
    }
    // The user copy takes over the installation's mark. With 2 on both sides no further move is
    // due, which the second dialog below relies on.
    EXPECT_EQ(UserValue("Server", "Version"), "2");
    EXPECT_EQ(ProgramValue("Server", "UserName"), "");
    EXPECT_EQ(UserValue("ProxyServer", "Address"), "10.1.1.1");
    EXPECT_EQ(ProgramValue("ProxyServer", "Address"), "");

    // The user saves other credentials; the next opening keeps them.
    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "bob", UserServerIni().c_str()));
    TClientRight again(&Frame(), false);
    EXPECT_EQ(again.Edit1->Text(), "bob");
    EXPECT_EQ(UserValue("Server", "UserName"), "bob");
}

// A move of the account keys that stopped before its mark (the process ended) runs again at
// the next start. Stopped after any key, and after a key copied but not yet blanked in the
// installation copy, the start finds the whole account and proxy settings.
TEST_F(ServerListTest, AMoveThatStoppedAnywhereLosesNoValue)
{
    // Key order matters: the loops below treat an index as progress through the move, so index i
    // counts as done when i < nMoved.
    struct SECTION {
        const char* szName;
        std::vector<std::pair<const char*, const char*>> keys; // in the order the move takes them
    } aSections[] = {
        {"Server", {{"UserName", "alice"}, {"Password", "secret"}, {"SavePass", "1"}}},
        {"ProxyServer",
         {{"UseProxy", "1"},
          {"Address", "10.1.1.1"},
          {"Port", "8080"},
          {"CertUser", "1"},
          {"UserName", "pu"},
          {"Password", "pp"},
          {"GreenWay", "0"}}},
    };
    WriteEntry(0, "A", "127.0.0.1", 13130);
    // Seven is the length of the longer list, ProxyServer. Server has three keys, so from nMoved =
    // 3 on it is fully moved and lacks only its mark. Both sections advance together. At nMoved =
    // 7 there is no next key, so both bHalf rounds build the same state.
    for (size_t nMoved = 0; nMoved <= 7; nMoved++) {
        for (bool bHalf : {false, true}) {
            SCOPED_TRACE(std::to_string(nMoved) + (bHalf ? " keys moved and the next one copied" : " keys moved"));
            // The files as the move left them: the first keys in the user copy and blanked in
            // the installation copy, the next one perhaps copied but not blanked, no mark.
            ASSERT_TRUE(DeleteFile(UserServerIni().c_str()));
            for (const SECTION& sec : aSections) {
                // The user file was just deleted and its Version marks went with it, so a 1 in the
                // installation copy is enough to make the move due again.
                EXPECT_TRUE(WritePrivateProfileString(sec.szName, "Version", "1", kProgram));
                for (size_t i = 0; i < sec.keys.size(); i++) {
                    const auto& [szKey, szValue] = sec.keys[i];
                    // With nMoved = 2 and bHalf set, Server's UserName and Password are only in
                    // the user copy, while SavePass (i = 2) is in both. With bHalf clear, SavePass
                    // is only in the installation copy.
                    const bool bCopied = i < nMoved || (bHalf && i == nMoved);
                    EXPECT_TRUE(WritePrivateProfileString(sec.szName, szKey, i < nMoved ? "" : szValue, kProgram));
                    if (bCopied) {
                        EXPECT_TRUE(WritePrivateProfileString(sec.szName, szKey, szValue, UserServerIni().c_str()));
                    }
                }
            }
            TClientRight dialog(&Frame(), false);
            EXPECT_EQ(dialog.Edit1->Text(), "alice");
            EXPECT_EQ(dialog.Edit2->Text(), "secret");
            // CheckBox3 reflects that a proxy is in use, and XPRadioButton3 is the type for
            // UseProxy 1; neither shows SavePass.
            EXPECT_TRUE(dialog.CheckBox3->Checked());
            EXPECT_TRUE(dialog.XPRadioButton3->Checked());
            EXPECT_EQ(dialog.Edit_proxy_add->Text(), "10.1.1.1");
            EXPECT_EQ(dialog.Edit_proxy_port->Text(), "8080");
            EXPECT_EQ(dialog.Edit_Proxy_user->Text(), "pu");
            EXPECT_EQ(dialog.Edit_Proxy_Pass->Text(), "pp");
            for (const SECTION& sec : aSections) {
                // Beyond showing the right values, the dialog must have finished the move: mark
                // written, values in the user copy, installation keys blank. Otherwise the next
                // start would find it due again.
                EXPECT_EQ(UserValue(sec.szName, "Version"), "1") << sec.szName;
                for (const auto& [szKey, szValue] : sec.keys) {
                    EXPECT_EQ(UserValue(sec.szName, szKey), szValue) << sec.szName << " " << szKey;
                    EXPECT_EQ(ProgramValue(sec.szName, szKey), "") << sec.szName << " " << szKey;
                }
            }
        }
    }
}

TEST_F(ServerListTest, OpeningStateFollowsTheFiles)
{
    // The radio button is a pointer to member, so the table can name it before a dialog exists;
    // null means no proxy. The lastindex values include two outside the list: with three servers,
    // 3 and -1 both fall back to entry 0.
    struct CASE {
        const char* szName;
        const char* szUseProxy;
        const char* szLastIndex;
        int iSelected;
        TXPRadioButton* TClientRight::*pChecked;
        bool bSettingsShown;
    } aCases[] = {
        {"no proxy", "0", "1", 1, nullptr, false},
        {"HTTP for 7", "7", "2", 2, &TClientRight::XPRadioButton2, true},
        {"SOCKS 5", "1", "3", 0, &TClientRight::XPRadioButton3, true},
        {"SOCKS 4", "2", "-1", 0, &TClientRight::XPRadioButton4, true},
    };
    for (int i = 0; i < 3; i++)
        WriteEntry(i, ("S" + std::to_string(i)).c_str(), "127.0.0.1", 13130 + i);
    for (const CASE& c : aCases) {
        EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "UseProxy", c.szUseProxy, UserServerIni().c_str()));
        // Authentication is on in all cases, so an unchecked CheckBox2 can come only from the
        // proxy type.
        EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "CertUser", "1", UserServerIni().c_str()));
        EXPECT_TRUE(WritePrivateProfileString("RIGHT", "lastindex", c.szLastIndex, kProgram));
        TClientRight dialog(&Frame(), false);
        EXPECT_EQ(dialog.m_nServers, 3) << c.szName;
        EXPECT_EQ(dialog.ListBox1->ItemIndex(), c.iSelected) << c.szName;
        EXPECT_EQ(dialog.CheckBox3->Checked(), c.pChecked != nullptr) << c.szName;
        if (c.pChecked) {
            EXPECT_TRUE((dialog.*c.pChecked)->Checked()) << c.szName;
        }
        // The button's caption tells whether the settings part is unfolded. The comparison is made
        // in GBK, the encoding the caption is held in.
        EXPECT_EQ(dialog.Button4->Caption() == GBK("配置<<"), c.bSettingsShown) << c.szName;
        // SOCKS 4 has no authentication.
        bool bSocks4 = c.pChecked == &TClientRight::XPRadioButton4;
        // Without a proxy the box stays checked but disabled: the stored choice is still shown
        // though it cannot be edited. SOCKS 4 clears it as well.
        EXPECT_EQ(dialog.CheckBox2->Checked(), !bSocks4) << c.szName;
        EXPECT_EQ(dialog.CheckBox2->Enabled(), c.pChecked && !bSocks4) << c.szName;
        EXPECT_EQ(dialog.Edit_Proxy_user->Enabled(), c.pChecked && !bSocks4) << c.szName;
    }
}

// A stored UseProxy of 7 is shown as HTTP, and connecting writes the shown choice back as 3, so
// the file does not keep the old number.
TEST_F(ServerListTest, ConnectSavesTheProxyTypeAsItIsShown)
{
    WriteEntry(0, "S0", "127.0.0.1", CTestServer::GetClosedPort());
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "UseProxy", "7", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "Address", "127.0.0.1", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "Port", std::to_string(CTestServer::GetClosedPort()).c_str(),
                                          UserServerIni().c_str()));
    CMsgBoxRecorder boxes(IDOK);
    TClientRight dialog(&Frame(), false);
    dialog.Edit1->SetText("demo");
    dialog.Button1Click(true);
    EXPECT_EQ(UserValue("ProxyServer", "UseProxy"), "3");
    EXPECT_EQ(UserValue("Server", "UserName"), "demo");
    // The proxy cannot be reached: a network error closes the dialog with its reason shown.
    EXPECT_EQ(dialog.ModalResult(), LOGIN_RESULT_EXIT);
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
}

// Covers the full round: start at the remembered server, go on past the end of the list to its
// beginning, then make one more attempt before reporting.
TEST_F(ServerListTest, ConnectTriesEveryServerInTurnThenTheCachedInformation)
{
    // Three servers where nothing listens; start at the second.
    uint16_t uClosed = CTestServer::GetClosedPort();
    for (int i = 0; i < 3; i++)
        WriteEntry(i, ("S" + std::to_string(i)).c_str(), "127.0.0.1", uClosed);
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", "lastindex", "1", kProgram));
    EXPECT_TRUE(WritePrivateProfileString("Server", "NOJH", "0", kProgram));
    CMsgBoxRecorder boxes(IDOK);
    CRecordingDialog dialog(&Frame(), false);
    dialog.Button1Click(true);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !boxes.m_aCalls.empty(); }, 20000));
    // From lastindex 1 the attempts go 1, 2, then wrap to 0; the fourth, at 1 again, is the one on
    // cached information. The lastindex expected below is 0, the third attempt's server, so the
    // fourth does not change it.
    EXPECT_EQ(dialog.m_aAttempts, (std::vector<int> {1, 2, 0, 1}));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "无法连接服务器，请检查网络。  ");
    EXPECT_TRUE(dialog.Button1->Enabled());
    // Each attempt saved its server as the last one.
    EXPECT_EQ(ProgramValue("RIGHT", "lastindex"), "0");
}

// The server the attempts started at, deleted between two attempts: the round still ends
// once every server left was tried, with the last try on the cached information.
TEST_F(ServerListTest, DeletingTheFirstServerTriedStillEndsTheRound)
{
    uint16_t uClosed = CTestServer::GetClosedPort();
    for (int i = 0; i < 3; i++)
        WriteEntry(i, ("S" + std::to_string(i)).c_str(), "127.0.0.1", uClosed);
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", "lastindex", "2", kProgram));
    EXPECT_TRUE(WritePrivateProfileString("Server", "NOJH", "0", kProgram));
    // The user picks the server being left and deletes it before the next attempt.
    class CDeletingDialog : public CRecordingDialog {
    public:
        using CRecordingDialog::CRecordingDialog;
        void WndProc(TMessage& Message) override
        {
            if (Message.Msg == UM_LOGIN_NEXT_SERVER && !m_bDeleted) {
                // Set before N3Click, so that another next-server message arriving while the
                // deletion runs cannot delete a second entry.
                m_bDeleted = true;
                ListBox1->SetItemIndex(2);
                N3Click();
            }
            // Ever more attempts: the round would never end.
            if (Message.Msg == UM_LOGIN_NEXT_SERVER && m_aAttempts.size() > 8)
                return;
            CRecordingDialog::WndProc(Message);
        }
        bool m_bDeleted = false;
    };
    // IDYES confirms the deletion; the closing error box gets the same answer.
    CMsgBoxRecorder boxes(IDYES);
    CDeletingDialog dialog(&Frame(), false);
    dialog.Button1Click(true);
    // The first box is the delete question, so only a second one marks the end of the round. The
    // attempt count is the other way out, for a round that keeps going.
    PumpMessagesUntil([&] { return boxes.m_aCalls.size() > 1 || dialog.m_aAttempts.size() > 8; }, 20000);
    ASSERT_EQ(dialog.m_nServers, 2);
    // Deleting the last entry, index 2, selects index 0. The next attempt therefore goes to 1, and
    // the one after wraps to 0 in the list of two.
    EXPECT_EQ(dialog.m_aAttempts, (std::vector<int> {2, 1, 0}));
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "删除选中的服务器？  ");
    EXPECT_EQ(boxes.m_aCalls[1].sText, "无法连接服务器，请检查网络。  ");
    EXPECT_TRUE(dialog.Button1->Enabled());
}

TEST_F(ServerListTest, AddModifyDelete)
{
    WriteEntry(0, "First", "10.0.0.1", 13130, "gw.example", 8000, "acct.example");
    WriteEntry(1, "Second", "10.0.0.2", 13131);
    WriteEntry(2, "Third", "10.0.0.3", 13132);
    CMsgBoxRecorder boxes(IDYES);
    TClientRight dialog(&Frame(), false);
    // Builds an editor hook that fills in the form and presses its OK button. Values are captured
    // by copy because the hook runs after this call has returned. A null szPort leaves the port
    // field as the form set it.
    auto editor = [](const char* szName, const char* szAddress, const char* szPort, bool bNetcom, int iResult) {
        return [=](TForm_AddSrv& e) {
            e.Edit_Co->SetText(szName);
            e.Edit_IP->SetText(szAddress);
            if (szPort)
                e.Edit1->SetText(szPort);
            if (bNetcom)
                e.RadioButton2->SetChecked(true);
            // If Button1Click refuses the input, the hook reports mrCancel, as if the user had
            // then given up. With mrCancel requested, the button is never pressed.
            return iResult == mrOk && !e.Button1Click() ? int(mrCancel) : iResult;
        };
    };

    // Add with no selection: at the top, carrying the gateway and account server of the entry it displaced.
    dialog.ListBox1->SetItemIndex(-1);
    g_fnRunServerEditor = editor("New", "10.0.0.9", "2000", true, mrOk);
    dialog.N2Click();
    ASSERT_EQ(dialog.m_nServers, 4);
    EXPECT_STREQ(dialog.m_aServers[0].szCompany, "New");
    EXPECT_EQ(dialog.m_aServers[0].iPort, 2000);
    EXPECT_EQ(dialog.m_aServers[0].iNetwork, 2);
    EXPECT_STREQ(dialog.m_aServers[0].szGC, "gw.example");
    EXPECT_STREQ(dialog.m_aServers[0].szLogin, "acct.example");
    EXPECT_STREQ(dialog.m_aServers[1].szCompany, "First");
    EXPECT_EQ(dialog.ListBox1->Items()->Get(0), "New");
    EXPECT_EQ(dialog.ListBox1->ItemIndex(), 0);

    // A port outside 1..65535, an empty name: refused with a message, nothing changes.
    size_t nBoxes = boxes.m_aCalls.size();
    g_fnRunServerEditor = editor("Bad", "10.0.0.8", "70000", false, mrOk);
    dialog.N2Click();
    g_fnRunServerEditor = editor("", "10.0.0.8", "80", false, mrOk);
    dialog.N2Click();
    EXPECT_EQ(dialog.m_nServers, 4);
    // One box for each refusal. The count starts from nBoxes so that earlier boxes do not matter.
    ASSERT_EQ(boxes.m_aCalls.size(), nBoxes + 2);
    EXPECT_EQ(boxes.m_aCalls[nBoxes + 1].sText, "服务器名称不能为空。  ");

    // Modify the selected entry; its gateway stays.
    dialog.ListBox1->SetItemIndex(1);
    g_fnRunServerEditor = editor("Renamed", "10.0.0.7", "3000", false, mrOk);
    dialog.XPButton1Click();
    EXPECT_STREQ(dialog.m_aServers[1].szCompany, "Renamed");
    EXPECT_EQ(dialog.m_aServers[1].iPort, 3000);
    EXPECT_EQ(dialog.m_aServers[1].iNetwork, 1);
    EXPECT_STREQ(dialog.m_aServers[1].szGC, "gw.example");
    EXPECT_EQ(dialog.ListBox1->Items()->Get(1), "Renamed");
    // Cancel changes nothing.
    g_fnRunServerEditor = editor("Other", "1.1.1.1", "1", false, mrCancel);
    dialog.XPButton1Click();
    EXPECT_STREQ(dialog.m_aServers[1].szCompany, "Renamed");

    // Delete the last of four: the first is selected.
    dialog.ListBox1->SetItemIndex(3);
    dialog.N3Click();
    EXPECT_EQ(dialog.m_nServers, 3);
    EXPECT_EQ(dialog.ListBox1->ItemIndex(), 0);
    EXPECT_EQ(boxes.m_aCalls.back().sText, "删除选中的服务器？  ");
    // Three more deletions without selecting anything in between: this works only if a deletion
    // leaves an entry selected while the list still has one. The empty list then has index -1.
    dialog.N3Click();
    dialog.N3Click();
    dialog.N3Click();
    EXPECT_EQ(dialog.m_nServers, 0);
    EXPECT_EQ(dialog.ListBox1->ItemIndex(), -1);
}

// With NOJH at 1 the editor hides the port and network type, so the new entry must get defaults:
// port 13130 and network 1. Adding to an empty list is covered too.
TEST_F(ServerListTest, WithoutBalancerTheEditorHasNoTypeOrPort)
{
    EXPECT_TRUE(WritePrivateProfileString("Server", "NOJH", "1", ".\\server.ini"));
    TClientRight dialog(&Frame(), false);
    g_fnRunServerEditor = [](TForm_AddSrv& e) {
        EXPECT_FALSE(e.Edit1->Visible());
        EXPECT_FALSE(e.RadioButton2->Visible());
        e.Edit_Co->SetText("Direct");
        e.Edit_IP->SetText("10.0.0.5");
        return e.Button1Click() ? int(mrOk) : int(mrCancel);
    };
    dialog.N2Click();
    ASSERT_EQ(dialog.m_nServers, 1);
    EXPECT_EQ(dialog.m_aServers[0].iPort, 13130);
    EXPECT_EQ(dialog.m_aServers[0].iNetwork, 1);
}

// Needs no fixture, as parsing touches neither files nor windows. A result of 0 means refused,
// which is unambiguous because 0 is not an accepted port. The table has both limits, 1 and 65535,
// and their outer neighbours 0 and 65536.
TEST(ServerPortTest, OnlyNumbersFromOneTo65535)
{
    struct CASE {
        const char* sz;
        int iPort;
    } aCases[] = {{"13130", 13130}, {"1", 1}, {"65535", 65535}, {"0", 0}, {"65536", 0}, {"", 0}, {"12a", 0}, {"-5", 0}, {"123456", 0}};
    for (const CASE& c : aCases)
        EXPECT_EQ(ParseServerPort(c.sz), c.iPort) << c.sz;
}

TEST_F(ServerListTest, EnterInTheAccountFieldsMovesOn)
{
    WriteEntry(0, "A", "127.0.0.1", 13130);
    TClientRight dialog(&Frame(), false);
    dialog.Show();
    dialog.Edit1->SetFocus();
    // Lets the focus change take effect before it is checked; the key press below needs the same.
    ProcessMessages();
    ASSERT_TRUE(dialog.Edit1->Focused());
    PressKey(dialog.Edit1, Qt::Key_Return);
    ProcessMessages();
    EXPECT_TRUE(dialog.Edit2->Focused());
    // Not a connect: nothing was tried, no box.
    EXPECT_TRUE(dialog.Button1->Enabled());
    EXPECT_EQ(dialog.ModalResult(), 0);
    dialog.Hide();
}

// Only the web address may reach the launcher; the file address must be dropped. The launcher is
// swapped for one that records, and it holds aOpened by reference, so the old one has to be put
// back before the test returns.
TEST_F(ServerListTest, UserWebOpensOnlyWebAddresses)
{
    std::vector<std::string> aOpened;
    UrlLauncher fnOld = SetUrlLauncher([&](const std::string& sUrl) {
        aOpened.push_back(sUrl);
        return true;
    });
    CMsgBoxRecorder boxes(IDOK);
    EXPECT_TRUE(WritePrivateProfileString("UserInfo", "UserWeb", "file:///etc/passwd", "..\\cfg\\usersetting.ini"));
    // Queued before FormCreate because that call runs the login dialog and does not return until
    // it closes. The click then fires from inside the dialog's own message loop.
    Soon([] { g_pClientRight->Button3->Click(); });
    Frame().FormCreate(nullptr);
    EXPECT_TRUE(aOpened.empty());
    // Closes and destroys the main window, so that Frame() below builds a new one and the start-up
    // runs afresh with the changed setting.
    CloseFrame();
    EXPECT_TRUE(WritePrivateProfileString("UserInfo", "UserWeb", "https://example.com/start", "..\\cfg\\usersetting.ini"));
    Soon([] { g_pClientRight->Button3->Click(); });
    Frame().FormCreate(nullptr);
    EXPECT_EQ(aOpened, (std::vector<std::string> {"https://example.com/start"}));
    SetUrlLauncher(fnOld);
}
