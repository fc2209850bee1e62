/*
 * Supplies the views with fonts, quote column values, row sorts, block stepping, cell text and the
 * adding of an instrument to a user block. The parts are largely independent and meet in shared
 * tables: market data, the block table, FontScheme and ColorScheme. A board would typically read
 * its column values with GetQuoteFieldValue as keys and hand rows and keys together to a key sort,
 * which moves both arrays in step. The drawing functions measure with the font already selected
 * into the device context, so the caller selects it first.
 */
#include "client/shell/ViewServices.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

HFONT g_apViewFonts[3] = {};

// Old handles are deleted before new ones are made, so a handle copied from g_apViewFonts earlier
// is dead after this call and has to be fetched again.
void BuildViewFonts()
{
    for (HFONT& hFont : g_apViewFonts) {
        if (hFont)
            DeleteObject(hFont);
        hFont = nullptr;
    }
    for (int i = 0; i < 3; i++)
        g_apViewFonts[i] = CreateSchemeFont(2 + i);
}

// The caller owns the returned font and frees it with DeleteObject, as BuildViewFonts does.
HFONT CreateSchemeFont(int iEntry, int iWeight, int iSizeStep)
{
    const FontSpec& f = FontScheme[std::clamp(iEntry, 0, FONT_COUNT - 1)];
    // One byte longer than the table's field and zero-filled, so a face name that fills the whole
    // field is still terminated.
    char szFace[sizeof f.m_szFace + 1] = {};
    std::memcpy(szFace, f.m_szFace, sizeof f.m_szFace);
    if (iWeight == 0)
        iWeight = f.m_bBold == 1 ? FW_BOLD : FW_NORMAL;
    // CreateFont reads a positive height as cell height and a negative one as character height, so
    // a positive iSizeStep makes a font with a negative size smaller.
    return CreateFont(f.m_nSize + iSizeStep, 0, 0, 0, iWeight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, szFace);
}

