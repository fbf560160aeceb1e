// The scale shader's evaluate with default settings (Cylindrical mapping, two
// types with noise coloring), with the turbulence off and on, over a sweep of
// the surface so every candidate of the owner search and every type occurs.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/shade_sample.h"
#include "shaders/scale2/scale2.h"

namespace {

void BM_Scale2Evaluate(benchmark::State& state) {
    jx::Scale2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::scale2_defaults(inst);
    inst.use_turbulence = static_cast<std::int32_t>(state.range(0));
    jx::scale2_init(&inst);
    const jx::ShadeSample base = jxhost::default_sample();
    double t = 0.0;
    for (auto _ : state) {
        jx::ShadeSample s = base;
        s.object_position[0] = 1.0 - 0.3 * t;
        s.object_position[1] = 0.37 - 0.61 * t;
        s.object_position[2] = 0.5 + 0.2 * t;
        t += 0.0013;
        if (t > 3.0) t = 0.0;
        jx::scale2_evaluate(&inst, &s);
        benchmark::DoNotOptimize(s.color[0]);
        benchmark::DoNotOptimize(s.world_normal[0]);
        benchmark::DoNotOptimize(s.diffuse);
    }
}

}  // namespace

BENCHMARK(BM_Scale2Evaluate)->Arg(0)->Arg(1)->ArgName("turbulence");
