// The loopback quote server program: serves a data folder on 127.0.0.1 until it is stopped.
#include "tools/quoteserver/QuoteServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_bStop = 0;

void OnSignal(int)
{
    g_bStop = 1;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: quoteserver --data DIR [--port N] [--seed N] [--compress on|off] [--version BUILD]\n"
                 "                   [--user NAME --password TEXT] [--fault NAME:TYPE]\n"
                 "faults: bad-magic long-body index-past-count count-zero bad-lzw unknown-type\n"
                 "        drop-mid-answer split-header full-body no-answer (TYPE: the request's wire type)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QUOTESERVEROPTIONS options;
    for (int i = 1; i < argc; i++) {
        std::string sArg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        std::string sValue = argv[++i];
        if (sArg == "--data") {
            options.sDataRoot = sValue;
        } else if (sArg == "--port") {
            options.uPort = uint16_t(std::atoi(sValue.c_str()));
        } else if (sArg == "--seed") {
            options.uSeed = uint32_t(std::strtoul(sValue.c_str(), nullptr, 10));
        } else if (sArg == "--compress") {
            options.bCompress = sValue != "off";
        } else if (sArg == "--version") {
            options.iVersionBuild = std::atoi(sValue.c_str());
        } else if (sArg == "--user") {
            options.sUser = sValue;
        } else if (sArg == "--password") {
            options.sPassword = sValue;
        } else if (sArg == "--fault") {
            size_t at = sValue.find(':');
            if (at == std::string::npos || !ParseQuoteFault(sValue.substr(0, at), &options.fault))
                return Usage();
            options.byFaultType = uint8_t(std::atoi(sValue.c_str() + at + 1));
        } else {
            return Usage();
        }
    }
    if (options.sDataRoot.empty())
        return Usage();
    CQuoteServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "quoteserver: cannot listen on port %u\n", options.uPort);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("listening on 127.0.0.1:%u\n", server.GetPort());
    std::fflush(stdout);
    while (!g_bStop)
        pause();
    server.Stop();
    return 0;
}
