// Rivets evaluate per sample with the default settings.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_support.h"
#include "shaders/rivets/rivets.h"

namespace {

void BM_RivetsEvaluateDefaults(benchmark::State& state) {
    // calloc gives a zeroed record, so a field that shader_defaults leaves alone is zero rather
    // than indeterminate when rivets_init runs. It is freed after the sweep.
    auto* inst = static_cast<jx::RivetsInstance*>(std::calloc(1, sizeof(jx::RivetsInstance)));
    jx::shader_defaults(jx::rivets_parts, *inst);
    jx::rivets_init(inst);
    jxbench::evaluate_along(state, inst, jx::rivets_evaluate, {{0, 0, 0}, {1, 0.61, 0}, 0.00137, 20});
    std::free(inst);
}

BENCHMARK(BM_RivetsEvaluateDefaults);

}  // namespace
