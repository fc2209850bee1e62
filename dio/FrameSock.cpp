/*
 * Cuts a byte stream into frames and hands each body to the derived client. ReceiveFrames appends
 * one read to m_RecvBuf, and AnalyzeInfoHead and AnalyzeInfoBody take the complete frames off its
 * front through CheckHead and DispatchBody. What is left always starts at the buffer's first byte,
 * with m_bAwaitingBody telling whether that is a body or a header. Tick counts kept along the way
 * let the owner detect a stalled frame or a silent peer. Outgoing frames collect in m_SendBuf
 * until SendPending sends them.
 */
#include "dio/FrameSock.h"

#include "dio/LCompressLite.h"
#include "include/systoolh.h"
#include "platform/msg/MsgCore.h"

#include <cstring>
#include <new>

DWORD CFrameSock::m_sdwFrameTimeout = 30000;
DWORD CFrameSock::m_sdwExchangeTimeout = 60000;
DWORD CFrameSock::m_sdwSilenceTimeout = 180000;

CFrameSock::CFrameSock()
    : m_Head {}, m_bAwaitingBody(0), m_nRecvLen(0), m_nSendLen(0), m_pLzw(new (std::nothrow) LCompressLite),
      m_dwLastArrival(0), m_nFramesDone(0), m_bFrameBegun(0), m_dwFrameBegun(0)
{
}

CFrameSock::~CFrameSock()
{
    delete m_pLzw;
}

bool CFrameSock::CreateSocket(DWORD dwTimeoutMs)
{
    if (!Create(SOCK_STREAM, 0, AF_INET))
        return false;
    // Silence counts from here until the first bytes come.
    m_dwLastArrival = GetTickCount();
    ws::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVTIMEO, (const char*)&dwTimeoutMs, sizeof dwTimeoutMs);
    ws::setsockopt(m_hSocket, SOL_SOCKET, SO_SNDTIMEO, (const char*)&dwTimeoutMs, sizeof dwTimeoutMs);
    return true;
}

int CFrameSock::ReceiveFrames()
{
    // A full buffer leaves no room to read into, and a read of no bytes would look like a closed
    // connection.
    if (m_nRecvLen >= FRAME_RECV_BUF)
        return -1;
    int r = Receive(m_RecvBuf + m_nRecvLen, FRAME_RECV_BUF - m_nRecvLen, 0);
    if (r == 0 || (r < 0 && WSAGetLastError() != WSAEWOULDBLOCK))
        return -1;
    if (r < 0)
        return 0;
    // Taken before the parser runs, since it changes the buffer, the flag and the frame count.
    const bool bBegunBefore = m_nRecvLen > 0 || m_bAwaitingBody;
    const DWORD nFramesBefore = m_nFramesDone;
    m_nRecvLen += r;
    if (!AnalyzeInfoHead())
        return -1;
    MarkFrameBegun(bBegunBefore, nFramesBefore);
    return 1;
}

void CFrameSock::MarkFrameBegun(bool bBegunBefore, DWORD nFramesBefore)
{
    // A body arriving in several reads keeps the tick of its first piece. When a read finishes
    // that frame and leaves the start of another, m_nFramesDone has changed and the clock
    // restarts; an empty buffer stops it.
    if (m_nRecvLen == 0 && !m_bAwaitingBody) {
        m_bFrameBegun = 0;
    } else if (!bBegunBefore || !m_bFrameBegun || m_nFramesDone != nFramesBefore) {
        m_bFrameBegun = 1;
        m_dwFrameBegun = GetTickCount();
    }
}

bool CFrameSock::IsFrameOverdue(DWORD dwNow) const
{
    if (m_hSocket == INVALID_SOCKET || !m_bFrameBegun || !(m_nRecvLen > 0 || m_bAwaitingBody)
        || !IsTimeElapsed(m_dwFrameBegun, dwNow, m_sdwFrameTimeout))
        return false;
    // Bytes waiting unread came while the program was held up: the peer is not stalled.
    DWORD uWaiting = 0;
    // A failed query counts as overdue here, whereas IsSilentFor answers false on one.
    return ioctlsocket(m_hSocket, FIONREAD, &uWaiting) != 0 || uWaiting == 0;
}

