// The Windows module's own atan2 against the native C library and an 80-bit reference.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/portable_atan2.h"

#include "tests/test_support.h"

namespace {

using jx::platform::portable_atan2;
using jxtest::ulp_error;
using jxtest::ulps_apart;

struct Point {
    double y, x;
};

struct Range {
    const char* name;
    Point (*draw)(std::mt19937_64&);
};

double uniform(std::mt19937_64& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
double any_sign(std::mt19937_64& g, double v) { return (g() & 1) ? -v : v; }

const Range ranges[] = {
    {"box", [](std::mt19937_64& g) { return Point{uniform(g, -10, 10), uniform(g, -10, 10)}; }},
    // Every exponent of both coordinates, the scaling thresholds and a tiny ratio included.
    {"any bits", [](std::mt19937_64& g) {
         Point p;
         do p = {std::bit_cast<double>(g()), std::bit_cast<double>(g())};
         while (!std::isfinite(p.y) || !std::isfinite(p.x) || p.y == 0 || p.x == 0);
         return p;
     }},
    // Ratios next to the table's breakpoints k/64 and halfway between them, where the
    // choice of the row turns.
    {"breakpoints", [](std::mt19937_64& g) {
         double x = uniform(g, 0.5, 4);
         double y = x * (static_cast<double>(g() % 129) / 128);
         for (int s = static_cast<int>(g() % 5); s > 0; --s) y = std::nextafter(y, (g() & 1) ? 1e300 : -1e300);
         if (g() & 1) std::swap(y, x);
         return Point{any_sign(g, y), any_sign(g, x)};
     }},
    // Near the axes: ratios down to 2^-450, across the series' own threshold.
    {"near axes", [](std::mt19937_64& g) {
         const double x = uniform(g, 0.1, 3);
         Point p{x * std::ldexp(uniform(g, 1, 2), -static_cast<int>(g() % 450)), x};
         if (g() & 1) std::swap(p.y, p.x);
         return Point{any_sign(g, p.y), any_sign(g, p.x)};
     }},
    // Coordinates at the ends of the range, scaled and not.
    {"extremes", [](std::mt19937_64& g) {
         const int e = (g() & 1) ? 850 + static_cast<int>(g() % 174) : -1074 + static_cast<int>(g() % 250);
         const double x = std::ldexp(uniform(g, 1, 2), e);
         return Point{any_sign(g, x * uniform(g, 0.001, 1)), any_sign(g, x)};
     }},
};

TEST(PortableAtan2, CorrectlyRoundedToTheReferenceAndMostlyTheCLibrarysBits) {
    std::mt19937_64 g(1997);
    for (const Range& r : ranges) {
        int identical = 0;
        constexpr int n = 200000;
        for (int i = 0; i < n; ++i) {
            const Point p = r.draw(g);
            const double a = portable_atan2(p.y, p.x);
            // The 80-bit reference is good to about 2^-10 ulp of a double.
            ASSERT_LE(ulp_error(a, atan2l(p.y, p.x)), 0.5 + 0x1p-8)
                << r.name << " y " << std::hexfloat << p.y << " x " << p.x << " gives " << a;
            ASSERT_LE(ulps_apart(a, std::atan2(p.y, p.x)), 1) << r.name << std::hexfloat << " y " << p.y << " x " << p.x;
            identical += a == std::atan2(p.y, p.x);
        }
        // The C library's atan2 strays past half an ulp now and then; elsewhere the bits agree.
        EXPECT_GT(identical, n * 998 / 1000) << r.name;
    }
}

TEST(PortableAtan2, SpecialCasesBitForBit) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 1.0, -1.0, 3.5, -3.5, 0x1p-1074, -0x1p-1074, 0x1p1023, -0x1p1023, inf, -inf};
    for (double y : values) {
        for (double x : values) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(portable_atan2(y, x)), std::bit_cast<std::uint64_t>(std::atan2(y, x)))
                << std::hexfloat << "y " << y << " x " << x;
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : values) {
        EXPECT_TRUE(std::isnan(portable_atan2(nan, v)));
        EXPECT_TRUE(std::isnan(portable_atan2(v, nan)));
    }
}

}  // namespace
