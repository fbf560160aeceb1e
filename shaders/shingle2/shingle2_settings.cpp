// The shingle shader's record: defaults, stored form, init and the handler entries.
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/shingle2/shingle2.h"

namespace jx {

void shingle2_defaults(Shingle2Instance& inst) { settings_apply_defaults(&inst, shingle2_settings); }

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
    settings_load(state, instance, shingle2_settings);
    return nullptr;
}

error_text shingle2_save(const void* instance, const SaveState* state) {
    settings_save(state, instance, shingle2_settings);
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
