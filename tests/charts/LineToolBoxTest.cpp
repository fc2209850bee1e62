// The drawing-tool palette over the main window: its buttons, the current tool they set, the
// commands that act on the active K-line view, closing, and the focus it never takes.
#include "shell/ShellFixture.h"

#include "client/charts/LineToolBox.h"
#include "client/charts/LineDialogs.h"
#include "client/charts/Register.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Registry.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <set>
#include <vector>

namespace {

// Pictures go under "line-tools" in the folder the test program started in (the tests
// work in a temporary tree).
const QString s_sShotFolder = QDir::currentPath() + "/line-tools";

// Builds a shown main window with one page, and gives the tests the ways in that a user has:
// switching the pane, opening the palette and pressing its buttons. It also records tool changes.
class LineToolBoxTest : public ShellTest {
protected:
    PartRegistry m_savedParts;

    void SetUp() override
    {
        ShellTest::SetUp();
        // Saved before RegisterCharts and the erasures below change the registry; saved later,
        // TearDown would put back the changed one.
        m_savedParts = Parts();
        RegisterCharts(Parts());
        // The least charts, which note what the palette asks of them.
        Parts().m_ViewMakers.erase(VIEW_REND);
        Parts().m_ViewMakers.erase(VIEW_TECH);
        BuildCachedMarkets();
        TMFrame& frame = Frame();
        frame.SetBounds(0, 0, 800, 600);
        // Shown without the start-up and its login.
        frame.OnCreate = nullptr;
        frame.OnShow = nullptr;
        frame.Show();
        TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        m_pPage = TMFrameAccess::m_pPage(frame);
        ProcessMessages();
    }
    void TearDown() override
    {
        // The notices call into this fixture through a captured this, so they must go before it is
        // destroyed. One test removes its notice itself, so its id comes here a second time.
        for (int iId : m_aNotices)
            RemoveLineToolNotice(iId);
        Parts() = m_savedParts;
        SetTextLabelAsker(nullptr);
        ShellTest::TearDown();
    }
    // Switches the active pane by posting the message the page handles; 0 posts nothing. The pane
    // is asked for again afterwards, so callers get the view that is active after the switch.
    TMultiViewChild* Show(UINT uPaneMessage)
    {
        if (uPaneMessage) {
            PostMessage(m_pPage->Handle(), uPaneMessage, 0, reinterpret_cast<LPARAM>(m_pPage->ActivePane()));
            ProcessMessages();
            ProcessMessages();
        }
        return m_pPage->ActivePane();
    }
    // Uses EXPECT because ASSERT macros need a function returning void. A wrong view therefore
    // gives a recorded failure and a null pointer, which the caller receives.
    TLeastTech* Chart()
    {
        auto* pChart = dynamic_cast<TLeastTech*>(Show(UM_PANE_SHOW_KLINE));
        EXPECT_NE(pChart, nullptr);
        return pChart;
    }
    // The palette as the main window's line-tool button opens it.
    TLineToolBox* Open()
    {
        TMFrame& frame = Frame();
        // Calling the handler directly does not move the button, so it is put down first, as a
        // real click would leave it.
        TMFrameAccess::LineBtn(frame)->SetDown(true);
        frame.LineBtnClick(TMFrameAccess::LineBtn(frame));
        ProcessMessages();
        auto* pBox = dynamic_cast<TLineToolBox*>(TMFrameAccess::m_pLineToolBox(frame));
        EXPECT_NE(pBox, nullptr) << "the main window made the plain palette";
        return pBox;
    }
    // A button pressed by the mouse, as the user does.
    static void Press(TLineToolBox* pBox, int iTool)
    {
        // The point is the centre of a 25 by 25 button. The tool must be from 1 to 29, as
        // ToolButton returns null for the codes just outside.
        ClickAt(pBox->ToolButton(iTool), QPoint(12, 12));
        ProcessMessages();
    }
    // Records every notice of a tool change.
    void Listen()
    {
        // The id is kept so that TearDown can take the notice back.
        m_aNotices.push_back(AddLineToolNotice([this](int iTool) { m_aHeard.push_back(iTool); }));
    }

