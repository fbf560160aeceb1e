// The rain shader's record: defaults, stored form, init and the handler entries.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "noise/math_helpers.h"
#include "shaders/rain/rain.h"

namespace jx {

namespace {

constexpr StreamField rain_fields[] = {
    stream_doubles(offsetof(RainInstance, texture_size), 3),
    stream_doubles(offsetof(RainInstance, texture_center), 3),
    stream_double(offsetof(RainInstance, rain_intensity)),
    stream_double(offsetof(RainInstance, contrast)),
    stream_double(offsetof(RainInstance, surface.bump_depth)),
    stream_double(offsetof(RainInstance, wave_speed)),
    stream_double(offsetof(RainInstance, ring_width), rain_ring_version),
    stream_double(offsetof(RainInstance, max_ring_radius), rain_ring_version),
    stream_long(offsetof(RainInstance, noise.seed)),
    stream_long(offsetof(RainInstance, surface.adjust_bump), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_color), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_specularity), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_diffusion), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_luminosity), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_reflectivity), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_transparency), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_refraction), rain_format_version),
    stream_long(offsetof(RainInstance, surface.adjust_roughness), rain_format_version),
    stream_longs(offsetof(RainInstance, surface.color_rgb), 3, rain_format_version),
    stream_long(offsetof(RainInstance, surface.bump_axis), rain_format_version),
    stream_double(offsetof(RainInstance, surface.specularity_target), rain_format_version),
    stream_double(offsetof(RainInstance, surface.diffusion_target), rain_format_version),
    stream_double(offsetof(RainInstance, surface.luminosity_target), rain_format_version),
    stream_double(offsetof(RainInstance, surface.reflectivity_target), rain_format_version),
    stream_double(offsetof(RainInstance, surface.transparency_target), rain_format_version),
    stream_double(offsetof(RainInstance, surface.refraction_target), rain_format_version),
    stream_double(offsetof(RainInstance, surface.roughness_target), rain_format_version),
};

// Below this magnitude a speed or intensity would stall the rings or the rain.
constexpr double rain_min_rate = 0.001;

}  // namespace

void rain_defaults(RainInstance& inst) {
    for (int k = 0; k < 3; ++k) {
        inst.texture_size[k] = 1.0;
        inst.texture_center[k] = 0.0;
    }
    inst.rain_intensity = 0.3;
    inst.contrast = 0.5;
    inst.wave_speed = 1.0;
    inst.ring_width = 0.1;
    inst.max_ring_radius = 1.0;
    inst.noise.seed = rain_seed_default;

    SurfaceAdjust& s = inst.surface;
    s.adjust_bump = 0;
    s.adjust_color = 1;
    s.adjust_specularity = s.adjust_diffusion = s.adjust_luminosity = s.adjust_reflectivity = 0;
    s.adjust_transparency = s.adjust_refraction = s.adjust_roughness = 0;
    s.color_rgb[0] = s.color_rgb[1] = s.color_rgb[2] = 0;
    s.bump_axis = axis_y;
    s.specularity_target = s.diffusion_target = s.luminosity_target = s.reflectivity_target = 0.0;
    s.transparency_target = s.refraction_target = s.roughness_target = 0.0;
    s.bump_depth = 1.0;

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
    stream_load_fields(state, instance, rain_fields);
    return nullptr;
}

error_text rain_save(const void* instance, const SaveState* state) {
    stream_save_fields(state, instance, rain_fields, rain_format_version);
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
