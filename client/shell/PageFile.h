// Page files (".ppg"): a page's name, its split tree, and for every pane the view's attribute
// record and view data. Seven versions are read ("mqpage05", "mqpage07" to "mqpage12") and
// converted to the current records; only "mqpage12" is written, whole, through a temporary
// file and a rename.
//
// A file is read completely before anything is built from it: every offset, count and
// length is checked against the file, so a damaged file is refused as a whole. Nothing here
// deletes a file; a refused file stays on disk and the caller falls back.
//
// File layout: a 76-byte header (magic[8], name[64], u32 body length L; the file is exactly
// L + 76 bytes), then the body. The body holds 20-byte node records (u32 first-child
// offset, u32 second-child offset, u32 leaf flag, i32 side, f32 ratio) written depth first
// from the top node at body offset 0; a leaf's record is followed by its attribute record
// and its view data record, whose sizes depend on the version.
#pragma once

#include "client/shell/ViewAttr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t PAGE_HEADER_SIZE = 76;
constexpr size_t PAGE_NODE_SIZE = 20;
constexpr size_t PAGE_NAME_SIZE = 64;
constexpr size_t PAGE_PATH_SIZE = 260;
constexpr size_t PAGE_ATTR_FILE_SIZE = 1432; // version 12 leaf attribute record
constexpr size_t PAGE_TAB_NAMES_AT = 376;    // in it: char[64][16] tab block names
constexpr size_t PAGE_STOCK_TEXT_AT = 1400;  // in it: char[32] "market code"

// Limits of what a page file may hold; a file beyond them is refused.
constexpr int PAGE_MAX_DEPTH = 48; // nodes from the top node down to a leaf
constexpr int PAGE_MAX_PANES = 256;

// Sides of a node in its parent.
enum : int32_t {
    SIDE_LEFT = 1,
    SIDE_RIGHT = 2,
    SIDE_TOP = 3,
    SIDE_BOTTOM = 4,
};

// One node of a page's split tree as a file holds it. An inner node has exactly two
// children, one on each side of one direction (1 and 2, or 3 and 4); a leaf has none and
// holds a pane, described by its two records.
struct PageNode {
    int32_t m_nSide = SIDE_LEFT;
    float m_fRatio = 1.0f; // share of the parent; the top node's may be 1
    bool m_bLeaf = false;
    int m_iFirst = -1;  // index in PageTree::m_Nodes, -1 for none
    int m_iSecond = -1;
    VIEW_ATTR_12 m_Attr{ZeroRecord{}};
    MVCDATA_12 m_Data{ZeroRecord{}};
};

// A page's split tree: m_Nodes[0] is the top node (the first child of the page root; the
// root itself is not stored). The page window builds its SPLITNODE tree and panes from it
// when it opens a page, and fills one from its tree and panes when it saves.
//
// What the reader already did to each leaf, so the page can construct the views as they
// stand: the records converted to the current ones; counts clamped (columns 64, tabs 16 or
// 64 as the version held, areas 6); every fixed text terminated; an instrument without a
// name-table row made (0, 0, 0), except in VIEW_REND, VIEW_TECH and VIEW_TEXT leaves whose
// instrument text names no instrument now or whose row is STK_NO_ROW: they show none
// (STK_NO_ROW, the texts listed in m_aLostStocks); for VIEW_REND, VIEW_TECH and VIEW_TEXT the attribute bytes
// 92..219 zeroed (no tab ids, list position 0, list handle 0); for VIEW_REPORT the view
// data's tab count and tab ids set from the attributes; the overlaid instruments rebuilt from
// their texts.
struct PageTree {
    char m_szName[PAGE_NAME_SIZE] = {}; // GBK, terminated
    std::vector<PageNode> m_Nodes;
    std::vector<std::string> m_aLostStocks; // "market code" of leaves whose instrument left the tables

    int PaneCount() const;
};

// The page-file versions read.
enum : int {
    PAGE_V05 = 5,
    PAGE_V07 = 7,
    PAGE_V08 = 8,
    PAGE_V09 = 9,
    PAGE_V10 = 10,
    PAGE_V11 = 11,
    PAGE_V12 = 12,
};
// The version of an 8-byte magic, or 0.
int PageVersionOfMagic(const void* pMagic);

enum PageReadResult : int {
    PAGE_READ_OK = 0,
    PAGE_READ_MISSING = 1, // no such file, or it cannot be opened
    PAGE_READ_INVALID = 2, // damaged or of another kind; left where it is
};

// Reads a page file into *pTree (emptied first).
PageReadResult ReadPageFile(const char* szPath, PageTree* pTree);
// The same over bytes already in memory (the whole file).
bool ParsePageFile(const uint8_t* pData, size_t nSize, PageTree* pTree);

// Writes the tree as a version 12 file under the tree's name, replacing the file whole. The
// tree must be well formed (as the reader leaves it, or as the page builds it: each inner
// node two children). Before writing, each leaf's view data gets its overlay texts from its
// overlaid instruments; attribute bytes 216..219 (the list handle) are written as 0.
[[nodiscard]] bool WritePageFile(const char* szPath, const PageTree& tree);
// The same into memory.
bool BuildPageFile(const PageTree& tree, std::string* pBytes);

// The version 12 leaf attribute record: the 376 bytes of the attributes, the names of the
// board's tab blocks that exist, and the instrument as "market code" text (empty without a
// name-table row).
void BuildAttrFileRecord(BYTE* pRecord, const VIEW_ATTR_12* pAttr);
// Direction 1: overlay texts from the overlaid instruments; direction 0: the instruments
// from the texts (an entry that does not resolve ends the list).
void SyncOverlayTexts(MVCDATA_12* pData, int iDirection);
// "market code" of an instrument, or empty without a name-table row.
std::string StockText(STKPTR stock);
// The instrument a "market code" text names; false when the market or the code is unknown.
bool ResolveStockText(const char* szText, STKPTR* pStock);

// Related files: the preset default page, which is never written, and the user folder's
// file that holds the path of the last page (260 bytes, NUL-padded).
constexpr const char* DEFAULT_PAGE_PATH = "..\\CFG\\Default.ppg";
std::string LastPagePath(); // "%sLASTPAGE.DAT"
// The stored path; empty when the file is missing or shorter than 260 bytes.
std::string ReadLastPage();
[[nodiscard]] bool WriteLastPage(const char* szPagePath);
// True for "Default" and for the preset default page (without regard to case).
bool IsDefaultPagePath(const char* szPath);
