// Argument reduction by pi/2 and the minimax kernels of sine and cosine on [-pi/4, pi/4].
//
// Arguments up to about 1.6e6 are reduced with pi/2 split into 33-bit pieces (each
// product with the quadrant number is exact); larger ones with the bits of 2/pi that
// matter for the argument's exponent, multiplied out exactly in integers. The kernels are
// the classic fdlibm polynomials.
#include "platform/portable_trig.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "platform/exact_arithmetic.h"

namespace jx::platform {

namespace {

constexpr double inv_half_pi = 0x1.45f306dc9c883p-1;
// pi/2 = half_pi_1 + half_pi_2 + half_pi_3 + half_pi_3t; each _t is the rest after the piece.
constexpr double half_pi_1 = 0x1.921fb54400000p+0;
constexpr double half_pi_1t = 0x1.0b4611a626331p-34;
constexpr double half_pi_2 = 0x1.0b4611a600000p-34;
constexpr double half_pi_2t = 0x1.3198a2e037073p-69;
constexpr double half_pi_3 = 0x1.3198a2e000000p-69;
constexpr double half_pi_3t = 0x1.b839a252049c1p-104;
// pi/2 as a double-double.
constexpr double half_pi_hi = 0x1.921fb54442d18p+0;
constexpr double half_pi_lo = 0x1.1a62633145c07p-54;

// 2/pi in 32-bit words after the binary point: enough for the largest double's exponent
// plus the window that reduction reads below it.
constexpr std::uint32_t two_over_pi_words[] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
    0xa9e39161, 0x5ee61b08, 0x6599855f, 0x14a06840,
};
constexpr int two_over_pi_count = sizeof two_over_pi_words / sizeof two_over_pi_words[0];

constexpr double s1 = -0x1.5555555555549p-3;
constexpr double s2 = 0x1.111111110f8a6p-7;
constexpr double s3 = -0x1.a01a019c161d5p-13;
constexpr double s4 = 0x1.71de357b1fe7dp-19;
constexpr double s5 = -0x1.ae5e68a2b9cebp-26;
constexpr double s6 = 0x1.5d93a5acfd57cp-33;
constexpr double c1 = 0x1.555555555554cp-5;
constexpr double c2 = -0x1.6c16c16c15177p-10;
constexpr double c3 = 0x1.a01a019cb1590p-16;
constexpr double c4 = -0x1.27e4f809c52adp-22;
constexpr double c5 = 0x1.1ee9ebdb4b1c4p-29;
constexpr double c6 = -0x1.8fae9be8838d4p-37;

std::uint32_t high_word(double x) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32); }

// The kernels are inlined: on i686 a call hands its double back through the x87
// stack, a store and a reload on each side.

// sin(x + y) for |x + y| <= pi/4, y the tail of x (ignored when has_tail is false).
[[gnu::always_inline]] inline double kernel_sin(double x, double y, bool has_tail) {
    double z = x * x;
    double w = z * z;
    double r = s2 + z * (s3 + z * s4) + z * w * (s5 + z * s6);
    double v = z * x;
    if (!has_tail) return x + v * (s1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * s1);
}

