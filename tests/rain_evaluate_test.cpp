// Rain evaluation: cell hash, ring profile, the search over hand-placed drops (fade,
// lifetime, ties, not-yet-landed drops), shading, and the bounds on damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "host/shade_sample.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/rain/rain.h"
#include "tests/test_support.h"

namespace {

using namespace jx;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Drop {
    double x, y, z;  // X, impact time (time cells), Z
};

// An initialised default instance whose drop tables hold only the drops a test adds.
struct RainLattice {
    RainInstance inst;
    std::set<int> used;

    RainLattice() {
        error_text err = nullptr;
        auto* p = static_cast<RainInstance*>(jxtest::handler(jx::rain_handler_activate).create(&err));
        rain_init(p);
        std::memcpy(&inst, p, sizeof inst);
        std::free(p);
        for (int h = 0; h < noise_table_size; ++h) rain_drop_counts(inst.noise)[h] = 0.0;
        rain_prepare_drops(inst);
    }

    // One drop in cell (i, j, k) from generator start s; returns where it falls.
    Drop add(std::int64_t i, std::int64_t j, std::int64_t k, std::int32_t s) {
        const int h = rain_cell_hash(i, j, k);
        EXPECT_EQ(used.count(h), 0u) << "two test drops share a table entry";
        used.insert(h);
        rain_drop_counts(inst.noise)[h] = 0.5;  // trunc(1.5) = 1 drop
        rain_drop_seeds(inst.noise)[h] = (s + 0.5) / 29281;
        rain_prepare_drops(inst);
        const std::int32_t s1 = rain_drop_step(s);
        const std::int32_t s2 = rain_drop_step(s1);
        return {static_cast<double>(i) + s / 29282.0, static_cast<double>(j) + s1 / 29282.0,
                static_cast<double>(k) + s2 / 29282.0};
    }

    // True when no other cell of the search box at (x, z) shares a test drop's entry.
    bool alone_in_box(double x, double z, int expected_cells) const {
        const double R = inst.max_ring_radius;
        RainSearchBox b = rain_search_box(x, z, inst.rain_time, R, R / inst.wave_speed * inst.rain_intensity);
        int hits = 0;
        for (std::int64_t i = b.i0; i <= b.i1; ++i)
            for (std::int64_t j = b.j0; j <= b.j1; ++j)
                for (std::int64_t k = b.k0; k <= b.k1; ++k) hits += used.count(rain_cell_hash(i, j, k)) ? 1 : 0;
        return hits == expected_cells;
    }

