// The login's blocking exchanges on arbitrary server answers, read in pieces cut at points
// the input chooses: the login answer (through a balancer, at the data server, or direct),
// the version answer, the two configuration downloads and the synchronous name-table and
// trade-code downloads. The first byte picks the login's way, the rights record and which
// later exchanges run; the next four seed the cuts; the rest is what the server sends. The
// client's texts must stay terminated, an installed name table must fit its market and keep
// its rows' own market, row and a known class, and a cached configuration file is replaced
// whole or not at all, leaving no temporary file behind.
#include "StoreFuzz.h"
#include "fuzz/support/FuzzSock.h"

#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"
#include "dio/UserRights.h"
#include "platform/win/MsgBox.h"
#include "platform/msg/MsgCore.h"

#include <filesystem>
#include <string>

namespace {

LRESULT DialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

void CheckTable(const TMarketData* pMarket)
{
    fuzz::Check(pMarket->m_uStockCount <= pMarket->m_uCapacity);
    WORD wLastClass = WORD(pMarket->m_sInfo.m_wClassCount - 1);
    for (DWORD i = 0; i < pMarket->m_uStockCount; i++) {
        const NameTableRow& row = pMarket->m_pNameTable[i];
        fuzz::Check(row.m_wRow == i && row.m_byMarket == pMarket->m_byMarket && row.m_byClass <= wLastClass);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzz::StartApplication(pArgc, pArgv);
    fuzz::EndInTree();
    // No answer may make the login show a box: the local build is the highest there is.
    fuzz::PutFile("bin/version.txt", "2147483647", 10);
    SetMessageBoxRecorder([](HWND, const std::string&, const std::string&, UINT) -> int { abort(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    fuzz::CInTree inTree;
    static TMarketData* s_pShares = fuzz::PutMarket(0, fuzz::StockInfo(12), 6);
    static TMarketData* s_pCodes = fuzz::PutMarket(3, fuzz::StockInfo(8), 4);
    static HWND s_hDialog = AllocWindowHandle(&DialogProc, nullptr);
    static UserRights s_rights;

    BYTE byControl = data[0];
    uint32_t uSeed;
    std::memcpy(&uSeed, data + 1, 4);
    ResetRequestQueue();

    fuzz::CInputSock<TNormalClnt> client(data + 5, size - 5, 4096, uSeed | 1);
    client.m_pRights = byControl & 4 ? nullptr : &s_rights;
    BYTE abInfo[SERVERINFO_SIZE] = {};
    int r;
    switch (byControl & 3) {
    case 0:
        client.m_bViaBalancer = 1;
        r = client.LoginExchange(true, abInfo);
        break;
    case 1:
        client.m_bViaBalancer = 1;
        r = client.LoginExchange(false, abInfo);
        break;
    default:
        client.m_bViaBalancer = 0;
        r = client.LoginExchange(true, nullptr);
        break;
    }
    fuzz::Check(r >= 0 && r <= 2 && (r != 0 || client.m_szText[0] == 0));
    fuzz::Check(strnlen(client.m_szText, sizeof client.m_szText) < sizeof client.m_szText);

    if (byControl & 8)
        fuzz::Check(client.CheckVersion(s_hDialog) >= -1);
    if (byControl & 16) {
        // The time zones come last: when the downloads fail, their file is the one it was,
        // and no temporary file stays beside the two.
        std::string sZones = fuzz::GetFile("cfg/systime.dat");
        if (client.DownloadConfigFiles() < 0)
            fuzz::Check(fuzz::GetFile("cfg/systime.dat") == sZones);
        for (const auto& entry : std::filesystem::directory_iterator(fuzz::Tree() + "cfg")) {
            std::string name = entry.path().filename().string();
            fuzz::Check(name == "mkinfo.cfg" || name == "systime.dat");
        }
    }
    if (byControl & 32) {
        client.DownloadNameTables(0);
        CheckTable(s_pShares);
    }
    if (byControl & 64) {
        client.DownloadNameTables(3);
        CheckTable(s_pCodes);
    }
    fuzz::Check(strnlen(client.m_szText, sizeof client.m_szText) < sizeof client.m_szText);
    return 0;
}
