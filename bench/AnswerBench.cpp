// A history answer of 15000 five-minute bars arriving in parts of 511 bars (the most a
// compressed part carries), each part handed to the answer dispatcher and merged into the bar
// file as it comes, against plain code writing the same bytes as durably as the answer path:
// - "new file": no bar file yet; each part goes behind the last in place (the file's length
//   read, a write and the file's time set back, per part), so the reference appends each
//   part's bars as it comes to the file it keeps open and sets the file's time back after
//   each; "length checked" reads the file's length before each part as well;
// - "merged": the file holds the newest 100 bars; the parts go in among them, are merged in
//   memory and replace the file once (a temporary file flushed to disk and renamed over it,
//   the folder flushed), so the reference writes the whole file that way once.
// Wall time: the flushes wait on the disk, and on a disk shared with other work a flush takes
// from under a millisecond to over ten; both sides flush the same bytes. The tree is made in
// the system's temporary folder (TMPDIR): run it on tmpfs (TMPDIR=/dev/shm) and on a disk.
// Goal for "new file": at most 1.5x, as the median of five runs' ratios, on either medium.
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "include/QuoteFrame.h"
#include "platform/core/PlatFile.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int BARS = 15000;
constexpr int BARS_PER_PART = 511; // (16379 - 14) / 32
const char* const s_szCode = "600000";
const char* const s_szFile = "..\\data\\SH\\min\\600000.min";

// A tree in a temporary folder with one stock market, the current directory its "bin".
class CBenchTree {
public:
    CBenchTree()
    {
        m_folder.EnterBin();
        m_sFolder = m_folder.Path() + "/data/SH/min";
        m_sFile = m_sFolder + "/600000.min";
        std::filesystem::create_directories(m_sFolder);
        MarketInfo info {};
        info.m_byKind = 1;
        memcpy(info.m_szCode, "SH", 3);
        memcpy(info.m_szExt, "SH", 3);
        info.m_sHourOffset = 8;
        info.m_wCapacity = 100;
        info.m_wClassCount = 1;
        info.m_aClasses[0].m_byPeriodCount = 1;
        info.m_aClasses[0].m_awOpen[0] = 570;
        info.m_aClasses[0].m_awClose[0] = 900;
        g_apMarkets[0] = new TMarketData(0, info);
        NameTableRow& row = g_apMarkets[0]->m_pNameTable[0];
        memset(&row, 0, sizeof row);
        memcpy(row.m_szCode, s_szCode, 7);
        g_apMarkets[0]->m_uStockCount = 1;
        g_nMarketCount = 1;

        // The parts as the server sends them: the request's echo, then the bars.
        std::string sEcho(14, '\0');
        sEcho[0] = 4;
        memcpy(sEcho.data() + 2, s_szCode, 6);
        PackedDateTime tDay = PackDateTime(2020, 1, 2);
        for (int i = 0; i < BARS; i++) {
            if (i > 0 && i % 48 == 0)
                tDay = NextDay(tDay);
            int iMinute = 570 + (i % 48 + 1) * 5;
            BarRecord bar {};
            bar.m_tTime = tDay | PackDateTime(0, 0, 0, unsigned(iMinute / 60), unsigned(iMinute % 60));
            bar.m_uClose = bar.m_uOpen = bar.m_uHigh = bar.m_uLow = 1000 + DWORD(i % 97);
            bar.m_fVolume = float(100 + i % 50);
            if (i % BARS_PER_PART == 0)
                m_aParts.push_back(sEcho);
            m_aParts.back().append(reinterpret_cast<const char*>(&bar), sizeof bar);
            m_sBars.append(reinterpret_cast<const char*>(&bar), sizeof bar);
        }
    }

    ~CBenchTree()
    {
        delete g_apMarkets[0];
        g_apMarkets[0] = nullptr;
        g_nMarketCount = 0;
    }

    std::vector<std::string> m_aParts;
    std::string m_sBars;
    // POSIX paths of the bar file and its folder.
    std::string m_sFile;
    std::string m_sFolder;

private:
    CBenchFolder m_folder {"telvaro-answer-bench"};
};

CBenchTree& Tree()
{
    static CBenchTree s_tree;
    return s_tree;
}

// The file as written: empty, or the newest 100 bars of the answer. False when they could not
// be written.
bool Prepare(const CBenchTree& tree, bool bHeld)
{
    DeleteFile(s_szFile);
    if (!bHeld)
        return true;
    const size_t nHeld = 100 * sizeof(BarRecord);
    int fd = PlatOpen(s_szFile, PF_READ | PF_WRITE | PF_CREATE);
    const bool bWritten = fd >= 0 && PlatWrite(fd, tree.m_sBars.data() + tree.m_sBars.size() - nHeld, nHeld) == int64_t(nHeld);
    if (fd >= 0)
        PlatClose(fd);
    return bWritten;
}

