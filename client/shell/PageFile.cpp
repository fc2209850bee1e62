/*
 * Converts page files, which hold a tree of panes with their view settings, between bytes on disk
 * and a PageTree in memory, and keeps the record of the last page opened. Reading goes from
 * ReadPageFile through ParsePageFile to PageParser, which walks the node records from the root and
 * brings older leaf records to the current form on the way. Writing goes from WritePageFile
 * through BuildPageFile to AppendSubtree and produces version 12. Rows and block ids can shift
 * between sessions, so instruments and board tabs are also stored as text and looked up again in
 * the loaded markets and blocks. That lookup makes the market and block data a precondition of
 * reading a page.
 */
#include "client/shell/PageFile.h"

#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Parallel to kVersions: the magic at index i belongs to the version at index i, so a new format
// needs an entry at the same place in both. The conversions below compare versions with <= and >=,
// so the version constants must rise with the format.
const char* const kMagics[] = {"mqpage05", "mqpage07", "mqpage08", "mqpage09", "mqpage10", "mqpage11", "mqpage12"};
const int kVersions[] = {PAGE_V05, PAGE_V07, PAGE_V08, PAGE_V09, PAGE_V10, PAGE_V11, PAGE_V12};

// Little-endian fields of a record held in memory.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t I32(const uint8_t* p)
{
    return static_cast<int32_t>(U32(p));
}
// Copying the bytes instead of casting the pointer keeps this valid for a field that is not
// aligned for a float.
float F32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

// A fixed text field copied bounded and terminated.
void CopyText(char* pOut, size_t nOut, const uint8_t* pIn, size_t nIn)
{
    // Stops at the first zero, at the end of the input or one byte short of the output, whichever
    // comes first. A 16-byte input without a zero copied to a 16-byte output keeps 15 bytes. The
    // rest of the output is zeroed, so no stale bytes reach a file record.
    size_t n = 0;
    while (n < nIn && n + 1 < nOut && pIn[n] != 0)
        ++n;
    std::memcpy(pOut, pIn, n);
    std::memset(pOut + n, 0, nOut - n);
}
// For fields copied whole from a file, which may lack a terminator. The scan stops at N - 1, so
// the last byte becomes 0 in every case, and whatever followed the first zero is cleared too.
template <size_t N>
void Terminate(char (&sz)[N])
{
    const size_t n = strnlen(sz, N - 1);
    std::memset(sz + n, 0, N - n);
}

// Sizes and offsets of one version's leaf, which is an attribute record followed directly by a
// data record. The two offsets count from the start of the attribute record, where 0 can mean
// "absent" because the view type sits there.
struct LeafLayout {
    size_t nAttr;
    size_t nData;
    size_t nTabNamesAt; // 0: no names
    size_t nTabNameSlots;
    size_t nStockTextAt; // 0: no text
};

// The numbers follow from the fields. Version 05 ends at 268, after the flags at 264. Version 07
// adds 16 names of 16 bytes: 268 + 256 = 524. Version 08 puts the font step and top row before the
// names, moving them to 276 and the end to 532. Version 10 appends a 32-byte instrument text: 564.
// Version 11 has 64 names from 340, so its text starts at 340 + 1024 = 1364 and the record ends at
// 1396.
LeafLayout LayoutOf(int iVersion)
{
    switch (iVersion) {
    case PAGE_V05:
        return {268, 3752, 0, 0, 0};
    case PAGE_V07:
        return {524, 3776, 268, 16, 0};
    case PAGE_V08:
    case PAGE_V09:
        return {532, 3784, 276, 16, 0};
    case PAGE_V10:
        return {564, 4040, 276, 16, 532};
    case PAGE_V11:
        return {1396, 4088, 340, 64, 1364};
    default:
        return {PAGE_ATTR_FILE_SIZE, sizeof(MVCDATA_12), PAGE_TAB_NAMES_AT, 64, PAGE_STOCK_TEXT_AT};
    }
}

