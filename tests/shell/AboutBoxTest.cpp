#include "ShellFixture.h"
#include "DialogShot.h"

#include "client/shell/AboutBox.h"
#include "client/shell/testing/MFrameAccess.h"
#include "platform/forms/Desktop.h"
#include "support/MsgBoxRecorder.h"
#include "support/WindowPixels.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class AboutBoxTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_fnSaved = SetUrlLauncher([this](const std::string& sUrl) {
            m_aOpened.push_back(sUrl);
            return m_bLauncherWorks;
        });
    }
    void TearDown() override
    {
        SetUrlLauncher(m_fnSaved);
        ShellTest::TearDown();
    }

    // Opens a box through its menu command, runs fn in it once it is up and closes it with
    // its button; false when no box came up.
    template <class Box>
    bool RunFromMenu(void (TMFrame::*pfnCommand)(TObject*), const std::function<void(Box&)>& fn)
    {
        bool bShown = false;
        Soon([&] {
            Box* p = Box::m_pOpen;
            if (!p)
                return;
            bShown = true;
            EXPECT_TRUE(p->Modal());
            EXPECT_EQ(g_bModalDialog, 1);
            // Held, so that a pane made active under the box leaves the hot keys off.
            EXPECT_TRUE(CModalFlag::Held());
            fn(*p);
            p->ModalResult() ? void() : p->SetModalResult(mrOk);
        });
        (Frame().*pfnCommand)(nullptr);
        EXPECT_EQ(Box::m_pOpen, nullptr);
        EXPECT_EQ(g_bModalDialog, 0);
        return bShown;
    }

    UrlLauncher m_fnSaved;
    std::vector<std::string> m_aOpened;
    bool m_bLauncherWorks = true;
};

TEST(BuildNumberTest, ShownAsMajorMinorBuild)
{
    struct CASE {
        uint32_t n;
        const char* sz;
    } aCases[] = {
        {20000125, "2.0.125"}, {0, "0.0.0"}, {9999, "0.0.9999"}, {10000, "0.1.0"},
        {12345678, "1.234.5678"}, {4294967295u, "429.496.7295"},
    };
    for (const CASE& c : aCases)
        EXPECT_EQ(FormatBuildNumber(c.n), c.sz) << c.n;
}

TEST_F(AboutBoxTest, TheAboutBoxShowsTheBuildAndItsLinksOpenTheBrowser)
{
    CMsgBoxRecorder boxes(IDOK);
    ASSERT_TRUE(RunFromMenu<Trighrbox>(&TMFrame::N72Click, [&](Trighrbox& box) {
        EXPECT_EQ(box.Label10->Caption(), "2.0.125");
        EXPECT_EQ(GbkToUtf8(box.Label6->Caption()), "品牌: Telvaro");
        EXPECT_EQ(box.BorderIcons(), 0u);
        // The built-in banner: not the form's plain colour.
        const QImage banner = box.Image1->Picture()->Image();
        EXPECT_EQ(banner.size(), QSize(418, 80));
        EXPECT_NE(banner.pixel(2, 2), banner.pixel(415, 2));
        SaveDialogShot(&box, "about.png");

        box.Label8Click();
        box.Label10Click();
        ASSERT_EQ(m_aOpened.size(), 2u);
        EXPECT_EQ(m_aOpened[0], box.Label8->Caption());
        EXPECT_NE(m_aOpened[1].find("20000125"), std::string::npos);
        EXPECT_TRUE(boxes.m_aCalls.empty());
        m_bLauncherWorks = false;
        box.Label10Click();
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "无法启动浏览器。  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
        EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONERROR | MB_TOPMOST));
    }));
}

TEST_F(AboutBoxTest, ALogoFileReplacesTheBanner)
{
    QImage logo(418, 80, QImage::Format_RGB32);
    logo.fill(QColor(10, 200, 30));
    ASSERT_TRUE(logo.save(QString::fromStdString(m_client.Native("bin/logo.bmp")), "BMP"));
    ASSERT_TRUE(RunFromMenu<Trighrbox>(&TMFrame::N72Click, [](Trighrbox& box) {
        const QImage banner = box.Image1->Picture()->Image();
        EXPECT_EQ(ColorAt(banner, 5, 5), RGB(10, 200, 30));
        EXPECT_EQ(ColorAt(banner, 400, 70), RGB(10, 200, 30));
    }));
}

