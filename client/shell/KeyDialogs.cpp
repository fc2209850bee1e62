#include "client/shell/KeyDialogs.h"

#include "client/shell/DialogBuild.h"
#include "dio/FileKeep.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

std::function<int(TForm& Dialog)> g_fnRunShellDialog;

int RunShellDialog(TForm& Dialog)
{
    return g_fnRunShellDialog ? g_fnRunShellDialog(Dialog) : Dialog.ShowModal();
}

namespace {

const char* const kPeriodCaptions[CYC_COUNT] = {
    "闪电图", "1分钟", "3分钟", "任意分", "5分钟", "15分钟", "30分钟", "60分钟",
    "日线",   "周线",  "月线",  "季线",   "任意天", "120分钟", "240分钟",
};

// A modal dialog's button: OK runs fnAccept and stays open when it refuses.
TXPButton* DialogButton(TForm* pForm, int x, int y, const char* szCaption, int iResult,
                        std::function<bool()> fnAccept = {})
{
    TXPButton* p = Place<TXPButton>(pForm, x, y, 75, 25, szCaption);
    p->SetModalResult(iResult);
    if (iResult == mrOk)
        p->SetDefault(true);
    else
        p->SetCancel(true);
    if (fnAccept)
        p->OnClick = [pForm, fnAccept](TObject*) {
            if (!fnAccept())
                pForm->SetModalResult(mrNone);
        };
    return p;
}

// The first n bytes of a GBK text, never ending inside a double-byte character.
std::string GbkPrefix(const std::string& s, size_t n)
{
    size_t i = 0;
    while (i < s.size()) {
        const size_t nChar = IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + nChar > n)
            break;
        i += nChar;
    }
    return s.substr(0, i);
}

Thotkeydlg* g_pHotkeyHelp = nullptr;

} // namespace

const char* CyclePeriodCaption(int iCode)
{
    return iCode >= 0 && iCode < CYC_COUNT ? kPeriodCaptions[iCode] : nullptr;
}

// Period order

