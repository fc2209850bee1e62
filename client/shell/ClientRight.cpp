/*
 * Takes a login from saved settings to a built data layer. FormCreate moves older keys into the
 * user's settings file and fills the controls; edits to the server list then stay in m_aServers
 * until Button1Click writes them out. ConnectQuoteClient works from those files, so saving comes
 * first, and its result picks the next step: start the worker, post a message that leads to
 * NextServer, or leave. The worker ends by posting WM_CLOSE, which leads to FormClose, where it is
 * joined before StartDataLayer runs. Rows of ListBox1 and entries of m_aServers share their
 * indexes and must change together.
 */
#include "client/shell/ClientRight.h"

#include "client/shell/DialogBuild.h"
#include "client/shell/MFrame.h"
#include "dio/DataIO.h"
#include "dio/FileKeep.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>

std::function<int(TForm_AddSrv&)> g_fnRunServerEditor;
TClientRight* g_pClientRight = nullptr;

namespace {

// Pixels Button4Click adds to or takes from the client height. 266 + 160 = 426, which just covers
// the settings controls, the lowest of which ends at 272 + 150 = 422.
const int SETTINGS_AREA = 160;

// The name is joined without a separator, so g_szUserPath has to end with one.
std::string UserSettingIni()
{
    return std::string(g_szUserPath) + "SETTING.INI";
}

// Cuts the text to nSize - 1 bytes and still ends it with a null, so a long entry cannot run past
// a fixed field.
void CopyText(char* pDest, size_t nSize, const std::string& s)
{
    std::snprintf(pDest, nSize, "%s", s.c_str());
}

void Box(HWND hOwner, const char* szText, const char* szCaption, UINT uIcon)
{
    MessageBox(hOwner, GBK(szText), GBK(szCaption), MB_OK | uIcon | MB_TOPMOST);
}

// The value of a key, or false when the file lacks the key.
bool ReadKey(const char* szSection, const char* szKey, const std::string& sFile, std::string* pValue)
{
    // A value no real key is expected to hold, passed as the default: getting it back means the
    // key is missing, while a key that is present but empty gives "". MigrateSection treats the
    // two cases differently. On a missing key *pValue is left untouched.
    static const char szAbsent[] = "\x01";
    char szValue[256] = {};
    GetPrivateProfileString(szSection, szKey, szAbsent, szValue, sizeof szValue, sFile.c_str());
    if (std::strcmp(szValue, szAbsent) == 0)
        return false;
    *pValue = szValue;
    return true;
}

// Moves one section's keys from the installation copy to the user's copy once: when the
// user copy's Version is 0 or below the installation's. The user copy keeps the
// installation's Version (at least 1), so the move is not repeated at every opening.
void MigrateSection(const char* szSection, const char* const* aszKeys, const char* const* aszDefaults, int nKeys)
{
    std::string sUser = UserServerIni();
    std::string sProgram = ProgramServerIni();
    unsigned uUser = unsigned(GetPrivateProfileInt(szSection, "Version", 0, sUser.c_str()));
    unsigned uProgram = unsigned(GetPrivateProfileInt(szSection, "Version", 0, sProgram.c_str()));
    // User 1 against installation 0 or 1 returns here; user 1 against installation 2 moves the
    // keys again, as does a user copy without a Version.
    if (uUser != 0 && uUser >= uProgram)
        return;
    // Passwords are among the keys, so none is copied before the guard has succeeded. Returning
    // here writes no mark, and the next opening tries again.
    if (!GuardUserServerIni())
        return;
    // A move may have stopped anywhere before its mark and runs again: a key the
    // installation copy holds empty (blanked by that move, or never set) leaves the user's
    // value as it is, so no value of either copy is lost. The installation copy is blanked
    // only once the user's copy holds every key.
    {
        CProfileBatch batch(sUser.c_str());
        bool bCopied = true;
        // Three cases for each key: a filled installation value replaces the user's; otherwise a
        // key the user already has is kept; otherwise the key is created, empty if the
        // installation lists it empty, else with its default. SavePass missing from both files
        // becomes "1".
        for (int i = 0; i < nKeys; i++) {
            std::string sValue, sKept;
            const bool bListed = ReadKey(szSection, aszKeys[i], sProgram, &sValue);
            // The write stands to the left of && so that it runs even after an earlier one failed;
            // the other way round, one failure would skip all the later keys.
            if (bListed && !sValue.empty())
                bCopied = WritePrivateProfileString(szSection, aszKeys[i], sValue.c_str(), sUser.c_str()) && bCopied;
            else if (!ReadKey(szSection, aszKeys[i], sUser, &sKept))
                bCopied = WritePrivateProfileString(szSection, aszKeys[i], bListed ? "" : aszDefaults[i], sUser.c_str())
                    && bCopied;
        }
        // Leaving here keeps the installation's values unblanked and the mark unwritten, so the
        // source of a failed copy is still there for the next run.
        if (!batch.Commit() || !bCopied)
            return;
    }
    {
        CProfileBatch batch(sProgram.c_str());
        for (int i = 0; i < nKeys; i++)
            (void)WritePrivateProfileString(szSection, aszKeys[i], "", sProgram.c_str()); // the commit tells
        // An installation copy that cannot be written keeps its values; the mark is written
        // all the same, or every start would copy them over what the user saved since.
        (void)batch.Commit();
    }
    // Without the mark the move runs again at the next opening, which loses nothing (above).
    (void)WritePrivateProfileString(szSection, "Version", std::to_string(uProgram ? uProgram : 1).c_str(),
                                    sUser.c_str());
}

// Once for each file and reason in a run: the passwords typed are not saved, and why.
void TellPasswordsNotSaved(HWND hOwner, OWNER_ONLY_RESULT why)
{
    static std::string s_sTold;
    const std::string sFile = ShownPath(UserServerIni().c_str());
    // The reason's number goes in front of the path, so the same file is reported again when the
    // reason changes.
    const std::string sKey = std::to_string(int(why)) + sFile;
    if (sKey == s_sTold)
        return;
    s_sTold = sKey;
    const char* szWhy = why == OWNER_ONLY_FOREIGN ? "该文件属于另一个帐户" : "该文件所在的文件系统不支持文件权限";
    // Only the literals are converted; the path is joined as it stands and so must already be in
    // GBK.
    const std::string sText = Utf8ToGbk("密码没有保存到以下文件：\n\n    ") + sFile +
        Utf8ToGbk(std::string("\n\n无法将它设为只有本人可以读写：") + szWhy +
                  "。\n本次运行中密码只保留在内存里，下次登录时需要重新输入。  ");
    MessageBox(hOwner, sText.c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

} // namespace

// Builds the controls first, then connects the handlers, and runs the creation step last. Button1
// gets no modal result, unlike the offline and exit buttons, because the outcome of the connection
// decides how the dialog ends.
TClientRight::TClientRight(TMFrame* pFrame, bool bReconnect)
    : TForm(pFrame)
    , m_bReconnect(bReconnect)
    , m_pFrame(pFrame)
{
    g_pClientRight = this;
    SetCaption(GBK("连接至服务器"));
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-12);
    SetClientWidth(417);
    SetClientHeight(266);

    Image2 = Place<TImage>(this, 0, 0, 417, 80);
    Image2->SetStretch(true);
    Place<TLabel>(this, 170, 94, 60, 16, "用户名:");
    Edit1 = Place<TXPEdit>(this, 226, 90, 150, 21);
    // 15 characters fit the 32 bytes of m_szUserName even at two bytes each: 30 and the null.
    Edit1->SetMaxLength(15);
    Place<TLabel>(this, 170, 122, 60, 16, "密   码:");
    Edit2 = Place<TXPEdit>(this, 226, 118, 150, 21);
    Edit2->SetMaxLength(11);
    Edit2->SetPasswordChar('*');
    ListBox1 = Place<TXPListBox>(this, 12, 88, 146, 112);
    CheckBox1 = Place<TXPCheckBox>(this, 226, 148, 180, 17, "保存用户名及密码");
    CheckBox4 = Place<TXPCheckBox>(this, 226, 170, 180, 17, "更新系统数据");
    Label6 = Place<TLabel>(this, 12, 206, 393, 16);
    Panel2 = Place<TPanel>(this, 12, 224, 398, 9);
    Panel2->SetBevelOuter(bvLowered);
    Panel2->SetVisible(false);
    // The bar is as wide as the panel that clips it. Progress moves it rather than resizing it:
    // Left at -398 shows nothing, Left at 0 fills the panel.
    Image1 = Place<TPanel>(Panel2, 0, 1, 398, 7);
    Image1->SetBevelOuter(bvNone);
    Image1->SetColor(TColor(0xC08040));
    Button1 = Place<TXPButton>(this, 12, 238, 90, 23, "联      机");
    Button1->SetDefault(true);
    Button3 = Place<TXPButton>(this, 112, 238, 90, 23, "脱机浏览");
    Button3->SetModalResult(LOGIN_RESULT_OFFLINE);
    Button2 = Place<TXPButton>(this, 212, 238, 90, 23, "退      出");
    Button2->SetCancel(true);
    Button2->SetModalResult(LOGIN_RESULT_EXIT);
    Button4 = Place<TXPButton>(this, 316, 238, 90, 23, "配置>>");

    // The settings area, below the normal height.
    GroupBox2 = Place<TGroupBox>(this, 12, 272, 120, 150, "配置服务器");
    Button5 = Place<TXPButton>(GroupBox2, 16, 24, 88, 23, "添加");
    XPButton1 = Place<TXPButton>(GroupBox2, 16, 60, 88, 23, "修改");
    Button7 = Place<TXPButton>(GroupBox2, 16, 96, 88, 23, "删除");
    CheckBox3 = Place<TXPCheckBox>(this, 144, 272, 130, 17, "使用代理服务器");
    XPCheckBox1 = Place<TXPCheckBox>(this, 280, 272, 130, 17, "使用绿色通道");
    XPCheckBox1->SetVisible(false);
    GroupBox1 = Place<TGroupBox>(this, 144, 292, 262, 40);
    XPRadioButton2 = Place<TXPRadioButton>(GroupBox1, 10, 14, 70, 17, "HTTP");
    XPRadioButton3 = Place<TXPRadioButton>(GroupBox1, 90, 14, 80, 17, "SOCKS 5");
    XPRadioButton4 = Place<TXPRadioButton>(GroupBox1, 176, 14, 80, 17, "SOCKS 4");
    Place<TLabel>(this, 144, 342, 36, 16, "地址:");
    Edit_proxy_add = Place<TXPEdit>(this, 180, 338, 120, 21);
    Edit_proxy_add->SetMaxLength(15);
    Place<TLabel>(this, 306, 342, 36, 16, "端口:");
    Edit_proxy_port = Place<TXPEdit>(this, 342, 338, 64, 21);
    Edit_proxy_port->SetMaxLength(5);
    Edit_proxy_port->SetText("1080");
    CheckBox2 = Place<TXPCheckBox>(this, 144, 366, 200, 17, "代理需要身份验证");
    Edit_Proxy_user = Place<TXPEdit>(this, 144, 390, 128, 21);
    Edit_Proxy_user->SetMaxLength(32);
    Edit_Proxy_Pass = Place<TXPEdit>(this, 278, 390, 128, 21);
    Edit_Proxy_Pass->SetMaxLength(32);
    Edit_Proxy_Pass->SetPasswordChar('*');

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(100);
    Timer1->OnTimer = [this](TObject*) { Timer1Timer(); };

    Button1->OnClick = [this](TObject*) { Button1Click(true); };
    Button4->OnClick = [this](TObject*) { Button4Click(); };
    ListBox1->OnClick = [this](TObject*) { ListBox1Click(); };
    CheckBox1->OnClick = [this](TObject*) { m_bSavePass = CheckBox1->Checked(); };
    CheckBox2->OnClick = [this](TObject*) { CheckBox2Click(); };
    CheckBox3->OnClick = [this](TObject*) { CheckBox3Click(); };
    // Written at each click, while the account, proxy and server settings wait for the connect
    // button.
    CheckBox4->OnClick = [this](TObject*) {
        const std::string sFile = UserSettingIni();
        if (!WritePrivateProfileString("Parameter", "DownEach", CheckBox4->Checked() ? "1" : "0", sFile.c_str()))
            TellSaveFailed(Handle(), "设置", sFile.c_str());
    };
    for (TXPRadioButton* p : {XPRadioButton2, XPRadioButton3, XPRadioButton4})
        p->OnClick = [this](TObject*) { RadioRule(); };
    auto hint = [this](TObject*) {
        SetStatus("请输入行情用户名及密码（不是交易客户号和交易密码）", clBlue);
    };
    Edit1->OnEnter = hint;
    Edit2->OnEnter = hint;
    // Enter in the account fields goes on to the next field, not to the connect button.
    auto enter = [this](TObject* Sender, WORD& Key, TShiftState) {
        if (Key == VK_RETURN) {
            SelectNext(static_cast<TWinControl*>(Sender), true, true);
            Key = 0;
        }
    };
    Edit1->OnKeyDown = enter;
    Edit2->OnKeyDown = enter;
    Edit1->OnExit = [this](TObject*) { SetStatus(""); };
    Edit2->OnExit = [this](TObject*) { SetStatus(""); };
    Button5->OnClick = [this](TObject*) { N2Click(); };
    XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
    Button7->OnClick = [this](TObject*) { N3Click(); };
    OnClose = [this](TObject*, TCloseAction&) { FormClose(); };
    OnCreate = [this](TObject*) { FormCreate(); };
    // Has to stay last: FormCreate fills and reads controls made above, down to the radio buttons
    // and the proxy fields.
    DoCreate();
}

// The worker uses this object, and destroying a std::thread that is still joinable ends the
// program, so the join must happen before the members go. The global pointer is cleared only if a
// later dialog has not replaced it.
TClientRight::~TClientRight()
{
    if (g_pClientRight == this)
        g_pClientRight = nullptr;
    // Normally joined by the close; a dialog freed without closing still waits.
    JoinWorker();
}

// The order matters: the keys are moved before they are read, the server list is loaded before a
// row is selected, and the proxy type is set only after CheckBox3Click has put in its default.
void TClientRight::FormCreate()
{
    if (!FileExists(".\\logo.bmp") || !Image2->Picture()->LoadFromFile(".\\logo.bmp"))
        DrawBanner();
    m_nServers = 0;
    std::memset(m_aServers, 0, sizeof m_aServers);
    m_szUserName[0] = m_szPassword[0] = 0;

    // A missing key counts as 1 and ticks the box; a stored value other than 1 leaves it clear.
    CheckBox4->SetChecked(GetPrivateProfileInt("Parameter", "DownEach", 1, UserSettingIni().c_str()) == 1);

    // Keys and defaults are paired by position, so SavePass gets "1", and the count passed on must
    // match the length of both arrays. The same holds for the proxy arrays below.
    static const char* const aszServerKeys[] = {"UserName", "Password", "SavePass"};
    static const char* const aszServerDefaults[] = {"", "", "1"};
    MigrateSection("Server", aszServerKeys, aszServerDefaults, 3);
    static const char* const aszProxyKeys[] = {"UseProxy", "Address", "Port", "CertUser", "UserName", "Password", "GreenWay"};
    static const char* const aszProxyDefaults[] = {"0", "", "0", "0", "", "0", "0"};
    MigrateSection("ProxyServer", aszProxyKeys, aszProxyDefaults, 7);

    std::string sUser = UserServerIni();
    GetPrivateProfileString("Server", "UserName", "", m_szUserName, 32, sUser.c_str());
    // The saved password, or the one typed earlier in this run and held only in memory: the
    // edit shows it only while the box is ticked.
    ACCOUNT account;
    ReadAccount(&account);
    CopyText(m_szPassword, sizeof m_szPassword, account.szPassword);
    m_bSavePass = GetPrivateProfileInt("Server", "SavePass", 1, sUser.c_str()) != 0;

    int iLast = 0;
    m_nServers = ReadServerList(m_aServers, &iLast);
    for (int i = 0; i < m_nServers; i++)
        ListBox1->Items()->Add(m_aServers[i].szCompany);

    CheckBox3->SetChecked(false);
    PROXYSETTINGS proxy;
    ReadProxySettings(&proxy, true);
    Edit_proxy_add->SetText(proxy.szAddress);
    Edit_Proxy_user->SetText(proxy.szUser);
    Edit_Proxy_Pass->SetText(proxy.szPassword);
    Edit_proxy_port->SetText(std::to_string(proxy.iPort));
    CheckBox2->SetChecked(proxy.bCertUser != 0);
    // All closed at first; CheckBox3Click below opens again what the loaded settings allow.
    for (TControl* p : std::initializer_list<TControl*> {CheckBox2, Edit_proxy_add, Edit_proxy_port, Edit_Proxy_user,
                                                         Edit_Proxy_Pass, GroupBox1})
        p->SetEnabled(false);

    // The unsigned comparison also catches a negative index, since -1 becomes a very large number.
    // With an empty list every index turns into 0, which SelectServer then refuses.
    if (unsigned(iLast) >= unsigned(m_nServers))
        iLast = 0;
    SelectServer(iLast);
    // Depends on SelectServer having run: its ListBox1Click sets the tick of XPCheckBox1 tested
    // here. The settings area opens by itself when one of its options is in use.
    if (proxy.iUseProxy != 0 || XPCheckBox1->Checked())
        Button4Click();
    if (proxy.iUseProxy != 0)
        CheckBox3->SetChecked(true);
    // Ticks HTTP if proxy use is on and no type is chosen yet; the stored type then takes its
    // place: 1 is SOCKS 5, 2 is SOCKS 4, other nonzero values are HTTP.
    CheckBox3Click();
    if (proxy.iUseProxy == 1)
        XPRadioButton3->SetChecked(true);
    else if (proxy.iUseProxy == 2)
        XPRadioButton4->SetChecked(true);
    else if (proxy.iUseProxy != 0)
        XPRadioButton2->SetChecked(true);
    // Needed again because the type was set after CheckBox3Click: a stored SOCKS 4 has to close
    // the authentication fields.
    RadioRule();
}

// Without a logo of the installation: a plain band with the program's name.
void TClientRight::DrawBanner()
{
    TPicture* pPicture = Image2->Picture();
    pPicture->Assign(QImage(Image2->Width(), Image2->Height(), QImage::Format_RGB32));
    TCanvas* pCanvas = pPicture->Canvas();
    for (int y = 0; y < Image2->Height(); y++) {
        // Runs from 0 at the top to 79 * 96 / 80 = 94 on the last row of an 80-pixel band, so blue
        // goes from 140 to 234 and no colour part passes 255.
        int i = y * 96 / Image2->Height();
        pCanvas->Brush()->Color = TColor(RGB(40 + i / 2, 70 + i / 2, 140 + i));
        pCanvas->FillRect(RECT {0, y, Image2->Width(), y + 1});
    }
    // A clear brush lets the text lie on the gradient without a filled box behind it.
    pCanvas->Brush()->Style = bsClear;
    pCanvas->Font()->SetName("Tahoma");
    pCanvas->Font()->SetHeight(-30);
    pCanvas->Font()->SetStyle(fsBold);
    pCanvas->Font()->SetColor(clWhite);
    pCanvas->TextOut(20, 14, "Telvaro");
    pCanvas->Font()->SetHeight(-13);
    pCanvas->Font()->SetStyle(0);
    pCanvas->TextOut(22, 52, GBK("金融投资分析系统"));
}

// Selects a row and fills the account fields. An index outside the list changes nothing. The name
// and password are shown only when saving is on; otherwise both fields start empty although the
// values are loaded.
void TClientRight::SelectServer(int iIndex)
{
    if (iIndex < 0 || iIndex >= m_nServers || iIndex >= SERVER_LIST_MAX)
        return;
    ListBox1->SetItemIndex(iIndex);
    ListBox1Click();
    CheckBox1->SetChecked(m_bSavePass);
    Edit1->SetText(CheckBox1->Checked() ? m_szUserName : "");
    Edit2->SetText(CheckBox1->Checked() ? m_szPassword : "");
}

void TClientRight::ListBox1Click()
{
    int i = ListBox1->ItemIndex();
    if (i < 0 || i >= m_nServers || !m_aServers[i].szGC[0] || m_aServers[i].iGCPort == 0) {
        // Unticked as well as hidden, because Button1Click saves the tick without looking at
        // whether the box is visible.
        XPCheckBox1->SetVisible(false);
        XPCheckBox1->SetChecked(false);
        return;
    }
    XPCheckBox1->SetVisible(true);
    XPCheckBox1->SetChecked(GetPrivateProfileInt("ProxyServer", "GreenWay", 0, UserServerIni().c_str()) != 0);
}

void TClientRight::CheckBox3Click()
{
    bool bOn = CheckBox3->Checked();
    for (TControl* p : std::initializer_list<TControl*> {GroupBox1, CheckBox2, Edit_proxy_add, Edit_proxy_port,
                                                         XPRadioButton2, XPRadioButton3, XPRadioButton4})
        p->SetEnabled(bOn);
    Edit_Proxy_user->SetEnabled(bOn && CheckBox2->Checked());
    Edit_Proxy_Pass->SetEnabled(bOn && CheckBox2->Checked());
    // Makes sure a type is chosen whenever the proxy is on, since Button1Click would save no
    // choice as 3, the number for HTTP.
    if (bOn && !XPRadioButton2->Checked() && !XPRadioButton3->Checked() && !XPRadioButton4->Checked())
        XPRadioButton2->SetChecked(true);
    // Comes last because the loop above enables CheckBox2 for each type, and RadioRule has to
    // close it again for SOCKS 4.
    RadioRule();
}

// Keeps the authentication fields in step with the proxy type. SOCKS 4 has no password
// authentication, so choosing it clears the tick, disables the box and closes both edits; going
// back to another type enables the box but does not restore the tick.
void TClientRight::RadioRule()
{
    if (XPRadioButton4->Checked())
        CheckBox2->SetChecked(false);
    bool bAuth = CheckBox3->Checked() && !XPRadioButton4->Checked();
    CheckBox2->SetEnabled(bAuth);
    Edit_Proxy_user->SetEnabled(bAuth && CheckBox2->Checked());
    Edit_Proxy_Pass->SetEnabled(bAuth && CheckBox2->Checked());
}

void TClientRight::CheckBox2Click()
{
    // The tick alone is not enough: a loaded one can stand while proxy use is off and the box is
    // disabled, and the edits must then stay closed.
    Edit_Proxy_user->SetEnabled(CheckBox2->Checked() && CheckBox2->Enabled());
    Edit_Proxy_Pass->SetEnabled(CheckBox2->Checked() && CheckBox2->Enabled());
}

// The caption is the only record of whether the area is open. Its text here must match the
// constructor's exactly, or the first click would shrink the dialog instead of growing it.
void TClientRight::Button4Click()
{
    if (Button4->Caption() == GBK("配置>>")) {
        Button4->SetCaption(GBK("配置<<"));
        SetClientHeight(ClientHeight() + SETTINGS_AREA);
    } else {
        Button4->SetCaption(GBK("配置>>"));
        SetClientHeight(ClientHeight() - SETTINGS_AREA);
    }
}

void TClientRight::SetStatus(const char* szUtf8, TColor crText)
{
    Label6->Font()->SetColor(crText);
    Label6->SetCaption(Utf8ToGbk(szUtf8));
    // Painted at once, because the connection blocks the GUI thread and a normal paint message
    // would wait until it is over.
    Label6->Repaint();
}

// Puts the bar fully to the left, out of sight, and starts the timer. The bar stands still until
// SetProgress sets m_bProgressRunning and a target.
void TClientRight::StartProgress()
{
    m_bProgressRunning = false;
    m_nProgressEnd = m_nProgressTarget = 0;
    Timer1->SetEnabled(true);
    Image1->SetBounds(-Panel2->Width(), Image1->Top(), Panel2->Width(), Image1->Height());
    Panel2->SetVisible(true);
    SetStatus("");
}

// Also the way back from a failed attempt: it enables again the buttons Button1Click disabled.
// Error paths there must call it, or the dialog is left without a connect button. In a reconnect
// the offline button stays disabled.
void TClientRight::StopProgress()
{
    m_bProgressRunning = false;
    m_nProgressEnd = m_nProgressTarget = 0;
    Timer1->SetEnabled(false);
    Panel2->SetVisible(false);
    Button1->SetEnabled(true);
    Button3->SetEnabled(!m_bReconnect);
    Button4->SetEnabled(true);
}

// Sets the bar's right edge to the end of the previous step and aims at three quarters of the new
// one, so it does not show a step as finished before the next report. With a width of 398 and 4
// markets, index 1 gives end 99 and target 74; index 2 then starts at 99, with end 199 and target
// 99 + 75 = 174.
void TClientRight::SetProgress(int nCount, int iIndex)
{
    m_bProgressRunning = true;
    int w = Image1->Width();
    Image1->SetLeft(m_nProgressEnd - w);
    int iOld = m_nProgressEnd;
    // No markets: the bar stays where it is.
    if (nCount > 0)
        m_nProgressEnd = iIndex * w / nCount;
    m_nProgressTarget = iOld + (m_nProgressEnd - iOld) * 3 / 4;
}

// Moves one pixel for each 100 ms tick until the right edge reaches the target, then waits for the
// next SetProgress.
void TClientRight::Timer1Timer()
{
    if (m_bProgressRunning && Image1->Left() + Image1->Width() < m_nProgressTarget)
        Image1->SetLeft(Image1->Left() + 1);
}

// Turns the progress messages of the connection and the worker into status text and bar movement.
// Most cases then go on to TForm::WndProc; the next-server message and a WM_CLOSE during the wait
// end here.
void TClientRight::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case UM_LOGIN_ERROR:
        SetStatus("提示: 出错");
        StopProgress();
        BringToFront();
        break;
    case UM_LOGIN_SYNC_MARKET: {
        // LParam carries the market's index and WParam the number of markets. An index outside the
        // table still moves the bar but shows no name.
        int iMarket = int(Message.LParam);
        std::string s = "提示: 同步 ";
        if (iMarket >= 0 && iMarket < MAX_MARKETS) {
            // One byte longer than the field and zeroed, so a name that fills the whole field
            // still ends with a null.
            char szName[sizeof g_aMarketInfo[0].m_szName + 1] = {};
            std::memcpy(szName, g_aMarketInfo[iMarket].m_szName, sizeof g_aMarketInfo[0].m_szName);
            s += GbkToUtf8(szName);
        }
        SetStatus((s + " 信息").c_str());
        SetProgress(int(Message.WParam), iMarket);
        break;
    }
    case UM_LOGIN_DONE:
        // The tables are built; a choice the user made meanwhile (exit) stands.
        if (ModalResult() == mrNone)
            SetModalResult(LOGIN_RESULT_CONNECTED);
        break;
    case UM_LOGIN_SEARCH:
        StartProgress();
        SetStatus("提示: 搜索服务器");
        // One step of one: the end is 398 and the target 298, so the bar creeps along during a
        // search that reports no steps of its own.
        SetProgress(1, 1);
        break;
    case UM_LOGIN_CONNECT:
        Image1->SetLeft(0);
        StartProgress();
        SetStatus("提示: 连接服务器");
        m_nProgressEnd = m_nProgressTarget = 0;
        SetProgress(1, 1);
        break;
    case UM_LOGIN_VERSION:
        // Left at 0 shows the bar full, and a target of 0 keeps the timer from moving it.
        Image1->SetLeft(0);
        m_nProgressEnd = m_nProgressTarget = 0;
        break;
    case UM_LOGIN_UPDATE_MARKETS:
        SetStatus("提示: 更新市场设置");
        break;
    case UM_LOGIN_NEXT_SERVER:
        NextServer();
        return;
    case WM_CLOSE:
        // The worker's close, handled while the dialog waits for it: the result stands.
        if (m_bClosing)
            return;
        break;
    default:
        break;
    }
    TForm::WndProc(Message);
}

