// Blocks the user deleted: "删除" in the block dialog, the block it names noted before the press.
// A block file the walk damaged and the program wrote again after such a deletion may lack
// that block's section (its header line, its member lines and the blank lines before it), and
// only that: every other damaged byte still counts as the saves' check counts it.
#include "Walker.h"

#include "client/shell/EdtBlk.h"
#include "dio/BlockGroup.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/StdCtrls.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <strings.h>

namespace fs = std::filesystem;

struct CWalker::BLOCKDEL {
    struct PRESS {
        std::string sName; // GBK, as the dialog listed it
        uint16_t uId = 0;
        int iIndex = 0;       // in the user group, at the press
        size_t nWritten = 0;  // the bytes of its section as the saver writes it
        bool bConfirmed = false;
    };
    std::vector<PRESS> aPressed; // since the block file was last written
};

namespace {

std::string FileBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The group's file as the program's saver writes it, into a folder of the check's own.
std::string SaverBytes(const BlockGroupRecord& group)
{
    std::string sPath = g_szUserPath;
    if (!sPath.empty() && (sPath.back() == '\\' || sPath.back() == '/'))
        sPath.pop_back();
    sPath += "-blockdel\\";
    const std::string sNative = NativePath(sPath.c_str());
    std::error_code ec;
    fs::create_directories(sNative, ec);
    fs::remove(sNative + "/blocks.ini", ec);
    BlockGroupRecord copy = group;
    std::snprintf(copy.m_szFile, sizeof copy.m_szFile, "%sblocks.ini", sPath.c_str());
    return SaveBlockFile(&copy) ? FileBytes(sNative + "/blocks.ini") : std::string();
}

std::string NameOf(const BlockRecord& b)
{
    return std::string(b.m_szName, strnlen(b.m_szName, sizeof b.m_szName));
}

bool InGroup(const BlockGroupRecord& group, uint16_t uId, const std::string& sName)
{
    for (int i = 0; i < group.m_uBlockCount && i < MAX_BLOCKS; i++) {
        const BlockRecord* p = FindBlockById(group.m_auBlockIds[i]);
        if (p && p->m_bUsed && p->m_uId == uId && NameOf(*p) == sName)
            return true;
    }
    return false;
}

// The section of a block in a block file's bytes: [start, end), from the blank lines before
// its header to those before the next header. By its header "[name]", else (the damage struck
// the name) the iIndex-th header after "[FileInfo]" unless that is the header of a block held
// (aHeld). False when there is none.
bool BlockSectionAt(const std::string& s, const std::string& sName, int iIndex, const std::vector<std::string>& aHeld,
                    size_t* pStart, size_t* pEnd)
{
    struct LINE {
        size_t uStart;
        std::string sText; // blanks and the line end trimmed
    };
    std::vector<LINE> a;
    for (size_t i = 0; i < s.size();) {
        const size_t j = std::min(s.find('\n', i), s.size());
        std::string t = s.substr(i, j - i);
        const size_t b = t.find_first_not_of(" \t\r"), e = t.find_last_not_of(" \t\r");
        a.push_back({i, b == std::string::npos ? std::string() : t.substr(b, e - b + 1)});
        i = j + 1;
    }
    std::vector<size_t> aHeaders; // of blocks, by line
    for (size_t k = 0; k < a.size(); k++)
        if (!a[k].sText.empty() && a[k].sText[0] == '[' && strcasecmp(a[k].sText.c_str(), "[FileInfo]") != 0)
            aHeaders.push_back(k);
    size_t h = aHeaders.size();
    for (size_t k = 0; k < aHeaders.size() && h == aHeaders.size(); k++)
        if (strcasecmp(a[aHeaders[k]].sText.c_str(), ("[" + sName + "]").c_str()) == 0)
            h = k;
    if (h == aHeaders.size()) {
        if (iIndex < 0 || size_t(iIndex) >= aHeaders.size())
            return false;
        h = size_t(iIndex);
        for (const std::string& sHeld : aHeld)
            if (strcasecmp(a[aHeaders[h]].sText.c_str(), ("[" + sHeld + "]").c_str()) == 0)
                return false;
    }
    // Blank lines just before a line, the line itself not counted.
    auto blanksBefore = [&](size_t k) {
        while (k > 0 && a[k - 1].sText.empty())
            k--;
        return k;
    };
    *pStart = a[blanksBefore(aHeaders[h])].uStart;
    *pEnd = h + 1 < aHeaders.size() ? a[blanksBefore(aHeaders[h + 1])].uStart : s.size();
    return true;
}

} // namespace

