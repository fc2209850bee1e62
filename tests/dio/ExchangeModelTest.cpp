// The randomized model of the exchange (fuzz/support/ExchangeModel.h) on fixed seeds: the
// real client and dispatcher, the real cache files, a scripted server answering in order
// with every fault it may have. A finding prints the seed and the steps.
#include "AnswerFixture.h"

#include "fuzz/support/ExchangeModel.h"

#include <random>

namespace {

constexpr int STEPS = 250;
constexpr unsigned SEEDS = 100;

using ExchangeModelTest = AnswerTest;

TEST_F(ExchangeModelTest, EveryAnswerGoesToItsOwnRequestOrNowhere)
{
    ServeOffline();
    int nSteps = 0;
    for (unsigned uSeed = 1; uSeed <= SEEDS; uSeed++) {
        std::mt19937 random(uSeed);
        const int aiRows[exchange::INSTRUMENTS] = {1, 2, 3};
        exchange::CExchangeModel model(Client(), DEMO_MARKET_SH, aiRows,
                                       [&](unsigned n) { return unsigned(random() % n); });
        std::string sWrong;
        for (int i = 0; i < STEPS && sWrong.empty(); i++) {
            model.Step();
            sWrong = model.Check();
        }
        if (sWrong.empty()) {
            model.Settle();
            sWrong = model.Check(true);
        }
        ASSERT_TRUE(sWrong.empty()) << "seed " << uSeed << "\n" << sWrong << "steps:\n" << model.Steps();
        nSteps += model.StepCount();
    }
    std::printf("[ model    ] %d steps over %u seeds without a finding\n", nSteps, SEEDS);
}

} // namespace