// Board tabs from the stored tab block names: the blocks that still exist, in order; one tab
// of block 0 when none does.
void TabsFromNames(VIEW_ATTR_12* pAttr, const uint8_t* pNames, size_t nSlots)
{
    uint32_t uStored = pAttr->m_uTabs;
    if (uStored > nSlots)
        uStored = static_cast<uint32_t>(nSlots);
    // The ids are compacted in place. uTabs never runs ahead of i, so a write cannot destroy an id
    // still to be read. With ids 5, 7, 9 and the second block gone, the result is 5, 9, then
    // zeros, and a count of 2.
    uint32_t uTabs = 0;
    for (uint32_t i = 0; i < uStored; ++i) {
        char szName[VA_NAME_LEN];
        CopyText(szName, sizeof szName, pNames + i * VA_NAME_LEN, VA_NAME_LEN);
        // Blocks of different markets share names: the id stored at this place decides
        // when its block has the name (user-block ids change between sessions).
        const BlockRecord* pBlock = FindBlockById(pAttr->m_auTabIds[i]);
        if (!pBlock || std::strcmp(pBlock->m_szName, szName) != 0)
            pBlock = FindBlockByName(szName);
        if (pBlock)
            pAttr->m_auTabIds[uTabs++] = pBlock->m_uId;
    }
    if (uTabs == 0)
        pAttr->m_auTabIds[uTabs++] = 0;
    for (uint32_t i = uTabs; i < VA_MAX_TABS; ++i)
        pAttr->m_auTabIds[i] = 0;
    pAttr->m_uTabs = uTabs;
}

// The attribute record of a leaf converted to the current one. *pLostText gets the
// instrument text when the record has one that names no instrument now (else empty).
void ConvertAttr(const uint8_t* p, int iVersion, const LeafLayout& lay, VIEW_ATTR_12* pAttr, std::string* pLostText)
{
    // An empty result covers two cases: the text resolved, or the record holds no text. In the
    // second case the stored market and row stay in place for FinishLeaf to check.
    pLostText->clear();
    *pAttr = VIEW_ATTR_12(ZeroRecord{});
    if (iVersion >= PAGE_V11) {
        std::memcpy(static_cast<void*>(pAttr), p, iVersion == PAGE_V12 ? sizeof(VIEW_ATTR_12) : VIEW_ATTR_11_SIZE);
    } else {
        // The older record (VIEW_ATTR_5, or VIEW_ATTR_10 from version 08 on).
        pAttr->m_nType = static_cast<int16_t>(p[0] | p[1] << 8);
        pAttr->m_Stock.m_byMarket = p[2];
        pAttr->m_Stock.m_wRow = static_cast<WORD>(p[4] | p[5] << 8);
        pAttr->m_uColumns = U32(p + 8);
        pAttr->m_nSortColumn = I32(p + 12);
        pAttr->m_uSortDir = U32(p + 16);
        std::memcpy(pAttr->m_abColumns, p + 20, VA_MAX_COLUMNS);
        pAttr->m_uTabs = U32(p + 84);
        pAttr->m_uBlockId = U32(p + 88);
        for (int i = 0; i < 16; ++i)
            pAttr->m_auTabIds[i] = static_cast<uint16_t>(U32(p + 92 + 4 * i));
        pAttr->m_uAreas = U32(p + 160);
        std::memcpy(pAttr->m_aszAreaNames, p + 164, sizeof pAttr->m_aszAreaNames);
        pAttr->m_byPeriod = p[260];
        pAttr->m_uFlags = U32(p + 264);
        // Versions 05 and 07 have no font step or top row, so both get fixed values. Offset 268 is
        // already the tab names in version 07 and the start of the data record in version 05, and
        // reading the fields there would return unrelated bytes.
        if (iVersion <= PAGE_V07) {
            pAttr->m_nFontStep = 1;
            pAttr->m_nTopRow = pAttr->m_nType == VIEW_REPORT ? -1 : 1;
        } else {
            pAttr->m_nFontStep = I32(p + 268);
            pAttr->m_nTopRow = I32(p + 272);
            if (iVersion == PAGE_V08 && pAttr->m_nType == VIEW_REPORT)
                pAttr->m_nTopRow = -1;
        }
    }
    // The counts come from the file and later serve as loop bounds and array sizes, so they are
    // cut to what the arrays hold. Up to version 10 just 16 tab ids were read above, hence the
    // lower limit there. This must come before TabsFromNames, which trusts the count to index the
    // ids.
    const uint32_t uTabSlots = iVersion >= PAGE_V11 ? VA_MAX_TABS : 16;
    if (pAttr->m_uTabs > uTabSlots)
        pAttr->m_uTabs = uTabSlots;
    if (pAttr->m_uColumns > VA_MAX_COLUMNS)
        pAttr->m_uColumns = VA_MAX_COLUMNS;
    if (pAttr->m_uAreas > VA_MAX_AREAS)
        pAttr->m_uAreas = VA_MAX_AREAS;
    for (auto& name : pAttr->m_aszAreaNames)
        Terminate(name);
    if (lay.nTabNamesAt != 0 && pAttr->m_nType == VIEW_REPORT)
        TabsFromNames(pAttr, p + lay.nTabNamesAt, lay.nTabNameSlots);
    // The text wins over the stored row when it resolves, because the row may belong to another
    // instrument by now. When it does not resolve, the stored row is left alone and the text is
    // handed back, so that FinishLeaf can decide by view type.
    if (lay.nStockTextAt != 0) {
        char szText[VD_OVERLAY_TEXT_LEN];
        CopyText(szText, sizeof szText, p + lay.nStockTextAt, VD_OVERLAY_TEXT_LEN);
        STKPTR stock;
        if (ResolveStockText(szText, &stock))
            pAttr->m_Stock.Set(stock);
        else
            *pLostText = szText;
    }
    if (iVersion != PAGE_V12)
        LoadDefaultDetailItems(pAttr->m_abDetailItems, &pAttr->m_uProperty);
}