// One attempt at the selected server: check the input, save everything, connect, then act on the
// result. The dialog's own checks come before the buttons are disabled, so those returns have
// nothing to restore.
void TClientRight::Button1Click(bool bSender)
{
    int iSel = ListBox1->ItemIndex();
    if (iSel < 0 || iSel > SERVER_LIST_MAX - 1 || iSel >= m_nServers) {
        Box(Handle(), "请先添加并选择服务器。  ", "提示", MB_ICONINFORMATION);
        return;
    }
    // Parsed in every case but required only when the proxy is on; 0 stands for text that is not a
    // valid port.
    const int iProxyPort = ParseServerPort(Edit_proxy_port->Text().c_str());
    if (CheckBox3->Checked() && iProxyPort == 0) {
        Box(Handle(), "代理服务器端口应为1到65535之间的数字。  ", "错误", MB_ICONERROR);
        if (Edit_proxy_port->CanFocus())
            Edit_proxy_port->SetFocus();
        return;
    }
    Button1->SetEnabled(false);
    Button3->SetEnabled(false);
    Button4->SetEnabled(false);
    // Marks where a round of attempts began. Attempts made by NextServer leave it alone, as it is
    // what ends the round.
    if (bSender)
        m_nFirstServer = iSel;

    // The settings as they stand. The connection reads them back from the files, so a write
    // that failed stops here.
    bool bSaved = WriteServerList(m_aServers, m_nServers, iSel);
    // The passwords go only into a file no one else can read; where its rights cannot be set
    // they serve this run from memory.
    OWNER_ONLY_RESULT why = OWNER_ONLY_KEPT;
    // Must come before the password writes below: bPrivate decides whether they go to the file or
    // stay in memory. A missing file counts as a failed save, while the other reasons still let
    // the connection go ahead.
    const bool bPrivate = GuardUserServerIni(&why);
    bSaved = why != OWNER_ONLY_MISSING && bSaved;
    std::string sUser = UserServerIni();
    // Writes first and combines afterwards, so a failed key does not stop the later ones and
    // bSaved still remembers the failure.
    auto write = [&](const char* szSection, const char* szKey, const char* szValue) {
        bSaved = WritePrivateProfileString(szSection, szKey, szValue, sUser.c_str()) && bSaved;
    };
    write("Server", "SavePass", m_bSavePass ? "1" : "0");
    CopyText(m_szUserName, sizeof m_szUserName, Edit1->Text());
    CopyText(m_szPassword, sizeof m_szPassword, Edit2->Text());
    // The session keeps the password in memory; the file only when the user asked for it.
    SetSessionAccount(m_szUserName, m_szPassword);
    write("Server", "UserName", m_szUserName);
    // An empty value is written rather than none, which clears a password saved earlier once the
    // user unticks the box or the file is no longer private.
    write("Server", "Password", m_bSavePass && bPrivate ? m_szPassword : "");
    // True only when a password was actually typed, so the notice below does not appear for an
    // empty field.
    bool bHeldBack = m_bSavePass && !bPrivate && m_szPassword[0];
    bSaved = WriteSelectedServer(m_aServers[iSel]) && bSaved;
    write("ProxyServer", "GreenWay", XPCheckBox1->Checked() ? "1" : "0");
    if (CheckBox3->Checked()) {
        PROXYSETTINGS proxy {};
        // The numbers FormCreate turns back into radio buttons: 1 is SOCKS 5, 2 is SOCKS 4, 3 is
        // HTTP. Change both places together.
        proxy.iUseProxy = XPRadioButton3->Checked() ? 1 : XPRadioButton4->Checked() ? 2 : 3;
        CopyText(proxy.szAddress, sizeof proxy.szAddress, Edit_proxy_add->Text().substr(0, 127));
        CopyText(proxy.szUser, sizeof proxy.szUser, Edit_Proxy_user->Text());
        CopyText(proxy.szPassword, sizeof proxy.szPassword, Edit_Proxy_Pass->Text());
        proxy.iPort = iProxyPort;
        proxy.bCertUser = CheckBox2->Checked();
        proxy.bGreenWay = XPCheckBox1->Checked();
        if (bPrivate) {
            SetSessionProxyPassword(nullptr);
        } else {
            // The connection reads the proxy settings back: the password from memory.
            SetSessionProxyPassword(proxy.szPassword);
            bHeldBack = bHeldBack || proxy.szPassword[0];
            // Emptied only after the session has been given the password, and before the write, so
            // the file gets an empty one.
            proxy.szPassword[0] = 0;
        }
        bSaved = WriteProxySettings(proxy) && bSaved;
    } else {
        SetSessionProxyPassword(nullptr);
        // Only the switch is turned off; the address, port and account stay in the file for the
        // next time the proxy is used.
        write("ProxyServer", "UseProxy", "0");
    }
    if (!bSaved) {
        // No progress has started yet; the call is here to enable the buttons again.
        StopProgress();
        Box(Handle(), "服务器设置保存失败，无法连接服务器。  ", "错误", MB_ICONERROR);
        return;
    }
    if (bHeldBack)
        TellPasswordsNotSaved(Handle(), why);

    StartProgress();
    // The results handled below: 0 is connected, 1 moves on to the next server, 2 asks for a retry
    // on the other network, and other values close the dialog as an exit.
    int r = ConnectQuoteClient(m_pFrame, Handle(), m_bReconnect, CheckBox4->Checked(), false);
    if (r == 2) {
        // The connection reads the other network back from the file: unwritten, a retry would
        // only repeat the first attempt.
        const std::string sProgram = ProgramServerIni();
        // Switches 1 to "2" and other values to "1" for this retry. Only the file changes; the
        // entry in m_aServers keeps its own network.
        if (WritePrivateProfileString("Server", "Network", m_aServers[iSel].iNetwork == 1 ? "2" : "1",
                                      sProgram.c_str())) {
            StartProgress();
            r = ConnectQuoteClient(m_pFrame, Handle(), m_bReconnect, CheckBox4->Checked(), false);
        } else {
            StopProgress();
            TellSaveFailed(Handle(), "服务器设置", sProgram.c_str());
        }
        // A second 2, or a switch that could not be saved, counts as a failure of this server.
        // This limits each server to two attempts and keeps the retry from looping.
        if (r == 2)
            r = 1;
    }
    if (r == 0) {
        StartWorker();
    } else if (r == 1) {
        Repaint();
        // Posted rather than called, so this attempt returns before the next begins; a long list
        // does not nest calls, and waiting messages get a turn.
        PostMessage(Handle(), UM_LOGIN_NEXT_SERVER, 0, 0);
    } else {
        SetModalResult(LOGIN_RESULT_EXIT);
    }
}

