/*
 * Holds the small keyboard dialog that turns typed text into a hot key, instrument, index or page,
 * and three entry points to replaceable parts. Choose fills m_Result and closes the dialog, and
 * the caller reads it after ShowModal. MakeSmartKB, WriteColumnTables and PickStock each go
 * through a function pointer in Parts() and have their own answer when it is not set.
 */
#include "client/shell/ViewServices.h"

#include "client/shell/PageList.h"
#include "client/shell/Registry.h"
#include "dio/HotKey.h"
#include "dio/StockRef.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/VirtualKey.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

TSmartKB* g_pSmartKB = nullptr;
TInfoLinkDlg* g_pInfoLinkDlg = nullptr;

TSmartKB::TSmartKB(TComponent* AOwner)
    : TForm(AOwner)
    , m_Result {0, 0, 0, 0, VIEW_ATTR_12(ZeroRecord {}), 0}
{
    SetVisible(false);
    SetBorderStyle(bsDialog);
    SetCaption("Telvaro");
    SetClientWidth(160);
    SetClientHeight(28);
    Edit1 = new TEdit(this);
    Edit1->SetParent(this);
    Edit1->SetBounds(4, 4, 152, 20);
    Edit1->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
        // Clearing Key marks the keystroke as handled, so the edit control does not process it
        // again.
        if (Key == VK_RETURN) {
            Key = 0;
            Choose();
        } else if (Key == VK_ESCAPE) {
            Key = 0;
            m_Result.m_bChosen = 0;
            SetModalResult(mrCancel);
        }
    };
    OnShow = [this](TObject*) {
        // The form can be shown repeatedly; this clears the earlier choice, so closing it without
        // choosing reads as none.
        m_Result.m_bChosen = 0;
        Edit1->SetFocus();
    };
}

namespace {

// The page of that name in the page list (1-based, names compared without case), 0 for none.
int PageNamed(const std::string& sName)
{
    for (int i = 0; g_pPages && i < g_nPages; i++) {
        const CPageData& p = g_pPages[i];
        // A name may fill its field without a terminator, so its length is bounded.
        if (GbkCompareNoCase(std::string_view(p.m_szName, strnlen(p.m_szName, sizeof p.m_szName)), sName) == 0)
            return i + 1;
    }
    return 0;
}

} // namespace

// Tries hot keys, then instrument codes, indexes and page names; the first match wins.
void TSmartKB::Choose()
{
    std::string s = Edit1->Text();
    // Upper-casing byte by byte can alter the second byte of a GBK character, so the page lookup
    // below uses the text as typed.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.empty())
        return;
    // Only the fields of the matched kind are written and others may keep older values, so readers
    // must go by m_uKind.
    _op_rlt_& r = m_Result;
    // A typed hot key, in the order of the hot-key dialog's rows.
    int iSlot = -1;
    for (int i = 0; i < HOTKEY_SLOTS; i++) {
        // Only keys made of characters plus Enter count, with no other modifier. If rows 7 and 3
        // both match, row 3 wins.
        const HotKeyEntry& e = HotKeyTable[i];
        if (e.m_uCommand && (e.m_uKeys & ~HK_ENTER) == 0 && (e.m_uKeys & HK_ENTER)
            && strnlen(e.m_szChars, sizeof e.m_szChars) == s.size() && std::memcmp(e.m_szChars, s.data(), s.size()) == 0
            && (iSlot < 0 || e.m_uRow < HotKeyTable[iSlot].m_uRow))
            iSlot = i;
    }
    WORD wMarket = 0;
    STKPTR stock(0, 0, 0);
    if (iSlot >= 0) {
        r.m_uAction = 3;
        r.m_uKind = 0;
        r.m_nIndex = iSlot;
    } else if (s.size() < 16 && FindStockByCode(s.c_str(), &wMarket, &stock, true)) {
        r.m_uAction = 1;
        r.m_uKind = 1;
        r.m_Attr.m_Stock.Set(stock);
    } else if (g_IndexManager.FindIndex(s.c_str())) {
        r.m_uAction = 1;
        r.m_uKind = 2;
        std::snprintf(r.m_Attr.m_aszAreaNames[0], VA_NAME_LEN, "%s", s.c_str());
    } else if (const int iPage = PageNamed(Edit1->Text()); iPage > 0) {
        r.m_uAction = 2;
        r.m_uKind = 3;
        r.m_nIndex = iPage;
        r.m_nPage = iPage;
    } else {
        // Without a match the dialog stays open for another try.
        return;
    }
    r.m_bChosen = 1;
    SetModalResult(mrOk);
}

TSmartKB* MakeSmartKB(TComponent* AOwner)
{
    if (Parts().m_pfnMakeSmartKB)
        return Parts().m_pfnMakeSmartKB(AOwner);
    return new TSmartKB(AOwner);
}

bool WriteColumnTables()
{
    // Without a registered writer there is nothing to write, which counts as success.
    return !Parts().m_pfnWriteColumnTables || Parts().m_pfnWriteColumnTables();
}

bool PickStock(TComponent* pOwner, int iMode, int iRow, StockPick* pResult)
{
    const auto pfnPick = Parts().m_pfnPickStock;
    // Without a registered picker the result is false and pResult is not touched.
    return pfnPick && pfnPick(pOwner, iMode, iRow, pResult);
}
