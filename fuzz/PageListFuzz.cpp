// The page list on arbitrary index files: the input builds "%smqpage.idx" from the paths of
// sound, damaged and missing page files (spelled in either case), raw 260-byte fields and a
// cut last field, under a version the input picks. The list loaded must hold each sound page
// once, with terminated names and paths that read as page files, beside the pages found in
// the preset and user folders; no file may be deleted; a second load must give the same list.
#include "fuzz/support/Scratch.h"

#include "client/shell/PageList.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Paths an index may name, relative to the program folder "prog".
const char* const kPaths[] = {
    "..\\user\\mqpage0.ppg", // sound, also found by the scan of the user folder
    "..\\USER\\MQPAGE0.PPG", // the same, in other case
    "..\\user\\named.ppg",   // sound, reached only through the index
    "..\\cfg\\mqpage2.ppg",  // sound preset page
    "..\\user\\bad.ppg",     // damaged
    "..\\user\\gone.ppg",    // missing
    "",                      // an empty field
};
const char* const kFiles[] = {"..\\user\\mqpage0.ppg", "..\\user\\mqpage1.ppg", "..\\user\\named.ppg",
                              "..\\cfg\\mqpage2.ppg", "..\\user\\bad.ppg"};

std::string PageBytes(const char* szName)
{
    PageTree tree;
    std::snprintf(tree.m_szName, sizeof tree.m_szName, "%s", szName);
    tree.m_Nodes.emplace_back();
    PageNode& leaf = tree.m_Nodes.back();
    leaf.m_bLeaf = true;
    leaf.m_Attr.m_nType = VIEW_REPORT;
    std::string bytes;
    if (!BuildPageFile(tree, &bytes))
        abort();
    return bytes;
}

void Prepare()
{
    static const bool s_bDone = [] {
        const std::string sRoot = fuzz::ScratchFolder("telvaro-pagelist-fuzz");
        for (const char* szFolder : {"prog/", "user/", "cfg/"})
            if (!CreateFolderPath(ProgramPath(sRoot + szFolder).c_str()))
                abort();
        if (!SetCurrentDirectory(ProgramPath(sRoot + "prog/").c_str()))
            abort();
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "..\\user\\");
        const char* const aszNames[] = {"zero", "one", "named", "preset"};
        for (int i = 0; i < 4; i++) {
            const std::string bytes = PageBytes(aszNames[i]);
            if (!WriteFileReplacing(kFiles[i], bytes.data(), bytes.size()))
                abort();
        }
        std::string bad = PageBytes("bad");
        bad.push_back('x'); // one byte more than its length field says
        if (!WriteFileReplacing(kFiles[4], bad.data(), bad.size()))
            abort();
        return true;
    }();
    (void)s_bDone;
}

struct ENTRY {
    std::string sName;
    std::string sPath;
};

std::vector<ENTRY> Listed()
{
    if (g_nPages < 0 || g_nPages > MAX_PAGES || (g_nPages > 0 && g_pPages == nullptr))
        abort();
    std::vector<ENTRY> list;
    for (int i = 0; i < g_nPages; i++) {
        const CPageData& e = g_pPages[i];
        if (!std::memchr(e.m_szName, 0, sizeof e.m_szName) || !std::memchr(e.m_szPath, 0, sizeof e.m_szPath))
            abort();
        list.push_back({e.m_szName, e.m_szPath});
    }
    return list;
}

void Check(const std::vector<ENTRY>& list)
{
    bool bUserPages[2] = {};
    for (size_t i = 0; i < list.size(); i++) {
        const ENTRY& e = list[i];
        PageTree tree;
        if (e.sPath.empty() || ReadPageFile(e.sPath.c_str(), &tree) != PAGE_READ_OK || e.sName != tree.m_szName)
            abort();
        for (size_t j = 0; j < i; j++)
            if (strcasecmp(list[j].sPath.c_str(), e.sPath.c_str()) == 0)
                abort();
        for (int k = 0; k < 2; k++)
            bUserPages[k] |= strcasecmp(e.sPath.c_str(), kFiles[k]) == 0;
    }
    // The scan of the user folder always finds its two pages.
    if (!bUserPages[0] || !bUserPages[1])
        abort();
    for (const char* szFile : kFiles)
        if (!FileExists(szFile))
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Prepare();
    if (size == 0)
        return 0;
    // The first byte: the version (1 unless its low bit is set); then one byte per field: a
    // path of the table, or (from 0xF0 on) 260 raw bytes of the input; a last byte from 0xF0
    // on without bytes behind it cuts the field short.
    std::string index(4, '\0');
    const uint32_t uVersion = (data[0] & 1) ? data[0] : 1;
    std::memcpy(index.data(), &uVersion, 4);
    size_t at = 1;
    while (at < size) {
        const uint8_t b = data[at++];
        if (b < 0xF0) {
            char szField[PAGE_PATH_SIZE] = {};
            std::snprintf(szField, sizeof szField, "%s", kPaths[b % (sizeof kPaths / sizeof kPaths[0])]);
            // The bytes after the terminator are not specified: some of the input's.
            const size_t nTail = std::min<size_t>(size - at, b & 0x0F);
            std::memcpy(szField + sizeof szField - nTail, data + at, nTail);
            index.append(szField, sizeof szField);
            continue;
        }
        const size_t n = std::min<size_t>(size - at, PAGE_PATH_SIZE);
        index.append(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    if (!WriteFileReplacing(PageIndexPath().c_str(), index.data(), index.size()))
        abort();
    if (!LoadPageList())
        abort();
    const std::vector<ENTRY> first = Listed();
    Check(first);
    // Loading again, from the index as the first load left it, gives the same list.
    if (!LoadPageList())
        abort();
    const std::vector<ENTRY> second = Listed();
    if (second.size() != first.size())
        abort();
    for (size_t i = 0; i < first.size(); i++)
        if (second[i].sName != first[i].sName || strcasecmp(second[i].sPath.c_str(), first[i].sPath.c_str()) != 0)
            abort();
    return 0;
}
