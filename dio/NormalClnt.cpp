#include "dio/NormalClnt.h"

#include "dio/LCompressLite.h"
#include "dio/RequestEncoder.h"
#include "dio/RequestQueue.h"
#include "platform/MsgCore.h"
#include "platform/PlatFile.h"

#include <cstring>
#include <new>

TNormalClnt* g_pNormalClnt = nullptr;
HWND g_hMainFrame = nullptr;

DWORD TNormalClnt::m_sdwIoTimeout = 15000;

namespace {

constexpr long ASYNC_EVENTS = FD_READ | FD_WRITE | FD_CLOSE;

} // namespace

TNormalClnt::TNormalClnt()
    : m_bAsync(0), m_bViaBalancer(1), m_Head {}, m_bAwaitingBody(0), m_nRecvLen(0), m_nSendLen(0),
      m_pLzw(new (std::nothrow) LCompressLite), m_pAnswer(nullptr), m_nAnswerLen(0), m_stLogin {}, m_szText {},
      m_pRights(nullptr), m_byPartType(0), m_szPartPath {}, m_bLateAnswer(0), m_iNewsTextId(-1), m_uNewsNewest(0),
      m_szNoteName {}, m_uF10Offset(0), m_iTrendAt(TREND_BROKEN), m_bAppendRows(0), m_iNameMarket(-1)
{
}

TNormalClnt::~TNormalClnt()
{
    OnClose();
    delete m_pLzw;
    // The two names of the client go with it.
    if (g_pNormalClnt == this)
        g_pNormalClnt = nullptr;
    if (g_pHistoryClient == this)
        g_pHistoryClient = nullptr;
}

bool TNormalClnt::CreateSocket()
{
    if (!Create(SOCK_STREAM, 0, AF_INET))
        return false;
    DWORD dwMs = m_sdwIoTimeout;
    ws::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVTIMEO, (const char*)&dwMs, sizeof dwMs);
    ws::setsockopt(m_hSocket, SOL_SOCKET, SO_SNDTIMEO, (const char*)&dwMs, sizeof dwMs);
    return true;
}

bool TNormalClnt::EnableAsync()
{
    if (AsyncSelect(ASYNC_EVENTS)) {
        m_bAsync = 1;
        return true;
    }
    OnClose();
    return false;
}

void TNormalClnt::OnClose(int)
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    Close();
    m_bAwaitingBody = 0;
    m_nRecvLen = 0;
    m_nSendLen = 0;
    m_nAnswerLen = 0;
    ResetAnswerState();
    PostMessage(g_hMainFrame, UM_CLIENT_CLOSED, 0, 0);
}

void TNormalClnt::OnReceive(int)
{
    for (;;) {
        if (m_hSocket == INVALID_SOCKET)
            return;
        if (m_nRecvLen >= FRAME_RECV_BUF) {
            OnClose();
            return;
        }
        int r = Receive(m_RecvBuf + m_nRecvLen, FRAME_RECV_BUF - m_nRecvLen, 0);
        if (r == 0) {
            OnClose();
            return;
        }
        if (r < 0) {
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                EnableAsync();
            else
                OnClose();
            return;
        }
        m_nRecvLen += r;
        if (!AnalyzeInfoHead()) {
            OnClose();
            return;
        }
    }
}

bool TNormalClnt::AnalyzeInfoHead()
{
    int nConsumed;
    if (m_bAwaitingBody) {
        if (m_nRecvLen < m_Head.m_wLength)
            return true;
        nConsumed = AnalyzeInfoBody(m_RecvBuf, m_nRecvLen);
    } else {
        if (m_nRecvLen < FRAME_HEADER_LEN)
            return true;
        memcpy(&m_Head, m_RecvBuf, FRAME_HEADER_LEN);
        if (!IsFrameHeaderValid(m_Head)) {
            NetLog("收到错误的包头 (AnalyzeInfoHead)");
            return false;
        }
        if (m_nRecvLen - FRAME_HEADER_LEN < m_Head.m_wLength) {
            m_nRecvLen -= FRAME_HEADER_LEN;
            memmove(m_RecvBuf, m_RecvBuf + FRAME_HEADER_LEN, m_nRecvLen);
            m_bAwaitingBody = 1;
            return true;
        }
        nConsumed = AnalyzeInfoBody(m_RecvBuf + FRAME_HEADER_LEN, m_nRecvLen - FRAME_HEADER_LEN);
        if (nConsumed >= 0)
            nConsumed += FRAME_HEADER_LEN;
    }
    // A handler may have closed the connection, which emptied the buffer.
    if (nConsumed < 0 || m_hSocket == INVALID_SOCKET)
        return false;
    m_nRecvLen -= nConsumed;
    memmove(m_RecvBuf, m_RecvBuf + nConsumed, m_nRecvLen);
    return true;
}

