// Shared pieces of the network fuzz targets: the headless application the socket window
// needs, and a socket that reads the fuzz input in pieces and sends nowhere.
#pragma once

#include "include/ESock.h"

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Once per process, from LLVMFuzzerInitialize.
inline void StartApplication(int* pArgc, char*** pArgv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication s_app(*pArgc, *pArgv);
}

// A connected socket whose reads hand out the input in pieces of at most nMaxPiece bytes
// (all that long when uSeed is 0, else of lengths drawn from uSeed), then 0: the peer closed.
template <class TSock>
class CInputSock : public TSock {
public:
    CInputSock(const uint8_t* p, size_t n, size_t nMaxPiece, uint32_t uSeed = 0)
        : m_p(p), m_n(n), m_nMaxPiece(nMaxPiece), m_uState(uSeed)
    {
        this->m_hSocket = 1;
    }
    ~CInputSock() override { this->m_hSocket = INVALID_SOCKET; }

    int Receive(void* pBuf, int nSize, int) override
    {
        if (m_n == 0)
            return 0;
        size_t k = m_nMaxPiece;
        if (m_uState != 0) {
            m_uState = m_uState * 1103515245u + 12345u;
            k = 1 + (m_uState >> 8) % m_nMaxPiece;
        }
        k = std::min({k, m_n, size_t(nSize)});
        memcpy(pBuf, m_p, k);
        m_p += k;
        m_n -= k;
        return int(k);
    }
    int Send(const void*, int nLen, int) override { return nLen; }
    void Close() override { this->m_hSocket = INVALID_SOCKET; }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_nMaxPiece;
    uint32_t m_uState;
};

} // namespace fuzz
