#include "dio/BlockGroup.h"

#include "dio/DataIO.h"
#include "dio/FileKeep.h"
#include "dio/NameTableMove.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

BlockGroupRecord g_BlockGroups[MAX_BLOCK_GROUPS];
int g_nBlockGroups;
BlockRecord g_Blocks[MAX_BLOCKS];
int g_nBlocks;

namespace {

// Items of markets that are not loaded, of instruments their market's table did not list when
// the file was read, or of instruments that left their market's table while the program ran,
// per block slot, as "<market code> <code>": written back by the next save instead of being
// lost, and items again once a table lists them.
std::vector<std::string> s_aKeptItems[MAX_BLOCKS];
// Groups whose file held lines of which none could be read: that file is never rewritten.
bool s_abKeepFile[MAX_BLOCK_GROUPS];
// Sections of a group's file that got no block slot (the slots are shared by every group), with
// their lines as the file has them: every save writes them back after the group's blocks.
struct KEPTSECTION {
    std::string sName;
    std::vector<std::string> aLines;
};
std::vector<KEPTSECTION> s_aKeptSections[MAX_BLOCK_GROUPS];
// What the user is to be told about the user's file, waiting for the window that shows it.
std::string s_sNotice;

// How much of a group's file a load took: its headers, version entry and items, and the items
// alone. A file of more lines than that was read only in part.
struct FILE_READ {
    size_t nTaken = 0;
    size_t nItems = 0;
};

// The lines of a profile file that say something: neither blank nor a comment.
size_t ContentLines(const char* szFile)
{
    std::string text;
    if (!ReadWholeFile(szFile, &text))
        return 0;
    const char* const kBlanks = " \t\r\n\v\f\x1a";
    size_t n = 0;
    for (size_t uPos = 0; uPos < text.size();) {
        size_t uBreak = text.find('\n', uPos);
        const size_t uEnd = uBreak == std::string::npos ? text.size() : uBreak;
        const std::string line = text.substr(uPos, uEnd - uPos);
        const size_t uFirst = line.find_first_not_of(kBlanks);
        if (uFirst != std::string::npos && line[uFirst] != ';')
            n++;
        uPos = uEnd + 1;
    }
    return n;
}

// A section of the name came before: only the first of a name is ever read.
bool Repeated(std::vector<std::string>* pSeen, const std::string& sName)
{
    if (std::any_of(pSeen->begin(), pSeen->end(), [&](const std::string& s) { return SameProfileName(s, sName); }))
        return true;
    pSeen->push_back(sName);
    return false;
}

// A name cut to the field without splitting a double-byte character.
void CopyName(char* szField, size_t nField, const char* szName)
{
    size_t n = 0;
    while (szName[n]) {
        size_t nChar = IsGbkLead(static_cast<unsigned char>(szName[n])) && szName[n + 1] ? 2 : 1;
        if (n + nChar > nField - 1)
            break;
        n += nChar;
    }
    std::memcpy(szField, szName, n);
    szField[n] = '\0';
}

// Section names, or the lines of one section, as the list the profile functions give.
std::vector<std::string> ReadList(const char* szSection, const char* szFile)
{
    std::vector<char> buf(4096);
    DWORD n;
    for (;;) {
        n = szSection ? GetPrivateProfileSection(szSection, buf.data(), DWORD(buf.size()), szFile)
                      : GetPrivateProfileSectionNames(buf.data(), DWORD(buf.size()), szFile);
        if (n + 2 < buf.size() || buf.size() >= (64u << 20))
            break;
        buf.resize(buf.size() * 2);
    }
    std::vector<std::string> items;
    for (DWORD i = 0; i < n && buf[i]; i += DWORD(std::strlen(buf.data() + i)) + 1)
        items.emplace_back(buf.data() + i);
    return items;
}

std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The first two blank-separated words of a text.
void SplitWords(const std::string& s, std::string* pFirst, std::string* pSecond)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = a == std::string::npos ? a : s.find_first_of(" \t", a);
    *pFirst = a == std::string::npos ? std::string() : s.substr(a, b == std::string::npos ? b : b - a);
    size_t c = b == std::string::npos ? b : s.find_first_not_of(" \t", b);
    size_t d = c == std::string::npos ? c : s.find_first_of(" \t", c);
    *pSecond = c == std::string::npos ? std::string() : s.substr(c, d == std::string::npos ? d : d - c);
}

