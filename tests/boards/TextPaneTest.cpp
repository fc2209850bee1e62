#include "client/boards/NewsView.h"
#include "client/boards/TextPane.h"

#include "platform/core/GbkCodec.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Desktop.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/Printers.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(TextPaneTest, RtfTextsShowTheirWordsOnly)
{
    struct Case {
        const char* szIn;
        const char* szOut;
    } aCases[] = {
        {"plain {\\rtf1} text", "plain {\\rtf1} text"}, // only a leading marker counts
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello\\par World}", "Hello\r\nWorld"},
        {"{\\rtf1 a\\'b0\\'a1b {\\*\\generator x;}c\\{d\\}}", "a\xb0\xa1" "b c{d}"},
        {"{\\rtf1 cut\\'4", "cut"},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(PlainText(c.szIn), c.szOut) << c.szIn;
    EXPECT_EQ(PlainText(std::string("text\0after", 10)), "text");
}

TEST(TextPaneTest, SearchMatchesOnlyAtCharacterStarts)
{
    // "按" is B0 B4, "础" is B4 A1: their bytes "B4 A1"... must not match across characters.
    const std::string sText = GBK("按蔼"); // B0 B4 B0 AA
    EXPECT_TRUE(ContainsGbk(sText, GBK("蔼")));
    EXPECT_FALSE(ContainsGbk(sText, std::string("\xB4\xB0")));
    EXPECT_TRUE(ContainsGbk("abc" + sText, "c"));
    EXPECT_TRUE(ContainsGbk("x", ""));
    EXPECT_FALSE(ContainsGbk("ab", "abc"));
}

TEST(TextPaneTest, SaveNamesAndWholeLines)
{
    struct Case {
        const char* szIn;
        const char* szOut;
    } aCases[] = {{"a.b\\c", "a.b\\c.txt"}, {"c.txt", "c.txt"}, {"dir/x", "dir/x.txt"}, {"n.log", "n.log"}};
    for (const Case& c : aCases)
        EXPECT_EQ(TextSaveName(c.szIn), c.szOut);

    CTempFolder folder;
    const std::string sLong(3000, 'x');
    const std::string sPath = folder.Native("out.txt");
    ASSERT_TRUE(SaveTextLines(sPath.c_str(), {"one", sLong, ""}));
    EXPECT_EQ(TakeFile(sPath), "one\r\n" + sLong + "\r\n\r\n");
    // A folder that does not exist: reported, nothing left behind.
    EXPECT_FALSE(SaveTextLines(folder.Native("none/out.txt").c_str(), {"one"}));
}

TEST(TextPaneTest, SaveAsAsksBeforeReplacingAndReportsFailures)
{
    CTempFolder folder;
    TForm form(nullptr);
    auto* pEdit = new TRichEdit(&form);
    pEdit->SetParent(&form);
    pEdit->Lines()->SetText("first\r\nsecond");
    std::string sChosen;
    SaveDialogRunner old = SetSaveDialogRunner([&](TSaveDialog& dlg) {
        dlg.FileName = sChosen;
        return !sChosen.empty();
    });
    CMsgBoxRecorder boxes(IDNO);
    sChosen = folder.Native("notes");
    ASSERT_TRUE(SaveTextBoxAs(&form, pEdit));
    EXPECT_EQ(TakeFile(folder.Native("notes.txt")), "first\r\nsecond\r\n");
    EXPECT_TRUE(boxes.m_aCalls.empty());
    // The file exists now: "no" keeps it, "yes" replaces it.
    pEdit->Lines()->SetText("changed");
    EXPECT_FALSE(SaveTextBoxAs(&form, pEdit));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(TakeFile(folder.Native("notes.txt")), "first\r\nsecond\r\n");
    boxes.QueueAnswer(IDYES);
    EXPECT_TRUE(SaveTextBoxAs(&form, pEdit));
    EXPECT_EQ(TakeFile(folder.Native("notes.txt")), "changed\r\n");
    // A folder that does not exist: reported, not claimed as saved.
    sChosen = folder.Native("none/x.txt");
    EXPECT_FALSE(SaveTextBoxAs(&form, pEdit));
    ASSERT_EQ(boxes.m_aCalls.size(), 3u);
    EXPECT_EQ(boxes.m_aCalls[2].sText, "无法保存文件。  ");
    // Cancelled: nothing.
    sChosen.clear();
    EXPECT_FALSE(SaveTextBoxAs(&form, pEdit));
    EXPECT_EQ(boxes.m_aCalls.size(), 3u);
    SetSaveDialogRunner(old);
}

