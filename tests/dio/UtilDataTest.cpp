#include "dio/UtilData.h"

#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// An installation tree in a temporary folder: <root>bin\ holds the program, <root>CFG\ the
// program-wide settings, <root>appdata\ stands for the platform's per-user data folder.
class UtilDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sOldCwd = GetCurrentDirectory();
        m_iOldTechRecords = TUtilData::TechRecords;
        SaveEnv("XDG_DATA_HOME");
        SaveEnv("HOME");
        setenv("XDG_DATA_HOME", m_tmp.Native("appdata").c_str(), 1);
        PutFile(m_tmp.Native("bin/telvaro"), "");
    }
    void TearDown() override
    {
        SetCurrentDirectory(m_sOldCwd.c_str());
        // The record limit is process-wide: the bar tests that run later rely on its default.
        TUtilData::TechRecords = m_iOldTechRecords;
        for (auto& [name, value] : m_env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void SaveEnv(const char* szName)
    {
        const char* sz = std::getenv(szName);
        m_env.emplace_back(szName, sz ? std::optional<std::string>(sz) : std::nullopt);
    }
    std::string ProgramPath() const { return m_tmp.Program("bin\\telvaro"); }
    std::string UserSetting(const char* szSection, const char* szKey) const
    {
        char sz[256];
        GetPrivateProfileString(szSection, szKey, "?", sz, sizeof sz, (std::string(g_szUserPath) + "SETTING.INI").c_str());
        return sz;
    }

    // The section of theme n with its name and all its colours: COLORnn holds nn unless
    // given otherwise (the key as written).
    static std::string Scheme(int n, const std::string& sName, const std::map<std::string, std::string>& given)
    {
        std::string s = "[Color" + std::to_string(n) + "]\r\nName=" + sName + "\r\n";
        for (const auto& [sKey, sValue] : given)
            s += sKey + "=" + sValue + "\r\n";
        for (int i = 1; i <= CLR_COUNT; i++) {
            char szKey[16];
            std::snprintf(szKey, sizeof szKey, "COLOR%02d", i);
            bool bGiven = false;
            for (const auto& entry : given)
                bGiven = bGiven || strcasecmp(entry.first.c_str(), szKey) == 0;
            if (!bGiven)
                s += std::string(szKey) + "=" + std::to_string(i) + "\r\n";
        }
        return s;
    }

    CTempFolder m_tmp;
    std::string m_sOldCwd;
    int m_iOldTechRecords = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_env;
};

} // namespace

