/*
 * Keeps the saved pages in one global array, filled from the index file and a scan of two folders,
 * and lets the user name, delete and reorder them. A candidate enters the array through
 * AppendIfValid only after ReadPageFile has accepted its file, and SavePageList writes the paths
 * back in array order. The two save functions turn a split tree into a page file; SavePageAs also
 * lists a new page and reloads the array. TPageMngr edits that same array, so its list box rows
 * must stay in step with it, and ManagePages writes the index after the dialog closes.
 */
#include "client/shell/PageList.h"

#include "client/shell/MFrame.h"
#include "dio/FileKeep.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

CPageData* g_pPages = nullptr;
int g_nPages = 0;

namespace {

std::string UserPageFile(int n)
{
    return std::string(g_szUserPath) + "mqpage" + std::to_string(n) + ".ppg";
}

// Appends the file when it is a sound page file; false otherwise (the file stays).
bool AppendIfValid(const char* szPath)
{
    // The limit is tested before the entry at g_nPages is touched, so a full list refuses the page
    // instead of writing past the array.
    if (g_nPages >= MAX_PAGES)
        return false;
    PageTree tree;
    if (ReadPageFile(szPath, &tree) != PAGE_READ_OK)
        return false;
    CPageData& entry = g_pPages[g_nPages];
    // Clearing the whole entry pads the path with NULs, which matters because SavePageList copies
    // all 260 bytes of it into the index.
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.m_szName, tree.m_szName, sizeof entry.m_szName);
    std::snprintf(entry.m_szPath, sizeof entry.m_szPath, "%s", szPath);
    ++g_nPages;
    return true;
}

// Scans "<prefix>mqpage%d.ppg" for pages the list lacks; true when one was added.
bool ScanFolder(const std::string& prefix)
{
    bool bGrew = false;
    for (int n = 0; n < MAX_USER_PAGE_FILES && g_nPages < MAX_PAGES; ++n) {
        const std::string path = prefix + "mqpage" + std::to_string(n) + ".ppg";
        // A gap in the numbers does not end the scan, and a page that is already listed keeps its
        // place.
        if (!FileExists(path.c_str()) || FindPageEntry(path.c_str()) >= 0)
            continue;
        bGrew |= AppendIfValid(path.c_str());
    }
    return bGrew;
}

// Text cut to at most nMax bytes without splitting a double-byte character.
std::string CutGbk(const std::string& s, size_t nMax)
{
    // With nMax 5 and three double-byte characters, n goes 0, 2, 4 and stops because 4 + 2 exceeds
    // 5, so 4 bytes remain. A lead byte that ends the text counts as one byte.
    size_t n = 0;
    while (n < s.size()) {
        const size_t w = (static_cast<unsigned char>(s[n]) >= 0x81 && n + 1 < s.size()) ? 2 : 1;
        if (n + w > nMax)
            break;
        n += w;
    }
    return s.substr(0, n);
}

int Ask(HWND hOwner, const char* szFormatUtf8, const char* szName, const char* szCaptionUtf8, UINT uType)
{
    char szText[512];
    std::snprintf(szText, sizeof szText, GBK(szFormatUtf8), szName);
    return MessageBox(hOwner, szText, GBK(szCaptionUtf8), uType);
}

} // namespace

std::string PageIndexPath()
{
    return std::string(g_szUserPath) + "mqpage.idx";
}

int FindPageEntry(const char* szPath)
{
    for (int i = 0; i < g_nPages; ++i) {
        if (strcasecmp(g_pPages[i].m_szPath, szPath) == 0)
            return i;
    }
    return -1;
}

