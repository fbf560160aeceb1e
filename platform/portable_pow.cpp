// pow(x, y) = exp(y ln x), with ln x as a double-double and the exponential reduced by
// ln 2/128; log(x) is that ln x rounded once.
//
// x = 2^k z with z in [0.705, 1.41); a table gives 1/c for the 128th of that range that
// holds z, and ln c as a double-double, so ln x = k ln 2 + ln c + ln(1 + r) with
// r = z/c - 1 formed exactly, |r| < 0.0053. The first two terms of ln(1 + r) are kept
// exact; the rest is a short series. y ln x is a double-double again (Dekker products,
// there being no fused multiply-add), its exponential 2^(n/128) e^t with |t| <= ln 2/256.
// Results below the normal range are rounded once, at the subnormal's last bit.
#include "platform/portable_pow.h"

#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/exact_arithmetic.h"
#include "platform/portable_pow_tables.h"

namespace jx::platform {

namespace {

namespace t = pow_tables;

// Bit work in 32-bit words and, with SSE2, in xmm registers: on i686 a double built from
// a pair of general registers costs a stalled store-to-load through memory.
#if defined(__SSE2__)
std::uint32_t high_word(double x) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(_mm_castpd_si128(_mm_set_sd(x)), 32)));
}
std::uint32_t low_word(double x) { return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castpd_si128(_mm_set_sd(x)))); }
// x with delta added to its high word.
double add_to_high_word(double x, std::uint32_t delta) {
    __m128i d = _mm_slli_epi64(_mm_cvtsi32_si128(static_cast<int>(delta)), 32);
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(_mm_set_sd(x)), d)));
}
// 2^e for e in [-1022, 1023].
double power_of_two(int e) { return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_slli_epi64(_mm_cvtsi32_si128(e + 1023), 52))); }
#else
std::uint32_t high_word(double x) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32); }
std::uint32_t low_word(double x) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x)); }
double add_to_high_word(double x, std::uint32_t delta) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + (static_cast<std::uint64_t>(delta) << 32));
}
double power_of_two(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); }
#endif

using exact::two_product;
using exact::two_product_short;
using exact::two_sum;

// ln x = hi + lo for finite x > 0, to about 2^-68 relative.
void log_double_double(double x, double& hi, double& lo) {
    int k_adjust = 0;
    if (x < 0x1p-1022) {  // subnormal
        x *= 0x1p52;
        k_adjust = -52;
    }
    // The offset's low word is zero, so the high words tell the interval and the exponent.
    std::uint32_t tmp = high_word(x) - t::log_offset_high;
    int i = static_cast<int>((tmp >> (20 - t::log_bits)) & ((1u << t::log_bits) - 1));
    int k = (static_cast<int>(tmp) >> 20) + k_adjust;  // arithmetic shift (C++20)
    double z = add_to_high_word(x, 0u - (tmp & 0xfff00000u));
    const t::LogEntry& e = t::log_table[i];

    // r = z invc - 1 = rh + rl exactly: the product is within 2^-7 of 1, so subtracting 1 is exact.
    double p, pe;
    two_product_short(z, e.invc, p, pe);
    double rh, rl;
    two_sum(p - 1.0, pe, rh, rl);

    double kd = static_cast<double>(k);
    double h, l, c;
    two_sum(kd * t::ln2_hi, e.logc_hi, h, l);
    two_sum(h, rh, h, c);
    l += c;
    double s, se;
    two_product(rh, rh, s, se);
    two_sum(h, -0.5 * s, h, c);
    l += c;
    // ln(1 + r) - r + r^2/2 = r^3 (1/3 - r/4 + ... + r^6/9); the next term is below 2^-71 r.
    double q = (0x1.5555555555555p-2 - 0.25 * rh) +
               s * ((0.2 - 0x1.5555555555555p-3 * rh) + s * ((0x1.2492492492492p-3 - 0.125 * rh) + s * 0x1.c71c71c71c71cp-4));
    double tail = s * rh * q;
    l += ((kd * t::ln2_lo + e.logc_lo) + (rl - rh * rl - 0.5 * se)) + tail;
    hi = h + l;
    lo = (h - hi) + l;
}

