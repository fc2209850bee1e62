/*
 * Checks the quote strip of the main window: how prices are split, how many columns and rows it
 * takes, how cards are drawn, and how it reacts to quotes, block notices, double clicks and
 * time-zone switches. The fixture replaces fonts and colours with known ones, so that a part of a
 * card can be found in a picture by its colour alone. Tests give the strip a block and quotes,
 * call the frame's handlers or send notices, and then look at the grid, the active pane or the
 * pixels. The strip's block is held as both a pointer and an id in the frame, and the two are set
 * together by the fixture. Grid cells map to block members row by row, as row times columns plus
 * column.
 */
#include "ShellFixture.h"

#include "client/shell/QuoteStrip.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "platform/core/Profile.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Colours of the card's parts, each distinct.
const COLORREF NAME_FILL = RGB(10, 20, 200);
const COLORREF TIME_FILL = RGB(30, 180, 30);
const COLORREF FRAME = RGB(255, 0, 255);
const COLORREF HEAD = RGB(255, 255, 0);
const COLORREF BELOW = RGB(0, 255, 255);
const COLORREF EQUAL = RGB(128, 128, 128);
const COLORREF ABOVE = RGB(255, 0, 0);
const COLORREF GRID = RGB(0, 0, 0);

class QuoteStripTest : public ShellTest {
protected:
    // Order matters: the base fixture comes first, fonts and colours are set before the frame is
    // laid out, and the page is created once the frame has its size.
    void SetUp() override
    {
        ShellTest::SetUp();
        std::memcpy(m_aSavedFonts, FontScheme, sizeof FontScheme);
        // Font 10 is the largest and the only bold one, font 8 comes next, and the rest share one
        // size, so that text drawn in different fonts differs in height.
        for (int i : {0, 7, 8, 10, 14}) {
            FontSpec& f = FontScheme[i];
            std::memset(&f, 0, sizeof f);
            std::strcpy(f.m_szFace, "Arial");
            f.m_nSize = i == 10 ? 24 : i == 8 ? 16 : 14;
            f.m_bBold = i == 10;
        }
        ColorScheme[CLR_CARD_FILL] = NAME_FILL;
        ColorScheme[CLR_CARD_TIME_FILL] = TIME_FILL;
        ColorScheme[CLR_CARD_FRAME] = FRAME;
        ColorScheme[CLR_VOLUME_TEXT] = HEAD;
        ColorScheme[CLR_BELOW] = BELOW;
        ColorScheme[CLR_EQUAL] = EQUAL;
        ColorScheme[CLR_ABOVE] = ABOVE;
        ColorScheme[CLR_GRID_ODD_ROW] = GRID;
        ColorScheme[CLR_NAME_TEXT] = RGB(255, 255, 255);
        ColorScheme[CLR_TIME_TEXT] = RGB(250, 250, 250);
        BuildCachedMarkets();
        TMFrame& frame = Frame();
        frame.SetBounds(0, 0, 900, 600);
        // The frame needs a page, since the double-click test looks up the opened chart through
        // it.
        TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        frame.LayoutQuoteStrip();
    }
    void TearDown() override
    {
        // The font table is global, so it is restored before the base fixture takes down the rest.
        std::memcpy(FontScheme, m_aSavedFonts, sizeof FontScheme);
        ShellTest::TearDown();
    }

