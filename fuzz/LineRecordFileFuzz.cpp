// Drawn-line files on arbitrary contents: every record the reader hands out must be sound and
// terminated, and what our writer makes of them must read back whole and the same.
#include "client/charts/LineRecordFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<LKEEPER> records;
    const bool bWhole = ParseLineRecords(data, size, &records);
    if (records.size() > size / sizeof(LKEEPER))
        abort();
    for (const LKEEPER& rec : records) {
        if (!IsLineRecordSound(rec) || !std::isfinite(rec.m_afPrice[0]) || !std::isfinite(rec.m_afPrice[1]))
            abort();
        if (std::memchr(rec.m_szMarket, 0, sizeof rec.m_szMarket) == nullptr
            || std::memchr(rec.m_szCode, 0, sizeof rec.m_szCode) == nullptr
            || std::memchr(rec.m_szIndex, 0, sizeof rec.m_szIndex) == nullptr
            || std::memchr(rec.m_szText, 0, sizeof rec.m_szText) == nullptr
            || std::memchr(rec.m_szFace, 0, sizeof rec.m_szFace) == nullptr)
            abort();
    }
    const std::string bytes = BuildLineRecords(records);
    // A whole file loses nothing (only bytes after a string's end may differ).
    if (bWhole && bytes.size() != size)
        abort();
    std::vector<LKEEPER> back;
    if (!ParseLineRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back))
        abort();
    if (back.size() != records.size()
        || (!back.empty() && std::memcmp(back.data(), records.data(), back.size() * sizeof(LKEEPER)) != 0))
        abort();
    return 0;
}
