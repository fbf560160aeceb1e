// pow for exponents next to 1 against the C library's pow, and against the Windows
// module's own pow where the quick form answers alone.
#include <gtest/gtest.h>

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "noise/power_near_one.h"
#include "platform/portable_pow.h"

#include "tests/test_support.h"

namespace jx {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The exponent of the neutral bias and gain, its neighbours, the ends of the
// range the quick form takes, and 1 itself.
const double exponents[] = {std::log(0.5) * -1.442695040888964, 1 - 0x1p-53, 1 + 0x1p-52, 1 + 0x1p-50, 1 - 0x1p-50, 1.0};

std::vector<double> arguments() {
    std::vector<double> t = {0.0, -0.0, 1.0, 2.0, 0.5, 0x1p-128, 0x1p128, std::nextafter(0x1p-128, 0.0),
                             std::nextafter(0x1p128, inf), std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), inf, -inf,
                             nan, -1.0, -0.25, 1e-300, 1e300};
    std::mt19937_64 g(1997);
    std::uniform_real_distribution<double> unit(0, 2), mantissa(1, 2);
    for (int i = 0; i < 300000; ++i) {
        t.push_back(unit(g));                                                    // what the shaders ask
        t.push_back(std::ldexp(mantissa(g), static_cast<int>(g() % 280) - 140));  // across and past the range
        // Next to a power of two, where the gap between doubles halves.
        const double p = std::ldexp(1.0, static_cast<int>(g() % 40) - 20);
        const int steps = static_cast<int>(g() % 4000);
        t.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) + (i % 2 ? steps : -steps)));
    }
    return t;
}

TEST(PowerNearOne, GivesTheLibraryBitsOnOneLaneAndTwo) {
    const std::vector<double> ts = arguments();
    for (double y : exponents) {
        for (std::size_t i = 0; i + 1 < ts.size(); i += 2) {
            const double a = ts[i], b = ts[i + 1];
            const double want_a = std::pow(a, y), want_b = std::pow(b, y);
            ASSERT_TRUE(jxtest::same_bits(_mm_cvtsd_f64(power_near_one<1>(_mm_set_sd(a), y)), want_a))
                << std::hexfloat << a << " ^ " << y;
            alignas(16) double pair[2];
            _mm_store_pd(pair, power_near_one<2>(_mm_set_pd(b, a), y));
            ASSERT_TRUE(jxtest::same_bits(pair[0], want_a)) << std::hexfloat << a << " ^ " << y;
            ASSERT_TRUE(jxtest::same_bits(pair[1], want_b)) << std::hexfloat << b << " ^ " << y;
        }
    }
}

// The Windows module reaches pow only where the quick form declines; where it
// answers, its answer must be the Windows pow's too.
TEST(PowerNearOne, AnswersAloneOnlyWhereTheWindowsPowAgrees) {
    const std::vector<double> ts = arguments();
    for (double y : exponents) {
        int answered = 0;
        for (double t : ts) {
            __m128d r;
            if (!(_mm_movemask_pd(near_one::rounded(_mm_set_sd(t), y, r)) & 1)) continue;
            ++answered;
            ASSERT_TRUE(jxtest::same_bits(_mm_cvtsd_f64(r), platform::portable_pow(t, y)))
                << std::hexfloat << t << " ^ " << y;
        }
        // Most arguments are answered without pow, or the quick form is pointless.
        EXPECT_GT(answered, static_cast<int>(ts.size() / 10 * 8)) << y;
    }
}

}  // namespace
}  // namespace jx
