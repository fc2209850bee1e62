// What a board cell shows: texts, colours and the flashing look.
#include "client/boards/Report.h"

#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Zero means the column has no flash of its own, and FlashBoardCell leaves such a cell as it is.
// Columns 32 and 33 also give zero here: each shows two values with two separate bits, so
// FlashBoardCell handles them before it asks this function.
DWORD FlashBitOfColumn(int iId)
{
    switch (iId) {
    case 6: return BCF_LAST;
    case 24: return BCF_LAST_VOLUME;
    case 25: return BCF_BID;
    case 26: return BCF_ASK;
    case 28: return BCF_BID_VOLUME;
    case 29: return BCF_ASK_VOLUME;
    case 7: return BCF_VOLUME;
    default: return 0;
    }
}

bool FlashStillOn(WORD uTick, WORD uStamp)
{
    // Ticks count round a ring of BOARD_TICK_WRAP, so a stamp taken just before the wrap is larger
    // than the present tick. With a wrap of W, tick 1 and stamp W - 1 give 2 - W; adding W turns
    // that into an age of 2 ticks.
    int d = int(uTick) - int(uStamp);
    if (d < 0)
        d += BOARD_TICK_WRAP;
    return d < BOARD_FLASH_TICKS;
}

std::string FormatPrice(double dValue, int iDecimals)
{
    // The decimals come from name table data, so they are held to 0..6 before they reach the
    // format. snprintf cuts a text that would not fit in the buffer instead of writing past it.
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.*f", std::clamp(iDecimals, 0, 6), dValue);
    return sz;
}

std::string FormatAmount(double dValue)
{
    // The steps are tested from the largest down, and on the unrounded value. 123456789 reaches
    // the 1e8 step and gives 1.23 with its unit; 99999999 stays in the 1e4 step, where 9999.9999
    // rounds to 10000.00.
    char sz[64];
    if (dValue >= 1e12) {
        std::snprintf(sz, sizeof sz, "%.2f", dValue * 1e-12);
        return std::string(sz) + GBK("万亿");
    }
    if (dValue >= 1e8) {
        std::snprintf(sz, sizeof sz, "%.2f", dValue * 1e-8);
        return std::string(sz) + GBK("亿");
    }
    if (dValue >= 1e4) {
        std::snprintf(sz, sizeof sz, "%.2f", dValue * 1e-4);
        return std::string(sz) + GBK("万");
    }
    std::snprintf(sz, sizeof sz, "%.2f", dValue);
    return sz;
}

namespace {

std::string Printf(const char* szFormat, double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, szFormat, d);
    return sz;
}

int UpDown(int64_t nValue, int64_t nReference)
{
    // A zero value counts as no data and takes the neutral colour instead of looking like a fall
    // to nothing.
    if (nValue == 0 || nValue == nReference)
        return CLR_EQUAL;
    return nReference < nValue ? CLR_ABOVE : CLR_BELOW;
}

// A double to a 32-bit integer as a C cast truncates it, kept in range.
int64_t Trunc32(double d)
{
    // Casting a NaN or an infinity to an integer is undefined in C++. The zero returned instead
    // makes UpDown choose the neutral colour.
    if (!std::isfinite(d))
        return 0;
    return int64_t(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
}

} // namespace