// The view data record of a leaf converted to the current one.
void ConvertData(const uint8_t* p, int iVersion, size_t nSize, MVCDATA_12* pData)
{
    *pData = MVCDATA_12(ZeroRecord{});
    if (iVersion >= PAGE_V11) {
        std::memcpy(static_cast<void*>(pData), p, nSize);
        if (iVersion == PAGE_V11)
            LoadDefaultDetailItems(pData->m_abDetailItems, &pData->m_uProperty);
    } else {
        // MVCDATA_10 offsets; the shorter versions end earlier and the rest stays zero.
        uint8_t old[4040] = {};
        // The zeroed buffer lets one set of offsets serve versions 05 to 10. Version 05 ends at
        // 3752, just before the height shares, so they all read as 0. Version 07 ends at 3776 and
        // supplies the first six floats. The overlay texts from 3784 on exist from version 10.
        std::memcpy(old, p, nSize);
        pData->m_uTabs = U32(old + 0);
        pData->m_uBlockId = U32(old + 4);
        for (int i = 0; i < 16; ++i)
            pData->m_auTabIds[i] = static_cast<uint16_t>(U32(old + 8 + 4 * i));
        pData->m_uColumns = U32(old + 72);
        pData->m_uSortColumn = U32(old + 76);
        pData->m_uSortDir = U32(old + 80);
        std::memcpy(pData->m_abColumns, old + 84, VA_MAX_COLUMNS);
        pData->m_uTrendAreas = U32(old + 148);
        pData->m_uKAreas = U32(old + 152);
        std::memcpy(pData->m_aszAreaNames, old + 156, sizeof pData->m_aszAreaNames);
        std::memcpy(pData->m_aszOverlayNames, old + 252, sizeof pData->m_aszOverlayNames);
        std::memcpy(pData->m_aOverlayStocks, old + 380, sizeof pData->m_aOverlayStocks);
        pData->m_nOverlaySetting = I32(old + 412);
        std::memcpy(pData->m_aRefLines, old + 416, sizeof pData->m_aRefLines);
        std::memcpy(pData->m_adAreaParams, old + 1952, sizeof pData->m_adAreaParams);
        std::memcpy(pData->m_adOverlayParams, old + 2720, sizeof pData->m_adOverlayParams);
        pData->m_byOverlayFlag = old[3744];
        pData->m_byOverlayFlag2 = old[3745];
        pData->m_byLinked = old[3746];
        pData->m_byInfoWindow = old[3747];
        std::memcpy(pData->m_afHeightShares, old + 3752, sizeof pData->m_afHeightShares);
        std::memcpy(pData->m_aszOverlayTexts, old + 3784, sizeof pData->m_aszOverlayTexts);
        LoadDefaultDetailItems(pData->m_abDetailItems, &pData->m_uProperty);
    }
    const uint32_t uTabSlots = iVersion >= PAGE_V11 ? VA_MAX_TABS : 16;
    if (pData->m_uTabs > uTabSlots)
        pData->m_uTabs = uTabSlots;
    if (pData->m_uColumns > VA_MAX_COLUMNS)
        pData->m_uColumns = VA_MAX_COLUMNS;
    if (pData->m_uTrendAreas > VA_MAX_AREAS)
        pData->m_uTrendAreas = VA_MAX_AREAS;
    if (pData->m_uKAreas > VA_MAX_AREAS)
        pData->m_uKAreas = VA_MAX_AREAS;
    for (auto& name : pData->m_aszAreaNames)
        Terminate(name);
    for (auto& name : pData->m_aszOverlayNames)
        Terminate(name);
    for (auto& text : pData->m_aszOverlayTexts)
        Terminate(text);
    for (float& f : pData->m_afHeightShares) {
        // Written as a negated range so that a NaN, which fails both comparisons, also becomes 0.
        // A share of exactly 1 is reset as well.
        if (!(f >= 0.0f && f < 1.0f))
            f = 0.0f; // the chart's default
    }
    // Versions 08 and 09 kept no texts: they are made from the instruments; from version 10
    // on the texts name the instruments.
    // Up to version 09 the files kept the instruments only: the texts are made from them.
    // From version 10 on the texts name the instruments.
    if (iVersion <= PAGE_V09) {
        for (STKREC& entry : pData->m_aOverlayStocks) {
            if (entry.IsEnd())
                break;
            entry.Set(entry.Get()); // the class byte recomputed
        }
        SyncOverlayTexts(pData, 1);
    } else {
        SyncOverlayTexts(pData, 0);
    }
}

