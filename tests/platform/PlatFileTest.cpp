#include "platform/core/PlatFile.h"

#include "support/ForeignFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Restores the current directory when a test changed it.
class CKeepCurrentDirectory {
public:
    CKeepCurrentDirectory() : m_sSaved(GetCurrentDirectory()) {}
    ~CKeepCurrentDirectory() { SetCurrentDirectory(m_sSaved.c_str()); }

private:
    std::string m_sSaved;
};

// Sets the change stamp of folders (POSIX paths) to a time long past: what the file layer
// reads from them then counts as settled and is kept for later lookups. Each call gives a
// stamp of its own.
void SettleFolders(std::initializer_list<std::string> folders)
{
    static std::atomic<int> s_iCalls {0};
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600 - 60 * ++s_iCalls, 0}};
    for (const std::string& folder : folders)
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

// Every lookup runs on folders that changed just now and on settled ones, twice (the second
// time from what the first kept).
TEST(PlatFileTest, PathsAreFoundWithoutRegardToCase)
{
    CTempFolder tmp;
    PutFile(tmp.Native("cfg/setting.ini"), "x");
    PutFile(tmp.Native("Data/SH/day/600000.day"), "y");
    PutFile(tmp.Native("bin/.keep"), "");
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {tmp.Program("CFG\\Setting.INI"), tmp.Native("cfg/setting.ini")},
        {tmp.Program("DATA\\sh\\DAY\\600000.DAY"), tmp.Native("Data/SH/day/600000.day")},
        {tmp.Program("data\\SH\\DAY\\600001.DAY"), tmp.Native("Data/SH/day/600001.DAY")}, // new file
        {tmp.Program("CFG\\NEW\\A.INI"), tmp.Native("cfg/NEW/A.INI")}, // below a missing folder
        {tmp.Program("cfg\\\\setting.ini\\"), tmp.Native("cfg/setting.ini")},
        {tmp.Program("cfg") + "/../CFG\\setting.INI", tmp.Native("cfg/../cfg/setting.ini")},
        {tmp.Program("DATA\\SH\\DAY\\.."), tmp.Native("Data/SH/day/..")},
        {tmp.Program("cfg\\setting.ini\\X"), tmp.Native("cfg/setting.ini/X")}, // below a file
    };
    for (bool bSettled : {false, true}) {
        if (bSettled)
            SettleFolders({tmp.Native(), tmp.Native("cfg"), tmp.Native("Data"), tmp.Native("Data/SH"),
                           tmp.Native("Data/SH/day"), tmp.Native("bin")});
        for (int iPass = 0; iPass < 2; iPass++)
            for (const auto& c : cases)
                EXPECT_EQ(NativePath(c.in.c_str()), c.out) << c.in << (bSettled ? " settled" : "");

        CKeepCurrentDirectory keep;
        ASSERT_TRUE(SetCurrentDirectory(tmp.Program("BIN").c_str()));
        for (int iPass = 0; iPass < 2; iPass++) {
            EXPECT_EQ(NativePath("..\\CFG\\Setting.INI"), "../cfg/setting.ini");
            EXPECT_EQ(NativePath(".\\x.dat"), "./x.dat");
            EXPECT_EQ(NativePath("X.DAT"), "X.DAT");
            EXPECT_TRUE(FileExists("..\\CFG\\SETTING.INI"));
        }
        EXPECT_EQ(GetCurrentDirectory(), tmp.Program("bin"));
    }
}

TEST(PlatFileTest, ExactNameWinsOverOtherCase)
{
    CTempFolder tmp;
    PutFile(tmp.Native("a.ini"), "lower");
    PutFile(tmp.Native("A.INI"), "upper");
    PutFile(tmp.Native("sub/b.ini"), "");
    for (bool bSettled : {false, true}) {
        if (bSettled)
            SettleFolders({tmp.Native(), tmp.Native("sub")});
        for (int iPass = 0; iPass < 2; iPass++) {
            EXPECT_EQ(NativePath(tmp.Program("A.INI").c_str()), tmp.Native("A.INI"));
            EXPECT_EQ(NativePath(tmp.Program("a.ini").c_str()), tmp.Native("a.ini"));
            EXPECT_EQ(NativePath(tmp.Program("A.ini").c_str()), tmp.Native("A.INI")); // the smaller name
            EXPECT_EQ(NativePath(tmp.Program("SUB\\B.INI").c_str()), tmp.Native("sub/b.ini"));
        }
    }
}

TEST(PlatFileTest, LookupSeesFilesMadeAfterAnEarlierScan)
{
    CTempFolder tmp;
    PutFile(tmp.Native("dir/one.txt"), "1");
    SettleFolders({tmp.Native(), tmp.Native("dir")});
    for (int iPass = 0; iPass < 2; iPass++) {
        EXPECT_EQ(NativePath(tmp.Program("DIR\\LATE.TXT").c_str()), tmp.Native("dir/LATE.TXT"));
        EXPECT_EQ(NativePath(tmp.Program("DIR\\ONE.TXT").c_str()), tmp.Native("dir/one.txt"));
        EXPECT_EQ(NativePath(tmp.Program("DIR\\NEW\\A.TXT").c_str()), tmp.Native("dir/NEW/A.TXT"));
    }

    PutFile(tmp.Native("dir/late.txt"), "2");
    EXPECT_EQ(NativePath(tmp.Program("DIR\\LATE.TXT").c_str()), tmp.Native("dir/late.txt"));
    ASSERT_EQ(rename(tmp.Native("dir/one.txt").c_str(), tmp.Native("dir/One.Txt").c_str()), 0);
    EXPECT_EQ(NativePath(tmp.Program("DIR\\ONE.TXT").c_str()), tmp.Native("dir/One.Txt"));
    ASSERT_EQ(mkdir(tmp.Native("dir/new").c_str(), 0777), 0);
    EXPECT_EQ(NativePath(tmp.Program("DIR\\NEW\\A.TXT").c_str()), tmp.Native("dir/new/A.TXT"));
    SettleFolders({tmp.Native("dir")});
    EXPECT_EQ(NativePath(tmp.Program("DIR\\LATE.TXT").c_str()), tmp.Native("dir/late.txt"));
    EXPECT_EQ(NativePath(tmp.Program("DIR\\ONE.TXT").c_str()), tmp.Native("dir/One.Txt"));
    EXPECT_EQ(NativePath(tmp.Program("DIR\\NEW\\A.TXT").c_str()), tmp.Native("dir/new/A.TXT"));
}