TEST(TextPaneTest, TheTextMenuCopiesGoesBackAndHasNoPrinter)
{
    TForm form(nullptr);
    auto* pEdit = new TRichEdit(&form);
    pEdit->SetParent(&form);
    pEdit->Lines()->SetText("copied text");
    int nBacks = 0;
    TPopupMenu* pMenu = BuildTextBoxMenu(&form, pEdit, [&] { nBacks++; }, nullptr);
    ASSERT_EQ(pMenu->Items()->Count(), 6);
    const char* aCaptions[] = {"后退        ESC", "-", "复制(&C)", "另存为(&A)", "-", "打印(&P)"};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(GbkToUtf8(pMenu->Items()->Items(i)->Caption()), aCaptions[i]) << i;
    EXPECT_FALSE(pMenu->Items()->Items(5)->Enabled());
    pMenu->Items()->Items(0)->OnClick(nullptr);
    EXPECT_EQ(nBacks, 1);
    pMenu->Items()->Items(2)->OnClick(nullptr);
    EXPECT_TRUE(ClipboardHasText());
    EXPECT_EQ(pEdit->SelLength(), 0); // the whole text was copied, the selection cleared again
}

// With somewhere to print, the print item runs the view's print command; without a command
// it stays disabled.
TEST(TextPaneTest, ThePrintItemFollowsThePrinter)
{
    CTempFolder folder;
    Printer()->SetOutputFile(folder.Program("menu.pdf"));
    TForm form(nullptr);
    auto* pEdit = new TRichEdit(&form);
    pEdit->SetParent(&form);
    int nPrints = 0;
    TPopupMenu* pMenu = BuildTextBoxMenu(&form, pEdit, [] {}, [&] { nPrints++; });
    ASSERT_TRUE(pMenu->Items()->Items(5)->Enabled());
    pMenu->Items()->Items(5)->OnClick(nullptr);
    EXPECT_EQ(nPrints, 1);
    TPopupMenu* pNone = BuildTextBoxMenu(&form, pEdit, [] {}, nullptr);
    EXPECT_FALSE(pNone->Items()->Items(5)->Enabled());
    Printer()->SetOutputFile("");
}

// A page of fixed metrics: every byte 10 units wide, every line 20 high.
class CRecordingPage : public CTextPage {
public:
    CRecordingPage(int w, int h) : m_w(w), m_h(h) {}
    int PageWidth() const override { return m_w; }
    int PageHeight() const override { return m_h; }
    SIZE TextExtent(std::string_view s) const override { return SIZE {LONG(10 * s.size()), 20}; }
    void DrawText(int x, int y, int iWidth, int iHeight, std::string_view s) override
    {
        m_aDraws.push_back({m_nPage, x, y, iWidth, iHeight, std::string(s)});
    }
    void NewPage() override { m_nPage++; }
    struct Draw {
        int nPage, x, y, w, h;
        std::string s;
    };
    std::vector<Draw> m_aDraws;
    int m_nPage = 0;

private:
    int m_w, m_h;
};

