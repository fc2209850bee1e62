// The bar-file readers on arbitrary files: every period read from them stays within the
// buffers, never holds more bars than the file, and the day bar of a date is found.
#include "StoreFuzz.h"

#include "dio/MarketCache.h"
#include "dio/PeriodBars.h"
#include "include/EMEMOP.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    static TMarketData* s_pMarket = fuzz::PutMarket(0, fuzz::StockInfo(4), 2);
    // A small record limit keeps the reads short of the file now and then.
    TUtilData::TechRecords = 300;
    for (const char* szFile : { "data/SH/day/600001.day", "data/SH/min1/600001.m1", "data/SH/min/600001.min",
                                "data/SH/hour/600001.hr" })
        fuzz::PutFile(szFile, data, size);
    const int nBars = static_cast<int>(size / sizeof(BarRecord));

    BarRecord* pOutput = nullptr;
    int iWanted = size > 0 ? data[0] * 4 : 0;
    for (int iCycle = CYC_TICK; iCycle < CYC_COUNT; iCycle++) {
        for (int iN : { 0, 1, 7, 60 }) {
            int iCount = -1;
            int iComplete = -1;
            if (ReadHistory(&pOutput, 0, "600001", &iCount, iCycle, iN, iWanted + 300, 0, 0, &iComplete))
                fuzz::Check(iCount >= 0 && iCount <= nBars && (iComplete == 0 || iComplete == 1));
            if (iCount > 0)
                fuzz::Check(EMemSize(pOutput) >= sizeof(BarRecord) * static_cast<size_t>(iCount));
        }
    }
    if (pOutput)
        EMemFree(pOutput);

    std::vector<BarRecord> bars(static_cast<size_t>(nBars));
    if (nBars > 0)
        std::memcpy(bars.data(), data, sizeof(BarRecord) * static_cast<size_t>(nBars));
    for (int i = 0; i < nBars && i < 8; i++) {
        BarRecord pair[2];
        int iFound = FindBarByTime(bars.data(), nBars, bars[static_cast<size_t>(i)].m_tTime);
        bool bRead = s_pMarket->ReadDayBarAt("600001", bars[static_cast<size_t>(i)].m_tTime, pair);
        fuzz::Check(bRead == (iFound >= 0));
        if (bRead)
            fuzz::Check(std::memcmp(&pair[1], &bars[static_cast<size_t>(iFound)], sizeof(BarRecord)) == 0);
    }
    return 0;
}
