// The quit: what the main window's close writes (the settings it keeps for the next start, the
// alarm files, the last page, the open page when pages save themselves) read back after it
// against what the program held just before; a file it could not write was told, and is as
// it was.
#include "Walker.h"

#include "client/boards/BoardColumns.h"
#include "client/shell/Alarm.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/PageFile.h"
#include "client/shell/Terminal.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmStore.h"
#include "dio/BlockGroup.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/msg/MsgCore.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

using VALUES = std::map<std::string, std::string>;

std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ProfileText(const char* szSection, const char* szKey, const std::string& sFile)
{
    char sz[512] = {};
    GetPrivateProfileString(szSection, szKey, "", sz, sizeof sz, sFile.c_str());
    return std::string(sz, strnlen(sz, sizeof sz));
}

std::string ColumnTablesText(const BoardColumnTables& t)
{
    std::string s;
    for (int i = 0; i < BOARD_TABLES; i++) {
        const int n = std::clamp(int(t.m_anCount[i]), 0, BOARD_MAX_COLUMNS);
        s += "table " + std::to_string(i + 1) + ": " + std::to_string(n) + " fixed " + std::to_string(t.m_anFixed[i]) + ":";
        for (int c = 0; c < n; c++)
            s += " " + std::to_string(t.m_anIds[i][c] & 0xFF) + "/" + std::to_string(t.m_anWidths[i][c]);
        s += "; ";
    }
    return s;
}

// Runs a function when the page gets its close from the main window's: the quit has saved
// the alarm files by then, and the market tables still stand.
std::function<void()> g_fnOnPageClose;
WNDPROC g_pfnPageProc = nullptr;

LRESULT PageCloseProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CLOSE && g_fnOnPageClose)
        std::exchange(g_fnOnPageClose, nullptr)();
    return g_pfnPageProc(hWnd, uMsg, wParam, lParam);
}

std::string Joined(const std::vector<std::string>& a)
{
    std::string s;
    for (const std::string& x : a)
        s += x + "; ";
    return s;
}

} // namespace

WALKRESULT CWalker::Result() const
{
    WALKRESULT r;
    r.bFound = m_bFound;
    r.iStep = m_iFoundAt;
    r.sFinding = m_sFinding;
    r.aLog = m_aLog;
    r.nSteps = m_nAllSteps;
    r.sCounts = ReachCounts();
    return r;
}

