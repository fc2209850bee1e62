// telvaro-demotrader: the demo trading program. Started by the terminal with an order as its
// one argument, it writes the order (or why it refused it) to "demotrader.log" in its folder
// and to its output, stamped with the market clock the terminal gives in its environment, and
// brings up its window, which shows the order on top. It takes orders on the command line
// only once its settings allow it, which the terminal sees to before it starts it. Started
// without an argument (the terminal's 交易 menu), it opens that window: the orders of its log
// with their results, as they come, where an order that asks for confirmation waits for it.
//   telvaro-demotrader '|1001|...|'
//   telvaro-demotrader
//   telvaro-demotrader --install <terminal tree> [--mode N]
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "tools/demotrader/Install.h"
#include "tools/demotrader/OrderLine.h"
#include "tools/demotrader/OrderWindow.h"
#include "tools/demotrader/TraderLog.h"
#include "tools/demotrader/WindowLock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: telvaro-demotrader '|1001|...|'\n"
                         "       telvaro-demotrader              (the window of the orders received)\n"
                         "       telvaro-demotrader --install <terminal tree> [--mode 1..5]\n");
    return 2;
}

// The folder of this program, as a POSIX path.
std::string OwnFolder()
{
    std::string s = NativePath(GetModuleFileName().c_str());
    const size_t i = s.rfind('/');
    return i == std::string::npos ? std::string(".") : s.substr(0, i);
}

// UTF-8 text on one line of the log: control characters become '?'.
std::string OneLine(std::string s)
{
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return s;
}

// The line as text for the log: GBK read, control characters shown as '?'.
std::string LogText(const std::string& sGbk)
{
    return OneLine(GbkToUtf8(sGbk));
}

int Install(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--mode") == 0))
        return Usage();
    const int iMode = argc == 5 ? std::atoi(argv[4]) : 0;
    std::string sReport;
    const bool bOk = InstallDemoTrader(OwnFolder(), argv[2], iMode, &sReport);
    std::fprintf(bOk ? stdout : stderr, "%s\n", sReport.c_str());
    return bOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--install") == 0)
        return Install(argc, argv);
    const std::string sFolder = OwnFolder();
    if (argc == 1) {
        const int iResult = RunOrderWindow(sFolder, argc, argv);
        return iResult == 2 ? Usage() : iResult;
    }
    if (argc != 2)
        return Usage();
    const std::string sLine = argv[1];
    TRADER_ORDER order;
    std::string sWhy;
    if (!CommandLineEnabled(sFolder))
        sWhy = std::string("命令行委托未启用（") + TRADER_PROGRAM_NAME + ".ini）";
    else
        ParseOrderLine(sLine, &order, &sWhy);
    std::string sFields = "方式=命令行\t结果=" + OrderResult(sWhy, order.bNoConfirm);
    if (sWhy.empty()) {
        sFields += "\t" + OrderFields(order.sCode, order.iDirection, order.iOffset, order.sPrice, order.lLots, order.bNoConfirm);
        sFields += "\t来源=" + OneLine(order.sSource);
    }
    sFields += "\t原文=" + LogText(sLine);
    std::printf("%s\n", sFields.c_str());
    if (!AppendOrderLog(sFolder, std::getenv(TRADER_MARKET_TIME_VARIABLE), sFields)) {
        std::fprintf(stderr, "telvaro-demotrader: cannot write %s/%s\n", sFolder.c_str(), TRADER_LOG_NAME);
        return 1;
    }
    StartOrderWindow(sFolder);
    return sWhy.empty() ? 0 : 1;
}
