// The bumpy shader's evaluate for each of its six patterns, default settings otherwise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/shade_sample.h"
#include "shaders/bumpy/bumpy.h"

namespace {

void BM_BumpyEvaluate(benchmark::State& state) {
    jx::BumpyInstance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::bumpy_defaults(inst);
    inst.noise_type = static_cast<std::int32_t>(state.range(0));
    jx::bumpy_init(&inst);
    jx::ShadeSample base = jxhost::default_sample();
    double x = 0.0;
    for (auto _ : state) {
        jx::ShadeSample s = base;
        s.object_position[0] = x;
        s.object_position[1] = 0.37 - x;
        s.object_position[2] = 0.5 * x;
        x += 0.0013;
        jx::bumpy_evaluate(&inst, &s);
        benchmark::DoNotOptimize(s.world_normal[0]);
    }
}

}  // namespace

// Pattern 0 is the default.
BENCHMARK(BM_BumpyEvaluate)->DenseRange(0, 5)->ArgName("noise_type");
