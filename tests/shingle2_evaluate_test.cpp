// Shingle shader evaluation: layout, face and edges, tilt pairs, types, darkening, damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/shade_sample.h"
#include "noise/noise.h"
#include "shaders/shingle2/shingle2.h"

namespace {

using jx::Shingle2Cell;
using jx::Shingle2Face;
using jx::Shingle2Instance;

constexpr double tol = 1e-12;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Defaults without size randomization: Planar along Y, so (u, v) = (x, z) of the position.
Shingle2Instance prepared() {
    // Zeroed first so that the working fields have a known start, then given the defaults and the
    // overrides, and initialised last so that init sees the final settings. With no randomization
    // each cell is 0.3 wide and 0.1 high, which lets the tests below work out positions by hand. A
    // test that changes settings afterwards decides itself whether to call init again.
    Shingle2Instance s;
    std::memset(&s, 0, sizeof s);
    jx::shader_defaults(jx::shingle2_parts, s);
    s.size_randomization = 0;
    s.shingle_types = 1;
    s.color_randomization = 0;
    jx::shingle2_init(&s);
    return s;
}

jx::ShadeSample sample_at(double x, double y, double z) {
    jx::ShadeSample smp = jxhost::default_sample();
    smp.object_position[0] = x;
    smp.object_position[1] = y;
    smp.object_position[2] = z;
    return smp;
}

TEST(Shingle2Layout, RowsShiftAndCellsFollowTheFlooredDivision) {
    const Shingle2Instance s = prepared();
    struct Case {
        double u, v;
        int row, col;
        double x_local, y_local;
    };
    // Row 1 at u = 0.1 leaves 0.1 - 0.075 = 0.025. Row -1 moves the other way: -0.1 + 0.075 =
    // -0.025 lies in column -1, at 0.275 from its left joint. In the last case column -2 starts at
    // -0.6, so x_local is the full width of 0.3.
    const Case cases[] = {
        {0.15, 0.05, 0, 0, 0.15, 0.05},
        {0.1, 0.15, 1, 0, 0.025, 0.05},       // row 1 shifted by 0.075
        {-0.1, -0.05, -1, -1, 0.275, 0.05},
        {0.0, 0.0, 0, 0, 0.0, 0.0},
        {-0.3, 0.05, 0, -2, 0.3, 0.05},       // a whole negative quotient floors one further
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ")");
        const Shingle2Cell cell = jx::shingle2_locate(s, c.u, c.v);
        EXPECT_EQ(cell.row, c.row);
        EXPECT_EQ(cell.col, c.col);
        EXPECT_NEAR(cell.x_local, c.x_local, tol);
        EXPECT_NEAR(cell.y_local, c.y_local, tol);
        EXPECT_EQ(cell.cell_width, 0.3);
    }
}

// With random widths every joint of a row moves once: neighbours share it and the row closes.
TEST(Shingle2Layout, RandomWidthsShareTheirJoints) {
    Shingle2Instance s = prepared();
    s.size_randomization = 0.8;
    for (double v : {0.05, -0.37, 2.21}) {
        SCOPED_TRACE(v);
        Shingle2Cell prev = jx::shingle2_locate(s, -1.0, v);
        // The left joint is found again from the point and its distance to it, as the cell does
        // not have to tell its position.
        double prev_left = -1.0 - prev.x_local;
        int joints = 0;
        // The step is far smaller than a cell, so a step that leaves a cell arrives in the next
        // one and no joint is skipped.
        for (double u = -1.0; u < 1.0; u += 0.0007) {
            const Shingle2Cell c = jx::shingle2_locate(s, u, v);
            const double left = u - c.x_local;
            EXPECT_GE(c.x_local, 0.0);
            // The full width is allowed, as a point on a joint may be counted to the cell on its
            // left.
            EXPECT_LE(c.x_local, c.cell_width);
            if (c.col == prev.col) {
                // Within one cell the left joint has to stay where it is, whatever u asks for it.
                EXPECT_NEAR(left, prev_left, 1e-12);
            } else {
                EXPECT_EQ(c.col, prev.col + 1);
                // The right joint of the old cell is the left joint of the new one, so the row has
                // neither gaps nor overlaps.
                EXPECT_NEAR(left, prev_left + prev.cell_width, 1e-12);
                ++joints;
            }
            prev = c;
            prev_left = left;
        }
        // A span of 2 holds between six and seven cells of the nominal width. The count makes sure
        // that the joint checks above have really run.
        EXPECT_GE(joints, 5);
    }
}