    TMultiViewMain* m_pPage = nullptr;
    std::vector<int> m_aNotices;
    // Tool codes in the order they were told, with -1 for no tool.
    std::vector<int> m_aHeard;
};

} // namespace

// Buttons are 25 pixels square and stand 26 apart. The tenth row starts at 9 * 26 = 234 and ends
// at 234 + 25 = 259, the client height.
TEST_F(LineToolBoxTest, ButtonsStandInThreeColumnsWithTheirCodesHintsAndGlyphs)
{
    Chart();
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(pBox->Caption(), GBK("画线"));
    EXPECT_EQ(pBox->ClientWidth(), 115);
    EXPECT_EQ(pBox->ClientHeight(), 259);
    EXPECT_EQ(pBox->BorderStyle(), bsToolWindow);

    // Listed in the order seen on the palette, which is not the order of the codes: the second row
    // holds 24, 25 and 8.
    struct CASE {
        int iTool, x, y;
        const char* szHint;
    };
    const CASE aCases[] = {
        {1, 0, 0, "两点直线"},       {2, 26, 0, "两点线段"},     {3, 52, 0, "平行线"},
        {24, 0, 26, "水平线"},       {25, 26, 26, "垂直线"},     {8, 52, 26, "矩形"},
        {26, 0, 52, "上45度"},       {27, 26, 52, "下45度"},     {4, 52, 52, "正弦线"},
        {7, 0, 78, "圆弧"},          {12, 26, 78, "速阻线"},     {9, 52, 78, "甘氏线"},
        {5, 0, 104, "黄金分割线"},   {6, 26, 104, "百分比线"},   {29, 52, 104, "复杂百分比"},
        {11, 0, 130, "周期线"},      {10, 26, 130, "费波拉契周期"}, {13, 52, 130, "线形回归带"},
        {14, 0, 156, "回归通道"},    {15, 26, 156, "文字"},      {28, 52, 156, "螺历"},
        {16, 0, 182, "上箭头"},      {22, 26, 182, "右上箭头"},  {23, 52, 182, "左上箭头"},
        {17, 0, 208, "下箭头"},      {20, 26, 208, "右下箭头"},  {21, 52, 208, "左下箭头"},
        {18, 0, 234, "删除画线"},    {19, 26, 234, "全部删除"},
    };
    ASSERT_EQ(std::size(aCases), 29u);
    // Equal pictures fall together in a set, so 29 entries at the end mean that no two buttons
    // look alike.
    std::set<QByteArray> glyphs;
    for (const CASE& c : aCases) {
        TSpeedButton* p = pBox->ToolButton(c.iTool);
        ASSERT_NE(p, nullptr) << c.iTool;
        EXPECT_EQ(p->Tag, c.iTool);
        EXPECT_EQ(p->Left(), c.x) << c.iTool;
        EXPECT_EQ(p->Top(), c.y) << c.iTool;
        EXPECT_EQ(p->Width(), 25);
        EXPECT_EQ(p->Height(), 25);
        EXPECT_EQ(p->Hint(), GBK(c.szHint)) << c.iTool;
        // The astro button has a group of its own, so pressing it does not raise the tool button
        // that is down in group 7.
        EXPECT_EQ(p->GroupIndex(), c.iTool == 28 ? 1 : 7) << c.iTool;
        // Lets a click on the button that is down raise it, which is how a tool is put away.
        EXPECT_TRUE(p->AllowAllUp());
        EXPECT_TRUE(p->Flat());
        ASSERT_FALSE(p->Glyph()->Empty()) << c.iTool;
        // A picture of its own: something drawn, and unlike every other button's.
        const QImage image = p->Glyph()->Image().convertToFormat(QImage::Format_RGB32);
        // The bottom left pixel is taken as the background colour; pixels that differ from it
        // count as drawn.
        const QRgb key = image.pixel(0, image.height() - 1);
        int nInk = 0;
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                nInk += image.pixel(x, y) != key;
        EXPECT_GT(nInk, 8) << c.iTool;
        // QByteArray copies the pixels, so the entry stays valid after the image is gone. At four
        // bytes a pixel the rows have no padding, and equal bytes mean equal pictures.
        glyphs.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
    }
    EXPECT_EQ(glyphs.size(), 29u);
    EXPECT_EQ(pBox->ToolButton(0), nullptr);
    EXPECT_EQ(pBox->ToolButton(30), nullptr);
}

