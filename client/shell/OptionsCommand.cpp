// "选项": the display options for new windows, shown from the saved defaults.
#include "client/shell/MFrame.h"

#include "client/shell/KeyDialogs.h"
#include "client/shell/MultiView.h"
#include "client/shell/OptionsCommand.h"
#include "client/shell/QuoteOptionDlg.h"
#include "controls/XPCheckBox.h"
#include "controls/XPListBox.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <cctype>
#include <cstdlib>

int ParseDetailItems(const char* szText, int (&anIds)[32])
{
    std::fill(std::begin(anIds), std::end(anIds), 0);
    const char* p = szText;
    int n = 0;
    while (n < MAX_DETAIL_IDS) {
        char* pEnd = nullptr;
        const long v = std::strtol(p, &pEnd, 10);
        if (pEnd == p)
            break;
        anIds[n++] = int(std::clamp<long>(v, -1, 1000));
        p = pEnd;
        while (std::isspace(static_cast<unsigned char>(*p)))
            p++;
        if (*p != ',')
            break;
        p++;
    }
    // The list ends at its first 0.
    int nShown = 0;
    while (nShown < n && anIds[nShown] != 0)
        nShown++;
    return nShown;
}

void PrepareOptionsDialog(TQuoteOptionDlg& dialog)
{
    dialog.SetCaption(GBK("修改默认属性（仅对新建窗口有效）"));
    dialog.m_Stock = STKPTR(255, 0, 0xFFFF);
    dialog.XPListBox1->SetItemIndex(0);
    dialog.XPListBox1Click();
    dialog.XPCheckBox100->SetVisible(false);
    dialog.LoadSettings();
    char szItems[256] = {};
    GetPrivateProfileString("UI", "DetailItem", "31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,11,12,13,14",
                            szItems, sizeof szItems, (std::string(g_szUserPath) + "defui.ini").c_str());
    int anIds[32];
    const int nShown = ParseDetailItems(szItems, anIds);
    dialog.FillDetailItems(anIds, nShown);
}

void TMFrame::O2Click(TObject*)
{
    TQuoteOptionDlg dialog(this, Handle());
    PrepareOptionsDialog(dialog);
    // Hot keys are held off under it as under every other dialog: the quit key or a page
    // command would free the main window or the page under the open dialog.
    CModalFlag modal(1);
    RunShellDialog(dialog);
}