TEST(Shingle2Layout, RandomNumberWrapsAndTruncates) {
    const Shingle2Instance s = prepared();
    // For i = -5 and j = -3 the sum is -249305 - 104331 + 6173 = -347463, and its remainder after
    // 11 times 29282 is -25361. A modulo that gave a positive result would pick another random
    // number.
    const jx::NoiseContext& c = s.shingle_noise;
    // k = (i 49861 + j 34777 + 6173) mod 29282, in 32 bits with the sign of the dividend.
    EXPECT_EQ(jx::shingle2_random(c, -5, -3), (jx::gradient_noise(-4.5, -2.5, -25361 * 0.173, c) + 1) * 0.5);
    // 100000 times 49861 does not fit 32 bits. The full sum, 4986349612, wraps to 691382316, whose
    // remainder is 5014.
    EXPECT_EQ(jx::shingle2_random(c, 100000, 7), (jx::gradient_noise(100000.5, 7.5, 5014 * 0.173, c) + 1) * 0.5);
    for (int i = -3; i < 3; ++i) {
        const double r = jx::shingle2_random(c, i, 2 * i + 1);
        EXPECT_GE(r, 0.0);
        EXPECT_LE(r, 1.0);
    }
}

TEST(Shingle2Face, SlopesAndDiffuseFactors) {
    Shingle2Instance s = prepared();
    struct Case {
        double u, v;
        int random_edging, gradient;
        double du, dv, factor;
    };
    // At the centre of a shingle the bracket is 1 and the factor 0.85. A quarter of the way
    // across, the last fifth of it has the weight sqrt(0.5), which gives about 0.8002.
    const double quarter = 0.85 * (0.8 + (1 - 0.8) * std::sqrt(0.5));
    // At the left side 0.00005 is half of k, so the factor is 0.5 + 0.5 * 0.5 = 0.75. In the
    // corner case both slopes apply, du from the side and dv from the lower edge, but the factor
    // is the lower edge's. Without the gradient the factor is 1.
    const Case cases[] = {
        {0.15, 0.05, 1, 1, 0.0, 0.2, 0.85},
        {0.075, 0.05, 1, 1, 0.0, 0.2, quarter},
        {0.00005, 0.05, 1, 1, -3.5, 0.2, 0.75},  // left side, k = 0.0001
        {0.29995, 0.05, 1, 1, 3.5, 0.2, 0.75},   // right side
        {0.15, 0.0001, 0, 1, 0.0, -8.0, 0.5 + 0.5 * 0.0001 / 0.0003},
        {0.00005, 0.0001, 0, 1, -3.5, -8.0, 0.5 + 0.5 * 0.0001 / 0.0003},
        {0.15, 0.05, 1, 0, 0.0, 0.2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ")");
        // s is shared by the cases, so both switches are set each time.
        s.use_random_edging = c.random_edging;
        s.use_diffuse_gradient = c.gradient;
        const Shingle2Face f = jx::shingle2_face(s, jx::shingle2_locate(s, c.u, c.v), c.u, c.v);
        EXPECT_EQ(f.du, c.du);
        EXPECT_EQ(f.dv, c.dv);
        EXPECT_NEAR(f.diffuse_factor, c.factor, tol);
    }
    // Ties the expected formulas to plain numbers, so that a slip in writing them here would be
    // noticed.
    EXPECT_NEAR(quarter, 0.800208, 1e-6);
    EXPECT_NEAR(0.5 + 0.5 * 0.0001 / 0.0003, 0.666667, 1e-6);
}

