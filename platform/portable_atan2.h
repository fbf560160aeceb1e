// The angle of (x, y), the same on every target.
//
// The mingw-w64 runtime's atan2 is the x87 fpatan instruction, about three times the
// native C library's time. The Windows module routes atan2 here (platform/win32_libm.cpp).
//
//     double a = jx::platform::portable_atan2(1.0, -1.0);   // 2.356194490192345
//
// Accuracy: the angle is found to about 2^-63 relative and rounded once, so the result
// is the correctly rounded one except where the exact angle lies that close to halfway
// between two doubles. The special cases of C99 Annex F exactly: signed zeros give +-0 or
// +-pi by the sign of x, infinities give multiples of pi/4, NaN gives NaN.
#pragma once

namespace jx::platform {

double portable_atan2(double y, double x);

}  // namespace jx::platform
