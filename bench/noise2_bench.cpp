// The noise shader's evaluate for each of its nine types, default settings otherwise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/shade_sample.h"
#include "shaders/noise2/noise2.h"

namespace {

void BM_Noise2Evaluate(benchmark::State& state) {
    jx::Noise2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::noise2_defaults(inst);
    inst.noise_type = static_cast<std::int32_t>(state.range(0));
    jx::noise2_init(&inst);
    jx::ShadeSample base = jxhost::default_sample();
    double x = 0.0;
    for (auto _ : state) {
        jx::ShadeSample s = base;
        s.object_position[0] = x;
        s.object_position[1] = 0.37 - x;
        s.object_position[2] = 0.5 * x;
        x += 0.0013;
        jx::noise2_evaluate(&inst, &s);
        benchmark::DoNotOptimize(s.color[0]);
    }
}

}  // namespace

BENCHMARK(BM_Noise2Evaluate)->DenseRange(0, 8)->ArgName("type");
