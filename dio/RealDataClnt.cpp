/*
 * Runs the live quote connection: ConnectAndLogin makes it with blocking calls, and from then on
 * socket notifications drive it. OnReceive drains the socket; CheckHead judges frame heads, and
 * DispatchBody expands a compressed body into m_Unpacked before the records are applied. Outgoing
 * frames pass through AppendFrame into the send buffer, FlushSend pushes them out, and OnSend
 * carries on when bytes had to wait. A failure after login ends in OnClose, which resets the
 * buffer state and posts the closing notice; a failure during login closes the socket and returns
 * 0.
 */
#include "dio/RealDataClnt.h"

#include "dio/NormalClnt.h"
#include "dio/ProxyConnect.h"
#include "dio/ServerSettings.h"
#include "dio/UtilData.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/Profile.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

TRealDataClnt* g_pRealDataClnt = nullptr;
int g_nDecompressMode = DECOMPRESS_UNKNOWN;

namespace {

constexpr long ASYNC_EVENTS = FD_READ | FD_WRITE | FD_CLOSE;

// Zero in m_dwLastSlowCheck means that no check was made yet, so a tick count of 0 is stored as 1.
// One millisecond does not matter to the 45-minute interval.
DWORD TickNotZero()
{
    DWORD dwNow = GetTickCount();
    return dwNow ? dwNow : 1;
}

// The local date as year * 10000 + month * 100 + day.
int LocalDateNumber()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give 20240305. Such numbers compare
    // in date order.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// The adaptive rule: the preferred decoder first, the other second; the one that worked
// becomes the preferred one.
struct DECOMPRESSRULE {
    int iFirst; // DECOMPRESS_LZW_FIRST or DECOMPRESS_ZLIB_FIRST
    const char* szFailure;
};
// Rows stand in the order of the DECOMPRESS_ values, 0 to 2, and ExpandBody picks them by index.
// The first two try the decoders in the same order and differ only in the text logged.
const DECOMPRESSRULE g_aDecompressRules[] = {
    {DECOMPRESS_LZW_FIRST, "解压失败1 (MakeData)"},
    {DECOMPRESS_LZW_FIRST, "解压失败2 (MakeData)"},
    {DECOMPRESS_ZLIB_FIRST, "解压失败3 (MakeData)"},
};

// zlib's checksum of a stream's bytes, sixteen bytes a step.
uint32_t Adler32(const BYTE* p, size_t n)
{
    constexpr uint32_t BASE = 65521;
    constexpr size_t BLOCK = 5552; // zlib's run between reductions
    uint64_t a = 1, b = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    auto sum = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        return uint64_t(uint32_t(_mm_cvtsi128_si32(v)));
    };
    while (n >= 16) {
        // Rounded down to whole 16-byte steps. 5552 is 347 of them, and over that length no 32-bit
        // lane overflows: the largest, in vBefore, stays below 123 million.
        const size_t nBlock = (n < BLOCK ? n : BLOCK) & ~size_t(15);
        // Per 16 bytes: their sum, the sums of the steps before, and the bytes weighted 16..1.
        __m128i vSum = zero, vBefore = zero, vWeighted = zero;
        for (size_t k = 0; k < nBlock; k += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            vBefore = _mm_add_epi32(vBefore, vSum);
            vSum = _mm_add_epi32(vSum, _mm_sad_epu8(x, zero));
            vWeighted = _mm_add_epi32(vWeighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weightsLow));
            vWeighted = _mm_add_epi32(vWeighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weightsHigh));
        }
        // b goes first because it needs a from before the block. Sixteen bytes of value 1 at the
        // start give b = 0 + 1 * 16 + 0 + 136 = 152 and then a = 17, the same as the byte loop's 2
        // + 3 + ... + 17.
        b = (b + a * nBlock + 16 * sum(vBefore) + sum(vWeighted)) % BASE;
        a = (a + sum(vSum)) % BASE;
        p += nBlock;
        n -= nBlock;
    }
#endif
    // Takes the last 0 to 15 bytes, or the whole input in a build without SSE2. Empty input gives
    // 1.
    while (n > 0) {
        const size_t nBlock = n < BLOCK ? n : BLOCK;
        for (size_t k = 0; k < nBlock; k++) {
            a += p[k];
            b += a;
        }
        a %= BASE;
        b %= BASE;
        p += nBlock;
        n -= nBlock;
    }
    return uint32_t(b << 16 | a);
}

} // namespace

