// The bumpy shader's record: defaults, stored form, table builds, init and the handler entries.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shaders/bumpy/bumpy.h"

namespace jx {

namespace {

// mapping arrived with stored version 30, contrast with 50, the fractal parameters with 60.
constexpr StreamField bumpy_fields[] = {
    stream_long(offsetof(BumpyInstance, noise_type)),
    stream_long(offsetof(BumpyInstance, mapping), 30),
    stream_long(offsetof(BumpyInstance, axis)),
    stream_doubles(offsetof(BumpyInstance, noise_size), 3),
    stream_doubles(offsetof(BumpyInstance, texture_center), 3),
    stream_doubles(offsetof(BumpyInstance, texture_velocity), 3),
    stream_double(offsetof(BumpyInstance, threshold)),
    stream_double(offsetof(BumpyInstance, contrast), 50),
    stream_long(offsetof(BumpyInstance, noise.seed)),
    stream_double(offsetof(BumpyInstance, noise.fractal_dimension), 60),
    stream_double(offsetof(BumpyInstance, noise.lacunarity), 60),
    stream_double(offsetof(BumpyInstance, noise.octaves), 60),
    stream_double(offsetof(BumpyInstance, noise.reserved), 60),
    stream_double(offsetof(BumpyInstance, noise.distortion), 60),
    stream_double(offsetof(BumpyInstance, mask_threshold)),
    stream_doubles(offsetof(BumpyInstance, mask_size), 3),
    // The color flag before the bump flag, unlike the noise shader.
    stream_long(offsetof(BumpyInstance, surface.adjust_color)),
    stream_long(offsetof(BumpyInstance, surface.adjust_bump)),
    stream_long(offsetof(BumpyInstance, surface.adjust_specularity)),
    stream_long(offsetof(BumpyInstance, surface.adjust_diffusion)),
    stream_long(offsetof(BumpyInstance, surface.adjust_luminosity)),
    stream_long(offsetof(BumpyInstance, surface.adjust_reflectivity)),
    stream_long(offsetof(BumpyInstance, surface.adjust_transparency)),
    stream_long(offsetof(BumpyInstance, surface.adjust_refraction)),
    stream_long(offsetof(BumpyInstance, surface.adjust_roughness)),
    stream_longs(offsetof(BumpyInstance, surface.color_rgb), 3),
    stream_double(offsetof(BumpyInstance, surface.bump_depth)),
    stream_double(offsetof(BumpyInstance, surface.specularity_target)),
    stream_double(offsetof(BumpyInstance, surface.diffusion_target)),
    stream_double(offsetof(BumpyInstance, surface.luminosity_target)),
    stream_double(offsetof(BumpyInstance, surface.reflectivity_target)),
    stream_double(offsetof(BumpyInstance, surface.transparency_target)),
    stream_double(offsetof(BumpyInstance, surface.refraction_target)),
    stream_double(offsetof(BumpyInstance, surface.roughness_target)),
};

}  // namespace

void bumpy_defaults(BumpyInstance& inst) {
    inst.noise_type = bumpy_uniform;
    inst.mapping = mapping_planar;
    inst.axis = axis_z;
    for (int k = 0; k < 3; ++k) {
        inst.noise_size[k] = 1.0;
        inst.texture_center[k] = 0.0;
        inst.texture_velocity[k] = 0.0;
        inst.mask_size[k] = 12.0;
        inst.velocity_offset[k] = 0.0;
    }
    inst.threshold = 0.5;
    inst.contrast = 0.5;

    inst.noise.seed = 28264;
    inst.noise.fractal_dimension = 0.1;
    inst.noise.lacunarity = 2.0;
    inst.noise.octaves = 4.74;
    inst.noise.reserved = 0.3;
    inst.noise.distortion = 3.0;

    inst.mask_threshold = 0.5;
    inst.sparse_threshold = 0.75;

    SurfaceAdjust& s = inst.surface;
    s.adjust_specularity = s.adjust_diffusion = s.adjust_luminosity = s.adjust_reflectivity = 0;
    s.adjust_transparency = s.adjust_refraction = s.adjust_roughness = 0;
    s.adjust_color = 1;
    s.adjust_bump = 1;
    s.color_rgb[0] = s.color_rgb[1] = s.color_rgb[2] = 150;
    s.bump_axis = axis_z;  // this shader has no bump axis; the field is neither shown nor streamed
    s.specularity_target = s.diffusion_target = s.luminosity_target = s.reflectivity_target = 1.0;
    s.transparency_target = s.refraction_target = s.roughness_target = 1.0;
    s.bump_depth = 1.0;
}

void* bumpy_create(error_text* err) {
    // calloc: fields without a default (tables, working values) start as zeros, not garbage.
    auto* inst = static_cast<BumpyInstance*>(std::calloc(1, sizeof(BumpyInstance)));
    if (!inst) {
        *err = "No memory for new Bumpy shader.";
        return nullptr;
    }
    bumpy_defaults(*inst);
    return inst;
}

error_text bumpy_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(BumpyInstance));
    return nullptr;
}

