// The settings store: the per-user folder, the theme's colours and fonts, the period order,
// the record limit of bar series, the hot keys and the current date-time. Everything lives
// in process-wide tables that every subsystem reads; TUtilData only fills them.
#pragma once

#include "include/systoolh.h"
#include "platform/core/PlatTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Cycle codes (periods).
enum : int {
    CYC_TICK = 0,
    CYC_1MIN = 1,
    CYC_3MIN = 2,
    CYC_NMIN = 3,
    CYC_5MIN = 4,
    CYC_15MIN = 5,
    CYC_30MIN = 6,
    CYC_60MIN = 7,
    CYC_DAY = 8,
    CYC_WEEK = 9,
    CYC_MONTH = 10,
    CYC_QUARTER = 11,
    CYC_NDAY = 12,
    CYC_120MIN = 13,
    CYC_240MIN = 14,
    CYC_COUNT = 15,
};

// Entries of ColorScheme. One index may serve several views; the name gives its main use.
enum : int {
    CLR_BACKGROUND = 0,
    CLR_FALLING = 1,           // down candles and arrows
    CLR_RISING = 2,            // up candles and arrows
    CLR_INDICATOR_FIRST = 3,   // 3..10: the rotation of indicator line colours
    CLR_HISTOGRAM = 4,         // also the first overlay's colour
    CLR_INDICATOR_LAST = 10,
    CLR_AXIS = 11,             // axis labels and grid lines
    CLR_TITLE_TEXT = 12,       // pane titles, axis captions, marker arrows
    CLR_CHART_FRAME = 13,
    CLR_SELECTED_PANE_FRAME = 14,
    CLR_CROSSHAIR = 15,        // cross-hair and XOR lines
    CLR_GRID_ODD_ROW = 16,     // odd data rows; the grids' colour; quote-strip grid
    CLR_TIME_TEXT = 17,        // time columns, quote-strip time and low/high text
    CLR_BELOW = 18,            // value below its reference
    CLR_EQUAL = 19,            // value equal to its reference or 0; ex-rights and info marks
    CLR_ABOVE = 20,            // value above its reference
    CLR_HEADER_TEXT = 21,
    CLR_SORT_HEADER_TEXT = 22,
    CLR_NAME_TEXT = 23,        // quote-strip name, empty-view hints
    CLR_FLASH_FILL = 24,
    CLR_GRID_LINES = 25,
    CLR_TEXT_BACKGROUND = 26,  // text views and notes
    CLR_NOTE_TEXT = 27,
    CLR_REFERENCE_LINE = 28,
    CLR_CAPTION = 29,          // chart title, period text, time labels
    CLR_PANEL_CAPTION = 30,    // numbers panel captions, data-list time and volume
    CLR_CARD_FRAME = 31,
    CLR_VOLUME = 32,           // volume and amount values, progress bar
    CLR_GRID_HEADER = 33,      // header row and fixed cells
    CLR_DRAWN_LINE = 34,       // default colour of a new drawn figure (with CLR_BACKGROUND)
    CLR_FLASH_BELOW = 35,
    CLR_FLASH_EQUAL = 36,
    CLR_FLASH_ABOVE = 37,      // also the line-value row
    CLR_FLASH_VOLUME = 38,
    CLR_PANE_FRAME = 39,
    CLR_ACTIVE_PANE_FRAME = 40,
    CLR_FLASH_TEXT = 41,
    CLR_MARKER_TEXT = 42,
    CLR_PRICE_LINE = 43,
    CLR_AVERAGE_LINE = 44,
    CLR_TEXT = 45,             // text views' text, separators
    CLR_NAME_CODE = 46,        // names and codes in boards, " / " of value pairs
    CLR_VOLUME_TEXT = 47,
    CLR_AMOUNT_TEXT = 48,      // amount or open interest
    CLR_LAST_VOLUME = 49,
    CLR_OPEN_INTEREST_LINE = 50,
    CLR_PAGE_LABEL_TEXT = 51,
    CLR_TICKER_TEXT = 52,
    CLR_PAGE_LABEL_BACKGROUND = 53,
    CLR_DETAIL_HEADER = 54,
    CLR_CARD_FILL = 55,        // quote-strip name and price lines
    CLR_TAB = 56,
    CLR_TAB_TEXT = 57,
    CLR_SECTION_TEXT = 58,
    CLR_CURRENT_SECTION_TEXT = 59,
    CLR_HISTORY_DAY = 60,
    CLR_CARD_TIME_FILL = 61,   // quote-strip time and low/high lines
    CLR_GRID_EVEN_ROW = 62,
    CLR_GRID_CURRENT_ROW = 63,
    CLR_COUNT = 64,
};

