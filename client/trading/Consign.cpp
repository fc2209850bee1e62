/*
 * Hands one order at a time to an external trading program, either by starting that program with
 * the order as its argument or by calling into its library. Place keeps a second order out while
 * one is running and passes the ticket to HandOver, which checks the ticket, compares the settings
 * file with the last one seen, settles the mode, and only then fills a record or a command line.
 * The mode, the program path and the library pointers are kept between orders until Reset clears
 * them. An order that is not handed over ends in Refuse, which shows the reason and returns it.
 */
#include "client/trading/Consign.h"

#include "client/trading/AlarmStore.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "dio/TimeZone.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/core/TypedNumber.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Gives npos when the path has no separator, which callers test before they cut. Both kinds count,
// so "..\T/trade.exe" gives 4, the later of the two.
size_t LastSeparator(const std::string& s)
{
    size_t i = s.find_last_of("\\/");
    return i;
}

// Exe0 with its extension replaced by ".ini" (appended when it has none).
std::string IniBeside(const std::string& sExe)
{
    // A dot starts an extension only when it comes after the last separator. "..\T\trade.exe"
    // becomes "..\T\trade.ini", but in "..\v1.2\trade" the dot belongs to a folder, so the result
    // is "..\v1.2\trade.ini".
    size_t iSep = LastSeparator(sExe);
    size_t iDot = sExe.find_last_of('.');
    if (iDot != std::string::npos && (iSep == std::string::npos || iDot > iSep))
        return sExe.substr(0, iDot) + ".ini";
    return sExe + ".ini";
}

std::string FileNameOf(const std::string& sPath)
{
    size_t iSep = LastSeparator(sPath);
    return iSep == std::string::npos ? sPath : sPath.substr(iSep + 1);
}

bool IsAbsolute(const std::string& s)
{
    // The first character alone decides, so "..\T\x" and an empty string both count as relative.
    return !s.empty() && IsSeparator(s[0]);
}

// The variable of a started trading program's environment that holds the market clock the
// terminal shows at its order, as fMarketTime gets it.
constexpr const char* MARKET_TIME_VARIABLE = "TELVARO_MARKET_TIME";

// The market clock the terminal shows for an instrument's market, to the second, as the
// trading program gets it ("YYYY-MM-DD HH:MM:SS"): it stamps the order by the market's clock,
// not the computer's. Empty when the instrument has no market.
std::string MarketTimeStamp(STKPTR stock)
{
    // The market number is checked against the count before it is used as an index, and the entry
    // itself may still be null. Both cases end in an empty stamp.
    const TMarketData* pMarket = stock.m_byMarket < g_nMarketCount ? g_apMarkets[stock.m_byMarket] : nullptr;
    if (!pMarket)
        return {};
    unsigned uSecond = 0;
    // The seconds come back beside the packed value, so the zone conversion below, which is given
    // t alone, leaves them as they are.
    PackedDateTime t = MarketClock(pMarket, &uSecond);
    // In the zone the status bar's clock is shown in.
    g_TimeZoneTable.ConvertTime(stock.m_byMarket, stock.m_byClass, &t);
    char sz[32];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u %02u:%02u:%02u", DateTimeYear(t), DateTimeMonth(t), DateTimeDay(t),
                  DateTimeHour(t), DateTimeMinute(t), uSecond);
    return sz;
}

// The box is shown before the return, so during an order the desk stays busy until the user has
// closed it.
ORDER_RESULT Refuse(HWND hOwner, ORDER_OUTCOME e, const char* szText, const char* szCaption, UINT uIcon)
{
    MessageBox(hOwner, szText, szCaption, MB_OK | uIcon | MB_TOPMOST);
    return ORDER_RESULT {e, szText};
}

} // namespace

void ConsignOrder::SetCode(const char* szTradeCode)
{
    // A code longer than 63 characters is cut, and the result is terminated in either case.
    std::snprintf(szCode, sizeof szCode, "%s", szTradeCode);
}

