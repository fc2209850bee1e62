#include "dio/UtilData.h"

#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

char g_szUserPath[260];
COLORREF ColorScheme[CLR_COUNT];
FontSpec FontScheme[FONT_COUNT];
int g_nLastTheme;
BYTE g_abCycleOrder[CYC_COUNT];
BYTE g_abCycleShown[CYC_COUNT];

int TUtilData::TechRecords = TUtilData::DEFAULT_TECH_RECORDS;
PackedDateTime TUtilData::m_sCurrentTime;
bool TUtilData::m_bComputerClock;
std::string TUtilData::m_sRefusedUserFolder;

namespace {

const char kUserPathIni[] = "..\\CFG\\UserPath.INI";
const char kProgramSettings[] = "..\\CFG\\SETTING.INI";
const char kDefaultCycleOrder[] = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";

// Period tokens of the "CycleOrder" value, indexed by cycle code.
const char* const kCycleTokens[CYC_COUNT] = {"T", "1", "3", "Y", "5", "15", "30", "60",
                                              "D", "W", "M", "S", "X", "120", "240"};

struct THEME_DEFAULT {
    const char* szSection;
    const char* szKey;
    const char* szValue; // UTF-8
};

// Written once into the user's copy, when its ThemeVer is still 0.
const THEME_DEFAULT kThemeDefaults[] = {
    {"COLOR0", "Color32", "15198183"}, {"COLOR0", "Color56", "8404992"},
    {"COLOR0", "Color62", "12615680"}, {"COLOR0", "Color61", "2631720"},
    {"COLOR0", "Color40", "5263440"},
    {"COLOR1", "Color32", "16761992"}, {"COLOR1", "Color56", "16768185"},
    {"COLOR1", "Color62", "16772829"}, {"COLOR1", "Color61", "15198183"},
    {"COLOR2", "Color32", "15198183"}, {"COLOR2", "Color56", "8404992"},
    {"COLOR2", "Color62", "12615680"}, {"COLOR2", "Color61", "2631720"},
    {"COLOR3", "Color32", "15198183"}, {"COLOR3", "Color56", "8404992"},
    {"COLOR3", "Color62", "12615680"}, {"COLOR3", "Color61", "2631720"},
    {"COLOR3", "Color40", "5263440"},
};
const THEME_DEFAULT kFontDefaults[] = {
    {nullptr, "Font01", "0,19,黑体"},    {nullptr, "Font08", "0,16,Tahoma"},
    {nullptr, "Font09", "0,19,Tahoma"},  {nullptr, "Font11", "0,32,Tahoma"},
    {nullptr, "Font15", "0,15,Tahoma"},
};

// The empty user block file: a version entry and one empty block.
const char kNewBlocksFile[] = "[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n";

void* s_pWorkBuffer;
size_t s_nWorkBufferSize;

std::string UserFile(const char* szName)
{
    return std::string(g_szUserPath) + szName;
}

bool SetUserPath(const std::string& sPath)
{
    if (sPath.size() >= sizeof g_szUserPath)
        return false;
    std::memcpy(g_szUserPath, sPath.c_str(), sPath.size() + 1);
    return true;
}

// The platform's per-user data folder ('\'-written, no trailing '\'), created when missing;
// empty when there is none.
std::string AppDataFolder()
{
    std::string sNative;
    const char* szXdg = std::getenv("XDG_DATA_HOME");
    const char* szHome = std::getenv("HOME");
    if (szXdg && szXdg[0] == '/')
        sNative = szXdg;
    else if (szHome && szHome[0] == '/')
        sNative = std::string(szHome) + "/.local/share";
    else
        return std::string();
    std::string sFolder = ProgramPath(sNative);
    while (sFolder.size() > 1 && sFolder.back() == '\\')
        sFolder.pop_back();
    if (!CreateFolderPath(sFolder.c_str()))
        return std::string();
    return sFolder;
}

bool IsWritableFolder(const std::string& sFolder)
{
    if (!CreateFolderPath(sFolder.c_str()))
        return false;
    std::string sProbe = sFolder + "AccesChk.tmp";
    int fd = PlatOpen(sProbe.c_str(), PF_WRITE | PF_CREATE);
    if (fd < 0)
        return false;
    PlatClose(fd);
    DeleteFile(sProbe.c_str());
    return true;
}

// "<app data>\Mirq\" or, without one, "..\cfg\user\", with szLeaf as a sub-folder when given.
std::string UserFolderUnderAppData(const std::string& sLeaf)
{
    std::string sAppData = AppDataFolder();
    std::string sFolder = sAppData.empty() ? std::string("..\\cfg\\user\\") : sAppData + "\\Mirq\\";
    if (!sLeaf.empty())
        sFolder += sLeaf + "\\";
    return sFolder;
}

// The last component of a folder path, without the separators after it; "" for "." and "..".
std::string LastComponent(std::string sPath)
{
    while (!sPath.empty() && (sPath.back() == '\\' || sPath.back() == '/'))
        sPath.pop_back();
    size_t uSlash = sPath.find_last_of("\\/");
    std::string sLeaf = uSlash == std::string::npos ? sPath : sPath.substr(uSlash + 1);
    if (sLeaf == "." || sLeaf == "..")
        sLeaf.clear();
    return sLeaf;
}

void FindUserFolder()
{
    char szPath[260] = {};
    GetPrivateProfileString("Path", "UserPath", "", szPath, sizeof szPath, kUserPathIni);
    std::string sPath = szPath;
    if (sPath.empty()) {
        std::string sFolder = UserFolderUnderAppData(std::string());
        CreateFolderPath(sFolder.c_str());
        SetUserPath(sFolder);
        return;
    }
    if (sPath.back() != '\\')
        sPath += '\\';
    if (sPath.size() < sizeof g_szUserPath && IsWritableFolder(sPath)) {
        SetUserPath(sPath);
        return;
    }
    // The fallback serves this run; whether later runs keep it is the user's choice
    // (KeepFallbackUserFolder), so the folder named is tried again at the next start.
    std::string sFallback = UserFolderUnderAppData(LastComponent(sPath));
    if (sFallback.size() >= sizeof g_szUserPath)
        sFallback = UserFolderUnderAppData(std::string());
    CreateFolderPath(sFallback.c_str());
    SetUserPath(sFallback);
    TUtilData::m_sRefusedUserFolder = sPath;
}

// False when they could not be written: ThemeVer stays 0, so the next start writes them.
[[nodiscard]] bool WriteThemeDefaults(const std::string& sSettings)
{
    CProfileBatch batch(sSettings.c_str());
    bool bOk = true;
    for (const THEME_DEFAULT& d : kThemeDefaults)
        bOk = WritePrivateProfileString(d.szSection, d.szKey, d.szValue, sSettings.c_str()) && bOk;
    for (int n = 0; n < 4; n++) {
        char szSection[16];
        std::snprintf(szSection, sizeof szSection, "Font%d", n);
        for (const THEME_DEFAULT& d : kFontDefaults)
            bOk = WritePrivateProfileString(szSection, d.szKey, GBK(d.szValue), sSettings.c_str()) && bOk;
    }
    bOk = WritePrivateProfileString("Parameter", "ThemeVer", "1", sSettings.c_str()) && bOk;
    return batch.Commit() && bOk;
}

// Reads a decimal number as "%d" does; false when there is none.
bool ScanInt(const char** ppText, int* pValue)
{
    char* pEnd;
    long l = std::strtol(*ppText, &pEnd, 10);
    if (pEnd == *ppText)
        return false;
    *pValue = int(std::clamp<long>(l, INT_MIN, INT_MAX));
    *ppText = pEnd;
    return true;
}

// "bold,size,face" as "%d,%d,%s" reads it; fields after the first missing one stay as they
// were. The face is one word, cut to 14 bytes without splitting a double-byte character.
void ParseFontSpec(const char* szText, FontSpec* pFont)
{
    int nBold, nSize;
    if (!ScanInt(&szText, &nBold))
        return;
    pFont->m_bBold = BYTE(nBold & 1);
    if (*szText++ != ',' || !ScanInt(&szText, &nSize))
        return;
    pFont->m_nSize = nSize;
    if (*szText++ != ',')
        return;
    while (*szText && std::isspace(static_cast<unsigned char>(*szText)))
        szText++;
    size_t n = 0;
    while (szText[n] && !std::isspace(static_cast<unsigned char>(szText[n]))) {
        size_t nChar = IsGbkLead(static_cast<unsigned char>(szText[n])) && szText[n + 1] ? 2 : 1;
        if (n + nChar > sizeof pFont->m_szFace - 1)
            break;
        n += nChar;
    }
    if (n == 0)
        return;
    std::memcpy(pFont->m_szFace, szText, n);
    pFont->m_szFace[n] = '\0';
}

} // namespace