// What one lookup found, and kept, must not outlive a change by another process to any
// folder on the way: a file made again in another case, a folder renamed away and another
// made in its place, the exact spelling appearing beside the one found.
TEST(PlatFileTest, KeptLookupsFollowChangesByOthers)
{
    CTempFolder tmp;
    PutFile(tmp.Native("Data/SH/day/600000.day"), "a");
    auto settleAll = [&] {
        SettleFolders({tmp.Native(), tmp.Native("Data"), tmp.Native("Data/SH"), tmp.Native("Data/SH/day")});
    };
    settleAll();
    const std::string path = tmp.Program("DATA\\SH\\DAY\\600000.DAY");
    auto expectTwice = [&](const std::string& out) {
        EXPECT_EQ(NativePath(path.c_str()), out);
        EXPECT_EQ(NativePath(path.c_str()), out);
    };
    expectTwice(tmp.Native("Data/SH/day/600000.day"));

    ASSERT_EQ(unlink(tmp.Native("Data/SH/day/600000.day").c_str()), 0);
    PutFile(tmp.Native("Data/SH/day/600000.Day"), "b");
    expectTwice(tmp.Native("Data/SH/day/600000.Day"));
    settleAll();
    expectTwice(tmp.Native("Data/SH/day/600000.Day"));

    ASSERT_EQ(rename(tmp.Native("Data").c_str(), tmp.Native("Old").c_str()), 0);
    PutFile(tmp.Native("data/SH/Day/600000.day"), "c");
    SettleFolders({tmp.Native(), tmp.Native("data"), tmp.Native("data/SH"), tmp.Native("data/SH/Day")});
    expectTwice(tmp.Native("data/SH/Day/600000.day"));
    EXPECT_EQ(NativePath(tmp.Program("DATA\\SH\\DAY").c_str()), tmp.Native("data/SH/Day"));

    // The old folder comes back under the exact name: each stamp on the way looks settled.
    ASSERT_EQ(rename(tmp.Native("Old").c_str(), tmp.Native("DATA").c_str()), 0);
    SettleFolders({tmp.Native()});
    expectTwice(tmp.Native("DATA/SH/day/600000.Day"));
    EXPECT_EQ(NativePath(tmp.Program("DATA\\SH\\DAY").c_str()), tmp.Native("DATA/SH/day"));

    // A relative path follows the current directory.
    PutFile(tmp.Native("one/Cfg/a.ini"), "");
    PutFile(tmp.Native("one/bin/.keep"), "");
    PutFile(tmp.Native("two/cfG/a.ini"), "");
    PutFile(tmp.Native("two/bin/.keep"), "");
    SettleFolders({tmp.Native("one"), tmp.Native("two"), tmp.Native("one/Cfg"), tmp.Native("two/cfG")});
    CKeepCurrentDirectory keep;
    for (int iPass = 0; iPass < 2; iPass++) {
        ASSERT_TRUE(SetCurrentDirectory(tmp.Program("one\\bin").c_str()));
        EXPECT_EQ(NativePath("..\\CFG\\A.INI"), "../Cfg/a.ini");
        ASSERT_TRUE(SetCurrentDirectory(tmp.Program("two\\bin").c_str()));
        EXPECT_EQ(NativePath("..\\CFG\\A.INI"), "../cfG/a.ini");
    }
}

// A change in the same clock tick as an earlier look leaves a folder's stamp as it was
// (simulated by setting the stamp back): what was read from a folder that changed just now
// is not kept.
TEST(PlatFileTest, ChangesWithinOneClockTick)
{
    CTempFolder tmp;
    PutFile(tmp.Native("x/Dir/a.txt"), "");
    SettleFolders({tmp.Native(), tmp.Native("x/Dir")});
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tmp.Native("x").c_str(), times, 0), 0);
    for (int iPass = 0; iPass < 2; iPass++) {
        EXPECT_EQ(NativePath(tmp.Program("X\\DIR\\A.TXT").c_str()), tmp.Native("x/Dir/a.txt"));
        EXPECT_EQ(NativePath(tmp.Program("X\\LATE.TXT").c_str()), tmp.Native("x/LATE.TXT"));
    }

    PutFile(tmp.Native("x/DIR/a.txt"), "");
    PutFile(tmp.Native("x/late.txt"), "");
    ASSERT_EQ(utimensat(AT_FDCWD, tmp.Native("x").c_str(), times, 0), 0);
    EXPECT_EQ(NativePath(tmp.Program("X\\DIR\\A.TXT").c_str()), tmp.Native("x/DIR/a.txt"));
    EXPECT_EQ(NativePath(tmp.Program("X\\LATE.TXT").c_str()), tmp.Native("x/late.txt"));
}

// Sets a folder's change stamp to iAgoNs before now, keeping the part below the second
// (nanoseconds) or dropping it, as a file system with stamps in whole seconds would.
void StampFolder(const std::string& folder, int64_t iAgoNs, bool bWholeSeconds)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t iNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - iAgoNs;
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(iNs / 1000000000), long(iNs % 1000000000)}};
    if (bWholeSeconds)
        times[1].tv_nsec = 0;
    // A part below the millisecond, as the kernel's clock gives.
    else if (times[1].tv_nsec % 1000000 == 0)
        times[1].tv_nsec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

