/*
 * Checks the two windows that show messages from text files: the system message window, which also
 * serves as the notice, and the real-time pop-up drawn as a picture. A test writes the text file,
 * opens the window through a frame handler or a sent arrival message, then takes the dialog from
 * its global pointer. Web addresses go to a launcher that records them, and message boxes go to
 * recorders. A new message replaces the open window: the old one is hidden first and freed when
 * the message loop runs, so old pointers are good only until then.
 */
#include "ShellFixture.h"
#include "DialogShot.h"

#include "client/shell/SysMsgDlg.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Desktop.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/WindowPixels.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// The pixel at (16, 264) of the pop-up's picture has the TICK colour when the box is ticked and is
// white when it isn't. COVER is what remains where the box or the view button is painted over.
const COLORREF TICK = RGB(33, 161, 33);
const COLORREF COVER = RGB(231, 243, 248);

// Swaps the URL launcher for one that records the address and reports success, so no browser
// starts and an error box can't come from a failed launch. The launcher holds a pointer to the
// fixture and has to be put back in TearDown.
class MessageWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_fnSaved = SetUrlLauncher([this](const std::string& sUrl) {
            m_aOpened.push_back(sUrl);
            return true;
        });
    }
    void TearDown() override
    {
        // The dialogs are components of the frame, so they are deleted while the base fixture
        // still has it. Deleting a null pointer does nothing, which covers tests that open only
        // one kind.
        delete g_pSysMsgDlg;
        delete g_pQQMsgDlg;
        SetUrlLauncher(m_fnSaved);
        ShellTest::TearDown();
    }

    // A file of the program folder, text given in UTF-8 and stored in GBK.
    void PutProgramFile(const char* szName, const char* szUtf8)
    {
        PutFile(m_client.Native(std::string("bin/") + szName), Utf8ToGbk(szUtf8));
    }

    // The box's text, without the line break the loading leaves after the last line.
    static std::string ShownText(TXPRichEdit* pEdit)
    {
        std::string s = GbkToUtf8(pEdit->Text());
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }

    // The link notice the rich edit sends for a press on the characters [iStart, iEnd).
    LRESULT PressLink(TForm* pForm, TXPRichEdit* pEdit, int iStart, int iEnd, UINT uMsg = WM_LBUTTONDOWN)
    {
        // Builds the notification by hand and sends it to the form, as a rich edit notifies its
        // parent. SendMessage returns only after the form has handled it, so the structure can
        // live on the stack. A result other than 0 means the form dealt with the message.
        ENLINK link {{pEdit->Handle(), 0, EN_LINK}, uMsg, 0, 0, {iStart, iEnd}};
        return SendMessage(pForm->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link));
    }

    // The real-time pop-up as the hub opens it for a message of a kind.
    TQQMsgDlg* ArriveRealTimeMessage(int iKind)
    {
        // The high word of wParam tells which message arrived, 204 for the real-time one and 203
        // for system messages; lParam carries the kind. The call is synchronous, so the global
        // already points to the new pop-up when it is read.
        SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(204) << 16, iKind);
        return g_pQQMsgDlg;
    }

    // The day number stored when the pop-up closes with its box ticked, in a form like 20200101,
    // so a later day is a larger number. A missing entry reads as 0.
    int32_t Networkblocked()
    {
        return GetPrivateProfileInt("PARAMETER", "Networkblocked", 0, (std::string(g_szUserPath) + "SETTING.INI").c_str());
    }

    // Reads the picture the pop-up draws into, not the screen, so x and y are the same coordinates
    // Image1Click takes.
    static COLORREF PictureAt(TQQMsgDlg* p, int x, int y) { return ColorAt(p->Image1->Picture()->Image(), x, y); }

    UrlLauncher m_fnSaved;
    std::vector<std::string> m_aOpened;
};

