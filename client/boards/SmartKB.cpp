/*
 * Turns text typed into a small dialog into a list of matching hot keys, indicators, pages and
 * instruments, and passes the row picked to the caller through m_Result. A text change runs
 * BuildResults, which empties the lists and lets the matchers append rows of kind and index. The
 * grid paints those rows through CellText, and Enter goes to TakeRow, which resolves the index
 * again, fills the record and ends the modal loop. Row indexes hold only until the next search.
 * The free functions above the form do the text comparing and keep no state apart from one shared
 * table of extra pinyin characters.
 */
#include "client/boards/SmartKB.h"

#include "client/shell/PageList.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/HotKey.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

// The values are positions in HotKeyTable, with 0 to 81 occurring once each. Their order here is
// the order of the hot-key rows; entry 81, for example, is tried second. A value left out would
// make its hot key impossible to find by typing.
const uint8_t g_abHotKeyOrder[82] = {
    0,  81, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 73, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
    74, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 76, 77, 78, 79, 80, 75,
};

// 啊 芭 擦 搭 蛾 发 噶 哈 击 击 喀 垃 妈 拿 哦 啪 期 然 撒 塌 挖 挖 挖 昔 压 匝, then 座.
const uint16_t g_aPinyinBounds[27] = {
    0xB0A1, 0xB0C5, 0xB2C1, 0xB4EE, 0xB6EA, 0xB7A2, 0xB8C1, 0xB9FE, 0xBBF7,
    0xBBF7, 0xBFA6, 0xC0AC, 0xC2E8, 0xC4C3, 0xC5B6, 0xC5BE, 0xC6DA, 0xC8BB,
    0xC8F6, 0xCBFA, 0xCDDA, 0xCDDA, 0xCDDA, 0xCEF4, 0xD1B9, 0xD4D1, 0xD7F9,
};

const char* const PY_LEVEL2_FILE = "..\\CFG\\SETTING.INI";

namespace {

// ASCII only and independent of the locale. The unsigned parameter matters: bytes of double-byte
// characters arrive as 0x80 and up, not as negative numbers.
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

} // namespace

namespace {

// A profile value as GetPrivateProfileString gives it: blanks around it removed, and one
// pair of matching quotes.
std::string_view ProfileValue(std::string_view v)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!v.empty() && blank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && blank(v.back()))
        v.remove_suffix(1);
    // Quotes come off after the outer blanks, so blanks inside the quotes survive. The size test
    // stops a lone quote character from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

} // namespace

void PinyinLevel2::Load(const char* szFile)
{
    // A reload replaces the old table completely. The zeros left behind also mark unused slots,
    // which Holds relies on.
    std::memset(m_aChars, 0, sizeof m_aChars);
    m_bLoaded = false;
    // The whole section in one read: "key=value" strings, the list ended by an empty one.
    std::vector<char> section(64 * 1024);
    const DWORD nRead = GetPrivateProfileSection("PYLEVEL2", section.data(), DWORD(section.size()), szFile);
    bool abSeen[26] = {};
    for (size_t i = 0; i < nRead && i < section.size() && section[i];) {
        // The length is bounded by the rest of the buffer, so a string without a terminator cannot
        // lead the scan past the end. The step after it also skips the terminating zero.
        const std::string_view line(&section[i], strnlen(&section[i], section.size() - i));
        i += line.size() + 1;
        const size_t nEq = line.find('=');
        if (nEq == std::string_view::npos)
            continue;
        const std::string_view key = ProfileValue(line.substr(0, nEq));
        if (key.size() != 1 || !IsLetter(static_cast<unsigned char>(key[0])))
            continue;
        const int iLetter = Upper(static_cast<unsigned char>(key[0])) - 'A';
        // Of repeated keys the first counts.
        if (abSeen[iLetter])
            continue;
        // Marked before the value is looked at, so a first "A=" with nothing usable still shuts
        // out a later "A=" line.
        abSeen[iLetter] = true;
        std::string_view value = ProfileValue(line.substr(nEq + 1));
        value = value.substr(0, std::min<size_t>(value.size(), 511));
        const auto* p = reinterpret_cast<const unsigned char*>(value.data());
        const size_t n = value.size();
        int k = 0;
        // Pairs are cut at fixed even offsets. A skipped pair uses up no slot, but a single ASCII
        // byte shifts what follows: 78 B0 A1 gives the pair 78 B0, which is dropped, and A1 is
        // left over without a partner. The j + 1 test keeps an odd last byte from being read as
        // half a pair.
        for (size_t j = 0; j + 1 < n && k < PY_LEVEL2_CHARS; j += 2)
            if (p[j] >= 0xA0 && p[j + 1] >= 0xA0)
                m_aChars[iLetter][k++] = uint16_t(p[j] << 8 | p[j + 1]);
        if (k > 0)
            m_bLoaded = true;
    }
}