// Folders that changed a moment before a lookup: what is read from them is kept only once
// their stamp has settled for the clock that made it, and a later change in the same second
// (a new spelling, a rename, a file made again) shows at the next lookup.
TEST(PlatFileTest, FoldersThatChangedAMomentAgo)
{
    // The stamp is set back after each change, as a change in the same clock tick leaves it.
    // A try counts when it ended while the stamp was still unsettled (a busy machine may
    // stall it).
    struct {
        const char* szWhat;
        int64_t iAgoNs;
        bool bWholeSeconds;
        int64_t iWithinNs;
    } unsettled[] = {
        {"nanosecond stamp 5 ms ago", 5000000, false, 40000000},
        {"whole-second stamp 0.5 s ago", 500000000, true, 400000000},
    };
    auto nowNs = [] {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    for (const auto& c : unsettled) {
        bool bTimely = false;
        for (int iTry = 0; iTry < 5 && !bTimely; iTry++) {
            CTempFolder tmp;
            PutFile(tmp.Native("x/a.txt"), "");
            SettleFolders({tmp.Native()});
            const int64_t iStartNs = nowNs();
            StampFolder(tmp.Native("x"), c.iAgoNs, c.bWholeSeconds);
            const std::string first = NativePath(tmp.Program("X\\A.TXT").c_str());
            const std::string again = NativePath(tmp.Program("X\\A.TXT").c_str());
            struct stat st;
            ASSERT_EQ(stat(tmp.Native("x").c_str(), &st), 0);
            ASSERT_EQ(rename(tmp.Native("x/a.txt").c_str(), tmp.Native("x/A.txt").c_str()), 0);
            struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, tmp.Native("x").c_str(), times, 0), 0);
            const std::string renamed = NativePath(tmp.Program("X\\A.TXT").c_str());
            bTimely = nowNs() - iStartNs < c.iWithinNs;
            if (!bTimely)
                continue;
            EXPECT_EQ(first, tmp.Native("x/a.txt")) << c.szWhat;
            EXPECT_EQ(again, tmp.Native("x/a.txt")) << c.szWhat;
            EXPECT_EQ(renamed, tmp.Native("x/A.txt")) << c.szWhat;
        }
        EXPECT_TRUE(bTimely) << c.szWhat << ": no try ended while the stamp was unsettled";
    }

    // Real changes within one second of a kept lookup: start early in a second, so that the
    // stamp kept and those of the changes share it.
    struct timespec now;
    do {
        usleep(20000);
        clock_gettime(CLOCK_REALTIME, &now);
    } while (now.tv_nsec < 150000000 || now.tv_nsec > 500000000);
    CTempFolder tmp;
    PutFile(tmp.Native("dir/x.txt"), "1");
    PutFile(tmp.Native("dir/one.txt"), "1");
    SettleFolders({tmp.Native()});
    // Each path written, where it is found and what it holds (null: missing).
    using Expected = std::vector<std::tuple<const char*, const char*, const char*>>;
    auto expectFound = [&](const Expected& expected, const char* szAfter) {
        for (const auto& [szPath, szNative, szBytes] : expected) {
            EXPECT_EQ(NativePath(tmp.Program(szPath).c_str()), tmp.Native(szNative)) << szPath << " after " << szAfter;
            int fd = PlatOpen(tmp.Program(szPath).c_str(), PF_READ);
            char buf[8] = {};
            if (!szBytes) {
                EXPECT_LT(fd, 0) << szPath << " after " << szAfter;
                continue;
            }
            EXPECT_GT(fd, 0) << szPath << " after " << szAfter;
            EXPECT_GE(PlatRead(fd, buf, sizeof buf - 1), 0);
            EXPECT_STREQ(buf, szBytes) << szPath << " after " << szAfter;
            PlatClose(fd);
        }
    };
    struct {
        const char* szWhat;
        std::function<void()> fnChange;
        Expected expected;
    } changes[] = {
        {"nothing", [] {},
         {{"DIR\\X.TXT", "dir/x.txt", "1"}, {"DIR\\ONE.TXT", "dir/one.txt", "1"}, {"DIR\\TWO.TXT", "dir/TWO.TXT", nullptr}}},
        {"a smaller spelling made", [&] { PutFile(tmp.Native("dir/X.Txt"), "2"); }, {{"DIR\\X.TXT", "dir/X.Txt", "2"}}},
        {"a rename",
         [&] { ASSERT_EQ(rename(tmp.Native("dir/one.txt").c_str(), tmp.Native("dir/two.txt").c_str()), 0); },
         {{"DIR\\TWO.TXT", "dir/two.txt", "1"}, {"DIR\\ONE.TXT", "dir/ONE.TXT", nullptr}}},
        {"a file made again in another case", [&] { PutFile(tmp.Native("dir/One.txt"), "3"); },
         {{"DIR\\ONE.TXT", "dir/One.txt", "3"}}},
        {"a folder made", [&] { PutFile(tmp.Native("dir/Sub/a.txt"), "4"); }, {{"DIR\\SUB\\A.TXT", "dir/Sub/a.txt", "4"}}},
    };
    for (const auto& c : changes) {
        c.fnChange();
        expectFound(c.expected, c.szWhat);
        // Settled again for the clock, in the same second: lookups keep what they read.
        StampFolder(tmp.Native("dir"), 100000000, false);
        expectFound(c.expected, c.szWhat);
        expectFound(c.expected, c.szWhat);
    }
    clock_gettime(CLOCK_REALTIME, &now);
    EXPECT_LT(now.tv_nsec, 950000000) << "the changes ran into the next second";
}

// A folder that just changed is asked for the one name: names with up to three letters by
// trying their spellings, longer ones by reading the folder. Both find what the folder's
// kept listing finds once it has settled.
TEST(PlatFileTest, SpellingsInAFolderThatJustChangedAgreeWithItsListing)
{
    CTempFolder tmp;
    for (const char* szName : {"600001.m1", "600002.M1", "600002.m1", "600003.dAY", "600003.day", "600003.Day",
                               "600005.mIn", "ab.TXT", "Ab.txt", "\xB0\x41x.m1", "\xB0\x61y.m1", "Min1/a"})
        PutFile(tmp.Native("d/") + szName, "");
    const struct {
        const char* szIn;
        const char* szOut;
    } cases[] = {
        {"600001.M1", "600001.m1"},
        {"600002.M1", "600002.M1"}, // as written
        {"600002.m1", "600002.m1"},
        {"600003.DAY", "600003.Day"}, // the smallest: upper case first, from the left
        {"600003.dAy", "600003.Day"},
        {"600005.MIN", "600005.mIn"},
        {"600004.M1", "600004.M1"}, // missing
        {"AB.TXT", "Ab.txt"}, // five letters
        {"\xB0\x61X.M1", "\xB0\x61X.M1"}, // a letter in second place of a double byte keeps its case
        {"\xB0\x61Y.M1", "\xB0\x61y.m1"},
        {"MIN1\\A", "Min1/a"},
    };
    for (bool bSettled : {false, true}) {
        if (bSettled)
            SettleFolders({tmp.Native("d")});
        else
            StampFolder(tmp.Native("d"), 0, true); // this second, whole: not settled for a second
        for (const auto& c : cases)
            EXPECT_EQ(NativePath((tmp.Program("D\\") + c.szIn).c_str()), tmp.Native("d/") + c.szOut)
                << c.szIn << (bSettled ? " settled" : "");
    }
}

