#include "TextViewFixture.h"

#include "client/boards/NewsTypes.h"
#include "client/boards/NewsView.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/testing/MFrameAccess.h"
#include "controls/MQPageTab.h"
#include "controls/XPComboBox.h"
#include "dio/NormalClnt.h"
#include "platform/core/Profile.h"
#include "platform/forms/ComCtrls.h"
#include "support/GdiProbe.h"
#include "support/ModalAnswer.h"
#include "support/MsgBoxRecorder.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ctime>
#include <string>
#include <vector>

namespace {


class NewsViewTest : public TextViewTest {};

TEST_F(NewsViewTest, HeadlinesNewestFirstWithDaySeparatorsAndReadMarks)
{
    Add(1, 1, 1210, 900, "old bank news");
    Add(2, 2, 1211, 930, "bond market", true);
    Add(3, 1, 1211, 1015, "loan rates");
    Add(4, 1, 1212, 1400, "newest");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    const std::string sMore = GBK("◇ 查看更多新闻...");
    using R = std::vector<std::pair<std::string, intptr_t>>;
    EXPECT_EQ(Rows(p), (R {{Row(1212, 1400, "newest"), 4},
                           {Separator(1211), NEWS_ROW_SEPARATOR},
                           {Row(1211, 1015, "loan rates"), 3},
                           {Row(1211, 930, "bond market", true), 2},
                           {Separator(1210), NEWS_ROW_SEPARATOR},
                           {Row(1210, 900, "old bank news"), 1},
                           {sMore, NEWS_ROW_MORE}}));
    // Opening an unread item marks its row at once, and the index with it.
    p->NewsList->SetItemIndex(2);
    p->NewsListDblClick(nullptr);
    EXPECT_EQ(p->NewsList->Items()->Get(2), Row(1211, 1015, "loan rates", true));
    EXPECT_TRUE(p->ArticleShown());
    NewsIndexRecord r {};
    ASSERT_TRUE(g_NewsIndex.MarkRead(3, &r));
    // Back to the list; a separator row opens nothing.
    p->BackToList();
    p->NewsList->SetItemIndex(1);
    p->NewsListDblClick(nullptr);
    EXPECT_FALSE(p->ArticleShown());
    // While a list update is pending only the pending row shows.
    g_NewsIndex.m_bListPending = 1;
    p->RefreshNewsList();
    EXPECT_EQ(Rows(p), (R {{GBK("◇ 正在补全新闻，请稍候..."), NEWS_ROW_MORE}}));
    g_NewsIndex.m_bListPending = 0;
    p->RefreshNewsList();
    EXPECT_EQ(p->NewsList->Count(), 7);
    SaveTextViewShot(p, "news-list.png");
}

// A time-zone switch writes every row's time again in the new zone, day separators with
// them: a search stays a search, an open article stays open, and no pane becomes active.
TEST_F(NewsViewTest, ATimeZoneSwitchWritesTheRowsAgainInTheNewZone)
{
    TwoZones(-8); // London
    Add(1, 1, 1211, 2330, "late bank");
    Add(2, 1, 1212, 130, "early bank");
    Add(3, 1, 1212, 900, "morning");
    NewsView* pList = NewsPane(0);
    ASSERT_NE(pList, nullptr);
    Post(Pane(0), UM_PANE_SPLIT_V);
    NewsView* pSearch = NewsPane(1);
    ASSERT_NE(pSearch, nullptr);
    pSearch->ComboBox1->SetText("bank");
    pSearch->XPButton1Click(nullptr);
    pList->NewsList->SetItemIndex(0);
    pList->NewsListDblClick(nullptr);
    ASSERT_TRUE(pList->ArticleShown());
    using R = std::vector<std::pair<std::string, intptr_t>>;
    ASSERT_EQ(Rows(pSearch), (R {{Row(1212, 130, "early bank"), 2},
                                 {Separator(1211), NEWS_ROW_SEPARATOR},
                                 {Row(1211, 2330, "late bank"), 1}}));
    pSearch->MakeActive();

    ChooseZone(1);
    // 01:30 on the 12th is 17:30 on the 11th in London: both bank items fall on the 11th.
    ASSERT_EQ(Row(1212, 130, "early bank").substr(0, 13), "  12/11 17:30");
    EXPECT_EQ(Rows(pSearch), (R {{Row(1212, 130, "early bank"), 2}, {Row(1211, 2330, "late bank"), 1}}));
    EXPECT_EQ(Rows(pList), (R {{Row(1212, 900, "morning", true), 3},
                               {Separator(1211), NEWS_ROW_SEPARATOR},
                               {Row(1212, 130, "early bank"), 2},
                               {Row(1211, 2330, "late bank"), 1},
                               {GBK("◇ 查看更多新闻..."), NEWS_ROW_MORE}}));
    EXPECT_TRUE(pList->ArticleShown());
    EXPECT_EQ(m_pPage->ActivePane(), pSearch);
}

TEST_F(NewsViewTest, TypeTabsAndBranchesFilterTheList)
{
    Add(1, 1, 1212, 900, "bank merger");
    Add(2, 1, 1212, 901, "weather");
    Add(3, 2, 1212, 902, "bank bond");
    Add(4, 1, 1212, 903, "loans grow");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    // Type 3 is named but not chosen: no tab.
    ASSERT_EQ(p->SearchPageTab->Titles()->Count(), 3);
    EXPECT_EQ(GbkToUtf8(p->SearchPageTab->Titles()->Get(0)), "所有类型");
    EXPECT_EQ(p->SearchPageTab->Titles()->Get(2), "Bonds");
    p->SearchPageTabChange(1);
    EXPECT_EQ(p->m_uNewsType, 1u);
    ASSERT_EQ(p->BranchPageTab->Titles()->Count(), 2);
    EXPECT_EQ(p->BranchPageTab->Titles()->Get(1), " Banks ");
    EXPECT_EQ(p->NewsList->Count(), 4); // three items and the more-news row
    p->BranchPageTabTitleChange(1);
    using R = std::vector<std::pair<std::string, intptr_t>>;
    EXPECT_EQ(Rows(p), (R {{Row(1212, 903, "loans grow"), 4},
                           {Row(1212, 900, "bank merger"), 1},
                           {GBK("◇ 查看更多新闻..."), NEWS_ROW_MORE}}));
    // Type 2 has no branches.
    p->SearchPageTabChange(2);
    EXPECT_EQ(p->BranchPageTab->Titles()->Count(), 1);
    EXPECT_EQ(p->NewsList->Count(), 2);
    SaveTextViewShot(p, "news-type-tab.png");
}

TEST_F(NewsViewTest, SearchKeepsAHistoryOfFive)
{
    Add(1, 1, 1212, 900, "alpha one");
    Add(2, 1, 1212, 901, "beta two");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    auto search = [&](const char* sz) {
        p->ComboBox1->SetText(sz);
        p->XPButton1Click(nullptr);
    };
    search("beta");
    using R = std::vector<std::pair<std::string, intptr_t>>;
    EXPECT_EQ(Rows(p), (R {{Row(1212, 901, "beta two"), 2}})); // no more-news row
    search("nothing");
    EXPECT_EQ(p->NewsList->Count(), 0);
    for (const char* s : {"a", "b", "c", "d"})
        search(s);
    // Six distinct texts: the oldest ("beta") is gone.
    EXPECT_EQ(p->m_aSearchMru[0], "d");
    EXPECT_EQ(p->m_aSearchMru[4], "nothing");
    search("b"); // moves to the top without a duplicate
    const std::string aWant[5] = {"b", "d", "c", "a", "nothing"};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(p->m_aSearchMru[i], aWant[i]) << i;
    char sz[64] = {};
    GetPrivateProfileString("MRU", "NewsSearch3", "", sz, sizeof sz, (std::string(g_szUserPath) + "SETTING.INI").c_str());
    EXPECT_STREQ(sz, "c");
    // A new view reads the history back.
    Post(Pane(0), UM_PANE_SPLIT_V);
    NewsView* q = NewsPane(1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_aSearchMru[1], "d");
    EXPECT_EQ(q->ComboBox1->Items()->Count(), 5);
}

// A text longer than an entry holds is kept once, cut between characters: searched again,
// after another text, it moves to the top instead of coming in a second time.
TEST_F(NewsViewTest, ALongSearchTextIsKeptOnceCutBetweenCharacters)
{
    Add(1, 1, 1212, 900, "alpha one");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    const std::string sIni = std::string(g_szUserPath) + "SETTING.INI";
    auto search = [&](const std::string& s) {
        p->ComboBox1->SetText(s);
        p->XPButton1Click(nullptr);
    };
    const struct {
        std::string sText;
        size_t nKept;
    } aCases[] = {
        {std::string(70, 'x'), 63},
        {std::string(62, 'y') + GBK("新闻"), 62}, // byte 63 would be half of "新"
    };
    for (const auto& c : aCases) {
        const std::string sKept = c.sText.substr(0, c.nKept);
        search(c.sText);
        search("other");
        search(c.sText);
        EXPECT_EQ(p->m_aSearchMru[0], sKept);
        EXPECT_EQ(std::count(std::begin(p->m_aSearchMru), std::end(p->m_aSearchMru), sKept), 1);
        EXPECT_EQ(p->m_aSearchMru[1], "other");
        char sz[64] = {};
        GetPrivateProfileString("MRU", "NewsSearch1", "", sz, sizeof sz, sIni.c_str());
        EXPECT_EQ(std::string(sz), sKept) << "what is stored reads back whole";
        EXPECT_EQ(p->ComboBox1->Items()->Count(), 2 + int(&c != &aCases[0]));
    }
}

// Blanks or quotes around a searched text stay with it in the history a new view reads.
TEST_F(NewsViewTest, ASearchTextWithBlanksOrQuotesAroundItReadsBackWhole)
{
    Add(1, 1, 1212, 900, "alpha one");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    const std::string aTexts[] = {"   ", " alpha", "one ", "\"alpha\"", "'x'", "\"a", std::string(62, 'z') + " "};
    for (const std::string& s : aTexts) {
        p->ComboBox1->SetText(s);
        p->XPButton1Click(nullptr);
    }
    Post(Pane(0), UM_PANE_SPLIT_V);
    NewsView* q = NewsPane(1);
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(q->m_aSearchMru[i], aTexts[std::size(aTexts) - 1 - size_t(i)]) << i;
}

TEST_F(NewsViewTest, NewsOpenChoosesTheTypeTabAndShowsTheArticleAsPlainText)
{
    Add(7, 4, 1212, 900, "type four item");
    Add(8, 2, 1212, 905, "bond item");
    PutFile(m_client.Native("data/info/00000007.txt"), "{\\rtf1{\\fonttbl{\\f0 x;}}Article\\par body}");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    // Type 4 has no tab: all types, and the item still opens.
    SendMessage(p->Handle(), UM_NEWS_OPEN, 4, 7);
    EXPECT_EQ(p->m_uNewsType, 0u);
    EXPECT_EQ(p->SearchPageTab->ActiveTab(), 0);
    ASSERT_TRUE(p->ArticleShown());
    EXPECT_EQ(p->RichEdit1->Lines()->Text(), "Article\r\nbody\r\n");
    SaveTextViewShot(p, "news-article.png");
    // Type 2 has a tab; item 8's text is not cached and, offline, not asked for.
    SendMessage(p->Handle(), UM_NEWS_OPEN, 2, 8);
    EXPECT_EQ(p->m_uNewsType, 2u);
    EXPECT_EQ(p->SearchPageTab->ActiveTab(), 2);
    EXPECT_TRUE(p->ArticleShown());
    EXPECT_EQ(p->RichEdit1->Lines()->Count(), 0);
    EXPECT_EQ(p->m_nArticleRequests, 0);
    // An item not listed opens nothing.
    p->BackToList();
    SendMessage(p->Handle(), UM_NEWS_OPEN, 2, 7);
    EXPECT_FALSE(p->ArticleShown());
}

// The article prints whole; the list prints from its top visible row on one page only.
TEST_F(NewsViewTest, PrintsTheArticleOrOnePageOfTheList)
{
    ASSERT_TRUE(PdfToolsPresent()) << "pdftotext and pdftoppm (poppler-utils) are needed";
    for (uint32_t u = 1; u <= 150; u++) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "headline %03u", u);
        Add(u, 1, 1212, 900 + u % 60, sz);
    }
    PutFile(m_client.Native("data/info/00000007.txt"), "{\\rtf1{\\fonttbl{\\f0 x;}}Rates rise\\par "
                                                       + std::string("\xd2\xf8\xd0\xd0") + " loans grow}");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    SendMessage(p->Handle(), UM_NEWS_OPEN, 1, 7);
    ASSERT_TRUE(p->ArticleShown());
    std::vector<std::string> aPages = PrintToPdf(p);
    ASSERT_EQ(aPages.size(), 1u);
    EXPECT_NE(aPages[0].find(CopyrightLine()), std::string::npos) << aPages[0];
    EXPECT_NE(aPages[0].find("Rates rise"), std::string::npos) << aPages[0];
    EXPECT_NE(aPages[0].find("银行 loans grow"), std::string::npos) << aPages[0];
    EXPECT_EQ(aPages[0].find("headline"), std::string::npos);

    p->BackToList();
    ASSERT_GT(p->NewsList->Count(), 150);
    p->NewsList->SetTopIndex(3);
    const int iTop = p->NewsList->TopIndex();
    aPages = PrintToPdf(p);
    ASSERT_EQ(aPages.size(), 1u);
    // The rows from the top one on, in order, until the page is full.
    size_t iAt = 0;
    int nRows = 0;
    for (int i = iTop; i < p->NewsList->Count(); i++) {
        const std::string sRow = GbkToUtf8(p->NewsList->Items()->Get(i));
        const size_t iTitle = sRow.find("headline");
        if (iTitle == std::string::npos)
            continue;
        const size_t iFound = aPages[0].find(sRow.substr(iTitle), iAt);
        if (iFound == std::string::npos)
            break;
        iAt = iFound;
        nRows++;
    }
    EXPECT_GT(nRows, 20);
    EXPECT_LT(nRows, 150);
    // A row above the top one is not printed.
    ASSERT_GT(iTop, 0);
    const std::string sAbove = GbkToUtf8(p->NewsList->Items()->Get(0));
    const size_t iTitle = sAbove.find("headline");
    ASSERT_NE(iTitle, std::string::npos);
    EXPECT_EQ(aPages[0].find(sAbove.substr(iTitle)), std::string::npos);
}

