// The trade list of a chart view in the main window, on a day whose trades are known whole
// (the tick file) and in part (the recent-tick file: the newest 30, the first holding the day's
// volume up to it, or the whole day when it has fewer): the recent trades show each trade's own
// volume, the day's first among them when they reach back to it, and a big-order threshold or
// browsing keeps the whole day's trades listed across a time-zone change, which reloads the
// view's agents; another instrument ends the browsing before its agents open.
#include "FrameViewFixture.h"

#include "BigAmountDriver.h"

#include "client/charts/TechForm.h"
#include "client/shell/MFrame.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/TimeZone.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/win/VirtualKey.h"
#include "support/FormInput.h"
#include "tools/demogen/DemoFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class BigOrderReloadTest : public FramedViewTree {
protected:
    static constexpr int kTrades = 40;
    static constexpr int kRecent = 30; // the recent-tick file: the day's last trades
    static constexpr int kThreshold = 500;

    void SetUp() override
    {
        FramedViewTree::SetUp();
        m_savedZones = g_TimeZoneTable;
        if (!HasFatalFailure())
            WriteTheDay();
    }

    void TearDown() override
    {
        g_TimeZoneTable = m_savedZones;
        FramedViewTree::TearDown();
    }

    // The share's day of nTrades trades: every fifth trade a big one (at least the threshold in
    // lots), the others small; the files hold the day's cumulative volume at each trade, the
    // recent-tick file the newest kRecent of them.
    void WriteTheDay(int nTrades = kTrades)
    {
        const NameTableRow* pRow = GetNameRow(m_share);
        ASSERT_NE(pRow, nullptr);
        m_fUnit = pRow->m_uVolumeUnit ? float(pRow->m_uVolumeUnit) : 1.0f;
        char szCode[sizeof pRow->m_szCode + 1] = {};
        std::memcpy(szCode, pRow->m_szCode, sizeof pRow->m_szCode);
        m_afOwn.clear();
        m_atTime.clear();
        std::vector<TickRecord> day(static_cast<size_t>(nTrades));
        float fCumulative = 0;
        for (int i = 0; i < nTrades; i++) {
            const int iMinute = 9 * 60 + 30 + i;
            const float fLots = i % 5 == 2 ? float(kThreshold + 15 + i) : float(20 + i);
            m_afOwn.push_back(fLots * m_fUnit);
            m_atTime.push_back(PackDateTime(2024, 3, 6, unsigned(iMinute / 60), unsigned(iMinute % 60)));
            fCumulative += fLots * m_fUnit;
            TickRecord& t = day[size_t(i)];
            t = {};
            t.m_tTime = m_atTime.back();
            t.m_uPrice = 2080 + DWORD(i % 10);
            t.m_fVolume = fCumulative;
            t.m_bySide = BYTE(i % 2);
        }
        const std::vector<TickRecord> recent(day.end() - std::min(nTrades, kRecent), day.end());
        TMarketData* pMarket = g_apMarkets[m_share.m_byMarket];
        ASSERT_TRUE(WriteTickFile(pMarket->m_sInfo, szCode, day, Now()));
        ASSERT_TRUE(WritePartTickFile(pMarket->m_sInfo, szCode, recent, Now()));
        RealDataRecord& real = pMarket->m_pRealData[m_share.m_wRow];
        real.m_uPrevClose = 2080;
        real.m_uLast = day.empty() ? 0 : day.back().m_uPrice;
        real.m_fVolume = fCumulative;
    }

    // A live trade of the share, noted as the day's next.
    void LiveTrade(float fLots)
    {
        const TMarketData* pMarket = g_apMarkets[m_share.m_byMarket];
        m_afOwn.push_back(fLots * m_fUnit);
        m_atTime.push_back(pMarket->m_sToday);
        Trade(m_share, 2085, fLots * m_fUnit);
        ProcessMessages();
    }

    TTechForm* OpenKLine()
    {
        VIEW_ATTR_12 attr(ZeroRecord {});
        InitDefaultViewAttr(VIEW_TECH, &attr);
        attr.m_Stock.Set(m_share);
        attr.m_byPeriod = 8; // days
        auto* p = dynamic_cast<TTechForm*>(m_pPage->ReplaceView(m_pPage->m_Panes.at(0)->m_pNode, &attr, false));
        if (p)
            PumpMessagesUntil([&] { return p->m_bShown != 0; }, 3000);
        ProcessMessages();
        return p;
    }

    // The threshold typed into the big-order dialog and confirmed.
    static void SetThreshold(TDrawView* v, int iLots)
    {
        bool bSeen = false;
        QObject owner;
        OnBigAmountDialog(owner, [&](TBigAmount& box) {
            bSeen = true;
            box.Edit1->SetText(std::to_string(iLots));
            box.SetModalResult(mrOk);
        });
        v->dadantiquClick(nullptr);
        EXPECT_TRUE(bSeen);
        ProcessMessages();
    }

    // The time-zone item of the main window's menu for the zone of that name, clicked.
    void ChooseZone(const char* szName)
    {
        g_TimeZoneTable.Load();
        int iZone = -1;
        for (int z = 0; z < g_TimeZoneTable.m_nZoneCount; z++)
            if (std::strcmp(g_TimeZoneTable.m_aZones[z].m_szName, GBK(szName)) == 0)
                iZone = z;
        ASSERT_GE(iZone, 0) << szName;
        TMenuItem item(nullptr);
        item.Tag = iZone;
        m_pFrame->ReferZoneClick(&item);
        ProcessMessages();
        ASSERT_EQ(g_TimeZoneTable.m_nSelected, iZone);
    }

    // Trade i of the day of the list's row r, or -1 when the row's trade is not one of the day
    // with its own volume and time.
    int TradeOfRow(const TDrawView* v, int r) const
    {
        const TickRecord* pTicks = nullptr;
        const UINT n = v->DetailTicks(&pTicks);
        const int i = v->DetailTickIndex(r);
        if (i < 0 || UINT(i) >= n)
            return -1;
        const TickRecord& t = pTicks[i];
        for (size_t k = 0; k < m_atTime.size(); k++)
            if (t.m_tTime == m_atTime[k])
                return t.m_fVolume == m_afOwn[k] ? int(k) : -1;
        return -1;
    }

    // The list's rows as trades of the day.
    std::vector<int> Rows(const TDrawView* v) const
    {
        std::vector<int> rows;
        for (int r = 0; r < v->DetailRowCount(); r++)
            rows.push_back(TradeOfRow(v, r));
        return rows;
    }

    // The day's trades of at least the threshold.
    std::vector<int> BigTrades() const
    {
        std::vector<int> big;
        for (int k = 0; k < kTrades; k++)
            if (m_afOwn[size_t(k)] >= float(kThreshold) * m_fUnit)
                big.push_back(k);
        return big;
    }

    // On the K-line chart and then the intraday trend, their list shown without the whole
    // day's ticks: after listWhole (a threshold, browsing) the rows are the trades expected
    // of the whole day, and stay so across a change to the London zone, with expectKept's
    // checks holding; the exchange's zone again after.
    void ExpectListedAcrossAZoneChange(const std::function<void(TDrawView*)>& listWhole,
                                       const std::function<void(const TDrawView*)>& expectKept,
                                       const std::vector<int>& expected)
    {
        for (int iView : { VIEW_TECH, VIEW_REND }) {
            SCOPED_TRACE(iView == VIEW_TECH ? "K-line chart" : "intraday chart");
            TDrawView* v = iView == VIEW_TECH ? static_cast<TDrawView*>(OpenKLine()) : Open(m_share);
            ASSERT_NE(v, nullptr);
            ASSERT_TRUE(v->Panel1->Visible());
            ASSERT_FALSE(IsAgentHandle(v->m_nTickAgent));
            listWhole(v);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(IsAgentHandle(v->m_nTickAgent));
            EXPECT_EQ(Rows(v), expected);
            ChooseZone("伦敦");
            expectKept(v);
            EXPECT_TRUE(IsAgentHandle(v->m_nTickAgent)) << "the whole day's ticks opened again";
            EXPECT_EQ(Rows(v), expected);
            ChooseZone("交易所");
        }
    }

    TimeZoneTable m_savedZones;
    float m_fUnit = 1;
    std::vector<float> m_afOwn; // each trade's own volume
    std::vector<PackedDateTime> m_atTime;
};

