// The scale shader's stored settings, in stored order. The turbulence parameters are
// edited on the panel but not stored.
#include "frame/settings_table.h"
#include "shading/projection.h"
#include "shaders/scale2/scale2.h"

namespace jx {

namespace {

using S = Scale2Instance;

// Equal to scale2_format_version now, but a separate constant: it marks where use_turbulence
// entered the stream and must stay put when the format version rises.
constexpr std::int32_t scale2_turbulence_version = 210;

// The stream holds all of type 2 and then all of type 3, while the instance groups each field for
// both types; the index 0 or 1 picks the element. Reordering entries would misread existing
// streams. With the default fractions a cell number of 0.4 gives type 1 while scale_types is 2,
// but type 3 once it is 3, because 0.4 lies between 0.3 and 0.3 + 0.2.
constexpr SettingEntry scale2_entries[] = {
    setting<&S::geometry>("geometry").initially(scale2_scales).limits(choice_range(2)),
    setting<&S::mapping>("mapping").initially(mapping_cylindrical).limits(mapping_range),
    setting<&S::axis>("axis").initially(axis_y).limits(axis_range),
    setting<&S::min_diffusion>("min_diffusion").initially(0.4),
    setting<&S::max_diffusion>("max_diffusion").initially(1.0),
    setting<&S::scale_width>("scale_width").initially(0.1),
    setting<&S::scale_height>("scale_height").initially(0.1),
    // Left without a default by the design, it starts off: no darkening.
    setting<&S::color_randomization>("color_randomization").initially(0.0).limits(slider_range),
    setting<&S::scale_types>("scale_types").initially(2).limits(type_count_range),
    // Likewise off: the plain pattern, as a zeroed record would have it.
    setting<&S::use_turbulence>("use_turbulence").initially(0).limits(bool_range).since(scale2_turbulence_version),
    setting<&S::alt_color, 0>("type2_color").initially(255, 0, 0).limits(rgb_range),
    setting<&S::type_fraction, 0>("type2_fraction").initially(0.3),
    setting<&S::use_noise_coloring, 0>("type2_use_noise_coloring").initially(1).limits(bool_range),
    setting<&S::noise_color, 0>("type2_noise_color").initially(0, 0, 255).limits(rgb_range),
    setting<&S::noise_size, 0>("type2_noise_size").initially(1.0),
    setting<&S::alt_color, 1>("type3_color").initially(255).limits(rgb_range),
    setting<&S::type_fraction, 1>("type3_fraction").initially(0.2),
    setting<&S::use_noise_coloring, 1>("type3_use_noise_coloring").initially(1).limits(bool_range),
    setting<&S::noise_color, 1>("type3_noise_color").initially(0, 255, 255).limits(rgb_range),
    setting<&S::noise_size, 1>("type3_noise_size").initially(1.0),
};

// Lists the version used by since() above; a further since() version belongs here too.
constexpr std::int32_t scale2_read_versions[] = {scale2_turbulence_version};

}  // namespace

const char scale2_server_name[] = "JX_Scale2Shader";

// The noise seed and the turbulence parameters have no entry, so their defaults come from
// scale2_extra_defaults instead.
const ShaderSettings scale2_settings = {
    .server_name = scale2_server_name,
    .record_size = sizeof(Scale2Instance),
    .format_version = scale2_format_version,
    .read_versions = scale2_read_versions,
    .entries = scale2_entries,
    .preview_scene = "cylinder",
    .preview_time = 0.0,
};

}  // namespace jx