// Rebuilds order.sLine from nothing, so an order can be built again after a change. An unset field
// is left empty but its bar is still written, because the reader finds fields by position. Buying
// 2 lots of "cu2401" to open at 68000 with confirmation gives
// "|1001|行情终端|cu2401||0|0|0|68000|2|0|0|4025|4026|" for window 0.
int BuildConsignCommandLine(ConsignOrder& order, long iMainWindow)
{
    char sz[64];
    std::string& s = order.sLine;
    s = "|";
    std::snprintf(sz, sizeof sz, "%d|", order.nId);
    s += sz;
    s += GBK("行情终端");
    s += "|";
    s += order.szCode;
    s += "|";
    if (order.nNumber != 0)
        s += std::to_string(order.nNumber);
    s += "|";
    // -1 marks a direction that was not set. Otherwise only the lowest bit is written, so the
    // field can hold nothing but 0 or 1.
    if (order.nDirection != -1)
        s += std::to_string(order.nDirection & 1);
    s += "|";
    if (order.nOffset != -1)
        s += std::to_string(order.nOffset);
    s += "|0|";
    s += order.sPrice;
    s += "|";
    s += std::to_string(order.nLots);
    s += "|";
    s += order.bNoConfirm ? "1" : "0";
    s += "|";
    s += std::to_string(iMainWindow);
    s += "|";
    s += std::to_string(TRADE_WINDOW_SET_CODE);
    s += "|";
    s += std::to_string(TRADE_WINDOW_CLEAR_CODE);
    s += "|";
    return int(s.size());
}

// Works in whole units of the last decimal, so that the text comes from integers and not from a
// binary fraction. 12.5 at one decimal is 125 units, printed as "12.5" and padded to "12.50". An
// empty result means that the order must not be sent.
std::string FormatConsignPrice(double fPrice, int iDecimals, int iMode, const char* szTradeCode)
{
    if (!std::isfinite(fPrice) || !(fPrice > 0))
        return {};
    // The decimals are forced into 0 to 6, which keeps the scale between 1 and 1000000.
    if (iDecimals < 0)
        iDecimals = 0;
    if (iDecimals > 6)
        iDecimals = 6;
    long long iScale = 1;
    for (int i = 0; i < iDecimals; i++)
        iScale *= 10;
    double fUnits = fPrice * double(iScale);
    // The bound leaves room for the factor of 100 below: 9.0e13 times 100 is 9.0e15, well inside a
    // long long. Written with a negation, the test also turns away a value that compares false
    // with everything.
    if (!(fUnits < 9.0e13))
        return {};
    // The price at the instrument's own resolution; mode 1 writes gold prices times 100.
    long long iUnits = std::llround(fUnits);
    // With two decimals, 250.35 is 25035 units; times 100 that is 2503500, which divides evenly by
    // the scale and prints as "25035".
    if (iMode == 1 && (szTradeCode[0] == 'a' || szTradeCode[0] == 'A') && (szTradeCode[1] == 'u' || szTradeCode[1] == 'U'))
        iUnits *= 100;
    // A positive price can still round to zero units, for example 0.004 at two decimals.
    if (iUnits <= 0)
        return {};
    char sz[64];
    // A whole price is written without a decimal point, whatever decimals the instrument has.
    if (iUnits % iScale == 0) {
        std::snprintf(sz, sizeof sz, "%lld", iUnits / iScale);
        return sz;
    }
    // The integer price field of mode 1 cannot take a fraction.
    if (iMode == 1)
        return {};
    // A fraction is shown with at least two decimals. The remainder is printed with leading zeros
    // to iDecimals places, so 5 units of 100 become "05", and the loop below adds the missing
    // zeros at the end.
    int iShown = iDecimals < 2 ? 2 : iDecimals;
    std::snprintf(sz, sizeof sz, "%lld.%0*lld", iUnits / iScale, iDecimals, iUnits % iScale);
    std::string s = sz;
    for (int i = iDecimals; i < iShown; i++)
        s += '0';
    return s;
}

