// Solid lattice noises over a NoiseContext whose tables init has filled:
// value (tricubic Catmull-Rom, [-1, 1]), gradient (unbounded, 0 at lattice
// points), their weighted mix, variable-lacunarity and sparse convolution.
// Each needs its table build: value_table_init for value noise,
// noise_tables_init for gradient and mixed noise, impulse_table_init for sparse
// convolution. All are pure: they read the tables and change nothing.
//
//     double n = value_gradient_noise(x * 15, y * 15, z * 15, ctx);
#pragma once

#include <cstdint>

#include "noise/noise_context.h"

namespace jx {

// Lattice cell of a coordinate: the true floor, as trunc(u) lowered by one for
// a negative u with a fraction. Beyond the 32-bit range no cell is defined: u
// below -2^31 gives INT32_MIN, u from 2^31 up (and +inf) INT32_MAX, NaN cell 0.
// The noises place such coordinates on that lattice point with fraction 0, so
// they stay finite for any input.
inline std::int32_t lattice_floor(double u) {
    if (!(u == u)) return 0;
    if (u >= 2147483648.0) return INT32_MAX;
    if (u < -2147483648.0) return INT32_MIN;
    auto t = static_cast<std::int32_t>(u);
    if (u < 0 && t != u) t = t - 1;  // u >= -2^31 with a fraction means t > INT32_MIN
    return t;
}

// 0..255, periodic with period 256 in each argument: only the low 8 bits of
// i, j and k matter. (A caller offsetting a saturated cell should add in
// unsigned arithmetic; INT32_MAX + 1 in int32 would overflow.) Inline: the
// patterns read it per sample, and their type choices wait on it.
inline int lattice_hash(std::int32_t i, std::int32_t j, std::int32_t k) {
    auto ui = static_cast<std::uint32_t>(i);
    auto uj = static_cast<std::uint32_t>(j);
    auto uk = static_cast<std::uint32_t>(k);
    return perm_table[(ui + perm_table[(uj + perm_table[uk & 255u]) & 255u]) & 255u];
}

double value_noise(double x, double y, double z, const NoiseContext& c);
// value_noise at n points (x[m], y[m], z[m]) into out[m], each bit-identical
// to value_noise there; out must not overlap the inputs. Points in one lattice
// cell share the table reads and part of the spline work, so the nearby
// samples of a finite difference cost much less than apart.
void value_noise_n(int n, const double x[], const double y[], const double z[], double out[],
                   const NoiseContext& c);
// The three noises of a direction field at three points: value_noise at
// (x[m], y[m], z[m]) into out[0][m], at (x[m], y1[m], z[m]) into out[1][m] and at
// (x[m], y[m], z1[m]) into out[2][m], each bit-identical to value_noise there.
// Nearby points and their moved copies mostly fall in few cells, whose splits and
// reads are then shared; out must not overlap the inputs.
void value_noise_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                       const double z1[3], double out[3][3], const NoiseContext& c);
// The same three noises at each point as a vector, normalised as vec_normalize
// does it: the unit directions of the field (out[axis][m]).
void value_noise_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                            const double z1[3], double out[3][3], const NoiseContext& c);
double gradient_noise(double x, double y, double z, const NoiseContext& c);
// gradient_noise at n points into out[m], as value_noise_n: a point in the
// cell of the one before shares its table reads.
void gradient_noise_n(int n, const double x[], const double y[], const double z[], double out[],
                      const NoiseContext& c);
double value_gradient_noise(double x, double y, double z, const NoiseContext& c);
double vl_noise(double x, double y, double z, double distortion, const NoiseContext& c);
// The same at n points, each bit-identical to the one-point form there, as value_noise_n.
void value_gradient_noise_n(int n, const double x[], const double y[], const double z[], double out[],
                            const NoiseContext& c);
void vl_noise_n(int n, const double x[], const double y[], const double z[], double distortion, double out[],
                const NoiseContext& c);
double sparse_convolution_noise(double x, double y, double z, const NoiseContext& c);

// kernel_table at the squared distance rounded to hundredths; 0 from 4 up, and
// for NaN or a negative argument, so the index always lies in 0..400.
double kernel_lookup(double squared_distance);

}  // namespace jx
