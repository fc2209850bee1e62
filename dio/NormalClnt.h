// The history and request client: frames to and from the quote service, the blocking
// exchanges of the login (connect, proxies and tunnel, login, version, configuration and name
// tables, password change) and the request encoder. One process-wide object, g_pNormalClnt,
// on the GUI thread.
#pragma once

#include "include/ESock.h"
#include "include/QuoteFrame.h"

class LCompressLite;
class TMarketData;
struct RequestRecord;
struct UserRights;

// Notices to the main window and to the login dialog.
enum : UINT {
    UM_CLIENT_CLOSED = WM_USER + 1503, // wParam 0, lParam 0 request client / 1 real-time client
    UM_SERVER_TEXT = WM_USER + 1509,
    UM_INFO_ARRIVED = WM_USER + 1600, // wParam answer type << 16 | detail
    UM_LOGIN_SEARCH = WM_USER + 1704,
    UM_LOGIN_CONNECT = WM_USER + 1705,
    UM_LOGIN_VERSION = WM_USER + 1706,
};

// Results of ConnectAndLoginHistory.
enum : int {
    LOGIN_OK = 0,
    LOGIN_NO_SERVER = 1, // balancer or configured server unreachable, or no cached information
    LOGIN_NO_DATA_SERVER = 2,
    LOGIN_NETWORK_ERROR = 3,
    LOGIN_REFUSED = 4,
};

// Results of OpenServerConnection and ConnectViaProxy.
enum : int {
    CONNECT_OK = 0,
    CONNECT_REFUSED = 1,
    CONNECT_UNREACHABLE = 2, // proxy unreachable, tunnel request or reply broken off
    CONNECT_AUTH = 3, // authentication, SOCKS4 and a host name, tunnel refused
};

class TNormalClnt : public ESock {
public:
    TNormalClnt();
    ~TNormalClnt() override;
    TNormalClnt(const TNormalClnt&) = delete;
    TNormalClnt& operator=(const TNormalClnt&) = delete;

    void OnReceive(int iError) override;
    void OnSend(int iError) override;
    void OnClose(int iError = 0) override;

    bool EnableAsync();
    bool SendHeartbeat();
    // Blocking reads of one frame for the login's exchanges.
    bool RecvHeaderSync();
    int RecvBodySync();
    // Bytes sent, 0 when the send would block (the frame stays queued), -1 on failure.
    int SendRequest(const RequestRecord& r);
    // One answer part with its header in m_Head: 0 handled or ignored, -1 unknown type.
    int DispatchInfo(const BYTE* pBody, int nLen);
    void NetLog(const char*) {}

    // Connecting (NormalClntConnect.cpp).
    int OpenServerConnection(const char* szHost, UINT uPort);

    // Login and the exchanges before the client goes asynchronous (NormalClntLogin.cpp).
    int ConnectAndLoginHistory(HWND hDlg, bool bCachedInfo);
    int LoginExchange(bool bFirst, BYTE* pInfo);
    int CheckVersion(HWND hDlg);
    int DownloadConfigFiles();
    int DownloadNameTables(int iMarket);
    int ChangePassword(const BYTE* pBlock);

    BYTE m_bAsync;
    BYTE m_bViaBalancer;
    FrameHeader m_Head;
    int m_bAwaitingBody;
    char m_RecvBuf[FRAME_RECV_BUF];
    int m_nRecvLen;
    char m_SendBuf[FRAME_SEND_BUF];
    int m_nSendLen;
    BYTE m_Unpacked[FRAME_UNPACK_ROOM];
    LCompressLite* m_pLzw;
    const BYTE* m_pAnswer;
    DWORD m_nAnswerLen;
    SYSTEMTIME m_stLogin;
    char m_szText[256];

    // The record that a login fills with the user's rights (the main window's); may be null.
    UserRights* m_pRights;

    // Time limit of every blocking send and receive of the login's exchanges, in ms.
    static DWORD m_sdwIoTimeout;

private:
    bool AnalyzeInfoHead();
    int AnalyzeInfoBody(const char* pData, int nAvailable);
    int DispatchBody(const char* pBody);
    // Appends a frame when it fits and sends what is pending: as SendRequest.
    int SendFrame(BYTE byType, const void* pBody, int nLen);
    int FlushSend();
    bool CreateSocket();
    // Sends a request and reads one answer frame, blocking; false on any failure.
    bool ExchangeSync(const RequestRecord& r);
    bool ReadFrameSync();
    int DownloadConfigFile(BYTE byKind, const char* szCache);
    int DownloadTradeCodes(TMarketData* pMarket);
    // Cuts the server's reason text from an error answer's body into m_szText.
    void TakeErrorText(const BYTE* pBody, DWORD nLen);
};

extern TNormalClnt* g_pNormalClnt;
// The main window: receiver of the clients' notices (0 while there is none).
extern HWND g_hMainFrame;
