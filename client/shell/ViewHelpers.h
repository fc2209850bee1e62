// What the views share beside their base class: the three view fonts, the value of a quote
// field by column id, the local sorts of board rows, stepping through a block's members, the
// up/down colour of a value, text placed in a grid cell, and adding an instrument to a user
// block.
#pragma once

#include "dio/StockRef.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>

class TTerminal;
class TWinControl;

// The three view fonts, from FontScheme entries 2, 3 and 4; rebuilt, never merely freed.
extern HFONT g_apViewFonts[3];
void BuildViewFonts();
// A font of the user's font table: the entry's face and size (plus iSizeStep), weight iWeight or,
// with 0, bold by the entry's flag. Entries outside the table take the nearest one.
HFONT CreateSchemeFont(int iEntry, int iWeight = 0, int iSizeStep = 0);

// A quote board's row: the instrument (market, class, row), the sequence key, six bytes of
// the board's own.
struct BOARD_ROW {
    BYTE m_byMarket;
    BYTE m_byClass;
    WORD m_wRow;
    WORD m_wOrder;
    BYTE m_abOwn[6];
};
static_assert(sizeof(BOARD_ROW) == 12);

// The value of column id for the instrument; false when the column has no value for it. Id 31
// copies the four bytes of the change time into the first four bytes of *pValue.
bool GetQuoteFieldValue(DWORD uStock, int iId, double* pValue);

void SortRowsByOrder(BOARD_ROW* pRows, int n, bool bAscending);
// Rows without a name row sort last, keeping their order.
void SortRowsByName(BOARD_ROW* pRows, int n, bool bAscending);
void SortRowsByKey(BOARD_ROW* pRows, double* pKeys, int n, bool bDescending);
void ShellSortRowsByKey(BOARD_ROW* pRows, double* pKeys, int n, bool bDescending);
// The best n entries first, in order; the rest in no particular order.
void SortTopStocksByKey(STKPTR* pList, double* pKeys, int nCount, int n, bool bDescending);

// The member after (before) the instrument in the block, wrapping; the instrument itself when
// the block is missing or empty or does not hold it.
STKPTR NextStockInBlock(WORD uBlockId, STKPTR stock);
STKPTR PrevStockInBlock(WORD uBlockId, STKPTR stock);

COLORREF UpDownColor(int32_t nValue, int32_t nReference);

// Horizontal and vertical modes: 0 centred, 2 right (bottom), anything else left (top); 3
// pixels from the edge. "***" when the text does not fit with 6 pixels to spare.
void DrawCellText(HDC hdc, const RECT& rc, const char* szText, int iHorz, int iVert);
// "a / b", a and b in their colours, the separator in ColorScheme entry 46.
void DrawCellPair(HDC hdc, const RECT& rc, COLORREF crA, COLORREF crB, const char* szA, const char* szB, int iHorz,
                  int iVert);

// Asks for a user block and adds the instrument to it (no duplicates, at most 7168 members);
// VN_BLOCK goes to the views when the choice was confirmed, also when nothing was added.
void AddStockToUserBlock(TWinControl* pOwner, TTerminal& terminal, STKPTR stock);
