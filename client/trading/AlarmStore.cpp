#include "client/trading/AlarmStore.h"

#include "client/shell/MFrame.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/PlatTime.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

constexpr char ALARM_MAGIC_OLD[] = "MQAS03";
constexpr char ALARM_MAGIC[] = "MQAS04";
constexpr char DEAL_MAGIC[] = "MQDL03";
constexpr size_t ALARM_HEADER = 10;
constexpr size_t ALARM_RECORD_OLD = 36;
constexpr size_t ALARM_RECORD = 296;
constexpr size_t DEAL_HEADER = 6;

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

// A limit in price units as the quote's integer price: 3500.1 stored as a float still
// meets a price of 3500.1.
bool RawLimit(double fLimit, long double fDivisor, long double* pRaw)
{
    if (!std::isfinite(fLimit))
        return false;
    *pRaw = std::roundl(static_cast<long double>(fLimit) * fDivisor);
    return true;
}

float GetF32(const BYTE* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

std::string UnknownOrderText(const DealData& d)
{
    const NameTableRow* pRow = GetNameRow(d.stk1);
    std::string s = pRow ? std::string(pRow->m_szName, strnlen(pRow->m_szName, sizeof pRow->m_szName)) : std::string();
    s += d.nDirection1 == 0 ? GBK("买") : GBK("卖");
    s += d.nOffset1 == 0 ? GBK("开仓") : d.nOffset1 == 1 ? GBK("平仓") : GBK("平今");
    return s;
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
        if (!g_hMainFrame)
            return;
        if ((iNotes & NOTE_ALARM) && m_bPopup)
            PostMessage(g_hMainFrame, UM_ALARM_SHOW, 0, 0);
        PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
    };
    m_fnSaveFailed = [](const std::string& s) { std::fprintf(stderr, "%s\n", GbkToUtf8(s).c_str()); };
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
    Save();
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
    std::string sBytes;
    if (!ReadWholeFile(AlarmPath().c_str(), &sBytes) || sBytes.size() < ALARM_HEADER)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(sBytes.data());
    size_t nRecord;
    if (std::memcmp(p, ALARM_MAGIC, 6) == 0)
        nRecord = ALARM_RECORD;
    else if (std::memcmp(p, ALARM_MAGIC_OLD, 6) == 0)
        nRecord = ALARM_RECORD_OLD;
    else
        return;
    size_t n = (sBytes.size() - ALARM_HEADER) / nRecord;
    if (n > size_t(ALARM_MAX))
        n = ALARM_MAX;
    uint32_t uFlags;
    std::memcpy(&uFlags, p + 6, 4);
    m_bSound = BYTE(uFlags & 1);
    m_bPopup = BYTE((uFlags >> 1) & 1);
    for (size_t k = 0; k < n; k++) {
        const BYTE* r = p + ALARM_HEADER + k * nRecord;
        AlarmData a;
        std::memset(static_cast<void*>(&a), 0, sizeof a);
        if (!ResolveCodes(reinterpret_cast<const char*>(r), 9, reinterpret_cast<const char*>(r + 9), 7, &a.stkStock))
            continue;
        a.fPriceHigh = GetF32(r + 16);
        a.fPriceLow = GetF32(r + 20);
        a.fTradeVolume = GetF32(r + 24);
        a.fVolume = GetF32(r + 28);
        a.fAmount = GetF32(r + 32);
        bool bBad = false;
        for (float f : {a.fPriceHigh, a.fPriceLow, a.fTradeVolume, a.fVolume, a.fAmount})
            bBad |= std::isinf(f);
        if (bBad)
            continue;
        if (nRecord == ALARM_RECORD) {
            const char* szSound = reinterpret_cast<const char*>(r + 36);
            if (HasNul(szSound, 260) && szSound[0] && FileExists(szSound) && !FolderExists(szSound))
                std::memcpy(a.szSound, szSound, 260);
        }
        m_aAlarms.Add(a);
    }
}

