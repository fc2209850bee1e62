#include "TextViewFixture.h"

#include "client/boards/F10View.h"
#include "client/boards/NewsView.h"
#include "client/boards/NotesView.h"
#include "client/boards/TextPane.h"
#include "client/shell/MFrame.h"
#include "client/shell/testing/MFrameAccess.h"
#include "controls/MQPageTab.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Menus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using boards::TZQNote;
using F10View = boards::TTextForm;

// What a right click on the control brings up: the menu is pictured, then the item with
// the caption (UTF-8) is chosen by keys as a user would, or the menu is closed for "".
// Returns whether the item was found among the shown ones.
bool ChooseFromContextMenu(TWinControl* pControl, const std::string& sCaption, const char* szShot)
{
    bool bFound = false;
    const QString sText = QString::fromStdString(sCaption);
    const QString sShot = QString::fromUtf8(szShot ? szShot : "");
    QTimer::singleShot(0, [&bFound, sText, sShot] {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        if (!sShot.isEmpty()) {
            QDir().mkpath(g_sTextViewShotFolder);
            pMenu->grab().save(g_sTextViewShotFolder + "/" + sShot, "PNG");
        }
        for (QAction* pAction : pMenu->actions())
            if (!sText.isEmpty() && pAction->isVisible() && pAction->text() == sText) {
                bFound = true;
                pMenu->setActiveAction(pAction);
                QKeyEvent ev(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(pMenu, &ev);
                return;
            }
        pMenu->close();
    });
    SendMessage(pControl->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pControl->Handle()), MAKELPARAM(5, 5));
    ProcessMessages();
    return bFound;
}

std::vector<std::string> Captions(const TPopupMenu* pMenu)
{
    std::vector<std::string> a;
    for (int i = 0; i < pMenu->Items()->Count(); i++) {
        const TMenuItem* p = pMenu->Items()->Items(i);
        a.push_back(GbkToUtf8(p->Caption()) + (p->Visible() ? "" : " [hidden]"));
    }
    return a;
}

TMenuItem* ItemOf(const TPopupMenu* pMenu, const char* szCaption)
{
    for (int i = 0; i < pMenu->Items()->Count(); i++)
        if (GbkToUtf8(pMenu->Items()->Items(i)->Caption()) == szCaption)
            return pMenu->Items()->Items(i);
    return nullptr;
}

class TextMenusTest : public TextViewTest {
protected:
    // The active pane opens a view of these attributes.
    TMultiViewChild* Open(VIEW_ATTR_12 a)
    {
        SendMessage(Frame().Handle(), UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(new VIEW_ATTR_12(a)));
        ProcessMessages();
        TMultiViewChild* p = m_pPage->ActivePane();
        if (p)
            p->InitAfterShow();
        return p;
    }
    F10View* F10Pane(STKPTR s)
    {
        VIEW_ATTR_12 a(ZeroRecord {});
        a.m_nType = VIEW_TEXT;
        a.m_Stock.Set(s);
        a.m_uBlockId = 0xFFFF;
        return dynamic_cast<F10View*>(Open(a));
    }
    TZQNote* NotesPane(int iList)
    {
        VIEW_ATTR_12 a(ZeroRecord {});
        a.m_nType = VIEW_ZQNOTE;
        a.m_uBlockId = uint32_t(iList);
        return dynamic_cast<TZQNote*>(Open(a));
    }
    // Splits the only pane side by side.
    void SplitInTwo()
    {
        ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
        Post(Pane(0), UM_PANE_SPLIT_V);
        ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
    }
    void Activate(int i) { Activate(Pane(i)); }
    void Activate(TMultiViewChild* pPane)
    {
        m_pPage->SetActiveChild(pPane);
        ProcessMessages();
    }
    void PutNote(int iList, const char* szTitle, const char* szName, const std::string& sText)
    {
        std::string r(NOTE_RECORD_SIZE, '\0');
        std::memcpy(&r[8], szTitle, std::strlen(szTitle));
        std::memcpy(&r[NOTE_NAME_AT], szName, std::strlen(szName));
        const uint32_t t = 930u << 20 | 261212u;
        std::memcpy(&r[104], &t, 4);
        PutFile(m_client.Native("data/notes/notes" + std::to_string(iList) + ".ls2"), r);
        PutFile(m_client.Native(std::string("data/notes/") + szName), sText);
    }
};

