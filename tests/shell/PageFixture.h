// Page files of every version, written field by field at the offsets of their layouts (not
// through the page writer), and a tree with a stock market and named blocks to read them in.
#pragma once

#include "client/shell/PageFile.h"

#include "dio/BlockGroup.h"
#include "dio/StoreFixture.h"
#include "platform/core/GbkCodec.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pagefix {

// One pane as an old or new file holds it.
struct Leaf {
    // Values set here are stored as they are and nothing is checked, so counts may contradict the
    // lists. Fields that a version does not have are left out by AttrRecord and DataRecord.
    int16_t nType = VIEW_REPORT;
    BYTE byMarket = 0;
    WORD wRow = 0;
    uint32_t uColumns = 0;
    int32_t nSortColumn = 0;
    uint32_t uSortDir = 0;
    std::vector<BYTE> columns;
    uint32_t uTabs = 0; // as stored; may differ from the lists below
    std::vector<uint32_t> tabIds;
    std::vector<std::string> tabNames; // GBK
    uint32_t uBlockId = 0;
    uint32_t uAreas = 0;
    std::vector<std::string> areaNames;
    BYTE byPeriod = 0;
    uint32_t uFlags = 0;
    int32_t nFontStep = 0;
    int32_t nTopRow = 0;
    std::string stockText; // versions 10 on
    std::vector<BYTE> detailItems; // version 12
    uint32_t uProperty = 0;        // version 12
    uint32_t uListHandle = 0;      // version 12: raw bytes at attribute offset 216
    // View data.
    std::vector<std::string> overlayNames;
    // Market and row of each overlay; the class byte between them is not written.
    std::vector<std::pair<BYTE, WORD>> overlayStocks; // ended by (255, 255, 0xFFFF) when fewer than 8
    std::vector<std::string> overlayTexts;             // versions 10 on
    BYTE byLinked = 0;
    BYTE byInfoWindow = 0;
    float fShare0 = 0.0f; // versions 07 on
    double dRefLine0 = 0.0;
    double dParam0 = 0.0;
};

// A node: a leaf (pane index into the leaves) or an inner node with two children (node
// indexes). Raw values are written as given, so a fixture may be damaged on purpose.
struct Node {
    // An index of 0 or more makes the node a leaf and its children are then ignored; -1 makes it
    // an inner node.
    int iLeaf = -1;
    int iFirst = -1;
    int iSecond = -1;
    int32_t nSide = SIDE_LEFT;
    float fRatio = 1.0f;
    uint32_t uLeafFlag = 0xFFFFFFFF; // 0xFFFFFFFF: 1 for a leaf, 0 otherwise
};

// Writes the low byte first, independent of the machine. The string must already reach beyond at +
// 3, as nothing is extended here; the other helpers have the same precondition.
inline void Put32(std::string* p, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*p)[at + i] = char(v >> (8 * i));
}
inline void Put16(std::string* p, size_t at, uint16_t v)
{
    (*p)[at] = char(v);
    (*p)[at + 1] = char(v >> 8);
}
inline void PutF(std::string* p, size_t at, float f)
{
    std::memcpy(&(*p)[at], &f, 4);
}
inline void PutD(std::string* p, size_t at, double d)
{
    std::memcpy(&(*p)[at], &d, 8);
}
// Copies no terminator. A shorter text ends in the zeros the record was created with, and one as
// long as its slot stays unterminated, which the tests make use of. The caller must keep the text
// within the slot.
inline void PutText(std::string* p, size_t at, const std::string& s)
{
    std::memcpy(&(*p)[at], s.data(), s.size());
}

struct Sizes {
    size_t nAttr, nData, nNamesAt, nSlots, nTextAt;
};
// A zero offset means that the version has no such part. The figures fit together: in version 12
// the names start at 376, 64 slots of 16 bytes lead to the text at 1400, and its 32 bytes end the
// record at 1432. Any number not listed gets the version 12 layout.
inline Sizes SizesOf(int v)
{
    switch (v) {
    case 5: return {268, 3752, 0, 0, 0};
    case 7: return {524, 3776, 268, 16, 0};
    case 8:
    case 9: return {532, 3784, 276, 16, 0};
    case 10: return {564, 4040, 276, 16, 532};
    case 11: return {1396, 4088, 340, 64, 1364};
    default: return {1432, 4128, 376, 64, 1400};
    }
}

