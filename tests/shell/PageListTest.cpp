/*
 * Drives the page list and the page manager dialog against real files in the test tree. Page files
 * and an index are laid down first, LoadPageList fills the global array g_pPages with g_nPages
 * entries, and the tests then compare names, index and files after saving, moving or deleting. The
 * dialog tests click and type into the controls, while CMsgBoxRecorder answers the message boxes
 * and keeps their texts. The list, the dialog hook and the modal flag are globals, so they have to
 * be put back between tests.
 */
#include "PageFixture.h"

#include "client/shell/MFrame.h"
#include "client/shell/PageList.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>


#include <cstring>

using namespace pagefix;

namespace {

class PageListTest : public PageTreeTest {
protected:
    void TearDown() override
    {
        // Both globals outlive the test. The hook may hold references to local variables of a test
        // that has ended, so it must not stay set.
        g_nPages = 0;
        g_fnRunPageMngr = nullptr;
        PageTreeTest::TearDown();
    }

    // A sound one-pane page file with the given name.
    static std::string OnePage(const std::string& name)
    {
        // One leaf with ratio 1 is the smallest page the reader takes; the name is what the tests
        // recognise it by in the list.
        return PageBytes(12, name, {{0, -1, -1, SIDE_LEFT, 1.0f}}, {pagefix::Leaf {}});
    }
    static std::string User(const std::string& file) { return std::string(g_szUserPath) + file; }
    static void PutIndex(uint32_t uVersion, const std::vector<std::string>& paths)
    {
        // The index is a 4-byte version followed by fields of 260 bytes, each a path padded with
        // zeros. Paths must be shorter than the field.
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &uVersion, 4);
        for (const std::string& p : paths) {
            std::string field(260, '\0');
            std::memcpy(field.data(), p.data(), p.size());
            bytes += field;
        }
        ASSERT_TRUE(Put(PageIndexPath().c_str(), bytes));
    }
    static std::vector<std::string> IndexPaths()
    {
        const std::string bytes = Get(PageIndexPath().c_str());
        std::vector<std::string> paths;
        // Starts behind the version and takes complete fields only, so an empty or missing index
        // gives an empty list. Each path ends at its first zero byte.
        for (size_t at = 4; at + 260 <= bytes.size(); at += 260)
            paths.push_back(bytes.data() + at);
        return paths;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < g_nPages; ++i)
            names.push_back(g_pPages[i].m_szName);
        return names;
    }
};

} // namespace

// The index first, in its order; then preset and user pages it lacks. Missing and damaged
// files are left out, and left where they are.
TEST_F(PageListTest, LoadKeepsSoundPagesOnceAndLeavesTheRestOnDisk)
{
    ASSERT_TRUE(Put(User("mqpage3.ppg").c_str(), OnePage("three")));
    ASSERT_TRUE(Put(User("mqpage0.ppg").c_str(), OnePage("zero")));
    ASSERT_TRUE(Put("..\\cfg\\mqpage1.ppg", OnePage("preset")));
    ASSERT_TRUE(Put("..\\cfg\\other.ppg", OnePage("other")));
    std::string damaged = OnePage("damaged");
    // With one byte less than its header states, the file is refused by the reader.
    damaged.pop_back();
    ASSERT_TRUE(Put(User("mqpage5.ppg").c_str(), damaged));
    // The index names mqpage3 in another case, a vanished file and the damaged one.
    std::string upper = User("MQPAGE3.PPG");
    PutIndex(1, {"..\\cfg\\other.ppg", upper, User("gone.ppg"), User("mqpage5.ppg")});

    ASSERT_TRUE(LoadPageList());
    // The first two come from the index, whose other two entries fail. The scan then adds the
    // preset mqpage1 and the user's mqpage0. It also meets mqpage3, but that is already listed
    // under its upper-case spelling, so paths must be compared without regard to case.
    EXPECT_EQ(Names(), (std::vector<std::string> {"other", "three", "preset", "zero"}));
    EXPECT_EQ(Get(User("mqpage5.ppg").c_str()), damaged) << "refused, still on disk";
    // The scan added pages: the index is written anew, without the vanished file.
    EXPECT_EQ(IndexPaths(), (std::vector<std::string> {"..\\cfg\\other.ppg", upper, "..\\cfg\\mqpage1.ppg",
                                                       User("mqpage0.ppg")}));
}

