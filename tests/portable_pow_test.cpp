// The Windows module's own pow and log against the native C library.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/portable_pow.h"

#include "tests/test_support.h"

namespace {

using jx::platform::portable_log;
using jx::platform::portable_pow;

// Compares portable_pow and portable_log with the C library, on random arguments and on fixed
// tables of special values. The random tests walk a table of named ranges, each drawing from one
// generator with a fixed seed, so a row's arguments depend on the rows before it. They allow a
// difference of one ulp but also demand a high share of identical results, which catches a loss of
// accuracy the ulp limit alone would let through. The fixed tables compare bit patterns, so the
// sign of a zero counts, while NaN is checked only for being NaN.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double min_normal = std::numeric_limits<double>::min();
constexpr double min_subnormal = std::numeric_limits<double>::denorm_min();
constexpr double max_double = std::numeric_limits<double>::max();

using jxtest::ulps_apart;

double uniform(std::mt19937_64& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }

// Draws all 64 bits at random, so zeros, subnormals and negative values can occur. Infinities and
// NaNs are drawn again; they take one bit pattern in 2048, so the loop rarely repeats.
double any_finite(std::mt19937_64& g) {
    double v;
    do v = std::bit_cast<double>(g()); while (!std::isfinite(v));
    return v;
}

// The rows hold lambdas without captures, which convert to a plain function pointer; all state
// lives in the generator passed in.
struct Range {
    const char* name;
    void (*draw)(std::mt19937_64&, double& x, double& y);
};

const Range ranges[] = {
    // What the shaders ask: bias, gain and bump shaping.
    {"shader", [](std::mt19937_64& g, double& x, double& y) { x = uniform(g, 0.0, 1.0), y = uniform(g, 0.0, 100.0); }},
    {"any bits", [](std::mt19937_64& g, double& x, double& y) {
         // A negative x with a fractional y gives NaN, which would skip the accuracy check, so the
         // sign is dropped.
         x = std::fabs(any_finite(g)), y = any_finite(g);
     }},
    // Any x with y of a useful size, so most results are finite and nonzero.
    {"any x", [](std::mt19937_64& g, double& x, double& y) {
         x = std::fabs(any_finite(g)), y = uniform(g, -2.0, 2.0);
     }},
    // Close to 1, where ln x is mostly the reduced argument.
    {"near 1", [](std::mt19937_64& g, double& x, double& y) {
         // The large y carries the result away from 1 again: x = 1 + 2^-52 with y = 2^62 makes y
         // ln x about 1024, past the overflow point near 709.8.
         x = 1.0 + std::ldexp(uniform(g, -1.0, 1.0), -static_cast<int>(g() % 53));
         y = std::ldexp(uniform(g, -1.0, 1.0), static_cast<int>(g() % 64));
     }},
    // Results from overflow down through the subnormals to underflow.
    {"extremes", [](std::mt19937_64& g, double& x, double& y) {
         x = std::exp(uniform(g, -20.0, 20.0));
         // Dividing by ln x makes y ln x the number drawn: for x = e^2 a draw of -746 gives y =
         // -373, and the result e^-746 underflows to zero. x must be set first.
         y = uniform(g, -746.0, 710.0) / std::log(x);
     }},
    // Integer powers of negative x: the sign follows the parity.
    {"negative integer", [](std::mt19937_64& g, double& x, double& y) {
         x = -std::exp(uniform(g, -30.0, 30.0));
         // The cast to int comes before the subtraction, since unsigned arithmetic would wrap
         // below zero. y runs from -1000 to 1000.
         y = static_cast<double>(static_cast<int>(g() % 2001) - 1000);
     }},
};

TEST(PortablePow, WithinOneUlpOfTheCLibraryEverywhere) {
    std::mt19937_64 g(1997);
    for (const Range& r : ranges) {
        int identical = 0;
        constexpr int n = 2000000;
        for (int i = 0; i < n; ++i) {
            double x, y;
            r.draw(g, x, y);
            double got = portable_pow(x, y), want = std::pow(x, y);
            // NaN has to appear for the same arguments on both sides; such pairs then leave the
            // loop, because a distance in ulps means nothing for them.
            ASSERT_EQ(std::isnan(got), std::isnan(want)) << r.name << std::hexfloat << " " << x << " " << y;
            if (std::isnan(want)) continue;
            ASSERT_LE(ulps_apart(got, want), 1) << r.name << std::hexfloat << " " << x << " " << y;
            identical += got == want;
        }
        // Both sides are nearly always correctly rounded, so nearly all results are the same double.
        EXPECT_GT(identical, n / 1000 * 995) << r.name;
    }
}

// Crosses each x with each y, so combinations such as a negative zero with an odd power or an
// infinity with a fraction are covered without being listed.
TEST(PortablePow, SpecialCasesAsTheCLibrary) {
    const double xs[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -3.0, inf, -inf, nan, -nan,
                         min_subnormal, -min_subnormal, min_normal, max_double, -max_double,
                         std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0)};
    // 2^52 + 1 is odd, while doubles from 2^53 up are all even, so a negative x changes the sign
    // of the result only for the former. 2^63 and 2^64 no longer fit signed and unsigned 64-bit
    // integers. With x = 0.5, 1074.5 gives about 0.71 of the smallest subnormal and rounds up to
    // it, while 1075 gives exactly half and rounds to zero.
    const double ys[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 0.5, -0.5, 1.5, inf, -inf, nan,
                         0x1p52 + 1, -(0x1p52 + 1), 0x1p53, 0x1p63, 0x1p64, 0x1p65, -0x1p65, 1e300, -1e300,
                         min_subnormal, -min_subnormal, 1075.0, -1075.0, 1074.5, 1024.0, -1023.0};
    for (double x : xs) {
        for (double y : ys) {
            double got = portable_pow(x, y), want = std::pow(x, y);
            // The expected result decides, not the operands: pow(1, nan) and pow(nan, 0) are both
            // 1.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << std::hexfloat << x << " " << y;
            } else {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                    << std::hexfloat << x << " " << y << " -> " << got << " want " << want;
            }
        }
    }
}

