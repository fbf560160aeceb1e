// Scale shader evaluation: owner search, ramps, slopes, turbulence, types, darkening, damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "host/shade_sample.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/scale2/scale2.h"

namespace {

using jx::Scale2Instance;
using jx::Scale2Owner;

// Inputs such as 0.05 and 0.1 have no exact binary form, so figures that pass through a
// subtraction or a ramp are compared within this margin. Results that must come out exact use
// EXPECT_EQ instead.
constexpr double tol = 1e-12;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Defaults with plain Planar mapping along Z, so (u, v) = (x, y) of the position.
Scale2Instance prepared(int geometry = jx::scale2_scales) {
    Scale2Instance s;
    // Clearing the whole record first gives every byte a known value, including those of fields
    // that the defaults table doesn't cover.
    std::memset(&s, 0, sizeof s);
    jx::shader_defaults(jx::scale2_parts, s);
    s.geometry = geometry;
    s.mapping = 0;
    s.axis = 2;
    // With one scale type scale2_color leaves the incoming color alone, so layout and shading
    // tests see no type colors. The color tests raise this number themselves.
    s.scale_types = 1;
    // Init comes last because it derives half sizes, unit colors and noise seeds from the
    // settings. A test that later changes a size, color or seed has to call it again, while
    // mapping, axis and the switches are changed below without it.
    jx::scale2_init(&s);
    return s;
}

jx::ShadeSample sample_at(double x, double y, double z) {
    jx::ShadeSample smp = jxhost::default_sample();
    smp.object_position[0] = x;
    smp.object_position[1] = y;
    smp.object_position[2] = z;
    return smp;
}

// A point and the scale that must own it, for a width and height of 0.1. An even column c is
// centred at u = 0.05 * (c + 1) with its base at row * 0.1. An odd one is centred at 0.05 * (c -
// 1) with its base half a row higher. So row -1, column 3 has centre 0.1 and base -0.05. The local
// coordinates u_l and y_l are the distances from that centre and base.
struct OwnerCase {
    double u, v;
    int row, col;
    double u_l, y_l;
};

void expect_owner(const Scale2Owner& o, const OwnerCase& c) {
    EXPECT_EQ(o.row, c.row);
    EXPECT_EQ(o.col, c.col);
    EXPECT_NEAR(o.u_l, c.u_l, tol);
    EXPECT_NEAR(o.y_l, c.y_l, tol);
}

TEST(Scale2Layout, ScalesOwnerAmongSixCandidates) {
    const Scale2Instance s = prepared();
    // For (0.07, 0.01) the owner is row -1, column 3: u_l = 0.07 - 0.1 = -0.03 and y_l = 0.01 +
    // 0.05 = 0.06. The last case repeats the pattern at negative coordinates, where rounding
    // toward zero instead of down would pick the wrong row and column.
    const OwnerCase cases[] = {
        {0.05, 0.06, 0, 0, 0.0, 0.06},      // own scale
        {0.0, 0.055, 0, 1, 0.0, 0.005},     // left, half a row up
        {0.09, 0.08, 0, 3, -0.01, 0.03},    // right, half a row up
        {0.02, 0.01, -1, 1, 0.02, 0.06},    // left, half a row down
        {0.07, 0.01, -1, 3, -0.03, 0.06},   // right, half a row down
        {0.04, 0.001, -1, 0, -0.01, 0.101}, // the row below
        {0.05, 0.0, 0, 0, 0.0, 0.0},        // tip of the own scale
        {-0.06, -0.04, -1, -2, -0.01, 0.06},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ")");
        expect_owner(jx::scale2_scales_owner(s, c.u, c.v), c);
    }
}