// Every text view's menus, in order, with the link items built but hidden; the list menu
// also comes up on the view itself.
TEST_F(TextMenusTest, EachViewsMenusInOrderWithHiddenLinkItems)
{
    const std::vector<std::string> aTextBox = {"后退        ESC", "-", "复制(&C)", "另存为(&A)", "-", "打印(&P)"};
    std::vector<std::string> aF10 = aTextBox, aArticle = aTextBox;
    aF10.insert(aF10.begin(), "联动(&S) [hidden]");
    aArticle.push_back("联动(&S) [hidden]");
    const std::vector<std::string> aNewsList = {"联动(&S) [hidden]", "后退        ESC", "-", "打印(&P)"};
    const std::vector<std::string> aNotesList = {"联动(&S) [hidden]", "后退(&B)", "-", "打印(&P)"};

    F10View* pF10 = F10Pane(STKPTR(0, 0, 8));
    ASSERT_NE(pF10, nullptr);
    EXPECT_EQ(pF10->RichEdit1->PopupMenu(), pF10->PopupMenu1);
    EXPECT_EQ(Captions(pF10->PopupMenu1), aF10);

    NewsView* pNews = NewsPane(0);
    ASSERT_NE(pNews, nullptr);
    struct MenuCase {
        const char* szWhere;
        TPopupMenu* pShown;
        TPopupMenu* pExpected;
        const std::vector<std::string>* pCaptions;
    };
    const MenuCase aNews[] = {
        {"article", pNews->RichEdit1->PopupMenu(), pNews->ArticleMenu, &aArticle},
        {"list", pNews->NewsList->PopupMenu(), pNews->ListMenu, &aNewsList},
        {"view", pNews->PopupMenu(), pNews->ListMenu, &aNewsList},
    };
    for (const MenuCase& c : aNews) {
        ASSERT_NE(c.pShown, nullptr) << c.szWhere;
        EXPECT_EQ(c.pShown, c.pExpected) << c.szWhere;
        EXPECT_EQ(Captions(c.pShown), *c.pCaptions) << c.szWhere;
    }
    ASSERT_NE(pNews->SearchPageTab->PopupMenu(), nullptr);
    EXPECT_EQ(Captions(pNews->SearchPageTab->PopupMenu()), std::vector<std::string> {"新闻类型(&T)"});

    TZQNote* pNotes = NotesPane(0);
    ASSERT_NE(pNotes, nullptr);
    const MenuCase aNotes[] = {
        {"note", pNotes->RichEdit1->PopupMenu(), pNotes->NoteMenu, &aArticle},
        {"list", pNotes->NoteList->PopupMenu(), pNotes->ListMenu, &aNotesList},
        {"view", pNotes->PopupMenu(), pNotes->ListMenu, &aNotesList},
    };
    for (const MenuCase& c : aNotes) {
        ASSERT_NE(c.pShown, nullptr) << c.szWhere;
        EXPECT_EQ(c.pShown, c.pExpected) << c.szWhere;
        EXPECT_EQ(Captions(c.pShown), *c.pCaptions) << c.szWhere;
    }
}

