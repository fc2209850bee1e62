// The alarm object: price alarms and conditional orders, kept in "%sALARM.SET" and
// "%sDEALLIST.SET" in the user folder (saved after every change), the quote check, and the
// alarm sounds.
//
// Records whose instrument the name tables do not know now (an expired month, another
// server, a start without name tables) stay in the files, unlisted and unchecked, and come
// back at a load that knows it. A file that cannot be read whole is set aside, never saved
// over.
//
// Conditions are reached by an identity, never by a list position: the identity lives in
// the first four reserved bytes of the record and goes through the files, so it survives
// the save and load around a market re-initialisation.
#pragma once

#include "client/shell/Alarm.h"
#include "client/trading/AlarmSound.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct NameTableRow;

#pragma pack(push, 1)
// A condition as stored: the record and the codes of its two instruments.
struct DealData_Save {
    DealData deal;
    char szMarket1[9];
    char szCode1[7];
    char szMarket2[9];
    char szCode2[7];
};
#pragma pack(pop)
static_assert(sizeof(DealData_Save) == 104);
static_assert(offsetof(DealData_Save, szMarket1) == 72 && offsetof(DealData_Save, szCode1) == 81);
static_assert(offsetof(DealData_Save, szMarket2) == 88 && offsetof(DealData_Save, szCode2) == 97);

// Marks in the fifth reserved byte of a condition.
enum : BYTE {
    DEAL_IN_HANDOFF = 0x01, // its order was being handed over when the list was saved
    DEAL_PAUSED = 0x02, // a batch failed: no more batches until resumed
    DEAL_HELD = 0x04, // taken into the form to be modified: not tested, not listed
};

uint32_t DealId(const DealData& d);
BYTE DealMarks(const DealData& d);
void SetDealMarks(DealData& d, BYTE bMarks);
// The tick count of a batching price condition's last batch.
DWORD DealLastBatch(const DealData& d);
void SetDealLastBatch(DealData& d, DWORD uTick);

// The market and instrument codes of a reference; false when it does not resolve.
bool StockCodes(STKPTR stock, char* szMarket9, char* szCode7);
// The reference of stored codes (NUL within their fields); false when not found.
bool ResolveCodes(const char* szMarket, size_t nMarket, const char* szCode, size_t nCode, STKPTR* pStock);

enum : int {
    ALARM_MAX = 100,
    DEAL_FORM_MAX = 100, // what the form accepts
    DEAL_LOAD_MAX = 200, // what loads: triggered spreads split past the form's limit
    BATCH_MIN_SECONDS = 5, // the shortest interval between batches: time to confirm each
    // What a file may hold beside the lists: records whose instrument is not known now, and
    // those past the list's limit, kept unlisted until they load again.
    ALARM_FILE_MAX = 1000,
    DEAL_FILE_MAX = 2000,
};

// Asks the main window to build the subscription again: the watched instruments may have
// changed.
void PostResubscribe();

// The decimals price limits are typed and compared in: the instrument's, at most 6; a
// spread's are those of its finer leg.
int LimitDecimals(const NameTableRow* pRow);
int SpreadDecimals(const NameTableRow* pRow1, const NameTableRow* pRow2);
// Whether a limit typed as fTyped (at most iDecimals decimals) is compared as exactly that
// tick once stored as a float: one that is not is refused where it is typed.
bool LimitHolds(double fTyped, int iDecimals);

// Whether a condition can be stored and read back: known type, state, directions and offsets,
// finite prices.
bool DealReadable(const DealData& d);

class TAlarmStore : public TAlarm {
public:
    enum : int {
        NOTE_ALARM = 1,
        NOTE_DEAL = 2,
    };

    // szUserPath ends with the separator; null takes g_szUserPath. Without a sound output
    // no sound thread runs.
    explicit TAlarmStore(const char* szUserPath = nullptr, std::unique_ptr<CSoundOut> pSound = MakeSystemSoundOut(),
                         std::function<DWORD()> fnTick = {});
    ~TAlarmStore() override;

    void Load() override;
    void Save() override;
    [[nodiscard]] std::vector<std::string> SaveAtQuit() override;
    // One whose instrument left the table stays in the file, unlisted, under the codes it had,
    // as a load would keep it.
    void FollowNameTableMove(const CNameTableMove& move) override;
    void CheckAlarms(STKPTR stock, const RealDataRecord* pReal) override;
    // Once a second from the main window: drives the batches through m_fnTimer.
    void OnTimer() override
    {
        if (m_fnTimer)
            m_fnTimer();
    }

    bool SaveAlarms();
    bool SaveDeals();
    // Appends a placed condition to the placed-orders log; a failure is told as a save's.
    bool LogPlaced(const DealData& d);

    // The file holds the listed alarms and the unlisted ones, at most ALARM_FILE_MAX.
    bool HasAlarmRoom() const override
    {
        return TAlarm::HasAlarmRoom() && size_t(m_aAlarms.GetSize()) + m_aUnlistedAlarms.size() < size_t(ALARM_FILE_MAX);
    }
    // Whether another condition fits the form's limit and the file (which holds the unlisted
    // ones too, at most DEAL_FILE_MAX); one in place of condition uReplaces takes no more room
    // in the file.
    bool HasDealRoom(uint32_t uReplaces = 0) const
    {
        return ListedDeals() < DEAL_FORM_MAX && (Replaceable(uReplaces) || DealFileRoom());
    }
    // As the plain object's, saved at once.
    int AddAlarm(AlarmData* pAlarm) override;
    bool RemoveItem(int iIndex, int iKind) override;
    bool ReplaceAlarm(int iIndex, AlarmData* pAlarm) override;
    bool ClearAlarms() override;

