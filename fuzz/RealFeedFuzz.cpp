// The real-time client's receive path on an arbitrary byte stream, handed over in pieces cut
// at points the input chooses: frames marked '@' or '#' are cut out, their plain, LZW or zlib
// bodies expanded by the adaptive rule and applied to the market tables; whatever breaks the
// stream closes the connection. The first byte picks the decoder tried first, the market kind
// and the rights; the next four seed the cuts. Every notice must name a loaded instrument, the
// receive buffer must stay within its bounds and the client closed once the stream ends.
#include "StoreFuzz.h"
#include "fuzz/support/FuzzSock.h"
#include "fuzz/support/LiveNotices.h"

#include "dio/LiveQuote.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/RequestQueue.h"
#include "dio/UserRights.h"
#include "platform/msg/MsgCore.h"

namespace {

const BYTE g_abKinds[] = {1, 2, 3, 6};
const int g_anModes[] = {DECOMPRESS_UNKNOWN, DECOMPRESS_LZW_FIRST, DECOMPRESS_ZLIB_FIRST, DECOMPRESS_UNKNOWN};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzz::StartApplication(pArgc, pArgv);
    fuzz::EndInTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    fuzz::CInTree inTree;
    static TMarketData* s_pMarket = [] {
        TMarketData* pMarket = fuzz::PutMarket(0, fuzz::StockInfo(12), 6);
        g_hMainFrame = AllocWindowHandle(&fuzz::CheckLiveNotice<false>, nullptr);
        return pMarket;
    }();
    static UserRights s_rights = [] {
        UserRights rights {};
        std::memset(rights.m_abFeatures, 0xA5, sizeof rights.m_abFeatures);
        return rights;
    }();

    BYTE byControl = data[0];
    uint32_t uSeed;
    std::memcpy(&uSeed, data + 1, 4);
    g_nDecompressMode = g_anModes[byControl & 3];
    s_pMarket->m_sInfo.m_byKind = g_abKinds[(byControl >> 2) & 3];
    g_NewsIndex.Load();
    g_pNormalClnt = nullptr;
    ResetRequestQueue();
    TUtilData::m_sCurrentTime = PackDateTime(2024, 12, 31, 22, 59);

    {
        fuzz::CInputSock<TRealDataClnt> client(data + 5, size - 5, 4096, uSeed | 1);
        client.m_pRights = byControl & 16 ? nullptr : &s_rights;
        client.OnReceive(0);
        fuzz::Check(client.m_nRecvLen == 0 && !client.m_bAwaitingBody && client.m_hSocket == INVALID_SOCKET);
        fuzz::Check(g_nDecompressMode >= DECOMPRESS_UNKNOWN && g_nDecompressMode <= DECOMPRESS_ZLIB_FIRST);
    }
    fuzz::Check(g_nPkgIndex >= 0 && g_nPkgIndex < QUOTE_RING_SIZE);
    PackedDateTime t = TUtilData::m_sCurrentTime;
    fuzz::Check(DateTimeHour(t) < 24 && DateTimeMinute(t) < 60);
    fuzz::Check(s_pMarket->m_wCurrentMinute < 24 * 60);
    ProcessMessages();
    return 0;
}
