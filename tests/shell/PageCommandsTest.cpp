// The main window's page menus and page commands: marking the page shown, cycling, opening
// from the menus and the wizard, vanished pages, "%sLASTPAGE.DAT", save and save as.
#include "FrameFixture.h"

#include "client/shell/PageFile.h"
#include "dio/DefaultHotKeys.h"
#include "dio/HotKey.h"
#include "dio/UtilData.h"
#include "platform/win/VirtualKey.h"
#include "client/shell/testing/MFrameAccess.h"
#include "support/FormInput.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

using namespace pagefix;

namespace {

class PageCommandsTest : public FrameTreeTest {
protected:
    void SetUp() override
    {
        FrameTreeTest::SetUp();
        const char* aszNames[] = {"first", "second", "third"};
        for (int i = 0; i < 3; i++) {
            const std::string sPath = PagePath(i);
            ASSERT_TRUE(Put(sPath.c_str(), PageBytes(12, aszNames[i], {{0, -1, -1, SIDE_LEFT, 1.0f}}, {Leaf {}})));
        }
        ASSERT_TRUE(LoadPageList());
        ASSERT_EQ(g_nPages, 3);
    }

    static std::string PagePath(int i) { return std::string(g_szUserPath) + "mqpage" + std::to_string(i) + ".ppg"; }
    static std::string LastPageBytes() { return Get(LastPagePath().c_str()); }

    // The Tag of the checked page item in both menus (they must agree), -1 for none.
    int MarkedPage()
    {
        int iMarked[2] = {-1, -1};
        const TMenuItem* apMenus[2] = {TMFrameAccess::N8(Frame()), TMFrameAccess::PopupMenu2(Frame())->Items()};
        for (int m = 0; m < 2; m++)
            for (int i = 0; i < apMenus[m]->Count(); i++)
                if (apMenus[m]->Items(i)->Checked()) {
                    EXPECT_EQ(iMarked[m], -1) << "two marked items";
                    iMarked[m] = apMenus[m]->Items(i)->Tag;
                }
        EXPECT_EQ(Captions(apMenus[0]), Captions(apMenus[1]));
        EXPECT_EQ(iMarked[0], iMarked[1]);
        return iMarked[0];
    }
    std::string Label() { return GbkToUtf8(TMFrameAccess::m_szPageLabel(Frame())); }
};

} // namespace

TEST_F(PageCommandsTest, CyclingStepsThroughTheListAndWrapsBothWays)
{
    TMFrame& f = Frame();
    OpenPage(PAGE_OPEN_LAST, PagePath(1).c_str());
    f.BuildPageMenu(2);
    ASSERT_EQ(MarkedPage(), 2);

    struct STEP {
        bool bBack;
        int iPage; // 1-based
    } steps[] = {{false, 3}, {false, 1}, {true, 3}, {true, 2}, {true, 1}};
    for (const STEP& s : steps) {
        f.CyclePage(s.bBack);
        SCOPED_TRACE(s.iPage);
        EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, PagePath(s.iPage - 1));
        EXPECT_EQ(MarkedPage(), s.iPage);
        // The last page: its path, NUL-padded to 260 bytes.
        std::string sExpected = PagePath(s.iPage - 1);
        sExpected.resize(260, '\0');
        EXPECT_EQ(LastPageBytes(), sExpected);
    }
    EXPECT_EQ(Label(), "▲first");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PageCommandsTest, CyclingFromAnUnnamedPageAsksToSaveAndGoesToTheFirst)
{
    TMFrame& f = Frame();
    OpenPage(PAGE_OPEN_NEW);
    // The box answers neither Yes nor No: the page is not saved, the command goes on.
    f.CyclePage(false);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "确认: 是否保存当前页面？  ");
    EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, PagePath(0));

    // Yes with an empty pane stops the whole command.
    OpenPage(PAGE_OPEN_NEW);
    SetMessageBoxRecorder([this](HWND, const std::string& sText, const std::string&, UINT) {
        m_boxes.push_back(sText);
        return IDYES;
    });
    m_boxes.clear();
    f.CyclePage(true);
    EXPECT_EQ(m_boxes, (std::vector<std::string> {"是否保存当前页面？  ", "请先指定空白窗口的内容。  "}));
    EXPECT_TRUE(TMFrameAccess::m_pPage(f)->m_strPath.empty());
}