    // Conditions by identity.
    int FindDeal(uint32_t uId) const;
    // The conditions but the one the form holds: what the form's limit counts.
    int ListedDeals() const;
    // Appends with a new identity, in place of condition uReplaces when there is one (both in
    // one save); 0 when full (the form's limit, or the file's), not readable back
    // (DealReadable), out of memory or not saved.
    uint32_t AddDeal(const DealData& d, uint32_t uReplaces = 0);
    bool RemoveDeal(uint32_t uId);

    // Orders whose hand-off was under way when the program last ended, and the legs of the
    // same rows that had not gone out yet: shown once in one message, then forgotten. The
    // texts (GBK), for those who list them.
    std::vector<std::string> TakeUnknownOrders();
    std::vector<std::string> TakeUnsentOrders();
    void ReportUnknownOrders(HWND hOwner);
    // The saves that failed since the last report (the placed-orders log's after the lists'),
    // told in one message.
    void ReportSaveFailures(HWND hOwner);
    // Files set aside as damaged or found unreadable, and a sound that could not be played,
    // since the last report: told in one message.
    void ReportNotices(HWND hOwner);
    // The texts (GBK) ReportNotices shows, for those who list them.
    std::vector<std::string> TakeNotices();

    // Holds a condition out of the quote check and the lists while the form modifies it
    // (saved so: a restart brings it back as it was; a failed save holds nothing), or lets
    // it go back to the end of the list; false when there is no such condition or the save
    // failed.
    bool HoldDeal(uint32_t uId, bool bHold);

    // Conditions whose orders are being handed over in this run: a load in the meantime
    // (around a market re-initialisation) keeps their marks instead of taking them for
    // the remains of a crash.
    void BeginHandOff(uint32_t uId) { m_aLiveHandOffs.insert(uId); }
    void EndHandOff(uint32_t uId) { m_aLiveHandOffs.erase(uId); }

    CAlarmSound* Sound() { return m_pSound.get(); }
    // Records the files keep but the lists do not show (their instrument is not known now, or
    // the list was full when they loaded).
    size_t UnlistedAlarms() const { return m_aUnlistedAlarms.size(); }
    size_t UnlistedDeals() const { return m_aUnlistedDeals.size(); }
    std::string AlarmPath() const { return m_sUserPath + "ALARM.SET"; }
    std::string DealPath() const { return m_sUserPath + "DEALLIST.SET"; }
    std::string DealLogPath() const { return m_sUserPath + "Dealed.dat"; }

    // Told what triggered (NOTE_ALARM, NOTE_DEAL); by default refreshes the alarm windows or
    // asks for them (AlarmsFired) and posts UM_RESUBSCRIBE to the main window.
    std::function<void(int iNotes)> m_fnNotify;
    // Told when a save of a list fails (GBK text), once until a save of that file succeeds
    // again; by default kept for ReportSaveFailures. The placed-orders log's failure is kept
    // apart, for ReportSaveFailures or else the quit's save.
    std::function<void(const std::string&)> m_fnSaveFailed;
    std::string m_sDefaultSound = ".\\alarm.wav";
    std::function<void()> m_fnTimer;

private:
    void LoadAlarms();
    void LoadDeals();
    std::string AlarmFileBytes() const;
    // The stored record of an alarm under the codes given.
    static std::string AlarmRecord(const AlarmData& a, const char* szMarket9, const char* szCode7);
    std::string DealFileBytes() const;
    // What a load could not read whole is set aside; a file that stays (it cannot be moved)
    // is never written over.
    void KeepAside(int iFile, const char* szWhat, const std::string& sPath, const std::string& sReadable,
                   size_t nRecords);
    // Notes whether a file is there but could not be read; one that turns so is named among
    // the notices (szText UTF-8, the path after it).
    void Unreadable(int iFile, bool bUnreadable, const char* szText, const std::string& sPath);
    uint32_t NewDealId();
    // The unlisted condition of that identity (one the form held when its instrument went
    // out of the tables), or -1.
    int FindUnlistedDeal(uint32_t uId) const;
    // Whether a condition of that identity is held, listed or not: one in its place takes
    // no more room.
    bool Replaceable(uint32_t uId) const { return FindDeal(uId) >= 0 || FindUnlistedDeal(uId) >= 0; }
    // Whether the file holds another condition.
    bool DealFileRoom() const
    {
        return size_t(m_aDeals.GetSize()) + m_aUnlistedDeals.size() < size_t(DEAL_FILE_MAX);
    }
    bool Saved(int iFile, bool bOk, const char* szWhat, const std::string& sPath);

    std::string m_sUserPath;
    std::function<DWORD()> m_fnTick;
    std::unique_ptr<CAlarmSound> m_pSound;
    uint32_t m_uNextId = 1;
    std::vector<std::string> m_aUnknownOrders;
    std::vector<std::string> m_aUnsentOrders;
    std::vector<std::string> m_aSaveFailures;
    std::vector<std::string> m_aNotices;
    bool m_abSaveFailing[3] = {}; // alarms, conditions, placed-orders log
    bool m_abUnreadable[2] = {}; // alarms, conditions: the file is there but could not be read
    bool m_abUnreadableTold[2] = {}; // and that is among the notices
    std::string m_sUntoldLogFailure; // the placed-orders log's failure, not told yet
    std::vector<std::string> m_aUnlistedAlarms; // whole records as written
    std::vector<DealData_Save> m_aUnlistedDeals;
    std::set<uint32_t> m_aLiveHandOffs;
    std::set<uint32_t> m_aLiveHeld;
    bool m_bSavedAtQuit = false;
    std::string m_asQuitBytes[2]; // what the quit's save wrote, or tried to
};