TEST_F(NewsViewTest, TwoViewsKeepTheirOwnTypeOnAListAnswer)
{
    Add(1, 1, 1212, 900, "stock item");
    Add(2, 2, 1212, 901, "bond item");
    Post(Pane(0), UM_PANE_SPLIT_V);
    NewsView* a = NewsPane(0);
    NewsView* b = NewsPane(1);
    ASSERT_TRUE(a && b);
    a->SearchPageTabChange(1);
    b->SearchPageTabChange(2);
    Add(3, 1, 1212, 902, "second stock item");
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(15) << 16, 0);
    EXPECT_EQ(a->NewsList->Count(), 3);
    EXPECT_EQ(a->NewsList->Items()->Get(0), Row(1212, 902, "second stock item"));
    EXPECT_EQ(b->NewsList->Count(), 2);
    EXPECT_EQ(b->NewsList->Items()->Get(0), Row(1212, 901, "bond item"));
}

// Confirming the type dialog gives every news pane its tabs afresh and forgets its branch,
// but fills no list: the pane the dialog came from stays the active one and each pane keeps
// its rows until a tab is picked there.
TEST_F(NewsViewTest, ConfirmedTypesRebuildTheTabsButFillNoList)
{
    Add(1, 1, 1212, 900, "bank merger");
    Add(2, 1, 1212, 901, "weather");
    Add(3, 2, 1212, 902, "bond item");
    Add(4, 3, 1212, 903, "hidden item");
    Post(Pane(0), UM_PANE_SPLIT_V);
    NewsView* a = NewsPane(0);
    NewsView* b = NewsPane(1);
    ASSERT_TRUE(a && b);
    a->SearchPageTabChange(1);
    a->BranchPageTab->SetActiveTabItem(1); // Banks
    b->SearchPageTabChange(2);
    a->MakeActive();
    ProcessMessages();
    using R = std::vector<std::pair<std::string, intptr_t>>;
    const R rowsA = Rows(a), rowsB = Rows(b);
    ASSERT_EQ(rowsA, (R {{Row(1212, 900, "bank merger"), 1}, {GBK("◇ 查看更多新闻..."), NEWS_ROW_MORE}}));
    ASSERT_EQ(rowsB.size(), 2u);

    CModalAnswer answers;
    answers.QueueFor<TSelNewsTypes>([](TSelNewsTypes& d) {
        d.ListBox2->SetItemIndex(0); // "Hidden"
        d.Button1Click(nullptr);
        return int(mrOk);
    });
    a->NSelTypesClick(nullptr);
    EXPECT_EQ(answers.Pending(), 0u);
    ProcessMessages();
    EXPECT_EQ(m_pPage->ActivePane(), a);
    for (NewsView* p : {a, b}) {
        SCOPED_TRACE(p == a ? "left" : "right");
        ASSERT_EQ(p->SearchPageTab->Titles()->Count(), 4);
        EXPECT_EQ(p->SearchPageTab->Titles()->Get(3), "Hidden");
        EXPECT_EQ(p->SearchPageTab->ActiveTab(), 0);
        EXPECT_EQ(p->m_pBranch, nullptr);
        EXPECT_EQ(p->BranchPageTab->ActiveTab(), 0);
    }
    EXPECT_EQ(Rows(a), rowsA);
    EXPECT_EQ(Rows(b), rowsB);

    // A tab clicked in the right pane fills that pane's list and makes it active.
    const RECT rc = b->SearchPageTab->TabRect(3);
    ASSERT_LT(rc.left, rc.right);
    SendMessage(b->SearchPageTab->Handle(), WM_LBUTTONDOWN, MK_LBUTTON,
                MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    ProcessMessages();
    EXPECT_EQ(b->m_uNewsType, 3u);
    EXPECT_EQ(Rows(b), (R {{Row(1212, 903, "hidden item"), 4}, {GBK("◇ 查看更多新闻..."), NEWS_ROW_MORE}}));
    EXPECT_EQ(m_pPage->ActivePane(), b);
    EXPECT_EQ(Rows(a), rowsA);
}

TEST_F(NewsViewTest, ArticleTextFromTheLoopbackServer)
{
    CQuoteServer& server = StartServer();
    WriteClientSettings(1);
    TNormalClnt& client = Client();
    ASSERT_EQ(client.ConnectAndLoginHistory(nullptr, false), 0);
    ASSERT_TRUE(client.EnableAsync());
    (void)server;
    std::memset(TMFrameAccess::m_UserRights(Frame()).m_abFeatures, 0xFF,
                sizeof TMFrameAccess::m_UserRights(Frame()).m_abFeatures);
    g_pNormalClnt = &client;
    Add(5, 1, 1212, 900, "served item");
    Add(6, 200, 1212, 901, "type beyond the rights");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    // Online, a type outside 1..128 has no right.
    EXPECT_EQ(p->NewsList->Count(), 2);
    p->NewsList->SetItemIndex(0);
    p->NewsListDblClick(nullptr);
    EXPECT_EQ(p->m_nArticleRequests, 1);
    EXPECT_TRUE(PumpMessagesUntil([&] { return p->RichEdit1->Lines()->Count() > 0; }, 5000));
    EXPECT_NE(GbkToUtf8(p->RichEdit1->Lines()->Get(0)).find("新闻5的正文"), std::string::npos);
    SaveTextViewShot(p, "news-served-article.png");
    g_pNormalClnt = nullptr;
}

} // namespace

