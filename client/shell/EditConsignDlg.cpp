/*
 * Shows the trading programs kept in an ini file and deletes them. The file is the source: each
 * refresh reads it into the two string arrays and rebuilds the list from them. A deletion
 * therefore goes from the row to its slot, then to the file, and comes back to the screen through
 * a refresh.
 */
#include "client/shell/EditConsignDlg.h"

#include "client/shell/MFrame.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/win/MsgBox.h"

#include <string>

namespace {

const char* const kTradingIni = "..\\CFG\\TRADING.INI";

bool InUse(const std::string& sName, const std::string& sExe)
{
    return !sName.empty() && !sExe.empty();
}

} // namespace

TEditConsignDlg::TEditConsignDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetBorderStyle(bsDialog);
    SetCaption(GBK("下单程序"));
    SetClientWidth(300);
    SetClientHeight(160);
    ListBox1 = new TListBox(this);
    ListBox1->SetParent(this);
    ListBox1->SetBounds(8, 8, 200, 144);
    auto button = [this](int y, const char* szCaption) {
        auto* p = new TButton(this);
        p->SetParent(this);
        p->SetBounds(216, y, 76, 24);
        p->SetCaption(GBK(szCaption));
        return p;
    };
    Button1 = button(8, "新建");
    Button2 = button(40, "修改");
    Button4 = button(72, "删除");
    Button3 = button(128, "确定");
    Button3->SetModalResult(mrOk);
    Button4->OnClick = [this](TObject* Sender) { Button4Click(Sender); };
    // Comes last, as it fills ListBox1 and enables or disables Button1, which must exist by then.
    FillList();
}

void TEditConsignDlg::FillList()
{
    ListBox1->Items()->Clear();
    int nUsed = 0;
    for (int i = 0; i < 4; i++) {
        char sz[256] = {};
        const std::string sName = "Name" + std::to_string(i);
        const std::string sExe = "Exe" + std::to_string(i);
        GetPrivateProfileString("CONSIGN", sName.c_str(), "", sz, sizeof sz, kTradingIni);
        m_asNames[i] = sz;
        GetPrivateProfileString("CONSIGN", sExe.c_str(), "", sz, sizeof sz, kTradingIni);
        m_asExes[i] = sz;
        if (InUse(m_asNames[i], m_asExes[i])) {
            ListBox1->Items()->Add(m_asNames[i]);
            nUsed++;
        }
    }
    Button1->SetEnabled(nUsed < 4);
}

int TEditConsignDlg::SlotOfRow(int iRow) const
{
    if (iRow < 0 || iRow > 3)
        return -1;
    // k counts the slots in use passed so far. With slots 0, 2 and 3 in use, row 1 skips the empty
    // slot 1 and gives slot 2.
    for (int i = 0, k = 0; i < 4; i++)
        if (InUse(m_asNames[i], m_asExes[i]) && k++ == iRow)
            return i;
    return -1;
}

void TEditConsignDlg::Button4Click(TObject*)
{
    // Without a selected row the slot is -1 and nothing is asked.
    const int i = SlotOfRow(ListBox1->ItemIndex());
    if (i < 0)
        return;
    const std::string sAsk = GBK("删除下单程序 ") + m_asNames[i] + GBK(" ？  ");
    if (MessageBox(Handle(), sAsk.c_str(), GBK("确认"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_asNames[i].clear();
    m_asExes[i].clear();
    // Both entries must be written before FillList, which reads the file again and would bring the
    // program back.
    WritePrivateProfileString("CONSIGN", ("Name" + std::to_string(i)).c_str(), "", kTradingIni);
    WritePrivateProfileString("CONSIGN", ("Exe" + std::to_string(i)).c_str(), "", kTradingIni);
    FillList();
    if (ListBox1->Items()->Count() > 0)
        ListBox1->SetItemIndex(0);
    if (MFrame)
        MFrame->BuildTradingMenu();
}