// Reads straight from the market's tables, indexed by row. Where it returns false, *pValue is
// usually left as it was, so callers have to test the result before using the value.
bool GetQuoteFieldValue(DWORD uStock, int iId, double* pValue)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&uStock);
    const int iMarket = p[0];
    // Byte 0 is the market and bytes 2 and 3 the row, low byte first: 01 05 2C 01 is market 1, row
    // 300. Byte 1 is not used here; the class comes from the name table.
    const WORD wRow = WORD(p[2] | p[3] << 8);
    TMarketData* pMarket = iMarket < MAX_MARKETS ? g_apMarkets[iMarket] : nullptr;
    if (!pMarket || !pMarket->m_pRealData || wRow >= pMarket->m_uStockCount)
        return false;
    const RealDataRecord& r = pMarket->m_pRealData[wRow];
    const NameTableRow& name = pMarket->m_pNameTable[wRow];
    const double d = double(PriceDivisorOf(name));
    // An empty row replaces a missing snapshot table, so the cases below need no null test. Column
    // 15 then has no value, and column 30 gives 0 for the kinds that have it.
    static const SnapshotRow s_noSnapshot {};
    const SnapshotRow& s = pMarket->m_pSnapshots ? pMarket->m_pSnapshots[wRow] : s_noSnapshot;
    const MarketClassInfo* pClass = pMarket->GetClassInfo(name.m_byClass);
    // A row whose class is unknown is treated as having an order book.
    static const MarketClassInfo s_noClass {};
    const MarketClassInfo& c = pClass ? *pClass : s_noClass;
    const bool bNoBook = c.m_bNoOrderBook != 0;
    const int iKind = pMarket->m_sInfo.m_byKind;

    // Without a last price there is no change to show; computing it would give minus 100 percent.
    if (r.m_uLast == 0 && (iId == 10 || iId == 11))
        return false;
    // These three columns divide by the previous close, so a zero is caught here before the
    // switch.
    if ((iId == 11 || iId == 12 || iId == 14) && r.m_uPrevClose == 0) {
        *pValue = 0.0;
        return false;
    }
    // Prices are stored as integers scaled by the divisor: 1234 with divisor 100 is 12.34.
    auto price = [&](DWORD u) { return double(u) / d; };
    switch (iId) {
    case 2: *pValue = price(r.m_uPrevClose); return true;
    case 3: *pValue = price(r.m_uOpen); return true;
    case 4: *pValue = price(r.m_uHigh); return true;
    case 5: *pValue = price(r.m_uLow); return true;
    // Before the first trade the previous close is shown as the price.
    case 6: *pValue = price(r.m_uLast ? r.m_uLast : r.m_uPrevClose); return true;
    case 7: *pValue = r.m_fVolume; return true;
    case 8: *pValue = r.m_fAmount; return true;
    case 10: *pValue = (double(r.m_uLast) - double(r.m_uPrevClose)) / d; return true;
    // The divisor cancels out of a ratio, so raw prices are used: last 1050 against 1000 gives 5
    // percent.
    case 11: *pValue = (double(r.m_uLast) - double(r.m_uPrevClose)) * 100 / double(r.m_uPrevClose); return true;
    case 12: *pValue = (double(r.m_uHigh) - double(r.m_uLow)) * 100 / double(r.m_uPrevClose); return true;
    case 13: {
        if (iKind == 2)
            return false;
        *pValue = pMarket->VolumeRatio(name.m_byClass, r.m_fVolume, s.m_fVolumeBase);
        return true;
    }
    // Percent change less that of row 0 in the same market: 3 percent against 1 percent gives 2.
    // When row 0 has no previous close the result is 0.
    case 14: {
        const RealDataRecord& r0 = pMarket->m_pRealData[0];
        double own = (double(r.m_uLast) - double(r.m_uPrevClose)) * 100 / double(r.m_uPrevClose);
        double first = r0.m_uPrevClose ? (double(r0.m_uLast) - double(r0.m_uPrevClose)) * 100 / double(r0.m_uPrevClose)
                                       : 0.0;
        *pValue = r0.m_uPrevClose ? own - first : 0.0;
        return true;
    }
    case 15:
        if (s.m_uBalance == 0)
            return false;
        *pValue = price(s.m_uBalance);
        return true;
    // Columns 16 and 17 have a value only when m_bySide is 0, columns 18 and 19 only when it is
    // not, so a row fills one pair or the other.
    case 16:
        if (s.m_bySide != 0)
            return false;
        *pValue = price(s.m_uLongProfit);
        return true;
    case 17:
        if (s.m_bySide != 0)
            return false;
        *pValue = price(s.m_uLongStop);
        return true;
    case 18:
        if (s.m_bySide == 0)
            return false;
        *pValue = price(s.m_uShortCover);
        return true;
    case 19:
        if (s.m_bySide == 0)
            return false;
        *pValue = price(s.m_uShortStop);
        return true;
    // Bid volume less ask volume over five levels, as a percentage of their sum: 300 bid and 100
    // ask give 50. The sum must be above zero, which also keeps the division valid.
    case 20: {
        if (bNoBook)
            return false;
        double b = 0, a = 0;
        for (int i = 0; i < 5; i++) {
            b += r.m_aBid[i].m_fVolume;
            a += r.m_aAsk[i].m_fVolume;
        }
        if (!(b + a > 0))
            return false;
        *pValue = (b - a) * 100 / (b + a);
        return true;
    }
    case 21:
        if (!QuickChangeFilled(r))
            return false;
        *pValue = r.m_fQuickChange;
        return true;
    case 24: *pValue = r.m_fLastVolume; return true;
    case 25:
    case 26: {
        DWORD u = iId == 25 ? r.m_aBid[0].m_uPrice : r.m_aAsk[0].m_uPrice;
        // The class flag hides these prices only in markets 0 and 1, while the volumes in columns
        // 28 and 29 are hidden by it in every market.
        if (u == 0 || (iMarket <= 1 && bNoBook))
            return false;
        *pValue = price(u);
        return true;
    }
    case 27:
        if (r.m_uSettle == 0)
            return false;
        *pValue = price(r.m_uSettle);
        return true;
    case 28:
    case 29:
        if (bNoBook)
            return false;
        *pValue = iId == 28 ? r.m_aBid[0].m_fVolume : r.m_aAsk[0].m_fVolume;
        return true;
    // Only market kinds 2 and 7 have this column; there a snapshot that is not filled yields 0
    // rather than no value.
    case 30:
        if (iKind != 2 && iKind != 7)
            return false;
        *pValue = s.m_bFilled ? double(r.m_fAmount) - double(s.m_fVolumeBase) : 0.0;
        return true;
    // The other four bytes of *pValue keep what they held, so the caller must copy the time back
    // out and not read the result as a double.
    case 31: std::memcpy(pValue, &r.m_uChangeTime, 4); return true;
    // Ids 34 to 38 map to entries 0 to 4 of the recent prices; a zero entry has no value.
    case 34: case 35: case 36: case 37: case 38: {
        if (!pMarket->m_pRecentPrices)
            return false;
        DWORD u = pMarket->m_pRecentPrices[wRow].m_auPrice[iId - 34];
        if (u == 0)
            return false;
        *pValue = price(u);
        return true;
    }
    default: return false;
    }
}

