// The demo trading program as a terminal and run.sh use it: installed into a tree, started
// with order lines, its library called with order records; what it wrote to its log read
// back, and its window over the log: brought up by the orders, answering those that ask for
// confirmation.
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatProcess.h"
#include "platform/core/Profile.h"
#include "support/TempFolder.h"
#include "tools/demotrader/OrderWindow.h"
#include "tools/demotrader/TraderLog.h"
#include "tools/demotrader/WindowLock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

typedef std::map<std::string, std::string> FIELDS;

// The log's lines, each as its fields ("时间" the time).
std::vector<FIELDS> ReadLog(const std::string& sFolder)
{
    std::vector<FIELDS> lines;
    std::istringstream in(TakeFile(sFolder + "/demotrader.log"));
    std::string sLine;
    while (std::getline(in, sLine)) {
        FIELDS fields;
        std::istringstream parts(sLine);
        std::string sPart;
        bool bFirst = true;
        while (std::getline(parts, sPart, '\t')) {
            size_t i = sPart.find('=');
            if (bFirst)
                fields["时间"] = sPart;
            else if (i != std::string::npos)
                fields[sPart.substr(0, i)] = sPart.substr(i + 1);
            bFirst = false;
        }
        lines.push_back(fields);
    }
    return lines;
}

// Runs a program to its end, with the environment entries given set; its exit code.
int RunProgram(const std::string& sProgram, const std::vector<std::string>& args, const std::string& sFolder = {},
               const std::vector<std::string>& environment = {})
{
    int iError = 0;
    long pid = SpawnProgram(sProgram.c_str(), args, sFolder.c_str(), false, &iError, environment);
    EXPECT_GE(pid, 0) << std::strerror(iError);
    return pid < 0 ? -1 : WaitProgram(pid);
}

// An environment variable set (or unset) for the life of the object.
class CEnvironment {
public:
    CEnvironment(const char* szName, const char* szValue) : m_sName(szName)
    {
        if (const char* szOld = std::getenv(szName))
            m_old = szOld;
        if (szValue)
            setenv(szName, szValue, 1);
        else
            unsetenv(szName);
    }
    ~CEnvironment()
    {
        if (m_old)
            setenv(m_sName.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_sName.c_str());
    }

private:
    std::string m_sName;
    std::optional<std::string> m_old;
};

// Waits up to the limit for a condition, letting the test program's windows run.
bool WaitUntil(const std::function<bool()>& done, int iMs = 10000)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= tEnd)
            return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The processes that run a program file.
std::vector<long> ProcessesOf(const std::string& sProgram)
{
    std::vector<long> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string sName = entry.path().filename().string();
        if (sName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ecExe;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ecExe);
        if (!ecExe && exe == sProgram)
            pids.push_back(std::stol(sName));
    }
    return pids;
}

// Ends the window that holds a folder's lock, if one does; false when it did not end.
bool EndWindow(const std::string& sFolder)
{
    long pid = 0;
    if (!WaitUntil([&] { return (pid = OrderWindowProcess(sFolder)) >= 0; }))
        return false;
    if (pid == 0)
        return true;
    kill(pid_t(pid), SIGTERM);
    return WaitUntil([&] { return OrderWindowProcess(sFolder) == 0; });
}

std::string Ini(const std::string& sFile, const char* szSection, const char* szKey)
{
    char sz[1024] = {};
    GetPrivateProfileString(szSection, szKey, "#", sz, sizeof sz, sFile.c_str());
    return sz;
}

class DemoTraderTest : public ::testing::Test {
protected:
    // A window the test brought up, and did not end itself, goes with the test.
    void TearDown() override { EXPECT_TRUE(EndWindow(Trader())); }

    std::string Tree() const { return m_tree.Native().substr(0, m_tree.Native().size() - 1); }
    std::string Trader() const { return m_tree.Native("trader"); }
    std::string TradingIni() const { return m_tree.Native("cfg/TRADING.INI"); }
    int Install(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"--install", Tree()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(DEMO_TRADER, args);
    }

    CTempFolder m_tree;
    // The program's starts see no display unless a test gives them one: an order brings up
    // a window only where the test looks for it.
    CEnvironment m_platform {"QT_QPA_PLATFORM", nullptr}, m_display {"DISPLAY", nullptr},
        m_wayland {"WAYLAND_DISPLAY", nullptr};
};

} // namespace

