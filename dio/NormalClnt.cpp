/*
 * Moves framed requests and answers over one socket in two modes. During login, RecvHeaderSync and
 * then RecvBodySync block until a frame is in and leave its body at m_pAnswer. After EnableAsync,
 * notifications drive OnReceive and OnSend, and bodies reach DispatchInfo through DispatchBody.
 * Both modes use m_Head and m_Unpacked, so a blocking exchange must not overlap asynchronous
 * receiving. A failed receive, send notification, heartbeat or liveness check ends in OnClose.
 */
#include "dio/NormalClnt.h"

#include "dio/RequestEncoder.h"
#include "dio/RequestQueue.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"

#include <cstring>

TNormalClnt* g_pNormalClnt = nullptr;
void (*g_pfnNetLog)(const char* szText) = nullptr;
HWND g_hMainFrame = nullptr;
HWND g_hNoticeWindow = nullptr;

DWORD TNormalClnt::m_sdwIoTimeout = 15000;

namespace {

constexpr long ASYNC_EVENTS = FD_READ | FD_WRITE | FD_CLOSE;

} // namespace

TNormalClnt::TNormalClnt()
    : m_bAsync(0), m_bViaBalancer(1), m_pAnswer(nullptr), m_nAnswerLen(0), m_stLogin {}, m_szText {},
      m_pRights(nullptr), m_byPartType(0), m_szPartPath {}, m_bUnplaced(0), m_bAnswerCut(0), m_bDayAnswerDropped(0), m_uPartRecords(0),
      m_iNewsTextId(-1), m_uNewsNewest(0), m_szNoteName {}, m_uF10Offset(0), m_iRecordsAt(RECORDS_BROKEN),
      m_bAppendRows(0), m_iNameMarket(-1), m_bHaveLastRecord(0), m_byLastRecordType(0), m_byLastMarket(0), m_wLastRow(0), m_uLastPrice(0),
      m_fLastVolume(0), m_szBarCarryPath {}, m_bReceiving(0)
{
}

TNormalClnt::~TNormalClnt()
{
    OnClose();
    // The two names of the client go with it.
    if (g_pNormalClnt == this)
        g_pNormalClnt = nullptr;
    if (g_pHistoryClient == this)
        g_pHistoryClient = nullptr;
}

bool TNormalClnt::EnableAsync()
{
    // Selecting again makes Winsock post a new notification when data is already waiting or the
    // socket is writable, which is why the receive and send paths come back here.
    if (AsyncSelect(ASYNC_EVENTS)) {
        m_bAsync = 1;
        return true;
    }
    OnClose();
    return false;
}

void TNormalClnt::OnClose(int)
{
    // Several paths can report the same broken connection; only the first gets past this test, so
    // one notice is posted per connection.
    if (m_hSocket == INVALID_SOCKET)
        return;
    Close();
    // A half-received or half-sent frame must not run into the byte stream of the next connection.
    m_bAwaitingBody = 0;
    m_nRecvLen = 0;
    m_nSendLen = 0;
    m_nAnswerLen = 0;
    ResetAnswerState();
    PostMessage(g_hNoticeWindow, UM_CLIENT_CLOSED, 0, 0);
}

void TNormalClnt::OnReceive(int)
{
    // A handler that pumps messages while an answer is applied (a sent notice, a message
    // box) may bring a nested notification: the loop below reads until the socket would
    // block, so it takes those bytes itself.
    if (m_bReceiving)
        return;
    m_bReceiving = 1;
    // A handler may close the socket while its answer is applied, so it is tested before each
    // round.
    while (m_hSocket != INVALID_SOCKET) {
        int r = ReceiveFrames();
        if (r < 0) {
            OnClose();
            break;
        }
        if (r == 0) {
            EnableAsync();
            break;
        }
    }
    m_bReceiving = 0;
}

bool TNormalClnt::CheckHead(bool bFollowing)
{
    if (IsFrameHeaderValid(m_Head))
        return true;
    NetLog(bFollowing ? "收到错误的包头 (AnalyzeInfoBody)" : "收到错误的包头 (AnalyzeInfoHead)");
    return false;
}

