#include "ShellFixture.h"

#include "client/shell/QuoteStrip.h"
#include "client/shell/StockList.h"
#include "client/shell/Views.h"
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
    void SetUp() override
    {
        ShellTest::SetUp();
        std::memcpy(m_aSavedFonts, FontScheme, sizeof FontScheme);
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
        frame.m_pPage = new TMultiViewMain(frame.ClientArea, *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        frame.LayoutQuoteStrip();
    }
    void TearDown() override
    {
        std::memcpy(FontScheme, m_aSavedFonts, sizeof FontScheme);
        ShellTest::TearDown();
    }

    // A user block of market 0 rows; the strip shows it.
    BlockRecord* StripBlock(std::initializer_list<WORD> rows)
    {
        BlockRecord* pBlock = NewBlock();
        EXPECT_NE(pBlock, nullptr);
        pBlock->m_bUsed = 1;
        pBlock->m_uKind = BLOCK_USER;
        std::strcpy(pBlock->m_szName, "strip");
        for (WORD w : rows)
            pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, w, pBlock->m_uCount, 0, 0};
        Frame().m_pQuoteBlock = pBlock;
        Frame().m_nQuoteBlockId = pBlock->m_uId;
        return pBlock;
    }
    void Quote(WORD wRow, DWORD uPrev, DWORD uLast)
    {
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
        const int w = frame.DrawGrid1->DefaultColWidth(), h = frame.DrawGrid1->DefaultRowHeight();
        CANVAS canvas(w + 2, h + 2);
        frame.DrawGrid1->Canvas()->SetHandle(canvas.hdc);
        frame.DrawGrid1DrawCell(frame.DrawGrid1, iCol, iRow, RECT {1, 1, w + 1, h + 1}, 0);
        frame.DrawGrid1->Canvas()->SetHandle(nullptr);
        return canvas.Image();
    }
    // The rows of an image holding a colour.
    static std::pair<int, int> RowsOf(const QImage& image, COLORREF cr)
    {
        int lo = -1, hi = -1;
        for (const auto& [x, y] : PixelsOf(image, qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)))) {
            lo = lo < 0 ? y : std::min(lo, y);
            hi = std::max(hi, y);
        }
        return {lo, hi};
    }
    void ShowFrame()
    {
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
        if (!c.szHead) {
            EXPECT_EQ(sTail.size(), 2u);
            EXPECT_LT(sHead.size(), 64u);
            continue;
        }
        EXPECT_EQ(sHead, c.szHead) << c.fPrice << " " << c.nDecimals;
        EXPECT_EQ(sTail, c.szTail) << c.fPrice << " " << c.nDecimals;
    }
    EXPECT_EQ(QuoteStripBound("L:", 3.14159, 99), "L:3.141590");
    EXPECT_EQ(QuoteStripBound("H:", 12.5, 1), "H:12.5");
}

TEST_F(QuoteStripTest, ColumnCountKeepsToOneToThreeAndFollowsTheSplitter)
{
    TMFrame& frame = Frame();
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    for (auto [szValue, nCols] : std::vector<std::pair<const char*, int>> {{"0", 1}, {"-4", 1}, {"2", 2}, {"9", 3}}) {
        WritePrivateProfileString("Parameter", "QuoteCol", szValue, sSettings.c_str());
        frame.LoadQuoteStripSettings();
        EXPECT_EQ(frame.DrawGrid1->ColCount(), nCols) << szValue;
        EXPECT_EQ(frame.DrawGrid1->Width(), nCols * frame.DrawGrid1->DefaultColWidth());
    }
    const int w = frame.DrawGrid1->DefaultColWidth();
    ASSERT_GE(w, frame.DrawGrid1->DefaultRowHeight());

    // The splitter: less than one column snaps to one; more than three gives three.
    struct CASE {
        int iWidth;
        int nCols;
        int iWidthAfter;
    } aCases[] = {{w / 2, 1, w}, {w + w / 2, 1, w + w / 2}, {2 * w, 2, 2 * w}, {5 * w + 3, 3, 5 * w + 3}};
    for (const CASE& c : aCases) {
        frame.DrawGrid1->SetWidth(c.iWidth);
        frame.Splitter1Moved(frame.Splitter1);
        EXPECT_EQ(frame.DrawGrid1->ColCount(), c.nCols) << c.iWidth;
        EXPECT_EQ(frame.DrawGrid1->Width(), c.iWidthAfter) << c.iWidth;
    }

    // Three columns only while they leave 30 pixels of the form.
    frame.DrawGrid1->SetColCount(1);
    const int iRoom = frame.Width() - 30;
    frame.DrawGrid1->SetDefaultColWidth((iRoom + 2) / 3); // three of them reach the limit
    frame.N310->Click();
    EXPECT_EQ(frame.DrawGrid1->ColCount(), 1);
    frame.DrawGrid1->SetDefaultColWidth((iRoom - 1) / 3);
    frame.N310->Click();
    EXPECT_EQ(frame.DrawGrid1->ColCount(), 3);
    EXPECT_EQ(frame.DrawGrid1->Width(), 3 * ((iRoom - 1) / 3));
    frame.PopupMenu3Popup(nullptr);
    EXPECT_TRUE(frame.N310->Checked());
    EXPECT_FALSE(frame.N110->Checked());
}

