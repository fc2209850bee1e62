// Data agents under test: chart windows that record what the agents send them (and may
// act on it), the market clock moved as the live quotes and the day change move it, and a
// check that every test leaves no agent open.
#pragma once

#include "StoreFixture.h"

#include "dio/DataAgent.h"
#include "dio/DayStep.h"
#include "dio/StockRef.h"
#include "platform/msg/MsgCore.h"
#include "tools/demogen/DemoTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct AgentNotice {
    HWND hWnd;
    WPARAM wParam;
    LPARAM lParam;

    bool operator==(const AgentNotice& other) const
    {
        return hWnd == other.hWnd && wParam == other.wParam && lParam == other.lParam;
    }
};

inline std::ostream& operator<<(std::ostream& os, const AgentNotice& notice)
{
    return os << "{window " << reinterpret_cast<uintptr_t>(notice.hWnd) << ", " << notice.wParam << ", agent "
              << notice.lParam << "}";
}

// A window without a widget: its procedure logs UM_AGENT_DATA and runs the test's action.
struct CTestWindow {
    std::vector<AgentNotice>* pLog = nullptr;
    std::function<void(WPARAM wParam, LPARAM lParam)> fnOnNotice;

    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pWindow = static_cast<CTestWindow*>(GetWindowObject(hWnd));
        if (uMsg != UM_AGENT_DATA || !pWindow)
            return 0;
        pWindow->pLog->push_back({ hWnd, wParam, lParam });
        if (pWindow->fnOnNotice)
            pWindow->fnOnNotice(wParam, lParam);
        return 0;
    }
};

class AgentTree : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        m_iSavedRecords = TUtilData::TechRecords;
    }

    void TearDown() override
    {
        // Every test closes what it opened; leftovers are closed here so the next test
        // starts with an empty registry.
        int iLeft = 0;
        for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize(); i++)
            iLeft += CDataAgent::FromIndex(i)->IsInUse();
        EXPECT_EQ(iLeft, 0) << "agents left open";
        CloseAllAgents();
        for (auto& window : m_windows) {
            if (IsWindow(window.first))
                FreeWindowHandle(window.first);
        }
        m_windows.clear();
        delete m_pDataIO;
        m_pDataIO = nullptr;
        TUtilData::TechRecords = m_iSavedRecords;
        StoreTree::TearDown();
    }

    static void CloseAllAgents()
    {
        for (int iPass = 0; iPass < 4; iPass++) {
            for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize(); i++) {
                while (CDataAgent::FromIndex(i)->m_uRefWindows > 0)
                    CDataAgent::Close(i, CDataAgent::FromIndex(i)->m_ahWindows[0], DA_USER_WINDOW);
            }
        }
    }

    // The demo tree at a market time (Beijing), read back by the market set. A tree is
    // generated once per process and copied for each test, its files' times kept.
    void Generate(PackedDateTime tNow, uint64_t uSeed = 7)
    {
        static std::map<std::pair<PackedDateTime, uint64_t>, std::unique_ptr<CTempFolder>> s_trees;
        std::unique_ptr<CTempFolder>& pTree = s_trees[{ tNow, uSeed }];
        if (!pTree) {
            pTree = std::make_unique<CTempFolder>();
            std::string here = GetCurrentDirectory();
            ASSERT_TRUE(EnterProgramFolder(*pTree));
            std::string error;
            bool bOk = GenerateDemoTree(SmallDemoOptions(uSeed, tNow), &error);
            SetCurrentDirectory(here.c_str());
            ASSERT_TRUE(bOk) << error;
        }
        for (const char* szFolder : { "cfg", "data" })
            CopyTree(pTree->Native(szFolder), m_tree.Native(szFolder));
        TUtilData::m_sCurrentTime = tNow;
        ShiftHours(&TUtilData::m_sCurrentTime, -8);
        m_pDataIO = new TDataIO(nullptr);
        ASSERT_EQ(g_nDataError, 0);
    }

    static void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        std::filesystem::remove_all(to);
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
            if (entry.is_regular_file())
                std::filesystem::last_write_time(to / std::filesystem::relative(entry.path(), from), entry.last_write_time());
        }
    }

    HWND NewWindow(std::function<void(WPARAM, LPARAM)> fnOnNotice = nullptr)
    {
        auto pWindow = std::make_unique<CTestWindow>();
        pWindow->pLog = &m_notices;
        pWindow->fnOnNotice = std::move(fnOnNotice);
        HWND hWnd = AllocWindowHandle(CTestWindow::Proc, pWindow.get());
        m_windows.emplace_back(hWnd, std::move(pWindow));
        return hWnd;
    }

    void SetOnNotice(HWND hWnd, std::function<void(WPARAM, LPARAM)> fnOnNotice)
    {
        static_cast<CTestWindow*>(GetWindowObject(hWnd))->fnOnNotice = std::move(fnOnNotice);
    }

    // Moves every market to a market time as the server-time items and the day change do:
    // today, the current minute, each class's minute index and, once its day has started,
    // its trading date.
    static void SetClock(PackedDateTime tNow)
    {
        for (int m = 0; m < g_nMarketCount; m++) {
            TMarketData* pMarket = g_apMarkets[m];
            if (!pMarket)
                continue;
            pMarket->m_sToday = tNow;
            pMarket->m_wCurrentMinute = static_cast<WORD>(DateTimeHour(tNow) * 60 + DateTimeMinute(tNow));
            for (int c = 0; c < pMarket->m_sInfo.m_wClassCount; c++) {
                pMarket->m_sInfo.m_aClasses[c].m_wMinuteIndex = pMarket->MinuteIndex(pMarket->m_wCurrentMinute, c);
                int iWeekDay = GetWeekDay(tNow);
                if (pMarket->IsDayStarted(c) && iWeekDay != 0 && iWeekDay != 6)
                    pMarket->m_asClassDate[c] = tNow;
            }
        }
    }

    static STKPTR Stock(int iMarket, int iRow) { return STKPTR(static_cast<BYTE>(iMarket), 0, static_cast<WORD>(iRow)); }

    static int InUseCount()
    {
        int n = 0;
        for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize(); i++)
            n += CDataAgent::FromIndex(i)->IsInUse();
        return n;
    }

    std::vector<AgentNotice> TakeNotices()
    {
        std::vector<AgentNotice> notices;
        notices.swap(m_notices);
        return notices;
    }

    TDataIO* m_pDataIO = nullptr;
    std::vector<AgentNotice> m_notices;

private:
    std::vector<std::pair<HWND, std::unique_ptr<CTestWindow>>> m_windows;
    int m_iSavedRecords = 0;
};
