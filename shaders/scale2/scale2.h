// The scale shader: overlapping fish scales (parabolic outlines) or squares in
// staggered rows, optionally displaced by a turbulence field, shaded from a
// bright tip to a dull top through diffuse and specular, rounded by a bump and
// colored by up to three random scale types with a random darkening.
//
// Typical sizes: scale_width = scale_height = 0.1 (a length under Planar and
// Cubic mapping, an angle in radians along the angular coordinates).
//
//     Scale2Instance s;
//     scale2_init(&s);
//     Scale2Owner o = scale2_owner(s, 0.05, 0.06);   // row 0, col 0, u_l 0, y_l 0.06
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "frame/shader_lifecycle.h"
#include "frame/shader_handler.h"
#include "noise/noise_context.h"

namespace jx {

enum Scale2Geometry : std::int32_t {
    scale2_scales = 0,
    scale2_squares = 1,  // any value other than 1 draws scales
};

struct Scale2Instance {
    std::int32_t geometry;
    std::int32_t mapping;
    std::int32_t axis;
    double min_diffusion;        // diffuse level at a scale's top and above
    double max_diffusion;        // diffuse level at its tip
    double scale_width;
    double scale_height;
    double color_randomization;  // darkening is off at 0.001 or less
    std::int32_t scale_types;    // 1 to 3
    std::int32_t use_turbulence;
    NoiseContext color_noise;       // impulse table of the noise coloring
    NoiseContext scale_noise;       // value table of the per-scale random numbers
    NoiseContext turbulence_noise;  // tables and parameters of the turbulence field
    std::int32_t alt_color[2][3];   // type 2, type 3; 0..255
    double type_fraction[2];
    std::int32_t use_noise_coloring[2];
    std::int32_t noise_color[2][3];
    double noise_size[2];
    // Derived by init, never stored.
    double half_width;
    double half_height;
    double curvature;  // the outline y = curvature x^2 reaches scale_height at x = +-half_width
    double alt_color_unit[2][3];
    double noise_color_unit[2][3];
};
static_assert(std::is_trivially_copyable_v<Scale2Instance>);

// The turbulence parameters live in turbulence_noise's fBm places under these names.
inline double& scale2_omega(Scale2Instance& s) { return s.turbulence_noise.fractal_dimension; }
inline double scale2_omega(const Scale2Instance& s) { return s.turbulence_noise.fractal_dimension; }
inline double& scale2_turbulence(Scale2Instance& s) { return s.turbulence_noise.lacunarity; }
inline double scale2_turbulence(const Scale2Instance& s) { return s.turbulence_noise.lacunarity; }
inline double& scale2_turbulence_octaves(Scale2Instance& s) { return s.turbulence_noise.octaves; }
inline double scale2_turbulence_octaves(const Scale2Instance& s) { return s.turbulence_noise.octaves; }
inline double& scale2_turbulence_size(Scale2Instance& s) { return s.turbulence_noise.distortion; }
inline double scale2_turbulence_size(const Scale2Instance& s) { return s.turbulence_noise.distortion; }

extern const char scale2_server_name[];  // "JX_Scale2Shader"
inline constexpr std::int32_t scale2_format_version = 210;
inline constexpr std::int32_t scale2_noise_seed = 31060;

// The turbulence runs at most this many passes, whatever its octave count, so a
// count typed as 1e300 can not hang the render (a pass costs about 0.35 us).
// Below the bound every count runs in full. Above it the result is still the full
// count's wherever the amplitude falls under the rounding of the coordinates before
// the bound (omega up to about 0.99 for coordinates near 1): from there on no pass
// can move the point, and scale2_displace stops early with the same bits.
inline constexpr int scale2_max_turbulence_passes = 4096;

// The stored settings (scale2_table.cpp).
extern const ShaderSettings scale2_settings;

// The handler parts (scale2_settings.cpp); every default of a record: shader_defaults(scale2_parts, record).
extern const ShaderParts<Scale2Instance> scale2_parts;

// Lifecycle (scale2_settings.cpp).
error_text scale2_init(void* instance);
std::int32_t scale2_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);
// Settings panel, the "ShaderInterface" server (scale2_panel.cpp).
std::int32_t scale2_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Evaluation (scale2_evaluate.cpp). Each step is a function of the prepared
// instance and plain values, so it can be checked on its own.

// The scale or square that owns a point: its row and column (even columns have
// their tips at cell centres, odd ones on the cell edges) and the point relative
// to its tip, u_l across and y_l upward.
struct Scale2Owner {
    std::int32_t row;
    std::int32_t col;
    double u_l;
    double y_l;
};

struct Scale2Slopes {
    double du;
    double dv;
};

// Displaces (u, v) by the turbulence field (the caller checks that it is on).
void scale2_displace(const Scale2Instance& inst, double& u, double& v);
Scale2Owner scale2_scales_owner(const Scale2Instance& inst, double u, double v);
Scale2Owner scale2_squares_owner(const Scale2Instance& inst, double u, double v);
Scale2Owner scale2_owner(const Scale2Instance& inst, double u, double v);  // by geometry
// Replaces diffuse and scales specular from the owner's height y_l.
void scale2_shade(const Scale2Instance& inst, double y_l, double& diffuse, double& specular);
Scale2Slopes scale2_slopes(const Scale2Instance& inst, const Scale2Owner& owner);
// 1, 2 or 3.
int scale2_type(const Scale2Instance& inst, std::int32_t row, std::int32_t col);
// Type color and darkening; (u_p, v_p) are the coordinates before the turbulence.
void scale2_color(const Scale2Instance& inst, const Scale2Owner& owner, double u_p, double v_p, double color[3]);
void scale2_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
