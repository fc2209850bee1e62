/*
 * Puts the demo trading program into a terminal's tree and reads back whether it takes
 * command-line orders. InstallDemoTrader works in a fixed order: folders, program and library,
 * settings file, then slot 0 of TRADING.INI, so the slot names the program once its files are in
 * place. A failing step returns a reason and leaves the earlier steps done.
 */
#include "tools/demotrader/Install.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Copies a file over another through a temporary file beside it, keeping its permissions;
// a running copy of the program keeps its own file.
bool ReplaceFile(const fs::path& from, const fs::path& to, std::string* pWhy)
{
    std::error_code ec;
    const fs::path temp = to.string() + ".new";
    fs::remove(temp, ec);
    // rename returns nothing, so the comma expression hands its ec to the condition. Both names
    // lie in one folder, which lets the rename swap the file in one step.
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec) || (fs::rename(temp, to, ec), ec)) {
        fs::remove(temp, ec);
        *pWhy = "cannot copy " + from.string() + " to " + to.string();
        return false;
    }
    return true;
}

std::string ProfileValue(const char* szSection, const char* szKey, const char* szDefault, const std::string& sFile)
{
    char sz[4096] = {};
    GetPrivateProfileString(szSection, szKey, szDefault, sz, sizeof sz, sFile.c_str());
    return sz;
}

// Cuts at the last slash or backslash, so Windows and POSIX paths both work: "C:\a\b" gives "b",
// and a bare name comes back whole.
std::string FileNameOf(const std::string& s)
{
    const size_t i = s.find_last_of("/\\");
    return i == std::string::npos ? s : s.substr(i + 1);
}

} // namespace

bool InstallDemoTrader(const std::string& sSource, const std::string& sTree, int iMode, std::string* pReport)
{
    if (iMode < 0 || iMode > 5) {
        *pReport = "the demo trading program takes modes 1 to 5";
        return false;
    }
    std::error_code ec;
    // Exe0 is stored for another program to read, so the path must not depend on this process's
    // current directory.
    const fs::path tree = fs::absolute(sTree, ec).lexically_normal();
    const fs::path folder = tree / "trader";
    fs::create_directories(folder, ec);
    fs::create_directories(tree / "cfg", ec);
    if (!fs::is_directory(folder) || !fs::is_directory(tree / "cfg")) {
        *pReport = "cannot make the folders of " + tree.string();
        return false;
    }
    const fs::path program = folder / TRADER_PROGRAM_NAME;
    if (!ReplaceFile(fs::path(sSource) / TRADER_PROGRAM_NAME, program, pReport)
        || !ReplaceFile(fs::path(sSource) / "TRADEIF.DLL", folder / "TRADEIF.DLL", pReport))
        return false;
    // Its settings: orders on the command line are taken once the terminal switched them on.
    const std::string sIni = ProgramPath((folder / TRADER_PROGRAM_NAME).string() + ".ini");
    // An existing settings file is kept, so installing again does not undo a UseCmdLine that was
    // set to 1.
    if (!FileExists(sIni.c_str())
        && (!WritePrivateProfileString("Config", "UseCmdLine", "0", sIni.c_str())
            || !WritePrivateProfileString("Config", "Client Mode", "0", sIni.c_str()))) {
        *pReport = "cannot write " + NativePath(sIni.c_str());
        return false;
    }

    const std::string sTrading = ProgramPath((tree / "cfg" / "TRADING.INI").string());
    const std::string sExe = ProfileValue("CONSIGN", "Exe0", "", sTrading);
    // Compared by file name alone: a demo trader registered from another folder passes and gets
    // the new path.
    if (!sExe.empty() && FileNameOf(sExe) != TRADER_PROGRAM_NAME) {
        *pReport = "slot 0 of " + NativePath(sTrading.c_str()) + " holds " + sExe + ": left as it is";
        return true;
    }
    const std::string sCompany = ProfileValue("CONSIGN", "Company", "#", sTrading);
    bool bOk = WritePrivateProfileString("CONSIGN", "Exe0", program.string().c_str(), sTrading.c_str());
    if (ProfileValue("CONSIGN", "Name0", "", sTrading).empty())
        bOk = bOk && WritePrivateProfileString("CONSIGN", "Name0", GBK("演示交易"), sTrading.c_str());
    // Mode 4 writes "4" in any case; mode 0 writes "3" when the key is missing ("#") and leaves a
    // stored "2" alone.
    if (iMode > 0 || sCompany == "#") {
        const std::string sMode = std::to_string(iMode > 0 ? iMode : TRADER_DEFAULT_MODE);
        bOk = bOk && WritePrivateProfileString("CONSIGN", "Company", sMode.c_str(), sTrading.c_str());
    }
    if (!bOk) {
        *pReport = "cannot write " + NativePath(sTrading.c_str());
        return false;
    }
    *pReport = "the demo trading program " + program.string() + " is slot 0 of " + NativePath(sTrading.c_str())
        + ", hand-off mode " + ProfileValue("CONSIGN", "Company", "", sTrading);
    return true;
}

// Either file is enough; a missing file or key counts as 0, and values other than 1 do not enable
// it.
bool CommandLineEnabled(const std::string& sFolder)
{
    const std::string sIni = ProgramPath(sFolder + "/" + TRADER_PROGRAM_NAME + ".ini");
    const std::string sRes = ProgramPath(sFolder + "/res/" + TRADER_PROGRAM_NAME + ".ini");
    return GetPrivateProfileInt("Config", "UseCmdLine", 0, sIni.c_str()) == 1
        || GetPrivateProfileInt("System", "UseCommandLine", 0, sRes.c_str()) == 1;
}
