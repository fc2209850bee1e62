// An order the whole way, as a new user of the demo sends it: the demo tree with market 3 and
// its trade codes served by the loopback quote server, the login that fetches them, the
// demo trading program installed as run.sh installs it, and orders placed from the
// conditional-order form and from 闪电手, read back from the trading program's log, stamped
// with the terminal's market clock, and shown in the program's window they bring up.
#include "ShellFixture.h"

#include "client/boards/Register.h"
#include "client/boards/SelStockDlg.h"
#include "client/charts/Register.h"
#include "client/shell/QuickDeal.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/Consign.h"
#include "client/trading/DealForm.h"
#include "client/trading/Register.h"
#include "client/trading/TradingViews.h"
#include "client/trading/TriggeredDeals.h"
#include "platform/core/PlatProcess.h"
#include "support/FormInput.h"
#include "support/ModalAnswer.h"
#include "support/TestServer.h"
#include "tools/demogen/DemoTree.h"
#include "tools/demotrader/WindowLock.h"

#include <filesystem>
#include <map>
#include <set>
#include <signal.h>
#include <sstream>

namespace {

typedef std::map<std::string, std::string> FIELDS;

class DemoOrderTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ServeDemoTreeToNewUser();
        ASSERT_FALSE(HasFatalFailure());
        // The demo trading program, installed as run.sh installs it.
        const std::string sTree = m_client.Native().substr(0, m_client.Native().size() - 1);
        int iError = 0;
        const long pid = SpawnProgram(DEMO_TRADER, {"--install", sTree}, nullptr, false, &iError);
        ASSERT_GE(pid, 0) << DEMO_TRADER;
        ASSERT_EQ(WaitProgram(pid), 0);

