// The keyboard wizard ("智能键盘"): typed text lists every typed hot key, indicator, page and
// instrument it begins; instruments are found by code, name, trade code, share-code shortcuts,
// futures codes with a one-digit year and the pinyin initials of their names. Enter hands the
// chosen row to the main window through the result record; Esc leaves without a choice.
#pragma once

#include "client/shell/ViewServices.h"
#include "dio/StockRef.h"
#include "include/DataStruct.h"
#include "platform/forms/Grids.h"

#include <cstdint>
#include <string_view>

class CMqIndex;

// Kinds of a list row.
enum : uint16_t {
    SKB_HOTKEY = 0,
    SKB_STOCK = 1,
    SKB_INDEX = 2,
    SKB_PAGE = 3,
};

// Actions of the result record.
enum : uint16_t {
    SKB_DO_VIEW = 1,
    SKB_DO_PAGE = 2,
    SKB_DO_COMMAND = 3,
};

enum : int {
    SKB_MAX_RESULTS = 1024,
    SKB_MAX_STOCKS = 512,
    PY_LEVEL2_CHARS = 16,
};

struct SKB_ITEM {
    uint16_t m_uKind;
    uint16_t m_uIndex; // hot-key entry, instrument row of the list, indicator position, page number
};

// Hot-key entries in the order the wizard lists them.
extern const uint8_t g_abHotKeyOrder[82];
// First GB2312 level-1 character of each initial letter A..Z, and the end bound.
extern const uint16_t g_aPinyinBounds[27];

// Further characters per initial letter, read from [PYLEVEL2] of the settings ("A" .. "Z").
struct PinyinLevel2 {
    uint16_t m_aChars[26][PY_LEVEL2_CHARS] = {};
    bool m_bLoaded = false; // at least one character was taken

    // Reads the section from szFile; a value is taken as byte pairs, pairs with a byte below
    // 0xA0 skipped, at most 16 characters per letter.
    void Load(const char* szFile);
    bool Holds(int iLetter, uint16_t uChar) const;
};

// The settings file the table comes from.
extern const char* const PY_LEVEL2_FILE;
// The one table the wizard and the block editor share, read again from the settings (one read
// of the section) each time one of them opens.
const PinyinLevel2& ReloadPinyinLevel2();

// Typed text against the start of a candidate: ASCII letters without case, everything else,
// and both bytes of a double-byte character, exactly.
bool MatchPrefix(std::string_view typed, std::string_view candidate);
// Both texts equal in that sense.
bool MatchWhole(std::string_view typed, std::string_view candidate);
// The pinyin-initial test: typed ASCII letters, digits and '.' (any) against a run of the
// name's characters.
bool MatchPinyin(std::string_view name, std::string_view typed, const PinyinLevel2* pLevel2);
// A futures code typed with a one-digit year ("a905", "SR905") given the decade of iYear
// (the next decade when the typed year digit is below iYear's last digit); false when the
// text has no such form.
bool ExpandFuturesCode(std::string_view typed, int iYear, char (&szExpanded)[8]);

class TSmartKBForm : public TSmartKB {
public:
    explicit TSmartKBForm(TComponent* AOwner);

    // Rebuilds the list from a typed text; true when anything is listed.
    bool BuildResults(std::string_view text);
    bool MatchHotKeys(std::string_view text);
    bool MatchIndexes(std::string_view text);
    bool MatchPages(std::string_view text);
    bool MatchStocks(std::string_view text);
    bool MatchPinyin(std::string_view name, std::string_view text) const;
    void LoadPyLevel2();

    void Edit1Change(TObject* Sender);
    void Edit1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void DrawGrid1KeyPress(TObject* Sender, char& Key);
    void DrawGrid1DblClick(TObject* Sender);
    void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, const RECT& Rect, TGridDrawState State);

    // The texts of a list row's two cells.
    std::string CellText(int ACol, int ARow) const;

    TDrawGrid* DrawGrid1;

    int m_nResults = 0;
    SKB_ITEM m_aResults[SKB_MAX_RESULTS] = {};
    int m_nStocks = 0;
    STKPTR m_aStockPtrs[SKB_MAX_STOCKS];
    // The indicator of each indicator row, found once per search.
    const CMqIndex* m_apRowIndexes[SKB_MAX_RESULTS] = {};
    const PinyinLevel2* m_pPyLevel2 = nullptr;
    int m_nYear = 0; // the year futures codes are expanded for; 0 for today's

private:
    void AddResult(uint16_t uKind, uint16_t uIndex);
    bool AddStock(STKPTR stock, bool bFirst);
    void TakeRow(int iRow);
};