inline std::string AttrRecord(int v, const Leaf& l)
{
    const Sizes z = SizesOf(v);
    std::string r(z.nAttr, '\0');
    Put16(&r, 0, uint16_t(l.nType));
    r[2] = char(l.byMarket);
    Put16(&r, 4, l.wRow);
    Put32(&r, 8, l.uColumns);
    Put32(&r, 12, uint32_t(l.nSortColumn));
    Put32(&r, 16, l.uSortDir);
    for (size_t i = 0; i < l.columns.size(); ++i)
        r[20 + i] = char(l.columns[i]);
    Put32(&r, 84, l.uTabs);
    Put32(&r, 88, l.uBlockId);
    // Up to version 10 the tab ids are 16 slots of 4 bytes from offset 92, and from 11 on 64 slots
    // of 2 bytes. That takes 64 bytes more, so the later fields move from 160 to 224 and so on.
    const bool bNew = v >= 11;
    for (size_t i = 0; i < l.tabIds.size(); ++i) {
        if (bNew)
            Put16(&r, 92 + 2 * i, uint16_t(l.tabIds[i]));
        else
            Put32(&r, 92 + 4 * i, l.tabIds[i]);
    }
    const size_t nAreas = bNew ? 224 : 160, nNames = bNew ? 228 : 164, nPeriod = bNew ? 324 : 260,
                 nFlags = bNew ? 328 : 264, nFont = bNew ? 332 : 268, nTop = bNew ? 336 : 272;
    Put32(&r, nAreas, l.uAreas);
    for (size_t i = 0; i < l.areaNames.size(); ++i)
        PutText(&r, nNames + 16 * i, l.areaNames[i]);
    r[nPeriod] = char(l.byPeriod);
    Put32(&r, nFlags, l.uFlags);
    // These offsets are not free in older records: at 268 the tab names of version 07 begin, and
    // the version 05 record ends.
    if (v >= 8) {
        Put32(&r, nFont, uint32_t(l.nFontStep));
        Put32(&r, nTop, uint32_t(l.nTopRow));
    }
    if (v == 12) {
        for (size_t i = 0; i < l.detailItems.size(); ++i)
            r[340 + i] = char(l.detailItems[i]);
        Put32(&r, 372, l.uProperty);
        // Has to come after the tab ids, because offset 216 is also where id 62 would be (92 + 2 *
        // 62).
        Put32(&r, 216, l.uListHandle);
    }
    // The first condition skips the loop for version 05, which has no names.
    for (size_t i = 0; z.nNamesAt && i < l.tabNames.size(); ++i)
        PutText(&r, z.nNamesAt + 16 * i, l.tabNames[i]);
    if (z.nTextAt)
        PutText(&r, z.nTextAt, l.stockText);
    return r;
}

inline std::string DataRecord(int v, const Leaf& l)
{
    const Sizes z = SizesOf(v);
    std::string r(z.nData, '\0');
    const bool bNew = v >= 11;
    // The first six offsets also move by 64 from version 11 on, but the shares move by 60 and the
    // texts by 48, so none of them can be derived from a common shift.
    const size_t nOvNames = bNew ? 316 : 252, nOvStocks = bNew ? 444 : 380, nRef = bNew ? 480 : 416,
                 nParams = bNew ? 2016 : 1952, nFlags = bNew ? 3808 : 3744, nShares = bNew ? 3812 : 3752,
                 nTexts = bNew ? 3832 : 3784;
    for (size_t i = 0; i < l.overlayNames.size(); ++i)
        PutText(&r, nOvNames + 16 * i, l.overlayNames[i]);
    size_t i = 0;
    for (; i < l.overlayStocks.size(); ++i) {
        r[nOvStocks + 4 * i] = char(l.overlayStocks[i].first);
        Put16(&r, nOvStocks + 4 * i + 2, l.overlayStocks[i].second);
    }
    // With eight overlays all slots are taken and no marker fits. With fewer it is needed, since a
    // zeroed slot would read as row 0 of market 0, which is a real instrument.
    if (i < 8) {
        r[nOvStocks + 4 * i] = char(255);
        r[nOvStocks + 4 * i + 1] = char(255);
        Put16(&r, nOvStocks + 4 * i + 2, 0xFFFF);
    }
    PutD(&r, nRef + 8, l.dRefLine0);
    PutD(&r, nParams, l.dParam0);
    r[nFlags + 2] = char(l.byLinked);
    r[nFlags + 3] = char(l.byInfoWindow);
    // The version 05 record is 3752 bytes long, just where the shares would begin, so writing them
    // would run past its end. The texts below have the same limit with versions 08 and 09 at 3784.
    if (v >= 7)
        PutF(&r, nShares, l.fShare0);
    if (v >= 10) {
        for (size_t k = 0; k < l.overlayTexts.size(); ++k)
            PutText(&r, nTexts + 32 * k, l.overlayTexts[k]);
    }
    return r;
}