TEST(Scale2Layout, SquaresOwner) {
    const Scale2Instance s = prepared(jx::scale2_squares);
    // Rows and columns are numbered as for scales. At v = 0.07 the points u = 0.02 and 0.08 belong
    // to the half-raised neighbours in columns 1 and 3, while u = 0.05 stays with column 0.
    const OwnerCase cases[] = {
        {0.02, 0.07, 0, 1, 0.02, 0.02},
        {0.08, 0.07, 0, 3, -0.02, 0.02},
        {0.05, 0.07, 0, 0, 0.0, 0.07},
        {0.005, 0.02, -1, 1, 0.005, 0.07},
        {0.095, 0.02, -1, 3, -0.005, 0.07},
        {0.05, 0.02, 0, 0, 0.0, 0.02},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ")");
        expect_owner(jx::scale2_squares_owner(s, c.u, c.v), c);
        // The general entry must choose the squares search from the geometry setting and return
        // the same owner as the direct call.
        expect_owner(jx::scale2_owner(s, c.u, c.v), c);
    }
}

TEST(Scale2Layout, GeometryOutOfRangeDrawsScales) {
    Scale2Instance s = prepared();
    s.geometry = 7;
    // Only row, column, u_l and y_l of the expected case are compared, so its leading u and v are
    // left at 0. The result is that of the scales table for the same point.
    expect_owner(jx::scale2_owner(s, 0.0, 0.055), {0, 0, 0, 1, 0.0, 0.005});
}

TEST(Scale2Shading, RampsAndSlopesOfScales) {
    const Scale2Instance s = prepared();
    struct Case {
        double u, v;
        double diffuse, specular_factor, du, dv;
    };
    // The expected diffuse falls in a straight line from 1.0 at y_l = 0 to 0.4 at y_l = 0.1, and
    // the specular factor from 1 to 0. For y_l = 0.06 that gives 1 - 0.6 * 0.6 = 0.64 and 1 - 0.6
    // = 0.4. The last point has y_l = 0.101 and must stop at the end values instead of running
    // below them.
    const Case cases[] = {
        {0.05, 0.06, 0.64, 0.4, 0.0, 0.0},
        {0.0, 0.055, 0.97, 0.95, 0.0, -0.15},
        {0.02, 0.01, 0.64, 0.4, 0.6, 0.0},
        {0.07, 0.01, 0.64, 0.4, -0.9, 0.0},
        {0.05, 0.0, 1.0, 1.0, 0.0, -0.2},
        {0.04, 0.001, 0.4, 0.0, -0.3, 0.0},  // the row below: y_l above H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ")");
        const Scale2Owner o = jx::scale2_owner(s, c.u, c.v);
        // Both values are changed in place, so they are set afresh for each case. The specular
        // result is a share of what came in, hence the 0.5 in its check.
        double diffuse = 0.8;
        double specular = 0.5;
        jx::scale2_shade(s, o.y_l, diffuse, specular);
        EXPECT_NEAR(diffuse, c.diffuse, tol);
        EXPECT_NEAR(specular, 0.5 * c.specular_factor, tol);
        const jx::Scale2Slopes sl = jx::scale2_slopes(s, o);
        // The sideways slope is 30 times u_l in these figures: 0.02 gives 0.6 and -0.03 gives
        // -0.9. The lengthwise slope is -0.2 at the tip, -0.15 at y_l = 0.005 and gone by 0.06.
        EXPECT_NEAR(sl.du, c.du, tol);
        EXPECT_NEAR(sl.dv, c.dv, tol);
    }
    // Exactly H up: the top of the ramp.
    double diffuse = 0.8;
    double specular = 0.5;
    jx::scale2_shade(s, 0.1, diffuse, specular);
    // The end of the ramp must give the minimum itself, with no rounding residue, so these two
    // checks allow no tolerance.
    EXPECT_EQ(diffuse, 0.4);
    EXPECT_EQ(specular, 0.0);
}