bool AppendItem(BlockRecord* pBlock, int iMarket, const NameTableRow* pRow)
{
    if (pBlock->m_uCount >= MAX_BLOCK_ITEMS)
        return false;
    BlockItem& item = pBlock->m_pItems[pBlock->m_uCount];
    item = BlockItem {};
    item.m_uMarket = BYTE(iMarket);
    item.m_uClass = pRow->m_byClass;
    item.m_uRow = pRow->m_wRow;
    item.m_uOrder = pBlock->m_uCount;
    pBlock->m_uCount++;
    return true;
}

int MarketIndexOf(const TMarketData* pMarket)
{
    for (int i = 0; i < g_nMarketCount && i < MAX_MARKETS; i++)
        if (g_apMarkets[i] == pMarket)
            return i;
    return -1;
}

// Only what fits a market code and an instrument code can name an item.
bool IsCodedItem(const std::string& sMarket, const std::string& sCode)
{
    return !sMarket.empty() && !sCode.empty() && sMarket.size() <= 8 && sCode.size() <= 6
        && sMarket.find('=') == std::string::npos;
}

// An item given by market code and instrument code. True when it was recognised: found, or
// kept because its market is not loaded or its market's table does not list it (yet).
bool AddCodedItem(BlockRecord* pBlock, const std::string& sMarket, const std::string& sCode)
{
    if (!IsCodedItem(sMarket, sCode))
        return false;
    TMarketData* pMarket = FindMarket(sMarket.c_str());
    const NameTableRow* pRow = pMarket ? FindRowByCode(sCode.c_str(), pMarket) : nullptr;
    const int iMarket = pMarket ? MarketIndexOf(pMarket) : -1;
    if (!pRow || iMarket < 0) {
        s_aKeptItems[pBlock->m_uId].push_back(sMarket + " " + sCode);
        return true;
    }
    return AppendItem(pBlock, iMarket, pRow);
}

// The row of the market's table that a kept item names, or -1 (another market's item, or an
// instrument the table does not list).
int KeptRow(const std::string& sKept, int iMarket)
{
    std::string sMarket, sCode;
    SplitWords(sKept, &sMarket, &sCode);
    const TMarketData* pMarket = FindMarket(sMarket.c_str());
    if (!pMarket || pMarket != g_apMarkets[iMarket])
        return -1;
    const NameTableRow* pRow = FindRowByCode(sCode.c_str(), pMarket);
    const long iRow = pRow ? long(pRow - pMarket->m_pNameTable) : -1;
    return iRow >= 0 && DWORD(iRow) < pMarket->m_uStockCount && DWORD(iRow) < pMarket->m_uCapacity ? int(iRow) : -1;
}

// The block's kept items that name the instrument go: it is an item of the block again.
void ForgetKept(const BlockRecord& block, STKPTR stock)
{
    if (stock.m_byMarket >= std::min(g_nMarketCount, int(MAX_MARKETS)) || !g_apMarkets[stock.m_byMarket])
        return;
    std::erase_if(s_aKeptItems[block.m_uId],
                  [&](const std::string& sKept) { return KeptRow(sKept, stock.m_byMarket) == stock.m_wRow; });
}

bool HasItem(const BlockRecord& block, STKPTR stock)
{
    for (int i = 0; i < block.m_uCount; i++)
        if (block.m_pItems[i].m_uMarket == stock.m_byMarket && block.m_pItems[i].m_uRow == stock.m_wRow)
            return true;
    return false;
}

// A block of a file group, named by its section.
BlockRecord* NewFileBlock(BlockGroupRecord* pGroup, BYTE uKind, const std::string& sName)
{
    BlockRecord* pBlock = NewBlock();
    if (!pBlock)
        return nullptr;
    pBlock->m_uGroup = pGroup->m_uIndex;
    pBlock->m_uSubIndex = pGroup->m_uBlockCount;
    pBlock->m_uKind = uKind;
    CopyName(pBlock->m_szName, sizeof pBlock->m_szName, sName.c_str());
    return pBlock;
}

