#include "TextViewShot.h"
#include "shell/ShellFixture.h"

#include "client/boards/NewsView.h"
#include "client/boards/TextViews.h"
#include "client/shell/PaneMessages.h"
#include "controls/MQPageTab.h"
#include "controls/XPComboBox.h"
#include "dio/NormalClnt.h"
#include "platform/core/Profile.h"
#include "platform/forms/ComCtrls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using boards::TMsgForm;

class NewsViewTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        BuildCachedMarkets();
        g_NewsIndex.Load();
        ASSERT_EQ(g_NewsIndex.GetCount(), 0u);
        g_NewsIndex.m_bListPending = 0;
        PutFile(m_client.Native("CFG/NewsType.INI"),
                "[NEWSTYPE]\r\nFilter=3,0,0,0\r\nID1=Stocks\r\nID1_BRANCH1=Banks,bank,loan\r\nID2=Bonds\r\nID3=Hidden\r\n");
        RegisterTextViews();
        // A dark scheme for the pictures (the test tree has none).
        ColorScheme[26] = RGB(0, 0, 0);
        ColorScheme[27] = RGB(192, 192, 192);
        ColorScheme[45] = RGB(230, 230, 230);
        ColorScheme[56] = RGB(0, 128, 192);
        ColorScheme[57] = RGB(255, 255, 255);
        ColorScheme[58] = RGB(255, 255, 0);
        ColorScheme[59] = RGB(0, 200, 200);
        TMFrame& frame = Frame();
        frame.SetBounds(0, 0, 800, 600);
        frame.m_pPage = new TMultiViewMain(frame.ClientArea, PAGE_OPEN_NEW, nullptr);
        m_pPage = frame.m_pPage;
        ProcessMessages();
    }
    void TearDown() override
    {
        SetViewMaker(VIEW_MSG, nullptr);
        g_NewsIndex.Load(); // forget this test's items
        g_NewsIndex.m_bChanged = 0;
        ShellTest::TearDown();
    }
    void Post(TMultiViewChild* pPane, UINT uMsg)
    {
        PostMessage(m_pPage->Handle(), uMsg, 0, reinterpret_cast<LPARAM>(pPane));
        ProcessMessages();
        ProcessMessages();
    }
    TMultiViewChild* Pane(int i) const { return m_pPage->m_Panes.at(size_t(i)); }
    TMsgForm* NewsPane(int i)
    {
        Post(Pane(i), UM_PANE_SHOW_NEWS);
        auto* p = dynamic_cast<TMsgForm*>(Pane(i));
        if (p)
            p->InitAfterShow();
        return p;
    }

    // An item of a type on a day (month * 100 + day) at hhmm.
    static void Add(uint32_t uId, uint32_t uType, unsigned uMonthDay, unsigned uHhmm, const char* szTitle, bool bRead = false)
    {
        NewsIndexRecord r {};
        r.m_uFlags = uType << 1 | (bRead ? 1 : 0);
        const uint32_t t = uint32_t(uHhmm) << 20 | (260000u + uMonthDay);
        std::memcpy(&r.m_sTime, &t, sizeof t);
        r.m_uId = uId;
        std::snprintf(r.m_szTitle, sizeof r.m_szTitle, "%s", szTitle);
        ASSERT_TRUE(g_NewsIndex.Add(r, false));
    }
    // The headline row as the view writes it, in the chosen time zone.
    static std::string Row(unsigned uMonthDay, unsigned uHhmm, const char* szTitle, bool bRead = false)
    {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        PackedDateTime t = PackDateTime(unsigned(local.tm_year + 1900), uMonthDay / 100, uMonthDay % 100, uHhmm / 100,
                                        uHhmm % 100);
        g_TimeZoneTable.ConvertTime(0, 0, &t);
        char sz[160];
        std::snprintf(sz, sizeof sz, "  %2u/%02u %2u:%02u %s", DateTimeMonth(t), DateTimeDay(t), DateTimeHour(t),
                      DateTimeMinute(t), szTitle);
        std::string s = sz;
        if (bRead)
            s.replace(0, 2, GBK("★"));
        return s;
    }
    static std::vector<std::pair<std::string, intptr_t>> Rows(TMsgForm* p)
    {
        std::vector<std::pair<std::string, intptr_t>> a;
        for (int i = 0; i < p->NewsList->Count(); i++)
            a.emplace_back(p->NewsList->Items()->Get(i), reinterpret_cast<intptr_t>(p->NewsList->Items()->GetObject(i)));
        return a;
    }
    static std::string Separator(unsigned uMonthDay)
    {
        char sz[64];
        std::snprintf(sz, sizeof sz, "               --- %u/%u ---", uMonthDay / 100, uMonthDay % 100);
        return sz;
    }

    TMultiViewMain* m_pPage = nullptr;
};