TEST_F(PageCommandsTest, TheLastPageFileDecidesTheMarkedItem)
{
    TMFrame& f = Frame();
    struct CASE {
        const char* szName;
        std::string sStored; // empty: no file
        int iMarked;
        const char* szLabel;
    } cases[] = {
        {"no file", "", 0, "▲ 默认页面"},
        {"default", "Default", 0, "▲ 默认页面"},
        {"ten characters or fewer", "..\\x.ppg", 0, "▲ 默认页面"},
        {"a listed page", PagePath(1), 2, "▲second"},
        {"a path not listed", std::string(g_szUserPath) + "gone.ppg", -1, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        DeleteFile(LastPagePath().c_str());
        if (!c.sStored.empty()) {
            ASSERT_TRUE(WriteLastPage(c.sStored.c_str()));
        }
        std::memset(TMFrameAccess::m_szPageLabel(f), 0, sizeof TMFrameAccess::m_szPageLabel(f));
        f.BuildPageMenu(-1);
        EXPECT_EQ(MarkedPage(), c.iMarked);
        EXPECT_EQ(Label(), c.szLabel);
        // The default item and a separator, then the three pages.
        EXPECT_EQ(Tags(TMFrameAccess::N8(f)), (std::vector<int> {0, 1, 2, 3}));
        EXPECT_TRUE(TMFrameAccess::N8(f)->Items(1)->IsLine());
    }

    // An entry without a path gets no item; the others keep their numbers.
    g_pPages[1].m_szPath[0] = 0;
    f.BuildPageMenu(3);
    EXPECT_EQ(Tags(TMFrameAccess::N8(f)), (std::vector<int> {0, 1, 3}));
    EXPECT_EQ(MarkedPage(), 3);
}

TEST_F(PageCommandsTest, PageLabelIsCutAt28BytesAtACharacter)
{
    TMFrame& f = Frame();
    std::string sHan;
    for (int i = 0; i < 15; i++)
        sHan += GBK("页");
    struct CASE {
        std::string sName;
        size_t nNameBytes;
    } cases[] = {{sHan, 28}, {"a" + sHan, 27}, {"short", 5}};
    for (const CASE& c : cases) {
        std::snprintf(g_pPages[0].m_szName, sizeof g_pPages[0].m_szName, "%s", c.sName.c_str());
        f.BuildPageMenu(1);
        const std::string sLabel = TMFrameAccess::m_szPageLabel(f);
        const std::string sMark = GBK("▲");
        ASSERT_EQ(sLabel.substr(0, sMark.size()), sMark);
        EXPECT_EQ(sLabel.substr(sMark.size()), c.sName.substr(0, c.nNameBytes));
    }
}

TEST_F(PageCommandsTest, AVanishedPageReloadsTheListAndAnUnknownNumberOpensNothing)
{
    TMFrame& f = Frame();
    OpenPage(PAGE_OPEN_LAST, PagePath(0).c_str());
    f.BuildPageMenu(1);
    ASSERT_TRUE(DeleteFile(PagePath(1).c_str()));

    TMFrameAccess::N8(f)->Items(3)->Action()->trigger(); // "second", as a click in the menu
    EXPECT_EQ(m_boxes, (std::vector<std::string> {"提示: 指定的页面不存在。  "}));
    EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, PagePath(0));
    EXPECT_EQ(g_nPages, 2);
    EXPECT_EQ(Captions(TMFrameAccess::N8(f)), (std::vector<std::string> {"默认页面(&D)", "-", "first", "third"}));
    EXPECT_EQ(Captions(TMFrameAccess::PopupMenu2(f)->Items()), Captions(TMFrameAccess::N8(f)));

    // On a new page the menus rebuilt mark no page, whatever the last-page file names.
    ASSERT_TRUE(WriteLastPage(PagePath(0).c_str()));
    f.N10Click(nullptr);
    m_boxes.clear();
    ASSERT_TRUE(DeleteFile(PagePath(2).c_str()));
    TMFrameAccess::N8(f)->Items(3)->Action()->trigger(); // "third"
    EXPECT_EQ(m_boxes, (std::vector<std::string> {"确认: 是否保存当前页面？  ", "提示: 指定的页面不存在。  "}));
    EXPECT_EQ(g_nPages, 1);
    EXPECT_EQ(MarkedPage(), -1);
    OpenPage(PAGE_OPEN_LAST, PagePath(0).c_str());
    f.BuildPageMenu(1);

    // The wizard's number is checked against the list.
    for (int iChosen : {3, -1, 99}) {
        m_boxes.clear();
        g_nChosenPage = iChosen;
        f.OpenPageClick(nullptr);
        EXPECT_EQ(m_boxes, (std::vector<std::string> {"提示: 指定的页面不存在。  "}));
        EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, PagePath(0));
    }

    // Page 0 is the default page.
    g_nChosenPage = 0;
    f.OpenPageClick(nullptr);
    EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, "Default");
    EXPECT_EQ(MarkedPage(), 0);
    std::string sExpected = "Default";
    sExpected.resize(260, '\0');
    EXPECT_EQ(LastPageBytes(), sExpected);
}

