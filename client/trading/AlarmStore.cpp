#include "client/trading/AlarmStore.h"

#include "client/shell/Terminal.h"
#include "client/trading/AlarmForms.h"
#include "client/trading/DealRows.h"
#include "dio/DataIO.h"
#include "dio/FileKeep.h"
#include "dio/MarketData.h"
#include "dio/NameTableMove.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/PlatTime.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

constexpr char ALARM_MAGIC_OLD[] = "MQAS03";
constexpr char ALARM_MAGIC[] = "MQAS04";
constexpr char DEAL_MAGIC[] = "MQDL03";
constexpr size_t ALARM_HEADER = 10;
constexpr size_t ALARM_RECORD_OLD = 36;
constexpr size_t ALARM_RECORD = 296;
constexpr size_t DEAL_HEADER = 6;
constexpr char LOG_FAILED[] = "已下单记录无法写入：";

const TMarketData* MarketOf(STKPTR s)
{
    if (s.m_byMarket >= MAX_MARKETS)
        return nullptr;
    return g_apMarkets[s.m_byMarket];
}

bool HasNul(const char* p, size_t n)
{
    return std::memchr(p, 0, n) != nullptr;
}

bool IsSet(float f)
{
    return !std::isnan(f);
}

// Larger files are none of ours: set aside unread.
constexpr int64_t MAX_STORE_BYTES = 16 * 1024 * 1024;

enum STORE_READ { STORE_READ_OK, STORE_ABSENT, STORE_UNREADABLE };

// A file there that cannot be read is not damaged, only out of reach.
STORE_READ ReadStoreFile(const std::string& sPath, std::string* pBytes)
{
    pBytes->clear();
    const int64_t nSize = GetFileSize(sPath.c_str());
    if (nSize == 0 && !FolderExists(sPath.c_str()))
        return STORE_ABSENT; // nothing in it to lose
    if (nSize > MAX_STORE_BYTES)
        return STORE_READ_OK;
    if (ReadWholeFile(sPath.c_str(), pBytes))
        return STORE_READ_OK;
    pBytes->clear();
    return FileExists(sPath.c_str()) ? STORE_UNREADABLE : STORE_ABSENT;
}

// Codes that can name an instrument, known now or not: ended within their fields, not empty.
bool CodesReadable(const char* szMarket, size_t nMarket, const char* szCode, size_t nCode)
{
    return HasNul(szMarket, nMarket) && HasNul(szCode, nCode) && szMarket[0] && szCode[0];
}

// The market clock the views show, to the minute.
void MarketNow(STKPTR s, SYSTEMTIME* pst)
{
    const TMarketData* pMarket = MarketOf(s);
    const PackedDateTime t = pMarket ? pMarket->m_sToday : 0;
    if (!DateTimeYear(t)) {
        // A market without a date yet.
        GetLocalTime(pst);
        return;
    }
    *pst = SYSTEMTIME {};
    pst->wYear = WORD(DateTimeYear(t));
    pst->wMonth = WORD(DateTimeMonth(t));
    pst->wDay = WORD(DateTimeDay(t));
    pst->wDayOfWeek = WORD(GetWeekDay(t));
    pst->wHour = WORD(DateTimeHour(t));
    pst->wMinute = WORD(DateTimeMinute(t));
}

double PowerOfTen(int iDecimals)
{
    double f = 1;
    for (int i = 0; i < iDecimals; i++)
        f *= 10;
    return f;
}

// The tick a limit is compared in (units of 10^-iDecimals). A float that the tick nearest to
// it rounds to stands for that tick: 3500.1 held as 3500.10009765625 is 3500.10, and 40000
// at three decimals 40000.000 whatever the float's step. A limit between two ticks (no
// tick's float) is met at the tick beyond it, up for ">=" and down for "<=", so that it
// never fires before the price has reached it. The form takes only limits whose float
// stands for the tick typed.
int64_t LimitTicks(float fLimit, int iDecimals, bool bAtLeast)
{
    // Exact: 24 bits of the float times at most 10^6.
    const double x = double(fLimit) * PowerOfTen(iDecimals);
    // Beyond every price, clamped where the comparison cannot overflow.
    const double kFar = 0x1p62;
    if (!(x < kFar))
        return int64_t(1) << 62;
    if (!(x > -kFar))
        return -(int64_t(1) << 62);
    const double fFloor = std::floor(x);
    const double fPart = x - fFloor;
    const double fNearest = fPart > 0.5 || (fPart == 0.5 && bAtLeast) ? fFloor + 1 : fFloor;
    if (float(fNearest / PowerOfTen(iDecimals)) == fLimit)
        return int64_t(fNearest);
    return int64_t(bAtLeast ? std::ceil(x) : fFloor);
}

// Whether a price of iNum / iDen ticks (iDen > 0) meets a limit under a comparison (0 ">=",
// 1 "<="; others never). An unset limit (NaN) is never met.
bool MeetsLimit(__int128 iNum, __int128 iDen, float fLimit, int iDecimals, int iCompare)
{
    if ((iCompare != 0 && iCompare != 1) || !std::isfinite(fLimit))
        return false;
    const __int128 iLimit = __int128(LimitTicks(fLimit, iDecimals, iCompare == 0)) * iDen;
    return iCompare == 0 ? iNum >= iLimit : iNum <= iLimit;
}

// Puts an element back at its old place; false when there is no memory for it.
template <class T>
bool InsertAt(EArray<T>& a, int iIndex, const T& element)
{
    const int n = a.GetSize();
    if (a.Add(element) < 0)
        return false;
    T* p = a.GetData();
    std::memmove(static_cast<void*>(p + iIndex + 1), p + iIndex, sizeof(T) * size_t(n - iIndex));
    p[iIndex] = element;
    return true;
}