int TNormalClnt::AnalyzeInfoBody(const char* pData, int nAvailable)
{
    int nConsumed = 0;
    for (;;) {
        if (DispatchBody(pData + nConsumed) < 0 || m_hSocket == INVALID_SOCKET)
            return -1;
        nConsumed += m_Head.m_wLength;
        if (nAvailable - nConsumed < FRAME_HEADER_LEN) {
            m_bAwaitingBody = 0;
            return nConsumed;
        }
        memcpy(&m_Head, pData + nConsumed, FRAME_HEADER_LEN);
        if (!IsFrameHeaderValid(m_Head)) {
            NetLog("收到错误的包头 (AnalyzeInfoBody)");
            return -1;
        }
        nConsumed += FRAME_HEADER_LEN;
        if (nAvailable - nConsumed < m_Head.m_wLength) {
            m_bAwaitingBody = 1;
            return nConsumed;
        }
    }
}

// Expands a compressed body, then hands it to the dispatcher.
int TNormalClnt::DispatchBody(const char* pBody)
{
    if (!m_Head.m_bCompressed)
        return DispatchInfo((const BYTE*)pBody, m_Head.m_wLength);
    int nOut = 0;
    if (!m_pLzw
        || m_pLzw->Decompress((const BYTE*)pBody, m_Head.m_wLength, m_Unpacked, FRAME_UNPACK_ROOM, &nOut) != LZW_OK) {
        NetLog("解压失败1 (AnalyzeInfoBody)");
        return -1;
    }
    return DispatchInfo(m_Unpacked, nOut);
}

int TNormalClnt::FlushSend()
{
    int r = Send(m_SendBuf, m_nSendLen, 0);
    if (r < 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return -1;
        if (m_bAsync)
            EnableAsync();
        return 0;
    }
    m_nSendLen -= r;
    memmove(m_SendBuf, m_SendBuf + r, m_nSendLen);
    if (m_bAsync)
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
    if (m_hSocket == INVALID_SOCKET || nLen < 0 || FRAME_HEADER_LEN + nLen > FRAME_MAX_REQUEST
        || m_nSendLen + FRAME_HEADER_LEN + nLen > FRAME_SEND_BUF)
        return -1;
    FrameHeader head = MakeFrameHeader(byType, WORD(nLen));
    memcpy(m_SendBuf + m_nSendLen, &head, FRAME_HEADER_LEN);
    if (nLen > 0)
        memcpy(m_SendBuf + m_nSendLen + FRAME_HEADER_LEN, pBody, nLen);
    m_nSendLen += FRAME_HEADER_LEN + nLen;
    return FlushSend();
}

void TNormalClnt::OnSend(int)
{
    if (m_nSendLen > 0) {
        int r = Send(m_SendBuf, m_nSendLen, 0);
        if (r >= 0) {
            m_nSendLen -= r;
            memmove(m_SendBuf, m_SendBuf + r, m_nSendLen);
        } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
            OnClose();
            return;
        }
    }
    if (m_bAsync)
        EnableAsync();
}

bool TNormalClnt::SendHeartbeat()
{
    if (SendFrame(ANSWER_HEARTBEAT, nullptr, 0) >= 0)
        return true;
    OnClose();
    return false;
}

bool TNormalClnt::RecvHeaderSync()
{
    int nHave = 0;
    while (nHave < FRAME_HEADER_LEN) {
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
    if (nLen > FRAME_MAX_BODY)
        return -1;
    for (int nHave = 0; nHave < nLen;) {
        int r = Receive(m_RecvBuf + nHave, nLen - nHave, 0);
        if (r < 1)
            return -1;
        nHave += r;
    }
    if (!m_Head.m_bCompressed) {
        m_pAnswer = (const BYTE*)m_RecvBuf;
        return nLen;
    }
    int nOut = 0;
    if (!m_pLzw || m_pLzw->Decompress((const BYTE*)m_RecvBuf, nLen, m_Unpacked, FRAME_UNPACK_ROOM, &nOut) != LZW_OK)
        return -1;
    m_pAnswer = m_Unpacked;
    return nOut;
}
