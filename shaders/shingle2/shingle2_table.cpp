// The shingle shader's stored settings, in stored order.
#include "frame/settings_table.h"
#include "shading/projection.h"
#include "shaders/shingle2/shingle2.h"

namespace jx {

namespace {

using S = Shingle2Instance;

// Format versions from which the marked entries exist: a version 220 record holds
// use_random_edging but none of the three gradient settings.
constexpr std::int32_t shingle2_edging_version = 220;
constexpr std::int32_t shingle2_gradient_version = 230;

// The order of the entries is the stored order, so moving one changes the format. Index 0 of a
// per-type array is type 2 and index 1 is type 3. The fractions are thresholds on the absolute
// lattice noise: with 0.1 and 0.2, a value of 0.15 gives type 3 when three types are in use, but
// type 1 when only two are. Sizes and edge width carry no limits, so evaluate has to cope with
// zeros. Fields that init or evaluate compute, such as alt_color_unit and tex_u, have no entry.
constexpr SettingEntry shingle2_entries[] = {
    setting<&S::mapping>("mapping").initially(mapping_planar).limits(mapping_range),
    setting<&S::axis>("axis").initially(axis_y).limits(axis_range),
    setting<&S::shingle_width>("shingle_width").initially(0.3),
    setting<&S::shingle_height>("shingle_height").initially(0.1),
    setting<&S::row_offset>("row_offset").initially(0.25),
    setting<&S::edge_width>("edge_width").initially(1.0),
    setting<&S::shingle_types>("shingle_types").initially(2).limits(type_count_range),
    setting<&S::color_randomization>("color_randomization").initially(0.5).limits(slider_range),
    setting<&S::size_randomization>("size_randomization").initially(0.5).limits(slider_range),
    setting<&S::use_random_edging>("use_random_edging").initially(1).limits(bool_range).since(shingle2_edging_version),
    setting<&S::use_diffuse_gradient>("use_diffuse_gradient")
        .initially(1)
        .limits(bool_range)
        .since(shingle2_gradient_version),
    setting<&S::diffuse_min>("diffuse_min").initially(0.7).since(shingle2_gradient_version),
    setting<&S::diffuse_max>("diffuse_max").initially(1.0).since(shingle2_gradient_version),
    setting<&S::alt_color, 0>("type2_color").initially(255, 0, 0).limits(rgb_range),
    setting<&S::use_noise_coloring, 0>("type2_use_noise_coloring").initially(1).limits(bool_range),
    setting<&S::noise_color, 0>("type2_noise_color").initially(128).limits(rgb_range),
    setting<&S::noise_size, 0>("type2_noise_size").initially(1.0),
    setting<&S::type_fraction, 0>("type2_fraction").initially(0.1),
    setting<&S::alt_color, 1>("type3_color").initially(255, 255, 0).limits(rgb_range),
    setting<&S::use_noise_coloring, 1>("type3_use_noise_coloring").initially(0).limits(bool_range),
    setting<&S::noise_color, 1>("type3_noise_color").initially(200).limits(rgb_range),
    setting<&S::noise_size, 1>("type3_noise_size").initially(1.0),
    setting<&S::type_fraction, 1>("type3_fraction").initially(0.2),
    setting<&S::texture_center>("texture_center").initially(0.0),
    setting<&S::shingle_noise, &NoiseContext::seed>("seed").initially(31692),
};

// Both versions named by the since marks above appear here.
constexpr std::int32_t shingle2_read_versions[] = {shingle2_edging_version, shingle2_gradient_version};

}  // namespace

const char shingle2_server_name[] = "JX_Shingle2Shader";

// The handler parts in shingle2_settings.cpp refer to this object, so it needs the extern
// declaration from the header: a const at namespace scope is otherwise private to its file. The
// record size spans the whole instance, computed fields and memos included.
const ShaderSettings shingle2_settings = {
    .server_name = shingle2_server_name,
    .record_size = sizeof(Shingle2Instance),
    .format_version = shingle2_format_version,
    .read_versions = shingle2_read_versions,
    .entries = shingle2_entries,
    .preview_scene = "ground",
    .preview_time = 0.0,
};

}  // namespace jx