TEST_F(LineToolBoxTest, ButtonsChooseTheToolAndTheDownButtonAgainChoosesNone)
{
    Chart();
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    Listen();
    struct STEP {
        int iClick, iTool;
    };
    // Each click: the tool after it; the buttons down are exactly that tool's.
    const STEP aSteps[] = {{3, 3}, {5, 5}, {5, -1}, {29, 29}, {18, 18}, {1, 1}, {1, -1}};
    std::vector<int> aExpectHeard;
    for (const STEP& s : aSteps) {
        Press(pBox, s.iClick);
        EXPECT_EQ(TMFrameAccess::m_nLineTool(Frame()), s.iTool) << s.iClick;
        EXPECT_EQ(CurrentLineTool(*m_pTerminal), s.iTool);
        // Each step here changes the tool, so one notice is expected for each click.
        aExpectHeard.push_back(s.iTool);
        for (int i = LINE_TOOL_FIRST; i <= LINE_TOOL_LAST; i++)
            EXPECT_EQ(pBox->ButtonDown(i), i == s.iTool) << "after " << s.iClick << ", button " << i;
    }
    EXPECT_EQ(m_aHeard, aExpectHeard);
}

// The palette is not opened by the test; the first menu click has to bring it up, which is why it
// is looked up inside the loop.
TEST_F(LineToolBoxTest, MenuItemsChooseToolsThatThePaletteShowsAndTells)
{
    Chart();
    Listen();
    TMFrame& frame = Frame();
    struct STEP {
        int iItem, iTool, iDown; // the item, the tool after it, the button down after it (-1 none)
    };
    // The item of the current tool keeps it chosen; deleting all (answered No) raises the
    // current tool's button and leaves the tool as it was.
    const STEP aSteps[] = {{7, 7, 7}, {13, 13, 13}, {13, 13, 13}, {24, 24, 24}, {19, 24, -1}, {18, 18, 18}};
    std::vector<int> aExpectHeard;
    // Answers No to any message box and counts them. It lives through all steps, and just the
    // delete-all item may ask, hence one call at the end.
    CMsgBoxRecorder boxes(IDNO);
    for (const STEP& s : aSteps) {
        const int iBefore = TMFrameAccess::m_nLineTool(frame);
        frame.LineItem(s.iItem)->Click();
        ProcessMessages();
        EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), s.iTool) << s.iItem;
        // A notice is due only on a change: the second 13 and the refused 19 tell nothing, which
        // leaves 7, 13, 24, 18.
        if (s.iTool != iBefore)
            aExpectHeard.push_back(s.iTool);
        auto* pBox = dynamic_cast<TLineToolBox*>(TMFrameAccess::m_pLineToolBox(frame));
        ASSERT_NE(pBox, nullptr);
        for (int i = LINE_TOOL_FIRST; i <= LINE_TOOL_LAST; i++)
            EXPECT_EQ(pBox->ButtonDown(i), i == s.iDown) << "after " << s.iItem << ", button " << i;
    }
    EXPECT_EQ(m_aHeard, aExpectHeard);
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
}

