// Sine and cosine with exact argument reduction, the same on every target.
//
// The mingw-w64 runtime computes sin and cos with the x87 fsin/fcos instructions, which
// reduce the argument with a 66-bit pi: near multiples of pi the results lose most of
// their digits, and beyond 2^63 they are unrelated to the true values. The Windows module
// routes sin, cos and sincos here (platform/win32_libm.cpp), so it computes what the
// native build computes to within an ulp at every argument.
//
//     double s = jx::platform::portable_sin(3.141592653589793);   // 1.2246467991473532e-16
//
// Accuracy: below one ulp; NaN for infinities and NaN.
#pragma once

namespace jx::platform {

double portable_sin(double x);
double portable_cos(double x);
void portable_sincos(double x, double* sin_out, double* cos_out);

namespace detail {
// x = n * pi/2 + (hi + lo) with |hi + lo| <= about pi/4; returns n mod 4. Finite x only.
int reduce_half_pi(double x, double& hi, double& lo);
}  // namespace detail

}  // namespace jx::platform
