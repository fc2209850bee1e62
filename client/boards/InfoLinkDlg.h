// "信息地雷": the information items of one instrument and one item kind (the marks of the
// K-line chart are kind 2), newest first, and an item's text from the cache or the quote
// service. Top-most, not modal; closing only hides it.
#pragma once

#include "client/shell/ViewServices.h"
#include "dio/StockRef.h"
#include "platform/forms/Forms.h"

#include <cstdint>
#include <memory>
#include <string>

class TListBox;
class TRichEdit;
class TTerminal;

enum : int { INFO_ITEMS_KEPT = 128 };

class TInfoLinkDlg : public TForm {
public:
    TInfoLinkDlg(TComponent* AOwner, TTerminal& terminal, int iKind, int iEntry, STKPTR stock);
    ~TInfoLinkDlg() override;
    void WndProc(TMessage& Message) override;

    void ShowItems(int iKind, int iEntry, STKPTR stock);
    void FillList();
    void ReloadItemText(int iKind, STKPTR stock);
    void ApplyColors() override;
    void ListBox1DblClick(TObject* Sender);
    void BackToList();
    // The list row of an entry counted from the oldest loaded one; -1 when there is none.
    int RowOfEntry(int iEntry) const { return iEntry >= 0 && iEntry < m_nEntries ? m_nEntries - iEntry - 1 : -1; }

    TListBox* ListBox1 = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    STKPTR m_Stock {0, 0, 0};
    int m_iKind = 0;
    int m_nEntries = 0;
    int m_nIndexReads = 0;
    int m_nTextRequests = 0;

private:
    void LoadEntries();
    bool FilePath(const char* szExtension, char* szPath) const;
    void ShowItemText(int iEntry, bool bRequest);
    void OpenRow(bool bRequest);
    TTerminal& m_Terminal;
    std::unique_ptr<uint8_t[]> m_pEntries;
    uint32_t m_uLastPress = 0;
};

// Shows the dialog (made in the main window the first time) with the items of the kind.
void ShowInfoItems(TTerminal& terminal, int iKind, int iEntry, STKPTR stock);

// Hands index (40) and text (41) answers of item kinds other than F10 to the dialog while
// it is shown.
void InfoItemsArrived(unsigned uType, unsigned uKind, STKPTR stock);
