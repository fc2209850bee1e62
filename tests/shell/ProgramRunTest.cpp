// The terminal's own entry run as its program runs it: a driver copied into the client
// tree's program folder, started as a process against the loopback server. Under the
// sanitizers of the build its whole start and exit are checked, the order the forms, the
// context and the application go in included.
#include "PageFixture.h"
#include "ShellFixture.h"

#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

class ProgramRunTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QUOTESERVEROPTIONS options;
        options.live.iRoundMs = 50;
        StartServer(options);
        ListLoopbackServer(m_pServer->GetPort());
        // Copies of the program-wide settings that a new user folder starts from.
        PutFile(m_client.Native("cfg/SETTING.INI"), "[Parameter]\r\nDownEach=0\r\n");
        SetUserPath(g_szUserPath);
        const std::string sProgram = m_client.Native("bin/telvaro");
        std::error_code ec;
        fs::create_hard_link(TERMINAL_DRIVER, sProgram, ec);
        if (ec)
            fs::copy_file(TERMINAL_DRIVER, sProgram, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    static void SetUserPath(const std::string& sPath)
    {
        EXPECT_TRUE(WritePrivateProfileString("Path", "UserPath", sPath.c_str(), "..\\cfg\\UserPath.INI"));
    }
    static std::string UserPath()
    {
        char sz[260] = {};
        GetPrivateProfileString("Path", "UserPath", "", sz, sizeof sz, "..\\cfg\\UserPath.INI");
        return sz;
    }

    struct RUN {
        int iExit = -1;
        std::vector<std::string> aLines;
        std::string sErrors;
        bool Has(const std::string& sLine) const { return std::find(aLines.begin(), aLines.end(), sLine) != aLines.end(); }
        // The lines that start so.
        std::vector<std::string> Starting(const std::string& sStart) const
        {
            std::vector<std::string> a;
            for (const std::string& s : aLines)
                if (s.rfind(sStart, 0) == 0)
                    a.push_back(s);
            return a;
        }
    };

    RUN Run(const QStringList& args)
    {
        RUN run;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LC_ALL");
        env.insert("XDG_DATA_HOME", QString::fromStdString(m_client.Native("appdata")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(m_client.Native("bin")));
        process.start(QString::fromStdString(m_client.Native("bin/telvaro")), args);
        if (!process.waitForStarted(10000)) {
            ADD_FAILURE() << "the program did not start";
            return run;
        }
        const bool bEnded = process.waitForFinished(240000);
        if (!bEnded) {
            process.kill();
            process.waitForFinished(10000);
        }
        EXPECT_TRUE(bEnded) << "the program did not end";
        const QString sOut = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& s : sOut.split('\n', Qt::SkipEmptyParts))
            run.aLines.push_back(s.toStdString());
        run.sErrors = process.readAllStandardError().toStdString();
        run.iExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return run;
    }

    // Ended normally and cleanly: nothing the sanitizers or the driver complained of.
    static void ExpectClean(const RUN& run)
    {
        EXPECT_EQ(run.iExit, 0);
        EXPECT_TRUE(run.Has("end 0"));
        EXPECT_EQ(run.sErrors.find("Sanitizer"), std::string::npos) << run.sErrors.substr(0, 6000);
        EXPECT_EQ(run.sErrors.find("runtime error"), std::string::npos) << run.sErrors.substr(0, 6000);
    }
};

// Leaving at the login dialog and leaving the main window: both end through the program's
// own entry, whose forms go before the context they use.
TEST_F(ProgramRunTest, TheProgramStartsAndLeavesCleanly)
{
    for (const char* szHow : {"cancel", "login"}) {
        SCOPED_TRACE(szHow);
        const RUN run = Run({szHow});
        ExpectClean(run);
        EXPECT_TRUE(run.Has("login 1 demo"));
        EXPECT_EQ(run.Has("page"), std::string(szHow) == "login");
        // Qt's widgets in Chinese, its own dialogs' dates in the Chinese short form.
        EXPECT_TRUE(run.Has("locale zh_CN 2024/3/6"));
    }
}