const PinyinLevel2& ReloadPinyinLevel2()
{
    // One object lives for the whole run, so a reference or pointer handed out earlier stays valid
    // and sees the newly loaded characters.
    static PinyinLevel2 s_table;
    s_table.Load(PY_LEVEL2_FILE);
    return s_table;
}

bool PinyinLevel2::Holds(int iLetter, uint16_t uChar) const
{
    // Zero is refused because unfilled slots hold zero and would otherwise count as a match.
    if (!m_bLoaded || iLetter < 0 || iLetter >= 26 || uChar == 0)
        return false;
    return std::find(std::begin(m_aChars[iLetter]), std::end(m_aChars[iLetter]), uChar) != std::end(m_aChars[iLetter]);
}

bool MatchPrefix(std::string_view typed, std::string_view candidate)
{
    // A double-byte character compares whole; its trail byte is never folded.
    return typed.size() <= candidate.size() && GbkCompareNoCase(typed, candidate.substr(0, typed.size())) == 0;
}

bool MatchWhole(std::string_view typed, std::string_view candidate)
{
    return GbkCompareNoCase(typed, candidate) == 0;
}

// Turns the name into cells, then slides the typed text along them; a hit at any starting cell is
// enough. Typed text needs at least one ASCII letter and no byte from 0x80 up, so "600" or "."
// alone never matches here and is left to the prefix tests.
bool MatchPinyin(std::string_view name, std::string_view typed, const PinyinLevel2* pLevel2)
{
    if (name.empty() || typed.empty())
        return false;
    bool bLetter = false;
    for (char ch : typed) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80)
            return false;
        bLetter = bLetter || IsLetter(c);
    }
    if (!bLetter)
        return false;
    // The name as cells: a double-byte character, an upper-cased letter or a digit each.
    uint16_t aCells[8];
    // At most eight cells are kept, so characters beyond them cannot be found by initials. Blanks,
    // punctuation and extension characters make no cell, which puts their neighbours side by side:
    // "*ST" becomes S, T.
    size_t nCells = 0;
    for (size_t i = 0; i < name.size() && nCells < 8;) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsGbkLead(c)) {
            // A lead byte at the very end of the name has no trail byte to read, so the scan stops
            // there.
            if (i + 1 >= name.size())
                break;
            // Characters of the GBK extension (lead below 0xA0) have no initial here.
            if (c >= 0xA0)
                aCells[nCells++] = uint16_t(c << 8 | static_cast<unsigned char>(name[i + 1]));
            i += 2;
            continue;
        }
        if (IsLetter(c))
            aCells[nCells++] = Upper(c);
        else if (IsDigit(c))
            aCells[nCells++] = c;
        i++;
    }
    const size_t L = typed.size();
    if (L > nCells)
        return false;
    // The bound j + L <= nCells keeps aCells[j + k] within the filled cells. With 4 cells and 2
    // typed characters, j runs from 0 to 2.
    for (size_t j = 0; j + L <= nCells; j++) {
        size_t k = 0;
        for (; k < L; k++) {
            const auto ch = static_cast<unsigned char>(typed[k]);
            const uint16_t cell = aCells[j + k];
            // A dot stands for any one cell, but still needs a cell to stand on.
            if (ch == '.')
                continue;
            if (IsLetter(ch) && cell >= 0xA000) {
                const int x = Upper(ch) - 'A';
                // The range includes its lower bound and excludes the upper one: F runs from
                // 0xB7A2 up to, but not including, 0xB8C1. I, U and V have equal bounds and so an
                // empty range; they can match a double-byte cell only through the two tests below.
                if (cell >= g_aPinyinBounds[x] && cell < g_aPinyinBounds[x + 1])
                    continue;
                // The full-width capital letters of GB2312 start at 0xA3C1, so a typed "a" also
                // finds a full-width A in a name.
                if (cell == uint16_t(0xA300 | (0xC1 + x)))
                    continue;
                if (pLevel2 && pLevel2->Holds(x, cell))
                    continue;
                break;
            }
            // Reached by typed digits and by letters facing a single-byte cell. A double-byte cell
            // offers its lead byte, at least 0xA0, which never equals typed ASCII, so a digit does
            // not match a Chinese character.
            const unsigned uFirst = cell >= 0x100 ? cell >> 8 : cell;
            if (uFirst != Upper(ch))
                break;
        }
        if (k == L)
            return true;
    }
    return false;
}