// After the page manager changed the list, the menus mark the page shown, wherever the
// last-page file points: a page saved over another listed one, a new page, the default page.
TEST_F(PageCommandsTest, TheManagerLeavesThePageShownMarked)
{
    TMFrame& f = Frame();
    // "third" moves to the top of the list.
    auto manage = [&f] {
        g_fnRunPageMngr = [](TPageMngr& dlg) {
            dlg.ListBox1->SetItemIndex(2);
            dlg.XPButton1Click();
            dlg.XPButton1Click();
            return int(mrCancel);
        };
        f.N53Click(nullptr);
        g_fnRunPageMngr = nullptr;
    };

    OpenPage(PAGE_OPEN_LAST, PagePath(0).c_str());
    ASSERT_TRUE(WriteLastPage(PagePath(0).c_str()));
    // "另存页面" over "second" under a new name.
    SetMessageBoxRecorder([](HWND, const std::string&, const std::string&, UINT) { return IDYES; });
    g_fnRunPageMngr = [](TPageMngr& dlg) {
        dlg.ListBox1->SetItemIndex(1);
        dlg.ListBox1Click();
        dlg.Edit1->SetText("renamed");
        return PressDialogButton(dlg, dlg.Button1);
    };
    f.N19Click(nullptr);
    ASSERT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, PagePath(1));
    ASSERT_EQ(MarkedPage(), 2);
    manage();
    ASSERT_EQ(std::string(g_pPages[0].m_szPath), PagePath(2));
    EXPECT_EQ(MarkedPage(), 3);
    EXPECT_EQ(Label(), "▲renamed");

    f.N10Click(nullptr);
    manage();
    EXPECT_EQ(MarkedPage(), -1);

    SetMessageBoxRecorder([](HWND, const std::string&, const std::string&, UINT) { return IDNO; });
    g_nChosenPage = 0;
    f.OpenPageClick(nullptr);
    ASSERT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, "Default");
    manage();
    EXPECT_EQ(MarkedPage(), 0);
    EXPECT_EQ(Label(), "▲ 默认页面");
}

