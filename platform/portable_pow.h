// x to the power y, and the natural logarithm, the same on every target.
//
// The mingw-w64 runtime's pow and log are x87 routines, slow and not what the native C
// library returns to the last bit. The Windows module routes them here
// (platform/win32_libm.cpp).
//
//     double v = jx::platform::portable_pow(0.5, 2.5);   // 0.17677669529663687
//     double l = jx::platform::portable_log(10.0);       // 2.302585092994046
//
// Accuracy: below one ulp (about 0.52), including subnormal results. The special cases
// of C99 Annex F exactly: pow(x, +-0) = 1 and pow(1, y) = 1 even for NaN, pow(-1, +-inf)
// = 1, negative x only with integer y, signed zeros and infinities by y's parity.
// log: the logarithm pow uses, good to about 2^-68 and rounded once, so the correctly
// rounded result but where it lies that close to halfway; log(+-0) = -inf, log of a
// negative number NaN, log(inf) = inf.
#pragma once

namespace jx::platform {

double portable_pow(double x, double y);
double portable_log(double x);

}  // namespace jx::platform
