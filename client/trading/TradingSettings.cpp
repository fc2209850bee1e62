/*
 * Lets the user keep up to four order programs, each a name and a path in the CONSIGN section of
 * the settings file. TEditConsignDlg reads the slots into m_asNames and m_asExes, lists those in
 * use, and opens TDealOption to edit one. A confirmed change is written to the slot's two keys,
 * the list is read again from the file, and the main window rebuilds its menu. Slots can have gaps
 * while list rows cannot, so a row must go through SlotOfRow first.
 */
#include "client/trading/TradingSettings.h"

#include "client/shell/Terminal.h"
#include "client/shell/MultiView.h"
#include "dio/FileKeep.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Dialogs.h"
#include "platform/win/MsgBox.h"

#include <filesystem>
#include <memory>

namespace {

const char* const kTradingIni = "..\\CFG\\TRADING.INI";

// Both halves are needed: a slot with just a name or just a path is not listed and counts as free
// for a new entry.
bool InUse(const std::string& sName, const std::string& sExe)
{
    return !sName.empty() && !sExe.empty();
}

// Slots count from 0, so the keys run from Name0 and Exe0 to Name3 and Exe3.
std::string Key(const char* szStem, int i)
{
    return szStem + std::to_string(i);
}

TButton* AddButton(TForm* pForm, int x, int y, const char* szCaption)
{
    auto* p = new TButton(pForm);
    p->SetParent(pForm);
    p->SetBounds(x, y, 76, 24);
    p->SetCaption(GBK(szCaption));
    return p;
}

// Blanks only: the settings file gives the value back empty.
bool IsBlank(const std::string& s)
{
    return s.find_first_not_of(" \t") == std::string::npos;
}

void Warn(TForm* pForm, const char* szText)
{
    MessageBox(pForm->Handle(), GBK(szText), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

} // namespace

// Works on the text alone, so the file need not exist: "../x/run" from /a/b gives /a/x/run. An
// empty result means the path is empty, cannot be converted or has 1024 bytes or more; callers
// then keep the path they had.
std::string FullProgramPath(const std::string& sPath)
{
    if (sPath.empty())
        return std::string();
    std::filesystem::path path = NativePath(sPath.c_str());
    if (path.empty())
        return std::string();
    // As the system writes paths: from the root, without "." and "..".
    if (path.is_relative())
        path = std::filesystem::path(NativePath(GetCurrentDirectory().c_str())) / path;
    const std::string sFull = path.lexically_normal().string();
    return sFull.size() < 1024 ? sFull : std::string();
}

TDealOption::TDealOption(TComponent* AOwner)
    : TForm(AOwner)
{
    SetBorderStyle(bsDialog);
    SetCaption(GBK("交易设置"));
    SetPosition(poOwnerFormCenter);
    SetClientWidth(360);
    SetClientHeight(120);
    auto label = [this](int y, const char* szText) {
        auto* p = new TLabel(this);
        p->SetParent(this);
        p->SetBounds(8, y + 4, 70, 16);
        p->SetCaption(GBK(szText));
    };
    auto edit = [this](int y, int w) {
        auto* p = new TEdit(this);
        p->SetParent(this);
        p->SetBounds(80, y, w, 22);
        p->SetMaxLength(255);
        return p;
    };
    label(10, "交易名称:");
    Edit2 = edit(10, 270);
    label(42, "下单程序:");
    Edit1 = edit(42, 188);
    Button1 = AddButton(this, 274, 41, "浏览");
    Button2 = AddButton(this, 190, 86, "确定");
    Button3 = AddButton(this, 274, 86, "取消");
    // Cancel closes the form through its modal result. The OK button has none, because
    // Button2Click must check the fields before it lets the form close.
    Button3->SetModalResult(mrCancel);
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };
}

void TDealOption::Button1Click(TObject*)
{
    TOpenDialog dialog(this);
    dialog.Title = GBK("选择交易程序");
    // Programs here are the files that can be run, whatever their names.
    dialog.Filter = std::string(GBK("应用程序")) + "|*";
    dialog.ExecutablesOnly = true;
    if (!dialog.Execute())
        return;
    const std::string sFull = FullProgramPath(dialog.FileName);
    // A path that cannot be made full is still shown in its native form, so the user's choice is
    // not lost.
    Edit1->SetText(sFull.empty() ? NativePath(dialog.FileName.c_str()) : sFull);
}

void TDealOption::Button2Click(TObject*)
{
    // Both fields are checked before deciding, so a user who left both blank gets both warnings.
    // Without mrOk the form stays open with its text.
    bool bOk = true;
    if (IsBlank(Edit2->Text())) {
        Warn(this, "请指定交易名称。  ");
        bOk = false;
    }
    if (IsBlank(Edit1->Text())) {
        Warn(this, "请指定下单程序。  ");
        bOk = false;
    }
    if (bOk)
        SetModalResult(mrOk);
}

TEditConsignDlg::TEditConsignDlg(TComponent* AOwner, TTerminal& terminal)
    : TForm(AOwner)
    , m_Terminal(terminal)
{
    SetBorderStyle(bsDialog);
    SetCaption(GBK("下单程序"));
    SetPosition(poOwnerFormCenter);
    SetClientWidth(300);
    SetClientHeight(160);
    ListBox1 = new TListBox(this);
    ListBox1->SetParent(this);
    ListBox1->SetBounds(8, 8, 200, 144);
    Button1 = AddButton(this, 216, 8, "新建");
    Button2 = AddButton(this, 216, 40, "修改");
    Button4 = AddButton(this, 216, 72, "删除");
    Button3 = AddButton(this, 216, 128, "确定");
    Button3->SetModalResult(mrOk);
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };
    Button4->OnClick = [this](TObject* Sender) { Button4Click(Sender); };
    FillList();
}