// Accepts one or two letters followed by one to three digits and inserts a decade digit before the
// first of them. For 2024, "a905" gives "a2905", while "SR305" gives "SR3305" because 3 is below
// 4. The longest result is six characters, which fits the buffer with its terminator.
bool ExpandFuturesCode(std::string_view t, int iYear, char (&szExpanded)[8])
{
    // Cleared before any test, because MatchStocks builds a string view from the buffer even when
    // this returns false.
    szExpanded[0] = 0;
    const size_t L = t.size();
    if (L == 0 || L > 5 || !IsLetter(static_cast<unsigned char>(t[0])))
        return false;
    auto digit = [&t](size_t i) { return IsDigit(static_cast<unsigned char>(t[i])); };
    // Positions past the end count as digits, so a half-typed "a9" is expanded too. The limit of 4
    // on the one-letter form keeps out "a0905", which already carries its two-digit year.
    auto digitOrEnd = [&](size_t i) { return i >= t.size() || digit(i); };
    size_t nHead;
    if (L >= 2 && digit(1) && L <= 4 && digitOrEnd(2) && digitOrEnd(3))
        nHead = 1;
    else if (L >= 3 && IsLetter(static_cast<unsigned char>(t[1])) && digit(2) && digitOrEnd(3) && digitOrEnd(4))
        nHead = 2;
    else
        return false;
    // A negative year would give negative remainders and a decade character outside '0' to '9'.
    const int nYear = std::max(iYear, 0);
    int iDecade = nYear / 10 % 10;
    // A year digit below this year's lies in the next decade, wrapping after 9.
    if (t[nHead] - '0' < nYear % 10)
        iDecade = (iDecade + 1) % 10;
    const std::string_view head = t.substr(0, nHead), tail = t.substr(nHead);
    std::snprintf(szExpanded, sizeof szExpanded, "%.*s%c%.*s", int(head.size()), head.data(), char('0' + iDecade),
                  int(tail.size()), tail.data());
    return true;
}

// ---------------------------------------------------------------------------------------

TSmartKBForm::TSmartKBForm(TComponent* AOwner)
    : TSmartKB(AOwner)
{
    SetCaption(GBK("智能键盘"));
    SetClientWidth(151);
    SetClientHeight(167);
    Edit1->SetBounds(0, 0, 151, 21);
    Edit1->SetMaxLength(8);
    Edit1->OnKeyDown = [this](TObject* s, WORD& Key, TShiftState Shift) { Edit1KeyDown(s, Key, Shift); };
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };

    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->SetBorderStyle(bsNone);
    DrawGrid1->SetBounds(0, 23, 151, 144);
    DrawGrid1->SetFixedRows(0);
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetColCount(2);
    DrawGrid1->SetRowCount(1);
    DrawGrid1->SetGridLineWidth(0);
    DrawGrid1->SetDefaultRowHeight(18);
    DrawGrid1->SetOptions(goRowSelect);
    DrawGrid1->SetScrollBars(ssNone);
    // The grid paints nothing by itself, so DrawGrid1DrawCell has to fill the background as well
    // as write the text.
    DrawGrid1->SetDefaultDrawing(false);
    DrawGrid1->SetColWidths(0, 50);
    DrawGrid1->SetColWidths(1, DrawGrid1->ClientWidth() - 50);
    DrawGrid1->SetLeftCol(0);
    DrawGrid1->SetTopRow(0);
    DrawGrid1->SetCol(0);
    DrawGrid1->SetRow(0);
    // Disabled until a search finds something; DrawGrid1DblClick checks this state, so the blank
    // row cannot be picked.
    DrawGrid1->SetEnabled(false);
    DrawGrid1->OnDrawCell = [this](TObject* s, int c, int r, const RECT& rc, TGridDrawState st) {
        DrawGrid1DrawCell(s, c, r, rc, st);
    };
    DrawGrid1->OnKeyPress = [this](TObject* s, char& Key) { DrawGrid1KeyPress(s, Key); };
    DrawGrid1->OnDblClick = [this](TObject* s) { DrawGrid1DblClick(s); };

    // Starts as "nothing chosen", and only TakeRow sets it to 1, so a dialog closed in any other
    // way reports no choice.
    m_Result.m_bChosen = 0;
    LoadPyLevel2();
}

