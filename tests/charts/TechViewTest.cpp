// The K-line chart in a page pane over the demo tree: what the stored page sets up, bars
// with ex-rights both ways, the time axis under an overlay of other trading hours, the
// spread/ratio series, and what a live quote computes at once and what waits for the tick.
#include "client/charts/ChartAgent.h"
#include "client/charts/LineTool.h"
#include "client/shell/MFrame.h"
#include "client/shell/Terminal.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "mqindex/MqIndexAgentLink.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Menus.h"
#include "support/WindowPixels.h"

#include "TechFixture.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <set>
#include <vector>

namespace {

std::vector<uint32_t> AgentTimes(int32_t hAgent)
{
    const BarRecord* pBars = nullptr;
    const uint32_t n = AgentItems<BarRecord>(hAgent, &pBars);
    std::vector<uint32_t> times;
    for (uint32_t i = 0; i < n; i++)
        times.push_back(pBars[i].m_tTime);
    return times;
}

std::vector<BarRecord> AgentBarsCopy(int32_t hAgent)
{
    const BarRecord* pBars = nullptr;
    const uint32_t n = AgentItems<BarRecord>(hAgent, &pBars);
    return std::vector<BarRecord>(pBars, pBars + n);
}

} // namespace

class TechViewTest : public TechChartTree {
protected:
    void SetUp() override
    {
        m_sShotFolder = QDir::currentPath().toStdString();
        TechChartTree::SetUp();
        if (HasFatalFailure())
            return;
        UseDemoColors();
        m_nSavedMaOnK = g_bMaOnK;
    }

    void TearDown() override
    {
        CloseHost();
        g_bMaOnK = m_nSavedMaOnK;
        TechChartTree::TearDown();
    }

    static std::string Names(const CMqIndex* pHead)
    {
        std::string s;
        for (const CMqIndex* p = pHead; p; p = p->m_pNextIndex)
            s += (s.empty() ? "" : "+") + std::string(p->m_szName);
        return s;
    }