// run.sh's installation: the program, its library and its settings in trader/, slot 0 of
// TRADING.INI naming it; again it renews the files and keeps what the user set; a slot 0
// holding another program is left alone.
TEST_F(DemoTraderTest, InstallingNamesTheProgramInSlotZeroAndKeepsTheUsersChoices)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    struct stat st {};
    ASSERT_EQ(stat(sExe.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_TRUE(IsFile(Trader() + "/TRADEIF.DLL"));
    EXPECT_EQ(Ini(Trader() + "/telvaro-demotrader.ini", "Config", "UseCmdLine"), "0");
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Exe0"), sExe) << "a full path, as the system writes it";
    EXPECT_EQ(GbkToUtf8(Ini(TradingIni(), "CONSIGN", "Name0")), "演示交易");
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Company"), "3");

    // The user's mode, name and other keys stay; the settings file the terminal edited too.
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Company", "2", TradingIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Name0", "Mine", TradingIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Exe1", "/opt/other", TradingIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "1", (Trader() + "/telvaro-demotrader.ini").c_str()));
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Company"), "2");
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Name0"), "Mine");
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Exe1"), "/opt/other");
    EXPECT_EQ(Ini(Trader() + "/telvaro-demotrader.ini", "Config", "UseCmdLine"), "1");
    // A mode asked for is written.
    ASSERT_EQ(Install({"--mode", "5"}), 0);
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Company"), "5");
    EXPECT_NE(Install({"--mode", "7"}), 0) << "the program cannot be typed into";
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Company"), "5");

    // Another broker's program in slot 0.
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Exe0", "/opt/broker/trade.exe", TradingIni().c_str()));
    ASSERT_EQ(Install({"--mode", "3"}), 0);
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Exe0"), "/opt/broker/trade.exe");
    EXPECT_EQ(Ini(TradingIni(), "CONSIGN", "Company"), "5");
}

// The program takes an order line only once its settings allow the command line, and takes
// only well-formed ones; every start leaves one line in the log, with the reason when it
// refused.
TEST_F(DemoTraderTest, OrderLinesAreLoggedAcceptedOrRefusedWithTheReason)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    const std::string sSource = GBK("行情终端");
    const std::string sGood = "|1001|" + sSource + "|SR609||0|2|0|6123|3|0|0|4025|4026|";
    ASSERT_EQ(RunProgram(sExe, {sGood}, "/"), 1) << "the command line is not switched on yet";

    const struct {
        const char* szWhat;
        const char* szSection; // what switches the command line on
        const char* szFile;
        std::string sLine;
        const char* szResult;
    } cases[] = {
        {"modes 1 and 3", "Config", "telvaro-demotrader.ini", sGood, "待确认"},
        {"mode 5", "System", "res/telvaro-demotrader.ini", "|1001|" + sSource + "|ag2404||1|0|0|7431.50|1|1|0|4025|4026|",
         "已接受"},
        {"twelve fields", "Config", "telvaro-demotrader.ini", "|1001|x|SR609||0|2|0|6123|3|0|0|4025|",
         "拒绝：委托的字段数不是13"},
        {"no direction", "Config", "telvaro-demotrader.ini", "|1001|x|SR609|||2|0|6123|3|0|0|4025|4026|",
         "拒绝：买卖方向无效"},
        {"no price", "Config", "telvaro-demotrader.ini", "|1001|x|SR609||0|2|0||3|0|0|4025|4026|",
         "拒绝：没有有效的委托价格"},
        {"no lots", "Config", "telvaro-demotrader.ini", "|1001|x|SR609||0|2|0|6123|0|0|0|4025|4026|",
         "拒绝：委托手数无效"},
        {"a code with a blank", "Config", "telvaro-demotrader.ini", "|1001|x|SR 09||0|2|0|6123|3|0|0|4025|4026|",
         "拒绝：合约代码无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        std::filesystem::remove(Trader() + "/telvaro-demotrader.ini");
        std::filesystem::remove_all(Trader() + "/res");
        PutFile(Trader() + "/" + c.szFile, std::string("[") + c.szSection + "]\r\n");
        EXPECT_TRUE(WritePrivateProfileString(c.szSection, c.szSection == std::string("Config") ? "UseCmdLine" : "UseCommandLine",
                                              "1", (Trader() + "/" + c.szFile).c_str()));
        EXPECT_EQ(RunProgram(sExe, {c.sLine}, "/"), std::string(c.szResult).rfind("拒绝", 0) == 0 ? 1 : 0);
    }
    const std::vector<FIELDS> log = ReadLog(Trader());
    ASSERT_EQ(log.size(), 1 + std::size(cases));
    EXPECT_EQ(log[0].at("结果"), "拒绝：命令行委托未启用（telvaro-demotrader.ini）");
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(log[i + 1].at("结果"), cases[i].szResult) << cases[i].szWhat;
    const FIELDS want = {{"时间", log[1].at("时间")}, {"方式", "命令行"}, {"结果", "待确认"}, {"代码", "SR609"},
                         {"买卖", "买入"}, {"开平", "平今"}, {"价格", "6123"}, {"手数", "3"}, {"确认", "需确认"},
                         {"来源", "行情终端"}, {"原文", "|1001|行情终端|SR609||0|2|0|6123|3|0|0|4025|4026|"}};
    EXPECT_EQ(log[1], want);
    EXPECT_EQ(log[2].at("买卖"), "卖出");
    EXPECT_EQ(log[2].at("开平"), "开仓");
    EXPECT_EQ(log[2].at("价格"), "7431.50");
    EXPECT_EQ(log[2].at("确认"), "无需确认");
    EXPECT_EQ(log[3].at("原文"), "|1001|x|SR609||0|2|0|6123|3|0|0|4025|");
}

namespace {

} // namespace

// The library's record, as the terminal fills it.
struct EntrustRecord {
    char szCode[22];
    char cExchange;
    char cPad1;
    float fPrice;
    int32_t nLots;
    char cOffset;
    char cPad2;
    char cDirection;
    char cPad3;
    char cFlag;
    char abPad4[11];
    int32_t nNoConfirm;
};
static_assert(sizeof(EntrustRecord) == 52);

namespace {

EntrustRecord Record(const char* szCode, float fPrice, int nLots, char cDirection, char cOffset, int nNoConfirm)
{
    EntrustRecord r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.szCode, sizeof r.szCode, "%s", szCode);
    r.cExchange = '1';
    r.fPrice = fPrice;
    r.nLots = nLots;
    r.cDirection = cDirection;
    r.cOffset = cOffset;
    r.cFlag = '0';
    r.nNoConfirm = nNoConfirm;
    return r;
}

} // namespace

