/*
 * Runs a quote server on the loopback interface, and can also launch one as a child process. Start
 * binds the port and begins the accept loop, which hands each client to a CConnection on its own
 * thread. There Serve reads a frame, records it and passes it to Handle, which picks the answer;
 * SplitParts cuts large data into bodies, and SendAnswer frames and compresses them and applies
 * the configured fault. Connections share the accounts, received frames, descriptors and threads
 * under m_cs, while held answers have their own lock, m_csHold. Stop ends the accept loop first,
 * then the connections.
 */
#include "tools/quoteserver/QuoteServer.h"

#include "include/DataStruct.h"
#include "include/QuoteFrame.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "tools/quoteserver/DataAnswers.h"
#include "tools/quoteserver/DemoSession.h"
#include "tools/quoteserver/LzwEncoder.h"
#include "tools/quoteserver/ServerSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

// Indexed directly by QUOTEFAULT, so the order and number of names must match the enum:
// "bad-magic" stands at 1 because QFAULT_BAD_MAGIC is 1. An enumerator added without a name here
// would make QuoteFaultName read past the end.
const char* const g_aFaultNames[] = {
    "none", "bad-magic", "long-body", "index-past-count", "count-zero", "bad-lzw",
    "unknown-type", "drop-mid-answer", "split-header", "full-body", "no-answer", "trickle", "zero-echo", "refused",
};

// The longest a waiting loop goes before it looks at the stop flag or its deadline again.
constexpr int POLL_MS = 100;
constexpr size_t MAX_TUNNEL_REQUEST = 8192;
// A 32-byte name, a 16-bit size at 32 and a 32-bit date at 34: 32 + 2 + 4 = 38.
constexpr size_t CONFIG_HEAD_LEN = 38;

// Lays out an error answer: two zero bytes, the code at offset 2, the text in GBK and a closing
// zero byte.
std::string ErrorBody(uint8_t byCode, const char* szUtf8)
{
    std::string s(2, '\0');
    s.push_back(char(byCode));
    s += GBK(szUtf8);
    s.push_back('\0');
    return s;
}

// A file of the served tree by its path below the root, found without regard to case.
bool ReadTreeFile(const std::string& sRoot, const std::string& sRelative, std::string* pBytes)
{
    return ReadWholeFile((ProgramPath(sRoot) + "\\" + sRelative).c_str(), pBytes);
}

// Gives -1 when the time cannot be read, which AnswerConfig turns into 0.
int64_t TreeFileTime(const std::string& sRoot, const std::string& sRelative)
{
    int64_t iTime = 0;
    return GetFileWriteTime((ProgramPath(sRoot) + "\\" + sRelative).c_str(), &iTime) ? iTime : -1;
}

// Reads a fixed-width field that may lack a terminator: "demo" in 16 bytes gives 4 characters,
// while a field filled to its width gives all of them and reads nothing beyond it.
std::string FixedText(const char* p, size_t nMax)
{
    return std::string(p, strnlen(p, nMax));
}

} // namespace

const char* QuoteFaultName(QUOTEFAULT fault)
{
    return g_aFaultNames[fault];
}

// An unknown name returns false and leaves *pFault as it was.
bool ParseQuoteFault(const std::string& sName, QUOTEFAULT* pFault)
{
    int i = FindName(g_aFaultNames, std::size(g_aFaultNames), sName);
    if (i >= 0)
        *pFault = QUOTEFAULT(i);
    return i >= 0;
}

// One client connection, served on a thread of its own.
class CQuoteServer::CConnection {
public:
    // Members are initialised in the order of their declaration, so m_opt must stay declared ahead
    // of m_data, whose arguments read it.
    CConnection(CQuoteServer* pServer, int iFd)
        : m_pServer(pServer), m_opt(pServer->m_options), m_iFd(iFd),
          m_data(m_opt.sDataRoot, m_opt.uSeed, *pServer->m_pSession, &pServer->m_uListedNews)
    {
    }
    void Serve();

private:
    bool RecvExact(void* pBuf, size_t n);
    // Everything the connection sends; nothing goes out while the server is muted.
    bool Send(const void* pData, size_t n) { return m_pServer->m_bMuted || SendAll(m_iFd, pData, n); }
    bool ServeTunnelRequest(const char* pFirst);
    bool Handle(uint8_t byType, const std::string& sBody);
    // byRequest decides whether the fault applies, byType goes into the frame header; the two
    // differ for a refusal, which is sent as ANSWER_ERROR but still counts as an answer to its
    // request.
    bool SendAnswer(uint8_t byRequest, uint8_t byType, const std::vector<std::string>& aParts);
    bool SendFrame(const FrameHeader& head, const std::string& sBody, bool bSplit);
    bool TrickleFrame(const FrameHeader& head, const std::string& sBody);
    bool SendData(uint8_t byRequest, const DATAANSWER& answer);
    std::vector<std::string> SplitParts(const DATAANSWER& answer, bool bAtLeastTwo);
    bool AnswerLogin(const std::string& sBody);
    bool AnswerDataLogin(const std::string& sBody);
    bool AnswerPassword(const std::string& sBody);
    bool AnswerConfig(const std::string& sBody);
    bool AnswerNameTable(const std::string& sBody);
    bool AnswerTradeCodes(const std::string& sBody);
    bool ReadMarkets(std::vector<MarketInfo>* pMarkets);
    bool Refuse(uint8_t byRequest, const char* szUtf8);

