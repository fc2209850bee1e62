// A quote board in a page of its own over the client's cached markets (600, 20, 10 and 5
// rows; market 2 is a futures market), with the block tables built from them.
#pragma once

#include "shell/ShellFixture.h"

#include "client/boards/Register.h"
#include "client/boards/Report.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "platform/core/Profile.h"
#include "support/HostForm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class BoardTest : public ShellTest {
protected:
    PartRegistry m_savedParts;

    void SetUp() override
    {
        ShellTest::SetUp();
        BuildCachedMarkets();
        // The main window stays unshown and grants every market; what the boards post to it
        // is recorded.
        std::memset(TMFrameAccess::m_UserRights(Frame()).m_abMarkets, 0xFF,
                    sizeof TMFrameAccess::m_UserRights(Frame()).m_abMarkets);
        g_hMainFrame = m_hMain;
        FreeColumnTables();
        m_savedParts = Parts();
        RegisterBoards(Parts());
        m_pBlocks = std::make_unique<TBlockGroup>();
    }

    void TearDown() override
    {
        ClosePage();
        m_pBlocks.reset();
        FreeColumnTables();
        Parts() = m_savedParts;
        ShellTest::TearDown();
    }

    // A page of one board pane; the board shows block uBlock (by its tabs) and is shown.
    TReport* OpenBoard(int w = 800, int h = 400)
    {
        m_pHost = NewHostForm(w, h);
        m_pPage = new TMultiViewMain(m_pHost, *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        ProcessMessages();
        PostMessage(m_pPage->Handle(), UM_PANE_SHOW_BOARD, 0, reinterpret_cast<LPARAM>(m_pPage->m_Panes.at(0)));
        ProcessMessages();
        ProcessMessages();
        auto* pBoard = dynamic_cast<TReport*>(m_pPage->m_Panes.at(0));
        if (pBoard) {
            EXPECT_TRUE(pBoard->m_bShown);
        }
        return pBoard;
    }

    void ClosePage()
    {
        delete m_pHost;
        m_pHost = nullptr;
        m_pPage = nullptr;
        ProcessMessages();
        // Records the board posted to the main window go with their lists.
        for (const MSG& m : m_notices)
            if (m.message == UM_FRAME_NOTIFY && m.wParam == NOTIFY_OPEN_VIEW && m.lParam)
                m_aOpened.push_back(m.lParam);
        m_notices.clear();
        for (LPARAM l : m_aOpened)
            FreeOpened(l);
        m_aOpened.clear();
    }

    static void FreeOpened(LPARAM l)
    {
        auto* p = reinterpret_cast<VIEW_ATTR_12*>(l);
        ReleaseStockList(p->m_List.m_uListHandle);
        delete p;
    }

    // A user block of the instruments (market, row).
    BlockRecord* UserBlock(const char* szName, const std::vector<std::pair<int, int>>& members)
    {
        BlockRecord* p = NewBlock();
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        p->m_bUsed = 1;
        p->m_uKind = BLOCK_USER;
        std::snprintf(p->m_szName, sizeof p->m_szName, "%s", szName);
        for (const auto& [m, r] : members) {
            p->m_pItems[p->m_uCount] = {BYTE(m), 1, WORD(r), p->m_uCount, 0, 0};
            p->m_uCount++;
        }
        return p;
    }

    // Codes of the board's rows, in order.
    static std::vector<int> RowNumbers(const TReport* pBoard)
    {
        std::vector<int> v;
        for (int i = 0; i < pBoard->RowCount(); i++)
            v.push_back(pBoard->RowAt(i).m_wRow);
        return v;
    }

    // A board of market 2 paging by product: its codes "200000".."200009" become rows 0-4 of
    // product "AU00" and 5-9 of "CU00", none weighing anything yet (row 6, "CU002" with '2' as
    // its fifth character, never weighs).
    TReport* OpenFuturesBoard()
    {
        TMarketData* pMarket = g_apMarkets[2];
        const char* codes[] = {"AU001", "AU002", "AU003", "AU004", "AU005", "CU001", "CU002", "CU003", "CU004", "CU005"};
        for (int i = 0; i < 10; i++) {
            std::snprintf(pMarket->m_pNameTable[i].m_szCode, sizeof pMarket->m_pNameTable[i].m_szCode, "%s", codes[i]);
            Real(2, i).m_fAmount = Real(2, i).m_fVolume = 0;
        }
        TReport* pBoard = OpenBoard();
        if (!pBoard || !pBoard->AddBlockTab(2))
            return nullptr;
        pBoard->m_Attr.m_uProperty |= 0x100;
        pBoard->m_Attr.m_nSortColumn = 0;
        return pBoard;
    }

    void Key(TReport* pBoard, WORD wKey)
    {
        SendMessage(pBoard->DrawGrid1->Handle(), WM_KEYDOWN, wKey, 0);
        SendMessage(pBoard->DrawGrid1->Handle(), WM_KEYUP, wKey, 0);
    }

    std::string UserSetting() const { return std::string(g_szUserPath) + "SETTING.INI"; }

    std::unique_ptr<TBlockGroup> m_pBlocks;
    TForm* m_pHost = nullptr;
    TMultiViewMain* m_pPage = nullptr;
    std::vector<LPARAM> m_aOpened;
};
