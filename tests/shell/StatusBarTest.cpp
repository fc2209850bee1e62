#include "ShellFixture.h"

#include "client/boards/Report.h"

#include "support/GdiProbe.h"
#include "support/WindowPixels.h"
#include "client/shell/testing/MFrameAccess.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const COLORREF RED = 0x0000FF;
const COLORREF BLUE = 0xFF0000;
const COLORREF DARK_GREEN = 0x007F00;

QRgb Rgb(COLORREF cr)
{
    return qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

// The columns holding a pixel of the colour within [x0, x1), or an empty range.
std::pair<int, int> ColumnsOf(const QImage& image, COLORREF cr, int x0, int x1)
{
    int lo = -1, hi = -1;
    for (const auto& [x, y] : PixelsOf(image, Rgb(cr))) {
        if (x < x0 || x >= x1)
            continue;
        lo = lo < 0 ? x : std::min(lo, x);
        hi = std::max(hi, x);
    }
    return {lo, hi};
}

QImage Draw(TMFrame& frame, void (TMFrame::*pfnDraw)(TObject*, HDC, RECT&), int cx, int cy = 15)
{
    CANVAS canvas(cx, cy);
    RECT rc {0, 0, cx, cy};
    (frame.*pfnDraw)(nullptr, canvas.hdc, rc);
    return canvas.Image();
}

// The ticker's titles drawn straight on a bar of cx x cy at the frame's offset, in crText.
QImage TickerDrawnDirectly(TMFrame& frame, COLORREF crText, int cx, int cy)
{
    CANVAS canvas(cx, cy);
    HBRUSH hBack = CreateSolidBrush(TMFrameAccess::m_crSkinBackground(frame)),
           hBorder = CreateSolidBrush(TMFrameAccess::m_crSkinBorder(frame));
    RECT rc {-1, -1, cx, cy};
    FillRect(canvas.hdc, &rc, hBack);
    FrameRect(canvas.hdc, &rc, hBorder);
    DeleteObject(hBack);
    DeleteObject(hBorder);
    HFONT hFont = CreateFont(15, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ hOld = SelectObject(canvas.hdc, hFont);
    SetTextColor(canvas.hdc, crText);
    SetBkMode(canvas.hdc, TRANSPARENT);
    int x = cx - TMFrameAccess::m_nTickerOffset(frame);
    for (NewsTickerItem* p = TMFrameAccess::m_pTickerHead(frame); p; p = p->m_pNext) {
        TextOut(canvas.hdc, x, 0, p->m_szText, int(std::strlen(p->m_szText)));
        if (x >= cx)
            break;
        x += p->m_nWidth + 30;
    }
    DeleteObject(SelectObject(canvas.hdc, hOld));
    return canvas.Image();
}

} // namespace

TEST_F(ShellTest, IndexBarColoursAndPlacesItsTexts)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    g_apMarkets[0]->m_pNameTable[0].m_uPriceDivisor = 1000;
    struct CASE {
        uint32_t uPrev;
        uint32_t uLast;
        COLORREF crExpected;
    } aCases[] = {
        {3000000, 3012340, RED},
        {3000000, 2990000, DARK_GREEN},
        {3000000, 3000000, TMFrameAccess::m_crSkinCtrlBorder(frame)},
        {0, 2500000, RED}, // no previous close yet: change 0.00, still above
    };
    for (const CASE& c : aCases) {
        TMFrameAccess::m_uShPrevClose(frame) = c.uPrev;
        TMFrameAccess::m_uShLastPrice(frame) = c.uLast;
        TMFrameAccess::m_fShAmount(frame) = 2.5e8f; // "2.5", clear of the change
        TMFrameAccess::m_uSzPrevClose(frame) = TMFrameAccess::m_uSzLastPrice(frame) = 0;
        const QImage image = Draw(frame, &TMFrame::Panel2Draw, 369);
        SaveTestPicture(image, "shell-index-bar.png");
        // The last price ends at x 70, the change at 122, both in the rise/fall colour.
        auto last = ColumnsOf(image, c.crExpected, 20, 72);
        EXPECT_GT(last.first, 20) << c.uLast;
        EXPECT_LE(last.second, 69) << c.uLast;
        EXPECT_GE(last.second, 64) << c.uLast;
        auto change = ColumnsOf(image, c.crExpected, 72, 126);
        EXPECT_GT(change.first, last.second);
        EXPECT_LE(change.second, 121);
        EXPECT_GE(change.second, 116);
        // "沪" in blue from x 2.
        EXPECT_GE(ColumnsOf(image, BLUE, 0, 20).first, 2);
        // The other colours of the three never show on the Shanghai half.
        for (COLORREF cr : {RED, DARK_GREEN}) {
            if (cr != c.crExpected) {
                EXPECT_EQ(ColumnsOf(image, cr, 0, 183).first, -1);
            }
        }
    }
    // Frame: background inside, border on the bottom and both sides, none on the top row.
    const QImage image = Draw(frame, &TMFrame::Panel2Draw, 369);
    EXPECT_PIXEL(image, 0, 14, TMFrameAccess::m_crSkinBorder(frame));
    EXPECT_PIXEL(image, 368, 7, TMFrameAccess::m_crSkinBorder(frame));
    EXPECT_PIXEL(image, 185, 14, TMFrameAccess::m_crSkinBorder(frame));
    EXPECT_PIXEL(image, 185, 0, TMFrameAccess::m_crSkinBackground(frame));
}