void CWalker::BlockDeletePressed(TForm& form, const std::string& sCaption)
{
    auto* pDialog = dynamic_cast<TEdtBlk*>(&form);
    BlockGroupRecord* pGroup = FindUserBlockGroup();
    if (sCaption != "删除" || !pDialog || !pGroup || BlockFileKept(pGroup))
        return;
    const int iRow = pDialog->ListBox1->ItemIndex();
    if (iRow < 0 || iRow >= pDialog->ListBox1->Count())
        return;
    if (!m_pBlockDel)
        m_pBlockDel = std::unique_ptr<BLOCKDEL, void (*)(BLOCKDEL*)>(new BLOCKDEL, [](BLOCKDEL* p) { delete p; });
    BLOCKDEL::PRESS press;
    press.sName = pDialog->ListBox1->Items()->Get(iRow);
    press.iIndex = -1;
    for (int i = 0; i < pGroup->m_uBlockCount && i < MAX_BLOCKS && press.iIndex < 0; i++) {
        const BlockRecord* p = FindBlockById(pGroup->m_auBlockIds[i]);
        if (p && p->m_bUsed && NameOf(*p) == press.sName) {
            press.iIndex = i;
            press.uId = p->m_uId;
        }
    }
    if (press.iIndex < 0)
        return;
    // Its section as the saver writes it now, the block still held.
    size_t uStart = 0, uEnd = 0;
    if (BlockSectionAt(SaverBytes(*pGroup), press.sName, -1, {}, &uStart, &uEnd))
        press.nWritten = uEnd - uStart;
    Log("  (\"删除\" with user block " + GbkToUtf8(press.sName) + " selected)");
    m_pBlockDel->aPressed.push_back(press);
}

bool CWalker::BlockDeletionKept(const std::string& sDamaged, const std::string& sNow, size_t nBefore)
{
    BlockGroupRecord* pGroup = FindUserBlockGroup();
    if (!m_pBlockDel || !pGroup)
        return false;
    std::vector<std::string> aHeld;
    for (int i = 0; i < pGroup->m_uBlockCount && i < MAX_BLOCKS; i++)
        if (const BlockRecord* p = FindBlockById(pGroup->m_auBlockIds[i]); p && p->m_bUsed)
            aHeld.push_back(NameOf(*p));
    std::string sRest = sDamaged;
    size_t nWritten = 0;
    bool bAny = false;
    for (const BLOCKDEL::PRESS& press : m_pBlockDel->aPressed) {
        size_t uStart = 0, uEnd = 0;
        const bool bGone = press.bConfirmed || !InGroup(*pGroup, press.uId, press.sName);
        if (!bGone || !BlockSectionAt(sRest, press.sName, press.iIndex, aHeld, &uStart, &uEnd))
            continue;
        sRest.erase(uStart, uEnd - uStart);
        nWritten += press.nWritten;
        bAny = true;
    }
    return bAny && sNow.size() >= std::min(sRest.size(), nBefore > nWritten ? nBefore - nWritten : 0);
}

void CWalker::BlockDeletionsChecked(const std::vector<std::string>& aChanged)
{
    BlockGroupRecord* pGroup = FindUserBlockGroup();
    if (!m_pBlockDel)
        return;
    // The block file written: the deletions before are in it.
    const bool bWritten = std::any_of(aChanged.begin(), aChanged.end(), [](const std::string& s) {
        return strcasecmp(fs::path(s).filename().string().c_str(), "blocks.ini") == 0;
    });
    if (bWritten) {
        m_pBlockDel->aPressed.clear();
        return;
    }
    // A press whose block stayed (a "no" to the question, say) deleted nothing.
    std::erase_if(m_pBlockDel->aPressed, [&](const BLOCKDEL::PRESS& p) {
        return !p.bConfirmed && pGroup && InGroup(*pGroup, p.uId, p.sName);
    });
    for (BLOCKDEL::PRESS& p : m_pBlockDel->aPressed)
        p.bConfirmed = true;
}
