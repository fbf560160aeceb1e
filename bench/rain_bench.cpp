// Rain evaluate per sample: defaults, large radii whose search box holds many cells, heavy
// rain, and samples too far apart to share a search box.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_support.h"
#include "shaders/rain/rain.h"

namespace {

// Samples along a diagonal of the X-Z plane, at host time 7 (ripples everywhere).
void run(benchmark::State& state, double max_ring_radius, double wave_speed = 1.0, double rain_intensity = 0.3,
         double step = 0.0137) {
    auto* inst = static_cast<jx::RainInstance*>(std::calloc(1, sizeof(jx::RainInstance)));
    jx::shader_defaults(jx::rain_parts, *inst);
    inst->max_ring_radius = max_ring_radius;
    inst->wave_speed = wave_speed;
    inst->rain_intensity = rain_intensity;
    inst->surface.adjust_bump = 1;
    jx::rain_init(inst);
    jx::rain_new_time(inst, 0, 7.0);
    jxbench::evaluate_along(state, inst, jx::rain_evaluate, {{0, 0, 0}, {1, 0, 0.7}, step, step * 2920});
    std::free(inst);
}

void BM_RainEvaluateDefaults(benchmark::State& state) { run(state, 1.0); }
void BM_RainEvaluateRadius10(benchmark::State& state) { run(state, 10.0); }
// Beyond the cell bound: the search is narrowed to about 88 texture units.
void BM_RainEvaluateRadius1000(benchmark::State& state) { run(state, 1000.0); }
// Slow waves under heavy rain: 500 time cells per unit of ring growth, a long time span.
void BM_RainEvaluateHeavyRain(benchmark::State& state) { run(state, 2.0, 0.01, 5.0); }

// Each sample several cells from the one before: no two share a search box.
void BM_RainEvaluateScattered(benchmark::State& state) { run(state, 1.0, 1.0, 0.3, 3.7137); }

BENCHMARK(BM_RainEvaluateDefaults);
BENCHMARK(BM_RainEvaluateScattered);
BENCHMARK(BM_RainEvaluateRadius10);
BENCHMARK(BM_RainEvaluateRadius1000);
BENCHMARK(BM_RainEvaluateHeavyRain);

}  // namespace
