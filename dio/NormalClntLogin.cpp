// The blocking exchanges on a fresh connection: connect, login through the balancer or
// directly, version check, configuration files, name tables, password change.
#include "dio/NormalClnt.h"

#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/ProxyConnect.h"
#include "dio/RequestEncoder.h"
#include "dio/RequestQueue.h"
#include "dio/UserRights.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"

#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Each step here sends a request and waits for its answer on the same thread, under deadlines for
// the exchange and for each frame. ReadFrameSync leaves the header in m_Head and the body in
// m_pAnswer and m_nAnswerLen, so a caller has to use one answer before it reads the next.
// ConnectAndLoginHistory comes first: it leaves the open connection that the version check and the
// downloads use, while ChangePassword opens and closes its own. Answers in several parts are read
// up to the last one, and only then do they replace a table or file.
const char kServerInfoFile[] = "..\\cfg\\dsinfo.dat";
// Body bytes ahead of the file content in a configuration answer. The date read at offset 34 is
// the last four of them, 34 to 37.
constexpr int CONFIG_ECHO_LEN = 38;

// szText must have room for 256 bytes, since the bound is fixed here. Longer text is cut and null
// gives an empty string.
void SetText(char* szText, const char* szUtf8)
{
    std::snprintf(szText, 256, "%s", szUtf8 ? GBK(szUtf8) : "");
}

// Writes a zero after the last non-blank byte of a fixed field, which ends terminated.
void CutBlanks(char* pField, size_t nField)
{
    // Ends the field before strlen runs, as a field filled to its last byte has no zero. That last
    // byte is lost: 8 characters in an 8-byte field keep 7.
    pField[nField - 1] = 0;
    size_t n = strlen(pField);
    while (n > 0 && pField[n - 1] == ' ')
        n--;
    pField[n] = 0;
}

// Every field starts at zero or null, so callers set only what their kind of request needs.
RequestRecord MakeRequest(BYTE byKind)
{
    RequestRecord r {};
    r.m_byKind = byKind;
    return r;
}

} // namespace

// The text starts at the fourth byte of the body and may lack a terminator, so the search for one
// stops at nLen. A 10-byte body without a zero yields 7 characters; one of 3 bytes or fewer yields
// an empty text.
void TNormalClnt::TakeErrorText(const BYTE* pBody, DWORD nLen)
{
    size_t n = nLen > 3 ? strnlen((const char*)pBody + 3, nLen - 3) : 0;
    if (n > sizeof m_szText - 1)
        n = sizeof m_szText - 1;
    memcpy(m_szText, pBody + 3, n);
    m_szText[n] = 0;
}

// Sends a request and reads one whole answer frame into m_pAnswer/m_nAnswerLen.
bool TNormalClnt::ExchangeSync(const RequestRecord& r)
{
    ESockDeadline exchange(*this, m_sdwExchangeTimeout);
    // Bytes left in m_nSendLen mean the request did not go out whole, so no answer can be
    // expected.
    if (SendRequest(r) < 0 || m_nSendLen != 0)
        return false;
    return ReadFrameSync();
}

bool TNormalClnt::ReadFrameSync()
{
    // The answer is awaited as long as the exchange allows; from its first byte on, the frame
    // must be whole within the frame bound.
    char cFirst;
    // MSG_PEEK leaves the byte in the socket, so RecvHeaderSync still reads the header from its
    // start.
    if (Receive(&cFirst, 1, MSG_PEEK) != 1)
        return false;
    ESockDeadline frame(*this, m_sdwFrameTimeout);
    if (!RecvHeaderSync())
        return false;
    int n = RecvBodySync();
    if (n < 0)
        return false;
    m_nAnswerLen = DWORD(n);
    return true;
}

