// Opening a file by the program's path (upper-cased, '\' separators, lower-case folders on
// disk) against opening it by its exact POSIX path: the cost of the case-insensitive lookup.
#include "platform/core/PlatFile.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

const int s_nFiles = 5000;

void SetChangeTime(const std::string& native, time_t tWhen)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, { tWhen, 0 } };
    if (utimensat(AT_FDCWD, native.c_str(), times, 0) != 0)
        std::abort();
}

// A program folder with a market of 5000 day files in data/SH/day and the same in
// data/SZ/day. The folders of SH changed an hour ago; the day folder of SZ changes all the
// time (its stamp lies ahead of the clock, so it never looks settled).
class CBenchTree {
public:
    CBenchTree()
    {
        for (const char* szMarket : { "SH", "SZ" }) {
            std::string day = m_folder.Path() + "/data/" + szMarket + "/day";
            std::filesystem::create_directories(day);
            for (int i = 0; i < s_nFiles; i++) {
                char szName[32];
                std::snprintf(szName, sizeof szName, "/%06d.day", 600000 + i);
                int fd = open((day + szName).c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd < 0)
                    std::abort();
                close(fd);
            }
        }
        std::filesystem::create_directories(m_folder.Path() + "/bin");
        time_t tNow = time(nullptr);
        for (const char* szFolder : { "", "/data", "/data/SH", "/data/SH/day", "/data/SZ", "/bin" })
            SetChangeTime(m_folder.Path() + szFolder, tNow - 3600);
        SetChangeTime(m_folder.Path() + "/data/SZ/day", tNow + 86400);
        m_folder.EnterBin();
    }

private:
    CBenchFolder m_folder {"telvaro-bench"};
};

void MakeTree()
{
    static CBenchTree s_tree;
}

void OpenOurs(BenchState& state, const char* szPath)
{
    MakeTree();
    for (auto _ : state) {
        int fd = PlatOpen(szPath, PF_READ);
        if (fd < 0)
            std::abort();
        PlatClose(fd);
    }
}

void OpenRef(BenchState& state, const char* szNative)
{
    MakeTree();
    for (auto _ : state) {
        int fd = open(szNative, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            std::abort();
        close(fd);
    }
}

const struct {
    const char* szName;
    const char* szPath;
    const char* szNative;
} s_aCases[] = {
    { "Open/settled", "..\\DATA\\SH\\DAY\\601234.DAY", "../data/SH/day/601234.day" },
    { "Open/exact", "..\\data\\SH\\day\\601234.day", "../data/SH/day/601234.day" },
    { "Open/changing", "..\\DATA\\SZ\\DAY\\601234.DAY", "../data/SZ/day/601234.day" },
};

int RegisterAll()
{
    for (const auto& c : s_aCases) {
        const char* szPath = c.szPath;
        const char* szNative = c.szNative;
        RegisterPair(c.szName, [szPath](BenchState& state) { OpenOurs(state, szPath); },
                     [szNative](BenchState& state) { OpenRef(state, szNative); });
    }
    return 0;
}

const int s_iRegistered = RegisterAll();

} // namespace
