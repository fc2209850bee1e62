// The request client's receive path on an arbitrary byte stream, handed over in pieces cut at
// points the input chooses: frames are cut out, expanded and dispatched, requests in the ring
// complete, and whatever breaks the stream closes the connection. What the answers write
// goes into a temporary installation tree.
#include "StoreFuzz.h"

#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reads come from the input; sends go nowhere.
class CFuzzClient : public TNormalClnt {
public:
    CFuzzClient(const uint8_t* p, size_t n, uint32_t uSeed) : m_p(p), m_n(n), m_uState(uSeed | 1) {}

    int Receive(void* pBuf, int nSize, int) override
    {
        if (m_n == 0)
            return 0;
        m_uState = m_uState * 1103515245u + 12345u;
        size_t k = 1 + (m_uState >> 8) % 4096;
        k = std::min({k, m_n, size_t(nSize)});
        memcpy(pBuf, m_p, k);
        m_p += k;
        m_n -= k;
        return int(k);
    }
    int Send(const void*, int nLen, int) override { return nLen; }
    void Close() override { m_hSocket = INVALID_SOCKET; }

private:
    const uint8_t* m_p;
    size_t m_n;
    uint32_t m_uState;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication s_app(*pArgc, *pArgv);
    fuzz::EndInTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t uSeed;
    memcpy(&uSeed, data, 4);
    fuzz::CInTree inTree;
    ResetRequestQueue();
    for (BYTE byKind : {REQ_BROKER_QUEUE, REQ_TICKS, REQ_NOTES_LIST, REQ_NAME_TABLE}) {
        RequestRecord r {};
        r.m_byKind = byKind;
        EnqueueRequest(r);
    }
    CFuzzClient client(data + 4, size - 4, uSeed);
    client.m_hSocket = 1; // a connection that exists for the reader
    client.OnReceive(0);
    if (client.m_nRecvLen < 0 || client.m_nRecvLen > FRAME_RECV_BUF || g_nReqCount < 0 || g_nReqCount > 4)
        abort();
    return 0;
}