// cos(x + y) for |x + y| <= pi/4.
[[gnu::always_inline]] inline double kernel_cos(double x, double y) {
    double z = x * x;
    double w = z * z;
    double r = z * (c1 + z * (c2 + z * c3)) + w * w * (c4 + z * (c5 + z * c6));
    double hz = 0.5 * z;
    w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

using exact::two_product;

// Arguments below about 2^19 * pi.
int reduce_medium(double t, double& hi, double& lo) {
    int n = static_cast<int>(t * inv_half_pi + 0.5);
    double fn = n;
    double r = t - fn * half_pi_1;  // exact: fn has at most 20 bits, the piece 33
    double w = fn * half_pi_1t;
    const int exponent = static_cast<int>(high_word(t) >> 20);
    double y0 = r - w;
    // Where r cancelled many leading bits, take further pieces of pi/2.
    if (exponent - static_cast<int>((high_word(y0) >> 20) & 0x7ff) > 16) {
        double t2 = r;
        w = fn * half_pi_2;
        r = t2 - w;
        w = fn * half_pi_2t - ((t2 - r) - w);
        y0 = r - w;
        if (exponent - static_cast<int>((high_word(y0) >> 20) & 0x7ff) > 49) {
            t2 = r;
            w = fn * half_pi_3;
            r = t2 - w;
            w = fn * half_pi_3t - ((t2 - r) - w);
            y0 = r - w;
        }
    }
    hi = y0;
    lo = (r - y0) - w;
    return n;
}

// Bits q .. q + 63 (q >= 0) of a little-endian array of 32-bit limbs read through `limb`.
template <class Limb>
std::uint64_t bits_from_nonnegative(const Limb& limb, int q) {
    const int w = q >> 5, shift = q & 31;
    if (shift == 0) return limb(w) | (limb(w + 1) << 32);
    return (limb(w) >> shift) | (limb(w + 1) << (32 - shift)) | (limb(w + 2) << (64 - shift));
}

// Arguments from about 2^19 * pi to the largest double. t = m * 2^e; the product
// m * 2^e * 2/pi is taken modulo 4, so only the words of 2/pi from just above the
// argument's exponent matter, and 7 of them give far more fraction bits than the
// closest a double comes to a multiple of pi/2 (about 2^-61 relative) can cancel.
int reduce_large(double t, double& hi, double& lo) {
    constexpr int window = 7;
    constexpr int limbs = window + 2;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(t);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // Word j (from 1) weighs 2^(e - 32 j) in the product; those with e - 32 j >= 2 add
    // multiples of 4 only.
    const int first = e >= 2 ? (e - 2) / 32 + 1 : 1;

    std::uint32_t s[limbs] = {};
    const std::uint32_t m_parts[2] = {static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32)};
    for (int i = 0; i < window; ++i) {
        const int j = first + window - 1 - i;  // limb i of the window, least significant first
        const std::uint64_t w = j - 1 < two_over_pi_count ? two_over_pi_words[j - 1] : 0;
        std::uint64_t carry = 0;
        for (int k = 0; k < 2; ++k) {
            std::uint64_t sum = s[i + k] + w * m_parts[k] + carry;
            s[i + k] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        for (int k = i + 2; carry && k < limbs; ++k) {
            std::uint64_t sum = s[k] + carry;
            s[k] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    // The product is s * 2^-fraction_bits.
    const int fraction_bits = 32 * (first + window - 1) - e;
    auto bit = [&s](int p) { return (s[p >> 5] >> (p & 31)) & 1u; };
    int n = static_cast<int>(bit(fraction_bits) | (bit(fraction_bits + 1) << 1));

    // Round to the nearest quadrant: a fraction of one half or more counts from the next.
    bool negative = bit(fraction_bits - 1) != 0;
    if (negative) {
        ++n;
        // 2^fraction_bits - fraction, in place on the low limbs.
        std::uint64_t borrow = 0;
        for (int k = 0; k < limbs; ++k) {
            std::uint64_t d = std::uint64_t{0} - s[k] - borrow;
            s[k] = static_cast<std::uint32_t>(d);
            borrow = (d >> 32) & 1;
        }
    }
    // Bits q .. q + 63 of s (zeros outside it).
    auto limb = [&s](int i) -> std::uint64_t { return i >= 0 && i < limbs ? s[i] : 0; };
    auto bits_from = [&limb](int q) -> std::uint64_t {
        if (q < 0) return q > -64 ? bits_from_nonnegative(limb, 0) << -q : 0;
        return bits_from_nonnegative(limb, q);
    };
    int top = -1;
    for (int i = (fraction_bits - 1) >> 5; i >= 0 && top < 0; --i) {
        std::uint32_t word = s[i];
        if (i == (fraction_bits - 1) >> 5 && ((fraction_bits - 1) & 31) != 31) {
            word &= (std::uint32_t{1} << (((fraction_bits - 1) & 31) + 1)) - 1;
        }
        if (word) top = 32 * i + static_cast<int>(std::bit_width(word)) - 1;
    }
    if (top < 0) {
        hi = lo = 0.0;
        return n & 3;
    }
    // 53 + 53 bits of the fraction, each chunk exact in a double; 2^(top - 52 - fraction_bits)
    // lies well inside the normal range.
    constexpr std::uint64_t mask53 = (std::uint64_t{1} << 53) - 1;
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(top - 52 - fraction_bits + 1023) << 52);
    const double f_hi = static_cast<double>(bits_from(top - 52) & mask53) * scale;
    const double f_lo = static_cast<double>(bits_from(top - 105) & mask53) * (scale * 0x1p-53);

    double p, pe;
    two_product(f_hi, half_pi_hi, p, pe);
    double tail = pe + (f_hi * half_pi_lo + f_lo * half_pi_hi);
    hi = p + tail;
    lo = tail - (hi - p);
    if (negative) {
        hi = -hi;
        lo = -lo;
    }
    return n & 3;
}

}  // namespace

namespace detail {

int reduce_half_pi(double x, double& hi, double& lo) {
    const double t = x < 0 ? -x : x;
    int n = (high_word(t) <= 0x413921fb) ? reduce_medium(t, hi, lo) : reduce_large(t, hi, lo);
    if (x < 0) {
        hi = -hi;
        lo = -lo;
        n = -n;
    }
    return n & 3;
}

}  // namespace detail

double portable_sin(double x) {
    const std::uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {
        if (ix < 0x3e500000) return x;  // |x| < 2^-26: sin x rounds to x
        return kernel_sin(x, 0.0, false);
    }
    if (ix >= 0x7ff00000) return std::numeric_limits<double>::quiet_NaN();
    double hi, lo;
    switch (detail::reduce_half_pi(x, hi, lo)) {
        case 0: return kernel_sin(hi, lo, true);
        case 1: return kernel_cos(hi, lo);
        case 2: return -kernel_sin(hi, lo, true);
        default: return -kernel_cos(hi, lo);
    }
}

double portable_cos(double x) {
    const std::uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {
        if (ix < 0x3e400000) return 1.0;  // |x| < 2^-27: cos x rounds to 1
        return kernel_cos(x, 0.0);
    }
    if (ix >= 0x7ff00000) return std::numeric_limits<double>::quiet_NaN();
    double hi, lo;
    switch (detail::reduce_half_pi(x, hi, lo)) {
        case 0: return kernel_cos(hi, lo);
        case 1: return -kernel_sin(hi, lo, true);
        case 2: return -kernel_cos(hi, lo);
        default: return kernel_sin(hi, lo, true);
    }
}

void portable_sincos(double x, double* sin_out, double* cos_out) {
    *sin_out = portable_sin(x);
    *cos_out = portable_cos(x);
}

}  // namespace jx::platform