float GetF32(const BYTE* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// One leg of a condition as the crash report names it: instrument, direction, offset, lots.
// A batching row's lots are those left after the batch: the batch was the lots per batch, or
// the rest when none is left.
std::string OrderText(const DealData& d, int iLeg)
{
    const NameTableRow* pRow = GetNameRow(iLeg == 0 ? d.stk1 : d.stk2);
    const int iDirection = iLeg == 0 ? d.nDirection1 : d.nDirection2;
    const int iOffset = iLeg == 0 ? d.nOffset1 : d.nOffset2;
    std::string s = pRow ? std::string(pRow->m_szName, strnlen(pRow->m_szName, sizeof pRow->m_szName)) : std::string();
    s += iDirection == 0 ? GBK("买") : GBK("卖");
    s += iOffset == 0 ? GBK("开仓") : iOffset == 1 ? GBK("平仓") : GBK("平今");
    if (d.nState == DS_BATCHING)
        return s + (d.uLots1 > 0 ? "" : GBK("至多")) + std::to_string(d.uBatchLots) + GBK("手");
    return s + std::to_string(iLeg == 0 ? d.uLots1 : d.uLots2) + GBK("手");
}

} // namespace

uint32_t DealId(const DealData& d)
{
    uint32_t u;
    std::memcpy(&u, d.abReserved, 4);
    return u;
}

// Bytes 5 and 6 tell this system's identity and marks from whatever another writer left.
static void SetDealId(DealData& d, uint32_t u)
{
    std::memcpy(d.abReserved, &u, 4);
    d.abReserved[5] = 0xA5;
    d.abReserved[6] = 0x5A;
}

static bool HasOwnReserved(const DealData& d)
{
    return d.abReserved[5] == 0xA5 && d.abReserved[6] == 0x5A;
}

BYTE DealMarks(const DealData& d)
{
    return d.abReserved[4];
}

void SetDealMarks(DealData& d, BYTE bMarks)
{
    d.abReserved[4] = bMarks;
}

DWORD DealLastBatch(const DealData& d)
{
    DWORD u;
    std::memcpy(&u, reinterpret_cast<const BYTE*>(&d) + 20, 4);
    return u;
}

void SetDealLastBatch(DealData& d, DWORD uTick)
{
    std::memcpy(reinterpret_cast<BYTE*>(&d) + 20, &uTick, 4);
}

void PostResubscribe()
{
    if (g_hMainFrame)
        PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
}

int LimitDecimals(const NameTableRow* pRow)
{
    return pRow ? std::min<int>(pRow->m_byDecimals, 6) : 2;
}

int SpreadDecimals(const NameTableRow* pRow1, const NameTableRow* pRow2)
{
    return std::max(LimitDecimals(pRow1), LimitDecimals(pRow2));
}

bool LimitHolds(double fTyped, int iDecimals)
{
    const double fTicks = fTyped * PowerOfTen(iDecimals);
    const float fLimit = float(fTyped);
    if (!(std::fabs(fTicks) < 0x1p62) || !std::isfinite(fLimit))
        return false;
    const int64_t iTick = std::llround(fTicks);
    return LimitTicks(fLimit, iDecimals, true) == iTick && LimitTicks(fLimit, iDecimals, false) == iTick;
}

bool DealReadable(const DealData& d)
{
    const bool bPair = d.nType == DT_SPREAD || d.nType == DT_RATIO;
    return d.nType >= DT_PRICE && d.nType <= DT_RATIO && d.nState >= DS_WAITING && d.nState <= DS_BATCHING
        && d.nDirection1 >= 0 && d.nDirection1 <= 1 && d.nOffset1 >= 0 && d.nOffset1 <= 2
        && (!bPair || (d.nDirection2 >= 0 && d.nDirection2 <= 1 && d.nOffset2 >= 0 && d.nOffset2 <= 2))
        && std::isfinite(d.fTrigger) && std::isfinite(d.fPrice);
}

bool StockCodes(STKPTR stock, char* szMarket9, char* szCode7)
{
    std::memset(szMarket9, 0, 9);
    std::memset(szCode7, 0, 7);
    const TMarketData* pMarket = MarketOf(stock);
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pMarket || !pRow)
        return false;
    std::memcpy(szMarket9, pMarket->m_sInfo.m_szCode, 8);
    std::memcpy(szCode7, pRow->m_szCode, 6);
    return szMarket9[0] != 0;
}

bool ResolveCodes(const char* szMarket, size_t nMarket, const char* szCode, size_t nCode, STKPTR* pStock)
{
    if (!HasNul(szMarket, nMarket) || !HasNul(szCode, nCode) || !szMarket[0] || !szCode[0])
        return false;
    TMarketData* pMarket = FindMarket(szMarket);
    if (!pMarket)
        return false;
    const NameTableRow* pRow = FindRowByCode(szCode, pMarket);
    if (!pRow)
        return false;
    *pStock = STKPTR(pMarket->m_byMarket, 0, WORD(pRow - pMarket->m_pNameTable));
    return true;
}

