// Blending, setting and the axis bump of the surface channels.
#include "shading/surface_adjust.h"

#include <cmath>

namespace jx {

// Applies a block of target values to a shade sample, touching a channel only where its adjust
// flag is nonzero. surface_adjust_prepare has to run before a blend or set with adjust_color on,
// since both read color_unit and neither converts color_rgb. A blend mixes the target with what
// the sample already holds, so a second call moves it further, while a repeated set changes
// nothing more. axis_bump works on the normal alone and does not test adjust_bump itself.
void surface_adjust_prepare(SurfaceAdjust& block) {
    for (int k = 0; k < 3; ++k) block.color_unit[k] = block.color_rgb[k] * unit_per_color_step;
}

void axis_bump(const SurfaceAdjust& block, ShadeSample& sample, double w) {
    constexpr double pi = 3.141592653589793;
    double n[3];
    normal_to_texture(sample, n);
    double a = block.bump_depth * w;
    // The weight sets both the size and the direction of the offset: a grows with w while theta
    // runs from pi to 2 pi. With depth 1, w = 0.5 gives d = 0 and s = -0.5, and w = 1 gives d = 1
    // and s = 0.
    double theta = (w + 1) * pi;
    double d = a * std::cos(theta);
    double s = a * std::sin(theta);
    // The offset goes into the two components across the chosen axis; the one along it stays as it
    // was.
    switch (block.bump_axis) {
        case axis_x: n[1] += d; n[2] += s; break;
        case axis_y: n[0] += d; n[2] += s; break;
        default: n[0] += d; n[1] += s; break;
    }
    normal_from_texture(sample, n);
}

void surface_adjust_blend(const SurfaceAdjust& block, ShadeSample& sample, double w) {
    // A target of 1 over a value of 0.2 at w = 0.25 gives 0.25 + 0.75 * 0.2 = 0.4.
    const double v = 1 - w;
    if (block.adjust_specularity) sample.specular = block.specularity_target * w + v * sample.specular;
    if (block.adjust_diffusion) sample.diffuse = block.diffusion_target * w + v * sample.diffuse;
    if (block.adjust_luminosity) sample.luminous = block.luminosity_target * w + v * sample.luminous;
    if (block.adjust_reflectivity) sample.mirror = block.reflectivity_target * w + v * sample.mirror;
    if (block.adjust_transparency) sample.transparency = block.transparency_target * w + v * sample.transparency;
    if (block.adjust_refraction) sample.refraction_index = block.refraction_target * w + v * sample.refraction_index;
    if (block.adjust_roughness) sample.roughness = block.roughness_target * w + v * sample.roughness;
    if (block.adjust_color) {
        for (int k = 0; k < 3; ++k) sample.color[k] = block.color_unit[k] * w + v * sample.color[k];
    }
}

void surface_adjust_set(const SurfaceAdjust& block, ShadeSample& sample) {
    if (block.adjust_specularity) sample.specular = block.specularity_target;
    if (block.adjust_diffusion) sample.diffuse = block.diffusion_target;
    if (block.adjust_luminosity) sample.luminous = block.luminosity_target;
    if (block.adjust_reflectivity) sample.mirror = block.reflectivity_target;
    if (block.adjust_transparency) sample.transparency = block.transparency_target;
    if (block.adjust_refraction) sample.refraction_index = block.refraction_target;
    if (block.adjust_roughness) sample.roughness = block.roughness_target;
    if (block.adjust_color) {
        for (int k = 0; k < 3; ++k) sample.color[k] = block.color_unit[k];
    }
}

}  // namespace jx
