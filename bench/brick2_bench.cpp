// The brick shader's evaluate with default settings, with and without chipping,
// over a sweep of the wall (mortar and brick samples in their natural shares).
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
    jx::brick2_init(&inst);
    jxbench::evaluate_along(state, &inst, jx::brick2_evaluate, {{0, 0.37, 0}, {1, -0.61, 0.5}, 0.0013, 0});
}

}  // namespace

BENCHMARK(BM_Brick2Evaluate)->Arg(0)->Arg(1)->ArgName("chipping");