void AddToGroup(BlockGroupRecord* pGroup, const BlockRecord* pBlock)
{
    if (pGroup->m_uBlockCount < MAX_BLOCKS)
        pGroup->m_auBlockIds[pGroup->m_uBlockCount++] = pBlock->m_uId;
}

// A block of the group is written under the name: a section of that name would overwrite it.
bool BlockNamed(const BlockGroupRecord* pGroup, const std::string& sName)
{
    for (int i = 0; i < pGroup->m_uBlockCount; i++) {
        const BlockRecord* pBlock = FindBlockById(pGroup->m_auBlockIds[i]);
        if (pBlock && SameProfileName(pBlock->m_szName, sName))
            return true;
    }
    return false;
}

// A section that got no slot. One whose name came before in the file is not kept: the file
// is only ever read by the first section of a name.
void KeepSection(const BlockGroupRecord* pGroup, const std::string& sName, std::vector<std::string> aLines)
{
    std::vector<KEPTSECTION>& kept = s_aKeptSections[pGroup->m_uIndex];
    if (BlockNamed(pGroup, sName)
        || std::any_of(kept.begin(), kept.end(), [&](const KEPTSECTION& k) { return SameProfileName(k.sName, sName); }))
        return;
    kept.push_back(KEPTSECTION {sName, std::move(aLines)});
}

// What a line of the old form names: a row of a loaded market (*piMarket, *ppRow), by the
// market's code or by its two-digit index, or an item kept by its text (*psKept): of a market
// that is not loaded, or of an instrument its loaded market's table does not list. False when
// it names nothing.
bool ReadOldFormLine(const std::string& sLine, int* piMarket, const NameTableRow** ppRow, std::string* psKept)
{
    *ppRow = nullptr;
    std::string sFirst, sSecond;
    SplitWords(sLine, &sFirst, &sSecond);
    const TMarketData* pMarket = FindMarket(sFirst.c_str());
    if (!pMarket && sLine.size() > 4 && std::isdigit(static_cast<unsigned char>(sLine[0]))
        && std::isdigit(static_cast<unsigned char>(sLine[1]))) {
        // "<2-digit market index>  <code>": that market only.
        *piMarket = (sLine[0] - '0') * 10 + (sLine[1] - '0');
        std::string sCode, sRest;
        SplitWords(sLine.substr(4), &sCode, &sRest);
        *ppRow = FindRowByCodeAt(sCode.c_str(), *piMarket);
        if (*ppRow)
            return true;
        // Kept only from a line of that form, and only a loaded market has a code to keep the
        // item by.
        const bool bForm =
            std::isspace(static_cast<unsigned char>(sLine[2])) && std::isspace(static_cast<unsigned char>(sLine[3]));
        const TMarketData* pAt =
            *piMarket < std::min(g_nMarketCount, int(MAX_MARKETS)) ? g_apMarkets[*piMarket] : nullptr;
        if (!bForm || !pAt)
            return false;
        const char* szMarket = pAt->m_sInfo.m_szCode;
        const std::string sMarket(szMarket, strnlen(szMarket, sizeof pAt->m_sInfo.m_szCode));
        if (!IsCodedItem(sMarket, sCode))
            return false;
        *psKept = sMarket + " " + sCode;
        return true;
    }
    if (!IsCodedItem(sFirst, sSecond))
        return false;
    *ppRow = pMarket ? FindRowByCode(sSecond.c_str(), pMarket) : nullptr;
    *piMarket = pMarket ? MarketIndexOf(pMarket) : -1;
    if (*ppRow && *piMarket >= 0)
        return true;
    *ppRow = nullptr;
    *psKept = sFirst + " " + sSecond;
    return true;
}

