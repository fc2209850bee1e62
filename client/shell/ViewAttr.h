// The two records that describe what a pane shows: the attribute record handed to every view
// constructor and the view data record that keeps a pane's richer state. Both are written to
// page files byte for byte, so their layouts are fixed: little-endian, no padding beyond the
// reserved fields, sizes 376 and 4128 bytes. Older page files hold shorter forms of them;
// PageFile.h converts those.
#pragma once

#include "dio/PageViews.h"
#include "dio/StockRef.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the records are kept in file byte order");

constexpr int VA_MAX_COLUMNS = 64; // board columns
constexpr int VA_MAX_TABS = 64;    // board and ranking tabs
constexpr int VA_MAX_AREAS = 6;    // K-line areas: main chart and sub-charts
constexpr int VA_NAME_LEN = 16;    // indicator names, tab block names
constexpr int VA_DETAIL_ITEMS = 32; // detail item slots (26 used)
constexpr int VA_DETAIL_USED = 26;
constexpr int VD_MAX_OVERLAYS = 8; // overlaid instruments and overlaid indicators
constexpr int VD_MAX_REFLINES = 16; // reference lines of one area's indicator
constexpr int VD_MAX_PARAMS = 16;  // parameter values of one indicator
constexpr int VD_HEIGHT_SHARES = 5;
constexpr int VD_OVERLAY_TEXT_LEN = 32; // "market code" texts

// Flags at attribute offset 328.
enum : uint32_t {
    VAF_TICK_MODE = 0x8, // the trend view shows ticks instead of minutes
};

// An instrument as records hold it: market byte, class byte, row. Plain bytes, so the records
// stay trivially copyable; STKPTR converts (and recomputes the class).
struct STKREC {
    BYTE m_byMarket;
    BYTE m_byClass;
    WORD m_wRow;

    STKPTR Get() const { return STKPTR(m_byMarket, m_byClass, m_wRow); }
    void Set(const STKPTR& stock)
    {
        m_byMarket = stock.m_byMarket;
        m_byClass = stock.m_byClass;
        m_wRow = stock.m_wRow;
    }
    // (255, 255, 0xFFFF): the end mark of the overlaid-instrument list.
    bool IsEnd() const { return m_byMarket == 255 || m_byClass == 255 || m_wRow == 0xFFFF; }
    void SetEnd()
    {
        m_byMarket = 255;
        m_byClass = 255;
        m_wRow = 0xFFFF;
    }
};
static_assert(sizeof(STKREC) == 4);

// Chooses the constructor that leaves a record all zero, without reading defui.ini.
struct ZeroRecord {};

// The attribute record (VIEW_ATTR_11 is its first 340 bytes).
struct VIEW_ATTR_12 {
    int16_t m_nType;          // 0: VIEW_* code
    STKREC m_Stock;           // 2
    BYTE m_abReserved1[2];    // 6
    uint32_t m_uColumns;      // 8: board column count, at most 64
    int32_t m_nSortColumn;    // 12
    uint32_t m_uSortDir;      // 16
    BYTE m_abColumns[VA_MAX_COLUMNS]; // 20: board column ids
    uint32_t m_uTabs;         // 84: board and ranking tab count, at most 64
    uint32_t m_uBlockId;      // 88: the board's block, the block the instrument came from, the notes list
    union {                   // 92
        uint16_t m_auTabIds[VA_MAX_TABS]; // board and ranking: block id of each tab
        struct {              // VIEW_REND, VIEW_TECH, VIEW_TEXT: over the last tab ids
            uint16_t m_auTabIdsLow[60];
            int32_t m_nListPos;     // 212: position in the shared instrument list
            // 216: the shared instrument list the view was opened from, as a 32-bit handle
            // that means something only in this process; 0 for none. Never read from a file
            // and always written as 0.
            uint32_t m_uListHandle;
        } m_List;
    };
    uint32_t m_uReserved2;    // 220: copied
    uint32_t m_uAreas;        // 224: K-line main chart plus sub-charts (at most 6); trend areas
    char m_aszAreaNames[VA_MAX_AREAS][VA_NAME_LEN]; // 228: area 0 is the main chart
    BYTE m_byPeriod;          // 324: default period (cycle code)
    BYTE m_abReserved3[3];    // 325
    uint32_t m_uFlags;        // 328: VAF_*
    int32_t m_nFontStep;      // 332
    int32_t m_nTopRow;        // 336: board's first row shown; -1 the start
    BYTE m_abDetailItems[VA_DETAIL_ITEMS]; // 340: quote field ids of the information window
    uint32_t m_uProperty;     // 372: property flags

