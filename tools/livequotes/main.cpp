// telvaro-livequotes: logs in to a quote server as the terminal does (request client, market
// tables, real-time client), subscribes a few instruments of every market and prints each
// live change as a line of text, with the server's clock, news flashes and advice, for a
// number of seconds.
//   telvaro-livequotes [--host ADDRESS] [--port N] [--seconds N] [--user NAME --password TEXT]
// The client's installation tree is a temporary folder, removed at the end.
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/ServerSettings.h"
#include "dio/UserRights.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: telvaro-livequotes [--host ADDRESS] [--port N] [--seconds N] [--user NAME --password TEXT]\n");
    return 2;
}

// Prices are whole numbers scaled by the row's divisor, and the decimals shown are set separately:
// 12345 with divisor 100 and 2 decimals gives 123.45. A zero divisor counts as 1.
std::string Price(DWORD uPrice, const NameTableRow& row)
{
    double fDivisor = row.m_uPriceDivisor ? row.m_uPriceDivisor : 1;
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.*f", int(row.m_byDecimals), uPrice / fDivisor);
    return sz;
}

// What the notice window does: a line per notice (volumes in hands, as the boards show them).
LRESULT MainProc(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == UM_FRAME_NOTIFY && wParam == NOTIFY_QUOTE_CHANGED) {
        const auto* pSlot = reinterpret_cast<const _mqapp_pkg_*>(lParam);
        const NameTableRow* pRow = GetNameRow(pSlot->m_stock);
        if (!pRow)
            return 0;
        // One copy of the record feeds the whole line, so price, volume and time are all taken
        // from it.
        RealDataRecord real;
        memcpy(&real, &g_apMarkets[pSlot->m_stock.m_byMarket]->m_pRealData[pSlot->m_stock.m_wRow], sizeof real);
        // The time is packed with seconds in the low six bits, minutes in the next six and the
        // hour above them: 38799 is 09:30:15.
        DWORD t = real.m_uChangeTime;
        // Made signed first so that a fall comes out negative. The sign is printed apart because
        // Price takes an unsigned value: 1230 after 1250 gives -20, shown as a minus and the price
        // text of 20.
        long iChange = long(real.m_uLast) - long(real.m_uPrevClose);
        const char* szSide = pSlot->m_uFlags & QC_AT_ASK ? "at the ask" : pSlot->m_uFlags & QC_AT_BID ? "at the bid" : "";
        std::printf("%02u:%02u:%02u  %-7s %-10s %10s %s%-8s vol %12.0f  %s%s\n", (t >> 12) & 0x1F, (t >> 6) & 0x3F, t & 0x3F,
                    pRow->m_szCode, GbkToUtf8(pRow->m_szName).c_str(), Price(real.m_uLast, *pRow).c_str(),
                    iChange > 0 ? "+" : iChange < 0 ? "-" : " ", Price(DWORD(std::labs(iChange)), *pRow).c_str(),
                    double(real.m_fVolume) / (pRow->m_uVolumeUnit ? pRow->m_uVolumeUnit : 1), pSlot->m_uFlags & QC_TRADE ? "trade " : "quote ", szSide);
    } else if (uMsg == UM_FRAME_NOTIFY && wParam == NOTIFY_SERVER_TIME) {
        std::printf("-- server time %02ld:%02ld UTC\n", long(lParam / 60), long(lParam % 60));
    } else if (uMsg == UM_NEWS_FLASH) {
        std::printf("-- news: %s\n", GbkToUtf8(reinterpret_cast<const NewsIndexRecord*>(lParam)->m_szTitle).c_str());
    } else if (uMsg == UM_INFO_ARRIVED && wParam == INFO_ADVICE) {
        // The instrument's key is packed into lParam itself, so the parameter's own bytes are
        // read, whereas a news flash passes a pointer.
        const NameTableRow* pRow = GetNameRow(STKPTR(reinterpret_cast<const BYTE*>(&lParam)));
        std::printf("-- advice for %s\n", pRow ? pRow->m_szCode : "?");
    } else if (uMsg == UM_CLIENT_CLOSED) {
        std::printf("-- the connection %s closed\n", lParam ? "for live quotes" : "for requests");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

// Returns 2 for bad arguments, 1 when the settings, login, market tables or subscription fail, and
// 0 once the live loop has run, even if the connection closed before the time was up.
int main(int argc, char** argv)
{
    std::string sHost = "127.0.0.1", sPort = "13152", sUser = "demo", sPassword = "demo";
    int nSeconds = 20;
    for (int i = 1; i < argc; i++) {
        std::string sArg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        std::string sValue = argv[++i];
        if (sArg == "--host")
            sHost = sValue;
        else if (sArg == "--port")
            sPort = sValue;
        else if (sArg == "--seconds")
            nSeconds = std::atoi(sValue.c_str());
        else if (sArg == "--user")
            sUser = sValue;
        else if (sArg == "--password")
            sPassword = sValue;
        else
            return Usage();
    }
    // Has to come before QApplication, which picks its platform plugin when constructed; the 0
    // keeps a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    std::string sTree = (std::filesystem::temp_directory_path() / "telvaro-livequotes-XXXXXX").string();
    if (!mkdtemp(sTree.data()))
        return 1;
    std::filesystem::create_directories(sTree + "/bin");
    std::filesystem::create_directories(sTree + "/user");
    SetCurrentDirectory(ProgramPath(sTree + "/bin").c_str());
    std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s\\", ProgramPath(sTree + "/user").c_str());
    TUtilData::UpdateCurrentTime();
    bool bWritten = true;
    for (const char* szKey : {"Port", "Port1", "Port2"})
        bWritten = WritePrivateProfileString("Server", szKey, sPort.c_str(), ".\\SERVER.INI") && bWritten;
    bWritten = WritePrivateProfileString("Server", "Address", sHost.c_str(), ".\\SERVER.INI") && bWritten;
    bWritten = WritePrivateProfileString("Server", "UserName", sUser.c_str(), UserServerIni().c_str()) && bWritten;
    bWritten = WritePrivateProfileString("Server", "Password", sPassword.c_str(), UserServerIni().c_str()) && bWritten;
    if (!bWritten) {
        std::fprintf(stderr, "telvaro-livequotes: the settings could not be written under %s\n", sTree.c_str());
        std::error_code ec;
        std::filesystem::remove_all(sTree, ec);
        return 1;
    }
    g_hNoticeWindow = AllocWindowHandle(&MainProc, nullptr);
    g_NewsIndex.Load();

    int iResult = 1;
    // Both clients point at this one object, so it has to outlive them; they are deleted before
    // main returns.
    UserRights rights {};
    TNormalClnt* pClient = new TNormalClnt;
    pClient->m_pRights = &rights;
    g_pNormalClnt = pClient;
    g_pHistoryClient = pClient;
    int iLogin = pClient->ConnectAndLoginHistory(nullptr, false);
    // The configuration is fetched only after a login, so a printed code equal to LOGIN_OK means
    // that the download failed.
    if (iLogin != LOGIN_OK || pClient->DownloadConfigFiles() != 0) {
        std::fprintf(stderr, "telvaro-livequotes: no login at %s:%s (%d) %s\n", sHost.c_str(), sPort.c_str(), iLogin,
                     GbkToUtf8(pClient->m_szText).c_str());
    } else if (!BuildMarkets(true, nullptr)) {
        std::fprintf(stderr, "telvaro-livequotes: the market tables could not be built\n");
        // This pointer was set above, so null here means the client is gone; clearing pClient
        // turns the delete at the end into a no-op.
        if (!g_pHistoryClient)
            pClient = nullptr; // the store deleted the client
    } else if (!pClient->EnableAsync()) {
        std::fprintf(stderr, "telvaro-livequotes: the request connection broke\n");
    } else {
        TRealDataClnt* pLive = new TRealDataClnt;
        pLive->m_pRights = &rights;
        g_pRealDataClnt = pLive;
        auto* pList = new EArray<STKMS>(16);
        // Takes up to the first three rows of each market that exists, so four markets give at
        // most 12 instruments.
        for (int m = 0; m < g_nMarketCount; m++) {
            for (DWORD r = 0; g_apMarkets[m] && r < g_apMarkets[m]->m_uStockCount && r < 3; r++)
                pList->Add(STKMS {BYTE(m), WORD(r)});
        }
        if (!pLive->ConnectAndLogin() || pLive->Subscribe(pList, pList->GetSize(), 1) != 0) {
            std::fprintf(stderr, "telvaro-livequotes: no live quotes %s\n", GbkToUtf8(pLive->m_szText).c_str());
            // The list is freed here only when the login or subscription failed; after a
            // successful Subscribe main does not delete it.
            delete pList;
        } else {
            std::printf("Live quotes of %d instruments for %d seconds:\n", pList->GetSize(), nSeconds);
            DWORD dwEnd = GetTickCount() + DWORD(nSeconds) * 1000;
            DWORD dwHeartbeat = GetTickCount();
            // The signed difference keeps the test right when the tick counter wraps: an end of
            // 1000 seen at 4294966296 leaves 2000 ms. A closed live connection ends the wait
            // early.
            while (int(dwEnd - GetTickCount()) > 0 && pLive->m_hSocket != INVALID_SOCKET) {
                ProcessMessages();
                Sleep(10);
                // The two connections are kept alive differently: the live one by idle time,
                // measured from the client's own activity stamp, the request one every 57 seconds
                // or so whatever its traffic. A default run of 20 seconds is too short for the
                // second.
                if (IsTimeElapsed(pLive->m_dwLastActivity, GetTickCount(), RT_HEARTBEAT_IDLE_MS))
                    pLive->SendHeartbeat();
                if (IsTimeElapsed(dwHeartbeat, GetTickCount(), 57000)) {
                    dwHeartbeat = GetTickCount();
                    pClient->SendHeartbeat();
                }
            }
            iResult = 0;
        }
        g_pRealDataClnt = nullptr;
        delete pLive;
    }
    g_pNormalClnt = nullptr;
    g_pHistoryClient = nullptr;
    delete pClient;
    // Handles what is still queued while the market tables exist, because MainProc reads prices
    // from them; freeing the markets first would break a late quote notice.
    ProcessMessages();
    for (TMarketData*& pMarket : g_apMarkets) {
        delete pMarket;
        pMarket = nullptr;
    }
    g_NewsIndex.m_bChanged = 0;
    std::error_code ec;
    // With an error code passed in, a failed removal does not throw, so the result of the run is
    // still returned.
    std::filesystem::remove_all(sTree, ec);
    return iResult;
}
