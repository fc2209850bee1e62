/*
 * Checks how addresses, local paths and programs reach the desktop, without opening or starting
 * anything real in all but the last test. A recorder object swaps in its own launcher, the test
 * calls OpenUrl, OpenLocalPath or StartProgram, and the recorder's list then shows what got
 * through. Launchers, PATH and the current folder belong to the whole process, so whatever a test
 * changes it puts back before it ends. Paths are made under a temporary folder, in the system's
 * own form through Native and in the tested functions' form through Program.
 */
#include "platform/forms/Desktop.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Takes the addresses OpenUrl would hand to the desktop, for the scope.
class CLaunches {
public:
    CLaunches()
    {
        // SetUrlLauncher hands back the launcher it replaces, which is kept for the destructor.
        // The lambda holds this, so the recorder has to stay in place for as long as its launcher
        // is installed.
        m_fnOld = SetUrlLauncher([this](const std::string& sUrl) {
            aUrls.push_back(sUrl);
            return bAnswer;
        });
    }
    ~CLaunches() { SetUrlLauncher(m_fnOld); }
    std::vector<std::string> aUrls;
    bool bAnswer = true;

private:
    UrlLauncher m_fnOld;
};

} // namespace

TEST(DesktopTest, OpensHttpAndHttpsAddressesEncoded)
{
    // Scheme and host come out in lower case, outer spaces go, and characters beyond ASCII become
    // the percent-encoded bytes of their UTF-8 form: 新 gives %E6%96%B0. The %20 already in the
    // last address must not turn into %2520.
    struct {
        const char* szUtf8;
        const char* szWant;
    } aCases[] = {
        {"http://example.com/", "http://example.com/"},
        {"HTTPS://Example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"  http://example.com/x  ", "http://example.com/x"},
        {"http://example.com/新闻?q=行情", "http://example.com/%E6%96%B0%E9%97%BB?q=%E8%A1%8C%E6%83%85"},
        {"http://user@example.com:8080/p%20q", "http://user@example.com:8080/p%20q"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szUtf8);
        CLaunches launches;
        // The table is in UTF-8 but OpenUrl takes GBK, so a missing conversion on either side
        // would show up as wrong percent codes.
        EXPECT_TRUE(OpenUrl(Utf8ToGbk(c.szUtf8)));
        EXPECT_EQ(launches.aUrls, (std::vector<std::string>{c.szWant}));
    }
    // The handler's failure is the answer.
    CLaunches launches;
    launches.bAnswer = false;
    EXPECT_FALSE(OpenUrl("http://example.com/"));
    // The failed address was still handed over exactly once: a failure is not tried again.
    EXPECT_EQ(launches.aUrls.size(), 1u);
}

TEST(DesktopTest, RefusesEverythingElseWithoutAskingTheDesktop)
{
    // The reasons differ: nothing left after trimming, another scheme, no scheme at all, no host
    // after the slashes, a control character behind an otherwise good address, and a space inside
    // the host.
    const char* aRefused[] = {
        "",
        "   ",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "mailto:support@example.com",
        "ftp://example.com/",
        "iexplore.exe",
        "www.example.com",
        "C:\\Program Files\\x.exe",
        "http://",
        "http:///path",
        "http://example.com/\nhttp://evil.example/",
        "http://example.com/a\x01",
        "http://exa mple.com/",
    };
    CLaunches launches;
    for (const char* sz : aRefused) {
        SCOPED_TRACE(sz);
        EXPECT_FALSE(OpenUrl(sz));
    }
    // One recorder spans the whole loop, so a single refused address reaching the launcher is
    // enough to fail here.
    EXPECT_TRUE(launches.aUrls.empty());
}

namespace {

// Takes the programs StartProgram would start, for the scope.
class CStarts {
public:
    struct START {
        std::string sProgram;
        std::vector<std::string> aArgs;
        std::string sFolder;
        // Lets whole vectors of starts be compared, so program, arguments, folder and the number
        // of starts are checked in one expectation.
        bool operator==(const START&) const = default;
    };
    CStarts()
    {
        // Works as in CLaunches: the old launcher is kept and the lambda is tied to this object's
        // lifetime.
        m_fnOld = SetProgramLauncher(
            [this](const std::string& sProgram, const std::vector<std::string>& aArgs, const std::string& sFolder) {
                aStarts.push_back({sProgram, aArgs, sFolder});
                return bAnswer;
            });
    }
    ~CStarts() { SetProgramLauncher(m_fnOld); }
    std::vector<START> aStarts;
    bool bAnswer = true;

private:
    ProgramLauncher m_fnOld;
};

// Writes a small script and sets its mode explicitly, so the umask has no say in whether it counts
// as executable.
void PutFile(const std::string& sNative, bool bExecutable)
{
    std::FILE* pFile = std::fopen(sNative.c_str(), "w");
    // A failed ASSERT leaves only this function; the calling test carries on without the file.
    ASSERT_NE(pFile, nullptr) << sNative;
    std::fputs("#!/bin/sh\n", pFile);
    std::fclose(pFile);
    ::chmod(sNative.c_str(), bExecutable ? 0755 : 0644);
}

} // namespace

TEST(DesktopTest, StartsExecutableProgramsInTheirFolderWithTheirArguments)
{
    CTempFolder temp;
    ASSERT_EQ(::mkdir(temp.Native("Trade").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(temp.Native("Work").c_str(), 0755), 0);
    PutFile(temp.Native("Trade/trade.exe"), true);
    PutFile(temp.Native("Trade/readme.txt"), false);
    const std::string sTrade = temp.Native("Trade/trade.exe");
    const std::string sTradeFolder = temp.Native("Trade");
    const std::string sWork = temp.Native("Work");
    typedef CStarts::START START;
    struct Case {
        std::string sProgram;
        std::vector<std::string> aArgs;
        // Empty stands for the program's own folder, as the first case shows: no folder given,
        // started in Trade.
        std::string sFolder;
        bool bStarted;
        // Compared only when bStarted is true, so the refused cases leave it empty.
        START want;
    };
    const std::vector<Case> aCases = {
        {temp.Program("Trade\\trade.exe"), {}, "", true, {sTrade, {}, sTradeFolder}},
        // Names in any case, arguments as given (GBK in, UTF-8 out), one per argument.
        {temp.Program("TRADE\\Trade.EXE"), {"-runbymirq", Utf8ToGbk("主题 2"), "a;b|c"}, "", true,
         {sTrade, {"-runbymirq", "主题 2", "a;b|c"}, sTradeFolder}},
        {temp.Program("Trade\\trade.exe"), {"THEME:1"}, temp.Program("work"), true, {sTrade, {"THEME:1"}, sWork}},
        // Not started: missing, not executable, a folder, an empty path, a missing folder.
        {temp.Program("Trade\\update.exe"), {}, "", false, {}},
        {temp.Program("Trade\\readme.txt"), {}, "", false, {}},
        {temp.Program("Trade"), {}, "", false, {}},
        {"", {}, "", false, {}},
        {temp.Program("Trade\\trade.exe"), {}, temp.Program("Missing"), false, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.sProgram);
        // A new recorder for each case keeps the starts of earlier cases out of the comparison.
        CStarts starts;
        EXPECT_EQ(StartProgram(c.sProgram, c.aArgs, c.sFolder), c.bStarted);
        if (c.bStarted) {
            EXPECT_EQ(starts.aStarts, std::vector<START>{c.want});
        } else {
            EXPECT_TRUE(starts.aStarts.empty());
        }
    }
    // A path relative to the current folder; the system's failure is the answer.
    const std::string sCurrent = GetCurrentDirectory();
    // If this fails the test ends with the current folder unchanged, so nothing needs putting
    // back.
    ASSERT_TRUE(SetCurrentDirectory(temp.Program("Trade").c_str()));
    {
        CStarts starts;
        starts.bAnswer = false;
        EXPECT_FALSE(StartProgram(".\\trade.exe"));
        // The relative name arrives as a full path, and its folder is worked out from that, not
        // passed on as a dot.
        EXPECT_EQ(starts.aStarts, (std::vector<START>{{sTrade, {}, sTradeFolder}}));
    }
    SetCurrentDirectory(sCurrent.c_str());
}

TEST(DesktopTest, OpensExistingLocalFilesAndFoldersAsFileAddresses)
{
    CTempFolder temp;
    ASSERT_EQ(::mkdir(temp.Native("User Data").c_str(), 0755), 0);
    PutFile(temp.Native("User Data/help.htm"), false);
    // Only the space in this name is encoded by hand, so the temporary folder's own path must not
    // need any encoding.
    const std::string sFolderUrl = "file://" + temp.Native("User%20Data");
    CLaunches launches;
    // Asked for in lower case, the folder is opened under the spelling it has on disk.
    EXPECT_TRUE(OpenLocalPath(temp.Program("user data")));
    EXPECT_TRUE(OpenLocalPath(temp.Program("User Data\\HELP.htm")));
    EXPECT_FALSE(OpenLocalPath(temp.Program("User Data\\missing.htm")));
    EXPECT_FALSE(OpenLocalPath(""));
    // Exactly two entries: the missing file and the empty path never reached the launcher.
    EXPECT_EQ(launches.aUrls, (std::vector<std::string>{sFolderUrl, sFolderUrl + "/help.htm"}));
    launches.bAnswer = false;
    EXPECT_FALSE(OpenLocalPath(temp.Program("User Data")));
}

// Without a test's launcher a folder goes to the desktop's opener, xdg-open on the PATH, as its
// absolute path (display plugin or not); with no opener there the open fails.
TEST(DesktopTest, TheDesktopsOpenerTakesTheFolder)
{
    CTempFolder temp;
    ASSERT_EQ(::mkdir(temp.Native("bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(temp.Native("empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(temp.Native("用户 目录").c_str(), 0755), 0);
    const std::string sOpened = temp.Native("opened");
    PutFile(temp.Native("bin/xdg-open"), "#!/bin/sh\nprintf '%s|' \"$@\" > '" + sOpened + ".part' && mv '" + sOpened +
                                              ".part' '" + sOpened + "'\n");
    ASSERT_EQ(::chmod(temp.Native("bin/xdg-open").c_str(), 0755), 0);
    const char* szPath = std::getenv("PATH");
    // Copied at once, because the pointer from getenv may not survive the setenv calls below.
    const std::string sOldPath = szPath ? szPath : "";
    const UrlLauncher fnOld = SetUrlLauncher({});

    setenv("PATH", (temp.Native("bin") + ":" + sOldPath).c_str(), 1);
    const bool bOpened = OpenLocalPath(temp.Program("用户 目录"));
    QElapsedTimer timer;
    timer.start();
    std::string sArgs;
    // The opener may still be running when OpenLocalPath returns, so its file is awaited for up to
    // ten seconds.
    while (!ReadWholeFile(temp.Program("opened").c_str(), &sArgs) && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    setenv("PATH", temp.Native("empty").c_str(), 1);
    const bool bWithoutOpener = OpenLocalPath(temp.Program("用户 目录"));
    setenv("PATH", sOldPath.c_str(), 1);
    SetUrlLauncher(fnOld);

    EXPECT_TRUE(bOpened);
    // The script's printf writes one bar after each argument, so a single bar at the end proves
    // that the space did not split the path.
    EXPECT_EQ(sArgs, temp.Native("用户 目录") + "|");
    EXPECT_FALSE(bWithoutOpener); // the tests' display plugin has no services of its own
}
