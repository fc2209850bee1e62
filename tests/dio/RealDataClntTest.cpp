#include "dio/RealDataClnt.h"

#include "QuoteFixture.h"

#include "dio/LiveQuote.h"
#include "tools/quoteserver/LzwEncoder.h"

#include <zlib.h>

#include <random>

namespace {

std::string Frame(BYTE byType, const std::string& sBody, BYTE bCompressed = 0, BYTE byMagic = FRAME_MAGIC)
{
    FrameHeader head = MakeFrameHeader(byType, WORD(sBody.size()), 1, 0, bCompressed);
    head.m_byMagic = byMagic;
    return std::string((const char*)&head, sizeof head) + sBody;
}

// A server-time item: the one kind of item that needs no market table.
std::string TimeItem(int iMinute)
{
    RealDataItem item;
    memset(&item, 0, sizeof item);
    item.m_wRow = WORD(iMinute);
    return std::string((const char*)&item, sizeof item);
}

// Items of a market that does not exist, which the client passes over; their bytes vary.
std::string IgnoredItems(int n)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        std::string item(sizeof(RealDataItem), '\0');
        for (size_t k = 0; k < item.size(); k++)
            item[k] = char((i * 131 + int(k) * 7) & 0xFF);
        item[0] = char(200);
        item[1] = 0;
        s += item;
    }
    return s;
}

std::string Zlib(const std::string& s)
{
    uLongf n = compressBound(uLong(s.size()));
    std::string out(n, '\0');
    EXPECT_EQ(compress2((Bytef*)out.data(), &n, (const Bytef*)s.data(), uLong(s.size()), 9), Z_OK);
    out.resize(n);
    return out;
}

std::string Lzw(const std::string& s)
{
    return CLzwEncoder().Compress(s.data(), s.size());
}

EArray<STKMS>* MakeList(std::initializer_list<STKMS> entries)
{
    auto* pList = new EArray<STKMS>(8);
    for (const STKMS& e : entries)
        pList->Add(e);
    return pList;
}

// A real-time client logged in to a scripted peer, as the process-wide client.
class RealTimeTest : public QuoteTest {
protected:
    void SetUp() override
    {
        QuoteTest::SetUp();
        m_pPeerServer = std::make_unique<CTestServer>();
        Connect();
    }
    void TearDown() override
    {
        g_pRealDataClnt = nullptr;
        g_pNormalClnt = nullptr;
        m_pRt.reset();
        m_pPeer.reset();
        m_pPeerServer.reset();
        QuoteTest::TearDown();
    }

    void PointAt(uint16_t uPort)
    {
        EXPECT_TRUE(WritePrivateProfileString("Server", "dsAddr", "127.0.0.1", ".\\SERVER.INI"));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Port2", std::to_string(uPort).c_str(), ".\\SERVER.INI"));
    }
    // A new client logged in to a new peer; the notices so far are dropped.
    void Connect()
    {
        m_pRt.reset();
        ProcessMessages();
        m_notices.clear();
        PointAt(m_pPeerServer->GetPort());
        m_pRt = std::make_unique<TRealDataClnt>();
        ASSERT_EQ(m_pRt->ConnectAndLogin(), 1);
        g_pRealDataClnt = m_pRt.get();
        m_pPeer = m_pPeerServer->WaitPeer();
        ASSERT_TRUE(m_pPeer);
        ASSERT_EQ(m_pPeer->Recv(RT_LOGIN_FRAME_LEN).size(), size_t(RT_LOGIN_FRAME_LEN));
    }

    bool Closed() { return CountNotices(UM_CLIENT_CLOSED) > 0; }
    // The minutes of the server-time notices that arrived.
    std::vector<LPARAM> Minutes() const
    {
        std::vector<LPARAM> out;
        for (const MSG& m : m_notices) {
            if (m.message == UM_FRAME_NOTIFY && m.wParam == NOTIFY_SERVER_TIME)
                out.push_back(m.lParam);
        }
        return out;
    }
    bool WaitMinutes(size_t n)
    {
        return PumpMessagesUntil([&] { return Minutes().size() >= n || Closed(); });
    }

    std::unique_ptr<CTestServer> m_pPeerServer;
    std::shared_ptr<CTestPeer> m_pPeer;
    std::unique_ptr<TRealDataClnt> m_pRt;
};

} // namespace