// Reads one body into one tree. The pane count runs on across the whole recursion, so an instance
// serves for a single walk from the root. It keeps the pointers it is given, and both the body and
// the tree must outlive it.
class PageParser {
public:
    PageParser(const uint8_t* pBody, size_t nBody, int iVersion, PageTree* pTree)
        : m_pBody(pBody), m_nBody(nBody), m_iVersion(iVersion), m_lay(LayoutOf(iVersion)), m_pTree(pTree)
    {
    }

    // The node at a body offset and its subtree; -1 when anything in it is out of order.
    int ReadNode(size_t nOffset, int iDepth, bool bTop)
    {
        // The offset is checked against the body size before the subtraction, which would
        // otherwise wrap around for an offset past the end and let the size test pass.
        if (iDepth >= PAGE_MAX_DEPTH || nOffset > m_nBody || m_nBody - nOffset < PAGE_NODE_SIZE)
            return -1;
        const uint8_t* p = m_pBody + nOffset;
        const uint32_t uFirst = U32(p);
        const uint32_t uSecond = U32(p + 4);
        const bool bLeaf = U32(p + 8) != 0;
        const int32_t nSide = I32(p + 12);
        const float fRatio = F32(p + 16);
        if (nSide < SIDE_LEFT || nSide > SIDE_BOTTOM)
            return -1;
        // Only the root may fill its whole area with a ratio of 1; a child must leave room for its
        // sibling. The negated form also rejects a NaN.
        if (!(fRatio > 0.0f && (fRatio < 1.0f || (bTop && fRatio == 1.0f))))
            return -1;

        // The node takes its place before its children, so the root gets index 0 and parents
        // precede their subtrees. The index is kept instead of a reference because adding the
        // children can reallocate the vector.
        const int iNode = static_cast<int>(m_pTree->m_Nodes.size());
        m_pTree->m_Nodes.emplace_back();
        {
            PageNode& node = m_pTree->m_Nodes.back();
            node.m_nSide = nSide;
            node.m_fRatio = fRatio;
            node.m_bLeaf = bLeaf;
        }
        if (bLeaf) {
            if (++m_nPanes > PAGE_MAX_PANES)
                return -1;
            const size_t nAt = nOffset + PAGE_NODE_SIZE;
            // The subtraction cannot wrap, since the check at the top of the method has shown that
            // a full node record fits before nAt. Both leaf records must fit completely before
            // either is converted.
            if (m_nBody - nAt < m_lay.nAttr + m_lay.nData)
                return -1;
            PageNode& node = m_pTree->m_Nodes[iNode];
            std::string sLost;
            ConvertAttr(m_pBody + nAt, m_iVersion, m_lay, &node.m_Attr, &sLost);
            ConvertData(m_pBody + nAt + m_lay.nAttr, m_iVersion, m_lay.nData, &node.m_Data);
            if (FinishLeaf(&node, !sLost.empty()))
                m_pTree->m_aLostStocks.push_back(sLost);
            return iNode;
        }
        // An inner node: two children further on in the body, one on each side of one
        // direction.
        if (uFirst <= nOffset || uSecond <= nOffset || uFirst == uSecond)
            return -1;
        const int iFirst = ReadNode(uFirst, iDepth + 1, false);
        if (iFirst < 0)
            return -1;
        const int iSecond = ReadNode(uSecond, iDepth + 1, false);
        if (iSecond < 0)
            return -1;
        // These references are taken after both subtrees are read, because reading the second can
        // still move the nodes of the first.
        const PageNode& a = m_pTree->m_Nodes[iFirst];
        const PageNode& b = m_pTree->m_Nodes[iSecond];
        const bool bAcross = (a.m_nSide == SIDE_LEFT && b.m_nSide == SIDE_RIGHT)
            || (a.m_nSide == SIDE_RIGHT && b.m_nSide == SIDE_LEFT);
        const bool bDown = (a.m_nSide == SIDE_TOP && b.m_nSide == SIDE_BOTTOM)
            || (a.m_nSide == SIDE_BOTTOM && b.m_nSide == SIDE_TOP);
        if (!bAcross && !bDown)
            return -1;
        // The two shares must fill the parent within 0.01, which allows for rounding: 0.333 and
        // 0.667 pass, 0.50 and 0.48 do not.
        if (std::fabs(a.m_fRatio + b.m_fRatio - 1.0f) > 0.01f)
            return -1;
        m_pTree->m_Nodes[iNode].m_iFirst = iFirst;
        m_pTree->m_Nodes[iNode].m_iSecond = iSecond;
        return iNode;
    }

private:
    // True when the leaf shows an instrument whose text named none: it shows no instrument
    // rather than what sits at the stored row now.
    static bool FinishLeaf(PageNode* pNode, bool bTextLost)
    {
        VIEW_ATTR_12& attr = pNode->m_Attr;
        const bool bShowsStock =
            attr.m_nType == VIEW_REND || attr.m_nType == VIEW_TECH || attr.m_nType == VIEW_TEXT;
        // A pane saved showing no instrument opens on none, not on row 0.
        const bool bNone = bShowsStock && (bTextLost || attr.m_Stock.m_wRow == STK_NO_ROW);
        // The order of the cases matters. "No instrument" is decided first and keeps the market,
        // while a row that is missing from the name table falls back to market 0, row 0. What
        // remains is a known row.
        if (bNone)
            attr.m_Stock = STKREC{attr.m_Stock.m_byMarket, 0, STK_NO_ROW};
        else if (GetNameRow(attr.m_Stock.Get()) == nullptr)
            attr.m_Stock = STKREC{0, 0, 0};
        else
            attr.m_Stock.Set(attr.m_Stock.Get()); // the class byte recomputed
        switch (attr.m_nType) {
        case VIEW_REND:
        case VIEW_TECH:
        case VIEW_TEXT:
            // No stale instrument list: the list position and handle (212..219) mean
            // something only in the process that wrote them.
            std::memset(reinterpret_cast<BYTE*>(&attr) + 92, 0, 220 - 92);
            break;
        case VIEW_REPORT:
            // The tabs in the attribute record have been checked against the present blocks where
            // names were stored, so they replace the data record's copy and the two agree.
            pNode->m_Data.m_uTabs = attr.m_uTabs;
            std::memcpy(pNode->m_Data.m_auTabIds, attr.m_auTabIds, sizeof attr.m_auTabIds);
            break;
        default:
            break;
        }
        return bShowsStock && bTextLost;
    }

