// Rivets evaluation: rivet cells and ellipses, dome and bevel slopes, channels on and off
// rivets, the per-panel shade, the angular projections, and damaged settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/shade_sample.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "noise/noise_context.h"
#include "shaders/rivets/rivets.h"
#include "tests/test_support.h"

namespace {

using namespace jx;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A default instance, changed by `edit` before its init.
template <typename Edit>
RivetsInstance prepared(Edit edit) {
    // The edit runs between creation and rivets_init(), so whatever init derives is derived from
    // the edited settings. Changing a field afterwards may need the derived part rebuilt.
    error_text err = nullptr;
    auto* p = static_cast<RivetsInstance*>(jxtest::handler(jx::rivets_handler_activate).create(&err));
    edit(*p);
    rivets_init(p);
    RivetsInstance inst;
    // The instance is copied byte by byte and its block released with std::free, with no further
    // clean-up. That holds only while it owns no other memory and keeps no pointer into itself.
    std::memcpy(&inst, p, sizeof inst);
    std::free(p);
    return inst;
}
RivetsInstance prepared() {
    return prepared([](RivetsInstance&) {});
}

// Planar along Z with centre 0: (u, v) is the position's (x, y).
ShadeSample evaluated(RivetsInstance& inst, double u, double v, ShadeSample s = jxhost::default_sample()) {
    // The sample is taken by value, so the caller's host sample stays as it was. The instance is a
    // reference because evaluation stores tex_u, tex_v and the bump slopes in it, which some tests
    // read afterwards.
    s.object_position[0] = u;
    s.object_position[1] = v;
    rivets_evaluate(&inst, &s);
    return s;
}

// Looks at the normal and the shading channels only. Infinities pass.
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

TEST(RivetsPattern, RivetCellsEllipsesAndBevelsOfTheDefaultLayout) {
    // The bevel slope is -0.8 * sqrt(1 - d / w) at distance d from the seam. With d = 0.002 and
    // the default width w = 0.004 that is -0.8 * sqrt(0.5).
    const double bevel = -0.8 * std::sqrt(0.5);  // about -0.5657
    struct Case {
        double u, v;
        bool double_x;
        bool on;
        double du, dv;
    };
    // In this layout cells are 0.1 wide with the rivet in the middle, and the radius is 0.008: an
    // offset of 0.007 is inside with slope 75 * 0.007 = 0.525, and 0.009 is outside.
    const Case cases[] = {
        {0.05, 0.05, true, true, 0, 0},                 // centre of the rivet of cell (0, 0)
        {0.05 + 0.007, 0.05, true, true, 75 * 0.007, 0},
        {0.05 + 0.009, 0.05, true, false, 0, 0},
        {0.05, 0.05 - 0.0079, true, true, 0, -75 * 0.0079},
        {0.95, 0.55, true, true, 0, 0},                 // last column, double rivets on
        {0.95, 0.55, false, false, 0, 0},
        {0.55, 0.95, false, true, 0, 0},                // last row: double_rivets_y still on
        {0.55, 0.55, true, false, 0, 0},                // inner cell, far from every seam
        {0.002, 0.55, true, false, bevel, 0},           // left seam, rivet column outside the ellipse
        {0.998, 0.55, true, false, -bevel, 0},          // right seam rises the other way
        {0.55, 0.002, true, false, 0, bevel},
        {0.002, 0.998, true, false, bevel, -bevel},
        {0.004, 0.55, true, false, 0, 0},               // at the bevel width: strict comparison
        {-0.95, 3.05, true, true, 0, 0},                // panels repeat, negative u included
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v << " double_x " << c.double_x);
        const RivetsInstance inst = prepared([&](RivetsInstance& r) { r.double_rivets_x = c.double_x; });
        const RivetsPattern p = rivets_pattern(inst, c.u, c.v);
        EXPECT_EQ(p.on_rivet, c.on);
        // Set even where both slopes are zero, since it follows the bump switch and not the
        // result.
        EXPECT_TRUE(p.bump_set);
        EXPECT_NEAR(p.du, c.du, 1e-9);
        EXPECT_NEAR(p.dv, c.dv, 1e-9);
    }
    // A literal number, so a slip in the formula for bevel above can not hide the same slip in the
    // code.
    EXPECT_NEAR(rivets_pattern(prepared(), 0.002, 0.55).du, -0.5657, 5e-5);
}

