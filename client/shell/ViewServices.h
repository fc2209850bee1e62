// What the shell gives the views beside their page: the keyboard wizard and the instrument
// picker the boards register, the view fonts and drawing helpers, quote field values, row
// sorts and block stepping, the instrument lists a board hands to the views it opens,
// instrument drag and drop, printing a view's picture, and links in rich text.
#pragma once

#include "client/shell/ViewAttr.h"
#include "dio/StockRef.h"
#include "platform/core/PlatTypes.h"
#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"

#include <QImage>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TEdit;
class TRichEdit;
class TTerminal;
class TWinControl;

// ---- The boards' forms as the main window uses them: the wizard form (created and freed
// only), the boards' column tables (nothing to write while no board exists), the
// information-items dialog (none). The boards' own forms come through PartRegistry.

// A text field of a fixed-size record, up to its first NUL (it need not hold one).
inline std::string_view FieldText(const char* p, size_t nSize)
{
    size_t i = 0;
    while (i < nSize && p[i])
        i++;
    return {p, i};
}

// What the keyboard wizard's user chose.
struct _op_rlt_ {
    BYTE m_bChosen;      // 0 when the user left with Esc
    uint16_t m_uAction;  // 1 show, 2 open a page, 3 run a command
    uint16_t m_uKind;    // 0 command, 1 instrument, 2 indicator, 3 page
    int32_t m_nIndex;    // a command's hot-key slot, a page's number
    VIEW_ATTR_12 m_Attr; // type preset by the caller; the instrument, or the indicator as area name 0
    int32_t m_nPage;     // a chosen page (1-based, 0 the default page), for OpenPageClick
};

// The keyboard wizard: the user types a code, a typed hot key ("6" for "6+ENTER") or an
// indicator name into Edit1 and confirms with Enter; Esc leaves without a choice. This one
// takes the first exact match: a typed hot key, then an instrument code in market order, then
// an indicator, then a page name.
class TSmartKB : public TForm {
public:
    explicit TSmartKB(TComponent* AOwner);
    // Fills m_Result from Edit1's text and closes with mrOk when something matches.
    void Choose();

    TEdit* Edit1;
    _op_rlt_ m_Result;
};
extern TSmartKB* g_pSmartKB;

// Creates the keyboard wizard the boards register (the full list of commands, indicators,
// pages and instruments), else this one. The caller owns it.
TSmartKB* MakeSmartKB(TComponent* AOwner);

// Writes the boards' column tables through the writer the boards register; nothing without
// one. False when they could not be written.
[[nodiscard]] bool WriteColumnTables();

class TInfoLinkDlg;
extern TInfoLinkDlg* g_pInfoLinkDlg;

// What the instrument picker returns: the instrument, the axis of an overlay, the comparison
// of a spread (0 difference, 1 ratio, 2 both) and its price item (0 open, 1 high, 2 low, 3 close).
struct StockPick {
    STKPTR m_Stock;
    bool m_bRelative;
    int m_nCompare;
    int m_nPriceItem;
};
// Opens the picker the boards register (mode 0 plain, 1 overlay, 2 spread/ratio; iRow the
// block row to select); true with the choice filled when the user confirmed, false without a
// picker.
bool PickStock(TComponent* pOwner, int iMode, int iRow, StockPick* pResult);

// ---- What the views share beside their base class: the three view fonts, the value of a quote
// field by column id, the local sorts of board rows, stepping through a block's members, the
// up/down colour of a value, text placed in a grid cell, and adding an instrument to a user
// block.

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

// ---- Shared instrument lists: the list a board hands to the chart or F10 view it opens, which
// steps through it. Records carry a list as a 32-bit handle (attribute offset 216); every
// holder keeps a reference, and the list goes with the last one.
//
// Handing a record on: whoever gives a view a record that carries a list (the view's
// construction, or VN_SHOW) first adds one reference for that view. The view owns it from
// then on: it keeps it as its list, or releases it at once when it keeps no list or the
// notice changes nothing (the instrument already shown). The giver releases only the
// references it holds for itself.
// A new list with one reference; 0 for an empty list.
uint32_t NewStockList(const std::vector<STKPTR>& items);
void AddRefStockList(uint32_t uHandle); // nothing for 0 or an unknown handle
void ReleaseStockList(uint32_t uHandle);
// The items, or null for 0 or an unknown handle.
const std::vector<STKPTR>* StockListItems(uint32_t uHandle);
int StockListRefs(uint32_t uHandle);
class CNameTableMove;
// A market's name table was replaced: every list's items of the market follow their
// instruments; an item whose instrument left keeps its place with no row.
void FollowNameTableMove(const CNameTableMove& move);

struct VIEW_ATTR_12;
// The record is of a view kind that keeps a list (trend, K-line, F10) and names one.
bool RecordCarriesList(const VIEW_ATTR_12* pAttr);

