// The noise shader's own handler parts: init, what its defaults add to its table, and its activation.
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shaders/noise2/noise2.h"

namespace jx {

namespace {

// What the table's defaults leave.
void noise2_extra_defaults(Noise2Instance& inst) {
    // The offset has no entry in the settings table, so a new record gets its zero here.
    for (double& v : inst.velocity_offset) v = 0.0;
}

}  // namespace

// Prepares the surface adjustments and the tables for the chosen noise type only. A change of type
// therefore needs another init before noise2_pattern may evaluate it. The offset returns to zero,
// so noise2_new_time has to follow.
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
        // This type needs both preparations, the noise tables and the fBm setup; the other cases
        // make do with one.
        case noise2_variable_lacunarity_fbm:
            noise_tables_init(0.3, c);
            fbm_init(c);
            break;
        default: break;  // a damaged type renders nothing (see noise2_evaluate)
    }
    return nullptr;
}

// The offset is subtracted before the division by noise_size, so velocity is in object-space units
// whatever the size: 0.5 at time 4 moves the pattern by 2.
error_text noise2_new_time(void* instance, std::int32_t, double time) {
    auto& inst = *static_cast<Noise2Instance*>(instance);
    for (int k = 0; k < 3; ++k) inst.velocity_offset[k] = time * inst.noise_velocity[k];
    return nullptr;
}

// noise2_settings is defined in another source file, so this compile-time constant can only refer
// to it, not copy its contents. The extern declaration in noise2.h makes the constant itself
// visible to other files.
constexpr ShaderParts<Noise2Instance> noise2_parts = {
    .settings = noise2_settings,
    .no_memory = "No memory for new jxnoise shader.",
    .flags = channel_all,
    .description = "JX_Noise2 Shader",
    .defaults = noise2_extra_defaults,
    .load = nullptr,
    .init = noise2_init,
    .new_time = noise2_new_time,
    .evaluate = noise2_evaluate,
    .required_service = nullptr,
};

std::int32_t noise2_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<noise2_parts>(version, global, local);
}

}  // namespace jx