int TNormalClnt::OpenServerConnection(const char* szHost, UINT uPort)
{
    // Bytes counted on an earlier connection must not be taken for the start of a frame on this
    // one.
    m_nRecvLen = 0;
    // The leading :: selects the free function; without it the name would find this member.
    return ::OpenServerConnection(*this, szHost, uPort, m_szText, sizeof m_szText);
}

// Returns 0 on success, 1 when the exchange failed or the answer was too short, and 2 when the
// server refused or answered with something unknown. Through the balancer, pInfo is filled by the
// first exchange and sent along with the second.
int TNormalClnt::LoginExchange(bool bFirst, BYTE* pInfo)
{
    // Set ahead so that each return of 1 already carries a text; the success paths clear it.
    SetText(m_szText, "网络连接发生错误。");
    RequestRecord r = MakeRequest(REQ_LOGIN);
    if (m_bViaBalancer && !bFirst)
        r.m_pList = pInfo;
    if (!ExchangeSync(r))
        return 1;
    switch (m_Head.m_byType) {
    case ANSWER_ERROR:
        TakeErrorText(m_pAnswer, m_nAnswerLen);
        return 2;
    case ANSWER_LOGIN:
        // The second exchange through the balancer skips this, because the server information was
        // already applied from the balancer's answer or from the cached file.
        if (!m_bViaBalancer || bFirst) {
            if (m_nAnswerLen < SERVERINFO_SIZE)
                return 1;
            if (m_bViaBalancer && pInfo)
                memcpy(pInfo, m_pAnswer, SERVERINFO_SIZE);
            ApplyServerInfo(m_pRights, m_pAnswer);
        }
        m_szText[0] = 0;
        return 0;
    case ANSWER_DATA_LOGIN:
        m_szText[0] = 0;
        return 0;
    default:
        SetText(m_szText, "未知错误。");
        return 2;
    }
}

// Through the balancer this takes two connections: the first login yields the data server's
// address, the second logs in there. With bCachedInfo the address comes from the file of an
// earlier login and the balancer is not contacted. Without a balancer the flag has no effect and
// one login is enough.
int TNormalClnt::ConnectAndLoginHistory(HWND hDlg, bool bCachedInfo)
{
    // A new connection is blocking until the caller enables the notifications again.
    m_bAsync = 0;
    ESockDeadline login(*this, m_sdwExchangeTimeout);
    if (!CreateSocket(m_sdwIoTimeout)) {
        SetText(m_szText, "网络初始化失败。");
        return LOGIN_NETWORK_ERROR;
    }
    SERVERCONFIG config;
    ReadServerConfig(&config);
    m_bViaBalancer = config.bNoBalancer == 0;
    UINT uPort = UINT(m_bViaBalancer ? config.iPort : config.iDataPort);
    SendMessage(hDlg, UM_LOGIN_SEARCH, 0, 0);
    if (!m_bViaBalancer || !bCachedInfo) {
        int r = OpenServerConnection(config.szAddress, uPort);
        if (r != CONNECT_OK) {
            Close();
            return r == CONNECT_REFUSED ? LOGIN_NO_SERVER : LOGIN_NETWORK_ERROR;
        }
    }
    ResetRequestQueue();

    // Maps LoginExchange's result: 1 is a network error, any other failure a refusal. The socket
    // is closed either way.
    auto fail = [this](int iExchange) {
        Close();
        return iExchange == 1 ? LOGIN_NETWORK_ERROR : LOGIN_REFUSED;
    };
    if (m_bViaBalancer) {
        BYTE abInfo[SERVERINFO_SIZE];
        if (bCachedInfo) {
            std::string sCached;
            if (!ReadWholeFile(kServerInfoFile, &sCached) || sCached.size() < SERVERINFO_SIZE) {
                Close();
                return LOGIN_NO_SERVER;
            }
            memcpy(abInfo, sCached.data(), SERVERINFO_SIZE);
            ApplyServerInfo(m_pRights, abInfo);
        } else {
            if (int r = LoginExchange(true, abInfo))
                return fail(r);
            (void)WriteFileReplacing(kServerInfoFile, abInfo, SERVERINFO_SIZE); // a cache each login writes again
        }
        char szDataServer[16];
        const BYTE* pIp = abInfo + SI_DATA_SERVER;
        std::snprintf(szDataServer, sizeof szDataServer, "%u.%u.%u.%u", pIp[0], pIp[1], pIp[2], pIp[3]);
        (void)WriteDataServerAddress(szDataServer); // a cache each login writes again
        // The data server needs a socket of its own. On the cached path this closes one that was
        // never connected.
        Close();
        if (!CreateSocket(m_sdwIoTimeout)) {
            SetText(m_szText, "网络初始化失败。");
            return LOGIN_NETWORK_ERROR;
        }
        SendMessage(hDlg, UM_LOGIN_CONNECT, 0, 0);
        int r = OpenServerConnection(szDataServer, UINT(config.iDataPort));
        if (r != CONNECT_OK) {
            Close();
            return r == CONNECT_REFUSED ? LOGIN_NO_DATA_SERVER : LOGIN_NETWORK_ERROR;
        }
        ResetRequestQueue();
        if (int r2 = LoginExchange(false, abInfo))
            return fail(r2);
    } else {
        // A direct login counts as the first, so its answer's server information is applied; null
        // is passed because no second exchange needs the block.
        if (int r = LoginExchange(true, nullptr))
            return fail(r);
        (void)WriteDataServerAddress(config.szAddress); // a cache each login writes again
    }
    // Reached only after a complete login, so a failed attempt keeps the previous stamp.
    StampLogin();
    return LOGIN_OK;
}

