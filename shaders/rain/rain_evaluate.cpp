// The rain shader's evaluate: drop search over position and time, ring profile, bump and blend.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/rain/rain.h"

namespace jx {

namespace {

// Generator starts scale the drop-seed entries (0..1) to 0..29281.
constexpr double rain_seed_scale = 29281.0;
// A drop table entry of 1.0 gives 3 drops; no cell holds more.
constexpr std::int32_t rain_max_drops = 3;
constexpr double rain_min_distance = 0.001;

// min and max for thresholds that are compared only: of a NaN and a number the number.
double min_of(double a, double b) { return b < a || a != a ? b : a; }
double max_of(double a, double b) { return b > a || a != a ? b : a; }

// Saturated floor and ceil of a lattice bound, widened so a saturated ceil can not overflow.
std::int64_t floor_bound(double u) { return lattice_floor(u); }
std::int64_t ceil_bound(double u) { return -static_cast<std::int64_t>(lattice_floor(-u)); }

// An upper bound of rain_box_cells for search radius r at any position and time: each
// spatial span holds at most 2r + 3 cells and the time span at most |lifetime| + 3; the
// extra cell per spatial axis absorbs the rounding of x +- r.
double box_cells_bound(double r, double wave_speed, double rain_intensity) {
    const double side = 2 * r + 4;
    return side * side * (std::fabs(r / wave_speed * rain_intensity) + 3);
}

// Upper bound of the strength of any drop whose ring radius is at least F: the fade
// (R - F) / R rounded as the strength rounds it. The profile lies in [0, 1], so for a
// non-negative fade the rounded strength can not exceed this, and the bound only falls
// as F grows. Needs R > 0.
double strength_bound(double R, double F) { return (R - F) / R; }

// Squared distance beyond which no drop can beat `best`: a drop counts only inside its
// ring, r - F < width, so its ring radius lies above its distance less the width (one
// step down covers the rounding), and the fade there bounds its strength. That bound only
// falls as the distance grows, so testing it at the threshold covers every larger one.
// Infinite when the test fails (nothing can be passed over).
double beating_reach_squared(double R, double width, double best) {
    const double reach = R * (1 - best) + width;
    const double slack = 0x1p-20 * (std::fabs(R) + width + std::fabs(reach));
    const double r = max_of(reach + slack, 0.0);
    const double q = r * r;
    if (strength_bound(R, std::nextafter(std::sqrt(q) - width, -HUGE_VAL)) < best) return q;
    return std::numeric_limits<double>::infinity();
}

// Squared distance beyond which every drop fails the ring test r - F < width, for ring
// radii F up to f_max: a q above it has a root (clamped or not) at least f_max + width
// away, as the check on the threshold itself shows; the root and the subtraction only
// grow with q. Infinite when that check fails.
double ring_reach_squared(double f_max, double width) {
    const double reach = f_max + width;
    const double slack = 0x1p-20 * (std::fabs(f_max) + width + std::fabs(reach));
    const double r = max_of(reach + slack, 0.0);
    const double q = r * r;
    if (std::sqrt(q) - f_max >= width) return q;
    return std::numeric_limits<double>::infinity();
}

// The rates a time cell's layer is worked out from.
struct RingRates {
    double T, R, intensity, speed, width;
    bool monotone;  // finite, nonzero intensity and speed
    bool falling;   // the ring radius falls as the impact time grows (both of one sign)

    RingRates(double t, double r, double i, double s, double w)
        : T(t), R(r), intensity(i), speed(s), width(w),
          monotone(std::isfinite(i) && i != 0 && std::isfinite(s) && s != 0),
          falling((s > 0 && i > 0) || (s < 0 && i < 0)) {}