void LoadVersionedFile(BlockGroupRecord* pGroup, BYTE uKind, FILE_READ* pRead)
{
    std::vector<std::string> aSeen;
    for (const std::string& sSection : ReadList(nullptr, pGroup->m_szFile)) {
        if (Repeated(&aSeen, sSection))
            continue;
        pRead->nTaken++;
        if (GbkStrICmp(sSection.c_str(), BLOCK_FILE_INFO) == 0) {
            for (const std::string& sLine : ReadList(sSection.c_str(), pGroup->m_szFile))
                if (GbkStrICmp(Trimmed(sLine.substr(0, sLine.find('='))).c_str(), "Version") == 0) {
                    pRead->nTaken++;
                    break;
                }
            continue;
        }
        BlockRecord* pBlock = NewFileBlock(pGroup, uKind, sSection);
        if (!pBlock) {
            std::vector<std::string> aLines = ReadList(sSection.c_str(), pGroup->m_szFile);
            pRead->nTaken += aLines.size();
            KeepSection(pGroup, sSection, std::move(aLines));
            continue;
        }
        // Keys as the profile reads them: any case, the first of repeated keys counts.
        std::map<std::string, std::string> values;
        for (const std::string& sLine : ReadList(sSection.c_str(), pGroup->m_szFile)) {
            size_t uEq = sLine.find('=');
            if (uEq == std::string::npos)
                continue;
            std::string sKey = Trimmed(sLine.substr(0, uEq));
            std::transform(sKey.begin(), sKey.end(), sKey.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            values.emplace(sKey, sLine.substr(uEq + 1));
        }
        for (int i = 1; i <= MAX_BLOCK_ITEMS; i++) {
            auto it = values.find(std::string("I").append(std::to_string(i)));
            if (it == values.end() || Trimmed(it->second).empty())
                break;
            std::string sMarket, sCode;
            SplitWords(it->second, &sMarket, &sCode);
            if (AddCodedItem(pBlock, sMarket, sCode)) {
                pRead->nTaken++;
                pRead->nItems++;
            }
        }
        AddToGroup(pGroup, pBlock);
    }
}

void LoadOldFile(BlockGroupRecord* pGroup, BYTE uKind, FILE_READ* pRead)
{
    std::vector<std::string> aSeen;
    int nRecognised = 0;
    for (const std::string& sSection : ReadList(nullptr, pGroup->m_szFile)) {
        if (Repeated(&aSeen, sSection))
            continue;
        pRead->nTaken++;
        if (GbkStrICmp(sSection.c_str(), BLOCK_FILE_INFO) == 0)
            continue;
        BlockRecord* pBlock = g_nBlocks < MAX_BLOCKS ? NewFileBlock(pGroup, uKind, sSection) : nullptr;
        std::vector<std::string> lines = ReadList(sSection.c_str(), pGroup->m_szFile);
        if (lines.size() > size_t(MAX_BLOCK_ITEMS))
            lines.resize(MAX_BLOCK_ITEMS);
        // Without a slot the section's items are kept as the versioned form names them.
        std::vector<std::string> aKept;
        for (const std::string& sLine : lines) {
            int iMarket = -1;
            const NameTableRow* pRow = nullptr;
            std::string sItem;
            if (!ReadOldFormLine(sLine, &iMarket, &pRow, &sItem))
                continue;
            if (pBlock && pRow) {
                nRecognised += AppendItem(pBlock, iMarket, pRow);
                continue;
            }
            nRecognised++;
            if (pRow) {
                const char* szMarket = g_apMarkets[iMarket]->m_sInfo.m_szCode;
                sItem = std::string(szMarket, strnlen(szMarket, sizeof g_apMarkets[iMarket]->m_sInfo.m_szCode)) + " "
                    + std::string(pRow->m_szCode, strnlen(pRow->m_szCode, sizeof pRow->m_szCode));
            }
            if (pBlock)
                s_aKeptItems[pBlock->m_uId].push_back(sItem);
            else
                aKept.push_back("I" + std::to_string(aKept.size() + 1) + "=" + sItem);
        }
        if (pBlock)
            AddToGroup(pGroup, pBlock);
        else
            KeepSection(pGroup, sSection, std::move(aKept));
    }
    pRead->nTaken += size_t(nRecognised);
    pRead->nItems += size_t(nRecognised);
}

// Adds a paragraph to what the user is to be told.
void Tell(const std::string& sText)
{
    s_sNotice += (s_sNotice.empty() ? "" : "\n\n") + sText;
}

// The user's file was read only in part: it is set aside whole and what was read is written in
// its place. When it cannot be set aside, or what was read cannot be written, it stays as it
// is and is never rewritten.
void KeepReadPart(BlockGroupRecord* pGroup)
{
    std::string sUnused;
    const std::string sCopy = KeepFileAside(pGroup->m_szFile, "用户板块", std::string(), 0, &sUnused);
    const bool bWritten = !sCopy.empty() && SaveBlockFile(pGroup);
    if (!sCopy.empty() && !bWritten && !RenameFileNoReplace(sCopy.c_str(), pGroup->m_szFile)) {
        Tell(Utf8ToGbk("用户板块文件已损坏或版本不符，原文件已另存为\n") + ShownPath(sCopy.c_str()) +
             Utf8ToGbk("\n其中可读的板块未能写回，全部只留在另存的文件中。"));
        return;
    }
    if (!bWritten) {
        s_abKeepFile[pGroup->m_uIndex] = true;
        Tell(Utf8ToGbk("用户板块文件已损坏或版本不符，已原样保留，不会写入：\n") + ShownPath(pGroup->m_szFile));
        return;
    }
    Tell(Utf8ToGbk("用户板块文件已损坏或版本不符，原文件已另存为\n") + ShownPath(sCopy.c_str()) +
         Utf8ToGbk("\n其中可读的板块已写回，无法读取的部分只留在另存的文件中。"));
}

void ClearTables()
{
    for (int i = 0; i < MAX_BLOCKS; i++) {
        BlockItem* pItems = g_Blocks[i].m_pItems;
        g_Blocks[i] = BlockRecord {};
        g_Blocks[i].m_pItems = pItems; // kept for the slot's next use
        s_aKeptItems[i].clear();
    }
    for (std::vector<KEPTSECTION>& kept : s_aKeptSections)
        kept.clear();
    g_nBlocks = 0;
    std::memset(g_BlockGroups, 0, sizeof g_BlockGroups);
    std::fill(std::begin(s_abKeepFile), std::end(s_abKeepFile), false);
    g_nBlockGroups = 0;
}

BlockGroupRecord* NewGroup(uint32_t uKind, const char* szName, const char* szFile)
{
    if (g_nBlockGroups >= MAX_BLOCK_GROUPS || std::strlen(szFile) >= sizeof g_BlockGroups[0].m_szFile)
        return nullptr;
    BlockGroupRecord* pGroup = &g_BlockGroups[g_nBlockGroups];
    std::memset(pGroup, 0, sizeof *pGroup);
    CopyName(pGroup->m_szName, sizeof pGroup->m_szName, GBK(szName));
    CopyName(pGroup->m_szFile, sizeof pGroup->m_szFile, szFile);
    pGroup->m_uKind = uKind;
    pGroup->m_uIndex = uint16_t(g_nBlockGroups);
    return pGroup;
}

// A block of the market tables filled from the market's table: all its rows, or those of one
// class.
void RefillMarketBlock(BlockRecord* pBlock, int iMarket, int iClass)
{
    pBlock->m_uCount = 0;
    const TMarketData* pMarket = g_apMarkets[iMarket];
    for (DWORD r = 0; r < pMarket->m_uStockCount && r < pMarket->m_uCapacity; r++) {
        const NameTableRow& row = pMarket->m_pNameTable[r];
        if ((iClass < 0 || row.m_byClass == iClass) && !AppendItem(pBlock, iMarket, &row))
            break;
    }
}

} // namespace

