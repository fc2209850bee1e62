// The two "SERVER.INI" files: the installation copy in the program folder (server list, the
// selected server, the learnt data server, the gateway) and the user's copy (account and
// proxy settings).
#pragma once

#include "platform/core/PlatFile.h"
#include "platform/core/PlatTypes.h"

#include <string>

constexpr int SERVER_LIST_MAX = 32;

// ".\SERVER.INI" and "%sSERVER.INI".
std::string ProgramServerIni();
std::string UserServerIni();
// The user's copy holds passwords: made when missing and kept readable by its owner only.
// Its writers of passwords call this first; false when its rights could not be set, and
// *pWhy (when given) tells why.
bool GuardUserServerIni(OWNER_ONLY_RESULT* pWhy = nullptr);

// One entry of the [RIGHT] server list; texts are GBK.
struct SERVERENTRY {
    char szAddress[64];
    char szCompany[64];
    int iNetwork;
    int iPort;
    char szLogin[64];
    int iLoginPort;
    char szGC[64];
    int iGCPort;
};

// The list in order, up to the first entry without address or name; *piLast the lastindex.
int ReadServerList(SERVERENTRY* pEntries, int* piLast);
// Rewrites [RIGHT] whole: lastindex, then each entry's keys up to the first entry whose
// address or name is empty.
[[nodiscard]] bool WriteServerList(const SERVERENTRY* pEntries, int nEntries, int iLast);
// [Server] of the installation copy for the chosen entry.
[[nodiscard]] bool WriteSelectedServer(const SERVERENTRY& entry);

// [Server] keys of the installation copy that the connection reads.
struct SERVERCONFIG {
    int bNoBalancer; // NOJH
    char szAddress[64];
    int iPort;
    int iDataPort; // Port1
    int iRealTimePort; // Port2
    int iNetwork;
    char szGC[64];
    int iGCPort;
};
void ReadServerConfig(SERVERCONFIG* pConfig);
[[nodiscard]] bool WriteDataServerAddress(const char* szAddress); // dsAddr

// The account the login, the silent reconnects and the password change send, cut to the
// lengths the login sends (15 and 11 characters): the session's once the login dialog has set
// one, else [Server] UserName and Password of the user's copy. The session's account lives in
// memory only, so a password the user chose not to save never has to be read back from the file.
struct ACCOUNT {
    char szUser[16];
    char szPassword[12];
};
void ReadAccount(ACCOUNT* pAccount);
void SetSessionAccount(const char* szUser, const char* szPassword);
// Ends the session's account and its proxy password.
void EndSessionAccount();

// [ProxyServer] of the user's copy.
struct PROXYSETTINGS {
    int iUseProxy; // 0 none, 1 SOCKS5, 2 SOCKS4, any other HTTP CONNECT
    char szAddress[64];
    int iPort;
    char szUser[32];
    char szPassword[32];
    int bCertUser;
    int bGreenWay;
};
// With the connection's defaults (port 0, no authentication) or the login dialog's (port
// 1080, authentication ticked). The password is the session's when one is set.
void ReadProxySettings(PROXYSETTINGS* pProxy, bool bDialogDefaults);
// A password is written only into a copy kept the owner's only: false when it cannot be.
[[nodiscard]] bool WriteProxySettings(const PROXYSETTINGS& proxy);
// The proxy password this run uses instead of the file's (null: the file's again), for a
// password that could not be saved.
void SetSessionProxyPassword(const char* szPassword);