    void WriteSettings(const char* szKey, const char* szValue)
    {
        EXPECT_TRUE(WritePrivateProfileString("PARAMETER", szKey, szValue, (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    }

    // Live trade of an instrument: the last price moves, the volume grows.
    static void Trade(STKPTR stock, int iTicks)
    {
        RealDataRecord& real = g_apMarkets[stock.m_byMarket]->m_pRealData[stock.m_wRow];
        real.m_uLast = static_cast<DWORD>(static_cast<int>(real.m_uLast) + iTicks);
        real.m_uHigh = std::max(real.m_uHigh, real.m_uLast);
        real.m_uLow = std::min(real.m_uLow, real.m_uLast);
        real.m_fVolume += 100.0f;
        real.m_fLastVolume = 100.0f;
        CDataAgent::PutRealData(stock, &real, 0x100 | 0x200);
    }

    std::string m_sShotFolder; // where the program started
    BYTE m_nSavedMaOnK = 1;
};

TEST_F(TechViewTest, StoredLayoutValuesAreBroughtIntoRange)
{
    struct Case {
        const char* what;
        uint32_t uPanes;
        std::vector<const char*> names;
        std::vector<float> shares;
        const char* zoom;
        int wantPanes;
        std::vector<const char*> wantNames;
        std::vector<double> wantRatios;
        int wantZoom;
    } cases[] = {
        {"count 0, no names", 0, {}, {}, nullptr, 1, {"K+MA"}, {1.0}, 16},
        {"lower-case k gets MA too", 1, {"k"}, {}, "20", 1, {"K+MA"}, {1.0}, 20},
        {"two panes, shares taken", 2, {"K", "MACD"}, {0.5f, 0.9f}, "-4", 2, {"K+MA", "MACD"}, {0.5, 0.5}, 0},
        {"unknown names fall back", 3, {"NOSUCH", "NOSUCH", "VOL"}, {0.6f, 0.6f}, "99", 3,
         {"K+MA", "VOL", "VOL"}, {0.6, 0.16, 0.24}, 28},
        {"count above six", 9, {"K", "VOL", "MACD", "KDJ", "RSI", "DMA"}, {}, nullptr, 6,
         {"K+MA", "VOL", "MACD", "KDJ", "RSI", "DMA"}, {0.4, 0.12, 0.12, 0.12, 0.12, 0.12}, 16},
    };
    WriteSettings("MaOnK", "1");
    TTechForm::ReadChartSwitches(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings("ZoomLevel", c.zoom ? c.zoom : "");
        TTechForm* pChart = OpenChart(m_share, CYC_DAY, [&](MVCDATA_12& d) {
            d.m_uKAreas = c.uPanes;
            for (size_t i = 0; i < c.names.size(); i++)
                std::snprintf(d.m_aszAreaNames[i], 16, "%s", c.names[i]);
            for (size_t i = 0; i < c.shares.size(); i++)
                d.m_afHeightShares[i] = c.shares[i];
        });
        ASSERT_NE(pChart, nullptr);
        ASSERT_EQ(pChart->PaneCount(), c.wantPanes);
        for (int i = 0; i < c.wantPanes; i++) {
            EXPECT_EQ(Names(pChart->m_apPanes[i]), c.wantNames[size_t(i)]) << "pane " << i;
            EXPECT_NEAR(pChart->m_dRatios[i], c.wantRatios[size_t(i)], 1e-6) << "pane " << i;
            EXPECT_GT(pChart->m_rcPanes[i].bottom, pChart->m_rcPanes[i].top) << "pane " << i;
        }
        EXPECT_EQ(pChart->m_nZoomLevel, c.wantZoom);
        EXPECT_EQ(pChart->m_nSelPane, c.wantPanes - 1);
        CloseHost();
    }
}

TEST_F(TechViewTest, ExRightsBothWaysOverTheDayBars)
{
    // Two events on days of the share's bars, stored newest first.
    const TMarketData* pMarket = g_apMarkets[m_share.m_byMarket];
    const NameTableRow* pRow = GetNameRow(m_share);
    ASSERT_NE(pRow, nullptr);
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    const std::vector<BarRecord> plain = AgentBarsCopy(pChart->m_hAgent);
    ASSERT_GT(plain.size(), 20u);
    TechWeight w[2] {};
    w[0].m_tDate = DateTimeDate(plain[plain.size() - 5].m_tTime);
    w[0].m_uDividend = 50; // 0.50 per 10 shares
    w[1].m_tDate = DateTimeDate(plain[plain.size() / 2].m_tTime);
    w[1].m_uBonus = 100000; // 10 per 10
    char szPath[MAX_PATH_LEN];
    ASSERT_TRUE(StockFilePath(szPath, pMarket->m_sInfo, "weight", pRow->m_szCode, ".wgt"));
    ASSERT_TRUE(CreateFolderPath(std::string(szPath).substr(0, std::string(szPath).rfind('\\') + 1).c_str()));
    ASSERT_TRUE(WriteFileReplacing(szPath, w, sizeof w));
    pChart->Notify(VN_WEIGHT_DATA, m_share, 0, nullptr);
    ASSERT_EQ(pChart->m_nWeights, 2u);
    EXPECT_LT(pChart->m_pWeights[0].m_tDate, pChart->m_pWeights[1].m_tDate) << "sorted on load";

    const TechWeight sorted[2] = {w[1], w[0]};
    struct Case {
        TMenuItem* pItem;
        void (*fnAdjust)(BarRecord*, uint32_t, const TechWeight*, uint32_t);
    } cases[] = {{pChart->N27, AdjustBarsForward}, {pChart->N28, AdjustBarsBackward}, {pChart->N25, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pItem->Caption());
        pChart->N25Click(c.pItem);
        EXPECT_EQ(pChart->AdjustMode(), c.pItem == pChart->N27 ? 1 : c.pItem == pChart->N28 ? 2 : 0);
        std::vector<BarRecord> want = plain;
        if (c.fnAdjust)
            c.fnAdjust(want.data(), uint32_t(want.size()), sorted, 2);
        ASSERT_EQ(pChart->m_nBars, want.size());
        size_t nChanged = 0;
        for (size_t i = 0; i < want.size(); i++) {
            ASSERT_EQ(pChart->m_aBars[i].m_uClose, want[i].m_uClose) << i;
            ASSERT_EQ(pChart->m_aBars[i].m_uLow, want[i].m_uLow) << i;
            ASSERT_EQ(pChart->m_aBars[i].m_fVolume, plain[i].m_fVolume) << i;
            nChanged += pChart->m_aBars[i].m_uClose != plain[i].m_uClose;
        }
        if (c.fnAdjust) {
            EXPECT_GT(nChanged, want.size() / 3);
        } else {
            EXPECT_EQ(nChanged, 0u);
        }
    }
    // The agent's own bars stay as they came.
    EXPECT_EQ(AgentBarsCopy(pChart->m_hAgent).front().m_uClose, plain.front().m_uClose);
}

TEST_F(TechViewTest, TheTimeAxisIsTheUnionWithAnOverlayOfOtherHours)
{
    TTechForm* pChart = OpenChart(m_share, CYC_60MIN);
    ASSERT_NE(pChart, nullptr);
    const std::vector<uint32_t> mine = AgentTimes(pChart->m_hAgent);
    ASSERT_FALSE(mine.empty());
    pChart->AddOverlay(m_future, true, true);
    ASSERT_NE(pChart->m_pOverlays, nullptr);
    const std::vector<uint32_t> theirs = AgentTimes(pChart->m_pOverlays->agent);
    ASSERT_FALSE(theirs.empty());
    std::set<uint32_t> want(mine.begin(), mine.end());
    want.insert(theirs.begin(), theirs.end());
    ASSERT_GT(want.size(), mine.size()) << "the overlay trades at other hours";
    EXPECT_EQ(std::vector<uint32_t>(pChart->m_pTimes, pChart->m_pTimes + pChart->m_nTimes),
              std::vector<uint32_t>(want.begin(), want.end()));
    EXPECT_EQ(pChart->OverlayCount(), 1);

    // A second overlay as absolute turns the first one absolute as well; the same one twice
    // is not added.
    pChart->AddOverlay(m_share2, false, true);
    pChart->AddOverlay(m_share2, true, true);
    EXPECT_EQ(pChart->OverlayCount(), 2);
    EXPECT_FALSE(pChart->RelativeAxis());
    for (const COverlappedStock* p = pChart->m_pOverlays; p; p = p->next)
        EXPECT_EQ(p->mode, 0);
    pChart->RemoveOverlays();
    pChart->PrepareBars(false, false, 2);
    EXPECT_EQ(std::vector<uint32_t>(pChart->m_pTimes, pChart->m_pTimes + pChart->m_nTimes), mine);
}

TEST_F(TechViewTest, SpreadAndRatioOnlyWhereTheMainInstrumentHasABar)
{
    TTechForm* pChart = OpenChart(m_share, CYC_60MIN);
    ASSERT_NE(pChart, nullptr);
    pChart->SetSpread(m_future, 3, 2, true);
    ASSERT_TRUE(pChart->SpreadMode());
    CMqIndex* pHead = pChart->m_apPanes[0];
    ASSERT_NE(pHead, nullptr);
    ASSERT_NE(pHead->m_pFirstVariable, nullptr);
    ASSERT_NE(pHead->m_pFirstVariable->m_pNext, nullptr);
    const std::vector<BarRecord> leg = AgentBarsCopy(pChart->m_pOverlays->agent);
    const double d1Div = GetNameRow(m_share)->m_uPriceDivisor, d2Div = GetNameRow(m_future)->m_uPriceDivisor;
    size_t nGaps = 0, nValues = 0;
    for (size_t i = 0; i < leg.size(); i++) {
        const double dSpread = pHead->m_pFirstVariable->GetValue(UINT(i));
        const int iMain = FindBarByTime(pChart->m_aBars, int(pChart->m_nBars), leg[i].m_tTime);
        if (iMain < 0) {
            EXPECT_TRUE(std::isnan(dSpread)) << i;
            nGaps++;
            continue;
        }
        nValues++;
        const double d1 = pChart->m_aBars[iMain].m_uClose / d1Div, d2 = leg[i].m_uClose / d2Div;
        EXPECT_DOUBLE_EQ(dSpread, d1 - d2) << i;
        EXPECT_GE(dSpread, pChart->m_dSpreadMin);
        EXPECT_LE(dSpread, pChart->m_dSpreadMax);
        const double dMapped = pHead->m_pFirstVariable->m_pNext->GetValue(UINT(i));
        const double dRatio = d1 / d2;
        EXPECT_NEAR(dMapped,
                    pChart->m_dSpreadMin + (dRatio - pChart->m_dRatioMin) / (pChart->m_dRatioMax - pChart->m_dRatioMin)
                        * (pChart->m_dSpreadMax - pChart->m_dSpreadMin),
                    1e-9);
    }
    EXPECT_GT(nGaps, 0u);
    EXPECT_GT(nValues, 0u);
    // An overlay added now turns the leg into an ordinary overlay and brings "K" back.
    pChart->AddOverlay(m_share2, true, true);
    EXPECT_FALSE(pChart->SpreadMode());
    EXPECT_EQ(std::string(pChart->m_apPanes[0]->m_szName), "K");
    EXPECT_EQ(pChart->OverlayCount(), 1);
}

// A quote of the shown instrument computes every pane at once (one repaint shows them all); a
// quote of an overlay computes the overlay at once and leaves the sub-panes to the tick.
TEST_F(TechViewTest, ALiveQuoteComputesEveryPaneAtOnceAnOverlaysQuoteLeavesTheSubPanesToTheTick)
{
    TTechForm* pChart = OpenChart(m_share, CYC_5MIN, Areas({"K", "VOL", "MACD"}));
    ASSERT_NE(pChart, nullptr);
    pChart->AddOverlay(m_share2, true, true);
    ASSERT_EQ(Names(pChart->m_apPanes[0]), "K+MA");
    pChart->ChartTick(); // nothing pending yet
    const uint32_t uBars = pChart->m_nBars;
    ASSERT_GT(uBars, 0u);

    struct Step {
        const char* what;
        std::function<void()> fn;
        uint32_t head, chain, overlay, sub;
    } steps[] = {
        {"a quote of the shown instrument", [&] { Trade(m_share, 1); }, 1, 0, 0, 2},
        {"the chart tick after it", [&] { pChart->Notify(VN_TIMER, STKPTR(255, 255, STK_NO_ROW), 3, nullptr); }, 0, 0, 0, 0},
        {"a quote of the overlay", [&] { Trade(m_share2, -1); }, 0, 0, 1, 0},
        {"the chart tick", [&] { pChart->Notify(VN_TIMER, STKPTR(255, 255, STK_NO_ROW), 3, nullptr); }, 0, 0, 0, 2},
        {"a tick with nothing pending", [&] { pChart->Notify(VN_TIMER, STKPTR(255, 255, STK_NO_ROW), 3, nullptr); },
         0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const TechCalcCounters before = pChart->m_Counters;
        s.fn();
        const TechCalcCounters& after = pChart->m_Counters;
        EXPECT_EQ(after.uHeadCalcs - before.uHeadCalcs, s.head);
        EXPECT_EQ(after.uOverlayCalcs - before.uOverlayCalcs, s.overlay);
        EXPECT_EQ(after.uSubPaneCalcs - before.uSubPaneCalcs, s.sub);
        // With overlays the chained members are left alone (they are not drawn).
        EXPECT_EQ(after.uChainCalcs - before.uChainCalcs, s.chain);
    }
    EXPECT_GE(pChart->m_nBars, uBars);
    EXPECT_EQ(pChart->m_apPanes[0]->GetLastCount(), pChart->m_nBars);
}

TEST_F(TechViewTest, WithoutOverlaysAQuoteAlsoTakesTheChainedMembers)
{
    TTechForm* pChart = OpenChart(m_share, CYC_5MIN, Areas({"K", "KDJ"}));
    ASSERT_NE(pChart, nullptr);
    const TechCalcCounters before = pChart->m_Counters;
    Trade(m_share, 2);
    Trade(m_share, -1);
    EXPECT_EQ(pChart->m_Counters.uHeadCalcs - before.uHeadCalcs, 2u);
    EXPECT_EQ(pChart->m_Counters.uChainCalcs - before.uChainCalcs, 2u); // MA with each
    EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs - before.uSubPaneCalcs, 2u); // KDJ with each
    EXPECT_FALSE(pChart->m_bPendingIncr);
    pChart->ChartTick();
    EXPECT_EQ(pChart->m_Counters.uChainCalcs - before.uChainCalcs, 2u);
    EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs - before.uSubPaneCalcs, 2u);
    EXPECT_FALSE(pChart->m_bPendingIncr);
    EXPECT_FALSE(pChart->m_bPendingFull);
    // The sub pane now covers every bar.
    EXPECT_EQ(pChart->m_apPanes[1]->GetLastCount(), pChart->m_nBars);
}

// A live quote of the shown instrument paints the chart once, and that paint shows every pane
// at the new bar: the picture a full calculation and repaint gives. The tick after it has
// nothing left to paint.
TEST_F(TechViewTest, ALiveQuotePaintsOnceWhatAFullRepaintShows)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL", "MACD"}));
    ASSERT_NE(pChart, nullptr);
    pChart->ChartTick();
    pChart->Update();
    const uint32_t uPaints = pChart->m_Counters.uPaints;
    Trade(m_share, 7);
    ProcessMessages();
    pChart->Update();
    const QImage live = GetWindowBuffer(pChart->Handle());
    pChart->ChartTick();
    ProcessMessages();
    pChart->Update();
    EXPECT_EQ(pChart->m_Counters.uPaints - uPaints, 1u);
    pChart->RecalcIndicators(nullptr, false);
    pChart->ChartChanged();
    pChart->Update();
    EXPECT_TRUE(ChangedBox(GetWindowBuffer(pChart->Handle()), live).isNull());
}

TEST_F(TechViewTest, ZoomLevelsOutsideTheTableAreRefused)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    pChart->SetZoomLevel(16);
    const uint32_t uPaints = pChart->m_Counters.uPaints;
    const std::pair<int, int> cases[] = {{29, 16}, {-1, 16}, {16, 16}, {28, 28}, {0, 0}};
    for (auto [level, want] : cases) {
        pChart->SetZoomLevel(level);
        pChart->Update();
        EXPECT_EQ(pChart->m_nZoomLevel, want) << level;
    }
    EXPECT_EQ(pChart->m_Counters.uPaints - uPaints, 2u) << "only the two real changes repaint";
    // Scroll position follows the plot: 93 % of it at the newest bars.
    const uint32_t uFirst = pChart->FirstVisibleBar(), uCount = pChart->VisibleBarCount();
    EXPECT_EQ(uFirst + uCount, pChart->m_nTimes);
}