    // A user block of market 0 rows; the strip shows it.
    BlockRecord* StripBlock(std::initializer_list<WORD> rows)
    {
        // Each call takes a new block and makes it the strip's current one, so a test can switch
        // blocks by calling again. In the item assignment the right side is evaluated before the
        // count is raised, so the fourth value is the item's own index: 0 for the first, 1 for the
        // second. The grid is not resized here; tests call ResizeQuoteStrip for that.
        BlockRecord* pBlock = NewBlock();
        EXPECT_NE(pBlock, nullptr);
        pBlock->m_bUsed = 1;
        pBlock->m_uKind = BLOCK_USER;
        std::strcpy(pBlock->m_szName, "strip");
        for (WORD w : rows)
            pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, w, pBlock->m_uCount, 0, 0};
        TMFrameAccess::m_pQuoteBlock(Frame()) = pBlock;
        TMFrameAccess::m_nQuoteBlockId(Frame()) = pBlock->m_uId;
        return pBlock;
    }
    void Quote(WORD wRow, DWORD uPrev, DWORD uLast)
    {
        // Prices are whole numbers in units of the last decimal: 1234 is shown as 12.34. Low and
        // high are taken from the two given prices, so they always enclose both. The time is
        // packed in six-bit fields, 10, 31 and 5, which gives 42949.
        RealDataRecord& r = Real(0, wRow);
        r.m_uPrevClose = uPrev;
        r.m_uLast = uLast;
        r.m_uLow = std::min(uPrev, uLast);
        r.m_uHigh = std::max(uPrev, uLast);
        r.m_uChangeTime = (10u << 12) | (31u << 6) | 5u;
    }
    // One card drawn alone on a white surface.
    QImage Card(int iCol, int iRow)
    {
        TMFrame& frame = Frame();
        const int w = TMFrameAccess::DrawGrid1(frame)->DefaultColWidth(),
                  h = TMFrameAccess::DrawGrid1(frame)->DefaultRowHeight();
        // The canvas is two pixels larger than the cell, and the cell starts at (1, 1). The
        // one-pixel margin shows whether a card draws beyond its own rectangle.
        CANVAS canvas(w + 2, h + 2);
        // Lends the test's device context to the grid's canvas for one direct call of the draw
        // handler. It is taken back before the local canvas is destroyed, or the grid would keep a
        // dead handle.
        TMFrameAccess::DrawGrid1(frame)->Canvas()->SetHandle(canvas.hdc);
        frame.DrawGrid1DrawCell(TMFrameAccess::DrawGrid1(frame), iCol, iRow, RECT {1, 1, w + 1, h + 1}, 0);
        TMFrameAccess::DrawGrid1(frame)->Canvas()->SetHandle(nullptr);
        return canvas.Image();
    }
    // The rows of an image holding a colour.
    static std::pair<int, int> RowsOf(const QImage& image, COLORREF cr)
    {
        // Both ends stay -1 when the colour does not occur, which callers use as the test for its
        // absence.
        int lo = -1, hi = -1;
        for (const auto& [x, y] : PixelsOf(image, qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)))) {
            lo = lo < 0 ? y : std::min(lo, y);
            hi = std::max(hi, y);
        }
        return {lo, hi};
    }
    void ShowFrame()
    {
        // The start-up handlers are detached before the frame is shown, so that showing it runs
        // neither of them.
        Frame().OnCreate = nullptr;
        Frame().OnShow = nullptr;
        Frame().Show();
        ProcessMessages();
    }

    TBlockGroup m_blocks;
    FontSpec m_aSavedFonts[FONT_COUNT];
};

} // namespace

TEST(QuoteStripText, PriceSplitsBetweenHeadAndTail)
{
    struct CASE {
        double fPrice;
        int nDecimals;
        const char* szHead;
        const char* szTail;
    } aCases[] = {
        {12.3, 1, "1", "2.3"},
        {3245.67, 2, "3245.", "67"},
        {9.5, 1, "", "9.5"},
        {45, 0, "", "45"},
        {7, 0, "", "7"},
        {1234.5678, 4, "1234.56", "78"},
        // Decimals from the name table are held to 0..6 before they shape the text.
        {1.5, 200, "1.5000", "00"},
        {2.0, -3, "", "2"},
        {1e300, 6, nullptr, nullptr}, // far too long for any fixed buffer: cut, never overrun
    };
    for (const CASE& c : aCases) {
        std::string sHead, sTail;
        SplitQuoteStripPrice(c.fPrice, c.nDecimals, &sHead, &sTail);
        // A null head marks the case whose exact text is not fixed; only the two-character tail
        // and a head below 64 characters are required.
        if (!c.szHead) {
            EXPECT_EQ(sTail.size(), 2u);
            EXPECT_LT(sHead.size(), 64u);
            continue;
        }
        EXPECT_EQ(sHead, c.szHead) << c.fPrice << " " << c.nDecimals;
        EXPECT_EQ(sTail, c.szTail) << c.fPrice << " " << c.nDecimals;
    }
    // 99 decimals are cut to 6, so 3.14159 gains a trailing zero; a count within the range is used
    // as it is.
    EXPECT_EQ(QuoteStripBound("L:", 3.14159, 99), "L:3.141590");
    EXPECT_EQ(QuoteStripBound("H:", 12.5, 1), "H:12.5");
}

