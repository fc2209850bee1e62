// Information marks and ex-rights events of the K-line chart as tool tips: loading the
// instrument's information items, finding them by date, the tip texts, and the hover and
// leave handling that shows and hides the terminal's tool tip.
#include "client/charts/TechForm.h"
#include "client/charts/TechGeometry.h"

#include "client/charts/LineTool.h"
#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/StockRef.h"
#include "include/EToolTip.h"
#include "include/EWnd.h"
#include "mqindex/mqindexaxis.h"
#include "platform/core/GbkCodec.h"
#include "include/EMEMOP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The names of the drawing tools by code; 18 and 19 name the delete commands.
const char* const kToolNames[28] = {"",         "两点直线", "两点线段", "平行线",   "正弦线",     "黄金分割线",
                                    "百分比线", "圆弧",     "股票箱",   "甘氏线",   "费波拉契周期线", "周期线",
                                    "速阻线",   "线性回归带", "线性回归通道", "文字", "上箭头",     "下箭头",
                                    "",         "",         "右下箭头", "左下箭头", "右上箭头",   "左上箭头",
                                    "横线",     "竖线",     "上45度",   "下45度"};

// The date sits unaligned at byte 3 of the record, so it is copied out byte by byte instead of
// read through a cast pointer. It is a decimal number such as 20240305, the form HoverTipText
// builds for its range, so dates compare as plain integers.
uint32_t MarkDate(const BYTE* pRecord)
{
    uint32_t u = 0;
    std::memcpy(&u, pRecord + 3, sizeof u);
    return u;
}

// Appends a piece while the text stays below the buffer's size; false (and nothing added)
// when it would reach it.
bool Append(std::string* pText, const std::string& sPiece, size_t uSize)
{
    // The test is >= so that one byte stays free for the terminating zero: with a size of 1024 the
    // text may grow to 1023 bytes, and a piece that would make it 1024 is refused whole.
    if (pText->size() + sPiece.size() >= uSize)
        return false;
    *pText += sPiece;
    return true;
}

// Needs a size of at least 1, because uSize - 1 would wrap round on 0. Both tip builders return
// false for a zero size before they get here.
void CopyOut(const std::string& s, char* szText, size_t uSize)
{
    const size_t n = std::min(s.size(), uSize - 1);
    std::memcpy(szText, s.data(), n);
    szText[n] = '\0';
}

} // namespace

// Fills m_pMarks from the tail of the instrument's cached index file, then, if asked, requests the
// index over the network. The cached marks are thus in place while the request is under way.
void TTechForm::LoadInfoMarks(bool bRequest)
{
    // Cleared first, so each early return or failed read leaves no marks of the previous
    // instrument behind.
    m_nMarks = 0;
    const STKPTR stock = Stock();
    const TMarketData* pMarket = stock.m_byMarket < MAX_MARKETS ? g_apMarkets[stock.m_byMarket] : nullptr;
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pMarket || !pRow)
        return;
    char szPath[MAX_PATH_LEN];
    if (StockFilePath(szPath, pMarket->m_sInfo, "base", pRow->m_szCode, "2.idx")) {
        const int hFile = FileOpen(szPath, "rb");
        if (hFile != -1) {
            // The integer division counts whole records; a few odd bytes at the end of the file
            // are ignored.
            const uint32_t n = FileLength(hFile) / kInfoMarkSize;
            const uint32_t uTake = std::min<uint32_t>(n, kMaxInfoMarks);
            // Allocated once at full capacity and kept for later calls, so a longer file for the
            // next instrument needs no new block.
            if (uTake > 0 && !m_pMarks)
                m_pMarks = static_cast<BYTE*>(EMemAlloc(kMaxInfoMarks * kInfoMarkSize));
            if (uTake > 0 && m_pMarks) {
                // Skips the older records at the front when the file holds more than fit. Were the
                // limit 100, a file of 130 records would be read from record 30 on.
                FileSeek(hFile, static_cast<LONG>((n - uTake) * kInfoMarkSize), 0);
                // Counted from the bytes really read, so a short read shortens the list instead of
                // leaving unread records in it.
                m_nMarks = FileRead(hFile, m_pMarks, kInfoMarkSize, uTake) / kInfoMarkSize;
            }
            FileClose(hFile);
        }
    }
    // The request needs a client, market 0 or 1 and the user's right to the instrument's class.
    // The marks read from the cache above are kept whether or not it is sent.
    if (bRequest && g_pNormalClnt && stock.m_byMarket <= 1 &&
        m_Terminal.HasMarketRight(stock.m_byMarket, pRow->m_byClass))
        g_pNormalClnt->RequestF10Index(stock.m_byMarket, stock.m_wRow, 2, static_cast<DWORD>(m_nRequestTag));
}