TBlockGroup::TBlockGroup()
{
    RebuildBlocks();
}

TBlockGroup::~TBlockGroup()
{
    ClearTables();
    for (BlockRecord& b : g_Blocks) {
        if (b.m_pItems)
            EMemFree(b.m_pItems);
        b.m_pItems = nullptr;
    }
}

void RebuildBlocks()
{
    ClearTables();
    BuildMarketBlocks();
    if (BlockGroupRecord* pPreset = NewGroup(BLOCK_GROUP_PRESET, "预设板块", "..\\cfg\\blocks.ini")) {
        g_nBlockGroups++;
        LoadBlockFile(pPreset, BLOCK_PRESET);
    }
    std::string sUserFile = std::string(g_szUserPath) + "blocks.ini";
    if (BlockGroupRecord* pUser = NewGroup(BLOCK_GROUP_USER, "用户板块", sUserFile.c_str())) {
        g_nBlockGroups++;
        LoadBlockFile(pUser, BLOCK_USER);
    }
}

BlockRecord* NewBlock()
{
    BlockRecord* pBlock = nullptr;
    for (int i = 0; i < g_nBlocks && !pBlock; i++)
        if (!g_Blocks[i].m_bUsed)
            pBlock = &g_Blocks[i];
    if (!pBlock) {
        if (g_nBlocks >= MAX_BLOCKS)
            return nullptr;
        pBlock = &g_Blocks[g_nBlocks];
        pBlock->m_uId = uint16_t(g_nBlocks);
    }
    if (!pBlock->m_pItems) {
        pBlock->m_pItems = static_cast<BlockItem*>(EMemAlloc(sizeof(BlockItem) * MAX_BLOCK_ITEMS));
        if (!pBlock->m_pItems)
            return nullptr;
    }
    if (pBlock->m_uId == g_nBlocks)
        g_nBlocks++;
    pBlock->m_uGroup = 0;
    pBlock->m_uMarket = 0;
    pBlock->m_uSubIndex = 0;
    pBlock->m_bUsed = 1;
    pBlock->m_uKind = BLOCK_USER;
    pBlock->m_uCount = 0;
    s_aKeptItems[pBlock->m_uId].clear();
    char szName[32];
    std::snprintf(szName, sizeof szName, "%s%02d", GBK("板块"), unsigned(pBlock->m_uId));
    CopyName(pBlock->m_szName, sizeof pBlock->m_szName, szName);
    return pBlock;
}