// The unnamed page the user chose to save before another page comes, when it cannot be
// written: the user is told, and the page stays instead of going unsaved.
TEST_F(PageCommandsTest, AnUnnamedPageThatCannotBeSavedStays)
{
    TMFrame& f = Frame();
    SetMessageBoxRecorder([this](HWND, const std::string& sText, const std::string&, UINT) {
        m_boxes.push_back(sText);
        return IDYES;
    });
    int nAsked = 0;
    g_fnRunPageMngr = [&nAsked](TPageMngr& dlg) {
        nAsked++;
        dlg.Edit1->SetText("mine");
        return PressDialogButton(dlg, dlg.Button1);
    };
    // The user folder cannot take a page file.
    const std::string sFolder = NativePath(g_szUserPath);
    std::filesystem::remove_all(sFolder);
    PutFile(sFolder, "a file");
    const std::function<void()> commands[] = {
        [&f] { f.N10Click(nullptr); },
        [&f] { f.ToolButton4Click(nullptr); },
        [&f] {
            g_nChosenPage = 0;
            f.OpenPageClick(nullptr);
        },
    };
    for (const auto& command : commands) {
        TMultiViewMain* pPage = OpenPage(PAGE_OPEN_NEW);
        PostMessage(pPage->Handle(), UM_PANE_SHOW_BOARD, 0, reinterpret_cast<LPARAM>(pPage->ActivePane()));
        ProcessMessages();
        m_boxes.clear();
        nAsked = 0;
        command();
        ProcessMessages();
        EXPECT_EQ(nAsked, 1);
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[0], "是否保存当前页面？  ");
        EXPECT_EQ(m_boxes[1].rfind("页面无法保存：", 0), 0u) << m_boxes[1];
        ASSERT_EQ(TMFrameAccess::m_pPage(f), pPage);
        EXPECT_TRUE(pPage->m_strPath.empty());
        ASSERT_EQ(pPage->m_Panes.size(), 1u);
        EXPECT_EQ(pPage->m_Panes[0]->m_Attr.m_nType, VIEW_REPORT);
    }
    // The naming cancelled: the command goes on without saving.
    g_fnRunPageMngr = [](TPageMngr&) { return int(mrCancel); };
    TMultiViewMain* pPage = OpenPage(PAGE_OPEN_NEW);
    PostMessage(pPage->Handle(), UM_PANE_SHOW_BOARD, 0, reinterpret_cast<LPARAM>(pPage->ActivePane()));
    ProcessMessages();
    f.N10Click(nullptr);
    EXPECT_NE(TMFrameAccess::m_pPage(f), pPage);
    g_fnRunPageMngr = nullptr;
}

TEST_F(PageCommandsTest, SaveAsksForANameForTheDefaultPageOnlyAndNeverWithEmptyPanes)
{
    TMFrame& f = Frame();
    int nAsked = 0;
    g_fnRunPageMngr = [&nAsked](TPageMngr&) {
        nAsked++;
        return int(mrCancel);
    };
    OpenPage(PAGE_OPEN_DEFAULT);
    f.N12Click(nullptr);
    EXPECT_EQ(nAsked, 1);

    // A named page is written in place.
    OpenPage(PAGE_OPEN_LAST, PagePath(2).c_str());
    ASSERT_TRUE(DeleteFile(PagePath(2).c_str()));
    f.N12Click(nullptr);
    EXPECT_EQ(nAsked, 1);
    PageTree tree;
    EXPECT_EQ(ReadPageFile(PagePath(2).c_str(), &tree), PAGE_READ_OK);
    f.N19Click(nullptr);
    EXPECT_EQ(nAsked, 2);

    // An empty pane stops save and save as.
    OpenPage(PAGE_OPEN_NEW);
    f.N12Click(nullptr);
    f.N19Click(nullptr);
    EXPECT_EQ(nAsked, 2);
    EXPECT_EQ(m_boxes, (std::vector<std::string> {"提示: 请先指定空白窗口的内容。  ", "提示: 请先指定空白窗口的内容。  "}));
}

TEST_F(PageCommandsTest, StartPageOpensTheLastPageAndNewPageMarksNone)
{
    TMFrame& f = Frame();
    OpenPage(PAGE_OPEN_LAST, PagePath(0).c_str());
    ASSERT_TRUE(WriteLastPage(PagePath(2).c_str()));
    TMultiViewMain* pOld = TMFrameAccess::m_pPage(f);
    f.ToolButton4Click(nullptr);
    EXPECT_NE(TMFrameAccess::m_pPage(f), pOld);
    EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, PagePath(2));
    EXPECT_EQ(MarkedPage(), 3);

    f.N10Click(nullptr);
    EXPECT_TRUE(TMFrameAccess::m_pPage(f)->m_strPath.empty());
    EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_Panes.size(), 1u);
    EXPECT_EQ(MarkedPage(), -1);
}

