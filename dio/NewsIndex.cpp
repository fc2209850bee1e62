#include "dio/NewsIndex.h"

#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

TNewsIndex g_NewsIndex;

namespace {

const char kMagic[6] = {'m', 'q', 'n', 'i', '0', '1'};
const char kIndexFolder[] = "..\\data\\info";
const char kIndexFile[] = "..\\data\\info\\news.ntl";

bool IsOfType(const NewsIndexRecord& r, uint32_t uType)
{
    return uType == 0 || NewsType(r) == uType;
}

} // namespace

TNewsIndex::~TNewsIndex()
{
    // At the process's end, with no one left to tell: the headlines are the server's, asked
    // for again when the index is missing.
    (void)Save();
    if (m_pRecords)
        EMemFree(m_pRecords);
}

bool TNewsIndex::Allocate(uint32_t uCapacity)
{
    void* p = EMemAlloc(size_t(uCapacity) * sizeof(NewsIndexRecord));
    if (!p)
        return false;
    if (m_pRecords)
        EMemFree(m_pRecords);
    m_pRecords = static_cast<NewsIndexRecord*>(p);
    m_uCapacity = uCapacity;
    return true;
}

void TNewsIndex::Load()
{
    m_bChanged = 0;
    m_uCount = 0;
    CreateFolderPath(kIndexFolder);

    int fd = PlatOpen(kIndexFile, PF_READ);
    if (fd >= 0) {
        char magic[sizeof kMagic];
        int64_t iLength = PlatLength(fd);
        if (iLength >= int64_t(sizeof magic) && PlatRead(fd, magic, sizeof magic) == int64_t(sizeof magic)
            && std::memcmp(magic, kMagic, sizeof magic) == 0) {
            int64_t iWhole = (iLength - int64_t(sizeof magic)) / int64_t(sizeof(NewsIndexRecord));
            uint32_t n = uint32_t(std::min<int64_t>(iWhole, NEWS_KEPT));
            if (m_pRecords && m_uCapacity < n) {
                EMemFree(m_pRecords);
                m_pRecords = nullptr;
                m_uCapacity = 0;
            }
            if (!m_pRecords)
                Allocate(n + NEWS_SPARE);
            int64_t iFirst = int64_t(sizeof magic) + (iWhole - n) * int64_t(sizeof(NewsIndexRecord));
            if (m_pRecords && PlatSeek(fd, iFirst, PF_SEEK_SET) == iFirst) {
                // A read that stops early keeps the whole records it delivered.
                int64_t iRead = PlatRead(fd, m_pRecords, size_t(n) * sizeof(NewsIndexRecord));
                m_uCount = iRead > 0 ? uint32_t(iRead / int64_t(sizeof(NewsIndexRecord))) : 0;
            }
        }
        PlatClose(fd);
    }
    if (!m_pRecords && Allocate(NEWS_SPARE))
        m_uCount = 0;

    // The lookups rely on ascending ids: a damaged file is put back in order.
    NewsIndexRecord* pEnd = m_pRecords + m_uCount;
    for (NewsIndexRecord* p = m_pRecords; p != pEnd; ++p)
        p->m_szTitle[sizeof p->m_szTitle - 1] = '\0';
    auto byId = [](const NewsIndexRecord& a, const NewsIndexRecord& b) { return a.m_uId < b.m_uId; };
    auto notAscending = [](const NewsIndexRecord& a, const NewsIndexRecord& b) { return a.m_uId >= b.m_uId; };
    if (std::adjacent_find(m_pRecords, pEnd, notAscending) != pEnd) {
        std::stable_sort(m_pRecords, pEnd, byId);
        // Of equal ids the last one read stays, as Add would have left it.
        NewsIndexRecord* pOut = m_pRecords;
        for (NewsIndexRecord* p = m_pRecords; p != pEnd; ++p) {
            if (p + 1 != pEnd && p[1].m_uId == p->m_uId)
                continue;
            *pOut++ = *p;
        }
        m_uCount = uint32_t(pOut - m_pRecords);
    }
}

bool TNewsIndex::Save()
{
    if (!m_bChanged || !m_pRecords)
        return false;
    CreateFolderPath(kIndexFolder);
    uint32_t n = std::min<uint32_t>(m_uCount, NEWS_KEPT);
    CFileReplacer file(kIndexFile);
    if (!file.Write(kMagic, sizeof kMagic)
        || !file.Write(m_pRecords + (m_uCount - n), size_t(n) * sizeof(NewsIndexRecord)) || !file.Commit())
        return false;
    m_bChanged = 0;
    return true;
}