void TSmartKBForm::LoadPyLevel2()
{
    m_pPyLevel2 = &ReloadPinyinLevel2();
}

bool TSmartKBForm::MatchPinyin(std::string_view name, std::string_view text) const
{
    return ::MatchPinyin(name, text, m_pPyLevel2);
}

// Rows beyond SKB_MAX_RESULTS are dropped without notice. Kinds searched earlier therefore have
// the first claim on the space.
void TSmartKBForm::AddResult(uint16_t uKind, uint16_t uIndex)
{
    if (m_nResults < SKB_MAX_RESULTS)
        m_aResults[m_nResults++] = {uKind, uIndex};
}

bool TSmartKBForm::BuildResults(std::string_view text)
{
    // Both counts must be reset here, since the hot-key, indicator and page matchers append to
    // whatever rows are there.
    m_nResults = 0;
    m_nStocks = 0;
    if (text.size() > 63)
        text = text.substr(0, 63);
    if (text.empty())
        return false;
    MatchHotKeys(text);
    MatchIndexes(text);
    MatchPages(text);
    MatchStocks(text);
    // Instruments become rows only after their search has ended. AddStock may push one to the
    // front and shift the rest, which would leave indexes handed out earlier pointing at the wrong
    // instruments.
    for (int r = 0; r < m_nStocks; r++)
        AddResult(SKB_STOCK, uint16_t(r));
    return m_nResults > 0;
}

bool TSmartKBForm::MatchHotKeys(std::string_view text)
{
    const int n0 = m_nResults;
    for (const uint8_t e : g_abHotKeyOrder) {
        const HotKeyEntry& h = HotKeyTable[e];
        const std::string_view chars = FieldText(h.m_szChars, sizeof h.m_szChars);
        if (h.m_uCommand && h.m_uKeys == HK_ENTER && !chars.empty() && MatchPrefix(text, chars))
            AddResult(SKB_HOTKEY, e);
    }
    return m_nResults > n0;
}

bool TSmartKBForm::MatchIndexes(std::string_view text)
{
    const int n0 = m_nResults;
    // Counts indicators across all groups, matching or not, so it is a position in the whole
    // sequence. The loop stops once it no longer fits the 16-bit row index.
    unsigned n = 0;
    for (const CMqIndexGroup* g = g_IndexManager.GetFirstGroup(); g; g = g->GetNext())
        for (const CMqIndex* p = g->GetFirstIndex(); p && n <= 0xFFFF; p = p->m_pNextIndex, n++)
            if (MatchPrefix(text, FieldText(p->m_szName, sizeof p->m_szName)) && m_nResults < SKB_MAX_RESULTS) {
                // Stored under the row number that AddResult is about to use, so it must come
                // first. The space test in the condition keeps this write inside the array.
                m_apRowIndexes[m_nResults] = p;
                AddResult(SKB_INDEX, uint16_t(n));
            }
    return m_nResults > n0;
}

bool TSmartKBForm::MatchPages(std::string_view text)
{
    const int n0 = m_nResults;
    const int nPages = std::clamp(g_nPages, 0, int(MAX_PAGES));
    // Page 0 is the default page and has no entry in g_pPages; page i is entry i - 1, hence the
    // inclusive bound. With 12 usable pages, ".1" lists .1, .10, .11 and .12, and a lone "." lists
    // them all.
    for (int i = 0; i <= nPages; i++) {
        char sz[16];
        std::snprintf(sz, sizeof sz, ".%d", i);
        if (!MatchPrefix(text, sz))
            continue;
        if (i == 0 || (g_pPages && g_pPages[i - 1].m_szPath[0]))
            AddResult(SKB_PAGE, uint16_t(i));
    }
    return m_nResults > n0;
}