// ---- Instruments dropped on a view: the drag text "<market code>,<instrument code>" (at most 63
// characters), the targets that take it, and the hand-off of a drop to its view. A target
// keeps the two codes in a table of the process under a new number and posts
// UM_DROP_INSTRUMENT (wParam the number, lParam the screen point in signed 16-bit halves,
// y high); the view takes its entry when it handles the message. Entries nobody takes go
// after a few seconds.
class TControl;

enum : UINT { UM_DROP_INSTRUMENT = WM_USER + 1528 };
constexpr size_t DRAG_TEXT_MAX = 63;
constexpr int DROP_ENTRY_SECONDS = 5;

// "%s,%s" of the instrument's market code and code; empty for no instrument or a text too long.
std::string InstrumentDragText(STKPTR stock);

// Checks the dropped text (text up to a NUL, at most 63 characters, a comma), keeps its two
// codes (split at the first comma) and posts the message to hWnd. The entry's number, or 0
// when the text was refused or the message could not be posted.
UINT HandOffDrop(HWND hWnd, const std::string& sText, POINT ptScreen);
// Takes the entry of the number: false when there is none (taken already, or expired).
bool TakeDropEntry(UINT uNumber, std::string* pMarketCode, std::string* pCode);
// Takes the entry and finds its instrument: the market by its code, the row by the code in
// that market. False when there is no entry, or it names no known instrument.
bool TakeDroppedInstrument(UINT uNumber, STKPTR* pStock);
// Drops entries made before now minus DROP_ENTRY_SECONDS; the hand-off does so on its own.
void ExpireDropEntries(std::chrono::steady_clock::time_point now);
int PendingDropEntries();
// The drop point as the message carries it.
POINT DropPointOf(LPARAM lParam);

// Makes the control a drop target whose drops go to hWnd.
bool RegisterInstrumentDropTarget(TControl* pControl, HWND hWnd);
void RevokeInstrumentDropTarget(TControl* pControl);
// Drags the instrument from the control (copy only); true when it was dropped.
bool DragInstrument(TControl* pSource, STKPTR stock);

// ---- Printing a view's picture, as the quote boards and the charts do: black on white, turned a
// quarter when the page and the window lie differently, scaled uniformly into the page within
// margins of a twentieth of the page, under a copyright line.
class TPrinter;

// True when the picture of w x h turns a quarter on a printable area of iPrintW x iPrintH: the
// two lie differently, neither of them square.
bool PrintTurnsPicture(int iPrintW, int iPrintH, int w, int h);
// The printed size p x q of a w x h picture, scaled uniformly to fit the printable area (its
// sides exchanged when turned), one pixel less each way; 0 x 0 for an empty picture.
void PrintPictureSize(bool bTurned, int iPrintW, int iPrintH, int w, int h, int* p, int* q);
// The picture in two colours: transparent pixels and pixels of the white colours print white
// (index 0), all others black (index 1); turned a quarter clockwise (the top edge on the
// right) when bTurned.
QImage PrintPicture(const QImage& view, bool bTurned, const std::vector<COLORREF>& aWhite);

// The page of a printer whose document has begun: margins and the printable area.
struct PRINT_PAGE {
    int mx, my;             // margins: a twentieth of the page's width and height
    int iPrintW, iPrintH;   // the page less both margins
};
// Measures the page, sets a black pen and text and writes "Copyright (C) <year> Telvaro" above
// the picture's place.
PRINT_PAGE BeginPicturePage(TPrinter* pPrinter);

// ---- A drawing object selected into a drawing context for one scope, then put back and deleted.
class CObjectIn {
public:
    CObjectIn(HDC hdc, HGDIOBJ hObject)
        : m_hdc(hdc)
        , m_hObject(hObject)
        , m_hOld(SelectObject(hdc, hObject))
    {
    }
    ~CObjectIn()
    {
        SelectObject(m_hdc, m_hOld);
        DeleteObject(m_hObject);
    }
    CObjectIn(const CObjectIn&) = delete;
    CObjectIn& operator=(const CObjectIn&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_hObject;
    HGDIOBJ m_hOld;
};

// A font of a face, height and weight for one scope.
class CFontIn : public CObjectIn {
public:
    CFontIn(HDC hdc, const char* szFace, int iHeight, int iWeight, bool bItalic = false)
        : CObjectIn(hdc, CreateFont(iHeight, 0, 0, 0, iWeight, bItalic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, szFace))
    {
    }
};

// ---- Links in a view's rich text, as the message windows have them.

// Link detection on, with the press notification.
void EnableTextLinks(TRichEdit* pEdit);
// A link notification of the box: a left press opens an http or https address through the
// desktop (other addresses: "无法启动浏览器。"); a link over 511 characters is refused.
// False for every other message.
bool HandleTextLink(TWinControl* pOwner, TRichEdit* pEdit, TMessage& Message);