void TTechForm::ShowInfoItems(int iItem)
{
    if (Parts().m_pfnShowInfoItems)
        Parts().m_pfnShowInfoItems(m_Terminal, 2, iItem, Stock());
}

// Returns the index of the last mark dated within uFrom..uTo, both ends included, or -1. The
// binary search relies on the records being in ascending date order.
int TTechForm::FindInfoMark(uint32_t uFrom, uint32_t uTo) const
{
    if (uTo < uFrom || m_nMarks == 0 || !m_pMarks)
        return -1;
    if (uTo < MarkDate(m_pMarks) || uFrom > MarkDate(m_pMarks + (m_nMarks - 1) * kInfoMarkSize))
        return -1;
    // The last mark dated on or before uTo.
    uint32_t lo = 0, hi = m_nMarks;
    // Finds the number of marks dated up to uTo. For dates 20240102, 20240105, 20240110 and a uTo
    // of 20240108, lo ends at 2, so the candidate is index 1.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (MarkDate(m_pMarks + mid * kInfoMarkSize) <= uTo)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return -1;
    const uint32_t i = lo - 1;
    // The candidate is the latest mark not after uTo. If even that one lies before uFrom, the
    // range falls into a gap between marks.
    return MarkDate(m_pMarks + i * kInfoMarkSize) >= uFrom ? static_cast<int>(i) : -1;
}

// Lists the titles of the marks in the range, newest first and six at most. Returns false and
// leaves szText alone when there is none.
bool TTechForm::InfoMarkTip(char* szText, size_t uSize, uint32_t uFrom, uint32_t uTo) const
{
    const int iLast = FindInfoMark(uFrom, uTo);
    if (iLast < 0 || uSize == 0)
        return false;
    // Second search, for the first mark dated uFrom or later; with iLast it encloses the range.
    // For the dates 20240102, 20240105, 20240110 and a uFrom of 20240103 it ends at 1.
    uint32_t lo = 0, hi = m_nMarks;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (MarkDate(m_pMarks + mid * kInfoMarkSize) < uFrom)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int iFirst = static_cast<int>(lo);
    if (iLast < iFirst)
        return false;
    std::string s = GBK("历史信息地雷（双击标记查看）\r\n\r\n");
    int nShown = 0;
    for (int i = iLast; i >= iFirst && nShown < 6; i--, nShown++) {
        // The 64-byte field cut to 63 bytes, a double-byte character never split.
        const char* pField = reinterpret_cast<const char*>(m_pMarks + i * kInfoMarkSize + 11);
        // strnlen keeps the read inside the field when a title fills it without a terminating
        // zero.
        const std::string_view sTitle(pField, strnlen(pField, 64));
        s += sTitle.substr(0, GbkCutLength(sTitle, 63));
        s += "\r\n";
    }
    // With more than six marks a closing hint follows after an empty line; otherwise the line end
    // of the last title is taken off.
    if (iLast - iFirst + 1 > 6)
        s += GBK("\r\n更多内容请双击标记查看。");
    else
        s.resize(s.size() - 2);
    CopyOut(s, szText, uSize);
    return true;
}