// A user folder that cannot be written: the user is told which folder is used instead and
// asked whether to keep it; the login dialog still takes an account there. On no, the
// folder named stays for the next start; on yes, the next starts use the fallback silently.
TEST_F(ProgramRunTest, AnUnwritableUserFolderIsToldAndTheFallbackStillLogsIn)
{
    // Below a plain file no folder can be made, whoever runs.
    PutFile(m_client.Native("blocker"), "a file");
    const std::string sRefused = m_client.Program("blocker\\user\\");
    const std::string sFallback = m_client.Program("appdata\\Mirq\\user\\");
    SetUserPath(sRefused);
    for (const char* szKeep : {"no", "yes"}) {
        SCOPED_TRACE(szKeep);
        const RUN run = Run({"login", "--account", "demo", "demo", "--keep-folder", szKeep});
        ExpectClean(run);
        const std::vector<std::string> aBoxes = run.Starting("box 警告: 无法写入用户目录");
        ASSERT_EQ(aBoxes.size(), 1u);
        EXPECT_NE(aBoxes[0].find("“" + m_client.Native("blocker/user") + "”"), std::string::npos) << aBoxes[0];
        EXPECT_NE(aBoxes[0].find("“" + m_client.Native("appdata/Mirq/user") + "”"), std::string::npos) << aBoxes[0];
        // The account field is there to type into, and the login with it opens the page.
        ASSERT_EQ(run.Starting("login 1").size(), 1u);
        EXPECT_TRUE(run.Has("typed demo"));
        EXPECT_TRUE(run.Has("page"));
        EXPECT_EQ(UserPath(), std::string(szKeep) == "yes" ? sFallback : sRefused);
    }
    const RUN again = Run({"cancel"});
    ExpectClean(again);
    EXPECT_TRUE(again.Starting("box 警告").empty());
    EXPECT_TRUE(again.Has("login 1 demo"));
}

namespace {

// The schemes of tools/demo-colors.ini by section, as run.sh writes them into the settings.
std::map<std::string, std::map<std::string, std::string>> DemoSchemes()
{
    std::map<std::string, std::map<std::string, std::string>> schemes;
    std::istringstream in(TakeFile(TELVARO_SOURCE_DIR "/tools/demo-colors.ini"));
    std::string sLine, sSection;
    while (std::getline(in, sLine)) {
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        const size_t eq = sLine.find('=');
        if (!sLine.empty() && sLine[0] == '[')
            sSection = sLine.substr(1, sLine.find(']') - 1);
        else if (!sLine.empty() && sLine[0] != ';' && eq != std::string::npos)
            schemes[sSection][sLine.substr(0, eq)] = sLine.substr(eq + 1);
    }
    return schemes;
}

std::string Hex(const std::string& sDecimal)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%06X", unsigned(std::stoul(sDecimal)));
    return sz;
}

} // namespace