TEST(RivetsPattern, RadiiStretchTheEllipseAndDepthsScaleTheSlopes) {
    const RivetsInstance inst = prepared([](RivetsInstance& r) {
        r.rivet_radius_x = 2.0;  // half-width 0.016 along u
        r.rivet_depth = 2.0;
        r.edge_depth = 3.0;
        r.edge_width_y = 2.5;    // bevel 0.01 wide across v
    });
    // 0.015 lies inside the stretched half-width of 0.016, while the v radius stays at 0.008 and
    // leaves out 0.009.
    EXPECT_TRUE(rivets_pattern(inst, 0.05 + 0.015, 0.05).on_rivet);
    EXPECT_FALSE(rivets_pattern(inst, 0.05, 0.05 + 0.009).on_rivet);
    // The dome slope along u is measured in the circle's units: fx * ry / rx.
    EXPECT_NEAR(rivets_pattern(inst, 0.05 + 0.01, 0.05).du, 75 * 2.0 * 0.005, 1e-9);
    // A quarter of the way into the widened bevel, 0.0025 of 0.01, leaves sqrt(1 - 0.25); the edge
    // depth of 3 multiplies the slope.
    EXPECT_NEAR(rivets_pattern(inst, 0.55, 0.0025).dv, -0.8 * 3.0 * std::sqrt(0.75), 1e-9);
}

TEST(RivetsEvaluate, RivetTakesItsColorAndSpecularTimesThePanelShade) {
    RivetsInstance inst = prepared();
    const ShadeSample s = evaluated(inst, 0.05, 0.05);
    const double k = rivets_panel_shade(inst, 0, 0);
    // Makes sure the shade is really at work; with k = 1 the colour checks would pass even if it
    // were never applied.
    EXPECT_LT(k, 1.0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.color[c], 150 * 0.00392156862745098 * k);
    // The panel shade multiplies the colour alone: specular is exactly 1 although k is below 1.
    EXPECT_EQ(s.specular, 1.0);
    EXPECT_EQ(s.world_normal[0], 0.0);
    EXPECT_EQ(s.world_normal[1], 0.0);
    EXPECT_EQ(s.world_normal[2], 1.0);
    EXPECT_EQ(inst.tex_u, 0.05);
    EXPECT_EQ(inst.tex_v, 0.05);

    // The dome tilts the normal by its slopes.
    const ShadeSample d = evaluated(inst, 0.055, 0.053);
    // The point lies (0.005, 0.003) from the rivet's centre, giving slopes 0.375 and 0.225. On a
    // surface facing +z the tilted normal is (du, dv, 1) brought to unit length.
    double n[3] = {inst.bump_du, inst.bump_dv, 1};
    EXPECT_NEAR(inst.bump_du, 75 * 0.005, 1e-9);
    EXPECT_NEAR(inst.bump_dv, 75 * 0.003, 1e-9);
    vec_normalize(n);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.world_normal[c], n[c], 1e-12);
}

TEST(RivetsEvaluate, OnePanelHasOneShade) {
    // Switching the mottling off leaves the panel shade as the only factor, so the results can be
    // compared exactly.
    RivetsInstance inst = prepared([](RivetsInstance& r) { r.use_panel_noise = 0; });
    const ShadeSample host = jxhost::default_sample();
    const double k = rivets_panel_shade(inst, 0, 0);
    // Panel points and rivets of panel (0, 0) all take the factor k.
    const double points[][2] = {{0.3, 0.3}, {0.51, 0.77}, {0.97, 0.02}};
    for (const auto& uv : points) {
        const ShadeSample s = evaluated(inst, uv[0], uv[1]);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s.color[c], host.color[c] * k) << uv[0] << " " << uv[1];
        EXPECT_EQ(s.specular, host.specular);
    }
    // A rivet of the same panel, in its first column, takes the same k on its own colour.
    EXPECT_EQ(evaluated(inst, 0.05, 0.45).color[0], 150 * 0.00392156862745098 * k);
    // Neighbouring panels differ (the noise's row argument is the panel row).
    const std::int32_t panels[][2] = {{1, 0}, {0, 1}, {-1, -1}};
    for (const auto& pq : panels) {
        const double other = rivets_panel_shade(inst, pq[0], pq[1]);
        EXPECT_NE(other, k);
        EXPECT_EQ(evaluated(inst, pq[0] + 0.3, pq[1] + 0.3).color[1], host.color[1] * other);
    }
    // Swapping row and column must give another shade, so a mix-up of the two noise arguments
    // shows.
    EXPECT_NE(rivets_panel_shade(inst, 1, 2), rivets_panel_shade(inst, 2, 1));
}

