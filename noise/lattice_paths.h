// The lattice noises' forms side by side: the plain form, the reference every
// fast path is tested against, and the baseline (SSE2) and AVX2 fast paths, each
// bit-identical to the plain form for every input. The public functions of
// noise.h take the path chosen at load; call an _avx2 form only where
// avx2_usable() holds. Internal to noise/, and reached by tests and benchmarks.
#pragma once

#include "noise/noise_context.h"
#include "noise/simd_path.h"

namespace jx {

double value_noise_plain(double x, double y, double z, const NoiseContext& c);
void value_noise_plain_n(int n, const double x[], const double y[], const double z[], double out[],
                         const NoiseContext& c);
double value_noise_sse2(double x, double y, double z, const NoiseContext& c);
void value_noise_sse2_n(int n, const double x[], const double y[], const double z[], double out[],
                        const NoiseContext& c);
// value_noise at n points into out[m], for points that seldom share a cell (the
// octaves of a sum): their work is interleaved rather than shared.
void value_noise_sse2_apart(int n, const double x[], const double y[], const double z[], double out[],
                            const NoiseContext& c);
void value_noise_avx2_apart(int n, const double x[], const double y[], const double z[], double out[],
                            const NoiseContext& c);
double value_noise_avx2(double x, double y, double z, const NoiseContext& c);
void value_noise_avx2_n(int n, const double x[], const double y[], const double z[], double out[],
                        const NoiseContext& c);
// value_noise_field of each path, and of the plain form.
void value_noise_plain_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                             const double z1[3], double out[3][3], const NoiseContext& c);
void value_noise_sse2_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                            const double z1[3], double out[3][3], const NoiseContext& c);
void value_noise_avx2_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                            const double z1[3], double out[3][3], const NoiseContext& c);
// Each point of a field (a column of out) made a unit vector with vec_normalize.
void normalize_field_points(double out[3][3]);
// value_noise_directions of each path, and of the plain form.
void value_noise_plain_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                                  const double z1[3], double out[3][3], const NoiseContext& c);
void value_noise_sse2_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                                 const double z1[3], double out[3][3], const NoiseContext& c);
void value_noise_avx2_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                                 const double z1[3], double out[3][3], const NoiseContext& c);

// Gradient noise: the plain form, and the fast paths with its bits.
double gradient_noise_plain(double x, double y, double z, const NoiseContext& c);
double gradient_noise_sse2(double x, double y, double z, const NoiseContext& c);
double gradient_noise_avx2(double x, double y, double z, const NoiseContext& c);
void gradient_noise_sse2_n(int n, const double x[], const double y[], const double z[], double out[],
                           const NoiseContext& c);
void gradient_noise_avx2_n(int n, const double x[], const double y[], const double z[], double out[],
                           const NoiseContext& c);

// The _apart form of a path (avx2 only where avx2_usable()), and gradient
// noise's _n form of a path.
void value_noise_apart(SimdPath path, int n, const double x[], const double y[], const double z[], double out[],
                       const NoiseContext& c);
void gradient_noise_on(SimdPath path, int n, const double x[], const double y[], const double z[], double out[],
                       const NoiseContext& c);

// The mixed noises over the plain forms.
double value_gradient_noise_plain(double x, double y, double z, const NoiseContext& c);
double vl_noise_plain(double x, double y, double z, double distortion, const NoiseContext& c);
// value_gradient_noise from the gradient and the value noise at its point.
double value_gradient_mix(double gradient, double value, const NoiseContext& c);
// value_gradient_noise at three points of one lattice cell, the two noises
// sharing the split and the same-cell test; false, having done nothing, when
// the points are not in one cell of the 32-bit lattice.
bool value_gradient_noise_avx2_cell3(const double x[3], const double y[3], const double z[3], double out[3],
                                     const NoiseContext& c);
bool value_gradient_noise_sse2_cell3(const double x[3], const double y[3], const double z[3], double out[3],
                                     const NoiseContext& c);

// The octave sums over value_noise_plain (and gradient_noise_plain), one octave
// after another, and over a path's noises, all octaves at once; fbm, vl_fbm,
// turbulence and fractal_sum take the path chosen at load.
double fbm_plain(double x, double y, double z, const NoiseContext& c);
double turbulence_plain(double x, double y, double z, const NoiseContext& c);
double fractal_sum_plain(double x, double y, double z, const NoiseContext& c);
double vl_fbm_plain(double x, double y, double z, const NoiseContext& c);
double fbm_on(SimdPath path, double x, double y, double z, const NoiseContext& c);
double turbulence_on(SimdPath path, double x, double y, double z, const NoiseContext& c);
double fractal_sum_on(SimdPath path, double x, double y, double z, const NoiseContext& c);
double vl_fbm_on(SimdPath path, double x, double y, double z, const NoiseContext& c);

}  // namespace jx