TEST(PortablePow, ExactPowersAndTheEdgesOfTheRange) {
    struct Case {
        double x, y, want;
    };
    // The expected values are written out, so this table does not lean on the C library. The
    // inverse of the smallest subnormal would be 2^1074, beyond the largest double, hence
    // infinity.
    const Case cases[] = {
        {2.0, 10.0, 1024.0},
        {10.0, 15.0, 1e15},
        {-3.0, 3.0, -27.0},
        {0.25, 0.5, 0.5},
        {2.0, 1023.0, 0x1p1023},
        {2.0, 1024.0, inf},
        {2.0, -1022.0, min_normal},
        {2.0, -1074.0, min_subnormal},
        {-2.0, -1073.0, -2 * min_subnormal},
        {2.0, -1075.0, 0.0},  // half the smallest subnormal rounds to even
        {0.5, 1074.0, min_subnormal},
        {-0.5, 1075.0, -0.0},
        {max_double, 1.0, max_double},
        {min_subnormal, 1.0, min_subnormal},
        {min_subnormal, -1.0, inf},
    };
    for (const Case& c : cases) {
        double got = portable_pow(c.x, c.y);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(c.want))
            << std::hexfloat << c.x << " " << c.y << " -> " << got;
    }
}

// The logarithm against the C library and the 80-bit logl: near 1 (where the result is
// mostly cancellation), next to powers of two, subnormals and every exponent.
TEST(PortableLog, CorrectlyRoundedToTheReferenceAndMostlyTheCLibrarysBits) {
    std::mt19937_64 g(1997);
    const struct {
        const char* name;
        double (*draw)(std::mt19937_64&);
    } log_ranges[] = {
        {"near 1", [](std::mt19937_64& r) { return 1 + std::ldexp(uniform(r, -1, 1), -static_cast<int>(r() % 50)); }},
        {"powers of two", [](std::mt19937_64& r) {
             double x = std::ldexp(1.0, static_cast<int>(r() % 2000) - 1000);
             // Up to four steps to either side; just below a power of two the steps are half as
             // long as above it.
             for (int s = static_cast<int>(r() % 5); s > 0; --s) x = std::nextafter(x, (r() & 1) ? inf : 0.0);
             return x;
         }},
        {"subnormal", [](std::mt19937_64& r) { return std::ldexp(uniform(r, 0, 1), -1022); }},
        {"any bits", [](std::mt19937_64& r) {
             double x;
             do x = std::fabs(any_finite(r)); while (x == 0);
             return x;
         }},
    };
    for (const auto& range : log_ranges) {
        int identical = 0;
        constexpr int n = 200000;
        for (int i = 0; i < n; ++i) {
            const double x = range.draw(g);
            // The subnormal row can round down to zero, whose logarithm is minus infinity and has
            // no error in ulps.
            if (x == 0) continue;
            const double l = portable_log(x);
            // Correct rounding means at most half an ulp of error; the extra 2^-8 leaves room for
            // the reference's own rounding.
            ASSERT_LE(jxtest::ulp_error(l, logl(static_cast<long double>(x))), 0.5 + 0x1p-8)
                << range.name << std::hexfloat << " " << x;
            ASSERT_LE(ulps_apart(l, std::log(x)), 1) << range.name << std::hexfloat << " " << x;
            identical += l == std::log(x);
        }
        // At least 199,601 of the 200,000 draws must match, and skipped zeros count against that.
        EXPECT_GT(identical, n * 998 / 1000) << range.name;
    }
}

TEST(PortableLog, SpecialCasesBitForBit) {
    // Both zeros give minus infinity, negative values give NaN, and log(1) must be a positive
    // zero, which the bit comparison checks.
    for (double x : {0.0, -0.0, 1.0, -1.0, inf, -inf, min_subnormal, -min_subnormal, max_double, 2.0, 0.5}) {
        const double want = std::log(x), got = portable_log(x);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << x;
        } else {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << std::hexfloat << x;
        }
    }
    EXPECT_TRUE(std::isnan(portable_log(nan)));
}

}  // namespace