TEST(Scale2Shading, SlopesOfSquares) {
    const Scale2Instance s = prepared(jx::scale2_squares);
    // The middle of a square is flat across its width, and 0.0339 lies just inside the point where
    // the edge begins to bend.
    for (double u_l : {0.0, 0.03, 0.0339, -0.0339}) {
        EXPECT_EQ(jx::scale2_slopes(s, {0, 0, u_l, 0.05}).du, 0.0) << u_l;
    }
    const double right = jx::scale2_slopes(s, {0, 0, 0.04, 0.05}).du;
    const double left = jx::scale2_slopes(s, {0, 0, -0.04, 0.05}).du;
    EXPECT_GT(right, 0.0);
    // The slope grows with the square of the distance past 0.034. At u_l = 0.04 that distance is
    // 0.006, which gives 0.2 * 0.006 * 0.006, about 7.2e-6; the margin is therefore far tighter
    // than tol.
    EXPECT_NEAR(right, 0.2 * 0.006 * 0.006, 1e-15);
    EXPECT_NEAR(left, -right, 1e-18);
    EXPECT_NEAR(jx::scale2_slopes(s, {0, 0, 0.0, 0.0}).dv, -0.2, tol);
    // Halfway to 0.006 the tip slope has lost only a quarter of its size, from 0.2 to 0.15, so it
    // doesn't fade linearly. Just past 0.006 it must be exactly zero.
    EXPECT_NEAR(jx::scale2_slopes(s, {0, 0, 0.0, 0.003}).dv, -0.15, tol);
    EXPECT_EQ(jx::scale2_slopes(s, {0, 0, 0.0, 0.0061}).dv, 0.0);
}

TEST(Scale2Evaluate, WritesRampsAndTiltsAlongTheScaleOwnAxes) {
    Scale2Instance s = prepared();
    jx::ShadeSample smp = sample_at(0.05, 0.06, 0);
    jx::scale2_evaluate(&s, &smp);
    EXPECT_NEAR(smp.diffuse, 0.64, tol);
    EXPECT_NEAR(smp.specular, 0.2 * 0.4, tol);
    // This point lies on the centre line with y_l = 0.06, so both slopes are 0 and the normal must
    // come back unchanged to the bit.
    EXPECT_EQ(smp.world_normal[2], 1.0);
    EXPECT_EQ(smp.color[0], 0.5);  // one type, no darkening: the host's color

    // Planar along X takes u from Y and v from Z (not Z then Y).
    s.axis = 0;
    // Here u = 0.02 and v = 0.01, which the slope table gives as du = 0.6 and dv = 0. Taking Z for
    // u would land on another part of the layout and tilt the normal differently. The 5 along X
    // must have no influence.
    smp = sample_at(5, 0.02, 0.01);
    smp.world_normal[0] = 1;
    smp.world_normal[2] = 0;
    jx::scale2_evaluate(&s, &smp);
    // The tilted normal (1, 0.6, 0) is scaled back to unit length, so each component is divided by
    // sqrt(1 + 0.6 * 0.6), about 1.166.
    const double len = std::sqrt(1 + 0.36);
    EXPECT_NEAR(smp.world_normal[0], 1 / len, tol);
    EXPECT_NEAR(smp.world_normal[1], 0.6 / len, tol);
    EXPECT_NEAR(smp.world_normal[2], 0.0, tol);

    // Cylindrical and Spherical tilt by (du, dv) as well.
    for (int mapping : {1, 2}) {
        SCOPED_TRACE(mapping);
        s.mapping = mapping;
        s.axis = 2;
        const double angle = 0.02;  // u; v = 0.01 along the axis or as latitude
        // Both points lie at radius 1 around Z and lead to the same (u, v) = (0.02, 0.01) as the
        // planar case. One expected normal therefore serves both mappings. The coordinates come
        // out of cos and sin, so the checks below allow 1e-9.
        smp = mapping == 1 ? sample_at(std::cos(angle), std::sin(angle), 0.01)
                           : sample_at(std::cos(angle) * std::cos(0.01), std::sin(angle) * std::cos(0.01),
                                       std::sin(0.01));
        smp.world_normal[0] = 1;
        smp.world_normal[2] = 0;
        jx::scale2_evaluate(&s, &smp);
        // n = (1, 0, 0): both tangents give (1, du, 0) for du = 0.6, dv = 0.
        EXPECT_NEAR(smp.world_normal[0], 1 / len, 1e-9);
        EXPECT_NEAR(smp.world_normal[1], 0.6 / len, 1e-9);
        EXPECT_NEAR(smp.world_normal[2], 0.0, 1e-9);
    }
}