// Row 0 of the index markets without a divisor: the bar divides by 1000 and the row keeps
// it, so that a board shows the index at the price the bar shows.
TEST_F(ShellTest, IndexBarDivisorOfAThousandIsTheBoardsToo)
{
    struct SIDE {
        int iMarket;
        WORD wIndexRow; // where the fixture's tables have the index
        int nRows;
    } aSides[] = {{0, SH_INDEX_ROW, 600}, {1, SZ_INDEX_ROW, 20}};
    // The index moved to row 0, which has no divisor.
    for (const SIDE& side : aSides) {
        std::vector<NameTableRow> rows = Rows(side.iMarket, side.nRows);
        std::swap(rows[0], rows[side.wIndexRow]);
        rows[0].m_uPriceDivisor = 0;
        ASSERT_TRUE(WriteNameTable(m_markets[side.iMarket], rows));
    }
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    ASSERT_EQ(TMFrameAccess::m_nShIndexRow(frame), 0u);
    ASSERT_EQ(TMFrameAccess::m_nSzIndexRow(frame), 0u);
    for (const SIDE& side : aSides) {
        Real(side.iMarket, 0).m_uPrevClose = 3000;
        Real(side.iMarket, 0).m_uLast = 3100; // 3.10 over 1000, 3100.00 as it stands
        SendQuoteNotice(side.iMarket, 0);
    }
    const QImage shown = Draw(frame, &TMFrame::Panel2Draw, 369);
    for (const SIDE& side : aSides) {
        SCOPED_TRACE(side.iMarket);
        const DWORD uDivisor = g_apMarkets[side.iMarket]->m_pNameTable[0].m_uPriceDivisor;
        EXPECT_EQ(uDivisor, 1000u);
        BOARDCELL last, prev;
        FormatBoardCell(STKPTR(BYTE(side.iMarket), 0, 0), 6, 1, &last);
        FormatBoardCell(STKPTR(BYTE(side.iMarket), 0, 0), 2, 1, &prev);
        EXPECT_EQ(last.sText, "3.10");
        EXPECT_EQ(prev.sText, "3.00");
    }
    // The bar as it shows with that divisor, not with 1 nor 100.
    EXPECT_EQ(shown, Draw(frame, &TMFrame::Panel2Draw, 369));
    for (DWORD uOther : {1u, 100u}) {
        g_apMarkets[0]->m_pNameTable[0].m_uPriceDivisor = uOther;
        EXPECT_NE(shown, Draw(frame, &TMFrame::Panel2Draw, 369)) << uOther;
    }
}