    const uint8_t* m_pBody;
    size_t m_nBody;
    int m_iVersion;
    LeafLayout m_lay;
    PageTree* m_pTree;
    int m_nPanes = 0;
};

void AppendNode(std::string* pOut, uint32_t uFirst, uint32_t uSecond, const PageNode& node)
{
    uint8_t rec[PAGE_NODE_SIZE];
    PutU32(rec, uFirst);
    PutU32(rec + 4, uSecond);
    PutU32(rec + 8, node.m_bLeaf ? 1 : 0);
    PutU32(rec + 12, static_cast<uint32_t>(node.m_nSide));
    std::memcpy(rec + 16, &node.m_fRatio, 4);
    pOut->append(reinterpret_cast<const char*>(rec), sizeof rec);
}

// The tree is const, so the overlay texts are rebuilt in a copy of the data record. They are made
// from the instruments just before writing, since a later load goes by the texts.
void AppendLeaf(std::string* pOut, const PageNode& node)
{
    BYTE attr[PAGE_ATTR_FILE_SIZE];
    BuildAttrFileRecord(attr, &node.m_Attr);
    pOut->append(reinterpret_cast<const char*>(attr), sizeof attr);
    MVCDATA_12 data = node.m_Data;
    SyncOverlayTexts(&data, 1);
    pOut->append(reinterpret_cast<const char*>(&data), sizeof data);
}