TEST_F(MessageWindowTest, AFirstLineURLBecomesTheViewButtonOnlyInUpperCase)
{
    // An empty szLink stands for three expectations at once: no link stored, no view button, and
    // nothing opened.
    struct CASE {
        const char* szName;
        const char* szFile; // null: no file
        const char* szShown;
        const char* szLink;
    } aCases[] = {
        {"upper case", "URL:https://news.example.com/a?b=1\r\n交易所通知\r\n第二行", "交易所通知\r\n第二行",
         "https://news.example.com/a?b=1"},
        {"lower case", "url:https://news.example.com/a\r\n交易所通知", "url:https://news.example.com/a\r\n交易所通知", ""},
        {"mixed case", "Url:https://x.example.com\r\n通知", "Url:https://x.example.com\r\n通知", ""},
        {"the prefix alone", "URL:\r\n通知", "通知", ""},
        {"prefix not at the start", " URL:https://x.example.com\r\n通知", " URL:https://x.example.com\r\n通知", ""},
        {"no file", nullptr, "", ""},
    };
    for (const CASE& c : aCases) {
        // Removes the previous case's file, so the case without a file really finds none.
        DeleteFile(".\\sysmsg.txt");
        if (c.szFile)
            PutProgramFile("sysmsg.txt", c.szFile);
        CMsgBoxRecorder boxes(IDOK);
        Frame().N52Click(nullptr);
        TSysMsgDlg* p = g_pSysMsgDlg;
        ASSERT_NE(p, nullptr) << c.szName;
        EXPECT_TRUE(p->Visible());
        EXPECT_EQ(GbkToUtf8(p->Caption()), "系统消息");
        EXPECT_EQ(GbkToUtf8(p->Button1->Caption()), "关闭");
        EXPECT_EQ(ShownText(p->XPRichEdit1), c.szShown) << c.szName;
        EXPECT_STREQ(p->m_szLink, c.szLink) << c.szName;
        EXPECT_EQ(p->XPButton2->Visible(), c.szLink[0] != 0) << c.szName;
        m_aOpened.clear();
        // Called directly, because in most cases the button is hidden. With no link it must do
        // nothing, not even show an error.
        p->XPButton2Click();
        EXPECT_EQ(m_aOpened.size(), c.szLink[0] ? 1u : 0u) << c.szName;
        EXPECT_TRUE(boxes.m_aCalls.empty()) << c.szName;
    }
}

TEST_F(MessageWindowTest, OnlyWebAddressesOpenAndEveryOtherLinkIsRefused)
{
    struct CASE {
        const char* szLine;
        bool bOpened;
    } aCases[] = {
        {"URL:http://a.example.com/x", true},
        {"URL:https://a.example.com/x", true},
        {"URL:www.a.example.com/x", true},
        {"URL:file:///etc/passwd", false},
        {"URL:javascript:alert(1)", false},
        {"URL:calc.exe", false},
        {"URL:https://a.example.com/\"; rm -rf ~", false},
    };
    // The scheme alone doesn't decide: the last address starts with https but contains a quote and
    // spaces, and is refused.
    for (const CASE& c : aCases) {
        PutProgramFile("sysmsg.txt", (std::string(c.szLine) + "\r\ntext").c_str());
        CMsgBoxRecorder boxes(IDOK);
        Frame().N52Click(nullptr);
        m_aOpened.clear();
        g_pSysMsgDlg->XPButton2->Click();
        EXPECT_EQ(m_aOpened.size(), c.bOpened ? 1u : 0u) << c.szLine;
        if (c.bOpened) {
            EXPECT_TRUE(boxes.m_aCalls.empty()) << c.szLine;
        } else {
            // The recording launcher always succeeds, so this box can only come from the address
            // being refused before the launcher is reached.
            ASSERT_EQ(boxes.m_aCalls.size(), 1u) << c.szLine;
            EXPECT_EQ(boxes.m_aCalls[0].sText, "无法启动浏览器。  ");
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
            EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONERROR | MB_TOPMOST));
        }
    }
}

TEST_F(MessageWindowTest, ALinkInTheTextOpensOnAPressOnly)
{
    PutProgramFile("sysmsg.txt", "请访问 https://www.example.com/notice 查看详情");
    CMsgBoxRecorder boxes(IDOK);
    Frame().N52Click(nullptr);
    TSysMsgDlg* p = g_pSysMsgDlg;
    ASSERT_NE(p, nullptr);
    const std::string sText = ShownText(p->XPRichEdit1);
    // Positions in the edit count characters, not bytes, hence the search in a QString. The link
    // starts at character 4, after three Chinese characters and a space, though that is byte 10 in
    // UTF-8; it is 30 long, so iEnd is 34.
    const int iStart = int(QString::fromUtf8(sText.c_str()).indexOf("https"));
    const int iEnd = iStart + int(std::strlen("https://www.example.com/notice"));
    // Other mouse messages on a link are swallowed.
    EXPECT_NE(PressLink(p, p->XPRichEdit1, iStart, iEnd, WM_MOUSEMOVE), 0);
    EXPECT_TRUE(m_aOpened.empty());
    EXPECT_NE(PressLink(p, p->XPRichEdit1, iStart, iEnd), 0);
    ASSERT_EQ(m_aOpened.size(), 1u);
    EXPECT_EQ(m_aOpened[0], "https://www.example.com/notice");
    // A range longer than 511 characters is not read.
    EXPECT_NE(PressLink(p, p->XPRichEdit1, 0, 512), 0);
    // The range from 0 to 512 is one character over the limit. The text itself is far shorter, so
    // the refusal goes by the range asked for.
    EXPECT_EQ(m_aOpened.size(), 1u);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "链接地址太长。  ");
    EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONWARNING | MB_TOPMOST));
    SaveDialogShot(p, "system-messages.png");
}