    // Rain time at which the drop's ring has radius F (in texture units).
    double time_for_radius(const Drop& d, double F) const {
        return d.y + F / inst.wave_speed * inst.rain_intensity;
    }
};

bool has_nan(const ShadeSample& s) {
    const double values[] = {s.world_normal[0], s.world_normal[1], s.world_normal[2], s.color[0],
                             s.color[1],        s.color[2],        s.luminous,        s.diffuse,
                             s.specular,        s.mirror,          s.transparency,    s.refraction_index,
                             s.roughness};
    for (double v : values) {
        if (std::isnan(v)) return true;
    }
    return false;
}

TEST(RainHash, IsTheLatticeHashShiftedBy32AndWrapsLike32BitIntegers) {
    EXPECT_EQ(rain_cell_hash(32, 32, 32), 218);  // lattice_hash(0, 0, 0)
    const std::int64_t cells[][3] = {{0, 0, 0}, {-5, 17, 300}, {1000, -2000, 77}, {-32, -33, -1}};
    for (const auto& c : cells) {
        const int h = rain_cell_hash(c[0], c[1], c[2]);
        EXPECT_EQ(h, lattice_hash(static_cast<std::int32_t>(c[0] - 32), static_cast<std::int32_t>(c[1] - 32),
                                  static_cast<std::int32_t>(c[2] - 32)));
        EXPECT_EQ(h, rain_cell_hash(c[0] + 256, c[1] - 512, c[2] + 4096));
        EXPECT_EQ(h, rain_cell_hash(c[0] + (std::int64_t{1} << 32), c[1], c[2] - (std::int64_t{1} << 32)));
    }
}

TEST(RainProfile, CrestsAndTroughsAcrossTheRing) {
    const double width = 0.1;
    struct Case {
        double fraction;
        double profile;
    };
    // Exact up to the 0.1-degree step of the sine table.
    const Case cases[] = {{0.0, 0.5}, {0.1, 0.0}, {0.3, 1.0}, {0.5, 0.0}, {0.7, 1.0}, {0.9, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(rain_ring_profile(c.fraction * width, width), c.profile, 2e-5) << c.fraction;
    }
    EXPECT_NEAR(rain_ring_profile(0.099999, width), 0.5, 1e-3);  // back to 0.5 at the outer edge
    // The angle is truncated to tenths of a degree: 0.001 of a 0.1 ring is 9 degrees.
    EXPECT_EQ(rain_ring_profile(0.001, width), (1 - sin_tenths(90)) * 0.5);
}

TEST(RainSearch, NoDropsNeverChangesTheSample) {
    RainLattice L;
    // Every count below 1/3 truncates to no drop.
    for (int h = 0; h < noise_table_size; ++h) rain_drop_counts(L.inst.noise)[h] = 0.3333;
    rain_prepare_drops(L.inst);
    for (double t : {0.0, 0.7, 12.25, -3.0}) {
        L.inst.rain_time = t;
        for (double x = -2; x < 2; x += 0.37) {
            for (double z = -2; z < 2; z += 0.41) {
                ShadeSample s = jxhost::default_sample();
                s.object_position[0] = x;
                s.object_position[2] = z;
                const ShadeSample before = s;
                rain_evaluate(&L.inst, &s);
                EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
                EXPECT_EQ(L.inst.ripple_value, 0.0);
            }
        }
    }
}

TEST(RainSearch, RingSpansTheWidthAtImpactAndFadesToTheRadius) {
    RainLattice L;
    const Drop d = L.add(3, 5, -2, 1000);
    const double w = L.inst.ring_width;
    struct Case {
        double F;         // ring radius at the sample's time
        double fraction;  // position across the ring, inner edge 0
        double strength;  // expected before gain
    };
    const Case cases[] = {
        {0.0, 0.3, 1.0},  {0.0, 0.5, 0.0},   {0.0, 0.7, 1.0},    {0.5, 0.3, 0.5},
        {0.5, 0.7, 0.5},  {0.25, 0.3, 0.75}, {0.8, 0.3, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F " << c.F << " at " << c.fraction);
        L.inst.rain_time = L.time_for_radius(d, c.F);
        const double r = c.F + c.fraction * w;
        const double x = d.x - r * 0.6;
        const double z = d.z + r * 0.8;
        ASSERT_TRUE(L.alone_in_box(x, z, 1));
        const RainRipple rp = rain_ripple(L.inst, x, z);
        // contrast 0.5 leaves the strength as it is (up to the rounding of its exponent).
        EXPECT_NEAR(rp.value, c.strength, 1e-5);
    }
    // Just outside the ring on either side, and outside max_ring_radius: nothing.
    L.inst.rain_time = L.time_for_radius(d, 0.4);
    for (double r : {0.39, 0.51, 1.2}) {
        EXPECT_EQ(rain_ripple(L.inst, d.x + r, d.z).value, 0.0) << r;
    }
}

TEST(RainSearch, DropExactlyAtTheRadiusStillCounts) {
    // The radius set to the drop's rounded distance, at a sample whose squared distance
    // rounds above the square of that radius: the drop is not beyond the radius.
    RainLattice L;
    const Drop d = L.add(3, 5, -2, 1000);
    for (int n = 0; n < 100; ++n) {
        const double x = d.x - 0.5 - n * 1e-4;
        const double z = d.z + 0.3 + n * 0.7e-4;
        const double q = (d.x - x) * (d.x - x) + (d.z - z) * (d.z - z);
        const double r = std::sqrt(q);
        if (!(q > r * r)) continue;
        L.inst.max_ring_radius = r;
        L.inst.rain_time = L.time_for_radius(d, r - 0.07);  // the sample on the ring's second crest
        ASSERT_TRUE(L.alone_in_box(x, z, 1));
        EXPECT_NEAR(rain_ripple(L.inst, x, z).value, 0.07 / r, 1e-6);
        return;
    }
    FAIL() << "no sample whose squared distance rounds above the radius squared";
}

TEST(RainSearch, DefaultRingLivesOneUnitOfHostTime) {
    RainLattice L;
    const Drop d = L.add(0, 1, 0, 20000);
    const double impact = d.y / L.inst.rain_intensity;  // host time of impact
    auto value_at = [&](double host_time, double r) {
        rain_new_time(&L.inst, 0, host_time);
        EXPECT_TRUE(L.alone_in_box(d.x, d.z + r, 1));
        return rain_ripple(L.inst, d.x, d.z + r).value;
    };
    EXPECT_NEAR(value_at(impact + 0.5, 0.53), 0.5, 1e-5);
    EXPECT_NEAR(value_at(impact + 0.9, 0.93), 0.1, 1e-5);
    // At one unit the ring reaches the radius and its strength is gone.
    EXPECT_EQ(value_at(impact + 1.0, 1.03), 0.0);
    EXPECT_EQ(value_at(impact - 0.5, 0.03), 0.0);  // before impact no ring reaches 0.03 away
}

TEST(RainSearch, SlopesPointToTheStrongestDropWithLengthDepthTimesValue) {
    RainLattice L;
    const Drop d = L.add(-4, 2, 6, 777);
    L.inst.surface.bump_depth = 2.0;
    L.inst.rain_time = L.time_for_radius(d, 0.2);
    const double x = d.x + 0.23 * 0.6;
    const double z = d.z - 0.23 * 0.8;
    ASSERT_TRUE(L.alone_in_box(x, z, 1));
    const RainRipple rp = rain_ripple(L.inst, x, z);
    ASSERT_GT(rp.value, 0.7);
    EXPECT_NEAR(std::hypot(rp.slope_x, rp.slope_z), 2.0 * rp.value, 1e-12);
    EXPECT_LT(rp.slope_x, 0);  // the drop lies toward -x and +z
    EXPECT_GT(rp.slope_z, 0);

    // With the bump on, the texture normal gains the slopes on x and z.
    L.inst.surface.adjust_bump = 1;
    ShadeSample s = jxhost::default_sample();
    s.object_position[0] = x;
    s.object_position[2] = z;
    rain_evaluate(&L.inst, &s);
    double n[3] = {rp.slope_x, 0.0, 1.0 + rp.slope_z};
    vec_normalize(n);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.world_normal[k], n[k], 1e-12);
}

TEST(RainSearch, SampleOnTheDropUsesTheMinimumDistance) {
    RainLattice L;
    const Drop d = L.add(1, 1, 1, 5);
    L.inst.rain_time = d.y;  // the moment of impact
    ASSERT_TRUE(L.alone_in_box(d.x, d.z, 1));
    const RainRipple rp = rain_ripple(L.inst, d.x, d.z);
    // r = 0.001: 9 degrees into a 0.1 ring.
    EXPECT_NEAR(rp.value, gain(0.5, (1 - sin_tenths(90)) * 0.5), 1e-15);
    EXPECT_EQ(rp.slope_x, 0.0);
    EXPECT_EQ(rp.slope_z, 0.0);
}

TEST(RainSearch, OfEqualStrengthsTheFirstVisitedWins) {
    RainLattice L;
    L.inst.max_ring_radius = 2.0;
    // Same generator start: the same offsets in both cells and the same impact time.
    const Drop a = L.add(10, 4, 10, 4321);
    const Drop b = L.add(11, 4, 10, 4321);
    ASSERT_EQ(a.y, b.y);
    L.inst.rain_time = L.time_for_radius(a, 0.47);
    const double x = a.x + 0.5;  // halfway: 0.5 from each, 0.03 into both rings
    const double z = a.z;
    ASSERT_TRUE(L.alone_in_box(x, z, 2));
    const double F = (L.inst.rain_time - a.y) / L.inst.rain_intensity * L.inst.wave_speed;
    ASSERT_EQ(rain_ring_profile(std::fabs(a.x - x) - F, 0.1), rain_ring_profile(std::fabs(b.x - x) - F, 0.1));
    const RainRipple rp = rain_ripple(L.inst, x, z);
    ASSERT_GT(rp.value, 0.0);
    EXPECT_LT(rp.slope_x, 0.0);  // toward a, the smaller i
}

TEST(RainSearch, OfEqualStrengthsAcrossTimeCellsTheSmallerColumnWins) {
    // Drop a (column i, time cell 0): profile 1 at fade 0.5. Drop b (column i + 1, time
    // cell 1, just landed): profile 0.5 at fade 1. Both strengths are exactly 0.5, and a
    // comes first in the visiting order. Placed by hand on dyadic offsets so that every
    // distance and ring radius is exact.
    for (std::int64_t i = 0; i < 64; ++i) {
        RainLattice L;
        L.inst.wave_speed = 1.0;
        L.inst.rain_intensity = 1.0;
        L.inst.ring_width = 1.0;
        L.inst.rain_time = 1.25;
        const int ha = rain_cell_hash(i, 0, 0);
        const int hb = rain_cell_hash(i + 1, 1, 0);
        if (ha == hb) continue;
        L.used = {ha, hb};
        const double x = static_cast<double>(i) + 1.2999267578125;
        if (!L.alone_in_box(x, 0.5, 2)) continue;
        // r = 0.800048828125 at ring radius 0.5: 2700 tenths of a degree into the ring.
        L.inst.drop_sets[ha] = {1, 0, {{0.4998779296875, 0.75, 0.5}}};
        // r = 0.2000732421875 at ring radius 0: 1800 tenths.
        L.inst.drop_sets[hb] = {1, 0, {{0.5, 0.25, 0.5}}};
        const RainRipple rp = rain_ripple(L.inst, x, 0.5);
        EXPECT_EQ(rp.value, 0.5);
        EXPECT_EQ(rp.slope_x, -0.800048828125 * (0.5 / 0.800048828125));  // toward a
        EXPECT_EQ(rp.slope_z, 0.0);
        return;
    }
    FAIL() << "no column without colliding cells";
}

TEST(RainSearch, FartherDropDeeperInItsRingBeatsANearerOne) {
    // In one time cell: drop a 0.1 from the sample, 0.61 into a ring of width 0.5
    // (strength about 0.70), visited first; drop b 0.6 away, 0.7 into its ring (about
    // 0.75), in the next column, whose near edge is 0.59 away. The column may only be
    // passed over if no drop in it could beat a: its drops are at most a width inside
    // their rings.
    for (std::int64_t i = 1; i < 64; ++i) {
        RainLattice L;
        L.inst.wave_speed = 1.0;
        L.inst.rain_intensity = 1.0;
        L.inst.ring_width = 0.5;
        L.inst.rain_time = 1.5;
        const int ha = rain_cell_hash(i - 1, 1, 0);
        const int hb = rain_cell_hash(i, 1, 0);
        if (ha == hb) continue;
        L.used = {ha, hb};
        const double x = static_cast<double>(i) - 0.59;
        if (!L.alone_in_box(x, 0.5, 2)) continue;
        L.inst.drop_sets[ha] = {1, 0, {{0.31, 0.705, 0.5}}};
        L.inst.drop_sets[hb] = {1, 0, {{0.01, 0.25, 0.5}}};
        const RainRipple rp = rain_ripple(L.inst, x, 0.5);
        EXPECT_NEAR(rp.value, 0.75, 1e-5);
        EXPECT_GT(rp.slope_x, 0.0);  // toward b
        return;
    }
    FAIL() << "no column without colliding cells";
}

TEST(RainSearch, DropNotYetLandedAboveOneLeavesTheSampleUnchanged) {
    // A falling drop whose ring radius is -0.02: 0.03 into the ring at r = 0.01,
    // strength about 1.02, gain NaN. A landed drop, visited after it, also covers the
    // sample. The column i is the first whose box holds no other cell of their entries.
    for (std::int64_t i = 0; i < 64; ++i) {
        RainLattice L;
        L.inst.surface.adjust_bump = 1;
        L.inst.surface.adjust_specularity = 1;
        L.inst.surface.specularity_target = 0.9;
        const Drop falling = L.add(i, 3, 0, 9000);
        L.inst.rain_time = L.time_for_radius(falling, -0.02);
        const double x = falling.x + 0.01;
        const double z = falling.z;
        std::int32_t landed_start = -1;
        for (std::int32_t s0 = 0; s0 < rain_drop_modulus && landed_start < 0; ++s0) {
            const std::int32_t s1 = rain_drop_step(s0);
            const double X = static_cast<double>(i + 1) + s0 / 29282.0;
            const double Y = 3 + s1 / 29282.0;
            const double Z = rain_drop_step(s1) / 29282.0;
            const double F = (L.inst.rain_time - Y) / L.inst.rain_intensity * L.inst.wave_speed;
            const double gap = std::hypot(X - x, Z - z) - F;
            if (F > 0 && gap > 0.02 && gap < 0.08) landed_start = s0;
        }
        ASSERT_GE(landed_start, 0);
        if (rain_cell_hash(i + 1, 3, 0) == rain_cell_hash(i, 3, 0)) continue;
        L.add(i + 1, 3, 0, landed_start);
        if (!L.alone_in_box(x, z, 2)) continue;

        const RainRipple rp = rain_ripple(L.inst, x, z);
        EXPECT_TRUE(std::isnan(rp.value));
        ShadeSample s = jxhost::default_sample();
        s.object_position[0] = x;
        s.object_position[2] = z;
        const ShadeSample before = s;
        rain_evaluate(&L.inst, &s);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
        EXPECT_TRUE(std::isnan(L.inst.ripple_value));

        // The landed drop alone does change the sample.
        rain_drop_counts(L.inst.noise)[rain_cell_hash(i, 3, 0)] = 0.0;
        rain_prepare_drops(L.inst);
        ShadeSample s2 = before;
        rain_evaluate(&L.inst, &s2);
        EXPECT_GT(L.inst.ripple_value, 0.0);
        EXPECT_NE(std::memcmp(&s2, &before, sizeof s2), 0);
        EXPECT_FALSE(has_nan(s2));
        return;
    }
    FAIL() << "no column without colliding cells";
}

TEST(RainShade, DefaultsKeepOneMinusValueOfTheColorAndNothingElse) {
    error_text err = nullptr;
    auto* inst = static_cast<RainInstance*>(jxtest::handler(jx::rain_handler_activate).create(&err));
    rain_init(inst);
    rain_new_time(inst, 0, 7.0);
    int changed = 0;
    for (double x = -1; x < 1; x += 0.013) {
        ShadeSample s = jxhost::default_sample();
        s.object_position[0] = x;
        s.object_position[2] = 0.3 * x + 0.1;
        const ShadeSample before = s;
        rain_evaluate(inst, &s);
        const double w = inst->ripple_value;
        if (!(w > 0)) {
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
            continue;
        }
        ++changed;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.color[k], (1 - w) * before.color[k]);
        ShadeSample rest = s;
        std::memcpy(rest.color, before.color, sizeof rest.color);
        EXPECT_EQ(std::memcmp(&rest, &before, sizeof rest), 0);
    }
    EXPECT_GT(changed, 5);
    std::free(inst);
}

TEST(RainSearch, NonPositiveOrMissingWidthOrRadiusGivesNoRipples) {
    struct Case {
        double width, radius;
    };
    const Case cases[] = {{0.0, 1.0}, {-0.1, 1.0}, {nan_value, 1.0}, {0.1, 0.0},
                          {0.1, -1.0}, {0.1, -0.5}, {0.1, nan_value}, {0.1, inf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.radius);
        RainLattice L;
        const Drop d = L.add(2, 2, 2, 300);
        L.inst.rain_time = d.y;  // impact: with width 0.1 and radius 1 a ring at 0.03
        ASSERT_TRUE(L.alone_in_box(d.x, d.z, 1));
        L.inst.ring_width = c.width;
        L.inst.max_ring_radius = c.radius;
        for (double r : {0.0, 0.03, 0.2}) {
            ShadeSample s = jxhost::default_sample();
            s.object_position[0] = d.x + r;
            s.object_position[2] = d.z;
            const ShadeSample before = s;
            rain_evaluate(&L.inst, &s);
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
        }
    }
}

TEST(RainSearch, HugeRadiusIsNarrowedToTheCellBoundAndStillFindsNearRings) {
    // With the default speed and intensity the whole search fits up to a radius of 91.
    EXPECT_EQ(rain_search_radius(91.0, 1.0, 0.3), 91.0);
    for (double R : {92.0, 1e3, 1e300}) {
        const double r = rain_search_radius(R, 1.0, 0.3);
        EXPECT_GT(r, 85.0);
        EXPECT_LT(r, 92.0);
    }
    // Rainy settings are never narrowed: radii up to 5 with up to 1000 time cells per
    // unit of ring growth, either sign.
    for (double R : {0.05, 1.0, 2.5, 5.0}) {
        for (double speed : {0.001, 0.01, 0.1, 1.0, 10.0, -0.1}) {
            for (double ratio : {0.001, 1.0, 30.0, 1000.0}) {
                EXPECT_EQ(rain_search_radius(R, speed, speed * ratio), R) << R << " " << speed << " " << ratio;
            }
        }
    }
    // Slow waves under heavier rain stretch the time span instead.
    EXPECT_LT(rain_search_radius(1.0, 0.001, 1000.0), 0.1);

    RainLattice L;
    L.inst.max_ring_radius = 1e6;
    const Drop d = L.add(7, 9, -3, 123);
    L.inst.rain_time = L.time_for_radius(d, 0.5);
    const RainRipple rp = rain_ripple(L.inst, d.x - 0.53, d.z);
    EXPECT_LE(rp.cells, rain_max_cells);
    // The fade over a radius of 1e6 is negligible: the profile's crest.
    EXPECT_NEAR(rp.value, 1.0, 1e-5);
}

TEST(RainSearch, DamagedPositionsTimesAndRatesStayBoundedAndNaNFree) {
    const double positions[] = {0.3, -7.5, 1e300, -1e300, 3e9, -3e9, 2147483647.5, nan_value, inf, -inf};
    const double times[] = {0.0, 1e6, -1e6, 1e300, 3e9, nan_value, inf, -inf};
    struct Rates {
        double radius, speed, intensity;
    };
    const Rates rates[] = {{1.0, 1.0, 0.3}, {50.0, 0.001, 1e3}, {1e12, 1e-300, 1e300},
                           {1.0, -1.0, 0.3}, {1e300, 1e300, 1e300}, {5.0, nan_value, 0.3}};
    RainLattice L;
    // Fill every entry: all cells hold drops, the worst case for time spent.
    for (int h = 0; h < noise_table_size; ++h) {
        rain_drop_counts(L.inst.noise)[h] = 1.0;
        rain_drop_seeds(L.inst.noise)[h] = h / 255.0;
    }
    rain_prepare_drops(L.inst);
    L.inst.surface.adjust_bump = 1;
    for (const Rates& rt : rates) {
        L.inst.max_ring_radius = rt.radius;
        L.inst.wave_speed = rt.speed;
        L.inst.rain_intensity = rt.intensity;
        for (double t : times) {
            L.inst.rain_time = t;
            for (double x : positions) {
                ShadeSample s = jxhost::default_sample();
                s.object_position[0] = x;
                s.object_position[2] = -x * 0.5;
                const RainRipple rp = rain_ripple(L.inst, x, -x * 0.5);
                EXPECT_LE(rp.cells, rain_max_cells);
                rain_evaluate(&L.inst, &s);
                EXPECT_FALSE(has_nan(s)) << x << " " << t << " " << rt.radius;
            }
        }
    }
}

}  // namespace

