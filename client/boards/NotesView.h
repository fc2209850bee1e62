// The notes view: one notes list of the quote service ("上海信息" list 0, "深圳信息" list 2)
// from its cache file, newest first, and a note's text from the cache or the service.
#pragma once

#include "client/shell/Views.h"
#include "dio/PageViews.h"

#include <cstdint>
#include <memory>
#include <string>

class CTextPage;
class TPanel;
class TPopupMenu;
class TRichEdit;
class TXPRadioButton;

enum : int { NOTES_SHOWN = 3000 };

// The file name of a list record as a cache path's last part, or "" when it is not a safe
// name (terminated within its 16 bytes, letters, digits, '.', '_' and '-' only, no "..").
std::string NoteFileName(const BYTE* pRecord);

namespace boards {

class TZQNote : public ::TZQNote {
public:
    TZQNote(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
            EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TZQNote() override;

    void InitAfterShow() override;
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void ApplyColors() override;
    COLORREF CmdBoxBackColor() const override;
    // The view taking the focus hands it to the list, or to the text box when that is shown.
    void FormActivate(TObject* Sender);
    void PrintView() override;
    void WndProc(TMessage& Message) override;
    void OnNoteListArrived(int iList) override;

    bool IsNoteTextVisible() const override;
    const BYTE* GetKeptNote() const override { return m_abPending[0] || m_abPending[NOTE_NAME_AT] ? m_abPending : nullptr; }
    void ShowNote(const BYTE* pRecord) override;

    void ShowNoteList(int iList);
    // The rows of the list read last, made again with their times in the zone shown now.
    void ShowTimesAgain();
    void NoteListDblClick(TObject* Sender);
    void RadioClick(TObject* Sender);
    void BackToList();
    size_t PrintOn(CTextPage& page, int iYear);

    TPanel* Panel1 = nullptr;
    TXPRadioButton* RadioButton1 = nullptr;
    TXPRadioButton* RadioButton2 = nullptr;
    TListBox* NoteList = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    TPopupMenu* NoteMenu = nullptr; // the text box's
    TPopupMenu* ListMenu = nullptr; // the list's and the view's

    int m_iList = 0;
    int m_nRecords = 0;
    int m_nListReads = 0;
    int m_nTextRequests = 0;

private:
    // The scheme's colours and the font step on the controls; the list's row height as a zoom
    // or as a new scheme sets it.
    void ApplyLook(bool bZoomed);
    // A row for each record read, the newest first.
    void AddNoteRows();
    std::unique_ptr<BYTE[]> m_pRecords;
    BYTE m_abPending[NOTE_RECORD_SIZE] = {};
    uint32_t m_uLastPress = 0;
};

} // namespace boards

TMultiViewChild* MakeNotesView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                               EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
