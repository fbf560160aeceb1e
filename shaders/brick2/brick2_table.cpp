// The brick shader's stored settings, in stored order.
#include "frame/settings_table.h"
#include "shaders/brick2/brick2.h"

namespace jx {

namespace {

using B = Brick2Instance;

// Streams older than brick2_chipping_version lack the chipping group: the seed then
// follows the texture centre and the group keeps its values.
constexpr SettingEntry brick2_entries[] = {
    setting<&B::mapping>("mapping").initially(mapping_planar).limits(mapping_range),
    setting<&B::axis>("axis").initially(axis_z).limits(axis_range),
    setting<&B::brick_width>("brick_width").initially(0.3),
    setting<&B::brick_height>("brick_height").initially(0.1),
    setting<&B::row_offset>("row_offset").initially(0.5),
    setting<&B::color_randomization>("color_randomization").initially(0.2).limits(slider_range),
    setting<&B::mortar_width>("mortar_width").initially(0.015),
    setting<&B::mortar_color>("mortar_color").initially(120).limits(rgb_range),
    setting<&B::brick_types>("brick_types").initially(2).limits(type_count_range),
    setting<&B::alt_color, 0>("type2_color").initially(255, 0, 0).limits(rgb_range),
    setting<&B::use_noise_coloring, 0>("type2_use_noise_coloring").initially(1).limits(bool_range),
    setting<&B::noise_color, 0>("type2_noise_color").initially(128).limits(rgb_range),
    setting<&B::noise_size, 0>("type2_noise_size").initially(1.0),
    setting<&B::type_fraction, 0>("type2_fraction").initially(0.3),
    setting<&B::alt_color, 1>("type3_color").initially(255, 255, 0).limits(rgb_range),
    setting<&B::use_noise_coloring, 1>("type3_use_noise_coloring").initially(0).limits(bool_range),
    setting<&B::noise_color, 1>("type3_noise_color").initially(200).limits(rgb_range),
    setting<&B::noise_size, 1>("type3_noise_size").initially(1.0),
    setting<&B::type_fraction, 1>("type3_fraction").initially(0.2),
    setting<&B::width_randomization>("width_randomization").initially(0.0).limits(slider_range),
    setting<&B::bump_depth>("bump_depth").initially(1.0),
    setting<&B::texture_center>("texture_center").initially(0.0),
    setting<&B::use_chipping>("use_chipping").initially(1).limits(bool_range).since(brick2_chipping_version),
    setting<&B::chip_size>("chip_size").initially(1.0).since(brick2_chipping_version),
    setting<&B::chip_threshold>("chip_threshold").initially(0.7).since(brick2_chipping_version),
    setting<&B::chip_depth>("chip_depth").initially(1.0).since(brick2_chipping_version),
    setting<&B::brick_noise, &NoiseContext::seed>("seed").initially(brick2_seed_default),
};

// The same constant marks the chipping entries through since(), so changing its value moves both
// the version listed here and the point from which a stream is taken to hold those four settings.
constexpr std::int32_t brick2_read_versions[] = {brick2_chipping_version};

}  // namespace

// Stands outside the unnamed namespace because it is meant to be seen by other source files. A
// const at namespace scope is local to its file unless an extern declaration comes first.
const char brick2_server_name[] = "JX_Brick2Shader";

// Ties the entry list to the record it fills. The record size covers the whole instance, including
// fields with no entry: cell_width and row_height, for example, are derived by brick2_init, which
// makes them 0.315 and 0.115 from the default sizes. The entry and version arrays have static
// storage, so they last as long as this object does. The designated initializers must stay in the
// order in which ShaderSettings declares its members.
const ShaderSettings brick2_settings = {
    .server_name = brick2_server_name,
    .record_size = sizeof(Brick2Instance),
    .format_version = brick2_format_version,
    .read_versions = brick2_read_versions,
    .entries = brick2_entries,
    .preview_scene = "plane",
    .preview_time = 0.0,
};

}  // namespace jx
