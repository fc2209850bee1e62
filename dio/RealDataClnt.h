// The real-time client: one connection to the data server's real-time port that subscribes
// the instruments the user watches and receives the live quote stream, frames marked '@' or
// '#' (slow network) whose bodies come plain, LZW- or zlib-compressed. One process-wide
// object, g_pRealDataClnt, on the GUI thread; it may be constructed on another thread.
#pragma once

#include "dio/FrameSock.h"
#include "include/DataStruct.h"
#include "include/EArray.h"

#include <memory>

struct UserRights;

// Frame types of the real-time connection.
enum : BYTE {
    RT_FRAME_QUOTES = 8, // quote items and notices
    RT_FRAME_SUBSCRIBE = 100,
    RT_FRAME_LOGIN = 202,
};

enum : int {
    RT_LOGIN_FRAME_LEN = 14,
    RT_SUBSCRIBE_BODY_LEN = 774,
    RT_SUBSCRIBE_FRAME_LEN = FRAME_HEADER_LEN + RT_SUBSCRIBE_BODY_LEN,
    RT_MAX_SUBSCRIBED = 256,
};

// The housekeeping timer sends a heartbeat after this long without activity.
constexpr DWORD RT_HEARTBEAT_IDLE_MS = 10000;
// The slow-network notice is asked for at most this often.
constexpr DWORD RT_SLOW_CHECK_MS = 2700000;

// The decompressor tried first on a compressed body. Process-wide: it outlives the client.
enum : int {
    DECOMPRESS_UNKNOWN = 0,
    DECOMPRESS_LZW_FIRST = 1,
    DECOMPRESS_ZLIB_FIRST = 2,
};
extern int g_nDecompressMode;

class TRealDataClnt : public CFrameSock {
public:
    // Fills the members only: no socket yet, so any thread may construct.
    TRealDataClnt();
    ~TRealDataClnt() override;
    TRealDataClnt(const TRealDataClnt&) = delete;
    TRealDataClnt& operator=(const TRealDataClnt&) = delete;

    // Connects to the learnt data server's real-time port (directly, through the proxy or
    // the gateway), sends the login frame and turns the notifications on: 1, or 0 closed.
    int ConnectAndLogin();
    // 1 sent or queued, 0 failed (the connection is closed).
    int SendHeartbeat();
    // The housekeeping timer's look at the connection at dwNow (a tick count): a frame that
    // stalls halfway, or nothing at all for m_sdwSilenceTimeout (the feed brings the server's
    // time every minute), closes it as broken. False when it is closed.
    bool CheckAlive(DWORD dwNow);
    // Sends the subscribe frame of pList (at most 256 entries), the count of its leading
    // entries that are new and the flag. 0: sent or queued, and the client owns pList; -1:
    // no room or a broken connection, which is closed, and pList stays the caller's.
    int Subscribe(EArray<STKMS>* pList, int nNew, int bFlag);

    void OnReceive(int iError) override;
    void OnSend(int iError) override;
    void OnClose(int iError = 0) override;

    // The body of one frame (type in m_Head) applied to the market tables (LiveQuote.cpp):
    // the length for a quote frame, 0 for any other type. Never fails.
    int ApplyRealtimeRecords(const BYTE* pBody, int nLen);

    void NetLogRt(const char*) {}

    DWORD m_dwLastSlowCheck; // never 0 once set
    DWORD m_dwLastActivity; // last send or receive attempt
    int m_bSlowNetwork; // frames come marked '#'
    EArray<STKMS>* m_pSubscription; // the list last subscribed, owned
    char m_szText[256]; // the last connection failure (GBK)

    // Whose feature rights let news flashes through (the main window's); null lets none.
    UserRights* m_pRights;

private:
    // '#' marks a slow network, '@' clears the mark.
    bool CheckHead(bool bFollowing) override;
    int DispatchBody(const char* pBody) override;
    // Expands a compressed body into m_Unpacked by the adaptive rule: its length, or -1.
    int ExpandBody(const BYTE* pBody, int nLen);
    // The zlib decoder: the expanded length, or -1 unless the body is one whole zlib stream
    // (head, deflate data and checksum) that fits.
    int ExpandZlib(const BYTE* pIn, int nIn);
    void CheckSlowNetwork(const char* szWhere);
    int AppendFrame(BYTE byType, const void* pBody, int nLen);
    int FlushSend();
    bool Arm();

    int m_bReceiving; // inside the receive loop: a nested notification leaves the bytes to it
    // zlib's decoder state, made at the first zlib body and reset for each one after.
    struct INFLATER;
    std::unique_ptr<INFLATER> m_pInflater;
};

// The real-time client while it exists.
extern TRealDataClnt* g_pRealDataClnt;