// Values longer than the form's places allow for (an index of five digits, a change of
// three, a turnover of four) push the texts after them right, each 4 pixels clear of the one
// before, and the bar widens to hold them; ordinary values keep the form's places (above).
TEST_F(ShellTest, IndexBarKeepsLongValuesApartAndWidensToHoldThem)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    g_apMarkets[0]->m_pNameTable[0].m_uPriceDivisor = 100;
    g_apMarkets[1]->m_pNameTable[0].m_uPriceDivisor = 100;
    TMFrameAccess::m_uShPrevClose(frame) = 312171;
    TMFrameAccess::m_uShLastPrice(frame) = 313397; // 3133.97 +12.26
    TMFrameAccess::m_fShAmount(frame) = 1626.4e8f;
    TMFrameAccess::m_uSzPrevClose(frame) = 1035625;
    TMFrameAccess::m_uSzLastPrice(frame) = 1020310; // 10203.10 -153.15
    TMFrameAccess::m_fSzAmount(frame) = 1472.7e8f;
    const COLORREF crText = TMFrameAccess::m_crSkinCtrlBorder(frame);
    frame.FitIndexBar();
    const int cx = TMFrameAccess::Panel2(frame)->Width();
    EXPECT_GT(cx, 369);
    const QImage image = Draw(frame, &TMFrame::Panel2Draw, cx);
    SaveTestPicture(image, "shell-index-bar-long.png");
    // The Shanghai half: the change in red, then its turnover in the text colour.
    const auto shChange = ColumnsOf(image, RED, 72, 180);
    const auto shAmount = ColumnsOf(image, crText, shChange.first, shChange.second + 80);
    ASSERT_GE(shAmount.first, 0);
    EXPECT_GE(shAmount.first - shChange.second, 4);
    // The Shenzhen half after its blue name: the last price and change in green, the turnover
    // and its unit in the text colour, each clear of the one before, all inside the bar.
    const auto szName = ColumnsOf(image, BLUE, shAmount.second + 1, cx);
    ASSERT_GE(szName.first, 0);
    const auto szValues = ColumnsOf(image, DARK_GREEN, szName.second + 1, cx);
    ASSERT_GE(szValues.first, 0);
    EXPECT_GT(szValues.first, szName.second);
    const auto szAmount = ColumnsOf(image, crText, szValues.first, cx - 1);
    ASSERT_GE(szAmount.first, 0);
    EXPECT_GE(szAmount.first - szValues.second, 4) << "the change and the turnover apart";
    EXPECT_LT(szAmount.second, cx - 2);
    // Between the last price and the change a gap of at least 4 columns without their colour.
    int nGap = 0, nLongest = 0;
    for (int x = szValues.first; x <= szValues.second; x++) {
        bool bGreen = false;
        for (int y = 0; y < image.height(); y++)
            bGreen = bGreen || image.pixel(x, y) == Rgb(DARK_GREEN);
        nGap = bGreen ? 0 : nGap + 1;
        nLongest = std::max(nLongest, nGap);
    }
    EXPECT_GE(nLongest, 4);
}