TEST_F(RealTimeTest, LoginSubscribeAndHeartbeatFramesAreExact)
{
    // The login frame, as the fixture's peer read it, is checked on a second connection.
    m_pRt.reset();
    m_pRt = std::make_unique<TRealDataClnt>();
    ASSERT_EQ(m_pRt->ConnectAndLogin(), 1);
    auto pPeer = m_pPeerServer->WaitPeer();
    ASSERT_TRUE(pPeer);
    EXPECT_EQ(pPeer->Recv(14), std::string("\x40\xCA\x01\x00\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00", 14));

    EArray<STKMS>* pList = MakeList({{0, 0x0102}, {1, 7}, {2, 0xFFFE}});
    ASSERT_EQ(m_pRt->Subscribe(pList, 1, 1), 0);
    EXPECT_EQ(m_pRt->m_pSubscription, pList);
    std::string sFrame = pPeer->Recv(RT_SUBSCRIBE_FRAME_LEN);
    ASSERT_EQ(sFrame.size(), 784u);
    EXPECT_EQ(sFrame.substr(0, 10), std::string("\x40\x64\x01\x00\x00\x00\x06\x03\x00\x00", 10));
    std::string sEntries("\x00\x02\x01\x01\x07\x00\x02\xFE\xFF", 9);
    EXPECT_EQ(sFrame.substr(10, 9), sEntries);
    EXPECT_EQ(sFrame.substr(19, 768 - 9), std::string(768 - 9, '\0'));
    EXPECT_EQ(sFrame.substr(778), std::string("\x03\x00\x01\x00\x01\x00", 6));

    // A new list replaces the one held (the old one is freed by the client).
    EArray<STKMS>* pNext = MakeList({{0, 1}});
    ASSERT_EQ(m_pRt->Subscribe(pNext, 1, 0), 0);
    EXPECT_EQ(pPeer->Recv(784).substr(778), std::string("\x01\x00\x01\x00\x00\x00", 6));
    EXPECT_EQ(m_pRt->m_pSubscription, pNext);

    EXPECT_EQ(m_pRt->SendHeartbeat(), 1);
    EXPECT_EQ(pPeer->Recv(10), std::string("\x40\x01\x01\x00\x00\x00\x00\x00\x00\x00", 10));
}

TEST_F(RealTimeTest, ASubscriptionWithoutRoomClosesAndLeavesTheListWithTheCaller)
{
    EArray<STKMS>* pHeld = MakeList({{0, 1}});
    ASSERT_EQ(m_pRt->Subscribe(pHeld, 1, 1), 0);
    m_pRt->m_nSendLen = 1300;
    std::unique_ptr<EArray<STKMS>> pList(MakeList({{0, 2}}));
    EXPECT_EQ(m_pRt->Subscribe(pList.get(), 1, 1), -1);
    EXPECT_EQ(m_pRt->m_pSubscription, pHeld); // the list held stays too
    EXPECT_EQ(m_pRt->m_hSocket, INVALID_SOCKET);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
    const MSG* pClosed = nullptr;
    for (const MSG& m : m_notices)
        pClosed = m.message == UM_CLIENT_CLOSED ? &m : pClosed;
    EXPECT_EQ(pClosed->wParam, 0u);
    EXPECT_EQ(pClosed->lParam, 1);
    // Closed, every send fails and a second close says nothing more.
    EXPECT_EQ(m_pRt->SendHeartbeat(), 0);
    m_pRt->OnClose();
    ProcessMessages();
    EXPECT_EQ(CountNotices(UM_CLIENT_CLOSED), 1);
}

TEST_F(RealTimeTest, AConnectionThatCannotBeMadeFails)
{
    PointAt(CTestServer::GetClosedPort());
    TRealDataClnt client;
    EXPECT_EQ(client.ConnectAndLogin(), 0);
    EXPECT_EQ(client.m_hSocket, INVALID_SOCKET);
    EXPECT_TRUE(WritePrivateProfileString("Server", "dsAddr", "", ".\\SERVER.INI"));
    EXPECT_EQ(client.ConnectAndLogin(), 0);
}