// The library writes each record to the log in the folder it is given; refused records say
// why and do not count; -1 when the log cannot be written.
TEST_F(DemoTraderTest, TheLibraryLogsTheRecordsItIsHanded)
{
    ASSERT_EQ(Install(), 0);
    HMODULE h = LoadLibrary((Trader() + "/TRADEIF.DLL").c_str());
    ASSERT_NE(h, nullptr) << LoadLibraryError();
    auto fEntrust = reinterpret_cast<int (*)(EntrustRecord*, int, const char*)>(GetProcAddress(h, "fEntrust"));
    auto fIsOpen = reinterpret_cast<int (*)()>(GetProcAddress(h, "fIsOpen"));
    auto fQueryAmount = reinterpret_cast<int (*)()>(GetProcAddress(h, "fQueryAmount"));
    ASSERT_TRUE(fEntrust && fIsOpen && fQueryAmount);
    EXPECT_EQ(fIsOpen(), 1);
    const int nBefore = fQueryAmount();

    EntrustRecord good = Record("SR609", 6123.0f, 2, '2', '4', 0);
    EXPECT_EQ(fEntrust(&good, 0, Trader().c_str()), 1);
    EntrustRecord noConfirm = Record("c2404", 2400.0f, 1, '1', '1', 1);
    EXPECT_EQ(fEntrust(&noConfirm, 0, Trader().c_str()), 1);
    EntrustRecord noPrice = Record("c2404", 0.0f, 2, '1', '1', 1);
    EXPECT_EQ(fEntrust(&noPrice, 0, Trader().c_str()), 0);
    EntrustRecord badCode = Record("c2404", 2400.0f, 2, '1', '1', 1);
    std::memset(badCode.szCode, 'x', sizeof badCode.szCode); // no terminator
    EXPECT_EQ(fEntrust(&badCode, 0, Trader().c_str()), 0);
    EntrustRecord badSide = Record("c2404", 2400.0f, 2, '3', '1', 1);
    EXPECT_EQ(fEntrust(&badSide, 0, Trader().c_str()), 0);
    EXPECT_EQ(fQueryAmount(), nBefore + 2);
    EXPECT_EQ(fEntrust(&good, 0, m_tree.Native("no/such/folder").c_str()), -1);

    const std::vector<FIELDS> log = ReadLog(Trader());
    ASSERT_EQ(log.size(), 5u);
    // Taken to wait for the trader's confirmation, or taken as it came.
    const FIELDS want = {{"时间", log[0].at("时间")}, {"方式", "fEntrust"}, {"结果", "待确认"}, {"代码", "SR609"},
                         {"买卖", "卖出"}, {"开平", "平今"}, {"价格", "6123.00"}, {"手数", "2"}, {"确认", "需确认"},
                         {"交易所", "1"}, {"参数", "0"}, {"目录", Trader()}};
    EXPECT_EQ(log[0], want);
    EXPECT_EQ(log[1].at("结果"), "已接受");
    EXPECT_EQ(log[1].at("确认"), "无需确认");
    EXPECT_EQ(log[2].at("结果"), "拒绝：没有有效的委托价格");
    EXPECT_EQ(log[3].at("结果"), "拒绝：合约代码无效");
    EXPECT_EQ(log[4].at("结果"), "拒绝：买卖方向无效");
    FreeLibrary(h);
}

namespace {

// The cells of a row of the window's list.
std::vector<std::string> RowText(const QTableWidget* pTable, int iRow)
{
    std::vector<std::string> cells;
    for (int c = 0; c < pTable->columnCount(); c++)
        cells.push_back(pTable->item(iRow, c) ? pTable->item(iRow, c)->text().toStdString() : std::string("<none>"));
    return cells;
}

} // namespace