TEST(RivetsEvaluate, PanelShadeIsTheValueNoiseAtThePanelsLatticePoint) {
    // The plain form: the value noise at (row, column, 117), to the bit, for panels
    // near the origin, at random and at the ends of the 32-bit range, over several
    // seeds and randomisations, damaged ones included.
    std::uint32_t lcg = 4242;
    // Unsigned arithmetic wraps by definition, and the cast then covers the whole signed range,
    // negative panel numbers included.
    auto next = [&] {
        lcg = lcg * 1664525u + 1013904223u;
        return static_cast<std::int32_t>(lcg);
    };
    const std::int32_t ends[] = {0, 1, -1, 117, 255, 256, -256, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
    for (double cr : {0.2, 1.0, 0.0011, -0.5, 1e300, inf, nan_value}) {
        for (std::int32_t seed : {29478, 0, 7, 32767}) {
            RivetsInstance inst = prepared([&](RivetsInstance& r) { r.color_randomization = cr; });
            inst.noise.seed = seed;
            // The seed was changed after rivets_init(), so the noise table has to be rebuilt from
            // it before either form is evaluated.
            value_table_init(inst.noise);
            auto expect_plain = [&](std::int32_t px, std::int32_t py) {
                // The panel's row comes first in the noise call, then its column, the reverse of
                // rivets_panel_shade()'s argument order.
                const double plain = 1 - cr * jx::fabs(value_noise(py, px, 117.0, inst.noise));
                const double got = rivets_panel_shade(inst, px, py);
                // Comparing bytes lets a NaN randomisation match itself, which == would never
                // allow, and separates 0.0 from -0.0.
                ASSERT_EQ(std::memcmp(&got, &plain, sizeof got), 0) << px << " " << py << " cr " << cr;
            };
            for (std::int32_t a : ends) {
                // An ASSERT inside the lambda leaves only the lambda; the outer macro passes the
                // stop on, so one bad pair does not flood the log.
                for (std::int32_t b : ends) ASSERT_NO_FATAL_FAILURE(expect_plain(a, b));
            }
            for (int n = 0; n < 2000; ++n) {
                // Odd n takes any 32-bit panel number and even n one from -39 to 39, as % keeps
                // the sign of its left side.
                const std::int32_t px = n % 2 ? next() : next() % 40, py = n % 2 ? next() : next() % 40;
                ASSERT_NO_FATAL_FAILURE(expect_plain(px, py));
            }
        }
    }
}

TEST(RivetsEvaluate, ShadeIsSkippedUpToATenthOfAPercent) {
    const ShadeSample host = jxhost::default_sample();
    for (double cr : {0.0, 0.001, -0.5}) {
        RivetsInstance inst = prepared([&](RivetsInstance& r) {
            r.use_panel_noise = 0;
            r.color_randomization = cr;
        });
        EXPECT_EQ(evaluated(inst, 0.3, 0.3).color[0], host.color[0]) << cr;
    }
    RivetsInstance inst = prepared([](RivetsInstance& r) {
        r.use_panel_noise = 0;
        r.color_randomization = 0.0011;
    });
    EXPECT_NE(evaluated(inst, 0.3, 0.3).color[0], host.color[0]);
}

TEST(RivetsEvaluate, MottlingDarkensPanelsWithinTheStrengthAndSparesRivets) {
    // Without the per-panel shade, dividing the result by the host's value gives the mottling
    // factor alone.
    RivetsInstance inst = prepared([](RivetsInstance& r) { r.color_randomization = 0; });
    const ShadeSample host = jxhost::default_sample();
    double lo = 1, hi = 0;
    // A slanted line through about three panels. Points on rivets are skipped because they take
    // the rivet's own colour and specular.
    for (double u = 0.1; u < 3; u += 0.0731) {
        const double v = 0.6 * u + 0.15;
        if (rivets_pattern(inst, u, v).on_rivet) continue;
        const ShadeSample s = evaluated(inst, u, v);
        const double fc = s.color[0] / host.color[0];
        const double fs = s.specular / host.specular;
        EXPECT_EQ(s.color[1], s.color[0]);
        for (double f : {fc, fs}) {
            EXPECT_GE(f, 1 - inst.noise_strength);
            EXPECT_LE(f, 1.0);
            lo = std::fmin(lo, f);
            hi = std::fmax(hi, f);
        }
    }
    // Two different factors are enough to show that the mottling varies and is not a flat
    // darkening.
    EXPECT_LT(lo, hi);
    const ShadeSample r = evaluated(inst, 0.05, 0.05);
    EXPECT_EQ(r.color[0], 150 * 0.00392156862745098);
    EXPECT_EQ(r.specular, 1.0);
}

// A host normal of length 2 must come out with length 1 on a bevel, in the rivet column and on the
// bare panel alike, with no tilt in any of them.
TEST(RivetsEvaluate, WithoutBumpTheNormalIsStillRewrittenAtUnitLength) {
    RivetsInstance inst = prepared([](RivetsInstance& r) { r.adjust_bump = 0; });
    ShadeSample host = jxhost::default_sample();
    host.world_normal[2] = 2.0;
    for (double u : {0.002, 0.05, 0.3}) {
        const ShadeSample s = evaluated(inst, u, 0.55, host);
        EXPECT_EQ(s.world_normal[2], 1.0) << u;
        EXPECT_EQ(s.world_normal[0], 0.0);
    }
    EXPECT_FALSE(rivets_pattern(inst, 0.002, 0.55).bump_set);
}

TEST(RivetsEvaluate, AngularMappingsReduceTheAngleAndUseTheirTiltPairs) {
    struct Case {
        std::int32_t mapping;
        double sign_e2;  // (e1, e2) = (dv, -du) or (dv, du)
    };
    const Case cases[] = {{mapping_cylindrical, -1}, {mapping_spherical, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping);
        RivetsInstance inst = prepared([&](RivetsInstance& r) {
            r.mapping = c.mapping;
            r.color_randomization = 0;
            r.use_panel_noise = 0;
        });
        ShadeSample s = jxhost::default_sample();
        // Below the X axis: atan2 gives a negative angle, reduced into [0, 2 pi). The
        // angle 5.002 and the height 0.003 put the sample into both bevels, unequally.
        s.object_position[0] = std::cos(5.002);
        s.object_position[1] = std::sin(5.002);
        s.object_position[2] = 0.003;
        // A tilted unit normal, 0.36 + 0.64 = 1, so the tilt has to be applied about the host's
        // normal and not about a fixed axis.
        s.world_normal[0] = 0.6;
        s.world_normal[2] = 0.8;
        TextureFrame f;
        // Builds the expected normal from the separate steps: frame, projection, pattern, tilt,
        // then back into the sample. The projection needs the frame begun first and leaves u and v
        // in it for the pattern.
        texture_frame_begin(f, s, inst.mapping, inst.axis, in_plane_common);
        rivets_project(f, s.object_position);
        EXPECT_NEAR(f.u, 5.002, 1e-12);
        const RivetsPattern p = rivets_pattern(inst, f.u, f.v);
        EXPECT_NEAR(p.du, -0.8 * std::sqrt(0.5), 1e-6);
        // The height 0.003 is three quarters of the 0.004 bevel, so sqrt(0.25) remains. Unequal
        // slopes reveal swapped tilt amounts.
        EXPECT_NEAR(p.dv, -0.8 * std::sqrt(0.25), 1e-5);
        bump_normal_amounts(f, p.dv, c.sign_e2 * p.du);
        ShadeSample expected = s;
        normal_from_texture(expected, f.n);
        // Runs last because it overwrites s, from which the expected sample was copied.
        rivets_evaluate(&inst, &s);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.world_normal[k], expected.world_normal[k], 1e-15);
    }
}