TEST(Scale2Turbulence, ZeroAmplitudeKeepsTheLayout) {
    Scale2Instance plain = prepared();
    Scale2Instance turbulent = plain;
    turbulent.use_turbulence = 1;
    // The passes still run with the default octave count, but each adds zero times a direction.
    // That must leave u and v unchanged, not merely close.
    jx::scale2_turbulence(turbulent) = 0;
    for (double u : {-0.33, 0.0, 0.02, 0.07, 1.234}) {
        for (double v : {-0.5, 0.001, 0.055, 0.7}) {
            jx::ShadeSample a = sample_at(u, v, 0);
            jx::ShadeSample b = a;
            jx::scale2_evaluate(&plain, &a);
            jx::scale2_evaluate(&turbulent, &b);
            // Comparing the whole sample covers the normal, color and both light factors at once.
            // The two samples start equal, so a difference can only come from the turbulence path.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << u << ", " << v;
        }
    }
}

TEST(Scale2Turbulence, PassCountIsTheRoundedUpOctavesAndBounded) {
    Scale2Instance s = prepared();
    s.use_turbulence = 1;
    jx::scale2_omega(s) = 1.0;  // every pass moves the point as far as the first
    // Returns the fixed point (0.3, 0.7) after displacement with the given octave count. The count
    // stays in s afterwards, so later code must set its own.
    auto displaced = [&s](double octaves) {
        jx::scale2_turbulence_octaves(s) = octaves;
        double u = 0.3;
        double v = 0.7;
        jx::scale2_displace(s, u, v);
        return std::pair{u, v};
    };
    // A pass runs while its index is below the octave count. For 2.1 the indices 0, 1 and 2
    // qualify, which makes three passes, just as for 3.0; 2.0 stops after two.
    EXPECT_EQ(displaced(2.1), displaced(3.0));
    EXPECT_EQ(displaced(2.5), displaced(3.0));
    EXPECT_NE(displaced(2.0), displaced(3.0));
    EXPECT_NE(displaced(0.5), std::pair(0.3, 0.7));  // one pass at least once switched on

    const auto bound = displaced(jx::scale2_max_turbulence_passes);
    // With omega 1 the last pass before the bound still moves the point. The inequality shows that
    // the bound itself is reached, so the equalities for huge and infinite counts really test the
    // cap.
    EXPECT_NE(bound, displaced(jx::scale2_max_turbulence_passes - 1));
    EXPECT_EQ(displaced(1e300), bound);
    EXPECT_EQ(displaced(inf), bound);

    // Displacement lengths: each pass moves (u, v) by at most the amplitude.
    jx::scale2_turbulence_octaves(s) = 1;
    double u = 0.3;
    double v = 0.7;
    jx::scale2_displace(s, u, v);
    // The direction is normalized in three dimensions and its z part takes a share, so the shift
    // in (u, v) can be shorter than the amplitude 0.06 but not longer. The tiny allowance covers
    // rounding.
    EXPECT_LE(std::hypot(u - 0.3, v - 0.7), 0.06 + 1e-15);
    EXPECT_GT(std::hypot(u - 0.3, v - 0.7), 0.0);
}