TEST_F(MessageWindowTest, SystemMessagesArrivingOpenTheWindowAnew)
{
    PutProgramFile("sysmsg.txt", "第一条");
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(203) << 16, 0);
    TSysMsgDlg* pFirst = g_pSysMsgDlg;
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(ShownText(pFirst->XPRichEdit1), "第一条");
    PutProgramFile("sysmsg.txt", "第二条");
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(203) << 16, 0);
    ASSERT_NE(g_pSysMsgDlg, nullptr);
    EXPECT_EQ(ShownText(g_pSysMsgDlg->XPRichEdit1), "第二条");
    // The old window goes at once from the screen, and from memory once the loop turns.
    EXPECT_FALSE(pFirst->Visible());
    // From here on pFirst may point to freed memory and must not be used; its visibility is
    // checked before this call for that reason.
    ProcessMessages();
    // The frame owns the message windows, so a search of its components finds an old one that was
    // hidden but not freed.
    int nWindows = 0;
    for (int i = 0; i < Frame().ComponentCount(); i++)
        nWindows += dynamic_cast<TSysMsgDlg*>(Frame().Components(i)) != nullptr;
    EXPECT_EQ(nWindows, 1);
}

TEST_F(MessageWindowTest, TheNoticeClosesOnlyThroughItsButton)
{
    PutProgramFile("notice.txt", "URL:https://a.example.com\r\n免责条款正文");
    Frame().N63Click(nullptr);
    TSysMsgDlg* p = g_pSysMsgDlg;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GbkToUtf8(p->Caption()), "免责公告");
    // Without border icons the title bar has no close mark, and with Cancel off Escape doesn't
    // press the button. That leaves only the button itself.
    EXPECT_EQ(p->BorderIcons(), 0u);
    EXPECT_EQ(GbkToUtf8(p->Button1->Caption()), "确定");
    EXPECT_FALSE(p->Button1->Cancel());
    // No link line here: the text is shown whole and there is no view button.
    EXPECT_EQ(ShownText(p->XPRichEdit1), "URL:https://a.example.com\r\n免责条款正文");
    EXPECT_FALSE(p->XPButton2->Visible());
    SaveDialogShot(p, "notice.png");
    // The loop runs after the key, so a close that Escape had set off would have taken effect
    // before the check.
    PressKey(p->Button1, Qt::Key_Escape);
    ProcessMessages();
    EXPECT_TRUE(p->Visible());
    p->Button1->Click();
    ProcessMessages();
    EXPECT_FALSE(p->Visible());
}

TEST_F(MessageWindowTest, EscapeClosesTheSystemMessages)
{
    PutProgramFile("sysmsg.txt", "通知");
    Frame().N52Click(nullptr);
    TSysMsgDlg* p = g_pSysMsgDlg;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->BorderIcons(), TBorderIcons(biSystemMenu));
    // Cancel is what ties Escape to this button; the notice uses the same class with it switched
    // off.
    EXPECT_TRUE(p->Button1->Cancel());
    PressKey(p->Button1, Qt::Key_Escape);
    ProcessMessages();
    EXPECT_FALSE(p->Visible());
}

