// A chart view base on a page of a borderless host form, over the chart markets and a
// broker-queue market (kind 6, index 2: an index class and a share class). The test view
// paints its chart area in one colour and records the instruments it is told to show.
#pragma once

#include "ChartFixture.h"
#include "HostContext.h"

#include "client/charts/DrawView.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"
#include "dio/UserRights.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "include/systoolh.h"
#include "platform/msg/MsgCore.h"
#include "support/HostForm.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

class TTestChart : public TDrawView {
public:
    TTestChart(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory,
               SPLITNODE* pNode)
        : TDrawView(pPage, pAttr, pViewData, pHistory, pNode)
    {
        OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
    }

    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override
    {
        const int r = TDrawView::Notify(iCode, stock, iParam, pData);
        if (iCode == VN_SHOW) {
            m_aShown.push_back(stock);
            m_Attr.m_Stock.Set(stock);
        }
        return r;
    }
    void FormKeyDown(TObject*, WORD& Key, TShiftState) override { m_aKeys.push_back(Key); }
    void InfoWindowToggled() override { m_nToggles++; }
    // The menu is not shown: where it would pop up is recorded. The grids show the view's
    // menu themselves.
    void PopupAt(int x, int y) override { m_aPopups.push_back(POINT { x, y }); }
    void RunChartCommand(int iCode) override { m_aCommands.push_back(iCode); }

    std::vector<STKPTR> m_aShown;
    std::vector<WORD> m_aKeys;
    std::vector<int> m_aCommands;
    std::vector<POINT> m_aPopups;
    int m_nToggles = 0;

protected:
    void Paint() override
    {
        TDrawView::Paint();
        RECT rc = ClientRect();
        HBRUSH h = CreateSolidBrush(ColorScheme[CLR_BACKGROUND]);
        FillRect(Canvas()->Handle(), &rc, h);
        DeleteObject(h);
    }
};

class DrawViewTest : public ChartTree {
protected:
    enum : WORD { ROW_HK_INDEX = 0, ROW_HK_SHARE = 1, ROW_HK_OTHER = 2 };
    static constexpr int HK = 2;

