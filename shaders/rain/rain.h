// The rain shader: rings of ripples spreading over the object's X-Z plane
// from drops scattered on a lattice over position and time. The strongest
// ring at a sample gives a ripple value that blends the surface channels and,
// when asked, tilts the normal toward the drop.
//
// Evaluation is split into pure functions over the prepared instance and plain
// values (rain_cell_hash, rain_ring_profile, rain_ripple, rain_shade), so the
// search can be checked and measured without a host; rain_evaluate is the thin
// adapter over them. Typical settings: intensity 0.3 time cells per unit of
// host time, wave speed 1, ring width 0.1, radius 1:
//
//     RainRipple r = rain_ripple(inst, x, z);   // x, z in texture units
//     rain_shade(inst, r, sample);
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "frame/shader_lifecycle.h"
#include "frame/shader_handler.h"
#include "noise/noise_context.h"
#include "shading/surface_adjust.h"

namespace jx {

// The drops of every drop-table entry, drawn once at init: a cell's drops depend only
// on its table entry, and X = i + offset[0] is the same double as i + s0 / 29282.
// Every offset lies in [0, 1] (the tables hold values of at most 1 after init): the
// search bounds whole cells by it.
struct RainDropSet {
    std::int32_t count;      // 0..3
    std::int32_t end_state;  // generator state after the last drop
    double offset[3][3];     // per drop: s0, s1, s2 over 29282
};

// Inclusive lattice bounds of one search: i over X, j over time, k over Z.
struct RainSearchBox {
    std::int64_t i0, i1, j0, j1, k0, k1;
};

// What the search needs of one time cell, from the rain time and the rates alone (see
// rain_time_layer).
struct RainTimeLayer {
    double lo, hi;         // drops whose time offset is at most lo or at least hi can not count
    double ring_squared;   // squared distance beyond which no ring of the cell reaches
    double oldest_bound;   // no drop of this cell or an earlier one is stronger than this
};

// The time cells from `top` down, prepared by rain_prepare_time for the rain time and
// rates it names; the search checks them against the instance and works a layer out
// afresh when they differ or the cell is not among them.
inline constexpr int rain_cached_layers = 8;
struct RainTimeLayers {
    double rain_time, max_ring_radius, rain_intensity, wave_speed, ring_width;
    double search_radius;        // rain_search_radius of these rates
    double lifetime;             // the ring lifetime in time cells its box spans
    std::int64_t first, last;    // the box's time cells (j0, j1)
    std::int64_t top;
    std::int32_t count;
    RainTimeLayer layer[rain_cached_layers];
};

// The drops of one search box that can count at the prepared rain time: what evaluate
// keeps for the samples after it whose search box is the same (neighbouring samples
// mostly share theirs). Each holds the values the search would compute for it.
struct RainBoxDrop {
    double X, Z, F;        // position and ring radius
    double reach_squared;  // beyond this squared distance the drop can not count
    std::int64_t i, j, k;  // its cell, for the order among equal strengths
    std::int32_t d;        // its place in the cell
};
inline constexpr int rain_box_drops = 64;
struct RainBoxDrops {
    std::int32_t state;    // one of the rain_box_ states below
    std::int32_t count;
    double rates[5];       // the rain time, radius, intensity, speed and width it holds for
    RainSearchBox box;
    std::int32_t holds_drops;  // some cell of the box holds drops; drop_state is then the last one's
    std::int32_t drop_state;
    RainBoxDrop drop[rain_box_drops];
};
inline constexpr std::int32_t rain_box_none = 0;      // nothing kept
inline constexpr std::int32_t rain_box_seen = 1;      // the box of the last search, not listed yet
inline constexpr std::int32_t rain_box_listed = 2;
inline constexpr std::int32_t rain_box_too_many = 3;  // more drops than fit

struct RainInstance {
    double texture_size[3];    // X and Z divide the position; Y has no effect
    double texture_center[3];  // Y has no effect
    double rain_intensity;     // lattice time cells per unit of host time
    double contrast;           // gain parameter of the ripple value
    // The rain shader's bump amount lives in surface.bump_depth (streamed right
    // after `contrast`), so the shared surface controls edit the value that is used.
    double wave_speed;         // ring growth per unit of host time, texture units
    double ring_width;
    double max_ring_radius;    // fade-out radius and drop search radius
    NoiseContext noise;        // only its two tables are used, as drop tables
    SurfaceAdjust surface;     // bump_axis is stored but not used
    // Working state, never stored.
    double rain_time;          // rain_intensity x host time, from new_time
    double ripple_value;       // of the last evaluated sample
    double ripple_slope_x;
    double ripple_slope_z;
    std::int32_t drop_state;   // drop generator state after the last drop drawn
    RainDropSet drop_sets[noise_table_size];  // from the drop tables, by rain_prepare_drops
    RainTimeLayers time_layers;               // by rain_prepare_time
    RainBoxDrops box_drops;                   // by evaluate; emptied by either prepare
};
static_assert(std::is_trivially_copyable_v<RainInstance>);

extern const char rain_server_name[];  // "JX_RainShader"
inline constexpr std::int32_t rain_format_version = 200;
// Stored streams carry ring_width and max_ring_radius from this version on,
// and the surface block from rain_format_version on.
inline constexpr std::int32_t rain_ring_version = 20;
inline constexpr std::int32_t rain_seed_default = 13738;

// The drop tables: 256 drop counts (the last third of the flat gradient region)
// and 256 generator starts (the value table), made non-negative at init.
inline const double* rain_drop_counts(const NoiseContext& c) { return gradient_table(c) + 2 * noise_table_size; }
inline double* rain_drop_counts(NoiseContext& c) { return gradient_table(c) + 2 * noise_table_size; }
inline const double* rain_drop_seeds(const NoiseContext& c) { return value_table(c); }
inline double* rain_drop_seeds(NoiseContext& c) { return value_table(c); }

// The stored settings (rain_table.cpp).
extern const ShaderSettings rain_settings;

// The handler parts (rain_settings.cpp); every default of a record: shader_defaults(rain_parts, record).
extern const ShaderParts<RainInstance> rain_parts;

// Lifecycle (rain_settings.cpp).
error_text rain_init(void* instance);
error_text rain_new_time(void* instance, std::int32_t frame, double time);
std::int32_t rain_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);
// Settings panel, the "ShaderInterface" server (rain_panel.cpp).
std::int32_t rain_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Evaluation (rain_evaluate.cpp).

