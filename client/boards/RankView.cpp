/*
 * Fills and paints a three by three grid of ranking panes from six server answers that are asked
 * for one at a time. RequestRanking starts a chain, UM_SORT_ANSWER brings a step's file to
 * WndProc, LoadRankingAnswer turns its records into sort keys, FillPane sorts them into a pane,
 * and SendStep asks for the next step. m_aRankStocks and m_aRankKeys are parallel arrays that a
 * sort reorders together, so they are set back to the block's order before a file is read. Changes
 * to the active pane or its rows end in SyncSelection, which copies them to m_aItems and
 * m_nSelected.
 */
#include "client/boards/RankView.h"

#include "client/shell/Terminal.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "dio/NameTableMove.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Menus.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Steps count from 1, so entry 0 is a filler; SendStep uses the step itself as the index.
const int g_aRankStepColumns[RANK_STEPS + 1] = {0, 11, 20, 12, 13, 8, 21};

// Step 5 and unknown numbers both give 0, on which WndProc sends nothing more, so a chain cannot
// run in a circle.
int NextRankStep(int iStep)
{
    switch (iStep) {
    case 1: return 6;
    case 6: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 0;
    }
}

int RankFontHeight(int nWidth)
{
    // Integer division throughout: a width of 900 gives 300 - 4 = 296 and then 22, while a width
    // of 300 gives 7 and is raised to 15.
    return std::clamp((nWidth / 3 - 4) / 13, 15, 25);
}

int RankPaneAfterKey(int p, WORD wKey)
{
    // Pane p stands in row p / 3 and column p % 3. Up from pane 1 wraps to 7, and right from pane
    // 5 wraps to 3 in the same row.
    switch (wKey) {
    case VK_UP: return p >= 3 ? p - 3 : p + 6;
    case VK_DOWN: return p < 6 ? p + 3 : p - 6;
    case VK_LEFT: return p % 3 != 0 ? p - 1 : p + 2;
    case VK_RIGHT: return p % 3 != 2 ? p + 1 : p - 2;
    default: return p;
    }
}

