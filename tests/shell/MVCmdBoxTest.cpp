// The panes' command strip.
#include "client/shell/MVCmdBox.h"
#include "client/shell/PaneMessages.h"
#include "platform/forms/Forms.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

namespace {

// A pane for the strip: a child form, with the page as a windowless handle that keeps the
// messages posted to it.
std::vector<MSG> g_aPosted;

// Runs only when a message is dispatched to the page handle. A posted message therefore shows up
// in g_aPosted after ProcessMessages, while a sent one would be there at once. The time and point
// fields of MSG are filled with zeros, and the tests don't read them.
LRESULT PageProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    g_aPosted.push_back(MSG{hWnd, uMsg, wParam, lParam, 0, POINT{0, 0}});
    return 0;
}

// Plays both roles the strip needs: the form it sits on and the CCmdBoxPane it asks for handles
// and activation. Pane and page have different handles, so a message posted to the wrong one would
// not reach PageProc.
class TFakePane : public TForm, public CCmdBoxPane {
public:
    explicit TFakePane(TForm* pPage)
        : TForm(pPage)
    {
        SetBorderStyle(bsNone);
        SetParent(pPage);
        SetBounds(0, 0, 300, 200);
        // The destructor frees this handle, so the pane must outlive the delivery of messages
        // posted to it.
        m_hPage = AllocWindowHandle(PageProc, nullptr);
    }
    ~TFakePane() override { FreeWindowHandle(m_hPage); }

    HWND PaneWindow() const override { return Handle(); }
    HWND PageWindow() const override { return m_hPage; }
    LPARAM PaneParam() const override { return reinterpret_cast<LPARAM>(this); }
    void MakeActive() override
    {
        m_nActivations++;
        // Counts the messages PageProc has already received, so 0 means none was delivered before
        // the pane became active.
        m_nPostedBeforeActive = static_cast<int>(g_aPosted.size());
    }

    HWND m_hPage;
    int m_nActivations = 0;
    // MakeActive stores 0 or more here, so -1 means it has not run yet.
    int m_nPostedBeforeActive = -1;
};

class CmdBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vector is global and would otherwise carry messages over from the test before.
        g_aPosted.clear();
        m_page.SetBounds(0, 0, 400, 300);
        m_pPane = new TFakePane(&m_page);
        m_pPane->Show();
        m_page.Show();
        ProcessMessages();
    }
    void TearDown() override { g_aPosted.clear(); }

    // Delivers the event synchronously, so its effects can be checked right after the call. The
    // button counts as held only for a press or double click; a release names the button but
    // reports none held. The ASSERT inside ends this helper alone, not the calling test.
    static void Mouse(TMVCmdBox& box, QEvent::Type eType, int x, Qt::MouseButton button = Qt::NoButton)
    {
        QWidget* pWidget = GetWindowWidget(box.m_hWnd);
        ASSERT_NE(pWidget, nullptr);
        const QPointF pt(x, 5);
        QMouseEvent ev(eType, pt, pWidget->mapToGlobal(pt), button,
                       eType == QEvent::MouseButtonPress || eType == QEvent::MouseButtonDblClick ? button
                                                                                              : Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(pWidget, &ev);
    }
    static QImage Shown(TMVCmdBox& box)
    {
        // Carries out any pending paint first; otherwise the buffer could still hold the picture
        // from before the last change.
        UpdateWindow(box.m_hWnd);
        return GetWindowBuffer(box.m_hWnd);
    }

    TForm m_page{nullptr};
    TFakePane* m_pPane = nullptr;
    const COLORREF m_crNormal = RGB(127, 191, 255);
    const COLORREF m_crHot = RGB(255, 150, 63);
};