// The log read into rows: each line's time, fields and position in the log; empty lines, a
// carriage return and a line of a time alone; a tail of the log begins at a whole line and
// keeps the positions in the whole log; an answer's order.
TEST(TraderLogRows, LinesBecomeRowsOfTheirFields)
{
    const std::string sText = "2024-03-06 10:00:01\t方式=命令行\t结果=已接受\t代码=SR609\t价格=6123\n"
                              "\n"
                              "2024-03-06 10:00:02\t方式=fEntrust\t结果=拒绝：委托手数无效\t参数=0\r\n"
                              "2024-03-06 10:00:03\n"
                              "2024-03-06 10:00:04\t原文=|a=b|\t无值\n"
                              "2024-03-06 10:00:05\t委托=0\t结果=已确认\n"
                              "2024-03-06 10:00:06\t委托=12a\t结果=已确认\n";
    const std::vector<TRADER_LOG_ROW> rows = ParseTraderLog(sText);
    ASSERT_EQ(rows.size(), 6u);
    std::vector<int64_t> offsets, wanted;
    for (const TRADER_LOG_ROW& row : rows)
        offsets.push_back(row.iOffset);
    for (const char* szTime : {"10:00:01", "10:00:02", "10:00:03", "10:00:04", "10:00:05", "10:00:06"})
        wanted.push_back(int64_t(sText.find(szTime)) - 11);
    EXPECT_EQ(offsets, wanted);
    EXPECT_EQ(rows[0].AnsweredOrder(), -1);
    EXPECT_EQ(rows[4].AnsweredOrder(), 0);
    EXPECT_EQ(rows[5].AnsweredOrder(), -1) << "not a position";
    EXPECT_EQ(rows[0].sTime, "2024-03-06 10:00:01");
    const std::vector<std::pair<std::string, std::string>> first = {
        {"方式", "命令行"}, {"结果", "已接受"}, {"代码", "SR609"}, {"价格", "6123"}};
    EXPECT_EQ(rows[0].fields, first);
    EXPECT_TRUE(rows[0].Accepted());
    EXPECT_EQ(rows[1].Field("结果"), "拒绝：委托手数无效");
    EXPECT_EQ(rows[1].Field("参数"), "0") << "no carriage return kept";
    EXPECT_FALSE(rows[1].Accepted());
    EXPECT_EQ(rows[2].sTime, "2024-03-06 10:00:03");
    EXPECT_TRUE(rows[2].fields.empty());
    EXPECT_FALSE(rows[2].Accepted());
    EXPECT_EQ(rows[3].Field("原文"), "|a=b|") << "split at the first '='";
    EXPECT_EQ(rows[3].Field("代码"), "");

    CTempFolder folder;
    const std::string sFolder = folder.Native().substr(0, folder.Native().size() - 1);
    std::vector<TRADER_LOG_ROW> read;
    EXPECT_FALSE(ReadTraderLog(sFolder, &read)) << "no log yet";
    PutFile(sFolder + "/demotrader.log", sText);
    ASSERT_TRUE(ReadTraderLog(sFolder, &read));
    EXPECT_EQ(read.size(), 6u);
    // The last bytes only: from the first whole line in them.
    const size_t nLast = sText.size() - sText.find("2024-03-06 10:00:04");
    ASSERT_TRUE(ReadTraderLog(sFolder, &read, nLast + 5));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].sTime, "2024-03-06 10:00:04");
    EXPECT_EQ(read[0].iOffset, wanted[3]);
    EXPECT_EQ(read[2].iOffset, wanted[5]);
    ASSERT_TRUE(ReadTraderLog(sFolder, &read, nLast));
    ASSERT_EQ(read.size(), 3u) << "a tail that begins at a line's start keeps it";
    EXPECT_EQ(read[0].sTime, "2024-03-06 10:00:04");
    EXPECT_EQ(read[0].iOffset, wanted[3]);
}

// The window over the program's log: the orders the program was started with, newest first,
// each with its result and fields, refused ones in red; an order that comes while it is
// open is listed at the top at the next look at the log.
TEST_F(DemoTraderTest, TheWindowListsTheOrdersReceivedNewestFirst)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "1", (Trader() + "/telvaro-demotrader.ini").c_str()));
    COrderWindow empty(Trader());
    EXPECT_EQ(empty.Table()->rowCount(), 0);
    EXPECT_NE(empty.Summary()->text().toStdString().find("还没有收到委托"), std::string::npos);

    ASSERT_EQ(RunProgram(sExe, {"|1001|x|SR609||0|0|0|6123|3|0|0|4025|4026|"}, "/"), 0);
    ASSERT_EQ(RunProgram(sExe, {"|1002|x|c2404||1|1|0|2400|0|0|0|4025|4026|"}, "/"), 1);
    COrderWindow window(Trader());
    QTableWidget* pTable = window.Table();
    ASSERT_EQ(pTable->columnCount(), COrderWindow::COLUMN_COUNT);
    ASSERT_EQ(pTable->rowCount(), 2);
    std::vector<std::string> titles;
    for (int c = 0; c < pTable->columnCount(); c++)
        titles.push_back(pTable->horizontalHeaderItem(c)->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string> {"时间", "结果", "合约", "买卖", "开平", "价格", "手数", "方式"}));
    const std::vector<FIELDS> log = ReadLog(Trader());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(RowText(pTable, 0), (std::vector<std::string> {log[1].at("时间"), "拒绝：委托手数无效", "", "", "", "", "", "命令行"}));
    EXPECT_EQ(RowText(pTable, 1), (std::vector<std::string> {log[0].at("时间"), "待确认", "SR609", "买入", "开仓", "6123", "3", "命令行"}));
    EXPECT_EQ(pTable->item(0, 1)->toolTip().toStdString(), "|1002|x|c2404||1|1|0|2400|0|0|0|4025|4026|");
    EXPECT_NE(pTable->item(0, 0)->foreground().color(), pTable->item(1, 0)->foreground().color()) << "refused in red";
    EXPECT_NE(window.Summary()->text().toStdString().find("共 2 笔委托：已接受 0 笔，拒绝 1 笔；1 笔待确认"), std::string::npos)
        << window.Summary()->text().toStdString();

    // Another order while the window is open: the window looks at the log on its own timer.
    ASSERT_EQ(RunProgram(sExe, {"|1003|x|ag2404||1|2|0|7431.5|2|1|0|4025|4026|"}, "/"), 0);
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pTable->rowCount() < 3 && std::chrono::steady_clock::now() < tEnd) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(pTable->rowCount(), 3);
    EXPECT_EQ(RowText(pTable, 0)[2], "ag2404");
    EXPECT_EQ(RowText(pTable, 0)[4], "平今");
    EXPECT_EQ(RowText(pTable, 2)[2], "SR609");
}