// A page of a board, a K-line chart and an intraday chart under the demo's two colour schemes:
// the user picks 白底 with the tool bar and leaves; the program started again restores the
// page with every pane in 白底, as it showed when the user left, the K-line's indicator lines
// in their 白底 colours too.
TEST_F(ProgramRunTest, RestoredPanesComeUpInTheSchemeLeftIn)
{
    const auto schemes = DemoSchemes();
    ASSERT_EQ(schemes.size(), 2u);
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    for (const auto& [sSection, keys] : schemes)
        for (const auto& [sKey, sValue] : keys)
            EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), sKey.c_str(), Utf8ToGbk(sValue).c_str(), sSettings.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "ThemeVer", "1", sSettings.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "LastTheme", "0", sSettings.c_str()));
    // The system indicators, as run.sh makes them.
    {
        QProcess make;
        make.start(MKINDEXFILE, {TELVARO_INDICATOR_SOURCES,
                                 QString::fromStdString(m_client.Native().substr(0, m_client.Native().size() - 1))});
        ASSERT_TRUE(make.waitForFinished(60000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    }
    pagefix::Leaf board, chart, trend;
    board.nType = VIEW_REPORT;
    chart.nType = VIEW_TECH;
    chart.wRow = 2;
    chart.uAreas = 3;
    chart.areaNames = {"K", "VOL", "MACD"};
    trend.nType = VIEW_REND;
    trend.wRow = 3;
    trend.uAreas = 2;
    pagefix::Node top, left, right, upper, lower;
    top.iFirst = 1;
    top.iSecond = 2;
    left.iLeaf = 0;
    left.fRatio = 0.5f;
    right.iFirst = 3;
    right.iSecond = 4;
    right.nSide = SIDE_RIGHT;
    right.fRatio = 0.5f;
    upper.iLeaf = 1;
    upper.nSide = SIDE_TOP;
    upper.fRatio = 0.5f;
    lower.iLeaf = 2;
    lower.nSide = SIDE_BOTTOM;
    lower.fRatio = 0.5f;
    const std::string sPage = std::string(g_szUserPath) + "mqpage0.ppg";
    const std::string sBytes = pagefix::PageBytes(12, "charts", {top, left, right, upper, lower}, {board, chart, trend});
    ASSERT_TRUE(WriteFileReplacing(sPage.c_str(), sBytes.data(), sBytes.size()));
    std::string sLast(260, '\0');
    std::memcpy(sLast.data(), sPage.data(), sPage.size());
    const std::string sLastPage = std::string(g_szUserPath) + "LASTPAGE.DAT";
    ASSERT_TRUE(WriteFileReplacing(sLastPage.c_str(), sLast.data(), sLast.size()));

    const RUN chosen = Run({"login", "--next-scheme", "--panes"});
    ExpectClean(chosen);
    ASSERT_TRUE(chosen.Has("theme 1"));
    const RUN restored = Run({"login", "--panes"});
    ExpectClean(restored);
    ASSERT_TRUE(restored.Has("theme 1"));

    // In both runs the board shows its odd or even rows' colour most (which of the two
    // depends on the rows loaded by then), the charts their background.
    const auto& white = schemes.at("Color1");
    for (const RUN* pRun : {&chosen, &restored}) {
        const std::vector<std::string> aPanes = pRun->Starting("pane ");
        ASSERT_EQ(aPanes.size(), 3u);
        const std::string sBoard = aPanes[0].substr(std::strlen("pane 8193 "));
        EXPECT_TRUE(sBoard == Hex(white.at("COLOR17")) || sBoard == Hex(white.at("COLOR63"))) << aPanes[0];
        EXPECT_EQ(aPanes[1], "pane 4098 " + Hex(white.at("COLOR01")));
        EXPECT_EQ(aPanes[2], "pane 4097 " + Hex(white.at("COLOR01")));
    }
    // K with MA on it: the price bars' colour, then MA1..MA4 in entries 3.. of the scheme.
    const std::vector<std::string> aLines = restored.Starting("lines ");
    EXPECT_EQ(aLines, chosen.Starting("lines "));
    ASSERT_EQ(aLines.size(), 1u);
    const std::string sMa = " " + Hex(white.at("COLOR04")) + " " + Hex(white.at("COLOR05")) + " " +
                            Hex(white.at("COLOR06")) + " " + Hex(white.at("COLOR07"));
    EXPECT_NE(aLines[0].find(sMa), std::string::npos) << aLines[0];
}

// The start-up hides the tools of every view kind before the page comes; the page's active
// view then brings its own: 板块 over the default board, the chart tools over a K-line page.
TEST_F(ProgramRunTest, TheToolsAtTheStartAreThoseOfTheActiveView)
{
    pagefix::Leaf chart;
    chart.nType = VIEW_TECH;
    chart.wRow = 2;
    chart.uAreas = 2;
    chart.areaNames = {"K", "VOL"};
    const std::string sPage = std::string(g_szUserPath) + "mqpage0.ppg";
    const std::string sBytes = pagefix::PageBytes(12, "chart", {pagefix::Node {0}}, {chart});
    ASSERT_TRUE(WriteFileReplacing(sPage.c_str(), sBytes.data(), sBytes.size()));
    const std::string sLastPage = std::string(g_szUserPath) + "LASTPAGE.DAT";
    const RUN board = Run({"login", "--tools"});
    ExpectClean(board);
    EXPECT_EQ(board.Starting("tools "), std::vector<std::string> {"tools 8193 板块=1 分析=0 画线=0 周期=0 信息=0"});

    std::string sLast(260, '\0');
    std::memcpy(sLast.data(), sPage.data(), sPage.size());
    ASSERT_TRUE(WriteFileReplacing(sLastPage.c_str(), sLast.data(), sLast.size()));
    const RUN kline = Run({"login", "--tools"});
    ExpectClean(kline);
    EXPECT_EQ(kline.Starting("tools "), std::vector<std::string> {"tools 4098 板块=0 分析=1 画线=1 周期=14 信息=1"});
}

// A new user whose settings name theme 2, which has no colours but the few the first run
// writes for it: the program starts on the default theme, and keeps that one at quit.
TEST_F(ProgramRunTest, ThemeWithoutItsColoursStartsOnTheDefault)
{
    const auto schemes = DemoSchemes();
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    for (const auto& [sSection, keys] : schemes)
        for (const auto& [sKey, sValue] : keys)
            EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), sKey.c_str(), Utf8ToGbk(sValue).c_str(), sSettings.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "LastTheme", "2", sSettings.c_str()));

    const RUN run = Run({"login", "--panes"});
    ExpectClean(run);
    EXPECT_TRUE(run.Has("theme 0"));
    char sz[16] = {};
    GetPrivateProfileString("Parameter", "LastTheme", "", sz, sizeof sz, sSettings.c_str());
    EXPECT_STREQ(sz, "0");
    // The first run's colours of theme 2 are there; the board shows the default theme's rows.
    GetPrivateProfileString("COLOR2", "Color32", "", sz, sizeof sz, sSettings.c_str());
    EXPECT_STREQ(sz, "15198183");
    const auto& classic = schemes.at("Color0");
    const std::vector<std::string> aPanes = run.Starting("pane ");
    ASSERT_EQ(aPanes.size(), 1u);
    const std::string sBoard = aPanes[0].substr(aPanes[0].rfind(' ') + 1);
    EXPECT_TRUE(sBoard == Hex(classic.at("COLOR17")) || sBoard == Hex(classic.at("COLOR63"))) << aPanes[0];
}