error_text bumpy_load(void* instance, const LoadState* state) {
    stream_load_fields(state, instance, bumpy_fields);
    return nullptr;
}

error_text bumpy_save(const void* instance, const SaveState* state) {
    stream_save_fields(state, instance, bumpy_fields, bumpy_format_version);
    return nullptr;
}

void masked_gradient_table_init(NoiseContext& c) {
    value_table_init(c);
    // No reseeding: the gradients continue the sequence the value table started.
    double* g = gradient_table(c);
    for (int k = 0; k < noise_table_size; ++k) {
        const double z = 1 - 2 * uniform_draw(c);
        const double r = std::sqrt(1 - z * z);
        const double phi = uniform_draw(c) * 6.283185307179586;
        g[3 * k] = r * std::cos(phi);
        g[3 * k + 1] = r * std::sin(phi);
        g[3 * k + 2] = z;
    }
}

void sparse_table_init(NoiseContext& c, double threshold, double table[noise_table_size]) {
    value_table_init(c);
    for (int k = 0; k < noise_table_size; ++k) {
        const double u = uniform_draw(c);
        table[k] = u < threshold ? 0.0 : uniform_draw(c);
    }
}

error_text bumpy_init(void* instance) {
    auto& inst = *static_cast<BumpyInstance*>(instance);
    surface_adjust_prepare(inst.surface);
    inst.velocity_offset[0] = inst.velocity_offset[1] = inst.velocity_offset[2] = 0.0;
    NoiseContext& c = inst.noise;
    switch (inst.noise_type) {
        case bumpy_uniform:
        case bumpy_variable_lacunarity:
        case bumpy_seamed: noise_tables_init(0.3, c); break;
        case bumpy_masked: masked_gradient_table_init(c); break;
        case bumpy_sparse: sparse_table_init(c, inst.sparse_threshold, inst.sparse_table); break;
        case bumpy_fbm: fbm_init(c); break;
        default: break;  // a damaged type renders nothing (see bumpy_evaluate)
    }
    return nullptr;
}

error_text bumpy_new_time(void* instance, std::int32_t, double time) {
    auto& inst = *static_cast<BumpyInstance*>(instance);
    for (int k = 0; k < 3; ++k) inst.velocity_offset[k] = time * inst.texture_velocity[k];
    return nullptr;
}

std::int32_t bumpy_flags() { return channel_all; }

const char* bumpy_description() { return "Bumpy Shader"; }

std::int32_t bumpy_handler_activate(std::int32_t version, HostGlobal, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        bumpy_create,    handler_destroy, bumpy_copy,     bumpy_load,  bumpy_save,        bumpy_init,
        handler_cleanup, bumpy_new_time,  bumpy_evaluate, bumpy_flags, bumpy_description,
    };
    return handler_activate(version, local, entries);
}

}  // namespace jx
