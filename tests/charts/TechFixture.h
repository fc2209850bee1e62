// The K-line chart over the demo tree at 10:17 on Wednesday 6 March 2024 with the default
// indicators: a page of one pane on a borderless host form, the chart made by the shell's
// factory after the charts folder registered it. The colour scheme is put back after each
// test; the host goes with the next chart opened or at the end of the test.
#pragma once

#include "client/charts/Register.h"
#include "client/charts/TechForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/Views.h"
#include "dio/AgentFixture.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/msg/MsgCore.h"
#include "support/HostForm.h"

#include "HostContext.h"
#include "IndicatorSources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The indicator manager holding the default indicators only, saves of earlier tests done.
inline testing::AssertionResult LoadDefaultIndicators()
{
    g_IndexManager.FinishSaves();
    g_IndexManager.Clear();
    std::string sError;
    if (!ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &g_IndexManager, &sError))
        return testing::AssertionFailure() << sError;
    return testing::AssertionSuccess();
}

// The pane's view replaced by a K-line chart of the instrument and period, what its making
// posted handled; null when the factory made something else.
inline TTechForm* ShowTechChart(TMultiViewMain* pPage, TMultiViewChild* pPane, STKPTR stock, int iCycle)
{
    VIEW_ATTR_12 attr(ZeroRecord {});
    InitDefaultViewAttr(VIEW_TECH, &attr);
    attr.m_Stock.Set(stock);
    attr.m_byPeriod = static_cast<BYTE>(iCycle);
    auto* pChart = dynamic_cast<TTechForm*>(pPage->ReplaceView(pPane->m_pNode, &attr, false));
    ProcessMessages();
    return pChart;
}

class TechChartTree : public AgentTree {
protected:
    PartRegistry m_savedParts;

    // Fills the pane's stored view data before the chart is made from it.
    using ViewDataFill = std::function<void(MVCDATA_12&)>;

    static PackedDateTime Now() { return PackDateTime(2024, 3, 6, 10, 17); }

    void SetUp() override
    {
        std::memcpy(m_acrSavedColors, ColorScheme, sizeof m_acrSavedColors);
        AgentTree::SetUp();
        ASSERT_TRUE(LoadDefaultIndicators());
        Generate(Now());
        SetClock(Now());
        m_savedParts = Parts();
        RegisterCharts(Parts());
    }

    void TearDown() override
    {
        CloseHost();
        Parts() = m_savedParts;
        std::memcpy(ColorScheme, m_acrSavedColors, sizeof m_acrSavedColors);
        g_IndexManager.FinishSaves();
        g_IndexManager.Clear();
        AgentTree::TearDown();
    }

    // The demo terminal's dark theme, as its colour settings load it.
    void UseDemoColors()
    {
        std::string sColors;
        ASSERT_TRUE(ReadWholeFile(TELVARO_SOURCE_DIR "/tools/demo-colors.ini", &sColors));
        const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
        ASSERT_TRUE(WriteFileReplacing(sSettings.c_str(), sColors.data(), sColors.size()));
        TUtilData::LoadColors(0);
    }

    // A new host and page (the previous ones closed) with one K-line pane of the instrument
    // and period; fnData fills the pane's stored view data first.
    TTechForm* OpenChart(STKPTR stock, int iCycle, const ViewDataFill& fnData = nullptr, int w = 900, int h = 600)
    {
        CloseHost();
        m_pHost = NewHostForm(w, h);
        if (!m_pTerminal)
            m_pTerminal = NewHostContext();
        m_pPage = new TMultiViewMain(m_pHost, *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        ProcessMessages();
        TMultiViewChild* pPane = m_pPage->m_Panes.at(0);
        if (fnData)
            fnData(*pPane->m_pViewData);
        TTechForm* pChart = ShowTechChart(m_pPage, pPane, stock, iCycle);
        ProcessMessages();
        return pChart;
    }

    // A second K-line pane of the instrument beside the chart, on the day period.
    bool AddDayChartBeside(TTechForm* pChart, STKPTR stock)
    {
        VIEW_ATTR_12 other(ZeroRecord {});
        InitDefaultViewAttr(VIEW_TECH, &other);
        other.m_Stock.Set(stock);
        other.m_byPeriod = CYC_DAY;
        const bool bAdded = m_pPage->AddPane(pChart->m_pNode, &other, 0.5f, 1) != nullptr;
        ProcessMessages();
        return bAdded;
    }

    // The host form with its page and chart gone, and what their going posted handled.
    void CloseHost()
    {
        delete m_pHost;
        m_pHost = nullptr;
        m_pPage = nullptr;
        ProcessMessages();
    }

    // View data of n panes, their names left as stored.
    static ViewDataFill Panes(int n)
    {
        return [n](MVCDATA_12& d) { d.m_uKAreas = static_cast<uint32_t>(n); };
    }

    // View data of one pane for each name, top to bottom.
    static ViewDataFill Areas(std::vector<const char*> names)
    {
        return [names](MVCDATA_12& d) {
            d.m_uKAreas = static_cast<uint32_t>(names.size());
            for (size_t i = 0; i < names.size(); i++)
                std::snprintf(d.m_aszAreaNames[i], sizeof d.m_aszAreaNames[i], "%s", names[i]);
        };
    }

    // The chart without the information window, so the quote line shows, laid out and
    // painted again.
    static void HideInfo(TTechForm* p)
    {
        if (p->Panel1)
            p->Panel1->Hide();
        p->LayoutChart();
        p->BuildLayout();
        p->PaintChart();
    }

    // The pages' context: a test's own (with its main window) when made before the first
    // chart, else a host form's.
    std::unique_ptr<TTerminal> m_pTerminal;
    TForm* m_pHost = nullptr;
    TMultiViewMain* m_pPage = nullptr;
    COLORREF m_acrSavedColors[CLR_COUNT] {};
    const STKPTR m_share = Stock(DEMO_MARKET_SH, 1);
    const STKPTR m_share2 = Stock(DEMO_MARKET_SH, 2);
    const STKPTR m_share3 = Stock(DEMO_MARKET_SH, 3);
    const STKPTR m_future = Stock(DEMO_MARKET_FUTURES, 0);
};