TEST_F(PageListTest, IndexBeyondTheListAndOfAnotherVersion)
{
    std::vector<std::string> paths;
    // More files than the list has room for, all of them sound, so only the limit can stop the
    // loading.
    for (int i = 0; i < 200; ++i) {
        paths.push_back("..\\cfg\\p" + std::to_string(i) + ".ppg");
        ASSERT_TRUE(Put(paths.back().c_str(), OnePage("p" + std::to_string(i))));
    }
    PutIndex(1, paths);
    ASSERT_TRUE(LoadPageList());
    EXPECT_EQ(g_nPages, MAX_PAGES);
    // 128 pages are taken, p0 to p127, in index order; the other entries are passed over without
    // making the load fail.
    EXPECT_EQ(Names().back(), "p127");

    // Version 2 is not read: the list is rebuilt from the folders and written as version 1.
    ASSERT_TRUE(Put(User("mqpage2.ppg").c_str(), OnePage("two")));
    PutIndex(2, paths);
    ASSERT_TRUE(LoadPageList());
    // The p0 to p199 files are still in the cfg folder but do not appear, so the folder scan does
    // not pick up just any page file there.
    EXPECT_EQ(Names(), (std::vector<std::string> {"two"}));
    const std::string index = Get(PageIndexPath().c_str());
    // One entry is left, 4 + 260 bytes, with 1 in the low byte of the version.
    ASSERT_EQ(index.size(), 4u + 260u);
    EXPECT_EQ(index[0], 1);
}

TEST_F(PageListTest, SaveAsWritesThePageBeforeTheListAndReportsFailure)
{
    CMsgBoxRecorder boxes;
    ASSERT_TRUE(Put(User("mqpage0.ppg").c_str(), OnePage("zero")));
    ASSERT_TRUE(LoadPageList());
    PageTree tree;
    ASSERT_TRUE(ParsePageFile(reinterpret_cast<const uint8_t*>(OnePage("x").data()), OnePage("x").size(), &tree));

    // A new page gets the first free number; the list, the index and the last page follow.
    CPageData chosen {};
    // The path stays empty, which asks for a new file. Number 0 is taken by the page above, so the
    // new one becomes mqpage1.
    std::strcpy(chosen.m_szName, "mine");
    std::string path;
    int iIndex = -1;
    ASSERT_EQ(SavePageAs(chosen, &tree, &path, &iIndex), PAGE_SAVED);
    EXPECT_EQ(path, User("mqpage1.ppg"));
    EXPECT_EQ(iIndex, 1);
    EXPECT_EQ(Names(), (std::vector<std::string> {"zero", "mine"}));
    // The index on disk is checked as well as the list in memory, because the two are updated in
    // the same call.
    EXPECT_EQ(IndexPaths().back(), path);
    EXPECT_EQ(ReadLastPage(), path);
    PageTree back;
    ASSERT_EQ(ReadPageFile(path.c_str(), &back), PAGE_READ_OK);
    EXPECT_STREQ(back.m_szName, "mine");

    // Saved in place, the stored name stays; the default page is never written.
    std::strcpy(tree.m_szName, "renamed");
    EXPECT_EQ(SavePageInPlace(path.c_str(), tree), PAGE_SAVED);
    ASSERT_EQ(ReadPageFile(path.c_str(), &back), PAGE_READ_OK);
    EXPECT_STREQ(back.m_szName, "mine");
    // Both spellings of the default page are turned away with a result of their own, which is not
    // the one for a failed write.
    EXPECT_EQ(SavePageInPlace("Default", tree), PAGE_NOT_WRITTEN);
    EXPECT_EQ(SavePageInPlace("..\\CFG\\DEFAULT.PPG", tree), PAGE_NOT_WRITTEN);
    EXPECT_FALSE(FileExists("..\\cfg\\Default.ppg"));

    // A file that cannot be written: reported, and the list and index stay as they were.
    const std::string indexBefore = Get(PageIndexPath().c_str());
    // The folder does not exist, so the write must fail. A path that is given is used as it is,
    // without a search for a free number.
    std::strcpy(chosen.m_szPath, "..\\nowhere\\x.ppg");
    EXPECT_EQ(SavePageAs(chosen, &tree, &path, &iIndex), PAGE_SAVE_FAILED);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    // List and index may change only after the page itself is on disk; otherwise they would name a
    // file that was never written.
    EXPECT_EQ(g_nPages, 2);
    EXPECT_EQ(Get(PageIndexPath().c_str()), indexBefore);

    // No free number among the 64 user files: the limit message, nothing written.
    for (int n = 0; n < MAX_USER_PAGE_FILES; ++n)
        ASSERT_TRUE(Put(User("mqpage" + std::to_string(n) + ".ppg").c_str(), "x"));
    // Emptying the path asks for a new number again. The files just written hold no valid page,
    // yet each still occupies its number, so a free number depends on the file's existence and not
    // on its content.
    chosen.m_szPath[0] = 0;
    EXPECT_EQ(SavePageAs(chosen, &tree, &path, &iIndex), PAGE_SAVE_LIMIT);
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[1].sText, "页面文件的数目已经达到上限，无法创建新页面。  ");
}