TEST_F(CmdBoxTest, TheStripSitsAtThePanesTopRightWithOneCellPerCommand)
{
    struct CASE {
        int nCount;
        int cx;
    };
    const int anGlyphs[] = {0, 1, 3, 4, 5, 6, 2};
    // Cells are 16 wide with a gap of 1 between them, so n cells take n * 17 - 1 columns: 7 * 17 -
    // 1 = 118.
    for (const CASE& c : {CASE{1, 16}, CASE{2, 33}, CASE{7, 118}}) {
        TMVCmdBox box(m_pPane, anGlyphs, c.nCount);
        ASSERT_NE(box.m_hWnd, nullptr);
        RECT rc{};
        GetClientRect(box.m_hWnd, &rc);
        EXPECT_EQ(rc.right, c.cx) << c.nCount << " cells";
        EXPECT_EQ(rc.bottom, 14);
        EXPECT_TRUE(IsWindowVisible(box.m_hWnd));
        const QWidget* pWidget = GetWindowWidget(box.m_hWnd);
        // For 7 cells the left edge is 300 - 119 - 3 = 178. The strip ends before column 178 + 118
        // = 296, which leaves 4 columns free at the right.
        EXPECT_EQ(pWidget->pos(), QPoint(300 - c.nCount * 17 - 3, 3)) << c.nCount << " cells";
        EXPECT_EQ(pWidget->parentWidget(), m_pPane->Widget());
    }
}

TEST_F(CmdBoxTest, CellsAreFramedAndGlyphLinesStopBeforeTheirEnds)
{
    const int anGlyphs[] = {CMD_GLYPH_CLOSE, CMD_GLYPH_ZOOM, 9};
    TMVCmdBox box(m_pPane, anGlyphs, 3);
    // Black differs from both frame colours, so a background pixel can't be mistaken for a drawn
    // one. The field is set directly, hence the Repaint.
    box.m_crBack = RGB(0, 0, 0);
    box.Repaint();
    const QImage image = Shown(box);
    ASSERT_EQ(image.size(), QSize(50, 14));
    struct CASE {
        int x, y;
        COLORREF cr;
    };
    const COLORREF crBack = RGB(0, 0, 0);
    const CASE aCases[] = {
        // cell 0's frame: columns 0-15, rows 0-13; the gap column 16 is background
        {0, 0, m_crNormal}, {15, 0, m_crNormal}, {0, 13, m_crNormal}, {15, 13, m_crNormal},
        {16, 0, crBack}, {16, 7, crBack}, {1, 1, crBack},
        // the cross: (4,3)-(11,10) without its end; (11,10) is on no line
        {4, 3, m_crNormal}, {10, 9, m_crNormal}, {11, 10, crBack}, {12, 10, crBack}, {11, 3, m_crNormal},
        {12, 2, crBack},
        // the zoom window in cell 1 (x from 17): its top bar (3..12, 2) and the open corner
        {17 + 3, 2, m_crNormal}, {17 + 12, 2, m_crNormal}, {17 + 13, 2, crBack}, {17 + 3, 10, m_crNormal},
        {17 + 12, 10, m_crNormal}, {17 + 12, 4, m_crNormal}, {17 + 13, 3, crBack}, {17 + 13, 10, crBack},
        // an unknown code: a frame and nothing inside
        {34, 0, m_crNormal}, {34 + 7, 6, crBack}, {34 + 8, 7, crBack},
    };
    for (const CASE& c : aCases)
        EXPECT_PIXEL(image, c.x, c.y, c.cr);
}

TEST_F(CmdBoxTest, TheCellUnderThePointerIsHotUntilItLeaves)
{
    const int anGlyphs[] = {CMD_GLYPH_ZOOM, CMD_GLYPH_CLOSE};
    TMVCmdBox box(m_pPane, anGlyphs, 2);
    Mouse(box, QEvent::MouseMove, 5);
    EXPECT_EQ(box.m_nHot, 0);
    EXPECT_TRUE(box.m_bTracking);
    QImage image = Shown(box);
    EXPECT_PIXEL(image, 0, 0, m_crHot);
    EXPECT_PIXEL(image, 17, 0, m_crNormal);

    // Cell 1 starts at x 17, so 20 lies in it. Both cells must be redrawn: the old one loses the
    // hot colour as the new one gains it.
    Mouse(box, QEvent::MouseMove, 20);
    EXPECT_EQ(box.m_nHot, 1);
    image = Shown(box);
    EXPECT_PIXEL(image, 0, 0, m_crNormal);
    EXPECT_PIXEL(image, 17, 0, m_crHot);
    EXPECT_PIXEL(image, 17 + 4, 3, m_crHot); // the glyph too

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(GetWindowWidget(box.m_hWnd), &leave);
    EXPECT_EQ(box.m_nHot, -1);
    EXPECT_FALSE(box.m_bTracking);
    image = Shown(box);
    EXPECT_PIXEL(image, 17, 0, m_crNormal);
}