TUtilData::TUtilData(const char* szProgramPath)
{
    std::string sFolder = szProgramPath ? szProgramPath : GetModuleFileName();
    size_t uCut = sFolder.find_last_of("\\/");
    if (uCut != std::string::npos)
        sFolder.erase(uCut == 0 ? 1 : uCut);
    SetCurrentDirectory(sFolder.c_str());

    m_sRefusedUserFolder.clear();
    FindUserFolder();
    // Nothing can be told before the program's entry runs. The user folder was found
    // writable (or a fallback was taken, which the start-up reports); a copy or file that is
    // missing all the same reads as defaults, and these steps are taken again next start.
    std::string sSettings = UserFile("SETTING.INI");
    if (!FileExists(sSettings.c_str()))
        (void)CopyFile(kProgramSettings, sSettings.c_str(), TRUE);
    if (GetPrivateProfileInt("Parameter", "ThemeVer", 0, sSettings.c_str()) == 0)
        (void)WriteThemeDefaults(sSettings);
    std::string sBlocks = UserFile("blocks.ini");
    if (!FileExists(sBlocks.c_str())) {
        const char* szBlocks = GBK(kNewBlocksFile);
        (void)WriteFileReplacing(sBlocks.c_str(), szBlocks, std::strlen(szBlocks));
    }
    UpdateCurrentTime();
    LoadAll();
}