TEST(RivetsEvaluate, DamagedSettingsAndPositionsPlaceNoRivetAndWriteNoNaN) {
    struct Case {
        const char* what;
        void (*edit)(RivetsInstance&);
        bool bevel_x;  // the left seam's bevel survives
    };
    const Case cases[] = {
        {"no rivets along u", [](RivetsInstance& r) { r.rivets_per_panel_x = 0; }, true},
        {"no rivets along v", [](RivetsInstance& r) { r.rivets_per_panel_y = 0; }, true},
        {"zero panel width", [](RivetsInstance& r) { r.panel_size_x = 0; }, false},
        {"zero panel height", [](RivetsInstance& r) { r.panel_size_y = 0; }, true},
        {"NaN panel width", [](RivetsInstance& r) { r.panel_size_x = nan_value; }, false},
        {"infinite panel width", [](RivetsInstance& r) { r.panel_size_x = inf; }, false},
        {"zero rivet width", [](RivetsInstance& r) { r.rivet_radius_x = 0; }, true},
    };
    // Every pair is tried, 100 points per case. 3e9 and 1e300 lie beyond the 32-bit range, so cell
    // and panel numbers can not simply be cast.
    const double coords[] = {0.002, 0.05, 0.55, -3.95, 1e300, -1e300, 3e9, nan_value, inf, -inf};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RivetsInstance inst = prepared(c.edit);
        for (double u : coords) {
            for (double v : coords) {
                // Holds even at (0.05, 0.05), a rivet's centre in the default layout.
                EXPECT_FALSE(rivets_pattern(inst, u, v).on_rivet) << u << " " << v;
                const ShadeSample s = evaluated(inst, u, v);
                EXPECT_FALSE(has_nan(s)) << u << " " << v;
                // The normal keeps unit length even where the coordinate itself is NaN or
                // infinite.
                EXPECT_NEAR(std::hypot(s.world_normal[0], s.world_normal[1], s.world_normal[2]), 1.0, 1e-12);
            }
        }
        // The bevel across u needs a usable panel width only. A zero rivet count leaves it at full
        // slope, while a zero, NaN or infinite width flattens it to exactly 0.
        const double du = rivets_pattern(inst, 0.002, 0.55).du;
        if (c.bevel_x) {
            EXPECT_NEAR(du, -0.8 * std::sqrt(0.5), 1e-9);
        } else {
            EXPECT_EQ(du, 0.0);
        }
    }
    // Negative counts and sizes are odd layouts, not errors: still nothing NaN.
    RivetsInstance odd = prepared([](RivetsInstance& r) {
        // Several odd values together, so their combined effects are covered; only the absence of
        // NaN is promised here, not a particular layout.
        r.rivets_per_panel_x = -3;
        r.panel_size_y = -1.5;
        r.edge_width_x = -2;
        r.rivet_radius_y = 0;
    });
    for (double u : coords) {
        for (double v : coords) EXPECT_FALSE(has_nan(evaluated(odd, u, v))) << u << " " << v;
    }
    // Counts at the ends of the 32-bit range: the last rivet index must not wrap.
    RivetsInstance extreme = prepared([](RivetsInstance& r) {
        // Subtracting 1 from the smallest count would overflow a signed 32-bit integer, while the
        // largest count makes cell numbers that barely fit.
        r.rivets_per_panel_x = std::numeric_limits<std::int32_t>::min();
        r.rivets_per_panel_y = std::numeric_limits<std::int32_t>::max();
    });
    for (double u : coords) {
        for (double v : coords) EXPECT_FALSE(has_nan(evaluated(extreme, u, v))) << u << " " << v;
    }
}

}  // namespace