TEST_F(CmdBoxTest, AClickActivatesThePaneThenPostsTheCellsMessage)
{
    // Cells 0 to 6 hold the code equal to their index, so a click at x tests code x / 17; the last
    // case reaches 42 in cell 7.
    const int anGlyphs[] = {0, 1, 2, 3, 4, 5, 6, 42};
    TMVCmdBox box(m_pPane, anGlyphs, 8);
    struct CASE {
        int x;
        QEvent::Type eType;
        UINT uWant;
    };
    const CASE aCases[] = {
        {0, QEvent::MouseButtonPress, UM_PANE_CLOSE},
        {16, QEvent::MouseButtonPress, UM_PANE_CLOSE}, // the gap after cell 0
        {17, QEvent::MouseButtonPress, UM_PANE_ZOOM},
        {2 * 17 + 3, QEvent::MouseButtonDblClick, UM_PANE_RESTORE},
        {3 * 17, QEvent::MouseButtonPress, UM_PANE_SPLIT_H},
        {4 * 17 + 15, QEvent::MouseButtonPress, UM_PANE_SPLIT_V},
        {5 * 17, QEvent::MouseButtonPress, UM_PANE_SHIFT_LEFT},
        {6 * 17 + 8, QEvent::MouseButtonPress, UM_PANE_SHIFT_RIGHT},
        {7 * 17 + 1, QEvent::MouseButtonPress, 0}, // a code without a message
    };
    for (const CASE& c : aCases) {
        g_aPosted.clear();
        // Both records restart for each case, since the checks below expect exactly one activation
        // and one message per click.
        m_pPane->m_nActivations = 0;
        Mouse(box, c.eType, c.x, Qt::LeftButton);
        // The release must add neither a second activation nor a second message.
        Mouse(box, QEvent::MouseButtonRelease, c.x, Qt::LeftButton);
        EXPECT_EQ(m_pPane->m_nActivations, 1) << "x " << c.x;
        EXPECT_TRUE(g_aPosted.empty()) << "posted, not sent";
        ProcessMessages();
        ASSERT_EQ(g_aPosted.size(), 1u) << "x " << c.x;
        EXPECT_EQ(m_pPane->m_nPostedBeforeActive, 0);
        EXPECT_EQ(g_aPosted[0].hwnd, m_pPane->m_hPage);
        EXPECT_EQ(g_aPosted[0].message, c.uWant) << "x " << c.x;
        EXPECT_EQ(g_aPosted[0].wParam, 0u);
        EXPECT_EQ(g_aPosted[0].lParam, m_pPane->PaneParam());
    }
}

TEST_F(CmdBoxTest, TheZoomCellTurnsIntoRestoreAndBack)
{
    const int anGlyphs[] = {CMD_GLYPH_ZOOM, CMD_GLYPH_CLOSE};
    TMVCmdBox box(m_pPane, anGlyphs, 2);
    box.ReplaceGlyph(CMD_GLYPH_ZOOM, CMD_GLYPH_RESTORE);
    EXPECT_EQ(box.m_anGlyphs, (std::vector<int>{CMD_GLYPH_RESTORE, CMD_GLYPH_CLOSE}));
    EXPECT_PIXEL(Shown(box), 6, 4, m_crNormal); // the back window's left side
    // PostCommand takes a cell index, not a glyph code. The message is chosen at the call: both
    // are delivered only after the second swap, yet the first is still UM_PANE_RESTORE.
    box.PostCommand(0);
    box.ReplaceGlyph(CMD_GLYPH_RESTORE, CMD_GLYPH_ZOOM);
    box.PostCommand(0);
    // With two cells the valid indexes are 0 and 1; index 2 posts nothing, so the count below
    // stays at 2.
    box.PostCommand(2); // no such cell
    ProcessMessages();
    ASSERT_EQ(g_aPosted.size(), 2u);
    EXPECT_EQ(g_aPosted[0].message, UM_PANE_RESTORE);
    EXPECT_EQ(g_aPosted[1].message, UM_PANE_ZOOM);
}

} // namespace