TEST_F(TechViewTest, PictureOfTheChartInAPane)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL", "MACD"}), 1000, 640);
    ASSERT_NE(pChart, nullptr);
    ASSERT_GT(pChart->m_nBars, 0u);
    ProcessMessages();
    const QImage image = pChart->Widget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The candles of the main pane leave more than the background colour in it.
    std::set<QRgb> colours;
    const RECT rc = pChart->PanePlotRect(0);
    for (int y = rc.top + 20; y < rc.bottom - 5; y += 3)
        for (int x = rc.left + 5; x < rc.right - 5; x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 3u);
    const char* szShots = std::getenv("TELVARO_SHOTS");
    const QString folder = szShots ? QString::fromLocal8Bit(szShots) : QString::fromStdString(m_sShotFolder) + "/tech-shots";
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/kline-pane.png"));
    // The overlay and spread pictures are for a person to look at.
    pChart->AddOverlay(m_share2, true, true);
    EXPECT_TRUE(pChart->Widget()->grab().toImage().save(folder + "/kline-overlay.png"));
    pChart->SetSpread(m_share2, 3, 2, true);
    EXPECT_TRUE(pChart->Widget()->grab().toImage().save(folder + "/kline-spread.png"));
}

TEST_F(TechViewTest, ShowingAnotherInstrumentReloadsInPlace)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    pChart->m_nFirstBar = 3;
    const uint32_t uPaints = pChart->m_Counters.uPaints;
    pChart->Notify(VN_SHOW, m_share, 7, nullptr);
    EXPECT_EQ(pChart->m_Counters.uPaints, uPaints) << "the shown instrument again changes nothing";
    EXPECT_EQ(pChart->m_nFirstBar, 3);

    pChart->Notify(VN_SHOW, m_share2, 7, nullptr);
    EXPECT_TRUE(pChart->Stock() == m_share2);
    EXPECT_EQ(pChart->m_Attr.m_uBlockId, 7u);
    EXPECT_EQ(pChart->m_nFirstBar, -1);
    const std::vector<BarRecord> bars = AgentBarsCopy(pChart->m_hAgent);
    ASSERT_EQ(pChart->m_nBars, bars.size());
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(pChart->m_aBars[bars.size() - 1].m_uClose, bars.back().m_uClose);
    EXPECT_EQ(pChart->m_apPanes[0]->GetLastCount(), pChart->m_nBars);
}