// Started without an order, the program keeps its window open until it is closed, the one
// window of its folder: orders that come meanwhile open no other; with no display it says so
// and ends, and an order start takes its order where no display could be had.
TEST_F(DemoTraderTest, TheStartWithoutAnOrderKeepsTheOneWindowOpen)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "1", (Trader() + "/telvaro-demotrader.ini").c_str()));
    {
        CEnvironment platform("QT_QPA_PLATFORM", "offscreen");
        // The sign the window is up and its loop runs: it reads the log when an order comes,
        // the second time on its own timer.
        const int iNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(iNotify, 0) << std::strerror(errno);
        ASSERT_GE(inotify_add_watch(iNotify, Trader().c_str(), IN_CLOSE_NOWRITE), 0) << std::strerror(errno);
        int iError = 0;
        const long pid = SpawnProgram(sExe.c_str(), {}, "/", false, &iError);
        ASSERT_GE(pid, 0) << std::strerror(iError);
        int iStatus = 0;
        pid_t ended = 0;
        // Whether the log was read before the program ended or the time ran out.
        auto logRead = [&] {
            const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ended && std::chrono::steady_clock::now() < tEnd) {
                alignas(inotify_event) char buf[4096];
                const ssize_t n = read(iNotify, buf, sizeof buf);
                bool bRead = false;
                for (ssize_t at = 0; at < n;) {
                    const auto* pEvent = reinterpret_cast<const inotify_event*>(buf + at);
                    bRead = bRead || (pEvent->len && std::strcmp(pEvent->name, TRADER_LOG_NAME) == 0);
                    at += ssize_t(sizeof(inotify_event) + pEvent->len);
                }
                ended = waitpid(pid_t(pid), &iStatus, WNOHANG);
                if (bRead)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        };
        // Up once it holds the folder: an order before that would start a window of its own.
        ASSERT_TRUE(WaitUntil([&] { return OrderWindowProcess(Trader()) == pid; })) << "the window did not come up";
        EXPECT_EQ(RunProgram(sExe, {"|1001|x|SR609||0|0|0|6123|3|0|0|4025|4026|"}, "/"), 0);
        EXPECT_TRUE(logRead()) << "the window read the first order";
        EXPECT_EQ(RunProgram(sExe, {"|1002|x|SR609||0|0|0|6124|3|0|0|4025|4026|"}, "/"), 0);
        EXPECT_TRUE(logRead()) << "the window read the second order";
        close(iNotify);
        EXPECT_EQ(OrderWindowProcess(Trader()), pid) << "it holds the folder";
        EXPECT_EQ(ProcessesOf(sExe), std::vector<long> {pid}) << "no other window";
        if (!ended)
            ended = waitpid(pid_t(pid), &iStatus, WNOHANG);
        EXPECT_EQ(ended, 0) << "the window is open";
        if (!ended) {
            EndProgram(pid);
            WaitProgram(pid);
        }
        std::filesystem::remove(Trader() + "/" + TRADER_LOG_NAME);
    }
    CEnvironment platform("QT_QPA_PLATFORM", nullptr), display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(RunProgram(sExe, {}, "/"), 2) << "no display";
    {
        CEnvironment xcb("QT_QPA_PLATFORM", "xcb"); // a window would need an X display
        EXPECT_EQ(RunProgram(sExe, {"|1001|x|SR609||0|0|0|6123|3|0|0|4025|4026|"}, "/"), 0);
    }
    const std::vector<FIELDS> log = ReadLog(Trader());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].at("结果"), "待确认");
    EXPECT_EQ(OrderWindowProcess(Trader()), 0) << "no window";
}

