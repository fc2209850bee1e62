// Reference-line files on arbitrary contents: every record the reader hands out must hold
// finite lines and terminated codes, and our writer's file must read back whole and the same.
#include "client/charts/RefLineFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<REFLINE_RECORD> records;
    const bool bWhole = ParseRefLineRecords(data, size, &records);
    if (records.size() > size / sizeof(REFLINE_RECORD))
        abort();
    for (const REFLINE_RECORD& rec : records) {
        const int n = RefLineCount(rec);
        if (n < 0 || n > kMaxRefLines)
            abort();
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(rec.m_adValues[i]))
                abort();
        if (std::memchr(rec.m_szMarket, 0, sizeof rec.m_szMarket) == nullptr
            || std::memchr(rec.m_szCode, 0, sizeof rec.m_szCode) == nullptr)
            abort();
        // Rebuilt from its lines, a record keeps them.
        const REFLINE_RECORD again = MakeRefLineRecord(rec.m_szMarket, rec.m_szCode, rec.m_adValues, rec.m_abDecimals, n);
        if (RefLineCount(again) != n || std::memcmp(again.m_adValues, rec.m_adValues, n * sizeof(double)) != 0)
            abort();
    }
    const std::string bytes = BuildRefLineRecords(records);
    if (bWhole && bytes.size() != size)
        abort();
    std::vector<REFLINE_RECORD> back;
    if (!ParseRefLineRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back))
        abort();
    if (back.size() != records.size()
        || (!back.empty() && std::memcmp(back.data(), records.data(), back.size() * sizeof(REFLINE_RECORD)) != 0))
        abort();
    return 0;
}
