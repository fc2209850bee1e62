// The real-time client fed from memory: reads come from a stream of frames a few kilobytes at
// a time, sends go nowhere.
#pragma once

#include "dio/RealDataClnt.h"

#include <algorithm>
#include <cstring>
#include <string>

class CFeedClient : public TRealDataClnt {
public:
    // Receives the whole stream as one readiness notice would.
    void Feed(const std::string& s)
    {
        m_p = s.data();
        m_n = s.size();
        m_hSocket = 1;
        OnReceive(0);
    }
    int Receive(void* pBuf, int nSize, int) override
    {
        if (m_n == 0) {
            WSASetLastError(WSAEWOULDBLOCK);
            return -1;
        }
        const size_t k = std::min({m_n, size_t(nSize), size_t(4096)});
        std::memcpy(pBuf, m_p, k);
        m_p += k;
        m_n -= k;
        return int(k);
    }
    int Send(const void*, int nLen, int) override { return nLen; }
    void Close() override { m_hSocket = INVALID_SOCKET; }

private:
    const char* m_p = nullptr;
    size_t m_n = 0;
};
