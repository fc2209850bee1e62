/*
 * Draws and drives a strip of quote cards at the right edge of the frame, one card per block
 * member, showing name, change time, last price, low and high. CreateQuoteStrip builds the hidden
 * grid, splitter and menu and has to run first, as the other methods use the grid;
 * LoadQuoteStripSettings then restores the block and column count, measures the cell size and fits
 * the strip. User actions change the column count, block or visibility, then go through
 * ResizeQuoteStrip and UpdateSubscription. Painting goes through DrawGrid1DrawCell, whether the
 * grid asks for a cell or UpdateQuoteStripRow redraws one card for a live quote.
 */
#include "client/shell/MFrame.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/MultiView.h"
#include "client/shell/QuoteStrip.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/StockRef.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Line heights are the text's height times this, rounded.
const float LINE_FACTOR = 1.4f;

// Fonts of the theme by their use on a card.
enum : int {
    FONT_CARD_NAME = 0,
    FONT_CARD_TIME = 7,
    FONT_PRICE_HEAD = 8,
    FONT_PRICE_TAIL = 10,
    FONT_CARD_BOUNDS = 14,
};
// The price head's colour entry (shared with volume texts elsewhere).
const int CLR_PRICE_HEAD = CLR_VOLUME_TEXT;

// The theme's fonts as the cards use them, made once for each face, size and weight: a strip
// under live quotes draws its cards many times a second.
class CStripFonts {
public:
    // The cached font is kept while the theme's entry is byte for byte the one it was made from,
    // so a theme change is picked up at the next call. The cache owns the handle: callers must not
    // delete it or hold it across a theme change or Release.
    HFONT Get(int iEntry)
    {
        const FontSpec& f = FontScheme[iEntry];
        if (!m_ahFonts[iEntry] || std::memcmp(&m_aSpecs[iEntry], &f, sizeof f) != 0) {
            if (m_ahFonts[iEntry])
                DeleteObject(m_ahFonts[iEntry]);
            // One byte longer than the field and zeroed, so the name ends in a null even when it
            // fills the whole field.
            char szFace[sizeof f.m_szFace + 1] = {};
            std::memcpy(szFace, f.m_szFace, sizeof f.m_szFace);
            m_ahFonts[iEntry] =
                CreateFont(f.m_nSize, 0, 0, 0, f.m_bBold ? 700 : 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, szFace);
            m_aSpecs[iEntry] = f;
        }
        return m_ahFonts[iEntry];
    }
    void Release()
    {
        for (HFONT& h : m_ahFonts) {
            if (h)
                DeleteObject(h);
            // A cleared slot makes the next Get create the font again, so the cache stays usable
            // after a release.
            h = nullptr;
        }
    }

private:
    HFONT m_ahFonts[FONT_COUNT] = {};
    // Copy of the entry each font was made from, compared in Get to notice a changed theme.
    FontSpec m_aSpecs[FONT_COUNT] = {};
};
CStripFonts s_Fonts;

// Selects a theme font for the length of a scope and puts the previous one back at its end. This
// keeps a cached font from staying selected in a DC, where it could not be deleted properly.
// Copying is barred because a second object would restore the old font twice.
class CThemeFont {
public:
    CThemeFont(HDC hdc, int iEntry)
        : m_hdc(hdc)
        , m_hOld(SelectObject(hdc, s_Fonts.Get(iEntry)))
    {
    }
    ~CThemeFont() { SelectObject(m_hdc, m_hOld); }
    CThemeFont(const CThemeFont&) = delete;
    CThemeFont& operator=(const CThemeFont&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_hOld;
};

// The size stays 0 by 0 if the measurement fails. Lengths are in bytes, which is what the ANSI
// text calls expect for GBK strings.
SIZE Extent(HDC hdc, const std::string& s)
{
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, s.c_str(), int(s.size()), &size);
    return size;
}

// Measures in another font without disturbing the DC: the caller's font is selected again on
// return.
SIZE ExtentIn(HDC hdc, int iFont, const std::string& s)
{
    CThemeFont font(hdc, iFont);
    return Extent(hdc, s);
}

// Adding 0.5 before the cut rounds to nearest: a text height of 12 gives 16.8, so 17.
int LineHeight(int iTextHeight)
{
    return int(float(iTextHeight) * LINE_FACTOR + 0.5f);
}

