// The bumpy shader's evaluate for each of its six patterns, default settings otherwise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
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
