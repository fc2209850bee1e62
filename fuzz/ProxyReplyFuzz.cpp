// The proxy and gateway handshakes against arbitrary replies: every kind of proxy, with and
// without credentials, and the tunnel. Each reply is read within its bounds and gives one of
// the result codes; a failure leaves a text or none and the socket closed.
#include "dio/NormalClnt.h"
#include "dio/ProxyConnect.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class CFuzzSock : public ESock {
public:
    CFuzzSock(const uint8_t* p, size_t n, size_t nChunk) : m_p(p), m_n(n), m_nChunk(nChunk) { m_hSocket = 1; }
    ~CFuzzSock() override { m_hSocket = INVALID_SOCKET; }

    int Receive(void* pBuf, int nSize, int) override
    {
        if (m_n == 0)
            return 0;
        size_t k = std::min({m_n, size_t(nSize), m_nChunk});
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
    size_t m_nChunk;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication s_app(*pArgc, *pArgv);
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
            CFuzzSock sock(data + 1, size - 1, nChunk);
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