TEST_F(QuoteStripTest, ColumnCountKeepsToOneToThreeAndFollowsTheSplitter)
{
    TMFrame& frame = Frame();
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    // Stored values are held to 1..3: "0" and "-4" give one column and "9" gives three. The grid's
    // width must follow the resulting count.
    for (auto [szValue, nCols] : std::vector<std::pair<const char*, int>> {{"0", 1}, {"-4", 1}, {"2", 2}, {"9", 3}}) {
        EXPECT_TRUE(WritePrivateProfileString("Parameter", "QuoteCol", szValue, sSettings.c_str()));
        frame.LoadQuoteStripSettings();
        EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->ColCount(), nCols) << szValue;
        EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->Width(), nCols * TMFrameAccess::DrawGrid1(frame)->DefaultColWidth());
    }
    const int w = TMFrameAccess::DrawGrid1(frame)->DefaultColWidth();
    ASSERT_GE(w, TMFrameAccess::DrawGrid1(frame)->DefaultRowHeight());

    // The splitter: less than one column snaps to one; more than three gives three.
    struct CASE {
        int iWidth;
        int nCols;
        int iWidthAfter;
    } aCases[] = {{w / 2, 1, w}, {w + w / 2, 1, w + w / 2}, {2 * w, 2, 2 * w}, {5 * w + 3, 3, 5 * w + 3}};
    for (const CASE& c : aCases) {
        TMFrameAccess::DrawGrid1(frame)->SetWidth(c.iWidth);
        frame.Splitter1Moved(TMFrameAccess::Splitter1(frame));
        EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->ColCount(), c.nCols) << c.iWidth;
        EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->Width(), c.iWidthAfter) << c.iWidth;
    }

    // Three columns only while they leave 30 pixels of the form.
    TMFrameAccess::DrawGrid1(frame)->SetColCount(1);
    // With the fixture's width of 900 the room is 870. A column width of (870 + 2) / 3 = 290 needs
    // exactly 870 for three columns, and reaching the limit is already refused, so the count stays
    // at 1.
    const int iRoom = frame.Width() - 30;
    TMFrameAccess::DrawGrid1(frame)->SetDefaultColWidth((iRoom + 2) / 3); // three of them reach the limit
    TMFrameAccess::N310(frame)->Click();
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->ColCount(), 1);
    // (870 - 1) / 3 = 289 needs 867, which is below the limit, so the same menu item now takes
    // effect.
    TMFrameAccess::DrawGrid1(frame)->SetDefaultColWidth((iRoom - 1) / 3);
    TMFrameAccess::N310(frame)->Click();
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->ColCount(), 3);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->Width(), 3 * ((iRoom - 1) / 3));
    // The check marks are brought up to date when the menu opens, so the handler has to run before
    // they are read.
    frame.PopupMenu3Popup(nullptr);
    EXPECT_TRUE(TMFrameAccess::N310(frame)->Checked());
    EXPECT_FALSE(TMFrameAccess::N110(frame)->Checked());
}

TEST_F(QuoteStripTest, RowsCoverTheMembersThatFitTheHeight)
{
    // The row count is the number of members divided by the columns, rounded up, but no more than
    // the whole rows that fit the height and never below one.
    TMFrame& frame = Frame();
    TMFrameAccess::DrawGrid1(frame)->SetColCount(2);
    const int h = TMFrameAccess::DrawGrid1(frame)->DefaultRowHeight();
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 1); // no block
    BlockRecord* pBlock = StripBlock({});
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 1); // the empty-strip message keeps a row
    StripBlock({2, 3, 4, 5, 6, 7, 8});
    // Seven members in two columns need four rows, and a height of ten rows leaves room for them.
    TMFrameAccess::DrawGrid1(frame)->SetHeight(10 * h);
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 4);
    // Two and a half rows of height count as two, so two rows of two columns give four cards and
    // the last three members are not shown.
    TMFrameAccess::DrawGrid1(frame)->SetHeight(2 * h + h / 2);
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 2);
    EXPECT_EQ(frame.QuoteStripCards(), 4);
    (void)pBlock;
}