TAlarmStore::TAlarmStore(const char* szUserPath, std::unique_ptr<CSoundOut> pSound, std::function<DWORD()> fnTick)
    : m_sUserPath(szUserPath ? szUserPath : g_szUserPath)
    , m_fnTick(fnTick ? std::move(fnTick) : std::function<DWORD()>([] { return GetTickCount(); }))
{
    m_fnNotify = [this](int iNotes) {
        if (iNotes & NOTE_ALARM)
            AlarmsFired(m_bPopup != 0);
        PostResubscribe();
    };
    m_fnSaveFailed = [this](const std::string& s) { m_aSaveFailures.push_back(s); };
    Load();
    if (pSound) {
        m_pSound = std::make_unique<CAlarmSound>(std::move(pSound));
        m_pSound->Start();
    }
}

TAlarmStore::~TAlarmStore()
{
    if (m_pSound)
        m_pSound->Stop();
    if (!m_bSavedAtQuit) {
        Save();
        return;
    }
    if (AlarmFileBytes() != m_asQuitBytes[0])
        SaveAlarms();
    if (DealFileBytes() != m_asQuitBytes[1])
        SaveDeals();
}

uint32_t TAlarmStore::NewDealId()
{
    for (;;) {
        uint32_t u = m_uNextId++;
        if (u == 0)
            continue;
        if (FindDeal(u) < 0)
            return u;
    }
}

void TAlarmStore::Load()
{
    LoadAlarms();
    LoadDeals();
}

void TAlarmStore::LoadAlarms()
{
    m_aAlarms.SetSize(0);
    m_aUnlistedAlarms.clear();
    std::string sBytes;
    const STORE_READ read = ReadStoreFile(AlarmPath(), &sBytes);
    Unreadable(0, read == STORE_UNREADABLE, "价格预警文件无法读取，其中的预警没有载入；为免覆盖，本次不会写入：\n",
               AlarmPath());
    if (read != STORE_READ_OK)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(sBytes.data());
    size_t nRecord = 0;
    if (sBytes.size() >= ALARM_HEADER && std::memcmp(p, ALARM_MAGIC, 6) == 0)
        nRecord = ALARM_RECORD;
    else if (sBytes.size() >= ALARM_HEADER && std::memcmp(p, ALARM_MAGIC_OLD, 6) == 0)
        nRecord = ALARM_RECORD_OLD;
    // A file not read whole goes aside, what could be read of it back in its place.
    bool bWhole = nRecord != 0;
    size_t n = 0;
    if (nRecord) {
        n = (sBytes.size() - ALARM_HEADER) / nRecord;
        bWhole = (sBytes.size() - ALARM_HEADER) % nRecord == 0 && n <= size_t(ALARM_FILE_MAX);
        n = std::min(n, size_t(ALARM_FILE_MAX));
        uint32_t uFlags;
        std::memcpy(&uFlags, p + 6, 4);
        m_bSound = BYTE(uFlags & 1);
        m_bPopup = BYTE((uFlags >> 1) & 1);
    }
    for (size_t k = 0; k < n; k++) {
        // An old record has no sound.
        std::string sRecord(ALARM_RECORD, '\0');
        std::memcpy(&sRecord[0], p + ALARM_HEADER + k * nRecord, nRecord);
        const BYTE* r = reinterpret_cast<const BYTE*>(sRecord.data());
        const char* szMarket = sRecord.data();
        const char* szCode = sRecord.data() + 9;
        AlarmData a;
        std::memset(static_cast<void*>(&a), 0, sizeof a);
        a.fPriceHigh = GetF32(r + 16);
        a.fPriceLow = GetF32(r + 20);
        a.fTradeVolume = GetF32(r + 24);
        a.fVolume = GetF32(r + 28);
        a.fAmount = GetF32(r + 32);
        if (!CodesReadable(szMarket, 9, szCode, 7) || !AlarmLimitsStorable(a)) {
            bWhole = false;
            continue;
        }
        // An instrument not known now (an expired month, another server, no name tables yet)
        // stays in the file until it is.
        if (m_aAlarms.GetSize() >= ALARM_MAX || !ResolveCodes(szMarket, 9, szCode, 7, &a.stkStock)) {
            m_aUnlistedAlarms.push_back(sRecord);
            continue;
        }
        const char* szSound = sRecord.data() + 36;
        if (HasNul(szSound, 260) && szSound[0] && FileExists(szSound) && !FolderExists(szSound))
            std::memcpy(a.szSound, szSound, 260);
        if (m_aAlarms.Add(a) < 0)
            m_aUnlistedAlarms.push_back(sRecord);
    }
    if (!bWhole)
        KeepAside(0, "价格预警", AlarmPath(), AlarmFileBytes(), size_t(m_aAlarms.GetSize()) + m_aUnlistedAlarms.size());
}

