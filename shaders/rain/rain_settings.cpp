// The rain shader's own handler parts: init, what its defaults add to its table, and its activation.
#include <cstdlib>
#include <cstring>

#include "noise/math_helpers.h"
#include "shaders/rain/rain.h"

namespace jx {

namespace {

// Below this magnitude a speed or intensity would stall the rings or the rain.
constexpr double rain_min_rate = 0.001;

// What the table's defaults leave.
void rain_extra_defaults(RainInstance& inst) {
    inst.rain_time = 0.0;
}

}  // namespace

error_text rain_init(void* instance) {
    auto& inst = *static_cast<RainInstance*>(instance);
    surface_adjust_prepare(inst.surface);
    inst.rain_time = 0.0;
    // The repaired values are kept, so a later save stores them. A NaN passes
    // unrepaired; evaluate then finds no ring.
    if (jx::fabs(inst.wave_speed) < rain_min_rate) inst.wave_speed = rain_min_rate;
    if (jx::fabs(inst.rain_intensity) < rain_min_rate) inst.rain_intensity = rain_min_rate;
    noise_tables_init(0.35, inst.noise);
    double* counts = rain_drop_counts(inst.noise);
    double* seeds = rain_drop_seeds(inst.noise);
    for (int k = 0; k < noise_table_size; ++k) {
        counts[k] = jx::fabs(counts[k]);
        seeds[k] = jx::fabs(seeds[k]);
    }
    rain_prepare_drops(inst);
    rain_prepare_time(inst);
    return nullptr;
}

error_text rain_new_time(void* instance, std::int32_t, double time) {
    auto& inst = *static_cast<RainInstance*>(instance);
    inst.rain_time = inst.rain_intensity * time;
    rain_prepare_time(inst);
    return nullptr;
}

constexpr ShaderParts<RainInstance> rain_parts = {
    .settings = rain_settings,
    .no_memory = "No memory for new Rain shader.",
    .flags = channel_all,
    .description = "Rain Shader",
    .defaults = rain_extra_defaults,
    .load = nullptr,
    .init = rain_init,
    .new_time = rain_new_time,
    .evaluate = rain_evaluate,
    .required_service = nullptr,
};

std::int32_t rain_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<rain_parts>(version, global, local);
}

}  // namespace jx
