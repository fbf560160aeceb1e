// The octave sums: weights, stored values, octave counting and the limits on octaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "noise/fractal.h"
#include "noise/noise.h"
#include "noise/noise_context.h"

namespace jx {
namespace {

// Checks the octave sums against stored values, against single octaves worked out by hand, and
// against one another. Most tests start from typical_context, which fills the tables and weights,
// and several then change the context directly to show what a sum reads when called and what
// fbm_init fixed beforehand. Others pass damaged octave counts or coordinates, and fbm_n must
// agree with fbm to the last bit.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The settings have to be in place before the two init calls, since fbm_init derives the weights
// from them and limits c.octaves in place. A test that changes the dimension or lacunarity
// afterwards must call fbm_init again to get matching weights.
NoiseContext typical_context(double octaves = 6.44) {
    NoiseContext c{};
    c.seed = 4444;
    c.fractal_dimension = 0.1;
    c.lacunarity = 2.0;
    c.octaves = octaves;
    c.distortion = 3.0;
    noise_tables_init(0.3, c);
    fbm_init(c);
    return c;
}

TEST(FbmInit, Seed4444Weights) {
    const NoiseContext c = typical_context();
    // Weight i is lacunarity to the power -dimension * i: 2^-0.1 is 0.933033 and 2^-0.2 is
    // 0.870551. The tolerance is half a unit of the sixth decimal.
    const double expected[] = {1, 0.933033, 0.870551, 0.812252};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.fbm_exponents[i], expected[i], 5e-7) << i;
    EXPECT_EQ(c.fbm_exponents[0], 1.0);
}

TEST(FbmInit, LimitsOctavesAndFillsCountWeights) {
    constexpr double sentinel = -123.0;
    struct Case {
        double octaves, limited;
        // The whole part of the limited count plus two: 6.44 gives 6 + 2 = 8, which covers whole
        // octaves 0 to 6 and the fractional one, 7.
        int filled;
    } const cases[] = {
        {20, 12.0, 14}, {12, 12.0, 14}, {11.99, 11.99, 13}, {6.44, 6.44, 8}, {1, 1.0, 3},
        {0.3, 1.0, 3},  {-5, 1.0, 3},   {nan, 1.0, 3},      {inf, 12.0, 14}, {-inf, 1.0, 3},
    };
    for (const Case& k : cases) {
        NoiseContext c{};
        c.seed = 4444;
        c.fractal_dimension = 0.5;
        c.lacunarity = 2.0;
        c.octaves = k.octaves;
        // No weight can be negative, so an entry still holding the sentinel shows that fbm_init
        // did not write it.
        for (double& w : c.fbm_exponents) w = sentinel;
        fbm_init(c);
        EXPECT_EQ(c.octaves, k.limited) << k.octaves;
        for (int i = 0; i < fbm_exponent_count; ++i) {
            if (i < k.filled) {
                EXPECT_EQ(c.fbm_exponents[i], std::pow(2.0, -0.5 * i)) << k.octaves << " weight " << i;
            } else {
                EXPECT_EQ(c.fbm_exponents[i], sentinel) << k.octaves << " weight " << i;
            }
        }
        // fbm_init fills the value table too.
        EXPECT_NEAR(value_table(c)[0], -0.44851815861115, 1e-14);
    }
}

TEST(FbmInit, ZeroDimensionGivesUnitWeights) {
    NoiseContext c{};
    c.seed = 1;
    c.fractal_dimension = 0;
    c.lacunarity = 2.7;
    // Twelve is the limit and fills every weight. With fewer octaves the last entries would keep
    // the zero from c{} and fail the loop below.
    c.octaves = 12;
    fbm_init(c);
    for (double w : c.fbm_exponents) EXPECT_EQ(w, 1.0);
}

TEST(FractalSums, Seed4444Values) {
    NoiseContext c = typical_context();
    struct Case {
        const char* what;
        // The sums are computed while the array is built, so they use 6.44 octaves and not the
        // count lowered further down.
        double got, expected;
    } const cases[] = {
        {"fbm", fbm(0.3, 0.7, 0.1, c), 3.427244},
        {"turbulence", turbulence(0.3, 0.7, 0.1, c), 3.598852},
        {"vl_fbm", vl_fbm(0.3, 0.7, 0.1, c), 0.305752},
        {"fractal_sum", fractal_sum(0.3, 0.7, 0.1, c), 0.604755},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.got, k.expected, 5e-7) << k.what;
    c.octaves = 4.0;  // lowered without a new fbm_init
    EXPECT_NEAR(fbm(0.3, 0.7, 0.1, c), 2.468545, 5e-7);
}

// With one weight non-zero, a sum shows which octave carries it and by how much.
TEST(FractalSums, FractionalOctaveAddsOneMoreTermAfterTheWholeOnes) {
    NoiseContext c = typical_context();
    for (double& w : c.fbm_exponents) w = 0;
    c.fbm_exponents[5] = 1;
    const double x = 0.3, y = 0.7, z = 0.1;
    // Octave 5 samples the noise at the coordinates times 2^5 = 32, and the noise is then moved
    // from -1..1 to 0..1.
    const double fifth = (value_noise(x * 32, y * 32, z * 32, c) + 1) * 0.5;
    struct Case {
        double octaves, expected;
    } const cases[] = {
        {4.0, 0.0},              // octaves 0..3
        {4.74, 0.74 * fifth},    // 0..4 whole, 0.74 of octave 5
        {5.0, 0.0},              // 0..4
        {5.5, fifth},            // 0..5 whole, half of octave 6
        {6.0, fifth},
    };
    // Whole terms are those whose index is below the count, so 4.74 and 5.0 both have five, 0 to
    // 4. Only the fraction of 4.74 reaches octave 5, with 0.74 of its value.
    for (const Case& k : cases) {
        c.octaves = k.octaves;
        EXPECT_DOUBLE_EQ(fbm(x, y, z, c), k.expected) << k.octaves;
    }
}

TEST(FractalSums, FbmStaysWithinItsWeights) {
    const NoiseContext c = typical_context();
    double bound = 0;
    // At 6.44 octaves the last term used is number 7, and each term lies in 0..1 before weighting,
    // so the weights up to 7 add up to the bound.
    for (int i = 0; i <= 7; ++i) bound += c.fbm_exponents[i];
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> d(-50, 50);
    for (int n = 0; n < 500; ++n) {
        double f = fbm(d(gen), d(gen), d(gen), c);
        ASSERT_GE(f, 0.0);
        ASSERT_LE(f, bound);
        ASSERT_GE(turbulence(d(gen), d(gen), d(gen), c), 0.0);
    }
}

TEST(FractalSums, FractalSumIgnoresOctaveSettings) {
    NoiseContext c = typical_context();
    const double before = fractal_sum(-2.5, 1.25, 7.0, c);
    c.octaves = 2;
    c.lacunarity = 3;
    c.fractal_dimension = 0.9;
    EXPECT_EQ(fractal_sum(-2.5, 1.25, 7.0, c), before);
}

TEST(FractalSums, OctavesChangedAfterInitStayWithinTheWeights) {
    NoiseContext c = typical_context(12);
    const double at12[] = {fbm(0.3, 0.7, 0.1, c), vl_fbm(0.3, 0.7, 0.1, c), turbulence(0.3, 0.7, 0.1, c)};
    // These are set after fbm_init and so escape its limit. The sums must apply it themselves, as
    // there are no weights for octaves past those of 12.
    for (double raised : {13.5, 1e9, 1e300, inf}) {
        c.octaves = raised;
        EXPECT_EQ(fbm(0.3, 0.7, 0.1, c), at12[0]) << raised;
        EXPECT_EQ(vl_fbm(0.3, 0.7, 0.1, c), at12[1]) << raised;
        EXPECT_EQ(turbulence(0.3, 0.7, 0.1, c), at12[2]) << raised;
    }
    // fbm_init would turn these counts into 1; set afterwards, they leave a sum without terms, so
    // it is exactly 0.
    for (double damaged : {nan, -inf}) {
        c.octaves = damaged;
        EXPECT_EQ(fbm(0.3, 0.7, 0.1, c), 0.0) << damaged;
        EXPECT_EQ(vl_fbm(0.3, 0.7, 0.1, c), 0.0) << damaged;
        EXPECT_EQ(turbulence(0.3, 0.7, 0.1, c), 0.0) << damaged;
    }
}

// Points a finite difference apart, now and then far apart, and chains of
// points an octave apart, under random octave settings, fractional, whole and
// damaged: each gets fbm's bits.
TEST(FractalSums, FbmAtManyPointsAgreesWithOneAtATime) {
    std::mt19937_64 gen(31);
    std::uniform_real_distribution<double> coord(-30, 30), step(-0.01, 0.01), unit(0, 1);
    const double octave_choices[] = {1, 3, 6.44, 12, 0.4, 9.999, 40, -2.5, nan};
    for (int setting = 0; setting < 60; ++setting) {
        NoiseContext c = typical_context(1 + 11 * unit(gen));
        c.fractal_dimension = unit(gen);
        const double exact_steps[] = {2, 4, 0.5, 1, 0, 3};
        // Even settings step through the six listed values, so setting 4 takes entry 2, which is
        // 0.5; odd ones draw from 1.5 to 4.
        c.lacunarity = setting % 2 == 0 ? exact_steps[setting / 2 % 6] : 1.5 + 2.5 * unit(gen);
        fbm_init(c);
        // Replaced after fbm_init, so 40, -2.5 and NaN reach the sums without being limited.
        c.octaves = setting % 3 == 0 ? octave_choices[setting / 3 % 9] : c.octaves;
        for (int n = 0; n < 40; ++n) {
            const int k = 1 + n % 4;
            double x[4], y[4], z[4], out[4];
            x[0] = coord(gen);
            y[0] = coord(gen);
            z[0] = coord(gen);
            // Points 1, 2 and 3 each move off point 0 along one axis, x, y and z in turn, as for a
            // finite difference. About one in five is placed anywhere instead.
            for (int m = 1; m < k; ++m) {
                const bool far = unit(gen) < 0.2;
                x[m] = far ? coord(gen) : x[0] + (m == 1 ? step(gen) : 0);
                y[m] = far ? coord(gen) : y[0] + (m == 2 ? step(gen) : 0);
                z[m] = far ? coord(gen) : z[0] + (m == 3 ? step(gen) : 0);
            }
            if (n % 2 == 1 && k > 1) {
                // A chain of points an octave apart: each is the last one divided by
                // the lacunarity, which its first octave may or may not undo exactly.
                if (n % 8 == 1) x[0] = y[0] = nan;
                for (int m = 1; m < k; ++m) {
                    x[m] = x[m - 1] / c.lacunarity;
                    y[m] = y[m - 1] / c.lacunarity;
                    z[m] = z[m - 1] / c.lacunarity;
                }
            }
            fbm_n(k, x, y, z, out, c);
            for (int m = 0; m < k; ++m) {
                const double one = fbm(x[m], y[m], z[m], c);
                // Comparing bytes lets equal NaNs match and tells 0 from -0, neither of which ==
                // would do.
                ASSERT_EQ(std::memcmp(&out[m], &one, sizeof one), 0)
                    << "setting " << setting << " point " << m << " octaves " << c.octaves;
            }
        }
    }
}

TEST(FractalSums, HostileCoordinatesStayFinite) {
    const NoiseContext c = typical_context();
    // 3e9 is an ordinary double but too large for a 32-bit integer, while 1e300 is too large for a
    // 64-bit one as well.
    for (double b : {nan, inf, -inf, 1e300, -1e300, 3e9}) {
        EXPECT_TRUE(std::isfinite(fbm(b, 0.5, 0.5, c))) << b;
        EXPECT_TRUE(std::isfinite(vl_fbm(0.5, b, 0.5, c))) << b;
        EXPECT_TRUE(std::isfinite(turbulence(0.5, 0.5, b, c))) << b;
        EXPECT_TRUE(std::isfinite(fractal_sum(b, b, b, c))) << b;
    }
}

}  // namespace
}  // namespace jx
