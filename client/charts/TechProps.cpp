// The K-line chart's properties: the options dialog cut down to one chart view.
#include "client/charts/TechForm.h"

#include "client/charts/ChartStock.h"
#include "client/shell/MFrame.h"
#include "client/shell/QuoteOptionDlg.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "dio/UtilData.h"
#include "platform/core/Profile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t WithBit(uint32_t u, uint32_t uBit, bool bOn) { return bOn ? u | uBit : u & ~uBit; }

bool KnownItem(int iId)
{
    for (int i : kDetailItemIds)
        if (i == iId)
            return true;
    return false;
}

std::string DefUiPath() { return std::string(g_szUserPath) + "defui.ini"; }

} // namespace

void TTechForm::PreparePropertyDialog(TQuoteOptionDlg& dlg)
{
    dlg.m_Stock = Stock();
    dlg.XPListBox1->SetVisible(false);
    dlg.Panel2->SetVisible(false);
    dlg.Panel1->SetVisible(true);
    dlg.Panel1->SetLeft(dlg.XPListBox1->Left());
    dlg.XPButton1->SetLeft(dlg.Panel1->Left() + 286);
    dlg.XPButton2->SetLeft(dlg.Panel1->Left() + 365);
    dlg.SetWidth(dlg.Panel1->Left() + dlg.Panel1->Width() + 10);
    dlg.GroupBox2->SetVisible(false);
    for (TControl* p : std::initializer_list<TControl*> {dlg.XPComboBox1, dlg.XPEdit1, dlg.XPEdit2, dlg.XPComboBox3,
                                                          dlg.XPCheckBox8, dlg.XPCheckBox9})
        p->SetVisible(false);

    dlg.XPCheckBox2->SetChecked(Panel1 && Panel1->Visible());
    dlg.XPCheckBox3->SetChecked((m_Attr.m_uProperty & 0x4) != 0);
    dlg.XPCheckBox1->SetChecked(GetPrivateProfileInt("UI", "TodayMinOnly", 0, DefUiPath().c_str()) != 0);
    dlg.XPCheckBox6->SetChecked((m_Attr.m_uProperty & 0x20) != 0);
    dlg.XPCheckBox4->SetChecked((m_Attr.m_uProperty & 0x40) != 0);
    dlg.XPCheckBox7->SetChecked((m_Attr.m_uProperty & 0x1) != 0);
    dlg.XPCheckBox10->SetChecked(!(m_Attr.m_uProperty & 0x200));

    std::vector<int> shown;
    for (int i = 0; i < VA_DETAIL_USED && m_Attr.m_abDetailItems[i]; i++)
        if (KnownItem(m_Attr.m_abDetailItems[i]))
            shown.push_back(m_Attr.m_abDetailItems[i]);
    dlg.FillDetailItems(shown.data(), int(shown.size()));

    const int iKind = ChartMarketKind(&m_Attr);
    if (IsIndexClass(&m_Attr) && (iKind == 1 || iKind == 6)) {
        dlg.XPCheckListBox1->SetEnabled(false);
        dlg.XPButton3->SetEnabled(false);
        dlg.XPButton4->SetEnabled(false);
    }
}

void TTechForm::ApplyPropertyDialog(const TQuoteOptionDlg& dlg)
{
    // Side, then visibility.
    const bool bLeftBefore = (m_Attr.m_uProperty & 0x4) != 0;
    const bool bLeft = dlg.XPCheckBox3->Checked();
    if (Panel1)
        Panel1->SetAlign(bLeft ? alLeft : alRight);
    m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, 0x4, bLeft);
    if ((Panel1 && Panel1->Visible()) != dlg.XPCheckBox2->Checked()) {
        N5Click(N5);
    } else if (bLeft != bLeftBefore) {
        m_rcChart = {};
        FormResize(this);
    }

    // Today's minutes only: program-wide, every K-line view is rebuilt.
    const bool bToday = dlg.XPCheckBox1->Checked();
    if (bToday != (GetPrivateProfileInt("UI", "TodayMinOnly", 0, DefUiPath().c_str()) != 0)) {
        WritePrivateProfileString("UI", "TodayMinOnly", bToday ? "1" : "0", DefUiPath().c_str());
        if (MFrame)
            SendMessage(MFrame->Handle(), UM_KLINE_PROPS_CHANGED, 0, 0);
    }

    for (const auto& [pBox, uBit] : {std::pair {dlg.XPCheckBox6, 0x20u}, std::pair {dlg.XPCheckBox4, 0x40u}})
        if (pBox->Checked() != ((m_Attr.m_uProperty & uBit) != 0)) {
            m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, uBit, pBox->Checked());
            m_rcChart = {};
            FormResize(this);
        }

    // The information window's items, their order included.
    BYTE abItems[VA_DETAIL_ITEMS] = {};
    int n = 0;
    for (int i = 0; i < dlg.XPCheckListBox1->Count() && n < VA_DETAIL_USED; i++)
        if (dlg.XPCheckListBox1->Checked(i))
            abItems[n++] = BYTE(reinterpret_cast<intptr_t>(dlg.XPCheckListBox1->Items()->GetObject(i)));
    if (std::memcmp(abItems, m_Attr.m_abDetailItems, VA_DETAIL_USED) != 0) {
        std::memcpy(m_Attr.m_abDetailItems, abItems, VA_DETAIL_USED);
        MsgPagePaint(nullptr);
    }

    const bool bUp = dlg.XPCheckBox7->Checked();
    if (bUp != ((m_Attr.m_uProperty & 0x1) != 0)) {
        m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, 0x1, bUp);
        m_bBrowsing = false;
        FillDetailList(true);
        PaintInfoWindow();
    }
    m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, 0x200, !dlg.XPCheckBox10->Checked());
}