// The items chosen from the menus as a user would: back to the list, back to the previous
// view, copy, print; the hidden link item cannot be chosen.
TEST_F(TextMenusTest, ItemsChosenFromTheMenusAct)
{
    CTempFolder folder;
    Printer()->SetOutputFile(folder.Program("menu.pdf")); // somewhere to print: the item is on
    PrintDialogRunner fnOld = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
        printer.SetOutputFile(folder.Program("menu.pdf"));
        return true;
    });
    Add(1, 1, 1211, 930, "bank results");
    Add(2, 2, 1212, 1000, "bond auction");
    PutFile(m_client.Native("data/info/00000002.txt"), "auction text\r\nsecond line");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    p->SetBounds(0, 0, 600, 400);
    ASSERT_GE(p->NewsList->Count(), 3);

    // The list's menu prints the rows on one page.
    ASSERT_TRUE(ChooseFromContextMenu(p->NewsList, "打印(&P)", "menu-news-list.png"));
    std::vector<std::string> aPages = PdfPageTexts(folder.Native("menu.pdf"));
    ASSERT_EQ(aPages.size(), 1u);
    EXPECT_NE(aPages[0].find("bond auction"), std::string::npos) << aPages[0];
    EXPECT_FALSE(ChooseFromContextMenu(p->NewsList, "联动(&S)", nullptr));
    EXPECT_EQ(p->m_bLinked, 0);

    // The article's menu: copy takes the whole text, back shows the list again.
    p->NewsList->SetItemIndex(0);
    p->NewsListDblClick(nullptr);
    ASSERT_TRUE(p->ArticleShown());
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(ChooseFromContextMenu(p->RichEdit1, "复制(&C)", "menu-news-article.png"));
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->text().trimmed().toStdString(), "auction text\nsecond line");
    // The copy carries no colour of the box (its light text): pasted, it is black.
    EXPECT_FALSE(pData->html().contains("#e6e6e6", Qt::CaseInsensitive)) << pData->html().toStdString();
    EXPECT_EQ(p->RichEdit1->SelLength(), 0);
    ASSERT_TRUE(ChooseFromContextMenu(p->RichEdit1, "后退        ESC", nullptr));
    EXPECT_FALSE(p->ArticleShown());
    EXPECT_TRUE(p->NewsList->Visible());

    // The list's back item leaves the news view for the one before it (the board here).
    ASSERT_TRUE(ChooseFromContextMenu(p->NewsList, "后退        ESC", nullptr));
    ProcessMessages();
    ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
    EXPECT_EQ(Pane(0)->m_Attr.m_nType, VIEW_REPORT);

    // The notes: the text's back item shows the list, the list's "后退(&B)" leaves the view.
    PutNote(0, "holiday notice", "H1.TXT", "closed on friday");
    TZQNote* pNotes = NotesPane(0);
    ASSERT_NE(pNotes, nullptr);
    ASSERT_EQ(pNotes->NoteList->Count(), 1);
    pNotes->NoteList->SetItemIndex(0);
    pNotes->NoteListDblClick(nullptr);
    ASSERT_TRUE(pNotes->IsNoteTextVisible());
    ASSERT_TRUE(ChooseFromContextMenu(pNotes->RichEdit1, "打印(&P)", "menu-notes-text.png"));
    aPages = PdfPageTexts(folder.Native("menu.pdf"));
    ASSERT_EQ(aPages.size(), 1u);
    EXPECT_NE(aPages[0].find("closed on friday"), std::string::npos) << aPages[0];
    ASSERT_TRUE(ChooseFromContextMenu(pNotes->RichEdit1, "后退        ESC", nullptr));
    EXPECT_FALSE(pNotes->IsNoteTextVisible());
    ASSERT_TRUE(ChooseFromContextMenu(pNotes->NoteList, "后退(&B)", "menu-notes-list.png"));
    ProcessMessages();
    EXPECT_NE(Pane(0)->m_Attr.m_nType, VIEW_ZQNOTE);

    // The F10 view's back item.
    F10View* pF10 = F10Pane(STKPTR(0, 0, 8));
    ASSERT_NE(pF10, nullptr);
    ASSERT_TRUE(ChooseFromContextMenu(pF10->RichEdit1, "后退        ESC", "menu-f10.png"));
    ProcessMessages();
    EXPECT_NE(Pane(0)->m_Attr.m_nType, VIEW_TEXT);

    SetPrintDialogRunner(std::move(fnOld));
    Printer()->SetOutputFile("");
}