TEST_F(QuoteStripTest, CardShowsItsLinesInOrderAndThePriceTailInTheRiseFallColour)
{
    // Cell (0, 0) is the first member, row 2, which is the one that gets the quotes below.
    StripBlock({2, 3});
    TMFrameAccess::DrawGrid1(Frame())->SetColCount(2);
    // The last price stays the same and only the previous close changes, so the tail's colour is
    // the one thing meant to differ between the cases.
    struct CASE {
        DWORD uPrev;
        DWORD uLast;
        COLORREF crTail;
    } aCases[] = {{1000, 1234, ABOVE}, {1300, 1234, BELOW}, {1234, 1234, EQUAL}};
    for (const CASE& c : aCases) {
        Quote(2, c.uPrev, c.uLast);
        const QImage image = Card(0, 0);
        SaveTestPicture(image, "shell-quote-card.png");
        // Name line, time line, price line, low/high line from the top, in their fills.
        const auto name = RowsOf(image, NAME_FILL);
        const auto time = RowsOf(image, TIME_FILL);
        // The cell starts at y = 1 because of the margin; the frame takes that row and the name's
        // fill begins right below it.
        ASSERT_EQ(name.first, 2) << "the frame takes row 1";
        EXPECT_GT(time.first, name.first);
        // The time fill is used on two lines, so its lowest row belongs to the low/high line and
        // not to the time.
        EXPECT_GT(time.second, name.second); // the low/high line below the price line
        const auto tail = RowsOf(image, c.crTail);
        const auto head = RowsOf(image, HEAD);
        ASSERT_GE(tail.first, 0) << c.uLast;
        ASSERT_GE(head.first, 0);
        // Price 12.34: head "12." left of tail "34", sharing one bottom line.
        int xHeadRight = -1, xTailLeft = 10000;
        // Finds the rightmost head pixel and the leftmost tail pixel; the starting values lie
        // outside the picture, so the first pixel found replaces them.
        for (const auto& [x, y] : PixelsOf(image, qRgb(GetRValue(HEAD), GetGValue(HEAD), GetBValue(HEAD))))
            xHeadRight = std::max(xHeadRight, x);
        for (const auto& [x, y] :
             PixelsOf(image, qRgb(GetRValue(c.crTail), GetGValue(c.crTail), GetBValue(c.crTail))))
            xTailLeft = std::min(xTailLeft, x);
        EXPECT_LT(xHeadRight, xTailLeft);
        EXPECT_GT(tail.second - tail.first, head.second - head.first); // the tail's font is larger
        // The two colours that do not apply must be absent from the whole card, not only from the
        // price line.
        for (COLORREF crOther : {ABOVE, BELOW, EQUAL})
            if (crOther != c.crTail) {
                EXPECT_EQ(RowsOf(image, crOther).first, -1);
            }
        // The frame on the card's own edges for the first column and row.
        EXPECT_PIXEL(image, 1, 1, FRAME);
        EXPECT_PIXEL(image, image.width() - 2, image.height() - 2, FRAME);
    }
    // A card of the second column and row starts its frame one pixel further left and up.
    StripBlock({2, 3, 4, 5});
    // Row 5 is the fourth member, and cell (1, 1) maps to 1 * 2 + 1 = 3, which is its index.
    Quote(5, 1000, 1100);
    const QImage shared = Card(1, 1);
    // Starting one pixel early puts the frame on the last pixels of the cards to the left and
    // above, so neighbours share a single line instead of showing a double one.
    EXPECT_PIXEL(shared, 0, 0, FRAME);
    EXPECT_NE(ColorAt(shared, 1, 1), FRAME);
    // An index beyond the members draws nothing.
    const QImage beyond = Card(1, 3);
    EXPECT_EQ(PixelsOf(beyond, qRgb(255, 255, 255)).size(), size_t(beyond.width() * beyond.height()));
}