TEST_F(AboutBoxTest, UserInformationOfflineAndOnline)
{
    const char* f = "..\\CFG\\USERSETTING.INI";
    EXPECT_TRUE(WritePrivateProfileString("UserInfo", "name", GBK("澜江证券行情系统"), f));
    EXPECT_TRUE(WritePrivateProfileString("UserInfo", "company", GBK("澜江证券有限公司"), f));
    EXPECT_TRUE(WritePrivateProfileString("UserInfo", "telephone", "95500", f));
    EXPECT_TRUE(WritePrivateProfileString("Server", "dsAddr", "10.20.30.40", ".\\server.ini"));
    std::snprintf(TMFrameAccess::m_UserRights(Frame()).m_szUserName, 32, "demo");

    // Offline: greyed placeholders.
    ASSERT_TRUE(RunFromMenu<TAboutBox>(&TMFrame::MenuItem170Click, [](TAboutBox& box) {
        EXPECT_EQ(box.m_bLoggedIn, 0);
        EXPECT_EQ(GbkToUtf8(box.Label1->Caption()), "澜江证券行情系统");
        EXPECT_EQ(GbkToUtf8(box.Label3->Caption()), "澜江证券有限公司");
        EXPECT_EQ(box.Label5->Caption(), "95500");
        EXPECT_EQ(GbkToUtf8(box.Label9->Caption()), "未登录");
        EXPECT_EQ(GbkToUtf8(box.Label7->Caption()), "－");
        EXPECT_FALSE(box.Label9->Enabled());
        EXPECT_FALSE(box.Label7->Enabled());
        // The white band with its line, and the title drawn in it.
        const QImage image = SaveDialogShot(&box, "user-information-offline.png");
        EXPECT_PIXEL(image, 200, 20, RGB(255, 255, 255));
        EXPECT_PIXEL(image, 5, 52, RGB(172, 168, 153));
        EXPECT_PIXEL(image, 320, 52, RGB(172, 168, 153));
        int nInk = 0;
        for (int x = box.Label1->Left(); x < box.Label1->Left() + 100; x++)
            for (int y = box.Label1->Top(); y < box.Label1->Top() + 16; y++)
                nInk += ColorAt(image, x, y) != RGB(255, 255, 255);
        EXPECT_GT(nInk, 20);
    }));

    // Online: the user and the data server.
    CQuoteServer& server = StartServer();
    ListLoopbackServer(server.GetPort());
    StartUpWithLogin();
    ASSERT_NE(g_pNormalClnt, nullptr);
    char szAddress[32] = {};
    GetPrivateProfileString("Server", "dsAddr", "", szAddress, sizeof szAddress, ".\\server.ini");
    ASSERT_TRUE(RunFromMenu<TAboutBox>(&TMFrame::MenuItem170Click, [&](TAboutBox& box) {
        EXPECT_NE(box.m_bLoggedIn, 0);
        EXPECT_EQ(box.Label7->Caption(), "demo");
        EXPECT_EQ(box.Label9->Caption(), szAddress);
        EXPECT_TRUE(box.Label9->Enabled());
        EXPECT_TRUE(box.Label7->Enabled());
        SaveDialogShot(&box, "user-information-online.png");
    }));
}

TEST_F(AboutBoxTest, AnEmptyNameLeavesTheBandWithoutATitle)
{
    EXPECT_TRUE(WritePrivateProfileString("UserInfo", "name", "", "..\\CFG\\USERSETTING.INI"));
    ASSERT_TRUE(RunFromMenu<TAboutBox>(&TMFrame::MenuItem170Click, [](TAboutBox& box) {
        EXPECT_EQ(box.Label1->Caption(), "");
        const QImage image = SaveDialogShot(&box, "user-information-untitled.png");
        for (int x = 0; x < image.width(); x += 3)
            for (int y = 0; y < 52; y += 2)
                ASSERT_EQ(HexColor(ColorAt(image, x, y)), HexColor(RGB(255, 255, 255))) << x << "," << y;
    }));
}

} // namespace