TEST_F(TechViewTest, ParameterNoticesByCycleAndRedefinedIndicators)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, Areas({"K", "MACD", "MACD"}));
    ASSERT_NE(pChart, nullptr);
    // UM_INDEX_CHANGED: every pane again for the view's cycle or all cycles, else nothing.
    const std::pair<LPARAM, uint32_t> cases[] = {{CYC_60MIN, 0}, {CYC_DAY, 2}, {0, 2}};
    for (auto [lParam, wantSub] : cases) {
        const TechCalcCounters before = pChart->m_Counters;
        SendMessage(pChart->Handle(), UM_INDEX_CHANGED, 0, lParam);
        EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs - before.uSubPaneCalcs, wantSub) << lParam;
        EXPECT_EQ(pChart->m_Counters.uHeadCalcs - before.uHeadCalcs, wantSub ? 1u : 0u) << lParam;
    }
    // A redefined indicator is taken again from its definition; a removed one leaves its
    // member without a name and drops what was chained after it.
    ASSERT_EQ(Names(pChart->m_apPanes[0]), "K+MA");
    const TechCalcCounters before = pChart->m_Counters;
    SendMessage(pChart->Handle(), UM_INDEX_SELECT, reinterpret_cast<WPARAM>("macd"), 0);
    EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs - before.uSubPaneCalcs, 2u);
    // Take "MA" out of the manager's definitions by renaming it.
    CMqIndex* pMa = g_IndexManager.FindIndex("MA");
    ASSERT_NE(pMa, nullptr);
    pMa->SetName("MA_GONE");
    SendMessage(pChart->Handle(), UM_INDEX_SELECT, reinterpret_cast<WPARAM>("MA"), 0);
    ASSERT_NE(pChart->m_apPanes[0]->m_pNextIndex, nullptr);
    EXPECT_EQ(std::string(pChart->m_apPanes[0]->m_pNextIndex->m_szName), "");
    EXPECT_EQ(pChart->m_apPanes[0]->m_pNextIndex->m_pNextIndex, nullptr);
    pMa->SetName("MA");
}