    CQuoteServer* m_pServer;
    const QUOTESERVEROPTIONS& m_opt;
    int m_iFd;
    // Set by a direct login or a data login. Until then Handle refuses whatever its first switch
    // does not deal with.
    bool m_bLoggedIn = false;
    // Used by this connection's thread alone, in SplitParts and SendAnswer, so it needs no lock.
    CLzwEncoder m_lzw;
    CDataAnswers m_data;
};

// Fills the whole buffer or fails. A peer that closes halfway gives false, and the bytes read so
// far are of no use to the caller. Polling before recv keeps an idle connection from blocking past
// a stop, which is seen within one poll interval.
bool CQuoteServer::CConnection::RecvExact(void* pBuf, size_t n)
{
    char* p = static_cast<char*>(pBuf);
    while (n > 0) {
        pollfd pfd = {m_iFd, POLLIN, 0};
        int r = poll(&pfd, 1, POLL_MS);
        if (m_pServer->m_bStopping)
            return false;
        // A timeout is no error: an idle client may stay connected as long as it likes.
        if (r <= 0)
            continue;
        ssize_t got = recv(m_iFd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// A gateway's CONNECT: the rest of the request up to its blank line, then the one answer the
// client accepts. Nothing more goes out before the client's first frame.
bool CQuoteServer::CConnection::ServeTunnelRequest(const char* pFirst)
{
    // Serve has already taken a header's length of bytes from the stream, so they must be put back
    // at the front of the request text.
    std::string sRequest(pFirst, FRAME_HEADER_LEN);
    while (sRequest.find("\r\n\r\n") == std::string::npos) {
        if (sRequest.size() >= MAX_TUNNEL_REQUEST)
            return false;
        // One byte at a time, so that reading ends exactly at the blank line. A larger read could
        // swallow the start of the client's first frame.
        char c;
        if (!RecvExact(&c, 1))
            return false;
        sRequest.push_back(c);
    }
    static const char kReply[] = "HTTP/1.0 200 Connection established\r\nProxy-agent: telvaro-quoteserver\r\n\r\n";
    // The size less one leaves out the literal's terminating zero, which the client would
    // otherwise read as the first byte of a frame.
    return Send(kReply, sizeof kReply - 1);
}

// The connection's main loop. Any false from a handler ends it, and the thread started in
// AcceptLoop then closes the socket; a handler that sends nothing but returns true keeps the
// connection open.
void CQuoteServer::CConnection::Serve()
{
    char abHead[FRAME_HEADER_LEN];
    bool bFirst = true;
    while (RecvExact(abHead, FRAME_HEADER_LEN)) {
        // A tunnel request counts only as the very first thing sent. Later the same bytes go
        // through the header check like any others.
        if (bFirst && memcmp(abHead, "CONNECT ", 8) == 0) {
            bFirst = false;
            if (!ServeTunnelRequest(abHead))
                break;
            continue;
        }
        bFirst = false;
        FrameHeader head;
        memcpy(&head, abHead, FRAME_HEADER_LEN);
        // Requests must come uncompressed. After a bad header the start of the next frame cannot
        // be found, so the connection ends.
        if (!IsFrameHeaderValid(head) || head.m_bCompressed)
            break;
        std::string sBody(head.m_wLength, '\0');
        if (head.m_wLength > 0 && !RecvExact(sBody.data(), sBody.size()))
            break;
        // Recorded before it is handled, so a test can see a request that is still held, refused
        // or left without an answer.
        m_pServer->Record(head.m_byType, sBody);
        if (!Handle(head.m_byType, sBody))
            break;
    }
}

// Works in two stages. Logins, password changes, version requests and heartbeats need no earlier
// login and are not held back in step mode; the rest must pass the login check and then
// WaitWhileHeld.
bool CQuoteServer::CConnection::Handle(uint8_t byType, const std::string& sBody)
{
    switch (byType) {
    case ANSWER_HEARTBEAT:
        return true; // never answered
    case ANSWER_LOGIN:
        return AnswerLogin(sBody);
    case ANSWER_DATA_LOGIN:
        return AnswerDataLogin(sBody);
    case ANSWER_PASSWORD_CHANGED:
        return AnswerPassword(sBody);
    case ANSWER_VERSION:
        // The first four bytes decide: 4 turns the connection into a live feed, other or shorter
        // bodies ask for the build number. The connection count is added to the seed, so with seed
        // 1 the second connection gets 3 if no further one has come by then.
        if (sBody.size() >= 4 && GetWireU32(sBody.data()) == 4) {
            // The real-time client's login: nothing is answered, the feed begins.
            ServeLiveFeed(m_iFd, *m_pServer->m_pSession, m_opt.uSeed + uint32_t(m_pServer->m_nConnections), m_opt.live,
                          m_pServer->m_bStopping, &m_pServer->m_liveLog,
                          [this](uint8_t byFrame, const std::string& sFrame) { m_pServer->Record(byFrame, sFrame); },
                          &m_pServer->m_bMuted);
            // The feed had the socket to itself until it returned, so there is no request loop to
            // go back to.
            return false;
        }
        {
            std::string sBuild(4, '\0');
            PutWireU32(sBuild.data(), DWORD(m_opt.iVersionBuild));
            return SendAnswer(byType, ANSWER_VERSION, {sBuild});
        }
    default:
        break;
    }
    // Checked ahead of the hold, so a client without a login is refused at once even while answers
    // are held.
    if (!m_bLoggedIn)
        return Refuse(byType, "请先登录。");
    // A lost answer is simply not sent, and the connection goes on to its next request. When the
    // server is stopping, the next RecvExact ends the loop.
    if (!m_pServer->WaitWhileHeld())
        return true;
    switch (byType) {
    case ANSWER_CONFIG_FILE:
        return AnswerConfig(sBody);
    case 6:
        return AnswerNameTable(sBody);
    case 34:
        return AnswerTradeCodes(sBody);
    default:
        break;
    }
    DATAANSWER answer;
    // No answer for this request means silence, not a refusal, and the connection stays.
    if (!m_data.Answer(byType, sBody, &answer))
        return true;
    std::vector<DATAANSWER> pushes;
    // The pushes go out ahead of the answer, so the client meets frames it did not ask for while
    // it waits.
    if (byType == m_opt.byPushBefore && m_data.MakePushes(byType, sBody, &pushes)) {
        for (const DATAANSWER& push : pushes) {
            // The push's own type is passed as the request type, so a fault set for the request's
            // type is kept for the answer itself unless the two types are equal.
            if (!SendData(push.byType, push))
                return false;
        }
    }
    return SendData(byType, answer);
}

bool CQuoteServer::CConnection::SendData(uint8_t byRequest, const DATAANSWER& answer)
{
    // Dropping in mid-answer needs something left unsent, so that fault asks for a split even
    // where the data would fit one frame.
    return SendAnswer(byRequest, answer.byType, SplitParts(answer, m_opt.fault == QFAULT_DROP_MID_ANSWER));
}

bool CQuoteServer::CConnection::Refuse(uint8_t byRequest, const char* szUtf8)
{
    return SendAnswer(byRequest, ANSWER_ERROR, {ErrorBody(1, szUtf8)});
}

// Reads the user name at 0, the password at 16 and the kind of login at 60, hence the minimum of
// 64 bytes. A shorter body closes the connection, while a wrong password gets an error answer and
// leaves it open.
bool CQuoteServer::CConnection::AnswerLogin(const std::string& sBody)
{
    if (sBody.size() < 64)
        return false;
    if (!m_pServer->CheckAccount(sBody.data(), sBody.data() + 16))
        return Refuse(ANSWER_LOGIN, "用户名或密码错误。");
    // A direct login (60: 2) makes this the data connection; the balancer's client leaves.
    m_bLoggedIn = GetWireU32(sBody.data() + 60) == 2;
    return SendAnswer(ANSWER_LOGIN, ANSWER_LOGIN, {m_pServer->MakeServerInfo()});
}

// Accepts the account only together with the three values from a balancer login, found here at
// 142, 146 and 148. They are compared with a freshly made server information, so the balancer
// login may have come over another connection.
bool CQuoteServer::CConnection::AnswerDataLogin(const std::string& sBody)
{
    if (sBody.size() < 160)
        return false;
    std::string sInfo = m_pServer->MakeServerInfo();
    bool bTicket = memcmp(sBody.data() + 142, sInfo.data() + SI_OPAQUE_A, 4) == 0
        && memcmp(sBody.data() + 146, sInfo.data() + SI_OPAQUE_B, 2) == 0
        && memcmp(sBody.data() + 148, sInfo.data() + SI_OPAQUE_C, 4) == 0;
    if (!m_pServer->CheckAccount(sBody.data(), sBody.data() + 16) || !bTicket)
        return Refuse(ANSWER_DATA_LOGIN, "登录数据服务器失败。");
    m_bLoggedIn = true;
    return SendAnswer(ANSWER_DATA_LOGIN, ANSWER_DATA_LOGIN, {std::string(4, '\0')});
}

// The body holds the user in 16 bytes, then the old and the new password in 12 each: 16 + 12 + 12
// = 40. No login is needed first, as the old password is checked here. The change lives in memory
// and holds for later logins on every connection.
bool CQuoteServer::CConnection::AnswerPassword(const std::string& sBody)
{
    if (sBody.size() < 40)
        return false;
    std::string sUser = FixedText(sBody.data(), 16);
    if (!m_pServer->CheckAccount(sBody.data(), sBody.data() + 16))
        return Refuse(ANSWER_PASSWORD_CHANGED, "原密码错误。");
    std::string sNew = FixedText(sBody.data() + 28, 12);
    if (sNew.empty())
        return Refuse(ANSWER_PASSWORD_CHANGED, "新密码不能为空。");
    {
        // Taken after CheckAccount, which locks the same non-recursive mutex itself, and released
        // before the answer is sent, so a slow client does not hold up the others.
        std::lock_guard<std::mutex> lock(m_pServer->m_cs);
        m_pServer->m_mapAccounts[sUser] = sNew;
    }
    return SendAnswer(ANSWER_PASSWORD_CHANGED, ANSWER_PASSWORD_CHANGED, {std::string(4, '\0')});
}

bool CQuoteServer::CConnection::ReadMarkets(std::vector<MarketInfo>* pMarkets)
{
    std::string sConfig;
    if (!ReadTreeFile(m_opt.sDataRoot, "cfg\\mkinfo.cfg", &sConfig))
        return false;
    // Whole records only; a trailing fragment is dropped, and entries past MAX_MARKETS are
    // ignored.
    size_t n = sConfig.size() / sizeof(MarketInfo);
    pMarkets->resize(n < MAX_MARKETS ? n : MAX_MARKETS);
    memcpy(pMarkets->data(), sConfig.data(), pMarkets->size() * sizeof(MarketInfo));
    return true;
}

// The cached file is current when its size (mod 65536) and date equal the server's: the
// answer is the 38-byte head alone. Otherwise the file follows, each part behind the head.
bool CQuoteServer::CConnection::AnswerConfig(const std::string& sBody)
{
    if (sBody.size() < CONFIG_HEAD_LEN)
        return false;
    std::string sName = FixedText(sBody.data(), 32);
    // Just these two names are served, matched in exactly this upper-case form, so a client cannot
    // ask for other paths of the tree.
    const char* szFile = sName == "MKINFO.CFG" ? "cfg\\mkinfo.cfg" : sName == "SYSTIME.DAT" ? "cfg\\systime.dat" : nullptr;
    std::string sData;
    if (!szFile || !ReadTreeFile(m_opt.sDataRoot, szFile, &sData))
        return Refuse(ANSWER_CONFIG_FILE, "没有该文件。");
    int64_t iTime = TreeFileTime(m_opt.sDataRoot, szFile);
    // A file without a readable time is dated 19700101.
    std::time_t t = std::time_t(iTime < 0 ? 0 : iTime);
    std::tm utc {};
    gmtime_r(&t, &utc);
    // The date as a decimal number in UTC: 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 =
    // 20240305.
    DWORD uDate = DWORD((utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday);
    std::string sHead(CONFIG_HEAD_LEN, '\0');
    memcpy(sHead.data(), sName.data(), sName.size());
    // The field has 16 bits, so a file of 70000 bytes is announced as 70000 - 65536 = 4464. The
    // comparison below cuts the size in the same way.
    PutWireU16(sHead.data() + 32, WORD(sData.size() & 0xFFFF));
    PutWireU32(sHead.data() + 34, uDate);
    if (GetWireU16(sBody.data() + 32) == WORD(sData.size() & 0xFFFF) && GetWireU32(sBody.data() + 34) == uDate)
        return SendAnswer(ANSWER_CONFIG_FILE, ANSWER_CONFIG_FILE, {sHead});
    DATAANSWER answer;
    answer.byType = ANSWER_CONFIG_FILE;
    answer.sHead = sHead;
    answer.sData = sData;
    return SendData(ANSWER_CONFIG_FILE, answer);
}

// The first byte of the request is an index into mkinfo.cfg. An index past the markets or a
// missing table still gets an answer, the market byte with no rows, rather than an error.
bool CQuoteServer::CConnection::AnswerNameTable(const std::string& sBody)
{
    if (sBody.empty())
        return false;
    uint8_t byMarket = uint8_t(sBody[0]);
    std::vector<MarketInfo> markets;
    std::string sRows;
    if (ReadMarkets(&markets) && byMarket < markets.size()) {
        const MarketInfo& info = markets[byMarket];
        std::string sFile = "data\\" + FixedText(info.m_szCode, sizeof info.m_szCode) + "\\nametbl."
            + FixedText(info.m_szExt, sizeof info.m_szExt);
        ReadTreeFile(m_opt.sDataRoot, sFile, &sRows);
        // Cuts off an incomplete last row, so that the client receives whole rows.
        sRows.resize(sRows.size() / sizeof(NameTableRow) * sizeof(NameTableRow));
    }
    DATAANSWER answer;
    answer.byType = 6;
    answer.sHead = std::string(1, char(byMarket));
    answer.sData = sRows;
    answer.nRecord = sizeof(NameTableRow);
    return SendData(6, answer);
}

// Joins two tables by row number: row i of nametble supplies the trade code for row i of nametbl.
// Anything missing gives an answer with no records, as in AnswerNameTable.
bool CQuoteServer::CConnection::AnswerTradeCodes(const std::string& sBody)
{
    if (sBody.empty())
        return false;
    uint8_t byMarket = uint8_t(sBody[0]);
    std::vector<MarketInfo> markets;
    std::string sRecords;
    if (ReadMarkets(&markets) && byMarket < markets.size()) {
        const MarketInfo& info = markets[byMarket];
        std::string sFolder = "data\\" + FixedText(info.m_szCode, sizeof info.m_szCode) + "\\";
        std::string sExt = FixedText(info.m_szExt, sizeof info.m_szExt);
        std::string sNames, sCodes;
        if (ReadTreeFile(m_opt.sDataRoot, sFolder + "nametbl." + sExt, &sNames)
            && ReadTreeFile(m_opt.sDataRoot, sFolder + "nametble." + sExt, &sCodes)) {
            // The tables may differ in length; rows without a partner are left out.
            size_t n = std::min(sNames.size() / sizeof(NameTableRow), sCodes.size() / sizeof(TradeCodeRow));
            for (size_t i = 0; i < n; i++) {
                const char* pTrade = sCodes.data() + i * sizeof(TradeCodeRow);
                // A row that begins with a zero byte has no trade code and yields no record.
                if (!pTrade[0])
                    continue;
                NameTableRow row;
                memcpy(&row, sNames.data() + i * sizeof row, sizeof row);
                // Seven bytes of trade code, then up to six of the instrument's code. The zero
                // fill pads a shorter code and leaves byte 13 as terminator.
                char abRecord[14] = {};
                memcpy(abRecord, pTrade, 7);
                memcpy(abRecord + 7, row.m_szCode, strnlen(row.m_szCode, 6));
                sRecords.append(abRecord, 14);
            }
        }
    }
    DATAANSWER answer;
    answer.byType = 34;
    answer.sHead = std::string(1, char(byMarket));
    answer.sData = sRecords;
    answer.nRecord = 14;
    return SendAnswer(34, 34, SplitParts(answer, false));
}

// Parts of at most the body size the client takes: 8192 bytes, or 16379 when compressed
// (each part must still compress into 8192).
std::vector<std::string> CQuoteServer::CConnection::SplitParts(const DATAANSWER& answer, bool bAtLeastTwo)
{
    const std::string& sData = answer.sData;
    // Data without a record size may be cut at any byte.
    const size_t nRecord = answer.nRecord ? answer.nRecord : 1;
    // Cuts the data into bodies of at most nMaxBody bytes, repeating the head in front of each and
    // keeping records whole. With a 1-byte head, 14-byte records and 8192 bytes, (8192 - 1) / 14
    // gives 585 records, or 8190 bytes of data per part.
    auto split = [&](size_t nMaxBody) {
        std::vector<std::string> aParts;
        if (answer.bHeadOnlyFirst)
            aParts.push_back(answer.sHead);
        size_t nRecords = sData.size() / nRecord;
        // When two parts are wanted, the first takes half the records rounded up: of 5 records it
        // takes 3 and leaves 2. A single record cannot be divided, so that answer may stay in one
        // part.
        size_t nCap = bAtLeastTwo && nRecords >= 2 ? (nRecords + 1) / 2 * nRecord : sData.size();
        size_t at = 0;
        bool bFirst = !answer.bHeadOnlyFirst;
        // The body runs once even for empty data, so such an answer still goes out with its head.
        do {
            std::string sPart = answer.sHead + (bFirst ? answer.sFirst : std::string());
            size_t nRoom = nMaxBody > sPart.size() ? (nMaxBody - sPart.size()) / nRecord * nRecord : 0;
            size_t n = std::min({nRoom, nCap, sData.size() - at});
            // If the head leaves no room for a single record, one is sent all the same; otherwise
            // the loop would not advance.
            if (n == 0 && at < sData.size())
                n = std::min(nRecord, sData.size() - at);
            aParts.push_back(sPart + sData.substr(at, n));
            at += n;
            bFirst = false;
        } while (at < sData.size());
        return aParts;
    };
    // Large parts are tried first. If even one does not compress to the frame limit, the whole
    // answer is cut again at the smaller size, where each part can go out uncompressed if need be.
    if (m_opt.bCompress) {
        std::vector<std::string> aParts = split(LZW_MAX_EXPANDED);
        bool bFits = true;
        for (const std::string& s : aParts)
            bFits = bFits && m_lzw.Compress(s.data(), s.size()).size() <= size_t(FRAME_MAX_BODY);
        if (bFits)
            return aParts;
    }
    return split(FRAME_MAX_BODY);
}

bool CQuoteServer::CConnection::SendAnswer(uint8_t byRequest, uint8_t byType, const std::vector<std::string>& aParts)
{
    QUOTEFAULT fault = QFAULT_NONE;
    // TakeFault stands last because it uses up one of the limited faults; it must run only for an
    // answer of the chosen type. It is asked once per answer, not once per part.
    if (byRequest == m_opt.byFaultType && m_opt.fault != QFAULT_NONE && m_pServer->TakeFault())
        fault = m_opt.fault;
    if (fault == QFAULT_NO_ANSWER)
        return true;
    if (fault == QFAULT_REFUSED) {
        const std::string sBody = ErrorBody(1, "暂时无法提供。");
        return SendFrame(MakeFrameHeader(ANSWER_ERROR, WORD(sBody.size())), sBody, false);
    }
    WORD wCount = WORD(aParts.size());
    for (WORD i = 0; i < wCount; i++) {
        // A copy, since faults and compression change the body while the caller's parts are const.
        std::string sBody = aParts[i];
        const bool bEchoesStart = byType == 10 || byType == 12 || byType == 20 || byType == 40;
        // The field covers bytes 10 to 13, hence the minimum of 14. It is cleared in every part,
        // and before compression, while the offsets still refer to the plain body.
        if (fault == QFAULT_ZERO_ECHO && bEchoesStart && sBody.size() >= 14)
            PutWireU32(sBody.data() + 10, 0);
        FrameHeader head = MakeFrameHeader(fault == QFAULT_UNKNOWN_TYPE ? 250 : byType, 0, wCount, i);
        if (m_opt.bCompress && fault != QFAULT_FULL_BODY) {
            std::string sPacked = m_lzw.Compress(sBody.data(), sBody.size());
            // Compression is used only where it saves bytes, so small bodies often travel as they
            // are. The flag in the header tells the client which form it got.
            if (sPacked.size() < sBody.size() && sPacked.size() <= size_t(FRAME_MAX_BODY)) {
                sBody = sPacked;
                head.m_bCompressed = 1;
            }
        }
        // These faults spoil the first frame only. They come after compression, so they act on the
        // bytes that will really be sent.
        if (i == 0) {
            switch (fault) {
            case QFAULT_BAD_MAGIC: head.m_byMagic = 'X'; break;
            case QFAULT_LONG_BODY: sBody.resize(FRAME_MAX_BODY + 1, ' '); break;
            case QFAULT_INDEX_PAST_COUNT: head.m_wIndex = head.m_wCount; break;
            case QFAULT_COUNT_ZERO: head.m_wCount = 0; break;
            case QFAULT_BAD_LZW: {
                // The mark, the 9-bit byte 65, then the code 511, far above the next free one.
                sBody = "WMC15\x20\xFF\xC0";
                head.m_bCompressed = 1;
                break;
            }
            case QFAULT_FULL_BODY:
                sBody.resize(FRAME_MAX_BODY, '\0');
                head.m_bCompressed = 0;
                break;
            default:
                break;
            }
        }
        // Set last, because compression and the faults above change the size. The long body is
        // thus announced with its true 8193 bytes.
        head.m_wLength = WORD(sBody.size());
        if (fault == QFAULT_TRICKLE && i == 0)
            return TrickleFrame(head, sBody);
        if (!SendFrame(head, sBody, fault == QFAULT_SPLIT_HEADER))
            return false;
        // Returning false makes Serve finish and the socket close, with the client still waiting
        // for the other parts. An answer of one part goes out complete and the connection stays.
        if (fault == QFAULT_DROP_MID_ANSWER && wCount > 1)
            return false;
    }
    return true;
}

// The header, then the body a byte a second, while the client takes it and the server runs.
bool CQuoteServer::CConnection::TrickleFrame(const FrameHeader& head, const std::string& sBody)
{
    int one = 1;
    // Without this the system could gather several single bytes into one segment.
    setsockopt(m_iFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!Send(&head, FRAME_HEADER_LEN))
        return false;
    for (char c : sBody) {
        for (int iWaited = 0; iWaited < 1000; iWaited += POLL_MS) {
            if (m_pServer->m_bStopping)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
        if (!Send(&c, 1))
            return false;
    }
    return true;
}

// Sends header and body in one call, or in up to four pieces when bSplit is set.
bool CQuoteServer::CConnection::SendFrame(const FrameHeader& head, const std::string& sBody, bool bSplit)
{
    std::string sFrame(reinterpret_cast<const char*>(&head), FRAME_HEADER_LEN);
    sFrame += sBody;
    if (!bSplit)
        return Send(sFrame.data(), sFrame.size());
    // Pieces with pauses between them, so the client reads them one by one.
    size_t aCuts[] = {4, FRAME_HEADER_LEN, FRAME_HEADER_LEN + sBody.size() / 2, sFrame.size()};
    size_t at = 0;
    for (size_t cut : aCuts) {
        if (cut <= at)
            continue;
        int one = 1;
        setsockopt(m_iFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!Send(sFrame.data() + at, cut - at))
            return false;
        at = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

// m_pSession is built from m_options, which is declared first and so is ready by then.
CQuoteServer::CQuoteServer(const QUOTESERVEROPTIONS& options)
    : m_options(options), m_pSession(std::make_unique<CDemoSession>(m_options.sDataRoot, m_options.uSeed, m_options.live))
{
    m_mapAccounts[options.sUser] = options.sPassword;
    if (m_options.bSteppedFeed)
        m_options.live.pRoundsToGo = &m_nRoundsToGo;
}

// Waits for the end of the epoch it began in, not for m_bHolding to fall: a release followed at
// once by a new hold would otherwise keep the old request waiting. For example, a request held in
// epoch 0 finds m_mapLost[0] set to true after LoseAnswers and returns false, whatever happens in
// epoch 1.
bool CQuoteServer::WaitWhileHeld()
{
    std::unique_lock<std::mutex> lock(m_csHold);
    if (!m_bHolding)
        return true;
    const uint64_t uEpoch = m_uHoldEpoch;
    m_nHeld++;
    m_cvHold.wait(lock, [&] { return m_uHoldEpoch != uEpoch || m_bStopping; });
    m_nHeld--;
    auto it = m_mapLost.find(uEpoch);
    return !m_bStopping && (it == m_mapLost.end() || !it->second);
}

void CQuoteServer::HoldAnswers()
{
    std::lock_guard<std::mutex> lock(m_csHold);
    m_bHolding = true;
}

// Notes the outcome under the current epoch and moves to the next one in a single step under the
// lock, so a waking thread finds its entry in place.
void CQuoteServer::ReleaseAnswers()
{
    std::lock_guard<std::mutex> lock(m_csHold);
    m_mapLost[m_uHoldEpoch++] = false;
    m_bHolding = false;
    m_cvHold.notify_all();
}

void CQuoteServer::LoseAnswers()
{
    std::lock_guard<std::mutex> lock(m_csHold);
    m_mapLost[m_uHoldEpoch++] = true;
    m_bHolding = false;
    m_cvHold.notify_all();
}

bool CQuoteServer::Holding()
{
    std::lock_guard<std::mutex> lock(m_csHold);
    return m_bHolding;
}

// Falls as the waiting threads wake up, so it may stay above zero for a moment after a release or
// loss.
int CQuoteServer::HeldCount()
{
    std::lock_guard<std::mutex> lock(m_csHold);
    return m_nHeld;
}

// Shuts the sockets down but leaves closing to their threads, which wake, find the stream ended
// and tidy up. The server keeps listening, so clients may connect again.
void CQuoteServer::DropConnections()
{
    std::lock_guard<std::mutex> lock(m_cs);
    for (int fd : m_aFds)
        shutdown(fd, SHUT_RDWR);
}

void CQuoteServer::AdvanceClock(int nMinutes)
{
    m_pSession->AdvanceClock(nMinutes);
}

int CQuoteServer::ServerMinute()
{
    return m_pSession->ServerMinute();
}

PackedDateTime CQuoteServer::MarketTime(int iMarket)
{
    return m_pSession->MarketTime(iMarket);
}

CQuoteServer::~CQuoteServer()
{
    Stop();
}

// A valid m_iListenFd marks the server as running, so a second call changes nothing. After a
// failure it is back at -1 and Start may be tried again.
bool CQuoteServer::Start()
{
    if (m_iListenFd >= 0)
        return true;
    m_iListenFd = socket(AF_INET, SOCK_STREAM, 0);
    if (m_iListenFd < 0)
        return false;
    int one = 1;
    // Lets the port be bound again while connections of an earlier run still linger in the system.
    setsockopt(m_iListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_options.uPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    if (bind(m_iListenFd, (sockaddr*)&addr, sizeof addr) != 0 || listen(m_iListenFd, 64) != 0
        || getsockname(m_iListenFd, (sockaddr*)&addr, &nLen) != 0 || pipe(m_aiWake) != 0) {
        close(m_iListenFd);
        m_iListenFd = -1;
        return false;
    }
    // Read back from the socket, because with port 0 the system has chosen the number.
    m_uPort = ntohs(addr.sin_port);
    m_bStopping = false;
    m_acceptThread = std::thread(&CQuoteServer::AcceptLoop, this);
    return true;
}

// Does nothing unless the server runs. When it returns, the accept thread and the connection
// threads have ended.
void CQuoteServer::Stop()
{
    if (m_iListenFd < 0)
        return;
    m_bStopping = true;
    {
        // The lock matters although m_bStopping is atomic: it keeps the notification from falling
        // between a waiter's test of the flag and its going to sleep, where it would be missed.
        std::lock_guard<std::mutex> lock(m_csHold);
        m_cvHold.notify_all();
    }
    if (write(m_aiWake[1], "x", 1) < 0) {
        // The accept loop also wakes on its poll interval.
    }
    // Joined before the lists are read, so no further connection can be added behind the loop
    // below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> aThreads;
    {
        std::lock_guard<std::mutex> lock(m_cs);
        for (int fd : m_aFds)
            shutdown(fd, SHUT_RDWR);
        // The threads are taken out under the lock but joined without it, since each one needs
        // m_cs to remove its descriptor before it can end.
        aThreads.swap(m_aThreads);
    }
    for (std::thread& t : aThreads)
        t.join();
    close(m_iListenFd);
    close(m_aiWake[0]);
    close(m_aiWake[1]);
    m_iListenFd = -1;
    m_aFds.clear();
}

void CQuoteServer::AcceptLoop()
{
    while (!m_bStopping) {
        pollfd pfds[2] = {{m_iListenFd, POLLIN, 0}, {m_aiWake[0], POLLIN, 0}};
        // The wake pipe needs no reading: its byte merely ends the poll, and the loop condition
        // then sees the stop flag.
        if (poll(pfds, 2, POLL_MS) <= 0 || !(pfds[0].revents & POLLIN))
            continue;
        int fd = accept(m_iListenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        m_nConnections++;
        // Held while the descriptor and its thread are both entered, so Stop and DropConnections
        // find the lists consistent.
        std::lock_guard<std::mutex> lock(m_cs);
        m_aFds.push_back(fd);
        m_aThreads.emplace_back([this, fd] {
            CConnection(this, fd).Serve();
            // Declared ahead of close, so the lock covers both the removal and the closing. No one
            // can then shut down a descriptor number the system has already given to something
            // else.
            std::lock_guard<std::mutex> lockFds(m_cs);
            for (size_t i = 0; i < m_aFds.size(); i++) {
                if (m_aFds[i] == fd) {
                    m_aFds.erase(m_aFds.begin() + long(i));
                    break;
                }
            }
            close(fd);
        });
    }
}

// Several connections may ask at once. If another one changes the counter first, the exchange
// fails, n is loaded afresh and the limit is checked again, so with a limit of 1 exactly one
// answer carries the fault.
bool CQuoteServer::TakeFault()
{
    uint32_t n = m_uFaultsSent;
    do {
        if (m_options.uFaultCount != 0 && n >= m_options.uFaultCount)
            return false;
    } while (!m_uFaultsSent.compare_exchange_weak(n, n + 1));
    return true;
}

void CQuoteServer::Record(uint8_t byType, const std::string& sBody)
{
    std::lock_guard<std::mutex> lock(m_cs);
    m_aReceived.push_back({byType, sBody});
}

std::vector<RECEIVEDFRAME> CQuoteServer::GetReceived()
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_aReceived;
}

// An unknown user gives an empty string.
std::string CQuoteServer::GetPassword(const std::string& sUser)
{
    std::lock_guard<std::mutex> lock(m_cs);
    auto it = m_mapAccounts.find(sUser);
    return it == m_mapAccounts.end() ? std::string() : it->second;
}

// Compares at most 16 characters of the name and 12 of the password, the widths of the wire
// fields, so a longer configured password could not match.
bool CQuoteServer::CheckAccount(const char* pUser, const char* pPassword)
{
    std::lock_guard<std::mutex> lock(m_cs);
    auto it = m_mapAccounts.find(FixedText(pUser, 16));
    return it != m_mapAccounts.end() && it->second == FixedText(pPassword, 12);
}

// Rights to every class of every configured market and to features 1-32 (the news types);
// the data server is this one; the three values the data login must present come from the
// seed.
std::string CQuoteServer::MakeServerInfo()
{
    std::string sInfo(SERVERINFO_SIZE, '\0');
    char* p = sInfo.data();
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    // Day in the low 5 bits, month in the next 4, year modulo 128 above: 5 March 2024 gives 5 + 3
    // * 32 + 104 * 512 = 53349.
    PutWireU16(p + SI_DATE, WORD(utc.tm_mday | (utc.tm_mon + 1) << 5 | ((utc.tm_year + 1900) % 128) << 9));
    std::string sConfig;
    size_t nMarkets = 0;
    if (ReadTreeFile(m_options.sDataRoot, "cfg\\mkinfo.cfg", &sConfig))
        nMarkets = std::min<size_t>(sConfig.size() / sizeof(MarketInfo), MAX_MARKETS);
    for (size_t m = 0; m < nMarkets; m++) {
        MarketInfo info;
        memcpy(&info, sConfig.data() + m * sizeof info, sizeof info);
        for (unsigned c = 0; c < info.m_wClassCount && c < MAX_CLASSES; c++) {
            // Each market has 16 bits, counted from the highest bit of each byte: class 2 of
            // market 1 is bit 18, so byte 2 gets 0x80 >> 2 = 0x20.
            unsigned uBit = unsigned(m) * 16 + c;
            p[SI_MARKET_RIGHTS + uBit / 8] = char(p[SI_MARKET_RIGHTS + uBit / 8] | (0x80 >> (uBit % 8)));
        }
    }
    memset(p + SI_FEATURE_RIGHTS, 0xFF, 4);
    const unsigned char abIp[4] = {127, 0, 0, 1};
    memcpy(p + SI_DATA_SERVER, abIp, 4);
    // These depend on nothing but the seed, so every call gives the same values. AnswerDataLogin
    // relies on that.
    PutWireU32(p + SI_OPAQUE_A, 0x5EED0000u ^ m_options.uSeed);
    PutWireU16(p + SI_OPAQUE_B, WORD(m_options.uSeed * 7919u));
    PutWireU32(p + SI_OPAQUE_C, ~m_options.uSeed);
    return sInfo;
}

CQuoteServerProcess::~CQuoteServerProcess()
{
    Stop();
}

// Starts the program with its standard output on a pipe and waits up to iTimeoutMs for the line
// that names the port. Any other first line, or none, stops the child again and returns false.
bool CQuoteServerProcess::Start(const std::string& sProgram, const std::vector<std::string>& args, int iTimeoutMs)
{
    int aiPipe[2];
    if (pipe(aiPipe) != 0)
        return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(aiPipe[0]);
        close(aiPipe[1]);
        return false;
    }
    if (pid == 0) {
        dup2(aiPipe[1], STDOUT_FILENO);
        close(aiPipe[0]);
        close(aiPipe[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(sProgram.c_str()));
        for (const std::string& s : args)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv(sProgram.c_str(), argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and buffered output that the
        // child inherited from the parent.
        _exit(127);
    }
    // With the parent's copy of the write end closed, a child that dies ends the stream, and the
    // loop below breaks off without waiting for the deadline.
    close(aiPipe[1]);
    m_iPid = pid;
    m_iOutFd = aiPipe[0];
    // The program's first line: "listening on 127.0.0.1:<port>".
    std::string sLine;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    while (sLine.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd = {m_iOutFd, POLLIN, 0};
        if (poll(&pfd, 1, POLL_MS) <= 0)
            continue;
        char c;
        if (read(m_iOutFd, &c, 1) != 1)
            break;
        sLine.push_back(c);
    }
    // The port follows the last colon; the conversion stops at the line's end, so ":40123" and a
    // newline give 40123.
    size_t at = sLine.rfind(':');
    if (sLine.compare(0, 13, "listening on ") != 0 || at == std::string::npos) {
        Stop();
        return false;
    }
    m_uPort = uint16_t(std::stoi(sLine.substr(at + 1)));
    return true;
}

void CQuoteServerProcess::Stop()
{
    // The test also protects against a second call: kill with a pid of -1 would signal every
    // process this one may signal. waitpid blocks until the child is gone and clears its entry
    // from the process table.
    if (m_iPid > 0) {
        kill(m_iPid, SIGTERM);
        int iStatus;
        waitpid(m_iPid, &iStatus, 0);
        m_iPid = -1;
    }
    if (m_iOutFd >= 0) {
        close(m_iOutFd);
        m_iOutFd = -1;
    }
}