// szCode must have room for seven bytes. It is emptied first and filled only at the end, so every
// false return leaves an empty string.
bool GetTradeCode(STKPTR stock, char* szCode, bool bWhole)
{
    szCode[0] = 0;
    const TradeCodeRow* pRow = GetTradeCodeRow(stock);
    if (!pRow)
        return false;
    char sz[7] = {};
    int n = 0;
    while (n < 6 && pRow->m_szCode[n]) {
        char c = pRow->m_szCode[n];
        // Anything but letters and digits would shift the fields after the code.
        if (!std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80))
            return false;
        sz[n++] = c;
    }
    if (n == 0)
        return false;
    // A seventh byte that is not the end: the code does not fit.
    if (n == 6 && pRow->m_szCode[6] != 0)
        return false;
    // The third character is taken out by moving the rest down one place: "SR0905" has n = 6, the
    // three characters "905" move to index 2, and the new end at index 5 gives "SR905".
    if (!bWhole && stock.m_byClass == 2 && n >= 3) {
        std::memmove(sz + 2, sz + 3, size_t(n - 3));
        sz[n - 1] = 0;
    }
    std::memcpy(szCode, sz, 7);
    return szCode[0] != 0;
}

CConsignDesk::CConsignDesk(std::string sIniPath, std::string sWindowsFolder)
    : m_sIniPath(std::move(sIniPath))
    , m_sWindowsFolder(std::move(sWindowsFolder))
{
}

CConsignDesk::~CConsignDesk()
{
    Reset();
}

// The function pointers point into the library, so they are cleared together with it. Mode 0 makes
// the next order read the settings and prepare the program again.
void CConsignDesk::Reset()
{
    if (m_hDll)
        FreeLibrary(m_hDll);
    m_hDll = nullptr;
    m_pfnEntrust = nullptr;
    m_pfnMarketTime = nullptr;
    m_pfnQueryAmount = nullptr;
    m_pfnIsOpen = nullptr;
    m_nConsignMode = 0;
    m_sExe.clear();
    m_sFolder.clear();
}

void CConsignDesk::CheckSettingsChanged()
{
    // The whole text is compared, so any edit to the file counts, even one outside [CONSIGN]. A
    // file that cannot be read counts as empty. The first call only records the text, since there
    // is nothing to compare it with.
    std::string s;
    if (!ReadWholeFile(m_sIniPath.c_str(), &s))
        s.clear();
    if (m_bSettingsRead && s != m_sSettings)
        Reset();
    m_sSettings = std::move(s);
    m_bSettingsRead = true;
}

bool CConsignDesk::ReadExe(std::string* pWhy)
{
    // Read whole: a cut path would start another program.
    std::string sBuf(4096, '\0');
    // The call returns the number of characters copied, and a value that fills the buffer may have
    // been cut. Lengths of 4094 and up are therefore refused.
    DWORD n = GetPrivateProfileString("CONSIGN", "Exe0", "", sBuf.data(), DWORD(sBuf.size()), m_sIniPath.c_str());
    if (n >= sBuf.size() - 2) {
        *pWhy = GBK("交易程序路径过长");
        return false;
    }
    m_sExe.assign(sBuf.data(), n);
    if (m_sExe.empty()) {
        *pWhy = GBK("没有设置交易程序");
        return false;
    }
    return true;
}