void TAlarmStore::LoadDeals()
{
    m_aDeals.SetSize(0);
    m_aUnlistedDeals.clear();
    std::string sBytes;
    const STORE_READ read = ReadStoreFile(DealPath(), &sBytes);
    Unreadable(1, read == STORE_UNREADABLE, "条件单文件无法读取，其中的条件单没有载入；为免覆盖，本次不会写入：\n",
               DealPath());
    if (read != STORE_READ_OK)
        return;
    // A file not read whole goes aside, what could be read of it back in its place.
    bool bWhole = sBytes.size() >= DEAL_HEADER && std::memcmp(sBytes.data(), DEAL_MAGIC, 6) == 0;
    size_t n = 0;
    if (bWhole) {
        n = (sBytes.size() - DEAL_HEADER) / sizeof(DealData_Save);
        bWhole = (sBytes.size() - DEAL_HEADER) % sizeof(DealData_Save) == 0 && n <= size_t(DEAL_FILE_MAX);
        n = std::min(n, size_t(DEAL_FILE_MAX));
    }
    const DWORD uNow = m_fnTick();
    std::set<uint32_t> ids;
    std::vector<DealData> kept;
    bool bChanged = false;
    for (size_t k = 0; k < n; k++) {
        DealData_Save s;
        std::memcpy(static_cast<void*>(&s), sBytes.data() + DEAL_HEADER + k * sizeof s, sizeof s);
        DealData& d = s.deal;
        const bool bPair = d.nType == DT_SPREAD || d.nType == DT_RATIO;
        if (!DealReadable(d) || !CodesReadable(s.szMarket1, 9, s.szCode1, 7) ||
            (bPair && !CodesReadable(s.szMarket2, 9, s.szCode2, 7))) {
            bWhole = false;
            continue;
        }
        // An instrument not known now stays in the file, as it was, until it is.
        STKPTR s1, s2;
        const bool bHave2 = ResolveCodes(s.szMarket2, 9, s.szCode2, 7, &s2);
        if (int(kept.size()) >= DEAL_LOAD_MAX || !ResolveCodes(s.szMarket1, 9, s.szCode1, 7, &s1) ||
            (bPair && !bHave2)) {
            // Its identity stays taken, so that it comes back under it.
            if (HasOwnReserved(d) && DealId(d))
                ids.insert(DealId(d));
            m_aUnlistedDeals.push_back(s);
            continue;
        }
        d.stk1 = s1;
        if (bHave2)
            d.stk2 = s2;
        bool bOwn = HasOwnReserved(d);
        uint32_t uId = bOwn ? DealId(d) : 0;
        BYTE bMarks = bOwn ? DealMarks(d) & (DEAL_IN_HANDOFF | DEAL_PAUSED | DEAL_HELD) : 0;
        std::memset(d.abReserved, 0, sizeof d.abReserved);
        if (uId == 0 || ids.count(uId))
            uId = 0;
        if ((bMarks & DEAL_HELD) && !m_aLiveHeld.count(uId)) {
            // The form that held it is gone: it waits again as it was.
            bMarks &= ~DEAL_HELD;
            bChanged = true;
        }
        if ((bMarks & DEAL_IN_HANDOFF) && !m_aLiveHandOffs.count(uId)) {
            // Its order may have gone out: never sent again, reported once. A spread's legs
            // go one after the other and a leg's lots are cleared once it is out: the leg
            // with lots first is the one that was being handed over, a second one after it
            // had not gone out.
            const bool bSpread = d.nType == DT_SPREAD;
            const int iLeg = bSpread && d.uLots1 == 0 ? 1 : 0;
            m_aUnknownOrders.push_back(OrderText(d, iLeg));
            if (bSpread && iLeg == 0 && d.uLots2 > 0)
                m_aUnsentOrders.push_back(OrderText(d, 1));
            bChanged = true;
            if (d.nState != DS_BATCHING || d.uLots1 == 0)
                continue;
            bMarks = DEAL_PAUSED;
        }
        // Only a price condition with lots per batch can be sending batches; the record itself
        // stays as stored, the placing reads no lots per batch as one order.
        if (d.nState == DS_BATCHING && (d.nType != DT_PRICE || d.nBatch != 1 || d.uBatchLots == 0)) {
            d.nState = DS_WAITING;
            bChanged = true;
        }
        if (d.nState == DS_BATCHING && d.uLots1 == 0) {
            bChanged = true;
            continue;
        }
        if (d.nState == DS_BATCHING)
            SetDealLastBatch(d, uNow);
        SetDealMarks(d, bMarks);
        if (uId)
            ids.insert(uId);
        SetDealId(d, uId);
        kept.push_back(d);
    }
    for (DealData& d : kept) {
        if (DealId(d) == 0) {
            uint32_t u = 1;
            while (ids.count(u))
                u++;
            ids.insert(u);
            SetDealId(d, u);
        }
        m_aDeals.Add(d);
    }
    m_uNextId = ids.empty() ? 1 : *ids.rbegin() + 1;
    if (!bWhole)
        KeepAside(1, "条件单", DealPath(), DealFileBytes(), size_t(m_aDeals.GetSize()) + m_aUnlistedDeals.size());
    else if (bChanged)
        SaveDeals();
}

void TAlarmStore::Save()
{
    SaveAlarms();
    SaveDeals();
}

std::vector<std::string> TAlarmStore::SaveAtQuit()
{
    std::vector<std::string> unsaved;
    m_bSavedAtQuit = true;
    m_asQuitBytes[0] = AlarmFileBytes();
    m_asQuitBytes[1] = DealFileBytes();
    // A file that could not be read is never written: the load told the user so.
    if (!SaveAlarms() && !m_abUnreadable[0])
        unsaved.push_back(AlarmPath());
    if (!SaveDeals() && !m_abUnreadable[1])
        unsaved.push_back(DealPath());
    // A placed order the log could not take, not told yet, is told with these (and not again).
    if (!m_sUntoldLogFailure.empty()) {
        m_sUntoldLogFailure.clear();
        unsaved.push_back(DealLogPath());
    }
    return unsaved;
}

// The listed records first, then those kept unlisted: a reader of the first records reads the
// list.
std::string TAlarmStore::AlarmFileBytes() const
{
    std::string s(ALARM_MAGIC, 6);
    uint32_t uFlags = (m_bSound ? 1u : 0u) | (m_bPopup ? 2u : 0u);
    s.append(reinterpret_cast<const char*>(&uFlags), 4);
    for (int i = 0; i < m_aAlarms.GetSize(); i++) {
        const AlarmData& a = m_aAlarms.GetAt(i);
        char szMarket[9], szCode[7];
        if (StockCodes(a.stkStock, szMarket, szCode))
            s += AlarmRecord(a, szMarket, szCode);
    }
    for (const std::string& r : m_aUnlistedAlarms)
        s += r;
    return s;
}

