// The quote boards' columns: the 39 column ids with their titles, the seven column tables
// every board of a kind of block shares, and their place in the user's SETTING.INI
// ([TableDef1] .. [TableDef7]: Count, FixedCol, Id, ColWidth).
#pragma once

#include "platform/core/PlatTypes.h"

#include <cstdint>
#include <string>

struct BlockRecord;
struct MVCDATA_12;

constexpr int BOARD_COLUMN_IDS = 39;  // ids 0..38
constexpr int BOARD_TABLES = 7;
constexpr int BOARD_MAX_COLUMNS = 64;

struct BoardColumnTables {
    int32_t m_anCount[BOARD_TABLES];
    int32_t m_anIds[BOARD_TABLES][BOARD_MAX_COLUMNS];    // the low byte is the id
    int32_t m_anWidths[BOARD_TABLES][BOARD_MAX_COLUMNS]; // in characters
    int32_t m_anSortColumn[BOARD_TABLES];                // always 0
    int32_t m_anFixed[BOARD_TABLES];
};

// The user's SETTING.INI, where the tables live.
std::string ColumnSettingFile();
// The section of table t (0..6): "TableDef1" .. "TableDef7".
std::string ColumnTableSection(int t);

// The tables of the process; null until the first board read them.
extern BoardColumnTables* g_pColumnTables;

// Reads the tables once per process from the user's SETTING.INI. A table whose Count is 0 or
// less is seeded from pSeed's board columns (null: the default columns).
void ReadColumnTables(const MVCDATA_12* pSeed);
// Writes the seven tables back (the main window's shut-down, through WriteColumnTables);
// nothing when none were read. False when they could not be written.
[[nodiscard]] bool SaveColumnTables();
// Frees the tables (the next board reads them again).
void FreeColumnTables();

// The table index (0..6) for a board's current block (null: none).
int ColumnTableOf(const BlockRecord* pBlock);
// The market kind of the block's market, -1 for none.
int BlockMarketKind(const BlockRecord* pBlock);
// The header title of a column id (GBK) as a board on that block shows it; ids outside
// 0..38 have an empty title.
std::string ColumnTitle(int iId, const BlockRecord* pBlock);
// The titles of ids 2 and 8 that the column set-up measures for a board on that block.
std::string MeasuredColumnTitle(int iId, const BlockRecord* pBlock);