    // Zero but for the property flags and detail items, which come from "%sdefui.ini" [UI].
    VIEW_ATTR_12();
    explicit VIEW_ATTR_12(ZeroRecord);
};
static_assert(sizeof(VIEW_ATTR_12) == 376);
static_assert(std::is_trivially_copyable_v<VIEW_ATTR_12>);
static_assert(offsetof(VIEW_ATTR_12, m_Stock) == 2);
static_assert(offsetof(VIEW_ATTR_12, m_uColumns) == 8);
static_assert(offsetof(VIEW_ATTR_12, m_abColumns) == 20);
static_assert(offsetof(VIEW_ATTR_12, m_uTabs) == 84);
static_assert(offsetof(VIEW_ATTR_12, m_auTabIds) == 92);
static_assert(offsetof(VIEW_ATTR_12, m_List) + offsetof(decltype(VIEW_ATTR_12::m_List), m_nListPos) == 212);
static_assert(offsetof(VIEW_ATTR_12, m_List) + offsetof(decltype(VIEW_ATTR_12::m_List), m_uListHandle) == 216);
static_assert(offsetof(VIEW_ATTR_12, m_uReserved2) == 220);
static_assert(offsetof(VIEW_ATTR_12, m_uAreas) == 224);
static_assert(offsetof(VIEW_ATTR_12, m_aszAreaNames) == 228);
static_assert(offsetof(VIEW_ATTR_12, m_byPeriod) == 324);
static_assert(offsetof(VIEW_ATTR_12, m_uFlags) == 328);
static_assert(offsetof(VIEW_ATTR_12, m_nFontStep) == 332);
static_assert(offsetof(VIEW_ATTR_12, m_nTopRow) == 336);
static_assert(offsetof(VIEW_ATTR_12, m_abDetailItems) == 340);
static_assert(offsetof(VIEW_ATTR_12, m_uProperty) == 372);
constexpr size_t VIEW_ATTR_11_SIZE = 340;

// Property flags of a view (m_uProperty of the attribute record and the view data).
enum : uint32_t {
    VP_DETAIL_BOTTOM_UP = 0x1,  // the trade-detail list shows the newest trade first
    VP_INFO_LEFT = 0x4,         // the information window stands at the left edge
    VP_NOT_CENTRED = 0x8,       // the trend is not centred on the previous close
    VP_NO_AXIS = 0x20,          // K-line: no value axis column
    VP_AXIS_RIGHT = 0x40,       // K-line: the value axis at the right edge of each pane
    VP_WHEEL_PAGE = 0x80,       // board: the wheel scrolls a page
    VP_WHEEL_STOCK = 0x100,     // board: the wheel moves to the next instrument
    VP_ENTER_CURSOR = 0x200,    // Enter toggles the cursor mode (clear: Enter switches the chart)
    VP_NO_TICK_AVERAGE = 0x400, // no average line in the tick chart
};

// u with uBit set when bOn, cleared otherwise.
constexpr uint32_t WithBit(uint32_t u, uint32_t uBit, bool bOn)
{
    return bOn ? u | uBit : u & ~uBit;
}

// A reference line as the view data holds it (16 bytes).
struct REFLINE_REC {
    int32_t m_nDecimals;
    uint32_t m_uReserved;
    double m_dValue; // all bytes 0xFF: the end of the list
};
static_assert(sizeof(REFLINE_REC) == 16);