struct TRealDataClnt::INFLATER {
    // Raw deflate: the stream's two-byte head and its checksum are checked here.
    INFLATER() { bReady = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~INFLATER()
    {
        if (bReady)
            inflateEnd(&stream);
    }
    INFLATER(const INFLATER&) = delete;
    INFLATER& operator=(const INFLATER&) = delete;

    // Zeroed before the constructor body runs, as inflateInit2 needs: null allocator fields make
    // zlib use its own.
    z_stream stream {};
    bool bReady = false;
};

TRealDataClnt::TRealDataClnt()
    : m_dwLastSlowCheck(0), m_dwLastActivity(GetTickCount()), m_bSlowNetwork(0), m_pSubscription(nullptr),
      m_szText {}, m_pRights(nullptr), m_bReceiving(0)
{
}

TRealDataClnt::~TRealDataClnt()
{
    // Inside the destructor this runs this class's OnClose, so a connection that is still open is
    // reported as closed.
    OnClose();
    delete m_pSubscription;
}

bool TRealDataClnt::Arm()
{
    return AsyncSelect(ASYNC_EVENTS);
}

// Failures here call Close and not OnClose, so no UM_CLIENT_CLOSED is posted and the caller learns
// of them from the 0 alone.
int TRealDataClnt::ConnectAndLogin()
{
    // The connect and the login frame are blocking calls, each bounded, and the whole too.
    ESockDeadline exchange(*this, m_sdwExchangeTimeout);
    if (!CreateSocket(TNormalClnt::m_sdwIoTimeout)) {
        Close();
        return 0;
    }

    SERVERCONFIG config;
    ReadServerConfig(&config);
    char szServer[16];
    GetPrivateProfileString("Server", "dsAddr", "", szServer, sizeof szServer, ProgramServerIni().c_str());
    // Part of a frame left from an earlier connection must not be joined to the new stream.
    m_nRecvLen = 0;
    m_bSlowNetwork = 0;
    if (OpenServerConnection(*this, szServer, UINT(config.iRealTimePort), m_szText, sizeof m_szText) != CONNECT_OK) {
        Close();
        return 0;
    }

    BYTE abLogin[RT_LOGIN_FRAME_LEN];
    FrameHeader head = MakeFrameHeader(RT_FRAME_LOGIN, 4);
    memcpy(abLogin, &head, FRAME_HEADER_LEN);
    PutWireU32(abLogin + FRAME_HEADER_LEN, 4);
    // The login goes out directly, past the send buffer, while notifications are still off; Arm
    // follows only once all 14 bytes are out. A short send counts as a failure.
    if (Send(abLogin, RT_LOGIN_FRAME_LEN, 0) < RT_LOGIN_FRAME_LEN || !Arm()) {
        Close();
        return 0;
    }
    NetLogRt("已连接 (ConnectAndLogin)");
    m_dwLastActivity = GetTickCount();
    return 1;
}

// With the socket already gone it returns at once, so repeated calls for one connection post one
// notice. The notice is posted, not sent, so its handler does not run inside the caller.
void TRealDataClnt::OnClose(int)
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    NetLogRt("网络断开 (OnClose)");
    Close();
    m_bAwaitingBody = 0;
    m_nRecvLen = 0;
    m_nSendLen = 0;
    PostMessage(g_hNoticeWindow, UM_CLIENT_CLOSED, 0, 1);
}

int TRealDataClnt::FlushSend()
{
    m_dwLastActivity = GetTickCount();
    if (SendPending() < 0) {
        OnClose();
        return -1;
    }
    Arm();
    return 0;
}

// A closed socket just gives -1, while a frame that QueueFrame does not take, or a failed flush,
// also closes the connection.
int TRealDataClnt::AppendFrame(BYTE byType, const void* pBody, int nLen)
{
    if (m_hSocket == INVALID_SOCKET)
        return -1;
    if (!QueueFrame(byType, pBody, nLen)) {
        OnClose();
        return -1;
    }
    return FlushSend();
}

