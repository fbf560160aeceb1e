// The rain shader's record: defaults, stored form, init and the handler entries.
#include <cstdlib>
#include <cstring>

#include "noise/math_helpers.h"
#include "shaders/rain/rain.h"

namespace jx {

namespace {

// Below this magnitude a speed or intensity would stall the rings or the rain.
constexpr double rain_min_rate = 0.001;

}  // namespace

void rain_defaults(RainInstance& inst) {
    settings_apply_defaults(&inst, rain_settings);
    inst.rain_time = 0.0;
}

void* rain_create(error_text* err) {
    // calloc: fields without a default (tables, working state) start as zeros, not garbage.
    auto* inst = static_cast<RainInstance*>(std::calloc(1, sizeof(RainInstance)));
    if (!inst) {
        *err = "No memory for new Rain shader.";
        return nullptr;
    }
    rain_defaults(*inst);
    return inst;
}

error_text rain_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(RainInstance));
    return nullptr;
}

error_text rain_load(void* instance, const LoadState* state) {
    // Streams older than rain_format_version end before the surface block, which
    // the version guards of the table skip.
    settings_load(state, instance, rain_settings);
    return nullptr;
}

error_text rain_save(const void* instance, const SaveState* state) {
    settings_save(state, instance, rain_settings);
    return nullptr;
}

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
    return nullptr;
}

error_text rain_new_time(void* instance, std::int32_t, double time) {
    auto& inst = *static_cast<RainInstance*>(instance);
    inst.rain_time = inst.rain_intensity * time;
    return nullptr;
}

std::int32_t rain_flags() { return channel_all; }

const char* rain_description() { return "Rain Shader"; }

std::int32_t rain_handler_activate(std::int32_t version, HostGlobal, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        rain_create,     handler_destroy, rain_copy,     rain_load,  rain_save,        rain_init,
        handler_cleanup, rain_new_time,   rain_evaluate, rain_flags, rain_description,
    };
    return handler_activate(version, local, entries);
}

}  // namespace jx
