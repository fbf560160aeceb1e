// The cells shader's evaluate for each enturbulation mode at default settings, and one pass's noise directions.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
#include "noise/noise.h"
#include "shaders/cells/cells.h"

namespace {

void run(benchmark::State& state, jx::CellsInstance& inst) {
    jx::cells_init(&inst);
    jxbench::evaluate_along(state, &inst, jx::cells_evaluate, {{0, 0.37, 0}, {1, -1, 0.5}, 0.0013, 0});
}

jx::CellsInstance defaults() {
    jx::CellsInstance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::cells_parts, inst);
    return inst;
}

void BM_CellsEvaluateDefaults(benchmark::State& state) {
    jx::CellsInstance inst = defaults();
    run(state, inst);
}

void BM_CellsEvaluate(benchmark::State& state) {
    jx::CellsInstance inst = defaults();
    inst.enturbulation = static_cast<std::int32_t>(state.range(0));
    run(state, inst);
}

// A damaged pass count: with the default decay the point comes to rest after a few
// dozen passes; with a decay of 1 it never does and the run goes to the bound.
void BM_CellsEvaluateHugePassCount(benchmark::State& state) {
    jx::CellsInstance inst = defaults();
    jx::cells_turbulence_passes(inst) = 1e9;
    jx::cells_turbulence_decay(inst) = state.range(0) == 0 ? 0.5 : 1.0;
    run(state, inst);
}

// The unit directions of one displacement pass at three nearby points, as a sample's
// first pass takes it: apart (a new point each time, so calls overlap) and chained
// (each point moved by the last result, so each call waits for the one before).
template <bool chained>
void BM_CellsDirections(benchmark::State& state) {
    jx::CellsInstance inst = defaults();
    jx::cells_init(&inst);
    double u = 0.37, v = 0.11;
    const double s = 0.0013;
    double d[3][3] = {};
    for (auto _ : state) {
        const double x[3] = {u, u + s, u}, y[3] = {v, v, v + s}, z[3] = {7.82247, 7.82247, 7.82247};
        const double y1[3] = {y[0] + 3.333333, y[1] + 3.333333, y[2] + 3.333333};
        const double z1[3] = {z[0] + 5.666666, z[1] + 5.666666, z[2] + 5.666666};
        jx::value_noise_directions(x, y, z, y1, z1, d, inst.noise);
        benchmark::DoNotOptimize(d);
        u += chained ? 1e-3 * (d[0][0] + d[1][1] + d[2][2]) + 1e-3 : 1e-3;
        v += 7e-4;
    }
}

}  // namespace

BENCHMARK(BM_CellsDirections<false>);
BENCHMARK(BM_CellsDirections<true>);
BENCHMARK(BM_CellsEvaluateDefaults);
BENCHMARK(BM_CellsEvaluate)->DenseRange(0, 3)->ArgName("enturbulation");
BENCHMARK(BM_CellsEvaluateHugePassCount)->Arg(0)->Arg(1);