// Goes through the list in a circle until it is back at the start. With 3 servers and a start at
// 1, the attempts are 1, 2 and 0; the next index is 1 again, so the round is over and the last
// resort below follows.
void TClientRight::NextServer()
{
    int iNext = ListBox1->ItemIndex() + 1;
    if (iNext >= m_nServers)
        iNext = 0;
    if (iNext != m_nFirstServer) {
        ListBox1->SetItemIndex(iNext);
        ListBox1Click();
        Button1Click(false);
        return;
    }
    ListBox1->SetItemIndex(iNext);
    ListBox1Click();
    StartProgress();
    // A final attempt with the last argument true, made only while NOJH is 0 or absent; the order
    // of the && keeps the connection from being tried otherwise.
    if (GetPrivateProfileInt("Server", "NOJH", 0, ".\\server.ini") == 0
        && ConnectQuoteClient(m_pFrame, Handle(), m_bReconnect, CheckBox4->Checked(), true) == 0) {
        StartWorker();
        return;
    }
    StopProgress();
    Box(Handle(), "无法连接服务器，请检查网络。  ", "错误", MB_ICONERROR);
}

// The thread gets its own copies of the handle, the flag and the frame, and touches the dialog
// only through the atomic m_bBuilt. An earlier worker must have been joined first, since assigning
// to a joinable std::thread ends the program.
void TClientRight::StartWorker()
{
    m_bWorkerStarted = true;
    HWND hDlg = Handle();
    bool bReconnect = m_bReconnect;
    TMFrame* pFrame = m_pFrame;
    m_Worker = std::thread([this, hDlg, bReconnect, pFrame] {
        // Stored before WM_CLOSE is posted, so the result is in place when the close is handled.
        m_bBuilt = pFrame->BuildDataLayer(hDlg, bReconnect);
        PostMessage(hDlg, WM_CLOSE, 0, 0);
    });
}