// An order, on the command line or through the library, brings up the program's window when
// none runs: a process of the installed program apart from whoever handed the order over,
// holding the folder; the orders that follow, and a start from the menu, keep that one.
TEST_F(DemoTraderTest, AnOrderBringsUpTheWindowWhenNoneRuns)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "1", (Trader() + "/telvaro-demotrader.ini").c_str()));
    CEnvironment platform("QT_QPA_PLATFORM", "offscreen");
    EXPECT_EQ(OrderWindowProcess(Trader()), 0);

    ASSERT_EQ(RunProgram(sExe, {"|1001|x|SR609||0|0|0|6123|3|0|0|4025|4026|"}, "/"), 0);
    long pid = 0;
    ASSERT_TRUE(WaitUntil([&] { return (pid = OrderWindowProcess(Trader())) > 0; })) << "no window came up";
    EXPECT_EQ(ProcessesOf(sExe), std::vector<long> {pid});
    ASSERT_EQ(RunProgram(sExe, {"|1002|x|SR609||0|0|0|6124|3|1|0|4025|4026|"}, "/"), 0);
    ASSERT_EQ(RunProgram(sExe, {}, "/"), 0) << "the menu's start leaves it to the window running";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(OrderWindowProcess(Trader()), pid);
    EXPECT_EQ(ProcessesOf(sExe), std::vector<long> {pid});
    ASSERT_TRUE(EndWindow(Trader()));

    // Through the library, loaded into this process as into the terminal's.
    HMODULE h = LoadLibrary((Trader() + "/TRADEIF.DLL").c_str());
    ASSERT_NE(h, nullptr) << LoadLibraryError();
    auto fEntrust = reinterpret_cast<int (*)(EntrustRecord*, int, const char*)>(GetProcAddress(h, "fEntrust"));
    ASSERT_NE(fEntrust, nullptr);
    EntrustRecord record = Record("SR609", 6123.0f, 2, '2', '4', 0);
    EXPECT_EQ(fEntrust(&record, 0, Trader().c_str()), 1);
    FreeLibrary(h);
    ASSERT_TRUE(WaitUntil([&] { return (pid = OrderWindowProcess(Trader())) > 0; })) << "no window came up";
    EXPECT_EQ(ProcessesOf(sExe), std::vector<long> {pid});
    int iStatus = 0;
    EXPECT_LE(waitpid(-1, &iStatus, WNOHANG), 0) << "a child of this process left to be waited for";
    EXPECT_EQ(waitpid(pid_t(pid), &iStatus, WNOHANG), -1) << "the window is a child of this process";
    EXPECT_EQ(ReadLog(Trader()).size(), 3u);
}

// The window of a running program: an order that comes is listed on top and selected, and a
// window minimised under another comes up in front; the trader's answer to an order leaves it
// where it is.
TEST_F(DemoTraderTest, AnOrderThatComesIsShownOnTopInTheWindowBroughtUp)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "1", (Trader() + "/telvaro-demotrader.ini").c_str()));
    ASSERT_EQ(RunProgram(sExe, {"|1001|x|SR609||0|0|0|6123|3|0|0|4025|4026|"}, "/"), 0);
    COrderWindow window(Trader());
    QWidget other;
    window.show();
    other.show();
    other.activateWindow();
    window.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return other.isActiveWindow(); }));
    QTableWidget* pTable = window.Table();
    ASSERT_EQ(pTable->rowCount(), 1);

    ASSERT_EQ(RunProgram(sExe, {"|1002|x|ag2404||1|1|0|7431|2|0|0|4025|4026|"}, "/"), 0);
    ASSERT_TRUE(WaitUntil([&] { return pTable->rowCount() == 2; }));
    EXPECT_EQ(RowText(pTable, 0)[2], "ag2404");
    EXPECT_EQ(pTable->currentRow(), 0);
    EXPECT_TRUE(pTable->item(0, 2)->isSelected());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(WaitUntil([&] { return window.isActiveWindow(); })) << "not activated";

    // The trader picks the older order; the next one comes on top all the same.
    pTable->setCurrentCell(1, 0);
    ASSERT_EQ(RunProgram(sExe, {"|1003|x|SR609||0|0|0|6125|1|0|0|4025|4026|"}, "/"), 0);
    ASSERT_TRUE(WaitUntil([&] { return pTable->rowCount() == 3; }));
    EXPECT_EQ(RowText(pTable, 0)[5], "6125");
    EXPECT_EQ(pTable->currentRow(), 0);

    // Answers are no orders: the window stays down, the selected order selected.
    pTable->setCurrentCell(2, 0);
    ASSERT_TRUE(window.Answer(true));
    window.showMinimized();
    other.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return other.isActiveWindow(); }));
    std::vector<TRADER_LOG_ROW> log;
    ASSERT_TRUE(ReadTraderLog(Trader(), &log));
    ASSERT_EQ(log.size(), 4u);
    // Another's answer, which the window reads on its timer.
    ASSERT_TRUE(AppendTraderLog(Trader(), ComputerTime(), "委托=" + std::to_string(log[1].iOffset) + "\t结果=已确认"));
    ASSERT_TRUE(WaitUntil([&] { return RowText(pTable, 1)[1] == "已确认"; }));
    QApplication::processEvents();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_EQ(pTable->currentRow(), 2);
}

