// Cost of the Windows module's own pow next to the native C library's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/portable_pow.h"

namespace {

// Arguments as the shaders make them: x in (0, 1], exponents up to 100.
struct Arguments {
    std::vector<double> x, y;
};

Arguments arguments() {
    Arguments a;
    for (int i = 0; i < 1024; ++i) {
        a.x.push_back((i * 677 % 1024 + 1) / 1024.0);
        a.y.push_back((i * 331 % 1000) / 10.0 + 0.05);
    }
    return a;
}

template <double (*F)(double, double)>
void run(benchmark::State& state) {
    const Arguments a = arguments();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(a.x[i], a.y[i]));
        i = (i + 1) & 1023;
    }
}

double library_pow(double x, double y) { return std::pow(x, y); }

BENCHMARK(run<jx::platform::portable_pow>);
BENCHMARK(run<library_pow>);

}  // namespace