bool LoadPageList()
{
    // Only the count is reset; the array is reused, and AppendIfValid clears an entry before
    // filling it. If the allocation fails, the count of 0 keeps loops over the list off the null
    // pointer.
    g_nPages = 0;
    if (g_pPages == nullptr) {
        g_pPages = static_cast<CPageData*>(EMemAlloc(sizeof(CPageData) * MAX_PAGES));
        if (g_pPages == nullptr) {
            MessageBox(nullptr, GBK("内存不足，无法打开页面。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
            return false;
        }
        std::memset(g_pPages, 0, sizeof(CPageData) * MAX_PAGES);
    }
    std::string index;
    if (ReadWholeFile(PageIndexPath().c_str(), &index) && index.size() >= 4) {
        uint32_t uVersion;
        std::memcpy(&uVersion, index.data(), 4);
        if (uVersion == 1) {
            // A trailing partial record is ignored: an index of 600 bytes yields the records at 4
            // and 264, while one at 524 would end at 784.
            for (size_t at = 4; at + PAGE_PATH_SIZE <= index.size() && g_nPages < MAX_PAGES; at += PAGE_PATH_SIZE) {
                char szPath[PAGE_PATH_SIZE];
                // Looking at no more than 259 bytes leaves room for the terminator even when the
                // stored record holds no NUL.
                const size_t n = strnlen(index.data() + at, PAGE_PATH_SIZE - 1);
                std::memcpy(szPath, index.data() + at, n);
                szPath[n] = 0;
                if (szPath[0] != 0 && FindPageEntry(szPath) < 0)
                    AppendIfValid(szPath);
            }
        }
    }
    // Index entries come first, then preset pages, then the user's, so an order the user has set
    // survives. The |= below runs the second scan whatever the first one returned.
    bool bGrew = ScanFolder("..\\cfg\\");
    bGrew |= ScanFolder(g_szUserPath);
    // Unwritten, the index still lacks them: every load finds them again.
    if (bGrew)
        (void)SavePageList();
    return true;
}

bool SavePageList()
{
    std::string bytes(4, '\0');
    const uint32_t uVersion = 1;
    std::memcpy(bytes.data(), &uVersion, 4);
    for (int i = 0; i < g_nPages; ++i)
        bytes.append(g_pPages[i].m_szPath, PAGE_PATH_SIZE);
    return WriteFileReplacing(PageIndexPath().c_str(), bytes.data(), bytes.size());
}

PageSaveResult SavePageInPlace(const char* szPath, const PageTree& tree)
{
    if (szPath[0] == 0 || IsDefaultPagePath(szPath))
        return PAGE_NOT_WRITTEN;
    // The name stays as the file holds it.
    PageTree saved;
    saved.m_Nodes = tree.m_Nodes;
    std::string old;
    const bool bThere = ReadWholeFile(szPath, &old);
    // Only the size and the magic are tested here, so the name is kept even when the body turns
    // out to be damaged. At most 63 bytes are copied into a zeroed field, which leaves it
    // terminated.
    if (bThere && old.size() >= PAGE_HEADER_SIZE && PageVersionOfMagic(old.data()) != 0) {
        const size_t n = strnlen(old.data() + 8, PAGE_NAME_SIZE - 1);
        std::memcpy(saved.m_szName, old.data() + 8, n);
    }
    // A file there that is no sound page file (damaged since the page was read) is set aside,
    // never written over.
    PageTree there;
    std::string sAside;
    // A missing file passes this test and is simply created. If the damaged file cannot be set
    // aside, the return comes before the write, so it stays untouched.
    if (bThere && !ParsePageFile(reinterpret_cast<const uint8_t*>(old.data()), old.size(), &there)) {
        if (KeepFileAside(szPath, "页面", std::string(), 0, &sAside).empty()) {
            TellSaveFailed(nullptr, "页面", szPath);
            return PAGE_SAVE_FAILED;
        }
    }
    // Told after the write: the tree holds the panes as the save found them, and under a box
    // they go on changing.
    const bool bWritten = WritePageFile(szPath, saved);
    if (!sAside.empty())
        MessageBox(nullptr, sAside.c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    if (!bWritten) {
        TellSaveFailed(nullptr, "页面", szPath);
        return PAGE_SAVE_FAILED;
    }
    return PAGE_SAVED;
}

PageSaveResult SavePageAs(const CPageData& chosen, PageTree* pTree, std::string* pPath, int* pIndex)
{
    *pIndex = -1;
    pPath->clear();
    std::memset(pTree->m_szName, 0, sizeof pTree->m_szName);
    std::memcpy(pTree->m_szName, chosen.m_szName, strnlen(chosen.m_szName, PAGE_NAME_SIZE - 1));
    const bool bNew = chosen.m_szPath[0] == 0;
    std::string path = chosen.m_szPath;
    if (bNew) {
        // Loading resets and refills the list, so it has to happen before the limit test and
        // before the new entry is appended.
        if (g_pPages == nullptr)
            LoadPageList(); // the list was never loaded: it is had before a page joins it
        int n = 0;
        // Picks the lowest unused number: with files 0, 1 and 3 present, n ends at 2. Reaching
        // MAX_USER_PAGE_FILES means that none is free.
        while (n < MAX_USER_PAGE_FILES && FileExists(UserPageFile(n).c_str()))
            ++n;
        if (g_nPages >= MAX_PAGES || n == MAX_USER_PAGE_FILES) {
            MessageBox(nullptr, GBK("页面文件的数目已经达到上限，无法创建新页面。  "), GBK("提示"),
                       MB_OK | MB_ICONERROR | MB_TOPMOST);
            return PAGE_SAVE_LIMIT;
        }
        path = UserPageFile(n);
    }
    // Nothing in the list, the index or the last-page file has changed yet, so a failed write can
    // return without undoing anything.
    if (!WritePageFile(path.c_str(), *pTree)) {
        TellSaveFailed(nullptr, "页面", path.c_str());
        return PAGE_SAVE_FAILED;
    }
    if (bNew) {
        // The list can still be null when its allocation failed above; the page file is written
        // all the same and only the listing is skipped.
        if (g_pPages) {
            CPageData& entry = g_pPages[g_nPages++];
            std::memset(&entry, 0, sizeof entry);
            std::memcpy(entry.m_szName, pTree->m_szName, sizeof entry.m_szName);
            std::snprintf(entry.m_szPath, sizeof entry.m_szPath, "%s", path.c_str());
            (void)SavePageList(); // the load below finds a page file the index lacks
        }
        // Failing to record the last page is reported but does not turn the save into a failure,
        // since the page itself is on disk.
        if (!WriteLastPage(path.c_str()))
            TellSaveFailed(nullptr, "上次打开的页面", LastPagePath().c_str());
    }
    // The reload takes the names from the files again, so an overwritten page shows its new name.
    // The index is looked up afterwards because positions may have shifted.
    LoadPageList();
    *pPath = path;
    *pIndex = FindPageEntry(path.c_str());
    return PAGE_SAVED;
}

TPageMngr::TPageMngr(TComponent* pOwner)
    : TForm(pOwner)
{
    std::memset(&m_Result, 0, sizeof m_Result);
    std::memset(m_szCurrentPath, 0, sizeof m_szCurrentPath);
    SetCaption(GBK("页面管理"));
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-12);
    SetClientWidth(282);
    SetClientHeight(262);

    auto place = [](auto* p, int x, int y, int w, int h, const char* szCaption) {
        p->SetBounds(x, y, w, h);
        if (szCaption)
            p->SetCaption(GBK(szCaption));
        return p;
    };
    Label2 = place(new TLabel(this), 12, 14, 64, 16, "页面名称:");
    Edit1 = place(new TXPEdit(this), 80, 10, 190, 21, nullptr);
    Edit1->SetMaxLength(10);
    Label1 = place(new TLabel(this), 12, 42, 120, 16, "已保存的页面:");
    ListBox1 = place(new TXPListBox(this), 12, 60, 180, 190, nullptr);
    Button1 = place(new TXPButton(this), 200, 60, 70, 23, "确定");
    Button1->SetDefault(true);
    // AskPageName accepts only the modal result 1. Button1Click sets it back to 0 when the dialog
    // has to stay open.
    Button1->SetModalResult(1);
    Button2 = place(new TXPButton(this), 200, 92, 70, 23, "取消");
    Button2->SetCancel(true);
    Button2->SetModalResult(2);
    XPButton1 = place(new TXPButton(this), 200, 194, 70, 23, "上移");
    XPButton2 = place(new TXPButton(this), 200, 226, 70, 23, "下移");

    Button1->OnClick = [this](TObject*) { Button1Click(); };
    ListBox1->OnClick = [this](TObject*) { ListBox1Click(); };
    XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
    XPButton2->OnClick = [this](TObject*) { XPButton2Click(); };

    // Rows are added in array order, so a row's index is also the index in g_pPages; the click
    // handlers rely on this.
    for (int i = 0; i < g_nPages; ++i)
        ListBox1->Items()->Add(g_pPages[i].m_szName);
}

void TPageMngr::SetSaveMode()
{
    XPButton1->SetVisible(false);
    XPButton2->SetVisible(false);
}

void TPageMngr::SetManageMode(const char* szCurrentPath)
{
    Button1->SetBounds(200, 124, 70, 23);
    Button1->SetCaption(GBK("删除"));
    Button1->SetDefault(false);
    // Without a modal result a deletion leaves the dialog open. The default role passes to
    // Button2, so that Enter closes the dialog and does not delete.
    Button1->SetModalResult(0);
    Button2->SetDefault(true);
    Button2->SetCaption(GBK("关闭"));
    Edit1->SetEnabled(false);
    std::snprintf(m_szCurrentPath, sizeof m_szCurrentPath, "%s", szCurrentPath);
}

bool TPageMngr::IsManageMode() const
{
    // The mode is read from the button's caption, so this text must match the one SetManageMode
    // sets; otherwise a click there would run the save branch.
    return Button1->Caption() == GBK("删除");
}

void TPageMngr::ListBox1Click()
{
    const int i = ListBox1->ItemIndex();
    if (i < 0)
        return;
    Edit1->SetText(ListBox1->Items()->Get(i));
    if (Edit1->CanFocus())
        Edit1->SetFocus();
}

void TPageMngr::Button1Click()
{
    const int iSel = ListBox1->ItemIndex();
    if (IsManageMode()) {
        if (iSel < 0 || iSel >= g_nPages)
            return;
        if (strcasecmp(g_pPages[iSel].m_szPath, m_szCurrentPath) == 0) {
            MessageBox(Handle(), GBK("您不能删除当前正在使用的页面。  "), GBK("提示"),
                       MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            return;
        }
        if (Ask(Handle(), "确定删除页面 %s 吗？  ", g_pPages[iSel].m_szName, "确认",
                MB_YESNO | MB_ICONQUESTION | MB_TOPMOST)
            != IDYES)
            return;
        DeleteFile(g_pPages[iSel].m_szPath);
        // Closes the gap in the array: with 5 pages and iSel 1, the 5 - 1 - 1 = 3 entries behind
        // it move down; for the last page nothing moves. The file is deleted at once, but the
        // index waits for ManagePages, which looks at m_bChanged.
        std::memmove(&g_pPages[iSel], &g_pPages[iSel + 1], sizeof(CPageData) * (g_nPages - iSel - 1));
        --g_nPages;
        ListBox1->Items()->Delete(iSel);
        m_bChanged = 1;
        return;
    }

    const std::string name = Edit1->Text();
    if (name.empty()) {
        MessageBox(Handle(), GBK("请指定页面文件的名称。  "), GBK("未命名"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
        // Cancels the result 1 that the button carries, so the dialog stays open for a name.
        SetModalResult(0);
        if (Edit1->CanFocus())
            Edit1->SetFocus();
        return;
    }
    std::memset(&m_Result, 0, sizeof m_Result);
    const std::string cut = CutGbk(name, PAGE_NAME_SIZE - 1);
    std::memcpy(m_Result.m_szName, cut.data(), cut.size());
    // The path in m_Result is still empty here, which SavePageAs takes as a request for a new
    // file.
    if (iSel < 0 || iSel >= g_nPages)
        return; // a new page file
    m_nSelected = iSel;
    // A changed name closes the dialog with either answer: Yes puts the new name on the selected
    // page's file, No leaves the path empty for a new file. m_nSelected is set in both cases, so
    // the path tells them apart.
    if (name != ListBox1->Items()->Get(iSel)) {
        if (Ask(Handle(), "点击“是”覆盖已有页面 %s ，点击“否”创建新页面文件。  ", g_pPages[iSel].m_szName, "确认",
                MB_YESNO)
            == IDYES)
            std::memcpy(m_Result.m_szPath, g_pPages[iSel].m_szPath, sizeof m_Result.m_szPath);
        return;
    }
    // With the name unchanged, No means neither overwriting nor a new page, so the code below
    // keeps the dialog open.
    if (Ask(Handle(), "确定要覆盖页面 %s 吗？  ", g_pPages[iSel].m_szName, "确认", MB_YESNO) == IDYES) {
        m_Result = g_pPages[iSel];
        return;
    }
    SetModalResult(0);
    if (Edit1->CanFocus())
        Edit1->SetFocus();
}

void TPageMngr::Move(int iFrom, int iTo)
{
    // The array and both rows change together, and the selection follows the moved page so that
    // repeated clicks carry it further.
    std::swap(g_pPages[iFrom], g_pPages[iTo]);
    ListBox1->Items()->Put(iFrom, g_pPages[iFrom].m_szName);
    ListBox1->Items()->Put(iTo, g_pPages[iTo].m_szName);
    ListBox1->SetItemIndex(iTo);
    m_bChanged = 1;
}

void TPageMngr::XPButton1Click()
{
    const int i = ListBox1->ItemIndex();
    // The lower bound of 1 rules out both the first row and the -1 of no selection.
    if (i >= 1 && i < g_nPages)
        Move(i, i - 1);
}

void TPageMngr::XPButton2Click()
{
    const int i = ListBox1->ItemIndex();
    if (i >= 0 && i + 1 < g_nPages)
        Move(i, i + 1);
}

bool AskPageName(TComponent* pOwner, CPageData* pResult, int* pSelected)
{
    TPageMngr dialog(pOwner);
    dialog.SetSaveMode();
    int iResult;
    {
        // The inner block ends the modal flag's lifetime before the result is looked at.
        CModalFlag modal(1);
        iResult = g_fnRunPageMngr ? g_fnRunPageMngr(dialog) : dialog.ShowModal();
    }
    if (iResult != 1)
        return false;
    *pResult = dialog.m_Result;
    *pSelected = dialog.m_nSelected;
    return true;
}

bool ManagePages(TComponent* pOwner, const char* szCurrentPath)
{
    TPageMngr dialog(pOwner);
    dialog.SetManageMode(szCurrentPath);
    {
        CModalFlag modal(1);
        if (g_fnRunPageMngr)
            g_fnRunPageMngr(dialog);
        else
            dialog.ShowModal();
    }
    if (dialog.m_bChanged == 0)
        return false;
    // A failed write is only reported: the list in memory has changed anyway, so the caller still
    // gets true and rebuilds its menus.
    if (!SavePageList())
        TellSaveFailed(nullptr, "页面列表", PageIndexPath().c_str());
    return true;
}
