// The proxy and gateway handshakes against arbitrary replies: every kind of proxy, with and
// without credentials, and the tunnel. Each reply is read within its bounds and gives one of
// the result codes; a failure leaves a text or none and the socket closed.
#include "dio/NormalClnt.h"
#include "dio/ProxyConnect.h"
#include "fuzz/support/FuzzSock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzz::StartApplication(pArgc, pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t nChunk = 1 + data[0] % 16;
    for (int iKind = 0; iKind <= 3; iKind++) {
        for (int bCert = 0; bCert <= 1; bCert++) {
            PROXYSETTINGS proxy {iKind, "127.0.0.1", 1080, "user", "password", bCert, 0};
            fuzz::CInputSock<ESock> sock(data + 1, size - 1, nChunk);
            char szText[256] = {};
            int r = iKind == 0 ? TunnelHandshake(sock, szText, sizeof szText)
                               : ProxyHandshake(sock, proxy, bCert ? "quote.example" : "10.1.2.3", 13152, szText,
                                                sizeof szText);
            if (r < CONNECT_OK || r > CONNECT_AUTH || (r != CONNECT_OK && sock.m_hSocket != INVALID_SOCKET)
                || !memchr(szText, 0, sizeof szText))
                abort();
        }
    }
    return 0;
}