namespace {

class PageMngrTest : public PageListTest {
protected:
    void SetUp() override
    {
        // Three pages numbered from 0 make list position, file number and page name agree, which
        // the cases below use to build their expectations.
        PageListTest::SetUp();
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(Put(User("mqpage" + std::to_string(n) + ".ppg").c_str(), OnePage("page" + std::to_string(n))));
        ASSERT_TRUE(LoadPageList());
        ASSERT_EQ(g_nPages, 3);
    }
    static QPoint Centre(TControl* p) { return QPoint(p->Width() / 2, p->Height() / 2); }
    static void Select(TPageMngr& dlg, int i)
    {
        // A real click on the row is needed, since it also runs the dialog's own handling, such as
        // copying the name to the edit. The point lies 4 pixels inside the left edge, halfway down
        // the row.
        const RECT r = dlg.ListBox1->ItemRect(i);
        ClickAt(dlg.ListBox1, QPoint(r.left + 4, (r.top + r.bottom) / 2));
    }
};

} // namespace

TEST_F(PageMngrTest, ManageModeDeletesButNeverThePageShown)
{
    CMsgBoxRecorder boxes(IDNO);
    TPageMngr dlg(nullptr);
    // The page shown is given in upper case while the list has it in lower case, so the protection
    // must not depend on spelling.
    dlg.SetManageMode(User("MQPAGE1.PPG").c_str());
    dlg.Show();
    EXPECT_FALSE(dlg.Edit1->Enabled());
    EXPECT_EQ(dlg.Button2->Caption(), GBK("关闭"));

    Select(dlg, 1);
    ASSERT_EQ(dlg.ListBox1->ItemIndex(), 1);
    ClickAt(dlg.Button1, Centre(dlg.Button1));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "您不能删除当前正在使用的页面。  ");
    EXPECT_EQ(g_nPages, 3);
    // The dialog stays open after the refusal.
    EXPECT_EQ(dlg.ModalResult(), 0);

    // Another page: No keeps it, Yes deletes the file and the entry.
    Select(dlg, 0);
    ClickAt(dlg.Button1, Centre(dlg.Button1));
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[1].sText, "确定删除页面 page0 吗？  ");
    EXPECT_EQ(g_nPages, 3);
    EXPECT_FALSE(dlg.m_bChanged);
    // The recorder answers No by default; the queued Yes takes its place for the next question.
    boxes.QueueAnswer(IDYES);
    ClickAt(dlg.Button1, Centre(dlg.Button1));
    EXPECT_EQ(Names(), (std::vector<std::string> {"page1", "page2"}));
    EXPECT_EQ(dlg.ListBox1->Items()->Count(), 2);
    EXPECT_FALSE(FileExists(User("mqpage0.ppg").c_str()));
    EXPECT_TRUE(dlg.m_bChanged);
}

