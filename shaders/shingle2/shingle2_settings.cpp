// The shingle shader's own handler parts: init, what its defaults add to its table, and its activation.
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/shingle2/shingle2.h"

namespace jx {

// Rebuilds what evaluate reads but the settings don't store: unit colors, noise tables and empty
// memos. It has to run again after a color or the seed changes.
error_text shingle2_init(void* instance) {
    auto& inst = *static_cast<Shingle2Instance*>(instance);
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            inst.alt_color_unit[t][k] = inst.alt_color[t][k] * unit_per_color_step;
            inst.noise_color_unit[t][k] = inst.noise_color[t][k] * unit_per_color_step;
        }
    }
    // One stored seed drives both noises; the derived seed must be in place before the tables are
    // built from it.
    inst.color_noise.seed = derived_seed(inst.shingle_noise.seed, -10803);
    noise_tables_init(0.34, inst.color_noise);
    // Shingle types and random edging read the value table, cell random numbers and darkening the
    // gradient table.
    value_table_init(inst.shingle_noise);
    gradient_table_init(inst.shingle_noise);
    // A memo slot matches on row and column alone, so numbers from the old tables would otherwise
    // be returned as current.
    cell_memo_clear(inst.random_memo);
    cell_memo_clear(inst.darkening_memo);
    return nullptr;
}

constexpr ShaderParts<Shingle2Instance> shingle2_parts = {
    .settings = shingle2_settings,
    .no_memory = "No memory for new Shingle shader.",
    .flags = channel_world_normal | channel_color | channel_diffuse | channel_specular,
    .description = "Shingle2 Shader",
    .defaults = nullptr,
    .load = nullptr,
    .init = shingle2_init,
    .new_time = nullptr,
    .evaluate = shingle2_evaluate,
    .required_service = nullptr,
};

// The parts are a template argument, which is why they must be constexpr.
std::int32_t shingle2_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<shingle2_parts>(version, global, local);
}

}  // namespace jx