void BuildMarketBlocks()
{
    BlockGroupRecord* pGroup = NewGroup(BLOCK_GROUP_MARKET, "分类股板块", "");
    if (!pGroup)
        return;
    int nMarkets = std::min(g_nMarketCount, int(MAX_MARKETS));
    for (int m = 0; m < nMarkets; m++) {
        const TMarketData* pMarket = g_apMarkets[m];
        if (!pMarket)
            continue;
        BlockRecord* pBlock = NewBlock();
        if (!pBlock)
            break;
        pBlock->m_uGroup = pGroup->m_uIndex;
        pBlock->m_uKind = BLOCK_MARKET;
        pBlock->m_uMarket = uint16_t(m);
        pBlock->m_uSubIndex = uint16_t(m);
        char szName[16] = {};
        std::memcpy(szName, pMarket->m_sInfo.m_szName, sizeof pMarket->m_sInfo.m_szName);
        CopyName(pBlock->m_szName, sizeof pBlock->m_szName, szName);
        RefillMarketBlock(pBlock, m, -1);
        AddToGroup(pGroup, pBlock);
    }
    int nClassBlocks = 0;
    for (int m = 0; m < nMarkets; m++) {
        const TMarketData* pMarket = g_apMarkets[m];
        if (!pMarket)
            continue;
        int nClasses = std::min(int(pMarket->m_sInfo.m_wClassCount), int(MAX_CLASSES));
        for (int c = 0; c < nClasses; c++) {
            BlockRecord* pBlock = NewBlock();
            if (!pBlock)
                break;
            pBlock->m_uGroup = pGroup->m_uIndex;
            pBlock->m_uKind = BLOCK_CLASS;
            pBlock->m_uMarket = uint16_t(m);
            pBlock->m_uSubIndex = uint16_t(nClassBlocks++);
            char szName[16] = {};
            std::memcpy(szName, pMarket->m_sInfo.m_aClasses[c].m_szName, 8);
            CopyName(pBlock->m_szName, sizeof pBlock->m_szName, szName);
            RefillMarketBlock(pBlock, m, c);
            AddToGroup(pGroup, pBlock);
        }
    }
    g_nBlockGroups++;
}

