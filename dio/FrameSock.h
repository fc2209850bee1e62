// The framed connection both quote clients share: the receive and send buffers, the parser that
// cuts the frames lying back to back in the receive buffer (a partial body waits for the next
// reads, for a bounded time) and the send buffer's queue. Each client checks the headers and
// handles the bodies.
#pragma once

#include "include/ESock.h"
#include "include/QuoteFrame.h"

class LCompressLite;

class CFrameSock : public ESock {
public:
    CFrameSock();
    ~CFrameSock() override;
    CFrameSock(const CFrameSock&) = delete;
    CFrameSock& operator=(const CFrameSock&) = delete;

    FrameHeader m_Head;
    int m_bAwaitingBody; // m_Head is parsed and its body has not fully arrived
    char m_RecvBuf[FRAME_RECV_BUF];
    int m_nRecvLen;
    char m_SendBuf[FRAME_SEND_BUF];
    int m_nSendLen;
    BYTE m_Unpacked[FRAME_UNPACK_ROOM];
    LCompressLite* m_pLzw; // null when its allocation failed

    // A frame begun must be whole within this many ms, or the connection counts as broken. The
    // largest frame is 8202 bytes: 30 s leaves it 270 bytes a second, below any link the
    // service runs over, while a server that stops halfway is noticed within half a minute.
    static DWORD m_sdwFrameTimeout;
    // A blocking exchange (a login with its connections and handshakes, a version check, a file
    // or table download, a password change) ends within this many ms, whatever the peer does.
    static DWORD m_sdwExchangeTimeout;
    // Whether the frame in the receive buffer has taken longer than m_sdwFrameTimeout by
    // dwNow (a tick count); false while no frame is begun.
    bool IsFrameOverdue(DWORD dwNow) const;
    // A connection on which nothing at all has come for this many ms is broken, whatever is
    // asked on it: three heartbeat periods of 57 s and more. A live feed brings the server's
    // time every minute; the request client asks for the news when it has heard nothing for a
    // third of it.
    static DWORD m_sdwSilenceTimeout;
    // Whether nothing has come for dwFor ms by dwNow (a tick count), since the connection was
    // made; bytes waiting unread have come.
    bool IsSilentFor(DWORD dwNow, DWORD dwFor) const;

    // Every receive notes when bytes last came.
    int Receive(void* pBuf, int nSize, int iFlags) override;

protected:
    // Checks the header just copied into m_Head; bFollowing: it came behind another frame of
    // the same buffer. False closes the connection.
    virtual bool CheckHead(bool bFollowing) = 0;
    // Handles the body of m_Head (m_Head.m_wLength bytes at pBody): negative closes the
    // connection.
    virtual int DispatchBody(const char* pBody) = 0;

    // Creates the socket with send and receive timeouts for its blocking calls.
    bool CreateSocket(DWORD dwTimeoutMs);
    // One read into the free tail of m_RecvBuf and the frames it completes: 1 read again, 0 the
    // socket would block, -1 the connection must close.
    int ReceiveFrames();
    // Appends a frame to m_SendBuf: false when it does not fit.
    bool QueueFrame(BYTE byType, const void* pBody, int nLen);
    // Sends what m_SendBuf holds: the bytes sent (0 when the send would block), -1 on failure.
    int SendPending();
    // Expands an LZW body into m_Unpacked: its length, or -1.
    int UnpackLzw(const BYTE* pIn, int nIn);

private:
    bool AnalyzeInfoHead();
    // Notes when the frame left unfinished in the buffer began: at this read, unless the
    // read only added to the frame that was unfinished before it.
    void MarkFrameBegun(bool bBegunBefore, DWORD nFramesBefore);
    // Handles the frames in pData from the one whose header is in m_Head: bytes consumed, or -1.
    int AnalyzeInfoBody(const char* pData, int nAvailable);

    DWORD m_dwLastArrival; // tick count of the last bytes received, or of the connection
    DWORD m_nFramesDone; // frames handed on, counted for MarkFrameBegun
    BYTE m_bFrameBegun; // the buffer holds the start of a frame, m_dwFrameBegun its tick
    DWORD m_dwFrameBegun;
};