// With bFirst the instrument goes ahead of those already held, so of several such hits the last
// one found leads. A full list refuses even these, which leaves room for the shift by one.
bool TSmartKBForm::AddStock(STKPTR stock, bool bFirst)
{
    if (m_nStocks >= SKB_MAX_STOCKS)
        return false;
    int i = m_nStocks;
    if (bFirst) {
        // Source and target overlap by all but one element, so the copy has to run from the back.
        std::copy_backward(m_aStockPtrs, m_aStockPtrs + m_nStocks, m_aStockPtrs + m_nStocks + 1);
        i = 0;
    }
    m_aStockPtrs[i] = stock;
    m_nStocks++;
    return true;
}

bool TSmartKBForm::MatchStocks(std::string_view t)
{
    m_nStocks = 0;
    const size_t L = t.size();
    auto digits = [&t](size_t n) {
        return t.size() >= n && std::all_of(t.begin(), t.begin() + long(n), [](char c) { return IsDigit(c); });
    };
    // Share-code shortcuts, looked up in the first two markets.
    const char* apszPrefix[2] = {nullptr, nullptr};
    // Three or four digits are completed to six: "519" tries 600519, then 000519; "0001" tries
    // 000001, then 600001.
    if (L == 3 && digits(3)) {
        apszPrefix[0] = "600";
        apszPrefix[1] = "000";
    } else if (L == 4 && digits(4)) {
        apszPrefix[0] = "00";
        apszPrefix[1] = "60";
    }
    for (const char* szPrefix : apszPrefix) {
        if (!szPrefix)
            continue;
        char szCode[16];
        std::snprintf(szCode, sizeof szCode, "%s%.*s", szPrefix, int(L), t.data());
        for (WORD wMarket = 0; wMarket < 2; wMarket++) {
            STKPTR stock(0, 0, STK_NO_ROW);
            // The lookup gets a copy because it takes the market by pointer; the loop counter
            // stays untouched whatever it writes there.
            WORD w = wMarket;
            // The first market that knows the code ends the search for this prefix, even if the
            // instrument has no name row and is not added.
            if (FindStockByCode(szCode, &w, &stock, false)) {
                if (GetNameRow(stock))
                    AddStock(stock, false);
                break;
            }
        }
    }

    // A nonzero m_nYear fixes the year for futures codes; otherwise the local date supplies it,
    // with tm_year counting from 1900.
    const int nYear = m_nYear ? m_nYear : [] {
        const std::time_t now = std::time(nullptr);
        std::tm tmNow {};
        localtime_r(&now, &tmNow);
        return tmNow.tm_year + 1900;
    }();
    char szExpanded[8];
    const bool bExpanded = ExpandFuturesCode(t, nYear, szExpanded);
    const std::string_view expanded(szExpanded);

    const int nMarkets = std::min<int>(g_nMarketCount, MAX_BLOCKS);
    for (int m = 0; m < nMarkets && m_nStocks < SKB_MAX_STOCKS; m++) {
        const BlockRecord& b = g_Blocks[m];
        if (!b.m_bUsed || !b.m_pItems)
            continue;
        const int n = std::min<int>(b.m_uCount, MAX_BLOCK_ITEMS);
        for (int i = 0; i < n && m_nStocks < SKB_MAX_STOCKS; i++) {
            const STKPTR stock(b.m_pItems[i].m_uMarket, 0, b.m_pItems[i].m_uRow);
            const NameTableRow* r = GetNameRow(stock);
            if (!r)
                continue;
            const TradeCodeRow* tc = GetTradeCodeRow(stock);
            const std::string_view code = FieldText(r->m_szCode, sizeof r->m_szCode);
            const std::string_view name = FieldText(r->m_szName, sizeof r->m_szName);
            const std::string_view trade = tc ? FieldText(tc->m_szCode, sizeof tc->m_szCode) : std::string_view();
            // The expanded futures code is compared with trade codes only, and tc may be null, so
            // each use of trade is guarded by it.
            const bool bMatch = MatchPrefix(t, code) || MatchPrefix(t, name) || (tc && MatchPrefix(t, trade)) ||
                                (tc && bExpanded && MatchPrefix(expanded, trade));
            // Typing a complete code or trade code puts that instrument at the top of the
            // instruments. Hits by name, by expanded code or by initials keep the order in which
            // they were found; initials are tried only when the direct tests fail.
            if (bMatch)
                AddStock(stock, MatchWhole(t, code) || (tc && MatchWhole(t, trade)));
            else if (MatchPinyin(name, t))
                AddStock(stock, false);
        }
    }
    return m_nStocks > 0;
}

