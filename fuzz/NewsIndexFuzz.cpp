// The news index on arbitrary file contents: loads, checks that the records are in strict
// id order with terminated titles, runs the lookups, adds a record, and some inputs save
// and reload.
#include "fuzz/support/Scratch.h"
#include "dio/NewsIndex.h"

#include "platform/core/PlatFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The program runs in <scratch>/bin; the index is <scratch>/data/info/news.ntl.
const std::string& IndexPath()
{
    static const std::string s_sPath = [] {
        std::string sRoot = fuzz::ScratchFolder("telvaro-news-fuzz");
        sRoot.pop_back();
        if (!CreateFolderPath(ProgramPath(sRoot + "/bin/").c_str())
            || !CreateFolderPath(ProgramPath(sRoot + "/data/info/").c_str())
            || !SetCurrentDirectory(ProgramPath(sRoot + "/bin").c_str()))
            abort();
        return sRoot + "/data/info/news.ntl";
    }();
    return s_sPath;
}

void CheckSound(const TNewsIndex& index)
{
    if (index.GetCount() > TNewsIndex::NEWS_KEPT + TNewsIndex::NEWS_SPARE)
        abort();
    for (uint32_t i = 0; i < index.GetCount(); i++) {
        const NewsIndexRecord& r = index.GetRecords()[i];
        if (!memchr(r.m_szTitle, 0, sizeof r.m_szTitle))
            abort();
        if (i > 0 && index.GetRecords()[i - 1].m_uId >= r.m_uId)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = IndexPath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    // Most inputs get the magic so that the records are read.
    if (size > 0 && (data[0] & 1))
        fwrite("mqni01", 1, 6, f);
    fwrite(data, 1, size, f);
    fclose(f);

    TNewsIndex index;
    index.Load();
    CheckSound(index);
    std::vector<NewsIndexRecord> latest(8);
    uint32_t uType = size > 1 ? data[1] % 4 : 0;
    if (index.GetLatest(uType, latest.data(), uint32_t(latest.size())) > latest.size())
        abort();
    index.GetEdgeId(true, uType);
    uint32_t uNewest = index.GetEdgeId(false, 0);
    NewsIndexRecord r {};
    if (index.GetCount() > 0) {
        r = index.GetRecords()[0];
        if (!index.FindByTitle(0, r.m_szTitle, &r) || !index.MarkRead(uNewest, &r))
            abort();
    }
    r.m_uId = size >= 4 ? data[size - 1] * 7919u : 5;
    r.m_szTitle[0] = 'x';
    if (!index.Add(r, true))
        abort();
    CheckSound(index);
    // Saving keeps the newest records. It syncs the disk, so only some inputs save.
    if (size < 2 || !(data[0] & 2)) {
        index.m_bChanged = 0;
        return 0;
    }
    uint32_t uKept = index.GetCount() < TNewsIndex::NEWS_KEPT ? index.GetCount() : uint32_t(TNewsIndex::NEWS_KEPT);
    const NewsIndexRecord* pEnd = index.GetRecords() + index.GetCount();
    std::vector<NewsIndexRecord> before(pEnd - uKept, pEnd);
    if (!index.Save())
        abort();
    index.Load();
    if (index.GetCount() != before.size()
        || memcmp(index.GetRecords(), before.data(), before.size() * sizeof(NewsIndexRecord)) != 0)
        abort();
    return 0;
}
