// The cells shader's stored settings, in stored order; every field is read whatever
// the stored version.
#include "frame/settings_table.h"
#include "shaders/cells/cells.h"

namespace jx {

namespace {

using C = CellsInstance;

constexpr SettingEntry cells_entries[] = {
    setting<&C::mapping>("mapping").initially(mapping_planar).limits(mapping_range),
    setting<&C::axis>("axis").initially(axis_z).limits(axis_range),
    setting<&C::pattern_size>("pattern_size").initially(1.0),
    setting<&C::texture_center>("texture_center").initially(0.0),
    setting<&C::texture_velocity>("texture_velocity").initially(0.0),
    setting<&C::contrast>("contrast").initially(0.5).limits(slider_range),
    setting<&C::bias>("bias").initially(0.5).limits(slider_range),
    setting<&C::noise, &NoiseContext::seed>("seed").initially(25903),
    setting<&C::noise, &NoiseContext::fractal_dimension>("turbulence_decay").initially(0.5),
    setting<&C::noise, &NoiseContext::lacunarity>("turbulence").initially(0.3),
    setting<&C::noise, &NoiseContext::octaves>("turbulence_passes").initially(3.44),
    setting<&C::noise, &NoiseContext::reserved>("reserved").initially(0.3),
    setting<&C::noise, &NoiseContext::distortion>("distortion").initially(3.0),
    setting<&C::enturbulation>("enturbulation").initially(enturbulation_standard).limits(choice_range(3)),
    setting<&C::change_color>("change_color").initially(0).limits(bool_range),
    setting<&C::change_diffuse>("change_diffuse").initially(1).limits(bool_range),
    setting<&C::cell_color>("cell_color").initially(255, 0, 0).limits(rgb_range),
    setting<&C::bump_depth>("bump_depth").initially(1.0),
    setting<&C::between_cell_diffusion>("between_cell_diffusion").initially(0.6),
    setting<&C::cell_diffusion>("cell_diffusion").initially(1.0),
};

}  // namespace

const char cells_server_name[] = "JX_CellsShader";

// cells_settings.cpp refers to this object, so it needs an extern declaration in sight: a const at
// namespace scope is otherwise private to its source file.
const ShaderSettings cells_settings = {
    .server_name = cells_server_name,
    .record_size = sizeof(CellsInstance),
    .format_version = cells_format_version,
    .read_versions = {},
    .entries = cells_entries,
    .preview_scene = "plane",
    .preview_time = 0.0,
};

}  // namespace jx
