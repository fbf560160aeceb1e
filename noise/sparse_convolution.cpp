// Sparse convolution noise: the plain form, the sum the AVX2 path shares with
// it, and the choice of path.
//
// Why the fast path keeps the plain form's bits: the plain form adds a term for
// each impulse of each cell it visits, in a fixed order, to a sum that starts
// at +0. Such a sum is never -0 (x + y is -0 only when both are), so adding a
// term of +0 or -0 leaves every bit of it as it was, a NaN sum included. The
// fast path visits the same cells and forms each term's distance by the plain
// form's operations; a term whose kernel index reaches entry 400 (which is 0)
// with a finite weight is 0 and is dropped before its kernel read, and the rest
// are added in the plain form's order. Most terms are such zeros (an impulse 2
// or more away), and the sum's chain of additions is a good part of the time.
#include <cstdint>
#include <cstring>

#include "noise/lattice.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "noise/simd_path.h"
#include "noise/sparse_convolution_paths.h"

namespace jx {

namespace {

using lattice::perm;
using lattice::Split;
using lattice::split;
using sparse::slab_gap2;

inline double kernel_at(double q) {
    // !(q < 4) also turns NaN away; a negative q is no squared distance.
    if (!(q < 4) || q < 0) return 0;
    // 100 q + 0.5 lies in [0.5, 400.5), so truncation is the floor and the index is 0..400.
    return kernel_table[static_cast<int>(100 * q + 0.5)];
}

// kernel_at for a sum of squares with no data-dependent branch: the index is
// limited to 400, whose entry is 0 like the cut-off itself (100 q + 0.5
// reaches 400 only for q of 3.995 and more). A sum of squares is never
// negative, so 100 q + 0.5 is at least 0.5 or NaN; NaN and huge values, which
// only damaged tables give, also read entry 400.
inline double kernel_at_squares(double q) {
    const double t = 100 * q + 0.5;
    if (!(t < 1e9)) return kernel_table[kernel_table_size - 1];
    const int i = static_cast<int>(t);
    return kernel_table[i < kernel_table_size - 1 ? i : kernel_table_size - 1];
}

// The term of the impulse imp of the cell at offsets (i, j, k), as the plain form forms it.
inline double term_of(double fx, double fy, double fz, int i, int j, int k, const double* imp) {
    const double dx = fx - (i + imp[0]);
    const double dy = fy - (j + imp[1]);
    const double dz = fz - (k + imp[2]);
    return kernel_at_squares(dz * dz + dx * dx + dy * dy) * imp[3];
}

}  // namespace

double sparse_convolution_plain(double x, double y, double z, const NoiseContext& c) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const double fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    const double* impulses = impulse_table(c);
    // The inner two levels of the hash, shared by the five x offsets.
    std::uint32_t hjk[5][5];
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t hk = perm(cz.cell + k - 2u);
        for (std::uint32_t j = 0; j < 5; ++j) hjk[j][k] = perm(cy.cell + j - 2u + hk);
    }
    // A cell whose box lies farther than 2 (with a margin far above rounding)
    // holds only impulses whose terms are 0, so it is skipped: adding a zero
    // never changes the sum's bits, as the sum is never -0. This relies on
    // impulse positions in [0, 1], as impulse_table_init makes them. Along z
    // the gaps fall to 0 at offset 0 and rise again, so the cells near enough
    // form one run.
    double gap_x[5], gap_y[5], gap_z[5];
    for (int n = 0; n < 5; ++n) {
        gap_x[n] = slab_gap2(fx, n - 2);
        gap_y[n] = slab_gap2(fy, n - 2);
        gap_z[n] = slab_gap2(fz, n - 2);
    }
    double sum = 0;
    for (int i = -2; i <= 2; ++i) {
        const std::uint32_t xi = cx.cell + static_cast<std::uint32_t>(i);
        for (int j = -2; j <= 2; ++j) {
            const double room = 4.000001 - (gap_x[i + 2] + gap_y[j + 2]);
            int first = 0, last = 4;
            while (first <= 2 && gap_z[first] > room) ++first;
            while (last >= 2 && gap_z[last] > room) --last;
            for (int k = first - 2; k <= last - 2; ++k) {
                const std::uint32_t h = perm(xi + hjk[j + 2][k + 2]);
                for (std::uint32_t m = 0; m < 3; ++m) {
                    const double* imp = impulses + 4 * ((h + m) & 255u);
                    sum = sum + term_of(fx, fy, fz, i, j, k, imp);
                }
            }
        }
    }
    return clamp(sum * 0.5666666666666667, -1, 1);
}

namespace sparse {

double noise_of_kept(const double index[], const double weight[], const std::uint16_t kept[], int n) {
    double sum = 0;
    for (int t = 0; t < n; ++t) {
        // kernel_at_squares past 100 q + 0.5: the same index, by min's rule for NaN.
        const double s = index[kept[t]];
        const double limited = s < 400.5 ? s : 400.5;
        sum = sum + kernel_table[static_cast<int>(limited)] * weight[kept[t]];
    }
    return clamp(sum * 0.5666666666666667, -1, 1);
}

}  // namespace sparse

double sparse_convolution_noise(double x, double y, double z, const NoiseContext& c) {
    // On the baseline, with half the lanes, the plain form is as fast as the
    // fast path's structure.
    if (simd_path() == SimdPath::avx2) return sparse_convolution_avx2(x, y, z, c);
    return sparse_convolution_plain(x, y, z, c);
}

double kernel_lookup(double squared_distance) { return kernel_at(squared_distance); }

}  // namespace jx
