/*
 * Builds the surroundings a benchmark needs before it can time anything: a Qt application, a
 * scratch folder, synthetic prices, a market and an open chart. The market and the chart meet
 * through global state: InstallOneInstrumentMarket fills slot 0 of g_apMarkets, and OpenDayChart
 * points its view at market 0, row 0. Call EnsureApplication and install the market before opening
 * a chart.
 */
#include "BenchSupport.h"

#include "client/charts/TechForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Terminal.h"
#include "client/shell/Views.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "include/systoolh.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/msg/MsgCore.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

void EnsureApplication()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does, hence
    // the statics.
    static int s_argc = 1;
    static char s_szName[] = "bench";
    static char* s_argv[] = {s_szName, nullptr};
    static QApplication* s_pApp = [] {
        // The final 0 keeps a platform already set in the environment, so a run can still be shown
        // on a real display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(s_argc, s_argv);
    }();
    (void)s_pApp;
}

CBenchFolder::CBenchFolder(const char* szPrefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(szPrefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real folder name.
    if (!mkdtemp(pattern.data()))
        std::abort();
    m_sFolder = pattern;
}

CBenchFolder::~CBenchFolder()
{
    // The error_code overload reports failure without throwing, as a destructor must not throw
    // here.
    std::error_code ec;
    std::filesystem::remove_all(m_sFolder, ec);
}

// Moves the whole process's current directory and doesn't put it back.
void CBenchFolder::EnterBin() const
{
    std::filesystem::create_directories(m_sFolder + "/bin");
    SetCurrentDirectory(ProgramPath(m_sFolder + "/bin").c_str());
}

std::vector<BarRecord> RandomWalkBars(UINT nBars, UINT uPriceRate)
{
    // The fixed seed makes runs repeatable. Adding or reordering draws in the loop changes the
    // bars that follow.
    std::mt19937 rng(15000);
    std::normal_distribution<double> step(0.0, 0.012);
    std::uniform_real_distribution<double> wick(0.0, 0.008);
    std::vector<BarRecord> bars(nBars);
    PackedDateTime date = PackDateTime(1970, 1, 1);
    double dClose = 100.0;
    for (BarRecord& bar : bars) {
        // Opens near the previous close, off by a third of a normal step.
        double dOpen = dClose * (1.0 + step(rng) / 3.0);
        // The floor of 1 keeps prices positive however far the walk falls.
        dClose = std::max(1.0, dClose * (1.0 + step(rng)));
        bar.m_tTime = date;
        bar.m_uOpen = static_cast<UINT>(std::lround(dOpen * uPriceRate));
        bar.m_uClose = static_cast<UINT>(std::lround(dClose * uPriceRate));
        // The wick only widens the bar, so the high is never below open or close, nor the low
        // above them. With open 101, close 100, wick 0.005 and rate 1000, the high is 101505.
        bar.m_uHigh = static_cast<UINT>(std::lround(std::max(dOpen, dClose) * (1.0 + wick(rng)) * uPriceRate));
        bar.m_uLow = static_cast<UINT>(std::lround(std::min(dOpen, dClose) * (1.0 - wick(rng)) * uPriceRate));
        bar.m_fVolume = 1000.0f + static_cast<float>(rng() % 9000);
        date = NextDay(date);
    }
    return bars;
}

TMarketData* InstallOneInstrumentMarket(const char* szMarket, const char* szCode, const char* szName)
{
    MarketInfo info {};
    info.m_byKind = 1;
    std::snprintf(info.m_szCode, sizeof info.m_szCode, "%s", szMarket);
    std::snprintf(info.m_szExt, sizeof info.m_szExt, "%s", szMarket);
    info.m_wCapacity = 4;
    info.m_wClassCount = 1;
    info.m_aClasses[0].m_byPeriodCount = 1;
    info.m_aClasses[0].m_awOpen[0] = 0;
    // 24 * 60 minutes, so the session spans the whole day.
    info.m_aClasses[0].m_awClose[0] = 1440;
    auto* pMarket = new TMarketData(0, info);
    NameTableRow& row = pMarket->m_pNameTable[0];
    std::snprintf(row.m_szCode, sizeof row.m_szCode, "%s", szCode);
    std::snprintf(row.m_szName, sizeof row.m_szName, "%s", szName);
    row.m_uPriceDivisor = 100;
    row.m_byDecimals = 2;
    row.m_uVolumeUnit = 100;
    row.m_byClass = 0;
    pMarket->m_uStockCount = 1;
    pMarket->m_pRealData[0].m_uPrevClose = 10000;
    pMarket->m_pRealData[0].m_uLast = 10000;
    // Published only once filled in. The global table keeps the pointer, so callers must not
    // delete it.
    g_apMarkets[0] = pMarket;
    g_nMarketCount = 1;
    return pMarket;
}

TTerminal& HostContext()
{
    static const std::unique_ptr<TTerminal> s_pContext = [] {
        auto p = std::make_unique<TTerminal>();
        std::memset(p->Rights.m_abMarkets, 0xFF, sizeof p->Rights.m_abMarkets);
        return p;
    }();
    return *s_pContext;
}

TTechForm* OpenDayChart(TForm* pHost, int w, int h, const std::function<void(MVCDATA_12&)>& fnData)
{
    pHost->SetBorderStyle(bsNone);
    pHost->SetBounds(0, 0, w, h);
    pHost->Show();
    auto* pPage = new TMultiViewMain(pHost, HostContext(), PAGE_OPEN_NEW, nullptr); // the host's
    ProcessMessages();
    TMultiViewChild* pPane = pPage->m_Panes.at(0);
    if (fnData)
        fnData(*pPane->m_pViewData);
    VIEW_ATTR_12 attr(ZeroRecord {});
    InitDefaultViewAttr(VIEW_TECH, &attr);
    // Market 0, row 0: the instrument that InstallOneInstrumentMarket put there.
    attr.m_Stock.Set(STKPTR(0, 0, 0));
    attr.m_byPeriod = CYC_DAY;
    // Null if the pane ended up with another kind of view.
    auto* p = dynamic_cast<TTechForm*>(pPage->ReplaceView(pPane->m_pNode, &attr, false));
    ProcessMessages();
    if (!p)
        return nullptr;
    if (p->Panel1)
        p->Panel1->Hide();
    // Laid out again after Panel1 is hidden.
    p->LayoutChart();
    return p;
}