TEST_F(QuoteStripTest, RowsCoverTheMembersThatFitTheHeight)
{
    TMFrame& frame = Frame();
    frame.DrawGrid1->SetColCount(2);
    const int h = frame.DrawGrid1->DefaultRowHeight();
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 1); // no block
    BlockRecord* pBlock = StripBlock({});
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 1); // the empty-strip message keeps a row
    StripBlock({2, 3, 4, 5, 6, 7, 8});
    frame.DrawGrid1->SetHeight(10 * h);
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 4);
    frame.DrawGrid1->SetHeight(2 * h + h / 2);
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 2);
    EXPECT_EQ(frame.QuoteStripCards(), 4);
    (void)pBlock;
}

TEST_F(QuoteStripTest, CardShowsItsLinesInOrderAndThePriceTailInTheRiseFallColour)
{
    StripBlock({2, 3});
    Frame().DrawGrid1->SetColCount(2);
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
        ASSERT_EQ(name.first, 2) << "the frame takes row 1";
        EXPECT_GT(time.first, name.first);
        EXPECT_GT(time.second, name.second); // the low/high line below the price line
        const auto tail = RowsOf(image, c.crTail);
        const auto head = RowsOf(image, HEAD);
        ASSERT_GE(tail.first, 0) << c.uLast;
        ASSERT_GE(head.first, 0);
        // Price 12.34: head "12." left of tail "34", sharing one bottom line.
        int xHeadRight = -1, xTailLeft = 10000;
        for (const auto& [x, y] : PixelsOf(image, qRgb(GetRValue(HEAD), GetGValue(HEAD), GetBValue(HEAD))))
            xHeadRight = std::max(xHeadRight, x);
        for (const auto& [x, y] :
             PixelsOf(image, qRgb(GetRValue(c.crTail), GetGValue(c.crTail), GetBValue(c.crTail))))
            xTailLeft = std::min(xTailLeft, x);
        EXPECT_LT(xHeadRight, xTailLeft);
        EXPECT_GT(tail.second - tail.first, head.second - head.first); // the tail's font is larger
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
    Quote(5, 1000, 1100);
    const QImage shared = Card(1, 1);
    EXPECT_PIXEL(shared, 0, 0, FRAME);
    EXPECT_NE(ColorAt(shared, 1, 1), FRAME);
    // An index beyond the members draws nothing.
    const QImage beyond = Card(1, 3);
    EXPECT_EQ(PixelsOf(beyond, qRgb(255, 255, 255)).size(), size_t(beyond.width() * beyond.height()));
}

TEST_F(QuoteStripTest, QuoteChangeRepaintsOnlyTheFirstCardOfItsInstrument)
{
    TMFrame& frame = Frame();
    StripBlock({2, 3, 2});
    Quote(2, 1000, 1100);
    Quote(3, 1000, 900);
    frame.DrawGrid1->SetColCount(2);
    frame.Q1Click(nullptr);
    ASSERT_TRUE(frame.QuoteStripShown());
    ShowFrame();
    frame.ResizeQuoteStrip(1);
    ProcessMessages();
    const int w = frame.DrawGrid1->DefaultColWidth(), h = frame.DrawGrid1->DefaultRowHeight();
    ASSERT_EQ(frame.DrawGrid1->RowCount(), 2);
    QImage before = GetWindowPicture(frame.DrawGrid1->Handle());
    ASSERT_FALSE(before.isNull());
    EXPECT_PIXEL(before, w / 2, 3, NAME_FILL);
    EXPECT_PIXEL(before, w / 2, h + 3, NAME_FILL);

    // The quote arrives through the hub: card 0 is drawn again at once, card 2 is not.
    const COLORREF NEW_FILL = RGB(90, 60, 30);
    ColorScheme[CLR_CARD_FILL] = NEW_FILL;
    SendQuoteNotice(0, 2);
    const QImage after = GetWindowBuffer(frame.DrawGrid1->Handle()).isNull()
                             ? GetWindowPicture(frame.DrawGrid1->Handle())
                             : GetWindowBuffer(frame.DrawGrid1->Handle());
    SaveTestPicture(after, "shell-quote-strip.png");
    EXPECT_PIXEL(after, w / 2, 3, NEW_FILL);
    EXPECT_PIXEL(after, w / 2, h + 3, NAME_FILL);
    EXPECT_PIXEL(after, w + w / 2, 3, NAME_FILL);

    // Hidden, the strip is left alone.
    frame.N41Click(nullptr);
    EXPECT_FALSE(frame.Q1->Checked());
    ColorScheme[CLR_CARD_FILL] = NAME_FILL;
    SendQuoteNotice(0, 2);
    EXPECT_FALSE(frame.QuoteStripShown());
}

