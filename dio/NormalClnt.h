// The history and request client: frames to and from the quote service, the blocking
// exchanges of the login (connect, proxies and tunnel, login, version, configuration and name
// tables, password change) and the request encoder. One process-wide object, g_pNormalClnt,
// on the GUI thread.
#pragma once

#include "dio/CacheMerge.h"
#include "dio/FrameSock.h"
#include "dio/HistoryRequests.h"
#include "dio/NewsIndex.h"
#include "dio/RequestQueue.h"
#include "include/DataStruct.h"

#include <cstdint>
#include <memory>
#include <vector>

class CFileReplacer;
class TMarketData;
template <class T>
class EArray;
struct ANSWERSTOCK;
struct RequestRecord;
struct UserRights;

// Notices to the notice window and to the login dialog.
enum : UINT {
    UM_CLIENT_CLOSED = WM_USER + 1503, // wParam 0, lParam 0 request client / 1 real-time client
    UM_SERVER_TEXT = WM_USER + 1509,
    UM_INFO_ARRIVED = WM_USER + 1600, // wParam answer type << 16 | detail
    UM_LOGIN_SEARCH = WM_USER + 1704,
    UM_LOGIN_CONNECT = WM_USER + 1705,
    UM_LOGIN_VERSION = WM_USER + 1706,
};

// Details of the news notice (UM_INFO_ARRIVED of answer type 15).
enum : WORD {
    NEWS_NOTICE_LIST = 0, // a headline list: the news views fill their lists
    NEWS_NOTICE_ROWS = 1, // headlines asked for on a quiet connection: the views' rows only
    NEWS_NOTICE_TEXT = 2, // the text of the item lParam
};

// The requester of the headlines a quiet connection asks for, and of their further pages.
constexpr DWORD NEWS_QUIET_COOKIE = 0x51554954;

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

// Limits on what an answer may make the client write.
enum : DWORD {
    F10_TEXT_LIMIT = 4u << 20, // an F10 section file never grows beyond it
};

// The sink of the request client's diagnostic texts; none is attached by default.
extern void (*g_pfnNetLog)(const char* szText);

class TNormalClnt : public CFrameSock, public CHistoryRequests {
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
    // The housekeeping timer's look at the connection at dwNow (a tick count): requests that
    // went unanswered expire, and a frame that stalls halfway, REQUEST_EXPIRED_IN_ROW_LIMIT
    // requests expiring one after the other or nothing heard for m_sdwSilenceTimeout close it
    // as broken; after a third of that silence the news are asked for. False when it is closed.
    bool CheckAlive(DWORD dwNow);
    // Blocking reads of one frame for the login's exchanges.
    bool RecvHeaderSync();
    int RecvBodySync();
    // Bytes sent, 0 when the send would block (the frame stays queued), -1 on failure.
    int SendRequest(const RequestRecord& r);
    // One answer part with its header in m_Head: 0 handled or ignored, -1 unknown type.
    int DispatchInfo(const BYTE* pBody, int nLen);
    // The client's diagnostic texts go to g_pfnNetLog when one is attached.
    void NetLog(const char* szText)
    {
        if (g_pfnNetLog)
            g_pfnNetLog(szText);
    }

    // Connecting (NormalClntConnect.cpp).
    int OpenServerConnection(const char* szHost, UINT uPort);

    // Login and the exchanges before the client goes asynchronous (NormalClntLogin.cpp).
    int ConnectAndLoginHistory(HWND hDlg, bool bCachedInfo);
    int LoginExchange(bool bFirst, BYTE* pInfo);
    int CheckVersion(HWND hDlg);
    int DownloadConfigFiles();
    int DownloadNameTables(int iMarket) override;
    int ChangePassword(const BYTE* pBlock);