void LoadBlockFile(BlockGroupRecord* pGroup, BYTE uKind)
{
    const size_t nLines = ContentLines(pGroup->m_szFile);
    FILE_READ read;
    if (GetPrivateProfileInt(BLOCK_FILE_INFO, "Version", 0, pGroup->m_szFile) != 0) {
        LoadVersionedFile(pGroup, uKind, &read);
        if (uKind == BLOCK_USER && read.nTaken < nLines)
            KeepReadPart(pGroup);
        return;
    }
    bool bExists = FileExists(pGroup->m_szFile);
    LoadOldFile(pGroup, uKind, &read);
    // Lines of which none could be read: the file is kept as it is.
    if (bExists && read.nItems == 0 && read.nTaken < nLines) {
        s_abKeepFile[pGroup->m_uIndex] = true;
        return;
    }
    if (bExists && uKind == BLOCK_USER && read.nTaken < nLines) {
        KeepReadPart(pGroup);
        return;
    }
    // Unwritten, the file stays in the old form that was just read; the next save tries again.
    (void)SaveBlockFile(pGroup);
}

bool SaveBlockFile(BlockGroupRecord* pGroup)
{
    if (s_abKeepFile[pGroup->m_uIndex] || !pGroup->m_szFile[0])
        return false;
    CProfileBatch batch(pGroup->m_szFile);
    batch.Clear();
    bool bOk = WritePrivateProfileString(BLOCK_FILE_INFO, "Version", "1", pGroup->m_szFile);
    for (int i = 0; i < pGroup->m_uBlockCount; i++) {
        BlockRecord* pBlock = FindBlockById(pGroup->m_auBlockIds[i]);
        if (!pBlock)
            continue;
        // The section's lines as a list: "I1=<market> <code>", ..., ended by an empty one.
        std::string sLines;
        int n = 0;
        auto add = [&](const std::string& sItem) {
            sLines.append("I").append(std::to_string(++n)).append("=").append(sItem);
            sLines += '\0';
        };
        for (int k = 0; k < pBlock->m_uCount; k++) {
            const BlockItem& item = pBlock->m_pItems[k];
            const NameTableRow* pRow = GetNameRow(STKPTR(item.m_uMarket, 0, item.m_uRow));
            if (pRow)
                add(std::string(g_apMarkets[item.m_uMarket]->m_sInfo.m_szCode) + " " + pRow->m_szCode);
        }
        for (const std::string& sKept : s_aKeptItems[pBlock->m_uId])
            add(sKept);
        sLines += '\0';
        bOk = WritePrivateProfileSection(pBlock->m_szName, sLines.c_str(), pGroup->m_szFile) && bOk;
    }
    // The sections that got no slot, as read; one whose name a block has taken since is gone
    // for good: the block replaced it.
    std::vector<KEPTSECTION>& kept = s_aKeptSections[pGroup->m_uIndex];
    std::erase_if(kept, [&](const KEPTSECTION& k) { return BlockNamed(pGroup, k.sName); });
    for (const KEPTSECTION& k : kept) {
        std::string sLines;
        for (const std::string& sLine : k.aLines)
            sLines.append(sLine) += '\0';
        sLines += '\0';
        bOk = WritePrivateProfileSection(k.sName.c_str(), sLines.c_str(), pGroup->m_szFile) && bOk;
    }
    return batch.Commit() && bOk;
}

std::string TakeBlockFileNotice()
{
    std::string s;
    s.swap(s_sNotice);
    return s;
}

bool BlockFileKept(const BlockGroupRecord* pGroup)
{
    return s_abKeepFile[pGroup->m_uIndex];
}

bool SaveUserBlocks()
{
    BlockGroupRecord* pGroup = FindUserBlockGroup();
    return pGroup && SaveBlockFile(pGroup);
}

BlockGroupRecord* FindUserBlockGroup()
{
    for (int i = g_nBlockGroups; i-- > 0;)
        if (g_BlockGroups[i].m_uKind == BLOCK_GROUP_USER)
            return &g_BlockGroups[i];
    return nullptr;
}

BlockRecord* FindBlockById(WORD uId)
{
    if (uId >= g_nBlocks || !g_Blocks[uId].m_bUsed)
        return nullptr;
    return &g_Blocks[uId];
}