WALKRESULT CWalker::Quit(const std::function<void()>& fnClose)
{
    SavesStart();
    const std::string sUser = NativePath(g_szUserPath) + "/";
    const std::string sSettings = sUser + "SETTING.INI";
    TerminalSettings& settings = TMFrameAccess::m_Terminal(m_frame).Settings;

    // What the close writes, as held now.
    VALUES held;
    held["TickFirst"] = settings.bTickFirst ? "1" : "0";
    held["TrendFirst"] = settings.bTrendFirst ? "1" : "0";
    held["QuoteBoard"] = settings.bQuoteStrip ? "1" : "0";
    held["QuoteCol"] = std::to_string(TMFrameAccess::DrawGrid1(m_frame)->ColCount());
    const BlockRecord* pStripBlock = TMFrameAccess::m_pQuoteBlock(m_frame);
    held["QuoteBlock"] = pStripBlock ? std::string(pStripBlock->m_szName, strnlen(pStripBlock->m_szName, sizeof pStripBlock->m_szName)) : "";
    held["Directbysell"] = TMFrameAccess::Panel4(m_frame)->Visible() ? "1" : "0";
    held["LastTheme"] = std::to_string(g_nLastTheme);
    std::optional<BoardColumnTables> columns;
    if (g_pColumnTables)
        columns = *g_pColumnTables;
    std::vector<std::string> aAlarmsHeld;
    const auto* pStore = dynamic_cast<const TAlarmStore*>(g_pAlarm);
    if (pStore)
        aAlarmsHeld = AlarmLines(*pStore);
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    const std::string sPagePath = pPage ? pPage->m_strPath : std::string();
    std::string sPageHeld, sPageFile;
    if (pPage && settings.bAutoSavePage && !sPagePath.empty() && !IsDefaultPagePath(sPagePath.c_str())) {
        PageTree tree;
        sPageFile = NativePath(sPagePath.c_str());
        // The file keeps the page name its header holds, damaged after it or not.
        const std::string sBefore = ReadBytes(sPageFile);
        std::string sName;
        if (sBefore.size() >= PAGE_HEADER_SIZE && PageVersionOfMagic(sBefore.data()) != 0)
            sName.assign(sBefore.data() + 8, strnlen(sBefore.data() + 8, PAGE_NAME_SIZE - 1));
        if (pPage->BuildPageTree(&tree, sName.c_str()))
            BuildPageFile(tree, &sPageHeld); // with the name tables, which name the panes' instruments
    }
    const bool bFaulty = m_nDiskFaultSteps > 0;
    const std::string sAlarmsBefore = ReadBytes(sUser + "ALARM.SET"), sDealsBefore = ReadBytes(sUser + "DEALLIST.SET");

    // The close, as the user's quit runs it once asked: no steps under its boxes, the pane
    // watch ended before the page goes.
    Log(std::string("quit: the main window closes") + (bFaulty ? " (the user folder still faulty)" : ""));
    m_aBoxes.clear();
    m_pDlgWatch.reset();
    const int iDepth = std::exchange(m_iModalDepth, 3);
    const std::string sSettingsBefore = ReadBytes(sSettings);
    // Read in a folder of the checks' own, as the next start reads them.
    const std::string sCopy = sUser.substr(0, sUser.size() - 1) + "-quit/";
    std::error_code ec;
    fs::remove_all(sCopy, ec);
    fs::create_directories(sCopy, ec);
    std::string sCopyPath = g_szUserPath;
    while (!sCopyPath.empty() && (sCopyPath.back() == '\\' || sCopyPath.back() == '/'))
        sCopyPath.pop_back();
    sCopyPath += "-quit\\";
    // The alarm files the quit wrote read back as the lists held (a file that did not read at
    // the start is not written).
    std::optional<std::vector<std::string>> aAlarmsRead;
    if (pStore && pPage) {
        g_fnOnPageClose = [&] {
            if (ReadBytes(sUser + "ALARM.SET") == sAlarmsBefore && ReadBytes(sUser + "DEALLIST.SET") == sDealsBefore)
                return;
            for (const char* sz : {"ALARM.SET", "DEALLIST.SET"})
                if (fs::exists(sUser + sz, ec))
                    fs::copy_file(sUser + sz, sCopy + sz, fs::copy_options::overwrite_existing, ec);
            TAlarmStore copy(sCopyPath.c_str(), nullptr);
            aAlarmsRead = AlarmLines(copy);
        };
        g_pfnPageProc = SetWindowProc(pPage->Handle(), &PageCloseProc);
    }
    fnClose();
    g_fnOnPageClose = nullptr;
    m_iModalDepth = iDepth;
    for (const std::string& s : m_aBoxes)
        Log("  told: " + s);
    // A file named in the box was told as not written.
    const auto told = [&](const char* szName) {
        return std::any_of(m_aBoxes.begin(), m_aBoxes.end(), [szName](const std::string& s) {
            return s.find("没有保存") != std::string::npos && s.find(szName) != std::string::npos;
        });
    };

    fs::copy_file(sSettings, sCopy + "SETTING.INI", fs::copy_options::overwrite_existing, ec);

    // The settings.
    if (told("SETTING.INI")) {
        if (ReadBytes(sSettings) != sSettingsBefore && !bFaulty)
            Fail("the settings file, told as not written at the quit, changed");
    } else {
        const std::string sCopyFile = sCopyPath + "SETTING.INI";
        TerminalSettings t;
        t.Load(sCopyFile.c_str());
        t.Read("QuoteBoard", sCopyFile.c_str());
        VALUES read;
        read["TickFirst"] = t.bTickFirst ? "1" : "0";
        read["TrendFirst"] = t.bTrendFirst ? "1" : "0";
        read["QuoteBoard"] = t.bQuoteStrip ? "1" : "0";
        read["QuoteCol"] = std::to_string(std::clamp(int(GetPrivateProfileInt("Parameter", "QuoteCol", 2, sCopyFile.c_str())), 1, 3));
        read["QuoteBlock"] = ProfileText("Parameter", "QuoteBlock", sCopyFile); // the blocks are gone with the window
        read["Directbysell"] = GetPrivateProfileInt("Parameter", "Directbysell", 0, sCopyFile.c_str()) ? "1" : "0";
        read["LastTheme"] = std::to_string(GetPrivateProfileInt("Parameter", "LastTheme", 0, sCopyFile.c_str()));
        for (const auto& [sKey, sHeld] : held)
            if (read[sKey] != sHeld && !m_bFound)
                Fail("the quit saved " + sKey + " as " + read[sKey] + " (SETTING.INI), the program held " + sHeld);
        if (columns && !m_bFound) {
            // The tables as the next start's first board reads them.
            BoardColumnTables* pHeld = g_pColumnTables;
            g_pColumnTables = nullptr;
            {
                char szSaved[sizeof g_szUserPath];
                std::memcpy(szSaved, g_szUserPath, sizeof szSaved);
                std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", sCopyPath.c_str());
                ReadColumnTables(nullptr);
                std::memcpy(g_szUserPath, szSaved, sizeof szSaved);
            }
            const std::string sRead = g_pColumnTables ? ColumnTablesText(*g_pColumnTables) : "(none)";
            FreeColumnTables();
            g_pColumnTables = pHeld;
            if (sRead != ColumnTablesText(*columns))
                Fail("the board column tables saved at the quit read back as " + sRead + " the program held " +
                     ColumnTablesText(*columns));
        }
    }

    if (aAlarmsRead && !told("ALARM.SET") && !told("DEALLIST.SET") && !m_bFound && *aAlarmsRead != aAlarmsHeld)
        Fail("the alarm files saved at the quit read back as {" + Joined(*aAlarmsRead) + "}, the program held {" +
             Joined(aAlarmsHeld) + "}");

    // The last page: the next start opens the page shown.
    if (!sPagePath.empty() && !told("LASTPAGE.DAT") && !m_bFound && ReadLastPage() != sPagePath)
        Fail("the last page saved at the quit is \"" + ReadLastPage() + "\", the page shown was \"" + sPagePath + "\"");

    // The open page, when pages save themselves: its file reads as the page held.
    if (!sPageHeld.empty() && !bFaulty && !m_bFound) {
        // As written: the name tables that resolve the instruments' names are gone with the
        // window, so the file is compared with what the writer made of the page held.
        const std::string sRead = ReadBytes(sPageFile);
        if (sRead != sPageHeld) {
            size_t at = 0;
            while (at < sRead.size() && at < sPageHeld.size() && sRead[at] == sPageHeld[at])
                at++;
            std::string sHeldHex, sReadHex;
            for (size_t i = at; i < at + 24; i++) {
                char sz[4];
                std::snprintf(sz, sizeof sz, "%02x", i < sPageHeld.size() ? unsigned((unsigned char)sPageHeld[i]) : 0u);
                sHeldHex += sz;
                std::snprintf(sz, sizeof sz, "%02x", i < sRead.size() ? unsigned((unsigned char)sRead[i]) : 0u);
                sReadHex += sz;
            }
            Fail("the page " + sPageFile + ", saved at the quit, differs from the page shown before it from byte " +
                 std::to_string(at) + " of " + std::to_string(sRead.size()) + ": held " + sHeldHex + ", file " + sReadHex);
        }
    }
    Log("  read back: " + std::to_string(held.size()) + " settings" + (columns ? ", the column tables" : "") +
        (aAlarmsRead ? ", " + std::to_string(aAlarmsRead->size()) + " alarm(s) and condition(s)" : "") +
        (sPagePath.empty() ? "" : ", the last page") + (sPageHeld.empty() ? "" : ", the page saved"));
    fs::remove_all(sCopy, ec);
    return Result();
}
