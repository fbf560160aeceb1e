// What the handler's evaluate costs over the shader's own: the same instance at its
// defaults, evaluated along one sweep through the handler table (with the rule that a
// channel whose result is not finite keeps the host's value) and directly. Compare each
// shader's /handler with its /direct time of the same run.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "shaders/registry.h"

namespace {

void* item_info(const char*, std::int32_t) {
    static void* services[16] = {};
    return services;
}

void run(benchmark::State& state, jx::ActivateFunction activate, void (*direct)(void*, jx::ShadeSample*)) {
    jx::ShaderHandlerTable t{};
    activate(2, item_info, &t, nullptr);
    jx::error_text err = nullptr;
    void* inst = t.create(&err);
    t.init(inst);
    t.new_time(inst, 0, 3.0);
    const bool handler = state.range(0) != 0;
    jxbench::evaluate_along(state, inst, handler ? t.evaluate : direct, {{0, 0.37, 0.1}, {1, -0.61, 0.5}, 0.0013, 40});
    t.destroy(inst);
}

#define JX_LIFECYCLE_BENCH(name)                                                                  \
    void BM_Lifecycle_##name(benchmark::State& state) {                                           \
        run(state, jx::name##_handler_activate, jx::name##_evaluate);                             \
    }                                                                                             \
    BENCHMARK(BM_Lifecycle_##name)->Arg(0)->Arg(1)->ArgName("handler");
JX_SHADERS(JX_LIFECYCLE_BENCH)
#undef JX_LIFECYCLE_BENCH

}  // namespace
