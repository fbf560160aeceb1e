// The shingle shader: rows of overlapping roof shingles, each row shifted, with
// randomly varied widths, a tilted face, darker bumped sides and a ragged lower
// edge, a diffuse gradient up the face, up to three random shingle types and a
// random darkening. It changes the normal, the color and the diffuse level.
//
// Typical sizes: shingle_width 0.3, shingle_height 0.1, row_offset 0.25.
//
//     Shingle2Instance s;
//     shingle2_init(&s);
//     Shingle2Cell c = shingle2_locate(s, 0.15, 0.05);   // row 0, col 0
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "frame/shader_lifecycle.h"
#include "frame/shader_handler.h"
#include "noise/noise_context.h"
#include "shading/cell_numbers.h"

namespace jx {

struct Shingle2Instance {
    std::int32_t mapping;
    std::int32_t axis;
    double texture_center[3];
    double shingle_width;
    double shingle_height;
    double row_offset;  // fraction of shingle_width
    double edge_width;  // relative width of the shaded edges
    std::int32_t shingle_types;  // 1 to 3
    NoiseContext shingle_noise;  // per-shingle random numbers and the ragged edge; its seed is the user's
    NoiseContext color_noise;    // noise coloring of types 2 and 3
    double color_randomization;  // darkening is off at 0.001 or less
    double size_randomization;   // largest shift of a shingle's left side, fraction of shingle_width
    std::int32_t use_random_edging;
    std::int32_t use_diffuse_gradient;
    double diffuse_min;  // factor at the top of a face
    double diffuse_max;  // factor at its lower edge
    std::int32_t alt_color[2][3];  // type 2, type 3; 0..255
    std::int32_t use_noise_coloring[2];
    std::int32_t noise_color[2][3];
    double noise_size[2];
    double type_fraction[2];
    // Derived by init, never stored.
    double alt_color_unit[2][3];
    double noise_color_unit[2][3];
    // The current sample, rewritten by every evaluate.
    double current_cell_width;
    double tex_u;
    double tex_v;
    double x_local;
    double y_local;
    std::int32_t row;
    std::int32_t col;
    double diffuse_factor;
    // Per-shingle numbers of the last shingles met, which neighbouring samples share;
    // init clears them.
    CellMemo random_memo;      // shingle2_random
    CellMemo darkening_memo;   // shingle2_darkening
};
static_assert(std::is_trivially_copyable_v<Shingle2Instance>);

extern const char shingle2_server_name[];  // "JX_Shingle2Shader"
inline constexpr std::int32_t shingle2_format_version = 230;

// The stored settings (shingle2_table.cpp).
extern const ShaderSettings shingle2_settings;

// The handler parts (shingle2_settings.cpp); every default of a record: shader_defaults(shingle2_parts, record).
extern const ShaderParts<Shingle2Instance> shingle2_parts;

// Lifecycle (shingle2_settings.cpp).
error_text shingle2_init(void* instance);
std::int32_t shingle2_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);
// Settings panel, the "ShaderInterface" server (shingle2_panel.cpp).
std::int32_t shingle2_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Evaluation (shingle2_evaluate.cpp). Each step is a function of the prepared
// instance and plain values, so it can be checked on its own; evaluate copies
// the results into the instance's per-sample fields.

// The shingle that holds a point and the point inside it.
struct Shingle2Cell {
    std::int32_t row;
    std::int32_t col;
    double x_local;
    double y_local;
    double cell_width;  // this shingle's width after the random shifts of both its sides
    double random;      // shingle2_random of (row, col), which the ragged edge reads again
};

// The face's slopes and the factor for the diffuse level.
struct Shingle2Face {
    double du;
    double dv;
    double diffuse_factor;
};

// Per-shingle random number in [0, 1] from the gradient table of `c` (cell_random).
double shingle2_random(const NoiseContext& c, std::int32_t i, std::int32_t j);
// The per-shingle number in [0, 1] of the darkening.
double shingle2_darkening(const NoiseContext& c, std::int32_t row, std::int32_t col);
Shingle2Cell shingle2_locate(const Shingle2Instance& inst, double u, double v);
// (tex_u, tex_v) are the projected coordinates, which drive the ragged edge.
Shingle2Face shingle2_face(const Shingle2Instance& inst, const Shingle2Cell& cell, double tex_u, double tex_v);
// 1, 2 or 3.
int shingle2_type(const Shingle2Instance& inst, std::int32_t row, std::int32_t col);
void shingle2_color(const Shingle2Instance& inst, std::int32_t row, std::int32_t col, double tex_u, double tex_v,
                    double color[3]);
void shingle2_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
