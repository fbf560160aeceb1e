// The bumpy shader's evaluate for each of its six patterns, default settings otherwise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
#include "noise/lattice_paths.h"
#include "noise/noise.h"
#include "shaders/bumpy/bumpy.h"

namespace {

void BM_BumpyEvaluate(benchmark::State& state) {
    jx::BumpyInstance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::bumpy_parts, inst);
    inst.noise_type = static_cast<std::int32_t>(state.range(0));
    jx::bumpy_init(&inst);
    jxbench::evaluate_along(state, &inst, jx::bumpy_evaluate, {{0, 0.37, 0}, {1, -1, 0.5}, 0.0013, 0});
}

}  // namespace

// Pattern 0 is the default.
BENCHMARK(BM_BumpyEvaluate)->DenseRange(0, 5)->ArgName("noise_type");

namespace {

// The uniform pattern's noise alone: the mixed noise at the three samples of a
// slope, in one call on the path chosen at load and as three plain calls.
void BM_BumpySlopeNoise(benchmark::State& state) {
    jx::BumpyInstance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::bumpy_parts, inst);
    jx::bumpy_init(&inst);
    const bool plain = state.range(0) != 0;
    double t = 0.0, sink = 0.0;
    for (auto _ : state) {
        const double x = 0.37 + t * 0.137, y = -0.71 + t * 0.071, z = 0.29 + t * 0.029;
        const double xs[3] = {x, x + 0.001, x}, ys[3] = {y, y, y + 0.001}, zs[3] = {z, z, z};
        double out[3];
        if (plain) {
            for (int m = 0; m < 3; ++m) out[m] = jx::value_gradient_noise_plain(xs[m], ys[m], zs[m], inst.noise);
        } else {
            jx::value_gradient_noise_n(3, xs, ys, zs, out, inst.noise);
        }
        sink += out[0] + out[1] + out[2];
        benchmark::DoNotOptimize(sink);
        t += 1.0;
    }
}

}  // namespace

BENCHMARK(BM_BumpySlopeNoise)->Arg(0)->Arg(1)->ArgName("plain");
