// A history answer of 15000 five-minute bars arriving in parts of 511 bars (the most a
// compressed part carries), each part handed to the answer dispatcher and merged into the bar
// file as it comes, against writing the same bytes to the file once.
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "include/QuoteFrame.h"
#include "platform/core/PlatFile.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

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
        std::filesystem::create_directories(m_folder.Path() + "/data/SH/min");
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

private:
    CBenchFolder m_folder {"telvaro-answer-bench"};
};

CBenchTree& Tree()
{
    static CBenchTree s_tree;
    return s_tree;
}

void MergedPartByPart(benchmark::State& state)
{
    CBenchTree& tree = Tree();
    TNormalClnt client;
    WORD wCount = WORD(tree.m_aParts.size());
    for (auto _ : state) {
        DeleteFile(s_szFile);
        for (WORD i = 0; i < wCount; i++) {
            const std::string& sPart = tree.m_aParts[i];
            client.m_Head = MakeFrameHeader(12, WORD(sPart.size()), wCount, i);
            client.DispatchInfo(reinterpret_cast<const BYTE*>(sPart.data()), int(sPart.size()));
        }
    }
    if (GetFileSize(s_szFile) != int64_t(tree.m_sBars.size()))
        state.SkipWithError("the merged file is not the answer's bars");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tree.m_sBars.size()));
}

void WrittenOnce(benchmark::State& state)
{
    CBenchTree& tree = Tree();
    for (auto _ : state) {
        DeleteFile(s_szFile);
        int fd = PlatOpen(s_szFile, PF_READ | PF_WRITE | PF_CREATE);
        benchmark::DoNotOptimize(PlatWrite(fd, tree.m_sBars.data(), tree.m_sBars.size()));
        PlatClose(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tree.m_sBars.size()));
}

} // namespace

BENCHMARK(MergedPartByPart)->Name("BarAnswerInParts/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WrittenOnce)->Name("BarAnswerInParts/ref")->Unit(benchmark::kMicrosecond);