void TAlarmStore::LoadDeals()
{
    m_aDeals.SetSize(0);
    std::string sBytes;
    if (!ReadWholeFile(DealPath().c_str(), &sBytes) || sBytes.size() < DEAL_HEADER ||
        std::memcmp(sBytes.data(), DEAL_MAGIC, 6) != 0)
        return;
    size_t n = (sBytes.size() - DEAL_HEADER) / sizeof(DealData_Save);
    if (n > size_t(DEAL_LOAD_MAX))
        n = DEAL_LOAD_MAX;
    const DWORD uNow = m_fnTick();
    std::set<uint32_t> ids;
    std::vector<DealData> kept;
    bool bChanged = false;
    for (size_t k = 0; k < n; k++) {
        DealData_Save s;
        std::memcpy(static_cast<void*>(&s), sBytes.data() + DEAL_HEADER + k * sizeof s, sizeof s);
        DealData& d = s.deal;
        STKPTR s1, s2;
        if (!ResolveCodes(s.szMarket1, 9, s.szCode1, 7, &s1))
            continue;
        bool bPair = d.nType == DT_SPREAD || d.nType == DT_RATIO;
        bool bHave2 = ResolveCodes(s.szMarket2, 9, s.szCode2, 7, &s2);
        if (bPair && !bHave2)
            continue;
        // Records that cannot be read safely are dropped.
        if (d.nType < DT_PRICE || d.nType > DT_RATIO || d.nState < DS_WAITING || d.nState > DS_BATCHING)
            continue;
        if (d.nDirection1 < 0 || d.nDirection1 > 1 || d.nOffset1 < 0 || d.nOffset1 > 2)
            continue;
        if (bPair && (d.nDirection2 < 0 || d.nDirection2 > 1 || d.nOffset2 < 0 || d.nOffset2 > 2))
            continue;
        if (!std::isfinite(d.fTrigger) || !std::isfinite(d.fPrice))
            continue;
        d.stk1 = s1;
        if (bHave2)
            d.stk2 = s2;
        bool bOwn = HasOwnReserved(d);
        uint32_t uId = bOwn ? DealId(d) : 0;
        BYTE bMarks = bOwn ? DealMarks(d) & (DEAL_IN_HANDOFF | DEAL_PAUSED) : 0;
        std::memset(d.abReserved, 0, sizeof d.abReserved);
        if (uId == 0 || ids.count(uId))
            uId = 0;
        // Batches follow the form's rules: lots per batch 0 means one batch; at least 5 s.
        if (d.nBatch == 1 && d.uBatchLots == 0)
            d.nBatch = 0;
        if (d.uBatchSeconds < 5)
            d.uBatchSeconds = 5;
        if ((bMarks & DEAL_IN_HANDOFF) && !m_aLiveHandOffs.count(uId)) {
            // Its order may have gone out: never sent again, reported once.
            m_aUnknownOrders.push_back(UnknownOrderText(d));
            bChanged = true;
            if (d.nState != DS_BATCHING || d.uLots1 == 0)
                continue;
            bMarks = DEAL_PAUSED;
        }
        if (d.nState == DS_BATCHING && (d.nType != DT_PRICE || d.nBatch != 1)) {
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
    if (bChanged)
        SaveDeals();
}

void TAlarmStore::Save()
{
    SaveAlarms();
    SaveDeals();
}

bool TAlarmStore::SaveAlarms()
{
    std::string s(ALARM_MAGIC, 6);
    uint32_t uFlags = (m_bSound ? 1u : 0u) | (m_bPopup ? 2u : 0u);
    s.append(reinterpret_cast<const char*>(&uFlags), 4);
    for (int i = 0; i < m_aAlarms.GetSize(); i++) {
        const AlarmData& a = m_aAlarms.GetAt(i);
        BYTE r[ALARM_RECORD] = {};
        if (!StockCodes(a.stkStock, reinterpret_cast<char*>(r), reinterpret_cast<char*>(r + 9)))
            continue;
        std::memcpy(r + 16, &a.fPriceHigh, 4);
        std::memcpy(r + 20, &a.fPriceLow, 4);
        std::memcpy(r + 24, &a.fTradeVolume, 4);
        std::memcpy(r + 28, &a.fVolume, 4);
        std::memcpy(r + 32, &a.fAmount, 4);
        std::memcpy(r + 36, a.szSound, 259);
        s.append(reinterpret_cast<const char*>(r), sizeof r);
    }
    if (WriteFileReplacing(AlarmPath().c_str(), s.data(), s.size()))
        return true;
    if (m_fnSaveFailed)
        m_fnSaveFailed(GBK("价格预警无法保存：") + AlarmPath());
    return false;
}

bool TAlarmStore::SaveDeals()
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
    if (WriteFileReplacing(DealPath().c_str(), s.data(), s.size()))
        return true;
    if (m_fnSaveFailed)
        m_fnSaveFailed(GBK("条件单无法保存：") + DealPath());
    return false;
}

int TAlarmStore::AddAlarm(AlarmData* pAlarm)
{
    int i = TAlarm::AddAlarm(pAlarm);
    if (i >= 0)
        SaveAlarms();
    return i;
}

bool TAlarmStore::ReplaceAlarm(int iIndex, AlarmData* pAlarm)
{
    if (!TAlarm::ReplaceAlarm(iIndex, pAlarm))
        return false;
    SaveAlarms();
    return true;
}

bool TAlarmStore::RemoveItem(int iIndex, int iKind)
{
    if (!TAlarm::RemoveItem(iIndex, iKind))
        return false;
    if (iKind == 0)
        SaveAlarms();
    else
        SaveDeals();
    return true;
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

uint32_t TAlarmStore::AddDeal(const DealData& d)
{
    if (m_aDeals.GetSize() >= DEAL_FORM_MAX)
        return 0;
    DealData copy = d;
    std::memset(copy.abReserved, 0, sizeof copy.abReserved);
    uint32_t uId = NewDealId();
    SetDealId(copy, uId);
    if (m_aDeals.Add(copy) < 0)
        return 0;
    SaveDeals();
    return uId;
}

bool TAlarmStore::RemoveDeal(uint32_t uId)
{
    int i = FindDeal(uId);
    if (i < 0)
        return false;
    m_aDeals.RemoveAt(i, 1);
    SaveDeals();
    return true;
}

std::vector<std::string> TAlarmStore::TakeUnknownOrders()
{
    std::vector<std::string> v;
    v.swap(m_aUnknownOrders);
    return v;
}

void TAlarmStore::ReportUnknownOrders(HWND hOwner)
{
    std::vector<std::string> v = TakeUnknownOrders();
    if (v.empty())
        return;
    std::string s = GBK("上次退出时以下委托正在交给交易程序，结果未知，不会再次发出，请在交易程序中核对：\n");
    for (const std::string& line : v)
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
        if ((IsSet(a.fPriceHigh) || IsSet(a.fPriceLow)) && pRowS && pRowS->m_uPriceDivisor) {
            long double raw;
            if (IsSet(a.fPriceHigh) && RawLimit(a.fPriceHigh, pRowS->m_uPriceDivisor, &raw) && Q->m_uLast >= raw)
                uFlags |= AF_PRICE_HIGH;
            if (IsSet(a.fPriceLow) && RawLimit(a.fPriceLow, pRowS->m_uPriceDivisor, &raw) && Q->m_uLast <= raw)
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
        GetLocalTime(&a.tmTrigger);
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
        if (d.nState != DS_WAITING)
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
            long double raw;
            // A price of 0 is no quote.
            if (v != 0 && RawLimit(d.fTrigger, p1->m_uPriceDivisor, &raw))
                bMet = d.nCompare == 0 ? v >= raw : d.nCompare == 1 ? v <= raw : false;
        } else if (d.nType == DT_SPREAD) {
            const NameTableRow* p2 = GetNameRow(d.stk2);
            const TMarketData* m2 = MarketOf(d.stk2);
            if (p2 && m2 && p2->m_uPriceDivisor) {
                const RealDataRecord& r2 = m2->m_pRealData[d.stk2.m_wRow];
                if (r1.m_uLast && r2.m_uLast) {
                    // In units of 1 / (divisor1 x divisor2), exact in integers.
                    long double v = static_cast<long double>(r1.m_uLast) * p2->m_uPriceDivisor -
                        static_cast<long double>(r2.m_uLast) * p1->m_uPriceDivisor;
                    long double raw;
                    if (RawLimit(d.fTrigger, static_cast<long double>(p1->m_uPriceDivisor) * p2->m_uPriceDivisor, &raw))
                        bMet = d.nCompare == 0 ? v >= raw : d.nCompare == 1 ? v <= raw : false;
                }
            }
        }
        if (!bMet)
            continue;
        d.nState = DS_TRIGGERED;
        bDeal = true;
        // A row past what the file loads would be lost at the next start: a full list keeps
        // both legs in one row.
        if (d.nType == DT_SPREAD && d.uLots1 > 0 && d.uLots2 > 0 && m_aDeals.GetSize() < DEAL_LOAD_MAX) {
            DealData copy = d;
            copy.uLots1 = 0;
            std::memset(copy.abReserved, 0, sizeof copy.abReserved);
            SetDealId(copy, NewDealId());
            // Split only when the second leg has its own row.
            int n = m_aDeals.GetSize();
            if (m_aDeals.Add(copy) >= 0) {
                DealData* p = m_aDeals.GetData();
                std::memmove(static_cast<void*>(p + i + 2), p + i + 1, sizeof(DealData) * size_t(n - i - 1));
                p[i + 1] = copy;
                p[i].uLots2 = 0;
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