namespace {

const char* const kCaptions[RANK_PANES] = {"今日涨幅排名▲", "5分钟涨幅排名▲", "今日委比排名▲",
                                           "今日跌幅排名▼", "5分钟跌幅排名▼", "今日委比排名▼",
                                           "今日振幅排名▲", "今日量比排名▲", "今日总金额排名▲"};

// The chain's serial: the step in the low byte, the chain's generation above it.
LPARAM RankSerial(int iStep, uint32_t uGeneration)
{
    // Generation 3 at step 6 gives 0x306. The generation keeps 24 bits here, so WndProc masks its
    // own counter the same way before comparing.
    return LPARAM((uGeneration & 0xFFFFFF) << 8 | uint32_t(iStep & 0xFF));
}

// Null when the market number is out of range, the market has no live table, or the row lies past
// its instruments; callers test for it.
RealDataRecord* LiveRecord(STKPTR s)
{
    TMarketData* pMarket = s.m_byMarket < MAX_MARKETS ? g_apMarkets[s.m_byMarket] : nullptr;
    if (!pMarket || !pMarket->m_pRealData || s.m_wRow >= pMarket->m_uStockCount)
        return nullptr;
    return &pMarket->m_pRealData[s.m_wRow];
}

// A server price as the snapshot stores it; false for NaN, negatives and overflow.
bool StoredPrice(float f, DWORD* pOut)
{
    // The range is tested before the cast, because converting a float that does not fit a DWORD is
    // undefined. A fraction is cut off: 1234.7 is stored as 1234.
    if (!std::isfinite(f) || f < 0.0f || double(f) >= 4294967295.0)
        return false;
    *pOut = DWORD(f);
    return true;
}

// Copies the bytes because the floats in an answer record start at offset 3, which is not aligned
// for a direct float read.
float ReadF32(const BYTE* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// The change in percent from the live record: last 1050 over previous close 1000 gives 5. The
// caller's default stands in when either price is missing, so the caller picks the end of the
// ranking where such instruments land.
double DayChange(STKPTR s, double dDefault)
{
    const RealDataRecord* r = LiveRecord(s);
    if (!r || !r->m_uLast || !r->m_uPrevClose)
        return dDefault;
    return (double(r->m_uLast) - double(r->m_uPrevClose)) / double(r->m_uPrevClose) * 100;
}

// The market goes in the low byte and the row in the upper 16 bits, so market 1, row 2 is
// 0x00020001. The class is left out.
DWORD Packed(STKPTR s)
{
    return DWORD(s.m_byMarket) | DWORD(s.m_wRow) << 16;
}

// A record opens with a market byte and a two-byte row, then its floats: two floats make 11 bytes
// and three make 15. A step 5 record is 8 bytes long, and the loader reads its first 7.
int RecordSize(int iStep)
{
    return iStep == 3 ? 15 : iStep == 5 ? 8 : 11;
}

} // namespace

namespace boards {

TInteSort::TInteSort(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : ::TInteSort(pPage, pAttr, pViewData, pHistory, pNode), m_OpenAttr(ZeroRecord {})
{
    InitDefaultViewAttr(VIEW_TECH, &m_OpenAttr);
    // The nine panes exist whatever the block; without members they stay empty.
    for (int i = 0; i < RANK_PANES; i++)
        m_aPanes[size_t(i)].m_sTitle = GBK(kCaptions[i]);
    // One pane holds the selection at a time; the others keep the -1 they start with.
    m_aPanes[0].m_nSelRow = 0;
    CopyMembers();
    PopupMenu1 = new TPopupMenu(this);
    NISS1 = new TMenuItem(PopupMenu1);
    NISS1->SetCaption(GBK("联动(&S)"));
    NISS1->OnClick = [this](TObject* Sender) { NISS1Click(Sender); };
    PopupMenu1->Items()->Add(NISS1);
    PopupMenu1->OnPopup = [this](TObject* Sender) { PopupMenu1Popup(Sender); };
    SetPopupMenu(PopupMenu1);
}

void TInteSort::NISS1Click(TObject*)
{
    m_bLinked = m_bLinked ? 0 : 1;
    if (!m_bLinked)
        m_Terminal.Unlink();
}

void TInteSort::PopupMenu1Popup(TObject*)
{
    // The tick is taken from the flag whenever the menu opens, so NISS1Click need not touch it.
    NISS1->SetChecked(m_bLinked != 0);
}

TInteSort::~TInteSort()
{
    if (m_hFont)
        DeleteObject(m_hFont);
}

// Puts the members back in the block's own order with zeroed keys. The sort in FillPane shuffles
// the array, while record i of an answer belongs to member i of the block. An unknown block leaves
// no members.
void TInteSort::CopyMembers()
{
    m_aRankStocks.clear();
    const BlockRecord* pBlock = FindBlockById(Block());
    if (!pBlock || !pBlock->m_pItems)
        return;
    for (int i = 0; i < pBlock->m_uCount; i++) {
        const BlockItem& it = pBlock->m_pItems[i];
        m_aRankStocks.push_back(STKPTR(BYTE(it.m_uMarket), BYTE(it.m_uClass), WORD(it.m_uRow)));
    }
    m_aRankKeys.assign(m_aRankStocks.size(), 0.0);
}

// Block numbers run through the markets first and then through the classes, market by market. With
// 2 markets and 10 classes in market 0, class 1 of market 1 is block 2 + 10 + 1 = 13.
bool TInteSort::IsRankedBlock(WORD uBlockId)
{
    const int m = g_nMarketCount;
    const int c = g_aMarketInfo[0].m_wClassCount;
    for (int iMarket : {0, 1})
        for (int k : {1, 2, 5})
            if (uBlockId == m + iMarket * c + k) {
                // The numbering holds only while market 1 has as many classes as market 0.
                const BlockRecord* p = FindBlockById(uBlockId);
                return p && p->m_uKind == BLOCK_CLASS && p->m_uMarket == iMarket;
            }
    return false;
}

void TInteSort::InitAfterShow()
{
    ::TInteSort::InitAfterShow();
    // FormResize returns at once while the view is not shown, so a resize that came earlier is
    // made good here.
    FormResize();
}

void TInteSort::Resize()
{
    ::TInteSort::Resize();
    FormResize();
}

// Measures the font, works out how many rows fit, asks for a ranking when the rows held may not
// do, and lays out the panes. The font comes first because the row count depends on its height.
void TInteSort::FormResize()
{
    if (!m_bShown)
        return;
    const int w = ClientWidth();
    const int h = ClientHeight();
    const int nFont = RankFontHeight(w);
    // The font and the sizes measured with it are made again when the height changes, not on each
    // resize.
    if (nFont != m_nFontHeight || !m_hFont) {
        if (m_hFont)
            DeleteObject(m_hFont);
        m_hFont = CreateFont(nFont, 0, 0, 0, 100, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
        m_nFontHeight = nFont;
        HDC hdc = Canvas()->Handle();
        HGDIOBJ hOld = SelectObject(hdc, HGDIOBJ(m_hFont));
        const std::string s = GBK("上证指数");
        SIZE sz {};
        GetTextExtentPoint32(hdc, s.c_str(), int(s.size()), &sz);
        // The former font goes back into the canvas, since a font still selected there must not be
        // deleted on a later resize.
        SelectObject(hdc, hOld);
        m_nRowHeight = std::max<int>(sz.cy, 1) + 1;
        // The name column is as wide as the four-character sample above, plus 4 pixels of space.
        m_nNameWidth = sz.cx + 4;
    }
    // A pane is a third of the height and its title takes one row. With a height of 900 and rows
    // of 20 this gives (900 - 60) / 60 = 14 rows; a very low window gives 0.
    const int nRows = std::max(0, (h - 3 * m_nRowHeight) / (3 * m_nRowHeight));
    const bool bFirst = !m_bLaidOut;
    m_bLaidOut = true;
    // FillPane keeps at least RANK_MIN_ROWS rows where the block has them, so a resize to that
    // many or fewer needs no new data. The answer comes later as a message, when m_nRows below is
    // already set.
    if (bFirst || nRows > RANK_MIN_ROWS)
        RequestRanking();
    m_nRows = nRows;
    InteSortChild& active = m_aPanes[size_t(m_nActivePane)];
    // A selection below the last visible row moves up to it. With no row in view it becomes 0 and
    // not -1, so it is still there once rows fit again.
    if (active.m_nSelRow > m_nRows - 1)
        active.m_nSelRow = m_nRows > 0 ? m_nRows - 1 : (active.m_nSelRow >= 0 ? 0 : -1);
    for (int i = 0; i < RANK_PANES; i++) {
        RECT& rc = m_aPanes[size_t(i)].m_rc;
        // Sizes are cut to whole thirds: a width of 1000 gives panes of 333, and the last pixel
        // column belongs to no pane.
        rc.left = (w / 3) * (i % 3);
        rc.top = (h / 3) * (i / 3);
        rc.right = rc.left + w / 3;
        rc.bottom = rc.top + h / 3;
    }
    SyncSelection();
    Invalidate();
}

bool TInteSort::SendStep(int iStep)
{
    if (!g_pNormalClnt)
        return false;
    // Noted with the request because WndProc takes an answer for this step and drops the others.
    m_nExpectedStep = iStep;
    m_nRequests++;
    g_pNormalClnt->RequestSortData(DWORD(RankSerial(iStep, m_uGeneration)), DWORD(g_aRankStepColumns[iStep]),
                                   Block(), nullptr, GetRequestTag(), 0);
    return true;
}

// Checks the block, its members and the market right before touching the generation, so a refused
// call leaves a chain in progress valid.
bool TInteSort::RequestRanking()
{
    if (!g_pNormalClnt || !IsRankedBlock(Block()))
        return false;
    const BlockRecord* pBlock = FindBlockById(Block());
    if (!pBlock || !pBlock->m_pItems || pBlock->m_uCount == 0)
        return false;
    // The first member gives the class for the rights check; the count was tested above, so it
    // exists.
    const int iClass = pBlock->m_pItems[0].m_uClass;
    if (!m_Terminal.HasMarketRight(pBlock->m_uMarket, iClass))
        return false;
    // A new chain: answers to the previous one are dropped when they come.
    m_uGeneration++;
    // Starts again from step 1 even if the former chain was half done; panes of later steps keep
    // their rows until their own answer comes.
    return SendStep(1);
}

void TInteSort::SetBlock(WORD uBlockId)
{
    const BlockRecord* pBlock = FindBlockById(uBlockId);
    // An unknown or empty block leaves the view on the one it has.
    if (!pBlock || !pBlock->m_pItems || pBlock->m_uCount == 0)
        return;
    m_Attr.m_auTabIds[0] = uBlockId;
    // The block number sits in tab 0, so at least one tab must be counted.
    if (m_Attr.m_uTabs == 0)
        m_Attr.m_uTabs = 1;
    CopyMembers();
    RequestRanking();
}

int TInteSort::Notify(int iCode, STKPTR, int iParam, void* pData)
{
    // A timer tick starts a new chain. For VN_SHOW the number's range is tested before the cast to
    // WORD, since 0x10001 would otherwise be taken for block 1.
    if (iCode == VN_TIMER && iParam == 1)
        RequestRanking();
    else if (iCode == VN_SHOW && iParam != Block() && iParam >= 0 && iParam <= 0xFFFF && IsRankedBlock(WORD(iParam)))
        SetBlock(WORD(iParam));
    else if (iCode == VN_NAMES_MOVED && pData) {
        // The rows keep their instruments until the next ranking; one that left names none.
        const auto* pMove = static_cast<const CNameTableMove*>(pData);
        for (InteSortChild& pane : m_aPanes)
            for (ISCI& item : pane.m_Items)
                item.m_Stock = pMove->Followed(item.m_Stock);
        // m_aItems holds copies of the active pane's instruments, so they are taken again after
        // the move. m_aRankStocks needs no such step, as the next answer copies the members
        // afresh.
        SyncSelection();
    }
    return 0;
}

// Reads the answer as one record per member in block order, turns each into a key and fills the
// step's pane or panes. Steps 1 and 3 also write the prices they carry into the live table. An
// unreadable file leaves the panes as they are.
void TInteSort::LoadRankingAnswer(const char* szPath, int iStep)
{
    if (iStep < 1 || iStep > RANK_STEPS)
        return;
    const BlockRecord* pBlock = FindBlockById(Block());
    if (!pBlock || !pBlock->m_pItems)
        return;
    // A former step has sorted the members, so without this copy the records would be matched
    // against the wrong instruments.
    CopyMembers();
    const size_t n = m_aRankStocks.size();
    const size_t nRecord = size_t(RecordSize(iStep));
    // No more than the members take is read, whatever the file's length.
    std::string bytes;
    int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return;
    bytes.resize(n * nRecord);
    const int64_t nRead = n ? PlatRead(fd, bytes.data(), bytes.size()) : 0;
    PlatClose(fd);
    // A cut-off record at the end is dropped: 25 bytes of 11-byte records count as 2. Members past
    // the last record keep the default key.
    const size_t nRecords = nRead > 0 ? size_t(nRead) / nRecord : 0;
    m_aStepsLoaded.push_back(iStep);

    // The volume ratio reads the class of the block's first member.
    const TMarketData* pRatioMarket = nullptr;
    int iRatioClass = -1;
    if (iStep == 4 && n > 0) {
        const STKPTR first = m_aRankStocks[0];
        if (const NameTableRow* pName = GetNameRow(first)) {
            pRatioMarket = g_apMarkets[first.m_byMarket];
            iRatioClass = pName->m_byClass;
        }
    }
    // For step 1 the huge negative default puts members without prices at the bottom of the
    // descending pane; it is a sort key and is not shown.
    const double dDefault = iStep == 1 ? -1e15 : iStep == 4 ? 1.0 : 0.0;
    for (size_t i = 0; i < n; i++) {
        const STKPTR s = m_aRankStocks[i];
        double key = dDefault;
        const BYTE* r = i < nRecords ? reinterpret_cast<const BYTE*>(bytes.data()) + i * nRecord : nullptr;
        // A record names its instrument; one that is not this member's is not laid onto it.
        if (r && (r[0] != s.m_byMarket || WORD(r[1] | r[2] << 8) != s.m_wRow))
            r = nullptr;
        if (r) {
            const double a = ReadF32(r + 3);
            const double b = nRecord >= 11 ? ReadF32(r + 7) : 0.0;
            // The live record is used just for an instrument that still has a name row.
            RealDataRecord* pLive = GetNameRow(s) ? LiveRecord(s) : nullptr;
            switch (iStep) {
            case 1: {
                DWORD uLast, uPrev;
                // Both prices must convert before either is stored, so a bad answer cannot leave a
                // new last price beside an old close.
                if (pLive && StoredPrice(float(a), &uLast) && StoredPrice(float(b), &uPrev)) {
                    pLive->m_uLast = uLast;
                    pLive->m_uPrevClose = uPrev;
                }
                // The key comes from the live record, so a member whose answer was refused is
                // still ranked by the prices already held.
                key = DayChange(s, dDefault);
                break;
            }
            case 6:
                // A base smaller than 1 in size would divide by zero or blow the result up, so the
                // key stays 0. With a = 1050 and b = 1000 the key is 5.
                if (std::isfinite(b) && std::trunc(b) != 0.0)
                    key = (a - b) * 100 / b;
                break;
            case 2:
                // The difference as a percentage of the sum: 300 against 100 gives 50. A NaN fails
                // the test and leaves 0.
                if (a + b > 0)
                    key = (a - b) * 100 / (a + b);
                break;
            case 3: {
                const float c = ReadF32(r + 11);
                DWORD uHigh, uLow, uPrev;
                if (pLive && StoredPrice(float(a), &uHigh) && StoredPrice(float(b), &uLow) && StoredPrice(c, &uPrev)) {
                    pLive->m_uHigh = uHigh;
                    pLive->m_uLow = uLow;
                    pLive->m_uPrevClose = uPrev;
                }
                // High less low as a percentage of the previous close: 1100, 1000 and 1000 give
                // 10. The answer's own values are used, whether or not they could be stored.
                if (std::isfinite(c) && std::trunc(c) != 0.0)
                    key = (a - b) * 100 / double(c);
                break;
            }
            case 4:
                // Outside this range the ratio stays at its default of 1.0; inside it, with no
                // market found for the first member, it is 0.
                if (b > 0.01 && b < 1e8)
                    key = pRatioMarket ? pRatioMarket->VolumeRatio(iRatioClass, a, b) : 0.0;
                break;
            case 5:
                // Scales to units of ten thousand, so 25000000 becomes 2500.
                key = a * 0.0001;
                break;
            default: break;
            }
        }
        // A NaN has no place in an ordering, so a key that is not finite falls back to the default
        // before the sort.
        m_aRankKeys[i] = std::isfinite(key) ? key : dDefault;
    }

    switch (iStep) {
    case 1:
        FillPane(0, 1, true);
        // The first sort moved the members, so the keys are worked out again for the new order.
        // The default is now hugely positive, which keeps members without prices at the bottom of
        // the ascending pane too.
        for (size_t i = 0; i < n; i++)
            m_aRankKeys[i] = DayChange(m_aRankStocks[i], 1e15);
        FillPane(3, 1, false);
        break;
    case 6:
    case 2: {
        // The second pane ranks the same keys from the other end; the members' order was
        // changed by the first, so the keys go with them.
        const int iTop = iStep == 6 ? 1 : 2;
        FillPane(iTop, iStep, true);
        FillPane(iTop + 3, iStep, false);
        break;
    }
    case 3: FillPane(6, 3, true); break;
    case 4: FillPane(7, 4, true); break;
    case 5: FillPane(8, 5, true); break;
    default: break;
    }
    // The pane just filled may be the active one.
    SyncSelection();
}

void TInteSort::FillPane(int iPane, int iStep, bool bDescending)
{
    const int nCount = int(m_aRankStocks.size());
    // Keeps more rows than are visible, so the pane can grow without a request: 14 visible rows of
    // 300 members keep 20, 25 keep 25, and a block of 8 keeps 8.
    const int n = std::min(std::max(m_nRows, int(RANK_MIN_ROWS)), nCount);
    SortTopStocksByKey(m_aRankStocks.data(), m_aRankKeys.data(), nCount, n, bDescending);
    InteSortChild& pane = m_aPanes[size_t(iPane)];
    pane.m_Items.clear();
    for (int i = 0; i < n; i++) {
        const STKPTR s = m_aRankStocks[size_t(i)];
        ISCI item {};
        item.m_Stock = s;
        // The name is read up to its field's size because it may fill the field without a
        // terminator. Without a name row the zeroed item keeps an empty name.
        if (const NameTableRow* pName = GetNameRow(s))
            std::snprintf(item.m_szStockName, sizeof item.m_szStockName, "%.*s", int(sizeof pName->m_szName),
                          pName->m_szName);
        double v = 0;
        if (GetQuoteFieldValue(Packed(s), 6, &v) && std::isfinite(v)) {
            item.m_dPrice = v;
            const RealDataRecord* r = LiveRecord(s);
            // A price below the previous close gets no flag; PaintPane takes the absence of flags
            // as its last colour.
            if (r && r->m_uLast > r->m_uPrevClose)
                item.m_uColorFlags |= ISF_PRICE_UP;
            else if (r && r->m_uLast == r->m_uPrevClose)
                item.m_uColorFlags |= ISF_PRICE_EQUAL;
        } else {
            item.m_uColorFlags |= ISF_PRICE_NONE;
        }
        const double key = m_aRankKeys[size_t(i)];
        switch (iStep) {
        case 1: {
            double c = 0;
            // The value shown is fetched anew and not taken from the key, which can be the 1e15
            // default. Its colour then follows the price's flags.
            item.m_dRankValue = GetQuoteFieldValue(Packed(s), 11, &c) && std::isfinite(c) ? c : 0.0;
            if (item.m_uColorFlags & ISF_PRICE_UP)
                item.m_uColorFlags |= ISF_VALUE_UP;
            else if (item.m_uColorFlags & ISF_PRICE_EQUAL)
                item.m_uColorFlags |= ISF_VALUE_ZERO;
            else if (item.m_uColorFlags & ISF_PRICE_NONE)
                item.m_uColorFlags |= ISF_VALUE_NEUTRAL;
            break;
        }
        case 6:
        case 2: {
            item.m_dRankValue = key;
            // Cut to three decimals before the sign is taken, so 0.0004 counts as zero. A negative
            // value such as -0.25 gets no flag.
            const double t = std::trunc(key * 1000);
            item.m_uColorFlags |= t > 0 ? uint32_t(ISF_VALUE_UP) : t == 0 ? uint32_t(ISF_VALUE_ZERO) : 0u;
            break;
        }
        case 3:
            item.m_dRankValue = key;
            item.m_uColorFlags |= ISF_VALUE_UP;
            break;
        default:
            item.m_dRankValue = key;
            item.m_uColorFlags |= ISF_VALUE_NEUTRAL;
            break;
        }
        pane.m_Items.push_back(item);
    }
    Invalidate();
}

// Call it after a change of the active pane, of its items or of its selected row; otherwise
// m_aItems and m_nSelected go on naming the former ones.
void TInteSort::SyncSelection()
{
    const InteSortChild& p = m_aPanes[size_t(m_nActivePane)];
    m_aItems.clear();
    for (const ISCI& it : p.m_Items)
        m_aItems.push_back(it.m_Stock);
    m_nSelected = p.m_nSelRow;
}

// Up and down walk the rows and pass into the next pane at the ends: down from the last row of
// pane 7 lands on row 0 of pane 1. Return opens the row and Escape tells the page to go back.
void TInteSort::FormKeyDown(WORD wKey)
{
    InteSortChild* p = &m_aPanes[size_t(m_nActivePane)];
    const int r = p->m_nSelRow;
    if (wKey == VK_RETURN) {
        OpenSelected();
        return;
    }
    if (wKey == VK_ESCAPE) {
        // The cast to TMultiViewChild comes first, so the address in the message is that of the
        // base class part.
        if (m_pPage)
            PostMessage(m_pPage->Handle(), UM_PANE_BACK, 0, reinterpret_cast<LPARAM>(static_cast<TMultiViewChild*>(this)));
        return;
    }
    // Without a row in view the selection has nowhere to go.
    if (m_nRows <= 0)
        return;
    int iPane = m_nActivePane, iRow = r;
    switch (wKey) {
    case VK_UP:
        if (r > 0) {
            iRow = r - 1;
        } else {
            // Row 0 and no selection (-1) both lead here; the selection enters the pane above at
            // its last visible row.
            iPane = RankPaneAfterKey(m_nActivePane, VK_UP);
            iRow = m_nRows - 1;
        }
        break;
    case VK_DOWN:
        if (r < m_nRows - 1) {
            iRow = r + 1;
        } else {
            iPane = RankPaneAfterKey(m_nActivePane, VK_DOWN);
            iRow = 0;
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        iPane = RankPaneAfterKey(m_nActivePane, wKey);
        iRow = std::max(r, 0);
        break;
    default: return;
    }
    // The pane being left gives up its selection, which keeps a single one in the grid. p still
    // points to that pane.
    if (iPane != m_nActivePane)
        p->m_nSelRow = -1;
    m_nActivePane = iPane;
    m_aPanes[size_t(iPane)].m_nSelRow = iRow;
    SyncSelection();
    Invalidate();
}

bool TInteSort::OpenSelected()
{
    const InteSortChild& p = m_aPanes[size_t(m_nActivePane)];
    const int r = p.m_nSelRow;
    // The selection can stand on a visible row below the last item, and an item's instrument may
    // have left the name tables.
    if (r < 0 || r >= int(p.m_Items.size()) || !GetNameRow(p.m_Items[size_t(r)].m_Stock))
        return false;
    const bool bTrend = m_Terminal.Settings.bTrendFirst;
    InitDefaultViewAttr(bTrend ? VIEW_REND : VIEW_TECH, &m_OpenAttr);
    m_OpenAttr.m_Stock.Set(p.m_Items[size_t(r)].m_Stock);
    m_OpenAttr.m_uBlockId = Block();
    // The main window frees the posted copy.
    auto* pAttr = new VIEW_ATTR_12(m_OpenAttr);
    // Ownership passes with a successful post; if there is no main window or the post fails, the
    // copy is deleted here.
    if (!g_hMainFrame || !PostMessage(g_hMainFrame, UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(pAttr))) {
        delete pAttr;
        return false;
    }
    return true;
}

// Takes y from the pane's top. With rows of 20, y from 0 to 39 is row 0, since the title counts
// with it, and 40 to 59 is row 1. Anything below the last row gives the last row.
int TInteSort::RowFromPoint(int y) const
{
    const int h = std::max(m_nRowHeight, 1);
    if (y < h)
        return 0;
    for (int r = 0; r < m_nRows; r++)
        if (y < h * (r + 2))
            return r;
    return std::max(m_nRows - 1, 0);
}

void TInteSort::ClickAt(int x, int y, bool bDouble)
{
    int iPane = -1;
    for (int i = 0; i < RANK_PANES; i++) {
        const RECT& rc = m_aPanes[size_t(i)].m_rc;
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
            iPane = i;
    }
    // The strip left over by the whole thirds belongs to no pane, and before the first layout the
    // panes are empty.
    if (iPane < 0)
        return;
    if (bDouble) {
        // The first press of a double click has already selected the row, so opening it goes the
        // same way as the Return key.
        PostMessage(Handle(), WM_KEYDOWN, VK_RETURN, 0);
        return;
    }
    MakeActive();
    if (m_nRows <= 0)
        return;
    // The old pane's selection is cleared before the active index moves on.
    if (iPane != m_nActivePane)
        m_aPanes[size_t(m_nActivePane)].m_nSelRow = -1;
    m_nActivePane = iPane;
    m_aPanes[size_t(iPane)].m_nSelRow = RowFromPoint(y - m_aPanes[size_t(iPane)].m_rc.top);
    SyncSelection();
    Invalidate();
}

void TInteSort::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case UM_SORT_ANSWER: {
        char szPath[sizeof g_szTempPath + 16];
        // The low 16 bits of WParam number the answer file; LParam brings back the serial made by
        // RankSerial.
        std::snprintf(szPath, sizeof szPath, "%s%d.tmp", g_szTempPath, int(Message.WParam & 0xFFFF));
        const int iStep = int(Message.LParam & 0xFF);
        const uint32_t uGen = uint32_t(Message.LParam) >> 8;
        if (FileExists(szPath)) {
            // The generation rules out answers to a former chain, and the step rules out a repeat:
            // the expected step is cleared on acceptance, so a second answer counts as stale.
            if (uGen == (m_uGeneration & 0xFFFFFF) && iStep == m_nExpectedStep) {
                m_nExpectedStep = 0;
                LoadRankingAnswer(szPath, iStep);
                DeleteFile(szPath);
                // The next request goes out after this step is loaded, so one step is awaited at a
                // time.
                if (const int iNext = NextRankStep(iStep))
                    SendStep(iNext);
            } else {
                m_nStaleAnswers++;
                DeleteFile(szPath);
            }
        }
        Message.Result = 0;
        return;
    }
    case WM_KEYDOWN:
        FormKeyDown(WORD(Message.WParam));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The 16-bit halves are widened with their sign, so coordinates left of or above the view
        // stay negative.
        ClickAt(int(int16_t(Message.LParam & 0xFFFF)), int(int16_t((Message.LParam >> 16) & 0xFFFF)),
                Message.Msg == WM_LBUTTONDBLCLK);
        break;
    default: break;
    }
    ::TInteSort::WndProc(Message);
}

void TInteSort::ApplyColors()
{
    ::TInteSort::ApplyColors();
    // Painting reads the scheme directly, so new colours need no more than a repaint.
    Invalidate();
}

void TInteSort::PaintPane(HDC hdc, int i)
{
    const InteSortChild& pane = m_aPanes[size_t(i)];
    const RECT& rc = pane.m_rc;
    const int wp = rc.right - rc.left;
    const int h = std::max(m_nRowHeight, 1);
    const int w = wp - m_nNameWidth;
    const COLORREF back = ColorScheme[16];
    // Flipping the 24 colour bits gives lines and title a contrast to the background: black turns
    // white.
    const COLORREF inverse = back ^ 0xFFFFFF;
    HBRUSH hBack = CreateSolidBrush(back);
    FillRect(hdc, &rc, hBack);
    DeleteObject(hBack);
    HBRUSH hFrame = CreateSolidBrush(inverse);
    FrameRect(hdc, &rc, hFrame);
    DeleteObject(hFrame);
    HPEN hPen = CreatePen(PS_SOLID, 1, inverse);
    HPEN hOldPen = SelectObject(hdc, hPen);
    MoveToEx(hdc, rc.left, rc.top + h, nullptr);
    LineTo(hdc, rc.right, rc.top + h);
    // The pen must be out of the device context before it is deleted.
    SelectObject(hdc, hOldPen);
    DeleteObject(hPen);

    // Widths are compared without the pane font, as the columns were measured.
    auto fits = [hdc](const char* s, int nWidth) {
        SIZE sz {};
        GetTextExtentPoint32(hdc, s, int(std::strlen(s)), &sz);
        return sz.cx <= nWidth;
    };
    // The width beside the name is split 19 to 29: 240 pixels give 95 for the price and 145 for
    // the value.
    const int wPrice = w * 19 / 48;
    const int wValue = w * 29 / 48;
    std::vector<std::pair<std::string, std::string>> texts;
    for (int r = 0; r < m_nRows && r < int(pane.m_Items.size()); r++) {
        const ISCI& it = pane.m_Items[size_t(r)];
        char szPrice[48], szValue[48];
        std::snprintf(szPrice, sizeof szPrice, "%.2f", it.m_dPrice);
        std::snprintf(szValue, sizeof szValue, (i == 2 || i == 5 || i == 7) ? "%.3f" : "%.2f", it.m_dRankValue);
        // A number too wide for its column becomes a star, as a clipped number could be misread.
        // The texts are made here because the pane font is selected further down and would change
        // the measure.
        texts.emplace_back(fits(szPrice, wPrice) ? szPrice : "*", fits(szValue, wValue) ? szValue : "*");
    }

    HGDIOBJ hOldFont = m_hFont ? SelectObject(hdc, HGDIOBJ(m_hFont)) : nullptr;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, inverse);
    RECT rcTitle {rc.left, rc.top + 1, rc.right, rc.top + h};
    DrawText(hdc, pane.m_sTitle.c_str(), int(pane.m_sTitle.size()), &rcTitle, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    for (size_t r = 0; r < texts.size(); r++) {
        const ISCI& it = pane.m_Items[r];
        // The title takes the first row height, so item r starts at r + 1, moved 2 pixels clear of
        // the line.
        const int y = rc.top + h * (int(r) + 1) + 2;
        RECT rcName {rc.left, y, rc.left + m_nNameWidth, y + h};
        SetTextColor(hdc, ColorScheme[46]);
        DrawText(hdc, it.m_szStockName, int(strnlen(it.m_szStockName, sizeof it.m_szStockName)), &rcName,
                 DT_RIGHT | DT_SINGLELINE);
        const uint32_t f = it.m_uColorFlags;
        // The flags are tested in this order, and a price with none of them gets entry 18.
        SetTextColor(hdc, ColorScheme[(f & ISF_PRICE_EQUAL) ? 19 : (f & ISF_PRICE_NONE) ? 47 : (f & ISF_PRICE_UP) ? 20 : 18]);
        RECT rcPrice {rc.left + m_nNameWidth, y, rc.left + m_nNameWidth + wPrice, y + h};
        DrawText(hdc, texts[r].first.c_str(), int(texts[r].first.size()), &rcPrice, DT_RIGHT | DT_SINGLELINE);
        SetTextColor(hdc, ColorScheme[(f & ISF_VALUE_ZERO) ? 19 : (f & ISF_VALUE_NEUTRAL) ? 47 : (f & ISF_VALUE_UP) ? 20 : 18]);
        RECT rcValue {rcPrice.right, y, rc.right - 4, y + h};
        DrawText(hdc, texts[r].second.c_str(), int(texts[r].second.size()), &rcValue, DT_RIGHT | DT_SINGLELINE);
    }
    if (hOldFont)
        SelectObject(hdc, hOldFont);
    // The frame depends on the visible rows and not on the items, so the selection shows in a pane
    // that is still empty.
    if (pane.m_nSelRow >= 0 && pane.m_nSelRow < m_nRows) {
        RECT rcSel {rc.left + 2, rc.top + h * (pane.m_nSelRow + 1) + 2, rc.right - 2, rc.top + h * (pane.m_nSelRow + 2) + 1};
        HBRUSH hSel = CreateSolidBrush(ColorScheme[25]);
        FrameRect(hdc, &rcSel, hSel);
        DeleteObject(hSel);
    }
}

void TInteSort::Paint()
{
    HDC hdc = Canvas()->Handle();
    RECT rc = ClientRect();
    HBRUSH hBack = CreateSolidBrush(ColorScheme[0]);
    FillRect(hdc, &rc, hBack);
    DeleteObject(hBack);
    // Before the first layout the panes have no rectangles, so the background is enough.
    if (!m_bLaidOut)
        return;
    for (int i = 0; i < RANK_PANES; i++)
        PaintPane(hdc, i);
}

} // namespace boards

TMultiViewChild* MakeRankView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    return new boards::TInteSort(pPage, pAttr, pViewData, pHistory, pNode);
}
