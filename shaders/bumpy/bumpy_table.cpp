// The bumpy shader's stored settings, in stored order.
#include "frame/settings_table.h"
#include "noise/fractal.h"
#include "shaders/bumpy/bumpy.h"

namespace jx {

namespace {

using B = BumpyInstance;
using S = SurfaceAdjust;

// mapping arrived with stored version 30, contrast with 50, the fractal parameters with 60.
constexpr std::int32_t bumpy_mapping_version = 30;
constexpr std::int32_t bumpy_contrast_version = 50;
// Five entries below share this version. A record stored at version 55 has mapping and contrast
// but none of these five fields.
constexpr std::int32_t bumpy_fractal_version = 60;

// The order of entries is the stored order, so moving or inserting one changes the layout of the
// record. Position says nothing about age: mapping is second although it arrived with version 30,
// which is why a later field carries its own since(). Entries with two member pointers reach into
// the nested noise context or surface group. Fields without an entry get their defaults from
// bumpy_extra_defaults, such as sparse_threshold at 0.75.
constexpr SettingEntry bumpy_entries[] = {
    setting<&B::noise_type>("noise_type").initially(bumpy_uniform).limits(choice_range(6)),
    setting<&B::mapping>("mapping").initially(mapping_planar).limits(mapping_range).since(bumpy_mapping_version),
    setting<&B::axis>("axis").initially(axis_z).limits(axis_range),
    setting<&B::noise_size>("noise_size").initially(1.0),
    setting<&B::texture_center>("texture_center").initially(0.0),
    setting<&B::texture_velocity>("texture_velocity").initially(0.0),
    setting<&B::threshold>("threshold").initially(0.5),
    setting<&B::contrast>("contrast").initially(0.5).limits(slider_range).since(bumpy_contrast_version),
    setting<&B::noise, &NoiseContext::seed>("seed").initially(28264),
    setting<&B::noise, &NoiseContext::fractal_dimension>("fractal_dimension").initially(0.1).since(bumpy_fractal_version),
    setting<&B::noise, &NoiseContext::lacunarity>("lacunarity").initially(2.0).since(bumpy_fractal_version),
    setting<&B::noise, &NoiseContext::octaves>("octaves")
        .initially(4.74)
        .limits(fbm_min_octaves, fbm_max_octaves)
        .since(bumpy_fractal_version),
    setting<&B::noise, &NoiseContext::reserved>("reserved").initially(0.3).since(bumpy_fractal_version),
    setting<&B::noise, &NoiseContext::distortion>("distortion").initially(3.0).since(bumpy_fractal_version),
    setting<&B::mask_threshold>("mask_threshold").initially(0.5),
    setting<&B::mask_size>("mask_size").initially(12.0),
    // The color flag before the bump flag, unlike the noise shader.
    setting<&B::surface, &S::adjust_color>("adjust_color").initially(1).limits(bool_range),
    setting<&B::surface, &S::adjust_bump>("adjust_bump").initially(1).limits(bool_range),
    setting<&B::surface, &S::adjust_specularity>("adjust_specularity").initially(0).limits(bool_range),
    setting<&B::surface, &S::adjust_diffusion>("adjust_diffusion").initially(0).limits(bool_range),
    setting<&B::surface, &S::adjust_luminosity>("adjust_luminosity").initially(0).limits(bool_range),
    setting<&B::surface, &S::adjust_reflectivity>("adjust_reflectivity").initially(0).limits(bool_range),
    setting<&B::surface, &S::adjust_transparency>("adjust_transparency").initially(0).limits(bool_range),
    setting<&B::surface, &S::adjust_refraction>("adjust_refraction").initially(0).limits(bool_range),
    setting<&B::surface, &S::adjust_roughness>("adjust_roughness").initially(0).limits(bool_range),
    setting<&B::surface, &S::color_rgb>("color_rgb").initially(150).limits(rgb_range),
    setting<&B::surface, &S::bump_depth>("bump_depth").initially(1.0),
    setting<&B::surface, &S::specularity_target>("specularity_target").initially(1.0),
    setting<&B::surface, &S::diffusion_target>("diffusion_target").initially(1.0),
    setting<&B::surface, &S::luminosity_target>("luminosity_target").initially(1.0),
    setting<&B::surface, &S::reflectivity_target>("reflectivity_target").initially(1.0),
    setting<&B::surface, &S::transparency_target>("transparency_target").initially(1.0),
    setting<&B::surface, &S::refraction_target>("refraction_target").initially(1.0),
    setting<&B::surface, &S::roughness_target>("roughness_target").initially(1.0),
};

// Holds each version used by a since() above; a field arriving with a new version needs that
// version here as well. The three numbers part stored records into four groups with different
// fields: below 30, 30 to 49, 50 to 59, and 60 upward.
constexpr std::int32_t bumpy_read_versions[] = {bumpy_mapping_version, bumpy_contrast_version,
                                                bumpy_fractal_version};

}  // namespace

// find_shader_settings compares this name whole and with case, so a changed letter makes the
// lookup return null.
const char bumpy_server_name[] = "JX_BumpyShader";

// The record size is that of the whole in-memory instance, including working state such as
// velocity_offset that has no entry, so it is not the sum of the stored fields. The designated
// initializers must keep the order in which ShaderSettings declares its members.
const ShaderSettings bumpy_settings = {
    .server_name = bumpy_server_name,
    .record_size = sizeof(BumpyInstance),
    .format_version = bumpy_format_version,
    .read_versions = bumpy_read_versions,
    .entries = bumpy_entries,
    .preview_scene = "sphere",
    .preview_time = 0.0,
};

}  // namespace jx
