// The rivets shader's stored settings, in stored order. rivets_load adds its own rules
// for older streams (rivets_settings.cpp): below rivets_noise_version the stream ends
// after rivet_specularity, before rivets_noise_size_version it holds one panel noise
// size for all three, and up to rivets_edge_depth_after_version edge_depth copies
// rivet_depth.
#include "frame/settings_table.h"
#include "shaders/rivets/rivets.h"

namespace jx {

namespace {

using R = RivetsInstance;

// rivets_load splits this table at the entry that locates panel_noise_size: it reads the entries
// before it, returns for versions below rivets_noise_version, then handles the sizes and the rest.
// An entry moved across that point therefore changes what an old stream is taken to hold.
// rivet_depth must stay in the first part, because edge_depth is copied from it right after that
// part is read. With these defaults rivets_init gets a spacing of 1.0 / 10 = 0.1 on both axes and
// a squared radius of 0.000064 * (1.0 * 1.0) = 0.000064.
constexpr SettingEntry rivets_entries[] = {
    setting<&R::mapping>("mapping").initially(mapping_planar).limits(mapping_range),
    setting<&R::axis>("axis").initially(axis_z).limits(axis_range),
    setting<&R::texture_center>("texture_center").initially(0.0),
    setting<&R::rivet_radius_x>("rivet_radius_x").initially(1.0),
    setting<&R::rivet_radius_y>("rivet_radius_y").initially(1.0),
    setting<&R::double_rivets_x>("double_rivets_x").initially(1).limits(bool_range),
    setting<&R::double_rivets_y>("double_rivets_y").initially(1).limits(bool_range),
    setting<&R::panel_edge_x>("panel_edge_x").initially(1).limits(bool_range),
    setting<&R::panel_edge_y>("panel_edge_y").initially(1).limits(bool_range),
    setting<&R::panel_size_x>("panel_size_x").initially(1.0),
    setting<&R::panel_size_y>("panel_size_y").initially(1.0),
    setting<&R::edge_width_x>("edge_width_x").initially(1.0),
    setting<&R::edge_width_y>("edge_width_y").initially(1.0),
    setting<&R::rivets_per_panel_x>("rivets_per_panel_x").initially(10),
    setting<&R::rivets_per_panel_y>("rivets_per_panel_y").initially(10),
    setting<&R::adjust_rivet_color>("adjust_rivet_color").initially(1).limits(bool_range),
    setting<&R::adjust_bump>("adjust_bump").initially(1).limits(bool_range),
    setting<&R::set_rivet_specularity>("set_rivet_specularity").initially(1).limits(bool_range),
    setting<&R::use_panel_noise>("use_panel_noise").initially(1).limits(bool_range).since(rivets_noise_version),
    setting<&R::spare_flag>("spare_flag").initially(1).since(rivets_spare_version),
    setting<&R::rivet_color>("rivet_color").initially(150).limits(rgb_range),
    setting<&R::rivet_depth>("rivet_depth").initially(1.0),
    setting<&R::edge_depth>("edge_depth").initially(1.0).since(rivets_edge_depth_after_version + 1),
    setting<&R::rivet_specularity>("rivet_specularity").initially(1.0),
    // The stream of a version below rivets_noise_version ends here.
    setting<&R::panel_noise_size>("panel_noise_size").initially(0.3).since(rivets_noise_size_version),
    setting<&R::noise_strength>("noise_strength").initially(0.5).limits(slider_range).since(rivets_noise_version),
    setting<&R::color_randomization>("color_randomization")
        .initially(0.2)
        .limits(slider_range)
        .since(rivets_noise_version),
};

// Holds the versions that the since() calls above use; keep the two in step. The edge depth entry
// begins one past rivets_edge_depth_after_version, since that version itself still takes the copy
// of rivet_depth, as the <= test in rivets_load has it.
constexpr std::int32_t rivets_read_versions[] = {rivets_edge_depth_after_version + 1, rivets_noise_version,
                                                 rivets_spare_version, rivets_noise_size_version};

}  // namespace

// The server table builds this symbol by pasting _server_name onto a listed shader's name, so the
// symbol has to keep that form.
const char rivets_server_name[] = "JX_RivetsShader";

// rivets_load searches these same entries for its split. record_size spans the whole instance,
// including the noise contexts and the values rivets_init derives, although neither is in the
// entries.
const ShaderSettings rivets_settings = {
    .server_name = rivets_server_name,
    .record_size = sizeof(RivetsInstance),
    .format_version = rivets_format_version,
    .read_versions = rivets_read_versions,
    .entries = rivets_entries,
    .preview_scene = "plane",
    .preview_time = 0.0,
};

}  // namespace jx