TEST(TextPaneTest, PrintedLinesAdvanceAndBreakPages)
{
    // Width 1200: 1000 units per row before a wrap. Height 600: lines up to y 400.
    CRecordingPage page(1200, 600);
    EXPECT_EQ(PrintAdvance(page, 200, "abc"), 224);                 // 1.2 x 20
    EXPECT_EQ(PrintAdvance(page, 200, std::string(100, 'x')), 244); // 1000 wide: one wrap
    EXPECT_EQ(PrintAdvance(page, 200, std::string(250, 'x')), 264);

    const std::vector<std::string> aLines {"a", "b", "c", "d", "e", "f", "g", "h"};
    EXPECT_EQ(PrintTextLines(page, aLines, 2026, false), aLines.size());
    ASSERT_EQ(page.m_aDraws.size(), 10u);
    EXPECT_NE(page.m_aDraws[0].s.find("2026"), std::string::npos);
    EXPECT_EQ(page.m_aDraws[1].s, std::string(41, '-'));
    EXPECT_EQ(page.m_aDraws[1].y, 224);
    EXPECT_EQ(page.m_aDraws[2].y, 248);
    // 248 + 24k: "a".."f" end at most at 392; "g" would end at 416 > 400.
    EXPECT_EQ(page.m_aDraws[7].s, "f");
    EXPECT_EQ(page.m_aDraws[7].nPage, 0);
    EXPECT_EQ(page.m_aDraws[8].s, "g");
    EXPECT_EQ(page.m_aDraws[8].nPage, 1);
    EXPECT_EQ(page.m_aDraws[8].y, 200);

    // On one page only, printing stops at the first line that does not fit.
    CRecordingPage one(1200, 600);
    EXPECT_EQ(PrintTextLines(one, aLines, 2026, true), 6u);
    EXPECT_EQ(one.m_nPage, 0);
}

TEST(TextPaneTest, ALineTallerThanAPageGetsAPageAndPrintingGoesOn)
{
    // 20 wraps of 1000 units: 21.2 x 20 = 424 high, more than the 200 a page holds.
    CRecordingPage page(1200, 600);
    const std::string sHuge(20000, 'x');
    EXPECT_EQ(PrintTextLines(page, {"a", sHuge, "b"}, 2026, false), 3u);
    ASSERT_EQ(page.m_aDraws.size(), 5u);
    const auto& huge = page.m_aDraws[3];
    EXPECT_EQ(huge.nPage, 1);
    EXPECT_EQ(huge.y, 200);
    EXPECT_EQ(huge.h, 200); // clipped at the bottom margin
    EXPECT_EQ(huge.w, 1000); // wrapped inside the page
    EXPECT_EQ(page.m_aDraws[4].s, "b");
    EXPECT_EQ(page.m_aDraws[4].nPage, 2);
    EXPECT_EQ(page.m_nPage, 2);
}

TEST(TextPaneTest, ALinkPressReachesTheDesktopForWebAddressesOnly)
{
    std::vector<std::string> aOpened;
    UrlLauncher old = SetUrlLauncher([&](const std::string& s) {
        aOpened.push_back(s);
        return true;
    });
    CMsgBoxRecorder boxes;
    TForm form(nullptr);
    auto* pEdit = new TRichEdit(&form);
    pEdit->SetParent(&form);
    pEdit->Lines()->SetText("see https://example.com/a and ftp://files.example.com/x now");
    const std::string sText = pEdit->Lines()->Text();
    auto press = [&](const char* szLink) {
        const LONG at = LONG(sText.find(szLink));
        ENLINK link {{pEdit->Handle(), 0, EN_LINK}, WM_LBUTTONDOWN, 0, 0, {at, LONG(at + std::strlen(szLink))}};
        TMessage m {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link), 0};
        return HandleTextLink(&form, pEdit, m);
    };
    EXPECT_TRUE(press("https://example.com/a"));
    EXPECT_TRUE(press("ftp://files.example.com/x"));
    EXPECT_EQ(aOpened, (std::vector<std::string> {"https://example.com/a"}));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "无法启动浏览器。  ");
    // Too long a link is refused before it is read.
    ENLINK longLink {{pEdit->Handle(), 0, EN_LINK}, WM_LBUTTONDOWN, 0, 0, {0, 600}};
    TMessage m {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&longLink), 0};
    EXPECT_TRUE(HandleTextLink(&form, pEdit, m));
    EXPECT_EQ(aOpened.size(), 1u);
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[1].sText, "链接地址太长。  ");
    SetUrlLauncher(old);
}

} // namespace
