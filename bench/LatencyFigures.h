#pragma once
// Median and 99th percentile of a set of round-trip times, for the benchmarks
// that time one exchange at a time themselves (IPC, service, batch channel).

#include <algorithm>
#include <vector>

namespace bench {

struct LatencyFigures
{
    double median;
    double p99;
};

// Sorts the samples (at least one) in place and reads both figures off them.
inline LatencyFigures latencyFigures(std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

} // namespace bench
