// Applying live quote items against the inflation beneath them: zlib-compressed frames of
// 64 quote items for a market of 2000 instruments go through the real-time client's receive
// path (frame cut, uncompress, code lookup, record update, change flags, ring slot and the
// notice sent to a window that reads it), against zlib's uncompress of the same packets.
// Then the same frames into the terminal's context (its notice hub with the main window
// subscribed, 50 open data agents and the status bar's index row, the messages handled after
// each frame), against the window that only reads the notice.
#include "client/shell/MFrame.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"
#include "FeedClient.h"
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int INSTRUMENTS = 2000;
constexpr int ITEMS_PER_FRAME = 64;
constexpr int FRAMES = 32;

// What a receiver of the notices does with a quote: read the slot and the record.
DWORD g_uSeen = 0;
LRESULT MainProc(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == UM_FRAME_NOTIFY && wParam == NOTIFY_QUOTE_CHANGED) {
        const auto* pSlot = reinterpret_cast<const _mqapp_pkg_*>(lParam);
        g_uSeen += pSlot->m_uFlags + g_apMarkets[0]->m_pRealData[pSlot->m_stock.m_wRow].m_uLast;
    }
    return 0;
}

// A stock market of 2000 instruments in a temporary tree, and the window reading the notices.
class CBenchMarket {
public:
    CBenchMarket()
    {
        EnsureApplication();
        m_folder.EnterBin();
        MarketInfo info;
        memset(&info, 0, sizeof info);
        info.m_byKind = 1;
        std::snprintf(info.m_szCode, sizeof info.m_szCode, "SH");
        std::snprintf(info.m_szExt, sizeof info.m_szExt, "SH");
        info.m_sHourOffset = 8;
        info.m_wCapacity = INSTRUMENTS;
        info.m_wClassCount = 1;
        MarketClassInfo& cls = info.m_aClasses[0];
        cls.m_byPeriodCount = 2;
        cls.m_awOpen[0] = 570;
        cls.m_awClose[0] = 690;
        cls.m_awOpen[1] = 780;
        cls.m_awClose[1] = 900;
        TMarketData* pMarket = new TMarketData(0, info);
        for (int i = 0; i < INSTRUMENTS; i++) {
            NameTableRow& row = pMarket->m_pNameTable[i];
            row.m_byMarket = 0;
            std::snprintf(row.m_szCode, sizeof row.m_szCode, "%06d", 600000 + i);
            row.m_uPriceDivisor = 100;
            row.m_wRow = WORD(i);
        }
        pMarket->m_uStockCount = INSTRUMENTS;
        g_apMarkets[0] = pMarket;
        g_nMarketCount = 1;
        m_hReader = AllocWindowHandle(&MainProc, nullptr);
        g_hNoticeWindow = m_hReader;
    }
    ~CBenchMarket()
    {
        delete g_apMarkets[0];
        g_apMarkets[0] = nullptr;
        g_nMarketCount = 0;
    }

    HWND m_hReader;

private:
    CBenchFolder m_folder {"telvaro-livebench"};
};

CBenchMarket& Market()
{
    static CBenchMarket s_market;
    return s_market;
}

// Frames of quote changes of random instruments, each body compressed with zlib; the
// compressed bodies apart for the reference.
struct PACKETS {
    std::string sStream;
    std::vector<std::string> aBodies;
};