TEST_F(UtilDataTest, FirstRunPreparesTheUserFolderOnce)
{
    PutFile(m_tmp.Native("CFG/SETTING.INI"), "[Parameter]\r\nMaxDataRecords=20000\r\nLastTheme=0\r\n");
    {
        TUtilData util(ProgramPath().c_str());
        EXPECT_EQ(GetCurrentDirectory() + "\\", m_tmp.Program("bin\\"));
        EXPECT_EQ(std::string(g_szUserPath), m_tmp.Program("appdata\\Mirq\\"));
        // The program-wide copy, with the theme defaults added and marked as written.
        EXPECT_EQ(UserSetting("Parameter", "MaxDataRecords"), "20000");
        EXPECT_EQ(UserSetting("Parameter", "ThemeVer"), "1");
        EXPECT_EQ(UserSetting("Color0", "COLOR32"), "15198183");
        EXPECT_EQ(UserSetting("Color1", "COLOR61"), "15198183");
        EXPECT_EQ(UserSetting("Color3", "COLOR40"), "5263440");
        EXPECT_EQ(UserSetting("Font2", "FONT01"), GBK("0,19,黑体"));
        EXPECT_EQ(ColorScheme[31], 15198183u);
        EXPECT_EQ(std::string(FontScheme[0].m_szFace), GBK("黑体"));
        EXPECT_EQ(FontScheme[0].m_nSize, 19);
        EXPECT_EQ(std::string(FontScheme[1].m_szFace), GBK("宋体")) << "key default";
        EXPECT_EQ(TUtilData::TechRecords, 20000);
        std::string blocks = TakeFile(m_tmp.Native("appdata/Mirq/blocks.ini"));
        EXPECT_EQ(blocks.size(), 37u);
        EXPECT_EQ(blocks, std::string("[FileInfo]\r\nVersion=1\r\n\r\n[") + GBK("我的板块") + "]\r\n");
    }
    // A user's change of a default stays; an existing blocks file is kept.
    EXPECT_TRUE(WritePrivateProfileString("Color0", "COLOR32", "123", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    PutFile(m_tmp.Native("appdata/Mirq/blocks.ini"), "[FileInfo]\r\nVersion=1\r\n");
    TUtilData again(ProgramPath().c_str());
    EXPECT_EQ(ColorScheme[31], 123u);
    EXPECT_EQ(TakeFile(m_tmp.Native("appdata/Mirq/blocks.ini")), "[FileInfo]\r\nVersion=1\r\n");
}

// A fallback serves the run; UserPath names it only once KeepFallbackUserFolder is called.
TEST_F(UtilDataTest, UserPathFromTheIniOrItsFallback)
{
    struct {
        const char* szUserPath;
        bool bAppData;
        const char* szExpected; // under the temporary root
        bool bRefused;
    } cases[] = {
        {"users\\Li", true, "users\\Li\\", false},
        {"users\\Wang\\", true, "users\\Wang\\", false},
        // Below a plain file no folder can be made.
        {"blocker\\Li\\", true, "appdata\\Mirq\\Li\\", true},
        {"blocker\\Li\\\\", false, "cfg\\user\\Li\\", true},
        {"blocker\\..\\", true, "appdata\\Mirq\\", true},
    };
    PutFile(m_tmp.Native("blocker"), "a file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szUserPath);
        if (c.bAppData) {
            setenv("XDG_DATA_HOME", m_tmp.Native("appdata").c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
            setenv("HOME", "relative", 1);
        }
        std::string sUserPath = m_tmp.Program(c.szUserPath);
        PutFile(m_tmp.Native("CFG/UserPath.INI"), "[Path]\r\nUserPath=" + sUserPath + "\r\n");
        TUtilData util(ProgramPath().c_str());
        std::string sExpected = c.bAppData ? m_tmp.Program(c.szExpected) : std::string("..\\") + c.szExpected;
        EXPECT_EQ(std::string(g_szUserPath), sExpected);
        EXPECT_TRUE(FolderExists(g_szUserPath));
        EXPECT_TRUE(FileExists((std::string(g_szUserPath) + "blocks.ini").c_str()));
        EXPECT_FALSE(FileExists((std::string(g_szUserPath) + "AccesChk.tmp").c_str()));
        auto stored = [] {
            char szStored[260];
            GetPrivateProfileString("Path", "UserPath", "", szStored, sizeof szStored, "..\\CFG\\UserPath.INI");
            return std::string(szStored);
        };
        EXPECT_EQ(stored(), sUserPath);
        const std::string sRefused = sUserPath.back() == '\\' ? sUserPath : sUserPath + "\\";
        EXPECT_EQ(TUtilData::m_sRefusedUserFolder, c.bRefused ? sRefused : std::string());
        EXPECT_EQ(TUtilData::KeepFallbackUserFolder(), c.bRefused);
        EXPECT_EQ(stored(), c.bRefused ? sExpected : sUserPath);
        EXPECT_EQ(TUtilData::m_sRefusedUserFolder, "");
    }
}

TEST_F(UtilDataTest, ThemeColoursAndFonts)
{
    std::string ini = "[Parameter]\r\nThemeVer=1\r\nLastTheme=2\r\n" +
                      Scheme(2, "Two", {{"COLOR01", "255"}, {"COLOR64", "16777215"}, {"color16", "0x00FF00"}}) +
                      "[Color4]\r\nCOLOR01=255\r\n"
                      "[Font2]\r\n"
                      "FONT01=1,20,Arial\r\n"
                      "FONT02=3,12,AVeryLongFaceNameIndeed\r\n"
                      "FONT03=0,abc\r\n"
                      "FONT04=4\r\n"
                      "FONT05=0,13,Times New Roman\r\n"
                      "FONT06=0,14,ABCDEFGHIJKLM" + std::string(GBK("宋")) + "\r\n"
                      "FONT07=0,15,ABCDEFGHIJKL" + std::string(GBK("宋")) + "\r\n";
    PutFile(m_tmp.Native("appdata/Mirq/SETTING.INI"), ini);
    TUtilData util(ProgramPath().c_str());
    EXPECT_EQ(g_nLastTheme, 2);
    EXPECT_EQ(ColorScheme[CLR_BACKGROUND], 255u);
    EXPECT_EQ(ColorScheme[CLR_GRID_CURRENT_ROW], 16777215u);
    EXPECT_EQ(ColorScheme[15], 0x00FF00u);
    EXPECT_EQ(ColorScheme[1], 2u);
    TUtilData::LoadColors(4);
    EXPECT_EQ(ColorScheme[1], 0u) << "missing keys give 0";

    struct {
        int nIndex;
        int nBold, nSize;
        std::string sFace;
    } fonts[] = {
        {0, 1, 20, "Arial"},
        {1, 1, 12, "AVeryLongFaceN"}, // cut to the field's 14 bytes
        {4, 0, 13, "Times"},          // one word, as "%s" reads it
        {5, 0, 14, "ABCDEFGHIJKLM"},  // a double-byte character that would not fit is left out
        {6, 0, 15, std::string("ABCDEFGHIJKL") + GBK("宋")},
        {7, 0, 11, GBK("宋体")},      // missing: "0,11,宋体"
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.nIndex);
        EXPECT_EQ(FontScheme[f.nIndex].m_bBold, f.nBold);
        EXPECT_EQ(FontScheme[f.nIndex].m_nSize, f.nSize);
        EXPECT_EQ(std::string(FontScheme[f.nIndex].m_szFace), f.sFace);
    }
    // Fewer than three fields leave the rest of the entry as it was.
    std::strcpy(FontScheme[2].m_szFace, "Old");
    FontScheme[2].m_nSize = 99;
    FontScheme[3] = FontScheme[2];
    TUtilData::LoadFonts(2);
    EXPECT_EQ(FontScheme[2].m_bBold, 0);
    EXPECT_EQ(FontScheme[2].m_nSize, 99);
    EXPECT_STREQ(FontScheme[2].m_szFace, "Old");
    EXPECT_EQ(FontScheme[3].m_nSize, 99);
}

// A theme number without a name and all 64 colours of its own loads the default theme,
// which is then the one kept: every missing colour would be painted as colour 0 otherwise.
TEST_F(UtilDataTest, ThemeWithoutColoursFallsBackToTheDefault)
{
    std::map<std::string, std::string> noName;
    for (int i = 1; i <= CLR_COUNT; i++)
        noName["COLOR" + std::string(i < 10 ? "0" : "") + std::to_string(i)] = "65280";
    std::string sNoName = Scheme(4, "", noName);
    sNoName.replace(sNoName.find("Name=\r\n"), 7, "");
    std::string sShort = Scheme(5, "Short", {});
    sShort.replace(sShort.find("COLOR40=40\r\n"), 12, "");
    // The sections the first run writes for themes 2 and 3, and a theme with only its name.
    const std::string sWritten = "[COLOR2]\r\nColor32=15198183\r\nColor56=8404992\r\nColor62=12615680\r\n"
                                 "Color61=2631720\r\n[Font2]\r\nFONT01=0,30,Courier\r\n"
                                 "[COLOR3]\r\nColor32=15198183\r\nColor56=8404992\r\nColor62=12615680\r\n"
                                 "Color61=2631720\r\nColor40=5263440\r\n";
    struct {
        const char* szLastTheme;
        std::string sSections;
        int nTheme;
    } cases[] = {
        {"1", "", 1},
        {"7", "", 0},
        {"-1", "", 0},
        {"3", "[Color3]\r\n; no colours\r\n[Font3]\r\nFONT01=0,30,Courier\r\n", 0},
        {"2", sWritten, 0},
        {"3", sWritten, 0},
        {"3", "[Color3]\r\nName=Dark\r\n", 0},
        {"4", sNoName, 0},
        {"5", sShort, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szLastTheme) + "\n" + c.sSections);
        PutFile(m_tmp.Native("appdata/Mirq/SETTING.INI"),
                std::string("[Parameter]\r\nThemeVer=1\r\nLastTheme=") + c.szLastTheme + "\r\n" +
                    Scheme(0, "Default", {{"COLOR01", "255"}}) + "[Font0]\r\nFONT01=1,20,Arial\r\n" +
                    Scheme(1, "White", {{"COLOR01", "65280"}}) + "[Font1]\r\nFONT01=0,18,Tahoma\r\n" + c.sSections);
        TUtilData util(ProgramPath().c_str());
        EXPECT_EQ(g_nLastTheme, c.nTheme);
        EXPECT_EQ(ColorScheme[CLR_BACKGROUND], c.nTheme == 1 ? 65280u : 255u);
        EXPECT_EQ(ColorScheme[CLR_TAB], 57u) << "every colour of the theme";
        EXPECT_EQ(std::string(FontScheme[0].m_szFace), c.nTheme == 1 ? "Tahoma" : "Arial");
    }
}

// A new user whose program-wide settings name theme 2: the first run adds its partial
// theme sections to the user's copy, and the default theme loads.
TEST_F(UtilDataTest, FirstRunOnThemeTwoLoadsTheDefault)
{
    PutFile(m_tmp.Native("CFG/SETTING.INI"), "[Parameter]\r\nLastTheme=2\r\n" + Scheme(0, "Default", {}) +
                                                 Scheme(1, "White", {{"COLOR01", "65280"}}));
    TUtilData util(ProgramPath().c_str());
    EXPECT_EQ(UserSetting("Color2", "COLOR32"), "15198183");
    EXPECT_EQ(g_nLastTheme, 0);
    EXPECT_EQ(ColorScheme[CLR_BACKGROUND], 1u);
    EXPECT_EQ(ColorScheme[31], 15198183u) << "the default theme with the first run's colour";
}

TEST_F(UtilDataTest, CycleOrderIsAlwaysAllFifteenCodesOnce)
{
    struct {
        const char* szValue; // null: key missing
        std::vector<int> order;
        std::vector<int> shown; // positions shown
    } cases[] = {
        {"1D,1D,0T", {8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}, {0}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}},
        {nullptr, {0, 1, 2, 4, 5, 6, 7, 13, 14, 3, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}},
        // Unknown tokens are skipped two characters at a time; a lone flag at the end ends it.
        {"1Q,115,x240,1", {4, 14, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {0, 1}},
        {"1120,1120,03", {13, 2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14}, {0}},
    };
    std::string sSettings = m_tmp.Program("appdata\\Mirq\\SETTING.INI");
    TUtilData util(ProgramPath().c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szValue ? c.szValue : "(missing)");
        EXPECT_TRUE(WritePrivateProfileString("Parameter", "CycleOrder", c.szValue, sSettings.c_str()));
        TUtilData::LoadCycleOrder();
        std::vector<int> order(g_abCycleOrder, g_abCycleOrder + CYC_COUNT), shown;
        for (int i = 0; i < CYC_COUNT; i++)
            if (g_abCycleShown[i])
                shown.push_back(i);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(UtilDataTest, CycleOrderSavesWhatItLoaded)
{
    std::string sSettings = m_tmp.Program("appdata\\Mirq\\SETTING.INI");
    TUtilData util(ProgramPath().c_str());
    struct {
        const char* szValue;
        const char* szSaved;
    } cases[] = {
        {"1D,1D,0T", "1D,0T,01,03,0Y,05,015,030,060,0W,0M,0S,0X,0120,0240"},
        {"", "0T,01,03,0Y,05,015,030,060,0D,0W,0M,0S,0X,0120,0240"},
        {"0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X", "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X"},
        {"1240,1120,0X", "1240,1120,0X,0T,01,03,0Y,05,015,030,060,0D,0W,0M,0S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szValue);
        EXPECT_TRUE(WritePrivateProfileString("Parameter", "CycleOrder", c.szValue, sSettings.c_str()));
        TUtilData::LoadCycleOrder();
        ASSERT_TRUE(TUtilData::SaveCycleOrder());
        EXPECT_EQ(UserSetting("Parameter", "CycleOrder"), c.szSaved);
    }
    // A file that cannot be replaced (a folder in its place) is no save.
    std::filesystem::remove(m_tmp.Native("appdata/Mirq/SETTING.INI"));
    std::filesystem::create_directories(m_tmp.Native("appdata/Mirq/SETTING.INI/keep"));
    EXPECT_FALSE(TUtilData::SaveCycleOrder());
}

TEST_F(UtilDataTest, RecordLimitIsKeptInRangeAndTheWorkBufferFollowsIt)
{
    struct {
        const char* szValue;
        int nExpected;
    } cases[] = {
        {nullptr, 15000}, {"20000", 20000}, {"0", 100}, {"-5", 100}, {"99", 100},
        {"1000000", 1000000}, {"999999999", 1000000}, {"4294967295", 100}, {"0x7FFFFFFF", 1000000},
    };
    PutFile(m_tmp.Native("CFG/SETTING.INI"), "[Parameter]\r\n");
    TUtilData util(ProgramPath().c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szValue ? c.szValue : "(missing)");
        EXPECT_TRUE(WritePrivateProfileString("Parameter", "MaxDataRecords", c.szValue, "..\\CFG\\SETTING.INI"));
        TUtilData::LoadMaxDataRecords();
        EXPECT_EQ(TUtilData::TechRecords, c.nExpected);
    }

    EXPECT_TRUE(WritePrivateProfileString("Parameter", "MaxDataRecords", "1000", "..\\CFG\\SETTING.INI"));
    TUtilData::LoadMaxDataRecords();
    void* p = TUtilData::GetWorkBuffer();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(EMemSize(p), 1000u * 32 + 100);
    EXPECT_EQ(TUtilData::GetWorkBuffer(), p) << "kept while it is large enough";
    // The limit grows at run time: the buffer grows with it.
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "MaxDataRecords", "50000", "..\\CFG\\SETTING.INI"));
    TUtilData::LoadMaxDataRecords();
    p = TUtilData::GetWorkBuffer();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(EMemSize(p), 50000u * 32 + 100);
    std::memset(p, 0xAB, 50000u * 32 + 100);
    // A failed growth gives null, and the next call tries again.
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "MaxDataRecords", "60000", "..\\CFG\\SETTING.INI"));
    TUtilData::LoadMaxDataRecords();
    EMemFailNextAllocations(1);
    EXPECT_EQ(TUtilData::GetWorkBuffer(), nullptr);
    p = TUtilData::GetWorkBuffer();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(EMemSize(p), 60000u * 32 + 100);
}

TEST(UtilDataFunctions, UpDownColorIndex)
{
    struct {
        uint32_t uValue, uReference;
        int nExpected;
    } cases[] = {
        {0, 100, CLR_EQUAL}, {100, 100, CLR_EQUAL}, {101, 100, CLR_ABOVE}, {99, 100, CLR_BELOW},
        {5, 0, CLR_ABOVE},   {0x80000000u, 1, CLR_ABOVE}, // unsigned comparison
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpDownColorIndex(c.uValue, c.uReference), c.nExpected) << c.uValue << " vs " << c.uReference;
}

TEST(UtilDataFunctions, CurrentTimeIsTheUtcClockToTheMinute)
{
    std::time_t before = std::time(nullptr);
    TUtilData::UpdateCurrentTime();
    std::time_t after = std::time(nullptr);
    auto pack = [](std::time_t t) {
        std::tm utc {};
        gmtime_r(&t, &utc);
        return PackDateTime(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday),
                            unsigned(utc.tm_hour), unsigned(utc.tm_min));
    };
    EXPECT_GE(TUtilData::m_sCurrentTime, pack(before));
    EXPECT_LE(TUtilData::m_sCurrentTime, pack(after));
}
