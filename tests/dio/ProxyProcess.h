// Real proxy servers for the client tests: dante (SOCKS4 and SOCKS5 without authentication),
// microsocks (SOCKS5 with user and password) and tinyproxy (HTTP CONNECT, optionally with basic
// authentication), each started on a loopback port with a configuration written for the test
// and stopped with the object.
#pragma once

#include "support/TempFolder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CProxyProcess {
public:
    CProxyProcess() = default;
    ~CProxyProcess();
    CProxyProcess(const CProxyProcess&) = delete;
    CProxyProcess& operator=(const CProxyProcess&) = delete;

    // Each gives false, with the reason in GetError(), when the proxy does not come up.
    bool StartDante();
    bool StartMicrosocks(const std::string& sUser, const std::string& sPassword);
    // Only uAllowedPort may be reached with CONNECT; an empty user means no authentication.
    bool StartTinyproxy(uint16_t uAllowedPort, const std::string& sUser, const std::string& sPassword);
    void Stop();

    uint16_t GetPort() const { return m_uPort; }
    const std::string& GetError() const { return m_sError; }

private:
    // Starts the program that fnArgs gives for a port, on a free port, until it listens there.
    bool Run(const std::function<std::vector<std::string>(uint16_t)>& fnArgs);

    CTempFolder m_folder;
    int m_iPid = -1;
    uint16_t m_uPort = 0;
    std::string m_sError;
};