// Below the bound the octave count runs in full, also when omega keeps later passes
// large, and stopping once passes can no longer move the point changes no bit.
TEST(Scale2Turbulence, EveryPassBelowTheBoundCounts) {
    Scale2Instance s = prepared();
    // The displacement written out with no cap and no early stop, as the reference. All three
    // noise values are read before u, v or z changes, and each pass starts from the point the last
    // one left. The order of the arithmetic matters because the results are compared to the bit.
    auto literal = [&s](double u, double v) {
        const jx::NoiseContext& c = s.turbulence_noise;
        const double size = jx::scale2_turbulence_size(s);
        double A = jx::scale2_turbulence(s);
        double z = 7.82247;
        for (int i = 0; i < jx::scale2_turbulence_octaves(s); ++i) {
            double d[3] = {jx::value_noise(u / size, v / size, z / size, c),
                           jx::value_noise(u / size, v / size + 3.333333, z / size, c),
                           jx::value_noise(u / size, v / size, z / size + 5.666666, c)};
            jx::vec_normalize(d);
            u = u + A * d[0];
            v = v + A * d[1];
            z = z + A * d[2];
            A = A * jx::scale2_omega(s);
        }
        return std::pair{u, v};
    };
    // With omega 0.95 the amplitude after 100 passes is still about 0.06 * 0.006, so stopping
    // early would show. With 0.5 it soon drops below what a double can register, which permits an
    // early stop. A negative omega flips the sign on each pass, so such a stop must judge the
    // magnitude. Omega 0 leaves only the first pass with any effect.
    const struct {
        double omega, octaves;
    } cases[] = {{0.95, 100}, {0.999, 3000}, {0.5, 3000}, {-0.9, 500}, {0.0, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "omega " << c.omega << ", octaves " << c.octaves);
        jx::scale2_omega(s) = c.omega;
        jx::scale2_turbulence_octaves(s) = c.octaves;
        // The second point pairs a large negative u with a tiny v, since the step that still
        // changes a double depends on the size of that double.
        for (const auto& [u0, v0] : {std::pair{0.3, 0.7}, std::pair{-41.5, 1e-9}}) {
            double u = u0;
            double v = v0;
            jx::scale2_displace(s, u, v);
            EXPECT_EQ(std::pair(u, v), literal(u0, v0));
        }
    }
}

TEST(Scale2Turbulence, EvaluateMovesTheLayoutOnlyWhenOnWithPositiveOctaves) {
    Scale2Instance s = prepared();
    // An amplitude of 0.5 spans several scales of width 0.1, so a displaced point generally lands
    // on another scale at another height.
    jx::scale2_turbulence(s) = 0.5;
    auto diffuse_at = [&s](double u, double v) {
        jx::ShadeSample smp = sample_at(u, v, 0);
        jx::scale2_evaluate(&s, &smp);
        return smp.diffuse;
    };
    int differ = 0;
    for (int i = 0; i < 20; ++i) {
        const double u = 0.013 * i;
        const double v = 0.029 * i;
        s.use_turbulence = 0;
        // The reading without turbulence comes first and serves as the reference for the three
        // octave settings that follow at the same point.
        const double off = diffuse_at(u, v);
        s.use_turbulence = 1;
        jx::scale2_turbulence_octaves(s) = nan;  // not above 0: off
        EXPECT_EQ(diffuse_at(u, v), off);
        jx::scale2_turbulence_octaves(s) = 0;
        EXPECT_EQ(diffuse_at(u, v), off);
        jx::scale2_turbulence_octaves(s) = 2.1;
        differ += diffuse_at(u, v) != off;
    }
    // A displaced point can still happen to have the same diffuse value, for instance where the
    // ramp is flat at its end. So only more than half of the 20 points must differ.
    EXPECT_GT(differ, 10);
}

TEST(Scale2Color, TypeChoiceIsStrictAndReadsTheOwner) {
    Scale2Instance s = prepared();
    s.scale_types = 2;
    // This is the value the type choice draws for row -1, column 3. Using it as the fraction puts
    // the test exactly on the boundary.
    const double r = std::fabs(jx::value_noise(-1, 3, 0, s.scale_noise));
    s.type_fraction[0] = r;
    EXPECT_EQ(jx::scale2_type(s, -1, 3), 1);
    // The next double above r is the smallest fraction that makes r < fraction true, so the type
    // changes from 1 to 2 in a single step.
    s.type_fraction[0] = std::nextafter(r, 2.0);
    EXPECT_EQ(jx::scale2_type(s, -1, 3), 2);

    s.type_fraction[0] = 0;
    // The second fraction is added to the first, so type 3 covers values from 0 up to 1.5 here.
    // With only two types that band must be ignored and the scale stays type 1.
    s.type_fraction[1] = 1.5;
    EXPECT_EQ(jx::scale2_type(s, -1, 3), 1);  // type 3 needs three types
    s.scale_types = 3;
    EXPECT_EQ(jx::scale2_type(s, -1, 3), 3);
    s.scale_types = 1;
    s.type_fraction[0] = 1.5;
    EXPECT_EQ(jx::scale2_type(s, -1, 3), 1);
}

