/*
 * Turns conditions into list cells and keeps the binary log of placed ones. DealRowTexts makes the
 * shared cells, from the live store for TriggeredDealRows and from the records of ReadDealLog for
 * DealLogRows. A log record holds market and code text beside the condition, so a reader can find
 * the instrument again instead of relying on the stored STKPTR. Both the writer and the reader
 * check the version first and move a file that fails aside.
 */
#include "client/trading/DealRows.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Changing this number makes the next read or append move the user's existing log aside.
constexpr int32_t LOG_VERSION = 2;

// The length is bounded because a name that fills the array may have no terminator.
std::string NameOf(const NameTableRow* p)
{
    return p ? std::string(p->m_szName, strnlen(p->m_szName, sizeof p->m_szName)) : std::string();
}

// Two decimals when the instrument is unknown, and never more than 9.
int DecimalsOf(const NameTableRow* p)
{
    int i = p ? p->m_byDecimals : 2;
    return i > 9 ? 9 : i;
}

std::string Printf(const char* szFormat, ...)
{
    // Text beyond 511 bytes is cut, not written past the buffer.
    char sz[512];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(sz, sizeof sz, szFormat, args);
    va_end(args);
    return sz;
}

// Direction 0 is a buy and any other a sale; offset 0 opens, 1 closes, and any other value reads
// as closing today's position.
std::string Leg(const NameTableRow* p, int iDirection, int iOffset, int iLots)
{
    return NameOf(p) + (iDirection == 0 ? GBK("买") : GBK("卖")) +
        (iOffset == 0 ? GBK("开仓") : iOffset == 1 ? GBK("平仓") : GBK("平今")) + std::to_string(iLots);
}

// A log file moved aside keeps its bytes for the user, under the first free name of
// "<name>.bad", "<name>.bad2", ...: an earlier one is never replaced. False when it stays.
bool MoveAside(const std::string& sPath)
{
    // Gives up after 999 taken names; the caller must then leave the file as it is.
    for (int i = 1; i < 1000; i++) {
        const std::string sBad = sPath + ".bad" + (i > 1 ? std::to_string(i) : std::string());
        if (!FileExists(sBad.c_str()))
            return RenameFile(sPath.c_str(), sBad.c_str()) != FALSE;
    }
    return false;
}

} // namespace

std::array<std::string, 5> DealRowTexts(const DealData& d, const NameTableRow* p1, const NameTableRow* p2)
{
    std::array<std::string, 5> a;
    // A spread uses the finer of its two legs, so its trigger loses no digits: legs with 1 and 2
    // decimals show 2.
    int N = DecimalsOf(p1);
    if (d.nType == DT_SPREAD && DecimalsOf(p2) > N)
        N = DecimalsOf(p2);
    a[0] = d.nType == DT_PRICE ? GBK("价格") : d.nType == DT_SPREAD ? GBK("价差") : GBK("未知");
    const char* szCompare = d.nCompare == 0 ? ">=" : d.nCompare == 1 ? "<=" : "";
    if (d.nType == DT_PRICE) {
        const char* szSource = d.nPriceSource == 0 ? GBK("最新价") : d.nPriceSource == 1 ? GBK("买入价")
            : d.nPriceSource == 2 ? GBK("卖出价") : "";
        a[1] = NameOf(p1) + "(" + szSource + ")" + szCompare + Printf("%.*f", N, double(d.fTrigger));
        if (d.nPriceMode == 2)
            a[2] = Printf("%.*f", DecimalsOf(p1), double(d.fPrice));
        else if (d.nPriceMode == 0)
            a[2] = GBK("最新价");
        else if (d.nPriceMode == 1)
            a[2] = GBK("买卖价");
        a[3] = Leg(p1, d.nDirection1, d.nOffset1, d.uLots1);
    } else if (d.nType == DT_SPREAD) {
        a[1] = NameOf(p1) + "-" + NameOf(p2) + szCompare + Printf("%.*f", N, double(d.fTrigger));
        // Mode 1 shows the offset that LegPrice adds when buying and subtracts when selling. Other
        // modes leave the cell empty.
        if (d.nPriceMode == 0)
            a[2] = GBK("最新价");
        else if (d.nPriceMode == 1)
            a[2] = std::string(GBK("买卖价")) + GBK("±") + Printf("%.*f", N, double(d.fPrice));
        // A leg with no lots is left out, so a half-placed spread shows just the leg still
        // waiting.
        if (d.uLots1)
            a[3] = Leg(p1, d.nDirection1, d.nOffset1, d.uLots1);
        if (d.uLots1 && d.uLots2)
            a[3] += ",";
        if (d.uLots2)
            a[3] += Leg(p2, d.nDirection2, d.nOffset2, d.uLots2);
    }
    // Batches are rounded up: 10 lots by 3 gives (10 + 3 - 1) / 3 = 4, the last one holding a
    // single lot.
    a[4] = "1";
    // A damaged record with no lots per batch shows one batch.
    if (d.nType == DT_PRICE && d.nBatch == 1 && d.uBatchLots > 0)
        a[4] = std::to_string((int(d.uLots1) + d.uBatchLots - 1) / d.uBatchLots);
    return a;
}

