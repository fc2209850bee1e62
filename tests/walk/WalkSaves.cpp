// The user files the program saves (and two of the program folder's: the news types shown,
// the quote cycling period), against what it holds: after a file changed, it reads
// back (with the program's own loader, into a copy, or as the program's saver writes the same
// state) as what the program holds; while the user folder is read-only or full, a change the
// program holds and the file did not take is told to the user; a file the walk damaged is
// never written back shorter than it was before the damage and after it, unless the damaged
// bytes are kept beside it (or, for a profile file written key by key, it keeps every damaged
// line but for values the program wrote again).
#include "Walker.h"

#include "client/boards/NewsTypes.h"
#include "client/boards/NewsView.h"
#include "client/boards/Report.h"
#include "client/charts/LineRecord.h"
#include "client/charts/LineRecordFile.h"
#include "client/charts/RefLineFile.h"
#include "client/charts/TechForm.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/PageFile.h"
#include "client/shell/PageList.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/Terminal.h"
#include "client/shell/testing/MFrameAccess.h"
#include "controls/MQPageTab.h"
#include "dio/BlockGroup.h"
#include "dio/HotKey.h"
#include "dio/MarketData.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Menus.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <strings.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using VALUES = std::map<std::string, std::string>; // what a file or the program holds, by key

std::string Bytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Field(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

std::string Hex(const std::string& s, size_t nMax = 48)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string r;
    for (size_t i = 0; i < s.size() && i < nMax; i++) {
        r += kDigits[(unsigned char)s[i] >> 4];
        r += kDigits[(unsigned char)s[i] & 15];
    }
    return s.size() > nMax ? r + "..." : r;
}

// A file's identity as the checks compare it between steps.
struct STAMP {
    bool bExists = false;
    off_t nSize = 0;
    ino_t uInode = 0;
    int64_t iMtime = 0;
    bool operator==(const STAMP&) const = default;
};

// The lines of a profile file, each with the section it stands in and its key ("" for a
// line without '='), the line ending and the blanks around them removed.
struct INILINE {
    std::string sSection, sKey, sText;
};

std::vector<INILINE> IniLines(const std::string& s)
{
    std::vector<INILINE> a;
    std::string sSection;
    for (size_t i = 0; i < s.size();) {
        const size_t j = std::min(s.find('\n', i), s.size());
        std::string sLine = s.substr(i, j - i);
        i = j + 1;
        const size_t b = sLine.find_first_not_of(" \t\r"), e = sLine.find_last_not_of(" \t\r");
        if (b == std::string::npos)
            continue;
        sLine = sLine.substr(b, e - b + 1);
        if (sLine[0] == '[' && sLine.rfind(']') != std::string::npos && sLine.rfind(']') > 0)
            sSection = sLine;
        const size_t uEq = sLine.find('=');
        a.push_back({sSection, uEq == std::string::npos ? "" : sLine.substr(0, uEq), sLine});
    }
    return a;
}