TEST_F(MessageWindowTest, ADoubleClickOnTheBoxTicksAndUnticksIt)
{
    // Starts from 0 so that the box is shown unticked; a stored number of today or later would
    // tick it.
    EXPECT_TRUE(WritePrivateProfileString("PARAMETER", "Networkblocked", "0", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    TQQMsgDlg* p = ArriveRealTimeMessage(3);
    ASSERT_NE(p, nullptr);
    // Through the picture's own mouse input: a click, then a double click (two more toggles).
    ClickAt(p->Image1, QPoint(12, 266));
    EXPECT_TRUE(p->m_bSuppressToday);
    // The click left the box ticked, and the double-click's two presses turn it off and on again.
    // If the second press were lost, the box would end up unticked.
    MouseDoubleClick(p->Image1, QPoint(12, 266));
    ProcessMessages();
    EXPECT_TRUE(p->m_bSuppressToday);
    EXPECT_EQ(PictureAt(p, 16, 264), TICK);
    ClickAt(p->Image1, QPoint(380, 10));
    ProcessMessages();
    EXPECT_FALSE(p->Visible());
    EXPECT_EQ(Networkblocked(), TodayNumber());
}

TEST_F(MessageWindowTest, SlowNetworkNoticeBoxWritesTodayOnlyWhenTickedAtClose)
{
    const int32_t nToday = TodayNumber();
    struct CASE {
        const char* szName;
        int nClicks;
        int32_t nBefore;
        int32_t nAfter;
    } aCases[] = {
        {"ticked", 1, 0, nToday},
        {"ticked and unticked", 2, 0, 0},
        {"ticked, an old date", 1, 20200101, nToday},
        {"already today: shown ticked, unticked", 1, nToday, nToday},
    };
    // With 20200101 stored, the box opens unticked, one click ticks it and closing writes today.
    // With today stored it opens ticked, and one click unticks it; closing then writes nothing, so
    // today's number stays.
    for (const CASE& c : aCases) {
        EXPECT_TRUE(WritePrivateProfileString("PARAMETER", "Networkblocked", std::to_string(c.nBefore).c_str(),
                                              (std::string(g_szUserPath) + "SETTING.INI").c_str()));
        PutProgramFile("rtmsg.txt", "网络拥堵，行情可能延迟。");
        TQQMsgDlg* p = ArriveRealTimeMessage(3);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->Visible());
        EXPECT_EQ(p->m_bSuppressToday, c.nBefore >= nToday) << c.szName;
        EXPECT_EQ(PictureAt(p, 16, 264), p->m_bSuppressToday ? TICK : RGB(255, 255, 255)) << c.szName;
        for (int i = 0; i < c.nClicks; i++) {
            // The click lands to the right of the tick, still inside the box's area, so the whole
            // area toggles and not just the mark.
            p->Image1Click(50, 267);
            EXPECT_EQ(PictureAt(p, 16, 264), p->m_bSuppressToday ? TICK : RGB(255, 255, 255)) << c.szName;
        }
        if (c.nClicks == 1 && c.nBefore < nToday)
            SaveDialogShot(p, "real-time-message-ticked.png");
        // The close mark.
        p->Image1Click(380, 10);
        ProcessMessages();
        EXPECT_FALSE(p->Visible()) << c.szName;
        // Read only after the close mark was clicked, since ticking alone doesn't write the
        // setting.
        EXPECT_EQ(Networkblocked(), c.nAfter) << c.szName;
    }
}

TEST_F(MessageWindowTest, OtherKindsCoverTheBoxAndAMissingLinkCoversTheViewButton)
{
    EXPECT_TRUE(WritePrivateProfileString("PARAMETER", "Networkblocked", "0", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    PutProgramFile("rtmsg.txt", "URL:https://rt.example.com/1\r\n即时消息");
    TQQMsgDlg* pFirst = ArriveRealTimeMessage(1);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(ShownText(pFirst->XPRichEdit1), "即时消息");
    EXPECT_STREQ(pFirst->m_szLink, "https://rt.example.com/1");
    // Two opposite corners of the box's area and a point inside it, to show that the cover reaches
    // over all of it.
    for (POINT pt : {POINT {7, 261}, POINT {94, 273}, POINT {12, 266}})
        EXPECT_EQ(PictureAt(pFirst, pt.x, pt.y), COVER);
    EXPECT_NE(PictureAt(pFirst, 312, 262), COVER); // the view button is there
    // A click on the covered box does nothing; one on the view button opens the link, for
    // real through the picture's mouse input.
    pFirst->Image1Click(12, 266);
    EXPECT_FALSE(pFirst->m_bSuppressToday);
    ClickAt(pFirst->Image1, QPoint(340, 268));
    ASSERT_EQ(m_aOpened.size(), 1u);
    EXPECT_EQ(m_aOpened[0], "https://rt.example.com/1");
    // Placed at the main window's lower right corner.
    EXPECT_EQ(pFirst->Left(), Frame().Left() + Frame().Width() - pFirst->Width() - 1);
    // The pop-up's right edge lies 1 pixel inside the frame's and its bottom edge 16 pixels above
    // the frame's. For a frame at 10 that is 800 wide, the right edge comes to 809.
    EXPECT_EQ(pFirst->Top(), Frame().Top() + Frame().Height() - pFirst->Height() - 16);
    SaveDialogShot(pFirst, "real-time-message.png");

    // A new message replaces the pop-up; without a link the view button is painted over.
    PutProgramFile("rtmsg.txt", "没有链接的消息");
    TQQMsgDlg* pSecond = ArriveRealTimeMessage(1);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_FALSE(pFirst->Visible());
    ProcessMessages();
    int nWindows = 0;
    for (int i = 0; i < Frame().ComponentCount(); i++)
        nWindows += dynamic_cast<TQQMsgDlg*>(Frame().Components(i)) != nullptr;
    EXPECT_EQ(nWindows, 1);
    EXPECT_EQ(pSecond->m_szLink[0], 0);
    for (POINT pt : {POINT {312, 262}, POINT {382, 273}, POINT {340, 268}})
        EXPECT_EQ(PictureAt(pSecond, pt.x, pt.y), COVER);
    m_aOpened.clear();
    // The same point opened the link in the first pop-up; under the cover it must be dead.
    pSecond->Image1Click(340, 268);
    EXPECT_TRUE(m_aOpened.empty());
    pSecond->Close();
    // The setting was 0 at the start, and closing a pop-up without a ticked box must leave it so.
    EXPECT_EQ(Networkblocked(), 0);
}

// A new message that arrives while the window's own handler waits on a box (the browser did not
// start) replaces the window once that handler is done: the window is not freed under it.
TEST_F(MessageWindowTest, AMessageArrivingUnderTheWindowsOwnBoxReplacesItAfterwards)
{
    // Makes each launch fail, which brings up the error box from inside the window's own click
    // handler. The launcher saved in SetUp is untouched, so TearDown still restores the right one.
    SetUrlLauncher([](const std::string&) { return false; });
    struct CASE {
        const char* szName;
        UINT uType;
        std::function<TForm*()> fnOpen;
        std::function<void(TForm*)> fnPressView;
    } aCases[] = {
        {"system messages", 203,
         [&] {
             PutProgramFile("sysmsg.txt", "URL:https://a.example.com/1\r\n系统消息");
             SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(203) << 16, 0);
             return static_cast<TForm*>(g_pSysMsgDlg);
         },
         [](TForm* p) { ClickAt(static_cast<TSysMsgDlg*>(p)->XPButton2, QPoint(30, 12)); }},
        {"real-time message", 204,
         [&] {
             PutProgramFile("rtmsg.txt", "URL:https://rt.example.com/1\r\n即时消息");
             return static_cast<TForm*>(ArriveRealTimeMessage(1));
         },
         [](TForm* p) { ClickAt(static_cast<TQQMsgDlg*>(p)->Image1, QPoint(340, 268)); }},
    };
    for (const CASE& c : aCases) {
        TForm* pFirst = c.fnOpen();
        ASSERT_NE(pFirst, nullptr) << c.szName;
        std::vector<std::string> aBoxes;
        // Runs while the click handler of the first window is still on the stack, and sends the
        // next arrival from there. Freeing the window at this moment would leave that handler
        // working on a dead object.
        MessageBoxRecorder fnBefore = SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
            aBoxes.push_back(sText);
            // The next message comes in while the box is up.
            SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(c.uType) << 16, 1);
            return IDOK;
        });
        c.fnPressView(pFirst);
        // Lets the postponed replacement happen before the globals are read.
        ProcessMessages();
        // The recorder refers to aBoxes and c, which end with this pass of the loop, so it must be
        // taken out first.
        SetMessageBoxRecorder(fnBefore);
        EXPECT_EQ(aBoxes, std::vector<std::string> {"无法启动浏览器。  "}) << c.szName;
        TForm* pNow = c.uType == 203 ? static_cast<TForm*>(g_pSysMsgDlg) : static_cast<TForm*>(g_pQQMsgDlg);
        ASSERT_NE(pNow, nullptr) << c.szName;
        // pFirst may be freed by now, so it is only compared and not dereferenced.
        EXPECT_NE(pNow, pFirst) << c.szName;
        EXPECT_TRUE(pNow->Visible()) << c.szName;
        // The old window is gone and only the new one is left.
        int nWindows = 0;
        for (int i = 0; i < Frame().ComponentCount(); i++)
            nWindows += (c.uType == 203 ? dynamic_cast<TSysMsgDlg*>(Frame().Components(i)) != nullptr
                                        : dynamic_cast<TQQMsgDlg*>(Frame().Components(i)) != nullptr);
        EXPECT_EQ(nWindows, 1) << c.szName;
    }
}

} // namespace