// Two F10 panes on a page, both linked from the main window's item: one pane's own hidden
// item switches it off (the main window's item loses its check) and it no longer follows an
// instrument opened elsewhere; the other still does.
TEST_F(TextMenusTest, LinkItemsOnAPageWithTwoPanes)
{
    SplitInTwo();
    Activate(1);
    F10View* pRight = F10Pane(STKPTR(0, 0, 3));
    ASSERT_NE(pRight, nullptr);
    Activate(0);
    F10View* pLeft = F10Pane(STKPTR(0, 0, 3));
    ASSERT_NE(pLeft, nullptr);
    ASSERT_NE(pLeft, pRight);
    TMFrame& frame = Frame();
    ASSERT_NE(TMFrameAccess::N11(frame), nullptr);
    frame.N11Click(nullptr);
    ASSERT_TRUE(TMFrameAccess::N11(frame)->Checked());
    ASSERT_EQ(pLeft->m_bLinked, 1);
    ASSERT_EQ(pRight->m_bLinked, 1);

    TMenuItem* pLink = ItemOf(pLeft->PopupMenu1, "联动(&S)");
    ASSERT_NE(pLink, nullptr);
    EXPECT_FALSE(pLink->Visible());
    // Popping up shows the flag; the menu itself is closed unchosen.
    ChooseFromContextMenu(pLeft->RichEdit1, "", nullptr);
    EXPECT_TRUE(pLink->Checked());
    pLink->Click();
    EXPECT_EQ(pLeft->m_bLinked, 0);
    EXPECT_EQ(pRight->m_bLinked, 1);
    EXPECT_FALSE(TMFrameAccess::N11(frame)->Checked());
    ChooseFromContextMenu(pLeft->RichEdit1, "", nullptr);
    EXPECT_FALSE(pLink->Checked());

    // An F10 record opened from elsewhere goes to the linked pane only.
    VIEW_ATTR_12 a(ZeroRecord {});
    a.m_nType = VIEW_TEXT;
    a.m_Stock.Set(STKPTR(0, 0, 8));
    m_pPage->ShowInLinkedViews(&a, false);
    EXPECT_EQ(pRight->Stock(), STKPTR(0, 0, 8));
    EXPECT_EQ(pLeft->Stock(), STKPTR(0, 0, 3));

    // Switching it on again does not check the main window's item.
    pLink->Click();
    EXPECT_EQ(pLeft->m_bLinked, 1);
    EXPECT_FALSE(TMFrameAccess::N11(frame)->Checked());
    m_pPage->ShowInLinkedViews(&a, false);
    EXPECT_EQ(pLeft->Stock(), STKPTR(0, 0, 8));
}

