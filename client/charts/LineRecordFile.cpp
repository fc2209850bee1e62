/*
 * Reads, filters and rewrites the file of drawn-line records. Reading checks the header, keeps the
 * records that pass the soundness test and reports whether the bytes were whole. Saving reads the
 * full file again, drops what the owner holds, appends the owner's new list and replaces the file,
 * so the records of other views survive. Both go through ReadLineRecordFile, which hands
 * ParseLineRecords to the shared figure-file reader.
 */
#include "client/charts/LineRecordFile.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <cmath>
#include <cstring>

namespace {

bool IsFigureType(unsigned uType)
{
    // Codes 18, 19 and 28 fall in the gaps and are refused, as are 0 and anything from 30 up.
    return (uType >= 1 && uType <= 17) || (uType >= 20 && uType <= 27) || uType == 29;
}

bool SameName(const char* a, const std::string& b)
{
    return GbkCompareNoCase(a, b) == 0;
}

bool Terminated(const char* p, size_t n)
{
    return std::memchr(p, 0, n) != nullptr;
}

// False when a string field ran to its end; each is terminated either way.
bool Terminate(LKEEPER* p)
{
    // Tested before the calls below, since they write terminators and would make a cut field look
    // whole.
    const bool bWhole = Terminated(p->m_szIndex, sizeof p->m_szIndex) && Terminated(p->m_szMarket, sizeof p->m_szMarket)
        && Terminated(p->m_szCode, sizeof p->m_szCode) && Terminated(p->m_szText, sizeof p->m_szText)
        && Terminated(p->m_szFace, sizeof p->m_szFace);
    TerminateField(p->m_szIndex, sizeof p->m_szIndex);
    TerminateField(p->m_szMarket, sizeof p->m_szMarket);
    TerminateField(p->m_szCode, sizeof p->m_szCode);
    TerminateField(p->m_szText, sizeof p->m_szText);
    TerminateField(p->m_szFace, sizeof p->m_szFace);
    return bWhole;
}

} // namespace

bool IsLineRecordSound(const LKEEPER& rec)
{
    return IsFigureType(rec.m_uType) && std::isfinite(rec.m_afPrice[0]) && std::isfinite(rec.m_afPrice[1])
        && rec.m_nPeriod >= 0 && rec.m_nPeriod <= kMaxLinePeriod && rec.m_nFontHeight >= -kMaxLabelFontHeight
        && rec.m_nFontHeight <= kMaxLabelFontHeight;
}

bool LineRecordOwned(const LKEEPER& rec, const LINE_OWNER& owner)
{
    if (rec.m_nPeriod != owner.nPeriod || !SameName(rec.m_szMarket, owner.sMarket)
        || !SameName(rec.m_szCode, owner.sCode))
        return false;
    // This flag widens the indicator test alone; period, market and code must already have
    // matched.
    if (owner.bAllIndicators)
        return true;
    for (const std::string& name : owner.asIndexNames)
        if (SameName(rec.m_szIndex, name))
            return true;
    return false;
}

bool ParseLineRecords(const uint8_t* pData, size_t nSize, std::vector<LKEEPER>* pRecords)
{
    pRecords->clear();
    if (nSize < 8 || std::memcmp(pData, kLineFileMagic, 4) != 0)
        return false;
    uint32_t uCount = 0;
    std::memcpy(&uCount, pData + 4, 4);
    // The header's count and the room in the file must agree, and the smaller of them bounds the
    // loop. With a count of 5 and 1086 bytes, (1086 - 8) / 356 gives 3 records with 10 bytes over,
    // so three are read and the result is false.
    const uint64_t present = (nSize - 8) / sizeof(LKEEPER);
    const uint64_t n = uCount < present ? uCount : present;
    bool bWhole = uCount == present && (nSize - 8) % sizeof(LKEEPER) == 0;
    pRecords->reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        LKEEPER rec;
        std::memcpy(&rec, pData + 8 + i * sizeof(LKEEPER), sizeof rec);
        if (!Terminate(&rec))
            bWhole = false;
        if (IsLineRecordSound(rec))
            pRecords->push_back(rec);
        else
            bWhole = false;
    }
    return bWhole;
}

std::string BuildLineRecords(const std::vector<LKEEPER>& records)
{
    return BuildFigureRecords(kLineFileMagic, records);
}

FIGURE_FILE_STATUS ReadLineRecordFile(const char* szPath, std::vector<LKEEPER>* pRecords)
{
    return ReadFigureRecords<LKEEPER>(szPath, FIGURE_KIND_LINES, kLineFileMagic, ParseLineRecords, pRecords);
}

FIGURE_FILE_STATUS LoadLineRecords(const char* szPath, const LINE_OWNER& owner, std::vector<LKEEPER>* pMine)
{
    std::vector<LKEEPER> all;
    const FIGURE_FILE_STATUS status = ReadLineRecordFile(szPath, &all);
    pMine->clear();
    for (const LKEEPER& rec : all)
        if (LineRecordOwned(rec, owner))
            pMine->push_back(rec);
    return status;
}

FIGURE_FILE_STATUS SaveLineRecords(const char* szPath, const LINE_OWNER& owner, const std::vector<LKEEPER>& mine)
{
    std::vector<LKEEPER> all;
    // Writing without the other views' records would lose them, so an unreadable file ends the
    // save. A file kept aside does not: what could be read from it goes into the new one.
    if (ReadLineRecordFile(szPath, &all) == FF_UNREADABLE) {
        TellFigureSaveFailed(szPath, FIGURE_KIND_LINES);
        return FF_UNREADABLE;
    }
    std::vector<LKEEPER> kept;
    kept.reserve(all.size() + mine.size());
    for (const LKEEPER& rec : all)
        if (!LineRecordOwned(rec, owner))
            kept.push_back(rec);
    size_t nUnsound = 0;
    // Taken by value, so terminating a string leaves the caller's list as it was.
    for (LKEEPER rec : mine) {
        Terminate(&rec);
        if (IsLineRecordSound(rec))
            kept.push_back(rec);
        else
            nUnsound++;
    }
    if (nUnsound)
        TellFiguresNotStored(FIGURE_KIND_LINES, nUnsound);
    const std::string bytes = BuildLineRecords(kept);
    if (!WriteFileReplacing(szPath, bytes.data(), bytes.size())) {
        TellFigureSaveFailed(szPath, FIGURE_KIND_LINES);
        return FF_WRITE_FAILED;
    }
    FigureSaveWritten(FIGURE_KIND_LINES);
    return FF_OK;
}
