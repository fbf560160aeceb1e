// atan2 from a table of atan and its Taylor coefficients at c = k/64.
//
// With n <= d the two coordinates' sizes and z = n/d, the angle from the nearer axis
// is atan(c + h) for the c next to z, |h| <= 1/128: atan c from the table, plus the
// Taylor series in h to the tenth power. z is carried as two doubles (its quotient and
// the quotient's exact remainder), h's first power and the table's atan c as well, and
// the angle until the last addition, so only that addition rounds. The series runs by
// Estrin's scheme and the turn to the right quadrant is added as early as the table
// is read, so the chain from the coordinates to the result stays short.
#include "platform/portable_atan2.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

#include "platform/exact_arithmetic.h"
#include "platform/portable_atan2_tables.h"

namespace jx::platform {

namespace {

using namespace atan2_tables;

// The angle from the x axis is a, pi/2 - a, pi - a or pi/2 + a (steep with negative
// x), a the angle from the nearer axis: hi + lo + sign * a, by steep | negative_x << 1.
struct Quadrant {
    double hi, lo, sign;
};
constexpr Quadrant quadrants[4] = {
    {0, 0, 1}, {half_pi_hi, half_pi_lo, -1}, {pi_hi, pi_lo, -1}, {half_pi_hi, half_pi_lo, 1}};

// Sign bits by SSE2 masks: on i686 std::fabs goes through the x87 unit and
// std::copysign through memory in halves, each a stall.
double magnitude(double v) { return _mm_cvtsd_f64(_mm_andnot_pd(_mm_set_sd(-0.0), _mm_set_sd(v))); }
double with_sign_of(double v, double s) {
    const __m128d m = _mm_set_sd(-0.0);
    return _mm_cvtsd_f64(_mm_or_pd(_mm_andnot_pd(m, _mm_set_sd(v)), _mm_and_pd(m, _mm_set_sd(s))));
}
bool negative(double v) { return (_mm_movemask_pd(_mm_set_sd(v)) & 1) != 0; }

}  // namespace

double portable_atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const bool negative_x = negative(x);
    const double ax = magnitude(x);
    const double ay = magnitude(y);
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (ay == 0) return with_sign_of(negative_x ? pi_hi : 0.0, y);
    if (ax == inf) {
        if (ay == inf) return with_sign_of(negative_x ? 3 * (pi_hi / 4) : pi_hi / 4, y);
        return with_sign_of(negative_x ? pi_hi : 0.0, y);
    }
    if (ay == inf || ax == 0) return with_sign_of(half_pi_hi, y);

    // Which axis is nearer and which side x lies on are selected, not branched on: with
    // random directions a branch would miss half the time. minsd and maxsd: neither
    // argument is NaN here, and fmin and fmax are library calls.
    const bool steep = ay > ax;
    double n = _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(ax), _mm_set_sd(ay)));
    double d = _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(ax), _mm_set_sd(ay)));
    const Quadrant& base = quadrants[static_cast<int>(steep) | static_cast<int>(negative_x) << 1];
    const double sign = base.sign;

    if (n < d * 0x1p-400) {
        // atan z = z - z^3/3 + ... and the correction lies beyond the last bit of any
        // double near z: the correctly rounded quotient is the angle.
        const double z = n / d;
        return with_sign_of(base.hi + (base.lo + sign * z), y);
    }
    // Powers of two keep the ratio exactly and the products below in range.
    if (n < 0x1p-900) {
        n *= 0x1p600;
        d *= 0x1p600;
    } else if (d > 0x1p900) {
        n *= 0x1p-600;
        d *= 0x1p-600;
    }
    // z + z_lo = n/d: z need only be near, its remainder is exact.
    const double inv = 1 / d;
    const double z = n * inv;
    double p, p_e;
    exact::two_product(z, d, p, p_e);
    const double z_lo = ((n - p) - p_e) * inv;
    // The nearest c, 0 .. steps as z <= 1 + 2^-52. Rounding by the double below 1/2
    // keeps z < 1/128 at c = 0, where rounding by 1/2 would give it 1/64 at the last
    // ulp; so z lies within a factor 2 of c, or c is 0, and h is exact.
    const AtanRow& row = atan_table[static_cast<int>(z * steps + 0x1.fffffffffffffp-2)];
    const double h = z - row.c;
    const double* a = row.a;

    double lead, lead_e;
    exact::two_product(row.a1_hi, h, lead, lead_e);
    // The first power's low parts, and z_lo through the second power's slope.
    const double low = lead_e + ((row.a1_hi * z_lo + row.a1_lo * h) + (2 * a[0] * h) * z_lo);
    const double h2 = h * h;
    const double h4 = h2 * h2;
    const double h8 = h4 * h4;
    const double series =
        h2 * (((a[0] + a[1] * h) + h2 * (a[2] + a[3] * h)) +
              (h4 * ((a[4] + a[5] * h) + h2 * (a[6] + a[7] * h)) + h8 * a[8]));

    double b, b_e, s, s_e;
    exact::two_sum(base.hi, sign * row.atan_hi, b, b_e);
    exact::two_sum(b, sign * lead, s, s_e);
    const double rest = b_e + (base.lo + sign * (row.atan_lo + (low + series)));
    return with_sign_of(s + (s_e + rest), y);
}

}  // namespace jx::platform