TEST_F(ShellTest, IndicatorRunsItsRedLetterAndShowsTheState)
{
    TMFrame& frame = Frame();
    // Narrow letters leave the whole state mark inside the 73 pixels.
    std::strcpy(TMFrameAccess::m_szTitleLetters(frame)[0], "i");
    std::strcpy(TMFrameAccess::m_szTitleLetters(frame)[1], "l");
    std::strcpy(TMFrameAccess::m_szTitleLetters(frame)[2], "i");
    std::strcpy(TMFrameAccess::m_szTitleLetters(frame)[3], "l");
    TMFrameAccess::Panel5(frame)->Tag = 0;
    const QImage idle = Draw(frame, &TMFrame::Panel5Draw, 73);
    SaveTestPicture(idle, "shell-indicator-idle.png");
    // The separator: a full-height line in the border colour 4 pixels right of the letters.
    int xSeparator = -1;
    for (int x = 1; x < 72 && xSeparator < 0; x++) {
        bool bLine = true;
        for (int y = 0; y < 15; y++)
            bLine &= ColorAt(idle, x, y) == TMFrameAccess::m_crSkinBorder(frame);
        if (bLine)
            xSeparator = x;
    }
    ASSERT_GT(xSeparator, 10);
    const int xPlug = xSeparator + 6;
    EXPECT_EQ(ColumnsOf(idle, RED, 0, 73).first, -1);
    auto letters = ColumnsOf(idle, BLUE, 0, xSeparator);
    EXPECT_GE(letters.first, 4);
    EXPECT_LE(letters.first, 6);
    EXPECT_LT(letters.second, xSeparator - 3);
    // Not connected: a blue plug and a blue cross right of it.
    EXPECT_GE(ColumnsOf(idle, BLUE, xPlug, 73).first, xPlug);
    EXPECT_GE(ColumnsOf(idle, BLUE, xPlug, 73).second, xPlug + 17);

    // Tag 2: the second letter is red, and four blue signal bars rise to the right.
    TMFrameAccess::Panel5(frame)->Tag = 2;
    const QImage normal = Draw(frame, &TMFrame::Panel5Draw, 73);
    auto red = ColumnsOf(normal, RED, 0, 73);
    ASSERT_GE(red.first, 0);
    EXPECT_GT(red.first, letters.first + 2);
    EXPECT_LT(red.second, letters.second);
    std::vector<int> aHeights;
    for (int x = xPlug + 10; x < 73; x++) {
        int h = 0;
        for (int y = 12; y >= 0 && ColorAt(normal, x, y) == BLUE; y--)
            h++;
        if (h >= 2 && (aHeights.empty() || h != aHeights.back()))
            aHeights.push_back(h);
    }
    EXPECT_EQ(aHeights, (std::vector<int> {2, 5, 8, 11}));

    // Congested: the plug and its bars turn red.
    TMFrameAccess::Panel5(frame)->Tag = -1;
    const QImage busy = Draw(frame, &TMFrame::Panel5Draw, 73);
    SaveTestPicture(busy, "shell-indicator-busy.png");
    EXPECT_EQ(ColumnsOf(busy, RED, xPlug, 73).first, xPlug + 1);
    EXPECT_EQ(ColumnsOf(busy, RED, xPlug, 73).second, xPlug + 14);
    EXPECT_EQ(ColumnsOf(busy, BLUE, xPlug, 73).first, -1);
}

TEST_F(ShellTest, ClockShowsTheServerMinuteAtUtcPlusEight)
{
    TMFrame& frame = Frame();
    // 960 minutes UTC is midnight at UTC+8: the same picture as 0 minutes at UTC+8 - 8 h.
    TMFrameAccess::m_nServerMinutes(frame) = 960;
    const QImage midnight = Draw(frame, &TMFrame::Panel6Draw, 36);
    SaveTestPicture(midnight, "shell-clock.png");
    TMFrameAccess::m_nServerMinutes(frame) = 961;
    const QImage later = Draw(frame, &TMFrame::Panel6Draw, 36);
    EXPECT_NE(midnight, later);
    TMFrameAccess::m_nServerMinutes(frame) = 960 + 24 * 60; // a day later, same clock face
    EXPECT_EQ(Draw(frame, &TMFrame::Panel6Draw, 36), midnight);
    // Blue text from x 1, frame on the right and bottom.
    EXPECT_GE(ColumnsOf(midnight, BLUE, 0, 36).first, 1);
    // The last digit may reach the right edge; below the baseline the edge shows.
    EXPECT_PIXEL(midnight, 35, 13, TMFrameAccess::m_crSkinBorder(frame));
    EXPECT_PIXEL(midnight, 10, 14, TMFrameAccess::m_crSkinBorder(frame));
    EXPECT_PIXEL(midnight, 0, 5, TMFrameAccess::m_crSkinBackground(frame));
}

