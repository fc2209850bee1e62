// Shared main of the benchmark programs: runs every benchmark, then prints, for each
// pair "<case>/ours" and "<case>/ref", the ratio of their real times (ours / ref).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string name = run.benchmark_name();
            m_times[name] = run.GetAdjustedRealTime();
        }
    }

    void PrintRatios() const
    {
        std::printf("\n%-60s %12s\n", "ratio (ours / ref)", "");
        for (const auto& [name, ours] : m_times) {
            std::string::size_type at = name.find("/ours");
            if (at == std::string::npos)
                continue;
            std::string ref = name;
            ref.replace(at, 5, "/ref");
            auto it = m_times.find(ref);
            if (it == m_times.end() || it->second <= 0)
                continue;
            std::string label = name;
            label.erase(at, 5);
            std::printf("%-60s %12.3f\n", label.c_str(), ours / it->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