bool TNewsIndex::Reserve(uint32_t n)
{
    if (!m_pRecords || uint64_t(m_uCount) + n <= m_uCapacity)
        return false;
    uint64_t uWanted = uint64_t(m_uCount) + n + NEWS_SPARE;
    NewsIndexRecord* pNew = uWanted <= UINT32_MAX / sizeof(NewsIndexRecord)
                                ? static_cast<NewsIndexRecord*>(EMemAlloc(size_t(uWanted) * sizeof(NewsIndexRecord)))
                                : nullptr;
    if (pNew) {
        std::memcpy(pNew, m_pRecords, size_t(m_uCount) * sizeof(NewsIndexRecord));
        EMemFree(m_pRecords);
        m_pRecords = pNew;
        m_uCapacity = uint32_t(uWanted);
        return true;
    }
    uint32_t uDrop = std::min(n, m_uCount);
    std::memmove(m_pRecords, m_pRecords + uDrop, size_t(m_uCount - uDrop) * sizeof(NewsIndexRecord));
    m_uCount -= uDrop;
    return true;
}

bool TNewsIndex::Add(const NewsIndexRecord& record, bool bMarkChanged)
{
    Reserve(1);
    if (!m_pRecords || m_uCount >= m_uCapacity)
        return false;

    char szText[64];
    std::snprintf(szText, sizeof szText, "..\\data\\info\\%08u.txt", unsigned(record.m_uId));
    DeleteFile(szText);

    NewsIndexRecord* pEnd = m_pRecords + m_uCount;
    NewsIndexRecord* p = std::lower_bound(m_pRecords, pEnd, record.m_uId,
                                          [](const NewsIndexRecord& r, uint32_t uId) { return r.m_uId < uId; });
    if (p == pEnd || p->m_uId != record.m_uId) {
        std::memmove(p + 1, p, size_t(pEnd - p) * sizeof(NewsIndexRecord));
        m_uCount++;
    }
    *p = record;
    p->m_szTitle[sizeof p->m_szTitle - 1] = '\0';
    if (bMarkChanged)
        m_bChanged = 1;
    return true;
}

uint32_t TNewsIndex::GetEdgeId(bool bOldest, uint32_t uType) const
{
    if (!m_pRecords)
        return NEWS_NO_ID;
    if (bOldest) {
        for (uint32_t i = 0; i < m_uCount; i++)
            if (IsOfType(m_pRecords[i], uType))
                return m_pRecords[i].m_uId;
    } else {
        for (uint32_t i = m_uCount; i-- > 0;)
            if (IsOfType(m_pRecords[i], uType))
                return m_pRecords[i].m_uId;
    }
    return NEWS_NO_ID;
}

bool TNewsIndex::FindByTitle(uint32_t uType, const char* szTitle, NewsIndexRecord* pOut) const
{
    for (uint32_t i = m_uCount; m_pRecords && i-- > 0;) {
        const NewsIndexRecord& r = m_pRecords[i];
        if (IsOfType(r, uType) && GbkStrICmp(r.m_szTitle, szTitle) == 0) {
            *pOut = r;
            return true;
        }
    }
    return false;
}

uint32_t TNewsIndex::GetLatest(uint32_t uType, NewsIndexRecord* pBuffer, uint32_t n) const
{
    // Find the first of the newest n, then copy forwards.
    uint32_t uFound = 0, uFirst = m_uCount;
    for (uint32_t i = m_uCount; m_pRecords && i-- > 0 && uFound < n;) {
        if (IsOfType(m_pRecords[i], uType)) {
            uFound++;
            uFirst = i;
        }
    }
    uint32_t uOut = 0;
    for (uint32_t i = uFirst; i < m_uCount && uOut < uFound; i++)
        if (IsOfType(m_pRecords[i], uType))
            pBuffer[uOut++] = m_pRecords[i];
    return uOut;
}

bool TNewsIndex::MarkRead(uint32_t uId, NewsIndexRecord* pOut)
{
    for (uint32_t i = m_uCount; m_pRecords && i-- > 0;) {
        if (m_pRecords[i].m_uId == uId) {
            m_pRecords[i].m_uFlags |= 1;
            m_bChanged = 1;
            *pOut = m_pRecords[i];
            return true;
        }
    }
    return false;
}
