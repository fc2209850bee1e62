// The K-line chart's properties: the options dialog cut down to one chart view.
#include "client/charts/TechForm.h"

#include "client/shell/Terminal.h"
#include "client/shell/QuoteOptionDlg.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "dio/FileKeep.h"
#include "dio/UtilData.h"
#include "platform/core/Profile.h"
#include "platform/forms/StdCtrls.h"

#include <string>

namespace {

std::string DefUiPath() { return std::string(g_szUserPath) + "defui.ini"; }

} // namespace

void TTechForm::PreparePropertyDialog(TQuoteOptionDlg& dlg)
{
    PrepareChartOptions(dlg);
    dlg.GroupBox2->SetVisible(false);
    // The K-line controls the chart does not use here, with their labels.
    const std::initializer_list<TControl*> unused {dlg.Label4, dlg.XPComboBox1, dlg.Label2, dlg.XPEdit1, dlg.Label3,
                                                    dlg.XPEdit2, dlg.Label6, dlg.XPComboBox3, dlg.XPCheckBox8,
                                                    dlg.XPCheckBox9};
    for (TControl* p : unused)
        p->SetVisible(false);
    dlg.XPCheckBox1->SetChecked(GetPrivateProfileInt("UI", "TodayMinOnly", 0, DefUiPath().c_str()) != 0);
    dlg.XPCheckBox6->SetChecked((m_Attr.m_uProperty & VP_NO_AXIS) != 0);
    dlg.XPCheckBox4->SetChecked((m_Attr.m_uProperty & VP_AXIS_RIGHT) != 0);
}

void TTechForm::ApplyPropertyDialog(const TQuoteOptionDlg& dlg)
{
    if (ApplyInfoWindowPlace(dlg)) {
        m_rcChart = {};
        FormResize(this);
    }

    // Today's minutes only: program-wide, every K-line view is rebuilt.
    const bool bToday = dlg.XPCheckBox1->Checked();
    if (bToday != (GetPrivateProfileInt("UI", "TodayMinOnly", 0, DefUiPath().c_str()) != 0)) {
        if (!WritePrivateProfileString("UI", "TodayMinOnly", bToday ? "1" : "0", DefUiPath().c_str()))
            TellSaveFailed(Handle(), "设置", DefUiPath().c_str());
        if (m_Terminal.Main())
            SendMessage(m_Terminal.Main()->Window(), UM_KLINE_PROPS_CHANGED, 0, 0);
    }

    for (const auto& [pBox, uBit] : {std::pair {dlg.XPCheckBox6, uint32_t(VP_NO_AXIS)}, std::pair {dlg.XPCheckBox4, uint32_t(VP_AXIS_RIGHT)}})
        if (pBox->Checked() != ((m_Attr.m_uProperty & uBit) != 0)) {
            m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, uBit, pBox->Checked());
            m_rcChart = {};
            FormResize(this);
        }

    ApplyInfoWindowContent(dlg);
}