TEST_F(RealTimeTest, TheDecompressorThatWorkedIsTriedFirst)
{
    struct STEP {
        const char* szName;
        std::string sFrame;
        int iModeAfter;
    } steps[] = {
        {"zlib first", Frame(8, Zlib(TimeItem(600)), 1), DECOMPRESS_ZLIB_FIRST},
        {"zlib again", Frame(8, Zlib(TimeItem(601)), 1), DECOMPRESS_ZLIB_FIRST},
        {"LZW after zlib", Frame(8, Lzw(TimeItem(602)), 1), DECOMPRESS_LZW_FIRST},
        {"plain body", Frame(8, TimeItem(603)), DECOMPRESS_LZW_FIRST},
        {"zlib after LZW", Frame(8, Zlib(TimeItem(604)), 1), DECOMPRESS_ZLIB_FIRST},
        // Longer than the checksum's runs between reductions, and no whole number of its steps.
        {"zlib, long", Frame(8, Zlib(IgnoredItems(99) + TimeItem(605)), 1), DECOMPRESS_ZLIB_FIRST},
    };
    for (size_t i = 0; i < std::size(steps); i++) {
        ASSERT_TRUE(m_pPeer->Send(steps[i].sFrame));
        ASSERT_TRUE(WaitMinutes(i + 1)) << steps[i].szName;
        EXPECT_EQ(g_nDecompressMode, steps[i].iModeAfter) << steps[i].szName;
    }
    EXPECT_EQ(Minutes(), (std::vector<LPARAM> {600, 601, 602, 603, 604, 605}));

    // A body neither can expand, one expanding past the room, or one whose checksum or head
    // is wrong closes the connection.
    std::string sTooBig = Zlib(std::string(FRAME_UNPACK_ROOM + 128, '\0'));
    std::string sBadCheck = Zlib(IgnoredItems(40) + TimeItem(606));
    sBadCheck.back() = char(sBadCheck.back() ^ 1);
    std::string sBadHead = Zlib(TimeItem(607));
    sBadHead[1] = char(sBadHead[1] ^ 1);
    for (const std::string& sBody : {std::string("\x01\x02 neither", 11), sTooBig, sBadCheck, sBadHead}) {
        Connect();
        ASSERT_TRUE(m_pPeer->Send(Frame(8, sBody, 1)));
        EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
        EXPECT_EQ(g_nDecompressMode, DECOMPRESS_ZLIB_FIRST);
    }
}

TEST_F(RealTimeTest, SlowNetworkMarksAndAtMostOneRequestPerPeriod)
{
    TNormalClnt requests; // unconnected: its requests stay in the ring
    g_pNormalClnt = &requests;
    ResetRequestQueue();
    ASSERT_TRUE(m_pPeer->Send(Frame(8, TimeItem(100), 0, FRAME_MAGIC_SLOW)));
    ASSERT_TRUE(WaitMinutes(1));
    EXPECT_EQ(m_pRt->m_bSlowNetwork, 1);
    EXPECT_NE(m_pRt->m_dwLastSlowCheck, 0u);
    ASSERT_EQ(g_uReqWrite, 1u);
    EXPECT_EQ(g_aRequestRing[0].m_byKind, REQ_RT_MSG);
    EXPECT_EQ(g_aRequestRing[0].m_uValueA, 3u);

    // A second marked frame within the period asks nothing; an '@' frame clears the mark.
    ASSERT_TRUE(m_pPeer->Send(Frame(8, TimeItem(101), 0, FRAME_MAGIC_SLOW)));
    ASSERT_TRUE(WaitMinutes(2));
    EXPECT_EQ(g_uReqWrite, 1u);
    ASSERT_TRUE(m_pPeer->Send(Frame(8, TimeItem(102))));
    ASSERT_TRUE(WaitMinutes(3));
    EXPECT_EQ(m_pRt->m_bSlowNetwork, 0);

    // Once the period is over, the user's "not today" setting stops the request.
    m_pRt->m_dwLastSlowCheck = GetTickCount() - RT_SLOW_CHECK_MS;
    EXPECT_TRUE(WritePrivateProfileString("PARAMETER", "Networkblocked", "99991231", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    ASSERT_TRUE(m_pPeer->Send(Frame(8, TimeItem(103), 0, FRAME_MAGIC_SLOW)));
    ASSERT_TRUE(WaitMinutes(4));
    EXPECT_EQ(g_uReqWrite, 1u);
    EXPECT_FALSE(Closed());
}

TEST_F(RealTimeTest, FramesCutAnywhereAreReassembledInOrder)
{
    // Several frames, one with the largest body (64 items), others of other types, cut into
    // pieces of random size.
    std::string sFull;
    for (int i = 0; i < 64; i++)
        sFull += TimeItem(i == 63 ? 700 : 1440 + i); // only the last is a time of the day
    std::string sStream = Frame(8, TimeItem(698)) + Frame(1, "") + Frame(8, Lzw(TimeItem(699)), 1) + Frame(8, sFull)
        + Frame(77, "other types carry nothing") + Frame(8, TimeItem(701));
    std::mt19937 rng(11);
    for (size_t at = 0; at < sStream.size();) {
        size_t n = std::min<size_t>(sStream.size() - at, 1 + rng() % 900);
        ASSERT_TRUE(m_pPeer->Send(sStream.substr(at, n)));
        at += n;
        ProcessMessages();
    }
    ASSERT_TRUE(WaitMinutes(4));
    EXPECT_EQ(Minutes(), (std::vector<LPARAM> {698, 699, 700, 701}));
    EXPECT_FALSE(Closed());
    EXPECT_EQ(m_pRt->m_nRecvLen, 0);
}

TEST_F(RealTimeTest, BadHeadersCloseAfterTheGoodFramesBeforeThem)
{
    std::string sGood = Frame(8, TimeItem(800));
    std::string sLong = Frame(8, "");
    PutWireU16(sLong.data() + 6, FRAME_MAX_BODY + 1);
    std::string sIndex = Frame(8, TimeItem(801));
    PutWireU16(sIndex.data() + 4, 1); // index 1 of 1
    const std::pair<const char*, std::string> cases[] = {
        {"magic", Frame(8, TimeItem(801), 0, 'X')},
        {"length 8193", sLong},
        {"index not below the count", sIndex},
    };
    for (const auto& c : cases) {
        Connect();
        ASSERT_TRUE(m_pPeer->Send(sGood + c.second + Frame(8, TimeItem(802))));
        ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); })) << c.first;
        ProcessMessages();
        EXPECT_EQ(CountNotices(UM_CLIENT_CLOSED), 1) << c.first;
        EXPECT_EQ(m_pRt->m_hSocket, INVALID_SOCKET) << c.first;
        EXPECT_TRUE(m_pPeer->WaitClosed()) << c.first;
        // The good frame got through, the one behind the bad header did not.
        EXPECT_EQ(Minutes(), std::vector<LPARAM> {800}) << c.first;
        g_dwServerTimeTick = 0;
    }
}

