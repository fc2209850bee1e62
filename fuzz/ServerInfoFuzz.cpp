// The login from the cached server information "..\cfg\dsinfo.dat" on arbitrary file
// contents: a short file means no cached server, a whole one gives the user's rights and the
// data server's address, which is written to the program's SERVER.INI. The connection then
// goes to a proxy on a loopback port nobody listens on, so nothing leaves the machine: the
// login must end with the data server unreachable.
#include "StoreFuzz.h"

#include "dio/NormalClnt.h"
#include "dio/ServerSettings.h"
#include "dio/UserRights.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/Profile.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

LRESULT DialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication s_app(*pArgc, *pArgv);
    fuzz::EndInTree();
    // Through the balancer, and every connection through a SOCKS5 proxy that is not there.
    fuzz::CInTree inTree;
    const char szProgram[] = "[Server]\r\nNOJH=0\r\nAddress=127.0.0.1\r\nPort=1\r\nPort1=1\r\n";
    fuzz::PutFile("bin/SERVER.INI", szProgram, sizeof szProgram - 1);
    const char szUser[] = "[ProxyServer]\r\nUseProxy=1\r\nAddress=127.0.0.1\r\nPort=1\r\n";
    fuzz::PutFile("user/SERVER.INI", szUser, sizeof szUser - 1);
    TNormalClnt::m_sdwIoTimeout = 2000;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    static HWND s_hDialog = AllocWindowHandle(&DialogProc, nullptr);
    fuzz::PutFile("cfg/dsinfo.dat", data, size);
    fuzz::Check(WritePrivateProfileString("Server", "dsAddr", "none", ".\\SERVER.INI"));

    UserRights rights;
    std::memset(&rights, 0x5A, sizeof rights);
    const UserRights before = rights;
    TNormalClnt client;
    client.m_pRights = &rights;
    int r = client.ConnectAndLoginHistory(s_hDialog, true);
    fuzz::Check(client.m_hSocket == INVALID_SOCKET);
    fuzz::Check(strnlen(client.m_szText, sizeof client.m_szText) < sizeof client.m_szText);

    char szAddress[32] = {};
    GetPrivateProfileString("Server", "dsAddr", "", szAddress, sizeof szAddress, ".\\SERVER.INI");
    if (size < SERVERINFO_SIZE) {
        fuzz::Check(r == LOGIN_NO_SERVER);
        fuzz::Check(std::memcmp(&rights, &before, sizeof rights) == 0);
        fuzz::Check(std::strcmp(szAddress, "none") == 0);
        return 0;
    }
    fuzz::Check(r == LOGIN_NO_DATA_SERVER || r == LOGIN_NETWORK_ERROR);
    fuzz::Check(std::memcmp(rights.m_abMarkets, data + SI_MARKET_RIGHTS, MARKET_RIGHTS_SIZE) == 0);
    fuzz::Check(std::memcmp(rights.m_abFeatures, data + SI_FEATURE_RIGHTS, FEATURE_RIGHTS_SIZE) == 0);
    char szExpected[32];
    const uint8_t* pIp = data + SI_DATA_SERVER;
    std::snprintf(szExpected, sizeof szExpected, "%u.%u.%u.%u", pIp[0], pIp[1], pIp[2], pIp[3]);
    fuzz::Check(std::strcmp(szAddress, szExpected) == 0);
    return 0;
}