// The same, through this layer's own calls.
TEST(PlatFileTest, KeptLookupsFollowOwnChanges)
{
    CTempFolder tmp;
    PutFile(tmp.Native("dir/one.txt"), "1");
    SettleFolders({tmp.Native(), tmp.Native("dir")});
    for (int iPass = 0; iPass < 2; iPass++) {
        EXPECT_EQ(NativePath(tmp.Program("DIR\\ONE.TXT").c_str()), tmp.Native("dir/one.txt"));
        EXPECT_EQ(NativePath(tmp.Program("DIR\\SUB\\A.TXT").c_str()), tmp.Native("dir/SUB/A.TXT"));
    }

    EXPECT_TRUE(DeleteFile(tmp.Program("DIR\\ONE.TXT").c_str()));
    PlatClose(PlatOpen(tmp.Program("DIR\\One.Txt").c_str(), PF_WRITE | PF_CREATE));
    EXPECT_TRUE(CreateDirectory(tmp.Program("DIR\\sub").c_str()));
    for (bool bSettled : {false, true}) {
        if (bSettled)
            SettleFolders({tmp.Native("dir")});
        EXPECT_EQ(NativePath(tmp.Program("DIR\\ONE.TXT").c_str()), tmp.Native("dir/One.Txt"));
        EXPECT_EQ(NativePath(tmp.Program("DIR\\SUB\\A.TXT").c_str()), tmp.Native("dir/sub/A.TXT"));
    }

    EXPECT_TRUE(RenameFile(tmp.Program("DIR\\SUB").c_str(), tmp.Program("DIR\\Moved").c_str()));
    EXPECT_TRUE(WriteFileReplacing(tmp.Program("DIR\\two.txt").c_str(), "2", 1));
    EXPECT_EQ(NativePath(tmp.Program("DIR\\SUB\\A.TXT").c_str()), tmp.Native("dir/SUB/A.TXT"));
    EXPECT_EQ(NativePath(tmp.Program("DIR\\MOVED\\A.TXT").c_str()), tmp.Native("dir/Moved/A.TXT"));
    EXPECT_EQ(NativePath(tmp.Program("DIR\\TWO.TXT").c_str()), tmp.Native("dir/two.txt"));
}