// Writes a node's record and its subtree; the record's child offsets are patched once the
// children are placed. False for a tree that is not well formed.
bool AppendSubtree(std::string* pOut, const PageTree& tree, int iNode, int iDepth)
{
    // Besides a missing child, the depth limit also stops a tree whose links lead back to an
    // ancestor, and keeps the writer to what ReadNode accepts.
    if (iNode < 0 || iNode >= static_cast<int>(tree.m_Nodes.size()) || iDepth >= PAGE_MAX_DEPTH)
        return false;
    const PageNode& node = tree.m_Nodes[iNode];
    const size_t nAt = pOut->size();
    AppendNode(pOut, 0, 0, node);
    if (node.m_bLeaf) {
        AppendLeaf(pOut, node);
        return true;
    }
    // Stored offsets count from the start of the body, not of the file, hence the header size
    // taken off. The first child starts right behind the node record, and the second wherever the
    // first one's subtree ends.
    const uint32_t uFirst = static_cast<uint32_t>(pOut->size() - PAGE_HEADER_SIZE);
    if (!AppendSubtree(pOut, tree, node.m_iFirst, iDepth + 1))
        return false;
    const uint32_t uSecond = static_cast<uint32_t>(pOut->size() - PAGE_HEADER_SIZE);
    if (!AppendSubtree(pOut, tree, node.m_iSecond, iDepth + 1))
        return false;
    // The buffer address is fetched again here because appending the children may have moved the
    // string. nAt, an offset from the start of the whole string, stays valid.
    PutU32(reinterpret_cast<uint8_t*>(pOut->data()) + nAt, uFirst);
    PutU32(reinterpret_cast<uint8_t*>(pOut->data()) + nAt + 4, uSecond);
    return true;
}

} // namespace

int PageTree::PaneCount() const
{
    int n = 0;
    for (const PageNode& node : m_Nodes)
        n += node.m_bLeaf ? 1 : 0;
    return n;
}

// Needs eight readable bytes and compares exactly those, without expecting a terminator. Returns 0
// for an unknown magic.
int PageVersionOfMagic(const void* pMagic)
{
    for (size_t i = 0; i < sizeof kMagics / sizeof kMagics[0]; ++i) {
        if (std::memcmp(pMagic, kMagics[i], 8) == 0)
            return kVersions[i];
    }
    return 0;
}

bool ParsePageFile(const uint8_t* pData, size_t nSize, PageTree* pTree)
{
    pTree->m_Nodes.clear();
    pTree->m_aLostStocks.clear();
    std::memset(pTree->m_szName, 0, sizeof pTree->m_szName);
    if (nSize < PAGE_HEADER_SIZE + 1)
        return false;
    const int iVersion = PageVersionOfMagic(pData);
    if (iVersion == 0)
        return false;
    const uint32_t uLength = U32(pData + 72);
    // The stored length must match the bytes after the header exactly, so a truncated file and one
    // with extra bytes at the end are both refused.
    if (nSize - PAGE_HEADER_SIZE != uLength)
        return false;
    PageParser parser(pData + PAGE_HEADER_SIZE, uLength, iVersion, pTree);
    // The node list was cleared above, so a good root has index 0 and any other result is a
    // failure. A failed walk can leave a partial tree behind, which is cleared before returning.
    if (parser.ReadNode(0, 0, true) != 0) {
        pTree->m_Nodes.clear();
        pTree->m_aLostStocks.clear();
        return false;
    }
    CopyText(pTree->m_szName, sizeof pTree->m_szName, pData + 8, PAGE_NAME_SIZE);
    return true;
}

