// x to the power y, the same on every target.
//
// The mingw-w64 runtime's pow is an x87 routine, slow and not what the native C library
// returns to the last bit. The Windows module routes pow here (platform/win32_libm.cpp).
//
//     double v = jx::platform::portable_pow(0.5, 2.5);   // 0.17677669529663687
//
// Accuracy: below one ulp (about 0.52), including subnormal results. The special cases
// of C99 Annex F exactly: pow(x, +-0) = 1 and pow(1, y) = 1 even for NaN, pow(-1, +-inf)
// = 1, negative x only with integer y, signed zeros and infinities by y's parity.
#pragma once

namespace jx::platform {

double portable_pow(double x, double y);

}  // namespace jx::platform
