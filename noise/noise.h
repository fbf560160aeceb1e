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

// Lattice cell of a coordinate: the true floor, saturated to the 32-bit range
// (beyond it no cell is defined; saturating keeps every index in the tables).
std::int32_t lattice_floor(double u);

int lattice_hash(std::int32_t i, std::int32_t j, std::int32_t k);  // 0..255

double value_noise(double x, double y, double z, const NoiseContext& c);
double gradient_noise(double x, double y, double z, const NoiseContext& c);
double value_gradient_noise(double x, double y, double z, const NoiseContext& c);
double vl_noise(double x, double y, double z, double distortion, const NoiseContext& c);
double sparse_convolution_noise(double x, double y, double z, const NoiseContext& c);

double kernel_lookup(double squared_distance);

}  // namespace jx
