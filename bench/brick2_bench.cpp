// The brick shader's evaluate with default settings, with and without chipping and
// with random joint positions, over a sweep of the wall (mortar and brick samples in
// their natural shares).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
#include "shaders/brick2/brick2.h"

namespace {

void BM_Brick2Evaluate(benchmark::State& state) {
    jx::Brick2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::brick2_parts, inst);
    inst.use_chipping = static_cast<std::int32_t>(state.range(0));
    inst.width_randomization = 0.1 * static_cast<double>(state.range(1));
    jx::brick2_init(&inst);
    jxbench::evaluate_along(state, &inst, jx::brick2_evaluate, {{0, 0.37, 0}, {1, -0.61, 0.5}, 0.0013, 0});
}

}  // namespace

BENCHMARK(BM_Brick2Evaluate)->Args({0, 0})->Args({1, 0})->Args({1, 5})->ArgNames({"chipping", "joints"});
