// The placed-orders log on arbitrary contents: read, listed, one entry appended, read again,
// both with the reading first and with the appending first. A log with a good header keeps
// its whole records and gains one at the end; a bad one is moved aside byte for byte and
// started again.
#include "fuzz/support/CodedMarket.h"
#include "fuzz/support/Scratch.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/DealRows.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/core/PlatFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t RECORD = sizeof(DealData_Save);

struct PATHS {
    std::string sLog; // POSIX
    std::string sBad;
    std::string sProgramLog; // the program's own path
};

// Markets "SH" (index 0) and "SHFE" (index 3), names and decimals set.
const PATHS& Paths()
{
    static const PATHS s_paths = [] {
        std::string sUser = fuzz::ScratchFolder("telvaro-deallog-fuzz") + "user/";
        if (!CreateFolderPath(ProgramPath(sUser).c_str()))
            abort();
        const char* const shares[] = {"600000", "600001"};
        const char* const futures[] = {"cu2409", "al2409"};
        g_apMarkets[0] = fuzz::MakeCodedMarket(0, "SH", shares, 2);
        g_apMarkets[3] = fuzz::MakeCodedMarket(3, "SHFE", futures, 2);
        g_nMarketCount = 4;
        int k = 0;
        for (int iMarket : {0, 3})
            for (DWORD r = 0; r < 2; r++, k++) {
                NameTableRow& row = g_apMarkets[iMarket]->m_pNameTable[r];
                std::snprintf(row.m_szName, sizeof row.m_szName, "N%d", k);
                row.m_uPriceDivisor = k == 1 ? 0 : 100;
                row.m_byDecimals = BYTE(k * 4); // up to 12: more than the texts print
            }
        PATHS paths;
        paths.sLog = sUser + "Dealed.dat";
        paths.sBad = paths.sLog + ".bad";
        paths.sProgramLog = ProgramPath(paths.sLog);
        return paths;
    }();
    return s_paths;
}

bool GoodHeader(const uint8_t* data, size_t size)
{
    return size >= 4 && data[0] == 2 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}

// A stored record as a copy holds it: a reference's class byte is made again from the name
// table whenever a record is copied.
bool SameRecord(const DealData_Save& a, const void* pStored)
{
    DealData_Save b;
    std::memcpy(static_cast<void*>(&b), pStored, RECORD);
    b.deal.stk1.m_byClass = a.deal.stk1.m_byClass;
    b.deal.stk2.m_byClass = a.deal.stk2.m_byClass;
    return std::memcmp(&a, &b, RECORD) == 0;
}

// The entries the whole records of a file with a good header give.
void CheckEntries(const std::vector<LOGGED_DEAL>& v, const uint8_t* data, size_t size)
{
    size_t iEntry = 0;
    for (size_t at = 4; at + RECORD <= size; at += RECORD) {
        if (iEntry < v.size() && SameRecord(v[iEntry].record, data + at))
            iEntry++;
    }
    fuzz::Check(iEntry == v.size());
    for (const LOGGED_DEAL& e : v) {
        fuzz::Check(GetNameRow(e.stk1) != nullptr);
        if (e.record.deal.nType == DT_SPREAD)
            fuzz::Check(GetNameRow(e.stk2) != nullptr);
    }
}

// The entry to append: the first listed one with its references resolved, else a plain one.
DealData ToAppend(const std::vector<LOGGED_DEAL>& v)
{
    if (!v.empty()) {
        DealData d = v.front().record.deal;
        d.stk1 = v.front().stk1;
        d.stk2 = v.front().stk2;
        return d;
    }
    DealData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    d.nType = DT_PRICE;
    d.stk1 = STKPTR(3, 0, 1);
    d.stk2 = STKPTR(0, 0, STK_NO_ROW);
    d.uLots1 = 1;
    d.fTrigger = 12.5f;
    d.uBatchSeconds = 5;
    return d;
}

void CheckRows(const std::vector<LOGGED_DEAL>& v)
{
    const auto rows = DealLogRows(Paths().sProgramLog);
    fuzz::Check(rows.size() == v.size());
    for (size_t i = 0; i < rows.size(); i++)
        fuzz::Check(rows[i][0] == std::to_string(i + 1));
}

// After the append: the old whole records (a good header) or none, then the entry.
void CheckAppended(const uint8_t* data, size_t size, const DealData& d)
{
    const PATHS& paths = Paths();
    std::string s;
    fuzz::Check(ReadWholeFile(paths.sLog.c_str(), &s));
    const size_t nKept = GoodHeader(data, size) ? (size - 4) / RECORD : 0;
    fuzz::Check(s.size() == 4 + (nKept + 1) * RECORD && GoodHeader(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    if (nKept)
        fuzz::Check(std::memcmp(s.data(), data, 4 + nKept * RECORD) == 0);
    DealData_Save last;
    std::memcpy(static_cast<void*>(&last), s.data() + 4 + nKept * RECORD, RECORD);
    fuzz::Check(std::memcmp(&last.deal, &d, sizeof d) == 0);
    const std::vector<LOGGED_DEAL> v = ReadDealLog(paths.sProgramLog);
    CheckEntries(v, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    fuzz::Check(!v.empty() && SameRecord(v.back().record, &last));
    CheckRows(v);
}

void CheckMovedAside(const uint8_t* data, size_t size)
{
    std::string s;
    if (GoodHeader(data, size))
        fuzz::Check(!ReadWholeFile(Paths().sBad.c_str(), &s));
    else
        fuzz::Check(ReadWholeFile(Paths().sBad.c_str(), &s) && s == std::string(reinterpret_cast<const char*>(data), size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PATHS& paths = Paths();

    // Read, then append.
    std::remove(paths.sBad.c_str());
    fuzz::WriteWholeFile(paths.sLog, data, size);
    const std::vector<LOGGED_DEAL> v = ReadDealLog(paths.sProgramLog);
    if (GoodHeader(data, size))
        CheckEntries(v, data, size);
    else
        fuzz::Check(v.empty());
    CheckMovedAside(data, size);
    std::remove(paths.sBad.c_str());
    if (GoodHeader(data, size))
        CheckRows(v);
    const DealData d = ToAppend(v);
    // Appending needs the instruments' codes.
    fuzz::Check(AppendDealLog(paths.sProgramLog, d));
    CheckAppended(GoodHeader(data, size) ? data : nullptr, GoodHeader(data, size) ? size : 0, d);

    // Append to the file as it was.
    std::remove(paths.sBad.c_str());
    fuzz::WriteWholeFile(paths.sLog, data, size);
    fuzz::Check(AppendDealLog(paths.sProgramLog, d));
    if (size > 0)
        CheckMovedAside(data, size);
    CheckAppended(data, size, d);
    return 0;
}
