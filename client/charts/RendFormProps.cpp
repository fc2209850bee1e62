// The intraday chart's properties: the options dialog cut down to one chart view.
#include "client/charts/RendForm.h"

#include "client/shell/QuoteOptionDlg.h"
#include "controls/XPCheckBox.h"
#include "platform/forms/StdCtrls.h"

// The two boxes show the opposite of the stored bits: a set VP_NOT_CENTRED or VP_NO_TICK_AVERAGE
// leaves its box unchecked. ApplyPropertyDialog inverts them back, so the two methods must change
// together.
void TRendForm::PreparePropertyDialog(TQuoteOptionDlg& dlg)
{
    PrepareChartOptions(dlg);
    dlg.GroupBox1->SetVisible(false);
    dlg.XPCheckBox5->SetChecked(!(m_Attr.m_uProperty & VP_NOT_CENTRED));
    dlg.XPCheckBox11->SetChecked(!(m_Attr.m_uProperty & VP_NO_TICK_AVERAGE));
}

void TRendForm::ApplyPropertyDialog(const TQuoteOptionDlg& dlg)
{
    if (ApplyInfoWindowPlace(dlg)) {
        m_rcChart = {};
        FormResize(this);
    }

    // Trend centring and the tick chart's average line.
    bool bRender = false;
    const bool bNotCentred = !dlg.XPCheckBox5->Checked();
    // The masked bit is reduced to a bool first, as its raw value need not be 1.
    if (bNotCentred != ((m_Attr.m_uProperty & VP_NOT_CENTRED) != 0)) {
        m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, VP_NOT_CENTRED, bNotCentred);
        bRender = true;
    }
    const bool bNoAverage = !dlg.XPCheckBox11->Checked();
    if (bNoAverage != ((m_Attr.m_uProperty & VP_NO_TICK_AVERAGE) != 0)) {
        m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, VP_NO_TICK_AVERAGE, bNoAverage);
        // m_Tick holds the same switch in the opposite sense, so both are written in one step.
        m_Tick.m_bAverage = bNoAverage ? 0 : 1;
        bRender = true;
    }
    if (bRender)
        RenderIntradayChart(false);

    ApplyInfoWindowContent(dlg);
}
