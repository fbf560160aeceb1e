// Small pure functions shared by the noises and the shaders. Their rounding and
// boundary rules decide where cell edges fall, so each is written exactly in
// the form the patterns were designed with.
//
//     pos_mod(-0.5, 2) == 1.5;  floor_div(-2, 1) == -3;  bias(0.25, 0.5) == 0.25
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "noise/power_near_one.h"

namespace jx {

// Truncation of a double toward zero into 32 bits, saturated at the range ends
// (NaN gives 0): the conversion the patterns use wherever a real picks a cell.
inline std::int32_t trunc_to_int(double a) {
    if (!(a == a)) return 0;
    // Every double strictly between these bounds truncates into the 32-bit range.
    if (a >= 2147483648.0) return INT32_MAX;
    if (a <= -2147483649.0) return INT32_MIN;
    return static_cast<std::int32_t>(a);
}

// a - trunc(a / b) * b, raised by b when negative. Computed in doubles, so no
// magnitude is undefined; in [0, b) for b > 0 while |a / b| < 2^53. Beyond that
// the product's rounding shows, and callers must not rely on the range.
inline double pos_mod(double a, double b) {
    double q = std::trunc(a / b);
    double r = a - q * b;
    if (r < 0) r = r + b;
    return r;
}

// trunc(a / b), lowered by one when a < 0 (even when the quotient is whole).
// The quotient saturates like trunc_to_int, and the lowering stops at the bottom.
inline std::int32_t floor_div(double a, double b) {
    std::int32_t q = trunc_to_int(a / b);
    if (a < 0 && q > INT32_MIN) q = q - 1;
    return q;
}

// a + b in 32-bit two's complement. Cell indices saturate at the range ends and
// host-reported control positions may be anything, so a step to a neighbour wraps
// instead of overflowing.
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// lo when a is not at least lo (NaN included), hi when above hi.
inline double clamp(double a, double lo, double hi) {
    if (!(a >= lo)) return lo;
    if (a > hi) return hi;
    return a;
}

// t^(-log2 b): bias(b, 0.5) == b. b is the parameter, t the value.
double bias(double b, double t);
// The inverse of bias with the same parameter: bias_inverse(b, bias(b, t)) == t.
double bias_inverse(double b, double t);
// Perlin's gain; gain(0.5, t) == t and gain(g, 0.5) == 0.5.
double gain(double g, double t);

// bias and gain with the parameter's logarithm taken once, for a parameter that stays
// while many values pass: bias_at(bias_curve(b), t) == bias(b, t) and
// gain_at(gain_curve(g), t) == gain(g, t), to the bit, as bias and gain are made of them.
struct BiasCurve {
    double exponent;  // -log2 b as bias forms it, rounded to a double as there
};
inline BiasCurve bias_curve(double b) { return {std::log(b) * -1.442695040888964}; }

// bias_at on one or two lanes of t, each lane as bias_at takes it.
template <int Lanes>
[[gnu::always_inline]] inline __m128d bias_at_lanes(BiasCurve k, __m128d t) {
    if (std::fabs(k.exponent - 1) <= 0x1p-50) return power_near_one<Lanes>(t, k.exponent);
    alignas(16) double v[2];
    _mm_store_pd(v, t);
    for (int i = 0; i < Lanes; ++i) v[i] = std::pow(v[i], k.exponent);
    return _mm_load_pd(v);
}
inline double bias_at(BiasCurve k, double t) { return _mm_cvtsd_f64(bias_at_lanes<1>(k, _mm_set_sd(t))); }

struct GainCurve {
    BiasCurve half;  // the bias of 1 - g that both halves of the curve use
};
inline GainCurve gain_curve(double g) { return {bias_curve(1 - g)}; }
// gain_at on one or two lanes of t. One bias serves either half, chosen by
// masks: which half a value falls in is as random as the value, and a branch
// on it would miss half the time.
template <int Lanes>
[[gnu::always_inline]] inline __m128d gain_at_lanes(GainCurve k, __m128d t) {
    const __m128d half = _mm_set1_pd(0.5), one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0);
    const __m128d low = _mm_cmplt_pd(t, half);
    auto pick = [low](__m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(low, a), _mm_andnot_pd(low, b)); };
    const __m128d twice = _mm_mul_pd(two, t);
    const __m128d p = _mm_mul_pd(bias_at_lanes<Lanes>(k.half, pick(twice, _mm_sub_pd(two, twice))), half);
    return pick(p, _mm_sub_pd(one, p));
}
[[gnu::always_inline]] inline double gain_at(GainCurve k, double t) {
    return _mm_cvtsd_f64(gain_at_lanes<1>(k, _mm_set_sd(t)));
}

// -a when a < 0, else a (so -0 and NaN come back as given).
inline double fabs(double a) { return a < 0 ? -a : a; }

// Sine of an angle in tenths of a degree, from a table rounded to 6 decimals.
// Any angle is reduced modulo 3600 first.
double sin_tenths(std::int32_t angle);

// Catmull-Rom spline through n >= 4 knots at x in [0, 1] (x is clamped first).
// With fewer than 4 knots there is no span to evaluate and the result is 0.
double spline4(double x, int n, const double* knots);

// The polynomial of one span, k1 + u (c1 + u (c2 + u c3)), formed once for
// several u: spline_span_at(u, spline_span_of(k0, k1, k2, k3)) is spline_span.
struct SplineSpan {
    double k1, c1, c2, c3;
};
inline SplineSpan spline_span_of(double k0, double k1, double k2, double k3) {
    return {k1, -0.5 * k0 + 0.5 * k2, k0 - 2.5 * k1 + 2 * k2 - 0.5 * k3, -0.5 * k0 + 1.5 * k1 - 1.5 * k2 + 0.5 * k3};
}
inline double spline_span_at(double u, const SplineSpan& s) { return s.k1 + u * (s.c1 + u * (s.c2 + u * s.c3)); }

// The one span of the spline through k0..k3 at u in [0, 1]: k1 at 0, k2 at 1.
// spline4 evaluates every span with it, so callers that hold their four knots
// in registers get the same bits without the array and the clamp.
inline double spline_span(double u, double k0, double k1, double k2, double k3) {
    return spline_span_at(u, spline_span_of(k0, k1, k2, k3));
}

inline double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// v / |v|. A vector of zero or NaN length has no direction and is left as it is.
void vec_normalize(double v[3]);
// vec_normalize of the two vectors (x[i], y[i], z[i]), i = 0, 1, side by side: the
// same operations in the same order for each, so each gets the bits it gets alone.
inline void vec_normalize_2(double x[2], double y[2], double z[2]) {
    const __m128d vx = _mm_loadu_pd(x), vy = _mm_loadu_pd(y), vz = _mm_loadu_pd(z);
    const __m128d len = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(vx, vx), _mm_mul_pd(vy, vy)), _mm_mul_pd(vz, vz)));
    // A lane whose length is not above 0 keeps its vector; its quotients are dropped.
    const __m128d keep = _mm_cmpgt_pd(len, _mm_setzero_pd());
    auto pick = [&](__m128d v) { return _mm_or_pd(_mm_and_pd(keep, _mm_div_pd(v, len)), _mm_andnot_pd(keep, v)); };
    _mm_storeu_pd(x, pick(vx));
    _mm_storeu_pd(y, pick(vy));
    _mm_storeu_pd(z, pick(vz));
}
// out = v * M (row vector times a row-major matrix); out must not alias v.
void mat3_apply(const double m[9], const double v[3], double out[3]);

}  // namespace jx