        RegisterBoards(Parts());
        RegisterCharts(Parts());
        RegisterTrading(Parts());
    }

    void TearDown() override
    {
        // The trading program's window the orders brought up.
        const std::string sTrader = m_client.Native("trader");
        long pid = 0;
        EXPECT_TRUE(PumpMessagesUntil([&] { return (pid = OrderWindowProcess(sTrader)) >= 0; }, 10000));
        if (pid > 0) {
            kill(pid_t(pid), SIGTERM);
            EXPECT_TRUE(PumpMessagesUntil([&] { return OrderWindowProcess(sTrader) == 0; }, 10000));
        }
        CloseFrame();
        TradingDesk().Reset();
        ShellTest::TearDown();
    }

    // The login a new user makes: the market configuration comes from the server too.
    void LogIn()
    {
        QUOTESERVEROPTIONS options;
        options.live.iRoundMs = 100;
        options.live.iStartMinute = 95; // 09:35 in the markets: every class of market 3 trades
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        EXPECT_TRUE(WritePrivateProfileString("Parameter", "DownEach", "1", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
        StartUpWithLogin();
        ASSERT_NE(g_pRealDataClnt, nullptr);
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
        ProcessMessages();
        ASSERT_EQ(g_nMarketCount, DEMO_MARKET_COUNT);
    }

    STKPTR Instrument(const char* szCode)
    {
        WORD wMarket = DEMO_MARKET_TRADED;
        const NameTableRow* pRow = FindNameRowByCode(szCode, &wMarket, false);
        EXPECT_NE(pRow, nullptr) << szCode;
        EXPECT_EQ(wMarket, DEMO_MARKET_TRADED);
        return pRow ? STKPTR(pRow->m_byMarket, pRow->m_byClass, pRow->m_wRow) : STKPTR(0, 0, 0);
    }

    std::vector<FIELDS> TraderLog()
    {
        std::vector<FIELDS> lines;
        std::istringstream in(TakeFile(m_client.Native("trader/demotrader.log")));
        std::string sLine;
        while (std::getline(in, sLine)) {
            FIELDS fields;
            std::istringstream parts(sLine);
            std::string sPart;
            std::getline(parts, fields["时间"], '\t');
            while (std::getline(parts, sPart, '\t')) {
                const size_t i = sPart.find('=');
                if (i != std::string::npos)
                    fields[sPart.substr(0, i)] = sPart.substr(i + 1);
            }
            lines.push_back(fields);
        }
        return lines;
    }
    // The terminal's market clock of an instrument's market, to the minute.
    static std::string MarketMinute(STKPTR s)
    {
        const PackedDateTime t = g_apMarkets[s.m_byMarket]->m_sToday;
        char sz[32];
        std::snprintf(sz, sizeof sz, "%04u-%02u-%02u %02u:%02u", DateTimeYear(t), DateTimeMonth(t), DateTimeDay(t),
                      DateTimeHour(t), DateTimeMinute(t));
        return sz;
    }
    // Whether an order's line is stamped with the terminal's market clock, which read
    // sBefore and sAfter (to the minute) about the order, and keeps the computer's time.
    static void ExpectMarketStamp(const FIELDS& line, const std::string& sBefore, const std::string& sAfter)
    {
        const std::string sTime = line.count("时间") ? line.at("时间") : std::string();
        EXPECT_TRUE(sTime.substr(0, 16) == sBefore || sTime.substr(0, 16) == sAfter)
            << sTime << " beside the market's " << sBefore << " to " << sAfter;
        EXPECT_EQ(line.count("本机时间"), 1u);
    }
    // The log's line n once it is there.
    FIELDS WaitForLogLine(size_t n)
    {
        PumpMessagesUntil([&] { return TraderLog().size() > n; }, 10000);
        const std::vector<FIELDS> log = TraderLog();
        EXPECT_EQ(log.size(), n + 1) << "the trading program's log";
        return log.size() > n ? log[n] : FIELDS {};
    }

    // The prices the feed sent for an instrument: its first bid and ask and its last.
    std::set<DWORD> SentPrices(STKPTR s, int iWhich)
    {
        std::set<DWORD> prices;
        for (const RealDataItem& item : m_pServer->GetLiveFeedLog().GetItems()) {
            if (item.m_wMarket != s.m_byMarket || item.m_wRow != s.m_wRow)
                continue;
            DWORD u = 0;
            if (iWhich == 0)
                std::memcpy(&u, item.m_abHead + 16, 4); // the last price
            else
                std::memcpy(&u, item.m_abLevels + (iWhich == 1 ? 0 : 40), 4); // bid 1, ask 1
            prices.insert(u);
        }
        return prices;
    }

    // 闪电手: the lots typed into the slot's box, its button pressed.
    void QuickOrder(int iSlot, const char* szLots)
    {
        EQuickDeal& strip = TMFrameAccess::m_QuickDeal(Frame());
        ASSERT_NE(strip.m_hWnd, nullptr);
        SendMessage(strip.m_hEdits[iSlot], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        for (const char* p = szLots; *p; p++)
            SendMessage(strip.m_hEdits[iSlot], WM_CHAR, WPARAM(BYTE(*p)), 0);
        const RECT& rc = strip.m_rcButtons[iSlot];
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        SendMessage(strip.m_hWnd, WM_MOUSEMOVE, 0, at);
        SendMessage(strip.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(strip.m_hWnd, WM_LBUTTONUP, 0, at);
        ProcessMessages();
    }

};

std::string Price(DWORD u)
{
    return std::to_string(u);
}

} // namespace

TEST_F(DemoOrderTest, OrdersFromTheFormAndFromTheQuickStripReachTheDemoTradingProgram)
{
    LogIn();
    if (HasFatalFailure())
        return;
    TMFrame& frame = Frame();
    // Market 3 came with the trade codes the login asked for.
    const STKPTR silver = Instrument("310101"), sugar = Instrument("330101");
    char szCode[7];
    ASSERT_TRUE(GetTradeCode(sugar, szCode, true));
    EXPECT_STREQ(szCode, "SR2404");
    ASSERT_TRUE(GetTradeCode(silver, szCode, false));
    EXPECT_STREQ(szCode, "ag2404");
    EXPECT_EQ(ClientFile("data/QHJY/nametble.qhj").size(), 6 * sizeof(TradeCodeRow));

    // The conditional-order form: sell 3 silver to close once its last price is 1 or more.
    CModalAnswer answers;
    answers.QueueFor<TDealForm>([&](TDealForm& f) {
        ClickAt(f.SpeedButton5, QPoint(8, 8)); // the picker, answered below
        f.ComboBox2->SetItemIndex(1);
        f.ComboBox3->SetItemIndex(1);
        f.UpDown7->SetPosition(3);
        f.Edit14->SetText("1");
        EXPECT_EQ(GbkToUtf8(f.Edit12->Text()), "沪银404");
        ClickAt(f.Button3, QPoint(20, 10));
        return int(mrCancel);
    });
    answers.QueueFor<TSelStockDlg>([&](TSelStockDlg& d) {
        d.TakeStock(silver); // as the keyboard wizard hands it over
        return int(mrNone);
    });
    frame.SmartDealClick(nullptr);
    EXPECT_EQ(answers.Pending(), 0u);
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    ASSERT_NE(pStore, nullptr);
    ASSERT_EQ(pStore->m_aDeals.GetSize(), 1);

    // A quote triggers it; the triggered window shows it, and the user places it.
    auto* pTriggered = dynamic_cast<TTriggeredDeals*>(g_pSmartDealTriggeredDlg);
    ASSERT_NE(pTriggered, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pTriggered->Visible() && pTriggered->m_aRowIds.size() == 1
                                               && pTriggered->m_aRowIds[0] != 0; },
                                  15000))
        << "the condition did not trigger";
    EXPECT_EQ(TraderLog().size(), 0u) << "nothing goes out before the placing";
    pTriggered->StringGrid1->SetRow(1);
    std::string sBefore = MarketMinute(silver);
    ClickAt(pTriggered->Button1, QPoint(20, 10));
    FIELDS line = WaitForLogLine(0);
    ExpectMarketStamp(line, sBefore, MarketMinute(silver));
    // The order brought up the trading program's window.
    long pidWindow = 0;
    EXPECT_TRUE(PumpMessagesUntil([&] { return (pidWindow = OrderWindowProcess(m_client.Native("trader"))) > 0; }, 10000))
        << "no window of the trading program";
    EXPECT_EQ(line["方式"], "命令行");
    EXPECT_EQ(line["结果"], "待确认");
    EXPECT_EQ(line["代码"], "ag2404");
    EXPECT_EQ(line["买卖"], "卖出");
    EXPECT_EQ(line["开平"], "平仓");
    EXPECT_EQ(line["手数"], "3");
    EXPECT_EQ(line["确认"], "需确认");
    EXPECT_EQ(line["来源"], "行情终端");
    std::set<std::string> lasts;
    for (DWORD u : SentPrices(silver, 0))
        lasts.insert(Price(u));
    EXPECT_EQ(lasts.count(line["价格"]), 1u) << "the last price, " << line["价格"];
    EXPECT_EQ(pStore->m_aDeals.GetSize(), 0) << "placed";

    // 闪电手 on a chart of sugar, in every hand-off mode the demo program serves. The
    // command-line modes find the program's command line switched off and switch it on.
    frame.ShowLinkedChart(VIEW_REND, sugar);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Real(sugar.m_byMarket, sugar.m_wRow).m_aAsk[0].m_uPrice != 0; }, 10000));
    TMFrameAccess::ToolButton17(frame)->SetDown(true);
    frame.ToolButton17Click(nullptr);
    const struct {
        int iMode;
        int iSlot;
        const char* szMethod;
        const char* szCode; // Zhengzhou's without the decade where the mode wants it so
        const char* szDirection;
        const char* szOffset;
        bool bAsk;
    } cases[] = {
        {3, 0, "命令行", "SR404", "买入", "开仓", true},
        {1, 1, "命令行", "SR404", "卖出", "开仓", false},
        {5, 4, "命令行", "SR2404", "买入", "平仓", true},
        {2, 3, "fEntrust", "SR404", "卖出", "平今", false},
        {4, 2, "fEntrust", "SR404", "买入", "平今", true},
    };
    size_t nLine = 1;
    int iMode = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iMode);
        // Another mode: the desk notices the change at the next order and prepares it.
        if (c.iMode != iMode) {
            EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Company", std::to_string(c.iMode).c_str(), "..\\CFG\\TRADING.INI"));
            EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "0", m_client.Program("trader\\telvaro-demotrader.ini").c_str()));
            std::filesystem::remove_all(m_client.Native("trader/res"));
            iMode = c.iMode;
        }
        const std::string sLots = std::to_string(c.iSlot + 1);
        sBefore = MarketMinute(sugar);
        QuickOrder(c.iSlot, sLots.c_str());
        line = WaitForLogLine(nLine++);
        ExpectMarketStamp(line, sBefore, MarketMinute(sugar));
        EXPECT_EQ(line["方式"], c.szMethod);
        EXPECT_EQ(line["结果"], "待确认");
        EXPECT_EQ(line["代码"], c.szCode);
        EXPECT_EQ(line["买卖"], c.szDirection);
        EXPECT_EQ(line["开平"], c.szOffset);
        EXPECT_EQ(line["手数"], sLots);
        EXPECT_EQ(line["确认"], "需确认");
        std::set<std::string> quoted;
        for (DWORD u : SentPrices(sugar, c.bAsk ? 2 : 1))
            quoted.insert(c.iMode == 2 || c.iMode == 4 ? Price(u) + ".00" : Price(u));
        EXPECT_EQ(quoted.count(line["价格"]), 1u) << (c.bAsk ? "the ask, " : "the bid, ") << line["价格"];
        if (c.iMode == 2 || c.iMode == 4) {
            EXPECT_EQ(line["交易所"], "1") << "Zhengzhou's digit in the name code";
            EXPECT_EQ(line["目录"], m_client.Native("trader"));
        }
    }
    EXPECT_EQ(TMFrameAccess::m_nOrdersRefused(frame), 0);
    EXPECT_EQ(OrderWindowProcess(m_client.Native("trader")), pidWindow) << "the one window shows every order";
}
