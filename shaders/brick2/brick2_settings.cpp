// The brick shader's record: defaults, stored form, init and the handler entries.
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shading/surface_adjust.h"
#include "shaders/brick2/brick2.h"

namespace jx {


void brick2_defaults(Brick2Instance& inst) {
    settings_apply_defaults(&inst, brick2_settings);
    // init derives the other two seeds and sets the mix weight again; setting it here
    // keeps a created record self-describing.
    inst.color_noise.value_weight = 0.33;
    // The chipping fBm is edited on the panel but not stored.
    inst.chip_noise.fractal_dimension = 0.7;
    inst.chip_noise.lacunarity = 2.0;
    inst.chip_noise.octaves = 4.97;
}

void* brick2_create(error_text* err) {
    // calloc: fields without a default (tables, working state) start as zeros, not garbage.
    auto* inst = static_cast<Brick2Instance*>(std::calloc(1, sizeof(Brick2Instance)));
    if (!inst) {
        *err = "No memory for new Brick shader.";
        return nullptr;
    }
    brick2_defaults(*inst);
    return inst;
}

error_text brick2_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(Brick2Instance));
    return nullptr;
}

error_text brick2_load(void* instance, const LoadState* state) {
    // Only the chipping group depends on the stored version; every other field is read
    // whatever it says, a damaged negative one included. A version above ours reads
    // like ours; the version itself is not kept.
    settings_load(state, instance, brick2_settings);
    return nullptr;
}

error_text brick2_save(const void* instance, const SaveState* state) {
    settings_save(state, instance, brick2_settings);
    return nullptr;
}

std::int32_t brick2_derived_seed(std::int32_t seed, std::int32_t offset) {
    // Unsigned arithmetic wraps where the signed sum could overflow.
    std::uint32_t s = static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(offset);
    return static_cast<std::int32_t>(s & 0x7fffu);
}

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
    inst.color_noise.seed = brick2_derived_seed(s, brick2_color_seed_offset);
    inst.chip_noise.seed = brick2_derived_seed(s, brick2_chip_seed_offset);
    noise_tables_init(0.33, inst.color_noise);
    gradient_table_init(inst.brick_noise);
    value_table_init(inst.brick_noise);
    fbm_init(inst.chip_noise);
    return nullptr;
}

std::int32_t brick2_flags() { return channel_world_normal | channel_color | channel_diffuse | channel_specular; }

const char* brick2_description() { return "Brick2 Shader"; }

std::int32_t brick2_handler_activate(std::int32_t version, HostGlobal, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        .create = brick2_create,
        .destroy = handler_destroy,
        .copy = brick2_copy,
        .load = brick2_load,
        .save = brick2_save,
        .init = brick2_init,
        .cleanup = handler_cleanup,
        .new_time = handler_new_time_none,
        .evaluate = brick2_evaluate,
        .flags = brick2_flags,
        .description = brick2_description,
    };
    return handler_activate(version, local, entries);
}

}  // namespace jx
