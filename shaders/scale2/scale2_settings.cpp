// The scale shader's record: defaults, stored form, init and the handler entries.
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/scale2/scale2.h"

namespace jx {

namespace {

// (seed + delta) AND 0x7fff in 32-bit two's complement, without signed overflow.
std::int32_t derived_seed(std::int32_t seed, std::int32_t delta) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(delta)) &
                                     0x7fffu);
}

}  // namespace

void scale2_defaults(Scale2Instance& inst) {
    settings_apply_defaults(&inst, scale2_settings);
    inst.scale_noise.seed = scale2_noise_seed;
    scale2_omega(inst) = 0.5;
    scale2_turbulence(inst) = 0.06;
    scale2_turbulence_octaves(inst) = 2.1;
    inst.turbulence_noise.reserved = 0.3;
    scale2_turbulence_size(inst) = 0.4;
}

void* scale2_create(error_text* err) {
    // calloc: fields without a default (tables, derived values) start as zeros, not garbage.
    auto* inst = static_cast<Scale2Instance*>(std::calloc(1, sizeof(Scale2Instance)));
    if (!inst) {
        *err = "No memory for new Scale shader.";
        return nullptr;
    }
    scale2_defaults(*inst);
    return inst;
}

error_text scale2_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(Scale2Instance));
    return nullptr;
}

error_text scale2_load(void* instance, const LoadState* state) {
    // The turbulence parameters are not stored: they keep what the instance holds.
    settings_load(state, instance, scale2_settings);
    return nullptr;
}

error_text scale2_save(const void* instance, const SaveState* state) {
    settings_save(state, instance, scale2_settings);
    return nullptr;
}

error_text scale2_init(void* instance) {
    auto& inst = *static_cast<Scale2Instance*>(instance);
    // Zero sizes give infinities here; evaluate is written to take them (see scale2_evaluate.cpp).
    inst.curvature = inst.scale_height * 4 / (inst.scale_width * inst.scale_width);
    inst.half_width = inst.scale_width * 0.5;
    inst.half_height = inst.scale_height * 0.5;
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            inst.alt_color_unit[t][k] = inst.alt_color[t][k] * unit_per_color_step;
            inst.noise_color_unit[t][k] = inst.noise_color[t][k] * unit_per_color_step;
        }
    }
    const std::int32_t s = inst.scale_noise.seed;
    inst.color_noise.seed = derived_seed(s, -4472);
    inst.turbulence_noise.seed = derived_seed(s, 11248);
    impulse_table_init(inst.color_noise);
    value_table_init(inst.scale_noise);
    noise_tables_init(0.3, inst.turbulence_noise);
    return nullptr;
}

std::int32_t scale2_flags() { return channel_world_normal | channel_color | channel_diffuse | channel_specular; }

const char* scale2_description() { return "Scale2 Shader"; }

std::int32_t scale2_handler_activate(std::int32_t version, HostGlobal, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        scale2_create,   handler_destroy,       scale2_copy,     scale2_load,  scale2_save,        scale2_init,
        handler_cleanup, handler_new_time_none, scale2_evaluate, scale2_flags, scale2_description,
    };
    return handler_activate(version, local, entries);
}

}  // namespace jx