TEST_F(TechViewTest, AgentNoticesProgressReloadAndAppend)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, [](MVCDATA_12& d) {
        d.m_uKAreas = 2;
        std::snprintf(d.m_aszAreaNames[1], 16, "VOL");
    });
    ASSERT_NE(pChart, nullptr);
    struct Step {
        WPARAM wNotice;
        int wantPercent;
        bool wantIncr, wantFull; // the pending flags after the notice
        uint32_t head, sub, full;
    } steps[] = {
        {37, 37, false, false, 0, 0, 0},  // a history download under way: nothing computed
        {37, 37, false, false, 0, 0, 0},
        {0, 100, false, true, 1, 1, 0},   // an append: every pane incrementally; full passes wait
        {100, 100, false, true, 1, 1, 3}, // a reload: K, MA and VOL, fully; the flags stay
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.wNotice);
        const TechCalcCounters before = pChart->m_Counters;
        SendMessage(pChart->Handle(), UM_AGENT_DATA, s.wNotice, pChart->m_hAgent);
        EXPECT_EQ(pChart->m_nLoadPercent, s.wantPercent);
        EXPECT_EQ(pChart->m_bPendingIncr != 0, s.wantIncr);
        EXPECT_EQ(pChart->m_bPendingFull != 0, s.wantFull);
        EXPECT_EQ(pChart->m_Counters.uHeadCalcs - before.uHeadCalcs, s.head);
        EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs - before.uSubPaneCalcs, s.sub);
        EXPECT_EQ(pChart->m_Counters.uFullCalcs - before.uFullCalcs, s.full);
    }
    // A stale handle is nobody's: nothing happens.
    const TechCalcCounters before = pChart->m_Counters;
    SendMessage(pChart->Handle(), UM_AGENT_DATA, 0, 100000);
    EXPECT_EQ(pChart->m_Counters.uHeadCalcs, before.uHeadCalcs);
    EXPECT_EQ(pChart->m_Counters.uPaints, before.uPaints);
}

TEST_F(TechViewTest, ReversalOfTheSubPanesAsksOnceAndNoLeavesItOff)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    g_bReverseSub = 0;
    pChart->N36Click(pChart->N36);
    ASSERT_FALSE(pChart->N39->Checked());
    ASSERT_FALSE(pChart->N37->Checked());
    const size_t nBoxes = m_boxes.size();
    const uint32_t uPaints = pChart->m_Counters.uPaints;
    pChart->N39Click(pChart->N39); // the recorder answers OK, which is not Yes
    pChart->Update();
    EXPECT_EQ(m_boxes.size(), nBoxes + 1);
    EXPECT_TRUE(pChart->N39->Checked());
    EXPECT_EQ(g_bReverseSub, 1);
    EXPECT_FALSE(pChart->N37->Checked());
    EXPECT_EQ(pChart->m_Counters.uPaints, uPaints);
    char szValue[8];
    GetPrivateProfileString("PARAMETER", "ReverseSub", "", szValue, sizeof szValue,
                            (std::string(g_szUserPath) + "SETTING.INI").c_str());
    EXPECT_STREQ(szValue, "1");
    // With reversal on, turning the sub-panes off repaints and asks nothing.
    pChart->N37Click(pChart->N37);
    pChart->Update();
    pChart->N39Click(pChart->N39);
    pChart->Update();
    EXPECT_EQ(m_boxes.size(), nBoxes + 1);
    EXPECT_EQ(g_bReverseSub, 0);
    EXPECT_EQ(pChart->m_Counters.uPaints, uPaints + 2);
}