TEST(Scale2Color, NoiseColoringWeightsTheNoiseColorByOneMinusG) {
    Scale2Instance s = prepared();
    s.scale_types = 3;
    s.type_fraction[0] = 2;  // every scale is of type 2
    for (int k = 0; k < 3; ++k) {
        s.alt_color[0][k] = 255;
        s.noise_color[0][k] = 0;
    }
    s.noise_size[0] = 0.5;
    s.use_turbulence = 1;
    jx::scale2_turbulence(s) = 0.3;  // the coloring ignores it
    // The new colors and noise size were set after prepared() had run init, so it has to run again
    // to renew the values derived from them.
    jx::scale2_init(&s);
    for (double u : {0.013, 0.27, -0.4}) {
        const double v = 0.61 * u + 0.05;
        jx::ShadeSample smp = sample_at(u, v, 0);
        jx::scale2_evaluate(&s, &smp);
        // The divisor 0.01 is the noise size 0.5 times 0.02. The noise color is black and the
        // alternate white, so (1 - g) * 0 + g * 1 leaves g itself in each channel. The undisplaced
        // u and v are used although turbulence is on.
        const double g = std::fabs(jx::sparse_convolution_noise(u / 0.01, v / 0.01, 0, s.color_noise));
        EXPECT_GT(g, 0.0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(smp.color[k], g, 1e-15) << u;
    }

    // Without noise coloring the type takes its alternate color; type 3 likewise.
    s.use_noise_coloring[0] = 0;
    s.type_fraction[0] = 0;
    // Fractions 0 and 2 now make every scale type 3, which reads the entries at index 1. Its
    // alternate color was not set above, so the default has to come out as white.
    s.type_fraction[1] = 2;
    s.use_noise_coloring[1] = 0;
    jx::ShadeSample smp = sample_at(0.3, 0.2, 0);
    jx::scale2_evaluate(&s, &smp);
    EXPECT_EQ(smp.color[0], 1.0);
    EXPECT_EQ(smp.color[1], 1.0);
    EXPECT_EQ(smp.color[2], 1.0);
}

TEST(Scale2Color, DarkeningAboveOneThousandth) {
    Scale2Instance s = prepared();
    const Scale2Owner o = jx::scale2_owner(s, 0.02, 0.01);  // row -1, col 1
    double color[3] = {0.5, 0.25, 1.0};
    // The threshold is strict: exactly 0.001 still counts as no darkening, and the color must stay
    // untouched. The second call below can therefore start from the same color.
    s.color_randomization = 0.001;
    jx::scale2_color(s, o, 0.02, 0.01, color);
    EXPECT_EQ(color[0], 0.5);
    EXPECT_EQ(color[2], 1.0);

    s.color_randomization = 0.6;
    // The third noise coordinate is 117 here and 0 for the type choice, so darkening and type read
    // different noise points of the same cell.
    const double r2 = std::fabs(jx::value_noise(-1, 1, 117, s.scale_noise));
    EXPECT_GT(r2, 0.0);
    jx::scale2_color(s, o, 0.02, 0.01, color);
    EXPECT_EQ(color[0], 0.5 * (1 - r2 * 0.6));
    EXPECT_EQ(color[1], 0.25 * (1 - r2 * 0.6));
}

// The type and darkening as first written, with the noise evaluated at the cell.
void plain_color(const Scale2Instance& inst, const Scale2Owner& o, double u_p, double v_p, double color[3]) {
    // The reference for the bit-for-bit test below. It reads the unit colors and the color noise,
    // so scale2_init must have run on the instance.
    int t = 1;
    if (inst.scale_types > 1) {
        const double r = std::fabs(jx::value_noise(o.row, o.col, 0, inst.scale_noise));
        if (r < inst.type_fraction[0]) {
            t = 2;
        } else if (inst.scale_types > 2 && r < inst.type_fraction[0] + inst.type_fraction[1]) {
            t = 3;
        }
    }
    if (t > 1) {
        // Type 1 has no settings of its own, so type 2 uses index 0 and type 3 index 1 in the
        // per-type arrays.
        const int i = t - 2;
        if (inst.use_noise_coloring[i] != 0) {
            const double z = inst.noise_size[i] * 0.02;
            const double g = std::fabs(jx::sparse_convolution_noise(u_p / z, v_p / z, 0, inst.color_noise));
            for (int k = 0; k < 3; ++k) color[k] = (1 - g) * inst.noise_color_unit[i][k] + g * inst.alt_color_unit[i][k];
        } else {
            for (int k = 0; k < 3; ++k) color[k] = inst.alt_color_unit[i][k];
        }
    }
    if (inst.color_randomization > 0.001) {
        const double r2 = std::fabs(jx::value_noise(o.row, o.col, 117, inst.scale_noise));
        for (int k = 0; k < 3; ++k) color[k] = color[k] * (1 - r2 * inst.color_randomization);
    }
}

TEST(Scale2Color, AgreesWithTheNoiseAtTheCellToTheBit) {
    constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
    // Cells at both ends of the 32-bit range are paired with each other as well as with small
    // ones, so stepping to a neighbouring cell in integers would overflow here if done carelessly.
    const std::int32_t edges[] = {0, 1, -1, 117, 255, 256, -256, int_max, int_min, int_max - 1, int_min + 1};
    // A NaN fraction makes each comparison false, so no scale takes a type through it. A negative
    // one can still lower the sum that bounds type 3.
    const double fractions[] = {0, -0.0, 0.3, 1, 1.5, -1, nan, inf, -inf, 1e-320};
    const double randomizations[] = {0, 0.001, 0.6, 1, -1, 1e300, nan, inf, -inf};
    // The fixed seed makes each run draw the same settings and cells, so a failure can be
    // repeated.
    std::mt19937_64 rng(20261222);
    auto any_int = [&rng] { return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng())); };
    auto any_of = [&rng](const auto& table) {
        return table[rng() % (sizeof table / sizeof table[0])];
    };
    for (int setting = 0; setting < 40; ++setting) {
        Scale2Instance s = prepared(setting & 1);
        // The first four settings use the seeds -2, -1, 0 and 1; the others draw from the full
        // 32-bit range.
        s.scale_noise.seed = setting < 4 ? setting - 2 : any_int();
        // Every fifth setting takes an arbitrary type count, negative ones included. The others
        // run through 1 to 4, and 4 has to behave like 3.
        s.scale_types = setting % 5 == 4 ? any_int() : 1 + setting % 4;
        for (double& f : s.type_fraction) f = any_of(fractions);
        for (int i = 0; i < 2; ++i) {
            // The shift binds tighter than the AND, so this takes bit 2 of the setting for type 2
            // and bit 3 for type 3. Setting 12 turns both on and setting 4 only the first.
            s.use_noise_coloring[i] = setting >> (2 + i) & 1;
            s.noise_size[i] = 0.5;
            for (int k = 0; k < 3; ++k) s.alt_color[i][k] = static_cast<std::int32_t>(rng() % 256);
        }
        s.color_randomization = any_of(randomizations);
        jx::scale2_init(&s);
        auto check = [&](std::int32_t row, std::int32_t col) {
            // The local coordinates are arbitrary, because the reference color depends only on the
            // cell and on the point passed separately.
            const Scale2Owner o = {row, col, 0.1, 0.2};
            double a[3] = {0.5, -0.0, 1.0}, b[3] = {0.5, -0.0, 1.0};
            jx::scale2_color(s, o, 0.37, -0.21, a);
            plain_color(s, o, 0.37, -0.21, b);
            // Bytes are compared because == would accept 0.0 for -0.0 and reject equal NaNs. Such
            // values do occur: infinite randomization multiplies the -0.0 channel by an infinity
            // and yields NaN. A failed ASSERT leaves only this lambda, so the remaining cells are
            // still checked.
            ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "setting " << setting << " cell " << row << " " << col;
        };
        for (std::int32_t row : edges)
            for (std::int32_t col : edges) check(row, col);
        for (int m = 0; m < 500; ++m) check(any_int(), static_cast<std::int32_t>(rng() % 601) - 300);
    }
}

