// The rivets shader's own handler parts: init, the rules of old streams, what its defaults add to its table, and its activation.
#include <cstdlib>
#include <cstring>
#include <span>

#include "noise/fractal.h"
#include "shaders/rivets/rivets.h"

namespace jx {

namespace {

void set_noise_parameters(NoiseContext& c, double fractal_dimension) {
    c.fractal_dimension = fractal_dimension;
    c.lacunarity = 2.0;
    c.octaves = 2.89;
    c.reserved = 0.3;
    c.distortion = 3.0;
}

// What the table's defaults leave.
void rivets_extra_defaults(RivetsInstance& inst) {
    // Neither context's seed nor parameters are stored or shown.
    inst.noise.seed = rivets_seed_default;
    set_noise_parameters(inst.noise, 0.3);
    set_noise_parameters(inst.panel_noise_context, 0.9);
}

error_text rivets_load(void* instance, const LoadState* state) {
    auto& inst = *static_cast<RivetsInstance*>(instance);
    // The table up to the panel noise size is read as it stands; what follows has rules
    // of its own.
    const std::span<const SettingEntry> all = rivets_settings.entries;
    std::size_t head = 0;
    while (head < all.size() && all[head].locate(&inst) != inst.panel_noise_size) ++head;
    const std::int32_t v = stream_read_long(state);
    settings_load_entries(state, instance, all.first(head), v);
    if (v <= rivets_edge_depth_after_version) inst.edge_depth = inst.rivet_depth;
    if (v < rivets_noise_version) return nullptr;
    if (v < rivets_noise_size_version) {
        const double size = stream_read_double(state);
        inst.panel_noise_size[0] = inst.panel_noise_size[1] = inst.panel_noise_size[2] = size;
    }
    settings_load_entries(state, instance, all.subspan(head), v);
    return nullptr;
}

}  // namespace

error_text rivets_init(void* instance) {
    auto& inst = *static_cast<RivetsInstance*>(instance);
    for (int k = 0; k < 3; ++k) inst.rivet_color_unit[k] = inst.rivet_color[k] * 0.00392156862745098;
    inst.rivet_radius_sq = 0.000064 * (inst.rivet_radius_y * inst.rivet_radius_y);
    inst.panel_noise_context.seed = derived_seed(inst.noise.seed, rivets_panel_seed_offset);
    // A zero count gives an infinite or NaN spacing; evaluate then places no rivets.
    inst.rivet_spacing_x = inst.panel_size_x / inst.rivets_per_panel_x;
    inst.rivet_spacing_y = inst.panel_size_y / inst.rivets_per_panel_y;
    value_table_init(inst.noise);
    fbm_init(inst.panel_noise_context);
    return nullptr;
}

constexpr ShaderParts<RivetsInstance> rivets_parts = {
    .settings = rivets_settings,
    .no_memory = "No memory for new Rivets shader.",
    .flags = channel_world_normal | channel_color | channel_diffuse | channel_specular,
    .description = "Rivets Shader",
    .defaults = rivets_extra_defaults,
    .load = rivets_load,
    .init = rivets_init,
    .new_time = nullptr,
    .evaluate = rivets_evaluate,
    .required_service = item_info_service_name,
};

std::int32_t rivets_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<rivets_parts>(version, global, local);
}

}  // namespace jx
