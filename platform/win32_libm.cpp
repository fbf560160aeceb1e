// The Windows module's sin, cos, sincos and pow: the runtime's x87 versions lose digits
// near multiples of pi and at large arguments (and its pow is slow), so the DLL links
// these in their place and draws the pictures the native build draws.
#if defined(_WIN32)

#include "platform/portable_pow.h"
#include "platform/portable_trig.h"

extern "C" {

double sin(double x) { return jx::platform::portable_sin(x); }
double cos(double x) { return jx::platform::portable_cos(x); }
// GCC fuses sin and cos of one argument into this call.
void sincos(double x, double* sin_out, double* cos_out) { jx::platform::portable_sincos(x, sin_out, cos_out); }
double pow(double x, double y) { return jx::platform::portable_pow(x, y); }

}

#endif