void Fill(HDC hdc, const RECT& rc, int iColor)
{
    HBRUSH hBrush = CreateSolidBrush(ColorScheme[iColor]);
    FillRect(hdc, &rc, hBrush);
    DeleteObject(hBrush);
}

// The rectangle is taken by value, so the caller's copy stays as it was. DT_NOPREFIX draws an
// ampersand in a name as itself instead of underlining the next letter.
void TextIn(HDC hdc, RECT rc, const std::string& s, int iColor)
{
    SetTextColor(hdc, ColorScheme[iColor]);
    DrawText(hdc, s.c_str(), int(s.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// A name-table field that need not end inside its bytes.
std::string Bounded(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

} // namespace

void ReleaseQuoteStripFonts()
{
    s_Fonts.Release();
}

int QuoteStripDecimals(int nDecimals)
{
    return std::clamp(nDecimals, 0, 6);
}

// Splits the price text so that its last digits can be drawn in a different font and colour. At 5
// decimals 1.23456 becomes "1.234" and "56"; at 0 decimals 1234 becomes "12" and "34". The head
// can come back empty, which the drawing code allows for.
void SplitQuoteStripPrice(double fPrice, int nDecimals, std::string* pHead, std::string* pTail)
{
    const int nShown = QuoteStripDecimals(nDecimals);
    char szText[64];
    std::snprintf(szText, sizeof szText, "%.*f", nShown, fPrice);
    const std::string s(szText);
    // Texts this short, such as "7" or "42" at 0 decimals, go whole into the tail. The test also
    // keeps the subtraction below from wrapping, since up to 3 characters are taken off.
    if (s.size() < 3) {
        pHead->clear();
        *pTail = s;
        return;
    }
    // With one decimal the last two characters would start at the point, so one more digit is
    // taken: 123.4 splits into "12" and "3.4".
    const size_t nTail = nShown == 1 ? 3 : 2;
    *pHead = s.substr(0, s.size() - nTail);
    *pTail = s.substr(s.size() - nTail);
}

// Uses the same limit on decimals as the card's main price, so "L:" with 1.2345 at 4 decimals
// gives "L:1.2345".
std::string QuoteStripBound(const char* szPrefix, double fPrice, int nDecimals)
{
    char szText[80];
    std::snprintf(szText, sizeof szText, "%s%.*f", szPrefix, QuoteStripDecimals(nDecimals), fPrice);
    return szText;
}

void TMFrame::CreateQuoteStrip()
{
    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->SetAlign(alRight);
    DrawGrid1->SetFixedRows(0);
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetScrollBars(ssNone);
    // The grid paints no cell content of its own; DrawGrid1DrawCell does all of it.
    DrawGrid1->SetDefaultDrawing(false);
    DrawGrid1->SetOptions(0);
    // Without grid lines the cells touch, which UpdateQuoteStripRow relies on when it works out a
    // card's position from column and row alone.
    DrawGrid1->SetGridLineWidth(0);
    DrawGrid1->SetBorderStyle(bsNone);
    DrawGrid1->SetColCount(2);
    DrawGrid1->SetRowCount(1);
    DrawGrid1->SetTopRow(0);
    DrawGrid1->SetLeftCol(0);
    DrawGrid1->SetRow(0);
    DrawGrid1->SetCol(0);
    DrawGrid1->SetVisible(false);
    DrawGrid1->OnDrawCell = [this](TObject* Sender, int c, int r, const RECT& rc, TGridDrawState st) {
        DrawGrid1DrawCell(Sender, c, r, rc, st);
    };
    DrawGrid1->OnMouseDown = [this](TObject* Sender, TMouseButton b, TShiftState sh, int x, int y) {
        DrawGrid1MouseDown(Sender, b, sh, x, y);
    };
    DrawGrid1->OnClick = [this](TObject* Sender) { DrawGrid1Click(Sender); };
    DrawGrid1->OnDblClick = [this](TObject* Sender) { DrawGrid1DblClick(Sender); };

    Splitter1 = new TSplitter(this);
    Splitter1->SetParent(this);
    Splitter1->SetAlign(alRight);
    Splitter1->SetWidth(3);
    Splitter1->SetVisible(false);
    Splitter1->OnMoved = [this](TObject* Sender) { Splitter1Moved(Sender); };

    PopupMenu3 = new TPopupMenu(this);
    PopupMenu3->OnPopup = [this](TObject* Sender) { PopupMenu3Popup(Sender); };
    // Separators pass a null handler and get no OnClick. The tag carries the column count that
    // N110Click reads, which lets the three column items share one handler.
    auto item = [this](const char* szCaption, int iTag, void (TMFrame::*pfnClick)(TObject*)) {
        auto* p = new TMenuItem(this);
        p->SetCaption(GBK(szCaption));
        p->Tag = iTag;
        if (pfnClick)
            p->OnClick = [this, pfnClick](TObject* Sender) { (this->*pfnClick)(Sender); };
        PopupMenu3->Items()->Add(p);
        return p;
    };
    N34 = item("选择商品(&B)", 0, &TMFrame::N34Click);
    item("-", 0, nullptr);
    N110 = item("1列(&1)", 1, &TMFrame::N110Click);
    N210 = item("2列(&2)", 2, &TMFrame::N110Click);
    N310 = item("3列(&3)", 3, &TMFrame::N110Click);
    item("-", 0, nullptr);
    N41 = item("关闭(&C)", 0, &TMFrame::N41Click);
    // One shared radio group, so checking the current column count in PopupMenu3Popup clears the
    // other two.
    for (TMenuItem* p : {N110, N210, N310}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(1);
    }

}

void TMFrame::JoinQuoteStrip()
{
    Q1->OnClick = [this](TObject* Sender) { Q1Click(Sender); };
    if (ToolButton21)
        ToolButton21->OnClick = [this](TObject* Sender) { ToolButton21Click(Sender); };
}

bool TMFrame::QuoteStripShown() const
{
    return DrawGrid1 && DrawGrid1->Visible();
}

void TMFrame::LoadQuoteStripSettings()
{
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    const char* f = sSettings.c_str();
    m_Terminal.Settings.Read("QuoteBoard", f);
    const bool bShown = m_Terminal.Settings.bQuoteStrip;
    MirrorSettings();
    if (ToolButton21)
        ToolButton21->SetDown(bShown);
    // A missing key gives 2 columns, and a stored value outside 1 to 3 is pulled into that range.
    DrawGrid1->SetColCount(std::max(1, std::min(3, int(GetPrivateProfileInt("Parameter", "QuoteCol", 2, f)))));
    DrawGrid1->SetColor(TColor(ColorScheme[CLR_GRID_ODD_ROW]));
    DrawGrid1->SetVisible(bShown);
    Splitter1->SetColor(TColor(m_crSkinBackground));
    Splitter1->SetVisible(bShown);
    char szBlock[512] = {};
    GetPrivateProfileString("Parameter", "QuoteBlock", "", szBlock, sizeof szBlock, f);
    // The block is stored by name and looked up again here; if it isn't found, the strip has no
    // block and the id is -1.
    m_pQuoteBlock = FindBlockByName(szBlock);
    m_nQuoteBlockId = m_pQuoteBlock ? m_pQuoteBlock->m_uId : -1;
    // The cell size must be measured before the fit, because ResizeQuoteStrip multiplies and
    // divides by it.
    LayoutQuoteStrip();
    ResizeQuoteStrip(1);
}

bool TMFrame::SaveQuoteStripSettings()
{
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    const char* f = sSettings.c_str();
    bool bOk = m_Terminal.Settings.Write("QuoteBoard", f);
    // The write stands before "&& bOk" so that it is carried out even when an earlier one failed;
    // the result is true only if all three succeed.
    bOk = WritePrivateProfileString("Parameter", "QuoteCol", std::to_string(DrawGrid1->ColCount()).c_str(), f) && bOk;
    const std::string sName = m_pQuoteBlock ? Bounded(m_pQuoteBlock->m_szName, sizeof m_pQuoteBlock->m_szName) : "";
    return WritePrivateProfileString("Parameter", "QuoteBlock", sName.c_str(), f) && bOk;
}

// Derives one cell size for all cards from sample texts in the theme's fonts. The height adds up
// the four lines of a card, with the taller of the two price fonts counting for its line: heights
// of 20, 12, 12 and 12 give 56 times 1.4, so 78. The width is at least the row height and leaves
// room for low and high side by side plus 12 pixels.
void TMFrame::LayoutQuoteStrip()
{
    HDC hdc = GetDC(DrawGrid1->Handle());
    const SIZE a = ExtentIn(hdc, FONT_CARD_NAME, GBK("欧元美元"));
    const SIZE b = ExtentIn(hdc, FONT_CARD_TIME, "00:00:00");
    const SIZE c = ExtentIn(hdc, FONT_PRICE_HEAD, "00.00");
    const SIZE d = ExtentIn(hdc, FONT_PRICE_TAIL, "00");
    const SIZE e = ExtentIn(hdc, FONT_CARD_BOUNDS, "L:00.0000");
    ReleaseDC(DrawGrid1->Handle(), hdc);
    const int iRow = int(float(std::max(c.cy, d.cy) + a.cy + b.cy + e.cy) * LINE_FACTOR + 0.5f);
    DrawGrid1->SetDefaultRowHeight(iRow);
    DrawGrid1->SetDefaultColWidth(std::max({iRow, int(a.cx), int(c.cx + d.cx), int(b.cx), int(2 * e.cx + 12)}));
}

// With iFit nonzero the column count stands and the width follows it. With zero, after a splitter
// drag, the width stands and the columns follow: 250 pixels at 100 per column give 2. A strip
// narrower than one column is widened back to one.
void TMFrame::ResizeQuoteStrip(int iFit)
{
    const int iColWidth = std::max(1, DrawGrid1->DefaultColWidth());
    if (iFit) {
        DrawGrid1->SetWidth(iColWidth * DrawGrid1->ColCount());
    } else {
        const int n = DrawGrid1->Width() / iColWidth;
        DrawGrid1->SetColCount(std::clamp(n, 1, 3));
        if (n < 1)
            DrawGrid1->SetWidth(iColWidth);
    }
    int nRows = 1;
    if (m_pQuoteBlock) {
        const int nCols = DrawGrid1->ColCount();
        // Division rounded up: 7 members in 3 columns need 3 rows.
        const int nNeeded = (m_pQuoteBlock->m_uCount + nCols - 1) / nCols;
        // Only rows that fit in full are kept. The strip has no scroll bars, so members beyond
        // them get no card.
        nRows = std::min(nNeeded, DrawGrid1->Height() / std::max(1, DrawGrid1->DefaultRowHeight()));
    }
    // The grid keeps one row for the empty-strip message.
    DrawGrid1->SetRowCount(std::max(1, nRows));
}

// Number of cards on show: the smaller of grid cells and block members. A grid of 3 by 2 with 5
// members gives 5.
int TMFrame::QuoteStripCards() const
{
    if (!m_pQuoteBlock)
        return 0;
    return std::min(DrawGrid1->ColCount() * DrawGrid1->RowCount(), int(m_pQuoteBlock->m_uCount));
}

// Paints one cell from top to bottom; each band fills its own background and moves y to its lower
// edge for the next. Everything goes to the handle the canvas holds at that moment, which is how
// UpdateQuoteStripRow can direct the output.
void TMFrame::DrawGrid1DrawCell(TObject*, int ACol, int ARow, const RECT& Rect, TGridDrawState)
{
    HDC hdc = DrawGrid1->Canvas()->Handle();
    SetBkMode(hdc, TRANSPARENT);
    // Cards run row by row: with 3 columns, row 2 and column 1 is card 7, counting from 0.
    const int iCard = ARow * DrawGrid1->ColCount() + ACol;
    if (!m_pQuoteBlock || m_pQuoteBlock->m_uCount == 0) {
        // The message belongs to the first cell; the others stay empty.
        if (iCard != 0)
            return;
        HFONT hFont = CreateFont(12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, GBK("宋体"));
        HGDIOBJ hOld = SelectObject(hdc, hFont);
        SetTextColor(hdc, ColorScheme[CLR_NAME_TEXT]);
        const std::string s = GBK(m_pQuoteBlock ? "请向报价排板块中添加品种。" : "点击鼠标右键，在弹出的菜单中指定窗口内容。");
        RECT rc {Rect.left + 4, Rect.top + 4, Rect.right - 4, Rect.bottom - 4};
        DrawText(hdc, s.c_str(), int(s.size()), &rc, DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(hdc, hOld);
        DeleteObject(hFont);
        return;
    }
    // The last row may have more cells than members left.
    if (iCard >= m_pQuoteBlock->m_uCount)
        return;
    const BlockItem& member = m_pQuoteBlock->m_pItems[iCard];
    const STKPTR s = STKPTR(member.m_uMarket, 0, member.m_uRow);
    const NameTableRow* pRow = GetNameRow(s);
    if (!pRow)
        return;
    const RealDataRecord& real = g_apMarkets[s.m_byMarket]->m_pRealData[s.m_wRow];
    // Prices are stored scaled: 12345 with a divisor of 10000 is 1.2345. A zero divisor counts as
    // 1, which avoids dividing by zero.
    const double fDivisor = pRow->m_uPriceDivisor ? double(pRow->m_uPriceDivisor) : 1.0;
    int y = Rect.top;

    {
        CThemeFont font(hdc, FONT_CARD_NAME);
        const std::string sName = Bounded(pRow->m_szName, sizeof pRow->m_szName);
        const RECT rc {Rect.left, y, Rect.right, y + LineHeight(Extent(hdc, sName).cy)};
        Fill(hdc, rc, CLR_CARD_FILL);
        TextIn(hdc, rc, sName, CLR_NAME_TEXT);
        y = rc.bottom;
    }
    {
        CThemeFont font(hdc, FONT_CARD_TIME);
        // The time is packed as hour from bit 12, minute in bits 6 to 11 and second in the low 6
        // bits: 38799 is 9, 30 and 15. Only the hour goes through the time zone conversion, which
        // changes it in place.
        int iHour = int((real.m_uChangeTime >> 12) & 0x1F);
        g_TimeZoneTable.ConvertHour(s.m_byMarket, s.m_byClass, &iHour);
        char szTime[32];
        std::snprintf(szTime, sizeof szTime, "%02d:%02d:%02d", iHour, int((real.m_uChangeTime >> 6) & 0x3F),
                      int(real.m_uChangeTime & 0x3F));
        const RECT rc {Rect.left, y, Rect.right, y + LineHeight(Extent(hdc, szTime).cy)};
        Fill(hdc, rc, CLR_CARD_TIME_FILL);
        TextIn(hdc, rc, szTime, CLR_TIME_TEXT);
        y = rc.bottom;
    }
    {
        std::string sHead, sTail;
        SplitQuoteStripPrice(real.m_uLast / fDivisor, pRow->m_byDecimals, &sHead, &sTail);
        const SIZE head = sHead.empty() ? SIZE {0, 0} : ExtentIn(hdc, FONT_PRICE_HEAD, sHead);
        const SIZE tail = ExtentIn(hdc, FONT_PRICE_TAIL, sTail);
        const int h = LineHeight(std::max(head.cy, tail.cy));
        const RECT rc {Rect.left, y, Rect.right, y + h};
        Fill(hdc, rc, CLR_CARD_FILL);
        // The x where head and tail meet when both are centred as one text. In a cell 100 wide
        // with a head of 40 and a tail of 20 it lies at 60, so the head starts at 20 and the tail
        // ends at 80.
        const int xSplit = Rect.left + (Rect.right - Rect.left - head.cx - tail.cx) / 2 + head.cx;
        // The tail is centred in the band and the head shares its bottom edge, so digits of
        // different sizes stand on about the same line.
        const int yBottom = rc.bottom - (h - tail.cy) / 2;
        if (!sHead.empty()) {
            CThemeFont font(hdc, FONT_PRICE_HEAD);
            SetTextColor(hdc, ColorScheme[CLR_PRICE_HEAD]);
            TextOut(hdc, xSplit - head.cx, yBottom - head.cy, sHead.c_str(), int(sHead.size()));
        }
        CThemeFont font(hdc, FONT_PRICE_TAIL);
        // Only the tail takes its colour from the last price against the previous close; the head
        // keeps a fixed one.
        SetTextColor(hdc, ColorScheme[UpDownColorIndex(real.m_uLast, real.m_uPrevClose)]);
        TextOut(hdc, xSplit, yBottom - tail.cy, sTail.c_str(), int(sTail.size()));
        y = rc.bottom;
    }
    {
        CThemeFont font(hdc, FONT_CARD_BOUNDS);
        const std::string sLow = QuoteStripBound("L:", real.m_uLow / fDivisor, pRow->m_byDecimals);
        const std::string sHigh = QuoteStripBound("H:", real.m_uHigh / fDivisor, pRow->m_byDecimals);
        const RECT rc {Rect.left, y, Rect.right, y + LineHeight(Extent(hdc, sLow).cy)};
        Fill(hdc, rc, CLR_CARD_TIME_FILL);
        const int xMiddle = Rect.left + (Rect.right - Rect.left) / 2;
        TextIn(hdc, RECT {rc.left, rc.top, xMiddle, rc.bottom}, sLow, CLR_TIME_TEXT);
        TextIn(hdc, RECT {xMiddle, rc.top, rc.right, rc.bottom}, sHigh, CLR_TIME_TEXT);
    }
    // Neighbouring cards share one frame line.
    RECT rcFrame {Rect.left - (ACol ? 1 : 0), Rect.top - (ARow ? 1 : 0), Rect.right, Rect.bottom};
    // The frame is drawn last because the band fills would cover it.
    HBRUSH hFrame = CreateSolidBrush(ColorScheme[CLR_CARD_FRAME]);
    FrameRect(hdc, &rcFrame, hFrame);
    DeleteObject(hFrame);
}

// Repaints a stock's card at once, without invalidating the grid. Stocks that have no card on show
// fall through the loop and cost no drawing.
void TMFrame::UpdateQuoteStripRow(STKPTR stock)
{
    if (!m_pQuoteBlock)
        return;
    const int nCols = DrawGrid1->ColCount();
    const int nCards = QuoteStripCards();
    for (int i = 0; i < nCards; i++) {
        const BlockItem& member = m_pQuoteBlock->m_pItems[i];
        if (member.m_uMarket != stock.m_byMarket || member.m_uRow != stock.m_wRow)
            continue;
        const int c = i % nCols, r = i / nCols;
        const int w = DrawGrid1->DefaultColWidth(), h = DrawGrid1->DefaultRowHeight();
        // The same rectangle the grid would pass: no fixed cells, no scrolling and no gaps.
        const RECT rc {c * w, r * h, c * w + w, r * h + h};
        HDC hdc = GetDC(DrawGrid1->Handle());
        // DrawGrid1DrawCell paints through the canvas, so the DC is lent to it for this call. It
        // is taken back before ReleaseDC, or the canvas would keep a handle that is no longer
        // valid.
        DrawGrid1->Canvas()->SetHandle(hdc);
        DrawGrid1DrawCell(DrawGrid1, c, r, rc, 0);
        DrawGrid1->Canvas()->SetHandle(nullptr);
        ReleaseDC(DrawGrid1->Handle(), hdc);
        return;
    }
}

void TMFrame::DrawGrid1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbRight)
        return;
    const POINT pt = DrawGrid1->ClientToScreen(POINT {X, Y});
    PopupMenu3->Popup(pt.x, pt.y);
}

// Hands the keyboard focus back to the active pane, so that a click on the strip doesn't keep it.
void TMFrame::DrawGrid1Click(TObject*)
{
    if (m_pPage && m_pPage->ActivePane())
        m_pPage->ActivePane()->SetFocus();
}

// Opens a view on the chosen card's stock, with the block as the list to step through.
void TMFrame::DrawGrid1DblClick(TObject*)
{
    if (!m_pQuoteBlock)
        return;
    const int iCard = DrawGrid1->Row() * DrawGrid1->ColCount() + DrawGrid1->Col();
    if (iCard < 0 || iCard >= m_pQuoteBlock->m_uCount)
        return;
    std::vector<STKPTR> members;
    members.reserve(m_pQuoteBlock->m_uCount);
    // The whole block goes into the list, including members without a card, so the card number is
    // also the position in the list.
    for (int i = 0; i < m_pQuoteBlock->m_uCount; i++)
        members.push_back(STKPTR(m_pQuoteBlock->m_pItems[i].m_uMarket, 0, m_pQuoteBlock->m_pItems[i].m_uRow));
    const uint32_t uList = NewStockList(members);
    if (uList) {
        // The record goes with the notice; the hub frees it and takes the list reference.
        auto* pAttr = new VIEW_ATTR_12(ZeroRecord {});
        // Defaults come first; the stock, block and list fields are set on top of them.
        InitDefaultViewAttr(m_Terminal.Settings.bTrendFirst ? VIEW_REND : VIEW_TECH, pAttr);
        pAttr->m_Stock.Set(members[size_t(iCard)]);
        pAttr->m_uBlockId = m_pQuoteBlock->m_uId;
        pAttr->m_List.m_nListPos = iCard;
        pAttr->m_List.m_uListHandle = uList;
        // SendMessage returns after the notice is handled, and the record may be gone by then, so
        // pAttr must not be used below.
        SendMessage(Handle(), UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(pAttr));
    }
    DrawGrid1Click(nullptr);
}

// The dragged width decides the columns, so the new cards are known before the subscription is
// renewed and the grid repainted.
void TMFrame::Splitter1Moved(TObject*)
{
    ResizeQuoteStrip(0);
    UpdateSubscription(1);
    DrawGrid1->Invalidate();
}

void TMFrame::PopupMenu3Popup(TObject*)
{
    const int n = DrawGrid1->ColCount();
    (n == 2 ? N210 : n == 3 ? N310 : N110)->SetChecked(true);
}

void TMFrame::N34Click(TObject*)
{
    TEdtBlk dialog(this, BLOCK_USER, BLOCK_USER, 2);
    dialog.SetCaption(GBK("选择报价排板块"));
    int iResult;
    {
        // The flag is held just while the dialog runs; the scope ends it before the result is
        // acted on.
        CModalFlag guard(1);
        iResult = dialog.ShowModal();
    }
    if (iResult != mrOk || !dialog.m_bConfirmed)
        return;
    BlockRecord* pBlock = FindBlockById(dialog.m_uChosen);
    // Choosing the current block again changes nothing, which spares a new subscription.
    if (!pBlock || pBlock == m_pQuoteBlock)
        return;
    m_pQuoteBlock = pBlock;
    m_nQuoteBlockId = pBlock->m_uId;
    QuoteStripBlockChanged();
}

void TMFrame::QuoteStripBlockChanged()
{
    ResizeQuoteStrip(1);
    UpdateSubscription(1);
    DrawGrid1->Invalidate();
}

void TMFrame::N110Click(TObject* Sender)
{
    auto* pItem = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
    if (!pItem || pItem->Tag < 1 || pItem->Tag > 3)
        return;
    // The strip must leave more than 30 pixels of the frame's width. At 120 pixels a column, 3
    // columns need a frame wider than 390; otherwise the click is ignored.
    if (pItem->Tag * DrawGrid1->DefaultColWidth() >= Width() - 30)
        return;
    DrawGrid1->SetColCount(pItem->Tag);
    QuoteStripBlockChanged();
}

// Hides the strip but keeps its block and column count, so Q1Click or the tool button can bring it
// back unchanged.
void TMFrame::N41Click(TObject*)
{
    m_Terminal.Settings.bQuoteStrip = false;
    MirrorSettings();
    if (ToolButton21)
        ToolButton21->SetDown(false);
    DrawGrid1->SetVisible(false);
    Splitter1->SetVisible(false);
    UpdateSubscription(1);
}

void TMFrame::Q1Click(TObject*)
{
    // Here the setting is what gets toggled, and the button is made to match. ToolButton21Click
    // works the other way round and takes the button's state as the new setting.
    const bool bShown = !m_Terminal.Settings.bQuoteStrip;
    m_Terminal.Settings.bQuoteStrip = bShown;
    MirrorSettings();
    if (ToolButton21)
        ToolButton21->SetDown(bShown);
    DrawGrid1->SetVisible(bShown);
    Splitter1->SetVisible(bShown);
    ResizeQuoteStrip(1);
    UpdateSubscription(1);
}

void TMFrame::ToolButton21Click(TObject*)
{
    const bool bDown = ToolButton21 && ToolButton21->Down();
    m_Terminal.Settings.bQuoteStrip = bDown;
    MirrorSettings();
    DrawGrid1->SetVisible(bDown);
    Splitter1->SetVisible(bDown);
    // Rows are worked out again from the grid's present height before the subscription is renewed.
    ResizeQuoteStrip(1);
    UpdateSubscription(1);
}
