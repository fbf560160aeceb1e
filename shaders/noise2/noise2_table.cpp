// The noise shader's stored settings, in stored order; every field is read whatever
// the stored version.
#include "frame/settings_table.h"
#include "noise/fractal.h"
#include "shaders/noise2/noise2.h"

namespace jx {

namespace {

using N = Noise2Instance;
using S = SurfaceAdjust;

// Ties each stored name to a field of the instance or of its nested noise and surface parts, with
// a default and, where given, limits. The default type is fBm, whose result is scaled by 0.4 and
// folded into 0 to 1: a raw 3 becomes 1.2 and folds to 0.8. With the default thresholds of 0 and 1
// the weight equals the pattern value, and a value of 0 leaves the sample unchanged. Only the
// colour adjustment starts switched on. The limit of 9 choices must match Noise2Type and the
// panel's list. velocity_offset is missing because noise2_new_time computes it.
constexpr SettingEntry noise2_entries[] = {
    setting<&N::noise_type>("noise_type").initially(noise2_fbm).limits(choice_range(9)),
    setting<&N::noise_size>("noise_size").initially(1.0),
    setting<&N::noise_velocity>("noise_velocity").initially(0.0),
    setting<&N::texture_center>("texture_center").initially(0.0),
    setting<&N::noise, &NoiseContext::fractal_dimension>("fractal_dimension").initially(0.1),
    setting<&N::noise, &NoiseContext::lacunarity>("lacunarity").initially(2.0),
    setting<&N::noise, &NoiseContext::octaves>("octaves").initially(6.44).limits(fbm_min_octaves, fbm_max_octaves),
    setting<&N::noise, &NoiseContext::reserved>("reserved").initially(0.3),
    setting<&N::noise, &NoiseContext::distortion>("distortion").initially(3.0),
    setting<&N::min_threshold>("min_threshold").initially(0.0),
    setting<&N::max_threshold>("max_threshold").initially(1.0),
    setting<&N::invert_min>("invert_min").initially(0).limits(bool_range),
    setting<&N::invert_max>("invert_max").initially(0).limits(bool_range),
    setting<&N::noise, &NoiseContext::seed>("seed").initially(4444),
    setting<&N::surface, &S::adjust_bump>("adjust_bump").initially(0).limits(bool_range),
    setting<&N::surface, &S::adjust_color>("adjust_color").initially(1).limits(bool_range),
    setting<&N::surface, &S::adjust_specularity>("adjust_specularity").initially(0).limits(bool_range),
    setting<&N::surface, &S::adjust_diffusion>("adjust_diffusion").initially(0).limits(bool_range),
    setting<&N::surface, &S::adjust_luminosity>("adjust_luminosity").initially(0).limits(bool_range),
    setting<&N::surface, &S::adjust_reflectivity>("adjust_reflectivity").initially(0).limits(bool_range),
    setting<&N::surface, &S::adjust_transparency>("adjust_transparency").initially(0).limits(bool_range),
    setting<&N::surface, &S::adjust_refraction>("adjust_refraction").initially(0).limits(bool_range),
    setting<&N::surface, &S::adjust_roughness>("adjust_roughness").initially(0).limits(bool_range),
    setting<&N::surface, &S::color_rgb>("color_rgb").initially(50).limits(rgb_range),
    setting<&N::surface, &S::bump_axis>("bump_axis").initially(axis_y).limits(axis_range),
    setting<&N::surface, &S::bump_depth>("bump_depth").initially(1.0),
    setting<&N::surface, &S::specularity_target>("specularity_target").initially(1.0),
    setting<&N::surface, &S::diffusion_target>("diffusion_target").initially(1.0),
    setting<&N::surface, &S::luminosity_target>("luminosity_target").initially(1.0),
    setting<&N::surface, &S::reflectivity_target>("reflectivity_target").initially(1.0),
    setting<&N::surface, &S::transparency_target>("transparency_target").initially(1.0),
    setting<&N::surface, &S::refraction_target>("refraction_target").initially(1.0),
    setting<&N::surface, &S::roughness_target>("roughness_target").initially(1.0),
};

}  // namespace

// The extern declaration in noise2.h gives this array external linkage; without it a const array
// would be private to this source file.
const char noise2_server_name[] = "JX_Noise2Shader";

// The record size is taken from the struct, so it follows any change to Noise2Instance, including
// fields without a table entry such as velocity_offset. A new field that should be saved also
// needs its own entry above, and one that is only computed needs a start value in
// noise2_extra_defaults.
const ShaderSettings noise2_settings = {
    .server_name = noise2_server_name,
    .record_size = sizeof(Noise2Instance),
    .format_version = noise2_format_version,
    .read_versions = {},
    .entries = noise2_entries,
    .preview_scene = "sphere",
    .preview_time = 0.0,
};

}  // namespace jx