TEST_F(ShellTest, TickerScrollsAndDropsItemsThatLeft)
{
    TMFrame& frame = Frame();
    TMFrameAccess::Panel1(frame)->SetWidth(100);
    NewsIndexRecord a {}, b {};
    std::strcpy(a.m_szTitle, "AAAA");
    std::strcpy(b.m_szTitle, "BBBB");
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&a));
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&b));
    NewsTickerItem* pFirst = TMFrameAccess::m_pTickerHead(frame);
    int w = pFirst->m_nWidth + TMFrameAccess::Panel1(frame)->Width();
    for (int i = 1; i < w; i++)
        frame.Timer2Timer(nullptr);
    EXPECT_EQ(TMFrameAccess::m_pTickerHead(frame), pFirst);
    EXPECT_EQ(TMFrameAccess::m_nTickerOffset(frame), w - 1);
    frame.Timer2Timer(nullptr);
    EXPECT_STREQ(TMFrameAccess::m_pTickerHead(frame)->m_szText, "BBBB");
    EXPECT_EQ(TMFrameAccess::m_nTickerOffset(frame), TMFrameAccess::Panel1(frame)->Width() - 30);
    // The last item is never dropped: it comes in again from the right.
    int w2 = TMFrameAccess::m_pTickerHead(frame)->m_nWidth + TMFrameAccess::Panel1(frame)->Width();
    for (int i = TMFrameAccess::m_nTickerOffset(frame); i < w2; i++)
        frame.Timer2Timer(nullptr);
    EXPECT_STREQ(TMFrameAccess::m_pTickerHead(frame)->m_szText, "BBBB");
    EXPECT_EQ(TMFrameAccess::m_nTickerOffset(frame), 0);
}

// The ticker's 30-ms timer wakes the program only while there is a title to scroll.
TEST_F(ShellTest, TickerTimerRunsWhileTheTickerHoldsTitles)
{
    TMFrame& frame = Frame();
    TTimer* pTimer = TMFrameAccess::Timer2(frame);
    ASSERT_EQ(TMFrameAccess::m_pTickerHead(frame), nullptr);
    EXPECT_FALSE(pTimer->Enabled());
    NewsIndexRecord a {};
    std::strcpy(a.m_szTitle, "AAAA");
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&a));
    EXPECT_TRUE(pTimer->Enabled());
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&a));
    EXPECT_TRUE(pTimer->Enabled());
    frame.FreeTicker();
    EXPECT_FALSE(pTimer->Enabled());
    EXPECT_EQ(TMFrameAccess::m_pTickerHead(frame), nullptr);
}

// Each tick shows the bar as the titles drawn straight at the new offset, through the head
// leaving and a title arriving while it scrolls.
TEST_F(ShellTest, TickerTicksShowTheTitlesAtEachOffset)
{
    TMFrame& frame = Frame();
    ColorScheme[CLR_TICKER_TEXT] = RED;
    frame.OnCreate = nullptr; // shown without its start-up
    frame.OnShow = nullptr;
    frame.Show();
    ProcessMessages();
    TOwnerDrawPanel* pPanel = TMFrameAccess::Panel1(frame);
    const int cx = pPanel->Width(), cy = pPanel->Height();
    ASSERT_GT(cx, 202);
    ASSERT_GT(cy, 10);
    auto flash = [&](const char* szTitle) {
        NewsIndexRecord r {};
        std::strcpy(r.m_szTitle, szTitle);
        SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&r));
    };
    auto tick = [&](int n) {
        for (int i = 0; i < n; i++)
            frame.Timer2Timer(nullptr);
        return GetWindowBuffer(pPanel->Handle());
    };
    flash("Headline gjpqy");
    const int nHead = TMFrameAccess::m_pTickerHead(frame)->m_nWidth;
    // One tick at a time, then runs of ticks, up to the head's last step on the bar.
    for (int n : {1, 1, 1, 5, 60, 133, nHead + cx - 202}) {
        const QImage shown = tick(n);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown, TickerDrawnDirectly(frame, RED, cx, cy)) << "offset " << TMFrameAccess::m_nTickerOffset(frame);
    }
    ASSERT_EQ(TMFrameAccess::m_nTickerOffset(frame), nHead + cx - 1);
    // A title arriving joins the bar at the next tick; the head then leaves.
    flash("Second");
    for (int n : {1, 1, 40}) {
        const QImage shown = tick(n); // ticked before the picture of its offset is drawn
        EXPECT_EQ(shown, TickerDrawnDirectly(frame, RED, cx, cy)) << "offset " << TMFrameAccess::m_nTickerOffset(frame);
    }
    EXPECT_STREQ(TMFrameAccess::m_pTickerHead(frame)->m_szText, "Second");
}

