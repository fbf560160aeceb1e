// Small pure functions shared by the noises and the shaders. Their rounding and
// boundary rules decide where cell edges fall, so each is written exactly in
// the form the patterns were designed with.
//
//     pos_mod(-0.5, 2) == 1.5;  floor_div(-2, 1) == -3;  bias(0.25, 0.5) == 0.25
#pragma once

#include <cstdint>

namespace jx {

// Truncation of a double toward zero into 32 bits, saturated at the range ends
// (NaN gives 0): the conversion the patterns use wherever a real picks a cell.
std::int32_t trunc_to_int(double a);

// a - trunc(a / b) * b, raised by b when negative. Computed in doubles, so any
// magnitude is safe; in [0, b) for b > 0 and finite a.
double pos_mod(double a, double b);
// trunc(a / b), lowered by one when a < 0 (even when the quotient is whole).
std::int32_t floor_div(double a, double b);
// lo when a is not at least lo (NaN included), hi when above hi.
double clamp(double a, double lo, double hi);
double bias(double b, double t);
double bias_inverse(double b, double t);
double gain(double g, double t);
double fabs(double a);
// Sine of an angle in tenths of a degree, from a table rounded to 6 decimals.
double sin_tenths(std::int32_t angle);
// Catmull-Rom spline through n >= 4 knots at x in [0, 1] (x is clamped first).
double spline4(double x, int n, const double* knots);

double dot(const double a[3], const double b[3]);
void vec_normalize(double v[3]);
// out = v * M (row vector times a row-major matrix); out must not alias v.
void mat3_apply(const double m[9], const double v[3], double out[3]);

}  // namespace jx
