/*
 * Reads, edits and rewrites a file of fixed-size records that follow an 8-byte head of magic and
 * count. Loading parses the whole file and takes the first match. Saving reads the file again,
 * leaves out the instrument's old records, appends the new one and replaces the file as a whole.
 * Within a record the first NaN ends the values.
 */
#include "client/charts/RefLineFile.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <cmath>
#include <cstring>

namespace {

bool SameInstrument(const REFLINE_RECORD& rec, const std::string& sMarket, const std::string& sCode)
{
    return GbkCompareNoCase(rec.m_szMarket, sMarket) == 0 && GbkCompareNoCase(rec.m_szCode, sCode) == 0;
}

void Terminate(REFLINE_RECORD* p)
{
    TerminateField(p->m_szMarket, sizeof p->m_szMarket);
    TerminateField(p->m_szCode, sizeof p->m_szCode);
}

} // namespace

int RefLineCount(const REFLINE_RECORD& rec)
{
    int n = 0;
    // The bound comes first: a record with 16 values has no NaN to stop at.
    while (n < kMaxRefLines && !std::isnan(rec.m_adValues[n]))
        ++n;
    return n;
}

bool IsRefLineRecordSound(const REFLINE_RECORD& rec)
{
    // Values after the terminator are not looked at; an infinity before it fails the record.
    const int n = RefLineCount(rec);
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(rec.m_adValues[i]))
            return false;
    return std::memchr(rec.m_szMarket, 0, sizeof rec.m_szMarket) != nullptr
        && std::memchr(rec.m_szCode, 0, sizeof rec.m_szCode) != nullptr;
}

REFLINE_RECORD MakeRefLineRecord(const std::string& sMarket, const std::string& sCode, const double* pValues,
                                 const uint8_t* pDecimals, int nLines)
{
    REFLINE_RECORD rec;
    std::memset(&rec, 0, sizeof rec);
    // Eight 0xFF bytes read as a NaN, so unused slots end the list. The zeroes set before it leave
    // both strings terminated, as strncpy stops one byte short of the field.
    std::memset(rec.m_adValues, 0xFF, sizeof rec.m_adValues);
    std::strncpy(rec.m_szMarket, sMarket.c_str(), sizeof rec.m_szMarket - 1);
    std::strncpy(rec.m_szCode, sCode.c_str(), sizeof rec.m_szCode - 1);
    int n = 0;
    for (int i = 0; i < nLines && n < kMaxRefLines; ++i) {
        // Values and decimals close up over a skipped entry: 5, NaN, 7 is stored as 5, 7 with
        // their own decimals.
        if (!std::isfinite(pValues[i]))
            continue;
        rec.m_adValues[n] = pValues[i];
        rec.m_abDecimals[n] = pDecimals != nullptr ? pDecimals[i] : 0;
        ++n;
    }
    return rec;
}

bool ParseRefLineRecords(const uint8_t* pData, size_t nSize, std::vector<REFLINE_RECORD>* pRecords)
{
    pRecords->clear();
    if (nSize < 8 || std::memcmp(pData, kRefLineFileMagic, 4) != 0)
        return false;
    uint32_t uCount = 0;
    std::memcpy(&uCount, pData + 4, 4);
    // The smaller of stated count and actual size decides: 528 bytes with a count of 4 hold (528 -
    // 8) / 160 = 3 records, so at most 3 are kept and the result is false.
    const uint64_t present = (nSize - 8) / sizeof(REFLINE_RECORD);
    const uint64_t n = uCount < present ? uCount : present;
    bool bWhole = uCount == present && (nSize - 8) % sizeof(REFLINE_RECORD) == 0;
    pRecords->reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        REFLINE_RECORD rec;
        std::memcpy(&rec, pData + 8 + i * sizeof(REFLINE_RECORD), sizeof rec);
        Terminate(&rec);
        if (IsRefLineRecordSound(rec))
            pRecords->push_back(rec);
        else
            bWhole = false;
    }
    return bWhole;
}

std::string BuildRefLineRecords(const std::vector<REFLINE_RECORD>& records)
{
    return BuildFigureRecords(kRefLineFileMagic, records);
}

FIGURE_FILE_STATUS ReadRefLineFile(const char* szPath, std::vector<REFLINE_RECORD>* pRecords)
{
    return ReadFigureRecords<REFLINE_RECORD>(szPath, FIGURE_KIND_REFLINES, kRefLineFileMagic,
                                             ParseRefLineRecords, pRecords);
}

FIGURE_FILE_STATUS LoadRefLines(const char* szPath, const std::string& sMarket, const std::string& sCode,
                                REFLINE_RECORD* pRecord, bool* pFound)
{
    *pFound = false;
    std::vector<REFLINE_RECORD> all;
    const FIGURE_FILE_STATUS status = ReadRefLineFile(szPath, &all);
    for (const REFLINE_RECORD& rec : all) {
        if (SameInstrument(rec, sMarket, sCode)) {
            *pRecord = rec;
            *pFound = true;
            break;
        }
    }
    return status;
}

FIGURE_FILE_STATUS SaveRefLines(const char* szPath, const REFLINE_RECORD& record)
{
    std::vector<REFLINE_RECORD> all;
    // An unreadable file must not be replaced, or the other instruments' lines in it would be
    // lost.
    if (ReadRefLineFile(szPath, &all) == FF_UNREADABLE) {
        TellFigureSaveFailed(szPath, FIGURE_KIND_REFLINES);
        return FF_UNREADABLE;
    }
    REFLINE_RECORD mine = record;
    Terminate(&mine);
    std::vector<REFLINE_RECORD> kept;
    kept.reserve(all.size() + 1);
    for (const REFLINE_RECORD& rec : all)
        if (!SameInstrument(rec, mine.m_szMarket, mine.m_szCode))
            kept.push_back(rec);
    // A record without lines is not appended, which is how an instrument's lines are deleted.
    if (RefLineCount(mine) > 0 && IsRefLineRecordSound(mine))
        kept.push_back(mine);
    const std::string bytes = BuildRefLineRecords(kept);
    if (!WriteFileReplacing(szPath, bytes.data(), bytes.size())) {
        TellFigureSaveFailed(szPath, FIGURE_KIND_REFLINES);
        return FF_WRITE_FAILED;
    }
    FigureSaveWritten(FIGURE_KIND_REFLINES);
    return FF_OK;
}
