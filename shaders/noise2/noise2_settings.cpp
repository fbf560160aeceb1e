// The noise shader's record: defaults, stored form, init and the handler entries.
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shaders/noise2/noise2.h"

namespace jx {

void noise2_defaults(Noise2Instance& inst) {
    settings_apply_defaults(&inst, noise2_settings);
    for (double& v : inst.velocity_offset) v = 0.0;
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
    // No field depends on the stored version.
    settings_load(state, instance, noise2_settings);
    return nullptr;
}

error_text noise2_save(const void* instance, const SaveState* state) {
    settings_save(state, instance, noise2_settings);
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
