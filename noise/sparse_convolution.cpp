// Sparse convolution noise: the plain form, the baseline's two-lane form and the
// choice of path.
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

#include <emmintrin.h>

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
using sparse::noise_of_sum;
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

// The cells near a point and how far each lies, shared by the plain and the
// two-lane forms: the inner two levels of each cell's hash (shared by the five
// x offsets) and the squared gaps from the point to each slab of cells.
struct NearCells {
    std::uint32_t hjk[5][5];
    double gap_x[5], gap_y[5], gap_z[5];
};

inline void near_cells(const Split& cy, const Split& cz, double fx, NearCells& n) {
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t hk = perm(cz.cell + k - 2u);
        for (std::uint32_t j = 0; j < 5; ++j) n.hjk[j][k] = perm(cy.cell + j - 2u + hk);
    }
    for (int m = 0; m < 5; ++m) {
        n.gap_x[m] = slab_gap2(fx, m - 2);
        n.gap_y[m] = slab_gap2(cy.fraction, m - 2);
        n.gap_z[m] = slab_gap2(cz.fraction, m - 2);
    }
}

// The z offsets first - 2 .. last - 2 of row (i, j) whose cells lie within 2 of
// the point (with a margin far above rounding): any other cell holds only
// impulses whose terms are 0, so it is skipped, which never changes the sum's
// bits as the sum is never -0. This relies on impulse positions in [0, 1], as
// impulse_table_init makes them. Along z the gaps fall to 0 at offset 0 and rise
// again, so the cells near enough form one run.
inline void z_run(const NearCells& n, int i, int j, int& first, int& last) {
    const double room = 4.000001 - (n.gap_x[i + 2] + n.gap_y[j + 2]);
    first = 0;
    last = 4;
    while (first <= 2 && n.gap_z[first] > room) ++first;
    while (last >= 2 && n.gap_z[last] > room) --last;
}

}  // namespace

double sparse_convolution_plain(double x, double y, double z, const NoiseContext& c) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const double fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    const double* impulses = impulse_table(c);
    NearCells near;
    near_cells(cy, cz, fx, near);
    double sum = 0;
    for (int i = -2; i <= 2; ++i) {
        const std::uint32_t xi = cx.cell + static_cast<std::uint32_t>(i);
        for (int j = -2; j <= 2; ++j) {
            int first, last;
            z_run(near, i, j, first, last);
            for (int k = first - 2; k <= last - 2; ++k) {
                const std::uint32_t h = perm(xi + near.hjk[j + 2][k + 2]);
                for (std::uint32_t m = 0; m < 3; ++m) {
                    const double* imp = impulses + 4 * ((h + m) & 255u);
                    sum = sum + term_of(fx, fy, fz, i, j, k, imp);
                }
            }
        }
    }
    return noise_of_sum(sum);
}

// The plain form with two impulses a lane pair: a cell's impulses h, h + 1
// and h + 2 (and h + 3, unused) are two reads a field of the impulse columns,
// each lane doing the plain form's operations in its order, and the kernel's
// index limited as kernel_at_squares limits it (min gives 400.5 for NaN and
// for every index from 400 up). The terms are added one by one in the plain
// form's order.
double sparse_convolution_sse2(double x, double y, double z, const NoiseContext& c) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const double fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    constexpr int stride = noise_table_size + 4;
    const double* lane_x = c.impulse_lanes;
    const double* lane_y = lane_x + stride;
    const double* lane_z = lane_y + stride;
    const double* lane_w = lane_z + stride;
    NearCells near;
    near_cells(cy, cz, fx, near);
    const __m128d vx = _mm_set1_pd(fx), vy = _mm_set1_pd(fy), vz = _mm_set1_pd(fz);
    double sum = 0;
    for (int i = -2; i <= 2; ++i) {
        const std::uint32_t xi = cx.cell + static_cast<std::uint32_t>(i);
        const __m128d oi = _mm_set1_pd(i);
        for (int j = -2; j <= 2; ++j) {
            int first, last;
            z_run(near, i, j, first, last);
            const __m128d oj = _mm_set1_pd(j);
            for (int k = first - 2; k <= last - 2; ++k) {
                const std::uint32_t h = perm(xi + near.hjk[j + 2][k + 2]);
                const __m128d ok = _mm_set1_pd(k);
                alignas(16) std::int32_t index[2][4];
                alignas(16) double weight[4];
                for (int half = 0; half < 2; ++half) {
                    const std::uint32_t e = h + 2u * static_cast<std::uint32_t>(half);
                    const __m128d dx = _mm_sub_pd(vx, _mm_add_pd(oi, _mm_loadu_pd(lane_x + e)));
                    const __m128d dy = _mm_sub_pd(vy, _mm_add_pd(oj, _mm_loadu_pd(lane_y + e)));
                    const __m128d dz = _mm_sub_pd(vz, _mm_add_pd(ok, _mm_loadu_pd(lane_z + e)));
                    const __m128d q = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dz, dz), _mm_mul_pd(dx, dx)), _mm_mul_pd(dy, dy));
                    const __m128d t = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(100.0), q), _mm_set1_pd(0.5));
                    _mm_store_si128(reinterpret_cast<__m128i*>(index[half]), _mm_cvttpd_epi32(_mm_min_pd(t, _mm_set1_pd(400.5))));
                    _mm_store_pd(weight + 2 * half, _mm_loadu_pd(lane_w + e));
                }
                sum = sum + kernel_table[index[0][0]] * weight[0];
                sum = sum + kernel_table[index[0][1]] * weight[1];
                sum = sum + kernel_table[index[1][0]] * weight[2];
            }
        }
    }
    return noise_of_sum(sum);
}

double sparse_convolution_noise(double x, double y, double z, const NoiseContext& c) {
    // On the baseline, with half the lanes, the AVX2 path's structure gains
    // nothing over the two-lane form.
    if (simd_path() == SimdPath::avx2) return sparse_convolution_avx2(x, y, z, c);
    return sparse_convolution_sse2(x, y, z, c);
}

double kernel_lookup(double squared_distance) { return kernel_at(squared_distance); }

}  // namespace jx
