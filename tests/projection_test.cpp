// Texture projection: the Cubic axis rule, in-plane indices, the four projections,
// the three tilt rules with their (e1, e2) rows, and the damaged-input fallbacks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "host/shade_sample.h"
#include "noise/math_helpers.h"
#include "shading/projection.h"

namespace {

using namespace jx;

constexpr double pi = 3.141592653589793;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// The vector goes in as given, without normalising, so a case can pass a zero vector, NaN
// components or a length other than one.
ShadeSample sample_with_normal(double x, double y, double z) {
    ShadeSample s = jxhost::default_sample();
    s.world_normal[0] = x;
    s.world_normal[1] = y;
    s.world_normal[2] = z;
    return s;
}

// A null n keeps the default sample's own normal. The sample is a local that dies on return, so
// callers rely on the frame holding nothing that points back into it.
TextureFrame frame(std::int32_t mapping, std::int32_t axis, const double n[3] = nullptr,
                   const InPlaneTable& table = in_plane_common) {
    ShadeSample s = n ? sample_with_normal(n[0], n[1], n[2]) : jxhost::default_sample();
    TextureFrame f;
    texture_frame_begin(f, s, mapping, axis, table);
    return f;
}

TEST(Projection, CubicAxisComparesAbsoluteValuesAndTiesGoToTheLaterAxis) {
    struct Case {
        double n[3];
        std::int32_t axis;
    };
    // {0.5, 0.5, 0.1} ties X with Y and gives Y; a three-way tie gives Z. With NaN in x the answer
    // is Z although |y| = 1 beats |z| = 0, so picking Y has to depend on a comparison with x as
    // well, which NaN fails.
    const Case cases[] = {
        {{0.5, 0.5, 0.1}, axis_y},  {{0.5, 0.1, 0.5}, axis_z},   {{0.3, 0.3, 0.3}, axis_z},
        {{-0.9, 0.2, 0.3}, axis_x}, {{0.1, -0.8, 0.3}, axis_y},  {{0.0, 0.0, -0.2}, axis_z},
        {{0.0, 0.0, 0.0}, axis_z},  {{nan_value, 1.0, 0.0}, axis_z}, {{nan_value, nan_value, nan_value}, axis_z},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cubic_axis(c.n), c.axis) << c.n[0] << " " << c.n[1] << " " << c.n[2];
        // The axis setting passed here is X, yet most cases expect Y or Z: in Cubic the normal
        // decides and the setting has no say.
        TextureFrame f = frame(mapping_cubic, axis_x, c.n);
        EXPECT_EQ(f.a, c.axis);
        EXPECT_EQ(f.p, int{in_plane_common.p[c.axis]});
        EXPECT_EQ(f.q, int{in_plane_common.q[c.axis]});
    }
}

