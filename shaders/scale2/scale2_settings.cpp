// The scale shader's own handler parts: init, what its defaults add to its table, and its activation.
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/scale2/scale2.h"

namespace jx {

namespace {

// What the table's defaults leave.
void scale2_extra_defaults(Scale2Instance& inst) {
    // The one seed set here; scale2_init derives the other two contexts' seeds from it.
    inst.scale_noise.seed = scale2_noise_seed;
    // With 2.1 octaves scale2_displace makes three passes, as it tests the count after each one: 1
    // and 2 are below 2.1, 3 is not. Their amplitudes are 0.06, 0.03 and 0.015.
    scale2_omega(inst) = 0.5;
    scale2_turbulence(inst) = 0.06;
    scale2_turbulence_octaves(inst) = 2.1;
    inst.turbulence_noise.reserved = 0.3;
    scale2_turbulence_size(inst) = 0.4;
}

}  // namespace

error_text scale2_init(void* instance) {
    auto& inst = *static_cast<Scale2Instance*>(instance);
    // Zero sizes give infinities here; evaluate is written to take them (see scale2_evaluate.cpp).
    inst.curvature = inst.scale_height * 4 / (inst.scale_width * inst.scale_width);
    // For the default sizes of 0.1 the curvature is 0.4 / 0.01 = 40 and the half width 0.05, so
    // the outline rises 40 * 0.0025 = 0.1, the full height, at a scale's side.
    inst.half_width = inst.scale_width * 0.5;
    inst.half_height = inst.scale_height * 0.5;
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            inst.alt_color_unit[t][k] = inst.alt_color[t][k] * unit_per_color_step;
            inst.noise_color_unit[t][k] = inst.noise_color[t][k] * unit_per_color_step;
        }
    }
    // All seeds must be in place before the tables below are built from them.
    const std::int32_t s = inst.scale_noise.seed;
    inst.color_noise.seed = derived_seed(s, -4472);
    inst.turbulence_noise.seed = derived_seed(s, 11248);
    impulse_table_init(inst.color_noise);
    value_table_init(inst.scale_noise);
    noise_tables_init(0.3, inst.turbulence_noise);
    return nullptr;
}

// No load part is given, unlike the rivets shader: the table's since() mark is the only version
// rule here.
constexpr ShaderParts<Scale2Instance> scale2_parts = {
    .settings = scale2_settings,
    .no_memory = "No memory for new Scale shader.",
    .flags = channel_world_normal | channel_color | channel_diffuse | channel_specular,
    .description = "Scale2 Shader",
    .defaults = scale2_extra_defaults,
    .load = nullptr,
    .init = scale2_init,
    .new_time = nullptr,
    .evaluate = scale2_evaluate,
    .required_service = nullptr,
};

std::int32_t scale2_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<scale2_parts>(version, global, local);
}

}  // namespace jx