// The last-page file names a listed page that cannot be read (emptied, damaged): the window
// shows the default page instead, and the menus and the label say so, at the start and after
// "起始页", instead of naming the page that is not shown.
TEST_F(PageCommandsTest, AnUnreadableLastPageShowsAndMarksTheDefaultPage)
{
    const struct {
        const char* szName;
        std::string sBytes;
    } cases[] = {
        {"emptied", ""},
        {"damaged", "not a page file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_TRUE(Put(PagePath(1).c_str(), c.sBytes));
        ASSERT_TRUE(WriteLastPage(PagePath(1).c_str()));
        const std::function<void(TMFrame&)> ways[] = {
            [](TMFrame& f) {
                f.BuildPageMenu(-1); // as the start-up leaves them before the page comes
                f.FormShow(nullptr);
            },
            [](TMFrame& f) { f.ToolButton4Click(nullptr); },
        };
        for (const auto& way : ways) {
            TMFrame& f = Frame();
            ShowFrame();
            OpenPage(PAGE_OPEN_LAST, PagePath(0).c_str());
            f.BuildPageMenu(1);
            if (&way == &ways[0]) {
                delete TMFrameAccess::m_pPage(f);
                TMFrameAccess::m_pPage(f) = nullptr;
            }
            m_boxes.clear();
            way(f);
            ProcessMessages();
            ASSERT_NE(TMFrameAccess::m_pPage(f), nullptr);
            EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, "Default");
            EXPECT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(MarkedPage(), 0);
            EXPECT_EQ(Label(), "▲ 默认页面");
            // The file is left where it was, still named.
            EXPECT_EQ(LastPageBytes().substr(0, PagePath(1).size()), PagePath(1));
        }
    }
}

// A page saved under a new name is the marked page of both menus and of the status bar's label.
TEST_F(PageCommandsTest, SaveAsMarksTheSavedPage)
{
    TMFrame& f = Frame();
    OpenPage(PAGE_OPEN_DEFAULT);
    f.BuildPageMenu(0);
    ASSERT_EQ(Label(), "▲ 默认页面");
    g_fnRunPageMngr = [](TPageMngr& dlg) {
        dlg.Edit1->SetText("fourth");
        return PressDialogButton(dlg, dlg.Button1);
    };
    f.N19Click(nullptr);
    g_fnRunPageMngr = nullptr;
    ASSERT_EQ(g_nPages, 4);
    EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, g_pPages[3].m_szPath);
    EXPECT_EQ(MarkedPage(), 4);
    EXPECT_EQ(Label(), "▲fourth");
}

// Enter at the quit question about an unnamed page cancels the quit: the window stays, and
// nothing is saved or asked.
TEST_F(PageCommandsTest, EnterAtTheQuitQuestionKeepsTheWindowOpen)
{
    TMFrame& f = Frame();
    ShowFrame();
    OpenPage(PAGE_OPEN_NEW);
    int nAsked = 0;
    g_fnRunPageMngr = [&nAsked](TPageMngr&) {
        nAsked++;
        return int(mrCancel);
    };
    // The real box, answered with the key.
    MessageBoxRecorder fnSaved = SetMessageBoxRecorder(nullptr);
    QString sAsked;
    bool bUnanswered = false;
    std::function<void()> fnPressEnter = [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox) {
            QTimer::singleShot(10, fnPressEnter);
            return;
        }
        sAsked = pBox->text();
        QWidget* pTarget = pBox->focusWidget() ? pBox->focusWidget() : pBox;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(pTarget, &press);
        // Not answered by the key: closed, and the test fails instead of hanging.
        QTimer::singleShot(2000, pBox, [pBox, &bUnanswered] {
            bUnanswered = true;
            pBox->done(0);
        });
    };
    QTimer::singleShot(10, fnPressEnter);
    bool bCanClose = true;
    f.FormCloseQuery(nullptr, bCanClose);
    SetMessageBoxRecorder(std::move(fnSaved));
    EXPECT_EQ(sAsked, QString::fromUtf8("对默认页面所作的修改不会被保存，是否另存当前页面？  "));
    EXPECT_FALSE(bUnanswered);
    EXPECT_FALSE(bCanClose);
    EXPECT_EQ(nAsked, 0);
}