namespace {

// Cocktail sort: passes alternate forward and backward; each pass's last swap bounds the
// next one. outOfOrder(i) tells whether rows i and i + 1 are to be swapped (1) or not (0);
// -1 ends the sort at once.
template <class OutOfOrder, class Swap>
void CocktailSort(int n, OutOfOrder outOfOrder, Swap swapAt)
{
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        // A pass without a swap leaves last at lo, which makes hi equal lo and ends the sort.
        int last = lo;
        for (int i = lo; i < hi; i++) {
            int r = outOfOrder(i);
            if (r < 0)
                return;
            if (r) {
                swapAt(i);
                last = i;
            }
        }
        // Pairs beyond the last swap were found in order. Since i stays below hi, the range
        // shrinks by at least one each pass, so the sort ends even when NaN keys make the
        // comparisons inconsistent. Ascending 3, 1, 2 becomes 1, 2, 3 in the first pass, with hi
        // then 1.
        hi = last;
        if (lo >= hi)
            break;
        last = hi;
        for (int i = hi - 1; i >= lo; i--) {
            int r = outOfOrder(i);
            if (r < 0)
                return;
            if (r) {
                swapAt(i);
                last = i + 1;
            }
        }
        lo = last;
    }
}

} // namespace

// Both local sorts order as the old passes of neighbour swaps did, equal rows keeping their
// order, so a stable sort gives the same rows in the same places.
void SortRowsByOrder(BOARD_ROW* pRows, int n, bool bAscending)
{
    if (n <= 1)
        return;
    // The comparison is strict in both directions, so rows with the same order value count as
    // equal and stay as they were.
    std::stable_sort(pRows, pRows + n, [bAscending](const BOARD_ROW& a, const BOARD_ROW& b) {
        return bAscending ? a.m_wOrder < b.m_wOrder : a.m_wOrder > b.m_wOrder;
    });
}

// Orders by market, then class, then code; the instrument's display name plays no part.
void SortRowsByName(BOARD_ROW* pRows, int n, bool bAscending)
{
    if (n <= 1)
        return;
    // Pairs each row with its name row, so the lookup is done once per row and not in every
    // comparison.
    struct KEYED {
        const NameTableRow* pName; // null: no name row, last either way
        BOARD_ROW row;
    };
    std::vector<KEYED> keyed(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        keyed[size_t(i)] = KEYED {GetNameRow(STKPTR(pRows[i].m_byMarket, 0, pRows[i].m_wRow)), pRows[i]};
    auto compare = [](const NameTableRow* a, const NameTableRow* b) {
        if (a->m_byMarket != b->m_byMarket)
            return a->m_byMarket < b->m_byMarket ? -1 : 1;
        if (a->m_byClass != b->m_byClass)
            return a->m_byClass < b->m_byClass ? -1 : 1;
        // The comparison is bounded by the field size, as a code may fill it without a terminator.
        return std::strncmp(a->m_szCode, b->m_szCode, sizeof a->m_szCode);
    };
    std::stable_sort(keyed.begin(), keyed.end(), [&](const KEYED& a, const KEYED& b) {
        // This test comes before the direction is looked at, which keeps rows without a name last
        // in both. Two such rows compare as equal.
        if (!a.pName || !b.pName)
            return a.pName && !b.pName;
        const int c = compare(a.pName, b.pName);
        return bAscending ? c < 0 : c > 0;
    });
    for (int i = 0; i < n; i++)
        pRows[i] = keyed[size_t(i)].row;
}

// Rows and keys are parallel arrays: pKeys[i] belongs to pRows[i] before and after the call.
void SortRowsByKey(BOARD_ROW* pRows, double* pKeys, int n, bool bDescending)
{
    // The cocktail sort swaps only neighbours strictly out of order, so without NaN keys its
    // order is the stable order of the keys: taken in n log n steps instead of up to n².
    if (n > 1 && std::none_of(pKeys, pKeys + n, [](double d) { return std::isnan(d); })) {
        // Indices are sorted instead of the rows, so one order can be applied to both arrays. Keys
        // 5, 9, 7 descending give the order 1, 2, 0.
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return bDescending ? pKeys[a] > pKeys[b] : pKeys[a] < pKeys[b]; });
        // Copies are needed because writing in place would overwrite entries that are still to be
        // read.
        const std::vector<BOARD_ROW> rows(pRows, pRows + n);
        const std::vector<double> keys(pKeys, pKeys + n);
        for (int i = 0; i < n; i++) {
            pRows[i] = rows[size_t(order[size_t(i)])];
            pKeys[i] = keys[size_t(order[size_t(i)])];
        }
        return;
    }
    // NaN breaks the consistent ordering std::stable_sort requires, so such keys take this path. A
    // pair with a NaN is left alone when descending and swapped when ascending. With n of 0 or 1
    // nothing happens.
    CocktailSort(
        n,
        [&](int i) { return bDescending ? int(pKeys[i + 1] > pKeys[i]) : int(!(pKeys[i + 1] >= pKeys[i])); },
        [&](int i) {
            std::swap(pRows[i], pRows[i + 1]);
            std::swap(pKeys[i], pKeys[i + 1]);
        });
}