TEST_F(TechViewTest, DeletingThePaneLinesKeepsTheOthersInOrder)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    const int panes[] = {0, 1, 0, 2, 1};
    for (int i = 0; i < 5; i++) {
        pChart->m_apLines[i] = new TLine;
        pChart->m_apLines[i]->m_Context.m_nPane = panes[i];
    }
    TLine* pFirst = pChart->m_apLines[0];
    TLine* pThird = pChart->m_apLines[2];
    TLine* pFourth = pChart->m_apLines[3];
    pChart->m_nLines = 5;
    pChart->DeleteLinesOfPane(1);
    ASSERT_EQ(pChart->m_nLines, 3u);
    EXPECT_EQ(pChart->m_apLines[0], pFirst);
    EXPECT_EQ(pChart->m_apLines[1], pThird);
    EXPECT_EQ(pChart->m_apLines[2], pFourth);
    EXPECT_EQ(pChart->m_apLines[3], nullptr);
    EXPECT_EQ(pChart->m_nCurLine, 3);
    pChart->DeleteAllLines();
    EXPECT_EQ(pChart->m_nLines, 0u);
    EXPECT_EQ(pChart->m_apLines[0], nullptr);
}

TEST_F(TechViewTest, ShellCommandsAndPeriodsReachTheChart)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    CTechPane* pPane = pChart;
    const struct {
        TECH_COMMAND eCommand;
        int wantAdjust;
        bool wantReversed;
    } cases[] = {
        {TC_ADJUST_FORWARD, CTechPane::ADJUST_FORWARD, false}, {TC_ADJUST_BACKWARD, CTechPane::ADJUST_BACKWARD, false},
        {TC_REVERSE_AXIS, CTechPane::ADJUST_BACKWARD, true},   {TC_ADJUST_NONE, CTechPane::ADJUST_NONE, true},
        {TC_REVERSE_AXIS, CTechPane::ADJUST_NONE, false},
    };
    for (const auto& c : cases) {
        pPane->RunTechCommand(c.eCommand);
        EXPECT_EQ(pPane->AdjustMode(), c.wantAdjust) << c.eCommand;
        EXPECT_EQ(pChart->N37->Checked(), c.wantReversed) << c.eCommand;
    }
    // Another period reopens the bars of that period and computes over them.
    ASSERT_NE(AgentOf(pChart->m_hAgent), nullptr);
    EXPECT_EQ(AgentOf(pChart->m_hAgent)->m_uType, DA_DAY);
    pPane->SetPeriod(CYC_60MIN);
    EXPECT_EQ(pChart->Cycle(), CYC_60MIN);
    ASSERT_NE(AgentOf(pChart->m_hAgent), nullptr);
    EXPECT_EQ(AgentOf(pChart->m_hAgent)->m_uType, DA_MINUTE);
    EXPECT_EQ(AgentOf(pChart->m_hAgent)->m_uParam, 60u);
    EXPECT_EQ(std::vector<uint32_t>(pChart->m_pTimes, pChart->m_pTimes + pChart->m_nTimes), AgentTimes(pChart->m_hAgent));
    EXPECT_EQ(pChart->m_apPanes[0]->GetLastCount(), pChart->m_nBars);
    EXPECT_TRUE(pChart->N601->Checked());
    EXPECT_FALSE(pChart->N12->Checked());
    // The same period again changes nothing; a code outside 1-14 is refused.
    const uint32_t uPaints = pChart->m_Counters.uPaints;
    pPane->SetPeriod(CYC_60MIN);
    pPane->SetPeriod(15);
    EXPECT_EQ(pChart->m_Counters.uPaints, uPaints);
}

TEST_F(TechViewTest, AnIndicatorThatNeedsTheWholeSeriesWaitsForTheTickAndIsThenRecomputedFully)
{
    // A sub-pane indicator over ZIG, which looks at later bars: never computed by parts.
    auto* pZig = new CMqIndex;
    pZig->SetName("ZZ");
    ASSERT_TRUE(pZig->CompileFormula("ZIG(3,5);", MQ_MODE_LOADING));
    ASSERT_TRUE(pZig->NeedsFullCalc());
    g_IndexManager.GetFirstGroup()->AddIndex(pZig);
    TTechForm* pChart = OpenChart(m_share, CYC_5MIN, Areas({"K", "ZZ"}));
    ASSERT_NE(pChart, nullptr);
    ASSERT_EQ(std::string(pChart->m_apPanes[1]->m_szName), "ZZ");
    ASSERT_TRUE(pChart->m_apPanes[1]->NeedsFullCalc());
    const uint32_t uFullBefore = pChart->m_Counters.uFullCalcs;
    Trade(m_share, 3);
    Trade(m_share, -2);
    EXPECT_EQ(pChart->m_Counters.uFullCalcs, uFullBefore) << "no full pass at the appends";
    const TechCalcCounters before = pChart->m_Counters;
    pChart->ChartTick();
    // K and MA went incrementally with the quotes; the tick computes ZZ fully, once.
    EXPECT_EQ(pChart->m_Counters.uFullCalcs - before.uFullCalcs, 1u);
    EXPECT_EQ(pChart->m_apPanes[1]->GetLastCount(), pChart->m_nBars);
}

