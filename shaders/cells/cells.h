// The cells shader: a hexagonal close packing of round domes, optionally
// displaced by value noise, shaped by bias and gain, raised as a bump and
// used to set the diffuse level and tint the color.
//
// The evaluation is split into pure functions over plain values so each step
// can be checked on its own:
//
//     cell_dome(1.0, 0.0) == 1.0;                  // a cell centre
//     double v = cells_value(params, inst.noise, u, v);   // displaced, shaped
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

namespace jx {

// The shaping of the dome value by bias, then gain, with each parameter's logarithm
// taken once (cells_shaping) and the shaped value of the gaps, where the dome is +0,
// computed once by the same calls on the same operands.
struct CellsShaping {
    BiasCurve bias;
    GainCurve contrast;
    double gap;  // the shaped value of a dome of +0
};
CellsShaping cells_shaping(double bias, double contrast);

enum CellsEnturbulation : std::int32_t {
    enturbulation_none = 0,
    enturbulation_standard = 1,
    enturbulation_unidirectional = 2,
    // Offered by no panel choice; only stored settings select it.
    enturbulation_drift = 3,
};

struct CellsInstance {
    std::int32_t mapping;
    std::int32_t axis;
    double pattern_size[3];  // the third has no effect
    double texture_center[3];
    double texture_velocity[3];
    double contrast;  // gain parameter
    double bias;      // bias parameter
    // Only the value table is used. The fBm places hold the displacement parameters,
    // reached through the accessors below.
    NoiseContext noise;
    std::int32_t enturbulation;
    std::int32_t change_color;
    std::int32_t change_diffuse;
    std::int32_t cell_color[3];  // 0..255
    double bump_depth;
    double between_cell_diffusion;
    double cell_diffusion;

    // Working state, never streamed.
    double cell_color_unit[3];  // from init
    CellsShaping shaping;       // from init, of bias and contrast
    double tex_u, tex_v;        // last sample
    double bump_du, bump_dv;    // last sample
    double cell_value;          // last sample
    double velocity_offset[3];  // texture_velocity x time, from new_time
};
static_assert(std::is_trivially_copyable_v<CellsInstance>);

// The displacement parameters live in the context's fBm places.
inline double& cells_turbulence_decay(CellsInstance& c) { return c.noise.fractal_dimension; }
inline double& cells_turbulence(CellsInstance& c) { return c.noise.lacunarity; }
inline double& cells_turbulence_passes(CellsInstance& c) { return c.noise.octaves; }
inline double cells_turbulence_decay(const CellsInstance& c) { return c.noise.fractal_dimension; }
inline double cells_turbulence(const CellsInstance& c) { return c.noise.lacunarity; }
inline double cells_turbulence_passes(const CellsInstance& c) { return c.noise.octaves; }

extern const char cells_server_name[];  // "JX_CellsShader"
inline constexpr std::int32_t cells_format_version = 230;

// Each shader keeps its own tilt pairs.
inline constexpr TiltRow cells_tilt = {tilt_du_dv, tilt_dv_minus_du, tilt_minus_dv_du};

// A stored pass count of 1e9 must not stall a render: no more passes than this are
// run. A decay near 1 still moves the point after hundreds of passes (0.9^64 is
// 0.001), so the bound is set well above that; a run whose point has come to rest
// stops early (cells_enturbulate), so sound settings seldom come near it.
inline constexpr std::int32_t cells_max_passes = 1024;

// Everything the pattern value depends on besides the noise table.
struct CellsParams {
    std::int32_t enturbulation;
    double turbulence;        // first-pass amplitude
    double turbulence_decay;  // amplitude factor between passes
    std::int32_t passes;      // from cells_pass_count
    CellsShaping shaping;
};

// The stored settings (cells_table.cpp).
extern const ShaderSettings cells_settings;

// The handler parts (cells_settings.cpp); every default of a record: shader_defaults(cells_parts, record).
extern const ShaderParts<CellsInstance> cells_parts;

// Lifecycle (cells_settings.cpp).
error_text cells_init(void* instance);
error_text cells_new_time(void* instance, std::int32_t frame, double time);
std::int32_t cells_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);
// Settings panel, the "ShaderInterface" server (cells_panel.cpp).
std::int32_t cells_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Evaluation (cells_evaluate.cpp).

// Whole passes for a real count: the smallest whole number not below it, none for
// N <= 0 or NaN, at most cells_max_passes.
std::int32_t cells_pass_count(double passes);
CellsParams cells_params(const CellsInstance& inst);
// Dome value of the packing at (x, y), in [0, 1]; 0 for coordinates that are not numbers.
double cell_dome(double x, double y);
// Displaces (x, y) by the parameters' enturbulation mode.
void cells_enturbulate(const CellsParams& p, const NoiseContext& c, double& x, double& y);
// Pattern value at texture coordinates: displacement, dome, bias, gain.
double cells_value(const CellsParams& p, const NoiseContext& c, double x, double y);
// Texture coordinates of the sample, already divided by the pattern size. Fills the
// frame's normal, axis and indices too.
void cells_texture_coords(const CellsInstance& inst, const ShadeSample& sample, TextureFrame& f);
void cells_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