// timegm reads the fields as UTC without any zone correction, matching gmtime_r in
// ShiftLoginStamp. tm_year counts from 1900 and tm_mon from 0, so March 2024 becomes 124 and 2.
int64_t TNormalClnt::LoginSeconds() const
{
    std::tm login {};
    login.tm_year = m_stLogin.wYear - 1900;
    login.tm_mon = m_stLogin.wMonth - 1;
    login.tm_mday = m_stLogin.wDay;
    login.tm_hour = m_stLogin.wHour;
    login.tm_min = m_stLogin.wMinute;
    login.tm_sec = m_stLogin.wSecond;
    return int64_t(timegm(&login));
}

// Going through seconds lets gmtime_r do the carrying: 23:50 shifted by 1200 becomes 00:10 of the
// next day.
void TNormalClnt::ShiftLoginStamp(int64_t iShift)
{
    if (iShift == 0 || m_stLogin.wYear == 0) // no login yet
        return;
    const time_t tLogin = time_t(LoginSeconds() + iShift);
    std::tm utc {};
    if (!gmtime_r(&tLogin, &utc))
        return;
    // SYSTEMTIME has the day of the week between month and day, so the order of these values
    // matters.
    m_stLogin = SYSTEMTIME {WORD(utc.tm_year + 1900), WORD(utc.tm_mon + 1), WORD(utc.tm_wday), WORD(utc.tm_mday),
                            WORD(utc.tm_hour), WORD(utc.tm_min), WORD(utc.tm_sec), 0};
}

// The stamp has whole minutes only, with seconds set to 0, so it can lie up to a minute before the
// actual login.
void TNormalClnt::StampLogin()
{
    PackedDateTime t = TUtilData::m_sCurrentTime;
    m_stLogin = SYSTEMTIME {WORD(DateTimeYear(t)), WORD(DateTimeMonth(t)), 0, WORD(DateTimeDay(t)),
                            WORD(DateTimeHour(t)), WORD(DateTimeMinute(t)), 0, 0};
}

