// The brick shader's own handler parts: init, what its defaults add to its table, and its activation.
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shading/surface_adjust.h"
#include "shaders/brick2/brick2.h"

namespace jx {

namespace {

// What the table's defaults leave.
void brick2_extra_defaults(Brick2Instance& inst) {
    // init derives the other two seeds and sets the mix weight again; setting it here
    // keeps a created record self-describing.
    inst.color_noise.value_weight = 0.33;
    // The chipping fBm is edited on the panel but not stored.
    inst.chip_noise.fractal_dimension = 0.7;
    inst.chip_noise.lacunarity = 2.0;
    inst.chip_noise.octaves = 4.97;
}

}  // namespace

error_text brick2_init(void* instance) {
    auto& inst = *static_cast<Brick2Instance*>(instance);
    inst.cell_width = inst.brick_width + inst.mortar_width;
    inst.row_height = inst.brick_height + inst.mortar_width;
    for (int i = 0; i < 3; ++i) {
        inst.mortar_color_unit[i] = inst.mortar_color[i] * unit_per_color_step;
        for (int t = 0; t < 2; ++t) {
            inst.alt_color_unit[t][i] = inst.alt_color[t][i] * unit_per_color_step;
            inst.noise_color_unit[t][i] = inst.noise_color[t][i] * unit_per_color_step;
        }
    }
    const std::int32_t s = inst.brick_noise.seed;
    inst.color_noise.seed = derived_seed(s, brick2_color_seed_offset);
    inst.chip_noise.seed = derived_seed(s, brick2_chip_seed_offset);
    noise_tables_init(0.33, inst.color_noise);
    gradient_table_init(inst.brick_noise);
    value_table_init(inst.brick_noise);
    fbm_init(inst.chip_noise);
    cell_memo_clear(inst.random_memo);
    return nullptr;
}

constexpr ShaderParts<Brick2Instance> brick2_parts = {
    .settings = brick2_settings,
    .no_memory = "No memory for new Brick shader.",
    .flags = channel_world_normal | channel_color | channel_diffuse | channel_specular,
    .description = "Brick2 Shader",
    .defaults = brick2_extra_defaults,
    .load = nullptr,
    .init = brick2_init,
    .new_time = nullptr,
    .evaluate = brick2_evaluate,
    .required_service = nullptr,
};

std::int32_t brick2_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<brick2_parts>(version, global, local);
}

}  // namespace jx
