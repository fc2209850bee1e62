// The data agents against the plain work beneath them: opening a day agent of 15000 bars
// from the cache against a plain read of those bars, and appending a live tick to an agent
// with 50 registered windows against copying the tick into an array and sending the 50
// windows the message.
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"
#include "tools/demogen/DemoFiles.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int s_nDayBars = 15000;
const int s_nWindows = 50;

LRESULT CountingProc(HWND, UINT, WPARAM wParam, LPARAM lParam)
{
    benchmark::DoNotOptimize(wParam + static_cast<WPARAM>(lParam));
    return 0;
}

// One stock market in a temporary folder; "600000" has 15000 day bars. The market's day is
// a Wednesday at 10:00.
class CAgentTree {
public:
    CAgentTree()
    {
        m_folder.EnterBin();
        TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 2, 0);
        // Room for the whole file: the day series keeps the longest day (240) and 17 bars free.
        TUtilData::TechRecords = s_nDayBars + 240 + 17;

        MarketInfo info = MakeMarketInfo(1, "上海", "SH", "SH", 8, 16,
                                         { MakeClassInfo("指数", { { 570, 690 }, { 780, 900 } }, 540, true),
                                           MakeClassInfo("A股", { { 570, 690 }, { 780, 900 } }, 540) });
        WriteNameTable(info, { MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2, 100) });
        std::vector<BarRecord> bars(s_nDayBars);
        PackedDateTime tDay = PackDateTime(1964, 1, 2);
        DWORD uPrice = 10000;
        uint32_t uSeed = 1;
        for (BarRecord& bar : bars) {
            uSeed = uSeed * 1103515245u + 12345u;
            uPrice = uPrice + (uSeed >> 16) % 21 - 10;
            bar = BarRecord { tDay, uPrice + 2, uPrice, uPrice + 7, uPrice - 7, 1.0e6f, 1.0e9f, 0 };
            do
                tDay = NextDay(tDay);
            while (GetWeekDay(tDay) == 0 || GetWeekDay(tDay) == 6);
        }
        WriteBarFile(info, "600000", BAR_FILE_DAY, bars);
        m_sDayFile = m_folder.Path() + "/data/SH/day/600000.day";

        g_apMarkets[0] = new TMarketData(0, info);
        g_apMarkets[0]->LoadNameTable();
        g_nMarketCount = 1;
    }

    ~CAgentTree()
    {
        delete g_apMarkets[0];
        g_apMarkets[0] = nullptr;
        g_nMarketCount = 0;
    }

    const std::string& DayFile() const { return m_sDayFile; }

private:
    CBenchFolder m_folder {"telvaro-agents"};
    std::string m_sDayFile;
};

CAgentTree& Tree()
{
    static CAgentTree s_tree;
    return s_tree;
}

STKPTR Share()
{
    return STKPTR(0, 0, 0);
}

void OpenDayAgentOurs(BenchState& state)
{
    Tree();
    HWND hWnd = AllocWindowHandle(CountingProc, nullptr);
    UINT uCount = 0;
    for (auto _ : state) {
        int iAgent = CDataAgent::Open(Share(), DA_DAY, 1, hWnd, DA_USER_WINDOW);
        uCount = CDataAgent::FromIndex(iAgent)->m_uCount;
        CDataAgent::Close(iAgent, hWnd, DA_USER_WINDOW);
    }
    if (uCount != s_nDayBars)
        state.SkipWithError("the agent did not hold the whole file");
    FreeWindowHandle(hWnd);
}

void OpenDayAgentRef(BenchState& state)
{
    std::vector<BarRecord> bars(s_nDayBars);
    for (auto _ : state) {
        int fd = open(Tree().DayFile().c_str(), O_RDONLY);
        ssize_t n = pread(fd, bars.data(), sizeof(BarRecord) * bars.size(), 0);
        close(fd);
        benchmark::DoNotOptimize(n);
    }
}

// A tick agent told of one trade per iteration; it is opened afresh (outside the timing)
// before it fills up and reloads.
void AppendTickOurs(BenchState& state)
{
    Tree();
    std::vector<HWND> windows;
    for (int i = 0; i < s_nWindows; i++)
        windows.push_back(AllocWindowHandle(CountingProc, nullptr));
    RealDataRecord& real = g_apMarkets[0]->m_pRealData[0];
    auto open = [&] {
        real.m_uLast = 1000;
        real.m_fVolume = 0;
        real.m_fLastVolume = 1;
        int iAgent = -1;
        for (HWND hWnd : windows)
            iAgent = CDataAgent::Open(Share(), DA_TICK, 0, hWnd, DA_USER_WINDOW);
        return iAgent;
    };
    auto close = [&](int iAgent) {
        for (HWND hWnd : windows)
            CDataAgent::Close(iAgent, hWnd, DA_USER_WINDOW);
    };
    int iAgent = open();
    int iAppended = 0;
    for (auto _ : state) {
        if (++iAppended == 12000) {
            state.PauseTiming();
            close(iAgent);
            iAgent = open();
            iAppended = 1;
            state.ResumeTiming();
        }
        real.m_fVolume += 1;
        CDataAgent::PutRealData(Share(), &real, 0x300);
    }
    close(iAgent);
    for (HWND hWnd : windows)
        FreeWindowHandle(hWnd);
}

// The windows are sent the message as the agent sends it.
void AppendTickRef(BenchState& state)
{
    Tree();
    std::vector<HWND> windows;
    for (int i = 0; i < s_nWindows; i++)
        windows.push_back(AllocWindowHandle(CountingProc, nullptr));
    std::vector<TickRecord> ticks(12800);
    const RealDataRecord& real = g_apMarkets[0]->m_pRealData[0];
    size_t n = 0;
    for (auto _ : state) {
        TickRecord& tick = ticks[n];
        tick.m_tTime = g_apMarkets[0]->m_sToday;
        tick.m_uPrice = real.m_uLast;
        tick.m_fVolume = real.m_fLastVolume;
        tick.m_fAmount = real.m_fAmount;
        tick.m_bySide = 0;
        n = (n + 1) % ticks.size();
        for (HWND hWnd : windows)
            SendMessage(hWnd, UM_AGENT_DATA, DA_NOTIFY_APPEND, 0);
        benchmark::ClobberMemory();
    }
    for (HWND hWnd : windows)
        FreeWindowHandle(hWnd);
}

BENCH_REGISTER = [] {
    RegisterPair("open_day_agent_15000", OpenDayAgentOurs, OpenDayAgentRef);
    RegisterPair("append_tick_50_windows_sent", AppendTickOurs, AppendTickRef);
    return true;
}();

} // namespace
