// The benchmark method of the bench programs. A case is our code and a reference doing the
// same work; the shared main runs the two alternately, a batch of each per repetition, in one
// process, and prints the median of the per-repetition ratios (ours / ref) with the lowest and
// highest beside it. A side is a function taking a BenchState; it prepares what it needs, then
// loops "for (auto _ : state)" over the work to time, as with Google Benchmark.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// What a side's time is measured in: the process's CPU time (steadier on a shared machine),
// or the wall clock, for work that waits (a flush to disk).
enum class BenchClock { Cpu, Wall };

class BenchState {
public:
    BenchState(int64_t nIterations, int64_t iArg, BenchClock eClock)
        : m_nIterations(nIterations), m_iArg(iArg), m_eClock(eClock)
    {
    }

    struct [[maybe_unused]] Value {
    };
    struct Iterator {
        BenchState* m_pState;
        int64_t m_nLeft;
        bool operator!=(const Iterator&)
        {
            if (m_nLeft > 0) {
                m_nLeft--;
                return true;
            }
            m_pState->Stop();
            return false;
        }
        void operator++() {}
        Value operator*() const { return Value(); }
    };
    // The timing runs from the loop's start to its end, less the paused stretches.
    Iterator begin()
    {
        Start();
        return Iterator {this, m_bSkipped ? 0 : m_nIterations};
    }
    Iterator end() { return Iterator {this, 0}; }

    int64_t iterations() const { return m_nIterations; }
    int64_t range(int) const { return m_iArg; }
    void PauseTiming();
    void ResumeTiming();
    // Marks the side as failed: the case prints the message and no ratio.
    void SkipWithError(const char* szMessage);
    // A note printed beside the case (a count, a size).
    void SetLabel(const std::string& sLabel) { m_sLabel = sLabel; }

    bool Skipped() const { return m_bSkipped; }
    const std::string& Error() const { return m_sError; }
    const std::string& Label() const { return m_sLabel; }
    // Seconds timed.
    double Seconds() const { return m_dSeconds; }

private:
    void Start();
    void Stop();
    double Now() const;

    int64_t m_nIterations;
    int64_t m_iArg;
    BenchClock m_eClock;
    bool m_bRunning = false;
    bool m_bSkipped = false;
    double m_dStarted = 0;
    double m_dSeconds = 0;
    std::string m_sError;
    std::string m_sLabel;
};

using BenchSide = std::function<void(BenchState&)>;

// Registers a case: ours against ref, with iArg as state.range(0). Its name is printed as given.
void RegisterPair(const std::string& sName, BenchSide ours, BenchSide ref, BenchClock eClock = BenchClock::Cpu,
                  int64_t iArg = 0);
// A case without a reference: its time only.
void RegisterSingle(const std::string& sName, BenchSide side, BenchClock eClock = BenchClock::Cpu, int64_t iArg = 0);

// Registration at load time: "BENCH_PAIR(x) = (RegisterPair(...), true);".
#define BENCH_CONCAT2(a, b) a##b
#define BENCH_CONCAT(a, b) BENCH_CONCAT2(a, b)
#define BENCH_REGISTER [[maybe_unused]] static const bool BENCH_CONCAT(s_bBenchRegistered, __LINE__)
