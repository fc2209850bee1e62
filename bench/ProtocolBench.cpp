// The quote protocol's hot paths: expanding 8 KiB LZW bodies against zlib's uncompress of
// the same data, and cutting a 1 MiB stream of mixed frames into dispatched answers against
// moving the same bytes through the receive buffer.
#include "dio/LCompressLite.h"
#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"
#include "include/DataStruct.h"
#include "tools/quoteserver/LzwEncoder.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// 8 KiB of what bodies carry: name-table rows with codes, GBK names and prices.
std::string BodyData()
{
    std::mt19937 rng(42);
    std::string s;
    while (s.size() < 8192) {
        NameTableRow row {};
        row.m_byMarket = 1;
        row.m_byClass = BYTE(rng() % 3);
        std::snprintf(row.m_szCode, sizeof row.m_szCode, "%06u", unsigned(600000 + rng() % 5000));
        memcpy(row.m_szName, "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0", 8);
        row.m_uPriceDivisor = 100;
        row.m_uVolumeUnit = 100;
        row.m_byDecimals = 2;
        row.m_wRow = WORD(s.size() / 32);
        s.append((const char*)&row, sizeof row);
    }
    s.resize(8192);
    return s;
}

void LzwExpandOurs(BenchState& state)
{
    std::string data = BodyData();
    std::string packed = CLzwEncoder().Compress(data.data(), data.size());
    auto pLzw = std::make_unique<LCompressLite>();
    std::vector<BYTE> out(FRAME_UNPACK_ROOM);
    for (auto _ : state) {
        int nOut = 0;
        pLzw->Decompress((const BYTE*)packed.data(), int(packed.size()), out.data(), FRAME_UNPACK_ROOM, &nOut);
        benchmark::DoNotOptimize(out.data());
        if (nOut != int(data.size()))
            state.SkipWithError("wrong size");
    }
}

void LzwExpandRef(BenchState& state)
{
    std::string data = BodyData();
    std::vector<Bytef> packed(compressBound(uLong(data.size())));
    uLongf nPacked = uLongf(packed.size());
    compress2(packed.data(), &nPacked, (const Bytef*)data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION);
    std::vector<Bytef> out(FRAME_UNPACK_ROOM);
    for (auto _ : state) {
        uLongf nOut = uLongf(out.size());
        uncompress(out.data(), &nOut, packed.data(), nPacked);
        benchmark::DoNotOptimize(out.data());
        if (nOut != data.size())
            state.SkipWithError("wrong size");
    }
}

// 1 MiB of answers: single frames of several sizes, multi-part answers and empty bodies, back
// to back (expansion has its own pair above).
std::string MixedStream()
{
    std::mt19937 rng(7);
    std::string body = BodyData();
    std::string s;
    auto add = [&](BYTE byType, const std::string& b, WORD wCount, WORD wIndex, BYTE bCompressed) {
        FrameHeader head = MakeFrameHeader(byType, WORD(b.size()), wCount, wIndex, bCompressed);
        s.append((const char*)&head, sizeof head);
        s += b;
    };
    while (s.size() < (1u << 20)) {
        switch (rng() % 4) {
        case 0: add(102, body.substr(0, 253), 1, 0, 0); break;
        case 1: add(20, body.substr(0, 1 + rng() % 8000), 1, 0, 0); break;
        case 2:
            for (WORD i = 0; i < 3; i++)
                add(12, body.substr(0, 2000), 3, i, 0);
            break;
        default: add(10, std::string(), 1, 0, 0); break;
        }
    }
    return s;
}

class CStreamClient : public TNormalClnt {
public:
    int Receive(void* pBuf, int nSize, int) override
    {
        if (m_nAt >= m_pStream->size())
            return -1; // nothing more for now
        size_t k = std::min(m_pStream->size() - m_nAt, size_t(nSize));
        k = std::min<size_t>(k, 4096);
        memcpy(pBuf, m_pStream->data() + m_nAt, k);
        m_nAt += k;
        return int(k);
    }
    void Close() override { m_hSocket = INVALID_SOCKET; }

    const std::string* m_pStream = nullptr;
    size_t m_nAt = 0;
};

void FrameParseOurs(BenchState& state)
{
    EnsureApplication();
    std::string stream = MixedStream();
    auto pClient = std::make_unique<CStreamClient>();
    pClient->m_pStream = &stream;
    for (auto _ : state) {
        ResetRequestQueue();
        pClient->m_hSocket = 1;
        pClient->m_nAt = 0;
        pClient->m_nRecvLen = 0;
        pClient->m_bAwaitingBody = 0;
        // Reads until the stream is drained; the end reads as "would block" and a failed re-arm.
        pClient->OnReceive(0);
        if (pClient->m_nAt != stream.size())
            state.SkipWithError("stream not consumed");
    }
    pClient->m_hSocket = INVALID_SOCKET;
}

// The least a frame cutter does: the same reads into a receive buffer, each header checked,
// each body looked at in place, the rest moved to the front.
void FrameParseRef(BenchState& state)
{
    std::string stream = MixedStream();
    std::vector<char> buffer(FRAME_RECV_BUF);
    size_t nFrames = 0;
    for (auto _ : state) {
        size_t nLen = 0;
        for (size_t at = 0; at < stream.size();) {
            size_t k = std::min({size_t(4096), stream.size() - at, buffer.size() - nLen});
            memcpy(buffer.data() + nLen, stream.data() + at, k);
            at += k;
            nLen += k;
            size_t nUsed = 0;
            while (nLen - nUsed >= size_t(FRAME_HEADER_LEN)) {
                FrameHeader head;
                memcpy(&head, buffer.data() + nUsed, sizeof head);
                if (!IsFrameHeaderValid(head)) {
                    state.SkipWithError("bad header");
                    return;
                }
                if (nLen - nUsed - FRAME_HEADER_LEN < head.m_wLength)
                    break;
                benchmark::DoNotOptimize(buffer.data() + nUsed + FRAME_HEADER_LEN);
                nUsed += FRAME_HEADER_LEN + head.m_wLength;
                nFrames++;
            }
            nLen -= nUsed;
            memmove(buffer.data(), buffer.data() + nUsed, nLen);
        }
    }
    benchmark::DoNotOptimize(nFrames);
}

} // namespace

BENCH_REGISTER = [] {
    RegisterPair("LzwExpand8KiB", LzwExpandOurs, LzwExpandRef);
    RegisterPair("FrameParse1MiB", FrameParseOurs, FrameParseRef);
    return true;
}();