// An article asked for whose text never comes: after a bounded wait the view says so; a text
// that comes later still takes the notice's place.
TEST_F(NewsViewTest, AnArticleThatNeverComesIsToldAfterAWait)
{
    StartFaultyServer(QFAULT_NO_ANSWER, 15);
    WriteClientSettings(1);
    TNormalClnt& client = Client();
    ASSERT_EQ(client.ConnectAndLoginHistory(nullptr, false), 0);
    ASSERT_TRUE(client.EnableAsync());
    std::memset(TMFrameAccess::m_UserRights(Frame()).m_abFeatures, 0xFF,
                sizeof TMFrameAccess::m_UserRights(Frame()).m_abFeatures);
    g_pNormalClnt = &client;
    Add(5, 1, 1212, 900, "unanswered item");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    p->ArticleTimer->SetInterval(300);
    p->NewsList->SetItemIndex(0);
    p->NewsListDblClick(nullptr);
    EXPECT_EQ(p->m_nArticleRequests, 1);
    ASSERT_TRUE(p->ArticleShown());
    EXPECT_EQ(p->RichEdit1->Lines()->Count(), 0); // waiting
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->RichEdit1->Lines()->Count() > 0; }, 5000));
    EXPECT_EQ(GbkToUtf8(p->RichEdit1->Lines()->Get(0)), "新闻正文未能取得，请稍后再打开。");
    SaveTextViewShot(p, "news-article-never-came.png");
    PutFile(m_client.Native("data/info/00000005.txt"), "Late text");
    p->OnArticleArrived(5);
    EXPECT_EQ(p->RichEdit1->Lines()->Get(0), "Late text");
    g_pNormalClnt = nullptr;
}

