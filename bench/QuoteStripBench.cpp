// The quote strip under live quotes: 64 cards drawn again one by one as their quotes change
// (what the hub does for each quote notice), against repainting the whole strip of 3 x 20
// cards once. The main window is 1920 wide and tall enough for the 20 rows.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "client/shell/MFrame.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/msg/MsgCore.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const int INSTRUMENTS = 200;
const int CARDS = 60;
const int CHANGES = 64;

class CStripBench {
public:
    CStripBench()
    {
        EnsureApplication();
        m_folder.EnterBin();
        // Made in the program folder: a missing user block file is written where it is looked for.
        m_pBlocks = std::make_unique<TBlockGroup>();
        MarketInfo info;
        std::memset(&info, 0, sizeof info);
        info.m_byKind = 1;
        std::snprintf(info.m_szCode, sizeof info.m_szCode, "SH");
        std::snprintf(info.m_szExt, sizeof info.m_szExt, "SH");
        info.m_wCapacity = INSTRUMENTS;
        info.m_wClassCount = 1;
        info.m_aClasses[0].m_byPeriodCount = 1;
        info.m_aClasses[0].m_awOpen[0] = 570;
        info.m_aClasses[0].m_awClose[0] = 900;
        auto* pMarket = new TMarketData(0, info);
        for (int i = 0; i < INSTRUMENTS; i++) {
            NameTableRow& row = pMarket->m_pNameTable[i];
            row.m_byMarket = 0;
            std::snprintf(row.m_szCode, sizeof row.m_szCode, "%06d", 600000 + i);
            std::snprintf(row.m_szName, sizeof row.m_szName, "ST%04d", i);
            row.m_uPriceDivisor = 100;
            row.m_byDecimals = 2;
            row.m_wRow = WORD(i);
            RealDataRecord& r = pMarket->m_pRealData[i];
            r.m_uPrevClose = 1000 + i;
            r.m_uLast = r.m_uHigh = 1010 + i;
            r.m_uLow = 990 + i;
        }
        pMarket->m_uStockCount = INSTRUMENTS;
        g_apMarkets[0] = pMarket;
        g_nMarketCount = 1;
        for (int i = 0; i < FONT_COUNT; i++) {
            std::strcpy(FontScheme[i].m_szFace, "Arial");
            FontScheme[i].m_nSize = i == 10 ? 20 : 14;
        }

        m_pTerminal = std::make_unique<TTerminal>();
        m_pFrame = std::make_unique<TMFrame>(nullptr, *m_pTerminal);
        m_pFrame->OnCreate = nullptr;
        m_pFrame->OnShow = nullptr;
        m_pBlock = NewBlock();
        m_pBlock->m_bUsed = 1;
        m_pBlock->m_uKind = BLOCK_USER;
        for (int i = 0; i < CARDS; i++)
            m_pBlock->m_pItems[m_pBlock->m_uCount++] = {0, 1, WORD(i * 3), WORD(i), 0, 0};
        TMFrameAccess::m_pQuoteBlock(*m_pFrame) = m_pBlock;
        TMFrameAccess::m_nQuoteBlockId(*m_pFrame) = m_pBlock->m_uId;
        m_pFrame->LayoutQuoteStrip();
        TMFrameAccess::DrawGrid1(*m_pFrame)->SetColCount(3);
        m_pFrame->SetBounds(0, 0, 1920, 20 * TMFrameAccess::DrawGrid1(*m_pFrame)->DefaultRowHeight() + 80);
        m_pFrame->Show();
        m_pFrame->Q1Click(nullptr);
        ProcessMessages();
    }
    ~CStripBench()
    {
        m_pFrame.reset();
        m_pTerminal.reset();
        delete g_apMarkets[0];
        g_apMarkets[0] = nullptr;
        g_nMarketCount = 0;
    }
    TMFrame& Frame() { return *m_pFrame; }

private:
    CBenchFolder m_folder {"telvaro-stripbench"};
    std::unique_ptr<TBlockGroup> m_pBlocks;
    BlockRecord* m_pBlock = nullptr;
    std::unique_ptr<TTerminal> m_pTerminal; // made with the window, goes after it
    std::unique_ptr<TMFrame> m_pFrame;
};

CStripBench& Strip()
{
    static CStripBench s_bench;
    return s_bench;
}

void CardRepaints(BenchState& state)
{
    TMFrame& frame = Strip().Frame();
    int64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < CHANGES; i++) {
            const WORD wRow = WORD(((n + i) % CARDS) * 3);
            g_apMarkets[0]->m_pRealData[wRow].m_uLast += (i & 1) ? 1 : -1;
            frame.UpdateQuoteStripRow(STKPTR(0, 0, wRow));
        }
        n += CHANGES;
        ProcessMessages();
    }
    state.SetLabel(std::to_string(frame.QuoteStripCards()) + " cards, " + std::to_string(CHANGES) + " repaints");
}

void FullStripRepaint(BenchState& state)
{
    TMFrame& frame = Strip().Frame();
    for (auto _ : state) {
        TMFrameAccess::DrawGrid1(frame)->Repaint();
        ProcessMessages();
    }
}

} // namespace

BENCH_REGISTER = (RegisterPair("QuoteStripLiveCards", CardRepaints, FullStripRepaint, BenchClock::Wall), true);