// Without a threshold the list shows the recent trades, each with its own volume: the first
// tick of the recent ones, which holds the day's volume up to it, is not a row of its own.
TEST_F(BigOrderReloadTest, TheRecentTradesShowEachTradesOwnVolume)
{
    TTechForm* p = OpenKLine();
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(IsAgentHandle(p->m_nTickAgent));
    std::vector<int> expected;
    for (int k = kTrades - kRecent + 1; k < kTrades; k++)
        expected.push_back(k);
    EXPECT_EQ(Rows(p), expected);
}

// The recent trades list the day's first trade when they hold it as a trade of its own: when the
// day has fewer trades than the recent ones asked for, and when the first live trade comes to a
// list that had none. Recent trades that start later leave their first out. A live trade is
// listed after any of them.
TEST_F(BigOrderReloadTest, TheRecentTradesListTheDaysFirstTradeWhenTheyReachBackToIt)
{
    struct CASE {
        const char* szWhat;
        int nTrades; // in the files
        int iFirstListed; // the day's trade in the first row
    } cases[] = { { "four trades, all of them recent", 4, 0 },
                  { "no trade before the live one", 0, 0 },
                  { "forty trades, the newest thirty recent", kTrades, kTrades - kRecent + 1 } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhat);
        WriteTheDay(c.nTrades);
        TRendForm* p = Open(m_share);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(IsAgentHandle(p->m_nTickAgent)) << "the list reads the recent trades";
        std::vector<int> expected;
        for (int k = c.iFirstListed; k < c.nTrades; k++)
            expected.push_back(k);
        EXPECT_EQ(Rows(p), expected);
        LiveTrade(500);
        expected.push_back(c.nTrades);
        EXPECT_EQ(Rows(p), expected);
        // The share's agents close before the next case's files are read.
        ASSERT_NE(Open(m_index), nullptr);
    }
}

