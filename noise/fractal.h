// Sums of noise over octaves: fBm of value noise, fBm of variable-lacunarity
// noise, turbulence and a fixed five-term fractal sum. Run fbm_init after the
// last change of fractal_dimension, lacunarity or octaves (a shader does it in
// init); typical values H 0.1, lacunarity 2, octaves 6.44.
//
//     ctx.fractal_dimension = 0.1; ctx.lacunarity = 2.0; ctx.octaves = 6.44;
//     fbm_init(ctx);
//     double f = fbm(x, y, z, ctx);   // 0 .. sum of the weights
#pragma once

#include "noise/noise_context.h"

namespace jx {

inline constexpr double fbm_min_octaves = 1.0;
inline constexpr double fbm_max_octaves = 12.0;

// Limits octaves to [fbm_min_octaves, fbm_max_octaves] (NaN becomes the minimum), fills
// the value table and the weights.
void fbm_init(NoiseContext& c);

// The octave sums read octaves as set, but never above 12 (at most 13 terms),
// so a value raised after fbm_init cannot index past the 14 weights; NaN or
// -inf there sums no octave.
double fbm(double x, double y, double z, const NoiseContext& c);         // value noise
// fbm at n points (x[m], y[m], z[m]) into out[m], each bit-identical to fbm
// there; out must not overlap the inputs. Nearby points share work through
// value_noise_n, and a point that the lacunarity takes exactly onto another
// (p / 2 beside p at lacunarity 2) reuses that one's octaves.
void fbm_n(int n, const double x[], const double y[], const double z[], double out[], const NoiseContext& c);
double vl_fbm(double x, double y, double z, const NoiseContext& c);      // vl_noise with c.distortion
double turbulence(double x, double y, double z, const NoiseContext& c);  // |value noise|, doubled
// Five octaves of value noise at frequencies 2 to 32; ignores octaves, lacunarity and H.
double fractal_sum(double x, double y, double z, const NoiseContext& c);

}  // namespace jx