std::string TSmartKBForm::CellText(int ACol, int ARow) const
{
    // The grid keeps one row even when nothing was found, and this test makes that row come out
    // blank.
    if (ARow < 0 || ARow >= m_nResults)
        return {};
    const SKB_ITEM& it = m_aResults[ARow];
    switch (it.m_uKind) {
    case SKB_HOTKEY: {
        const HotKeyEntry& h = HotKeyTable[it.m_uIndex % HOTKEY_SLOTS];
        return ACol == 0 ? std::string(FieldText(h.m_szChars, sizeof h.m_szChars))
                         : std::string(FieldText(h.m_szName, sizeof h.m_szName));
    }
    case SKB_STOCK: {
        // The index is checked against the current list and the name row is looked up again at
        // each call, so an instrument without one shows as blank.
        const NameTableRow* r = it.m_uIndex < m_nStocks ? GetNameRow(m_aStockPtrs[it.m_uIndex]) : nullptr;
        if (!r)
            return {};
        return ACol == 0 ? std::string(FieldText(r->m_szCode, sizeof r->m_szCode))
                         : std::string(FieldText(r->m_szName, sizeof r->m_szName));
    }
    case SKB_INDEX: {
        const CMqIndex* p = m_apRowIndexes[ARow];
        if (!p)
            return {};
        return ACol == 0 ? std::string(FieldText(p->m_szName, sizeof p->m_szName))
                         : std::string(FieldText(p->m_szDescription, sizeof p->m_szDescription));
    }
    case SKB_PAGE: {
        // Sized for a full page name plus the caption put before it; snprintf cuts anything
        // longer.
        char sz[PAGE_NAME_SIZE + 16];
        if (ACol == 0)
            std::snprintf(sz, sizeof sz, ".%d", it.m_uIndex);
        else if (it.m_uIndex == 0 || !g_pPages || it.m_uIndex > g_nPages)
            std::snprintf(sz, sizeof sz, "%s", GBK("默认页面"));
        else {
            const CPageData& p = g_pPages[it.m_uIndex - 1];
            const std::string_view name = FieldText(p.m_szName, sizeof p.m_szName);
            std::snprintf(sz, sizeof sz, "%s%.*s", GBK("页面:"), int(name.size()), name.data());
        }
        return sz;
    }
    default:
        return {};
    }
}

void TSmartKBForm::Edit1Change(TObject*)
{
    // The return value is not needed, since m_nResults tells the same and also sets the row count.
    BuildResults(Edit1->Text());
    if (m_nResults > 0) {
        if (!DrawGrid1->Enabled())
            DrawGrid1->SetEnabled(true);
        DrawGrid1->SetRowCount(m_nResults);
        DrawGrid1->Invalidate();
    } else {
        // One blank row while nothing matches; typing goes on in the edit box.
        DrawGrid1->SetRowCount(1);
        DrawGrid1->Invalidate();
        // Focus moves to the edit box before the grid is disabled, because a disabled control
        // cannot take the keys typed next.
        if (Enabled() && Visible() && Edit1->CanFocus())
            Edit1->SetFocus();
        DrawGrid1->SetEnabled(false);
    }
    // Each search selects the top row again, so Enter takes the first hit and not a row number
    // left from the previous list.
    DrawGrid1->SetRow(0);
}

