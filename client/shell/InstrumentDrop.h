// Instruments dropped on a view: the drag text "<market code>,<instrument code>" (at most 63
// characters), the targets that take it, and the hand-off of a drop to its view. A target
// keeps the two codes in a table of the process under a new number and posts
// UM_DROP_INSTRUMENT (wParam the number, lParam the screen point in signed 16-bit halves,
// y high); the view takes its entry when it handles the message. Entries nobody takes go
// after a few seconds.
#pragma once

#include "dio/StockRef.h"
#include "platform/core/PlatTypes.h"

#include <chrono>
#include <string>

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