// Describes up to three ex-rights events dated within tFrom..tTo, oldest first. Like the mark
// search it relies on ascending dates, here in m_pWeights.
bool TTechForm::WeightTip(char* szText, size_t uSize, PackedDateTime tFrom, PackedDateTime tTo) const
{
    if (!m_pWeights || m_nWeights == 0 || uSize == 0)
        return false;
    if (tTo < m_pWeights[0].m_tDate || tFrom > m_pWeights[m_nWeights - 1].m_tDate)
        return false;
    // The events in the span become the half-open range s..e. With events in March, June and
    // September and a span from April to July, s is 1 and e is 2.
    uint32_t s = 0;
    while (s < m_nWeights && m_pWeights[s].m_tDate < tFrom)
        s++;
    uint32_t e = m_nWeights;
    while (e > 0 && m_pWeights[e - 1].m_tDate > tTo)
        e--;
    const NameTableRow* pRow = MainNameRow();
    const int d = pRow ? pRow->m_byDecimals : 2;
    // A missing name row or a zero divisor falls back to 1.0, so the prices below are never
    // divided by zero.
    const double dDiv = pRow && pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
    std::string sText;
    bool bFull = false;
    char sz[160], szFormat[64];
    for (uint32_t i = s; i < e && i < s + 3 && !bFull; i++) {
        const TechWeight& w = m_pWeights[i];
        // Each piece ends with its own line end, so this extra one puts an empty line between two
        // events.
        std::string sDate = sText.empty() ? "" : "\r\n";
        std::snprintf(sz, sizeof sz, GBK("除权日 %04d-%02d-%02d\r\n"), DateTimeYear(w.m_tDate), DateTimeMonth(w.m_tDate),
                      DateTimeDay(w.m_tDate));
        sDate += sz;
        if (!Append(&sText, sDate, uSize))
            break;
        std::string asPieces[7];
        int n = 0;
        if (w.m_uBonus) {
            // Share counts are stored times 10000: a value of 30000 prints as 3.000 shares per
            // ten.
            std::snprintf(sz, sizeof sz, GBK("每10股送%.3f股\r\n"), w.m_uBonus / 10000.0);
            asPieces[n++] = sz;
        }
        if (w.m_uRights) {
            std::snprintf(sz, sizeof sz, GBK("每10股配%.3f股\r\n"), w.m_uRights / 10000.0);
            asPieces[n++] = sz;
        }
        if (w.m_uRightsPrice) {
            // The format is built in two steps because the decimals vary by instrument. With d = 2
            // the first step yields %-.2f; a stored 5250 and a divisor of 1000 then print as 5.25.
            std::snprintf(szFormat, sizeof szFormat, GBK("配股价%%-.%df元\r\n"), d);
            std::snprintf(sz, sizeof sz, szFormat, w.m_uRightsPrice / dDiv);
            asPieces[n++] = sz;
        }
        if (w.m_uDividend) {
            std::snprintf(szFormat, sizeof szFormat, GBK("每10股送红利%%-.%df元\r\n"), d);
            std::snprintf(sz, sizeof sz, szFormat, w.m_uDividend / dDiv);
            asPieces[n++] = sz;
        }
        if (w.m_uTransfer) {
            std::snprintf(sz, sizeof sz, GBK("每10股转增%.3f股\r\n"), w.m_uTransfer / 10000.0);
            asPieces[n++] = sz;
        }
        // The share totals appear only for an event that has no bonus, rights, dividend or
        // transfer figure.
        if (n == 0) {
            if (w.m_uFloatShares) {
                std::snprintf(sz, sizeof sz, GBK("上市后流通股本%u万股\r\n"), w.m_uFloatShares);
                asPieces[n++] = sz;
            }
            if (w.m_uTotalShares) {
                std::snprintf(sz, sizeof sz, GBK("上市后总股本%u万股\r\n"), w.m_uTotalShares);
                asPieces[n++] = sz;
            }
        }
        // Pieces go in whole. The first that does not fit sets bFull, which ends this loop and the
        // one over the events.
        for (int k = 0; k < n && !bFull; k++)
            bFull = !Append(&sText, asPieces[k], uSize);
    }
    if (sText.size() >= 2 && sText.compare(sText.size() - 2, 2, "\r\n") == 0)
        sText.resize(sText.size() - 2);
    // Empty when the span lies between two events, or when not even the first date line fits.
    if (sText.empty())
        return false;
    CopyOut(sText, szText, uSize);
    return true;
}