// The quit questions run with the hot keys held off, as every box over the window does: the
// quit key (Alt+F4) pressed under the question about the default page must not close the
// window and free its page under the question, whose Yes goes on to save that page. The key
// is pressed only once the flag is seen down, so that the test fails instead of crashing.
TEST_F(PageCommandsTest, TheQuitQuestionsHoldTheHotKeysOff)
{
    const CDefaultHotKeys keys;
    TMFrame& f = Frame();
    ShowFrame();
    for (const char* szPage : {"", "first"}) {
        SCOPED_TRACE(*szPage ? "a named page" : "an unnamed page");
        if (*szPage)
            OpenPage(PAGE_OPEN_LAST, PagePath(0).c_str());
        else
            OpenPage(PAGE_OPEN_NEW);
        TMultiViewMain* pPage = TMFrameAccess::m_pPage(f);
        std::vector<std::string> aAsked;
        std::vector<bool> aHeld;
        MessageBoxRecorder fnSaved = SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
            aAsked.push_back(sText);
            aHeld.push_back(g_bModalDialog != 0);
            if (aHeld.back() && aAsked.size() == 1) {
                MSG msg {f.Handle(), WM_SYSKEYDOWN, VK_F1 + 3 /* F4 */, LPARAM(1) << 29, 0, {}};
                bool bHandled = false;
                f.FilterAppMessage(msg, bHandled);
                ProcessMessages();
            }
            return IDCANCEL; // the user stays
        });
        bool bCanClose = true;
        f.FormCloseQuery(nullptr, bCanClose);
        SetMessageBoxRecorder(std::move(fnSaved));
        EXPECT_FALSE(bCanClose);
        EXPECT_EQ(aAsked.size(), 1u);
        EXPECT_EQ(aHeld, std::vector<bool> {true});
        EXPECT_EQ(TMFrameAccess::m_pPage(f), pPage) << "the page stayed";
        EXPECT_TRUE(f.Visible());
        EXPECT_EQ(g_bModalDialog, 0);
    }
}

