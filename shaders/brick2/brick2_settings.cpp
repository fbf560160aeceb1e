// The brick shader's record: defaults, stored form, init and the handler entries.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "noise/fractal.h"
#include "shading/surface_adjust.h"
#include "shaders/brick2/brick2.h"

namespace jx {

namespace {

using B = Brick2Instance;

// The stored sequence after the version. Streams older than 220 lack the chipping
// group: the seed then follows the texture centre and the group keeps its values.
constexpr StreamField brick2_fields[] = {
    stream_long(offsetof(B, mapping)),
    stream_long(offsetof(B, axis)),
    stream_double(offsetof(B, brick_width)),
    stream_double(offsetof(B, brick_height)),
    stream_double(offsetof(B, row_offset)),
    stream_double(offsetof(B, color_randomization)),
    stream_double(offsetof(B, mortar_width)),
    stream_longs(offsetof(B, mortar_color), 3),
    stream_long(offsetof(B, brick_types)),
    stream_longs(offsetof(B, alt_color[0]), 3),
    stream_long(offsetof(B, use_noise_coloring[0])),
    stream_longs(offsetof(B, noise_color[0]), 3),
    stream_double(offsetof(B, noise_size[0])),
    stream_double(offsetof(B, type_fraction[0])),
    stream_longs(offsetof(B, alt_color[1]), 3),
    stream_long(offsetof(B, use_noise_coloring[1])),
    stream_longs(offsetof(B, noise_color[1]), 3),
    stream_double(offsetof(B, noise_size[1])),
    stream_double(offsetof(B, type_fraction[1])),
    stream_double(offsetof(B, width_randomization)),
    stream_double(offsetof(B, bump_depth)),
    stream_doubles(offsetof(B, texture_center), 3),
    stream_long(offsetof(B, use_chipping), brick2_chipping_version),
    stream_double(offsetof(B, chip_size), brick2_chipping_version),
    stream_double(offsetof(B, chip_threshold), brick2_chipping_version),
    stream_double(offsetof(B, chip_depth), brick2_chipping_version),
    stream_long(offsetof(B, brick_noise.seed)),
};

void set_rgb(std::int32_t (&c)[3], std::int32_t r, std::int32_t g, std::int32_t b) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

}  // namespace

void brick2_defaults(Brick2Instance& inst) {
    inst.mapping = mapping_planar;
    inst.axis = axis_z;
    inst.brick_width = 0.3;
    inst.brick_height = 0.1;
    inst.texture_center[0] = inst.texture_center[1] = inst.texture_center[2] = 0.0;
    inst.row_offset = 0.5;
    inst.color_randomization = 0.2;
    inst.width_randomization = 0.0;
    inst.bump_depth = 1.0;
    inst.use_chipping = 1;
    inst.chip_size = 1.0;
    inst.chip_threshold = 0.7;
    inst.chip_depth = 1.0;

    // init derives the other two seeds and sets the mix weight again; setting it here
    // keeps a created record self-describing.
    inst.color_noise.value_weight = 0.33;
    inst.brick_noise.seed = brick2_seed_default;
    inst.chip_noise.fractal_dimension = 0.7;
    inst.chip_noise.lacunarity = 2.0;
    inst.chip_noise.octaves = 4.97;

    inst.mortar_width = 0.015;
    set_rgb(inst.mortar_color, 120, 120, 120);
    inst.brick_types = 2;
    set_rgb(inst.alt_color[0], 255, 0, 0);
    set_rgb(inst.alt_color[1], 255, 255, 0);
    inst.use_noise_coloring[0] = 1;
    inst.use_noise_coloring[1] = 0;
    set_rgb(inst.noise_color[0], 128, 128, 128);
    set_rgb(inst.noise_color[1], 200, 200, 200);
    inst.noise_size[0] = inst.noise_size[1] = 1.0;
    inst.type_fraction[0] = 0.3;
    inst.type_fraction[1] = 0.2;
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
    const std::int32_t version = stream_read_long(state);
    stream_load_fields_after(state, instance, brick2_fields, version >= brick2_chipping_version ? version : 0);
    return nullptr;
}

error_text brick2_save(const void* instance, const SaveState* state) {
    stream_save_fields(state, instance, brick2_fields, brick2_format_version);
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