// The news and notes views' link items, on the article or note box and on the list, toggle
// their own pane's flag only.
TEST_F(TextMenusTest, NewsAndNotesLinkItemsToggleTheirOwnPane)
{
    SplitInTwo();
    Activate(1);
    TZQNote* pNotes = NotesPane(0);
    ASSERT_NE(pNotes, nullptr);
    Activate(0);
    NewsView* pNews = NewsPane(0);
    ASSERT_NE(pNews, nullptr);
    ASSERT_NE(static_cast<TMultiViewChild*>(pNews), Pane(1));
    Frame().N11Click(nullptr);
    ASSERT_TRUE(TMFrameAccess::N11(Frame())->Checked());
    struct LinkCase {
        const char* szWhere;
        TPopupMenu* pMenu;
        TMultiViewChild* pPane;
        TMultiViewChild* pOther;
    } aCases[] = {
        {"news article", pNews->ArticleMenu, pNews, pNotes},
        {"news list", pNews->ListMenu, pNews, pNotes},
        {"notes text", pNotes->NoteMenu, pNotes, pNews},
        {"notes list", pNotes->ListMenu, pNotes, pNews},
    };
    for (const LinkCase& c : aCases) {
        TMenuItem* pLink = ItemOf(c.pMenu, "联动(&S)");
        ASSERT_NE(pLink, nullptr) << c.szWhere;
        const BYTE bOther = c.pOther->m_bLinked;
        const BYTE bBefore = c.pPane->m_bLinked;
        c.pMenu->OnPopup(c.pMenu);
        EXPECT_EQ(pLink->Checked(), bBefore != 0) << c.szWhere;
        pLink->Click();
        EXPECT_EQ(c.pPane->m_bLinked, bBefore ? 0 : 1) << c.szWhere;
        EXPECT_EQ(c.pOther->m_bLinked, bOther) << c.szWhere;
        c.pMenu->OnPopup(c.pMenu);
        EXPECT_EQ(pLink->Checked(), c.pPane->m_bLinked != 0) << c.szWhere;
    }
    EXPECT_FALSE(TMFrameAccess::N11(Frame())->Checked());
}

// All 128 types named and chosen: 129 type tabs, the last one type 128's; a news item of
// type 128 opens on it, its tab scrolled into view.
TEST_F(TextMenusTest, Type128GetsTheLastTab)
{
    std::string s = "[NEWSTYPE]\r\nFilter=-1,-1,-1,-1\r\n";
    for (int n = 1; n <= 128; n++)
        s += "ID" + std::to_string(n) + "=T" + std::to_string(n) + "\r\n";
    PutFile(m_client.Native("CFG/NewsType.INI"), s);
    LoadNewsTypes();
    Add(7, 128, 1212, 900, "type 128 item");
    Add(8, 3, 1212, 905, "type 3 item");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    p->SetBounds(0, 0, 700, 400);
    ProcessMessages();
    const TStrings* pTitles = p->SearchPageTab->Titles();
    ASSERT_EQ(pTitles->Count(), NEWS_TYPE_TABS);
    EXPECT_EQ(pTitles->Get(128), "T128");
    ASSERT_EQ(p->m_aTabTypes.size(), size_t(NEWS_TYPE_TABS));
    EXPECT_EQ(p->m_aTabTypes[128], 128);

    PostMessage(p->Handle(), UM_NEWS_OPEN, 128, 7);
    ProcessMessages();
    EXPECT_EQ(p->SearchPageTab->ActiveTab(), 128);
    EXPECT_EQ(p->m_uNewsType, 128u);
    ASSERT_TRUE(p->ArticleShown());
    // Shown whole between the spin buttons.
    EXPECT_LE(p->SearchPageTab->FirstTab(), 128);
    EXPECT_EQ(p->SearchPageTab->EndTab(), NEWS_TYPE_TABS);
    const RECT rc = p->SearchPageTab->TabRect(128);
    EXPECT_GT(rc.right, rc.left);
    EXPECT_LE(rc.right, p->SearchPageTab->Width() - std::abs(p->SearchPageTab->Font()->Height()));
    p->BackToList();
    ASSERT_EQ(p->NewsList->Count(), 2); // the item and the more-news row
    EXPECT_EQ(reinterpret_cast<intptr_t>(p->NewsList->Items()->GetObject(0)), 7);
    SaveTextViewShot(p, "news-type-128.png");
    // Type 128 never enters the table: its branch strip has only " 全部 ".
    EXPECT_EQ(p->BranchPageTab->Titles()->Count(), 1);
}

} // namespace

