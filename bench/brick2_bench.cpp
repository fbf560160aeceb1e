// The brick shader's evaluate with default settings, with and without chipping,
// over a sweep of the wall (mortar and brick samples in their natural shares).
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/shade_sample.h"
#include "shaders/brick2/brick2.h"

namespace {

void BM_Brick2Evaluate(benchmark::State& state) {
    jx::Brick2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::brick2_defaults(inst);
    inst.use_chipping = static_cast<std::int32_t>(state.range(0));
    jx::brick2_init(&inst);
    jx::ShadeSample base = jxhost::default_sample();
    double x = 0.0;
    for (auto _ : state) {
        jx::ShadeSample s = base;
        s.object_position[0] = x;
        s.object_position[1] = 0.37 - 0.61 * x;
        s.object_position[2] = 0.5 * x;
        x += 0.0013;
        jx::brick2_evaluate(&inst, &s);
        benchmark::DoNotOptimize(s.color[0]);
        benchmark::DoNotOptimize(s.world_normal[0]);
    }
}

}  // namespace

BENCHMARK(BM_Brick2Evaluate)->Arg(0)->Arg(1)->ArgName("chipping");