void FormatBoardCell(STKPTR stock, int iId, int iGridRow, BOARDCELL* pCell)
{
    *pCell = BOARDCELL();
    // The dashes stay wherever a case below finds no value, so the cases need to write a text only
    // on success.
    pCell->sText = "---";
    const NameTableRow* pName = GetNameRow(stock);
    // The row number depends on the grid alone, so it is given before the name row is looked up
    // and shows even for an instrument that has none.
    if (iId == 0) {
        pCell->sText = std::to_string(iGridRow);
        pCell->iColor = CLR_TIME_TEXT;
        return;
    }
    // From here on the market pointer and the record are read by the instrument's own indexes
    // without further checks, so an instrument without a name row has to stop here.
    if (!pName)
        return;
    const TMarketData* pMarket = g_apMarkets[stock.m_byMarket];
    const RealDataRecord& r = pMarket->m_pRealData[stock.m_wRow];
    const int iDec = pName->m_byDecimals;
    // A unit of zero would divide by zero in the volume columns; it is taken as 1, which shows the
    // raw count.
    const double dUnit = pName->m_uVolumeUnit ? double(pName->m_uVolumeUnit) : 1.0;
    const DWORD uStock = PackStkPtr(stock);
    const int iKind = pMarket->m_sInfo.m_byKind;
    double v = 0;
    const bool bHas = GetQuoteFieldValue(uStock, iId, &v);
    switch (iId) {
    case 1:
        // The name may fill its whole array with no closing zero, hence the bounded length.
        pCell->sText.assign(pName->m_szName, strnlen(pName->m_szName, sizeof pName->m_szName));
        pCell->iColor = CLR_NAME_CODE;
        return;
    case 9:
        pCell->sText.assign(pName->m_szCode, strnlen(pName->m_szCode, sizeof pName->m_szCode));
        pCell->iColor = CLR_NAME_CODE;
        return;
    case 2:
        if (r.m_uPrevClose != 0)
            pCell->sText = FormatPrice(double(r.m_uPrevClose) / double(PriceDivisorOf(*pName)), iDec);
        return;
    case 3: case 4: case 5: case 6: case 10: case 11: case 25: case 26: case 27: {
        // A price of zero shows as dashes, but column 10 can truly be zero and prints it. Column
        // 11 has two fixed decimals whatever the instrument's own number is.
        if (bHas) {
            if (iId == 11)
                pCell->sText = Printf("%.2f", v);
            else if (v != 0.0 || iId == 10)
                pCell->sText = FormatPrice(v, iDec);
        }
        // The colour compares the record's raw integer prices, not the formatted double, so
        // rounding cannot tip it. Columns 6, 10 and 11 share the default case and are coloured by
        // the last price.
        DWORD uRef = 0;
        switch (iId) {
        case 3: uRef = r.m_uOpen; break;
        case 4: uRef = r.m_uHigh; break;
        case 5: uRef = r.m_uLow; break;
        case 25: uRef = r.m_aBid[0].m_uPrice; break;
        case 26: uRef = r.m_aAsk[0].m_uPrice; break;
        case 27: uRef = r.m_uSettle; break;
        default: uRef = r.m_uLast; break;
        }
        pCell->iColor = uRef ? UpDown(uRef, r.m_uPrevClose) : CLR_EQUAL;
        return;
    }
    case 7: case 24: case 28: case 29:
        if (bHas)
            pCell->sText = Printf("%.0f", v / dUnit);
        pCell->iColor = iId == 24 ? CLR_LAST_VOLUME : CLR_VOLUME_TEXT;
        return;
    case 8: case 30:
        // For market kinds 2 and 7 the value is a count, scaled by the volume unit like the volume
        // columns; for the other kinds it is shortened as an amount.
        if (bHas)
            pCell->sText = (iKind == 2 || iKind == 7) ? Printf("%.0f", v / dUnit) : FormatAmount(v);
        pCell->iColor = CLR_AMOUNT_TEXT;
        return;
    case 12: case 14: case 20: case 21:
        if (bHas) {
            pCell->sText = Printf("%+.2f", v);
            // Both sides are shifted by 1000000 and compared in hundredths: 1.25 becomes 1000125
            // and is above, -0.5 becomes 999950 and is below, and 0 meets the reference exactly.
            pCell->iColor = UpDown(Trunc32(v * 100 + 1000000), 1000000);
        } else if (iId == 21 && !QuickChangeFilled(r)) {
            pCell->sText.clear(); // not refreshed since the record was cleared
        }
        return;
    case 13: case 22: case 23:
        if (bHas)
            pCell->sText = Printf("%.2f", v);
        return;
    case 15: case 16: case 17: case 18: case 19:
        if (bHas) {
            pCell->sText = FormatPrice(v, iDec);
            pCell->iColor = UpDown(Trunc32(v * 1000), r.m_uPrevClose);
        }
        return;
    case 31: {
        pCell->iColor = CLR_TIME_TEXT;
        if (!bHas)
            return;
        DWORD uTime = 0;
        // The time does not arrive as a number: its 32 packed bits lie in the first four bytes of
        // the double, so they are copied out, not converted. Hours start at bit 12, minutes at bit
        // 6, seconds at bit 0; 09:30:15 is 36864 + 1920 + 15 = 38799.
        std::memcpy(&uTime, &v, 4);
        int iHour = int((uTime >> 12) & 0x1F);
        // The hour is changed in place according to market and class; minutes and seconds are
        // shown as received.
        g_TimeZoneTable.ConvertHour(stock.m_byMarket, pName->m_byClass, &iHour);
        char sz[32];
        std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", iHour, int((uTime >> 6) & 0x3F), int(uTime & 0x3F));
        pCell->sText = sz;
        return;
    }
    case 34: case 35: case 36: case 37: case 38:
        if (bHas) {
            pCell->sText = FormatPrice(v, iDec);
            // Column 34 reads entry 0 and column 38 entry 4, so the case labels and the array
            // index have to change together.
            pCell->iColor = UpDown(pMarket->m_pRecentPrices[stock.m_wRow].m_auPrice[iId - 34], r.m_uPrevClose);
        }
        return;
    case 32: {
        pCell->bPair = true;
        double a = 0, b = 0;
        // Each half is fetched for itself, so one side can show a price while the other shows a
        // single dash.
        pCell->sText = GetQuoteFieldValue(uStock, 25, &a) ? FormatPrice(a, iDec) : "-";
        pCell->sTextB = GetQuoteFieldValue(uStock, 26, &b) ? FormatPrice(b, iDec) : "-";
        pCell->iColor = UpDown(r.m_aBid[0].m_uPrice, r.m_uPrevClose);
        pCell->iColorB = UpDown(r.m_aAsk[0].m_uPrice, r.m_uPrevClose);
        return;
    }
    case 33: {
        pCell->bPair = true;
        double a = 0, b = 0;
        pCell->sText = GetQuoteFieldValue(uStock, 28, &a) ? Printf("%.0f", a / dUnit) : "-";
        pCell->sTextB = GetQuoteFieldValue(uStock, 29, &b) ? Printf("%.0f", b / dUnit) : "-";
        pCell->iColor = pCell->iColorB = CLR_VOLUME_TEXT;
        return;
    }
    default: return;
    }
}

