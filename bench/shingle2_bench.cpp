// The shingle shader's evaluate with default settings (random widths, ragged
// edges, two types, darkening) over a sweep of the roof.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/shade_sample.h"
#include "shaders/shingle2/shingle2.h"

namespace {

void BM_Shingle2Evaluate(benchmark::State& state) {
    jx::Shingle2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shingle2_defaults(inst);
    jx::shingle2_init(&inst);
    const jx::ShadeSample base = jxhost::default_sample();
    double t = 0.0;
    for (auto _ : state) {
        jx::ShadeSample s = base;
        s.object_position[0] = t;
        s.object_position[1] = 0.1;
        s.object_position[2] = 0.37 - 0.61 * t;
        t += 0.0013;
        if (t > 3.0) t = 0.0;
        jx::shingle2_evaluate(&inst, &s);
        benchmark::DoNotOptimize(s.color[0]);
        benchmark::DoNotOptimize(s.world_normal[0]);
        benchmark::DoNotOptimize(s.diffuse);
    }
}

}  // namespace

BENCHMARK(BM_Shingle2Evaluate);
