// The noise shader's record: defaults, stored form, init and the handler entries.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shaders/noise2/noise2.h"

namespace jx {

namespace {

constexpr StreamField noise2_fields[] = {
    stream_long(offsetof(Noise2Instance, noise_type)),
    stream_doubles(offsetof(Noise2Instance, noise_size), 3),
    stream_doubles(offsetof(Noise2Instance, noise_velocity), 3),
    stream_doubles(offsetof(Noise2Instance, texture_center), 3),
    stream_double(offsetof(Noise2Instance, noise.fractal_dimension)),
    stream_double(offsetof(Noise2Instance, noise.lacunarity)),
    stream_double(offsetof(Noise2Instance, noise.octaves)),
    stream_double(offsetof(Noise2Instance, noise.reserved)),
    stream_double(offsetof(Noise2Instance, noise.distortion)),
    stream_double(offsetof(Noise2Instance, min_threshold)),
    stream_double(offsetof(Noise2Instance, max_threshold)),
    stream_long(offsetof(Noise2Instance, invert_min)),
    stream_long(offsetof(Noise2Instance, invert_max)),
    stream_long(offsetof(Noise2Instance, noise.seed)),
    stream_long(offsetof(Noise2Instance, surface.adjust_bump)),
    stream_long(offsetof(Noise2Instance, surface.adjust_color)),
    stream_long(offsetof(Noise2Instance, surface.adjust_specularity)),
    stream_long(offsetof(Noise2Instance, surface.adjust_diffusion)),
    stream_long(offsetof(Noise2Instance, surface.adjust_luminosity)),
    stream_long(offsetof(Noise2Instance, surface.adjust_reflectivity)),
    stream_long(offsetof(Noise2Instance, surface.adjust_transparency)),
    stream_long(offsetof(Noise2Instance, surface.adjust_refraction)),
    stream_long(offsetof(Noise2Instance, surface.adjust_roughness)),
    stream_longs(offsetof(Noise2Instance, surface.color_rgb), 3),
    stream_long(offsetof(Noise2Instance, surface.bump_axis)),
    stream_double(offsetof(Noise2Instance, surface.bump_depth)),
    stream_double(offsetof(Noise2Instance, surface.specularity_target)),
    stream_double(offsetof(Noise2Instance, surface.diffusion_target)),
    stream_double(offsetof(Noise2Instance, surface.luminosity_target)),
    stream_double(offsetof(Noise2Instance, surface.reflectivity_target)),
    stream_double(offsetof(Noise2Instance, surface.transparency_target)),
    stream_double(offsetof(Noise2Instance, surface.refraction_target)),
    stream_double(offsetof(Noise2Instance, surface.roughness_target)),
};

}  // namespace

void noise2_defaults(Noise2Instance& inst) {
    inst.noise_type = noise2_fbm;
    for (int k = 0; k < 3; ++k) {
        inst.noise_size[k] = 1.0;
        inst.noise_velocity[k] = 0.0;
        inst.texture_center[k] = 0.0;
        inst.velocity_offset[k] = 0.0;
    }
    inst.min_threshold = 0.0;
    inst.max_threshold = 1.0;
    inst.invert_min = 0;
    inst.invert_max = 0;

    inst.noise.seed = 4444;
    inst.noise.fractal_dimension = 0.1;
    inst.noise.lacunarity = 2.0;
    inst.noise.octaves = 6.44;
    inst.noise.reserved = 0.3;
    inst.noise.distortion = 3.0;

    SurfaceAdjust& s = inst.surface;
    s.adjust_specularity = s.adjust_diffusion = s.adjust_luminosity = s.adjust_reflectivity = 0;
    s.adjust_transparency = s.adjust_refraction = s.adjust_roughness = 0;
    s.adjust_color = 1;
    s.adjust_bump = 0;
    s.color_rgb[0] = s.color_rgb[1] = s.color_rgb[2] = 50;
    s.bump_axis = axis_y;
    s.specularity_target = s.diffusion_target = s.luminosity_target = s.reflectivity_target = 1.0;
    s.transparency_target = s.refraction_target = s.roughness_target = 1.0;
    s.bump_depth = 1.0;
}

void* noise2_create(error_text* err) {
    // calloc: fields without a default (tables, derived color) start as zeros, not garbage.
    auto* inst = static_cast<Noise2Instance*>(std::calloc(1, sizeof(Noise2Instance)));
    if (!inst) {
        *err = "No memory for new jxnoise shader.";
        return nullptr;
    }
    noise2_defaults(*inst);
    return inst;
}

error_text noise2_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(Noise2Instance));
    return nullptr;
}

error_text noise2_load(void* instance, const LoadState* state) {
    // Every field is read whatever the stored version.
    (void)stream_read_long(state);
    stream_load_fields_after(state, instance, noise2_fields, noise2_format_version);
    return nullptr;
}

error_text noise2_save(const void* instance, const SaveState* state) {
    stream_save_fields(state, instance, noise2_fields, noise2_format_version);
    return nullptr;
}

error_text noise2_init(void* instance) {
    auto& inst = *static_cast<Noise2Instance*>(instance);
    surface_adjust_prepare(inst.surface);
    inst.velocity_offset[0] = inst.velocity_offset[1] = inst.velocity_offset[2] = 0.0;
    NoiseContext& c = inst.noise;
    switch (inst.noise_type) {
        case noise2_value:
        case noise2_fractalsum: value_table_init(c); break;
        case noise2_value_gradient:
        case noise2_variable_lacunarity: noise_tables_init(0.3, c); break;
        case noise2_sparse_convolution: impulse_table_init(c); break;
        case noise2_fbm:
        case noise2_turbulence:
        case noise2_shaped: fbm_init(c); break;
        case noise2_variable_lacunarity_fbm:
            noise_tables_init(0.3, c);
            fbm_init(c);
            break;
        default: break;  // a damaged type renders nothing (see noise2_evaluate)
    }
    return nullptr;
}

error_text noise2_new_time(void* instance, std::int32_t, double time) {
    auto& inst = *static_cast<Noise2Instance*>(instance);
    for (int k = 0; k < 3; ++k) inst.velocity_offset[k] = time * inst.noise_velocity[k];
    return nullptr;
}

std::int32_t noise2_flags() { return channel_all; }

const char* noise2_description() { return "JX_Noise2 Shader"; }

std::int32_t noise2_handler_activate(std::int32_t version, HostGlobal, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        noise2_create, handler_destroy, noise2_copy,     noise2_load,     noise2_save,        noise2_init,
        handler_cleanup, noise2_new_time, noise2_evaluate, noise2_flags, noise2_description,
    };
    return handler_activate(version, local, entries);
}

}  // namespace jx