TEST_F(QuoteStripTest, QuoteChangeRepaintsOnlyTheFirstCardOfItsInstrument)
{
    TMFrame& frame = Frame();
    // Row 2 is in the block twice. In two columns it takes card 0 at the top left and card 2 below
    // it, with row 3 in card 1 to the right.
    StripBlock({2, 3, 2});
    Quote(2, 1000, 1100);
    Quote(3, 1000, 900);
    TMFrameAccess::DrawGrid1(frame)->SetColCount(2);
    frame.Q1Click(nullptr);
    ASSERT_TRUE(frame.QuoteStripShown());
    ShowFrame();
    frame.ResizeQuoteStrip(1);
    ProcessMessages();
    const int w = TMFrameAccess::DrawGrid1(frame)->DefaultColWidth(),
              h = TMFrameAccess::DrawGrid1(frame)->DefaultRowHeight();
    ASSERT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 2);
    QImage before = GetWindowPicture(TMFrameAccess::DrawGrid1(frame)->Handle());
    ASSERT_FALSE(before.isNull());
    // The points lie three pixels below the top of a card, in the name line's fill, so each tells
    // when its card was last painted.
    EXPECT_PIXEL(before, w / 2, 3, NAME_FILL);
    EXPECT_PIXEL(before, w / 2, h + 3, NAME_FILL);

    // The quote arrives through the hub: card 0 is drawn again at once, card 2 is not.
    const COLORREF NEW_FILL = RGB(90, 60, 30);
    // The colour is changed without a repaint and serves as a marker: a card painted after this
    // has the new fill, and one left alone keeps the old.
    ColorScheme[CLR_CARD_FILL] = NEW_FILL;
    SendQuoteNotice(0, 2);
    // The checks need the pixels as the notice left them, as a fresh paint of the whole strip
    // would give card 2 the new fill too. Messages are not processed in between, so the repaint
    // has to happen within the notice itself.
    const QImage after = GetWindowBuffer(TMFrameAccess::DrawGrid1(frame)->Handle()).isNull()
        ? GetWindowPicture(TMFrameAccess::DrawGrid1(frame)->Handle())
        : GetWindowBuffer(TMFrameAccess::DrawGrid1(frame)->Handle());
    SaveTestPicture(after, "shell-quote-strip.png");
    EXPECT_PIXEL(after, w / 2, 3, NEW_FILL);
    EXPECT_PIXEL(after, w / 2, h + 3, NAME_FILL);
    EXPECT_PIXEL(after, w + w / 2, 3, NAME_FILL);

    // Hidden, the strip is left alone.
    frame.N41Click(nullptr);
    EXPECT_FALSE(TMFrameAccess::Q1(frame)->Checked());
    ColorScheme[CLR_CARD_FILL] = NAME_FILL;
    SendQuoteNotice(0, 2);
    EXPECT_FALSE(frame.QuoteStripShown());
}

TEST_F(QuoteStripTest, DoubleClickOpensAChartThatStepsThroughTheBlock)
{
    TMFrame& frame = Frame();
    BlockRecord* pBlock = StripBlock({4, 6, 8});
    TMFrameAccess::DrawGrid1(frame)->SetColCount(2);
    TMFrameAccess::DrawGrid1(frame)->SetHeight(600);
    frame.ResizeQuoteStrip(1);
    ProcessMessages();
    for (bool bTrendFirst : {false, true}) {
        // The setting picks the kind of chart that opens. It is changed at its source and then
        // mirrored to the frame before the click.
        TMFrameAccess::m_Terminal(frame).Settings.bTrendFirst = bTrendFirst;
        frame.MirrorSettings();
        // The handler is given only the grid, so the cell is chosen through the grid's row and
        // column. Row 0, column 1 is index 1, which is instrument row 6.
        TMFrameAccess::DrawGrid1(frame)->SetRow(0);
        TMFrameAccess::DrawGrid1(frame)->SetCol(1);
        frame.DrawGrid1DblClick(TMFrameAccess::DrawGrid1(frame));
        ProcessMessages();
        TMultiViewChild* pPane = TMFrameAccess::m_pPage(frame)->ActivePane();
        ASSERT_NE(pPane, nullptr);
        EXPECT_EQ(pPane->m_Attr.m_nType, bTrendFirst ? VIEW_REND : VIEW_TECH);
        EXPECT_EQ(pPane->Stock().m_wRow, 6);
        EXPECT_EQ(pPane->m_Attr.m_uBlockId, pBlock->m_uId);
        // The list holds all the block's members and the position is that of the clicked card, so
        // the chart can step both ways from it.
        EXPECT_EQ(pPane->m_Attr.m_List.m_nListPos, 1);
        const std::vector<STKPTR>* pList = StockListItems(pPane->m_Attr.m_List.m_uListHandle);
        ASSERT_NE(pList, nullptr);
        ASSERT_EQ(pList->size(), 3u);
        EXPECT_EQ((*pList)[2].m_wRow, 8);
        // A count of one shows that opening the chart left no extra reference behind that would
        // keep the list alive after the view.
        EXPECT_EQ(StockListRefs(pPane->m_Attr.m_List.m_uListHandle), 1); // the view's own
    }
    // A cell beyond the last member opens nothing.
    TMultiViewChild* pBefore = TMFrameAccess::m_pPage(frame)->ActivePane();
    // With three members in two columns, cell (1, 1) maps to index 3, one past the last. The pane
    // from the pass before must stay active with its instrument.
    TMFrameAccess::DrawGrid1(frame)->SetRow(1);
    TMFrameAccess::DrawGrid1(frame)->SetCol(1);
    frame.DrawGrid1DblClick(TMFrameAccess::DrawGrid1(frame));
    ProcessMessages();
    EXPECT_EQ(TMFrameAccess::m_pPage(frame)->ActivePane(), pBefore);
    EXPECT_EQ(pBefore->Stock().m_wRow, 6);
}

