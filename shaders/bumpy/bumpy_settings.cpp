// The bumpy shader's own handler parts: init, its table builds, what its defaults add to its table, and its activation.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shaders/bumpy/bumpy.h"

namespace jx {

namespace {

// What the table's defaults leave.
void bumpy_extra_defaults(BumpyInstance& inst) {
    for (double& v : inst.velocity_offset) v = 0.0;
    inst.sparse_threshold = 0.75;
    // This shader has no bump axis: the field is neither shown nor stored.
    inst.surface.bump_axis = axis_z;
}

}  // namespace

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
    inst.contrast_curve = gain_curve(inst.contrast);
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

constexpr ShaderParts<BumpyInstance> bumpy_parts = {
    .settings = bumpy_settings,
    .no_memory = "No memory for new Bumpy shader.",
    .flags = channel_all,
    .description = "Bumpy Shader",
    .defaults = bumpy_extra_defaults,
    .load = nullptr,
    .init = bumpy_init,
    .new_time = bumpy_new_time,
    .evaluate = bumpy_evaluate,
    .required_service = nullptr,
};

std::int32_t bumpy_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<bumpy_parts>(version, global, local);
}

}  // namespace jx