TCycleOrder::TCycleOrder(TComponent* AOwner)
    : TForm(AOwner)
{
    SetCaption(GBK("周期循环次序"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetHeight(-12);
    SetClientWidth(345);
    SetClientHeight(252);
    Label1 = Place<TLabel>(this, 12, 10, 320, 32,
                           "按下 F8 键后，周期将按以下次序（由上至下）循环。其中未勾选的周期将被跳过。");
    Label1->SetAutoSize(false);
    Label1->SetWordWrap(true);
    Label1->SetBounds(12, 10, 320, 32);
    XPCheckListBox1 = Place<TXPCheckListBox>(this, 12, 48, 230, 192);
    XPCheckListBox1->SetMultiSelect(true);
    XPButton1 = Place<TXPButton>(this, 256, 48, 75, 25, "上移");
    XPButton2 = Place<TXPButton>(this, 256, 82, 75, 25, "下移");
    XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
    XPButton2->OnClick = [this](TObject*) { XPButton2Click(); };
    XPButton3 = DialogButton(this, 256, 180, "确定", mrOk, [this] { return XPButton3Click(); });
    XPButton4 = DialogButton(this, 256, 215, "取消", mrCancel);

    TStrings* pItems = XPCheckListBox1->Items();
    for (int i = 0; i < CYC_COUNT; i++) {
        const char* szCaption = CyclePeriodCaption(g_abCycleOrder[i]);
        if (!szCaption)
            continue;
        const int iItem = pItems->AddObject(GBK(szCaption), reinterpret_cast<void*>(uintptr_t(g_abCycleOrder[i])));
        XPCheckListBox1->SetChecked(iItem, g_abCycleShown[i] != 0);
    }
    DoCreate();
}

void TCycleOrder::XPButton1Click()
{
    MoveSelectedItems(XPCheckListBox1, -1);
}

void TCycleOrder::XPButton2Click()
{
    MoveSelectedItems(XPCheckListBox1, 1);
}

bool TCycleOrder::XPButton3Click()
{
    BYTE abOrder[CYC_COUNT];
    BYTE abShown[CYC_COUNT] = {};
    // Positions a skipped (unknown) code left over hold no period.
    std::memset(abOrder, 0xFF, sizeof abOrder);
    int nTicked = 0;
    const int nItems = std::min(XPCheckListBox1->Count(), int(CYC_COUNT));
    for (int i = 0; i < nItems; i++) {
        abOrder[i] = static_cast<BYTE>(reinterpret_cast<uintptr_t>(XPCheckListBox1->Items()->GetObject(i)));
        abShown[i] = XPCheckListBox1->Checked(i) ? 1 : 0;
        nTicked += abShown[i];
    }
    if (nTicked < 2) {
        MessageBox(Handle(), GBK("请至少勾选 2 种周期，以实现周期的循环。  "), GBK("错误"),
                   MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return false;
    }
    BYTE abOldOrder[CYC_COUNT], abOldShown[CYC_COUNT];
    std::memcpy(abOldOrder, g_abCycleOrder, sizeof abOldOrder);
    std::memcpy(abOldShown, g_abCycleShown, sizeof abOldShown);
    std::memcpy(g_abCycleOrder, abOrder, sizeof abOrder);
    std::memcpy(g_abCycleShown, abShown, sizeof abShown);
    // What is in use is what is stored: an order the file did not take is taken back.
    if (!TUtilData::SaveCycleOrder()) {
        std::memcpy(g_abCycleOrder, abOldOrder, sizeof abOldOrder);
        std::memcpy(g_abCycleShown, abOldShown, sizeof abOldShown);
        TellSaveFailed(Handle(), "周期循环次序", (std::string(g_szUserPath) + "SETTING.INI").c_str());
        return false;
    }
    return true;
}

bool ShowCycleOrder(TComponent* pOwner)
{
    TCycleOrder dialog(pOwner);
    return RunShellDialog(dialog) == mrOk;
}

// Hot keys

TSetHotkeyDlg::TSetHotkeyDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    std::memcpy(m_aTable, HotKeyTable, sizeof m_aTable);
    SetCaption(GBK("设置快捷键"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetHeight(-12);
    SetClientWidth(466);
    SetClientHeight(422);
    XPTabControl1 = Place<TXPTabControl>(this, 8, 8, 450, 370);
    XPTabControl1->Tabs()->Add(GBK("快捷键"));
    XPTabControl1->Tabs()->Add(GBK("帮助"));
    XPTabControl1->SetTabIndex(0);
    XPTabControl1->OnChange = [this](TObject*) { XPTabControl1Change(); };

    XPStringGrid1 = Place<TXPStringGrid>(XPTabControl1, 6, 28, 438, 336);
    XPStringGrid1->SetColCount(2);
    XPStringGrid1->SetFixedCols(0);
    XPStringGrid1->SetRowCount(HOTKEY_COMMANDS);
    XPStringGrid1->SetFixedRows(0);
    XPStringGrid1->SetDefaultRowHeight(18);
    XPStringGrid1->SetColWidths(0, 100);
    XPStringGrid1->SetColWidths(1, 280);
    XPStringGrid1->SetOptions(XPStringGrid1->Options() | goEditing | goAlwaysShowEditor);
    XPStringGrid1->SetLeftCol(0);
    XPStringGrid1->SetTopRow(0);
    XPStringGrid1->SetCol(1);
    XPStringGrid1->SetRow(0);
    for (int i = 0; i < HOTKEY_SLOTS && m_aTable[i].m_uCommand != 0; i++) {
        const HotKeyEntry& e = m_aTable[i];
        if (e.m_uRow >= HOTKEY_COMMANDS)
            continue;
        char szText[64];
        FormatHotkeyText(&e, szText, sizeof szText);
        XPStringGrid1->SetCells(0, e.m_uRow, std::string(e.m_szName, strnlen(e.m_szName, sizeof e.m_szName)));
        XPStringGrid1->SetCells(1, e.m_uRow, szText);
    }

    XPMemo1 = Place<TXPMemo>(XPTabControl1, 6, 28, 438, 336);
    XPMemo1->SetReadOnly(true);
    XPMemo1->SetScrollBars(ssVertical);
    XPMemo1->Lines()->SetText(GBK(
        "快捷键可以是以下按键，或 CTRL、SHIFT、ALT 与其中一键的组合（以“+”连接）：\n"
        "  F1 至 F12、TAB、BACKSPACE、INSERT、DELETE、HOME、END、PAGEUP、PAGEDOWN、\n"
        "  UP、DOWN、LEFT、RIGHT、SPACE、ESC，以及字母和数字键。\n"
        "也可以是输入的字母或数字（至多 15 个），以“+ENTER”结尾表示输入后按回车。\n"
        "\n"
        "例如：\n"
        "  CTRL+A    按住 CTRL 键再按 A 键\n"
        "  81+ENTER  输入 81 后按回车键\n"
        "  0         只按 0 键\n"
        "\n"
        "清空一栏即取消该命令的快捷键。"));
    XPMemo1->SetVisible(false);

    XPButton1 = DialogButton(this, 290, 388, "确定", mrOk, [this] { return XPButton1Click(); });
    XPButton2 = DialogButton(this, 378, 388, "取消", mrCancel);
    DoCreate();
}

void TSetHotkeyDlg::XPTabControl1Change()
{
    const bool bHelp = XPTabControl1->TabIndex() == 1;
    XPMemo1->SetVisible(bHelp);
    XPStringGrid1->SetVisible(!bHelp);
}

bool TSetHotkeyDlg::XPButton1Click()
{
    for (int i = 0; i < HOTKEY_SLOTS && m_aTable[i].m_uCommand != 0; i++) {
        HotKeyEntry& e = m_aTable[i];
        if (e.m_uRow >= HOTKEY_COMMANDS)
            continue;
        const std::string sCell = GbkPrefix(XPStringGrid1->Cells(1, e.m_uRow), 255);
        char szParsed[256];
        std::snprintf(szParsed, sizeof szParsed, "%s", sCell.c_str());
        ParseHotkeyText(&e, szParsed);
        char szNormal[64];
        FormatHotkeyText(&e, szNormal, sizeof szNormal);
        if (GbkStrICmp(szNormal, sCell.c_str()) == 0)
            continue;
        const std::string sName(e.m_szName, strnlen(e.m_szName, sizeof e.m_szName));
        std::string sFormat = std::string(GBK("“%s”的快捷键“")) +
                              GBK("%s”格式不正确。点击“是”将其设置为“%s”，点击“否”手工修改。");
        std::string sText(sName.size() + sCell.size() + std::strlen(szNormal) + sFormat.size() + 1, '\0');
        std::snprintf(sText.data(), sText.size(), sFormat.c_str(), sName.c_str(), sCell.c_str(), szNormal);
        sText.resize(std::strlen(sText.c_str()));
        if (MessageBox(Handle(), sText.c_str(), GBK("错误"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
            return false;
        XPStringGrid1->SetCells(1, e.m_uRow, szNormal);
    }
    HotKeyEntry aOld[HOTKEY_SLOTS];
    std::memcpy(aOld, HotKeyTable, sizeof aOld);
    std::memcpy(HotKeyTable, m_aTable, sizeof m_aTable);
    if (!TUtilData::SaveHotKeys()) {
        std::memcpy(HotKeyTable, aOld, sizeof aOld);
        TellSaveFailed(Handle(), "快捷键", TUtilData::HotKeyFile().c_str());
        return false;
    }
    return true;
}

bool ShowSetHotkeyDlg(TComponent* pOwner)
{
    TSetHotkeyDlg dialog(pOwner);
    return RunShellDialog(dialog) == mrOk;
}

// Help box

std::string DefaultHotkeyHelpText()
{
    const char* aszRows[HOTKEY_COMMANDS] = {};
    int aiCommands[HOTKEY_COMMANDS] = {};
    for (int i = 0; i < HOTKEY_SLOTS && HotKeyTable[i].m_uCommand != 0; i++) {
        const HotKeyEntry& e = HotKeyTable[i];
        if (e.m_uRow < HOTKEY_COMMANDS && e.m_uCommand <= HOTKEY_COMMANDS) {
            aszRows[e.m_uRow] = e.m_szName;
            aiCommands[e.m_uRow] = e.m_uCommand;
        }
    }
    std::string sText = GBK("系统默认快捷键");
    for (int r = 0; r < HOTKEY_COMMANDS; r++) {
        const char* szKey = DefaultHotkeyText(aiCommands[r]);
        if (!aszRows[r] || !*szKey)
            continue;
        std::string sName(aszRows[r], strnlen(aszRows[r], sizeof HotKeyTable[0].m_szName));
        sText += "\r\n" + sName + "\t" + szKey;
    }
    return sText;
}

Thotkeydlg::Thotkeydlg(TComponent* AOwner, std::function<void()> fnCustomise)
    : TForm(AOwner)
    , m_fnCustomise(std::move(fnCustomise))
{
    SetCaption(GBK("快捷键说明"));
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    Font()->SetHeight(-12);
    SetClientWidth(402);
    SetClientHeight(336);
    XPMemo1 = Place<TXPMemo>(this, 8, 8, 386, 284);
    XPMemo1->SetReadOnly(true);
    XPMemo1->SetScrollBars(ssBoth);
    XPMemo1->SetWordWrap(false);
    XPMemo1->Lines()->SetText(DefaultHotkeyHelpText());
    XPButton1 = Place<TXPButton>(this, 8, 302, 100, 25, "自定义快捷键");
    XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
    Button1 = Place<TXPButton>(this, 319, 302, 75, 25, "确定");
    Button1->SetDefault(true);
    Button1->SetCancel(true);
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    OnClose = [this](TObject*, TCloseAction& Action) {
        Action = caFree;
        if (g_pHotkeyHelp == this)
            g_pHotkeyHelp = nullptr;
    };
    DoCreate();
}

Thotkeydlg::~Thotkeydlg()
{
    if (g_pHotkeyHelp == this)
        g_pHotkeyHelp = nullptr;
}

void Thotkeydlg::Button1Click()
{
    Close();
}

void Thotkeydlg::XPButton1Click()
{
    if (m_fnCustomise)
        m_fnCustomise();
}

Thotkeydlg* ToggleHotkeyHelp(TComponent* pOwner, std::function<void()> fnCustomise)
{
    if (g_pHotkeyHelp) {
        g_pHotkeyHelp->Close();
        return nullptr;
    }
    if (!fnCustomise)
        fnCustomise = [pOwner] { ShowSetHotkeyDlg(pOwner); };
    g_pHotkeyHelp = new Thotkeydlg(pOwner, std::move(fnCustomise));
    g_pHotkeyHelp->Show();
    return g_pHotkeyHelp;
}

Thotkeydlg* HotkeyHelpBox()
{
    return g_pHotkeyHelp;
}
