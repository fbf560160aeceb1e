// The rain shader's evaluate: drop search over position and time, ring profile, bump and blend.
#include <cmath>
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
    const double r = std::fmax(reach + slack, 0.0);
    const double q = r * r;
    if (strength_bound(R, std::nextafter(std::sqrt(q) - width, -HUGE_VAL)) < best) return q;
    return std::numeric_limits<double>::infinity();
}

// Lower bound of |X - x| as rounded, for every drop X in [cell, cell + 1) of one axis.
double axis_gap(double position, double cell) {
    if (position < cell) return cell - position;
    const double next = cell + 1;
    if (position > next) return position - next;
    return 0.0;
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

// The generator state after the last cell holding drops, in visiting order. The scan
// runs backward through the box, so it ends at the first such cell; it is bounded by
// the box, which the cell bound keeps below rain_max_cells.
std::int32_t last_drop_state(const RainInstance& inst, const RainSearchBox& box, std::int32_t state) {
    for (std::int64_t i = box.i1; i >= box.i0; --i) {
        for (std::int64_t j = box.j1; j >= box.j0; --j) {
            for (std::int64_t k = box.k1; k >= box.k0; --k) {
                const RainDropSet& set = inst.drop_sets[rain_cell_hash(i, j, k)];
                if (set.count > 0) return set.end_state;
            }
        }
    }
    return state;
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
}

int rain_cell_hash(std::int64_t i, std::int64_t j, std::int64_t k) {
    // Modular conversion keeps exactly the low bits that 32-bit wrapping arithmetic keeps.
    const auto low = [](std::int64_t v) { return static_cast<std::uint32_t>(v) - 32u; };
    const std::uint32_t a = perm_table[low(k) & 255u];
    const std::uint32_t b = perm_table[(low(j) + a) & 255u];
    return perm_table[(low(i) + b) & 255u];
}

double rain_ring_profile(double d, double ring_width) {
    return (1 - sin_tenths(trunc_to_int(d * 9000 / ring_width))) * 0.5;
}

double rain_search_radius(double max_ring_radius, double wave_speed, double rain_intensity) {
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

RainSearchBox rain_search_box(double x, double z, double t, double r, double lifetime) {
    return {floor_bound(x - r), ceil_bound(x + r), floor_bound(t - lifetime),
            ceil_bound(t),      floor_bound(z - r), ceil_bound(z + r)};
}

std::int64_t rain_box_cells(const RainSearchBox& b) {
    const std::int64_t ni = b.i1 - b.i0 + 1;
    const std::int64_t nj = b.j1 - b.j0 + 1;
    const std::int64_t nk = b.k1 - b.k0 + 1;
    if (ni <= 0 || nj <= 0 || nk <= 0) return 0;
    // Each span is below 2^33, so the product is exact enough in doubles and can not wrap.
    const double cells = static_cast<double>(ni) * static_cast<double>(nj) * static_cast<double>(nk);
    if (cells >= 0x1p62) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(cells);
}

RainRipple rain_ripple(const RainInstance& inst, double x, double z) {
    RainRipple out{0.0, 0.0, 0.0, inst.drop_state, 0};
    const double R = inst.max_ring_radius;
    const double T = inst.rain_time;
    const double speed = inst.wave_speed;
    const double intensity = inst.rain_intensity;
    const double width = inst.ring_width;
    const double bump_depth = inst.surface.bump_depth;

    // No ring at all: a radius that is not positive (0 would divide the fade by zero),
    // a width that leaves no room between the ring's edges, a position or time that is
    // not a number, or a lifetime without end (whose time span has no last cell).
    if (!(R > 0) || !(width > 0)) return out;
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(T)) return out;
    const double L = R / speed * intensity;
    if (!std::isfinite(L)) return out;

    // The visited box is bounded by rain_max_cells: a larger radius narrows the box, and
    // the halving below only guards the bound's rounding (it does not run in practice).
    double r_search = rain_search_radius(R, speed, intensity);
    RainSearchBox box = rain_search_box(x, z, T, r_search, r_search == R ? L : r_search / speed * intensity);
    for (int n = 0; rain_box_cells(box) > rain_max_cells; ++n) {
        if (n == 2100) return out;  // radius already 0 several times over: unreachable
        r_search *= 0.5;
        box = rain_search_box(x, z, T, r_search, r_search / speed * intensity);
    }
    out.drop_state = last_drop_state(inst, box, out.drop_state);

    // R^2 with a relative margin of 2^-40, far beyond the rounding of R^2, of q and of
    // the root (each below 2^-52): a q above it has a root that rounds above R. An
    // infinite bound (R above 1e154) skips nothing, a NaN q is never above it; below
    // 2^-500 R^2 could lose its precision to underflow, so nothing is skipped either.
    const double far_squared =
        R > 0x1p-500 ? R * R * (1 + 0x1p-40) : std::numeric_limits<double>::infinity();
    // With speed and intensity of one sign the ring radius only shrinks as the impact
    // time grows, so visiting the time cells from the latest back lets the search stop
    // at the first cell whose youngest possible ring is too old to beat the best drop.
    const bool radius_falls_with_time = (speed > 0 && intensity > 0) || (speed < 0 && intensity < 0);
    BestDrop best;
    // Cells whose nearest point lies farther than this hold no drop that matters.
    double reach_squared = far_squared;
    for (std::int64_t j = box.j1; j >= box.j0; --j) {
        const double dj = static_cast<double>(j);
        // Every impact time of the cell lies in [j, j + 1], so its ring radius is at least this.
        if (radius_falls_with_time && strength_bound(R, (T - (dj + 1)) / intensity * speed) < best.strength) break;
        for (std::int64_t i = box.i0; i <= box.i1; ++i) {
            const double di = static_cast<double>(i);
            const double gap_x = axis_gap(x, di);
            const double gap_x2 = gap_x * gap_x;
            if (gap_x2 > reach_squared) continue;
            for (std::int64_t k = box.k0; k <= box.k1; ++k) {
                const double dk = static_cast<double>(k);
                const double gap_z = axis_gap(z, dk);
                // Below the q of every drop in the cell.
                if (gap_x2 + gap_z * gap_z > reach_squared) continue;
                ++out.cells;
                const RainDropSet& set = inst.drop_sets[rain_cell_hash(i, j, k)];
                for (std::int32_t d = 0; d < set.count; ++d) {
                    const double X = di + set.offset[d][0];
                    const double Z = dk + set.offset[d][2];
                    const double dx = X - x;
                    const double dz = Z - z;
                    const double q = dx * dx + dz * dz;
                    // Far drops skip the root: above this bound sqrt(q) rounds above R.
                    if (q > far_squared) continue;
                    double r = std::sqrt(q);
                    if (r > R) continue;
                    if (r < rain_min_distance) r = rain_min_distance;
                    const double Y = dj + set.offset[d][1];
                    // Ring radius: time since impact times the speed; negative before impact.
                    const double F = (T - Y) / intensity * speed;
                    const double gap = r - F;
                    if (!(0 < gap && gap < width)) continue;
                    const double p = rain_ring_profile(gap, width);
                    const double strength = p * (R - F) / R;
                    // A drop not yet landed can exceed 1, where gain gives NaN; it still
                    // becomes the best.
                    if (best.beaten_by(strength, i, j, k, d)) {
                        best = {strength, i, j, k, d};
                        reach_squared = std::fmin(far_squared, beating_reach_squared(R, width, strength));
                        out.value = gain(inst.contrast, strength);
                        const double J = bump_depth * out.value / r;
                        out.slope_x = dx * J;
                        out.slope_z = dz * J;
                    }
                }
            }
        }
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
    const RainRipple ripple = rain_ripple(inst, x, z);
    inst.ripple_value = ripple.value;
    inst.ripple_slope_x = ripple.slope_x;
    inst.ripple_slope_z = ripple.slope_z;
    inst.drop_state = ripple.drop_state;
    rain_shade(inst, ripple, *sample);
}

}  // namespace jx