// An order that asks for confirmation waits in the window until the trader confirms or
// cancels it there; one that does not is taken as it comes. The answers go to the log, so a
// window opened later shows them, and an order is answered once.
TEST_F(DemoTraderTest, AnOrderThatAsksConfirmationWaitsForTheTrader)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "1", (Trader() + "/telvaro-demotrader.ini").c_str()));
    ASSERT_EQ(RunProgram(sExe, {"|1001|x|SR609||0|0|0|6123|3|0|0|4025|4026|"}, "/"), 0);
    ASSERT_EQ(RunProgram(sExe, {"|1001|x|SR609||1|1|0|6124|1|1|0|4025|4026|"}, "/"), 0);
    ASSERT_EQ(RunProgram(sExe, {"|1001|x|ag2404||0|0|0|7431|2|0|0|4025|4026|"}, "/"), 0);
    std::vector<TRADER_LOG_ROW> orders;
    ASSERT_TRUE(ReadTraderLog(Trader(), &orders));
    ASSERT_EQ(orders.size(), 3u);

    COrderWindow window(Trader());
    QTableWidget* pTable = window.Table();
    auto results = [&] {
        std::vector<std::string> v;
        for (int r = 0; r < pTable->rowCount(); r++)
            v.push_back(RowText(pTable, r)[1]);
        return v;
    };
    EXPECT_EQ(results(), (std::vector<std::string> {"待确认", "已接受", "待确认"}));
    EXPECT_NE(window.Summary()->text().toStdString().find("已接受 1 笔，拒绝 0 笔；2 笔待确认"), std::string::npos)
        << window.Summary()->text().toStdString();
    // Each order's line in the log says what the window shows for it (newest first there).
    const std::vector<FIELDS> lines = ReadLog(Trader());
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(lines[i].at("结果"), results()[lines.size() - 1 - i]) << i;
    const struct {
        int iRow;
        bool bWaits;
    } selections[] = {{0, true}, {1, false}, {2, true}};
    for (const auto& c : selections) {
        pTable->setCurrentCell(c.iRow, 0);
        EXPECT_EQ(window.ConfirmButton()->isEnabled(), c.bWaits) << c.iRow;
        EXPECT_EQ(window.CancelButton()->isEnabled(), c.bWaits) << c.iRow;
    }
    pTable->setCurrentCell(1, 0);
    EXPECT_FALSE(window.Answer(true)) << "nothing to confirm";

    // The oldest confirmed, the newest cancelled, with the buttons.
    pTable->setCurrentCell(2, 0);
    window.ConfirmButton()->click();
    std::vector<TRADER_LOG_ROW> log;
    ASSERT_TRUE(ReadTraderLog(Trader(), &log));
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3].AnsweredOrder(), orders[0].iOffset);
    EXPECT_EQ(log[3].Field("结果"), "已确认");
    EXPECT_EQ(log[3].Field("代码"), "SR609");
    EXPECT_EQ(results(), (std::vector<std::string> {"待确认", "已接受", "已确认"}));
    EXPECT_EQ(pTable->currentRow(), 2) << "the answered order stays selected";
    EXPECT_FALSE(window.ConfirmButton()->isEnabled());
    pTable->setCurrentCell(0, 0);
    window.CancelButton()->click();
    EXPECT_EQ(results(), (std::vector<std::string> {"已取消", "已接受", "已确认"}));
    EXPECT_EQ(window.Summary()->text().toStdString().find("待确认"), std::string::npos);
    EXPECT_NE(window.Summary()->text().toStdString().find("共 3 笔委托：已接受 2 笔，拒绝 0 笔，已取消 1 笔"), std::string::npos)
        << window.Summary()->text().toStdString();
    EXPECT_FALSE(window.Answer(true)) << "answered already";
    ASSERT_TRUE(ReadTraderLog(Trader(), &log));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4].AnsweredOrder(), orders[2].iOffset);
    EXPECT_EQ(log[4].Field("结果"), "已取消");

    // A later answer to an answered order (another window's) changes nothing.
    ASSERT_TRUE(AppendTraderLog(Trader(), ComputerTime(), "委托=" + std::to_string(orders[0].iOffset) + "\t结果=已取消"));
    COrderWindow later(Trader());
    pTable = later.Table();
    EXPECT_EQ(results(), (std::vector<std::string> {"已取消", "已接受", "已确认"}));
}

// A log of either wording: an order waiting for confirmation written as taken (结果=已接受
// with 确认=需确认, as older programs wrote it) or as waiting (结果=待确认) waits in the window
// all the same, and takes the trader's answer.
TEST_F(DemoTraderTest, WaitingOrdersOfEitherWordingWait)
{
    ASSERT_EQ(Install(), 0);
    PutFile(Trader() + "/" + TRADER_LOG_NAME,
            "2024-03-06 10:00:01\t方式=命令行\t结果=已接受\t代码=SR609\t确认=需确认\n"
            "2024-03-06 10:00:02\t方式=命令行\t结果=待确认\t代码=ag2404\t确认=需确认\n"
            "2024-03-06 10:00:03\t方式=fEntrust\t结果=已接受\t代码=c2404\t确认=无需确认\n");
    COrderWindow window(Trader());
    QTableWidget* pTable = window.Table();
    ASSERT_EQ(pTable->rowCount(), 3);
    EXPECT_EQ(RowText(pTable, 0)[1], "已接受");
    EXPECT_EQ(RowText(pTable, 1)[1], "待确认");
    EXPECT_EQ(RowText(pTable, 2)[1], "待确认");
    EXPECT_NE(window.Summary()->text().toStdString().find("共 3 笔委托：已接受 1 笔，拒绝 0 笔；2 笔待确认"), std::string::npos)
        << window.Summary()->text().toStdString();
    pTable->setCurrentCell(1, 0);
    ASSERT_TRUE(window.Answer(true));
    EXPECT_EQ(RowText(pTable, 1)[1], "已确认");
    EXPECT_NE(window.Summary()->text().toStdString().find("已接受 2 笔，拒绝 0 笔；1 笔待确认"), std::string::npos)
        << window.Summary()->text().toStdString();
}