TEST_F(TechViewTest, ASavedPageKeepsTheChartsOverlaysSharesValuesAndInformationWindow)
{
    const auto threePanes = Areas({"K", "VOL", "MACD"});
    const auto reopen = [&](const MVCDATA_12& saved) {
        return OpenChart(m_share, CYC_DAY, [&](MVCDATA_12& d) { d = saved; });
    };

    // Two absolute overlays, dragged shares, a pane's own parameter, the information window toggled.
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, threePanes);
    ASSERT_NE(pChart, nullptr);
    pChart->AddOverlay(m_future, false, true);
    pChart->AddOverlay(m_share2, false, true);
    ASSERT_EQ(pChart->OverlayCount(), 2);
    const double adShares[3] = {0.5, 0.2, 0.3};
    std::copy(adShares, adShares + 3, pChart->m_dRatios);
    ASSERT_NE(pChart->m_apPanes[2], nullptr);
    ASSERT_GT(pChart->m_apPanes[2]->GetParamCount(), 0u);
    pChart->m_apPanes[2]->GetParam(0)->m_dValue = 7;
    const bool bInfoWas = pChart->Panel1->Visible();
    pChart->N5Click(nullptr);
    ASSERT_NE(pChart->Panel1->Visible(), bInfoWas);
    m_pPage->SyncViewData(pChart);
    const MVCDATA_12 saved = *pChart->m_pViewData;
    EXPECT_TRUE(saved.m_aOverlayStocks[0].Get() == m_future);
    EXPECT_TRUE(saved.m_aOverlayStocks[1].Get() == m_share2);
    EXPECT_TRUE(saved.m_aOverlayStocks[2].IsEnd());
    EXPECT_EQ(saved.m_byOverlayFlag, 0);
    EXPECT_EQ(saved.m_byOverlayFlag2, 0);
    EXPECT_EQ(saved.m_adAreaParams[2][0], 7.0);
    EXPECT_EQ(saved.m_byInfoWindow, bInfoWas ? 0 : 1);

    pChart = reopen(saved);
    ASSERT_NE(pChart, nullptr);
    EXPECT_EQ(pChart->OverlayCount(), 2);
    EXPECT_FALSE(pChart->RelativeAxis());
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(pChart->m_dRatios[i], adShares[i], 1e-6) << "pane " << i;
    EXPECT_NE(pChart->Panel1->Visible(), bInfoWas);

    // A spread leg keeps its price field and display type; the chained "MA" is named.
    pChart->SetSpread(m_future, 3, 2, true);
    ASSERT_TRUE(pChart->SpreadMode());
    m_pPage->SyncViewData(pChart);
    const MVCDATA_12 spread = *pChart->m_pViewData;
    EXPECT_EQ(spread.m_byOverlayFlag, 1);
    EXPECT_EQ(spread.m_byOverlayFlag2, 2);
    EXPECT_EQ(spread.m_nOverlaySetting, 3);
    pChart = reopen(spread);
    ASSERT_NE(pChart, nullptr);
    ASSERT_TRUE(pChart->SpreadMode());
    EXPECT_TRUE(pChart->m_pOverlays->stock == m_future);
    EXPECT_EQ(pChart->m_pOverlays->priceField, 3);
    EXPECT_EQ(pChart->m_pOverlays->mode, 2);

    // Without overlays the end mark and the defaults; the main chart's chain by name.
    pChart->RemoveOverlays();
    m_pPage->SyncViewData(pChart);
    const MVCDATA_12& plain = *pChart->m_pViewData;
    EXPECT_TRUE(plain.m_aOverlayStocks[0].IsEnd());
    EXPECT_EQ(plain.m_byOverlayFlag, 0);
    EXPECT_EQ(plain.m_byOverlayFlag2, 1);
    EXPECT_EQ(plain.m_nOverlaySetting, 0);
    EXPECT_STREQ(plain.m_aszOverlayNames[0], "MA");
    EXPECT_EQ(plain.m_aszOverlayNames[1][0], '\0');
}

// A period switch keeps the day's trades that came live: before any answer the new period's
// last bar closes at the live price, and VOL is computed over it.
TEST_F(TechViewTest, APeriodSwitchKeepsTheTradesThatCameLive)
{
    const struct Case {
        int iFrom, iTo;
    } cases[] = {{CYC_DAY, CYC_15MIN}, {CYC_5MIN, CYC_15MIN}, {CYC_DAY, CYC_1MIN}, {CYC_15MIN, CYC_DAY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iFrom) + " to " + std::to_string(c.iTo));
        TTechForm* p = OpenChart(m_share, c.iFrom, Areas({"K", "VOL"}));
        ASSERT_NE(p, nullptr);
        ASSERT_GT(p->m_nBars, 0u);
        const RealDataRecord& real = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow];
        const float fBefore = p->m_aBars[p->m_nBars - 1].m_fVolume;
        Trade(m_share, 7);
        Trade(m_share, 5);
        ProcessMessages();
        p->ChartTick();
        ASSERT_EQ(p->m_aBars[p->m_nBars - 1].m_uClose, real.m_uLast) << "the live trades reach the first period";
        ASSERT_GT(p->m_aBars[p->m_nBars - 1].m_fVolume, fBefore);

        p->SetPeriod(c.iTo);
        ASSERT_GT(p->m_nBars, 0u);
        const BarRecord& last = p->m_aBars[p->m_nBars - 1];
        EXPECT_EQ(last.m_uClose, real.m_uLast);
        CMqIndex* pVol = p->m_apPanes[1];
        ASSERT_NE(pVol, nullptr);
        ASSERT_EQ(pVol->GetLastCount(), p->m_nBars);
        EXPECT_EQ(pVol->GetFirstVariable()->GetValue(p->m_nBars - 1), double(last.m_fVolume));
        CloseHost();
    }
}