bool TUtilData::KeepFallbackUserFolder()
{
    if (m_sRefusedUserFolder.empty())
        return false;
    if (!WritePrivateProfileString("Path", "UserPath", g_szUserPath, kUserPathIni))
        return false;
    m_sRefusedUserFolder.clear();
    return true;
}

TUtilData::~TUtilData()
{
    if (s_pWorkBuffer)
        EMemFree(s_pWorkBuffer);
    s_pWorkBuffer = nullptr;
    s_nWorkBufferSize = 0;
}

void TUtilData::LoadColors(int nTheme)
{
    std::string sSettings = UserFile("SETTING.INI");
    char szSection[24], szKey[16];
    std::snprintf(szSection, sizeof szSection, "Color%d", nTheme);
    for (int i = 0; i < CLR_COUNT; i++) {
        std::snprintf(szKey, sizeof szKey, "COLOR%02d", i + 1);
        ColorScheme[i] = COLORREF(GetPrivateProfileInt(szSection, szKey, 0, sSettings.c_str()));
    }
}

bool TUtilData::HasWholeTheme(int nTheme)
{
    const std::string sSettings = UserFile("SETTING.INI");
    char szSection[24], szKey[16], szValue[4];
    std::snprintf(szSection, sizeof szSection, "Color%d", nTheme);
    if (GetPrivateProfileString(szSection, "Name", "", szValue, sizeof szValue, sSettings.c_str()) == 0)
        return false;
    // A key that is missing reads as the default, which no stored value is.
    const char kMissing[] = "\x01";
    for (int i = 0; i < CLR_COUNT; i++) {
        std::snprintf(szKey, sizeof szKey, "COLOR%02d", i + 1);
        GetPrivateProfileString(szSection, szKey, kMissing, szValue, sizeof szValue, sSettings.c_str());
        if (std::strcmp(szValue, kMissing) == 0)
            return false;
    }
    return true;
}

void TUtilData::LoadFonts(int nTheme)
{
    std::string sSettings = UserFile("SETTING.INI");
    char szSection[24], szKey[16], szValue[32];
    std::snprintf(szSection, sizeof szSection, "Font%d", nTheme);
    for (int i = 0; i < FONT_COUNT; i++) {
        std::snprintf(szKey, sizeof szKey, "FONT%02d", i + 1);
        GetPrivateProfileString(szSection, szKey, GBK("0,11,宋体"), szValue, sizeof szValue,
                                sSettings.c_str());
        ParseFontSpec(szValue, &FontScheme[i]);
    }
}