TEST(Shingle2Face, RaggedEdgeStaysWithinItsBand) {
    Shingle2Instance s = prepared();
    s.edge_width = 1.5;
    // 0.04 times the shingle height of 0.1. With an edge width of 1.5 the ragged edge may reach
    // from 0.006 to 0.0204.
    const double d0 = 0.04 * 0.1;
    double lo = 1;
    double hi = 0;
    for (double u = -0.9; u < 0.9; u += 0.0031) {
        // In row 0 v is also the height within the shingle, and it lies well below the lowest edge
        // of 0.006, so each sample falls on the lower edge.
        const double v = 0.00001;
        const Shingle2Face f = jx::shingle2_face(s, jx::shingle2_locate(s, u, v), u, v);
        // Must hold before e is computed, since the formula below can be turned round for the
        // lower edge only.
        ASSERT_EQ(f.dv, -8.0);  // the lower edge replaces any side factor
        const double e = 0.5 * v / (f.diffuse_factor - 0.5);  // from factor = 0.5 + 0.5 y / e
        EXPECT_GE(e, 1.5 * d0 * (1 - 1e-9));
        EXPECT_LE(e, 1.5 * 3.4 * d0 * (1 + 1e-9));
        lo = std::fmin(lo, e);
        hi = std::fmax(hi, e);
    }
    EXPECT_GT(hi - lo, d0);  // ragged, not straight
}

TEST(Shingle2Face, CellOfNoWidthIsAllSide) {
    Shingle2Instance s = prepared();
    // No edge width means no side or lower edge, so the shading across the face decides, and that
    // has to cope with a width of zero.
    s.edge_width = 0;
    // Cells are built by hand here, because shingle2_locate would not give such widths from the
    // prepared settings.
    const Shingle2Cell empty = {0, 0, 0.0, 0.05, 0.0, 0.5};
    EXPECT_NEAR(jx::shingle2_face(s, empty, 0.5, 0.05).diffuse_factor, 0.85 * 0.8, tol);
    const Shingle2Cell inverted = {0, 0, 0.01, 0.05, -0.2, 0.5};
    // A negative width has no expected factor; the result just has to be a finite number.
    EXPECT_TRUE(std::isfinite(jx::shingle2_face(s, inverted, 0.5, 0.05).diffuse_factor));
    s.edge_width = 1;
    // With an edge width again, the point at x 0 is at the very start of the left side, where 0.5
    // + 0.5 * 0 leaves 0.5.
    EXPECT_EQ(jx::shingle2_face(s, empty, 0.5, 0.05).diffuse_factor, 0.5);  // the left side at x 0
}

TEST(Shingle2Evaluate, WritesNormalDiffuseAndTheWorkingFields) {
    Shingle2Instance s = prepared();
    jx::ShadeSample smp = sample_at(0.15, 0, 0.05);
    smp.world_normal[1] = 1;
    smp.world_normal[2] = 0;
    jx::shingle2_evaluate(&s, &smp);
    EXPECT_NEAR(smp.diffuse, 0.8 * 0.85, tol);
    // The face slope of 0.2 tilts the normal (0, 1, 0) to (0, 1, 0.2), which is then brought back
    // to length 1.
    const double len = std::sqrt(1 + 0.04);
    EXPECT_EQ(smp.world_normal[0], 0.0);
    EXPECT_NEAR(smp.world_normal[1], 1 / len, tol);
    EXPECT_NEAR(smp.world_normal[2], 0.2 / len, tol);
    EXPECT_EQ(smp.color[0], 0.5);
    EXPECT_EQ(smp.specular, 0.2);
    // Evaluation leaves its intermediate results in the instance, which means one instance must
    // not be evaluated by two threads at once.
    EXPECT_EQ(s.tex_u, 0.15);
    EXPECT_EQ(s.tex_v, 0.05);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.col, 0);
    EXPECT_NEAR(s.x_local, 0.15, tol);
    EXPECT_NEAR(s.y_local, 0.05, tol);
    EXPECT_EQ(s.current_cell_width, 0.3);
    EXPECT_NEAR(s.diffuse_factor, 0.85, tol);

    // The texture centre is subtracted first.
    s.texture_center[0] = 1;
    s.texture_center[2] = -2;
    // A new sample is needed because evaluation has overwritten the normal, diffuse and color of
    // the first. 1.15 - 1 and -1.95 + 2 lead back to (0.15, 0.05); the subtraction rounds, hence
    // the wider tolerance on the factor.
    smp = sample_at(1.15, 0, -1.95);
    jx::shingle2_evaluate(&s, &smp);
    EXPECT_NEAR(s.tex_u, 0.15, tol);
    EXPECT_NEAR(s.diffuse_factor, 0.85, 1e-9);
}