const PACKETS& Packets()
{
    static PACKETS s_packets = [] {
        PACKETS packets;
        std::mt19937 rng(7);
        std::vector<DWORD> last(INSTRUMENTS, 1000);
        std::vector<float> volume(INSTRUMENTS, 0);
        for (int f = 0; f < FRAMES; f++) {
            std::string sBody;
            for (int i = 0; i < ITEMS_PER_FRAME; i++) {
                int iRow = int(rng() % INSTRUMENTS);
                last[iRow] += rng() % 5 - 2;
                volume[iRow] += float(1 + rng() % 100);
                RealDataRecord real;
                memset(&real, 0, sizeof real);
                real.m_uPrevClose = 1000;
                real.m_uOpen = 1000;
                real.m_uHigh = last[iRow] + 3;
                real.m_uLow = last[iRow] - 3;
                real.m_uLast = last[iRow];
                real.m_fVolume = volume[iRow];
                real.m_fAmount = volume[iRow] * 10;
                real.m_fLastVolume = float(1 + rng() % 100);
                for (int l = 0; l < 5; l++) {
                    real.m_aBid[l] = PriceLevel {last[iRow] - DWORD(l), float(rng() % 500)};
                    real.m_aAsk[l] = PriceLevel {last[iRow] + DWORD(l) + 1, float(rng() % 500)};
                }
                RealDataItem item;
                memset(&item, 0, sizeof item);
                item.m_wRow = WORD(iRow);
                memcpy(item.m_abHead, &real, 32);
                memcpy(item.m_abLevels, reinterpret_cast<const BYTE*>(&real) + 40, 80);
                std::snprintf(item.m_szCode, sizeof item.m_szCode, "%06d", 600000 + iRow);
                sBody.append(reinterpret_cast<const char*>(&item), sizeof item);
            }
            uLongf nPacked = compressBound(uLong(sBody.size()));
            std::string sPacked(nPacked, '\0');
            compress2(reinterpret_cast<Bytef*>(sPacked.data()), &nPacked, reinterpret_cast<const Bytef*>(sBody.data()),
                      uLong(sBody.size()), Z_DEFAULT_COMPRESSION);
            sPacked.resize(nPacked);
            FrameHeader head = MakeFrameHeader(RT_FRAME_QUOTES, WORD(sPacked.size()), 1, 0, 1);
            packets.sStream.append(reinterpret_cast<const char*>(&head), sizeof head);
            packets.sStream += sPacked;
            packets.aBodies.push_back(sPacked);
        }
        return packets;
    }();
    return s_packets;
}

void LiveQuotesOurs(BenchState& state)
{
    Market();
    const PACKETS& packets = Packets();
    CFeedClient client;
    for (auto _ : state) {
        client.Feed(packets.sStream);
        if (client.m_hSocket == INVALID_SOCKET || g_nDecompressMode != DECOMPRESS_ZLIB_FIRST) {
            state.SkipWithError("the stream did not apply");
            break;
        }
    }
    benchmark::DoNotOptimize(g_uSeen);
}

void LiveQuotesRef(BenchState& state)
{
    const PACKETS& packets = Packets();
    std::vector<BYTE> out(FRAME_UNPACK_ROOM);
    for (auto _ : state) {
        for (const std::string& sBody : packets.aBodies) {
            uLongf n = FRAME_UNPACK_ROOM;
            uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(sBody.data()), uLong(sBody.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
}

BENCH_REGISTER = (RegisterPair("LiveQuotes", LiveQuotesOurs, LiveQuotesRef), true);

constexpr int HUB_AGENTS = 50;

// The main window, not shown (its start-up and login do not run), with 50 agents of
// instruments spread over the market (recent ticks and minute trends) and the first
// instrument as the status bar's index.
struct HUB {
    HUB()
    {
        // The context's window hears only the frames fed to it.
        g_hNoticeWindow = Market().m_hReader;
        pFrame = new TMFrame(nullptr, terminal);
        TMFrameAccess::m_nShIndexRow(*pFrame) = 0;
        hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
        for (int i = 0; i < HUB_AGENTS; i++) {
            STKPTR stock(0, 0, WORD(i * (INSTRUMENTS / HUB_AGENTS)));
            aAgents.push_back(CDataAgent::Open(stock, i % 2 ? DA_TREND : DA_PARTTICK, 0, hChart, DA_USER_WINDOW));
        }
    }
    TTerminal terminal;
    TMFrame* pFrame;
    HWND hChart;
    std::vector<int> aAgents;
};

HUB& Hub()
{
    static HUB s_hub;
    return s_hub;
}

void FeedFrames(BenchState& state, HWND hNotices)
{
    const PACKETS& packets = Packets();
    CFeedClient client;
    g_hNoticeWindow = hNotices;
    for (auto _ : state) {
        client.Feed(packets.sStream);
        ProcessMessages();
        if (client.m_hSocket == INVALID_SOCKET) {
            state.SkipWithError("the stream did not apply");
            break;
        }
    }
    g_hNoticeWindow = Market().m_hReader;
}

void HubOurs(BenchState& state)
{
    HUB& hub = Hub();
    for (int iAgent : hub.aAgents) {
        if (iAgent < 0) {
            state.SkipWithError("an agent did not open");
            return;
        }
    }
    FeedFrames(state, hub.terminal.NoticeWindow());
    benchmark::DoNotOptimize(TMFrameAccess::m_uShLastPrice(*hub.pFrame));
}

void HubRef(BenchState& state)
{
    Hub();
    FeedFrames(state, Market().m_hReader);
    benchmark::DoNotOptimize(g_uSeen);
}

BENCH_REGISTER = (RegisterPair("LiveQuotesIntoTheHub", HubOurs, HubRef), true);

} // namespace