bool TRealDataClnt::CheckAlive(DWORD dwNow)
{
    if (IsFrameOverdue(dwNow) || IsSilentFor(dwNow, m_sdwSilenceTimeout)) {
        NetLogRt("数据中断 (CheckAlive)");
        OnClose();
    }
    // Asks the socket rather than the tests above, so a connection closed earlier gives false too.
    return m_hSocket != INVALID_SOCKET;
}

int TRealDataClnt::SendHeartbeat()
{
    return AppendFrame(ANSWER_HEARTBEAT, nullptr, 0) == 0 ? 1 : 0;
}

int TRealDataClnt::Subscribe(EArray<STKMS>* pList, int nNew, int bFlag)
{
    if (m_hSocket == INVALID_SOCKET || m_nSendLen + RT_SUBSCRIBE_FRAME_LEN > FRAME_SEND_BUF) {
        OnClose();
        return -1;
    }
    BYTE abBody[RT_SUBSCRIBE_BODY_LEN] = {};
    int nCount = pList ? pList->GetSize() : 0;
    if (nCount > RT_MAX_SUBSCRIBED)
        nCount = RT_MAX_SUBSCRIBED;
    // Compared after the cut to 256: a list of 300 with nNew 280 sends 256 and 256. A number out
    // of range marks all entries sent as new.
    if (nNew < 0 || nNew > nCount)
        nNew = nCount;
    for (int i = 0; i < nCount; i++) {
        STKMS entry = pList->GetAt(i);
        memcpy(abBody + i * sizeof(STKMS), &entry, sizeof(STKMS));
    }
    // The 256 places of 3 bytes fill offsets 0 to 767 whatever the count, so these three numbers
    // have fixed places and unused entries stay zero.
    PutWireU16(abBody + 768, WORD(nCount));
    PutWireU16(abBody + 770, WORD(nNew));
    PutWireU16(abBody + 772, bFlag ? 1 : 0);
    // The list changes hands only with a frame that went out or waits to.
    if (AppendFrame(RT_FRAME_SUBSCRIBE, abBody, RT_SUBSCRIBE_BODY_LEN) < 0)
        return -1;
    // Subscribing the same list again must not free it. A null pList sends a count of 0 and drops
    // the former list.
    if (m_pSubscription != pList)
        delete m_pSubscription;
    m_pSubscription = pList;
    return 0;
}

void TRealDataClnt::OnSend(int)
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    if (m_nSendLen > 0)
        FlushSend();
    else
        Arm();
}

void TRealDataClnt::OnReceive(int)
{
    // A handler that pumps messages while a frame is applied may bring a nested
    // notification: the loop below reads until the socket would block, so it takes those
    // bytes itself.
    if (m_bReceiving)
        return;
    m_bReceiving = 1;
    // The socket is tested again on each turn, because applying a frame may have closed the
    // connection.
    while (m_hSocket != INVALID_SOCKET) {
        m_dwLastActivity = GetTickCount();
        int r = ReceiveFrames();
        if (r < 0) {
            OnClose();
            break;
        }
        if (r == 0) {
            Arm();
            break;
        }
    }
    m_bReceiving = 0;
}

bool TRealDataClnt::CheckHead(bool bFollowing)
{
    const char* szWhere = bFollowing ? "MakeData" : "MakeFrame";
    bool bSlow = m_Head.m_byMagic == FRAME_MAGIC_SLOW;
    // An index must lie below the count, which also refuses a count of 0.
    if ((m_Head.m_byMagic != FRAME_MAGIC && !bSlow) || m_Head.m_wLength > FRAME_MAX_BODY
        || m_Head.m_wIndex >= m_Head.m_wCount) {
        char szText[64];
        std::snprintf(szText, sizeof szText, "收到错误的包头 (%s)", szWhere);
        NetLogRt(szText);
        return false;
    }
    if (bSlow)
        CheckSlowNetwork(szWhere);
    else
        m_bSlowNetwork = 0;
    return true;
}

