// The keyboard wizard over 20000 instruments in two markets: one keystroke rebuilds the list
// (commands, pages, the code, name and trade-code scan and the pinyin test of every name) and
// refreshes the grid, against plain code scanning the same codes and names, testing each
// name's initials from the same pinyin table and filling a grid of the instruments found.
// The label gives the time of one keystroke, which must stay within a 16-ms frame.
#include "client/boards/Register.h"
#include "client/boards/SmartKB.h"
#include "client/shell/Registry.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int MARKETS = 2;
constexpr int ROWS = 10000; // per market

// Two stock markets of level-1 named instruments, their blocks, and the wizard.
class CWizardBench {
public:
    CWizardBench()
    {
        EnsureApplication();
        m_folder.EnterBin();
        std::mt19937 rng(7);
        for (int m = 0; m < MARKETS; m++) {
            MarketInfo info;
            std::memset(&info, 0, sizeof info);
            info.m_byKind = 1;
            std::snprintf(info.m_szCode, sizeof info.m_szCode, "M%d", m);
            std::snprintf(info.m_szExt, sizeof info.m_szExt, "M%d", m);
            std::snprintf(info.m_szName, sizeof info.m_szName, "M%d", m);
            info.m_wCapacity = ROWS;
            info.m_wClassCount = 1;
            auto* pMarket = new TMarketData(m, info);
            for (int i = 0; i < ROWS; i++) {
                NameTableRow& row = pMarket->m_pNameTable[i];
                row.m_byMarket = BYTE(m);
                row.m_wRow = WORD(i);
                std::snprintf(row.m_szCode, sizeof row.m_szCode, "%06d", m * 300000 + i);
                // Four level-1 characters.
                for (int k = 0; k < 4; k++) {
                    row.m_szName[2 * k] = char(0xB0 + rng() % 40);
                    row.m_szName[2 * k + 1] = char(0xA1 + rng() % 94);
                }
                row.m_szName[8] = 0;
            }
            pMarket->m_uStockCount = ROWS;
            g_apMarkets[m] = pMarket;
        }
        g_nMarketCount = MARKETS;
        m_pBlocks = std::make_unique<TBlockGroup>();
        RegisterBoards(Parts());
        m_pWizard.reset(static_cast<TSmartKBForm*>(MakeSmartKB(nullptr)));
        m_pWizard->Show();
        ProcessMessages();
    }

    TSmartKBForm* Wizard() const { return m_pWizard.get(); }

private:
    CBenchFolder m_folder {"telvaro-wizardbench"};
    std::unique_ptr<TBlockGroup> m_pBlocks;
    std::unique_ptr<TSmartKBForm> m_pWizard;
};

CWizardBench& Bench()
{
    static CWizardBench s_bench;
    return s_bench;
}

// Typed texts that few names pass, so every instrument is looked at.
const char* const TYPED[2] = {"zsq", "zsx"};

void KeystrokeOurs(BenchState& state)
{
    TSmartKBForm* w = Bench().Wizard();
    if (w->BuildResults("000") == false || w->m_nStocks != SKB_MAX_STOCKS) {
        state.SkipWithError("the wizard does not list the markets");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        w->Edit1->SetText(TYPED[i++ & 1]);
        benchmark::DoNotOptimize(w->m_nResults);
    }
    char sz[96];
    std::snprintf(sz, sizeof sz, "%.3f ms a keystroke over %d instruments, %d listed", state.Seconds() * 1000.0 /
                  double(state.iterations()), MARKETS * ROWS, w->m_nResults);
    state.SetLabel(sz);
}

// Plain code for the same keystroke over the markets' blocks: every code and name tested for the typed prefix, every
// name's characters tested against the typed letters at any position through the same table
// of letter bounds, and the grid's cells (code and name) filled for each instrument found.
void KeystrokeRef(BenchState& state)
{
    int i = 0;
    std::vector<std::pair<std::string, std::string>> grid(SKB_MAX_STOCKS);
    for (auto _ : state) {
        const char* t = TYPED[i++ & 1];
        const size_t n = std::strlen(t);
        int nFound = 0;
        for (int m = 0; m < MARKETS && nFound < SKB_MAX_STOCKS; m++)
            for (DWORD b = 0; b < std::min<DWORD>(g_Blocks[m].m_uCount, MAX_BLOCK_ITEMS) && nFound < SKB_MAX_STOCKS; b++) {
                const BlockItem& item = g_Blocks[m].m_pItems[b];
                const NameTableRow& row = g_apMarkets[item.m_uMarket]->m_pNameTable[item.m_uRow];
                bool bFound = strncasecmp(row.m_szCode, t, n) == 0 || strncasecmp(row.m_szName, t, n) == 0;
                if (!bFound) {
                    // The name's characters against the typed letters at every position: a
                    // letter passes a character inside its bounds in the table, or itself.
                    uint16_t aChars[8];
                    size_t nChars = 0;
                    for (size_t k = 0; k < sizeof row.m_szName && row.m_szName[k] && nChars < 8;) {
                        const auto c = static_cast<unsigned char>(row.m_szName[k]);
                        if (c >= 0x80 && k + 1 < sizeof row.m_szName) {
                            aChars[nChars++] = uint16_t(c << 8 | static_cast<unsigned char>(row.m_szName[k + 1]));
                            k += 2;
                        } else {
                            aChars[nChars++] = uint16_t(std::toupper(c));
                            k++;
                        }
                    }
                    for (size_t j = 0; !bFound && j + n <= nChars; j++) {
                        size_t k = 0;
                        for (; k < n; k++) {
                            const int x = std::toupper(static_cast<unsigned char>(t[k])) - 'A';
                            const uint16_t u = aChars[j + k];
                            if (u != uint16_t(x + 'A') && !(x >= 0 && x < 26 && u >= g_aPinyinBounds[x] && u < g_aPinyinBounds[x + 1]))
                                break;
                        }
                        bFound = k == n;
                    }
                }
                if (bFound) {
                    grid[size_t(nFound)].first.assign(row.m_szCode, strnlen(row.m_szCode, sizeof row.m_szCode));
                    grid[size_t(nFound)].second.assign(row.m_szName, strnlen(row.m_szName, sizeof row.m_szName));
                    nFound++;
                }
            }
        benchmark::DoNotOptimize(grid.data());
        benchmark::DoNotOptimize(nFound);
    }
}

} // namespace

BENCH_REGISTER = (RegisterPair("WizardKeystroke20000", KeystrokeOurs, KeystrokeRef), true);
