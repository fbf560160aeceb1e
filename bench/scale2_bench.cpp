// The scale shader's evaluate with default settings (Cylindrical mapping, two
// types with noise coloring), with the turbulence off and on, over a sweep of
// the surface so every candidate of the owner search and every type occurs.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
#include "shaders/scale2/scale2.h"

namespace {

void BM_Scale2Evaluate(benchmark::State& state) {
    jx::Scale2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::scale2_parts, inst);
    inst.use_turbulence = static_cast<std::int32_t>(state.range(0));
    jx::scale2_init(&inst);
    jxbench::evaluate_along(state, &inst, jx::scale2_evaluate, {{1, 0.37, 0.5}, {-0.3, -0.61, 0.2}, 0.0013, 3});
}

}  // namespace

BENCHMARK(BM_Scale2Evaluate)->Arg(0)->Arg(1)->ArgName("turbulence");
