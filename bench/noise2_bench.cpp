// The noise shader's evaluate for each of its nine types, default settings otherwise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
#include "shaders/noise2/noise2.h"

namespace {

void BM_Noise2Evaluate(benchmark::State& state) {
    jx::Noise2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::noise2_parts, inst);
    inst.noise_type = static_cast<std::int32_t>(state.range(0));
    jx::noise2_init(&inst);
    jxbench::evaluate_along(state, &inst, jx::noise2_evaluate, {{0, 0.37, 0}, {1, -1, 0.5}, 0.0013, 0});
}

}  // namespace

BENCHMARK(BM_Noise2Evaluate)->DenseRange(0, 8)->ArgName("type");