TEST_F(RealTimeTest, ThePeerClosingClosesTheClientAndKeepsTheSubscription)
{
    EArray<STKMS>* pList = MakeList({{0, 1}});
    ASSERT_EQ(m_pRt->Subscribe(pList, 1, 1), 0);
    m_pPeer->Close();
    ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
    EXPECT_EQ(m_pRt->m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(m_pRt->m_pSubscription, pList);
}

// A frame that stalls halfway closes the feed once the bound has passed since it began; frames
// that complete start the count again for the one behind them, and a quiet feed stays.
TEST_F(RealTimeTest, AFrameThatStallsHalfwayClosesTheFeedAQuietOneStays)
{
    const DWORD dwBound = CFrameSock::m_sdwFrameTimeout;
    std::string sFrame = Frame(8, TimeItem(600));
    std::string sNext = Frame(8, TimeItem(601));
    DWORD t0 = GetTickCount();
    ASSERT_TRUE(m_pPeer->Send(sFrame + sNext.substr(0, 11)));
    ASSERT_TRUE(WaitMinutes(1));
    EXPECT_TRUE(m_pRt->CheckAlive(t0 + dwBound / 2));
    PumpMessagesUntil([] { return false; }, 400);
    // The second frame completes, the third begins: its time counts from now.
    std::string sThird = Frame(8, TimeItem(602));
    ASSERT_TRUE(m_pPeer->Send(sNext.substr(11) + sThird.substr(0, 5)));
    ASSERT_TRUE(WaitMinutes(2));
    EXPECT_TRUE(m_pRt->CheckAlive(t0 + dwBound + 100));
    EXPECT_FALSE(Closed());
    EXPECT_FALSE(m_pRt->CheckAlive(GetTickCount() + dwBound));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
    const MSG* pClosed = nullptr;
    for (const MSG& m : m_notices)
        pClosed = m.message == UM_CLIENT_CLOSED ? &m : pClosed;
    EXPECT_EQ(pClosed->lParam, 1);

    // Whole frames only, then nothing for twice the bound: the feed is quiet, not broken.
    Connect();
    ASSERT_TRUE(m_pPeer->Send(Frame(8, TimeItem(610)) + Frame(8, TimeItem(611))));
    ASSERT_TRUE(WaitMinutes(2));
    EXPECT_TRUE(m_pRt->CheckAlive(GetTickCount() + 2 * dwBound));
    EXPECT_EQ(m_pRt->SendHeartbeat(), 1);
    EXPECT_TRUE(m_pRt->CheckAlive(GetTickCount() + 2 * dwBound));
    ProcessMessages();
    EXPECT_FALSE(Closed());
}
