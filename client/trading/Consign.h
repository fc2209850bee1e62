// The hand-off of orders to the broker's trading program, set up in "..\CFG\TRADING.INI"
// [CONSIGN]: Exe0 the program, Company the way orders travel (1, 3, 5: the program started
// with the order as its argument; 2, 4: its library TRADEIF.DLL; 7: typing into the
// program's dialog, which this system cannot do; 6 and others: nothing is handed over).
#pragma once

#include "client/shell/Registry.h"
#include "dio/StockRef.h"
#include "platform/core/PlatProcess.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum : UINT {
    TRADE_WINDOW_SET_CODE = 4025,
    TRADE_WINDOW_CLEAR_CODE = 4026,
};

#pragma pack(push, 1)
// The order passed to the library's fEntrust.
struct EntrustRecord {
    char szCode[22];
    char cExchange; // '3', '2', '1' for name codes whose second character is '1', '2', '3'
    char cPad1;
    float fPrice;
    int32_t nLots;
    char cOffset; // '1' open, '2' close, '4' close today
    char cPad2;
    char cDirection; // '1' buy, '2' sell
    char cPad3;
    char cFlag; // '0'
    char abPad4[11];
    int32_t nNoConfirm;
};
#pragma pack(pop)
static_assert(sizeof(EntrustRecord) == 52);
static_assert(offsetof(EntrustRecord, cExchange) == 22 && offsetof(EntrustRecord, fPrice) == 24);
static_assert(offsetof(EntrustRecord, nLots) == 28 && offsetof(EntrustRecord, cOffset) == 32);
static_assert(offsetof(EntrustRecord, cDirection) == 34 && offsetof(EntrustRecord, cFlag) == 36);
static_assert(offsetof(EntrustRecord, nNoConfirm) == 48);

typedef int (*EntrustProc)(EntrustRecord* pRecord, int iReserved, const char* szFolder);
// A library's optional fMarketTime: the market clock the terminal shows at the order that
// follows, "YYYY-MM-DD HH:MM:SS".
typedef void (*MarketTimeProc)(const char* szTime);

// The order of the command-line modes.
struct ConsignOrder {
    int32_t nId = 1001;
    char szCode[64] = {};
    int32_t nNumber = 0;
    int32_t nDirection = -1;
    int32_t nOffset = -1;
    int32_t nFlag = -1;
    std::string sPrice; // the price field as printed
    int32_t nLots = 0;
    BYTE bNoConfirm = 0;
    std::string sLine;

    void SetCode(const char* szTradeCode);
    void SetDirection(int i) { nDirection = i; }
    void SetOffset(int i) { nOffset = i; }
    void SetLots(int i) { nLots = i; }
    void SetNoConfirm(bool b) { bNoConfirm = b ? 1 : 0; }
};

// The command line of an order (GBK): "|1001|行情终端|code||dir|offset|0|price|lots|noconfirm|
// handle|4025|4026|". Returns its length.
int BuildConsignCommandLine(ConsignOrder& order, long iMainWindow);

// The price field of the command line, or empty when the price cannot be written without
// changing it: rounded to the instrument's decimals (the whole of "au" codes times 100 in
// mode 1 first); mode 1 takes whole numbers only.
std::string FormatConsignPrice(double fPrice, int iDecimals, int iMode, const char* szTradeCode);

// The trading code of an instrument, at most six letters or digits; class-2 instruments
// drop the third character unless the whole code is asked for. False when there is none or
// it holds anything else.
bool GetTradeCode(STKPTR stock, char* szCode, bool bWhole);

class CConsignDesk {
public:
    // Paths as the program writes them; the defaults are the installation's.
    explicit CConsignDesk(std::string sIniPath = "..\\CFG\\TRADING.INI",
                          std::string sWindowsFolder = "..\\cfg\\windows\\");
    ~CConsignDesk();
    CConsignDesk(const CConsignDesk&) = delete;
    CConsignDesk& operator=(const CConsignDesk&) = delete;

    // One order; shows one message when it is not handed over.
    ORDER_RESULT Place(HWND hOwner, const ORDER_TICKET& ticket);
    // True while an order is being handed over (its message boxes run modal loops).
    bool IsBusy() const { return m_bBusy; }
    // Forgets the mode and unloads the library: the next order reads the settings again.
    void Reset();

    bool PrepareTradingIni(int iMode, std::string* pWhy);
    bool LoadTradingDll(int iMode, std::string* pWhy);

    int m_nConsignMode = 0;
    std::string m_sExe; // Exe0 as read
    std::string m_sFolder; // command-line modes: with its separator; library modes: without

private:
    ORDER_RESULT HandOver(HWND hOwner, const ORDER_TICKET& ticket);
    bool ReadExe(std::string* pWhy);
    void CheckSettingsChanged();

    std::string m_sIniPath;
    std::string m_sWindowsFolder;
    std::string m_sSettings; // TRADING.INI as it was at the last order
    bool m_bSettingsRead = false;
    HMODULE m_hDll = nullptr;
    EntrustProc m_pfnEntrust = nullptr;
    MarketTimeProc m_pfnMarketTime = nullptr; // optional
    void* m_pfnQueryAmount = nullptr;
    void* m_pfnIsOpen = nullptr;
    bool m_bBusy = false;
};
