// Alarm and condition files on arbitrary contents: the input is split into ALARM.SET and
// DEALLIST.SET (a two-byte length of the first leads), loaded over two small markets. What
// loads must be whole and safe; it must stand the quote check and the triggered list, and come
// back the same through a save and a load, before and after the check.
#include "fuzz/support/CodedMarket.h"
#include "fuzz/support/Scratch.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/DealRows.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <set>
#include <string>
#include <vector>

namespace {

// The store's clock callback returns this fixed value, so time stands still during a run and a
// replayed input does not depend on the real clock.
constexpr DWORD TICK = 5000;

// The name-table fields Describe writes for one instrument. A divisor of 0 is a deliberate case,
// so code that turns prices into text or limits meets it too.
struct ROW {
    const char* szName;
    DWORD uDivisor;
    BYTE byDecimals;
};

// Rows are matched to instruments by position, so pRows must follow the order of the codes given
// to MakeCodedMarket and the table must hold at least nRows entries. A name too long for its field
// is cut and still ends with a NUL.
void Describe(TMarketData* pMarket, const ROW* pRows, int nRows)
{
    for (int i = 0; i < nRows; i++) {
        NameTableRow& row = pMarket->m_pNameTable[i];
        std::snprintf(row.m_szName, sizeof row.m_szName, "%s", pRows[i].szName);
        row.m_uPriceDivisor = pRows[i].uDivisor;
        row.m_byDecimals = pRows[i].byDecimals;
    }
}

// Markets "SH" (index 0) and "SHFE" (index 3); one share has no price divisor. Returns the
// user folder as a POSIX path and as the program's path, both ending with the separator.
const std::string& UserFolder(std::string* pProgram = nullptr)
{
    static std::string s_sProgram;
    // The initialiser runs once per process, on the first call: it makes the folder, sets
    // g_szUserPath and builds both markets, which later inputs reuse. It also fills s_sProgram, so
    // that string is declared before it.
    static const std::string s_sUser = [] {
        std::string sUser = fuzz::ScratchFolder("telvaro-alarms-fuzz") + "user/";
        if (!CreateFolderPath(ProgramPath(sUser).c_str()))
            abort();
        s_sProgram = ProgramPath(sUser);
        if (s_sProgram.empty() || (s_sProgram.back() != '\\' && s_sProgram.back() != '/'))
            s_sProgram += '\\';
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", s_sProgram.c_str());
        const char* const shares[] = {"600000", "600001", "600002"};
        const char* const futures[] = {"cu2409", "al2409"};
        const ROW shareRows[] = {{"SPDB", 100, 2}, {"HGGT", 1, 0}, {"NODIV", 0, 2}};
        const ROW futureRows[] = {{"CU", 10, 1}, {"AL", 1000, 3}};
        g_apMarkets[0] = fuzz::MakeCodedMarket(0, "SH", shares, 3);
        g_apMarkets[3] = fuzz::MakeCodedMarket(3, "SHFE", futures, 2);
        Describe(g_apMarkets[0], shareRows, 3);
        Describe(g_apMarkets[3], futureRows, 2);
        // One more than the highest index in use, 3. Slots 1 and 2 are not filled here, and
        // CheckQuotes uses slot 1 as the market that does not exist.
        g_nMarketCount = 4;
        return sUser;
    }();
    if (pProgram)
        *pProgram = s_sProgram;
    return s_sUser;
}

// Only for these two types do the checks below look at the second instrument, its direction and
// its offset.
bool IsPair(const DealData& d)
{
    return d.nType == DT_SPREAD || d.nType == DT_RATIO;
}

// The rules that must hold after a load and after each round of quotes. It only reads the store,
// so it can be called between any two steps.
void CheckLists(const TAlarmStore& store)
{
    fuzz::Check(store.m_aAlarms.GetSize() <= ALARM_MAX);
    for (int i = 0; i < store.m_aAlarms.GetSize(); i++) {
        const AlarmData& a = store.m_aAlarms.GetAt(i);
        fuzz::Check(GetNameRow(a.stkStock) != nullptr);
        fuzz::Check(std::memchr(a.szSound, 0, sizeof a.szSound) != nullptr);
        fuzz::Check((a.uFlags & ~uint32_t(AF_PRICE_HIGH | AF_PRICE_LOW | AF_TRADE_VOLUME | AF_VOLUME | AF_AMOUNT)) == 0);
        // Infinite limits are refused but NaN passes, so later comparisons of these fields cannot
        // rely on ==.
        for (float f : {a.fPriceHigh, a.fPriceLow, a.fTradeVolume, a.fVolume, a.fAmount})
            fuzz::Check(!std::isinf(f));
    }
    std::set<uint32_t> ids;
    for (int i = 0; i < store.m_aDeals.GetSize(); i++) {
        const DealData& d = store.m_aDeals.GetAt(i);
        fuzz::Check(d.nType >= DT_PRICE && d.nType <= DT_RATIO);
        fuzz::Check(d.nState >= DS_WAITING && d.nState <= DS_BATCHING);
        fuzz::Check(GetNameRow(d.stk1) != nullptr && (!IsPair(d) || GetNameRow(d.stk2) != nullptr));
        fuzz::Check(d.nDirection1 >= 0 && d.nDirection1 <= 1 && d.nOffset1 >= 0 && d.nOffset1 <= 2);
        if (IsPair(d))
            fuzz::Check(d.nDirection2 >= 0 && d.nDirection2 <= 1 && d.nOffset2 >= 0 && d.nOffset2 <= 2);
        fuzz::Check(std::isfinite(d.fTrigger) && std::isfinite(d.fPrice));
        // Batch settings stay as stored; only a price condition with lots per batch is batching.
        if (d.nState == DS_BATCHING)
            fuzz::Check(d.nType == DT_PRICE && d.nBatch == 1 && d.uBatchLots > 0 && d.uLots1 > 0);
        fuzz::Check((DealMarks(d) & DEAL_IN_HANDOFF) == 0);
        const uint32_t uId = DealId(d);
        // insert().second is false for an id already seen, so this asks for ids that are non-zero,
        // unique, and found by FindDeal at the very index they came from.
        fuzz::Check(uId != 0 && ids.insert(uId).second && store.FindDeal(uId) == i);
    }
}

// A copy by value of what the store holds, so it stays valid while Load rebuilds the store's own
// lists.
struct LISTS {
    std::vector<AlarmData> aAlarms;
    std::vector<DealData> aDeals;
    BYTE bSound;
    BYTE bPopup;
};

LISTS Lists(const TAlarmStore& store)
{
    LISTS l;
    for (int i = 0; i < store.m_aAlarms.GetSize(); i++)
        l.aAlarms.push_back(store.m_aAlarms.GetAt(i));
    for (int i = 0; i < store.m_aDeals.GetSize(); i++)
        l.aDeals.push_back(store.m_aDeals.GetAt(i));
    l.bSound = store.m_bSound;
    l.bPopup = store.m_bPopup;
    return l;
}

// What the files keep: an alarm's instrument, limits and sound (not whether it triggered);
// a condition byte for byte, but for the class byte of a single instrument's unused second.
void CheckSame(const LISTS& a, const LISTS& b)
{
    // The sizes are compared first because the loops below index b by the length of a.
    fuzz::Check(a.aAlarms.size() == b.aAlarms.size() && a.aDeals.size() == b.aDeals.size());
    fuzz::Check(a.bSound == b.bSound && a.bPopup == b.bPopup);
    for (size_t i = 0; i < a.aAlarms.size(); i++) {
        const AlarmData& x = a.aAlarms[i];
        const AlarmData& y = b.aAlarms[i];
        fuzz::Check(x.stkStock == y.stkStock && std::strcmp(x.szSound, y.szSound) == 0);
        // Reads five floats starting at fPriceHigh, so the limits must lie side by side in
        // AlarmData. Bytes are compared because a NaN limit would not equal itself.
        fuzz::Check(std::memcmp(&x.fPriceHigh, &y.fPriceHigh, 5 * sizeof(float)) == 0);
    }
    for (size_t i = 0; i < a.aDeals.size(); i++) {
        DealData x = a.aDeals[i];
        const DealData& y = b.aDeals[i];
        if (!IsPair(x))
            x.stk2.m_byClass = y.stk2.m_byClass;
        fuzz::Check(std::memcmp(&x, &y, sizeof x) == 0);
    }
}

// Loads into the same store that was saved, so Load has to replace the lists: if it appended to
// them, the size comparison in CheckSame would fail.
void SaveAndLoad(TAlarmStore& store)
{
    const LISTS before = Lists(store);
    store.Save();
    store.Load();
    CheckLists(store);
    CheckSame(before, Lists(store));
}

// Quote values that meet limits from either side, none at all, and the extremes.
const DWORD kPrices[] = {0, 1, 999, 1000, 1001, 35001, 0x7FFFFFFF, 0xFFFFFFFF};
const float kAmounts[] = {0.0f, 1.0f, 1e6f, 3.4e38f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};

void Quote(int iRound)
{
    for (int iMarket : {0, 3}) {
        TMarketData* pMarket = g_apMarkets[iMarket];
        for (DWORD r = 0; r < pMarket->m_uStockCount; r++) {
            RealDataRecord& q = pMarket->m_pRealData[r];
            // Shifts the values by round, row and market. Round 1, market 3, row 1 gives k = 3 + 1
            // + 3 = 7: last price 0xFFFFFFFF, bid 0, ask 1001 (12 % 8 = 4), last volume 1, volume
            // 3.4e38 and amount NaN.
            const size_t k = size_t(iRound) * 3 + r + size_t(iMarket);
            std::memset(&q, 0, sizeof q);
            q.m_uLast = kPrices[k % std::size(kPrices)];
            q.m_aBid[0].m_uPrice = kPrices[(k + 1) % std::size(kPrices)];
            q.m_aAsk[0].m_uPrice = kPrices[(k + 5) % std::size(kPrices)];
            q.m_fLastVolume = kAmounts[k % std::size(kAmounts)];
            q.m_fVolume = kAmounts[(k + 2) % std::size(kAmounts)];
            q.m_fAmount = kAmounts[(k + 4) % std::size(kAmounts)];
        }
    }
}

// In four rounds k runs from 0 to 11 over the three shares, so market 0 alone meets all eight
// prices and all six amounts. The lists are checked after each round, so a broken rule shows up in
// the round that caused it.
void CheckQuotes(TAlarmStore& store)
{
    for (int iRound = 0; iRound < 4; iRound++) {
        Quote(iRound);
        for (int iMarket : {0, 3}) {
            const TMarketData* pMarket = g_apMarkets[iMarket];
            for (DWORD r = 0; r < pMarket->m_uStockCount; r++)
                store.CheckAlarms(STKPTR(BYTE(iMarket), 0, WORD(r)), &pMarket->m_pRealData[r]);
        }
        // An instrument of no market, and no quote.
        store.CheckAlarms(STKPTR(1, 0, 0), &g_apMarkets[0]->m_pRealData[0]);
        store.CheckAlarms(STKPTR(0, 0, 0), nullptr);
        CheckLists(store);
    }
}

void ShowRows(const TAlarmStore& store)
{
    for (const DEAL_LIST_ROW& row : TriggeredDealRows(store))
        fuzz::Check(store.FindDeal(row.uId) >= 0);
    for (int i = 0; i < store.m_aDeals.GetSize(); i++) {
        const DealData& d = store.m_aDeals.GetAt(i);
        // The texts are dropped; the call is there to run the formatting over each condition,
        // including one on the share whose divisor is 0.
        DealRowTexts(d, GetNameRow(d.stk1), d.nType == DT_PRICE ? nullptr : GetNameRow(d.stk2));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string sProgram;
    // Has to come before the files are written and the store is built, since it makes the folder
    // and the markets in which instruments are looked up.
    const std::string& sUser = UserFolder(&sProgram);
    // The length is little-endian and cut to what is left. Bytes 05 00 followed by 8 more put 5 in
    // ALARM.SET and 3 in DEALLIST.SET; an input under two bytes leaves both files empty.
    size_t nAlarms = size >= 2 ? size_t(data[0] | (data[1] << 8)) : 0;
    const uint8_t* p = size >= 2 ? data + 2 : data + size;
    size_t nRest = size >= 2 ? size - 2 : 0;
    if (nAlarms > nRest)
        nAlarms = nRest;
    const std::string sAlarms(reinterpret_cast<const char*>(p), nAlarms);
    const std::string sDeals(reinterpret_cast<const char*>(p + nAlarms), nRest - nAlarms);
    fuzz::WriteWholeFile(sUser + "ALARM.SET", p, nAlarms);
    fuzz::WriteWholeFile(sUser + "DEALLIST.SET", p + nAlarms, nRest - nAlarms);
    // A copy set aside by an earlier input would otherwise be counted in nAside and compared with
    // the wrong bytes.
    std::remove((sUser + "ALARM.SET.damaged").c_str());
    std::remove((sUser + "DEALLIST.SET.damaged").c_str());

    // No Load call comes between this and the first look at the lists, so both files must be in
    // place by now.
    TAlarmStore store(sProgram.c_str(), nullptr, [] { return TICK; });
    store.m_fnSaveFailed = [](const std::string&) { abort(); };
    store.m_fnNotify = [](int iNotes) {
        fuzz::Check(iNotes > 0 && iNotes <= (TAlarmStore::NOTE_ALARM | TAlarmStore::NOTE_DEAL));
    };
    // Empties the list left by the first load, so the check after SaveAndLoad sees only what the
    // round trip itself added.
    store.TakeUnknownOrders();
    // A file not read whole is set aside byte for byte and told.
    size_t nAside = 0;
    for (const auto& [sName, sInput] : {std::pair {"ALARM.SET", &sAlarms}, std::pair {"DEALLIST.SET", &sDeals}}) {
        std::string sAside;
        if (ReadWholeFile(ProgramPath(sUser + sName + ".damaged").c_str(), &sAside)) {
            fuzz::Check(sAside == *sInput);
            nAside++;
        }
    }
    // One notice for each file set aside, and none when both were read whole.
    fuzz::Check(store.TakeNotices().size() == nAside);
    CheckLists(store);
    fuzz::Check(store.m_aDeals.GetSize() <= DEAL_LOAD_MAX);
    SaveAndLoad(store);
    fuzz::Check(store.TakeUnknownOrders().empty());
    ShowRows(store);

    CheckQuotes(store);
    ShowRows(store);
    // The second round trip starts from the state the quotes left behind, which the files must be
    // able to carry as well.
    SaveAndLoad(store);
    return 0;
}
