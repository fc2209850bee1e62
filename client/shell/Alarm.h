// The alarm object as the main window sees it: the price alarms and the conditional orders,
// the two switches, and the calls the main window makes (quote check, timer, save and load
// around a market re-initialisation). The trading folder registers the object that keeps the
// files, checks the quotes and plays the sounds; without it the lists only live in memory. Also
// the alarm windows the main window opens when nothing better is registered.
#pragma once

#include "dio/StockRef.h"
#include "include/EArray.h"
#include "platform/forms/Forms.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

enum : uint32_t {
    AF_PRICE_HIGH = 0x01,
    AF_PRICE_LOW = 0x02,
    AF_TRADE_VOLUME = 0x10,
    AF_VOLUME = 0x20,
    AF_AMOUNT = 0x40,
};

// One price alarm (memory only). A limit holding a NaN is not set.
struct AlarmData {
    STKPTR stkStock;
    uint32_t uFlags; // 0 while not triggered
    float fPriceHigh;
    float fPriceLow;
    float fTradeVolume;
    float fVolume;
    float fAmount;
    char szSound[260];
    SYSTEMTIME tmTrigger;
};

enum : int16_t {
    DT_PRICE = 1,
    DT_SPREAD = 2,
    DT_RATIO = 3,
};

enum : int16_t {
    DS_WAITING = 0,
    DS_TRIGGERED = 1,
    DS_BATCHING = 2,
};

#pragma pack(push, 1)
// One conditional order, stored byte for byte.
struct DealData {
    int16_t nType;
    STKPTR stk1;
    int16_t nDirection1; // 0 buy, 1 sell
    int16_t nOffset1; // 0 open, 1 close, 2 close today
    int16_t nReserved1;
    uint16_t uLots1; // while batching: the lots still to send
    STKPTR stk2;
    int16_t nPad1;
    int16_t nDirection2; // with nOffset2: the last batch's tick count while batching
    int16_t nOffset2;
    int16_t nReserved2;
    uint16_t uLots2;
    int16_t nConfirm;
    int16_t nPriceSource; // 0 last, 1 bid, 2 ask
    int16_t nCompare; // 0 >=, 1 <=
    int16_t nPad2;
    float fTrigger;
    int16_t nPriceMode; // 0 last, 1 bid/ask, 2 fixed
    int16_t nPad3;
    float fPrice; // fixed price, or a spread's adjustment
    int16_t nBatch;
    uint16_t uBatchLots;
    uint16_t uBatchSeconds;
    int16_t nState;
    BYTE abReserved[16];
};
#pragma pack(pop)
static_assert(sizeof(DealData) == 72);
static_assert(offsetof(DealData, stk2) == 14 && offsetof(DealData, nDirection2) == 20);
static_assert(offsetof(DealData, fTrigger) == 36 && offsetof(DealData, fPrice) == 44);
static_assert(offsetof(DealData, nState) == 54 && offsetof(DealData, abReserved) == 56);

class CNameTableMove;

class TAlarm {
public:
    TAlarm();
    virtual ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    virtual void Save() {}
    // The save of the quit, made before the quit tells what it could not write: the files
    // that could not be written, and those an append failed on earlier that were not told
    // yet. The object saves again when it goes only what changed since.
    [[nodiscard]] virtual std::vector<std::string> SaveAtQuit() { return {}; }
    virtual void Load() {}
    // A market's name table was replaced: every alarm and condition of the market follows its
    // instrument to its new row. Here one whose instrument left the table is dropped.
    virtual void FollowNameTableMove(const CNameTableMove& move);
    virtual void CheckAlarms(STKPTR, const RealDataRecord*) {}
    virtual void OnTimer() {}
    // Whether another alarm can be listed (and, for a list kept in a file, stored).
    virtual bool HasAlarmRoom() const;
    // Appends a copy of the alarm, untriggered (the caller's flags and time are cleared
    // first); its index, or -1 when there is no room or a limit is infinite.
    virtual int AddAlarm(AlarmData* pAlarm);
    // Kind 0 an alarm, 1 a condition; false for an index or kind out of range.
    virtual bool RemoveItem(int iIndex, int iKind);
    // Puts a copy of the alarm in place of alarm iIndex, untriggered as AddAlarm leaves it;
    // false for an index out of range or an infinite limit.
    virtual bool ReplaceAlarm(int iIndex, AlarmData* pAlarm);
    // Empties the alarm list; false when that could not be kept (the list stays then).
    virtual bool ClearAlarms();

    BYTE m_bSound = 1;
    BYTE m_bPopup = 1;
    EArray<AlarmData> m_aAlarms;
    EArray<DealData> m_aDeals;
};

extern TAlarm* g_pAlarm;

class TComponent;
class TTerminal;
// An alarm of nothing: every limit not set.
void MakeUnsetAlarm(AlarmData* pAlarm);
// False for a limit the alarm file cannot give back (an infinite one): the lists refuse it.
bool AlarmLimitsStorable(const AlarmData& a);
// The alarms the list holds at most.
constexpr int MAX_ALARMS = 100;
// True, after telling the user so in a box owned by hOwner, when the alarm list is full.
bool AlarmListFull(HWND hOwner);
// The editor's caption for an instrument: "name(code)", empty for an unknown one.
std::string AlarmEditorCaption(STKPTR stock);
// "加入预警": a new alarm of the instrument through the registered alarm editor (its caption
// names the instrument); true when the user confirmed and the alarm list took it. False
// without an alarm list or an editor; told, with no editor, for an instrument not in the
// tables or a full list.
bool AddAlarmThroughEditor(TComponent* pOwner, STKPTR stock);
// Tells the user, in a box owned by hOwner, that an alarm is not kept: its instrument is not
// in the tables (it left them, maybe while the editor was open).
void TellAlarmInstrumentLeft(HWND hOwner);

// The main window's alarm object: the registered maker's, else a plain one.
TAlarm* CreateAlarm(TTerminal& terminal);

class TSmartDealTriggeredDlg : public TForm {
public:
    explicit TSmartDealTriggeredDlg(TComponent* AOwner);
};

extern TSmartDealTriggeredDlg* g_pSmartDealTriggeredDlg;

// The alarm list and the triggered-alarm windows the main window's alarm commands open when
// the trading folder registers none of its own: each is made once, kept in its process-wide
// pointer, and lists the alarms of g_pAlarm when refreshed. Closing hides them.
class TStringGrid;

// The grid that fills an alarm window: one header row with these titles (UTF-8), one data row.
TStringGrid* MakeAlarmGrid(TForm* pForm, std::initializer_list<const char*> headers);

// Empties the grid's body and makes room for n rows (one empty row when there are none).
void ClearAlarmRows(TStringGrid* g, int n);
// The alarm list's body from g_pAlarm: one row per alarm, in list order: code, name, the five
// limits (prices with the instrument's decimals, the others whole; empty when not set) and
// the state, " " untriggered, "  " triggered.
void FillAlarmList(TStringGrid* g);

// "预警设置": the alarm list above.
class TPlainAlarmList : public TForm {
public:
    explicit TPlainAlarmList(TComponent* AOwner);
    void RefreshList();
    TStringGrid* BaseGrid;
};
extern TPlainAlarmList* g_pPlainAlarmList;

// "预警系统": one row per triggered alarm, the last alarm first: the instrument's name; time,
// price and reason are the full window's.
class TPlainAlarmWin : public TForm {
public:
    TPlainAlarmWin();
    void RefreshList();
    TStringGrid* AlarmGrid;
    std::vector<STKPTR> m_aRows; // the instrument of each body row
};
extern TPlainAlarmWin* g_pPlainAlarmWin;