// The gap passes only bring the keys roughly into order, each step making at most one swap, and
// SortRowsByKey finishes the job. Swaps over a distance can reorder equal keys: ascending 5a, 5b,
// 1, 9 ends as 1, 5b, 5a, 9.
void ShellSortRowsByKey(BOARD_ROW* pRows, double* pKeys, int n, bool bDescending)
{
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int start = 0; start < gap; start++)
            for (int i = start + gap; i < n; i += gap)
                if (bDescending ? pKeys[i] > pKeys[i - gap] : pKeys[i] < pKeys[i - gap]) {
                    std::swap(pKeys[i], pKeys[i - gap]);
                    std::swap(pRows[i], pRows[i - gap]);
                }
    SortRowsByKey(pRows, pKeys, n, bDescending);
}

// Each pass carries the best remaining key up from the end to position k, so only n passes over
// the list are needed. Descending 3, 8, 5, 9 with n = 1 becomes 9, 3, 8, 5.
void SortTopStocksByKey(STKPTR* pList, double* pKeys, int nCount, int n, bool bDescending)
{
    for (int k = 0; k < n && k < nCount; k++)
        for (int i = nCount - 1; i > k; i--)
            if (bDescending ? pKeys[i] > pKeys[i - 1] : !(pKeys[i] >= pKeys[i - 1])) {
                std::swap(pKeys[i], pKeys[i - 1]);
                std::swap(pList[i], pList[i - 1]);
            }
}

static STKPTR StepInBlock(WORD uBlockId, STKPTR stock, int iStep)
{
    const BlockRecord* pBlock = FindBlockById(uBlockId);
    if (!pBlock || !pBlock->m_pItems || pBlock->m_uCount == 0)
        return stock;
    const int n = pBlock->m_uCount;
    for (int i = 0; i < n; i++) {
        const BlockItem& it = pBlock->m_pItems[i];
        // Market, class and row must all match; if the block lists the instrument twice, the step
        // starts from the first place.
        if (it.m_uMarket == stock.m_byMarket && it.m_uClass == stock.m_byClass && it.m_uRow == stock.m_wRow) {
            // Adding n keeps the index from going negative: stepping back from 0 in a block of 5
            // gives 4.
            const BlockItem& next = pBlock->m_pItems[(i + iStep + n) % n];
            return STKPTR(next.m_uMarket, next.m_uClass, next.m_uRow);
        }
    }
    return stock;
}

STKPTR NextStockInBlock(WORD uBlockId, STKPTR stock)
{
    return StepInBlock(uBlockId, stock, 1);
}

STKPTR PrevStockInBlock(WORD uBlockId, STKPTR stock)
{
    return StepInBlock(uBlockId, stock, -1);
}

COLORREF UpDownColor(int32_t nValue, int32_t nReference)
{
    // A value of 0 gets the same colour as an unchanged one, so it is not painted as a fall.
    if (nValue == 0 || nValue == nReference)
        return ColorScheme[19];
    return nReference < nValue ? ColorScheme[20] : ColorScheme[18];
}

static int PlaceX(const RECT& rc, int iTextWidth, int iHorz)
{
    const int w = rc.right - rc.left;
    // In a cell 100 wide a text of 40 starts at offset 30 centred, 57 right and 3 left.
    return rc.left + (iHorz == 0 ? (w - iTextWidth) / 2 : iHorz == 2 ? w - iTextWidth - 3 : 3);
}