// Most lattice cells one sample's search box holds. A box that would be larger is
// narrowed (see rain_search_radius), which loses far or old rings, so the bound sits
// well beyond what rainy settings need: with the default speed and intensity the full
// search fits for max_ring_radius up to about 91, and a radius of 5 still fits with
// 1000 time cells per unit of ring growth. The search skips cells that can not beat
// the strongest drop found, so it seldom visits the whole box.
inline constexpr std::int64_t rain_max_cells = std::int64_t{1} << 20;

// The drop generator: modulus and step of s <- (419 s + 6173) mod 29282.
inline constexpr std::int32_t rain_drop_modulus = 29282;
std::int32_t rain_drop_step(std::int32_t s);

// Draws every entry's drops from the drop tables into drop_sets (init does this;
// call it again after changing the tables by hand). It also forgets the drops evaluate
// kept, as a change of drop_sets by hand must do too (box_drops.state = rain_box_none).
void rain_prepare_drops(RainInstance& inst);

// Prepares time_layers for the current rain time and rates (init and new_time do this;
// a search at other values works its layers out as it goes, to the same result).
void rain_prepare_time(RainInstance& inst);

// Table index of lattice cell (i, j, k); i along X, j along time, k along Z.
// Only the low 8 bits of each index matter, as in 32-bit two's complement.
int rain_cell_hash(std::int64_t i, std::int64_t j, std::int64_t k);

// Ring profile at distance d in (0, ring_width) from the inner edge: 0.5 at both
// edges, crests of 1 at 30% and 70%, troughs of 0 at 10%, 50% and 90%.
double rain_ring_profile(double d, double ring_width);

// The radius whose search box is searched: max_ring_radius itself when its box fits
// rain_max_cells, else the largest radius whose box surely fits. Rings of all drops
// within the returned radius are always found.
double rain_search_radius(double max_ring_radius, double wave_speed, double rain_intensity);

// Box for search radius `r` and ring lifetime `lifetime` (in time cells) around
// (x, z) at rain time t. Bounds are floor/ceil saturated to the 32-bit range.
RainSearchBox rain_search_box(double x, double z, double t, double r, double lifetime);
std::int64_t rain_box_cells(const RainSearchBox& b);  // 0 for an empty box

// The strongest ring at texture position (x, z) at the instance's rain time.
struct RainRipple {
    double value;            // gain of the best strength; 0 when no ring, NaN possible
    double slope_x;          // bump offsets toward the strongest drop
    double slope_z;
    std::int32_t drop_state;
    std::int64_t cells;      // lattice cells whose drops were looked at
};
RainRipple rain_ripple(const RainInstance& inst, double x, double z);

// Bump and channel blend for a ripple; the sample is untouched unless the value is
// a finite number above 0.
void rain_shade(const RainInstance& inst, const RainRipple& ripple, ShadeSample& sample);

// rain_ripple's result, from the drops kept in box_drops when the search box is the
// one they were listed for (listing them when it is not).
RainRipple rain_ripple_kept(RainInstance& inst, double x, double z);

void rain_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
