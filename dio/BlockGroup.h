// Instrument blocks: named lists of instruments in block groups. One group is built from
// the market tables (a block per market and per instrument class), one is read from the
// preset file "..\cfg\blocks.ini" and one from the user's "%sblocks.ini".
//
// Block file (the versioned form, the only one written): [FileInfo] Version=1, then one
// section per block named by the block, with keys I1, I2, ... = "<market code> <code>".
// The old form, read only, has lines "<market code> <code>" or "<2-digit market index>  <code>".
#pragma once

#include "dio/StockRef.h"
#include "platform/core/PlatTypes.h"

#include <cstdint>
#include <string>

class CNameTableMove;

enum : int {
    MAX_BLOCK_GROUPS = 32,
    MAX_BLOCKS = 512,
    MAX_BLOCK_ITEMS = 7168,
};

// Kinds of a block group.
enum : uint32_t {
    BLOCK_GROUP_MARKET = 0,
    BLOCK_GROUP_PRESET = 1,
    BLOCK_GROUP_USER = 2,
};

// Kinds of a block.
enum : BYTE {
    BLOCK_MARKET = 0,
    BLOCK_CLASS = 1,
    BLOCK_PRESET = 2,
    BLOCK_USER = 3,
};

struct BlockItem {
    BYTE m_uMarket;
    BYTE m_uClass;
    WORD m_uRow;          // in the market's name table
    WORD m_uOrder;        // position of the item in its block
    WORD m_uFlashStamp;   // 0 here; the quote board's own
    DWORD m_uChangeFlags; // 0 here; the quote board's own
};

struct BlockGroupRecord {
    char m_szName[16];
    char m_szFile[260]; // empty for the group built from the market tables
    uint32_t m_uKind;
    uint16_t m_uIndex;
    uint16_t m_uBlockCount;
    uint16_t m_auBlockIds[MAX_BLOCKS];
};

struct BlockRecord {
    char m_szName[16];  // at most 15 bytes
    uint16_t m_uGroup;
    uint16_t m_uId;     // its slot in g_Blocks
    uint16_t m_uMarket;
    uint16_t m_uSubIndex; // market blocks: the market; class blocks: a running number; file blocks: position in the group
    BYTE m_bUsed;
    BYTE m_uKind;
    uint16_t m_uCount;
    BlockItem* m_pItems;  // MAX_BLOCK_ITEMS items, kept with the slot
};

// The section of the file's version entry; no block may be named so.
inline constexpr char BLOCK_FILE_INFO[] = "FileInfo";

extern BlockGroupRecord g_BlockGroups[MAX_BLOCK_GROUPS];
extern int g_nBlockGroups;
extern BlockRecord g_Blocks[MAX_BLOCKS];
extern int g_nBlocks; // slots handed out so far, used or freed again

// Owns the block tables: built on construction, item arrays freed on destruction.
class TBlockGroup {
public:
    TBlockGroup();
    ~TBlockGroup();
    TBlockGroup(const TBlockGroup&) = delete;
    TBlockGroup& operator=(const TBlockGroup&) = delete;
};

// Clears both tables, then builds the market group and reads the preset and user groups.
void RebuildBlocks();
// A block slot (a freed one first), with its item array; null when all 512 are handed out
// or the array cannot be allocated.
BlockRecord* NewBlock();
void BuildMarketBlocks();
// Fills a group from its file with blocks of the given kind. A file in the old form is
// rewritten in the versioned form when anything in it was recognised (a missing file is
// created); items of markets that are not loaded, and of instruments their market's table
// does not list, are kept for the next save (the latter are items again once a table lists
// them, FollowBlocks), and so are the sections that get no block slot. A file in the old form
// with lines of which no item could be read is kept as it is (BlockFileKept); any other user
// file with lines the load did not take (lines outside a section, items after a gap or not
// readable, a section repeated) is set aside as "<file>.damaged" and what was read written in
// its place, with a notice for the user (TakeBlockFileNotice).
void LoadBlockFile(BlockGroupRecord* pGroup, BYTE uKind);
// Rewrites the group's file whole; items of instruments that left a loaded market's name
// table are dropped, except those the blocks kept by their codes when they left. The
// sections kept without a slot follow the blocks, but for one whose name a block of the group
// has taken since: the block replaces it for good.
// False when the file was not written, or is one the group keeps as it is (below).
[[nodiscard]] bool SaveBlockFile(BlockGroupRecord* pGroup);
[[nodiscard]] bool SaveUserBlocks();
// The group's file held lines of which none could be read: it is never rewritten.
bool BlockFileKept(const BlockGroupRecord* pGroup);
// What the user is to be told about a user block file set aside since the last call (GBK), or
// empty.
std::string TakeBlockFileNotice();
BlockGroupRecord* FindUserBlockGroup();
BlockRecord* FindBlockById(WORD uId);
BlockRecord* FindMarketBlock(BYTE uKind, WORD uSubIndex);
BlockRecord* FindBlockByName(const char* szName); // exact; null for an empty name
// Appends the instrument (market and row decide) to a block in use unless it is there
// already or the block is full; false when nothing was added. Nothing is saved. The block no
// longer keeps the instrument by its codes once it is an item again.
bool AppendStockToBlock(BlockRecord* pBlock, STKPTR stock);
// The block no longer keeps the item by its codes ("<market code> <code>", without regard to
// ASCII case): the user took it out of the block. Nothing is saved.
void ForgetKeptItem(const BlockRecord& block, const std::string& sItem);
// The blocks follow a market's new name table, whether rows moved or not (a table may only
// add rows): the market's own blocks and its class blocks
// are filled again from the table; an item of another block moves to its instrument's row,
// or, when its instrument left the table, leaves the block and is kept by its codes for the
// block's file; a kept instrument of the market that the table lists again is an item again.
void FollowBlocks(const CNameTableMove& move);