// Threshold 500, then a time-zone change, on the K-line chart and the intraday trend: the
// rows stay the whole day's trades of at least 500 lots, each with its own volume.
TEST_F(BigOrderReloadTest, AThresholdKeepsTheWholeDayListedAcrossATimeZoneChange)
{
    ExpectListedAcrossAZoneChange([](TDrawView* v) { SetThreshold(v, kThreshold); },
                                  [](const TDrawView* v) { EXPECT_EQ(v->m_nBigOrder, kThreshold); }, BigTrades());
}

// Browsing the list (a double-click on it) lists the whole day's trades, and keeps listing
// them across a time-zone change, on the K-line chart and the intraday trend.
TEST_F(BigOrderReloadTest, BrowsingKeepsTheWholeDayListedAcrossATimeZoneChange)
{
    std::vector<int> all;
    for (int k = 0; k < kTrades; k++)
        all.push_back(k);
    ExpectListedAcrossAZoneChange(
        [](TDrawView* v) {
            MouseDoubleClick(v->StringGrid1, QPoint(20, 8));
            ProcessMessages();
            ASSERT_TRUE(v->BrowseMode());
        },
        [](const TDrawView* v) { EXPECT_TRUE(v->BrowseMode()); }, all);
}

// Changing instrument while the list is browsed ends the browsing before the new instrument's
// agents open: its whole day's ticks are not fetched unless a big-order threshold asks for
// them. On the K-line chart (shown from elsewhere, or stepped to with PageDown) and the
// intraday trend.
TEST_F(BigOrderReloadTest, AnInstrumentChangeWhileBrowsingOpensNoWholeDayTicks)
{
    const STKPTR other = Stock(DEMO_MARKET_SH, 3);
    auto show = [&](TDrawView* v) { v->Notify(VN_SHOW, other, int(v->m_Attr.m_uBlockId), nullptr); };
    auto pageDown = [](TDrawView* v) {
        auto* p = static_cast<TTechForm*>(v);
        WORD k = VK_NEXT;
        p->FormKeyDown(p, k, 0);
        k = VK_NEXT;
        p->FormKeyUp(p, k, 0);
    };
    struct CASE {
        const char* szWhat;
        int iView;
        std::function<void(TDrawView*)> fnChange;
    } cases[] = { { "K-line chart shown another", VIEW_TECH, show },
                  { "K-line chart, PageDown", VIEW_TECH, pageDown },
                  { "intraday chart shown another", VIEW_REND, show } };
    for (const CASE& c : cases) {
        for (int iThreshold : { 0, kThreshold }) {
            SCOPED_TRACE(std::string(c.szWhat) + (iThreshold ? ", threshold" : ""));
            TDrawView* v = c.iView == VIEW_TECH ? static_cast<TDrawView*>(OpenKLine()) : Open(m_share);
            ASSERT_NE(v, nullptr);
            ASSERT_TRUE(v->Panel1->Visible());
            if (iThreshold)
                SetThreshold(v, iThreshold);
            MouseDoubleClick(v->StringGrid1, QPoint(20, 8));
            ProcessMessages();
            ASSERT_TRUE(v->BrowseMode());
            ASSERT_TRUE(IsAgentHandle(v->m_nTickAgent));
            const STKPTR before = v->Stock();
            c.fnChange(v);
            ProcessMessages();
            ASSERT_FALSE(v->Stock() == before);
            EXPECT_FALSE(v->BrowseMode());
            const CDataAgent* pTick = IsAgentHandle(v->m_nTickAgent) ? CDataAgent::FromIndex(v->m_nTickAgent) : nullptr;
            if (iThreshold) {
                ASSERT_NE(pTick, nullptr) << "the threshold lists the whole day";
                EXPECT_TRUE(pTick->m_stock == v->Stock());
            } else {
                EXPECT_EQ(pTick, nullptr) << "no whole day's ticks for the new instrument";
            }
            if (iThreshold)
                SetThreshold(v, 0);
        }
    }
}

} // namespace