// A sub-pane indicator that reads another instrument: a reload of that instrument recomputes
// it at once and fully; an append leaves it to the next chart tick, which computes it by
// parts. The indicators that do not read that instrument are left alone by the reload.
TEST_F(TechViewTest, APaneReadingAnotherInstrumentFollowsItsReloadAtOnceAndItsAppendAtTheTick)
{
    const NameTableRow* pOther = GetNameRow(m_share2);
    ASSERT_NE(pOther, nullptr);
    const std::string sFormula = std::string("A:\"SH") + pOther->m_szCode + "$C\";";
    // The main window's link between the formula engine and the data agents.
    CMqIndexAgentLink link;
    g_pMqIndexDataLink = &link;
    struct Unlink {
        std::function<void()> fn;
        ~Unlink() { fn(); }
    } unlink {[this] {
        CloseHost(); // the chart's references close their agents through the link
        g_pMqIndexDataLink = nullptr;
    }};
    auto* pReader = new CMqIndex;
    pReader->SetName("XR");
    ASSERT_TRUE(pReader->CompileFormula(sFormula.c_str(), MQ_MODE_LOADING)) << sFormula;
    g_IndexManager.GetFirstGroup()->AddIndex(pReader);
    TTechForm* pChart = OpenChart(m_share, CYC_5MIN, Areas({"K", "VOL", "XR"}));
    ASSERT_NE(pChart, nullptr);
    ASSERT_EQ(pChart->PaneCount(), 3);
    CMqIndex* pPane2 = pChart->m_apPanes[2];
    ASSERT_TRUE(pPane2->ReferencesStock(m_share2, false));
    ASSERT_FALSE(pChart->m_apPanes[1]->ReferencesStock(m_share2, false));
    ASSERT_FALSE(pChart->m_bPendingIncr);

    // The period agent the reference holds for the chart reloads.
    const CMqIndexRefother* pRef = pPane2->GetVariable(0)->m_pIndexExpression->GetReference(0);
    ASSERT_NE(pRef, nullptr);
    CDataAgent* pAgent = AgentOf(pRef->m_nAgent);
    ASSERT_NE(pAgent, nullptr);
    // A mark in the last value of each sub-pane shows which one was computed again.
    const UINT uLast = pChart->m_nBars - 1;
    CMqIndexVariable* pVolume = pChart->m_apPanes[1]->GetVariable(0);
    CMqIndexVariable* pRead = pPane2->GetVariable(0);
    const double dRead = pRead->GetValue(uLast);
    pVolume->SetValue(uLast, -12345);
    pRead->SetValue(uLast, -12345);
    TechCalcCounters before = pChart->m_Counters;
    pAgent->Reload();
    ProcessMessages();
    EXPECT_EQ(pVolume->GetValue(uLast), -12345) << "the volume pane does not read that instrument";
    EXPECT_EQ(pRead->GetValue(uLast), dRead);
    const uint32_t uSub = pChart->m_Counters.uSubPaneCalcs - before.uSubPaneCalcs;
    EXPECT_GE(uSub, 1u);
    EXPECT_EQ(pChart->m_Counters.uFullCalcs - before.uFullCalcs, uSub) << "fully";
    EXPECT_EQ(pChart->m_Counters.uHeadCalcs, before.uHeadCalcs);
    EXPECT_FALSE(pChart->m_bPendingIncr) << "a reload leaves nothing for the tick";
    EXPECT_EQ(pPane2->GetLastCount(), pChart->m_nBars);

    before = pChart->m_Counters;
    Trade(m_share2, 3);
    ProcessMessages();
    EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs, before.uSubPaneCalcs) << "an append waits for the tick";
    EXPECT_EQ(pChart->m_Counters.uFullCalcs, before.uFullCalcs);
    EXPECT_TRUE(pChart->m_bPendingIncr);
    before = pChart->m_Counters;
    pChart->ChartTick();
    EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs - before.uSubPaneCalcs, 2u) << "both sub-pane heads, by parts";
    EXPECT_EQ(pChart->m_Counters.uFullCalcs, before.uFullCalcs);
    EXPECT_EQ(pPane2->GetLastCount(), pChart->m_nBars);
}

// Axis reversal is a mode of the chart, off when the chart is made: its item switches it and
// mirrors it, the main pane turns with it and the sub-panes only with their own switch.
TEST_F(TechViewTest, AxisReversalIsAModeOfTheChart)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}));
    ASSERT_NE(pChart, nullptr);
    g_bReverseSub = 0;
    EXPECT_FALSE(pChart->AxisReversed());
    pChart->N37Click(pChart->N37);
    EXPECT_TRUE(pChart->AxisReversed());
    EXPECT_TRUE(pChart->N37->Checked());
    EXPECT_TRUE(pChart->m_Layout.aPanes[0].bReversed);
    EXPECT_FALSE(pChart->m_Layout.aPanes[1].bReversed) << "the sub-panes only with their own switch";

    // Another chart of the same instrument and period starts upright.
    pChart = OpenChart(m_share, CYC_DAY, Areas({"K", "VOL"}));
    ASSERT_NE(pChart, nullptr);
    EXPECT_FALSE(pChart->AxisReversed());
    EXPECT_FALSE(pChart->m_Layout.aPanes[0].bReversed);
    pChart->PopupMenu1Popup(nullptr);
    EXPECT_FALSE(pChart->N37->Checked());
}
