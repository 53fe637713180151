// Display rounding against Qt's fixed-notation formatting alone.
//
// SharedInterface::Round(v, n, false) normalises the value, has the service
// library round it, formats it with QString::number(r, 'f', n) and drops
// trailing zeros. The anchor is that formatting step alone, on the same values.
#include "BenchRatio.h"

#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// Prices and quantities as a pricing table holds them: up to a million, with
// up to four decimals, some with binary noise from earlier arithmetic.
const std::vector<double>& values()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(42);
        std::uniform_int_distribution<long long> units(0, 1000000000LL);
        std::uniform_int_distribution<int> scale(0, 4);
        std::vector<double> out;
        for (int i = 0; i < 4096; ++i) {
            double x = double(units(rng));
            for (int s = scale(rng); s > 0; --s)
                x /= 10;
            if (i % 3 == 0)
                x = x * 0.1 * 10; // noise beyond 15 digits
            out.push_back(i % 5 == 0 ? -x : x);
        }
        return out;
    }();
    return v;
}

void BM_Round(benchmark::State& state)
{
    const std::vector<double>& v = values();
    size_t i = 0;
    for (auto _ : state) {
        QString s = SharedInterface::Round(v[i++ & 4095], 2, false);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Round);

void BM_QStringNumber(benchmark::State& state)
{
    const std::vector<double>& v = values();
    size_t i = 0;
    for (auto _ : state) {
        QString s = QString::number(v[i++ & 4095], 'f', 2);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_QStringNumber);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TranMiUtilAction::Instance()->TranIsSucess()) {
        std::fprintf(stderr, "bench_round: zTranKal.dll is missing beside the program\n");
        return 1;
    }
    return bench::runWithRatios(argc, argv, {{"BM_Round", "BM_QStringNumber", 3.0}});
}
