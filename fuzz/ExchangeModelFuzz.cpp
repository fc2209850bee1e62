// The model of the exchange between the history client and a faulty quote server
// (fuzz/support/ExchangeModel.h), its choices taken from the input: after every step no day
// file holds a record the server does not hold there and no view got another request's
// answer; once the faults stop, every day file is the server's day.
#include "StoreFuzz.h"
#include "fuzz/support/AnswerParts.h"
#include "fuzz/support/ExchangeModel.h"
#include "fuzz/support/FuzzSock.h"

#include "dio/CachePath.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzz::StartApplication(pArgc, pArgv);
    fuzz::CInTree inTree;
    std::snprintf(g_szTempPath, sizeof g_szTempPath, "%s\\", ProgramPath(fuzz::Tree() + "tmp").c_str());
    std::error_code error;
    std::filesystem::create_directories(fuzz::Tree() + "tmp", error);
    fuzz::PutMarket(0, fuzz::StockInfo(16), 16);
    g_NewsIndex.Load();
    fuzz::EndInTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    fuzz::FollowClock(g_apMarkets[0]);
    TNormalClnt client;
    client.m_pRights = fuzz::AllMarketRights();
    size_t at = 0;
    const int aiRows[exchange::INSTRUMENTS] = {1, 2, 3};
    exchange::CExchangeModel model(client, 0, aiRows, [&](unsigned n) {
        if (at >= size)
            return ~0u;
        unsigned u = data[at++];
        if (n > 256 && at < size)
            u = u << 8 | data[at++];
        return u % n;
    });
    std::string sWrong;
    while (sWrong.empty() && model.Step())
        sWrong = model.Check();
    if (sWrong.empty()) {
        model.Settle();
        sWrong = model.Check(true);
    }
    if (!sWrong.empty()) {
        std::fprintf(stderr, "%s\nsteps:\n%s", sWrong.c_str(), model.Steps().c_str());
        abort();
    }
    // To see what an input does: EXCHANGE_MODEL_STEPS=1 fuzz_ExchangeModelFuzz <file>
    if (std::getenv("EXCHANGE_MODEL_STEPS"))
        std::fprintf(stderr, "%s", model.Steps().c_str());
    return 0;
}