TEST(Projection, CubicAxisFollowsTheNormalInTheTextureFrame) {
    // world_transform takes the world normal to object space: row vector times matrix,
    // so a world +Z normal becomes the matrix's last row, here +X.
    ShadeSample s = sample_with_normal(0, 0, 1);
    // Row three of m is (1, 0, 0). Read the other way, as matrix times column vector, the same
    // normal would become the last column, (0, 1, 0), and pick Y, so a transposed product fails
    // the test.
    const double m[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    std::memcpy(s.world_transform, m, sizeof m);
    TextureFrame f;
    // Z is both the setting and what the untransformed normal would choose, so getting X proves
    // that the transformed normal was used.
    texture_frame_begin(f, s, mapping_cubic, axis_z, in_plane_common);
    EXPECT_EQ(f.n[0], 1.0);
    EXPECT_EQ(f.a, axis_x);
    EXPECT_EQ(f.p, 2);
    EXPECT_EQ(f.q, 1);
}

TEST(Projection, PlanarTakesTheInPlaneComponentsOfTheCentredPosition) {
    ShadeSample s = jxhost::default_sample();
    // These are exact binary fractions, so the subtraction leaves exactly 0.5 and 0.25 and the
    // checks below can ask for equality.
    const double pos[3] = {1.5, 2.25, 7};
    const double centre[3] = {1, 2, 3};
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = pos[k] - centre[k];
    TextureFrame f;
    texture_frame_begin(f, s, mapping_planar, axis_z, in_plane_common);
    project(f, P);
    EXPECT_EQ(f.u, 0.5);
    EXPECT_EQ(f.v, 0.25);

    // Axis X: (Z, Y) in the common table, (Y, Z) in the scale shader's.
    const double Q[3] = {1, 2, 3};
    struct Case {
        const InPlaneTable* table;
        std::int32_t axis;
        double u, v;
    };
    // Each component of Q equals its own number, so an expected 3 means Z. The two tables differ
    // on axis X alone; Y gives (X, Z) and Z gives (X, Y) in both.
    const Case cases[] = {
        {&in_plane_common, axis_x, 3, 2}, {&in_plane_scale, axis_x, 2, 3}, {&in_plane_common, axis_y, 1, 3},
        {&in_plane_scale, axis_y, 1, 3},  {&in_plane_common, axis_z, 1, 2}, {&in_plane_scale, axis_z, 1, 2},
    };
    for (const Case& c : cases) {
        TextureFrame g = frame(mapping_planar, c.axis, nullptr, *c.table);
        project(g, Q);
        EXPECT_EQ(g.u, c.u) << c.axis;
        EXPECT_EQ(g.v, c.v) << c.axis;
    }
}

TEST(Projection, AngularMappingsGiveRadians) {
    struct Case {
        std::int32_t mapping, axis;
        double P[3];
        double u, v;
    };
    // u is atan2 of the q component over the p component. For axis Y that is atan2(1, 0) = pi/2,
    // with the height 5 passed through as v. Spherical v is the elevation out of the (p, q) plane:
    // pi/4 in the third case would also fit an angle from the axis, but the fourth, atan2(-2, 1),
    // is negative and settles it.
    const Case cases[] = {
        {mapping_cylindrical, axis_y, {0, 5, 1}, pi / 2, 5},
        {mapping_cylindrical, axis_y, {-1, 0, 0}, pi, 0},
        {mapping_spherical, axis_z, {1, 0, 1}, 0, pi / 4},
        {mapping_spherical, axis_x, {-2, 0, -1}, std::atan2(0.0, -1.0), std::atan2(-2.0, 1.0)},
    };
    for (const Case& c : cases) {
        TextureFrame f = frame(c.mapping, c.axis);
        project(f, c.P);
        EXPECT_DOUBLE_EQ(f.u, c.u) << c.mapping << " " << c.axis;
        EXPECT_DOUBLE_EQ(f.v, c.v) << c.mapping << " " << c.axis;
    }
}

TEST(Projection, DamagedMappingIsPlanarAndDamagedAxisIsZ) {
    const std::int32_t bad_mappings[] = {4, -1, std::numeric_limits<std::int32_t>::min(), 1000};
    const std::int32_t bad_axes[] = {3, -1, std::numeric_limits<std::int32_t>::max()};
    const double P[3] = {0.7, -0.2, 0.4};
    for (std::int32_t m : bad_mappings) {
        TextureFrame f = frame(m, axis_y);
        EXPECT_EQ(f.mapping, mapping_planar) << m;
        // The two fallbacks are independent: a damaged mapping leaves a good axis alone, so u and
        // v below are the X and Z components of P.
        EXPECT_EQ(f.a, axis_y);
        project(f, P);
        EXPECT_EQ(f.u, 0.7);
        EXPECT_EQ(f.v, 0.4);
    }
    for (std::int32_t a : bad_axes) {
        // Cubic is left out because it takes its axis from the normal, not from the setting.
        for (std::int32_t m = mapping_planar; m <= mapping_spherical; ++m) {
            TextureFrame f = frame(m, a);
            EXPECT_EQ(f.mapping, m);
            EXPECT_EQ(f.a, axis_z) << a;
            EXPECT_EQ(f.p, 0);
            EXPECT_EQ(f.q, 1);
        }
    }
}

TEST(Projection, TiltRulesMoveTheNormalAsEachMappingDefines) {
    struct Case {
        std::int32_t mapping, axis;
        double n[3];
        double e1, e2;
        double expect[3];
    };
    // Planar and Cubic add e1 to n[p] and e2 to n[q]. Cylindrical turns (p, q) by e1 using the old
    // values of both, 0.6 - 0.05 * 0.3 = 0.585 and 0.3 + 0.05 * 0.6 = 0.33, then adds e2 along the
    // axis. Spherical {3, 4, 12} has T = (-0.8, 0.6, 0) and B = T x n = (7.2, 9.6, -5), which is
    // not scaled to unit length; n + T + 0.1 B gives the expected row.
    const Case cases[] = {
        {mapping_planar, axis_z, {0, 0, 1}, 0.1, 0, {0.1, 0, 1}},
        {mapping_cubic, axis_z, {0, 0.2, 1}, 0.1, -0.3, {0.1, -0.1, 1}},  // Cubic picks Z here
        {mapping_planar, axis_x, {1, 0, 0}, 0.1, 0.2, {1, 0.2, 0.1}},      // X: p = Z, q = Y
        {mapping_cylindrical, axis_z, {0.6, 0.3, 0.2}, 0.05, -0.1, {0.585, 0.33, 0.1}},
        {mapping_cylindrical, axis_x, {0.2, 0.3, 0.6}, 0.05, -0.1, {0.1, 0.33, 0.585}},
        // Spherical: unit tangent around the axis, and B from it and n in (p, q, a) order.
        {mapping_spherical, axis_z, {3, 4, 12}, 1, 0.1, {2.92, 5.56, 11.5}},
        {mapping_spherical, axis_x, {12, 4, 3}, 1, 0.1, {11.5, 5.56, 2.92}},
        // A normal along the axis has no tangent: it is left as it is.
        {mapping_spherical, axis_z, {0, 0, 1}, 0.3, 0.2, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        TextureFrame f = frame(c.mapping, c.axis, c.n);
        bump_normal_amounts(f, c.e1, c.e2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.n[k], c.expect[k], 1e-12) << c.mapping << " " << c.axis << " " << k;
    }
}

TEST(Projection, TiltPairsTurnSlopesIntoAmountsByMapping) {
    struct Pair {
        TiltPair pair;
        double e1, e2;
    };
    // Different magnitudes make the four pairs distinct, so a swapped or wrongly signed slope
    // shows up.
    const double du = 0.2, dv = 0.7;
    const Pair pairs[] = {
        {tilt_du_dv, du, dv}, {tilt_dv_minus_du, dv, -du}, {tilt_minus_dv_du, -dv, du}, {tilt_dv_du, dv, du}};
    const double n[3] = {0.3, -0.4, 0.8};
    for (std::int32_t m = mapping_planar; m <= mapping_cubic; ++m) {
        for (const Pair& chosen : pairs) {
            // Only the member for this mapping holds the pair under test.
            TiltRow row = {tilt_du_dv, tilt_du_dv, tilt_du_dv};
            // The other two members keep (du, dv), so reading the wrong one is caught for the
            // three pairs that differ from it.
            if (m == mapping_cylindrical) {
                row.cylindrical = chosen.pair;
            } else if (m == mapping_spherical) {
                row.spherical = chosen.pair;
            } else {
                row.planar_cubic = chosen.pair;
            }
            TextureFrame f = frame(m, axis_y, n);
            // Both frames start from the same state, and equal amounts must then give equal
            // results with no tolerance.
            TextureFrame g = f;
            bump_normal(f, row, du, dv);
            bump_normal_amounts(g, chosen.e1, chosen.e2);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(f.n[k], g.n[k]) << m << " " << k;
        }
    }
}

TEST(Projection, ZeroTiltKeepsTheDirectionThroughTheTransforms) {
    // A rotation about Z and its inverse: world -> object -> world.
    const double c = 0.8, s = 0.6;
    // The two matrices are transposes of each other, and since 0.64 + 0.36 = 1 their product is
    // the identity.
    const double to_object[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    const double to_world[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    const double n[3] = {0.3, -1.2, 2.0};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (std::int32_t m = mapping_planar; m <= mapping_cubic; ++m) {
        ShadeSample smp = sample_with_normal(n[0], n[1], n[2]);
        std::memcpy(smp.world_transform, to_object, sizeof to_object);
        std::memcpy(smp.object_transform, to_world, sizeof to_world);
        TextureFrame f;
        texture_frame_begin(f, smp, m, axis_x, in_plane_common);
        bump_normal_amounts(f, 0, 0);
        normal_from_texture(smp, f.n);
        // The input has length about 2.35, but the normal comes back at unit length, hence the
        // division by len.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(smp.world_normal[k], n[k] / len, 1e-14) << m << " " << k;
    }
}

TEST(Projection, NormalWithoutDirectionKeepsTheHostsNormal) {
    struct Case {
        double n[3];
        double expect[3];
    };
    // The first two cases expect the host's (0.6, 0, 0.8) untouched, as neither zero nor NaN gives
    // a direction.
    const Case cases[] = {
        {{0, 0, 0}, {0.6, 0, 0.8}},
        {{nan_value, 0, 1}, {0.6, 0, 0.8}},
        {{1e200, 0, 0}, {1, 0, 0}},  // squares overflow, the direction does not
        {{0, 3, 4}, {0, 0.6, 0.8}},
    };
    for (const Case& c : cases) {
        ShadeSample s = sample_with_normal(0.6, 0, 0.8);
        normal_from_texture(s, c.n);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.world_normal[k], c.expect[k], 1e-15) << k;
    }
}

// The normal back to the world as first written: the matrix product, the
// squared length, and vec_normalize's division, or a scaling first when the
// squares overflow.
void plain_normal_from_texture(ShadeSample& s, const double n[3]) {
    double w[3];
    mat3_apply(s.object_transform, n, w);
    const double len2 = dot(w, w);
    // Written as a negated comparison so that a NaN length also returns here; len2 <= 0.0 would
    // let it through. Squares that underflow to zero, as for 1e-200, end here too.
    if (!(len2 > 0.0)) return;
    if (std::isinf(len2)) {
        // Dividing by the largest magnitude brings each component to at most 1, so the squares sum
        // to 3 or less: (1e200, 0, 0) becomes (1, 0, 0).
        const double m = std::fmax(std::fmax(std::fabs(w[0]), std::fabs(w[1])), std::fabs(w[2]));
        // An infinite component would turn into inf / inf = NaN, so the host's normal stays.
        if (!std::isfinite(m)) return;
        for (double& c : w) c /= m;
        vec_normalize(w);
    } else {
        const double len = std::sqrt(len2);
        // Multiplying by 1 / len instead could differ in the last bit, which the bitwise
        // comparison below would report.
        for (double& c : w) c = c / len;
    }
    std::memcpy(s.world_normal, w, sizeof w);
}

TEST(Projection, NormalBackToTheWorldKeepsThePlainFormsBits) {
    // 1e155 squared overflows, 1e-200 squared underflows to zero, and 1.7e308 can overflow within
    // the matrix product itself.
    const double edges[] = {0.0,    -0.0,    1.0,     -1.0,    0.6,       1e200,       -1e200,   1e-200,
                            5e-324, 1.7e308, -1e155,  1e155,   nan_value, std::numeric_limits<double>::infinity()};
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> d(-3, 3);
    // The upper bound is inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(edges) - 1);
    for (int trial = 0; trial < 4000; ++trial) {
        // Random matrices and normals, and ones with edge entries mixed in.
        ShadeSample s = jxhost::default_sample();
        double n[3];
        // Edge entries fill the matrix when trial % 3 is 1 and the normal when trial % 4 is 1.
        // Both meet at trial % 12 == 1, and half of the trials have neither.
        for (double& m : s.object_transform) m = trial % 3 == 1 ? edges[pick(gen)] : d(gen);
        for (int k = 0; k < 3; ++k) {
            s.world_normal[k] = d(gen);
            n[k] = trial % 4 == 1 ? edges[pick(gen)] : d(gen);
        }
        ShadeSample a = s, b = s;
        normal_from_texture(a, n);
        plain_normal_from_texture(b, n);
        for (int k = 0; k < 3; ++k) {
            // Comparing bits tells -0.0 from 0.0, which == treats as equal.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a.world_normal[k]), std::bit_cast<std::uint64_t>(b.world_normal[k]))
                << trial << " " << k;
        }
    }
}

}  // namespace
