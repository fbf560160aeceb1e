// Scalar and vector helpers: boundary rules, the sine table, the spline and the matrix product.
#include <gtest/gtest.h>

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "noise/math_helpers.h"

namespace jx {
namespace {

// Most tests here walk a table of inputs with results worked out by hand, and the others compare a
// helper with a plain reference formula kept in this file. The references bias_per_call,
// gain_per_call and span_per_call compute everything again in each call, while the helpers under
// test split the work into a curve or span formed once and then evaluated for many arguments.
// Those comparisons go through same_bits, so they allow no rounding difference. The random
// generators have fixed seeds, so a failing index or value turns up again on the next run.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The limits are tested on both sides: 2147483647.9 still truncates to INT32_MAX by itself, while
// 2147483648.0 is the first value that needs saturation. NaN has no nearest end, so it gets 0.
TEST(TruncToInt, TowardZeroSaturatedNanZero) {
    struct Case {
        double a;
        std::int32_t expected;
    } const cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {2147483647.9, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MAX},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MAX},
        {-inf, INT32_MIN},
        {nan, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(trunc_to_int(k.a), k.expected) << k.a;
}

// A negative remainder is raised by one divisor: -0.5 mod 2 leaves -0.5, and adding 2 gives 1.5.
// An exact multiple such as -4 mod 2 must stay 0 and not become 2.
TEST(PosMod, RaisesNegativeRemainders) {
    struct Case {
        double a, b, expected;
    } const cases[] = {
        {-0.5, 2, 1.5}, {4, 2, 0}, {2.5, 1, 0.5}, {-3, 2, 1}, {-4, 2, 0}, {7.25, 0.5, 0.25},
    };
    for (const Case& k : cases) EXPECT_EQ(pos_mod(k.a, k.b), k.expected) << k.a << " mod " << k.b;
}

// This is not a true floor: exact negative quotients go down by one as well, so -2 / 1 gives -3
// and -6 / 3 gives -3. Lowering a saturated quotient must not wrap, hence -1e300 still gives
// INT32_MIN.
TEST(FloorDiv, LowersEveryNegativeDividend) {
    struct Case {
        double a, b;
        std::int32_t expected;
    } const cases[] = {
        {-2, 1, -3}, {-2.5, 1, -3}, {2.5, 1, 2}, {-0.5, 1, -1}, {0.5, 1, 0}, {-6, 3, -3},
        {7, 2, 3},   {-1e300, 1, INT32_MIN},    {1e300, 1, INT32_MAX},      {nan, 1, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(floor_div(k.a, k.b), k.expected) << k.a << " / " << k.b;
}

TEST(Clamp, NanGivesLowerBound) {
    struct Case {
        double a, expected;
    } const cases[] = {{-0.5, 0}, {0.25, 0.25}, {1.5, 1}, {nan, 0}, {inf, 1}, {-inf, 0}, {0, 0}, {1, 1}};
    for (const Case& k : cases) EXPECT_EQ(clamp(k.a, 0, 1), k.expected) << k.a;
}

TEST(BiasGain, FixedPointsAndInverse) {
    EXPECT_NEAR(bias(0.25, 0.5), 0.25, 1e-15);  // the stored constant of 1/ln 2 is short
    EXPECT_NEAR(bias(0.8, 0.5), 0.8, 1e-15);
    for (double t : {0.0, 0.1, 0.5, 0.77, 1.0}) {
        // With a parameter of one half the exponent log(0.5) * -1.4427 is 1, so both curves return
        // t, up to the rounding of that constant.
        EXPECT_NEAR(bias(0.5, t), t, 1e-15) << t;
        EXPECT_NEAR(gain(0.5, t), t, 1e-15) << t;
        for (double b : {0.1, 0.3, 0.9}) EXPECT_NEAR(bias_inverse(b, bias(b, t)), t, 1e-12) << b << " " << t;
    }
    // This one is exact for each g: 0.5 takes the upper branch, where the argument 2 - 2 * 0.5 is
    // 1, and 1 to any power is 1, leaving 1 - 0.5.
    for (double g : {0.05, 0.3, 0.5, 0.95}) EXPECT_EQ(gain(g, 0.5), 0.5) << g;
    // Below one half gain is half a bias of 2t; above, its mirror image.
    EXPECT_DOUBLE_EQ(gain(0.2, 0.25), 0.5 * bias(0.8, 0.5));
    // Traced: 2 - 2 * 0.75 is 0.5, bias(0.8, 0.5) is about 0.8, so the result is about 0.6, the
    // mirror of the 0.4 at t = 0.25.
    EXPECT_DOUBLE_EQ(gain(0.2, 0.75), 1 - 0.5 * bias(0.8, 0.5));
}

// bias and gain as first written, each taking the logarithm of its parameter per call.
double bias_per_call(double b, double t) { return std::pow(t, std::log(b) * -1.442695040888964); }
// A NaN t fails the comparison and takes the upper branch, which passes the NaN on.
double gain_per_call(double g, double t) {
    if (t < 0.5) return bias_per_call(1 - g, 2 * t) * 0.5;
    return 1 - bias_per_call(1 - g, 2 - 2 * t) * 0.5;
}

// Comparing bytes tells 0.0 from -0.0, which == would not. Two NaNs count as equal whatever their
// sign and payload.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

TEST(BiasGain, CurvesTakenOnceGiveThePerCallBitsOnOneLaneAndTwo) {
    const double edges[] = {0.0, -0.0, 0.5, 1.0, -1.0, 0.25, 0.75, 1e-300, 5e-324, 1 - 1e-16, 2.0, 1e300,
                            inf, -inf, nan};
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(0, 1), wide(-3, 3);
    // Both lists begin with the edge values and then grow separately, so each edge meets each
    // other edge as parameter and as argument.
    std::vector<double> params(std::begin(edges), std::end(edges)), values = params;
    // Even rounds draw from -3 to 3, so negative parameters, whose logarithm is NaN, are covered
    // as well as ordinary ones.
    for (int i = 0; i < 200; ++i) {
        params.push_back(i % 2 ? unit(rng) : wide(rng));
        values.push_back(i % 2 ? unit(rng) : wide(rng));
    }
    for (double p : params) {
        // The curves are formed once for each parameter and reused for all values, which is the
        // use that has to match the per-call formula.
        const BiasCurve b = bias_curve(p);
        const GainCurve g = gain_curve(p);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The second lane takes the next value, wrapping at the end, so each value visits both
            // lanes. Neighbours often lie on different sides of one half, which makes the gain
            // lanes choose their branches independently.
            const double t = values[i], u = values[(i + 1) % values.size()];
            // _mm_store_pd requires a 16-byte aligned target.
            alignas(16) double pair[2];
            // _mm_set_pd takes the high lane first, so t ends up in pair[0] and u in pair[1].
            _mm_store_pd(pair, gain_at_lanes<2>(g, _mm_set_pd(u, t)));
            ASSERT_TRUE(same_bits(pair[0], gain_per_call(p, t))) << p << " " << t;
            ASSERT_TRUE(same_bits(pair[1], gain_per_call(p, u))) << p << " " << u;
            _mm_store_pd(pair, bias_at_lanes<2>(b, _mm_set_pd(u, t)));
            ASSERT_TRUE(same_bits(pair[0], bias_per_call(p, t))) << p << " " << t;
            ASSERT_TRUE(same_bits(pair[1], bias_per_call(p, u))) << p << " " << u;
            ASSERT_TRUE(same_bits(bias_at(b, t), bias_per_call(p, t))) << p << " " << t;
            ASSERT_TRUE(same_bits(gain_at(g, t), gain_per_call(p, t))) << p << " " << t;
            ASSERT_TRUE(same_bits(bias(p, t), bias_per_call(p, t))) << p << " " << t;
            ASSERT_TRUE(same_bits(gain(p, t), gain_per_call(p, t))) << p << " " << t;
        }
    }
}

TEST(Fabs, NegatesOnlyNegatives) {
    EXPECT_EQ(fabs(-2.5), 2.5);
    EXPECT_EQ(fabs(3.0), 3.0);
    EXPECT_TRUE(std::isnan(fabs(nan)));
}

// Angles are tenths of a degree, so 900 is a right angle and 3600 a full turn. INT32_MIN cannot be
// negated in 32 bits; its remainder by 3600 is -848, and the sine of -84.8 degrees is -0.995884.
TEST(SinTenths, TableAndReduction) {
    struct Case {
        std::int32_t angle;
        double expected;
    } const cases[] = {
        {0, 0},           {1, 0.001745},    {900, 1},         {1800, 0},        {2700, -1},
        {3600, 0},        {-1, -0.001745},  {-900, -1},       {300, 0.5},       {450, 0.707107},
        {1799, 0.001745}, {1801, -0.001745}, {3599, -0.001745}, {7201, 0.001745}, {INT32_MIN, -0.995884},
    };
    for (const Case& k : cases) EXPECT_EQ(sin_tenths(k.angle), k.expected) << k.angle;
    // Every entry is the sine rounded to 6 decimals (no entry lies near a rounding tie).
    for (std::int32_t i = 0; i <= 900; ++i) {
        double rounded = std::round(std::sin(i * 3.141592653589793 / 1800) * 1e6) / 1e6;
        ASSERT_EQ(sin_tenths(i), rounded) << i;
    }
}

TEST(Spline4, PassesThroughInnerKnotsAndClamps) {
    const double k[4] = {0.3, -0.2, 0.9, 0.4};
    // At 0 the polynomial is its constant term, so the inner knot comes back exactly. At 1 the
    // coefficients are summed, so a few units of rounding are allowed.
    EXPECT_EQ(spline4(0, 4, k), k[1]);
    EXPECT_DOUBLE_EQ(spline4(1, 4, k), k[2]);
    EXPECT_EQ(spline4(-3, 4, k), k[1]);
    EXPECT_EQ(spline4(7, 4, k), spline4(1, 4, k));
    // NaN is treated like a value below the range and gives the start of the span.
    EXPECT_EQ(spline4(nan, 4, k), k[1]);
    // Midpoint of the Catmull-Rom span: (-k0 + 9 k1 + 9 k2 - k3) / 16.
    EXPECT_DOUBLE_EQ(spline4(0.5, 4, k), (-0.3 + 9 * -0.2 + 9 * 0.9 - 0.4) / 16);
    // Straight knots give a straight line.
    const double line[4] = {-1, 0, 1, 2};
    // For these knots the square and cubic coefficients cancel to 0 and the linear one is 1, so
    // the result is the fraction itself.
    EXPECT_DOUBLE_EQ(spline4(0.3, 4, line), 0.3);
    EXPECT_EQ(spline_span(0.37, 0.3, -0.2, 0.9, 0.4), spline4(0.37, 4, k));
}

TEST(Spline4, MoreKnotsPickTheSpanAndFewerGiveZero) {
    // Each span uses four neighbouring knots. x = 0.5 scales to 1.5, which is the middle of the
    // second span with knots 1, 2, 4, 8. The outer knots 5 and 3 only shape the slopes.
    const double k[6] = {5, 1, 2, 4, 8, 3};
    // Three spans: x = 1/3 is the start of the second, x = 1 the end of the third.
    EXPECT_DOUBLE_EQ(spline4(1.0 / 3, 6, k), 2);
    EXPECT_EQ(spline4(1, 6, k), 8);
    EXPECT_DOUBLE_EQ(spline4(0.5, 6, k), spline_span(0.5, 1, 2, 4, 8));
    EXPECT_EQ(spline4(0.5, 3, k), 0.0);
    // The count has to be checked before the knots are read, since the pointer is null here.
    EXPECT_EQ(spline4(0.5, 0, nullptr), 0.0);
}

// The span as first written, its coefficients formed in every call.
double span_per_call(double u, double k0, double k1, double k2, double k3) {
    // The order of these operations is part of the reference: regrouping a sum could change the
    // last bit and fail the comparison.
    double c1 = -0.5 * k0 + 0.5 * k2;
    double c2 = k0 - 2.5 * k1 + 2 * k2 - 0.5 * k3;
    double c3 = -0.5 * k0 + 1.5 * k1 - 1.5 * k2 + 0.5 * k3;
    return k1 + u * (c1 + u * (c2 + u * c3));
}

TEST(Spline4, ASpanFormedOnceGivesEachFractionThePerCallBits) {
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-310, 1e300, -1e300, inf, nan};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(-1, 1), fraction(0, 1);
    std::uniform_int_distribution<int> edge(0, std::size(edges) - 1);
    for (int i = 0; i < 3000; ++i) {
        double k[4];
        // Every fourth round takes all four knots from the edge list, so infinities can cancel
        // into NaN; the other rounds use ordinary values.
        for (double& v : k) v = i % 4 == 0 ? edges[edge(rng)] : unit(rng);
        const SplineSpan s = spline_span_of(k[0], k[1], k[2], k[3]);
        for (double u : {fraction(rng), fraction(rng), 0.0, -0.0, 1.0}) {
            const double plain = span_per_call(u, k[0], k[1], k[2], k[3]);
            ASSERT_TRUE(same_bits(spline_span_at(u, s), plain)) << i << " " << u;
            ASSERT_TRUE(same_bits(spline_span(u, k[0], k[1], k[2], k[3]), plain)) << i << " " << u;
        }
    }
}

TEST(Vectors, PairsNormalizeAsOneByOne) {
    // The huge and tiny entries matter because lengths need squares: 1e200 squared overflows to
    // infinity and 1e-200 squared underflows to 0.
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.3, 1e-200, -5e-324, 1e200, 1e300, inf, -inf, nan};
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> edge(0, std::size(edges) - 1);
    for (int i = 0; i < 4000; ++i) {
        // Random components, now and then an edge value in any place.
        double v[2][3];
        // In every third round a component has a 4 in 12 chance of being an edge value, so edges
        // mostly appear beside ordinary numbers.
        for (auto& w : v)
            for (double& c : w) c = i % 3 == 0 && edge(rng) % 3 == 0 ? edges[edge(rng)] : unit(rng);
        // Only one of the two vectors is zeroed, alternating between them, so each lane has to
        // handle a zero length without affecting its neighbour.
        if (i % 7 == 0) v[i % 2][0] = v[i % 2][1] = v[i % 2][2] = 0;  // no direction
        // The pair form takes one array per component, not one per vector. These copies must be
        // made before the loop below normalizes v in place.
        double x[2] = {v[0][0], v[1][0]}, y[2] = {v[0][1], v[1][1]}, z[2] = {v[0][2], v[1][2]};
        vec_normalize_2(x, y, z);
        for (int k = 0; k < 2; ++k) {
            vec_normalize(v[k]);
            ASSERT_TRUE(same_bits(x[k], v[k][0]) && same_bits(y[k], v[k][1]) && same_bits(z[k], v[k][2])) << i;
        }
    }
}

TEST(Vectors, DotNormalizeAndRowTimesMatrix) {
    const double a[3] = {1, 2, 3}, b[3] = {-4, 0.5, 2};
    EXPECT_EQ(dot(a, b), 3.0);

    double v[3] = {3, 0, -4};
    vec_normalize(v);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_DOUBLE_EQ(v[2], -0.8);
    // A zero vector must come back unchanged, not as the NaN that dividing by its length would
    // give.
    double zero[3] = {0, 0, 0};
    vec_normalize(zero);
    EXPECT_EQ(zero[0], 0.0);
    EXPECT_EQ(zero[2], 0.0);

    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double out[3];
    mat3_apply(identity, b, out);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], b[k]);
    // Row vector times matrix: out[k] takes column k.
    const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The products come to 30, 36 and 42; multiplying by rows instead would give 14, 32 and 50.
    mat3_apply(m, a, out);
    EXPECT_EQ(out[0], 1 * 1 + 2 * 4 + 3 * 7);
    EXPECT_EQ(out[1], 1 * 2 + 2 * 5 + 3 * 8);
    EXPECT_EQ(out[2], 1 * 3 + 2 * 6 + 3 * 9);
}

}  // namespace
}  // namespace jx