static int PlaceY(const RECT& rc, int iTextHeight, int iVert)
{
    const int h = rc.bottom - rc.top;
    return rc.top + (iVert == 0 ? (h - iTextHeight) / 2 : iVert == 2 ? h - iTextHeight - 3 : 3);
}

void DrawCellText(HDC hdc, const RECT& rc, const char* szText, int iHorz, int iVert)
{
    const int n = int(std::strlen(szText));
    SIZE sz {};
    GetTextExtentPoint32(hdc, szText, n, &sz);
    // The 6 pixels are the 3-pixel margin on both sides, so text that passes keeps its margin in
    // any placement.
    if (rc.right - rc.left >= sz.cx + 6 && rc.bottom - rc.top >= sz.cy + 6)
        TextOut(hdc, PlaceX(rc, sz.cx, iHorz), PlaceY(rc, sz.cy, iVert), szText, n);
    else
        TextOut(hdc, rc.left + 2, rc.top + 2, "***", 3);
}

// The three pieces are measured separately and placed as one text. The device context is left with
// text colour crB.
void DrawCellPair(HDC hdc, const RECT& rc, COLORREF crA, COLORREF crB, const char* szA, const char* szB, int iHorz,
                  int iVert)
{
    static const char s_szSep[] = " / ";
    const int na = int(std::strlen(szA)), nb = int(std::strlen(szB));
    SIZE a {}, b {}, sep {};
    GetTextExtentPoint32(hdc, szA, na, &a);
    GetTextExtentPoint32(hdc, szB, nb, &b);
    GetTextExtentPoint32(hdc, s_szSep, 3, &sep);
    const int w = a.cx + b.cx + sep.cx;
    // Height is judged by the first text alone, as all pieces share one font. The asterisks appear
    // in the caller's colour, since none has been set yet.
    if (rc.right - rc.left < w + 6 || rc.bottom - rc.top < a.cy + 6) {
        TextOut(hdc, rc.left + 2, rc.top + 2, "***", 3);
        return;
    }
    int x = PlaceX(rc, w, iHorz);
    const int y = PlaceY(rc, a.cy, iVert);
    SetTextColor(hdc, crA);
    TextOut(hdc, x, y, szA, na);
    x += a.cx;
    SetTextColor(hdc, ColorScheme[46]);
    TextOut(hdc, x, y, s_szSep, 3);
    x += sep.cx;
    SetTextColor(hdc, crB);
    TextOut(hdc, x, y, szB, nb);
}

void AddStockToUserBlock(TWinControl* pOwner, TTerminal& terminal, STKPTR stock)
{
    auto* pDlg = MakeEdtBlk(pOwner, terminal, BLOCK_USER, BLOCK_USER, 0);
    pDlg->SetCaption(GBK("选择板块"));
    pDlg->Button3->SetVisible(false);
    pDlg->Button4->SetVisible(false);
    {
        // The flag object lives exactly as long as the modal call, hence the extra braces.
        CModalFlag modal(1);
        pDlg->ShowModal();
    }
    if (!pDlg->m_bConfirmed || pDlg->m_uChosen >= MAX_BLOCKS) {
        delete pDlg;
        return;
    }
    // The block has to be looked up before the dialog is deleted, because the chosen index is
    // stored in it.
    BlockRecord& block = g_Blocks[pDlg->m_uChosen];
    delete pDlg;
    // A block without an item array ends here, with neither a save nor a broadcast.
    if (!block.m_pItems)
        return;
    bool bHeld = false;
    // Market and row decide whether the instrument is already held; unlike in StepInBlock, the
    // class is not compared.
    for (int i = 0; i < block.m_uCount && !bHeld; i++)
        bHeld = block.m_pItems[i].m_uMarket == stock.m_byMarket && block.m_pItems[i].m_uRow == stock.m_wRow;
    if (!bHeld && block.m_uCount < MAX_BLOCK_ITEMS) {
        BlockItem& it = block.m_pItems[block.m_uCount];
        // The fourth value is the item's own index, so it has to be taken before the count goes
        // up.
        it = {stock.m_byMarket, stock.m_byClass, stock.m_wRow, block.m_uCount, 0, 0};
        block.m_uCount++;
        SaveUserBlocksOrTell(pOwner ? pOwner->Handle() : nullptr);
    }
    if (MFrame)
        MFrame->BroadcastToViews(VN_BLOCK, stock, block.m_uId, nullptr);
}