TEST_F(LineToolBoxTest, DeleteAllAsksOnlyOverAKLineView)
{
    Chart();
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    struct CASE {
        bool bChart;
        int iAnswer;
        size_t nBoxes;
        int nDeleted;
    };
    // Ends without a chart again, so a question that still came from the chart shown earlier would
    // be noticed.
    const CASE aCases[] = {{false, IDYES, 0, 0}, {true, IDNO, 1, 0}, {true, IDYES, 1, 1}, {false, IDYES, 0, 0}};
    for (const CASE& c : aCases) {
        TLeastTech* pChart = c.bChart ? Chart() : nullptr;
        if (!c.bChart) {
            ASSERT_NE(Show(UM_PANE_SHOW_BOARD)->m_Attr.m_nType, VIEW_TECH);
        }
        // Releases the button left down by the case before; clicking it while down would raise it
        // instead of giving the command.
        SetCurrentLineTool(*m_pTerminal, -1);
        CMsgBoxRecorder boxes(c.iAnswer);
        Press(pBox, LINE_TOOL_DELETE_ALL);
        // Unlike the menu item, the palette button makes its code the current tool, even if the
        // answer is No or no chart is there to ask about.
        EXPECT_EQ(TMFrameAccess::m_nLineTool(Frame()), LINE_TOOL_DELETE_ALL) << c.bChart;
        // Stops on a wrong count, since the first call is read next.
        ASSERT_EQ(boxes.m_aCalls.size(), c.nBoxes);
        if (c.nBoxes) {
            EXPECT_EQ(boxes.m_aCalls[0].sText, "删除所有的自画线吗？  ");
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "确认");
            EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_YESNO | MB_ICONQUESTION | MB_TOPMOST));
        }
        if (pChart) {
            EXPECT_EQ(pChart->m_nLinesDeleted, c.nDeleted) << c.iAnswer;
        }
    }
}

TEST_F(LineToolBoxTest, AstroButtonTogglesTheActiveChartsTableAndLeavesTheTool)
{
    TLeastTech* pChart = Chart();
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    // A tool is chosen first, so the loop can show that it stays current and its button stays down
    // beside the astro button.
    Press(pBox, 6);
    for (bool bShown : {true, false, true}) {
        Press(pBox, LINE_TOOL_CALENDAR);
        EXPECT_EQ(pChart->m_bCalendarLine, bShown);
        EXPECT_EQ(pBox->ButtonDown(LINE_TOOL_CALENDAR), bShown);
        EXPECT_EQ(TMFrameAccess::m_nLineTool(Frame()), 6);
        EXPECT_TRUE(pBox->ButtonDown(6));
    }
}

// Closing is a hide, not a delete, so the pointer stays valid. The tool, the main window's button
// and the chart's check mark are released together.
TEST_F(LineToolBoxTest, ClosingHidesThePaletteAndReleasesToolAndButtons)
{
    TLeastTech* pChart = Chart();
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    EXPECT_TRUE(pChart->m_bLineToolChecked);
    Press(pBox, 9);
    // Starts after the press of 9, so the one notice heard is the -1 from closing.
    Listen();
    pBox->Close();
    ProcessMessages();
    ASSERT_EQ(TMFrameAccess::m_pLineToolBox(Frame()), pBox) << "the palette is kept";
    EXPECT_FALSE(pBox->Visible());
    EXPECT_FALSE(pBox->ButtonDown(9));
    EXPECT_EQ(TMFrameAccess::m_nLineTool(Frame()), -1);
    EXPECT_EQ(m_aHeard, std::vector<int> {-1});
    EXPECT_FALSE(TMFrameAccess::LineBtn(Frame())->Down());
    EXPECT_FALSE(pChart->m_bLineToolChecked);
    // Opened again, it is the same palette.
    EXPECT_EQ(Open(), pBox);
    EXPECT_TRUE(pBox->Visible());
}