// At a left side (du -3.5, dv 0.2) with n = (1, 0, 0) and axis Z, Cylindrical (dv, -du)
// and Spherical (dv, du) both give the texture normal (1, 0.2, 3.5).
TEST(Shingle2Evaluate, AngularMappingsTiltByTheShingleOwnPairs) {
    Shingle2Instance s = prepared();
    s.axis = 2;
    // Taken as u, this angle lies on the left side of a shingle, and 0.05 as v lies on its face,
    // which gives the slopes named above.
    const double angle = 0.00005;
    const double lat = 0.05;
    for (int mapping : {1, 2}) {
        SCOPED_TRACE(mapping);
        s.mapping = mapping;
        // The cylinder takes v from the height, so z is 0.05 itself. The sphere takes it from the
        // latitude, so the point is placed on the unit sphere at that angle.
        jx::ShadeSample smp = mapping == 1 ? sample_at(std::cos(angle), std::sin(angle), lat)
                                           : sample_at(std::cos(angle) * std::cos(lat),
                                                       std::sin(angle) * std::cos(lat), std::sin(lat));
        smp.world_normal[0] = 1;
        smp.world_normal[2] = 0;
        jx::shingle2_evaluate(&s, &smp);
        // The squares of 1, 0.2 and 3.5 add up to 13.29.
        const double len = std::sqrt(1 + 0.04 + 12.25);
        EXPECT_NEAR(smp.world_normal[0], 1 / len, 1e-9);
        EXPECT_NEAR(smp.world_normal[1], 0.2 / len, 1e-9);
        EXPECT_NEAR(smp.world_normal[2], 3.5 / len, 1e-9);
    }
}

TEST(Shingle2Color, TypesNoiseColoringAndDarkening) {
    Shingle2Instance s = prepared();
    s.shingle_types = 2;
    const double r = std::fabs(jx::value_noise(-5, 3, 0, s.shingle_noise));
    // The fraction is set exactly to the cell's own random value, which is not below it and gives
    // type 1. The next larger double tips it to type 2, so the comparison is strict.
    s.type_fraction[0] = r;
    EXPECT_EQ(jx::shingle2_type(s, -5, 3), 1);
    s.type_fraction[0] = std::nextafter(r, 2.0);
    EXPECT_EQ(jx::shingle2_type(s, -5, 3), 2);

    // Type 2 with noise coloring: the alternate color takes the weight 1 - g.
    s.type_fraction[0] = 2;
    for (int k = 0; k < 3; ++k) {
        // White against black makes the result equal to the weight of the alternate color, so one
        // number checks the mix in the three channels.
        s.alt_color[0][k] = 255;
        s.noise_color[0][k] = 0;
    }
    s.noise_size[0] = 0.5;
    // Run again so that the noise size and the colors set above go through init before they are
    // used.
    jx::shingle2_init(&s);
    for (double u : {0.013, 0.27, -0.4}) {
        const double v = 0.61 * u + 0.05;
        double color[3] = {0.5, 0.5, 0.5};
        jx::shingle2_color(s, 1, 2, u, v, color);
        const double g = std::fabs(jx::value_gradient_noise(u / 0.01, v / 0.01, 0, s.color_noise));
        for (double c : color) EXPECT_NEAR(c, 1 - g, 1e-15) << u;
    }

    // Darkening: off at 0.001; above it, by (967 row + 3041) mod 14406 with the sign of the
    // dividend (-1794 for row -5) and (1366 col + 1283) mod 6075 (5381 for col 3).
    s.shingle_types = 1;
    double color[3] = {0.5, 0.25, 1.0};
    // 0.001 is the limit itself and must change nothing, so the color is still the original when
    // the second call darkens it.
    s.color_randomization = 0.001;
    jx::shingle2_color(s, -5, 3, 0, 0, color);
    EXPECT_EQ(color[0], 0.5);
    s.color_randomization = 0.7;
    const double r2 = (jx::gradient_noise(-1794 + 0.5, 0.33, 5381 + 0.5, s.shingle_noise) + 1) * 0.5;
    jx::shingle2_color(s, -5, 3, 0, 0, color);
    // The channels are multiplied by one common factor: the shingle gets darker while the
    // proportions of its color stay.
    EXPECT_EQ(color[0], 0.5 * (1 - r2 * 0.7));
    EXPECT_EQ(color[2], 1.0 * (1 - r2 * 0.7));
}