namespace {

// A news or notes pane made active hands the focus on to its list, or to its text box while
// that is shown; list rows follow the list font.
TEST_F(TextMenusTest, ActivePanesFocusTheirListOrTextAndRowsFollowTheFont)
{
    Add(1, 1, 1212, 900, "first item");
    PutFile(m_client.Native("data/info/00000001.txt"), "item text");
    PutNote(0, "holiday notice", "H1.TXT", "closed on friday");
    // Focus needs a shown, active window: the main window, shown without its start-up.
    Frame().OnCreate = nullptr;
    Frame().Show();
    Frame().Widget()->window()->activateWindow();
    ProcessMessages();
    SplitInTwo();
    Activate(1);
    TZQNote* pNotes = NotesPane(0);
    ASSERT_NE(pNotes, nullptr);
    Activate(0);
    NewsView* pNews = NewsPane(0);
    ASSERT_NE(pNews, nullptr);
    pNews->NewsList->SetItemIndex(0);
    pNews->NewsListDblClick(nullptr);
    ASSERT_TRUE(pNews->ArticleShown());

    Activate(pNotes);
    EXPECT_TRUE(pNotes->NoteList->Focused());
    Activate(pNews);
    EXPECT_TRUE(pNews->RichEdit1->Focused());
    pNews->BackToList();
    Activate(pNotes);
    pNotes->NoteList->SetItemIndex(0);
    pNotes->NoteListDblClick(nullptr);
    Activate(pNews);
    EXPECT_TRUE(pNews->NewsList->Focused());
    Activate(pNotes);
    EXPECT_TRUE(pNotes->RichEdit1->Focused());

    // Row heights: 1.8 x "啊" for news and "啊" + 8 for notes; a zoom step measures "证".
    const int hNews = ListTextHeight(pNews->NewsList, "啊");
    ASSERT_GT(hNews, 0);
    EXPECT_EQ(pNews->NewsList->ItemHeight(), int(1.8 * hNews));
    EXPECT_EQ(pNotes->NoteList->ItemHeight(), ListTextHeight(pNotes->NoteList, "啊") + 8);
    const int iSize = pNews->NewsList->Font()->Size();
    pNews->Notify(VN_ZOOM, STKPTR(0, 0, 0), 1, nullptr);
    EXPECT_EQ(pNews->NewsList->Font()->Size(), iSize + 1);
    EXPECT_EQ(pNews->NewsList->ItemHeight(), ListTextHeight(pNews->NewsList, "证") + 12);
    pNotes->Notify(VN_ZOOM, STKPTR(0, 0, 0), 1, nullptr);
    EXPECT_EQ(pNotes->NoteList->ItemHeight(), ListTextHeight(pNotes->NoteList, "证") + 8);
}

} // namespace

namespace {

// A new scheme gives each text view's command strip the view's own background, not the
// scheme's pane background.
TEST_F(TextMenusTest, CommandStripsTakeTheirViewsColourOnASchemeChange)
{
    ColorScheme[0] = RGB(1, 2, 3);
    ColorScheme[26] = RGB(4, 5, 6);
    struct Case {
        const char* szView;
        std::function<TMultiViewChild*()> fnOpen;
        COLORREF crStrip;
    };
    const Case aCases[] = {
        {"f10", [this] { return F10Pane(STKPTR(0, 0, 8)); }, RGB(4, 5, 6)},
        {"news", [this] { return NewsPane(0); }, RGB(4, 5, 6)},
        {"notes", [this] { return NotesPane(0); }, ColorToRGB(clBtnFace)},
    };
    for (const Case& c : aCases) {
        TMultiViewChild* p = c.fnOpen();
        ASSERT_NE(p, nullptr) << c.szView;
        ASSERT_NE(p->m_pCmdBox, nullptr) << c.szView;
        p->m_pCmdBox->m_crBack = RGB(9, 9, 9);
        p->ApplyColors();
        EXPECT_EQ(p->m_pCmdBox->m_crBack, c.crStrip) << c.szView;
    }
}

} // namespace
