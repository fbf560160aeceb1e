// Rivets evaluate per sample with the default settings.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "host/shade_sample.h"
#include "shaders/rivets/rivets.h"

namespace {

void BM_RivetsEvaluateDefaults(benchmark::State& state) {
    jx::error_text err = nullptr;
    auto* inst = static_cast<jx::RivetsInstance*>(jx::rivets_create(&err));
    jx::rivets_init(inst);
    const jx::ShadeSample base = jxhost::default_sample();
    double u = 0.0;
    for (auto _ : state) {
        jx::ShadeSample s = base;
        s.object_position[0] = u;
        s.object_position[1] = 0.61 * u;
        jx::rivets_evaluate(inst, &s);
        benchmark::DoNotOptimize(s);
        u += 0.00137;
        if (u > 20) u = 0.0;
    }
    std::free(inst);
}

BENCHMARK(BM_RivetsEvaluateDefaults);

}  // namespace