TEST(Shingle2Evaluate, DamagedInputLeavesTheSampleDefined) {
    // Picks the damage by number, so that each kind is tried on a fresh instance with each
    // mapping.
    auto damage = [](int i, Shingle2Instance& s) {
        switch (i) {
            case 0: s.shingle_width = 0; break;
            case 1: s.shingle_height = 0; break;
            case 2: s.shingle_width = s.shingle_height = 0; break;
            case 3: s.edge_width = 0; s.size_randomization = 5; break;
            case 4: s.shingle_width = -0.3; s.shingle_height = -0.1; s.edge_width = -1; break;
            case 5: s.size_randomization = 1; s.edge_width = 0; break;
            case 6: s.row_offset = 1e300; break;
            case 7: s.shingle_types = 3; s.type_fraction[0] = 2; s.noise_size[0] = 0; break;
            case 8: s.mapping = -1; s.axis = 7; s.shingle_types = 1 << 30; s.color_randomization = 1; break;
            // 1e-320 is above zero but so small that dividing by it overflows, which a test
            // against zero would not catch.
            case 9: s.mapping = 3; s.shingle_width = 1e-320; break;
            default: break;
        }
    };
    // Not-a-number, infinities, and coordinates whose row and column numbers are far outside 32
    // bits, besides one ordinary point.
    const double positions[][3] = {
        {0.3, 0.2, 0.1}, {nan, 0.2, nan}, {inf, -inf, inf}, {1e300, -1e300, 1e300}, {-3e9, 7e12, 1e-320},
    };
    for (int i = 0; i <= 9; ++i) {
        for (int mapping : {0, 1, 2, 3}) {
            Shingle2Instance s = prepared();
            s.mapping = mapping;
            // Comes after the mapping is set, so damages 8 and 9 keep the mapping they choose
            // themselves.
            damage(i, s);
            // The damaged settings go through init as well, since it has to cope with them before
            // evaluation does.
            jx::shingle2_init(&s);
            for (const auto& p : positions) {
                SCOPED_TRACE(testing::Message() << "damage " << i << " mapping " << mapping << " at " << p[0]);
                jx::ShadeSample smp = sample_at(p[0], p[1], p[2]);
                jx::shingle2_evaluate(&s, &smp);
                // No particular look is expected from damaged settings. The rule is that normal,
                // color and diffuse stay finite, over 10 damages, 4 mappings and 5 positions.
                for (double c : smp.world_normal) EXPECT_TRUE(std::isfinite(c));
                for (double c : smp.color) EXPECT_TRUE(std::isfinite(c));
                EXPECT_TRUE(std::isfinite(smp.diffuse));
            }
        }
    }
}

}  // namespace