std::vector<DEAL_LIST_ROW> TriggeredDealRows(const TAlarmStore& store)
{
    std::vector<DEAL_LIST_ROW> rows;
    for (int i = 0; i < store.m_aDeals.GetSize(); i++) {
        const DealData& d = store.m_aDeals.GetAt(i);
        if (d.nState != DS_TRIGGERED && d.nState != DS_BATCHING)
            continue;
        std::array<std::string, 5> a =
            DealRowTexts(d, GetNameRow(d.stk1), d.nType == DT_SPREAD ? GetNameRow(d.stk2) : nullptr);
        // The position counts conditions in every state, so the numbers shown can skip. Act on the
        // id, not on the cell.
        rows.push_back({DealId(d), {std::to_string(i + 1), a[0], a[1], a[2], a[3], a[4]}, d.nState == DS_BATCHING,
                        (DealMarks(d) & DEAL_PAUSED) != 0});
    }
    return rows;
}

bool AppendDealLog(const std::string& sPath, const DealData& d)
{
    DealData_Save r;
    // The record is written as raw bytes, so text fields that are not filled below must be zero.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.deal = d;
    if (!StockCodes(d.stk1, r.szMarket1, r.szCode1))
        return false;
    // The second instrument is optional here: if its codes cannot be found, any half-filled text
    // is wiped and the record is still written.
    if (d.nType != DT_PRICE && !StockCodes(d.stk2, r.szMarket2, r.szCode2)) {
        std::memset(r.szMarket2, 0, sizeof r.szMarket2);
        std::memset(r.szCode2, 0, sizeof r.szCode2);
    }
    int fd = PlatOpen(sPath.c_str(), PF_READ | PF_WRITE | PF_CREATE);
    if (fd < 0)
        return false;
    int64_t iLength = PlatLength(fd);
    int32_t iVersion = 0;
    bool bOk = iLength >= 0;
    if (bOk && iLength > 0) {
        // A file too short for a version counts as bad too. Once it is moved, the reopened file is
        // new, and length 0 leads into the block that writes the header.
        if (iLength < 4 || PlatRead(fd, &iVersion, 4) != 4 || iVersion != LOG_VERSION) {
            PlatClose(fd);
            // Still there, the file's start is never written over.
            if (!MoveAside(sPath))
                return false;
            fd = PlatOpen(sPath.c_str(), PF_READ | PF_WRITE | PF_CREATE);
            if (fd < 0)
                return false;
            iLength = 0;
        }
    }
    if (bOk && iLength == 0) {
        iVersion = LOG_VERSION;
        bOk = PlatWrite(fd, &iVersion, 4) == 4;
        iLength = 4;
    }
    // A record cut short by a crash would shift every later one.
    int64_t iWhole = 4 + (iLength - 4) / int64_t(sizeof r) * int64_t(sizeof r);
    // With a header and two and a half records, iWhole covers the header and two, and the half is
    // cut off.
    if (bOk && iWhole != iLength)
        bOk = PlatTruncate(fd, iWhole);
    // If this write falls short the call fails, and the next append cuts off the remains.
    bOk = bOk && PlatSeek(fd, iWhole, PF_SEEK_SET) == iWhole && PlatWrite(fd, &r, sizeof r) == int64_t(sizeof r);
    PlatClose(fd);
    return bOk;
}

std::vector<LOGGED_DEAL> ReadDealLog(const std::string& sPath)
{
    std::vector<LOGGED_DEAL> v;
    std::string s;
    if (!ReadWholeFile(sPath.c_str(), &s))
        return v;
    int32_t iVersion = 0;
    if (s.size() >= 4)
        std::memcpy(&iVersion, s.data(), 4);
    if (s.size() < 4 || iVersion != LOG_VERSION) {
        MoveAside(sPath);
        return v;
    }
    // The size test ends the loop before a partial last record, which stays in the file until an
    // append cuts it.
    for (size_t at = 4; at + sizeof(DealData_Save) <= s.size(); at += sizeof(DealData_Save)) {
        LOGGED_DEAL e;
        std::memcpy(static_cast<void*>(&e.record), s.data() + at, sizeof e.record);
        const DealData_Save& r = e.record;
        if (!ResolveCodes(r.szMarket1, 9, r.szCode1, 7, &e.stk1))
            continue;
        e.stk2 = r.deal.stk2;
        bool bHave2 = ResolveCodes(r.szMarket2, 9, r.szCode2, 7, &e.stk2);
        // An unresolved second instrument drops a spread, which needs both legs; for other kinds
        // it does not matter.
        if (r.deal.nType == DT_SPREAD && !bHave2)
            continue;
        v.push_back(e);
    }
    return v;
}

std::vector<std::array<std::string, 6>> DealLogRows(const std::string& sPath)
{
    std::vector<std::array<std::string, 6>> rows;
    // Counts the rows listed, not the records in the file, so skipped records leave no gap in the
    // keys.
    int iKey = 1;
    for (const LOGGED_DEAL& e : ReadDealLog(sPath)) {
        std::array<std::string, 5> a = DealRowTexts(e.record.deal, GetNameRow(e.stk1),
                                                    e.record.deal.nType == DT_SPREAD ? GetNameRow(e.stk2) : nullptr);
        rows.push_back({std::to_string(iKey++), a[0], a[1], a[2], a[3], a[4]});
    }
    return rows;
}

// A log that was not there to begin with counts as cleared.
bool ClearDealLog(const std::string& sPath)
{
    return DeleteFile(sPath.c_str()) != FALSE || !FileExists(sPath.c_str());
}