TEST_F(QuoteStripTest, DoubleClickOpensAChartThatStepsThroughTheBlock)
{
    TMFrame& frame = Frame();
    BlockRecord* pBlock = StripBlock({4, 6, 8});
    frame.DrawGrid1->SetColCount(2);
    frame.DrawGrid1->SetHeight(600);
    frame.ResizeQuoteStrip(1);
    ProcessMessages();
    for (bool bTrendFirst : {false, true}) {
        frame.m_Terminal.Settings.bTrendFirst = bTrendFirst;
        frame.MirrorSettings();
        frame.DrawGrid1->SetRow(0);
        frame.DrawGrid1->SetCol(1);
        frame.DrawGrid1DblClick(frame.DrawGrid1);
        ProcessMessages();
        TMultiViewChild* pPane = frame.m_pPage->ActivePane();
        ASSERT_NE(pPane, nullptr);
        EXPECT_EQ(pPane->m_Attr.m_nType, bTrendFirst ? VIEW_REND : VIEW_TECH);
        EXPECT_EQ(pPane->Stock().m_wRow, 6);
        EXPECT_EQ(pPane->m_Attr.m_uBlockId, pBlock->m_uId);
        EXPECT_EQ(pPane->m_Attr.m_List.m_nListPos, 1);
        const std::vector<STKPTR>* pList = StockListItems(pPane->m_Attr.m_List.m_uListHandle);
        ASSERT_NE(pList, nullptr);
        ASSERT_EQ(pList->size(), 3u);
        EXPECT_EQ((*pList)[2].m_wRow, 8);
        EXPECT_EQ(StockListRefs(pPane->m_Attr.m_List.m_uListHandle), 1); // the view's own
    }
    // A cell beyond the last member opens nothing.
    TMultiViewChild* pBefore = frame.m_pPage->ActivePane();
    frame.DrawGrid1->SetRow(1);
    frame.DrawGrid1->SetCol(1);
    frame.DrawGrid1DblClick(frame.DrawGrid1);
    ProcessMessages();
    EXPECT_EQ(frame.m_pPage->ActivePane(), pBefore);
    EXPECT_EQ(pBefore->Stock().m_wRow, 6);
}

TEST_F(QuoteStripTest, BlockNoticesResizeOrClearTheStrip)
{
    TMFrame& frame = Frame();
    BlockRecord* pBlock = StripBlock({2});
    frame.DrawGrid1->SetColCount(1);
    frame.Q1Click(nullptr);
    frame.DrawGrid1->SetHeight(600);
    frame.ResizeQuoteStrip(1);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 1);
    pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, 3, pBlock->m_uCount, 0, 0};
    pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, 4, pBlock->m_uCount, 0, 0};
    frame.BroadcastToViews(VN_BLOCK, STKPTR(0, 0, 0), pBlock->m_uId + 1, nullptr);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 1); // another block's notice
    frame.BroadcastToViews(VN_BLOCK, STKPTR(0, 0, 0), pBlock->m_uId, nullptr);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 3);

    SendMessage(frame.Handle(), UM_BLOCK_DELETED, pBlock->m_uId + 1, 0);
    EXPECT_EQ(frame.m_pQuoteBlock, pBlock);
    SendMessage(frame.Handle(), UM_BLOCK_DELETED, pBlock->m_uId, 0);
    EXPECT_EQ(frame.m_pQuoteBlock, nullptr);
    EXPECT_EQ(frame.m_nQuoteBlockId, -1);
    EXPECT_EQ(frame.DrawGrid1->RowCount(), 1);

    // The settings keep the block by name and the strip's state.
    frame.m_pQuoteBlock = pBlock;
    frame.Q1Click(nullptr);
    EXPECT_FALSE(frame.QuoteStripShown());
    frame.SaveQuoteStripSettings();
    frame.m_pQuoteBlock = nullptr;
    frame.LoadQuoteStripSettings();
    EXPECT_FALSE(frame.QuoteStripShown());
    EXPECT_EQ(frame.m_pQuoteBlock, pBlock);
    EXPECT_EQ(frame.m_nQuoteBlockId, pBlock->m_uId);
}