TEST_F(LineToolBoxTest, SetCurrentToolShowsItOnThePaletteAndTellsOnlyChanges)
{
    Chart();
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    Listen();
    struct STEP {
        int iSet, iTool;
    };
    // Codes that are no tool (0, the astro command, 30, -5) choose none.
    const STEP aSteps[] = {{12, 12}, {12, 12}, {4, 4}, {28, -1}, {2, 2}, {0, -1}, {30, -1}, {7, 7}, {-5, -1}};
    for (const STEP& s : aSteps) {
        SetCurrentLineTool(*m_pTerminal, s.iSet);
        EXPECT_EQ(CurrentLineTool(*m_pTerminal), s.iTool) << s.iSet;
        for (int i = LINE_TOOL_FIRST; i <= LINE_TOOL_LAST; i++)
            EXPECT_EQ(pBox->ButtonDown(i), i == s.iTool) << "after " << s.iSet << ", button " << i;
    }
    // The second 12 is silent, and so is 30, since 0 before it had already set -1. Nine calls thus
    // give seven notices.
    EXPECT_EQ(m_aHeard, (std::vector<int> {12, 4, -1, 2, -1, 7, -1}));
    RemoveLineToolNotice(m_aNotices.back());
    // A real change from -1 to 3, yet the count stays at 7 because the notice was removed.
    SetCurrentLineTool(*m_pTerminal, 3);
    EXPECT_EQ(m_aHeard.size(), 7u);
}

TEST_F(LineToolBoxTest, PaletteNeverTakesTheFocusFromTheChart)
{
    TLeastTech* pChart = Chart();
    pChart->SetFocus();
    ProcessMessages();
    // The chart must have the focus beforehand, or the check at the end would show nothing.
    ASSERT_TRUE(pChart->Focused());
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    ASSERT_TRUE(pBox->Visible());
    // The flags belong to the top-level window, not to the widget inside it.
    const QWidget* pWindow = pBox->Widget()->window();
    EXPECT_TRUE(pWindow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // The window flag keeps clicks from moving the focus; this attribute keeps the mere showing
    // from activating the palette.
    EXPECT_TRUE(pWindow->testAttribute(Qt::WA_ShowWithoutActivating));
    Press(pBox, 2);
    EXPECT_EQ(TMFrameAccess::m_nLineTool(Frame()), 2);
    EXPECT_TRUE(pChart->Focused());
    EXPECT_FALSE(pBox->Active());
}

TEST_F(LineToolBoxTest, PictureOfThePalette)
{
    Chart();
    TLineToolBox* pBox = Open();
    ASSERT_NE(pBox, nullptr);
    Press(pBox, 5);
    // Both buttons are down in the picture, as 5 and 28 are in different groups.
    Press(pBox, 28);
    ProcessMessages();
    const QImage image = pBox->Widget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString& sFolder = s_sShotFolder;
    QDir().mkpath(sFolder);
    // The palette with a tool pressed, for a person to look at.
    EXPECT_TRUE(image.save(sFolder + "/palette.png", "PNG"));
    // Every tool's picture at four times its size, in palette order, for a person to look at.
    QImage sheet(29 * 72, 72, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and those the loop skips must come out white.
    sheet.fill(Qt::white);
    for (int iTool = 1; iTool <= 29; iTool++) {
        // Plain scaling repeats pixels without blending, so the magenta background stays exactly
        // (255, 0, 255) and can be left out below. Cells are 72 wide with a margin of 4, so tool 2
        // starts at x = 76.
        const QImage glyph = TLineToolBox::ToolGlyph(iTool).scaled(64, 64);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                if (glyph.pixel(x, y) != qRgb(255, 0, 255))
                    sheet.setPixel((iTool - 1) * 72 + 4 + x, 4 + y, glyph.pixel(x, y));
    }
    EXPECT_TRUE(sheet.save(sFolder + "/tool-glyphs.png", "PNG"));
}
