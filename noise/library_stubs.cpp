// TEMPORARY link stubs until the noise library lands; delete with the first real implementation.
#include "noise/noise_context.h"
#include "noise/noise.h"
#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include <cmath>
namespace jx {
// Gives the noise library's functions trivial bodies so that code calling them links. The noises,
// octave sums and random draws return 0, and the seeding and table initialisers leave their
// context untouched, so no call order matters here. A few scalar and vector helpers do arithmetic
// on their arguments, and they keep no state between calls.
const std::uint8_t perm_table[noise_table_size] = {};
// Static storage starts at zero, and no function here writes to it.
double kernel_table[kernel_table_size];
void congruential_seed(std::uint32_t) {}
std::int32_t congruential_next() { return 0; }
void rng_init(NoiseContext&) {}
std::int32_t rng_next(NoiseContext&) { return 0; }
double uniform_draw(NoiseContext&) { return 0; }
void value_table_init(NoiseContext&) {}
void gradient_table_init(NoiseContext&) {}
void impulse_table_init(NoiseContext&) {}
void noise_tables_init(double, NoiseContext&) {}
void noise_tables_init_default(NoiseContext&) {}
std::int32_t lattice_floor(double) { return 0; }
int lattice_hash(std::int32_t, std::int32_t, std::int32_t) { return 0; }
double value_noise(double, double, double, const NoiseContext&) { return 0; }
double gradient_noise(double, double, double, const NoiseContext&) { return 0; }
double value_gradient_noise(double, double, double, const NoiseContext&) { return 0; }
double vl_noise(double, double, double, double, const NoiseContext&) { return 0; }
double sparse_convolution_noise(double, double, double, const NoiseContext&) { return 0; }
double kernel_lookup(double) { return 0; }
void fbm_init(NoiseContext&) {}
double fbm(double, double, double, const NoiseContext&) { return 0; }
double vl_fbm(double, double, double, const NoiseContext&) { return 0; }
double turbulence(double, double, double, const NoiseContext&) { return 0; }
double fractal_sum(double, double, double, const NoiseContext&) { return 0; }
std::int32_t trunc_to_int(double) { return 0; }
double pos_mod(double a, double b) { return std::fmod(a, b); }
std::int32_t floor_div(double, double) { return 0; }
double clamp(double a, double, double) { return a; }
// With t handed back by both this and bias_inverse, bias_inverse(b, bias(b, t)) gives t for every
// b.
double bias(double, double t) { return t; }
double bias_inverse(double, double t) { return t; }
double gain(double, double t) { return t; }
double fabs(double a) { return a < 0 ? -a : a; }
double sin_tenths(std::int32_t) { return 0; }
double spline4(double, int, const double* k) { return k[1]; }
double dot(const double a[3], const double b[3]) { return a[0]*b[0]+a[1]*b[1]+a[2]*b[2]; }
// The length is taken once, before v changes, so all three components are divided by the same
// number: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
void vec_normalize(double v[3]) { double l = std::sqrt(dot(v, v)); v[0]/=l; v[1]/=l; v[2]/=l; }
void mat3_apply(const double m[9], const double v[3], double o[3]) {
  // Each output takes a column of m, entries three apart, so v = (1, 0, 0) gives the first row,
  // m[0], m[1], m[2].
  o[0]=v[0]*m[0]+v[1]*m[3]+v[2]*m[6]; o[1]=v[0]*m[1]+v[1]*m[4]+v[2]*m[7]; o[2]=v[0]*m[2]+v[1]*m[5]+v[2]*m[8]; }
}
