// The shingle shader's evaluate with default settings (random widths, ragged
// edges, two types, darkening) over a sweep of the roof.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
#include "shaders/shingle2/shingle2.h"

namespace {

void BM_Shingle2Evaluate(benchmark::State& state) {
    jx::Shingle2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::shingle2_parts, inst);
    jx::shingle2_init(&inst);
    jxbench::evaluate_along(state, &inst, jx::shingle2_evaluate, {{0, 0.1, 0.37}, {1, 0, -0.61}, 0.0013, 3});
}

}  // namespace

BENCHMARK(BM_Shingle2Evaluate);