// The program stamps an order with the market clock the terminal gives with it, in its
// environment or through the library's fMarketTime (for the next order only), and keeps the
// computer's time beside it; without one, or with one that is no time, with the computer's.
// The window lists the market's time, and stamps the trader's answers with the market clock
// the newest order tells.
TEST_F(DemoTraderTest, OrdersAreStampedWithTheMarketClockTheTerminalGives)
{
    ASSERT_EQ(Install(), 0);
    const std::string sExe = Trader() + "/telvaro-demotrader";
    EXPECT_TRUE(WritePrivateProfileString("Config", "UseCmdLine", "1", (Trader() + "/telvaro-demotrader.ini").c_str()));
    const struct {
        const char* szGiven; // null: none
        bool bTaken;
    } cases[] = {
        {"2024-03-06 13:35:07", true},
        {nullptr, false},
        {"2024-03-06 13:35", false},
        {"2024-13-06 10:00:00", false},
        {"2024-03-06 13:35:07 ", false},
        {"", false},
    };
    const std::string sBefore = ComputerTime();
    for (const auto& c : cases) {
        std::vector<std::string> environment;
        if (c.szGiven)
            environment.push_back(std::string("TELVARO_MARKET_TIME=") + c.szGiven);
        ASSERT_EQ(RunProgram(sExe, {"|1001|x|SR609||0|0|0|6123|3|0|0|4025|4026|"}, "/", environment), 0);
    }
    HMODULE h = LoadLibrary((Trader() + "/TRADEIF.DLL").c_str());
    ASSERT_NE(h, nullptr) << LoadLibraryError();
    auto fEntrust = reinterpret_cast<int (*)(EntrustRecord*, int, const char*)>(GetProcAddress(h, "fEntrust"));
    auto fMarketTime = reinterpret_cast<void (*)(const char*)>(GetProcAddress(h, "fMarketTime"));
    ASSERT_TRUE(fEntrust && fMarketTime);
    EntrustRecord record = Record("SR609", 6123.0f, 2, '2', '4', 0);
    fMarketTime("2024-03-06 13:36:00");
    EXPECT_EQ(fEntrust(&record, 0, Trader().c_str()), 1);
    EXPECT_EQ(fEntrust(&record, 0, Trader().c_str()), 1);
    FreeLibrary(h);
    const std::string sAfter = ComputerTime();

    const std::vector<FIELDS> log = ReadLog(Trader());
    ASSERT_EQ(log.size(), std::size(cases) + 2);
    for (size_t i = 0; i < log.size(); i++) {
        const bool bLibrary = i >= std::size(cases);
        const bool bTaken = bLibrary ? i == std::size(cases) : cases[i].bTaken;
        SCOPED_TRACE(bLibrary ? "fEntrust " + std::to_string(i - std::size(cases)) : cases[i].szGiven ? cases[i].szGiven : "none");
        const std::string sTime = log[i].at("时间");
        if (bTaken) {
            EXPECT_EQ(sTime, bLibrary ? "2024-03-06 13:36:00" : "2024-03-06 13:35:07");
            ASSERT_EQ(log[i].count("本机时间"), 1u);
            EXPECT_GE(log[i].at("本机时间"), sBefore);
            EXPECT_LE(log[i].at("本机时间"), sAfter);
        } else {
            EXPECT_GE(sTime, sBefore);
            EXPECT_LE(sTime, sAfter);
            EXPECT_EQ(log[i].count("本机时间"), 0u);
        }
    }

    // The window: the market's time; an answer at the market clock of the newest order that
    // has it, the library's.
    COrderWindow window(Trader());
    QTableWidget* pTable = window.Table();
    ASSERT_EQ(pTable->rowCount(), int(log.size()));
    EXPECT_EQ(RowText(pTable, int(log.size()) - 1)[0], "2024-03-06 13:35:07");
    EXPECT_EQ(RowText(pTable, 1)[0], "2024-03-06 13:36:00");
    pTable->setCurrentCell(int(log.size()) - 1, 0);
    ASSERT_TRUE(window.Answer(true));
    const std::vector<FIELDS> answered = ReadLog(Trader());
    ASSERT_EQ(answered.size(), log.size() + 1);
    EXPECT_GE(answered.back().at("时间"), "2024-03-06 13:36:00");
    EXPECT_LE(answered.back().at("时间"), "2024-03-06 13:36:30");
}