void TSmartKBForm::TakeRow(int iRow)
{
    // The caller must have checked iRow against m_nResults. The early returns below leave the
    // dialog open and m_bChosen untouched.
    const SKB_ITEM& it = m_aResults[iRow];
    _op_rlt_& r = m_Result;
    switch (it.m_uKind) {
    case SKB_HOTKEY:
        r.m_uAction = SKB_DO_COMMAND;
        r.m_nIndex = it.m_uIndex;
        break;
    case SKB_INDEX: {
        const CMqIndex* p = m_apRowIndexes[iRow];
        if (!p)
            return;
        r.m_uAction = SKB_DO_VIEW;
        const std::string_view name = FieldText(p->m_szName, sizeof p->m_szName);
        std::snprintf(r.m_Attr.m_aszAreaNames[0], VA_NAME_LEN, "%.*s", int(name.size()), name.data());
        break;
    }
    case SKB_PAGE:
        r.m_uAction = SKB_DO_PAGE;
        r.m_nIndex = it.m_uIndex;
        r.m_nPage = it.m_uIndex;
        break;
    case SKB_STOCK:
        if (it.m_uIndex >= m_nStocks)
            return;
        r.m_uAction = SKB_DO_VIEW;
        r.m_Attr.m_Stock.Set(m_aStockPtrs[it.m_uIndex]);
        break;
    default:
        return;
    }
    // Set last, once the row has proved usable. Indicators and instruments share SKB_DO_VIEW, so
    // the kind tells the receiver which part of the record was filled.
    r.m_uKind = it.m_uKind;
    r.m_bChosen = 1;
    SetModalResult(mrOk);
}

void TSmartKBForm::Edit1KeyDown(TObject*, WORD& Key, TShiftState)
{
    switch (Key) {
    case VK_RETURN: {
        Key = 0;
        const int iRow = DrawGrid1->Row();
        // The row must be taken before the text is cleared, because a search for empty text leaves
        // no rows.
        if (m_nResults > 0 && iRow >= 0 && iRow < m_nResults)
            TakeRow(iRow);
        Edit1->SetText("");
        return;
    }
    case VK_ESCAPE:
        Key = 0;
        m_Result.m_bChosen = 0;
        SetModalResult(mrCancel);
        return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        // Saved first, because zeroing Key marks the keystroke as handled and would otherwise lose
        // its value. The grid then moves its selection while focus stays in the edit box.
        const WORD wKey = Key;
        Key = 0;
        PostMessage(DrawGrid1->Handle(), WM_KEYDOWN, wKey, 0);
        if (wKey == VK_UP || wKey == VK_DOWN)
            PostMessage(Edit1->Handle(), WM_KEYDOWN, VK_END, 0);
        return;
    }
    default:
        return;
    }
}

void TSmartKBForm::DrawGrid1KeyPress(TObject*, char& Key)
{
    // Kept before Key is cleared, so the grid does not act on the character itself. It is posted
    // to the edit box as an unsigned byte, since a byte of a double-byte character could otherwise
    // turn into a negative message parameter.
    const char c = Key;
    Key = 0;
    // Enter and Esc act as in the edit box; any other character is typed there.
    if (c == '\r')
        PostMessage(Edit1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    else if (c == 0x1B)
        PostMessage(Edit1->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    else
        PostMessage(Edit1->Handle(), WM_CHAR, static_cast<unsigned char>(c), 0);
}

void TSmartKBForm::DrawGrid1DblClick(TObject*)
{
    // Posts Enter to the edit box, so a double click takes the same path through Edit1KeyDown and
    // picks the grid's current row.
    if (DrawGrid1->Enabled())
        PostMessage(Edit1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
}

void TSmartKBForm::DrawGrid1DrawCell(TObject*, int ACol, int ARow, const RECT& Rect, TGridDrawState State)
{
    TCanvas* c = DrawGrid1->Canvas();
    const bool bSelected = (State & (gdSelected | gdFocused)) != 0;
    c->Brush()->Color = bSelected ? TColor(0x808080) : clWhite;
    c->FillRect(Rect);
    // Colours are stored with blue in the high byte: hot keys come out red (0x0000FF), instruments
    // blue (0xFF0000) and indicators green. Pages and the first column stay black, and a selected
    // row is yellow on grey whatever its kind.
    TColor cr = clBlack;
    if (bSelected)
        cr = TColor(0x00FFFF);
    else if (ACol == 1 && ARow < m_nResults) {
        // Reached only for rows below m_nResults, so the blank row never reads an old entry of
        // m_aResults.
        switch (m_aResults[ARow].m_uKind) {
        case SKB_HOTKEY:
            cr = TColor(0x0000FF);
            break;
        case SKB_STOCK:
            cr = TColor(0xFF0000);
            break;
        case SKB_INDEX:
            cr = TColor(0x008000);
            break;
        default:
            break;
        }
    }
    c->Font()->SetColor(cr);
    c->TextRect(Rect, Rect.left + 1, Rect.top + 1, CellText(ACol, ARow));
}