    void SetUp() override
    {
        ChartTree::SetUp();
        std::memcpy(m_acrSaved, ColorScheme, sizeof m_acrSaved);
        ColorScheme[CLR_BACKGROUND] = RGB(0, 0, 0);
        ColorScheme[CLR_CROSSHAIR] = RGB(255, 255, 255);
        BuildViewFonts();
        m_pBroker = AddMarketWithRows(
            HK, MakeMarketInfo(6, "香港", "HK", "HK", 0, 50,
                               { MakeClassInfo("指数", { { 570, 720 }, { 780, 960 } }, 540, true),
                                 MakeClassInfo("主板", { { 570, 720 }, { 780, 960 } }, 540) }),
            { MakeNameRow(HK, 0, "HSI", "恒指", 100, 2), MakeNameRow(HK, 1, "00005", "汇海控股", 1000, 3, 400),
              MakeNameRow(HK, 1, "00700", "腾达", 1000, 3, 100) });
        ResetRequestQueue();
        std::memset(m_rights.m_abMarkets, 0xFF, sizeof m_rights.m_abMarkets);
        m_client.m_pRights = &m_rights;
        m_pHost = NewHostForm(640, 400);
        m_pPage = new TMultiViewMain(m_pHost, *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        ProcessMessages();
        Parts().m_ViewMakers[VIEW_REND] = [](TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                                             EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode) -> TMultiViewChild* {
            return new TTestChart(pPage, pAttr, pViewData, pHistory, pNode);
        };
    }

    void TearDown() override
    {
        Parts().m_ViewMakers.erase(VIEW_REND);
        g_pNormalClnt = nullptr;
        delete m_pHost;
        m_pHost = nullptr;
        ProcessMessages();
        ResetRequestQueue();
        std::memcpy(ColorScheme, m_acrSaved, sizeof m_acrSaved);
        ChartTree::TearDown();
    }

    // The page's only pane turned into a test chart of the instrument, shown once.
    TTestChart* NewChart(int iMarket, WORD wRow, uint32_t uProperty = 0, bool bInfo = true,
                         const std::vector<BYTE>& items = DefaultItems())
    {
        VIEW_ATTR_12 attr = Attr(iMarket, wRow, uProperty);
        attr.m_nType = VIEW_REND;
        TMultiViewChild* pPane = m_pPage->m_Panes.at(0);
        pPane->m_pViewData->m_byInfoWindow = bInfo ? 1 : 0;
        pPane->m_pViewData->m_uProperty = uProperty;
        std::memset(pPane->m_pViewData->m_abDetailItems, 0, sizeof pPane->m_pViewData->m_abDetailItems);
        std::memcpy(pPane->m_pViewData->m_abDetailItems, items.data(), std::min<size_t>(items.size(), VA_DETAIL_ITEMS));
        auto* p = dynamic_cast<TTestChart*>(m_pPage->ReplaceView(pPane->m_pNode, &attr, false));
        ProcessMessages();
        ProcessMessages();
        return p;
    }

    static std::vector<BYTE> DefaultItems()
    {
        return { 31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    }

    // Heights the quote page is built from: the title's and a row's.
    static void PageMetrics(int* pTitle, int* pRow)
    {
        HDC hdc = CreateCompatibleDC(nullptr);
        SIZE s0 {}, s1 {}, s2 {};
        SelectObject(hdc, g_apViewFonts[0]);
        GetTextExtentPoint32(hdc, "0", 1, &s0);
        SelectObject(hdc, g_apViewFonts[1]);
        GetTextExtentPoint32(hdc, "0", 1, &s1);
        SelectObject(hdc, g_apViewFonts[2]);
        GetTextExtentPoint32(hdc, "0", 1, &s2);
        DeleteDC(hdc);
        *pTitle = s0.cy;
        *pRow = std::max(s1.cy, s2.cy) + 4;
    }

    // The host form (and with it the page and the pane) resized.
    void ResizeHost(int w, int h)
    {
        m_pHost->SetBounds(0, 0, w, h);
        ProcessMessages();
        ProcessMessages();
    }

    // An agent of the view's instrument opened for the view, its items replaced by these; the
    // first a trade of its own, or the day's volume before the recent trades that follow.
    static int OpenTickAgent(TDrawView* v, UINT uType, const std::vector<TickRecord>& ticks, bool bFirstIsTrade = true)
    {
        const int h = CDataAgent::Open(v->Stock(), uType, 0, v->Handle(), DA_USER_WINDOW);
        if (h < 0)
            return h;
        SetTicks(h, ticks, bFirstIsTrade);
        return h;
    }
    static void SetTicks(int h, const std::vector<TickRecord>& ticks, bool bFirstIsTrade = true)
    {
        CDataAgent* a = CDataAgent::FromIndex(h);
        EMemFree(a->m_pItems);
        a->m_pItems = EMemAlloc(std::max<size_t>(ticks.size(), 1) * sizeof(TickRecord));
        if (!ticks.empty())
            std::memcpy(a->m_pItems, ticks.data(), ticks.size() * sizeof(TickRecord));
        a->m_uItemSize = sizeof(TickRecord);
        a->m_uCount = DWORD(ticks.size());
        a->m_bFirstIsTrade = bFirstIsTrade;
    }
    // A trade at hh:mm.
    static TickRecord Tick(unsigned uHour, unsigned uMinute, DWORD uPrice, float fVolume, float fAmount = 0,
                           BYTE bySide = 0)
    {
        TickRecord t {};
        t.m_tTime = PackDateTime(2024, 3, 6, uHour, uMinute);
        t.m_uPrice = uPrice;
        t.m_fVolume = fVolume;
        t.m_fAmount = fAmount;
        t.m_bySide = bySide;
        return t;
    }

    std::vector<RequestRecord> Queued() const
    {
        std::vector<RequestRecord> records;
        for (DWORD u = g_uReqHead; u != g_uReqWrite; u++)
            records.push_back(g_aRequestRing[u % REQUEST_RING_SIZE]);
        return records;
    }

    TMarketData* m_pBroker = nullptr;
    std::unique_ptr<TTerminal> m_pTerminal = NewHostContext(); // the page's
    TForm* m_pHost = nullptr;
    TMultiViewMain* m_pPage = nullptr;
    UserRights m_rights {};
    TNormalClnt m_client;
    COLORREF m_acrSaved[CLR_COUNT];
};