void TEditConsignDlg::FillList()
{
    ListBox1->Items()->Clear();
    int nUsed = 0;
    for (int i = 0; i < 4; i++) {
        // As long as the desk reads it: a path cut here would be written back cut.
        char sz[4096] = {};
        GetPrivateProfileString("CONSIGN", Key("Name", i).c_str(), "", sz, sizeof sz, kTradingIni);
        m_asNames[i] = sz;
        GetPrivateProfileString("CONSIGN", Key("Exe", i).c_str(), "", sz, sizeof sz, kTradingIni);
        m_asExes[i] = sz;
        if (InUse(m_asNames[i], m_asExes[i])) {
            ListBox1->Items()->Add(m_asNames[i]);
            nUsed++;
        }
    }
    // With four in use, Button1Click would find no free slot and do nothing.
    Button1->SetEnabled(nUsed < 4);
}

// With slots 0 and 2 in use, row 1 gives slot 2. k advances just for slots in use, because &&
// skips the increment for the others. No selection, a negative row, gives -1.
int TEditConsignDlg::SlotOfRow(int iRow) const
{
    if (iRow < 0 || iRow > 3)
        return -1;
    for (int i = 0, k = 0; i < 4; i++)
        if (InUse(m_asNames[i], m_asExes[i]) && k++ == iRow)
            return i;
    return -1;
}

void TEditConsignDlg::EditSlot(int iSlot, const std::string& sName, const std::string& sExe)
{
    auto pEntry = std::make_unique<TDealOption>(this);
    pEntry->Edit2->SetText(sName);
    pEntry->Edit1->SetText(sExe);
    // Set just while the form is modal; the form itself is freed when this method returns.
    m_pEntry = pEntry.get();
    const int iResult = pEntry->ShowModal();
    m_pEntry = nullptr;
    // Cancelling leaves the slot's texts and the file untouched.
    if (iResult != mrOk)
        return;
    m_asExes[iSlot] = pEntry->Edit1->Text();
    m_asNames[iSlot] = pEntry->Edit2->Text();
    if (!InUse(m_asNames[iSlot], m_asExes[iSlot])) {
        m_asNames[iSlot].clear();
        m_asExes[iSlot].clear();
        return;
    }
    // Stored as a full path so that it does not depend on the current directory when it is used
    // later.
    const std::string sFull = FullProgramPath(m_asExes[iSlot]);
    if (!sFull.empty())
        m_asExes[iSlot] = sFull;
    // The path is not written if the name fails. FillList then reads the file again, so the list
    // shows what was really saved.
    if (!WritePrivateProfileString("CONSIGN", Key("Name", iSlot).c_str(), m_asNames[iSlot].c_str(), kTradingIni)
        || !WritePrivateProfileString("CONSIGN", Key("Exe", iSlot).c_str(), m_asExes[iSlot].c_str(), kTradingIni))
        TellSaveFailed(Handle(), "下单程序设置", kTradingIni);
    // Taken before FillList, which clears the list and its selection with it.
    const int iRow = ListBox1->ItemIndex();
    FillList();
    if (iRow >= 0 && iRow < ListBox1->Items()->Count())
        ListBox1->SetItemIndex(iRow);
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->BuildTradingMenu();
}

// The first free slot is used, and its number gives the suggested name: with slots 0 and 2 in use
// the entry goes to slot 1 and is offered number 2.
void TEditConsignDlg::Button1Click(TObject*)
{
    for (int i = 0; i < 4; i++) {
        if (!InUse(m_asNames[i], m_asExes[i])) {
            EditSlot(i, std::string(GBK("下单程序 ")) + std::to_string(i + 1), std::string());
            return;
        }
    }
}

void TEditConsignDlg::Button2Click(TObject*)
{
    const int i = SlotOfRow(ListBox1->ItemIndex());
    if (i >= 0)
        EditSlot(i, m_asNames[i], m_asExes[i]);
}

void TEditConsignDlg::Button4Click(TObject*)
{
    const int i = SlotOfRow(ListBox1->ItemIndex());
    if (i < 0)
        return;
    const std::string sAsk = std::string(GBK("删除下单程序 ")) + m_asNames[i] + GBK(" ？  ");
    if (MessageBox(Handle(), sAsk.c_str(), GBK("确认"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_asNames[i].clear();
    m_asExes[i].clear();
    // The slot is emptied in place and later ones do not move up, so the other programs keep their
    // keys.
    if (!WritePrivateProfileString("CONSIGN", Key("Name", i).c_str(), "", kTradingIni)
        || !WritePrivateProfileString("CONSIGN", Key("Exe", i).c_str(), "", kTradingIni))
        TellSaveFailed(Handle(), "下单程序设置", kTradingIni);
    FillList();
    if (ListBox1->Items()->Count() > 0)
        ListBox1->SetItemIndex(0);
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->BuildTradingMenu();
}

namespace {
// Points at a dialog on the stack of ShowTradingSettings, so it is valid just while that dialog is
// modal and null at other times.
TEditConsignDlg* g_pOpenSettings = nullptr;
} // namespace

void ShowTradingSettings(TTerminal& terminal)
{
    TEditConsignDlg dialog(terminal.WindowForm(), terminal);
    // Held as a local so that it lasts until the function returns.
    const CModalFlag modal(1);
    g_pOpenSettings = &dialog;
    dialog.ShowModal();
    g_pOpenSettings = nullptr;
}

// Callers must allow for null, and must not keep the pointer after the dialog closes.
TEditConsignDlg* OpenTradingSettings()
{
    return g_pOpenSettings;
}
