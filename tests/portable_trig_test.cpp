// The Windows module's own sine and cosine against the native C library.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/portable_trig.h"

#include "tests/test_support.h"

namespace {

using jx::platform::portable_cos;
using jx::platform::portable_sin;

using jxtest::ulps_apart;

// Checks portable_sin and portable_cos against the C library, first on random arguments and then
// on a table of hard or special ones. Each table row names a range and draws one argument from a
// shared generator with a fixed seed. Every draw goes through both functions, which must stay
// within one ulp and mostly match exactly. The fixed cases also check that sine is odd, cosine is
// even, and infinities and NaN give NaN.
struct Range {
    const char* name;
    double (*draw)(std::mt19937_64&);
};

double uniform(std::mt19937_64& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }

const Range ranges[] = {
    {"kernel", [](std::mt19937_64& g) { return uniform(g, -0.785, 0.785); }},
    {"small", [](std::mt19937_64& g) { return uniform(g, -20.0, 20.0); }},
    {"medium", [](std::mt19937_64& g) { return uniform(g, -1.6e6, 1.6e6); }},
    {"large", [](std::mt19937_64& g) { return uniform(g, 1.6e6, 1e12); }},
    // Next to multiples of pi/2, where the result is mostly cancellation.
    {"near multiples", [](std::mt19937_64& g) {
         // A whole k times the double nearest pi/2 lands close to a true multiple, and up to six
         // steps then move it around. For k = 2 the sine is only about 1.2e-16, so an error in
         // reducing the argument shows up at full size.
         double k = std::floor(uniform(g, 1.0, 2e6));
         double x = k * 1.5707963267948966;
         for (int s = static_cast<int>(g() % 7); s > 0; --s) x = std::nextafter(x, (g() & 1) ? 1e300 : -1e300);
         return x;
     }},
    // Every exponent.
    {"any bits", [](std::mt19937_64& g) {
         double x;
         do x = std::bit_cast<double>(g()); while (!std::isfinite(x));
         return x;
     }},
};

TEST(PortableTrig, WithinOneUlpOfTheCLibraryEverywhere) {
    std::mt19937_64 g(1994);
    for (const Range& r : ranges) {
        int identical = 0;
        constexpr int n = 200000;
        for (int i = 0; i < n; ++i) {
            double x = r.draw(g);
            double s = portable_sin(x), c = portable_cos(x);
            ASSERT_LE(ulps_apart(s, std::sin(x)), 1) << r.name << " sin " << std::hexfloat << x;
            ASSERT_LE(ulps_apart(c, std::cos(x)), 1) << r.name << " cos " << std::hexfloat << x;
            // Adds up to two per argument, one for each function, which is why the limit below is
            // taken from 2 * n: more than 380,000 of 400,000.
            identical += (s == std::sin(x)) + (c == std::cos(x));
        }
        // Both sides are nearly always correctly rounded, so most results are the same double.
        EXPECT_GT(identical, 2 * n * 95 / 100) << r.name;
    }
}

TEST(PortableTrig, KnownValues) {
    struct Case {
        double x, sin, cos;
    };
    // The sine of the double nearest pi is not zero but the part of pi lost in rounding, about
    // 1.22e-16. Rows that call std::sin and std::cos take the C library's answer as the expected
    // one.
    const Case cases[] = {
        {3.141592653589793, 1.2246467991473532e-16, -1.0},
        {1.5707963267948966, 1.0, 6.123233995736766e-17},
        {1e22, -0.8522008497671888, 0.52321478539513899},
        // The double closest to a multiple of pi/2.
        {std::ldexp(6381956970095103.0, 797), std::sin(std::ldexp(6381956970095103.0, 797)),
         std::cos(std::ldexp(6381956970095103.0, 797))},
        {std::numeric_limits<double>::max(), std::sin(std::numeric_limits<double>::max()),
         std::cos(std::numeric_limits<double>::max())},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(), 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portable_sin(c.x), c.sin) << std::hexfloat << c.x;
        EXPECT_EQ(portable_cos(c.x), c.cos) << std::hexfloat << c.x;
        // Negating the argument must flip the sine exactly and leave the cosine unchanged, so each
        // row tests two arguments.
        EXPECT_EQ(portable_sin(-c.x), -c.sin) << std::hexfloat << c.x;
        EXPECT_EQ(portable_cos(-c.x), c.cos) << std::hexfloat << c.x;
    }
    // An equality check would accept either zero, so the sign bit is read directly.
    EXPECT_TRUE(std::signbit(portable_sin(-0.0)));
    EXPECT_EQ(portable_cos(-0.0), 1.0);
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(portable_sin(bad)));
        EXPECT_TRUE(std::isnan(portable_cos(bad)));
    }
}

}  // namespace
