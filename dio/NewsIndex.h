// The headlines of the news service, ordered by news id, with a read mark per item. The
// texts are separate files fetched on demand ("..\data\info\%08u.txt").
//
// File "..\data\info\news.ntl": the magic "mqni01", then NewsIndexRecords in ascending id
// order.
#pragma once

#include "include/systoolh.h"

#include <cstdint>

struct NewsIndexRecord {
    uint32_t m_uFlags;      // news type << 1, bit 0 read
    PackedDateTime m_sTime;
    uint32_t m_uId;         // unique; newer news have higher ids
    char m_szTitle[80];     // GBK, NUL-terminated
};
static_assert(sizeof(NewsIndexRecord) == 92, "news index record");

inline uint32_t NewsType(const NewsIndexRecord& r)
{
    return r.m_uFlags >> 1;
}

class TNewsIndex {
public:
    enum : uint32_t {
        NEWS_KEPT = 5000,   // records loaded and saved at most
        NEWS_SPARE = 1000,  // room added on each growth
        NEWS_NO_ID = 0xFFFFFFFF,
    };

    TNewsIndex() = default;
    ~TNewsIndex(); // saves when changed, then frees the storage
    TNewsIndex(const TNewsIndex&) = delete;
    TNewsIndex& operator=(const TNewsIndex&) = delete;

    // The newest 5000 records of the file. A cut file loads its whole records; records out
    // of id order are put back in order, and of two with one id the later one stays.
    void Load();
    // Rewrites the file with the newest 5000 records when the index changed; false when
    // nothing was written.
    [[nodiscard]] bool Save();
    // Room for n more records; when memory is short the oldest records make room.
    bool Reserve(uint32_t n);
    // Inserts the record at its id, or replaces the one with that id, and deletes the
    // cached text of the id. False without storage.
    bool Add(const NewsIndexRecord& record, bool bMarkChanged);
    // The id of the oldest (bOldest) or newest record of a type (0: any); NEWS_NO_ID when
    // there is none.
    uint32_t GetEdgeId(bool bOldest, uint32_t uType) const;
    // Newest first, the first record of the type (0: any) whose title equals szTitle without
    // regard to case.
    bool FindByTitle(uint32_t uType, const char* szTitle, NewsIndexRecord* pOut) const;
    // The newest n records of the type (0: any), oldest of them first; returns how many.
    uint32_t GetLatest(uint32_t uType, NewsIndexRecord* pBuffer, uint32_t n) const;
    // Sets the read bit of the record with the id and copies it out.
    bool MarkRead(uint32_t uId, NewsIndexRecord* pOut);

    uint32_t GetCount() const { return m_uCount; }
    const NewsIndexRecord* GetRecords() const { return m_pRecords; }

    uint8_t m_bChanged = 0;
    // A news-list request is under way: live headlines are ignored meanwhile.
    uint8_t m_bListPending = 0;

private:
    bool Allocate(uint32_t uCapacity);

    NewsIndexRecord* m_pRecords = nullptr;
    uint32_t m_uCapacity = 0;
    uint32_t m_uCount = 0;
};

extern TNewsIndex g_NewsIndex;