std::string TAlarmStore::AlarmRecord(const AlarmData& a, const char* szMarket9, const char* szCode7)
{
    BYTE r[ALARM_RECORD] = {};
    std::memcpy(r, szMarket9, strnlen(szMarket9, 8));
    std::memcpy(r + 9, szCode7, strnlen(szCode7, 6));
    std::memcpy(r + 16, &a.fPriceHigh, 4);
    std::memcpy(r + 20, &a.fPriceLow, 4);
    std::memcpy(r + 24, &a.fTradeVolume, 4);
    std::memcpy(r + 28, &a.fVolume, 4);
    std::memcpy(r + 32, &a.fAmount, 4);
    std::memcpy(r + 36, a.szSound, 259);
    return std::string(reinterpret_cast<const char*>(r), sizeof r);
}

void TAlarmStore::FollowNameTableMove(const CNameTableMove& move)
{
    if (!move.Moved())
        return;
    const TMarketData* pMarket = move.Market() < MAX_MARKETS ? g_apMarkets[move.Market()] : nullptr;
    char szMarket[9] = {};
    if (pMarket)
        std::memcpy(szMarket, pMarket->m_sInfo.m_szCode, 8);
    // The codes a reference had before the move: those of the table before for this market.
    auto oldCodes = [&](STKPTR s, char* szMarket9, char* szCode7) {
        if (s.m_byMarket != move.Market())
            return StockCodes(s, szMarket9, szCode7);
        std::memset(szMarket9, 0, 9);
        std::memset(szCode7, 0, 7);
        std::memcpy(szMarket9, szMarket, 9);
        std::memcpy(szCode7, move.OldCode(s.m_wRow), strnlen(move.OldCode(s.m_wRow), 6));
        return szMarket9[0] && szCode7[0];
    };
    // Kept in the list's order, in front of those unlisted before: a reader of the file finds
    // them where they were.
    std::vector<std::string> leftAlarms;
    for (int i = 0; i < m_aAlarms.GetSize(); i++) {
        AlarmData& a = m_aAlarms.GetAt(i);
        const STKPTR old = a.stkStock;
        if (move.Follow(&a.stkStock))
            continue;
        char szM[9], szC[7];
        if (oldCodes(old, szM, szC))
            leftAlarms.push_back(AlarmRecord(a, szM, szC));
        m_aAlarms.RemoveAt(i--, 1);
    }
    m_aUnlistedAlarms.insert(m_aUnlistedAlarms.begin(), leftAlarms.begin(), leftAlarms.end());

    std::vector<DealData_Save> leftDeals;
    for (int i = 0; i < m_aDeals.GetSize(); i++) {
        DealData& d = m_aDeals.GetAt(i);
        // A price condition's second reference names nothing: it is stored as it is.
        const bool bPair = d.nType == DT_SPREAD || d.nType == DT_RATIO;
        STKPTR s1 = d.stk1, s2 = d.stk2;
        const bool b1 = move.Follow(&s1);
        const bool b2 = !bPair || move.Follow(&s2);
        if (b1 && b2) {
            d.stk1 = s1;
            d.stk2 = s2;
            continue;
        }
        DealData_Save r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.deal = d;
        const bool bCodes1 = b1 ? StockCodes(s1, r.szMarket1, r.szCode1) : oldCodes(d.stk1, r.szMarket1, r.szCode1);
        if (b2)
            StockCodes(bPair ? s2 : d.stk2, r.szMarket2, r.szCode2);
        else
            oldCodes(d.stk2, r.szMarket2, r.szCode2);
        if (bCodes1)
            leftDeals.push_back(r);
        m_aDeals.RemoveAt(i--, 1);
    }
    m_aUnlistedDeals.insert(m_aUnlistedDeals.begin(), leftDeals.begin(), leftDeals.end());
}