// Threads look up and open files while another keeps changing the folders they pass
// through, now and then making them look settled so that listings are kept and replaced.
TEST(PlatFileTest, LookupsFromManyThreads)
{
    CTempFolder tmp;
    const int nFiles = 40;
    for (int i = 0; i < nFiles; i++)
        PutFile(tmp.Native("Data/sh/Day/" + std::to_string(600000 + i) + ".day"), std::to_string(i));
    SettleFolders({tmp.Native(), tmp.Native("Data"), tmp.Native("Data/sh"), tmp.Native("Data/sh/Day")});

    std::atomic<bool> bStop {false};
    std::thread churn([&] {
        for (int i = 0; !bStop; i++) {
            std::string name = tmp.Native("Data/sh/Day/tmp" + std::to_string(i % 7) + ".DAY");
            PutFile(name, "");
            unlink(name.c_str());
            if (i % 5 == 0)
                SettleFolders({tmp.Native("Data/sh"), tmp.Native("Data/sh/Day")});
            if (i % 11 == 0) {
                mkdir(tmp.Native("Data/sh/New").c_str(), 0777);
                rmdir(tmp.Native("Data/sh/New").c_str());
            }
        }
    });
    std::atomic<int> nWrong {0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&, t] {
            for (int k = 0; k < 300; k++) {
                int i = (k * 7 + t) % nFiles;
                std::string code = std::to_string(600000 + i);
                std::string in = tmp.Program("DATA\\SH\\DAY\\" + code + ".DAY");
                if (NativePath(in.c_str()) != tmp.Native("Data/sh/Day/" + code + ".day"))
                    nWrong++;
                int fd = PlatOpen(in.c_str(), PF_READ);
                char buf[8] = {};
                if (fd <= 0 || PlatRead(fd, buf, sizeof buf) <= 0 || std::string(buf) != std::to_string(i))
                    nWrong++;
                PlatClose(fd);
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    bStop = true;
    churn.join();
    EXPECT_EQ(nWrong, 0);
}

TEST(PlatFileTest, TwoBuffersAreWrittenOneAfterTheOtherAtAnOffset)
{
    CTempFolder tmp;
    const std::string path = tmp.Program("two.dat");
    int fd = PlatOpen(path.c_str(), PF_READ | PF_WRITE | PF_CREATE);
    ASSERT_GT(fd, 0);
    const std::string sLong(70000, 'L');
    struct CASE {
        const char* szName;
        std::string first, second;
        int64_t iAt;
        std::string expected; // the file from byte 0
    } cases[] = {
        {"both", "ab", "cd", 0, "abcd"},
        {"first empty", "", "XY", 2, "abXY"},
        {"second empty", "Q", "", 1, "aQXY"},
        {"past the end", "12", "34", 6, std::string("aQXY\0\0", 6) + "1234"},
        {"long", sLong, sLong, 0, sLong + sLong},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        const int64_t nBoth = int64_t(c.first.size() + c.second.size());
        EXPECT_EQ(PlatWriteTwoAt(fd, c.first.data(), c.first.size(), c.second.data(), c.second.size(), c.iAt), nBoth);
        std::string sFile(size_t(PlatLength(fd)), '\0');
        ASSERT_EQ(PlatReadAt(fd, sFile.data(), sFile.size(), 0), int64_t(sFile.size()));
        EXPECT_EQ(sFile.substr(0, c.expected.size()), c.expected);
    }
    EXPECT_EQ(PlatWriteTwoAt(fd, "a", 1, "b", 1, -1), -1);
    EXPECT_EQ(PlatWriteTwoAt(-1, "a", 1, "b", 1, 0), -1);
    PlatClose(fd);
}

TEST(PlatFileTest, DescriptorsShareTheFile)
{
    CTempFolder tmp;
    const std::string path = tmp.Program("Share.dat");
    EXPECT_EQ(PlatOpen(path.c_str(), PF_READ), -1);
    for (unsigned uFlags : {unsigned(PF_READ), unsigned(PF_WRITE), PF_READ | PF_WRITE, PF_WRITE | PF_CREATE})
        EXPECT_EQ(PlatOpen(tmp.Program().c_str(), uFlags), -1) << uFlags; // a folder is not a file

    int fdWrite = PlatOpen(path.c_str(), PF_READ | PF_WRITE | PF_CREATE);
    int fdRead = PlatOpen("", PF_READ);
    EXPECT_EQ(fdRead, -1);
    fdRead = PlatOpen(path.c_str(), PF_READ);
    ASSERT_GT(fdWrite, 0);
    ASSERT_GT(fdRead, 0);
    EXPECT_EQ(PlatWrite(fdWrite, "0123456789", 10), 10);
    char buf[16] = {};
    EXPECT_EQ(PlatRead(fdRead, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "0123456789");

    EXPECT_EQ(PlatSeek(fdWrite, -4, PF_SEEK_END), 6);
    EXPECT_EQ(PlatWrite(fdWrite, "AB", 2), 2);
    EXPECT_EQ(PlatSeek(fdRead, 2, PF_SEEK_SET), 2);
    EXPECT_EQ(PlatSeek(fdRead, 4, PF_SEEK_CUR), 6);
    EXPECT_EQ(PlatRead(fdRead, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "AB89");
    EXPECT_EQ(PlatSeek(fdRead, -1, PF_SEEK_SET), -1);
    // Reads at an offset leave the position alone and stop at the end.
    EXPECT_EQ(PlatReadAt(fdRead, buf, 3, 1), 3);
    EXPECT_EQ(std::string(buf, 3), "123");
    EXPECT_EQ(PlatReadAt(fdRead, buf, 8, 7), 3);
    EXPECT_EQ(std::string(buf, 3), "B89");
    EXPECT_EQ(PlatReadAt(fdRead, buf, 4, 10), 0);
    EXPECT_EQ(PlatReadAt(fdRead, buf, 4, -1), -1);
    EXPECT_EQ(PlatSeek(fdRead, 0, PF_SEEK_CUR), 10);
    // So do writes at an offset; the write time is set through the descriptor.
    EXPECT_EQ(PlatWriteAt(fdWrite, "xy", 2, 1), 2);
    EXPECT_EQ(PlatWriteAt(fdWrite, "z", 1, -1), -1);
    EXPECT_EQ(PlatSeek(fdWrite, 0, PF_SEEK_CUR), 8);
    EXPECT_EQ(PlatReadAt(fdRead, buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "0xy3");
    EXPECT_TRUE(PlatSetWriteTime(fdWrite, 1234567890));
    int64_t iWritten = 0;
    EXPECT_TRUE(GetFileWriteTime(path.c_str(), &iWritten));
    EXPECT_EQ(iWritten, 1234567890);
    int64_t iLength = -1;
    iWritten = 0;
    EXPECT_TRUE(PlatLengthAndWriteTime(fdRead, &iLength, &iWritten));
    EXPECT_EQ(iLength, 10);
    EXPECT_EQ(iWritten, 1234567890);
    EXPECT_FALSE(PlatLengthAndWriteTime(-1, &iLength, &iWritten));
    // Opening new fails on a file that exists under any spelling, and creates a missing one.
    errno = 0;
    EXPECT_EQ(PlatOpen(tmp.Program("SHARE.DAT").c_str(), PF_WRITE | PF_CREATE | PF_NEW), -1);
    EXPECT_EQ(errno, EEXIST);
    int fdNew = PlatOpen(tmp.Program("New.dat").c_str(), PF_WRITE | PF_CREATE | PF_NEW);
    EXPECT_GT(fdNew, 0);
    EXPECT_EQ(PlatLength(fdNew), 0);
    PlatClose(fdNew);

    EXPECT_TRUE(PlatTruncate(fdWrite, 3));
    EXPECT_EQ(PlatLength(fdRead), 3);
    EXPECT_EQ(GetFileSize(path.c_str()), 3);
    // Opening for writing keeps what is there.
    int fdAgain = PlatOpen(path.c_str(), PF_WRITE | PF_CREATE);
    EXPECT_EQ(PlatLength(fdAgain), 3);
    PlatClose(fdAgain);
    PlatClose(fdWrite);
    PlatClose(fdRead);
}

TEST(PlatFileTest, OpenNeverGivesDescriptorZero)
{
    CTempFolder tmp;
    PutFile(tmp.Native("f.dat"), "abc");
    int fdSaved = dup(0);
    ASSERT_GE(fdSaved, 0);
    close(0);
    int fd = PlatOpen(tmp.Program("F.DAT").c_str(), PF_READ);
    EXPECT_GT(fd, 0);
    char buf[3];
    EXPECT_EQ(PlatRead(fd, buf, 3), 3);
    PlatClose(fd);
    dup2(fdSaved, 0);
    close(fdSaved);
}

TEST(PlatFileTest, FoldersAndWholeFiles)
{
    CTempFolder tmp;
    const std::string folder = tmp.Program("Sub");
    EXPECT_TRUE(CreateDirectory(folder.c_str()));
    EXPECT_FALSE(CreateDirectory(tmp.Program("SUB").c_str())); // exists
    EXPECT_TRUE(FolderExists(tmp.Program("sub").c_str()));
    EXPECT_FALSE(FolderExists(tmp.Program("sub\\x").c_str()));

    PutFile(tmp.Native("Sub/a.txt"), "old");
    PutFile(tmp.Native("Sub/b.txt"), "new text");
    EXPECT_FALSE(CopyFile(tmp.Program("SUB\\B.TXT").c_str(), tmp.Program("SUB\\A.TXT").c_str(), TRUE));
    EXPECT_EQ(TakeFile(tmp.Native("Sub/a.txt")), "old");
    EXPECT_TRUE(CopyFile(tmp.Program("SUB\\B.TXT").c_str(), tmp.Program("SUB\\A.TXT").c_str(), FALSE));
    EXPECT_EQ(TakeFile(tmp.Native("Sub/a.txt")), "new text");
    EXPECT_FALSE(CopyFile(tmp.Program("SUB\\NONE.TXT").c_str(), tmp.Program("SUB\\C.TXT").c_str(), FALSE));

    PutFile(tmp.Native("Sub/c.txt"), "c");
    EXPECT_TRUE(RenameFile(tmp.Program("SUB\\C.TXT").c_str(), tmp.Program("SUB\\A.TXT").c_str()));
    EXPECT_EQ(TakeFile(tmp.Native("Sub/a.txt")), "c");
    EXPECT_TRUE(DeleteFile(tmp.Program("SUB\\A.TXT").c_str()));
    EXPECT_FALSE(DeleteFile(tmp.Program("SUB\\A.TXT").c_str()));
    EXPECT_EQ(ListFolder(tmp.Native("Sub")), "b.txt");
    EXPECT_EQ(GetFileSize(tmp.Program("sub\\B.TXT").c_str()), 8);
    EXPECT_EQ(GetFileSize(tmp.Program("sub\\A.TXT").c_str()), -1);

    int64_t iSeconds = 0;
    EXPECT_TRUE(SetFileWriteTime(tmp.Program("SUB\\B.TXT").c_str(), 1234567890));
    EXPECT_TRUE(GetFileWriteTime(tmp.Program("SUB\\B.TXT").c_str(), &iSeconds));
    EXPECT_EQ(iSeconds, 1234567890);
    EXPECT_FALSE(GetFileWriteTime(tmp.Program("SUB\\A.TXT").c_str(), &iSeconds));
}

TEST(PlatFileTest, ProgramAndSystemFolders)
{
    std::string program = GetModuleFileName();
    std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(program.compare(0, folder.size(), folder), 0);
    EXPECT_TRUE(FileExists(program.c_str()));
    EXPECT_TRUE(FolderExists(GetTempPath().c_str()));
    EXPECT_EQ(GetTempPath().back(), '\\');
    uint64_t uFree = 0;
    EXPECT_TRUE(GetDiskFreeSpace(folder.c_str(), &uFree));
    EXPECT_GT(uFree, 0u);
    EXPECT_FALSE(GetDiskFreeSpace("\\no\\such\\folder", &uFree));
}

TEST(PlatFileTest, MappingReadsAndWritesThrough)
{
    CTempFolder tmp;
    PutFile(tmp.Native("m.dat"), "mapped bytes");
    CFileMapping view;
    ASSERT_TRUE(view.MapForRead(tmp.Program("M.DAT").c_str()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(view.Data()), view.Size()), "mapped bytes");
    PutFile(tmp.Native("empty.dat"), "");
    EXPECT_FALSE(view.MapForRead(tmp.Program("EMPTY.DAT").c_str()));
    EXPECT_FALSE(view.IsMapped());
    EXPECT_FALSE(view.MapForRead(tmp.Program("NONE.DAT").c_str()));

    int fd = PlatOpen(tmp.Program("M.DAT").c_str(), PF_READ | PF_WRITE);
    ASSERT_TRUE(PlatTruncate(fd, 16)); // grown, then mapped and filled
    ASSERT_TRUE(view.Map(fd, 16, true));
    PlatClose(fd);
    memcpy(view.Data() + 12, "MORE", 4);
    view.Unmap();
    EXPECT_EQ(TakeFile(tmp.Native("m.dat")), "mapped bytesMORE");
}

TEST(PlatFileTest, ReplacementIsAllOrNothing)
{
    CTempFolder tmp;
    PutFile(tmp.Native("cfg/Target.dat"), "old contents");
    const std::string path = tmp.Program("CFG\\TARGET.DAT");

    // Committed: the target holds the new bytes under its own name, nothing else is left.
    EXPECT_TRUE(WriteFileReplacing(path.c_str(), "new", 3));
    EXPECT_EQ(TakeFile(tmp.Native("cfg/Target.dat")), "new");
    EXPECT_EQ(ListFolder(tmp.Native("cfg")), "Target.dat");

    // A write that fails midway (the kernel cannot read the source) spoils the commit.
    void* pNoAccess = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pNoAccess, MAP_FAILED);
    {
        CFileReplacer file(path.c_str());
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("partial", 7));
        EXPECT_FALSE(file.Write(pNoAccess, 4096));
        EXPECT_FALSE(file.Write("more", 4));
        EXPECT_FALSE(file.Commit());
    }
    munmap(pNoAccess, 4096);
    EXPECT_EQ(TakeFile(tmp.Native("cfg/Target.dat")), "new");
    EXPECT_EQ(ListFolder(tmp.Native("cfg")), "Target.dat");

    // Interrupted: dropped without a commit.
    {
        CFileReplacer file(path.c_str());
        EXPECT_TRUE(file.Write("abandoned", 9));
        EXPECT_NE(ListFolder(tmp.Native("cfg")), "Target.dat"); // the temporary file is beside it
    }
    EXPECT_EQ(TakeFile(tmp.Native("cfg/Target.dat")), "new");
    EXPECT_EQ(ListFolder(tmp.Native("cfg")), "Target.dat");

    // A target in a missing folder is not written, and no folder appears.
    EXPECT_FALSE(WriteFileReplacing(tmp.Program("NONE\\X.DAT").c_str(), "x", 1));
    EXPECT_EQ(ListFolder(tmp.Native()), "cfg");

    // A new file takes the name as given; the permissions of a replaced one stay.
    EXPECT_TRUE(WriteFileReplacing(tmp.Program("cfg\\New.Dat").c_str(), "", 0));
    EXPECT_TRUE(IsFile(tmp.Native("cfg/New.Dat")));
    chmod(tmp.Native("cfg/Target.dat").c_str(), 0600);
    EXPECT_TRUE(WriteFileReplacing(path.c_str(), "again", 5));
    struct stat st;
    ASSERT_EQ(stat(tmp.Native("cfg/Target.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

// While the bytes go in, the temporary is the owner's alone, whatever the creation mask
// allows; the committed file has the rights of the file it replaced, or a new file's.
TEST(PlatFileTest, AReplacingWritesTemporaryIsTheOwnersOnlyUntilItsCommit)
{
    struct CASE {
        mode_t uMask;
        int iTarget; // mode of the existing target, -1 none
        int iAfter;
    } aCases[] = {
        {022, -1, 0644},
        {002, -1, 0664},
        {002, 0664, 0664},
        {022, 0640, 0640},
        {000, 0600, 0600},
    };
    const mode_t uSaved = umask(022);
    for (const CASE& c : aCases) {
        char szTrace[64];
        if (c.iTarget < 0)
            std::snprintf(szTrace, sizeof szTrace, "umask %03o, no target", unsigned(c.uMask));
        else
            std::snprintf(szTrace, sizeof szTrace, "umask %03o, target %03o", unsigned(c.uMask), unsigned(c.iTarget));
        SCOPED_TRACE(szTrace);
        umask(c.uMask);
        CTempFolder tmp;
        if (c.iTarget >= 0) {
            PutFile(tmp.Native("cfg/Target.ini"), "old");
            ASSERT_EQ(chmod(tmp.Native("cfg/Target.ini").c_str(), mode_t(c.iTarget)), 0);
        } else {
            PutFile(tmp.Native("cfg/other"), "");
        }
        CFileReplacer file(tmp.Program("cfg\\Target.ini").c_str());
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("secret", 6));
        struct stat st {};
        ASSERT_EQ(fstat(file.Handle(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "while written";
        ASSERT_TRUE(file.Commit());
        ASSERT_EQ(stat(tmp.Native("cfg/Target.ini").c_str(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 0777), c.iAfter);
        EXPECT_EQ(TakeFile(tmp.Native("cfg/Target.ini")), "secret");
    }
    umask(uSaved);
}

TEST(PlatFileTest, APrivateTemporaryFolderIsTheUsersOnlyAndGoesWithItsFiles)
{
    const std::string a = MakePrivateTempFolder("plat-private-");
    const std::string b = MakePrivateTempFolder("plat-private-");
    ASSERT_FALSE(a.empty());
    ASSERT_NE(a, b);
    EXPECT_EQ(a.back(), '\\');
    EXPECT_EQ(a.rfind(GetTempPath(), 0), 0u) << a;
    struct stat st {};
    ASSERT_EQ(stat(NativePath(a.c_str()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Files and folders inside go with it.
    ASSERT_TRUE(CreateDirectory((a + "sub").c_str()));
    ASSERT_TRUE(WriteFileReplacing((a + "sub\\1.tmp").c_str(), "x", 1));
    EXPECT_TRUE(RemoveFolderTree(a.c_str()));
    EXPECT_FALSE(FolderExists(a.c_str()));
    EXPECT_TRUE(RemoveFolderTree(b.c_str()));
    EXPECT_FALSE(RemoveFolderTree("/"));
}

// A name that exists is never replaced, whatever its spelling; a free one is taken.
TEST(PlatFileTest, RenamingWithoutReplacingKeepsAnExistingTarget)
{
    CTempFolder tmp;
    PutFile(tmp.Native("a.set"), "damaged");
    PutFile(tmp.Native("a.set.Damaged"), "first copy");
    errno = 0;
    EXPECT_FALSE(RenameFileNoReplace(tmp.Program("A.SET").c_str(), tmp.Program("A.SET.DAMAGED").c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TakeFile(tmp.Native("a.set.Damaged")), "first copy");
    EXPECT_EQ(TakeFile(tmp.Native("a.set")), "damaged");
    EXPECT_TRUE(RenameFileNoReplace(tmp.Program("A.SET").c_str(), tmp.Program("a.set.damaged2").c_str()));
    EXPECT_EQ(TakeFile(tmp.Native("a.set.damaged2")), "damaged");
    EXPECT_EQ(ListFolder(tmp.Native()), "a.set.Damaged a.set.damaged2");
    EXPECT_FALSE(RenameFileNoReplace(tmp.Program("A.SET").c_str(), tmp.Program("b").c_str()));
}

namespace {

// The number of a process that has ended (its temporaries are an ended writer's).
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    EXPECT_GT(pid, 0);
    if (pid > 0) {
        EXPECT_EQ(waitpid(pid, nullptr, 0), pid);
    }
    return pid;
}

// Sets a file's last write an hour back: an old temporary, not one being written.
void MakeOld(const std::string& native)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), times, 0), 0) << native;
}

} // namespace

// A writer that ended before its commit left its temporary file; the next replacing write of
// the same target takes it away. Everything else stays: the temporaries of this process, of
// a process that runs, fresh ones, those of other targets and names that only look alike.
TEST(PlatFileTest, ACommitRemovesTheTemporariesOfEndedWritersBesideItsTarget)
{
    CTempFolder tmp;
    PutFile(tmp.Native("user/mqpage0.ppg"), "page");
    const pid_t dead = EndedProcess();
    ASSERT_GT(dead, 0);
    ASSERT_NE(kill(dead, 0), 0);
    const std::string d = std::to_string(dead);
    const std::string live = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    struct CASE {
        std::string sName;
        bool bOld;   // last written long ago
        bool bGone;
    } aCases[] = {
        {".mqpage0.ppg." + d + "-1.tmp", true, true},
        {".mqpage0.ppg." + d + "-42.tmp", true, true},
        {".mqpage0.ppg." + d + "-3.tmp", false, false},          // fresh: its writer may be elsewhere
        {".mqpage0.ppg." + live + "-1.tmp", true, false},        // a process that runs
        {".mqpage0.ppg." + self + "-999.tmp", true, false},      // this process's
        {".mqpage1.ppg." + d + "-1.tmp", true, false},           // another target's
        {".mqpage0.ppg.1.ppg." + d + "-1.tmp", true, false},     // the target "mqpage0.ppg.1.ppg"
        {".mqpage0.ppg." + d + "-1.tmp.bak", true, false},
        {".mqpage0.ppg.0" + d + "-1.tmp", true, false},
        {".mqpage0.ppg." + d + "-.tmp", true, false},
        {".mqpage0.ppg.x" + d + "-1.tmp", true, false},
        {"mqpage0.ppg." + d + "-1.tmp", true, false},
    };
    for (const CASE& c : aCases) {
        const std::string native = tmp.Native("user/" + c.sName);
        PutFile(native, "left");
        if (c.bOld)
            MakeOld(native);
    }
    // A folder of the pattern is no temporary file.
    const std::string folder = tmp.Native("user/.mqpage0.ppg." + d + "-7.tmp");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    MakeOld(folder);

    ASSERT_TRUE(WriteFileReplacing(tmp.Program("USER\\MQPAGE0.PPG").c_str(), "saved", 5));
    EXPECT_EQ(TakeFile(tmp.Native("user/mqpage0.ppg")), "saved");
    for (const CASE& c : aCases)
        EXPECT_EQ(IsFile(tmp.Native("user/" + c.sName)), !c.bGone) << c.sName;
    struct stat st;
    EXPECT_EQ(stat(folder.c_str(), &st), 0);
}

// A folder is read for left temporaries once a process, at its first commit: what was left
// then goes when its target is written, later or not; what is left after that first reading
// waits for the next start (files written one by one in a folder of thousands would read the
// folder thousands of times).
TEST(PlatFileTest, AFolderIsReadForLeftTemporariesOnceAProcess)
{
    CTempFolder tmp;
    const pid_t dead = EndedProcess();
    ASSERT_GT(dead, 0);
    const std::string d = std::to_string(dead);
    auto leave = [&](const std::string& sName) {
        const std::string native = tmp.Native("cache/" + sName);
        PutFile(native, "left");
        MakeOld(native);
    };
    leave(".b.dat." + d + "-1.tmp");
    ASSERT_TRUE(WriteFileReplacing(tmp.Program("cache\\a.dat").c_str(), "a", 1));
    EXPECT_TRUE(IsFile(tmp.Native("cache/.b.dat." + d + "-1.tmp"))) << "another target's";
    leave(".c.dat." + d + "-1.tmp");
    ASSERT_TRUE(WriteFileReplacing(tmp.Program("cache\\b.dat").c_str(), "b", 1));
    ASSERT_TRUE(WriteFileReplacing(tmp.Program("cache\\c.dat").c_str(), "c", 1));
    EXPECT_FALSE(IsFile(tmp.Native("cache/.b.dat." + d + "-1.tmp"))) << "left before the folder was read";
    EXPECT_TRUE(IsFile(tmp.Native("cache/.c.dat." + d + "-1.tmp"))) << "left after the folder was read";
}

// A folder that could not be read at its first commit is read at a later one: what was left
// there goes then. The first commit runs on a thread that may not pass over the folder's rights
// (capabilities are a thread's own), in a folder it may write to but not read.
TEST(PlatFileTest, AFolderThatCouldNotBeReadIsReadAtALaterCommit)
{
    CTempFolder tmp;
    const pid_t dead = EndedProcess();
    ASSERT_GT(dead, 0);
    const std::string left = tmp.Native("locked/.b.dat." + std::to_string(dead) + "-1.tmp");
    PutFile(left, "left");
    MakeOld(left);
    const std::string folder = tmp.Native("locked");
    ASSERT_EQ(chmod(folder.c_str(), 0300), 0);
    bool bUnreadable = false, bWritten = false;
    std::thread([&] {
        __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &head, data) != 0)
            return;
        for (int iCap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[iCap / 32].effective &= ~(1u << (iCap % 32));
        if (syscall(SYS_capset, &head, data) != 0)
            return;
        DIR* pDir = opendir(folder.c_str());
        bUnreadable = !pDir;
        if (pDir)
            closedir(pDir);
        bWritten = WriteFileReplacing(tmp.Program("locked\\a.dat").c_str(), "a", 1);
    }).join();
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ASSERT_TRUE(bUnreadable) << "the folder could be read on that thread";
    ASSERT_TRUE(bWritten);
    EXPECT_TRUE(IsFile(left));
    ASSERT_TRUE(WriteFileReplacing(tmp.Program("locked\\b.dat").c_str(), "b", 1));
    EXPECT_FALSE(IsFile(left)) << "the folder was not read at the later commit";
}

// A file for secrets is made the owner's only, or says why it cannot be: a file of another
// account keeps its rights and is reported as such.
TEST(PlatFileTest, AFileForSecretsIsTheOwnersOnlyOrTellsWhyNot)
{
    CTempFolder tmp;
    auto mode = [](const std::string& native) {
        struct stat st {};
        return stat(native.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(MakeFileOwnerOnly(tmp.Program("new.ini").c_str()), OWNER_ONLY_KEPT);
    EXPECT_EQ(mode(tmp.Native("new.ini")), 0600);
    PutFile(tmp.Native("open.ini"), "x");
    ASSERT_EQ(chmod(tmp.Native("open.ini").c_str(), 0664), 0);
    EXPECT_EQ(MakeFileOwnerOnly(tmp.Program("OPEN.INI").c_str()), OWNER_ONLY_KEPT);
    EXPECT_EQ(mode(tmp.Native("open.ini")), 0600);
    EXPECT_EQ(MakeFileOwnerOnly(tmp.Program("none\\x.ini").c_str()), OWNER_ONLY_MISSING);

    PutFile(tmp.Native("foreign.ini"), "x");
    ASSERT_EQ(chmod(tmp.Native("foreign.ini").c_str(), 0644), 0);
    {
        CForeignFile foreign(tmp.Native("foreign.ini"));
        ASSERT_TRUE(foreign.IsSet()) << foreign.Error();
        EXPECT_EQ(MakeFileOwnerOnly(tmp.Program("foreign.ini").c_str()), OWNER_ONLY_FOREIGN);
        EXPECT_FALSE(KeepFileOwnerOnly(tmp.Program("foreign.ini").c_str()));
        EXPECT_EQ(mode(tmp.Native("foreign.ini")), 0644);
    }
}