// PageBytes copies eight bytes from the result, so v has to be a version with a full entry here.
inline const char* Magic(int v)
{
    static const char* const s[] = {"", "", "", "", "", "mqpage05", "", "mqpage07", "mqpage08", "mqpage09",
                                    "mqpage10", "mqpage11", "mqpage12"};
    return s[v];
}

// The whole file: nodes written depth first from node 0; the length field is the body's
// length unless given.
inline std::string PageBytes(int v, const std::string& name, const std::vector<Node>& nodes,
                             const std::vector<Leaf>& leaves)
{
    std::string body;
    std::vector<size_t> at(nodes.size(), 0);
    // Appends a node and everything below it. The place of each node is kept in at, because its
    // child offsets are known only later and the body may move in memory while it grows.
    std::function<void(int)> write = [&](int n) {
        const Node& node = nodes[n];
        at[n] = body.size();
        std::string rec(20, '\0');
        const bool bLeaf = node.iLeaf >= 0;
        Put32(&rec, 8, node.uLeafFlag == 0xFFFFFFFF ? (bLeaf ? 1u : 0u) : node.uLeafFlag);
        Put32(&rec, 12, uint32_t(node.nSide));
        PutF(&rec, 16, node.fRatio);
        body += rec;
        if (bLeaf) {
            body += AttrRecord(v, leaves[node.iLeaf]);
            body += DataRecord(v, leaves[node.iLeaf]);
            return;
        }
        if (node.iFirst >= 0) {
            // The child begins where the body ends now, so the offset is taken before the
            // recursion and filled into the parent afterwards. It counts from the start of the
            // body; a child that is left out keeps offset 0.
            const uint32_t uAt = uint32_t(body.size());
            write(node.iFirst);
            Put32(&body, at[n], uAt);
        }
        if (node.iSecond >= 0) {
            const uint32_t uAt = uint32_t(body.size());
            write(node.iSecond);
            Put32(&body, at[n] + 4, uAt);
        }
    };
    write(0);
    std::string file(76, '\0');
    std::memcpy(&file[0], Magic(v), 8);
    // A name of 64 characters fills the field and leaves no terminator.
    PutText(&file, 8, name.substr(0, 64));
    Put32(&file, 72, uint32_t(body.size()));
    return file + body;
}

} // namespace pagefix

// A tree with a user folder, a stock market "SH" (rows 000001, 600000, 600036, 600519) and
// the blocks "自选股" (rows 1 and 2) and "银行" (empty).
class PageTreeTest : public StoreTree {
protected:
    void SetUp() override
    {
        // The market is added before the blocks, whose items refer to its rows by position. The
        // tests rely on this order: 600000 is row 1, 600036 row 2 and 600519 row 3.
        StoreTree::SetUp();
        ASSERT_TRUE(CreateFolderPath("..\\cfg"));
        AddMarketWithRows(0, StockMarketInfo(),
                          {MakeNameRow(0, 0, "000001", "上证指数", 100, 2), MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2),
                           MakeNameRow(0, 1, "600036", "招远银行", 100, 2), MakeNameRow(0, 1, "600519", "黔岭酒业", 100, 2)});
        m_pMine = AddBlock("自选股", {1, 2});
        m_pBanks = AddBlock("银行", {});
    }
    void TearDown() override
    {
        // The records are given back by hand, unused and without a name, so the blocks of one test
        // are not found by name in the next.
        for (BlockRecord* p : m_blocks) {
            p->m_bUsed = 0;
            p->m_szName[0] = 0;
        }
        StoreTree::TearDown();
    }

    BlockRecord* AddBlock(const char* szUtf8, const std::vector<WORD>& rows)
    {
        BlockRecord* p = NewBlock();
        EXPECT_NE(p, nullptr);
        std::snprintf(p->m_szName, sizeof p->m_szName, "%s", GBK(szUtf8));
        for (WORD r : rows) {
            // The count serves as the index of the new item and as its own fourth field, so it is
            // raised only afterwards. Rows 1 and 2 become items 0 and 1.
            p->m_pItems[p->m_uCount] = BlockItem {0, 1, r, p->m_uCount, 0, 0};
            ++p->m_uCount;
        }
        m_blocks.push_back(p);
        return p;
    }

    // Writes bytes to a program path of the tree.
    static bool Put(const char* szPath, const std::string& bytes)
    {
        return WriteFileReplacing(szPath, bytes.data(), bytes.size());
    }
    static std::string Get(const char* szPath)
    {
        std::string s;
        // The result is dropped, so callers compare the content and do not learn from this call
        // whether the file could be read.
        ReadWholeFile(szPath, &s);
        return s;
    }

    BlockRecord* m_pMine = nullptr;
    BlockRecord* m_pBanks = nullptr;
    std::vector<BlockRecord*> m_blocks;
};