PageReadResult ReadPageFile(const char* szPath, PageTree* pTree)
{
    pTree->m_Nodes.clear();
    pTree->m_aLostStocks.clear();
    std::memset(pTree->m_szName, 0, sizeof pTree->m_szName);
    const int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return PAGE_READ_MISSING;
    const int64_t nSize = PlatLength(fd);
    // A page file is small; anything beyond this is not one.
    constexpr int64_t kMaxSize = int64_t(PAGE_MAX_PANES) * 8192 + (1 << 20);
    std::string bytes;
    bool bRead = false;
    // The length is checked before it sizes the buffer, so an empty or oversized file is reported
    // as invalid without being read. A short read counts as invalid too.
    if (nSize > 0 && nSize <= kMaxSize) {
        bytes.resize(static_cast<size_t>(nSize));
        bRead = PlatRead(fd, bytes.data(), bytes.size()) == nSize;
    }
    PlatClose(fd);
    if (!bRead)
        return PAGE_READ_INVALID;
    return ParsePageFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pTree) ? PAGE_READ_OK
                                                                                            : PAGE_READ_INVALID;
}

bool BuildPageFile(const PageTree& tree, std::string* pBytes)
{
    pBytes->clear();
    if (tree.m_Nodes.empty())
        return false;
    uint8_t header[PAGE_HEADER_SIZE] = {};
    std::memcpy(header, "mqpage12", 8);
    CopyText(reinterpret_cast<char*>(header + 8), PAGE_NAME_SIZE, reinterpret_cast<const uint8_t*>(tree.m_szName),
             PAGE_NAME_SIZE);
    pBytes->append(reinterpret_cast<const char*>(header), sizeof header);
    if (!AppendSubtree(pBytes, tree, 0, 0)) {
        pBytes->clear();
        return false;
    }
    // The body length is known only once the tree is written, so the header goes out with zeros at
    // offset 72 and is patched here.
    PutU32(reinterpret_cast<uint8_t*>(pBytes->data()) + 72, static_cast<uint32_t>(pBytes->size() - PAGE_HEADER_SIZE));
    return true;
}

bool WritePageFile(const char* szPath, const PageTree& tree)
{
    std::string bytes;
    // The file is built completely in memory first, so a malformed tree returns false before the
    // existing file is touched.
    if (!BuildPageFile(tree, &bytes))
        return false;
    return WriteFileReplacing(szPath, bytes.data(), bytes.size());
}

std::string StockText(STKPTR stock)
{
    const NameTableRow* pRow = GetNameRow(stock);
    if (pRow == nullptr || stock.m_byMarket >= MAX_MARKETS || g_apMarkets[stock.m_byMarket] == nullptr)
        return {};
    // One byte longer than the table's field, so the copy is terminated even when the code fills
    // the field. The finished text, with its terminator, fits VD_OVERLAY_TEXT_LEN, and callers
    // rely on that when they copy size() + 1 bytes into a fixed slot.
    char szCode[sizeof pRow->m_szCode + 1] = {};
    std::memcpy(szCode, pRow->m_szCode, sizeof pRow->m_szCode);
    const MarketInfo& info = g_apMarkets[stock.m_byMarket]->m_sInfo;
    char szMarket[sizeof info.m_szCode + 1] = {};
    std::memcpy(szMarket, info.m_szCode, sizeof info.m_szCode);
    char szText[VD_OVERLAY_TEXT_LEN];
    std::snprintf(szText, sizeof szText, "%s %s", szMarket, szCode);
    return szText;
}

// The reverse of StockText: "AB 123" is split at the first space into market "AB" and code "123".
// An empty text has no space and fails. *pStock is written only on success.
bool ResolveStockText(const char* szText, STKPTR* pStock)
{
    const char* pSpace = std::strchr(szText, ' ');
    if (pSpace == nullptr)
        return false;
    std::string market(szText, pSpace);
    const TMarketData* pMarket = FindMarket(market.c_str());
    if (pMarket == nullptr)
        return false;
    const NameTableRow* pRow = FindRowByCode(pSpace + 1, pMarket);
    if (pRow == nullptr)
        return false;
    *pStock = STKPTR(pRow->m_byMarket, pRow->m_byClass, pRow->m_wRow);
    return true;
}