std::string TAlarmStore::DealFileBytes() const
{
    std::string s(DEAL_MAGIC, 6);
    for (int i = 0; i < m_aDeals.GetSize(); i++) {
        DealData_Save r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.deal = m_aDeals.GetAt(i);
        if (!StockCodes(r.deal.stk1, r.szMarket1, r.szCode1))
            continue;
        StockCodes(r.deal.stk2, r.szMarket2, r.szCode2);
        s.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    for (const DealData_Save& r : m_aUnlistedDeals)
        s.append(reinterpret_cast<const char*>(&r), sizeof r);
    return s;
}

bool TAlarmStore::SaveAlarms()
{
    if (m_abUnreadable[0])
        return Saved(0, false, "价格预警文件无法读取，为免覆盖其中的预警，没有保存：", AlarmPath());
    const std::string s = AlarmFileBytes();
    return Saved(0, WriteFileReplacing(AlarmPath().c_str(), s.data(), s.size()), "价格预警无法保存：", AlarmPath());
}

bool TAlarmStore::SaveDeals()
{
    if (m_abUnreadable[1])
        return Saved(1, false, "条件单文件无法读取，为免覆盖其中的条件单，没有保存：", DealPath());
    const std::string s = DealFileBytes();
    return Saved(1, WriteFileReplacing(DealPath().c_str(), s.data(), s.size()), "条件单无法保存：", DealPath());
}

void TAlarmStore::KeepAside(int iFile, const char* szWhat, const std::string& sPath, const std::string& sReadable,
                            size_t nRecords)
{
    std::string sText;
    if (!KeepFileAside(sPath.c_str(), szWhat, sReadable, nRecords, &sText).empty()) {
        m_aNotices.push_back(sText);
        return;
    }
    m_abUnreadable[iFile] = true;
    m_aNotices.push_back(Utf8ToGbk(std::string(szWhat) + "文件已损坏或版本不符，也无法另存，已原样保留，不会写入：\n") +
                         ShownPath(sPath.c_str()));
}

void TAlarmStore::Unreadable(int iFile, bool bUnreadable, const char* szText, const std::string& sPath)
{
    m_abUnreadable[iFile] = bUnreadable;
    // Told once while it stays so, however often the lists load again.
    if (bUnreadable && !m_abUnreadableTold[iFile])
        m_aNotices.push_back(Utf8ToGbk(szText) + ShownPath(sPath.c_str()));
    m_abUnreadableTold[iFile] = bUnreadable;
}

bool TAlarmStore::LogPlaced(const DealData& d)
{
    return Saved(2, AppendDealLog(DealLogPath(), d), LOG_FAILED, DealLogPath());
}

bool TAlarmStore::Saved(int iFile, bool bOk, const char* szWhat, const std::string& sPath)
{
    const bool bWasFailing = m_abSaveFailing[iFile];
    m_abSaveFailing[iFile] = !bOk;
    if (bOk || bWasFailing)
        return bOk;
    const std::string sLine = GBK(szWhat) + ShownPath(sPath.c_str());
    // The log's failure waits apart: the quit's save names it when no report told it.
    if (iFile == 2)
        m_sUntoldLogFailure = sLine;
    else if (m_fnSaveFailed)
        m_fnSaveFailed(sLine);
    return bOk;
}

std::vector<std::string> TAlarmStore::TakeNotices()
{
    std::vector<std::string> v;
    v.swap(m_aNotices);
    if (m_pSound) {
        const std::string sPath = m_pSound->TakeFailure();
        if (!sPath.empty())
            v.push_back(GBK("预警声音无法播放，请检查声音设备：") + (sPath == "BEP" ? std::string(GBK("提示音")) : ShownPath(sPath.c_str())));
    }
    return v;
}

void TAlarmStore::ReportNotices(HWND hOwner)
{
    const std::vector<std::string> v = TakeNotices();
    if (v.empty())
        return;
    std::string s;
    for (const std::string& line : v)
        s += (s.empty() ? "" : "\n\n") + line;
    MessageBox(hOwner, s.c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TAlarmStore::ReportSaveFailures(HWND hOwner)
{
    if (m_aSaveFailures.empty() && m_sUntoldLogFailure.empty())
        return;
    std::vector<std::string> aLines;
    aLines.swap(m_aSaveFailures);
    if (!m_sUntoldLogFailure.empty())
        aLines.push_back(m_sUntoldLogFailure);
    m_sUntoldLogFailure.clear();
    TellSaveFailures(hOwner, aLines);
}

// A list change the file did not take is taken back: what is listed is what is stored.
int TAlarmStore::AddAlarm(AlarmData* pAlarm)
{
    int i = TAlarm::AddAlarm(pAlarm);
    if (i >= 0 && !SaveAlarms()) {
        m_aAlarms.RemoveAt(i, 1);
        return -1;
    }
    return i;
}

bool TAlarmStore::ReplaceAlarm(int iIndex, AlarmData* pAlarm)
{
    if (iIndex < 0 || iIndex >= m_aAlarms.GetSize())
        return false;
    const AlarmData old = m_aAlarms.GetAt(iIndex);
    if (!TAlarm::ReplaceAlarm(iIndex, pAlarm))
        return false;
    if (SaveAlarms())
        return true;
    m_aAlarms.GetAt(iIndex) = old;
    return false;
}

bool TAlarmStore::ClearAlarms()
{
    std::vector<AlarmData> kept(m_aAlarms.GetData(), m_aAlarms.GetData() + m_aAlarms.GetSize());
    m_aAlarms.RemoveAll();
    if (SaveAlarms())
        return true;
    for (const AlarmData& a : kept)
        m_aAlarms.Add(a);
    return false;
}

bool TAlarmStore::RemoveItem(int iIndex, int iKind)
{
    if (iKind == 1) {
        if (iIndex < 0 || iIndex >= m_aDeals.GetSize())
            return false;
        return RemoveDeal(DealId(m_aDeals.GetAt(iIndex)));
    }
    if (iKind != 0 || iIndex < 0 || iIndex >= m_aAlarms.GetSize())
        return false;
    const AlarmData old = m_aAlarms.GetAt(iIndex);
    if (!TAlarm::RemoveItem(iIndex, iKind))
        return false;
    if (SaveAlarms())
        return true;
    InsertAt(m_aAlarms, iIndex, old);
    return false;
}

int TAlarmStore::ListedDeals() const
{
    int n = 0;
    for (int i = 0; i < m_aDeals.GetSize(); i++)
        n += !(DealMarks(m_aDeals.GetAt(i)) & DEAL_HELD);
    return n;
}

int TAlarmStore::FindDeal(uint32_t uId) const
{
    if (uId == 0)
        return -1;
    for (int i = 0; i < m_aDeals.GetSize(); i++)
        if (DealId(m_aDeals.GetAt(i)) == uId)
            return i;
    return -1;
}

uint32_t TAlarmStore::AddDeal(const DealData& d, uint32_t uReplaces)
{
    const int iReplaced = FindDeal(uReplaces);
    const bool bReplacesListed = iReplaced >= 0 && !(DealMarks(m_aDeals.GetAt(iReplaced)) & DEAL_HELD);
    if (ListedDeals() - (bReplacesListed ? 1 : 0) >= DEAL_FORM_MAX || !DealReadable(d))
        return 0;
    // A held condition whose instrument left the tables meanwhile is replaced where it is kept.
    const int iUnlisted = iReplaced < 0 ? FindUnlistedDeal(uReplaces) : -1;
    if (iReplaced < 0 && iUnlisted < 0 && !DealFileRoom())
        return 0;
    DealData copy = d;
    std::memset(copy.abReserved, 0, sizeof copy.abReserved);
    uint32_t uId = NewDealId();
    SetDealId(copy, uId);
    const int i = m_aDeals.Add(copy);
    if (i < 0)
        return 0;
    DealData replaced {};
    if (iReplaced >= 0) {
        replaced = m_aDeals.GetAt(iReplaced);
        m_aDeals.RemoveAt(iReplaced, 1);
    }
    DealData_Save unlisted {};
    if (iUnlisted >= 0) {
        unlisted = m_aUnlistedDeals[size_t(iUnlisted)];
        m_aUnlistedDeals.erase(m_aUnlistedDeals.begin() + iUnlisted);
    }
    // One save: the new condition and the end of the one it replaces reach the file together.
    if (SaveDeals()) {
        m_aLiveHeld.erase(uReplaces);
        return uId;
    }
    m_aDeals.RemoveAt(m_aDeals.GetSize() - 1, 1);
    if (iReplaced >= 0)
        InsertAt(m_aDeals, iReplaced, replaced);
    if (iUnlisted >= 0)
        m_aUnlistedDeals.insert(m_aUnlistedDeals.begin() + iUnlisted, unlisted);
    return 0;
}

int TAlarmStore::FindUnlistedDeal(uint32_t uId) const
{
    if (uId == 0)
        return -1;
    for (size_t i = 0; i < m_aUnlistedDeals.size(); i++) {
        const DealData& d = m_aUnlistedDeals[i].deal;
        if (HasOwnReserved(d) && DealId(d) == uId)
            return int(i);
    }
    return -1;
}

bool TAlarmStore::RemoveDeal(uint32_t uId)
{
    int i = FindDeal(uId);
    if (i < 0) {
        // Held by the form when its instrument left the tables: removed where it is kept.
        const int iUnlisted = FindUnlistedDeal(uId);
        if (iUnlisted < 0)
            return false;
        const DealData_Save old = m_aUnlistedDeals[size_t(iUnlisted)];
        m_aUnlistedDeals.erase(m_aUnlistedDeals.begin() + iUnlisted);
        if (SaveDeals()) {
            m_aLiveHeld.erase(uId);
            return true;
        }
        m_aUnlistedDeals.insert(m_aUnlistedDeals.begin() + iUnlisted, old);
        return false;
    }
    const DealData old = m_aDeals.GetAt(i);
    m_aDeals.RemoveAt(i, 1);
    if (SaveDeals()) {
        m_aLiveHeld.erase(uId);
        return true;
    }
    InsertAt(m_aDeals, i, old);
    return false;
}

bool TAlarmStore::HoldDeal(uint32_t uId, bool bHold)
{
    const int i = FindDeal(uId);
    const int iUnlisted = i < 0 && !bHold ? FindUnlistedDeal(uId) : -1;
    if (iUnlisted >= 0) {
        // Let go where it is kept: it waits again once its instrument is back.
        DealData& kept = m_aUnlistedDeals[size_t(iUnlisted)].deal;
        SetDealMarks(kept, DealMarks(kept) & ~DEAL_HELD);
        m_aLiveHeld.erase(uId);
        return SaveDeals();
    }
    if (i < 0)
        return false;
    DealData d = m_aDeals.GetAt(i);
    if (bHold) {
        SetDealMarks(m_aDeals.GetAt(i), DealMarks(d) | DEAL_HELD);
        if (!SaveDeals()) {
            m_aDeals.GetAt(i) = d;
            return false;
        }
        m_aLiveHeld.insert(uId);
        return true;
    }
    // Let go in any case (a file still holding the mark gives it back at the next start),
    // at the end of the list.
    SetDealMarks(d, DealMarks(d) & ~DEAL_HELD);
    m_aDeals.RemoveAt(i, 1);
    m_aDeals.Add(d);
    m_aLiveHeld.erase(uId);
    return SaveDeals();
}

std::vector<std::string> TAlarmStore::TakeUnknownOrders()
{
    std::vector<std::string> v;
    v.swap(m_aUnknownOrders);
    return v;
}

std::vector<std::string> TAlarmStore::TakeUnsentOrders()
{
    std::vector<std::string> v;
    v.swap(m_aUnsentOrders);
    return v;
}

void TAlarmStore::ReportUnknownOrders(HWND hOwner)
{
    const std::vector<std::string> v = TakeUnknownOrders();
    const std::vector<std::string> unsent = TakeUnsentOrders();
    if (v.empty())
        return;
    std::string s = GBK("上次退出时以下委托正在交给交易程序，结果未知，不会再次发出，请在交易程序中核对：\n");
    for (const std::string& line : v)
        s += line + "\n";
    if (!unsent.empty())
        s += GBK("同一条件单的以下委托尚未发出，已随之删除：\n");
    for (const std::string& line : unsent)
        s += line + "\n";
    MessageBox(hOwner, s.c_str(), GBK("警告"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TAlarmStore::CheckAlarms(STKPTR S, const RealDataRecord* Q)
{
    if (!Q || Q->m_uLast == 0)
        return;
    const NameTableRow* pRowS = GetNameRow(S);
    bool bAlarm = false, bDeal = false, bDefault = false;
    std::vector<std::string> aFiles;
    for (int i = 0; i < m_aAlarms.GetSize(); i++) {
        AlarmData& a = m_aAlarms.GetAt(i);
        if (a.uFlags != 0 || !(a.stkStock == S))
            continue;
        uint32_t uFlags = 0;
        if (pRowS && pRowS->m_uPriceDivisor) {
            const int iDecimals = LimitDecimals(pRowS);
            const __int128 iNum = __int128(Q->m_uLast) * int64_t(PowerOfTen(iDecimals));
            if (MeetsLimit(iNum, pRowS->m_uPriceDivisor, a.fPriceHigh, iDecimals, 0))
                uFlags |= AF_PRICE_HIGH;
            if (MeetsLimit(iNum, pRowS->m_uPriceDivisor, a.fPriceLow, iDecimals, 1))
                uFlags |= AF_PRICE_LOW;
        }
        if (IsSet(a.fTradeVolume) && Q->m_fLastVolume >= a.fTradeVolume)
            uFlags |= AF_TRADE_VOLUME;
        if (IsSet(a.fVolume) && Q->m_fVolume >= a.fVolume)
            uFlags |= AF_VOLUME;
        if (IsSet(a.fAmount) && Q->m_fAmount >= a.fAmount)
            uFlags |= AF_AMOUNT;
        if (!uFlags)
            continue;
        a.uFlags = uFlags;
        MarketNow(S, &a.tmTrigger);
        bAlarm = true;
        if (m_bSound) {
            a.szSound[sizeof a.szSound - 1] = 0;
            if (!a.szSound[0] || !FileExists(a.szSound) || FolderExists(a.szSound))
                bDefault = true;
            else
                aFiles.push_back(a.szSound);
        }
    }

    for (int i = 0; i < m_aDeals.GetSize(); i++) {
        DealData& d = m_aDeals.GetAt(i);
        if (d.nState != DS_WAITING || (DealMarks(d) & DEAL_HELD))
            continue;
        bool bPair = d.nType == DT_SPREAD || d.nType == DT_RATIO;
        if (!(d.stk1 == S) && !(bPair && d.stk2 == S))
            continue;
        const NameTableRow* p1 = GetNameRow(d.stk1);
        const TMarketData* m1 = MarketOf(d.stk1);
        if (!p1 || !m1 || p1->m_uPriceDivisor == 0)
            continue;
        const RealDataRecord& r1 = m1->m_pRealData[d.stk1.m_wRow];
        bool bMet = false;
        if (d.nType == DT_PRICE) {
            DWORD v = d.nPriceSource == 0 ? r1.m_uLast : d.nPriceSource == 1 ? r1.m_aBid[0].m_uPrice
                : d.nPriceSource == 2 ? r1.m_aAsk[0].m_uPrice : 0;
            // A price of 0 is no quote.
            const int iDecimals = LimitDecimals(p1);
            bMet = v != 0 && MeetsLimit(__int128(v) * int64_t(PowerOfTen(iDecimals)), p1->m_uPriceDivisor,
                                        d.fTrigger, iDecimals, d.nCompare);
        } else if (d.nType == DT_SPREAD) {
            const NameTableRow* p2 = GetNameRow(d.stk2);
            const TMarketData* m2 = MarketOf(d.stk2);
            if (p2 && m2 && p2->m_uPriceDivisor) {
                const RealDataRecord& r2 = m2->m_pRealData[d.stk2.m_wRow];
                if (r1.m_uLast && r2.m_uLast) {
                    // In ticks of the finer leg, over divisor1 x divisor2: exact in integers.
                    const int iDecimals = SpreadDecimals(p1, p2);
                    const __int128 iNum = (__int128(r1.m_uLast) * p2->m_uPriceDivisor -
                                           __int128(r2.m_uLast) * p1->m_uPriceDivisor) *
                        int64_t(PowerOfTen(iDecimals));
                    bMet = MeetsLimit(iNum, __int128(p1->m_uPriceDivisor) * p2->m_uPriceDivisor, d.fTrigger, iDecimals,
                                      d.nCompare);
                }
            }
        }
        if (!bMet)
            continue;
        d.nState = DS_TRIGGERED;
        bDeal = true;
        // A row past what the file loads (or holds) would be lost at the next start: a full
        // list keeps both legs in one row.
        if (d.nType == DT_SPREAD && d.uLots1 > 0 && d.uLots2 > 0 && m_aDeals.GetSize() < DEAL_LOAD_MAX
            && DealFileRoom()) {
            DealData copy = d;
            copy.uLots1 = 0;
            std::memset(copy.abReserved, 0, sizeof copy.abReserved);
            SetDealId(copy, NewDealId());
            // Split only when the second leg has its own row.
            if (InsertAt(m_aDeals, i + 1, copy)) {
                m_aDeals.GetAt(i).uLots2 = 0;
                i++;
            }
        }
    }

    if (bAlarm && m_pSound) {
        for (const std::string& s : aFiles)
            m_pSound->Queue(s.c_str());
        m_pSound->Queue("BEP");
        if (bDefault)
            m_pSound->Queue(m_sDefaultSound.c_str());
    }
    if (bDeal)
        SaveDeals();
    if ((bAlarm || bDeal) && m_fnNotify)
        m_fnNotify((bAlarm ? NOTE_ALARM : 0) | (bDeal ? NOTE_DEAL : 0));
}