// Damaged settings and positions: no crash, no hang, nothing undefined in the sample.
TEST(Scale2Evaluate, DamagedInputLeavesTheSampleDefined) {
    // Each number spoils one setting or a small group, and numbers without a case leave the record
    // as it is. Cases 9 and 10 replace the mapping chosen by the loop below, so damage has to be
    // applied after it.
    auto damage = [](int i, Scale2Instance& s) {
        switch (i) {
            case 0: s.scale_width = 0; break;
            case 1: s.scale_height = 0; break;
            case 2: s.scale_width = s.scale_height = 0; break;
            case 3: s.scale_width = -0.1; s.scale_height = -0.2; break;
            // This width is subnormal, and its reciprocal would overflow to infinity.
            case 4: s.scale_width = 1e-320; break;
            case 5: s.scale_width = 1e300; s.scale_height = 1e-300; break;
            case 6: s.use_turbulence = 1; jx::scale2_turbulence_size(s) = 0; break;
            // Omega 3 triples the amplitude on each pass and the octave count is practically
            // endless, so the test would not finish without the limit on passes.
            case 7: s.use_turbulence = 1; jx::scale2_turbulence_octaves(s) = 1e300; jx::scale2_omega(s) = 3; break;
            case 8: s.scale_types = 3; s.type_fraction[0] = 2; s.noise_size[0] = 0; break;
            case 9: s.geometry = -5; s.mapping = 99; s.axis = -3; s.scale_types = 1 << 30; break;
            case 10: s.mapping = 3; s.color_randomization = 1; break;
            default: break;
        }
    };
    // Besides NaN and infinities, finite positions matter: -3e9 divided by a width of 0.1 is
    // -3e10, far outside the 32-bit range of rows and columns.
    const double positions[][3] = {
        {0.3, 0.2, 0.1}, {nan, 0.2, 0.1}, {inf, -inf, 0}, {1e300, -1e300, 1e300}, {-3e9, 7e12, 1e-320},
    };
    for (int geometry : {0, 1}) {
        for (int i = 0; i <= 10; ++i) {
            for (int mapping : {0, 1, 2, 3}) {
                Scale2Instance s = prepared(geometry);
                s.mapping = mapping;
                damage(i, s);
                // Init runs on the damaged settings too, so its own divisions meet the zero and
                // extreme sizes before any sample is evaluated.
                jx::scale2_init(&s);
                for (const auto& p : positions) {
                    SCOPED_TRACE(testing::Message() << "geometry " << geometry << " damage " << i << " mapping "
                                                    << mapping << " at " << p[0] << ", " << p[1]);
                    jx::ShadeSample smp = sample_at(p[0], p[1], p[2]);
                    jx::scale2_evaluate(&s, &smp);
                    for (double c : smp.world_normal) EXPECT_TRUE(std::isfinite(c));
                    for (double c : smp.color) EXPECT_TRUE(std::isfinite(c));
                    EXPECT_TRUE(std::isfinite(smp.diffuse));
                    EXPECT_TRUE(std::isfinite(smp.specular));
                }
            }
        }
    }
}

}  // namespace