// Reads the program path and writes the switches that make the trading program accept an order on
// its command line. Each mode has its own file and keys; mode 7 needs only the path. On false,
// pWhy holds the reason that HandOver puts in its message.
bool CConsignDesk::PrepareTradingIni(int iMode, std::string* pWhy)
{
    if (!ReadExe(pWhy))
        return false;
    size_t iSep = LastSeparator(m_sExe);
    m_sFolder = iSep == std::string::npos ? std::string(".\\") : m_sExe.substr(0, iSep + 1);
    if (iMode == 7)
        return true;
    if (iMode == 5) {
        std::string sIni = IniBeside(m_sExe);
        size_t i = LastSeparator(sIni);
        // For "..\T\trade.exe" the settings go to "..\T\res\trade.ini", in a folder that is
        // created when it is not there.
        std::string sRes = i == std::string::npos ? "res" : sIni.substr(0, i) + "\\res";
        std::string sFile = sRes + "\\" + FileNameOf(sIni);
        if (!FolderExists(sRes.c_str()))
            CreateDirectory(sRes.c_str());
        if (!WritePrivateProfileString("System", "SingleApp", "1", sFile.c_str()) ||
            !WritePrivateProfileString("System", "UseCommandLine", "1", sFile.c_str())) {
            *pWhy = GBK("无法写入交易程序的设置文件");
            return false;
        }
        return true;
    }
    if (iMode == 1 || iMode == 3) {
        std::string sIni = IniBeside(m_sExe);
        if (!FileExists(m_sExe.c_str()) || FolderExists(m_sExe.c_str()) || !FileExists(sIni.c_str())) {
            *pWhy = GBK("找不到交易程序或其设置文件");
            return false;
        }
        if (!WritePrivateProfileString("Config", "UseCmdLine", "1", sIni.c_str()) ||
            !WritePrivateProfileString("Config", "Client Mode", "1", sIni.c_str())) {
            *pWhy = GBK("无法写入交易程序的设置文件");
            return false;
        }
        // The folder needs its trailing separator, because the file name is appended to it
        // directly.
        std::string sWin = m_sWindowsFolder;
        if (!sWin.empty() && !IsSeparator(sWin.back()))
            sWin += '\\';
        if (!FolderExists(sWin.c_str()))
            CreateDirectory(sWin.c_str());
        // The result of creating the folder is not looked at above, so its existence is tested
        // here. FALSE lets the copy replace one from an earlier order.
        if (!FolderExists(sWin.c_str()) || !CopyFile(sIni.c_str(), (sWin + FileNameOf(sIni)).c_str(), FALSE)) {
            *pWhy = GBK("无法复制交易程序的设置文件");
            return false;
        }
        return true;
    }
    *pWhy = GBK("不支持的下单方式");
    return false;
}

// Returns at once when the three required functions are already known, so the library is loaded
// for the first order and reused until Reset. Modes above 4 read the path but load nothing.
bool CConsignDesk::LoadTradingDll(int iMode, std::string* pWhy)
{
    if (m_pfnEntrust && m_pfnQueryAmount && m_pfnIsOpen)
        return true;
    if (!ReadExe(pWhy))
        return false;
    size_t iSep = LastSeparator(m_sExe);
    m_sFolder = iSep == std::string::npos ? std::string() : m_sExe.substr(0, iSep);
    if (iMode > 4)
        return true;
    // Without a folder the library lies in the current one, never at the root.
    std::string sPath = m_sFolder.empty() ? std::string("TRADEIF.DLL") : m_sFolder + "\\TRADEIF.DLL";
    // A relative path is completed with the current directory, so that LoadLibrary is given one
    // definite file and does not search for the name.
    if (!IsAbsolute(sPath))
        sPath = GetCurrentDirectory() + "\\" + sPath;
    m_hDll = LoadLibrary(sPath.c_str());
    if (m_hDll) {
        m_pfnEntrust = reinterpret_cast<EntrustProc>(GetProcAddress(m_hDll, "fEntrust"));
        m_pfnQueryAmount = GetProcAddress(m_hDll, "fQueryAmount");
        m_pfnIsOpen = GetProcAddress(m_hDll, "fIsOpen");
        m_pfnMarketTime = reinterpret_cast<MarketTimeProc>(GetProcAddress(m_hDll, "fMarketTime"));
        // fMarketTime may be missing; the other three may not. A library without one of them is
        // unloaded again and treated like one that did not load.
        if (m_pfnEntrust && m_pfnQueryAmount && m_pfnIsOpen)
            return true;
        FreeLibrary(m_hDll);
    }
    // Everything goes back to null so that the test at the top fails and the next attempt loads
    // the library afresh.
    m_hDll = nullptr;
    m_pfnEntrust = nullptr;
    m_pfnMarketTime = nullptr;
    m_pfnQueryAmount = nullptr;
    m_pfnIsOpen = nullptr;
    *pWhy = GBK("无法载入交易程序的接口库 TRADEIF.DLL");
    return false;
}

// Message boxes keep dispatching events, so a second order can arrive while the first is still
// inside HandOver. The flag turns it away before it can touch the mode or the library.
ORDER_RESULT CConsignDesk::Place(HWND hOwner, const ORDER_TICKET& ticket)
{
    if (m_bBusy)
        return Refuse(hOwner, ORDER_REFUSED, GBK("上一笔委托正在交给交易程序，本笔未下单。  "), GBK("提示"),
                      MB_ICONINFORMATION);
    m_bBusy = true;
    ORDER_RESULT result = HandOver(hOwner, ticket);
    m_bBusy = false;
    return result;
}