void BuildAttrFileRecord(BYTE* pRecord, const VIEW_ATTR_12* pAttr)
{
    std::memset(pRecord, 0, PAGE_ATTR_FILE_SIZE);
    std::memcpy(pRecord, pAttr, sizeof *pAttr);
    if (pAttr->m_nType == VIEW_REND || pAttr->m_nType == VIEW_TECH || pAttr->m_nType == VIEW_TEXT)
        std::memset(pRecord + 212, 0, 8); // list position and handle mean nothing in a file
    if (pAttr->m_nType == VIEW_REPORT) {
        // A tab whose block no longer exists keeps its id and leaves its name slot zeroed; slot i
        // must stay in step with id i, because TabsFromNames reads them as pairs.
        const uint32_t uTabs = pAttr->m_uTabs < VA_MAX_TABS ? pAttr->m_uTabs : VA_MAX_TABS;
        for (uint32_t i = 0; i < uTabs; ++i) {
            if (const BlockRecord* pBlock = FindBlockById(pAttr->m_auTabIds[i]))
                CopyText(reinterpret_cast<char*>(pRecord + PAGE_TAB_NAMES_AT + i * VA_NAME_LEN), VA_NAME_LEN,
                         reinterpret_cast<const uint8_t*>(pBlock->m_szName), sizeof pBlock->m_szName);
        }
    }
    const std::string text = StockText(pAttr->m_Stock.Get());
    std::memcpy(pRecord + PAGE_STOCK_TEXT_AT, text.c_str(), text.size() + 1);
}

// Direction 1 makes the texts from the instruments, any other value the instruments from the
// texts. The second way ends the list at the first text that does not resolve: with slots 0 and 1
// resolved and slot 2 empty, entry 2 becomes the end mark.
void SyncOverlayTexts(MVCDATA_12* pData, int iDirection)
{
    if (iDirection == 1) {
        std::memset(pData->m_aszOverlayTexts, 0, sizeof pData->m_aszOverlayTexts);
        for (int i = 0; i < VD_MAX_OVERLAYS; ++i) {
            const STKREC& entry = pData->m_aOverlayStocks[i];
            if (entry.IsEnd())
                break;
            const std::string text = StockText(entry.Get());
            std::memcpy(pData->m_aszOverlayTexts[i], text.c_str(), text.size() + 1);
        }
        return;
    }
    for (int i = 0; i < VD_MAX_OVERLAYS; ++i) {
        STKPTR stock;
        if (!ResolveStockText(pData->m_aszOverlayTexts[i], &stock)) {
            pData->m_aOverlayStocks[i].SetEnd();
            // The texts past the end name nothing; the next save drops them anyway.
            std::memset(pData->m_aszOverlayTexts[i], 0, sizeof pData->m_aszOverlayTexts[0] * (VD_MAX_OVERLAYS - i));
            break;
        }
        pData->m_aOverlayStocks[i].Set(stock);
    }
}

std::string LastPagePath()
{
    return std::string(g_szUserPath) + "LASTPAGE.DAT";
}

std::string ReadLastPage()
{
    std::string bytes;
    // WriteLastPage writes a full field of PAGE_PATH_SIZE bytes, so a shorter file is not a valid
    // record and gives an empty path, the same as an unreadable one.
    if (!ReadWholeFile(LastPagePath().c_str(), &bytes) || bytes.size() < PAGE_PATH_SIZE)
        return {};
    return std::string(bytes.data(), strnlen(bytes.data(), PAGE_PATH_SIZE - 1));
}

bool WriteLastPage(const char* szPagePath)
{
    char szField[PAGE_PATH_SIZE] = {};
    std::strncpy(szField, szPagePath, PAGE_PATH_SIZE - 1);
    return WriteFileReplacing(LastPagePath().c_str(), szField, sizeof szField);
}

bool IsDefaultPagePath(const char* szPath)
{
    if (strcasecmp(szPath, "Default") == 0)
        return true;
    // Slashes are folded to backslashes in a copy, so a path matches DEFAULT_PAGE_PATH with either
    // separator and in any letter case.
    std::string a = szPath;
    for (char& c : a) {
        if (c == '/')
            c = '\\';
    }
    return strcasecmp(a.c_str(), DEFAULT_PAGE_PATH) == 0;
}
