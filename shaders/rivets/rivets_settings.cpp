// The rivets shader's record: defaults, stored form, init and the handler entries.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>

#include "noise/fractal.h"
#include "shaders/rivets/rivets.h"

namespace jx {

namespace {

constexpr StreamField rivets_fields[] = {
    stream_long(offsetof(RivetsInstance, mapping)),
    stream_long(offsetof(RivetsInstance, axis)),
    stream_doubles(offsetof(RivetsInstance, texture_center), 3),
    stream_double(offsetof(RivetsInstance, rivet_radius_x)),
    stream_double(offsetof(RivetsInstance, rivet_radius_y)),
    stream_long(offsetof(RivetsInstance, double_rivets_x)),
    stream_long(offsetof(RivetsInstance, double_rivets_y)),
    stream_long(offsetof(RivetsInstance, panel_edge_x)),
    stream_long(offsetof(RivetsInstance, panel_edge_y)),
    stream_double(offsetof(RivetsInstance, panel_size_x)),
    stream_double(offsetof(RivetsInstance, panel_size_y)),
    stream_double(offsetof(RivetsInstance, edge_width_x)),
    stream_double(offsetof(RivetsInstance, edge_width_y)),
    stream_long(offsetof(RivetsInstance, rivets_per_panel_x)),
    stream_long(offsetof(RivetsInstance, rivets_per_panel_y)),
    stream_long(offsetof(RivetsInstance, adjust_rivet_color)),
    stream_long(offsetof(RivetsInstance, adjust_bump)),
    stream_long(offsetof(RivetsInstance, set_rivet_specularity)),
    stream_long(offsetof(RivetsInstance, use_panel_noise), rivets_noise_version),
    stream_long(offsetof(RivetsInstance, spare_flag), rivets_spare_version),
    stream_longs(offsetof(RivetsInstance, rivet_color), 3),
    stream_double(offsetof(RivetsInstance, rivet_depth)),
    stream_double(offsetof(RivetsInstance, edge_depth), rivets_edge_depth_after_version + 1),
    stream_double(offsetof(RivetsInstance, rivet_specularity)),
    // Older streams end above; what follows is read by rivets_load after its own rules.
    stream_doubles(offsetof(RivetsInstance, panel_noise_size), 3, rivets_noise_size_version),
    stream_double(offsetof(RivetsInstance, noise_strength), rivets_noise_version),
    stream_double(offsetof(RivetsInstance, color_randomization), rivets_noise_version),
};
constexpr std::size_t rivets_head_count = 24;  // the fields through rivet_specularity

void set_noise_parameters(NoiseContext& c, double fractal_dimension) {
    c.fractal_dimension = fractal_dimension;
    c.lacunarity = 2.0;
    c.octaves = 2.89;
    c.reserved = 0.3;
    c.distortion = 3.0;
}

}  // namespace

void rivets_defaults(RivetsInstance& inst) {
    inst.mapping = mapping_planar;
    inst.axis = axis_z;
    inst.texture_center[0] = inst.texture_center[1] = inst.texture_center[2] = 0.0;
    inst.rivet_radius_x = 1.0;
    inst.rivet_radius_y = 1.0;
    inst.noise.seed = rivets_seed_default;
    set_noise_parameters(inst.noise, 0.3);
    set_noise_parameters(inst.panel_noise_context, 0.9);
    inst.double_rivets_x = inst.double_rivets_y = 1;
    inst.panel_edge_x = inst.panel_edge_y = 1;
    inst.panel_size_x = inst.panel_size_y = 1.0;
    inst.edge_width_x = inst.edge_width_y = 1.0;
    inst.rivets_per_panel_x = inst.rivets_per_panel_y = 10;
    inst.adjust_rivet_color = 1;
    inst.set_rivet_specularity = 1;
    inst.adjust_bump = 1;
    inst.use_panel_noise = 1;
    inst.spare_flag = 1;
    inst.rivet_color[0] = inst.rivet_color[1] = inst.rivet_color[2] = 150;
    inst.rivet_specularity = 1.0;
    inst.rivet_depth = 1.0;
    inst.edge_depth = 1.0;
    inst.panel_noise_size[0] = inst.panel_noise_size[1] = inst.panel_noise_size[2] = 0.3;
    inst.noise_strength = 0.5;
    inst.color_randomization = 0.2;
}

void* rivets_create(error_text* err) {
    // calloc: fields without a default (tables, working state) start as zeros, not garbage.
    auto* inst = static_cast<RivetsInstance*>(std::calloc(1, sizeof(RivetsInstance)));
    if (!inst) {
        *err = "No memory for new Rivets shader.";
        return nullptr;
    }
    rivets_defaults(*inst);
    return inst;
}

error_text rivets_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(RivetsInstance));
    return nullptr;
}

error_text rivets_load(void* instance, const LoadState* state) {
    auto& inst = *static_cast<RivetsInstance*>(instance);
    const std::span<const StreamField> all(rivets_fields);
    const std::int32_t v = stream_read_long(state);
    stream_load_fields_after(state, instance, all.first(rivets_head_count), v);
    if (v <= rivets_edge_depth_after_version) inst.edge_depth = inst.rivet_depth;
    if (v < rivets_noise_version) return nullptr;
    if (v < rivets_noise_size_version) {
        const double size = stream_read_double(state);
        inst.panel_noise_size[0] = inst.panel_noise_size[1] = inst.panel_noise_size[2] = size;
    }
    stream_load_fields_after(state, instance, all.subspan(rivets_head_count), v);
    return nullptr;
}

error_text rivets_save(const void* instance, const SaveState* state) {
    stream_save_fields(state, instance, rivets_fields, rivets_format_version);
    return nullptr;
}

std::int32_t rivets_derived_seed(std::int32_t seed, std::int32_t offset) {
    // Unsigned arithmetic wraps as 32-bit two's complement does.
    const std::uint32_t s = static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(offset);
    return static_cast<std::int32_t>(s & 0x7fffu);
}

error_text rivets_init(void* instance) {
    auto& inst = *static_cast<RivetsInstance*>(instance);
    for (int k = 0; k < 3; ++k) inst.rivet_color_unit[k] = inst.rivet_color[k] * 0.00392156862745098;
    inst.rivet_radius_sq = 0.000064 * (inst.rivet_radius_y * inst.rivet_radius_y);
    inst.panel_noise_context.seed = rivets_derived_seed(inst.noise.seed, rivets_panel_seed_offset);
    // A zero count gives an infinite or NaN spacing; evaluate then places no rivets.
    inst.rivet_spacing_x = inst.panel_size_x / inst.rivets_per_panel_x;
    inst.rivet_spacing_y = inst.panel_size_y / inst.rivets_per_panel_y;
    value_table_init(inst.noise);
    fbm_init(inst.panel_noise_context);
    return nullptr;
}

std::int32_t rivets_flags() { return channel_world_normal | channel_color | channel_diffuse | channel_specular; }

const char* rivets_description() { return "Rivets Shader"; }

std::int32_t rivets_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        rivets_create,   handler_destroy,       rivets_copy,     rivets_load,  rivets_save,        rivets_init,
        handler_cleanup, handler_new_time_none, rivets_evaluate, rivets_flags, rivets_description,
    };
    const std::int32_t result = handler_activate(version, local, entries);
    if (result != activate_ok) return result;
    // The service is only asked for, never used; a host without a lookup has none.
    if (!global || !global(item_info_service_name, 0)) return activate_no_service;
    return activate_ok;
}

}  // namespace jx
