// The rain shader's stored settings, in stored order. Streams older than
// rain_format_version end before the surface block.
#include "frame/settings_table.h"
#include "shaders/rain/rain.h"

namespace jx {

namespace {

using R = RainInstance;
using S = SurfaceAdjust;

// The surface block arrived with the format version.
constexpr std::int32_t surface_version = rain_format_version;

// Ties each stored field to its name, default, limits and the version that introduced it, and
// hands the list to the handler through rain_settings. Position is the stored order, so moving a
// row changes how streams line up. bump_depth belongs to the surface struct but sits among the
// first nine rows without a since, while the other 18 surface rows need surface_version: a stream
// at rain_ring_version therefore stops at seed. wave_speed and rain_intensity carry no limits here
// because rain_init repairs them, turning a stored 0.0005 into 0.001.
constexpr SettingEntry rain_entries[] = {
    setting<&R::texture_size>("texture_size").initially(1.0),
    setting<&R::texture_center>("texture_center").initially(0.0),
    setting<&R::rain_intensity>("rain_intensity").initially(0.3),
    setting<&R::contrast>("contrast").initially(0.5).limits(slider_range),
    setting<&R::surface, &S::bump_depth>("bump_depth").initially(1.0),
    setting<&R::wave_speed>("wave_speed").initially(1.0),
    setting<&R::ring_width>("ring_width").initially(0.1).since(rain_ring_version),
    setting<&R::max_ring_radius>("max_ring_radius").initially(1.0).since(rain_ring_version),
    setting<&R::noise, &NoiseContext::seed>("seed").initially(rain_seed_default),
    setting<&R::surface, &S::adjust_bump>("adjust_bump").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_color>("adjust_color").initially(1).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_specularity>("adjust_specularity").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_diffusion>("adjust_diffusion").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_luminosity>("adjust_luminosity").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_reflectivity>("adjust_reflectivity").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_transparency>("adjust_transparency").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_refraction>("adjust_refraction").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::adjust_roughness>("adjust_roughness").initially(0).limits(bool_range).since(surface_version),
    setting<&R::surface, &S::color_rgb>("color_rgb").initially(0).limits(rgb_range).since(surface_version),
    setting<&R::surface, &S::bump_axis>("bump_axis").initially(axis_y).since(surface_version),
    setting<&R::surface, &S::specularity_target>("specularity_target").initially(0.0).since(surface_version),
    setting<&R::surface, &S::diffusion_target>("diffusion_target").initially(0.0).since(surface_version),
    setting<&R::surface, &S::luminosity_target>("luminosity_target").initially(0.0).since(surface_version),
    setting<&R::surface, &S::reflectivity_target>("reflectivity_target").initially(0.0).since(surface_version),
    setting<&R::surface, &S::transparency_target>("transparency_target").initially(0.0).since(surface_version),
    setting<&R::surface, &S::refraction_target>("refraction_target").initially(0.0).since(surface_version),
    setting<&R::surface, &S::roughness_target>("roughness_target").initially(0.0).since(surface_version),
};

// The same two constants gate the since() rows above, so a new gated version touches both places.
// The first covers the ring rows, the second the surface block as well.
constexpr std::int32_t rain_read_versions[] = {rain_ring_version, rain_format_version};

}  // namespace

// A const at namespace scope is private to its file unless an extern declaration comes first, so
// one must be in scope here for the array to be reachable from elsewhere.
const char rain_server_name[] = "JX_RainShader";

// The record size is that of the whole struct, including working state such as rain_time that has
// no row in the table. At the default intensity of 0.3, a frame time of 1.0 gives a rain_time of
// 0.3 in rain_new_time.
const ShaderSettings rain_settings = {
    .server_name = rain_server_name,
    .record_size = sizeof(RainInstance),
    .format_version = rain_format_version,
    .read_versions = rain_read_versions,
    .entries = rain_entries,
    .preview_scene = "ground",
    .preview_time = 1.0,
};

}  // namespace jx