TEST_F(QuoteStripTest, BlockNoticesResizeOrClearTheStrip)
{
    TMFrame& frame = Frame();
    BlockRecord* pBlock = StripBlock({2});
    TMFrameAccess::DrawGrid1(frame)->SetColCount(1);
    frame.Q1Click(nullptr);
    TMFrameAccess::DrawGrid1(frame)->SetHeight(600);
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 1);
    // The members are added straight to the record, so the strip learns of them only through a
    // notice. The right side is evaluated first, which gives the new items the indexes 1 and 2.
    pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, 3, pBlock->m_uCount, 0, 0};
    pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, 4, pBlock->m_uCount, 0, 0};
    // The id just above belongs to another block, so the strip must ignore this notice and keep
    // its single row.
    frame.BroadcastToViews(VN_BLOCK, STKPTR(0, 0, 0), pBlock->m_uId + 1, nullptr);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 1); // another block's notice
    frame.BroadcastToViews(VN_BLOCK, STKPTR(0, 0, 0), pBlock->m_uId, nullptr);
    // Three members in one column make three rows, which the height of 600 has room for.
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 3);

    SendMessage(frame.Handle(), UM_BLOCK_DELETED, pBlock->m_uId + 1, 0);
    EXPECT_EQ(TMFrameAccess::m_pQuoteBlock(frame), pBlock);
    // The strip must let go of both the pointer and the id, or it would go on reading a block that
    // is no longer there. One row remains for the empty-strip message.
    SendMessage(frame.Handle(), UM_BLOCK_DELETED, pBlock->m_uId, 0);
    EXPECT_EQ(TMFrameAccess::m_pQuoteBlock(frame), nullptr);
    EXPECT_EQ(TMFrameAccess::m_nQuoteBlockId(frame), -1);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->RowCount(), 1);

    // The settings keep the block by name and the strip's state.
    TMFrameAccess::m_pQuoteBlock(frame) = pBlock;
    // The second call of this handler switches off the strip that the first one showed, so the
    // hidden state is what gets saved.
    frame.Q1Click(nullptr);
    EXPECT_FALSE(frame.QuoteStripShown());
    EXPECT_TRUE(frame.SaveQuoteStripSettings());
    // Without its pointer the strip can get the block back only by looking up the saved name.
    TMFrameAccess::m_pQuoteBlock(frame) = nullptr;
    frame.LoadQuoteStripSettings();
    EXPECT_FALSE(frame.QuoteStripShown());
    EXPECT_EQ(TMFrameAccess::m_pQuoteBlock(frame), pBlock);
    EXPECT_EQ(TMFrameAccess::m_nQuoteBlockId(frame), pBlock->m_uId);
}

// A time-zone switch shows the new zone's times at once: the strip's cards and the status
// bar's clock are painted again, not left until their next change.
TEST_F(QuoteStripTest, ATimeZoneSwitchRepaintsTheCardsAndTheClock)
{
    TMFrame& frame = Frame();
    TwoZones(-8);
    StripBlock({2});
    Quote(2, 1000, 1100);
    frame.Q1Click(nullptr);
    ASSERT_TRUE(frame.QuoteStripShown());
    ShowFrame();
    frame.ResizeQuoteStrip(1);
    // Sets the clock's source to 125 minutes, that is 02:05, after the frame is shown and before
    // the first pictures are taken.
    TMFrameAccess::m_nServerMinutes(frame) = 2 * 60 + 5;
    // The grid stands for the cards and Panel6 for the status bar's clock; both go through the
    // same checks.
    TControl* const apShown[] = {TMFrameAccess::DrawGrid1(frame), TMFrameAccess::Panel6(frame)};
    std::vector<QImage> aBefore;
    for (TControl* p : apShown)
        aBefore.push_back(PaintedImage(p));

    ChooseZone(1);
    for (size_t i = 0; i < std::size(apShown); i++) {
        SCOPED_TRACE(i);
        // The buffer is read before the fresh painting is made, so it holds what the switch itself
        // left on the window.
        const QImage shown = GetWindowBuffer(apShown[i]->Handle());
        const QImage now = PaintedImage(apShown[i]);
        ASSERT_FALSE(now.isNull());
        // This keeps the next check from passing for nothing: if the time looked the same in both
        // zones, an unpainted control would also match.
        EXPECT_NE(now, aBefore[i]) << "the zone's time differs";
        EXPECT_EQ(shown, now) << "painted again at the switch";
    }
}