// Indicator saves that fail as the program ends. One that starts as the forms go (the
// formula manager closing with a change) is told while the application stands, before the
// entry returns; one that starts after the entry returned finds no screen and is written
// to the log. The program ends either way.
TEST_F(ProgramRunTest, IndicatorSaveFailingAtTheEndIsToldAndTheProgramEnds)
{
    // The user's indicator file cannot be read: no save may replace it.
    PutFile(m_client.Native("user/mqindexu.dat/inside"), "kept");
    const std::string sRefused = "自定义指标配置文件无法读取，为免覆盖其中的指标，没有保存。  ";

    const RUN onClose = Run({"login", "--save-on-close"});
    ExpectClean(onClose);
    const auto itBox = std::find(onClose.aLines.begin(), onClose.aLines.end(), "box 错误: " + sRefused);
    const auto itEnd = std::find(onClose.aLines.begin(), onClose.aLines.end(), "end 0");
    EXPECT_TRUE(itBox < itEnd) << "told before the entry returned";

    const RUN afterEnd = Run({"login", "--save-after-end"});
    ExpectClean(afterEnd);
    EXPECT_FALSE(afterEnd.Has("box 错误: " + sRefused));
    EXPECT_NE(afterEnd.sErrors.find("错误: " + sRefused), std::string::npos) << afterEnd.sErrors.substr(0, 6000);
    EXPECT_EQ(TakeFile(m_client.Native("user/mqindexu.dat/inside")), "kept");
}
