// The Windows module's sin, cos, sincos, pow, log and atan2: the runtime's x87 versions
// lose digits near multiples of pi and at large arguments, are slow (pow, log, atan2) and
// may differ in the last bit from one processor to another, so the DLL links these in
// their place and draws the pictures the native build draws. sqrt is the SSE2
// instruction, as natively: the compiler inlines it and calls out only for negative and
// NaN arguments, where the runtime's x87 routine is slow.
#if defined(_WIN32)

#include <emmintrin.h>

#include "platform/portable_atan2.h"
#include "platform/portable_pow.h"
#include "platform/portable_trig.h"

extern "C" {

double sin(double x) { return jx::platform::portable_sin(x); }
double cos(double x) { return jx::platform::portable_cos(x); }
// GCC fuses sin and cos of one argument into this call.
void sincos(double x, double* sin_out, double* cos_out) { jx::platform::portable_sincos(x, sin_out, cos_out); }
double pow(double x, double y) { return jx::platform::portable_pow(x, y); }
double log(double x) { return jx::platform::portable_log(x); }
double atan2(double y, double x) { return jx::platform::portable_atan2(y, x); }
double sqrt(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(x), _mm_set_sd(x))); }

}

#endif