BlockRecord* FindMarketBlock(BYTE uKind, WORD uSubIndex)
{
    for (int i = 0; i < g_nBlocks; i++)
        if (g_Blocks[i].m_bUsed && g_Blocks[i].m_uKind == uKind && g_Blocks[i].m_uSubIndex == uSubIndex)
            return &g_Blocks[i];
    return nullptr;
}

BlockRecord* FindBlockByName(const char* szName)
{
    if (!szName || !szName[0])
        return nullptr;
    for (int i = 0; i < g_nBlocks; i++)
        if (g_Blocks[i].m_bUsed && std::strcmp(g_Blocks[i].m_szName, szName) == 0)
            return &g_Blocks[i];
    return nullptr;
}

bool AppendStockToBlock(BlockRecord* pBlock, STKPTR stock)
{
    if (!pBlock || !pBlock->m_bUsed || !pBlock->m_pItems || pBlock->m_uCount >= MAX_BLOCK_ITEMS || HasItem(*pBlock, stock))
        return false;
    BlockItem& it = pBlock->m_pItems[pBlock->m_uCount];
    it = BlockItem {};
    it.m_uMarket = stock.m_byMarket;
    it.m_uClass = stock.m_byClass;
    it.m_uRow = stock.m_wRow;
    it.m_uOrder = pBlock->m_uCount;
    pBlock->m_uCount++;
    // Kept by its codes when it left the table: the file names it once.
    ForgetKept(*pBlock, stock);
    return true;
}

void ForgetKeptItem(const BlockRecord& block, const std::string& sItem)
{
    std::erase_if(s_aKeptItems[block.m_uId % MAX_BLOCKS],
                  [&](const std::string& sKept) { return GbkStrICmp(sKept.c_str(), sItem.c_str()) == 0; });
}

void FollowBlocks(const CNameTableMove& move)
{
    const int iMarket = move.Market();
    if (iMarket < 0 || iMarket >= std::min(g_nMarketCount, int(MAX_MARKETS)) || !g_apMarkets[iMarket])
        return;
    const TMarketData* pMarket = g_apMarkets[iMarket];
    int iClass = 0; // the market's class blocks come in the order of its classes
    for (int b = 0; b < g_nBlocks; b++) {
        BlockRecord& block = g_Blocks[b];
        if (!block.m_bUsed || !block.m_pItems)
            continue;
        if (block.m_uKind == BLOCK_MARKET || block.m_uKind == BLOCK_CLASS) {
            if (block.m_uMarket != iMarket)
                continue;
            if (block.m_uKind == BLOCK_MARKET)
                RefillMarketBlock(&block, iMarket, -1);
            else
                RefillMarketBlock(&block, iMarket, iClass++);
            continue;
        }
        int n = 0;
        for (int k = 0; k < block.m_uCount; k++) {
            BlockItem item = block.m_pItems[k];
            if (item.m_uMarket == iMarket) {
                const int iRow = move.NewRow(item.m_uRow);
                if (iRow < 0 || DWORD(iRow) >= pMarket->m_uStockCount || DWORD(iRow) >= pMarket->m_uCapacity) {
                    // Never written as whatever sits at its old row now.
                    const char* szCode = move.OldCode(item.m_uRow);
                    if (szCode[0])
                        s_aKeptItems[block.m_uId].push_back(
                            std::string(pMarket->m_sInfo.m_szCode, strnlen(pMarket->m_sInfo.m_szCode, sizeof pMarket->m_sInfo.m_szCode))
                            + " " + szCode);
                    continue;
                }
                item.m_uRow = WORD(iRow);
                item.m_uClass = pMarket->m_pNameTable[iRow].m_byClass;
            }
            item.m_uOrder = WORD(n);
            block.m_pItems[n++] = item;
        }
        block.m_uCount = uint16_t(n);
        // Instruments kept by their codes that the table lists again are items again.
        const std::vector<std::string> kept = s_aKeptItems[block.m_uId];
        for (const std::string& sKept : kept) {
            const int iRow = KeptRow(sKept, iMarket);
            if (iRow < 0)
                continue;
            const STKPTR stock(BYTE(iMarket), 0, WORD(iRow));
            if (!AppendStockToBlock(&block, stock) && HasItem(block, stock))
                ForgetKept(block, stock);
        }
    }
}