void TClientRight::JoinWorker()
{
    // Until the thread has ended, handling what it sends; never a plain join.
    static const std::atomic<bool> bNever {false};
    // The loop ends only when the thread is no longer joinable, so the join itself takes place
    // inside WaitWhileDispatching. A plain join could hang for good if the worker were waiting for
    // this thread to answer a message.
    while (m_Worker.joinable())
        WaitWhileDispatching(bNever, &m_Worker);
}

// Runs for each way of closing, but without a worker, as after exit or offline, there is nothing
// to hand over. StartDataLayer comes after the join, when m_bBuilt is final, and is told of a
// failed build as well.
void TClientRight::FormClose()
{
    if (!m_bWorkerStarted)
        return;
    m_bClosing = true;
    JoinWorker();
    m_bClosing = false;
    m_bWorkerStarted = false;
    m_pFrame->StartDataLayer(m_bReconnect, m_bBuilt);
}

// Inserts a new server before the selected row, or at the top when none is selected. The list box
// and the array are changed only after the editor returns mrOk, and the file only at the next
// connect.
void TClientRight::N2Click()
{
    if (m_nServers >= SERVER_LIST_MAX)
        return;
    int iIndex = ListBox1->ItemIndex();
    if (iIndex < 0 || iIndex > m_nServers)
        iIndex = 0;
    TForm_AddSrv editor(this);
    int iResult = g_fnRunServerEditor ? g_fnRunServerEditor(editor) : editor.ShowModal();
    if (iResult != mrOk)
        return;
    ListBox1->Items()->Insert(iIndex, editor.Edit_Co->Text());
    // Opens a gap at iIndex by moving the later entries up one place. The last slot is
    // overwritten, which loses nothing because the check above made sure the list was not full.
    std::memmove(&m_aServers[iIndex + 1], &m_aServers[iIndex], sizeof(SERVERENTRY) * size_t(SERVER_LIST_MAX - 1 - iIndex));
    m_nServers++;
    SERVERENTRY& e = m_aServers[iIndex];
    CopyText(e.szCompany, 32, editor.Edit_Co->Text());
    CopyText(e.szAddress, 64, editor.Edit_IP->Text());
    e.iPort = ParseServerPort(editor.Edit1->Text().c_str());
    e.iNetwork = editor.RadioButton1->Checked() ? 1 : 2;
    ListBox1->SetItemIndex(iIndex);
    ListBox1Click();
    if (Edit1->CanFocus())
        Edit1->SetFocus();
}