void TUtilData::LoadCycleOrder()
{
    char szValue[64];
    GetPrivateProfileString("Parameter", "CycleOrder", kDefaultCycleOrder, szValue, sizeof szValue,
                            UserFile("SETTING.INI").c_str());
    int n = 0;
    const char* p = szValue;
    while (*p && n < CYC_COUNT) {
        BYTE bShown = p[0] != '0';
        int nCode = -1;
        size_t nLen = 0;
        for (int c = 0; c < CYC_COUNT && nCode < 0; c++) {
            nLen = std::strlen(kCycleTokens[c]);
            if (std::strncmp(p + 1, kCycleTokens[c], nLen) == 0 && (p[1 + nLen] == ',' || p[1 + nLen] == '\0'))
                nCode = c;
        }
        if (nCode < 0) {
            // Past the flag and one more character, never past the end.
            p += p[1] ? 2 : 1;
            continue;
        }
        p += 1 + nLen;
        if (*p == ',')
            p++;
        g_abCycleOrder[n] = BYTE(nCode);
        g_abCycleShown[n] = bShown;
        if (!std::memchr(g_abCycleOrder, nCode, size_t(n)))
            n++;
    }
    for (int c = 0; c < CYC_COUNT; c++) {
        if (!std::memchr(g_abCycleOrder, c, size_t(n))) {
            g_abCycleOrder[n] = BYTE(c);
            g_abCycleShown[n] = 0;
            n++;
        }
    }
}

bool TUtilData::SaveCycleOrder()
{
    std::string sValue;
    for (int i = 0; i < CYC_COUNT; i++) {
        if (g_abCycleOrder[i] >= CYC_COUNT)
            continue;
        sValue += g_abCycleShown[i] ? '1' : '0';
        sValue += kCycleTokens[g_abCycleOrder[i]];
        sValue += ',';
    }
    if (!sValue.empty())
        sValue.pop_back();
    return WritePrivateProfileString("Parameter", "CycleOrder", sValue.c_str(), UserFile("SETTING.INI").c_str());
}

void TUtilData::LoadMaxDataRecords()
{
    int n = GetPrivateProfileInt("Parameter", "MaxDataRecords", DEFAULT_TECH_RECORDS, kProgramSettings);
    TechRecords = std::clamp<int>(n, MIN_TECH_RECORDS, MAX_TECH_RECORDS);
}

void TUtilData::LoadAll()
{
    const std::string sSettings = UserFile("SETTING.INI");
    g_nLastTheme = GetPrivateProfileInt("Parameter", "LastTheme", 0, sSettings.c_str());
    // A theme short of colours would paint them in colour 0 (black on black) and be kept so
    // at quit: the default theme serves instead.
    if (!HasWholeTheme(g_nLastTheme))
        g_nLastTheme = 0;
    LoadMaxDataRecords();
    LoadColors(g_nLastTheme);
    LoadFonts(g_nLastTheme);
    LoadCycleOrder();
    LoadHotKeys();
}

void* TUtilData::GetWorkBuffer()
{
    size_t nWanted = size_t(TechRecords) * 32 + 100;
    if (s_pWorkBuffer && s_nWorkBufferSize >= nWanted)
        return s_pWorkBuffer;
    if (s_pWorkBuffer)
        EMemFree(s_pWorkBuffer);
    s_pWorkBuffer = EMemAlloc(nWanted);
    s_nWorkBufferSize = s_pWorkBuffer ? nWanted : 0;
    return s_pWorkBuffer;
}

void TUtilData::UpdateCurrentTime()
{
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    m_sCurrentTime = PackDateTime(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday),
                                  unsigned(utc.tm_hour), unsigned(utc.tm_min));
    m_bComputerClock = true;
}

int UpDownColorIndex(uint32_t uValue, uint32_t uReference)
{
    if (uValue == 0 || uValue == uReference)
        return CLR_EQUAL;
    return uValue > uReference ? CLR_ABOVE : CLR_BELOW;
}
