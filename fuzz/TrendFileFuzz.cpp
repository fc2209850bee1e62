// The multi-day trend file on arbitrary contents: reading days never lets the file grow,
// a day read has the class's points, and merging a downloaded day (the input's tail) leaves
// a file of whole blocks in which that day is found.
#include "StoreFuzz.h"

#include "dio/MarketCache.h"

#include <vector>

namespace {

const char* const s_szTrn = "data/SH/trend/600001.trn";

int64_t TrnSize()
{
    return GetFileSize(ProgramPath(fuzz::Tree() + s_szTrn).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    static TMarketData* s_pMarket = fuzz::PutMarket(0, fuzz::StockInfo(4), 2);
    const size_t nPoints = 241;
    const size_t nStride = 4 + 12 * nPoints;
    // The first 4 + 3 blocks' worth of bytes is the file, the rest the downloaded day.
    size_t nFile = std::min(size, 4 + 3 * nStride);
    std::vector<uint8_t> file(data, data + nFile);
    // Inputs that start with the right point count reach the blocks.
    if (!file.empty() && file[0] & 1 && file.size() >= 4) {
        DWORD uPoints = static_cast<DWORD>(nPoints);
        std::memcpy(file.data(), &uPoints, 4);
    }
    fuzz::PutFile(s_szTrn, file.data(), file.size());

    std::vector<TrendDayPoint> buffer(nPoints);
    std::vector<PackedDateTime> dates = { PackDateTime(2024, 3, 5), 0, 0xFFFFFFFFu };
    for (size_t at = 4; at + 4 <= file.size(); at += nStride) {
        PackedDateTime t;
        std::memcpy(&t, &file[at], 4);
        dates.push_back(t);
    }
    for (PackedDateTime tDate : dates) {
        int64_t iBefore = TrnSize();
        int iCount = 0;
        if (s_pMarket->ReadTrendDay(1, tDate, buffer.data(), &iCount))
            fuzz::Check(iCount == static_cast<int>(nPoints));
        fuzz::Check(TrnSize() <= iBefore);
    }

    PackedDateTime tDay = PackDateTime(2024, 3, 4 + size % 3);
    std::string dayFile = "data/SH/trend/600001" + std::to_string(tDay) + ".trn";
    fuzz::PutFile(dayFile, data + nFile, size - nFile);
    if (s_pMarket->MergeTrendDayFile(1, tDay)) {
        int64_t iSize = TrnSize();
        fuzz::Check(iSize >= static_cast<int64_t>(4 + nStride) && (iSize - 4) % static_cast<int64_t>(nStride) == 0);
        // Among blocks of valid ascending dates the merged day is found.
        std::string merged;
        fuzz::Check(ReadWholeFile(ProgramPath(fuzz::Tree() + s_szTrn).c_str(), &merged));
        bool bOrdered = true;
        PackedDateTime tPrev = 0;
        for (size_t at = 4; at < merged.size(); at += nStride) {
            PackedDateTime t;
            std::memcpy(&t, &merged[at], 4);
            bOrdered = bOrdered && IsValidDateTime(t) && t > tPrev;
            tPrev = t;
        }
        int iCount = 0;
        if (bOrdered)
            fuzz::Check(s_pMarket->ReadTrendDay(1, tDay, buffer.data(), &iCount));
    } else {
        fuzz::Check(size - nFile < 12);
    }
    return 0;
}