    // Request operations (NormalClntRequest.cpp): each looks at the cache file the answer
    // would refresh, when there is one, and queues a request when it is needed. Instruments
    // are a market index and a row of its name table; without the user's right to the
    // instrument's market and class nothing is asked.
    void RequestHistory(int iMarket, int iRow, int iCycle, int iN, int iOlder, DWORD uCookie) override;
    void RequestTicks(int iMarket, int iRow, DWORD uCookie) override;
    void RequestTodayTrend(int iMarket, int iRow, DWORD uCookie) override;
    void RequestMinuteTicks(int iMarket, int iRow, int iStart, DWORD uCookie) override;
    void RequestTrendDay(int iMarket, int iRow, PackedDateTime tDay, DWORD uCookie) override;
    void RequestNoteList(int iList);
    void RequestNoteText(int iList, const char* szFileName, int iNote);
    void RequestNewsList(int iOlder, int iType, DWORD uCookie = 0);
    void RequestNewsText(NewsIndexRecord record);
    // The login stamp moves by iShift seconds, from the computer's clock to the server's, as
    // the files stamped since do: the F10 indexes are judged against it.
    void ShiftLoginStamp(int64_t iShift);
    // True when a request was queued (the cached index was missing or out of date).
    bool RequestF10Index(int iMarket, int iRow, int iIndex, DWORD uCookie);
    void RequestF10Text(int iMarket, int iRow, int iIndex, const char* szSection, DWORD uA, DWORD uB, DWORD uCookie);
    void RequestWeights(int iMarket, int iRow, DWORD uCookie);
    void RequestBrokerQueue(int iMarket, int iRow);
    // pList: a guarded-heap array of uCount members (the queue takes it), or null to rank the
    // block uCount.
    void RequestSortData(DWORD uSerial, DWORD uColumn, DWORD uCount, STKMS* pList, DWORD uCookie, int bFastChange);
    void RequestSysMsg();
    void RequestRtMsg(DWORD uKind);
    void RequestSnapshot(EArray<STKMS>* pList); // the queue takes the list
    void RequestChangePassword(const char* szNewPassword);
    void RequestNameTable(int iMarket);

    BYTE m_bAsync;
    BYTE m_bViaBalancer;
    const BYTE* m_pAnswer;
    DWORD m_nAnswerLen;
    SYSTEMTIME m_stLogin;
    char m_szText[256];

    // The record that a login fills with the user's rights (the main window's); may be null.
    UserRights* m_pRights;

    // Time limit of every blocking send and receive of the login's exchanges, in ms.
    static DWORD m_sdwIoTimeout;

private:
    bool CheckHead(bool bFollowing) override;
    // Expands a compressed body, then hands it to the dispatcher.
    int DispatchBody(const char* pBody) override;
    // Appends a frame when it fits and sends what is pending: as SendRequest.
    int SendFrame(BYTE byType, const void* pBody, int nLen);
    int FlushSend();
    // Sends a request and reads one answer frame, blocking; false on any failure.
    bool ExchangeSync(const RequestRecord& r);
    bool ReadFrameSync();
    int DownloadConfigFile(BYTE byKind, const char* szCache);
    int DownloadTradeCodes(TMarketData* pMarket);
    // Cuts the server's reason text from an error answer's body into m_szText.
    void TakeErrorText(const BYTE* pBody, DWORD nLen);
    // Puts a downloaded name table in place and writes its file.
    static void InstallNameTable(TMarketData* pMarket, std::vector<NameTableRow>& rows);

    // Request operations.
    const NameTableRow* RequestRow(int iMarket, int iRow) const;
    // m_stLogin = the current time, seconds 0; and m_stLogin in seconds since 1970.
    void StampLogin();
    int64_t LoginSeconds() const;
    // Whether the answer to a request of the kind is needed, judged by the cache file at
    // szPath, and what to ask for (*puA, *puB; both 0: everything). iDetail is the bar kind
    // of a history request, the index number of an F10 index request.
    bool CheckCache(BYTE byKind, int iMarket, const NameTableRow& row, const char* szPath, DWORD* puA, DWORD* puB,
                    int iOlder, int iDetail);

