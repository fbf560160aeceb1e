// The rivets shader: the texture plane tiled with rectangular metal panels,
// rows of round or elliptical rivets along the panel borders, bevelled seams,
// fBm mottling of the panels and a random shade per panel. It changes the
// normal, the color and the specular level.
//
// Evaluation is split into pure functions over the prepared instance and plain
// values (rivets_pattern, rivets_shade), so the layout can be checked and
// measured without a host; rivets_evaluate is the thin adapter over them.
// Defaults: panels 1 x 1 with 10 x 10 rivet cells of 0.1, rivet half-axes
// 0.008, bevels 0.004 wide:
//
//     RivetsPattern p = rivets_pattern(inst, u, v);   // on_rivet, du, dv
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "frame/shader_lifecycle.h"
#include "frame/shader_handler.h"
#include "noise/noise_context.h"
#include "shading/projection.h"

namespace jx {

struct RivetsInstance {
    std::int32_t mapping;             // Mapping
    std::int32_t axis;                // Axis
    double texture_center[3];
    double rivet_radius_x;            // half-width along u, in units of 0.008
    double rivet_radius_y;            // half-height along v, in units of 0.008
    NoiseContext noise;               // value table of the per-panel shade
    NoiseContext panel_noise_context; // fBm of the mottling; seed derived at init
    std::int32_t double_rivets_x;     // rivets in the last column too
    std::int32_t double_rivets_y;     // rivets in the last row too
    std::int32_t panel_edge_x;        // bevel the seams crossing u
    std::int32_t panel_edge_y;        // bevel the seams crossing v
    double panel_size_x;
    double panel_size_y;
    double edge_width_x;              // in units of 0.004
    double edge_width_y;
    std::int32_t rivets_per_panel_x;
    std::int32_t rivets_per_panel_y;
    std::int32_t adjust_rivet_color;
    std::int32_t set_rivet_specularity;
    std::int32_t adjust_bump;
    std::int32_t use_panel_noise;
    std::int32_t spare_flag;          // stored and loaded, no effect
    std::int32_t rivet_color[3];      // 0..255
    double rivet_specularity;
    double rivet_depth;
    double edge_depth;
    double panel_noise_size[3];
    double noise_strength;            // 0..1
    double color_randomization;       // 0..1, 0 for none
    // Working state, never stored: derived by init, except the per-sample fields that
    // every evaluate rewrites.
    double rivet_color_unit[3];
    double rivet_spacing_x;
    double rivet_spacing_y;
    double rivet_radius_sq;
    double tex_u, tex_v;              // per sample
    double bump_du, bump_dv;          // per sample
};
static_assert(std::is_trivially_copyable_v<RivetsInstance>);

extern const char rivets_server_name[];  // "JX_RivetsShader"
inline constexpr std::int32_t rivets_format_version = 250;
// Stored streams carry edge_depth above this version (below, it copies rivet_depth),
// the noise settings and use_panel_noise from 210, spare_flag from 230 and three
// panel noise sizes from 250 (one shared size before).
inline constexpr std::int32_t rivets_edge_depth_after_version = 200;
inline constexpr std::int32_t rivets_noise_version = 210;
inline constexpr std::int32_t rivets_spare_version = 230;
inline constexpr std::int32_t rivets_noise_size_version = 250;
inline constexpr std::int32_t rivets_seed_default = 29478;
inline constexpr std::int32_t rivets_panel_seed_offset = -11119;

// The rivets shader's (e1, e2) for each mapping: (du, dv), (dv, -du), (dv, du).
inline constexpr TiltRow rivets_tilt = {tilt_du_dv, tilt_dv_minus_du, tilt_dv_du};

// The stored settings (rivets_table.cpp).
extern const ShaderSettings rivets_settings;

// The handler parts (rivets_settings.cpp); every default of a record: shader_defaults(rivets_parts, record).
extern const ShaderParts<RivetsInstance> rivets_parts;

// Lifecycle (rivets_settings.cpp).
error_text rivets_init(void* instance);
// Fills the table, then returns 2 when the host lacks "LW Item Info 2".
std::int32_t rivets_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);
// Settings panel, the "ShaderInterface" server (rivets_panel.cpp).
std::int32_t rivets_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Evaluation (rivets_evaluate.cpp).

// The texture coordinates of the rivets variant: angles reduced into [0, 2 pi).
void rivets_project(TextureFrame& f, const double P[3]);

// Where (u, v) falls in the panel layout and the bump there.
struct RivetsPattern {
    bool on_rivet;
    bool bump_set;   // false when adjust_bump is off: du, dv are then 0 and not used
    double du, dv;
};
RivetsPattern rivets_pattern(const RivetsInstance& inst, double u, double v);

// The channels after the pattern: specular and color, from the incoming values.
struct RivetsChannels {
    double color[3];
    double specular;
};
RivetsChannels rivets_shade(const RivetsInstance& inst, double u, double v, bool on_rivet,
                            const double host_color[3], double host_specular);

// Per-panel color factor of the randomisation: 1 - color_randomization x |noise|.
double rivets_panel_shade(const RivetsInstance& inst, std::int32_t px, std::int32_t py);

void rivets_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