int CFrameSock::Receive(void* pBuf, int nSize, int iFlags)
{
    int r = ESock::Receive(pBuf, nSize, iFlags);
    if (r > 0)
        m_dwLastArrival = GetTickCount();
    return r;
}

bool CFrameSock::IsSilentFor(DWORD dwNow, DWORD dwFor) const
{
    // A look at a time before the last arrival finds it heard from.
    const int32_t iQuiet = int32_t(dwNow - m_dwLastArrival);
    if (m_hSocket == INVALID_SOCKET || iQuiet < 0 || DWORD(iQuiet) < dwFor)
        return false;
    // Bytes waiting unread came while the program was held up.
    DWORD uWaiting = 0;
    return ioctlsocket(m_hSocket, FIONREAD, &uWaiting) == 0 && uWaiting == 0;
}

bool CFrameSock::AnalyzeInfoHead()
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
        if (!CheckHead(false))
            return false;
        if (m_nRecvLen - FRAME_HEADER_LEN < m_Head.m_wLength) {
            // The header now lives in m_Head, so it is dropped and the body moves to the front,
            // where the next read continues it.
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

// With bodies of 100 and 40 bytes and a few bytes of a third header, it returns 140 plus one
// header length; the few bytes stay for the next read. A complete header whose body is still short
// is consumed too.
int CFrameSock::AnalyzeInfoBody(const char* pData, int nAvailable)
{
    int nConsumed = 0;
    for (;;) {
        if (DispatchBody(pData + nConsumed) < 0 || m_hSocket == INVALID_SOCKET)
            return -1;
        m_nFramesDone++;
        // The length is read after the handler ran, so DispatchBody must leave m_Head unchanged.
        nConsumed += m_Head.m_wLength;
        if (nAvailable - nConsumed < FRAME_HEADER_LEN) {
            m_bAwaitingBody = 0;
            return nConsumed;
        }
        memcpy(&m_Head, pData + nConsumed, FRAME_HEADER_LEN);
        if (!CheckHead(true))
            return -1;
        nConsumed += FRAME_HEADER_LEN;
        if (nAvailable - nConsumed < m_Head.m_wLength) {
            m_bAwaitingBody = 1;
            return nConsumed;
        }
    }
}

bool CFrameSock::QueueFrame(BYTE byType, const void* pBody, int nLen)
{
    // A frame goes in whole or not at all, so a refusal leaves the queue intact.
    if (nLen < 0 || m_nSendLen + FRAME_HEADER_LEN + nLen > FRAME_SEND_BUF)
        return false;
    FrameHeader head = MakeFrameHeader(byType, WORD(nLen));
    memcpy(m_SendBuf + m_nSendLen, &head, FRAME_HEADER_LEN);
    if (nLen > 0)
        memcpy(m_SendBuf + m_nSendLen + FRAME_HEADER_LEN, pBody, nLen);
    m_nSendLen += FRAME_HEADER_LEN + nLen;
    return true;
}

int CFrameSock::SendPending()
{
    int r = Send(m_SendBuf, m_nSendLen, 0);
    if (r < 0)
        return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    // A send may take only part: of 500 bytes with 300 sent, 200 move to the front for the next
    // call.
    m_nSendLen -= r;
    memmove(m_SendBuf, m_SendBuf + r, m_nSendLen);
    return r;
}

int CFrameSock::UnpackLzw(const BYTE* pIn, int nIn)
{
    int nOut = 0;
    // The output is limited to FRAME_UNPACK_ROOM, and the next unpacking overwrites it. Without a
    // decompressor every LZW body fails.
    if (!m_pLzw || m_pLzw->Decompress(pIn, nIn, m_Unpacked, FRAME_UNPACK_ROOM, &nOut) != LZW_OK)
        return -1;
    return nOut;
}
