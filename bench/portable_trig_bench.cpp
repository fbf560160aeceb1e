// Cost of the Windows module's own sine and cosine next to the native C library's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/portable_trig.h"

namespace {

// Arguments as the shaders make them: angles of a few turns, and positions far out.
std::vector<double> arguments(double range) {
    std::vector<double> x(1024);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = range * (static_cast<double>(i) / 1024.0 - 0.5) + 0.1234;
    return x;
}

template <double (*F)(double)>
void run(benchmark::State& state) {
    const std::vector<double> x = arguments(static_cast<double>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(x[i]));
        i = (i + 1) & 1023;
    }
}

double library_sin(double x) { return std::sin(x); }

BENCHMARK(run<jx::platform::portable_sin>)->Arg(20)->Arg(1000000)->Arg(1000000000);
BENCHMARK(run<jx::platform::portable_cos>)->Arg(20)->Arg(1000000000);
BENCHMARK(run<library_sin>)->Arg(20)->Arg(1000000)->Arg(1000000000);

}  // namespace