TEST_F(ShellTest, TickerDrawsItsTitlesFromTheRightEdge)
{
    TMFrame& frame = Frame();
    ColorScheme[CLR_TICKER_TEXT] = RED;
    NewsIndexRecord a {};
    std::strcpy(a.m_szTitle, "Headline");
    SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&a));
    TMFrameAccess::m_nTickerOffset(frame) = 100;
    const QImage image = Draw(frame, &TMFrame::Panel1Draw, 300);
    SaveTestPicture(image, "shell-ticker.png");
    auto text = ColumnsOf(image, RED, 0, 300);
    EXPECT_GE(text.first, 200);
    EXPECT_LE(text.first, 202);
    // The ink ends within a few pixels of the measured width.
    EXPECT_LE(text.second, 200 + TMFrameAccess::m_pTickerHead(frame)->m_nWidth);
    EXPECT_GT(text.second, 200 + TMFrameAccess::m_pTickerHead(frame)->m_nWidth - 4);
}

// The ticker keeps its titles drawn between ticks: a title added, the head gone or a new
// colour shows at the next draw, as a ticker drawn afresh shows it.
TEST_F(ShellTest, TickerDrawsTheTitlesAsTheyChange)
{
    TMFrame& frame = Frame();
    ColorScheme[CLR_TICKER_TEXT] = RED;
    auto flash = [&](const char* szTitle) {
        NewsIndexRecord r {};
        std::strcpy(r.m_szTitle, szTitle);
        SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&r));
    };
    auto afresh = [&] {
        TMFrameAccess::m_TickerStrip(frame).Free();
        return Draw(frame, &TMFrame::Panel1Draw, 300);
    };
    flash("Short");
    const int nShort = TMFrameAccess::m_pTickerHead(frame)->m_nWidth;
    TMFrameAccess::m_nTickerOffset(frame) = 250; // the head from x 50 on, the next item 30 pixels after it
    const int xNext = 50 + nShort + 30;
    const QImage one = Draw(frame, &TMFrame::Panel1Draw, 300);
    EXPECT_EQ(ColumnsOf(one, RED, xNext, 300).first, -1);

    flash("The second headline");
    const int nSecond = TMFrameAccess::m_pTickerHead(frame)->m_pNext->m_nWidth;
    ASSERT_GT(nSecond, nShort + 20);
    const QImage two = Draw(frame, &TMFrame::Panel1Draw, 300);
    EXPECT_GE(ColumnsOf(two, RED, xNext, 300).first, xNext);
    EXPECT_LE(ColumnsOf(two, RED, xNext, 300).first, xNext + 2);
    EXPECT_EQ(two, afresh());

    // The head scrolls out: the second title comes in 30 pixels from the left edge.
    TMFrameAccess::m_nTickerOffset(frame) = nShort + TMFrameAccess::Panel1(frame)->Width() - 1;
    frame.Timer2Timer(nullptr);
    ASSERT_STREQ(TMFrameAccess::m_pTickerHead(frame)->m_szText, "The second headline");
    TMFrameAccess::m_nTickerOffset(frame) = 300 - 30; // as on a panel 300 wide
    const QImage dropped = Draw(frame, &TMFrame::Panel1Draw, 300);
    const auto ink = ColumnsOf(dropped, RED, 0, 300);
    EXPECT_GE(ink.first, 30);
    EXPECT_LE(ink.first, 32);
    EXPECT_LE(ink.second, 30 + nSecond);
    EXPECT_GT(ink.second, 30 + nSecond - 4);
    EXPECT_EQ(dropped, afresh());

    ColorScheme[CLR_TICKER_TEXT] = BLUE;
    const QImage blue = Draw(frame, &TMFrame::Panel1Draw, 300);
    EXPECT_EQ(ColumnsOf(blue, RED, 0, 300).first, -1);
    EXPECT_EQ(ColumnsOf(blue, BLUE, 0, 300), ink);
}