namespace {

// The search exactly as the drop model reads, without the prepared drop sets, the
// far-drop shortcut or the cell bound: the shader must agree with it bit for bit.
RainRipple literal_ripple(const RainInstance& inst, double x, double z) {
    RainRipple out{0.0, 0.0, 0.0, inst.drop_state, 0};
    const double R = inst.max_ring_radius, T = inst.rain_time;
    const double L = R / inst.wave_speed * inst.rain_intensity;
    const double* counts = rain_drop_counts(inst.noise);
    const double* seeds = rain_drop_seeds(inst.noise);
    double best = 0;
    for (std::int64_t i = lattice_floor(x - R); i <= -std::int64_t{lattice_floor(-(x + R))}; ++i) {
        for (std::int64_t j = lattice_floor(T - L); j <= -std::int64_t{lattice_floor(-T)}; ++j) {
            for (std::int64_t k = lattice_floor(z - R); k <= -std::int64_t{lattice_floor(-(z + R))}; ++k) {
                const int h = rain_cell_hash(i, j, k);
                const int n = trunc_to_int(counts[h] * 3);
                if (n <= 0) continue;
                std::int32_t s = trunc_to_int(seeds[h] * 29281);
                for (int d = 0; d < n; ++d) {
                    const double X = static_cast<double>(i) + s / 29282.0;
                    s = (419 * s + 6173) % 29282;
                    const double Y = static_cast<double>(j) + s / 29282.0;
                    s = (419 * s + 6173) % 29282;
                    const double Z = static_cast<double>(k) + s / 29282.0;
                    s = (419 * s + 6173) % 29282;
                    const double dx = X - x, dz = Z - z;
                    double r = std::sqrt(dx * dx + dz * dz);
                    if (r > R) continue;
                    if (r < 0.001) r = 0.001;
                    const double F = (T - Y) / inst.rain_intensity * inst.wave_speed;
                    const double dd = r - F;
                    if (!(0 < dd && dd < inst.ring_width)) continue;
                    const double p = (1 - sin_tenths(trunc_to_int(dd * 9000 / inst.ring_width))) * 0.5;
                    const double st = p * (R - F) / R;
                    if (st > best) {
                        best = st;
                        out.value = gain(inst.contrast, st);
                        const double J = inst.surface.bump_depth * out.value / r;
                        out.slope_x = dx * J;
                        out.slope_z = dz * J;
                    }
                }
                out.drop_state = s;
            }
        }
    }
    return out;
}

using jxtest::same_bits;

// Distance, rounded as the search rounds it, from (x, z) to the first drop of the
// first cell holding drops in the column of (x + 1, z) at time cell t: setting the
// radius to it puts that drop exactly on the edge of the search.
double distance_to_a_drop(const RainInstance& inst, double x, double z, std::int64_t t) {
    const std::int64_t i = lattice_floor(x) + 1, k = lattice_floor(z);
    for (std::int64_t j = t; j < t + 256; ++j) {
        const int h = rain_cell_hash(i, j, k);
        if (trunc_to_int(rain_drop_counts(inst.noise)[h] * 3) <= 0) continue;
        const std::int32_t s = trunc_to_int(rain_drop_seeds(inst.noise)[h] * 29281);
        const double dx = (static_cast<double>(i) + s / 29282.0) - x;
        const double dz = (static_cast<double>(k) + rain_drop_step(rain_drop_step(s)) / 29282.0) - z;
        return std::sqrt(dx * dx + dz * dz);
    }
    return 1.0;
}

TEST(RainSearch, AgreesBitForBitWithTheLiteralSearch) {
    error_text err = nullptr;
    auto* inst = static_cast<RainInstance*>(jxtest::handler(jx::rain_handler_activate).create(&err));
    std::uint32_t lcg = 12345;
    auto uniform = [&] {
        lcg = lcg * 1664525u + 1013904223u;
        return (lcg >> 8) / 16777216.0;
    };
    // Magnitude from 10^lo to 10^hi, evenly in the exponent.
    auto log_uniform = [&](double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * uniform()); };
    int rippled = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        inst->noise.seed = static_cast<std::int32_t>(lcg & 0x7fff);
        // One round in four: heavy rain and slow waves (up to 5000 time cells per unit of
        // ring growth), thin rings, a sign flipped now and then; the rest ordinary rain.
        const bool heavy = round % 4 == 1;
        inst->max_ring_radius = round % 10 == 0 ? 1e-160 : heavy ? 0.05 + 1.2 * uniform() : 0.05 + 4 * uniform();
        inst->ring_width = heavy ? log_uniform(-3.3, -1) : 0.01 + 0.5 * uniform();
        inst->wave_speed = heavy ? log_uniform(-3, 1) : 0.2 + 2 * uniform();
        inst->rain_intensity = heavy ? inst->wave_speed * log_uniform(0, 3.7) : 0.05 + 1.5 * uniform();
        if (round % 8 == 3 || round % 16 == 13) inst->wave_speed = -inst->wave_speed;
        if (round % 16 == 5 || round % 16 == 13) inst->rain_intensity = -inst->rain_intensity;
        inst->contrast = uniform();
        inst->surface.bump_depth = 3 * uniform() - 1;
        rain_init(inst);
        rain_new_time(inst, 0, 40 * uniform() - 10);
        const double radius = inst->max_ring_radius;
        for (int n = 0; n < (heavy ? 10 : 50); ++n) {
            const double x = 20 * uniform() - 10, z = 20 * uniform() - 10;
            inst->max_ring_radius = n % 5 == 4 && round % 10 != 0
                                        ? distance_to_a_drop(*inst, x, z, lattice_floor(inst->rain_time) - n)
                                        : radius;
            const RainRipple a = rain_ripple(*inst, x, z);
            const RainRipple b = literal_ripple(*inst, x, z);
            ASSERT_TRUE(same_bits(a.value, b.value)) << x << " " << z;
            ASSERT_TRUE(same_bits(a.slope_x, b.slope_x));
            ASSERT_TRUE(same_bits(a.slope_z, b.slope_z));
            ASSERT_EQ(a.drop_state, b.drop_state);
            rippled += a.value != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(rippled, 1000);
    std::free(inst);
}

}  // namespace