    // Answers (NormalClntAnswer.cpp, NormalClntText.cpp).
    typedef void (TNormalClnt::*ANSWERHANDLER)(const BYTE* pBody, DWORD nLen);
    void OnNameTable(const BYTE* pBody, DWORD nLen);
    void OnSnapshots(const BYTE* pBody, DWORD nLen);
    void OnTodayTrend(const BYTE* pBody, DWORD nLen);
    void OnMinuteTicks(const BYTE* pBody, DWORD nLen);
    void OnBars(const BYTE* pBody, DWORD nLen);
    void OnWeights(const BYTE* pBody, DWORD nLen);
    void OnTicks(const BYTE* pBody, DWORD nLen);
    void OnTrendDay(const BYTE* pBody, DWORD nLen);
    void OnAdvice(const BYTE* pBody, DWORD nLen);
    void OnBrokerQueue(const BYTE* pBody, DWORD nLen);
    void OnErrorText(const BYTE* pBody, DWORD nLen);
    void OnPasswordChanged(const BYTE* pBody, DWORD nLen);
    void OnNews(const BYTE* pBody, DWORD nLen);
    void OnNotes(const BYTE* pBody, DWORD nLen);
    void OnF10Text(const BYTE* pBody, DWORD nLen);
    void OnF10Index(const BYTE* pBody, DWORD nLen);
    void OnF10Section(const BYTE* pBody, DWORD nLen);
    void OnRanking(const BYTE* pBody, DWORD nLen);
    void OnServerMessages(const BYTE* pBody, DWORD nLen);
    static ANSWERHANDLER FindAnswerHandler(BYTE byType);
    // The folder and file suffix of a bar kind's files.
    static void BarFileName(int iBarKind, const char** pszFolder, const char** pszSuffix);
    bool IsFirstPart() const { return m_Head.m_wIndex == 0; }
    bool IsLastPart() const { return m_Head.m_wIndex == m_Head.m_wCount - 1; }
    WORD Percent() const { return WORD((m_Head.m_wIndex + 1) * 100 / m_Head.m_wCount); }
    void AfterAnswer();
    // Ticks, recent ticks, today's trend: keeps the newest of the part's records; on the last
    // part the live snapshot takes the answer's newest record.
    void KeepLastRecord(const ANSWERSTOCK& s, const BYTE* pRecords, DWORD nRecords, size_t nRecord, size_t nPriceAt,
                        size_t nVolumeAt);
    void FinishRanking();
    // A file that an answer replaces whole: begun on its first part, written part by part
    // into a temporary file beside it, put in place on the last part (then stamped). Parts of
    // another answer type, or after a broken-off answer, are not written into it.
    void BeginPartFile(const char* szPath);
    void WritePartFile(const void* pData, size_t n);
    // How many of a part's nRecords still fit in its day file, which holds nHeld records
    // already and a day's uLimit at most; the rest is dropped, which is told once an answer.
    DWORD KeepWithinDay(DWORD nRecords, int64_t nHeld, DWORD uLimit, const char* szWhere);
    DWORD SettleDayPart(DWORD nKept);
    [[nodiscard]] bool CommitPartFile();
    void ResetAnswerState();

    // State of the answer being received.
    std::unique_ptr<CFileReplacer> m_pPartFile;
    BYTE m_byPartType;
    char m_szPartPath[260];
    BYTE m_bUnplaced; // no request owns the answer under way: nothing of it is stored
    BYTE m_bAnswerCut; // records past a day's were dropped and told
    // The day's ticks or trend answered went on from records the file no longer holds: the
    // answer is dropped and the day asked for whole once it is complete.
    BYTE m_bDayAnswerDropped;
    DWORD m_uPartRecords; // per-minute ticks: records of the answer kept so far
    int m_iNewsTextId; // news text: the id it is stored under, -1 when ignored
    uint32_t m_uNewsNewest; // news headlines: the newest id held before the answer
    char m_szNoteName[17]; // note text: the file name, empty when ignored
    DWORD m_uF10Offset; // F10 section: bytes written so far
    // Ticks, today's trend, F10 index rows beyond those held: where the next records go in
    // the file, RECORDS_LOST (the file no longer reaches it) or RECORDS_BROKEN.
    int64_t m_iRecordsAt;
    enum : int64_t { RECORDS_LOST = -1, RECORDS_BROKEN = -2 };
    BYTE m_bAppendRows; // F10 index: the rows extend the file held
    int m_iNameMarket; // name table: the market its parts fill, -1 when none
    std::vector<NameTableRow> m_aNameRows;
    // Ticks, recent ticks, today's trend: the newest record of the answer so far, which the
    // live snapshot takes on the last part.
    BYTE m_bHaveLastRecord;
    BYTE m_byLastRecordType;
    BYTE m_byLastMarket;
    WORD m_wLastRow;
    DWORD m_uLastPrice;
    float m_fLastVolume;

    // Bars: the intraday bars of a part's last date, waiting for the next part; the bar file
    // being merged, written whole when its answer ends or breaks off.
    std::vector<BarRecord> m_aBarCarry;
    char m_szBarCarryPath[260];
    std::vector<BarRecord> m_aBarWork; // the bars to hold back next, made while the held ones are written
    CBarMerge m_BarMerge;

    BYTE m_bReceiving; // inside the receive loop: a nested notification leaves the bytes to it
};

extern TNormalClnt* g_pNormalClnt;
// The temporary folder, ending with '\' (empty: the current folder).
extern char g_szTempPath[260];
// The main window: owner of the clients' message boxes (0 while there is none).
extern HWND g_hMainFrame;
// The receiver of the clients' notices (quotes, answers, server texts, closed connections),
// the terminal context's window; 0 while there is none.
extern HWND g_hNoticeWindow;
