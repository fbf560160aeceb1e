// The rain search against its pruned reference: the search over every cell of the
// box with only the drop-distance and strength bounds, as it was written before the
// time cells got their cuts. Both must give the same bits for any instance, with
// prepared time cells or without, at random and hostile positions, times and rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/shade_sample.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/rain/rain.h"
#include "tests/test_support.h"

namespace {

using namespace jx;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

namespace reference {

double strength_bound(double R, double F) { return (R - F) / R; }

double beating_reach_squared(double R, double width, double best) {
    const double reach = R * (1 - best) + width;
    const double slack = 0x1p-20 * (std::fabs(R) + width + std::fabs(reach));
    const double r = std::fmax(reach + slack, 0.0);
    const double q = r * r;
    if (strength_bound(R, std::nextafter(std::sqrt(q) - width, -HUGE_VAL)) < best) return q;
    return inf;
}

double axis_gap(double position, double cell) {
    if (position < cell) return cell - position;
    const double next = cell + 1;
    if (position > next) return position - next;
    return 0.0;
}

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

RainRipple ripple(const RainInstance& inst, double x, double z) {
    RainRipple out{0.0, 0.0, 0.0, inst.drop_state, 0};
    const double R = inst.max_ring_radius;
    const double T = inst.rain_time;
    const double speed = inst.wave_speed;
    const double intensity = inst.rain_intensity;
    const double width = inst.ring_width;
    const double bump_depth = inst.surface.bump_depth;
    if (!(R > 0) || !(width > 0)) return out;
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(T)) return out;
    const double L = R / speed * intensity;
    if (!std::isfinite(L)) return out;
    double r_search = rain_search_radius(R, speed, intensity);
    RainSearchBox box = rain_search_box(x, z, T, r_search, r_search == R ? L : r_search / speed * intensity);
    for (int n = 0; rain_box_cells(box) > rain_max_cells; ++n) {
        if (n == 2100) return out;
        r_search *= 0.5;
        box = rain_search_box(x, z, T, r_search, r_search / speed * intensity);
    }
    out.drop_state = last_drop_state(inst, box, out.drop_state);
    const double far_squared = R > 0x1p-500 ? R * R * (1 + 0x1p-40) : inf;
    const bool radius_falls_with_time = (speed > 0 && intensity > 0) || (speed < 0 && intensity < 0);
    BestDrop best;
    double reach_squared = far_squared;
    for (std::int64_t j = box.j1; j >= box.j0; --j) {
        const double dj = static_cast<double>(j);
        if (radius_falls_with_time && strength_bound(R, (T - (dj + 1)) / intensity * speed) < best.strength) break;
        for (std::int64_t i = box.i0; i <= box.i1; ++i) {
            const double di = static_cast<double>(i);
            const double gap_x = axis_gap(x, di);
            const double gap_x2 = gap_x * gap_x;
            if (gap_x2 > reach_squared) continue;
            for (std::int64_t k = box.k0; k <= box.k1; ++k) {
                const double dk = static_cast<double>(k);
                const double gap_z = axis_gap(z, dk);
                if (gap_x2 + gap_z * gap_z > reach_squared) continue;
                ++out.cells;
                const RainDropSet& set = inst.drop_sets[rain_cell_hash(i, j, k)];
                for (std::int32_t d = 0; d < set.count; ++d) {
                    const double X = di + set.offset[d][0];
                    const double Z = dk + set.offset[d][2];
                    const double dx = X - x;
                    const double dz = Z - z;
                    const double q = dx * dx + dz * dz;
                    if (q > far_squared) continue;
                    double r = std::sqrt(q);
                    if (r > R) continue;
                    if (r < 0.001) r = 0.001;
                    const double Y = dj + set.offset[d][1];
                    const double F = (T - Y) / intensity * speed;
                    const double gap = r - F;
                    if (!(0 < gap && gap < width)) continue;
                    const double p = rain_ring_profile(gap, width);
                    const double strength = p * (R - F) / R;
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

}  // namespace reference

using jxtest::same_bits;

// The search at (x, z) as init and new_time left the instance, and again with the
// prepared time cells made for other values, must both give the reference's bits.
void expect_reference(RainInstance& inst, double x, double z) {
    const RainRipple want = reference::ripple(inst, x, z);
    const RainRipple prepared = rain_ripple(inst, x, z);
    const RainTimeLayers kept = inst.time_layers;
    inst.time_layers.rain_time = std::nextafter(inst.rain_time, inf);
    const RainRipple afresh = rain_ripple(inst, x, z);
    inst.time_layers = kept;
    for (const RainRipple& got : {prepared, afresh}) {
        ASSERT_TRUE(same_bits(got.value, want.value)) << x << " " << z << ": " << got.value << " " << want.value;
        ASSERT_TRUE(same_bits(got.slope_x, want.slope_x)) << x << " " << z;
        ASSERT_TRUE(same_bits(got.slope_z, want.slope_z)) << x << " " << z;
        ASSERT_EQ(got.drop_state, want.drop_state) << x << " " << z;
        ASSERT_LE(got.cells, rain_max_cells);
    }
}

struct Lcg {
    std::uint32_t state;
    double uniform() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    // Magnitude from 10^lo to 10^hi, evenly in the exponent.
    double log_uniform(double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * uniform()); }
};

RainInstance* fresh_instance() {
    error_text err = nullptr;
    return static_cast<RainInstance*>(jxtest::handler(jx::rain_handler_activate).create(&err));
}

TEST(RainSearchReference, RandomRainAgreesBitForBit) {
    RainInstance* inst = fresh_instance();
    Lcg g{977};
    int rippled = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        inst->noise.seed = static_cast<std::int32_t>(g.state & 0x7fff);
        // Ordinary rain, heavy rain with slow waves and thin rings, either sign of
        // either rate, now and then radii that narrow the search box.
        const int kind = round % 6;
        inst->max_ring_radius = kind == 5 ? g.log_uniform(2, 5) : kind == 1 ? 0.05 + 1.2 * g.uniform()
                                                                            : g.log_uniform(-2, 0.8);
        inst->ring_width = kind == 1 ? g.log_uniform(-3.3, -1) : g.log_uniform(-2.5, 0.3);
        inst->wave_speed = kind == 1 ? g.log_uniform(-3, 1) : g.log_uniform(-1, 0.7);
        inst->rain_intensity = kind == 1 ? inst->wave_speed * g.log_uniform(0, 3.7) : g.log_uniform(-1.3, 0.5);
        if (round % 8 == 3 || round % 16 == 13) inst->wave_speed = -inst->wave_speed;
        if (round % 16 == 5 || round % 16 == 13) inst->rain_intensity = -inst->rain_intensity;
        inst->contrast = g.uniform();
        inst->surface.bump_depth = 3 * g.uniform() - 1;
        rain_init(inst);
        // Whole times now and then: the latest time cell then starts at the rain time.
        const double host_time = round % 7 == 2 ? std::floor(30 * g.uniform()) : 60 * g.uniform() - 20;
        rain_new_time(inst, 0, host_time);
        for (int n = 0; n < (kind == 5 ? 3 : 40); ++n) {
            // Lattice lines now and then, and positions far out on the lattice.
            double x = 40 * g.uniform() - 20, z = 40 * g.uniform() - 20;
            if (n % 9 == 4) x = std::floor(x);
            if (n % 11 == 6) z = std::floor(z) + 0.5;
            if (n % 13 == 7) x += 1e6;
            ASSERT_NO_FATAL_FAILURE(expect_reference(*inst, x, z));
            rippled += rain_ripple(*inst, x, z).value != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(rippled, 1000);
    std::free(inst);
}

TEST(RainSearchReference, HostileValuesAgreeBitForBit) {
    // Every table entry holding three drops is the most work and the most ties.
    RainInstance* inst = fresh_instance();
    rain_init(inst);
    for (int h = 0; h < noise_table_size; ++h) {
        rain_drop_counts(inst->noise)[h] = 1.0;
        rain_drop_seeds(inst->noise)[h] = h / 255.0;
    }
    rain_prepare_drops(*inst);
    const double positions[] = {0.0, -0.0, 0.5, -7.25, 1e-300, 3e9, -3e9, 2147483647.5, 1e300, nan_value, inf};
    const double times[] = {0.0, -0.0, 0.3, 1.0, -4.0, 1e6, -1e12, 2147483648.0, 1e300, nan_value, inf};
    struct Rates {
        double radius, speed, intensity, width;
    };
    // Unrepaired rates too: init is not run between them.
    const Rates rates[] = {
        {1.0, 1.0, 0.3, 0.1},        {1.0, -1.0, 0.3, 0.1},     {1.0, 1.0, -0.3, 0.1},
        {1.0, -1.0, -0.3, 0.1},      {0.0, 1.0, 0.3, 0.1},      {-1.0, 1.0, 0.3, 0.1},
        {1e-160, 1.0, 0.3, 0.1},     {1e300, 1.0, 0.3, 0.1},    {2.0, 0.01, 5.0, 0.001},
        {1.0, 1.0, 0.3, 0.0},        {1.0, 1.0, 0.3, -0.1},     {1.0, 1.0, 0.3, nan_value},
        {1.0, 1.0, 0.3, 1e300},      {1.0, 1e-300, 1e-300, 0.5}, {1.0, 1.0, 0.0, 0.1},
        {1.0, 0.0, 0.3, 0.1},        {1.0, inf, 0.3, 0.1},      {1.0, 1.0, inf, 0.1},
        {1.0, nan_value, 0.3, 0.1},  {1.0, 1.0, nan_value, 0.1}, {nan_value, 1.0, 0.3, 0.1},
        {5.0, 1e300, 1e-300, 0.05},  {0.5, 1e-3, 1e-3, 2.0},    {3.0, 2.0, 1e-3, 0.01},
    };
    for (const Rates& rt : rates) {
        inst->max_ring_radius = rt.radius;
        inst->wave_speed = rt.speed;
        inst->rain_intensity = rt.intensity;
        inst->ring_width = rt.width;
        for (double t : times) {
            SCOPED_TRACE(testing::Message() << "R " << rt.radius << " speed " << rt.speed << " intensity "
                                            << rt.intensity << " width " << rt.width << " time " << t);
            inst->rain_time = t;
            rain_prepare_time(*inst);
            // Huge radii search up to a million cells per sample: a few samples suffice.
            const bool big = rt.radius > 10;
            for (double x : positions) {
                for (double z : {0.25, -x, 1e300}) {
                    if (big && !(x == 0.5 && z == 0.25) && !(x == 3e9)) continue;
                    ASSERT_NO_FATAL_FAILURE(expect_reference(*inst, x, z));
                }
            }
        }
    }
    std::free(inst);
}

TEST(RainSearchReference, DropsAtBothEndsOfTheirRingsAreFound) {
    // One drop, its ring caught just before it fades out at R and just after it first
    // reaches the minimum distance, for either direction of time and several rates.
    struct Rates {
        double radius, speed, intensity, width;
    };
    const Rates rates[] = {{1.0, 1.0, 0.3, 0.1},   {1.0, -1.0, -0.3, 0.1}, {1.0, 1.0, -0.3, 0.1},
                           {1.0, -1.0, 0.3, 0.1},  {0.2, 0.01, 5.0, 0.002}, {3.0, 2.0, 0.05, 0.5},
                           {1e-3, 1.0, 1.0, 1e-4}};
    const double deltas[] = {1e-13, 1e-10, 1e-7, 1e-4};
    RainInstance* inst = fresh_instance();
    rain_init(inst);
    for (int h = 0; h < noise_table_size; ++h) rain_drop_counts(inst->noise)[h] = 0.0;
    const std::int64_t i = 3, j = 5, k = -2;
    const int h = rain_cell_hash(i, j, k);
    rain_drop_counts(inst->noise)[h] = 0.5;
    rain_drop_seeds(inst->noise)[h] = 0.6;
    rain_prepare_drops(*inst);
    const RainDropSet& set = inst->drop_sets[h];
    const double X = static_cast<double>(i) + set.offset[0][0];
    const double Y = static_cast<double>(j) + set.offset[0][1];
    const double Z = static_cast<double>(k) + set.offset[0][2];
    for (const Rates& rt : rates) {
        inst->max_ring_radius = rt.radius;
        inst->wave_speed = rt.speed;
        inst->rain_intensity = rt.intensity;
        inst->ring_width = rt.width;
        const double R = rt.radius, w = rt.width;
        for (double delta : deltas) {
            SCOPED_TRACE(testing::Message() << "R " << R << " speed " << rt.speed << " intensity "
                                            << rt.intensity << " delta " << delta);
            // Ring radius R - delta, the sample inside the ring at R - delta / 2.
            inst->rain_time = Y + (R - delta * R) / rt.speed * rt.intensity;
            rain_prepare_time(*inst);
            ASSERT_NO_FATAL_FAILURE(expect_reference(*inst, X + (R - delta * R / 2), Z));
            // Above the rounding of the rain time, the ring is still there.
            const bool resolved = delta * R > 1e-12;
            if (resolved) {
                EXPECT_GT(rain_ripple(*inst, X + (R - delta * R / 2), Z).value, 0.0);
            }
            // Ring radius 0.001 - width + delta: the sample on the drop, just inside.
            inst->rain_time = Y + (0.001 - w + delta * w) / rt.speed * rt.intensity;
            rain_prepare_time(*inst);
            ASSERT_NO_FATAL_FAILURE(expect_reference(*inst, X, Z));
            if (resolved) {
                EXPECT_GT(rain_ripple(*inst, X, Z).value, 0.0);
            }
        }
    }
    std::free(inst);
}

// evaluate at (x, z) against the reference search on the instance as it stands: the
// ripple it keeps in the instance and the drop state, to the bit.
void expect_evaluate_reference(RainInstance& inst, double x, double z) {
    // The default texture size and centre leave the position as it is.
    const RainRipple want = reference::ripple(inst, x, z);
    ShadeSample sample = jxhost::default_sample();
    sample.object_position[0] = x;
    sample.object_position[2] = z;
    rain_evaluate(&inst, &sample);
    ASSERT_TRUE(same_bits(inst.ripple_value, want.value)) << x << " " << z << ": " << inst.ripple_value << " "
                                                           << want.value;
    ASSERT_TRUE(same_bits(inst.ripple_slope_x, want.slope_x)) << x << " " << z;
    ASSERT_TRUE(same_bits(inst.ripple_slope_z, want.slope_z)) << x << " " << z;
    ASSERT_EQ(inst.drop_state, want.drop_state) << x << " " << z;
}

TEST(RainSearchReference, EvaluateAlongLinesAgreesThroughTheKeptDrops) {
    // Samples a step apart share their search boxes, so evaluate answers most of them
    // from the drops it kept; between the lines the time, the tables, the rates (by
    // hand, without the time cells prepared for them) and the position jump.
    RainInstance* inst = fresh_instance();
    Lcg g{2024};
    double x = 0, z = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (round % 10 == 0) {
            inst->noise.seed = static_cast<std::int32_t>(g.state & 0x7fff);
            inst->max_ring_radius = round % 20 == 0 ? 1.0 : 0.1 + 2 * g.uniform();
            inst->ring_width = 0.02 + 0.3 * g.uniform();
            inst->wave_speed = (round % 40 == 10 ? -1 : 1) * (0.3 + 2 * g.uniform());
            inst->rain_intensity = 0.1 + g.uniform();
            rain_init(inst);
        }
        switch (round % 5) {
            case 0: rain_new_time(inst, 0, 30 * g.uniform() - 5); break;
            case 1: {
                // New drops in the cells about the last sample, whose box evaluate
                // keeps: the kept drops must be forgotten.
                for (std::int64_t j = lattice_floor(inst->rain_time) - 1; j <= lattice_floor(inst->rain_time); ++j) {
                    const int h = rain_cell_hash(lattice_floor(x), j, lattice_floor(z));
                    rain_drop_counts(inst->noise)[h] = 1.0;
                    rain_drop_seeds(inst->noise)[h] = g.uniform();
                }
                rain_prepare_drops(*inst);
                break;
            }
            case 2: inst->rain_time += 0.25; break;  // by hand: the prepared time cells no longer hold
            case 3: rain_new_time(inst, 0, std::floor(20 * g.uniform())); break;
            default: inst->drop_state = 12345; break;  // a state of no drop cell comes from the instance
        }
        if (round % 5 != 1) {
            x = 40 * g.uniform() - 20;
            z = 40 * g.uniform() - 20;
        }
        const double dx = 0.0137 * (g.uniform() < 0.5 ? 1 : -1), dz = 0.0029 * g.uniform();
        for (int n = 0; n < 200; ++n, x += dx, z += dz) {
            ASSERT_NO_FATAL_FAILURE(expect_evaluate_reference(*inst, x, z));
        }
        // Hostile positions, then back on the line.
        for (double h : {nan_value, inf, 1e300, -3e9}) ASSERT_NO_FATAL_FAILURE(expect_evaluate_reference(*inst, h, z));
        ASSERT_NO_FATAL_FAILURE(expect_evaluate_reference(*inst, x, z));
        x -= dx;  // the last sample of the line
        z -= dz;
    }
    std::free(inst);
}

}  // namespace