// After a deletion no page is chosen: a second "删除" asks about nothing and deletes nothing.
TEST_F(PageMngrTest, ADeletionLeavesNoPageChosen)
{
    // Yes is the standing answer, so any further question would lead to another deletion and could
    // not go unnoticed.
    CMsgBoxRecorder boxes(IDYES);
    TPageMngr dlg(nullptr);
    // Page 2 is the one shown, so page 1, which moves up to row 0 after the deletion, is not
    // protected and would really be deleted if it were still chosen.
    dlg.SetManageMode(User("MQPAGE2.PPG").c_str());
    dlg.Show();
    Select(dlg, 0);
    ClickAt(dlg.Button1, Centre(dlg.Button1));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string> {"page1", "page2"}));
    // Both the index and the selected state of each row are checked, as either of them could keep
    // the old choice.
    EXPECT_EQ(dlg.ListBox1->ItemIndex(), -1);
    for (int i = 0; i < dlg.ListBox1->Count(); i++)
        EXPECT_FALSE(dlg.ListBox1->Selected(i)) << i;
    ClickAt(dlg.Button1, Centre(dlg.Button1));
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string> {"page1", "page2"}));
    EXPECT_TRUE(FileExists(User("mqpage1.ppg").c_str()));
}

TEST_F(PageMngrTest, MovesStopAtTheEnds)
{
    TPageMngr dlg(nullptr);
    dlg.SetManageMode("");
    dlg.Show();
    struct Case {
        int iSelect;
        bool bUp;
        std::vector<std::string> want;
        bool bChanged;
    };
    // The cases run on the same list, each starting from the order the one before left. From
    // page0, page2, page1 the last case moves row 0 down and gets page2, page0, page1. Reordering
    // the cases changes the expected values.
    const Case cases[] = {
        {0, true, {"page0", "page1", "page2"}, false},
        {2, false, {"page0", "page1", "page2"}, false},
        {2, true, {"page0", "page2", "page1"}, true},
        {0, false, {"page2", "page0", "page1"}, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the flag tells about this one move and a move at an end
        // can be seen to leave it unset.
        dlg.m_bChanged = 0;
        Select(dlg, c.iSelect);
        TXPButton* p = c.bUp ? dlg.XPButton1 : dlg.XPButton2;
        ClickAt(p, Centre(p));
        EXPECT_EQ(Names(), c.want);
        EXPECT_EQ(dlg.m_bChanged != 0, c.bChanged);
        for (int i = 0; i < g_nPages; ++i)
            EXPECT_EQ(dlg.ListBox1->Items()->Get(i), c.want[i]);
    }
}

// Save mode: the answers to the overwrite questions decide the path.
TEST_F(PageMngrTest, SaveModeNamesANewOrAnExistingPage)
{
    struct Case {
        const char* what;
        const char* szTyped; // typed after the selection; null keeps the selected name
        int iSelect;
        int iAnswer;
        int iWantResult; // the dialog's modal result after the click
        const char* szWantName;
        std::string wantPath;
        const char* szWantBox;
    };
    // An empty path in the result means a new file. Typing another name and answering Yes
    // overwrites the selected file under the new name, so "renamed" goes to mqpage1.ppg. No makes
    // a new file in that case, but with an unchanged name it keeps the dialog open with result 0.
    const Case cases[] = {
        {"nothing selected", "new", -1, IDYES, 1, "new", "", nullptr},
        {"new name, No", "renamed", 1, IDNO, 1, "renamed", "",
         "点击“是”覆盖已有页面 page1 ，点击“否”创建新页面文件。  "},
        {"new name, Yes", "renamed", 1, IDYES, 1, "renamed", User("mqpage1.ppg"),
         "点击“是”覆盖已有页面 page1 ，点击“否”创建新页面文件。  "},
        {"same name, Yes", nullptr, 2, IDYES, 1, "page2", User("mqpage2.ppg"), "确定要覆盖页面 page2 吗？  "},
        {"same name, No", nullptr, 2, IDNO, 0, "page2", "", "确定要覆盖页面 page2 吗？  "},
        {"no name", "", -1, IDOK, 0, "", "", "请指定页面文件的名称。  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMsgBoxRecorder boxes(c.iAnswer);
        TPageMngr dlg(nullptr);
        dlg.SetSaveMode();
        dlg.Show();
        EXPECT_FALSE(dlg.XPButton1->Visible());
        if (c.iSelect >= 0) {
            Select(dlg, c.iSelect);
            EXPECT_EQ(dlg.Edit1->Text(), "page" + std::to_string(c.iSelect)) << "the clicked name goes to the edit";
        }
        if (c.szTyped) {
            // The click has put the selected name into the edit, and typing would add to it. An
            // empty typed text therefore leaves the field empty, which is different from null.
            dlg.Edit1->SetText("");
            TypeText(dlg.Edit1, QString::fromUtf8(c.szTyped));
        }
        ClickAt(dlg.Button1, Centre(dlg.Button1));
        EXPECT_EQ(dlg.ModalResult(), c.iWantResult);
        if (c.szWantBox) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szWantBox);
        } else {
            EXPECT_TRUE(boxes.m_aCalls.empty());
        }
        // The result fields are looked at only when the dialog was accepted.
        if (c.iWantResult == 1) {
            EXPECT_STREQ(dlg.m_Result.m_szName, c.szWantName);
            EXPECT_EQ(std::string(dlg.m_Result.m_szPath), c.wantPath);
            EXPECT_EQ(dlg.m_nSelected, c.iSelect);
        }
    }
}

