// pow(t, y) for y within 2^-50 of 1, to the bit, and mostly without pow's cost.
//
// Such exponents are what bias and gain make of their neutral parameter 0.5:
// -log2 0.5 rounds to 1 + 2^-51, so t^y lies a few ulps from t, and every
// shader that leaves its contrast or bias at 0.5 pays pow for that.
//
// t^y = t + t (y - 1) ln t, the next term being below 2^-30 ulp, lies within
// 1000 ulps of t for t in [2^-128, 2^128], and a logarithm good to 2^-15 places
// it to within 2^-12 ulp. Where it lies within 0.48 ulp of the nearest double,
// the other neighbour is more than 0.519 ulp away, and the nearest is what pow
// returns: the C library's pow is within 0.515 ulp at such arguments (its
// logarithm's error grows with |ln t|, which the range keeps below 89), and so
// is the Windows module's own (platform/portable_pow). The rest, about one t
// in twenty-five, and every t outside the range go to pow.
//
// Lanes: t is one or two doubles of an SSE2 register (Lanes = 1 or 2).
#pragma once

#include <emmintrin.h>

#include <cmath>

namespace jx {

namespace near_one {

inline __m128d bits64(long long v) { return _mm_castsi128_pd(_mm_set1_epi64x(v)); }

// ln m = -ln(inv_c) + ln(m inv_c) for m in the 64th of [1, 2) whose centre c
// has the reciprocal inv_c (rounded), and m inv_c within 1/128 of 1.
struct LogStep {
    double inv_c, ln_c;  // ln_c = -ln(inv_c)
};

// ln x by 2 atanh((x - 1) / (x + 1)), for the table, at compile time.
constexpr double series_log(double x) {
    const double s = (x - 1) / (x + 1), s2 = s * s;
    double sum = 0, power = s;
    for (int n = 1; n < 80; n += 2) {
        sum += power / n;
        power *= s2;
    }
    return 2 * sum;
}

struct LogSteps {
    LogStep step[64];
};
inline constexpr LogSteps log_steps = [] {
    LogSteps t{};
    for (int i = 0; i < 64; ++i) {
        const double inv_c = 1 / (1 + (i + 0.5) / 64);
        t.step[i] = {inv_c, -series_log(inv_c)};
    }
    return t;
}();

// ln t to within 2^-15 for a normal t > 0 (any other t gives some finite value):
// t = 2^k m with m in [1, 2), ln m = ln_c + ln(1 + r) with r = m inv_c - 1, and
// ln(1 + r) = r to within r^2 / 2.
inline __m128d rough_log(__m128d t) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128i bits = _mm_castpd_si128(t);
    // The top six bits of each mantissa pick its step.
    const __m128i index = _mm_and_si128(_mm_srli_epi64(bits, 46), _mm_set1_epi64x(63));
    const LogStep& s0 = log_steps.step[_mm_cvtsi128_si32(index)];
    const LogStep& s1 = log_steps.step[_mm_cvtsi128_si32(_mm_srli_si128(index, 8))];
    const __m128d inv_c = _mm_loadh_pd(_mm_load_sd(&s0.inv_c), &s1.inv_c);
    const __m128d ln_c = _mm_loadh_pd(_mm_load_sd(&s0.ln_c), &s1.ln_c);
    const __m128d m = _mm_or_pd(_mm_and_pd(t, bits64(0x000fffffffffffff)), one);
    // The exponent field as the low bits of 2^52 + e.
    const __m128d biased = _mm_or_pd(_mm_castsi128_pd(_mm_srli_epi64(bits, 52)), _mm_set1_pd(0x1p52));
    const __m128d k = _mm_sub_pd(biased, _mm_set1_pd(0x1p52 + 1023));
    const __m128d base = _mm_add_pd(_mm_mul_pd(k, _mm_set1_pd(0.6931471805599453)), ln_c);
    return _mm_add_pd(base, _mm_sub_pd(_mm_mul_pd(m, inv_c), one));
}

// t^y in r for |y - 1| <= 2^-50; all ones in the lanes where it is pow's result.
inline __m128d rounded(__m128d t, double y, __m128d& r) {
    const __m128d in_range = _mm_and_pd(_mm_cmpge_pd(t, _mm_set1_pd(0x1p-128)), _mm_cmple_pd(t, _mm_set1_pd(0x1p128)));
    const __m128d d = _mm_mul_pd(_mm_mul_pd(t, _mm_set1_pd(y - 1)), rough_log(t));
    r = _mm_add_pd(t, d);
    // t - r is exact, r being within a factor two of t.
    const __m128d miss = _mm_add_pd(_mm_sub_pd(t, r), d);
    // 2^floor(log2 r). At a power of two the gap below is half the gap above,
    // so such an r is left to pow.
    const __m128d binade = _mm_and_pd(r, bits64(0x7ff0000000000000));
    const __m128d near = _mm_cmple_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), miss), _mm_mul_pd(binade, _mm_set1_pd(0.48 * 0x1p-52)));
    return _mm_and_pd(in_range, _mm_and_pd(_mm_cmpneq_pd(r, binade), near));
}

// pow in the lanes whose bit of clear is 0, r in the others.
template <int Lanes>
[[gnu::noinline]] __m128d pow_where_unclear(__m128d t, double y, __m128d r, int clear) {
    alignas(16) double tv[2], rv[2];
    _mm_store_pd(tv, t);
    _mm_store_pd(rv, r);
    for (int i = 0; i < Lanes; ++i) {
        if (!(clear >> i & 1)) rv[i] = std::pow(tv[i], y);
    }
    return _mm_load_pd(rv);
}

}  // namespace near_one

template <int Lanes>
[[gnu::always_inline]] inline __m128d power_near_one(__m128d t, double y) {
    static_assert(Lanes == 1 || Lanes == 2);
    __m128d r;
    const int clear = _mm_movemask_pd(near_one::rounded(t, y, r)) & ((1 << Lanes) - 1);
    if (clear == (1 << Lanes) - 1) [[likely]] return r;
    return near_one::pow_where_unclear<Lanes>(t, y, r, clear);
}

}  // namespace jx