void TRealDataClnt::CheckSlowNetwork(const char* szWhere)
{
    char szText[64];
    std::snprintf(szText, sizeof szText, "收到网速慢通知 (%s)", szWhere);
    NetLogRt(szText);
    m_bSlowNetwork = 1;
    DWORD dwNow = TickNotZero();
    if (m_dwLastSlowCheck != 0 && !IsTimeElapsed(m_dwLastSlowCheck, dwNow, RT_SLOW_CHECK_MS))
        return;
    // Noted before the user's setting is read, so a check that the setting silences starts the
    // interval as well.
    m_dwLastSlowCheck = dwNow;
    char szSettings[300];
    std::snprintf(szSettings, sizeof szSettings, "%sSETTING.INI", g_szUserPath);
    // The setting is a date number: 20240305 silences the request up to and including that day. A
    // missing entry reads as 0 and silences nothing.
    if (GetPrivateProfileInt("PARAMETER", "Networkblocked", 0, szSettings) >= LocalDateNumber())
        return;
    std::snprintf(szText, sizeof szText, "申请网速慢通知 (%s)", szWhere);
    NetLogRt(szText);
    if (g_pNormalClnt)
        g_pNormalClnt->RequestRtMsg(3);
}

// The length from ApplyRealtimeRecords is reduced to 0 for success. A body that neither decoder
// can expand gives -1.
int TRealDataClnt::DispatchBody(const char* pBody)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(pBody);
    int nLen = m_Head.m_wLength;
    if (m_Head.m_bCompressed) {
        nLen = ExpandBody(p, nLen);
        if (nLen < 0)
            return -1;
        p = m_Unpacked;
    }
    return ApplyRealtimeRecords(p, nLen) < 0 ? -1 : 0;
}

int TRealDataClnt::ExpandBody(const BYTE* pBody, int nLen)
{
    const DECOMPRESSRULE& rule = g_aDecompressRules[g_nDecompressMode == DECOMPRESS_ZLIB_FIRST ? 2
                                                    : g_nDecompressMode == DECOMPRESS_LZW_FIRST ? 1
                                                                                                : 0];
    for (int iTry = 0; iTry < 2; iTry++) {
        // True for LZW's turn: with zlib preferred, try 0 compares false with true and takes zlib,
        // try 1 compares false with false and takes LZW.
        bool bLzw = (rule.iFirst == DECOMPRESS_LZW_FIRST) == (iTry == 0);
        int nOut = bLzw ? UnpackLzw(pBody, nLen) : ExpandZlib(pBody, nLen);
        if (nOut >= 0) {
            // Only a success moves the preference, so a body that fails both ways leaves the order
            // as it was.
            g_nDecompressMode = bLzw ? DECOMPRESS_LZW_FIRST : DECOMPRESS_ZLIB_FIRST;
            return nOut;
        }
    }
    NetLogRt(rule.szFailure);
    return -1;
}

int TRealDataClnt::ExpandZlib(const BYTE* pIn, int nIn)
{
    // A failed allocation is tried again at the next zlib body. An object whose inflateInit2
    // failed is kept, and zlib bodies are then refused from here on.
    if (!m_pInflater)
        m_pInflater.reset(new (std::nothrow) INFLATER);
    if (!m_pInflater || !m_pInflater->bReady)
        return -1;
    // The head: deflate with a window of at most 32 KB, its check bits right, no preset
    // dictionary.
    if (nIn < 2 || (pIn[0] & 0x0F) != Z_DEFLATED || (pIn[0] >> 4) > 7 || (pIn[0] << 8 | pIn[1]) % 31 != 0
        || (pIn[1] & 0x20))
        return -1;
    z_stream& stream = m_pInflater->stream;
    if (inflateReset(&stream) != Z_OK)
        return -1;
    stream.next_in = const_cast<Bytef*>(pIn + 2);
    stream.avail_in = uInt(nIn - 2);
    stream.next_out = m_Unpacked;
    stream.avail_out = FRAME_UNPACK_ROOM;
    // One call: the output has room for any body that fits, so no window is kept.
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_in < 4)
        return -1;
    const BYTE* pCheck = stream.next_in;
    // The stream stores its checksum with the highest byte first, unlike a number in the machine's
    // own little-endian order.
    const uint32_t uCheck = uint32_t(pCheck[0]) << 24 | uint32_t(pCheck[1]) << 16 | uint32_t(pCheck[2]) << 8 | pCheck[3];
    if (uCheck != Adler32(m_Unpacked, stream.total_out))
        return -1;
    return int(stream.total_out);
}