// The ticker copied from its drawn titles shows the pixels of the titles drawn straight on
// the bar: the left edge, the gap, the titles crossing the right edge's border and the bottom.
TEST_F(ShellTest, TickerShowsThePixelsOfTitlesDrawnDirectly)
{
    TMFrame& frame = Frame();
    ColorScheme[CLR_TICKER_TEXT] = RED;
    for (const char* sz : {"Headline gjpqy", "Second"}) {
        NewsIndexRecord r {};
        std::strcpy(r.m_szTitle, sz);
        SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&r));
    }
    auto direct = [&](int cx, int cy) { return TickerDrawnDirectly(frame, RED, cx, cy); };
    const int nHead = TMFrameAccess::m_pTickerHead(frame)->m_nWidth;
    struct CASE {
        int cx, cy, iOffset;
    } aCases[] = {
        {300, 15, 0}, {300, 15, 1}, {300, 15, 7}, {300, 15, 150}, {300, 15, 299}, {300, 15, 300},
        {300, 15, 300 + nHead / 2}, {300, 15, 300 + nHead + 12}, {300, 15, 300 + nHead}, {300, 15, 600},
        {40, 15, 20}, {40, 15, 40 + nHead / 2}, {300, 12, 100}, {1, 15, 0},
    };
    for (const CASE& c : aCases) {
        TMFrameAccess::m_nTickerOffset(frame) = c.iOffset;
        EXPECT_EQ(Draw(frame, &TMFrame::Panel1Draw, c.cx, c.cy), direct(c.cx, c.cy))
            << c.cx << " x " << c.cy << " at " << c.iOffset;
    }
}

// The title letters show whole in the face in use: every inked pixel of each letter, as the
// letter draws on a canvas of room enough, is in the status bar's panel too.
TEST_F(ShellTest, TitleLettersShowWholeInThePanel)
{
    TMFrame& frame = Frame();
    const char* const szLetters = "TELV"; // capitals with their ink at the top
    for (int i = 0; i < 4; i++) {
        TMFrameAccess::m_szTitleLetters(frame)[i][0] = szLetters[i];
        TMFrameAccess::m_szTitleLetters(frame)[i][1] = '\0';
    }
    TMFrameAccess::Panel5(frame)->Tag = 2;
    const int cy = TMFrameAccess::Panel5(frame)->Height();
    ASSERT_GE(cy, 15);
    const QImage panel = Draw(frame, &TMFrame::Panel5Draw, 73, cy);
    SaveTestPicture(panel, "shell-title-letters.png");

    // The letters alone, in their font, with rows to spare above and below.
    CANVAS canvas(73, 40);
    HFONT hFont = CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ hOld = SelectObject(canvas.hdc, hFont);
    SetBkMode(canvas.hdc, TRANSPARENT);
    SetTextColor(canvas.hdc, 0);
    int x = 4;
    std::vector<std::pair<int, int>> aColumns;
    for (int i = 0; i < 4; i++) {
        SIZE size {0, 0};
        GetTextExtentPoint32(canvas.hdc, &szLetters[i], 1, &size);
        TextOut(canvas.hdc, x, 12, &szLetters[i], 1);
        aColumns.push_back({x, x + size.cx});
        x += size.cx;
    }
    SelectObject(canvas.hdc, hOld);
    DeleteObject(hFont);
    const QImage alone = canvas.Image();

    const COLORREF crBack = TMFrameAccess::m_crSkinBackground(frame);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(szLetters[i]);
        int nAlone = 0, nShown = 0, yTopShown = cy;
        for (int col = aColumns[i].first; col < aColumns[i].second; col++) {
            for (int y = 0; y < alone.height(); y++)
                nAlone += ColorAt(alone, col, y) != 0xFFFFFF;
            for (int y = 0; y < cy - 1; y++)
                if (ColorAt(panel, col, y) != crBack) {
                    nShown++;
                    yTopShown = std::min(yTopShown, y);
                }
        }
        EXPECT_GT(nAlone, 12);
        EXPECT_EQ(nShown, nAlone);
        // Their tops start below the panel's top row, as nothing of them is cut there.
        EXPECT_GE(yTopShown, 1);
    }
}
