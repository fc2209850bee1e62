// Block files on arbitrary contents: builds the block tables over two small markets with the
// input as the user's blocks file, checks every block against the tables, and some inputs
// save the user blocks and build again.
#include "fuzz/support/CodedMarket.h"
#include "fuzz/support/Scratch.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The program runs in <scratch>/bin with the user folder <scratch>/user.
const std::string& BlocksPath()
{
    static const std::string s_sPath = [] {
        std::string sRoot = fuzz::ScratchFolder("telvaro-blocks-fuzz");
        sRoot.pop_back();
        if (!CreateFolderPath(ProgramPath(sRoot + "/bin/").c_str()) || !CreateFolderPath(ProgramPath(sRoot + "/cfg/").c_str())
            || !CreateFolderPath(ProgramPath(sRoot + "/user/").c_str())
            || !SetCurrentDirectory(ProgramPath(sRoot + "/bin").c_str()))
            abort();
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", ProgramPath(sRoot + "/user/").c_str());
        const char* const shares[] = {"600000", "600036", "000001"};
        const char* const futures[] = {"cu2409", "al2409"};
        g_apMarkets[0] = fuzz::MakeCodedMarket(0, "SH", shares, 3);
        g_apMarkets[1] = fuzz::MakeCodedMarket(1, "SHFE", futures, 2);
        g_nMarketCount = 2;
        return sRoot + "/user/blocks.ini";
    }();
    return s_sPath;
}

void CheckTables()
{
    if (g_nBlockGroups < 1 || g_nBlockGroups > MAX_BLOCK_GROUPS || g_nBlocks > MAX_BLOCKS)
        abort();
    for (int i = 0; i < g_nBlocks; i++) {
        const BlockRecord& b = g_Blocks[i];
        if (!b.m_bUsed)
            continue;
        if (b.m_uId != i || b.m_uCount > MAX_BLOCK_ITEMS || !memchr(b.m_szName, 0, sizeof b.m_szName))
            abort();
        for (int k = 0; k < b.m_uCount; k++) {
            const BlockItem& item = b.m_pItems[k];
            if (item.m_uOrder != k || !GetNameRow(STKPTR(item.m_uMarket, 0, item.m_uRow)))
                abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = BlocksPath();
    fuzz::WriteWholeFile(path, data, size);

    RebuildBlocks();
    CheckTables();
    FindBlockByName("SH");
    FindMarketBlock(BLOCK_USER, 0);
    // Saving syncs the disk, so only some inputs save.
    if (size > 0 && (data[0] & 1)) {
        (void)SaveUserBlocks(); // a file the blocks keep as it is is not written
        RebuildBlocks();
        CheckTables();
    }
    return 0;
}
