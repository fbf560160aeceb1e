// The bumpy shader: one of six noise patterns over projected texture
// coordinates, shaped by a contrast curve and cut at a threshold, tilts the
// normal by its finite-difference slopes and sets the chosen surface channels.
//
// Two lattice noises are its own: gradient noise whose corners a coarse value
// noise switches off, and a smooth noise over a sparse table of knots.
//
//     double g = masked_gradient_noise(x, y, z, inst.noise, inst.mask_size, inst.mask_threshold);
//     BumpySlopes b = bumpy_pattern(pattern_params, inst.noise, inst.sparse_table, x, y, z, s, depth, true);
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "frame/shader_lifecycle.h"
#include "frame/shader_handler.h"
#include "noise/math_helpers.h"
#include "noise/noise_context.h"
#include "shading/projection.h"
#include "shading/surface_adjust.h"

namespace jx {

enum BumpyNoiseType : std::int32_t {
    bumpy_uniform = 0,
    bumpy_masked = 1,
    bumpy_sparse = 2,
    bumpy_fbm = 3,
    bumpy_variable_lacunarity = 4,
    bumpy_seamed = 5,
    bumpy_noise_type_count = 6,
};

struct BumpyInstance {
    std::int32_t noise_type;
    std::int32_t mapping;
    std::int32_t axis;
    double noise_size[3];  // divisors of the three texture coordinates
    double texture_center[3];
    double texture_velocity[3];
    double threshold;
    double contrast;  // gain parameter; 0.5 leaves the pattern unchanged
    NoiseContext noise;
    double mask_threshold;
    double mask_size[3];
    double sparse_threshold;  // never streamed
    SurfaceAdjust surface;

    // Derived and working state, never streamed.
    double sparse_table[noise_table_size];  // knots of the sparse pattern, from init
    GainCurve contrast_curve;               // of contrast, from init
    double velocity_offset[3];              // texture_velocity x time, from new_time
    double tex_u, tex_v, tex_w;             // last sample, in pattern lattice units
    double bump_value;                      // last sample
    double bump_du, bump_dv;                // last sample (only with the bump on)
};
static_assert(std::is_trivially_copyable_v<BumpyInstance>);

extern const char bumpy_server_name[];  // "JX_BumpyShader"
inline constexpr std::int32_t bumpy_format_version = 220;

// Each shader keeps its own tilt pairs.
inline constexpr TiltRow bumpy_tilt = {tilt_du_dv, tilt_dv_minus_du, tilt_dv_du};

// What the raw pattern reads besides the tables.
struct BumpyPatternParams {
    std::int32_t noise_type;
    GainCurve contrast;
    double mask_threshold;
    double mask_size[3];
};

struct BumpyPatternResult {
    double value;   // shaped pattern value in [0, 1] for sound settings
    double du, dv;  // slopes, 0 unless asked for
};

// The stored settings (bumpy_table.cpp).
extern const ShaderSettings bumpy_settings;

// The handler parts (bumpy_settings.cpp); every default of a record: shader_defaults(bumpy_parts, record).
extern const ShaderParts<BumpyInstance> bumpy_parts;

// Lifecycle (bumpy_settings.cpp).
error_text bumpy_init(void* instance);
error_text bumpy_new_time(void* instance, std::int32_t frame, double time);
std::int32_t bumpy_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);
// Settings panel, the "ShaderInterface" server (bumpy_panel.cpp).
std::int32_t bumpy_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Table builds of init: the value table, then random unit gradients that continue the
// same sequence; and the value table, then knots of which about `threshold` are zero.
void masked_gradient_table_init(NoiseContext& c);
void sparse_table_init(NoiseContext& c, double threshold, double table[noise_table_size]);

// Evaluation (bumpy_evaluate.cpp).
double masked_gradient_noise(double x, double y, double z, const NoiseContext& c, const double mask_size[3],
                             double mask_threshold);
double sparse_noise(double x, double y, double z, const double table[noise_table_size]);
// Raw pattern value at lattice coordinates (already scaled), before clamping; 0 for a
// damaged noise_type.
double bumpy_raw(const BumpyPatternParams& p, const NoiseContext& c, const double table[noise_table_size],
                 double x, double y, double z);
// Clamped and shaped value at (x, y, z); with `slopes`, the finite-difference slopes at
// step s (in lattice units) scaled by depth.
BumpyPatternResult bumpy_pattern(const BumpyPatternParams& p, const NoiseContext& c,
                                 const double table[noise_table_size], double x, double y, double z, double s,
                                 double depth, bool slopes);
// Lattice scale of each pattern's coordinates.
double bumpy_lattice_scale(std::int32_t noise_type);
void bumpy_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
