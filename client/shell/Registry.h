// What the boards, charts and trading folders give the shell. Each folder fills its slots
// with one call at start (RegisterBoards, RegisterCharts, RegisterTrading); the shell calls
// through the slots, and each caller says what an empty slot means. Also the order desk's
// types and the calls that open the registered formula dialogs.
#pragma once

#include "dio/StockRef.h"
#include "platform/forms/Classes.h"
#include "platform/msg/MsgCore.h"

#include <functional>
#include <map>
#include <string>

template <class T>
class EArray;
class CNameTableMove;
class TAlarm;
class TComponent;
class TEdtBlk;
class TLineToolPalette;
class TMultiViewChild;
class TMultiViewMain;
class TSmartDealTriggeredDlg;
class TSmartKB;
class TTerminal;
struct AlarmData;
struct MVCDATA_12;
struct SPLITNODE;
struct StockPick;
struct VIEW_ATTR_12;

// The order hand-off behind TMFrame::PlaceOrder: the desk the trading folder registers hands
// orders to the broker's trading program; without one every order is refused.
enum ORDER_OUTCOME : int {
    ORDER_HANDED_OVER = 0, // the trading program has the order
    ORDER_REFUSED = 1, // not handed over: the order or the settings do not allow it
    ORDER_FAILED = 2, // not handed over: the hand-off itself went wrong
};

struct ORDER_RESULT {
    ORDER_OUTCOME eOutcome;
    std::string sReason; // GBK; empty when handed over
    bool HandedOver() const { return eOutcome == ORDER_HANDED_OVER; }
};

struct ORDER_TICKET {
    STKPTR stock;
    int iDirection; // 0 buy, 1 sell
    int iOffset; // 0 open, 1 close, 2 close today
    int iLots;
    double fPrice; // price units
    bool bConfirm;
};

// The desk shows its own message (one) when it does not hand an order over; hOwner is the
// main window.
typedef std::function<ORDER_RESULT(HWND hOwner, const ORDER_TICKET& ticket)> OrderDesk;