// Edits the selected entry in place. Cancelling leaves both the row and the entry as they were.
void TClientRight::XPButton1Click()
{
    int i = ListBox1->ItemIndex();
    if (i < 0 || i >= m_nServers)
        return;
    SERVERENTRY& e = m_aServers[i];
    TForm_AddSrv editor(this);
    editor.SetCaption(GBK("修改服务器"));
    editor.Edit_Co->SetText(e.szCompany);
    editor.Edit_IP->SetText(e.szAddress);
    editor.Edit1->SetText(std::to_string(e.iPort));
    // Only network 2 needs setting, as the editor's constructor has already ticked the first
    // button.
    if (e.iNetwork == 2)
        editor.RadioButton2->SetChecked(true);
    int iResult = g_fnRunServerEditor ? g_fnRunServerEditor(editor) : editor.ShowModal();
    if (iResult != mrOk)
        return;
    ListBox1->Items()->Put(i, editor.Edit_Co->Text());
    CopyText(e.szCompany, 32, editor.Edit_Co->Text());
    CopyText(e.szAddress, 64, editor.Edit_IP->Text());
    e.iPort = ParseServerPort(editor.Edit1->Text().c_str());
    e.iNetwork = editor.RadioButton1->Checked() ? 1 : 2;
}

void TClientRight::N3Click()
{
    int i = ListBox1->ItemIndex();
    if (i < 0 || i >= m_nServers)
        return;
    if (MessageBox(Handle(), GBK("删除选中的服务器？  "), GBK("提示"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    // Closes the gap by moving the later entries down; for the last possible slot the size is zero
    // and nothing moves. The final slot is then cleared, or it would keep a second copy of its
    // entry.
    std::memmove(&m_aServers[i], &m_aServers[i + 1], sizeof(SERVERENTRY) * size_t(SERVER_LIST_MAX - 1 - i));
    std::memset(&m_aServers[SERVER_LIST_MAX - 1], 0, sizeof(SERVERENTRY));
    // Lowered before the comparisons below, which need the new count. With 3 servers and a round
    // begun at 2, deleting 0 makes the start 1; deleting 2 leaves 2 >= 2, so the start becomes 0.
    m_nServers--;
    // A round of attempts under way ends at the server it started at, which keeps its place;
    // when that one went, at the one that took its place.
    if (i < m_nFirstServer)
        m_nFirstServer--;
    else if (m_nFirstServer >= m_nServers)
        m_nFirstServer = 0;
    ListBox1->Items()->Delete(i);
    if (m_nServers > 0) {
        // The entry that moved into the gap is selected; after deleting the last row, the first
        // one is.
        ListBox1->SetItemIndex(i < m_nServers ? i : 0);
        ListBox1Click();
    }
}

int ParseServerPort(const char* szText)
{
    // Five characters at most keeps the sum at 99999 or less, so it cannot overflow. The text must
    // not be null.
    if (!szText[0] || std::strlen(szText) > 5)
        return 0;
    int iPort = 0;
    // Digits only: a sign or a space gives 0, while leading zeros are accepted, so "00080" is 80.
    for (const char* p = szText; *p; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        iPort = iPort * 10 + (*p - '0');
    }
    // "70000" passes the digit loop and is turned down here, as is "0". That leaves 0 free to mean
    // invalid for the callers.
    return iPort >= 1 && iPort <= 65535 ? iPort : 0;
}

// Starts with the values of a new entry; XPButton1Click overwrites them when an existing one is
// edited.
TForm_AddSrv::TForm_AddSrv(TComponent* AOwner)
    : TForm(AOwner)
{
    SetCaption(GBK("新增服务器"));
    SetBorderStyle(bsSingle);
    SetPosition(poDesktopCenter);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-12);
    SetClientWidth(252);
    SetClientHeight(224);
    Place<TLabel>(this, 16, 12, 220, 16, "服务器名称 ( 如: 电信主站 ):");
    Edit_Co = Place<TXPEdit>(this, 16, 30, 220, 21);
    Edit_Co->SetMaxLength(31);
    Place<TLabel>(this, 16, 58, 220, 16, "服务器地址:");
    Edit_IP = Place<TXPEdit>(this, 16, 76, 220, 21);
    Edit_IP->SetMaxLength(63);
    Label4 = Place<TLabel>(this, 16, 108, 70, 16, "网络类型:");
    RadioButton1 = Place<TXPRadioButton>(this, 90, 106, 60, 17, "电信");
    RadioButton1->SetChecked(true);
    RadioButton2 = Place<TXPRadioButton>(this, 160, 106, 60, 17, "网通");
    Label3 = Place<TLabel>(this, 16, 140, 80, 16, "服务器端口:");
    Edit1 = Place<TXPEdit>(this, 100, 136, 80, 21);
    Edit1->SetMaxLength(5);
    Edit1->SetText("13130");
    Button1 = Place<TXPButton>(this, 40, 186, 80, 23, "确定");
    Button1->SetDefault(true);
    Button1->SetModalResult(mrOk);
    Button2 = Place<TXPButton>(this, 132, 186, 80, 23, "取消");
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);
    // A button with a modal result sets it before its handler runs, so a failed check has to put
    // back mrNone or the editor would close with bad input.
    Button1->OnClick = [this](TObject*) {
        if (!Button1Click())
            SetModalResult(mrNone);
    };
    // The fields are hidden but still read: a new entry then gets the first network and port
    // 13130, and an edited one keeps its own values.
    if (GetPrivateProfileInt("Server", "NOJH", 0, ".\\server.ini") != 0) {
        for (TControl* p : std::initializer_list<TControl*> {Label4, RadioButton1, RadioButton2, Label3, Edit1})
            p->SetVisible(false);
    }
}

// Reports only the first problem found, in the order of the fields: name, address, port. The
// address is checked just for being filled in.
bool TForm_AddSrv::Button1Click()
{
    const char* szError = nullptr;
    if (Edit_Co->Text().empty())
        szError = "服务器名称不能为空。  ";
    else if (Edit_IP->Text().empty())
        szError = "服务器地址不能为空。  ";
    else if (ParseServerPort(Edit1->Text().c_str()) == 0)
        szError = "服务器端口应为1到65535之间的数字。  ";
    if (!szError)
        return true;
    MessageBox(Handle(), GBK(szError), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
}