// Tries the marks tied to the bar under the pointer first, then the drawn lines. False means there
// is nothing to show at this point.
bool TTechForm::HoverTipText(POINT pt, char* szText, size_t uSize) const
{
    if (m_nTimes > 0 && m_pTimes) {
        const double p = m_Layout.Pitch();
        const double dRel = pt.x - m_Layout.nLeft;
        // With a pitch of 8 and the pointer 25 pixels right of nLeft, this is the fourth visible
        // bar, uFirst + 3. A pointer left of the plot counts as the first visible bar.
        const int64_t iBar = m_Layout.uFirst + (dRel < 0 ? 0 : static_cast<int64_t>(dRel / p));
        if (iBar >= 0 && iBar < m_nTimes) {
            // Narrow bars widen the search to about three pixels either side: a pitch of 0.5 gives
            // k = 6 bars, a pitch of 4 gives 0.
            const int64_t k = static_cast<int64_t>(3 / p);
            const uint32_t s = static_cast<uint32_t>(std::max<int64_t>(0, iBar - k));
            const uint32_t e = static_cast<uint32_t>(std::min<int64_t>(m_nTimes - 1, iBar + k));
            PackedDateTime tFrom = 0, tTo = 0;
            SlotSpan(s, e, &tFrom, &tTo);
            const RECT& r0 = m_rcPanes[0];
            // Ex-rights events answer in a thin strip at the foot of the main pane, information
            // marks in one near its top, shifted by g_nBarShift.
            if (pt.y >= r0.bottom - 8 && pt.y <= r0.bottom - 3) {
                if (WeightTip(szText, uSize, tFrom, tTo))
                    return true;
            } else if (pt.y >= r0.top + g_nBarShift - 2 && pt.y < r0.top + g_nBarShift + 6) {
                auto Decimal = [](PackedDateTime t) {
                    return DateTimeYear(t) * 10000 + DateTimeMonth(t) * 100 + DateTimeDay(t);
                };
                if (InfoMarkTip(szText, uSize, Decimal(tFrom), Decimal(tTo)))
                    return true;
            }
        }
    }
    if (m_nLineState != 0)
        return false;
    for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines; i++) {
        TLine* pLine = m_apLines[i];
        if (!pLine || pLine->HitTest(&pt) < 0)
            continue;
        // Guards the index into kToolNames, which has 28 entries with an empty one at 0.
        if (pLine->m_uType < 1 || pLine->m_uType > 27)
            return false;
        const TechPaneLayout& range = m_Layout.aPanes[0];
        const double dScale = range.Scale();
        // Turns the pointer's height back into a chart value. With the bottom at 400, y at 300, 20
        // pixels per unit and dMin 10, the result is 15.
        const double dValue = (range.rcPlot.bottom - pt.y) / dScale + range.dMin;
        const int d = std::clamp(CountDisplayDecimals(range.dMax), 0, 4);
        char szFormat[64];
        std::snprintf(szFormat, sizeof szFormat, GBK("%%s（点击右键修改属性）\r\n%%.%if"), d);
        std::snprintf(szText, uSize, szFormat, GBK(kToolNames[pLine->m_uType]), dValue);
        return true;
    }
    return false;
}

// Handles one hover per arming: the flag is cleared before the lookup, so further hover messages
// do nothing until it is set again.
void TTechForm::OnMouseHover(POINT pt)
{
    if (!m_bHoverArmed)
        return;
    m_bHoverArmed = 0;
    char szText[1024];
    bool bShown = false;
    if (HoverTipText(pt, szText, sizeof szText)) {
        if (EToolTip* pTip = m_Terminal.ToolTip()) {
            const SIZE size = pTip->MeasureText(szText);
            // An x of -1 in m_ptTip means no tip is up. It is set before ShowTip, so if that fails
            // the block below hides the tip and resets it.
            m_ptTip = pt;
            POINT ptScreen = ClientToScreen(POINT {pt.x, pt.y + 21});
            const RECT rcMain = m_Terminal.Main()->WindowBounds();
            // The tip starts 21 pixels below the pointer and flips above it when it would cross
            // the window's bottom. For a pointer at y 700, a height of 60 and a bottom of 768, 721
            // becomes 618, leaving 22 pixels between tip and pointer.
            if (ptScreen.y + size.cy > rcMain.bottom)
                ptScreen.y = std::max<LONG>(0, ptScreen.y - 21 - size.cy - 22);
            if (ptScreen.x + size.cx > rcMain.right)
                ptScreen.x = std::max<LONG>(0, ptScreen.x - size.cx);
            bShown = m_Terminal.ShowTip(ptScreen, szText);
        }
    }
    if (!bShown && m_ptTip.x != -1) {
        m_Terminal.HideTip();
        m_ptTip = {-1, -1};
    }
}

void TTechForm::OnMouseLeave()
{
    if (!m_bTracking)
        return;
    if (m_ptTip.x != -1) {
        m_Terminal.HideTip();
        m_ptTip = {-1, -1};
    }
    m_bTracking = 0;
    // The pointer's labels go with it, the cross-hair lines when they are shown; a window
    // being hidden (closing) shows nothing to take back.
    const bool bShown = Handle() && IsWindowVisible(Handle());
    // Must run before the positions are reset, as it still needs the old ones; the call after the
    // reset runs with the pointer gone.
    if (bShown)
        InvalidateCross();
    m_ptHover = {-1, -1};
    m_ptCross = {-1, -1};
    if (bShown)
        InvalidateCross();
    else
        m_rcHoverSave[0] = m_rcHoverSave[1] = RECT {};
}
