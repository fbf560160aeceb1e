// The cells shader's evaluate for each enturbulation mode, default settings otherwise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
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

}  // namespace

BENCHMARK(BM_CellsEvaluateDefaults);
BENCHMARK(BM_CellsEvaluate)->DenseRange(0, 3)->ArgName("enturbulation");
BENCHMARK(BM_CellsEvaluateHugePassCount)->Arg(0)->Arg(1);