int TNormalClnt::DispatchBody(const char* pBody)
{
    if (!m_Head.m_bCompressed)
        return DispatchInfo((const BYTE*)pBody, m_Head.m_wLength);
    // m_wLength counts the bytes received, nOut the expanded ones: 300 compressed bytes that
    // expand to 1000 are dispatched with length 1000.
    int nOut = UnpackLzw((const BYTE*)pBody, m_Head.m_wLength);
    if (nOut < 0) {
        NetLog("解压失败1 (AnalyzeInfoBody)");
        return -1;
    }
    return DispatchInfo(m_Unpacked, nOut);
}

int TNormalClnt::FlushSend()
{
    int r = SendPending();
    if (r >= 0 && m_bAsync)
        EnableAsync();
    return r;
}

int TNormalClnt::SendRequest(const RequestRecord& r)
{
    BYTE abBody[REQUEST_MAX_BODY];
    BYTE byType = 0;
    int nLen = EncodeRequest(r, m_bViaBalancer != 0, abBody, &byType);
    if (nLen < 0)
        return -1;
    if (r.m_byKind == REQ_RT_MSG)
        NetLog("申请即时消息 (SendRequest)");
    return SendFrame(byType, abBody, nLen);
}

int TNormalClnt::SendFrame(BYTE byType, const void* pBody, int nLen)
{
    // A refused frame returns -1 and leaves the connection open; closing it is up to the caller.
    if (m_hSocket == INVALID_SOCKET || FRAME_HEADER_LEN + nLen > FRAME_MAX_REQUEST || !QueueFrame(byType, pBody, nLen))
        return -1;
    return FlushSend();
}

void TNormalClnt::OnSend(int)
{
    if (m_nSendLen > 0 && SendPending() < 0) {
        OnClose();
        return;
    }
    if (m_bAsync)
        EnableAsync();
}

bool TNormalClnt::CheckAlive(DWORD dwNow)
{
    if (m_hSocket == INVALID_SOCKET)
        return false;
    // Requests expire, and silence counts, only in asynchronous mode; a stalled frame or a run of
    // expired requests closes the connection in either mode.
    if (m_bAsync)
        ExpireRequests();
    if (m_hSocket != INVALID_SOCKET
        && (IsFrameOverdue(dwNow) || g_nReqExpiredInRow >= REQUEST_EXPIRED_IN_ROW_LIMIT
            || (m_bAsync && IsSilentFor(dwNow, m_sdwSilenceTimeout)))) {
        NetLog("应答中断 (CheckAlive)");
        OnClose();
    } else if (m_hSocket != INVALID_SOCKET && m_bAsync && IsSilentFor(dwNow, m_sdwSilenceTimeout / 3)) {
        // Heartbeats are not answered: a connection nothing is asked on hears from its server
        // by asking for the news, which every server answers.
        RequestNewsList(0, 0, NEWS_QUIET_COOKIE);
    }
    return m_hSocket != INVALID_SOCKET;
}

bool TNormalClnt::SendHeartbeat()
{
    // A result of 0 means the heartbeat is still queued and counts as success; one that no longer
    // fits the queue closes the connection.
    if (SendFrame(ANSWER_HEARTBEAT, nullptr, 0) >= 0)
        return true;
    OnClose();
    return false;
}

bool TNormalClnt::RecvHeaderSync()
{
    int nHave = 0;
    while (nHave < FRAME_HEADER_LEN) {
        // TCP may deliver the header in pieces, so each read continues behind the bytes already
        // held.
        int r = Receive((char*)&m_Head + nHave, FRAME_HEADER_LEN - nHave, 0);
        if (r <= 0)
            return false;
        nHave += r;
    }
    return IsFrameHeaderValid(m_Head);
}

int TNormalClnt::RecvBodySync()
{
    int nLen = m_Head.m_wLength;
    // The length comes from the peer and is checked before anything is written to m_RecvBuf.
    if (nLen > FRAME_MAX_BODY)
        return -1;
    for (int nHave = 0; nHave < nLen;) {
        int r = Receive(m_RecvBuf + nHave, nLen - nHave, 0);
        if (r < 1)
            return -1;
        nHave += r;
    }
    if (!m_Head.m_bCompressed) {
        // m_pAnswer borrows the receive or the unpack buffer, so the answer must be used before
        // the next frame is read.
        m_pAnswer = (const BYTE*)m_RecvBuf;
        return nLen;
    }
    int nOut = UnpackLzw((const BYTE*)m_RecvBuf, nLen);
    if (nOut >= 0)
        m_pAnswer = m_Unpacked;
    return nOut;
}