// Returns -1 only when the exchange fails or the answer is too short. An outdated client still
// gets 0, whether or not the updater could be started.
int TNormalClnt::CheckVersion(HWND hDlg)
{
    if (!ExchangeSync(MakeRequest(REQ_VERSION)))
        return -1;
    if (m_Head.m_byType != ANSWER_VERSION)
        return 0;
    if (m_nAnswerLen < 4)
        return -1;
    int32_t iBuild = int32_t(GetWireU32(m_pAnswer));
    // Reading at most 11 of the 12 bytes leaves room for the zero. A missing file leaves the text
    // empty, which atoi turns into 0, so any positive build counts as newer.
    char szLocal[12] = {};
    int hFile = PlatOpen(".\\version.txt", PF_READ);
    if (hFile >= 0) {
        int64_t n = PlatRead(hFile, szLocal, 11);
        szLocal[n > 0 ? n : 0] = 0;
        PlatClose(hFile);
    }
    SendMessage(hDlg, UM_LOGIN_VERSION, 1, 1);
    // The updater is started only when the local build is lower, and the message appears only when
    // that start fails. A detached process can outlive this one.
    if (std::atoi(szLocal) < iBuild
        && !QProcess::startDetached(QString::fromStdString(NativePath(".\\update.exe")),
                                    QStringList {"-Silently", "-runbymirq"})) {
        MessageBox(g_hMainFrame, GBK("客户端软件已更新，但无法启动自动升级程序。请稍后手动下载更新。  "), GBK("提示"),
                   MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
    return 0;
}

// One configuration file: the parts of the answer replace the cached file whole, which keeps
// the last-write date the server gave; an answer of the echo alone means the cache is current.
int TNormalClnt::DownloadConfigFile(BYTE byKind, const char* szCache)
{
    ESockDeadline exchange(*this, m_sdwExchangeTimeout);
    if (SendRequest(MakeRequest(byKind)) < 0 || m_nSendLen != 0)
        return -1;
    CreateFolderPath("..\\cfg");
    CFileReplacer file(szCache);
    bool bCurrent = false;
    // A file that did not open is remembered instead of returned at once: the parts still have to
    // be read, or the next exchange would take them for its own answer.
    bool bWriteFailed = !file.IsOpen();
    DWORD uDate = 0;
    do {
        if (!ReadFrameSync()) {
            Close();
            return -1;
        }
        if (m_Head.m_byType == ANSWER_CONFIG_FILE && m_nAnswerLen > CONFIG_ECHO_LEN) {
            if (!bCurrent && !bWriteFailed && !file.Write(m_pAnswer + CONFIG_ECHO_LEN, m_nAnswerLen - CONFIG_ECHO_LEN))
                bWriteFailed = true;
            uDate = GetWireU32(m_pAnswer + 34);
        } else {
            bCurrent = true; // later parts are read and ignored
        }
    } while (m_Head.m_wIndex != m_Head.m_wCount - 1);
    // Leaves without Commit, so the cached file is not replaced.
    if (bCurrent)
        return 0;
    // A file that could not be written whole is a failure; the cached one stays as it was.
    if (bWriteFailed || !file.Commit())
        return -1;
    int64_t iTime = StampDateSeconds(uDate);
    if (iTime >= 0)
        SetFileWriteTime(szCache, iTime);
    return 0;
}

// The time zones are requested only once the market configuration has succeeded; a failure of
// either gives -1.
int TNormalClnt::DownloadConfigFiles()
{
    if (DownloadConfigFile(REQ_MARKET_CONFIG, "..\\cfg\\mkinfo.cfg") < 0)
        return -1;
    return DownloadConfigFile(REQ_TIME_ZONES, "..\\cfg\\systime.dat");
}

// Returns the number of rows the market now has, or -1 for an invalid market or a failed exchange.
int TNormalClnt::DownloadNameTables(int iMarket)
{
    if (iMarket < 0 || iMarket >= g_nMarketCount || iMarket >= MAX_MARKETS || !g_apMarkets[iMarket])
        return -1;
    TMarketData* pMarket = g_apMarkets[iMarket];
    ESockDeadline exchange(*this, m_sdwExchangeTimeout);
    RequestRecord r = MakeRequest(REQ_NAME_TABLE);
    r.m_wTarget = WORD(iMarket);
    if (SendRequest(r) < 0 || m_nSendLen != 0)
        return -1;

    // The rows arrive in a table of their own, which replaces the market's on success only.
    DWORD uCapacity = pMarket->m_uCapacity;
    std::vector<NameTableRow> rows;
    rows.reserve(uCapacity);
    do {
        if (!ReadFrameSync())
            return -1;
        // In a do-while loop, continue goes on to the condition, so a last part of another type
        // still ends the loop.
        if (m_Head.m_byType != 6 || m_nAnswerLen < 1)
            continue;
        // One byte precedes the rows, and an incomplete row at the end is dropped by the division.
        DWORD uRows = (m_nAnswerLen - 1) / sizeof(NameTableRow);
        const BYTE* p = m_pAnswer + 1;
        // Rows beyond the capacity are skipped, yet the remaining frames are still read off the
        // connection.
        for (DWORD i = 0; i < uRows && rows.size() < uCapacity; i++, p += sizeof(NameTableRow)) {
            NameTableRow row;
            // The rows start at an odd offset in the body, so they are copied out rather than
            // accessed in place.
            memcpy(&row, p, sizeof row);
            rows.push_back(row);
        }
    } while (m_Head.m_wIndex != m_Head.m_wCount - 1);

    // A refusal or an answer without rows is no table: the market keeps the one it has, a new
    // market that has none takes the cache's, and the cache keeps its bytes.
    if (rows.empty()) {
        if (pMarket->m_uStockCount == 0)
            pMarket->LoadNameTable();
        return int(pMarket->m_uStockCount);
    }
    InstallNameTable(pMarket, rows);
    // Must follow InstallNameTable, since the trade codes are matched against the installed rows.
    // A failure here returns -1 although the new name table is already in place.
    if (iMarket == 3 && pMarket->m_pTradeCodes && DownloadTradeCodes(pMarket) < 0)
        return -1;
    return int(rows.size());
}

// Cleans the rows in place before copying them, so the caller's vector changes and may become
// shorter.
void TNormalClnt::InstallNameTable(TMarketData* pMarket, std::vector<NameTableRow>& rows)
{
    // Highest valid class index, or 0 when the market has no classes. With 4 classes it is 3, and
    // a row of class 9 is put into class 3.
    WORD wLastClass = WORD(pMarket->m_sInfo.m_wClassCount > 0 ? pMarket->m_sInfo.m_wClassCount - 1 : 0);
    // m_pNameTable holds m_uCapacity rows; this keeps the copy below within it.
    if (rows.size() > pMarket->m_uCapacity)
        rows.resize(pMarket->m_uCapacity);
    for (size_t i = 0; i < rows.size(); i++) {
        NameTableRow& row = rows[i];
        CutBlanks(row.m_szCode, sizeof row.m_szCode);
        CutBlanks(row.m_szName, sizeof row.m_szName);
        row.m_byMarket = pMarket->m_byMarket;
        // A row's number is its position in this table, whatever the server sent.
        row.m_wRow = WORD(i);
        if (row.m_byClass > wLastClass)
            row.m_byClass = BYTE(wLastClass);
    }
    if (!rows.empty())
        memcpy(pMarket->m_pNameTable, rows.data(), rows.size() * sizeof(NameTableRow));
    pMarket->m_uStockCount = DWORD(rows.size());
    pMarket->m_uNameLoads++;

    char szPath[MAX_PATH_LEN];
    if (MarketFilePath(szPath, pMarket->m_sInfo, "nametbl")) {
        char szFolder[MAX_PATH_LEN];
        std::snprintf(szFolder, sizeof szFolder, "%sdata\\%s", g_szRoot, pMarket->m_sInfo.m_szCode);
        CreateFolderPath(szFolder);
        (void)WriteFileReplacing(szPath, rows.data(), rows.size() * sizeof(NameTableRow)); // a cache each login writes again
    }
}

// Sets no exchange deadline of its own; it runs under the one DownloadNameTables holds.
int TNormalClnt::DownloadTradeCodes(TMarketData* pMarket)
{
    RequestRecord r = MakeRequest(REQ_TRADE_CODES);
    r.m_wTarget = pMarket->m_byMarket;
    if (SendRequest(r) < 0 || m_nSendLen != 0)
        return -1;
    // Entry i belongs to row i of the name table, and stocks the server does not mention keep an
    // empty code.
    std::vector<TradeCodeRow> codes(pMarket->m_uStockCount, TradeCodeRow {});
    do {
        if (!ReadFrameSync())
            return -1;
        if (m_Head.m_byType != 34 || m_nAnswerLen < 1)
            continue;
        const BYTE* p = m_pAnswer + 1;
        // Each 14-byte entry holds the trade code in its first 7 bytes and the name table's code
        // in the next 7. A body of 29 bytes therefore has two entries.
        for (DWORD n = (m_nAnswerLen - 1) / 14; n > 0; n--, p += 14) {
            char szCode[8] = {};
            memcpy(szCode, p + 7, 7);
            for (DWORD i = 0; i < pMarket->m_uStockCount; i++) {
                // Only the first matching row takes the code; an entry that matches none is
                // dropped.
                if (strncmp(pMarket->m_pNameTable[i].m_szCode, szCode, 7) == 0) {
                    memcpy(codes[i].m_szCode, p, 7);
                    break;
                }
            }
        }
    } while (m_Head.m_wIndex != m_Head.m_wCount - 1);
    if (!codes.empty())
        memcpy(pMarket->m_pTradeCodes, codes.data(), codes.size() * sizeof(TradeCodeRow));
    char szPath[MAX_PATH_LEN];
    if (MarketFilePath(szPath, pMarket->m_sInfo, "nametble"))
        (void)WriteFileReplacing(szPath, codes.data(), codes.size() * sizeof(TradeCodeRow)); // a cache each login writes again
    return 0;
}

// Returns 0 when changed, 1 or 2 when the connection failed, 3 when the socket or exchange failed
// or the answer was unexpected, 4 when refused with the reason in m_szText, and 5 when no balancer
// is configured.
int TNormalClnt::ChangePassword(const BYTE* pBlock)
{
    ESockDeadline exchange(*this, m_sdwExchangeTimeout);
    if (!CreateSocket(m_sdwIoTimeout)) {
        Close();
        return 3;
    }
    SERVERCONFIG config;
    ReadServerConfig(&config);
    m_bViaBalancer = config.bNoBalancer == 0;
    if (!m_bViaBalancer) {
        Close();
        return 5;
    }
    int r = OpenServerConnection(config.szAddress, UINT(config.iPort));
    if (r != CONNECT_OK) {
        Close();
        return r == CONNECT_UNREACHABLE || r == CONNECT_AUTH ? 2 : 1;
    }
    RequestRecord req = MakeRequest(REQ_PASSWORD);
    // pBlock must hold at least 39 bytes, as the 11 copied start at offset 28.
    memcpy(req.m_szCode, pBlock + 28, 11);
    bool bAnswered = ExchangeSync(req);
    // The connection is finished in either case. m_Head and the answer buffer are still read
    // below, so Close has to leave them untouched.
    Close();
    if (!bAnswered)
        return 3;
    if (m_Head.m_byType == ANSWER_ERROR) {
        TakeErrorText(m_pAnswer, m_nAnswerLen);
        return 4;
    }
    // Only the change's own answer says it was done.
    return m_Head.m_byType == ANSWER_PASSWORD_CHANGED ? 0 : 3;
}
