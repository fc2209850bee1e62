// Shared main of the benchmark programs. For each case it sizes a batch of each side (enough
// iterations to last --min-time seconds), then runs the batches alternately, --reps times,
// ours first in even repetitions and the reference first in odd ones, and prints the time of an
// iteration of each side (medians) and the median ratio ours / ref with its lowest and highest.
#include "BenchRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string sName;
    BenchSide ours;
    BenchSide ref; // empty for a case without a reference
    BenchClock eClock;
    int64_t iArg;
};

// A local static is built on first use, so registrations made by static initialisers in other
// files find the list ready whatever order they run in.
std::vector<Case>& Cases()
{
    static std::vector<Case> s_cases;
    return s_cases;
}

struct Options {
    int nReps = 9;
    double dMinTime = 0.03;
    std::string sFilter;
};

// One batch of a side: seconds per iteration, or a negative value when the side failed.
double RunBatch(const Case& c, const BenchSide& side, int64_t nIterations, std::string* psError, std::string* psLabel)
{
    // A fresh state for each batch, so no time, error or label carries over from an earlier one.
    BenchState state(nIterations, c.iArg, c.eClock);
    side(state);
    if (state.Skipped()) {
        *psError = state.Error();
        return -1;
    }
    if (!state.Label().empty())
        *psLabel = state.Label();
    return state.Seconds() / double(nIterations);
}

// The iterations that make a batch last at least dMinTime; 0 when the side failed.
int64_t SizeBatch(const Case& c, const BenchSide& side, double dMinTime, std::string* psError, std::string* psLabel)
{
    // Starts from one iteration and grows until a batch is long enough. With dMinTime 0.03, a
    // first batch of 0.02 s gives a factor of 1.4 * 0.03 / 0.02 = 2.1, so the next try runs 3
    // iterations.
    int64_t n = 1;
    for (;;) {
        double dPer = RunBatch(c, side, n, psError, psLabel);
        if (dPer < 0)
            return 0;
        double dTotal = dPer * double(n);
        // The cap ends the search for work too short to ever reach dMinTime.
        if (dTotal >= dMinTime || n >= (int64_t(1) << 40))
            return n;
        // The 1.4 aims past the target so that a slightly faster batch still reaches it. At least
        // doubling keeps the search short, and the limit of 100 keeps a tiny, imprecise first time
        // from asking for a huge batch.
        double dGrow = dTotal <= 0 ? 100.0 : std::clamp(1.4 * dMinTime / dTotal, 2.0, 100.0);
        n = int64_t(std::ceil(double(n) * dGrow));
    }
}

// Sorts its own copy, so the caller's order stays. It needs at least one value, which holds
// because ParseOptions accepts only a positive --reps. An even count takes the mean of the middle
// two: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> a)
{
    std::sort(a.begin(), a.end());
    size_t k = a.size() / 2;
    return a.size() % 2 ? a[k] : (a[k - 1] + a[k]) / 2;
}

std::string Duration(double dSeconds)
{
    char sz[32];
    if (dSeconds >= 1)
        std::snprintf(sz, sizeof sz, "%.3g s", dSeconds);
    else if (dSeconds >= 1e-3)
        std::snprintf(sz, sizeof sz, "%.3g ms", dSeconds * 1e3);
    else if (dSeconds >= 1e-6)
        std::snprintf(sz, sizeof sz, "%.3g us", dSeconds * 1e6);
    else
        std::snprintf(sz, sizeof sz, "%.3g ns", dSeconds * 1e9);
    return sz;
}

// A ratio with three significant decimals, fewer once it grows.
std::string Ratio(double d)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, d >= 1000 ? "%.0f" : d >= 100 ? "%.1f" : "%.3f", d);
    return sz;
}

void RunCase(const Case& c, const Options& options, int iWidth)
{
    const char* szClock = c.eClock == BenchClock::Cpu ? "cpu" : "wall";
    std::string sError, sLabel;
    int64_t nOurs = SizeBatch(c, c.ours, options.dMinTime, &sError, &sLabel);
    // Zero means either no reference or a failed one, so the test below looks at c.ref as well.
    // The reference isn't sized once ours has failed, which keeps the first error message.
    int64_t nRef = nOurs && c.ref ? SizeBatch(c, c.ref, options.dMinTime, &sError, &sLabel) : 0;
    if (nOurs == 0 || (c.ref && nRef == 0)) {
        std::printf("%-*s skipped: %s\n", iWidth, c.sName.c_str(), sError.c_str());
        std::fflush(stdout);
        return;
    }
    std::vector<double> ours, ref, ratios;
    for (int r = 0; r < options.nReps; r++) {
        double dOurs = 0, dRef = 0;
        for (int iSide = 0; iSide < 2; iSide++) {
            // In repetition 0 side 0 is ours; in repetition 1 side 0 is the reference. Swapping
            // the order keeps either side from always running on what the other left in the
            // caches.
            bool bOurs = (iSide == 0) == (r % 2 == 0);
            if (!bOurs && !c.ref)
                continue;
            double d = bOurs ? RunBatch(c, c.ours, nOurs, &sError, &sLabel) : RunBatch(c, c.ref, nRef, &sError, &sLabel);
            // A failure in a later batch drops the whole case, including the repetitions already
            // timed.
            if (d < 0) {
                std::printf("%-*s skipped: %s\n", iWidth, c.sName.c_str(), sError.c_str());
                std::fflush(stdout);
                return;
            }
            (bOurs ? dOurs : dRef) = d;
        }
        ours.push_back(dOurs);
        if (c.ref) {
            ref.push_back(dRef);
            // Each ratio pairs two batches of the same repetition, so slow drift of the machine
            // largely cancels out. A reference time of zero gives 0 instead of a division by zero.
            ratios.push_back(dRef > 0 ? dOurs / dRef : 0);
        }
    }
    // Both sides write the same label, so the last non-empty one set is printed.
    std::string sNote = sLabel.empty() ? std::string() : "  (" + sLabel + ")";
    if (!c.ref) {
        std::printf("%-*s %10s %10s %8s %19s %5s%s\n", iWidth, c.sName.c_str(), Duration(Median(ours)).c_str(), "-", "-",
                    "", szClock, sNote.c_str());
    } else {
        // The median of the ratios can differ from the ratio of the printed medians: ours 2, 3, 4
        // against ref 1, 3, 2 gives ratios 2, 1, 2 and median 2, while the medians give 3 / 2 =
        // 1.5.
        auto [itLow, itHigh] = std::minmax_element(ratios.begin(), ratios.end());
        std::string sSpread = "[" + Ratio(*itLow) + " .. " + Ratio(*itHigh) + "]";
        std::printf("%-*s %10s %10s %8s %19s %5s%s\n", iWidth, c.sName.c_str(), Duration(Median(ours)).c_str(),
                    Duration(Median(ref)).c_str(), Ratio(Median(ratios)).c_str(), sSpread.c_str(), szClock,
                    sNote.c_str());
    }
    std::fflush(stdout);
}