ORDER_RESULT CConsignDesk::HandOver(HWND hOwner, const ORDER_TICKET& t)
{
    // The ticket is checked before any settings are read, so a bad one neither writes a file nor
    // loads a library.
    if (t.iLots < 1)
        return Refuse(hOwner, ORDER_REFUSED, GBK("请先填写下单手数。  "), GBK("提示"), MB_ICONINFORMATION);
    if (!std::isfinite(t.fPrice) || !(t.fPrice > 0))
        return Refuse(hOwner, ORDER_REFUSED, GBK("没有有效的下单价格，未下单。  "), GBK("提示"), MB_ICONINFORMATION);
    if (t.iDirection < 0 || t.iDirection > 1 || t.iOffset < 0 || t.iOffset > 2)
        return Refuse(hOwner, ORDER_REFUSED, GBK("委托的买卖或开平方向无效，未下单。  "), GBK("提示"),
                      MB_ICONINFORMATION);

    CheckSettingsChanged();
    // 0 means not settled yet: the first order, the first after Reset, or one that follows a
    // failed preparation.
    if (m_nConsignMode == 0) {
        m_nConsignMode = GetPrivateProfileInt("CONSIGN", "Company", 0, m_sIniPath.c_str());
        std::string sWhy;
        bool bReady = true;
        if (m_nConsignMode == 2 || m_nConsignMode == 4 || m_nConsignMode == 6)
            bReady = LoadTradingDll(m_nConsignMode, &sWhy);
        else if (m_nConsignMode == 1 || m_nConsignMode == 3 || m_nConsignMode == 5 || m_nConsignMode == 7)
            bReady = PrepareTradingIni(m_nConsignMode, &sWhy);
        if (!bReady) {
            // Left at its value, the mode would make the next order skip the preparation that has
            // just failed.
            m_nConsignMode = 0;
            std::string s = sWhy + GBK("，未下单。  ");
            return Refuse(hOwner, ORDER_FAILED, s.c_str(), GBK("错误"), MB_ICONERROR);
        }
    }
    const int iMode = m_nConsignMode;
    // Mode 6 is remembered and refused each time without a new preparation, until the settings
    // text changes.
    if (iMode != 1 && iMode != 2 && iMode != 3 && iMode != 4 && iMode != 5 && iMode != 7) {
        // Mode 0 is read again at the next order.
        if (iMode != 6)
            m_nConsignMode = 0;
        return Refuse(hOwner, ORDER_REFUSED, GBK("交易设置中的下单方式不向交易程序传递委托，未下单。  "), GBK("提示"),
                      MB_ICONINFORMATION);
    }

    const NameTableRow* pRow = GetNameRow(t.stock);
    if (!pRow || pRow->m_uPriceDivisor == 0)
        return Refuse(hOwner, ORDER_REFUSED, GBK("不支持此商品。  "), GBK("提示"), MB_ICONINFORMATION);
    // Six characters and the terminator. Modes 5 and 7 take the code whole, the others the
    // shortened form.
    char szCode[7];
    bool bWhole = iMode == 5 || iMode == 7;
    if (!GetTradeCode(t.stock, szCode, bWhole))
        return Refuse(hOwner, ORDER_REFUSED, GBK("不支持此商品。  "), GBK("提示"), MB_ICONINFORMATION);

    if (iMode == 7)
        return Refuse(hOwner, ORDER_REFUSED, GBK("本系统不能向交易程序的下单窗口模拟输入，未下单。  "), GBK("提示"),
                      MB_ICONINFORMATION);

    const int iDecimals = pRow->m_byDecimals;
    if (iMode == 2 || iMode == 4) {
        EntrustRecord r;
        // Clearing the record first gives the padding, the unused tail of szCode and an exchange
        // that matches nothing a fixed value of 0.
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        std::memcpy(r.szCode, szCode, 7);
        char c = pRow->m_szCode[1];
        // The second character of the name code picks the exchange, and the numbers run the other
        // way round: '1' gives '3' and '3' gives '1'.
        r.cExchange = c == '1' ? '3' : c == '2' ? '2' : c == '3' ? '1' : 0;
        // The price as the instrument shows it, then as the record stores it.
        std::string sPrice = FormatConsignPrice(t.fPrice, iDecimals, iMode, szCode);
        if (sPrice.empty())
            return Refuse(hOwner, ORDER_REFUSED, GBK("下单价格无法按此商品的小数位数表示，未下单。  "), GBK("提示"),
                          MB_ICONINFORMATION);
        double fShown = 0;
        // The text made above, read without the locale's decimal point; the record's float
        // must stand for that tick, not the next.
        if (!ReadDecimal(sPrice, 6, 0, 1e15, &fShown) || !LimitHolds(fShown, std::clamp(iDecimals, 0, 6)))
            return Refuse(hOwner, ORDER_REFUSED, GBK("下单价格无法按此商品的小数位数表示，未下单。  "), GBK("提示"),
                          MB_ICONINFORMATION);
        r.fPrice = float(fShown);
        r.nLots = t.iLots;
        // Offsets 0, 1 and 2 become '1', '2' and '4'; there is no '3' in this mapping. The range
        // check at the top makes '4' stand for 2 alone.
        r.cOffset = t.iOffset == 0 ? '1' : t.iOffset == 1 ? '2' : '4';
        r.cDirection = t.iDirection == 0 ? '1' : '2';
        r.cFlag = '0';
        // The record asks the opposite question from the ticket, so the flag is inverted.
        r.nNoConfirm = t.bConfirm ? 0 : 1;
        // The folder is converted to the platform's own form for the library and stays empty when
        // Exe0 names no folder.
        std::string sFolder = m_sFolder.empty() ? std::string() : NativePath(m_sFolder.c_str());
        if (m_pfnMarketTime)
            m_pfnMarketTime(MarketTimeStamp(t.stock).c_str());
        // The time was passed just before, since it applies to the order that follows it. Of the
        // results, only -1 is taken as a failure; any other counts as handed over.
        int iResult = m_pfnEntrust(&r, 0, sFolder.c_str());
        if (iResult == -1)
            return Refuse(hOwner, ORDER_FAILED, GBK("交易程序没有启动，请先从主菜单“交易”中启动交易程序。  "), GBK("错误"),
                          MB_ICONERROR);
        // Raising the trading program's window and pointing at its confirm button are
        // steps into another program's window: not done here.
        return ORDER_RESULT {ORDER_HANDED_OVER, {}};
    }

    // Modes 1, 3 and 5: the program started with the order.
    ConsignOrder order;
    order.SetCode(szCode);
    order.SetDirection(t.iDirection);
    order.SetOffset(t.iOffset);
    order.sPrice = FormatConsignPrice(t.fPrice, iDecimals, iMode, szCode);
    if (order.sPrice.empty())
        return Refuse(hOwner, ORDER_REFUSED, GBK("下单价格无法按交易程序要求的格式表示，未下单。  "), GBK("提示"),
                      MB_ICONINFORMATION);
    order.SetLots(t.iLots);
    order.SetNoConfirm(!t.bConfirm);
    // The trading program cannot reach this system's windows: no handle goes out.
    BuildConsignCommandLine(order, 0);
    int iError = 0;
    // The whole line goes out as one argument, with the program's folder and the market time in
    // its environment. A negative result means that it did not start, and iError then supplies the
    // reason shown to the user.
    long pid = SpawnProgram(m_sExe.c_str(), {order.sLine}, m_sFolder.c_str(), true, &iError,
                            {std::string(MARKET_TIME_VARIABLE) + "=" + MarketTimeStamp(t.stock)});
    if (pid < 0) {
        std::string s = std::string(GBK("无法启动交易程序：")) + Utf8ToGbk(std::strerror(iError)) + GBK("，未下单。  ");
        return Refuse(hOwner, ORDER_FAILED, s.c_str(), GBK("错误"), MB_ICONERROR);
    }
    return ORDER_RESULT {ORDER_HANDED_OVER, {}};
}