// A figure file saved by one chart replaces that chart's records only: every record of the
// damaged file is in the file now, but for records of one instrument and period (the figures
// the user changed or deleted there, held by the chart as it read them).
bool LineRecordsKept(const std::string& sDamaged, const std::string& sNow)
{
    std::vector<LKEEPER> aDamaged, aNow;
    if (!ParseLineRecords(reinterpret_cast<const uint8_t*>(sDamaged.data()), sDamaged.size(), &aDamaged) ||
        !ParseLineRecords(reinterpret_cast<const uint8_t*>(sNow.data()), sNow.size(), &aNow))
        return false;
    std::string sOwner;
    for (const LKEEPER& rec : aDamaged) {
        if (std::any_of(aNow.begin(), aNow.end(), [&](const LKEEPER& r) { return std::memcmp(&r, &rec, sizeof rec) == 0; }))
            continue;
        std::string sThis = Field(rec.m_szMarket, sizeof rec.m_szMarket) + " " + Field(rec.m_szCode, sizeof rec.m_szCode) +
                            " " + std::to_string(rec.m_nPeriod);
        std::transform(sThis.begin(), sThis.end(), sThis.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (!sOwner.empty() && sOwner != sThis)
            return false;
        sOwner = sThis;
    }
    return true;
}

// A profile file written key by key keeps the damaged lines: every line of the damaged file is
// in the file now, but for a key line whose key the program wrote again in its section.
bool IniLinesKept(const std::string& sDamaged, const std::string& sNow)
{
    const std::vector<INILINE> now = IniLines(sNow);
    for (const INILINE& d : IniLines(sDamaged)) {
        const bool bKept = std::any_of(now.begin(), now.end(), [&](const INILINE& n) {
            return n.sText == d.sText || (!d.sKey.empty() && n.sSection == d.sSection && n.sKey == d.sKey);
        });
        if (!bKept)
            return false;
    }
    return true;
}

STAMP StampOf(const std::string& sPath)
{
    STAMP s;
    struct stat st {};
    if (stat(sPath.c_str(), &st) != 0)
        return s;
    s.bExists = true;
    s.nSize = st.st_size;
    s.uInode = st.st_ino;
    s.iMtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

} // namespace

// The user files the checks follow, by what they hold.
enum SAVEDKIND {
    SK_BLOCKS, SK_HOTKEYS, SK_SETTINGS, SK_FIGURES, SK_REFLINES, SK_PAGELIST,
    SK_LASTPAGE, SK_HIDDEN, SK_NEWSSEARCH, SK_NEWSTYPES, SK_PAGETIME, SK_DEFUI, SK_COUNT
};

struct CWalker::SAVES {
    std::string sUser;      // the user folder, native, ending in '/'
    std::string sCopy;      // a folder of the checks' own, native, ending in '/'
    std::string sCopyPath;  // the same as the program names paths
    std::map<std::string, STAMP> aStamps;   // files as last checked
    // Files the walk damaged: the damaged bytes, and the length before.
    std::map<std::string, std::pair<std::string, size_t>> aDamaged;
    VALUES aHeldBefore[SK_COUNT], aReadBefore[SK_COUNT]; // at the start of a step of a faulty folder
    VALUES aLastHeld[SK_COUNT], aLastRead[SK_COUNT];     // as last checked
    bool bBefore = false;
    // At the start of a step: the codes each board of a system block showed, and the codes its
    // block hid then (GBK block name).
    std::map<const void*, std::vector<std::string>> aBoardShown;
    std::map<std::string, std::vector<std::string>> aHiddenBefore;
};

namespace {

const char* const kKindNames[SK_COUNT] = {"user blocks", "hot keys", "settings", "drawn figures", "reference lines",
                                          "page list", "last page", "hidden codes", "news search history",
                                          "news types shown", "quote cycling period", "default view options"};
// In the user folder, or "..\\CFG\\" for the program's own.
const char* const kKindFiles[SK_COUNT] = {"blocks.ini", "HotKey.ini", "SETTING.INI", "linerec.dat", "RefLine.dat",
                                          "mqpage.idx", "LASTPAGE.DAT", "HideCode.ini", "SETTING.INI",
                                          "..\\CFG\\NewsType.INI", "..\\CFG\\SETTING.INI", "defui.ini"};

std::string KindPath(const std::string& sUser, int k)
{
    return std::strncmp(kKindFiles[k], "..", 2) == 0 ? NativePath(kKindFiles[k]) : sUser + kKindFiles[k];
}

TMultiViewMain* Page(TMFrame& frame)
{
    return TMFrameAccess::m_pPage(frame);
}

std::vector<TTechForm*> Charts(TMFrame& frame)
{
    std::vector<TTechForm*> a;
    if (TMultiViewMain* p = Page(frame))
        for (TMultiViewChild* pane : p->m_Panes)
            if (auto* pTech = dynamic_cast<TTechForm*>(pane))
                a.push_back(pTech);
    return a;
}

// As the chart saves its figures: its instrument, period and named panes.
bool OwnerOf(const TTechForm& view, LINE_OWNER* pOwner)
{
    if (!view.FigureKey(&pOwner->sMarket, &pOwner->sCode))
        return false;
    pOwner->nPeriod = view.Cycle();
    for (int i = 0; i < view.PaneCount() && i < kMaxPanes; i++)
        if (IsNamed(view.m_apPanes[i]))
            pOwner->asIndexNames.push_back(Field(view.m_apPanes[i]->m_szName, sizeof view.m_apPanes[i]->m_szName));
    return true;
}

std::string OwnerKey(const LINE_OWNER& owner)
{
    std::string s = owner.sMarket + " " + owner.sCode + " period " + std::to_string(owner.nPeriod) + " on";
    for (const std::string& x : owner.asIndexNames)
        s += " " + x;
    return s;
}

// A chart's owner split by the indicators it shows, each once.
std::vector<LINE_OWNER> OwnersByIndicator(const LINE_OWNER& owner)
{
    std::vector<LINE_OWNER> a;
    for (const std::string& sIndex : owner.asIndexNames) {
        if (std::any_of(a.begin(), a.end(), [&](const LINE_OWNER& o) { return strcasecmp(o.asIndexNames[0].c_str(), sIndex.c_str()) == 0; }))
            continue;
        LINE_OWNER one = owner;
        one.asIndexNames = {sIndex};
        a.push_back(one);
    }
    return a;
}

// The lists of a value held by several charts, each as one chart holds it.
std::vector<std::string> ChartLists(const std::string& sHeld)
{
    static const std::string kAnother = " | another chart: ";
    std::vector<std::string> a;
    for (size_t i = 0; i != std::string::npos;) {
        const size_t j = sHeld.find(kAnother, i);
        a.push_back(sHeld.substr(i, j == std::string::npos ? j : j - i));
        i = j == std::string::npos ? j : j + kAnother.size();
    }
    return a;
}

std::string RecordText(const LKEEPER& rec)
{
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Records as a sorted list: the file keeps another's records between the owner's.
std::string RecordList(std::vector<std::string> a)
{
    std::sort(a.begin(), a.end());
    std::string s = std::to_string(a.size()) + " figure(s):";
    for (const std::string& x : a) {
        LKEEPER rec;
        std::memcpy(&rec, x.data(), sizeof rec);
        s += " [" + Field(rec.m_szIndex, sizeof rec.m_szIndex) + " type " + std::to_string(rec.m_uType) + " " +
             std::to_string(rec.m_auTime[0]) + "/" + std::to_string(rec.m_afPrice[0]) + " " + std::to_string(rec.m_auTime[1]) +
             "/" + std::to_string(rec.m_afPrice[1]) + " #" + std::to_string(std::hash<std::string> {}(x) % 100000) + "]";
    }
    return s;
}

// The user path as the program writes it, with its folder swapped for another while a loader
// of the program's reads a copy there.
class CUserPathSwap {
public:
    explicit CUserPathSwap(const std::string& sPath)
    {
        std::memcpy(m_szSaved, g_szUserPath, sizeof m_szSaved);
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", sPath.c_str());
    }
    ~CUserPathSwap() { std::memcpy(g_szUserPath, m_szSaved, sizeof m_szSaved); }
    CUserPathSwap(const CUserPathSwap&) = delete;
    CUserPathSwap& operator=(const CUserPathSwap&) = delete;

private:
    char m_szSaved[sizeof g_szUserPath];
};

std::string LastPageText(const std::string& sPath)
{
    return IsDefaultPagePath(sPath.c_str()) || sPath.size() <= 10 ? "(the default page)" : sPath;
}

// The page a start shows for a last-page path: a page file that does not read (missing, or
// damaged and kept where it is, the user told) gives the default page, on either side.
std::string StartPageText(const std::string& sPath)
{
    PageTree tree;
    if (LastPageText(sPath) != "(the default page)" && ReadPageFile(sPath.c_str(), &tree) != PAGE_READ_OK)
        return LastPageText("");
    return LastPageText(sPath);
}

std::string MaskText(const int32_t aMask[4])
{
    return std::to_string(aMask[0]) + "," + std::to_string(aMask[1]) + "," + std::to_string(aMask[2]) + "," +
           std::to_string(aMask[3]);
}

struct BoardOnSystemBlock {
    TReport* pBoard = nullptr;
    std::string sBlock; // GBK
};

std::vector<std::string> BoardCodes(const TReport& board)
{
    std::vector<std::string> a;
    for (int i = 0; i < board.m_nRows; i++) {
        const BOARD_ROW& row = board.m_aRows[size_t(i)];
        a.push_back(CodeOfRow(STKPTR(row.m_byMarket, row.m_byClass, row.m_wRow)));
    }
    return a;
}

BoardOnSystemBlock ActiveBoard(TMFrame& frame)
{
    BoardOnSystemBlock r;
    TMultiViewMain* p = Page(frame);
    auto* pBoard = p ? dynamic_cast<TReport*>(p->ActivePane()) : nullptr;
    const BlockRecord* pBlock = pBoard ? pBoard->CurrentBlock() : nullptr;
    if (!pBlock || pBlock->m_uKind > BLOCK_PRESET || !pBoard->m_aRows)
        return r;
    r.pBoard = pBoard;
    r.sBlock = Field(pBlock->m_szName, sizeof pBlock->m_szName);
    return r;
}

// What the options dialog shows of the file's values: with bAll every one, else those its OK
// writes to the file (the sections shown).
VALUES OptionsShown(const TQuoteOptionDlg& dlg, bool bAll)
{
    VALUES v;
    const auto kline = [&](const TControl* p) { return bAll || (dlg.GroupBox1->Visible() && p->Visible()); };
    const auto box = [](const TXPCheckBox* p) { return std::string(p->Checked() ? "1" : "0"); };
    // A profile value loses the blanks around it.
    const auto text = [](const TXPEdit* p) {
        const std::string sGbk = p->Text();
        std::string t = GbkToUtf8(sGbk.substr(0, GbkCutLength(sGbk, 255)));
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    if (kline(dlg.XPEdit1))
        v["MainGraph"] = text(dlg.XPEdit1);
    if (kline(dlg.XPEdit2))
        v["SubGraph"] = text(dlg.XPEdit2);
    if (kline(dlg.XPComboBox1))
        v["DefCycle"] = std::to_string(std::max(dlg.XPComboBox1->ItemIndex(), 0));
    if (bAll || dlg.GroupBox1->Visible())
        v["TodayMinOnly"] = box(dlg.XPCheckBox1);
    if (bAll || dlg.XPListBox1->Visible() || dlg.XPCheckBox100->Checked()) {
        if (bAll || dlg.GroupBox1->Visible()) {
            v["NoAxis"] = box(dlg.XPCheckBox6);
            v["AxisRight"] = box(dlg.XPCheckBox4);
        }
        if (bAll || dlg.GroupBox2->Visible()) {
            v["Centred"] = box(dlg.XPCheckBox5);
            v["TickAverage"] = box(dlg.XPCheckBox11);
        }
        v["DetailBottomUp"] = box(dlg.XPCheckBox7);
        v["EnterNoCursor"] = box(dlg.XPCheckBox10);
        v["InfoLeft"] = box(dlg.XPCheckBox3);
        v["InfoVisible"] = box(dlg.XPCheckBox2);
        std::string sItems;
        for (int i = 0, n = 0; i < dlg.XPCheckListBox1->Count() && n < 32; i++)
            if (dlg.XPCheckListBox1->Checked(i)) {
                sItems += std::to_string(reinterpret_cast<intptr_t>(dlg.XPCheckListBox1->Items()->GetObject(i))) + " ";
                n++;
            }
        v["DetailItem"] = sItems;
    }
    if (bAll || dlg.XPListBox1->Visible() || dlg.Panel2->Visible())
        v["Wheel"] = std::to_string(std::max(dlg.XPComboBox2->ItemIndex(), 0));
    return v;
}

} // namespace

void CWalker::SavesDialogAnswer(TForm& form)
{
    SavesStart();
    if (const auto* pDlg = dynamic_cast<const TQuoteOptionDlg*>(&form))
        m_aOptionsAnswered = OptionsShown(*pDlg, false);
}

void CWalker::SavesStart()
{
    if (m_pSaves)
        return;
    m_pSaves = new SAVES;
    SAVES& s = *m_pSaves;
    s.sUser = NativePath(g_szUserPath);
    if (!s.sUser.empty() && s.sUser.back() != '/')
        s.sUser += '/';
    s.sCopy = s.sUser.substr(0, s.sUser.size() - 1) + "-saves/";
    s.sCopyPath = g_szUserPath;
    if (!s.sCopyPath.empty() && (s.sCopyPath.back() == '\\' || s.sCopyPath.back() == '/'))
        s.sCopyPath.pop_back();
    s.sCopyPath += "-saves\\";
    std::error_code ec;
    fs::create_directories(s.sCopy, ec);
    for (int k = 0; k < SK_COUNT; k++)
        s.aStamps[KindPath(s.sUser, k)] = StampOf(KindPath(s.sUser, k));
    for (const auto& e : fs::directory_iterator(s.sUser, ec))
        if (e.path().extension() == ".ppg")
            s.aStamps[e.path().string()] = StampOf(e.path().string());
    // The walk starts from what the files and the program hold now, alike or not (switches
    // of the whole process may hold what an earlier walk left).
    for (int k = 0; k < SK_COUNT; k++) {
        s.aLastHeld[k] = SavesHeld(k);
        s.aLastRead[k] = SavesRead(k, s.aLastHeld[k]);
    }
}

void CWalker::SavesEnd()
{
    if (!m_pSaves)
        return;
    std::error_code ec;
    fs::remove_all(m_pSaves->sCopy, ec);
    delete m_pSaves;
    m_pSaves = nullptr;
}

// What the program holds, in the terms of the file.
VALUES CWalker::SavesHeld(int iKind)
{
    SAVES& s = *m_pSaves;
    VALUES v;
    switch (iKind) {
    case SK_BLOCKS: {
        // As the program's saver writes the user group, into a file of the checks' own.
        BlockGroupRecord* pGroup = FindUserBlockGroup();
        if (!pGroup)
            break;
        if (BlockFileKept(pGroup)) {
            v[""] = "(kept: the file is not to be written)";
            break;
        }
        BlockGroupRecord copy = *pGroup;
        std::snprintf(copy.m_szFile, sizeof copy.m_szFile, "%sblocks.ini", s.sCopyPath.c_str());
        std::error_code ec;
        fs::remove(s.sCopy + "blocks.ini", ec);
        if (SaveBlockFile(&copy))
            v[""] = Bytes(s.sCopy + "blocks.ini");
        break;
    }
    case SK_HOTKEYS:
        for (int i = 0; i < HOTKEY_SLOTS && HotKeyTable[i].m_uCommand != 0; i++) {
            char sz[64];
            FormatHotkeyText(&HotKeyTable[i], sz, sizeof sz);
            v["h" + std::to_string(HotKeyTable[i].m_uCommand)] = sz;
        }
        break;
    case SK_SETTINGS: {
        const TerminalSettings& t = TMFrameAccess::m_Terminal(m_frame).Settings;
        v["ReportGridding"] = t.bGridLines ? "1" : "0";
        v["ToolBar"] = t.bToolBar ? "1" : "0";
        v["StatusBar"] = t.bStatusBar ? "1" : "0";
        v["AutoSavePage"] = t.bAutoSavePage ? "1" : "0";
        v["ReverseSub"] = g_bReverseSub ? "1" : "0";
        v["TimeZone"] = std::to_string(g_TimeZoneTable.m_nSelected);
        std::string sOrder;
        for (int i = 0; i < CYC_COUNT; i++)
            sOrder += std::to_string(g_abCycleOrder[i]) + (g_abCycleShown[i] ? "+" : "-") + " ";
        v["CycleOrder"] = sOrder;
        break;
    }
    case SK_FIGURES:
        // By instrument, period and indicator: charts of one instrument and period that show
        // an indicator both own its figures.
        for (TTechForm* p : Charts(m_frame)) {
            LINE_OWNER owner;
            if (!OwnerOf(*p, &owner))
                continue;
            for (const LINE_OWNER& one : OwnersByIndicator(owner)) {
                std::vector<std::string> a;
                for (uint32_t i = 0; i < p->m_nLines && i < kMaxDrawnLines; i++) {
                    const TLine* pLine = p->m_apLines[i];
                    if (!pLine || pLine->m_nState == LINE_PLACING)
                        continue;
                    const int iPane = pLine->m_Context.m_nPane;
                    if (iPane < 0 || iPane >= kMaxPanes || !IsNamed(p->m_apPanes[iPane]))
                        continue;
                    const std::string sIndex = Field(p->m_apPanes[iPane]->m_szName, sizeof p->m_apPanes[iPane]->m_szName);
                    if (strcasecmp(sIndex.c_str(), one.asIndexNames[0].c_str()) == 0)
                        a.push_back(RecordText(RecordFromLine(*pLine, sIndex.c_str(), owner)));
                }
                for (const LKEEPER& rec : p->m_aLineOverflow)
                    if (LineRecordOwned(rec, one))
                        a.push_back(RecordText(rec));
                const std::string sKey = OwnerKey(one);
                const std::string sList = RecordList(a);
                // Two charts of one instrument and period each hold a list.
                if (v.count(sKey) && v[sKey] != sList)
                    v[sKey] += " | another chart: " + sList;
                else
                    v[sKey] = sList;
            }
        }
        break;
    case SK_REFLINES:
        for (TTechForm* p : Charts(m_frame)) {
            std::string sMarket, sCode;
            CMqIndex* pMain = p->m_apPanes[0];
            if (!pMain || !p->FigureKey(&sMarket, &sCode))
                continue;
            std::string sLines;
            for (UINT i = 0, n = 0; i < pMain->GetRefLineCount() && n < kMaxRefLines; i++) {
                const CMqIndexRefLine* pLine = pMain->GetRefLine(i);
                if (!pLine || !std::isfinite(pLine->m_dValue))
                    continue;
                sLines += std::to_string(pLine->m_dValue) + "/" + std::to_string(std::clamp(pLine->m_nDecimals, 0, 255)) + " ";
                n++;
            }
            const std::string sKey = sMarket + " " + sCode;
            if (v.count(sKey) && v[sKey] != sLines)
                v[sKey] += " | another chart: " + sLines;
            else
                v[sKey] = sLines;
        }
        break;
    case SK_PAGELIST:
        // As a start would list them: a page file damaged since the list was built stays
        // listed in the program and in the file, and the loader leaves it out of both.
        if (g_pPages) {
            PageTree tree;
            for (int i = 0, n = 0; i < g_nPages; i++)
                if (const std::string sPath = Field(g_pPages[i].m_szPath, PAGE_PATH_SIZE);
                    ReadPageFile(sPath.c_str(), &tree) == PAGE_READ_OK)
                    v["page " + std::to_string(n++)] = sPath;
        }
        break;
    case SK_LASTPAGE:
        if (TMultiViewMain* p = Page(m_frame); p && !p->m_strPath.empty())
            v["page shown"] = StartPageText(p->m_strPath);
        break;
    case SK_HIDDEN:
        // The board the user hid a row on shows none of the codes its block hides.
        if (const BoardOnSystemBlock board = ActiveBoard(m_frame); board.pBoard)
            v[GbkToUtf8(board.sBlock)] = "";
        break;
    case SK_NEWSSEARCH:
        // The news pane searched in is the active one.
        if (TMultiViewMain* p = Page(m_frame))
            if (auto* pNews = dynamic_cast<boards::TMsgForm*>(p->ActivePane()))
                for (int i = 0; i < NEWS_SEARCH_KEPT; i++)
                    v["NewsSearch" + std::to_string(i + 1)] = pNews->m_aSearchMru[i];
        break;
    case SK_NEWSTYPES:
        v["Filter"] = MaskText(g_NewsTypeFilter);
        break;
    case SK_PAGETIME:
        v["PageTime"] = std::to_string(g_nPageTime);
        break;
    case SK_DEFUI:
        v = m_aOptionsAnswered;
        break;
    }
    return v;
}

// What the file holds, read by the program's own loader from a copy of the file; only the
// keys the program holds (sHeld) are read.
VALUES CWalker::SavesRead(int iKind, const VALUES& held)
{
    SAVES& s = *m_pSaves;
    VALUES v;
    const std::string sFile = Bytes(KindPath(s.sUser, iKind));
    switch (iKind) {
    case SK_BLOCKS:
        if (held.count(""))
            v[""] = held.at("").rfind("(kept", 0) == 0 ? held.at("") : sFile;
        break;
    case SK_HOTKEYS: {
        PutFile(s.sCopy + "HotKey.ini", sFile);
        HotKeyEntry aSaved[HOTKEY_SLOTS];
        std::memcpy(aSaved, HotKeyTable, sizeof aSaved);
        {
            CUserPathSwap swap(s.sCopyPath);
            TUtilData::LoadHotKeys();
        }
        for (int i = 0; i < HOTKEY_SLOTS && HotKeyTable[i].m_uCommand != 0; i++) {
            char sz[64];
            FormatHotkeyText(&HotKeyTable[i], sz, sizeof sz);
            v["h" + std::to_string(HotKeyTable[i].m_uCommand)] = sz;
        }
        std::memcpy(HotKeyTable, aSaved, sizeof aSaved);
        break;
    }
    case SK_SETTINGS: {
        PutFile(s.sCopy + "SETTING.INI", sFile);
        const std::string sCopyFile = s.sCopyPath + "SETTING.INI";
        TerminalSettings t;
        t.Load(sCopyFile.c_str());
        v["ReportGridding"] = t.bGridLines ? "1" : "0";
        v["ToolBar"] = t.bToolBar ? "1" : "0";
        v["StatusBar"] = t.bStatusBar ? "1" : "0";
        v["AutoSavePage"] = t.bAutoSavePage ? "1" : "0";
        v["ReverseSub"] = GetPrivateProfileInt("PARAMETER", "ReverseSub", 1, sCopyFile.c_str()) ? "1" : "0";
        const int iZone = GetPrivateProfileInt("Parameter", "TimeZone", 0, sCopyFile.c_str());
        v["TimeZone"] = std::to_string(iZone >= 0 && iZone < g_TimeZoneTable.m_nZoneCount ? iZone : 0);
        BYTE abOrder[CYC_COUNT], abShown[CYC_COUNT];
        std::memcpy(abOrder, g_abCycleOrder, sizeof abOrder);
        std::memcpy(abShown, g_abCycleShown, sizeof abShown);
        {
            CUserPathSwap swap(s.sCopyPath);
            TUtilData::LoadCycleOrder();
        }
        std::string sOrder;
        for (int i = 0; i < CYC_COUNT; i++)
            sOrder += std::to_string(g_abCycleOrder[i]) + (g_abCycleShown[i] ? "+" : "-") + " ";
        v["CycleOrder"] = sOrder;
        std::memcpy(g_abCycleOrder, abOrder, sizeof abOrder);
        std::memcpy(g_abCycleShown, abShown, sizeof abShown);
        break;
    }
    case SK_FIGURES: {
        std::vector<LKEEPER> all;
        ParseLineRecords(reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size(), &all);
        for (TTechForm* p : Charts(m_frame)) {
            LINE_OWNER owner;
            if (!OwnerOf(*p, &owner))
                continue;
            for (const LINE_OWNER& one : OwnersByIndicator(owner)) {
                std::vector<std::string> a;
                for (const LKEEPER& rec : all)
                    if (LineRecordOwned(rec, one))
                        a.push_back(RecordText(rec));
                v[OwnerKey(one)] = RecordList(a);
            }
        }
        break;
    }
    case SK_REFLINES: {
        std::vector<REFLINE_RECORD> all;
        ParseRefLineRecords(reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size(), &all);
        for (const auto& [sKey, sHeld] : held) {
            const size_t at = sKey.find(' ');
            const std::string sMarket = sKey.substr(0, at), sCode = sKey.substr(at + 1);
            std::string sLines;
            for (const REFLINE_RECORD& rec : all) {
                if (strcasecmp(Field(rec.m_szMarket, sizeof rec.m_szMarket).c_str(), sMarket.c_str()) != 0 ||
                    strcasecmp(Field(rec.m_szCode, sizeof rec.m_szCode).c_str(), sCode.c_str()) != 0)
                    continue;
                for (int i = 0; i < RefLineCount(rec); i++)
                    sLines += std::to_string(rec.m_adValues[i]) + "/" + std::to_string(int(rec.m_abDecimals[i])) + " ";
                break;
            }
            v[sKey] = sLines;
        }
        break;
    }
    case SK_LASTPAGE:
        if (held.count("page shown")) {
            PutFile(s.sCopy + "LASTPAGE.DAT", sFile);
            std::string sPath;
            {
                CUserPathSwap swap(s.sCopyPath);
                sPath = ReadLastPage();
            }
            v["page shown"] = StartPageText(sPath);
        }
        break;
    case SK_HIDDEN:
        if (const BoardOnSystemBlock board = ActiveBoard(m_frame); board.pBoard && held.count(GbkToUtf8(board.sBlock))) {
            PutFile(s.sCopy + "HideCode.ini", sFile);
            std::vector<std::string> aHidden;
            {
                CUserPathSwap swap(s.sCopyPath);
                aHidden = ReadHiddenCodes(board.sBlock.c_str());
            }
            // A code hidden before the step that the board already showed then may stay (hidden
            // on another board of the block); one the step hid, or one come back, may not.
            const auto itShown = s.aBoardShown.find(board.pBoard);
            const auto itHidden = s.aHiddenBefore.find(board.sBlock);
            const auto stays = [&](const std::string& sCode) {
                return itShown != s.aBoardShown.end() && itHidden != s.aHiddenBefore.end() &&
                       std::count(itShown->second.begin(), itShown->second.end(), sCode) &&
                       std::count(itHidden->second.begin(), itHidden->second.end(), sCode);
            };
            std::string sShown;
            for (const std::string& sCode : BoardCodes(*board.pBoard))
                if (std::count(aHidden.begin(), aHidden.end(), sCode) && !stays(sCode))
                    sShown += (sShown.empty() ? "shows hidden " : ",") + sCode;
            v[GbkToUtf8(board.sBlock)] = sShown;
        }
        break;
    case SK_NEWSSEARCH: {
        PutFile(s.sCopy + "SETTING.INI", sFile);
        const std::string sCopyFile = s.sCopyPath + "SETTING.INI";
        for (int i = 0; i < NEWS_SEARCH_KEPT; i++) {
            const std::string sKey = "NewsSearch" + std::to_string(i + 1);
            char sz[64] = {};
            GetPrivateProfileString("MRU", sKey.c_str(), "", sz, sizeof sz, sCopyFile.c_str());
            v[sKey] = Field(sz, sizeof sz);
        }
        break;
    }
    case SK_NEWSTYPES: {
        int32_t aMask[4];
        ReadNewsTypeFilter(aMask, kKindFiles[SK_NEWSTYPES]);
        v["Filter"] = MaskText(aMask);
        break;
    }
    case SK_PAGETIME: {
        // As the main window reads it at its start.
        const int iSort = g_nSortTime, iPage = g_nPageTime, iRefresh = g_nRefreshTime;
        m_frame.LoadTimerPeriods();
        v["PageTime"] = std::to_string(g_nPageTime);
        g_nSortTime = iSort;
        g_nPageTime = iPage;
        g_nRefreshTime = iRefresh;
        break;
    }
    case SK_DEFUI:
        if (!held.empty()) {
            // As the options dialog shows the file when it opens again.
            PutFile(s.sCopy + "defui.ini", sFile);
            PutFile(s.sCopy + "SETTING.INI", Bytes(s.sUser + "SETTING.INI"));
            CUserPathSwap swap(s.sCopyPath);
            TQuoteOptionDlg dlg(nullptr, nullptr);
            dlg.LoadSettings();
            const VALUES shown = OptionsShown(dlg, true);
            for (const auto& [sKey, sHeld] : held) {
                const auto it = shown.find(sKey);
                v[sKey] = it == shown.end() ? "(not shown)" : it->second;
            }
        }
        break;
    case SK_PAGELIST:
        if (sFile.size() >= 4) {
            uint32_t uVersion = 0;
            std::memcpy(&uVersion, sFile.data(), 4);
            int i = 0;
            // A listed file that is no sound page file stays listed but is left out of the list
            // loaded, as the loader leaves it out.
            PageTree tree;
            for (size_t at = 4; uVersion == 1 && at + PAGE_PATH_SIZE <= sFile.size(); at += PAGE_PATH_SIZE)
                if (const std::string sPath = Field(sFile.data() + at, PAGE_PATH_SIZE);
                    ReadPageFile(sPath.c_str(), &tree) == PAGE_READ_OK)
                    v["page " + std::to_string(i++)] = sPath;
        }
        break;
    }
    return v;
}

void CWalker::SavesBeforeStep()
{
    SavesStart();
    SAVES& s = *m_pSaves;
    m_aOptionsAnswered.clear();
    // A row hidden on one board leaves the other boards of its block as they are until they
    // load it again: what they showed before the step and their block hid then may stay.
    s.aBoardShown.clear();
    s.aHiddenBefore.clear();
    if (TMultiViewMain* p = Page(m_frame))
        for (TMultiViewChild* pPane : p->m_Panes) {
            auto* pBoard = dynamic_cast<TReport*>(pPane);
            const BlockRecord* pBlock = pBoard ? pBoard->CurrentBlock() : nullptr;
            if (!pBlock || pBlock->m_uKind > BLOCK_PRESET || !pBoard->m_aRows)
                continue;
            s.aBoardShown[pBoard] = BoardCodes(*pBoard);
            const std::string sBlock = Field(pBlock->m_szName, sizeof pBlock->m_szName);
            if (!s.aHiddenBefore.count(sBlock))
                s.aHiddenBefore[sBlock] = ReadHiddenCodes(sBlock.c_str());
        }
    s.bBefore = m_nDiskFaultSteps > 0;
    if (!s.bBefore)
        return;
    for (int k = 0; k < SK_COUNT; k++) {
        s.aHeldBefore[k] = SavesHeld(k);
        s.aReadBefore[k] = SavesRead(k, s.aHeldBefore[k]);
    }
}

void CWalker::SavesDamaged(const std::string& sPath, const std::string& sBytes, size_t nBefore)
{
    SavesStart();
    SAVES& s = *m_pSaves;
    // The alarm files have checks of their own.
    const std::string sName = fs::path(sPath).filename().string();
    if (sName != "ALARM.SET" && sName != "DEALLIST.SET") {
        // Damaged again before anything wrote it: the length before the first damage.
        const auto it = s.aDamaged.find(sPath);
        s.aDamaged[sPath] = {sBytes, it != s.aDamaged.end() ? it->second.second : nBefore};
    }
    s.aStamps[sPath] = StampOf(sPath);
    // What the damaged file reads as is where the next save starts from.
    for (int k = 0; k < SK_COUNT; k++)
        if (fs::path(sPath).lexically_normal() == fs::path(KindPath(s.sUser, k)).lexically_normal())
            s.aLastRead[k] = SavesRead(k, SavesHeld(k));
}

// "清空" under the placed-orders list deletes the order log without asking: the user's own
// deletion, damaged or not.
void CWalker::SavesButton(const std::string& sCaption)
{
    if (sCaption != "清空")
        return;
    SavesStart();
    for (auto it = m_pSaves->aDamaged.begin(); it != m_pSaves->aDamaged.end();)
        it = strcasecmp(fs::path(it->first).filename().string().c_str(), "Dealed.dat") == 0 ? m_pSaves->aDamaged.erase(it)
                                                                                           : std::next(it);
}

void CWalker::CheckSaves()
{
    SavesStart();
    SAVES& s = *m_pSaves;
    // Files that changed since the last check.
    std::vector<std::string> aChanged;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.sUser, ec))
        if (e.path().extension() == ".ppg" && !s.aStamps.count(e.path().string()))
            s.aStamps[e.path().string()] = STAMP {};
    for (auto& [sPath, stamp] : s.aStamps) {
        const STAMP now = StampOf(sPath);
        if (now == stamp)
            continue;
        stamp = now;
        if (now.bExists) {
            aChanged.push_back(sPath);
            Log("(" + fs::path(sPath).filename().string() + " written)");
        }
    }
    // A file the walk damaged and the program wrote again keeps the damaged bytes beside it
    // when it now holds less.
    for (auto it = s.aDamaged.begin(); it != s.aDamaged.end();) {
        const std::string sNow = Bytes(it->first);
        const std::string& sDamaged = it->second.first;
        if (sNow == sDamaged) {
            ++it;
            continue;
        }
        // Less than the file held before and after the damage: what the damage left was read
        // and lost, unless it was set aside (".damaged", the order log's ".bad", ...).
        bool bKept = sNow.size() >= std::min(sDamaged.size(), it->second.second);
        const fs::path path(it->first);
        // Shorter by what the user took out of a value: a profile file written key by key (the
        // block file is written whole, its keys numbered again).
        if (!bKept && strcasecmp(path.extension().string().c_str(), ".ini") == 0 && path.filename() != "blocks.ini")
            bKept = IniLinesKept(sDamaged, sNow);
        if (!bKept && strcasecmp(path.filename().string().c_str(), "linerec.dat") == 0)
            bKept = LineRecordsKept(sDamaged, sNow);
        // Shorter by the section of a block the user deleted.
        if (!bKept && strcasecmp(path.filename().string().c_str(), "blocks.ini") == 0)
            bKept = BlockDeletionKept(sDamaged, sNow, it->second.second);
        // A page file that still reads as a page is the page's to replace whole: a save writes
        // the page as shown over it.
        PageTree tree;
        if (!bKept && strcasecmp(path.extension().string().c_str(), ".ppg") == 0)
            bKept = ParsePageFile(reinterpret_cast<const uint8_t*>(sDamaged.data()), sDamaged.size(), &tree);
        for (const auto& e : fs::directory_iterator(path.parent_path(), ec))
            if (!bKept && e.path().filename().string().rfind(path.filename().string() + ".", 0) == 0 &&
                Bytes(e.path().string()) == sDamaged)
                bKept = true;
        if (!bKept && !m_bFound)
            Fail("user file " + path.filename().string() + ", damaged (" + std::to_string(sDamaged.size()) + " bytes, " +
                 std::to_string(it->second.second) + " before"
                 "), was written again with " + std::to_string(sNow.size()) + " bytes and the damaged bytes are kept nowhere; damaged: " + Hex(sDamaged, 400));
        it = s.aDamaged.erase(it);
    }
    BlockDeletionsChecked(aChanged);
    // Saved: the file reads as what the program holds, for what the save wrote (the values
    // the file changed in, and those the program changed since the last check); a value an
    // earlier save could not write stays as the user was told.
    for (int k = 0; k < SK_COUNT && !m_bFound; k++) {
        const VALUES held = SavesHeld(k);
        const std::string sPath = KindPath(s.sUser, k);
        if (std::count(aChanged.begin(), aChanged.end(), sPath)) {
            if (k == SK_BLOCKS && held.count("") && held.at("").rfind("(kept", 0) == 0) {
                Fail("the user block file, which the program keeps unwritten after a failed read, was written");
                return;
            }
            const VALUES read = SavesRead(k, held);
            for (const auto& [sKey, sHeld] : held) {
                const auto it = read.find(sKey);
                const std::string sRead = it == read.end() ? "(nothing)" : it->second;
                const auto itLastHeld = s.aLastHeld[k].find(sKey);
                const auto itLastRead = s.aLastRead[k].find(sKey);
                const bool bWritten = itLastRead == s.aLastRead[k].end() || itLastRead->second != sRead;
                const bool bChanged = itLastHeld == s.aLastHeld[k].end() || itLastHeld->second != sHeld;
                // Two charts of one instrument and period each keep what they loaded: the
                // file holds the list of the one that saved last.
                const std::vector<std::string> aLists = ChartLists(sHeld);
                bool bOneOfThem = std::count(aLists.begin(), aLists.end(), sRead) > 0;
                // A chart that stopped showing an indicator leaves the list it saved last in
                // the file: held now by fewer charts, no list changed, nothing to write.
                if (!bOneOfThem && !bWritten && itLastHeld != s.aLastHeld[k].end()) {
                    const std::vector<std::string> aBefore = ChartLists(itLastHeld->second);
                    bOneOfThem = std::count(aBefore.begin(), aBefore.end(), sRead) > 0 &&
                                 std::all_of(aLists.begin(), aLists.end(), [&](const std::string& x) {
                                     return std::count(aBefore.begin(), aBefore.end(), x) > 0;
                                 });
                }
                if (!bOneOfThem && (bWritten || bChanged)) {
                    const bool bBinary = k == SK_BLOCKS;
                    Fail(std::string("saved ") + kKindNames[k] + " (" + kKindFiles[k] + ") read back differ from what the program holds" +
                         (sKey.empty() ? "" : " at " + sKey) + ": held " + (bBinary ? Hex(sHeld, 400) : sHeld) + ", read " +
                         (bBinary ? Hex(sRead, 400) : sRead));
                    return;
                }
            }
            if (k == SK_PAGELIST && read.size() != held.size()) {
                Fail("the page list file holds " + std::to_string(read.size()) + " pages, the program " + std::to_string(held.size()));
                return;
            }
            for (const auto& [sKey, sRead] : read)
                s.aLastRead[k][sKey] = sRead;
        }
        s.aLastHeld[k] = held;
    }
    for (const std::string& sPath : aChanged) {
        if (m_bFound)
            return;
        const std::string sName = fs::path(sPath).filename().string();
        // A page file: the open page's own file is what its panes give now; any other reads.
        if (fs::path(sPath).extension() == ".ppg") {
            PageTree tree;
            if (ReadPageFile(sPath.c_str(), &tree) != PAGE_READ_OK) {
                Fail("page file " + sName + " was written and does not read");
                return;
            }
            TMultiViewMain* pPage = Page(m_frame);
            if (pPage && !pPage->m_strPath.empty() && NativePath(pPage->m_strPath.c_str()) == sPath && !PageReopenedInStep()) {
                // Both as the reader leaves them (it takes a share of 1 for the default, say).
                PageTree now, heldRead;
                std::string sHeld, sFile;
                if (pPage->BuildPageTree(&now, tree.m_szName) && BuildPageFile(now, &sHeld) &&
                    ParsePageFile(reinterpret_cast<const uint8_t*>(sHeld.data()), sHeld.size(), &heldRead) &&
                    BuildPageFile(heldRead, &sHeld) && BuildPageFile(tree, &sFile) && sHeld != sFile) {
                    size_t at = 0;
                    while (at < sHeld.size() && at < sFile.size() && sHeld[at] == sFile[at])
                        at++;
                    std::string sTypes;
                    for (const PageTree* t : {&tree, &now})
                        for (const PageNode& n : t->m_Nodes)
                            if (n.m_bLeaf)
                                sTypes += std::to_string(n.m_Attr.m_nType) + (t == &tree ? "f " : "h ");
                    Fail("page file " + sName + " (" + std::to_string(sFile.size()) + " bytes, panes of types " + sTypes +
                         ") differs from the open page it was saved from (" +
                         std::to_string(sHeld.size()) + " bytes) from byte " + std::to_string(at) + ": held " +
                         Hex(sHeld.substr(at), 64) + ", file " + Hex(sFile.substr(std::min(at, sFile.size())), 64));
                    return;
                }
            }
        }
    }
    // A step of a faulty folder: what the program holds now and the file did not take, held
    // and stored alike before the step, was told.
    if (!s.bBefore)
        return;
    bool bTold = false;
    for (const std::string& sBox : m_aBoxes)
        bTold = bTold || sBox.find("无法保存") != std::string::npos || sBox.find("没有保存") != std::string::npos;
    if (bTold)
        return;
    // New name tables drop the items of instruments that left them: no save of the user's.
    bool bTables = false;
    const std::string sStep = "#" + std::to_string(m_iStep);
    for (size_t i = m_aLog.size(); i-- > 0 && m_aLog[i].rfind(sStep, 0) == 0 && m_aLog[i].size() > sStep.size() &&
                                   (m_aLog[i][sStep.size()] == ' ');)
        bTables = bTables || m_aLog[i].find("name table of market") != std::string::npos ||
                  m_aLog[i].find("new day") != std::string::npos || m_aLog[i].find("line drops") != std::string::npos;
    // A page file that did not read shows the default page in its place, with a box; the
    // last-page file keeps naming that file on purpose: nothing was to be written.
    bool bPageUnread = false;
    for (const std::string& sBox : m_aBoxes)
        bPageUnread = bPageUnread || sBox.find("无法读取页面文件") != std::string::npos;
    for (int k = 0; k < SK_COUNT && !m_bFound; k++) {
        if (k == SK_PAGELIST || (k == SK_BLOCKS && bTables) || (k == SK_LASTPAGE && bPageUnread))
            continue;
        const VALUES held = SavesHeld(k);
        const VALUES read = SavesRead(k, held);
        for (const auto& [sKey, sHeld] : held) {
            const auto itHeld = s.aHeldBefore[k].find(sKey);
            const auto itRead = s.aReadBefore[k].find(sKey);
            const auto itNow = read.find(sKey);
            if (itHeld == s.aHeldBefore[k].end() || itRead == s.aReadBefore[k].end() || itHeld->second != itRead->second ||
                itNow == read.end() || itNow->second == sHeld)
                continue;
            const bool bBinary = k == SK_BLOCKS;
            Fail(std::string("the ") + kKindNames[k] + (sKey.empty() ? "" : " at " + sKey) +
                 " changed while the user folder was " + (m_iDiskFault == 1 ? "read-only" : "full") +
                 ", the file did not take it, and no box told the user: held " + (bBinary ? Hex(sHeld, 200) : sHeld) +
                 ", file " + (bBinary ? Hex(itNow->second, 200) : itNow->second));
            break;
        }
    }
}

namespace {

// A leaf of a menu a user can reach, by a part of its caption.
TMenuItem* MenuLeaf(TMenuItem* pItem, const char* szUtf8)
{
    for (int i = 0; pItem && i < pItem->Count(); i++) {
        TMenuItem* p = pItem->Items(i);
        if (p->IsLine() || !p->Visible() || !p->Enabled())
            continue;
        if (p->Count() == 0 && GbkToUtf8(p->Caption()).find(szUtf8) != std::string::npos)
            return p;
        if (TMenuItem* q = MenuLeaf(p, szUtf8))
            return q;
    }
    return nullptr;
}

// An item of one of the pane's pop-up menus, as shown (its pop-up handler run first).
TMenuItem* PaneMenuLeaf(TComponent* pPane, const char* szUtf8)
{
    std::vector<TComponent*> aTodo {pPane};
    while (!aTodo.empty()) {
        TComponent* c = aTodo.back();
        aTodo.pop_back();
        for (int k = 0; k < c->ComponentCount(); k++) {
            TComponent* p = c->Components(k);
            if (auto* pMenu = dynamic_cast<TPopupMenu*>(p)) {
                if (pMenu->OnPopup)
                    pMenu->OnPopup(pMenu);
                if (TMenuItem* pItem = MenuLeaf(pMenu->Items(), szUtf8))
                    return pItem;
            } else {
                aTodo.push_back(p);
            }
        }
    }
    return nullptr;
}

} // namespace

// A step: one of the commands that change what these checks read besides the others': the
// default view options, the quote cycling period, a chart's properties, a news search, the
// news types shown, a row hidden or the hidden rows shown again.
void CWalker::SavesCommand()
{
    TMultiViewMain* pPage = Page(m_frame);
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    TMenuItem* pMain = TMFrameAccess::MainMenu1(m_frame)->Items();
    const int iWhich = Pick(7);
    if (iWhich <= 1) {
        TMenuItem* pItem = MenuLeaf(pMain, iWhich == 0 ? "选项" : "循环报价");
        Log(std::string("menu ") + (pItem ? GbkToUtf8(pItem->Caption()) : std::string(iWhich == 0 ? "选项" : "循环报价") + ": not there"));
        if (pItem)
            pItem->Click();
    } else if (iWhich == 2) {
        TMenuItem* pItem = dynamic_cast<TTechForm*>(pPane) ? PaneMenuLeaf(pPane, "属性") : nullptr;
        Log(pItem ? "context menu on the active chart: " + GbkToUtf8(pItem->Caption()) : "chart properties: the active pane is no chart");
        if (pItem)
            pItem->Click();
    } else if (iWhich <= 4) {
        auto* pNews = dynamic_cast<boards::TMsgForm*>(pPane);
        if (!pNews) {
            // The user opens the news first.
            if (TMenuItem* pItem = MenuLeaf(pMain, "即时新闻")) {
                Log("menu " + GbkToUtf8(pItem->Caption()));
                pItem->Click();
                Settle();
            }
            pPage = Page(m_frame);
            pNews = pPage ? dynamic_cast<boards::TMsgForm*>(pPage->ActivePane()) : nullptr;
        }
        if (!pNews) {
            Log("news: no news pane");
        } else if (iWhich == 3) {
            static const char* const kSearched[] = {"期货", "央行", "abc", "", "测试新闻", "   ",
                                                    "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五"};
            const char* sz = kSearched[Pick(int(std::size(kSearched)))];
            Log(std::string("news search for \"") + sz + "\"");
            pNews->ComboBox1->SetText(Utf8ToGbk(sz));
            pNews->XPButton1->Click();
        } else if (TPopupMenu* pMenu = pNews->SearchPageTab->PopupMenu(); pMenu && pMenu->Items()->Count() > 0) {
            Log("context menu on the news tabs: " + GbkToUtf8(pMenu->Items()->Items(0)->Caption()));
            pMenu->Items()->Items(0)->Click();
        }
    } else {
        BoardOnSystemBlock board = ActiveBoard(m_frame);
        if (!board.pBoard && iWhich == 5 && pPane) {
            // The user turns the pane into a quote board first.
            if (TMenuItem* pItem = PaneMenuLeaf(pPane, "报价画面")) {
                Log("context menu on the active pane: " + GbkToUtf8(pItem->Caption()));
                pItem->Click();
                Settle();
                board = ActiveBoard(m_frame);
            }
        }
        TMenuItem* pItem = board.pBoard ? PaneMenuLeaf(board.pBoard, iWhich == 5 ? "隐藏(" : "取消隐藏") : nullptr;
        if (!pItem || (iWhich == 5 && GbkToUtf8(pItem->Caption()).find("取消") != std::string::npos)) {
            Log(iWhich == 5 ? "hide a row: the active pane is no board of a system block" : "show hidden rows: not there");
            return;
        }
        if (iWhich == 5 && board.pBoard->m_nRows > 0) {
            const int iRow = 1 + Pick(board.pBoard->m_nRows);
            Log("row " + std::to_string(iRow) + " of the board selected");
            board.pBoard->DrawGrid1->SetRow(iRow);
        }
        Log("context menu on the board: " + GbkToUtf8(pItem->Caption()));
        pItem->Click();
    }
}