// The view data record (MVCDATA_11 is its first 4088 bytes).
struct MVCDATA_12 {
    uint32_t m_uTabs;         // 0: board tab count
    uint32_t m_uBlockId;      // 4: board and K-line: the attribute block id
    uint16_t m_auTabIds[VA_MAX_TABS]; // 8
    uint32_t m_uColumns;      // 136
    uint32_t m_uSortColumn;   // 140
    uint32_t m_uSortDir;      // 144
    BYTE m_abColumns[VA_MAX_COLUMNS]; // 148
    uint32_t m_uTrendAreas;   // 212
    uint32_t m_uKAreas;       // 216
    char m_aszAreaNames[VA_MAX_AREAS][VA_NAME_LEN]; // 220
    char m_aszOverlayNames[VD_MAX_OVERLAYS][VA_NAME_LEN]; // 316: an empty name ends the list
    STKREC m_aOverlayStocks[VD_MAX_OVERLAYS]; // 444: (255, 255, 0xFFFF) ends the list
    int32_t m_nOverlaySetting; // 476
    REFLINE_REC m_aRefLines[VA_MAX_AREAS][VD_MAX_REFLINES]; // 480
    double m_adAreaParams[VA_MAX_AREAS][VD_MAX_PARAMS];     // 2016: first value all 0xFF: none
    double m_adOverlayParams[VD_MAX_OVERLAYS][VD_MAX_PARAMS]; // 2784
    BYTE m_byOverlayFlag;     // 3808
    BYTE m_byOverlayFlag2;    // 3809
    BYTE m_byLinked;          // 3810
    BYTE m_byInfoWindow;      // 3811
    float m_afHeightShares[VD_HEIGHT_SHARES]; // 3812: 0 the chart's default
    char m_aszOverlayTexts[VD_MAX_OVERLAYS][VD_OVERLAY_TEXT_LEN]; // 3832: "market code"
    BYTE m_abDetailItems[VA_DETAIL_ITEMS]; // 4088
    uint32_t m_uProperty;     // 4120
    BYTE m_abReserved[4];     // 4124

    // The defaults: zero, overlay list ended, reference lines and parameter blocks marked
    // empty, property flags and detail items from "%sdefui.ini" [UI].
    MVCDATA_12();
    explicit MVCDATA_12(ZeroRecord);

    // The empty marks of the default constructor over the first 4088 bytes (all else zero).
    void SetEmptyMarks();
};
static_assert(sizeof(MVCDATA_12) == 4128);
static_assert(std::is_trivially_copyable_v<MVCDATA_12>);
static_assert(offsetof(MVCDATA_12, m_auTabIds) == 8);
static_assert(offsetof(MVCDATA_12, m_uColumns) == 136);
static_assert(offsetof(MVCDATA_12, m_abColumns) == 148);
static_assert(offsetof(MVCDATA_12, m_uTrendAreas) == 212);
static_assert(offsetof(MVCDATA_12, m_aszAreaNames) == 220);
static_assert(offsetof(MVCDATA_12, m_aszOverlayNames) == 316);
static_assert(offsetof(MVCDATA_12, m_aOverlayStocks) == 444);
static_assert(offsetof(MVCDATA_12, m_nOverlaySetting) == 476);
static_assert(offsetof(MVCDATA_12, m_aRefLines) == 480);
static_assert(offsetof(MVCDATA_12, m_adAreaParams) == 2016);
static_assert(offsetof(MVCDATA_12, m_adOverlayParams) == 2784);
static_assert(offsetof(MVCDATA_12, m_byOverlayFlag) == 3808);
static_assert(offsetof(MVCDATA_12, m_byLinked) == 3810);
static_assert(offsetof(MVCDATA_12, m_afHeightShares) == 3812);
static_assert(offsetof(MVCDATA_12, m_aszOverlayTexts) == 3832);
static_assert(offsetof(MVCDATA_12, m_abDetailItems) == 4088);
static_assert(offsetof(MVCDATA_12, m_uProperty) == 4120);
constexpr size_t MVCDATA_11_SIZE = 4088;

// Reads "%sdefui.ini" [UI] "Property" and "DetailItem" into the 32 detail-item bytes (items
// 26..31 untouched) and the property flags.
void LoadDefaultDetailItems(BYTE* pDetailItems, uint32_t* pProperty);

// The view data of a new pane: the quote board's and the K-line chart's defaults, the
// information window and the main chart's overlays from "%sdefui.ini" [UI].
MVCDATA_12 NewPaneViewData();

// Fills the record with the defaults of a view kind; 1 when the code is known, 0 otherwise
// (the record then zero but for type, instrument, detail items and property flags).
int InitDefaultViewAttr(int16_t nType, VIEW_ATTR_12* pAttr);

