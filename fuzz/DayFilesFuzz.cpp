// The readers of the day's files (".tik", ".nnt", ".trd") on arbitrary files: counts are
// whole records, and reads fill guarded buffers of exactly the records counted.
#include "StoreFuzz.h"

#include "include/EMEMOP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    static TMarketData* s_pMarket = fuzz::PutMarket(0, fuzz::StockInfo(4), 2);
    fuzz::FollowClock(s_pMarket);
    fuzz::PutFile("data/SH/tick/600001.tik", data, size);
    fuzz::PutFile("data/SH/tick/600001.nnt", data, size / 2);
    fuzz::PutFile("data/SH/tick/600001.trd", data, size);
    const STKPTR stock(0, 0, 1);

    TickRecord* pTicks = nullptr;
    int iCount = -1;
    fuzz::Check(ReadTicks(&pTicks, stock, &iCount, 0));
    fuzz::Check(iCount == static_cast<int>(size / sizeof(TickRecord)));
    if (iCount > 0)
        fuzz::Check(std::memcmp(pTicks, data, sizeof(TickRecord) * static_cast<size_t>(iCount)) == 0);
    fuzz::Check(ReadPartTicks(&pTicks, stock, &iCount, 0));
    fuzz::Check(iCount == static_cast<int>(size / 2 / sizeof(TickRecord)));
    if (pTicks)
        EMemFree(pTicks);

    TrendRecord* pTrend = nullptr;
    TrendFileHeader header;
    fuzz::Check(ReadTodayTrend(&pTrend, stock, &iCount, &header, 0));
    int iPoints = size < 16 ? 0 : static_cast<int>((size - 16) / sizeof(TrendRecord));
    fuzz::Check(iCount == iPoints);
    if (iPoints > 0) {
        fuzz::Check(std::memcmp(&header, data, sizeof(header)) == 0);
        fuzz::Check(std::memcmp(pTrend, data + 16, sizeof(TrendRecord) * static_cast<size_t>(iPoints)) == 0);
        // A smaller count asked reads only that many.
        int iFew = iPoints / 2;
        fuzz::Check(s_pMarket->ReadTodayTrendFile(pTrend, 1, &iFew, &header) && iFew == iPoints / 2);
    }
    if (pTrend)
        EMemFree(pTrend);
    return 0;
}
