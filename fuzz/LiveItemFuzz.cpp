// The live quote application on arbitrary frame bodies: quotes of known and unknown codes,
// server times, news flashes, advice and notices of every kind. The first input byte picks
// the market kind, the frame type and whether a news list is pending; the rest is the body.
// Every notice must name a loaded instrument, the clock must stay a time of the day, and
// nothing may be read or written outside its buffer.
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzz::StartApplication(pArgc, pArgv);
    fuzz::EndInTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::CInTree inTree;
    static TMarketData* s_pMarket = [] {
        TMarketData* pMarket = fuzz::PutMarket(0, fuzz::StockInfo(12), 6);
        // Rows 0 and 1 are of a class without an order book.
        pMarket->m_sInfo.m_aClasses[0].m_bNoOrderBook = 1;
        pMarket->m_pNameTable[0].m_byClass = 0;
        pMarket->m_pNameTable[1].m_byClass = 0;
        g_hMainFrame = AllocWindowHandle(&fuzz::CheckLiveNotice<true>, nullptr);
        return pMarket;
    }();
    static TRealDataClnt s_client;
    static TNormalClnt s_requests;
    static UserRights s_rights = [] {
        UserRights rights {};
        std::memset(rights.m_abFeatures, 0xA5, sizeof rights.m_abFeatures);
        return rights;
    }();

    BYTE byControl = data[0];
    s_pMarket->m_sInfo.m_byKind = g_abKinds[byControl & 3];
    s_client.m_Head = MakeFrameHeader(byControl & 4 ? 9 : RT_FRAME_QUOTES, 0);
    s_client.m_pRights = byControl & 8 ? nullptr : &s_rights;
    g_NewsIndex.Load();
    g_NewsIndex.m_bListPending = byControl & 16 ? 1 : 0;
    g_pNormalClnt = byControl & 32 ? &s_requests : nullptr;
    ResetRequestQueue();
    TUtilData::m_sCurrentTime = PackDateTime(2024, 12, 31, 22, 59);
    g_dwServerTimeTick = 0;
    g_bLateEvening = 0;

    int nLen = int(size - 1);
    int r = s_client.ApplyRealtimeRecords(data + 1, nLen);
    fuzz::Check(r == ((byControl & 4) || nLen < 1 ? 0 : nLen));
    fuzz::Check(g_nPkgIndex >= 0 && g_nPkgIndex < QUOTE_RING_SIZE);
    PackedDateTime t = TUtilData::m_sCurrentTime;
    fuzz::Check(DateTimeHour(t) < 24 && DateTimeMinute(t) < 60);
    fuzz::Check(s_pMarket->m_wCurrentMinute < 24 * 60);
    ProcessMessages();

    g_pNormalClnt = nullptr;
    return 0;
}
