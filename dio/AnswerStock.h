// What the answer handlers share: the instrument an answer names, the path of its cache file,
// and the notice to the notice window.
#pragma once

#include "dio/MarketData.h"
#include "dio/StockRef.h"
#include "dio/CacheMerge.h"
#include "include/systoolh.h"
#include "platform/core/PlatFile.h"

#include <cstddef>

struct ANSWERSTOCK {
    TMarketData* pMarket;
    int iRow;
    STKPTR stock;
};

// The market of an answer's market byte; null unless it is below the market count and loaded.
TMarketData* AnswerMarket(BYTE byMarket);
// The instrument an answer names by its market byte and 8-byte code. False when the market is
// not loaded, or the code is not terminated within its field or not in the market's name
// table: such an answer has nothing to store and nobody to tell.
bool TakeStock(const BYTE* pBody, size_t nMarketAt, size_t nCodeAt, ANSWERSTOCK* pStock);
// The path of the instrument's file in a folder of its market, the folder created.
bool StockPath(const ANSWERSTOCK& s, const char* szFolder, const char* szSuffix, char* szPath);
// UM_INFO_ARRIVED, posted: wParam type << 16 | detail.
void PostInfo(BYTE byType, WORD wDetail, LPARAM lParam);
inline LPARAM StockParam(const ANSWERSTOCK& s)
{
    return LPARAM(PackStkPtr(s.stock));
}

// Writes whole records at iAt, as many as pfnKeep (given the records and those before iAt)
// lets in, over what the file holds there (the same records, where an earlier answer brought
// them) and on behind it: a day file only grows. A file that no longer reaches iAt (deleted
// since) is left alone: -1. After the write the file is stamped; a failed write deletes it so
// that the next request fetches it whole: -2. Else the position behind what was written.
template <class KEEP>
inline int64_t WriteRecordsAt(const char* szPath, int64_t iAt, size_t nHeader, size_t nRecord, const void* pData,
                              size_t n, KEEP pfnKeep)
{
    int fd = PlatOpen(szPath, unsigned(PF_READ | PF_WRITE) | (iAt == 0 ? unsigned(PF_CREATE) : 0u));
    if (fd < 0)
        return iAt == 0 ? -2 : -1;
    const int64_t iLength = PlatLength(fd);
    if (iLength >= 0 && iLength < iAt) {
        PlatClose(fd);
        return -1;
    }
    n = size_t(pfnKeep(DWORD(n / nRecord), (iAt - int64_t(nHeader)) / int64_t(nRecord))) * nRecord;
    if (n == 0) {
        PlatClose(fd);
        return iAt;
    }
    const int64_t iEnd = iAt + int64_t(n);
    bool bWritten = iLength >= 0 && PlatSeek(fd, iAt, PF_SEEK_SET) == iAt && PlatWrite(fd, pData, n) == int64_t(n);
    PlatClose(fd);
    if (!bWritten) {
        DeleteFile(szPath);
        return -2;
    }
    StampCacheFile(szPath);
    return iEnd;
}