// e^(zh + zl), |zl| below an ulp of zh, zh within [-746, 710].
double exp_double_double(double zh, double zl) {
    constexpr double shift = 0x1.8p52;
    double kd = zh * t::inv_step + shift;
    kd -= shift;
    // zh - kd step_hi is exact: the product is exact and within a factor two of zh.
    double r = ((zh - kd * t::step_hi) - kd * t::step_lo) + zl;
    double r2 = r * r;
    double p = r + r2 * ((0.5 + 0x1.5555555555555p-3 * r) +
                         r2 * ((0x1.5555555555555p-5 + 0x1.1111111111111p-7 * r) + r2 * 0x1.6c16c16c16c17p-10));
    int n = static_cast<int>(kd);  // |kd| <= 746 * 185
    int j = n & ((1 << t::exp_bits) - 1);
    int e = (n - j) / (1 << t::exp_bits);
    const t::ExpEntry& te = t::exp_table[j];
    double rest = te.lo + te.hi * p;
    double m = te.hi + rest;  // in [0.997, 2.006)
    if (e > -1022 || (e == -1022 && m >= 1.0)) {
        if (e <= 1023) return m * power_of_two(e);
        return (m * 0x1p1023) * 2.0;  // e is 1024: finite for m < 1, else infinity
    }
    // Below 2^-1022: scale to 1 + a + b with a + b < 1, so the one rounding of the sum to
    // [1, 2) falls on the subnormal's last bit. e >= -1078, so the scale 2^(e + 1022) is normal.
    double scale = power_of_two(e + 1022);
    double a = te.hi * scale;
    double b = rest * scale;
    double one_a = 1.0 + a;
    double lo = ((1.0 - one_a) + a) + b;
    return ((one_a + lo) - 1.0) * 0x1p-1022;
}

// 0 for a non-integer, 1 for an odd integer, 2 for an even integer (y finite, nonzero).
int integer_kind(double y) {
    std::uint32_t hy = high_word(y), ly = low_word(y);
    int exponent = static_cast<int>((hy >> 20) & 0x7ff) - 1023;
    if (exponent < 0) return 0;
    if (exponent > 52) return 2;
    if (exponent < 20) {  // the units bit is in the high word
        std::uint32_t unit = 1u << (20 - exponent);
        if (ly != 0 || (hy & (unit - 1)) != 0) return 0;
        return (hy & unit) ? 1 : 2;
    }
    if (exponent == 20) {
        if (ly != 0) return 0;
        return (hy & 1) ? 1 : 2;
    }
    std::uint32_t unit = 1u << (52 - exponent);
    if ((ly & (unit - 1)) != 0) return 0;
    return (ly & unit) ? 1 : 2;
}

}  // namespace

double portable_log(double x) {
    if (x != x) return x + x;
    if (x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (x == std::numeric_limits<double>::infinity()) return x;
    // hi is the double-double's sum rounded once.
    double hi, lo;
    log_double_double(x, hi, lo);
    return hi;
}

double portable_pow(double x, double y) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    double ax = x < 0.0 ? -x : x;
    double ay = y < 0.0 ? -y : y;
    if (ay == inf) {
        if (ax == 1.0) return 1.0;
        return (ax < 1.0) == (y < 0.0) ? inf : 0.0;
    }
    int kind = integer_kind(y);
    bool negative = (high_word(x) >> 31) != 0 && kind == 1;
    if (x == 0.0 || ax == inf) {
        // 0^y and inf^y: a zero or an infinity, negative for negative x and odd y.
        bool big = (x == 0.0) == (y < 0.0);
        double v = big ? inf : 0.0;
        return negative ? -v : v;
    }
    if (x < 0.0 && kind == 0) return std::numeric_limits<double>::quiet_NaN();
    double sign = negative ? -1.0 : 1.0;
    if (ax == 1.0) return sign;
    // Past 2^64, |y ln x| > 2^64 ln(1 + 2^-53) > 2^11: certain overflow or underflow.
    if (ay > 0x1p64) return (ax < 1.0) == (y < 0.0) ? sign * inf : sign * 0.0;
    double lh, ll;
    log_double_double(ax, lh, ll);
    double zh, ze;
    two_product(y, lh, zh, ze);
    double zl = ze + y * ll;
    if (zh > 710.0) return sign * inf;
    if (zh < -746.0) return sign * 0.0;
    return sign * exp_double_double(zh, zl);
}

}  // namespace jx::platform