// The boxes over the page whose handlers go on with it after the answer (the save question of
// the page commands, the page that could not be read) hold the hot keys off too: the quit key
// under them would close the window and free the page.
TEST_F(PageCommandsTest, TheBoxesOverThePageHoldTheHotKeysOff)
{
    TMFrame& f = Frame();
    ShowFrame();
    const struct {
        const char* szWhat;
        std::function<void()> fnRun;
    } cases[] = {
        {"the save question of 新建页面", [this, &f] {
             OpenPage(PAGE_OPEN_NEW);
             f.N10Click(nullptr);
         }},
        {"the save question of 起始页", [this, &f] {
             OpenPage(PAGE_OPEN_NEW);
             f.ToolButton4Click(nullptr);
         }},
        {"the page that could not be read", [this] {
             ASSERT_TRUE(Put(PagePath(1).c_str(), "not a page file"));
             OpenPage(PAGE_OPEN_LAST, PagePath(1).c_str());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        std::vector<bool> aHeld;
        MessageBoxRecorder fnSaved = SetMessageBoxRecorder([&aHeld](HWND, const std::string&, const std::string&, UINT) {
            aHeld.push_back(g_bModalDialog != 0);
            return IDNO;
        });
        c.fnRun();
        ProcessMessages();
        SetMessageBoxRecorder(std::move(fnSaved));
        EXPECT_EQ(aHeld, std::vector<bool> {true});
        EXPECT_EQ(g_bModalDialog, 0);
    }
}

// "起始页" keeps a split made on the page shown when pages save themselves: the start page
// shows it and the quit writes it; without the setting the file's layout comes back.
TEST_F(PageCommandsTest, StartPageKeepsTheSplitOfThePageShown)
{
    for (bool bAutoSave : {true, false}) {
        SCOPED_TRACE(bAutoSave);
        const size_t nPanes = bAutoSave ? 2u : 1u;
        ASSERT_TRUE(Put(PagePath(0).c_str(), PageBytes(12, "first", {{0, -1, -1, SIDE_LEFT, 1.0f}}, {Leaf {}})));
        ASSERT_TRUE(WriteLastPage(PagePath(0).c_str()));
        TMFrame& f = Frame();
        TMFrameAccess::m_Terminal(f).Settings.bAutoSavePage = bAutoSave;
        TMultiViewMain* pPage = OpenPage(PAGE_OPEN_LAST, PagePath(0).c_str());
        PostMessage(pPage->Handle(), UM_PANE_SPLIT_V, 0, reinterpret_cast<LPARAM>(pPage->ActivePane()));
        ProcessMessages();
        ASSERT_EQ(pPage->m_Panes.size(), 2u);

        f.ToolButton4Click(nullptr);
        ProcessMessages();
        EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, PagePath(0));
        EXPECT_EQ(TMFrameAccess::m_pPage(f)->m_Panes.size(), nPanes);

        TCloseAction action = caFree;
        f.FormClose(nullptr, action);
        ProcessMessages();
        PageTree tree;
        ASSERT_EQ(ReadPageFile(PagePath(0).c_str(), &tree), PAGE_READ_OK);
        EXPECT_EQ(size_t(tree.PaneCount()), nPanes);
        EXPECT_TRUE(m_boxes.empty());
        m_pFrame.reset();
        m_pTerminal.reset();
    }
}

// The menus and tool buttons follow the active view of every page the window takes: at the
// start, after "起始页" and "新建页面" (fresh page windows) and after "打开页面" (the same
// window reloaded), on pages of one pane, where a click changes nothing.
TEST_F(PageCommandsTest, ToolsFollowTheActiveViewOfEachNewPage)
{
    const std::string sKLine = PagePath(1);
    Leaf chart;
    chart.nType = VIEW_TECH;
    ASSERT_TRUE(Put(sKLine.c_str(), PageBytes(12, "second", {{0, -1, -1, SIDE_LEFT, 1.0f}}, {chart})));
    auto expectToolsOf = [this](int16_t nType) {
        TMFrame& f = Frame();
        TMultiViewChild* pActive = TMFrameAccess::m_pPage(f)->ActivePane();
        ASSERT_NE(pActive, nullptr);
        ASSERT_EQ(pActive->m_Attr.m_nType, nType);
        const bool bChart = nType == VIEW_TECH;
        EXPECT_EQ(TMFrameAccess::N2(f)->Visible(), nType == VIEW_REPORT) << "板块";
        EXPECT_EQ(TMFrameAccess::MenuItem117(f)->Visible(), bChart) << "分析";
        EXPECT_EQ(TMFrameAccess::MenuItem128(f)->Visible(), bChart) << "画线工具";
        EXPECT_EQ(TMFrameAccess::LineBtn(f)->Visible(), bChart);
        const auto& periods = TMFrameAccess::Cycle(f);
        EXPECT_EQ(std::count_if(std::begin(periods), std::end(periods), [](TToolButton* p) { return p->Visible(); }),
                  bChart ? std::ssize(periods) : 0) << "period buttons";
        EXPECT_EQ(TMFrameAccess::ToolButton22(f)->Visible(), bChart || nType == VIEW_REND);
        const TForm* pPalette = TMFrameAccess::m_pLineToolBox(f);
        EXPECT_EQ(pPalette && pPalette->Visible(), bChart && TMFrameAccess::LineBtn(f)->Down()) << "palette";
    };
    // The start-up hides the groups before the page comes; the test's window starts with all
    // of them shown, so that both ways of getting it wrong show.
    for (bool bHidden : {true, false}) {
        for (const char* szLast : {"", "kline"}) {
            SCOPED_TRACE(std::string(szLast) + (bHidden ? " hidden" : " shown"));
            if (*szLast)
                ASSERT_TRUE(WriteLastPage(sKLine.c_str()));
            else
                DeleteFile(LastPagePath().c_str());
            TMFrame& f = Frame();
            ShowFrame();
            for (int iGroup : {0, 2, 3})
                f.ShowChartTools(!bHidden, iGroup);
            f.FormShow(nullptr);
            ProcessMessages();
            expectToolsOf(*szLast ? VIEW_TECH : VIEW_REPORT);
            delete TMFrameAccess::m_pPage(f);
            TMFrameAccess::m_pPage(f) = nullptr;
            m_pFrame.reset();
            m_pTerminal.reset();
        }
    }

    TMFrame& f = Frame();
    ShowFrame();
    DeleteFile(LastPagePath().c_str());
    f.FormShow(nullptr);
    ProcessMessages();
    auto click = [&f] {
        TMultiViewChild* p = TMFrameAccess::m_pPage(f)->ActivePane();
        SendMessage(p->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        SendMessage(p->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
        ProcessMessages();
    };
    const struct {
        const char* szWhat;
        std::function<void()> fnDo;
        int16_t nType;
    } steps[] = {
        {"打开页面", [&f] {
             g_nChosenPage = 2;
             f.OpenPageClick(nullptr);
             ProcessMessages();
             // The drawing-tool palette up over the chart.
             TMFrameAccess::LineBtn(f)->SetDown(true);
             f.LineBtnClick(TMFrameAccess::LineBtn(f));
             ASSERT_NE(TMFrameAccess::m_pLineToolBox(f), nullptr);
         }, VIEW_TECH},
        {"新建页面", [&f] { f.N10Click(nullptr); }, VIEW_NONE},
        {"click on the one pane", click, VIEW_NONE},
        {"起始页 (the chart)", [&f] { f.ToolButton4Click(nullptr); }, VIEW_TECH},
        {"起始页 (the board)", [&f] {
             ASSERT_TRUE(WriteLastPage(PagePath(0).c_str()));
             f.ToolButton4Click(nullptr);
         }, VIEW_REPORT},
        {"click on the one pane", click, VIEW_REPORT},
        {"新建页面", [&f] { f.N10Click(nullptr); }, VIEW_NONE},
        {"打开页面 (the default page)", [&f] {
             g_nChosenPage = 0;
             f.OpenPageClick(nullptr);
         }, VIEW_REPORT},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.szWhat);
        s.fnDo();
        ProcessMessages();
        expectToolsOf(s.nType);
    }
}

// The shown page's file damaged on disk (grown, cut) is set aside, not written over, when the
// page is saved in place: by "保存页面" or by the automatic save of "新建页面". The user is told
// where it went.
TEST_F(PageCommandsTest, ASaveInPlaceSetsADamagedPageFileAside)
{
    TMFrame& f = Frame();
    TMFrameAccess::m_Terminal(f).Settings.bAutoSavePage = true;
    const std::string sPath = PagePath(0);
    const std::string sSound = Get(sPath.c_str());
    const struct {
        const char* szDamage;
        std::string sDamaged;
    } damages[] = {{"grown", sSound + std::string(100, 'x')}, {"cut", sSound.substr(0, sSound.size() - 100)}};
    const struct {
        const char* szSave;
        std::function<void()> fnSave;
    } saves[] = {{"保存页面", [&f] { f.N12Click(nullptr); }}, {"新建页面", [&f] { f.N10Click(nullptr); }}};
    int nAside = 0;
    for (const auto& d : damages)
        for (const auto& s : saves) {
            SCOPED_TRACE(std::string(d.szDamage) + ", " + s.szSave);
            ASSERT_TRUE(Put(sPath.c_str(), sSound));
            OpenPage(PAGE_OPEN_LAST, sPath.c_str());
            ASSERT_EQ(TMFrameAccess::m_pPage(f)->m_strPath, sPath);
            ASSERT_TRUE(Put(sPath.c_str(), d.sDamaged));
            m_boxes.clear();
            s.fnSave();
            ProcessMessages();
            nAside++;
            const std::string sAside = sPath + ".damaged" + (nAside > 1 ? std::to_string(nAside) : "");
            EXPECT_EQ(Get(sAside.c_str()), d.sDamaged) << "the damaged file is kept";
            PageTree tree;
            EXPECT_EQ(ReadPageFile(sPath.c_str(), &tree), PAGE_READ_OK) << "the page is saved";
            EXPECT_TRUE(std::any_of(m_boxes.begin(), m_boxes.end(),
                                    [](const std::string& b) { return b.find(".damaged") != std::string::npos; }))
                << "the user is told";
        }
}
