// The loop every shader benchmark shares: evaluate along a straight line through
// object space, so each call sees a new sample and the pattern's cases occur in
// their natural shares.
#pragma once

#include <benchmark/benchmark.h>

#include "frame/shader_handler.h"
#include "host/shade_sample.h"

namespace jxbench {

// Position start + t * direction, t advancing by step and restarting at 0 beyond
// wrap (0: never), from the probe's default sample.
struct Sweep {
    double start[3];
    double direction[3];
    double step;
    double wrap;
};

inline void evaluate_along(benchmark::State& state, void* instance, void (*evaluate)(void*, jx::ShadeSample*),
                           const Sweep& sweep) {
    const jx::ShadeSample base = jxhost::default_sample();
    double t = 0.0;
    for (auto _ : state) {
        jx::ShadeSample s = base;
        for (int k = 0; k < 3; ++k) s.object_position[k] = sweep.start[k] + sweep.direction[k] * t;
        evaluate(instance, &s);
        benchmark::DoNotOptimize(s);
        t += sweep.step;
        if (sweep.wrap > 0 && t > sweep.wrap) t = 0.0;
    }
}

}  // namespace jxbench