// The news ticker in the demo terminal's colours, on the skin's bar as the demo's skin sets
// it: its text stands apart from the bar.
TEST_F(NewsViewTest, TheTickerIsReadableInTheDemoColours)
{
    std::string sColors;
    ASSERT_TRUE(ReadWholeFile(TELVARO_SOURCE_DIR "/tools/demo-colors.ini", &sColors));
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    ASSERT_TRUE(WriteFileReplacing(sSettings.c_str(), sColors.data(), sColors.size()));
    TUtilData::LoadColors(0);
    TMFrame& frame = Frame();
    TMFrameAccess::m_crSkinBackground(frame)
        = COLORREF(GetPrivateProfileInt("Color", "Background", -1, TELVARO_SOURCE_DIR "/tools/skin/default/skin.ini"));
    NewsIndexRecord r {};
    std::strcpy(r.m_szTitle, "Headline of the day");
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&r));
    TMFrameAccess::m_nTickerOffset(frame) = 200;
    CANVAS canvas(300, 15);
    RECT rc {0, 0, 300, 15};
    frame.Panel1Draw(nullptr, canvas.hdc, rc);
    const QImage image = canvas.Image();
    SaveTestPicture(image, "news-ticker-demo-colours.png");
    auto luma = [](COLORREF cr) { return (299 * GetRValue(cr) + 587 * GetGValue(cr) + 114 * GetBValue(cr)) / 1000; };
    const COLORREF crText = ColorScheme[CLR_TICKER_TEXT];
    EXPECT_GE(std::abs(luma(crText) - luma(TMFrameAccess::m_crSkinBackground(frame))), 128);
    EXPECT_GT(PixelsOf(image, qRgb(GetRValue(crText), GetGValue(crText), GetBValue(crText))).size(), 30u);
}