bool ParseOptions(int argc, char** argv, Options* pOptions)
{
    for (int i = 1; i < argc; i++) {
        const char* sz = argv[i];
        // A value that isn't positive matches no branch and ends in the usage text, so "--reps=0"
        // is refused.
        if (std::strncmp(sz, "--reps=", 7) == 0 && std::atoi(sz + 7) > 0)
            pOptions->nReps = std::atoi(sz + 7);
        else if (std::strncmp(sz, "--min-time=", 11) == 0 && std::atof(sz + 11) > 0)
            pOptions->dMinTime = std::atof(sz + 11);
        else if (std::strncmp(sz, "--filter=", 9) == 0)
            pOptions->sFilter = sz + 9;
        else {
            std::fprintf(stderr,
                         "usage: %s [--reps=N] [--min-time=SECONDS] [--filter=TEXT]\n"
                         "  --reps      repetitions of each case, the sides alternating (default 9)\n"
                         "  --min-time  least time of a side's batch in a repetition (default 0.03)\n"
                         "  --filter    only the cases whose name holds TEXT\n",
                         argv[0]);
            return false;
        }
    }
    return true;
}

} // namespace

// Called by begin(). Clearing the total here leaves out whatever a side did before its loop, and
// the clock is read last.
void BenchState::Start()
{
    m_dSeconds = 0;
    m_bRunning = true;
    m_dStarted = Now();
}

void BenchState::Stop()
{
    // After PauseTiming the clock is already stopped, so the Stop at the loop's end adds nothing
    // twice.
    if (m_bRunning)
        m_dSeconds += Now() - m_dStarted;
    m_bRunning = false;
}

void BenchState::PauseTiming()
{
    Stop();
}

// Keeps the time gathered so far, unlike Start. It belongs after a PauseTiming: on a running clock
// it would drop the stretch since the last start.
void BenchState::ResumeTiming()
{
    m_bRunning = true;
    m_dStarted = Now();
}

// Called before the loop, it makes begin() hand out no iterations. Inside the loop it doesn't end
// it, so the side has to break or return itself.
void BenchState::SkipWithError(const char* szMessage)
{
    m_bSkipped = true;
    m_sError = szMessage ? szMessage : "";
}

double BenchState::Now() const
{
    timespec ts;
    // The CPU clock adds up all threads of the process, so work spread over threads counts in
    // full. Only differences between two readings are used.
    clock_gettime(m_eClock == BenchClock::Cpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void RegisterPair(const std::string& sName, BenchSide ours, BenchSide ref, BenchClock eClock, int64_t iArg)
{
    Cases().push_back(Case {sName, std::move(ours), std::move(ref), eClock, iArg});
}

void RegisterSingle(const std::string& sName, BenchSide side, BenchClock eClock, int64_t iArg)
{
    // The null becomes an empty function, which RunCase takes as having no reference.
    Cases().push_back(Case {sName, std::move(side), nullptr, eClock, iArg});
}

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options))
        return 2;
    // Measured over all cases, including those the filter leaves out, so the columns are the same
    // with any filter.
    int iWidth = 24;
    for (const Case& c : Cases())
        iWidth = std::max(iWidth, int(c.sName.size()));
    std::printf("%s: each case %d times, ours and the reference alternating, batches of %g s or more\n", argv[0],
                options.nReps, options.dMinTime);
    std::printf("%-*s %10s %10s %8s %19s %5s\n", iWidth, "case", "ours", "ref", "ours/ref", "[lowest .. highest]",
                "time");
    int nRun = 0;
    for (const Case& c : Cases())
        if (options.sFilter.empty() || c.sName.find(options.sFilter) != std::string::npos) {
            RunCase(c, options, iWidth);
            // Skipped cases count as run, so a failing side alone doesn't change the exit status.
            nRun++;
        }
    // A program whose cases never registered (or a filter that matches none) measured nothing.
    if (nRun == 0) {
        std::fprintf(stderr, "%s: no case ran\n", argv[0]);
        return 1;
    }
    return 0;
}
