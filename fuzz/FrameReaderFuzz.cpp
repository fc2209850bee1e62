// The request client's receive path on an arbitrary byte stream, handed over in pieces cut at
// points the input chooses: frames are cut out, expanded and dispatched, requests in the ring
// complete, and whatever breaks the stream closes the connection. What the answers write
// goes into a temporary installation tree.
#include "StoreFuzz.h"
#include "fuzz/support/FuzzSock.h"

#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzz::StartApplication(pArgc, pArgv);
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
    fuzz::CInputSock<TNormalClnt> client(data + 4, size - 4, 4096, uSeed | 1);
    client.OnReceive(0);
    if (client.m_nRecvLen < 0 || client.m_nRecvLen > FRAME_RECV_BUF || g_nReqCount < 0 || g_nReqCount > 4)
        abort();
    return 0;
}