// The type dialog confirmed with a change that cannot be written (the program's cfg folder
// not writable): the user is told, rather than the dialog closing as if the choice were taken.
TEST_F(NewsViewTest, ATypeChoiceThatCannotBeWrittenIsTold)
{
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    const std::string sFile = m_client.Native("CFG/NewsType.INI");
    CModalAnswer answers;
    answers.QueueFor<TSelNewsTypes>([&](TSelNewsTypes& d) {
        // A folder in the file's place: nothing can write over it, whoever runs.
        std::filesystem::remove(sFile);
        std::filesystem::create_directories(sFile + "/keep");
        d.ListBox2->SetItemIndex(0); // "Hidden"
        d.Button1Click(nullptr);
        return int(mrOk);
    });
    CMsgBoxRecorder boxes;
    p->NSelTypesClick(nullptr);
    EXPECT_TRUE(answers.m_aWrongClass.empty());
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText.rfind("新闻类型无法保存：", 0), 0u) << boxes.m_aCalls[0].sText;
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    EXPECT_EQ(g_bModalDialog, 0);
    std::filesystem::remove_all(sFile);
}

// A search whose history cannot be saved tells so with the modal flag up, as the board's
// boxes do, and searches all the same.
TEST_F(NewsViewTest, AHistoryThatCannotBeSavedIsToldWithTheHotKeysHeldOff)
{
    Add(1, 1, 1212, 900, "bank news");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    const std::string sSettings = NativePath((std::string(g_szUserPath) + "SETTING.INI").c_str());
    std::filesystem::remove(sSettings);
    std::filesystem::create_directories(sSettings + "/keep");
    std::vector<std::pair<std::string, bool>> aBoxes;
    MessageBoxRecorder fnBoxes = SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
        aBoxes.emplace_back(sText, g_bModalDialog != 0);
        return IDOK;
    });
    p->ComboBox1->SetText("bank");
    p->XPButton1Click(nullptr);
    SetMessageBoxRecorder(fnBoxes);
    std::filesystem::remove_all(sSettings);
    ASSERT_EQ(aBoxes.size(), 1u);
    EXPECT_EQ(aBoxes[0].first.rfind("搜索记录无法保存：", 0), 0u) << aBoxes[0].first;
    EXPECT_TRUE(aBoxes[0].second);
    EXPECT_EQ(g_bModalDialog, 0);
    EXPECT_EQ(p->NewsList->Count(), 1);
}