enum : int { FONT_COUNT = 16 };

struct FontSpec {
    BYTE m_bBold;       // 0 or 1
    char m_szFace[15];  // at most 14 bytes and a NUL
    int32_t m_nSize;    // the font height as the painters use it
};

extern char g_szUserPath[260]; // always ends with '\'
extern COLORREF ColorScheme[CLR_COUNT];
extern FontSpec FontScheme[FONT_COUNT];
extern int g_nLastTheme;
extern BYTE g_abCycleOrder[CYC_COUNT]; // cycle codes in the user's order
extern BYTE g_abCycleShown[CYC_COUNT]; // 1: the period at that position takes part in the cycle

class TUtilData {
public:
    // Makes the folder of the program file (szProgramPath, or the running program when
    // null) the current directory, finds or makes the user folder, prepares the user's
    // SETTING.INI and blocks.ini, then loads everything.
    explicit TUtilData(const char* szProgramPath = nullptr);
    ~TUtilData(); // frees the bar work buffer
    TUtilData(const TUtilData&) = delete;
    TUtilData& operator=(const TUtilData&) = delete;

    static void LoadColors(int nTheme);
    // True when the user's SETTING.INI holds theme n with its name and all its colours.
    static bool HasWholeTheme(int nTheme);
    static void LoadFonts(int nTheme);
    static void LoadCycleOrder();
    // False when SETTING.INI could not be written.
    [[nodiscard]] static bool SaveCycleOrder();
    static void LoadMaxDataRecords();
    static void LoadAll();
    // Room for TechRecords bars of 32 bytes and 100 bytes more, from the guarded heap; null
    // when the allocation failed (a later call tries again). It grows when TechRecords has
    // grown since it was made, so the pointer of an earlier call may be stale.
    static void* GetWorkBuffer();
    static void UpdateCurrentTime(); // the computer's UTC clock, seconds dropped

    // The user folder UserPath names ('\'-ended) when it could not be written and this run
    // uses the fallback in g_szUserPath instead; empty otherwise. UserPath is left as it is.
    static std::string m_sRefusedUserFolder;
    // Writes the fallback back as UserPath, so later runs use it without trying the refused
    // folder; false when there is no fallback in use or the write failed.
    [[nodiscard]] static bool KeepFallbackUserFolder();

    // Hot keys (HotKey.cpp), kept in the user's HotKeyFile(); the save is false when it could
    // not be written.
    static std::string HotKeyFile();
    static void LoadHotKeys();
    [[nodiscard]] static bool SaveHotKeys();
    // The command (1-82) a key press means, or 0. uModifiers holds the HK_CTRL, HK_SHIFT
    // and HK_ALT bits of the modifiers held; bNumLock the keypad's NumLock state.
    static WORD MatchHotKey(UINT uVirtualKey, UINT uModifiers, bool bNumLock);

    // The most bars a bar series keeps: [Parameter] MaxDataRecords, kept within
    // MIN_TECH_RECORDS..MAX_TECH_RECORDS so that the byte sizes built on it stay small.
    static int TechRecords;
    static PackedDateTime m_sCurrentTime;
    // m_sCurrentTime is the computer's clock: no server time came since it was taken.
    static bool m_bComputerClock;

    enum : int {
        DEFAULT_TECH_RECORDS = 15000,
        MIN_TECH_RECORDS = 100,
        MAX_TECH_RECORDS = 1000000,
    };
};

// ColorScheme entry of a value against its reference: CLR_EQUAL when the value is 0 or
// equals it, CLR_ABOVE above, CLR_BELOW below.
int UpDownColorIndex(uint32_t uValue, uint32_t uReference);