TEST_F(NewsViewTest, HeadlinesNewestFirstWithDaySeparatorsAndReadMarks)
{
    Add(1, 1, 1210, 900, "old bank news");
    Add(2, 2, 1211, 930, "bond market", true);
    Add(3, 1, 1211, 1015, "loan rates");
    Add(4, 1, 1212, 1400, "newest");
    TMsgForm* p = NewsPane(0);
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

TEST_F(NewsViewTest, TypeTabsAndBranchesFilterTheList)
{
    Add(1, 1, 1212, 900, "bank merger");
    Add(2, 1, 1212, 901, "weather");
    Add(3, 2, 1212, 902, "bank bond");
    Add(4, 1, 1212, 903, "loans grow");
    TMsgForm* p = NewsPane(0);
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
    TMsgForm* p = NewsPane(0);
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
    TMsgForm* q = NewsPane(1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_aSearchMru[1], "d");
    EXPECT_EQ(q->ComboBox1->Items()->Count(), 5);
}

TEST_F(NewsViewTest, NewsOpenChoosesTheTypeTabAndShowsTheArticleAsPlainText)
{
    Add(7, 4, 1212, 900, "type four item");
    Add(8, 2, 1212, 905, "bond item");
    PutFile(m_client.Native("data/info/00000007.txt"), "{\\rtf1{\\fonttbl{\\f0 x;}}Article\\par body}");
    TMsgForm* p = NewsPane(0);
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

TEST_F(NewsViewTest, TwoViewsKeepTheirOwnTypeOnAListAnswer)
{
    Add(1, 1, 1212, 900, "stock item");
    Add(2, 2, 1212, 901, "bond item");
    Post(Pane(0), UM_PANE_SPLIT_V);
    TMsgForm* a = NewsPane(0);
    TMsgForm* b = NewsPane(1);
    ASSERT_TRUE(a && b);
    a->SearchPageTabChange(1);
    b->SearchPageTabChange(2);
    Add(3, 1, 1212, 902, "second stock item");
    SendMessage(Frame().Handle(), UM_INFO_ARRIVED, WPARAM(15) << 16, 0);
    EXPECT_EQ(a->NewsList->Count(), 3);
    EXPECT_EQ(a->NewsList->Items()->Get(0), Row(1212, 902, "second stock item"));
    EXPECT_EQ(b->NewsList->Count(), 2);
    EXPECT_EQ(b->NewsList->Items()->Get(0), Row(1212, 901, "bond item"));
}

TEST_F(NewsViewTest, ArticleTextFromTheLoopbackServer)
{
    CQuoteServer& server = StartServer();
    WriteClientSettings(1);
    TNormalClnt& client = Client();
    ASSERT_EQ(client.ConnectAndLoginHistory(nullptr, false), 0);
    ASSERT_TRUE(client.EnableAsync());
    (void)server;
    std::memset(Frame().m_UserRights.m_abFeatures, 0xFF, sizeof Frame().m_UserRights.m_abFeatures);
    g_pNormalClnt = &client;
    Add(5, 1, 1212, 900, "served item");
    Add(6, 200, 1212, 901, "type beyond the rights");
    TMsgForm* p = NewsPane(0);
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
