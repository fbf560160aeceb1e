// Sparse convolution noise's forms side by side: the plain form, the reference
// the fast paths are tested against, the baseline's two-lane form and the AVX2
// path, both bit-identical to the plain form for every input, damaged impulse
// tables included (after impulse_lanes_init). sparse_convolution_noise takes the path chosen at load; call the
// _avx2 form only where avx2_usable() holds. Internal to noise/, and reached by
// tests and benchmarks.
#pragma once

#include <cstdint>

#include "noise/lattice.h"
#include "noise/math_helpers.h"
#include "noise/noise_context.h"

namespace jx {

double sparse_convolution_plain(double x, double y, double z, const NoiseContext& c);
double sparse_convolution_sse2(double x, double y, double z, const NoiseContext& c);
double sparse_convolution_avx2(double x, double y, double z, const NoiseContext& c);

namespace sparse {

inline constexpr int max_cells = 125;
inline constexpr int impulses_per_cell = 3;

// The cells the plain form visits, in its order, each coded as where its hash
// lies in perm_wide (bits 0-8: its (j, k) row's start plus i + 2) and, from bit
// 9, four times its number 25 (i + 2) + 5 (j + 2) + k + 2: the place of its
// offsets in a table of four doubles a cell. Entries from count up to a
// multiple of 4 are coded 0.
struct Cells {
    double fx, fy, fz;  // the point's fractions
    int count;
    std::uint32_t code[max_cells + 8];
};
void visited_cells(double x, double y, double z, Cells& out);  // AVX2 only

// Squared distance from a fraction f in [0, 1] to the slab [i, i + 1].
inline double slab_gap2(double f, int i) {
    const double below = i - f, above = f - (i + 1);
    const double d = below > 0 ? below : (above > 0 ? above : 0.0);
    return d * d;
}

inline std::uint32_t hash_of(std::uint32_t code) { return lattice::perm_wide.v[code & 511u]; }
inline std::uint32_t offsets_place(std::uint32_t code) { return code >> 9; }

// Room for every term of every cell, and for a store of four past the last.
inline constexpr int max_terms = max_cells * impulses_per_cell + 4;

// The noise of the sum of a point's terms.
inline double noise_of_sum(double sum) { return clamp(sum * 0.5666666666666667, -1, 1); }

}  // namespace sparse

}  // namespace jx