    // The search's ring radius of a drop at time offset o in cell dj, to the bit.
    double radius(double dj, double o) const { return (T - (dj + o)) / intensity * speed; }
    // Its strength can not be above 0.
    bool too_old(double F) const { return F >= R; }
    // Even a drop at the minimum distance lies outside its ring.
    bool too_early(double F) const { return 0.001 - F >= width; }
};

// The layer of time cell dj. A drop's ring radius F = (T - (j + o)) / intensity x speed
// is a composition of rounded monotone operations, so with finite nonzero rates it is
// monotone in the time offset o; a drop counts only for F < R (else its strength is not
// above 0) and 0.001 - F < width (else even the nearest drop lies outside its ring).
// Each cut is checked at the cut itself, so every o at or beyond it fails as surely as
// the cut does, and the drops kept have ring radii up to the one at the cut they lie
// after (or at the cell's edge).
RainTimeLayer time_layer(const RingRates& k, double dj) {
    const double inf = std::numeric_limits<double>::infinity();
    RainTimeLayer w{-inf, inf, inf, inf};
    // Every impact time of the cell lies in [j, j + 1], so its ring radius is at least this.
    if (k.falling) w.oldest_bound = strength_bound(k.R, k.radius(dj, 1));
    if (!k.monotone) return w;
    // Offsets at which F reaches R and 0.001 - width, widened by far more than their rounding.
    const double ratio = k.intensity / k.speed;
    const double base = k.T - dj;
    const double at_old = base - k.R * ratio;
    const double at_early = base - (0.001 - k.width) * ratio;
    const double margin =
        0x1p-30 * (std::fabs(k.T) + std::fabs(dj) + 1 + std::fabs(k.R * ratio) + std::fabs((0.001 - k.width) * ratio));
    double f_max;
    if (k.falling) {
        // Small o: old rings; large o: rings not yet wide enough.
        const double lo = at_old - margin, hi = at_early + margin;
        if (k.too_old(k.radius(dj, lo))) w.lo = lo;
        if (k.too_early(k.radius(dj, hi))) w.hi = hi;
        f_max = k.radius(dj, max_of(w.lo, 0.0));
    } else {
        const double lo = at_early - margin, hi = at_old + margin;
        if (k.too_early(k.radius(dj, lo))) w.lo = lo;
        if (k.too_old(k.radius(dj, hi))) w.hi = hi;
        f_max = k.radius(dj, min_of(w.hi, 1.0));
    }
    // A NaN f_max keeps every drop.
    w.ring_squared = f_max == f_max ? ring_reach_squared(f_max, k.width) : inf;
    return w;
}

// Whether no drop of the layer can count: every offset in [0, 1] lies at or beyond a cut.
bool layer_empty(const RainTimeLayer& w) { return !(w.lo < 1) || !(w.hi > 0) || !(w.lo < w.hi); }

// Lower bound of |X - x| as rounded, for every drop X in [cell, cell + 1) of one axis.
double axis_gap(double position, double cell) {
    // The differences carry the comparisons' signs exactly, and at most one is above 0,
    // so the larger of them and 0 needs no branch.
    const double below = cell - position;
    const double above = position - (cell + 1);
    const double gap = below > 0 ? below : 0.0;
    return above > gap ? above : gap;
}

// Bodies of the public helpers below, here so the search inlines them.
// Modular conversion keeps exactly the low bits that 32-bit wrapping arithmetic keeps.
inline std::uint32_t low_bits(std::int64_t v) { return static_cast<std::uint32_t>(v) - 32u; }
// The hash of cell (i, j, k) in two steps: the row (j, k), then the cell in the row.
inline std::uint32_t row_hash(std::int64_t j, std::int64_t k) {
    return perm_table[(low_bits(j) + perm_table[low_bits(k) & 255u]) & 255u];
}
inline int hash_in_row(std::int64_t i, std::uint32_t row) { return perm_table[(low_bits(i) + row) & 255u]; }
inline int cell_hash(std::int64_t i, std::int64_t j, std::int64_t k) { return hash_in_row(i, row_hash(j, k)); }

inline double ring_profile(double d, double ring_width) {
    return (1 - sin_tenths(trunc_to_int(d * 9000 / ring_width))) * 0.5;
}

inline RainSearchBox search_box(double x, double z, double t, double r, double lifetime) {
    return {floor_bound(x - r), ceil_bound(x + r), floor_bound(t - lifetime),
            ceil_bound(t),      floor_bound(z - r), ceil_bound(z + r)};
}

inline std::int64_t box_cells(const RainSearchBox& b) {
    const std::int64_t ni = b.i1 - b.i0 + 1;
    const std::int64_t nj = b.j1 - b.j0 + 1;
    const std::int64_t nk = b.k1 - b.k0 + 1;
    if (ni <= 0 || nj <= 0 || nk <= 0) return 0;
    // Each span is below 2^33, so the product is exact enough in doubles and can not wrap.
    const double cells = static_cast<double>(ni) * static_cast<double>(nj) * static_cast<double>(nk);
    if (cells >= 0x1p62) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(cells);
}

double search_radius(double max_ring_radius, double wave_speed, double rain_intensity) {
    const double limit = static_cast<double>(rain_max_cells);
    if (box_cells_bound(max_ring_radius, wave_speed, rain_intensity) <= limit) return max_ring_radius;
    // The spatial spans alone exceed the limit beyond this radius, so the answer lies
    // below it, and 64 halvings of the interval pin it down to rounding.
    double lo = 0.0;
    double hi = std::fmin(max_ring_radius, (std::sqrt(limit) - 4) / 2);
    for (int n = 0; n < 64; ++n) {
        const double mid = lo + (hi - lo) / 2;
        if (box_cells_bound(mid, wave_speed, rain_intensity) <= limit) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Whether two sets of rates are the same to the bit (a NaN too), without a call.
inline bool same_bits(const double a[5], const double b[5]) {
    std::uint64_t differ = 0;
    for (int n = 0; n < 5; ++n) differ |= std::bit_cast<std::uint64_t>(a[n]) ^ std::bit_cast<std::uint64_t>(b[n]);
    return differ == 0;
}

// Whether the prepared layers were made for these values, to the bit.
bool same_rates(const RainTimeLayers& c, double T, double R, double intensity, double speed, double width) {
    const double now[5] = {T, R, intensity, speed, width};
    const double then[5] = {c.rain_time, c.max_ring_radius, c.rain_intensity, c.wave_speed, c.ring_width};
    return same_bits(now, then);
}

// The strongest drop so far and its place in the visiting order of the drop model
// (i, then j, then k, then the drop within its cell). The search visits in another
// order, so of equal strengths the one that comes first in that order is kept.
struct BestDrop {
    double strength = 0.0;
    std::int64_t i = 0, j = 0, k = 0;
    std::int32_t d = 0;

    bool beaten_by(double s, std::int64_t i2, std::int64_t j2, std::int64_t k2, std::int32_t d2) const {
        if (s > strength) return true;
        if (!(s == strength) || !(strength > 0)) return false;
        if (i2 != i) return i2 < i;
        if (j2 != j) return j2 < j;
        if (k2 != k) return k2 < k;
        return d2 < d;
    }
};

// The generator state after the last cell holding drops, in visiting order, into
// state; false when no cell of the box holds drops. The scan runs backward through the
// box, so it ends at the first such cell; it is bounded by the box, which the cell
// bound keeps below rain_max_cells.
bool last_drop_state(const RainInstance& inst, const RainSearchBox& box, std::int32_t& state) {
    for (std::int64_t i = box.i1; i >= box.i0; --i) {
        for (std::int64_t j = box.j1; j >= box.j0; --j) {
            for (std::int64_t k = box.k1; k >= box.k0; --k) {
                const RainDropSet& set = inst.drop_sets[cell_hash(i, j, k)];
                if (set.count > 0) {
                    state = set.end_state;
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

std::int32_t rain_drop_step(std::int32_t s) {
    // 64-bit product: a damaged table could hand over any 32-bit start.
    return static_cast<std::int32_t>((419 * static_cast<std::int64_t>(s) + 6173) % rain_drop_modulus);
}

void rain_prepare_drops(RainInstance& inst) {
    const double* counts = rain_drop_counts(inst.noise);
    const double* seeds = rain_drop_seeds(inst.noise);
    for (int h = 0; h < noise_table_size; ++h) {
        RainDropSet& set = inst.drop_sets[h];
        std::int32_t drops = trunc_to_int(counts[h] * 3);
        if (drops < 0) drops = 0;
        if (drops > rain_max_drops) drops = rain_max_drops;  // only a damaged table
        set.count = drops;
        std::int32_t s = trunc_to_int(seeds[h] * rain_seed_scale);
        for (int d = 0; d < rain_max_drops; ++d) {
            for (int c = 0; c < 3; ++c) {
                set.offset[d][c] = d < drops ? s / static_cast<double>(rain_drop_modulus) : 0.0;
                if (d < drops) s = rain_drop_step(s);
            }
        }
        set.end_state = s;
    }
    inst.box_drops.state = rain_box_none;
}

void rain_prepare_time(RainInstance& inst) {
    RainTimeLayers& c = inst.time_layers;
    c.rain_time = inst.rain_time;
    c.max_ring_radius = inst.max_ring_radius;
    c.rain_intensity = inst.rain_intensity;
    c.wave_speed = inst.wave_speed;
    c.ring_width = inst.ring_width;
    c.search_radius = search_radius(c.max_ring_radius, c.wave_speed, c.rain_intensity);
    c.lifetime = c.search_radius == c.max_ring_radius ? c.max_ring_radius / c.wave_speed * c.rain_intensity
                                                      : c.search_radius / c.wave_speed * c.rain_intensity;
    const RainSearchBox times = search_box(0, 0, c.rain_time, c.search_radius, c.lifetime);
    c.first = times.j0;
    c.last = times.j1;
    c.top = ceil_bound(inst.rain_time);
    c.count = 0;
    inst.box_drops.state = rain_box_none;
    // A time that is not finite has no cells: the search finds no ring at once.
    if (!std::isfinite(inst.rain_time)) return;
    const RingRates rates(inst.rain_time, inst.max_ring_radius, inst.rain_intensity, inst.wave_speed,
                          inst.ring_width);
    for (; c.count < rain_cached_layers; ++c.count) {
        c.layer[c.count] = time_layer(rates, static_cast<double>(c.top - c.count));
    }
}

int rain_cell_hash(std::int64_t i, std::int64_t j, std::int64_t k) { return cell_hash(i, j, k); }

double rain_ring_profile(double d, double ring_width) { return ring_profile(d, ring_width); }

double rain_search_radius(double max_ring_radius, double wave_speed, double rain_intensity) {
    return search_radius(max_ring_radius, wave_speed, rain_intensity);
}

RainSearchBox rain_search_box(double x, double z, double t, double r, double lifetime) {
    return search_box(x, z, t, r, lifetime);
}

std::int64_t rain_box_cells(const RainSearchBox& b) { return box_cells(b); }

namespace {

// What one search starts from: the rates, the box, and whether the prepared time cells
// hold for the rates.
struct SearchStart {
    double R, T, speed, intensity, width;
    double far_squared;
    bool prepared;
    RainSearchBox box;
};

// False when no ring can be found: a radius that is not positive (0 would divide the
// fade by zero), a width that leaves no room between the ring's edges, a position or
// time that is not a number, a lifetime without end (whose time span has no last
// cell), or a box that can not be narrowed.
bool start_search(const RainInstance& inst, double x, double z, SearchStart& s) {
    s.R = inst.max_ring_radius;
    s.T = inst.rain_time;
    s.speed = inst.wave_speed;
    s.intensity = inst.rain_intensity;
    s.width = inst.ring_width;
    const double R = s.R, T = s.T, speed = s.speed, intensity = s.intensity;
    if (!(R > 0) || !(s.width > 0)) return false;
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(T)) return false;
    const double L = R / speed * intensity;
    if (!std::isfinite(L)) return false;

    // The visited box is bounded by rain_max_cells: a larger radius narrows the box, and
    // the halving below only guards the bound's rounding (it does not run in practice).
    const RainTimeLayers& cache = inst.time_layers;
    s.prepared = same_rates(cache, T, R, intensity, speed, s.width);
    double r_search;
    if (s.prepared) {
        r_search = cache.search_radius;
        s.box = {floor_bound(x - r_search), ceil_bound(x + r_search), cache.first,
                 cache.last,                floor_bound(z - r_search), ceil_bound(z + r_search)};
    } else {
        r_search = search_radius(R, speed, intensity);
        s.box = search_box(x, z, T, r_search, r_search == R ? L : r_search / speed * intensity);
    }
    for (int n = 0; box_cells(s.box) > rain_max_cells; ++n) {
        if (n == 2100) return false;  // radius already 0 several times over: unreachable
        r_search *= 0.5;
        s.box = search_box(x, z, T, r_search, r_search / speed * intensity);
    }
    // R^2 with a relative margin of 2^-40, far beyond the rounding of R^2, of q and of
    // the root (each below 2^-52): a q above it has a root that rounds above R. An
    // infinite bound (R above 1e154) skips nothing, a NaN q is never above it; below
    // 2^-500 R^2 could lose its precision to underflow, so nothing is skipped either.
    s.far_squared = R > 0x1p-500 ? R * R * (1 + 0x1p-40) : std::numeric_limits<double>::infinity();
    return true;
}

// The layer of time cell j, prepared or worked out afresh.
RainTimeLayer layer_of(const RainInstance& inst, const SearchStart& s, const RingRates& rates, std::int64_t j) {
    const RainTimeLayers& cache = inst.time_layers;
    const std::int64_t m = cache.top - j;
    return s.prepared && m >= 0 && m < cache.count ? cache.layer[m] : time_layer(rates, static_cast<double>(j));
}

// Offers the drop at (dx, dz) from the sample, q = dx^2 + dz^2, to the best so far; the
// ring radius F is asked for only when the drop lies within R. True when it became the
// best, with out's value and slopes set from it.
template <class RingRadius>
bool offer(const RainInstance& inst, const SearchStart& s, double dx, double dz, double q, RingRadius ring_radius,
           std::int64_t i, std::int64_t j, std::int64_t k, std::int32_t d, BestDrop& best, RainRipple& out) {
    double r = std::sqrt(q);
    if (r > s.R) return false;
    if (r < rain_min_distance) r = rain_min_distance;
    // Ring radius: time since impact times the speed; negative before impact.
    const double F = ring_radius();
    const double gap = r - F;
    if (!(0 < gap && gap < s.width)) return false;
    const double p = ring_profile(gap, s.width);
    const double strength = p * (s.R - F) / s.R;
    // A drop not yet landed can exceed 1, where gain gives NaN; it still becomes the best.
    if (!best.beaten_by(strength, i, j, k, d)) return false;
    best = {strength, i, j, k, d};
    out.value = gain(inst.contrast, strength);
    const double J = inst.surface.bump_depth * out.value / r;
    out.slope_x = dx * J;
    out.slope_z = dz * J;
    return true;
}

RainRipple search(const RainInstance& inst, const SearchStart& s, double x, double z) {
    RainRipple out{0.0, 0.0, 0.0, inst.drop_state, 0};
    last_drop_state(inst, s.box, out.drop_state);
    const RainSearchBox& box = s.box;
    const double R = s.R, T = s.T, speed = s.speed, intensity = s.intensity, width = s.width;
    const RingRates rates(T, R, intensity, speed, width);
    // The squared gaps of the first columns, which every layer and row revisits.
    constexpr std::int64_t kept_columns = 16;
    double column_gap2[kept_columns];
    for (std::int64_t n = 0; n < kept_columns && box.i0 + n <= box.i1; ++n) {
        const double gap_x = axis_gap(x, static_cast<double>(box.i0 + n));
        column_gap2[n] = gap_x * gap_x;
    }
    BestDrop best;
    // Cells whose nearest point lies farther than this hold no drop that matters.
    double reach_squared = s.far_squared;
    // With speed and intensity of one sign the ring radius only shrinks as the impact
    // time grows, so visiting the time cells from the latest back lets the search stop
    // at the first cell whose youngest possible ring is too old to beat the best drop.
    for (std::int64_t j = box.j1; j >= box.j0; --j) {
        const double dj = static_cast<double>(j);
        const RainTimeLayer layer = layer_of(inst, s, rates, j);
        // Ring radii only grow toward earlier cells, so none of them holds a stronger drop.
        if (layer.oldest_bound < best.strength) break;
        if (layer_empty(layer)) continue;
        double layer_squared = min_of(reach_squared, layer.ring_squared);
        for (std::int64_t k = box.k0; k <= box.k1; ++k) {
            const double dk = static_cast<double>(k);
            const double gap_z = axis_gap(z, dk);
            const double gap_z2 = gap_z * gap_z;
            if (gap_z2 > layer_squared) continue;
            const std::uint32_t row = row_hash(j, k);
            for (std::int64_t i = box.i0; i <= box.i1; ++i) {
                const double di = static_cast<double>(i);
                const std::int64_t column = i - box.i0;
                double gap_x2;
                if (column < kept_columns) {
                    gap_x2 = column_gap2[column];
                } else {
                    const double gap_x = axis_gap(x, di);
                    gap_x2 = gap_x * gap_x;
                }
                // Below the q of every drop in the cell.
                if (gap_z2 + gap_x2 > layer_squared) continue;
                ++out.cells;
                const RainDropSet& set = inst.drop_sets[hash_in_row(i, row)];
                for (std::int32_t d = 0; d < set.count; ++d) {
                    const double o = set.offset[d][1];
                    if (!(o > layer.lo && o < layer.hi)) continue;
                    const double dx = (di + set.offset[d][0]) - x;
                    const double dz = (dk + set.offset[d][2]) - z;
                    const double q = dx * dx + dz * dz;
                    // Far drops skip the root: above this bound sqrt(q) rounds above R,
                    // or no ring of this time cell reaches out to the drop.
                    if (q > layer_squared) continue;
                    const auto ring_radius = [&] { return (T - (dj + o)) / intensity * speed; };
                    if (offer(inst, s, dx, dz, q, ring_radius, i, j, k, d, best, out)) {
                        reach_squared = min_of(s.far_squared, beating_reach_squared(R, width, best.strength));
                        layer_squared = min_of(reach_squared, layer.ring_squared);
                    }
                }
            }
        }
    }
    return out;
}

// Lists the drops of the box that can count into box_drops; false when they do not fit
// (the box is then marked so, and searched sample by sample).
bool list_box_drops(RainInstance& inst, const SearchStart& s) {
    RainBoxDrops& kept = inst.box_drops;
    const RainSearchBox& box = s.box;
    kept.state = rain_box_too_many;
    kept.count = 0;
    const RingRates rates(s.T, s.R, s.intensity, s.speed, s.width);
    for (std::int64_t j = box.j1; j >= box.j0; --j) {
        const double dj = static_cast<double>(j);
        const RainTimeLayer layer = layer_of(inst, s, rates, j);
        if (layer_empty(layer)) continue;
        const double reach_squared = min_of(s.far_squared, layer.ring_squared);
        for (std::int64_t k = box.k0; k <= box.k1; ++k) {
            const std::uint32_t row = row_hash(j, k);
            for (std::int64_t i = box.i0; i <= box.i1; ++i) {
                const RainDropSet& set = inst.drop_sets[hash_in_row(i, row)];
                for (std::int32_t d = 0; d < set.count; ++d) {
                    const double o = set.offset[d][1];
                    if (!(o > layer.lo && o < layer.hi)) continue;
                    if (kept.count == rain_box_drops) return false;
                    kept.drop[kept.count++] = {static_cast<double>(i) + set.offset[d][0],
                                               static_cast<double>(k) + set.offset[d][2],
                                               (s.T - (dj + o)) / s.intensity * s.speed,
                                               reach_squared,
                                               i,
                                               j,
                                               k,
                                               d};
                }
            }
        }
    }
    // The state when no cell holds drops is the instance's, which may change meanwhile.
    kept.drop_state = 0;
    kept.holds_drops = last_drop_state(inst, box, kept.drop_state);
    kept.state = rain_box_listed;
    return true;
}

}  // namespace

RainRipple rain_ripple(const RainInstance& inst, double x, double z) {
    SearchStart s;
    if (!start_search(inst, x, z, s)) return {0.0, 0.0, 0.0, inst.drop_state, 0};
    return search(inst, s, x, z);
}

RainRipple rain_ripple_kept(RainInstance& inst, double x, double z) {
    SearchStart s;
    if (!start_search(inst, x, z, s)) return {0.0, 0.0, 0.0, inst.drop_state, 0};
    // Only prepared time cells are kept: other rates change from sample to sample.
    if (!s.prepared) return search(inst, s, x, z);
    RainBoxDrops& kept = inst.box_drops;
    const double rates_now[5] = {s.T, s.R, s.intensity, s.speed, s.width};
    const RainSearchBox& b = kept.box;
    const bool same_box = kept.state != rain_box_none && b.i0 == s.box.i0 && b.i1 == s.box.i1 &&
                          b.k0 == s.box.k0 && b.k1 == s.box.k1 && b.j0 == s.box.j0 && b.j1 == s.box.j1 &&
                          same_bits(kept.rates, rates_now);
    if (!same_box) {
        // Listing pays only for a box that a second sample meets: samples apart search.
        kept.state = rain_box_seen;
        std::memcpy(kept.rates, rates_now, sizeof rates_now);
        kept.box = s.box;
        return search(inst, s, x, z);
    }
    if (kept.state == rain_box_seen && !list_box_drops(inst, s)) return search(inst, s, x, z);
    if (kept.state == rain_box_too_many) return search(inst, s, x, z);
    // Every drop that can count, in any order: the best is the same whatever the order.
    RainRipple out{0.0, 0.0, 0.0, kept.holds_drops ? kept.drop_state : inst.drop_state, 0};
    BestDrop best;
    for (std::int32_t n = 0; n < kept.count; ++n) {
        const RainBoxDrop& c = kept.drop[n];
        const double dx = c.X - x;
        const double dz = c.Z - z;
        const double q = dx * dx + dz * dz;
        if (q > c.reach_squared) continue;
        offer(inst, s, dx, dz, q, [&] { return c.F; }, c.i, c.j, c.k, c.d, best, out);
    }
    return out;
}

void rain_shade(const RainInstance& inst, const RainRipple& ripple, ShadeSample& sample) {
    const double w = ripple.value;
    // Not above 0 includes NaN (the strongest drop not yet landed). An infinite value
    // (a contrast whose gain exponent is a whole number) would blend as inf - inf.
    if (!(w > 0) || !std::isfinite(w)) return;
    if (inst.surface.adjust_bump) {
        double n[3];
        normal_to_texture(sample, n);
        n[0] += ripple.slope_x;
        n[2] += ripple.slope_z;
        normal_from_texture(sample, n);
    }
    surface_adjust_blend(inst.surface, sample, w);
}

void rain_evaluate(void* instance, ShadeSample* sample) {
    auto& inst = *static_cast<RainInstance*>(instance);
    const double x = (sample->object_position[0] - inst.texture_center[0]) / inst.texture_size[0];
    const double z = (sample->object_position[2] - inst.texture_center[2]) / inst.texture_size[2];
    const RainRipple ripple = rain_ripple_kept(inst, x, z);
    inst.ripple_value = ripple.value;
    inst.ripple_slope_x = ripple.slope_x;
    inst.ripple_slope_z = ripple.slope_z;
    inst.drop_state = ripple.drop_state;
    rain_shade(inst, ripple, *sample);
}

}  // namespace jx
