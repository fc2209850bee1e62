// TRADEIF.DLL of the demo trading program: the library a terminal loads from the program's
// folder to hand orders over in one call. fEntrust takes the 52-byte order record, writes it
// to the program's log and brings up the program's window; fIsOpen and fQueryAmount are the
// other two entry points a terminal looks for. fMarketTime, which a terminal may call before
// fEntrust, gives the market clock the order is stamped with.
#include "tools/demotrader/TraderLog.h"
#include "tools/demotrader/WindowLock.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

std::atomic<int> g_nTaken {0};
// The market clock fMarketTime gave for the next order.
std::mutex g_marketTimeMutex;
std::string g_sMarketTime;

// The folder this library was loaded from.
std::string OwnFolder()
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname)
        return ".";
    std::string s = info.dli_fname;
    size_t i = s.rfind('/');
    return i == std::string::npos ? std::string(".") : s.substr(0, i);
}

} // namespace

// The order record, 52 bytes: code 0-21, exchange 22, price (float) 24, lots (int) 28, offset
// 32 ('1' open, '2' close, '4' close today), direction 34 ('1' buy, '2' sell), '0' at 36,
// no-confirm (int) 48. Read by offset.
struct EntrustRecord;

namespace {

// The record's fields for the log, and whether it needs no confirmation; empty with the
// reason when it is refused.
std::string ReadRecord(const unsigned char* p, std::string* pWhy, bool* pbNoConfirm)
{
    const char* szCode = reinterpret_cast<const char*>(p);
    const size_t nCode = strnlen(szCode, 22);
    if (nCode == 0 || nCode == 22) {
        *pWhy = "合约代码无效";
        return {};
    }
    for (size_t i = 0; i < nCode; i++) {
        if (!std::isalnum(p[i])) {
            *pWhy = "合约代码无效";
            return {};
        }
    }
    float fPrice;
    int32_t nLots, nNoConfirm;
    std::memcpy(&fPrice, p + 24, 4);
    std::memcpy(&nLots, p + 28, 4);
    std::memcpy(&nNoConfirm, p + 48, 4);
    const char cExchange = char(p[22]), cOffset = char(p[32]), cDirection = char(p[34]);
    if (!std::isfinite(fPrice) || !(fPrice > 0))
        *pWhy = "没有有效的委托价格";
    else if (nLots < 1)
        *pWhy = "委托手数无效";
    else if (cOffset != '1' && cOffset != '2' && cOffset != '4')
        *pWhy = "开平方向无效";
    else if (cDirection != '1' && cDirection != '2')
        *pWhy = "买卖方向无效";
    else if (p[36] != '0' || (nNoConfirm != 0 && nNoConfirm != 1))
        *pWhy = "委托记录无效";
    if (!pWhy->empty())
        return {};
    *pbNoConfirm = nNoConfirm == 1;
    char szPrice[32];
    std::snprintf(szPrice, sizeof szPrice, "%.2f", double(fPrice));
    const int iOffset = cOffset == '1' ? 0 : cOffset == '2' ? 1 : 2;
    std::string s = OrderFields(std::string(szCode, nCode), cDirection == '1' ? 0 : 1, iOffset, szPrice, nLots,
                                nNoConfirm == 1);
    s += "\t交易所=";
    if (cExchange)
        s += cExchange;
    return s;
}

} // namespace

extern "C" {

// Hands one order over: 1 when it was taken, 0 when it was refused (the log says why), -1
// when the program cannot take orders (its log cannot be written).
__attribute__((visibility("default"))) int fEntrust(EntrustRecord* pRecord, int iReserved, const char* szFolder)
{
    const std::string sFolder = szFolder && szFolder[0] ? std::string(szFolder) : OwnFolder();
    std::string sWhy;
    bool bNoConfirm = false;
    std::string sFields =
        pRecord ? ReadRecord(reinterpret_cast<const unsigned char*>(pRecord), &sWhy, &bNoConfirm) : std::string();
    if (!pRecord)
        sWhy = "没有委托记录";
    std::string sLine = "方式=fEntrust\t结果=" + OrderResult(sWhy, bNoConfirm);
    if (!sFields.empty())
        sLine += "\t" + sFields;
    sLine += "\t参数=" + std::to_string(iReserved) + "\t目录=" + (szFolder ? std::string(szFolder) : std::string());
    std::string sMarketTime;
    {
        std::lock_guard<std::mutex> lock(g_marketTimeMutex);
        sMarketTime.swap(g_sMarketTime);
    }
    if (!AppendOrderLog(sFolder, sMarketTime.c_str(), sLine))
        return -1;
    StartOrderWindow(sFolder);
    if (!sWhy.empty())
        return 0;
    g_nTaken++;
    return 1;
}

// The market clock the terminal shows, "YYYY-MM-DD HH:MM:SS", for the order that follows.
__attribute__((visibility("default"))) void fMarketTime(const char* szTime)
{
    std::lock_guard<std::mutex> lock(g_marketTimeMutex);
    g_sMarketTime = szTime ? std::string(szTime, strnlen(szTime, 32)) : std::string();
}

// The program is open whenever its library is loaded.
__attribute__((visibility("default"))) int fIsOpen()
{
    return 1;
}

// The orders fEntrust took since the library was loaded.
__attribute__((visibility("default"))) int fQueryAmount()
{
    return g_nTaken.load();
}
}
