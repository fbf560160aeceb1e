// The brick shader: courses of bricks in running bond with mortar joints,
// optional random joint positions, bevelled edges, fractal chipping of the
// faces, up to three brick types and a random darkening per brick. It changes
// the sample's color and normal only.
//
// Evaluation is split into pure functions over the prepared instance and plain
// values (brick2_cell, brick2_shade, ...), so the layout can be checked and
// measured without a host; brick2_evaluate is the thin adapter over them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "frame/shader_lifecycle.h"
#include "frame/shader_handler.h"
#include "noise/noise_context.h"
#include "shading/cell_numbers.h"
#include "shading/projection.h"

namespace jx {

struct Brick2Instance {
    std::int32_t mapping;        // Mapping
    std::int32_t axis;           // Axis
    double brick_width;          // along u, joint not included
    double brick_height;         // along v, joint not included
    double texture_center[3];
    double row_offset;           // shift of each row, in cells
    double color_randomization;  // largest darkening fraction
    double width_randomization;  // largest joint shift, in cells
    double bump_depth;           // bevel strength
    std::int32_t use_chipping;
    double chip_size;
    double chip_threshold;       // chipping where the folded noise reaches it
    double chip_depth;
    NoiseContext color_noise;    // noise coloring of types 2 and 3
    NoiseContext brick_noise;    // per-brick numbers; its seed is the "Random Seed"
    NoiseContext chip_noise;     // fBm of the chipping
    double mortar_width;
    std::int32_t mortar_color[3];        // 0..255
    std::int32_t brick_types;            // 1..3
    std::int32_t alt_color[2][3];        // types 2 and 3, 0..255
    std::int32_t use_noise_coloring[2];
    std::int32_t noise_color[2][3];      // 0..255
    double noise_size[2];
    double type_fraction[2];
    // Working state, never stored: derived by init, except current_cell_width which
    // every evaluate that reaches the layout rewrites.
    double cell_width;                   // brick_width + mortar_width
    double row_height;                   // brick_height + mortar_width
    double mortar_color_unit[3];
    double current_cell_width;
    double alt_color_unit[2][3];
    double noise_color_unit[2][3];
    // brick2_random of the last bricks met, which neighbouring samples share; init clears it.
    CellMemo random_memo;
};
static_assert(std::is_trivially_copyable_v<Brick2Instance>);

extern const char brick2_server_name[];  // "JX_Brick2Shader"
inline constexpr std::int32_t brick2_format_version = 240;
// Stored streams carry the four chipping settings from this version on.
inline constexpr std::int32_t brick2_chipping_version = 220;
inline constexpr std::int32_t brick2_seed_default = 1950;
// Offsets of the derived seeds from the "Random Seed".
inline constexpr std::int32_t brick2_color_seed_offset = -11119;
inline constexpr std::int32_t brick2_chip_seed_offset = 13903;

// The brick shader's (e1, e2) for each mapping: (du, dv), (dv, -du), (-dv, du).
inline constexpr TiltRow brick2_tilt = {tilt_du_dv, tilt_dv_minus_du, tilt_minus_dv_du};

// The stored settings (brick2_table.cpp).
extern const ShaderSettings brick2_settings;

// The handler parts (brick2_settings.cpp); every default of a record: shader_defaults(brick2_parts, record).
extern const ShaderParts<Brick2Instance> brick2_parts;

// Lifecycle (brick2_settings.cpp).
error_text brick2_init(void* instance);
std::int32_t brick2_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Settings panel, the "ShaderInterface" server (brick2_panel.cpp).
std::int32_t brick2_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Evaluation (brick2_evaluate.cpp).

// The brick cell that holds (u, v).
struct Brick2Cell {
    std::int32_t row;
    std::int32_t col;
    double x_local;     // from the brick's (shifted) left end
    double y_local;     // from the bottom of the row, in [0, row_height)
    double cell_width;  // this brick's width, joint included
};

// What the pattern decides for one sample; the adapter writes it into the sample.
struct Brick2Shade {
    Brick2Cell cell;
    bool in_brick;         // false: mortar
    std::int32_t layer;
    std::int32_t type;     // 1..3 (1 for mortar)
    double du, dv;         // bevel plus chipping slopes (0 for mortar)
    bool color_written;    // false: the host's color stays
    double color[3];
};

// Slice of the per-brick noise: (i*49861 + j*34777 + 6173) mod 29282, wrapping
// products, remainder with the sign of the dividend.
std::int32_t brick2_random_slice(std::int32_t i, std::int32_t j);
// Per-brick random number, about [0, 1] (gradient noise is not bounded).
double brick2_random(const NoiseContext& brick_noise, std::int32_t i, std::int32_t j);
// Row, brick and position inside it, joint shifts included.
Brick2Cell brick2_cell(const Brick2Instance& inst, double u, double v);
// Bounds belong to the brick; a NaN position is mortar.
bool brick2_in_brick(const Brick2Instance& inst, const Brick2Cell& c);
// Bevel slopes at the brick's edges.
void brick2_bevel(const Brick2Instance& inst, const Brick2Cell& c, double& du, double& dv);
// Chipping slopes added to (du, dv) at projected (u, v) with the spot size as step.
void brick2_chipping(const Brick2Instance& inst, const Brick2Cell& c, double u, double v, double spot_size,
                     double& du, double& dv);
// 1, 2 or 3.
std::int32_t brick2_type(const Brick2Instance& inst, std::int32_t row, std::int32_t col, std::int32_t layer);
// The whole pattern at projected (u, v) for a frame whose mapping is set; `P` is the
// centred position (its axis component picks the layer), `host_color` the incoming color.
Brick2Shade brick2_shade(const Brick2Instance& inst, const TextureFrame& f, const double P[3], double spot_size,
                         const double host_color[3]);
void brick2_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