namespace {

// Handles messages for a while: a window shown modally takes the focus from the loop.
void Settle()
{
    for (int i = 0; i < 10; i++) {
        ProcessMessages();
        QThread::msleep(10);
    }
}

} // namespace

// With the focus in the search box (which holds the hot keys off while it has it), a dialog or
// box of the view takes the focus: the hot keys stay held off under it, as for every dialog,
// so that none replaces (and frees) the view while its dialog is up.
TEST_F(NewsViewTest, TheSearchBoxGivingTheFocusToADialogLeavesTheHotKeysHeldOff)
{
    Add(1, 1, 1212, 900, "bank news");
    NewsView* p = NewsPane(0);
    ASSERT_NE(p, nullptr);
    // The window shown and active, as the user has it: the focus moves only in an active window.
    TMFrame& frame = Frame();
    frame.OnCreate = nullptr;
    frame.OnShow = nullptr;
    frame.Show();
    SetActiveWindow(frame.Handle());
    Settle();
    auto focusSearch = [p] {
        p->ComboBox1->SetFocus();
        Settle();
        ASSERT_EQ(g_bModalDialog, 1);
    };

    // The news type dialog from the search tab's menu.
    focusSearch();
    std::vector<bool> aHeld;
    {
        CModalAnswer answers;
        answers.QueueFor<TSelNewsTypes>([&aHeld](TSelNewsTypes&) {
            Settle();
            aHeld.push_back(g_bModalDialog != 0);
            return int(mrCancel);
        });
        p->NSelTypesClick(nullptr);
        EXPECT_EQ(answers.Pending(), 0u);
    }

    // The box telling of a search history not saved, shown on Enter in the search box: a
    // real box, closed once it stands.
    focusSearch();
    const std::string sSettings = NativePath((std::string(g_szUserPath) + "SETTING.INI").c_str());
    std::filesystem::remove(sSettings);
    std::filesystem::create_directories(sSettings + "/keep");
    MessageBoxRecorder fnBoxes = SetMessageBoxRecorder(nullptr);
    QObject timerOwner;
    QTimer::singleShot(0, &timerOwner, [&aHeld] {
        Settle();
        aHeld.push_back(g_bModalDialog != 0);
        if (QWidget* pBox = QApplication::activeModalWidget())
            pBox->close();
    });
    p->ComboBox1->SetText("bank");
    p->XPButton1Click(nullptr);
    SetMessageBoxRecorder(fnBoxes);
    std::filesystem::remove_all(sSettings);
    EXPECT_EQ(aHeld, (std::vector<bool> {true, true}));
    EXPECT_EQ(p->NewsList->Count(), 1);
}
