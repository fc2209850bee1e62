// The page list: the saved pages (name and file path) that the page menus, the keyboard
// wizard and the page manager offer. Its index "%smqpage.idx" (u32 version 1, then a
// 260-byte path per page) lists the paths; the names come from the page files. Loading
// checks every file and adds the preset pages "..\cfg\mqpage%d.ppg" and the user's pages
// "%smqpage%d.ppg" that the index lacks; files that are not sound page files are left out
// (and left on disk).
//
// TPageMngr is the dialog in which the user names a page when saving it (save mode), or
// deletes and reorders saved pages (manage mode).
#pragma once

#include "client/shell/PageFile.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <functional>
#include <string>

constexpr int MAX_PAGES = 128;
constexpr int MAX_USER_PAGE_FILES = 64; // "%smqpage0.ppg" to "%smqpage63.ppg"

struct CPageData {
    char m_szName[PAGE_NAME_SIZE]; // as the page file's header holds it
    char m_szPath[PAGE_PATH_SIZE];
};
static_assert(sizeof(CPageData) == 324);

extern CPageData* g_pPages; // MAX_PAGES entries, allocated on the first load
extern int g_nPages;

// Rebuilds the list; rewrites the index when pages were found beyond it. False only when
// the list's memory cannot be had (a message says so and the list stays empty).
bool LoadPageList();
// Replaces "%smqpage.idx" whole; false when it cannot be written.
[[nodiscard]] bool SavePageList();
std::string PageIndexPath();
// The list entry whose path is szPath (without regard to case), or -1.
int FindPageEntry(const char* szPath);

// What a save of the page did.
enum PageSaveResult : int {
    PAGE_SAVED = 0,
    PAGE_NOT_WRITTEN = 1, // the default page, which is never written
    PAGE_SAVE_FAILED = 2, // the file could not be written; nothing else changed
    PAGE_SAVE_LIMIT = 3,  // no room for another page; the limit message was shown
};

// Saves the tree over the page's own file (PAGE_SAVE, and PAGE_SAVE_AUTO with a path): the
// name stored in that file is kept (empty when it was no page file). Nothing for "Default"
// and the preset default page. A failed write is reported with a message.
PageSaveResult SavePageInPlace(const char* szPath, const PageTree& tree);
// Saves the tree under the name and path the page manager returned (PAGE_SAVE_AS); an empty
// path asks for a new file "%smqpage%d.ppg" with the first free number. The page file is
// written first; only then a new page is added to the list, the index written and
// "%sLASTPAGE.DAT" set to it. The list is reloaded. *pPath gets the file written and
// *pIndex its list index (-1 when not listed). A failed write is reported with a message.
PageSaveResult SavePageAs(const CPageData& chosen, PageTree* pTree, std::string* pPath, int* pIndex);

class TPageMngr : public TForm {
public:
    explicit TPageMngr(TComponent* pOwner);

    // Manage mode: Button1 deletes, Button2 closes, the name cannot be edited; the page now
    // shown cannot be deleted.
    void SetManageMode(const char* szCurrentPath);
    // Save mode: the move buttons are hidden.
    void SetSaveMode();

    void Button1Click();
    void ListBox1Click();
    void XPButton1Click();
    void XPButton2Click();

    TLabel* Label2;
    TXPEdit* Edit1;
    TLabel* Label1;
    TXPListBox* ListBox1;
    TXPButton* Button1;
    TXPButton* Button2;
    TXPButton* XPButton1;
    TXPButton* XPButton2;

    CPageData m_Result; // the chosen name and path; an empty path asks for a new page file
    int32_t m_nSelected = -1;
    char m_szCurrentPath[PAGE_PATH_SIZE];
    BYTE m_bChanged = 0;

private:
    void Move(int iFrom, int iTo);
    bool IsManageMode() const;
};

// Runs the dialog in place of its modal loop when set (tests); returns the modal result.
inline std::function<int(TPageMngr&)> g_fnRunPageMngr;

// Shows the page manager in save mode, with the modal flag set while it is up. True when
// the user chose; *pResult and *pSelected as the dialog left them.
bool AskPageName(TComponent* pOwner, CPageData* pResult, int* pSelected);
// Shows it in manage mode; when the list changed, writes the index and returns true (the
// caller rebuilds its page menus).
bool ManagePages(TComponent* pOwner, const char* szCurrentPath);