bool HoldsAnswer(const CBenchTree& tree)
{
    std::string sFile(tree.m_sBars.size() + 1, '\0');
    int fd = open(tree.m_sFile.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? read(fd, sFile.data(), sFile.size()) : -1;
    if (fd >= 0)
        close(fd);
    return n == ssize_t(tree.m_sBars.size()) && sFile.compare(0, size_t(n), tree.m_sBars) == 0;
}

void PartByPart(BenchState& state, bool bHeld)
{
    CBenchTree& tree = Tree();
    // One client for every batch, as the program keeps one for the session: answers come
    // to it one after the other.
    static TNormalClnt s_client;
    TNormalClnt& client = s_client;
    WORD wCount = WORD(tree.m_aParts.size());
    for (auto _ : state) {
        state.PauseTiming();
        const bool bPrepared = Prepare(tree, bHeld);
        state.ResumeTiming();
        if (!bPrepared) {
            state.SkipWithError("the held bars could not be written");
            return;
        }
        for (WORD i = 0; i < wCount; i++) {
            const std::string& sPart = tree.m_aParts[i];
            client.m_Head = MakeFrameHeader(12, WORD(sPart.size()), wCount, i);
            client.DispatchInfo(reinterpret_cast<const BYTE*>(sPart.data()), int(sPart.size()));
        }
    }
    if (!HoldsAnswer(tree))
        state.SkipWithError("the merged file is not the answer's bars");
}

// The parts' bars appended as they come, the file open from the first to the last, its time
// set back to what it was before the answer after each part; bChecked: the file's length read
// before each part after the first, as the answer path reads it to see bars another writer
// put in the file between parts (a system call a part, the bound of that path's cost).
void AppendedPartByPart(BenchState& state, bool bChecked)
{
    CBenchTree& tree = Tree();
    for (auto _ : state) {
        state.PauseTiming();
        const bool bPrepared = Prepare(tree, false);
        state.ResumeTiming();
        if (!bPrepared) {
            state.SkipWithError("the held bars could not be written");
            return;
        }
        struct stat before {};
        const timespec written = stat(tree.m_sFile.c_str(), &before) == 0 ? before.st_mtim : timespec {};
        int fd = open(tree.m_sFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        bool bOk = fd >= 0;
        for (const std::string& sPart : tree.m_aParts) {
            struct stat now {};
            bOk = bOk && (!bChecked || &sPart == &tree.m_aParts[0] || fstat(fd, &now) == 0);
            const size_t nBars = sPart.size() - 14;
            bOk = bOk && write(fd, sPart.data() + 14, nBars) == ssize_t(nBars);
            const timespec times[2] = {{0, UTIME_OMIT}, {written.tv_sec, 0}};
            bOk = bOk && futimens(fd, times) == 0;
        }
        if (fd >= 0)
            close(fd);
        if (!bOk) {
            state.SkipWithError("the reference could not write the bar file");
            return;
        }
    }
    if (!HoldsAnswer(tree))
        state.SkipWithError("the reference did not write the answer's bars");
}

// The whole file written once to a temporary file, flushed, renamed over the file, the folder
// flushed.
void ReplacedOnce(BenchState& state)
{
    CBenchTree& tree = Tree();
    const std::string sTemp = tree.m_sFolder + "/.600000.min.tmp";
    for (auto _ : state) {
        state.PauseTiming();
        const bool bPrepared = Prepare(tree, true);
        state.ResumeTiming();
        if (!bPrepared) {
            state.SkipWithError("the held bars could not be written");
            return;
        }
        int fd = open(sTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool bOk = fd >= 0 && write(fd, tree.m_sBars.data(), tree.m_sBars.size()) == ssize_t(tree.m_sBars.size());
        bOk = fd >= 0 && fsync(fd) == 0 && bOk;
        if (fd >= 0)
            close(fd);
        bOk = bOk && rename(sTemp.c_str(), tree.m_sFile.c_str()) == 0;
        int fdFolder = open(tree.m_sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bOk = fdFolder >= 0 && fsync(fdFolder) == 0 && bOk;
        if (fdFolder >= 0)
            close(fdFolder);
        if (!bOk) {
            state.SkipWithError("the reference could not write the bar file");
            return;
        }
    }
    if (!HoldsAnswer(tree))
        state.SkipWithError("the reference did not write the answer's bars");
}

} // namespace

BENCH_REGISTER = [] {
    RegisterPair("BarAnswerInParts/new file", [](BenchState& state) { PartByPart(state, false); },
                 [](BenchState& state) { AppendedPartByPart(state, false); }, BenchClock::Wall);
    RegisterPair("BarAnswerInParts/new file, length checked", [](BenchState& state) { PartByPart(state, false); },
                 [](BenchState& state) { AppendedPartByPart(state, true); }, BenchClock::Wall);
    RegisterPair("BarAnswerInParts/merged", [](BenchState& state) { PartByPart(state, true); },
                 ReplacedOnce, BenchClock::Wall);
    return true;
}();