namespace {

int FlashPriceColor(int iColor)
{
    // Colours outside these three pass through, so a cell that is already in its flash colour is
    // not changed again.
    switch (iColor) {
    case CLR_ABOVE: return CLR_FLASH_ABOVE;
    case CLR_BELOW: return CLR_FLASH_BELOW;
    case CLR_EQUAL: return CLR_FLASH_EQUAL;
    default: return iColor;
    }
}

int FlashVolumeColor(int iColor)
{
    return iColor == CLR_VOLUME_TEXT ? CLR_FLASH_VOLUME : iColor;
}

} // namespace

void FlashBoardCell(int iId, DWORD uFlags, bool bInvert, BOARDCELL* pCell)
{
    if (iId == 32 || iId == 33) {
        // The pairs flash side by side, in their text only.
        const bool bPrices = iId == 32;
        // Each half follows its own bit: a change of the bid alone leaves the ask half in its
        // normal colour.
        const DWORD uA = bPrices ? BCF_BID : BCF_BID_VOLUME, uB = bPrices ? BCF_ASK : BCF_ASK_VOLUME;
        auto flash = bPrices ? FlashPriceColor : FlashVolumeColor;
        if (uFlags & uA)
            pCell->iColor = flash(pCell->iColor);
        if (uFlags & uB)
            pCell->iColorB = flash(pCell->iColorB);
        return;
    }
    const DWORD uBit = FlashBitOfColumn(iId);
    if (!uBit || !(uFlags & uBit))
        return;
    // Expects the colours FormatBoardCell has set. Columns 6 and 24 flash with a filled
    // background, as do the other flashing columns when bInvert is set; otherwise just the text
    // colour is swapped for its flash partner.
    if (iId == 6 || iId == 24 || bInvert) {
        pCell->bFill = true;
        pCell->iColor = CLR_FLASH_TEXT;
    } else if (iId == 25 || iId == 26) {
        pCell->iColor = FlashPriceColor(pCell->iColor);
    } else {
        pCell->iColor = FlashVolumeColor(pCell->iColor);
    }
}

std::vector<std::string> ReadHiddenCodes(const char* szBlockName)
{
    std::vector<std::string> codes;
    if (!szBlockName || !*szBlockName)
        return codes;
    // The size has to agree with kHiddenListMax in the menu code: 4095 characters and the closing
    // zero. A longer list would come back cut, perhaps in the middle of a code.
    char szList[4096] = {};
    GetPrivateProfileString("Hide", szBlockName, "", szList, sizeof szList,
                            (std::string(g_szUserPath) + "HideCode.ini").c_str());
    const char* p = szList;
    while (*p) {
        const char* q = std::strchr(p, ',');
        const size_t n = q ? size_t(q - p) : std::strlen(p);
        // Empty pieces are skipped, so "A,,B" and "A,B," both give two or fewer clean entries: A
        // and B.
        if (n)
            codes.emplace_back(p, n);
        if (!q)
            break;
        p = q + 1;
    }
    return codes;
}

int OneThirdTopRow(int r, int v, int n)
{
    // When all n rows fit into the v visible ones there is nothing to scroll.
    if (n <= v)
        return 1;
    // Puts row r a third of the way down. With v = 30 and n = 100, row 50 gives top 40; row 5
    // gives -5, raised to 1; row 95 gives 85, lowered to 71, the last top that still fills the
    // view.
    int top = r - v / 3;
    if (top < 1)
        top = 1;
    if (top > n - v + 1)
        top = n - v + 1;
    return top;
}
