// The terminal's own entry run as its program runs it: a driver copied into the client
// tree's program folder, started as a process against the loopback server. Under the
// sanitizers of the build its whole start and exit are checked, the order the forms, the
// context and the application go in included.
#include "ShellFixture.h"

#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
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
        WritePrivateProfileString("Path", "UserPath", sPath.c_str(), "..\\cfg\\UserPath.INI");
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
