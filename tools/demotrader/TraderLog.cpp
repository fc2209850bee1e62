#include "tools/demotrader/TraderLog.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

bool AppendTraderLog(const std::string& sFolder, const std::string& sFields)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char szTime[32];
    std::strftime(szTime, sizeof szTime, "%Y-%m-%d %H:%M:%S", &local);
    const std::string sLine = std::string(szTime) + "\t" + sFields + "\n";
    const std::string sPath = (sFolder.empty() ? std::string(".") : sFolder) + "/" + TRADER_LOG_NAME;
    const int fd = open(sPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write: lines of several writers never interleave.
    size_t nDone = 0;
    while (nDone < sLine.size()) {
        ssize_t n = write(fd, sLine.data() + nDone, sLine.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nDone += size_t(n);
    }
    const bool bOk = close(fd) == 0 && nDone == sLine.size();
    return bOk;
}

std::string OrderFields(const std::string& sCode, int iDirection, int iOffset, const std::string& sPrice, long lLots,
                        bool bNoConfirm)
{
    static const char* const aszOffsets[] = {"开仓", "平仓", "平今"};
    std::string s = "代码=" + sCode;
    s += std::string("\t买卖=") + (iDirection == 0 ? "买入" : "卖出");
    s += std::string("\t开平=") + (iOffset >= 0 && iOffset <= 2 ? aszOffsets[iOffset] : "?");
    s += "\t价格=" + sPrice;
    s += "\t手数=" + std::to_string(lLots);
    s += std::string("\t确认=") + (bNoConfirm ? "无需确认" : "需确认");
    return s;
}
