#pragma once
// Runs the registered benchmarks and prints, for each pair named in the call,
// the ratio of the measured figure to its anchor from the same run.
//
//   int main(int argc, char** argv) {
//       return bench::runWithRatios(argc, argv, {{"BM_Round", "BM_QStringNumber", 3.0}});
//   }
//
// A pair whose ratio exceeds its limit is reported as "OVER" and makes the
// program exit with 1, so scripts/bench shows a regression plainly.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Pair
{
    std::string figure;
    std::string anchor;
    double limit; // largest acceptable figure/anchor time ratio
};

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerIteration;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                nsPerIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                nsPerIteration[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

inline int runWithRatios(int argc, char** argv, const std::vector<Pair>& pairs)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int rc = 0;
    std::printf("\n%-44s %-36s %8s %8s\n", "figure", "anchor", "ratio", "limit");
    for (const Pair& p : pairs) {
        auto f = reporter.nsPerIteration.find(p.figure);
        auto a = reporter.nsPerIteration.find(p.anchor);
        if (f == reporter.nsPerIteration.end() || a == reporter.nsPerIteration.end() || a->second <= 0) {
            std::printf("%-44s %-36s %8s %8.2f  (not run)\n", p.figure.c_str(), p.anchor.c_str(), "-", p.limit);
            continue;
        }
        const double ratio = f->second / a->second;
        const bool over = ratio > p.limit;
        std::printf("%-44s %-36s %8.2f %8.2f  %s\n", p.figure.c_str(), p.anchor.c_str(), ratio, p.limit,
                    over ? "OVER" : "ok");
        if (over)
            rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}

} // namespace bench
