// The shingle shader's record: defaults, stored form, init and the handler entries.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/shingle2/shingle2.h"

namespace jx {

namespace {

constexpr StreamField shingle2_fields[] = {
    stream_long(offsetof(Shingle2Instance, mapping)),
    stream_long(offsetof(Shingle2Instance, axis)),
    stream_double(offsetof(Shingle2Instance, shingle_width)),
    stream_double(offsetof(Shingle2Instance, shingle_height)),
    stream_double(offsetof(Shingle2Instance, row_offset)),
    stream_double(offsetof(Shingle2Instance, edge_width)),
    stream_long(offsetof(Shingle2Instance, shingle_types)),
    stream_double(offsetof(Shingle2Instance, color_randomization)),
    stream_double(offsetof(Shingle2Instance, size_randomization)),
    stream_long(offsetof(Shingle2Instance, use_random_edging), 220),
    stream_long(offsetof(Shingle2Instance, use_diffuse_gradient), 230),
    stream_double(offsetof(Shingle2Instance, diffuse_min), 230),
    stream_double(offsetof(Shingle2Instance, diffuse_max), 230),
    stream_longs(offsetof(Shingle2Instance, alt_color[0]), 3),
    stream_long(offsetof(Shingle2Instance, use_noise_coloring[0])),
    stream_longs(offsetof(Shingle2Instance, noise_color[0]), 3),
    stream_double(offsetof(Shingle2Instance, noise_size[0])),
    stream_double(offsetof(Shingle2Instance, type_fraction[0])),
    stream_longs(offsetof(Shingle2Instance, alt_color[1]), 3),
    stream_long(offsetof(Shingle2Instance, use_noise_coloring[1])),
    stream_longs(offsetof(Shingle2Instance, noise_color[1]), 3),
    stream_double(offsetof(Shingle2Instance, noise_size[1])),
    stream_double(offsetof(Shingle2Instance, type_fraction[1])),
    stream_doubles(offsetof(Shingle2Instance, texture_center), 3),
    stream_long(offsetof(Shingle2Instance, shingle_noise.seed)),
};

}  // namespace

void shingle2_defaults(Shingle2Instance& inst) {
    inst.mapping = 0;  // Planar
    inst.axis = 1;     // Y
    for (double& c : inst.texture_center) c = 0.0;
    inst.shingle_width = 0.3;
    inst.shingle_height = 0.1;
    inst.row_offset = 0.25;
    inst.edge_width = 1.0;
    inst.shingle_types = 2;
    inst.shingle_noise.seed = 31692;
    inst.color_randomization = 0.5;
    inst.size_randomization = 0.5;
    inst.use_random_edging = 1;
    inst.use_diffuse_gradient = 1;
    inst.diffuse_min = 0.7;
    inst.diffuse_max = 1.0;

    const std::int32_t alt[2][3] = {{255, 0, 0}, {255, 255, 0}};
    const std::int32_t noise[2][3] = {{128, 128, 128}, {200, 200, 200}};
    const std::int32_t use_noise[2] = {1, 0};
    const double fraction[2] = {0.1, 0.2};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            inst.alt_color[t][k] = alt[t][k];
            inst.noise_color[t][k] = noise[t][k];
        }
        inst.use_noise_coloring[t] = use_noise[t];
        inst.noise_size[t] = 1.0;
        inst.type_fraction[t] = fraction[t];
    }
}

void* shingle2_create(error_text* err) {
    // calloc: fields without a default (tables, derived values) start as zeros, not garbage.
    auto* inst = static_cast<Shingle2Instance*>(std::calloc(1, sizeof(Shingle2Instance)));
    if (!inst) {
        *err = "No memory for new Shingle shader.";
        return nullptr;
    }
    shingle2_defaults(*inst);
    return inst;
}

error_text shingle2_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(Shingle2Instance));
    return nullptr;
}

error_text shingle2_load(void* instance, const LoadState* state) {
    (void)stream_load_fields(state, instance, shingle2_fields);
    return nullptr;
}

error_text shingle2_save(const void* instance, const SaveState* state) {
    stream_save_fields(state, instance, shingle2_fields, shingle2_format_version);
    return nullptr;
}

error_text shingle2_init(void* instance) {
    auto& inst = *static_cast<Shingle2Instance*>(instance);
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            inst.alt_color_unit[t][k] = inst.alt_color[t][k] * unit_per_color_step;
            inst.noise_color_unit[t][k] = inst.noise_color[t][k] * unit_per_color_step;
        }
    }
    // (seed - 10803) AND 0x7fff in 32-bit two's complement; a loaded seed may be any value.
    const auto s = static_cast<std::uint32_t>(inst.shingle_noise.seed);
    inst.color_noise.seed = static_cast<std::int32_t>((s - 10803u) & 0x7fffu);
    noise_tables_init(0.34, inst.color_noise);
    value_table_init(inst.shingle_noise);
    gradient_table_init(inst.shingle_noise);
    return nullptr;
}

std::int32_t shingle2_flags() { return channel_world_normal | channel_color | channel_diffuse | channel_specular; }

const char* shingle2_description() { return "Shingle2 Shader"; }

std::int32_t shingle2_handler_activate(std::int32_t version, HostGlobal, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        shingle2_create, handler_destroy,       shingle2_copy,     shingle2_load,  shingle2_save,        shingle2_init,
        handler_cleanup, handler_new_time_none, shingle2_evaluate, shingle2_flags, shingle2_description,
    };
    return handler_activate(version, local, entries);
}

}  // namespace jx