TEST_F(PageMngrTest, TheDialogsSetTheModalFlagAndPutItBack)
{
    CMsgBoxRecorder boxes(IDYES);
    g_bModalDialog = 0;
    BYTE bSeen = 0;
    // The hook is called in place of running the dialog, so the test can click inside it and hand
    // back the modal result. The flag is copied here because it is put back before AskPageName
    // returns.
    g_fnRunPageMngr = [&](TPageMngr& dlg) {
        bSeen = g_bModalDialog;
        dlg.Show();
        EXPECT_FALSE(dlg.XPButton2->Visible());
        Select(dlg, 2);
        ClickAt(dlg.Button1, Centre(dlg.Button1));
        return dlg.ModalResult();
    };
    CPageData result {};
    int iSelected = -1;
    EXPECT_TRUE(AskPageName(nullptr, &result, &iSelected));
    EXPECT_EQ(bSeen, 1);
    EXPECT_EQ(g_bModalDialog, 0);
    EXPECT_EQ(iSelected, 2);
    EXPECT_STREQ(result.m_szName, "page2");
    EXPECT_EQ(std::string(result.m_szPath), User("mqpage2.ppg"));

    // Manage mode: a deletion is written to the index when the dialog closes.
    g_bModalDialog = 1;
    g_fnRunPageMngr = [&](TPageMngr& dlg) {
        bSeen = g_bModalDialog;
        dlg.Show();
        Select(dlg, 0);
        ClickAt(dlg.Button1, Centre(dlg.Button1));
        // The dialog is left with 2 and not with the accepting result 1, and the deletion still
        // has to count as a change.
        return 2;
    };
    // Set back to 0, so the 1 expected below must come from the second dialog and not from the
    // first.
    bSeen = 0;
    EXPECT_TRUE(ManagePages(nullptr, ""));
    g_fnRunPageMngr = nullptr;
    EXPECT_EQ(bSeen, 1);
    // The flag was 1 before the call, so restoring the earlier value is needed; simply clearing it
    // would fail here.
    EXPECT_EQ(g_bModalDialog, 1) << "the flag as it was before";
    EXPECT_EQ(IndexPaths(), (std::vector<std::string> {User("mqpage1.ppg"), User("mqpage2.ppg")}));
    g_bModalDialog = 0;
}
