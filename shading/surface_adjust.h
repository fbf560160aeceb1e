// User-chosen overrides of the nine surface channels, driven by a pattern
// value: the noise and rain shaders blend toward the targets by a weight
// w in (0, 1], the bumpy shader sets them outright. Bumps are made in the
// texture frame: normal_to_texture, perturb, normal_from_texture.
//
//     surface_adjust_prepare(block);          // at init: color_rgb -> color_unit
//     if (w > 0) surface_adjust_blend(block, sample, w);
#pragma once

#include <cstdint>

#include "frame/shader_handler.h"
#include "shading/projection.h"

namespace jx {

struct SurfaceAdjust {
    std::int32_t adjust_specularity;
    std::int32_t adjust_diffusion;
    std::int32_t adjust_luminosity;
    std::int32_t adjust_reflectivity;
    std::int32_t adjust_transparency;
    std::int32_t adjust_refraction;
    std::int32_t adjust_roughness;
    std::int32_t adjust_color;
    std::int32_t adjust_bump;
    std::int32_t color_rgb[3];  // 0..255 as edited; any value is converted alike
    std::int32_t bump_axis;     // 0 X, 1 Y, anything else Z
    double specularity_target;
    double diffusion_target;
    double luminosity_target;
    double reflectivity_target;
    double transparency_target;
    double refraction_target;
    double roughness_target;
    double bump_depth;
    double color_unit[3];  // derived at init, never streamed
};

inline constexpr double unit_per_color_step = 0.00392156862745098;  // 1/255

void surface_adjust_prepare(SurfaceAdjust& block);

void axis_bump(const SurfaceAdjust& block, ShadeSample& sample, double w);
void surface_adjust_blend(const SurfaceAdjust& block, ShadeSample& sample, double w);
void surface_adjust_set(const SurfaceAdjust& block, ShadeSample& sample);

}  // namespace jx
