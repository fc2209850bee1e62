// Page files on arbitrary contents: a file the reader takes must give a well-formed tree with
// clamped counts and terminated texts; written again and read back twice, it must come back
// the same the second time.
#include "fuzz/support/CodedMarket.h"
#include "fuzz/support/Scratch.h"
#include "client/shell/PageFile.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Markets "SH" and "SHFE" and one block named "BK", so that instrument texts and tab names
// resolve; the user folder holds no defui.ini.
void Prepare()
{
    // The static's initializer runs once per process, so the markets, the block and the user
    // folder are shared by all inputs.
    static const bool s_bDone = [] {
        std::string sRoot = fuzz::ScratchFolder("telvaro-page-fuzz");
        if (!CreateFolderPath(ProgramPath(sRoot + "user/").c_str()))
            abort();
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", ProgramPath(sRoot + "user/").c_str());
        const char* const shares[] = {"600000", "600036", "000001"};
        const char* const futures[] = {"cu2409", "al2409"};
        g_apMarkets[0] = fuzz::MakeCodedMarket(0, "SH", shares, 3);
        g_apMarkets[1] = fuzz::MakeCodedMarket(1, "SHFE", futures, 2);
        g_nMarketCount = 2;
        BlockRecord* pBlock = NewBlock();
        if (pBlock == nullptr)
            abort();
        std::snprintf(pBlock->m_szName, sizeof pBlock->m_szName, "BK");
        return true;
    }();
    (void)s_bDone;
}

// The search is bounded by the field's size, since a plain string length would run past a field
// that lacks its terminator.
bool Terminated(const char* p, size_t n)
{
    return std::memchr(p, 0, n) != nullptr;
}

// Aborts unless the tree is sound. Both the tree parsed from the input and those read back in
// Again go through it, so every rule here must also survive a write.
void Check(const PageTree& tree)
{
    const int n = static_cast<int>(tree.m_Nodes.size());
    if (n == 0 || !Terminated(tree.m_szName, sizeof tree.m_szName) || tree.PaneCount() > PAGE_MAX_PANES)
        abort();
    for (int i = 0; i < n; ++i) {
        const PageNode& node = tree.m_Nodes[i];
        // The ratio test is written as a negated range so that a NaN, for which both comparisons
        // are false, aborts too.
        if (node.m_nSide < SIDE_LEFT || node.m_nSide > SIDE_BOTTOM || !(node.m_fRatio > 0.0f && node.m_fRatio <= 1.0f))
            abort();
        if (!node.m_bLeaf) {
            // Children must stand after their parent in the node list. Indices then only grow on
            // the way down, so a walk from any node ends and cannot loop.
            if (node.m_iFirst <= i || node.m_iSecond <= i || node.m_iFirst >= n || node.m_iSecond >= n)
                abort();
            const int a = tree.m_Nodes[node.m_iFirst].m_nSide, b = tree.m_Nodes[node.m_iSecond].m_nSide;
            // The two children must lie on opposite sides of one axis. SIDE_LEFT with SIDE_RIGHT
            // passes; SIDE_LEFT with SIDE_BOTTOM mixes the axes and aborts, as does SIDE_LEFT
            // twice. The test relies on the left and right values coming before the other two.
            if ((a <= SIDE_RIGHT) != (b <= SIDE_RIGHT) || a == b)
                abort();
            // The view attributes and data are checked for leaves only.
            continue;
        }
        const VIEW_ATTR_12& attr = node.m_Attr;
        const MVCDATA_12& data = node.m_Data;
        // The counts are held in both the attributes and the data, and each copy must be within
        // its limit.
        if (attr.m_uColumns > VA_MAX_COLUMNS || attr.m_uTabs > VA_MAX_TABS || attr.m_uAreas > VA_MAX_AREAS
            || data.m_uColumns > VA_MAX_COLUMNS || data.m_uTabs > VA_MAX_TABS || data.m_uTrendAreas > VA_MAX_AREAS
            || data.m_uKAreas > VA_MAX_AREAS)
            abort();
        for (const auto& name : attr.m_aszAreaNames)
            if (!Terminated(name, sizeof name))
                abort();
        for (const auto& name : data.m_aszAreaNames)
            if (!Terminated(name, sizeof name))
                abort();
        for (const auto& name : data.m_aszOverlayNames)
            if (!Terminated(name, sizeof name))
                abort();
        for (const auto& text : data.m_aszOverlayTexts)
            if (!Terminated(text, sizeof text))
                abort();
        // These three pane types must come out with a zero list handle, whatever the file held.
        if ((attr.m_nType == VIEW_REND || attr.m_nType == VIEW_TECH || attr.m_nType == VIEW_TEXT)
            && attr.m_List.m_uListHandle != 0)
            abort();
        // An instrument of the tables, row 0 of market 0, or, in a pane that shows one, none.
        const bool bShowsStock = attr.m_nType == VIEW_REND || attr.m_nType == VIEW_TECH || attr.m_nType == VIEW_TEXT;
        // "None" is the row STK_NO_ROW with class 0; its market is not looked at.
        const bool bNone = bShowsStock && attr.m_Stock.m_wRow == STK_NO_ROW && attr.m_Stock.m_byClass == 0;
        if (GetNameRow(attr.m_Stock.Get()) == nullptr && !bNone
            && (attr.m_Stock.m_byMarket != 0 || attr.m_Stock.m_wRow != 0 || attr.m_Stock.m_byClass != 0))
            abort();
    }
}

// Links and ratios are compared one by one, but the name and the leaf structures byte by byte.
// Bytes after a terminator therefore count as well, and the reader has to fill them the same way
// each time.
bool Same(const PageTree& a, const PageTree& b)
{
    if (a.m_Nodes.size() != b.m_Nodes.size() || std::memcmp(a.m_szName, b.m_szName, sizeof a.m_szName) != 0)
        return false;
    for (size_t i = 0; i < a.m_Nodes.size(); ++i) {
        const PageNode& x = a.m_Nodes[i];
        const PageNode& y = b.m_Nodes[i];
        if (x.m_nSide != y.m_nSide || x.m_fRatio != y.m_fRatio || x.m_bLeaf != y.m_bLeaf || x.m_iFirst != y.m_iFirst
            || x.m_iSecond != y.m_iSecond)
            return false;
        // For a split node the leaf structures are ignored, so differing contents there do not
        // matter.
        if (x.m_bLeaf
            && (std::memcmp(&x.m_Attr, &y.m_Attr, sizeof x.m_Attr) != 0
                || std::memcmp(&x.m_Data, &y.m_Data, sizeof x.m_Data) != 0))
            return false;
    }
    return true;
}

// One round trip through memory: a tree that passed Check must be writable, and the bytes written
// must be accepted by the reader and pass Check again.
PageTree Again(const PageTree& tree)
{
    std::string bytes;
    if (!BuildPageFile(tree, &bytes))
        abort();
    PageTree back;
    if (!ParsePageFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back))
        abort();
    Check(back);
    return back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Prepare();
    PageTree tree;
    // A refused file must leave the tree empty, so that a caller never sees half of a page.
    if (!ParsePageFile(data, size, &tree)) {
        if (!tree.m_Nodes.empty())
            abort();
        return 0;
    }
    Check(tree);
    // The first write settles what the file could only state loosely (texts, tab names).
    const PageTree once = Again(tree);
    // The second trip starts from a tree that has already been written and read once, so nothing
    // may change any more.
    const PageTree twice = Again(once);
    if (!Same(once, twice))
        abort();
    return 0;
}