// Makes a view of one type with the five view arguments.
using TViewMaker = TMultiViewChild* (*)(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                                        EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
// A trading window's command, given the context of the main window that runs it.
using TradingWindowOpener = void (*)(TTerminal& terminal);

struct PartRegistry {
    // ---- boards
    // Views by view type; CreateView makes the least view of a type without one.
    std::map<int, TViewMaker> m_ViewMakers;
    // The keyboard wizard with the full lists; without it the shell's own wizard.
    TSmartKB* (*m_pfnMakeSmartKB)(TComponent* AOwner) = nullptr;
    // The block dialog with new, edit and delete; without it the shell's pick-only one.
    TEdtBlk* (*m_pfnMakeEdtBlk)(TComponent* AOwner, TTerminal& terminal, int iLowKind, int iHighKind,
                                int iMode) = nullptr;
    // The instrument picker, modal (mode 0 plain, 1 overlay, 2 spread/ratio; iRow the block
    // row to select): true with the choice filled when the user confirmed.
    bool (*m_pfnPickStock)(TComponent* pOwner, int iMode, int iRow, StockPick* pResult) = nullptr;
    // A picker is open (it runs with the modal flag down, for the keyboard wizard).
    bool (*m_pfnPickerOpen)() = nullptr;
    // The wizard's instrument to an open picker, which closes with it; false when none is open.
    bool (*m_pfnPickerTakeStock)(STKPTR stock) = nullptr;
    // An open picker lists the blocks again, as rebuilt or moved with their instruments.
    void (*m_pfnPickerRefillBlocks)() = nullptr;
    // Writes the boards' column tables at shut-down; false when they could not be written.
    bool (*m_pfnWriteColumnTables)() = nullptr;
    // Index (40) and text (41) answers of information items: type, item kind, instrument.
    void (*m_pfnInfoItemsArrived)(unsigned uType, unsigned uKind, STKPTR stock) = nullptr;
    // A market's name table was replaced: the windows the parts keep outside the page (the
    // information dialog, the block member editor) follow their instruments.
    void (*m_pfnNamesMoved)(const CNameTableMove& move) = nullptr;
    // Shows the information dialog with the items of a kind from an entry on (a chart's marks).
    void (*m_pfnShowInfoItems)(TTerminal& terminal, int iKind, int iEntry, STKPTR stock) = nullptr;
    // The information dialog, when there is one, takes the colour scheme loaded.
    void (*m_pfnColorInfoItems)() = nullptr;

    // ---- charts
    // Shows the indicator manager modally and destroys it.
    void (*m_pfnOpenIndexManager)(TComponent* pOwner, TTerminal& terminal) = nullptr;
    // Asks one line of text (GBK); *pText the text shown first, after OK the text typed.
    bool (*m_pfnAskText)(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword,
                         int iMaxLength, std::string* pText) = nullptr;
    // The drawing-tool palette the main window shows; without it the shell's least palette.
    TLineToolPalette* (*m_pfnMakeLineToolPalette)(TComponent* pOwner, TTerminal& terminal) = nullptr;

    // ---- trading
    // Hands an order to the broker's trading program; without it every order is refused.
    OrderDesk m_fnOrderDesk;
    // The main window's alarm object; without it a plain TAlarm.
    TAlarm* (*m_pfnMakeAlarm)(TTerminal& terminal) = nullptr;
    TradingWindowOpener m_pfnTradingSettings = nullptr; // "交易设置": the trading programs
    TradingWindowOpener m_pfnAlarmList = nullptr;       // "预警设置": create once, show, refresh
    TradingWindowOpener m_pfnTriggered = nullptr;       // "预警列表": refresh or create, show
    TradingWindowOpener m_pfnAlarmShow = nullptr;       // an alarm fired: the triggered list shown
    TradingWindowOpener m_pfnDestroyWindows = nullptr;  // the main window ends
    TradingWindowOpener m_pfnZoneChanged = nullptr;     // the time zone shown changed: the times listed again
    TradingWindowOpener m_pfnAlarmsChanged = nullptr;   // alarms and conditions changed behind their windows: listed again
    TradingWindowOpener m_pfnDealForm = nullptr;        // "下单精灵": the conditional-order form
    // A board's "加入预警": the alarm editor over pOwner on a copy of the alarm, sCaption (GBK)
    // naming its instrument; true on OK with the edited alarm written back.
    bool (*m_pfnEditAlarm)(TComponent* pOwner, AlarmData* pAlarm, const std::string& sCaption) = nullptr;
    // The triggered-conditions window the main window makes at start-up.
    TSmartDealTriggeredDlg* (*m_pfnMakeTriggeredDeals)(TComponent* AOwner) = nullptr;
};

// The program's one registry.
PartRegistry& Parts();

// The formula dialogs the charts register, as the shell's commands open them.

// Enters the indicator manager's lock on the GUI thread. A background save holds it while it
// writes; meanwhile GUI messages keep being handled (the save may need them), for at most 2 s.
// False, after showing szBusyUtf8 (UTF-8, caption "提示") on hOwner, when it stayed taken;
// true means the caller leaves the lock.
bool EnterIndexManagerLock(HWND hOwner, const char* szBusyUtf8);

// "指标管理": the manager under the indicator manager's lock, with the modal-dialog flag set.
// False when no manager is registered, or after telling the user when the lock stays taken
// (a background save that does not end).
bool OpenIndexManager(TComponent* pOwner, TTerminal& terminal);

// The registered text prompt, with the modal-dialog flag set; false when none is registered
// or the user cancelled.
bool AskText(TComponent* pOwner, const char* szCaption, const char* szPrompt, bool bPassword, int iMaxLength,
             std::string* pText);
