// Value noise on AVX2: the four z rows run as the four lanes. Each row's x
// spline coefficients are one 256-bit read of value_spans; four rows are
// transposed so that lanes hold z rows, and every lane does the plain form's
// operations in its order (no fused multiply-add: only "avx2" is enabled).
// Only the functions marked below use AVX2; everything the headers define is
// compiled for the baseline, so no shared inline function can carry AVX2 code
// into the baseline path.
// The shared spline templates take 256-bit vectors here; they are always inlined
// into the AVX2 functions, so the baseline calling convention for such vectors
// that GCC warns about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstdint>

#include "noise/lattice.h"
#include "noise/lattice_paths.h"
#include "noise/math_helpers.h"

#include <immintrin.h>

#define JX_AVX2 [[gnu::target("avx2")]]

namespace jx {

namespace {

using lattice::span_at;
using lattice::span_coefficients;
using lattice::span_row;

struct Avx2Cell {
    // Not forced inline: value_noise_points, compiled for the baseline, calls it.
    template <int G>
    JX_AVX2 static void cell(const std::uint32_t cell[3], const double fx[], const double fy[], const double fz[],
                             double out[], const NoiseContext& c) {
        const std::uint32_t xb = (cell[0] - 1u) & 255u;
        const std::uint8_t* ry = lattice::row(cell[1] - 1u);
        const std::uint8_t* rz = lattice::row(cell[2] - 1u);
        const std::uint32_t h0 = rz[0], h1 = rz[1], h2 = rz[2], h3 = rz[3];
        __m256d ux[G];
        for (int g = 0; g < G; ++g) ux[g] = _mm256_set1_pd(fx[g]);
        __m256d along_y[G][4];  // by y row; lanes: z rows
#pragma GCC unroll 4
        for (std::uint32_t dj = 0; dj < 4; ++dj) {
            const __m256d r0 = _mm256_loadu_pd(span_row(c, xb, ry[dj + h0]));
            const __m256d r1 = _mm256_loadu_pd(span_row(c, xb, ry[dj + h1]));
            const __m256d r2 = _mm256_loadu_pd(span_row(c, xb, ry[dj + h2]));
            const __m256d r3 = _mm256_loadu_pd(span_row(c, xb, ry[dj + h3]));
            const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
            const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
            const __m256d k1 = _mm256_permute2f128_pd(t0, t2, 0x20);
            const __m256d c1 = _mm256_permute2f128_pd(t1, t3, 0x20);
            const __m256d c2 = _mm256_permute2f128_pd(t0, t2, 0x31);
            const __m256d c3 = _mm256_permute2f128_pd(t1, t3, 0x31);
            for (int g = 0; g < G; ++g) along_y[g][dj] = span_at(ux[g], k1, c1, c2, c3);
        }
        for (int g = 0; g < G; ++g) {
            const auto s = span_coefficients(along_y[g][0], along_y[g][1], along_y[g][2], along_y[g][3]);
            const __m256d along_z = span_at(_mm256_set1_pd(fy[g]), s.k1, s.c1, s.c2, s.c3);
            double a[4];
            _mm256_storeu_pd(a, along_z);
            out[g] = clamp(spline_span(fz[g], a[0], a[1], a[2], a[3]), -1, 1);
        }
    }
};

}  // namespace

JX_AVX2 double value_noise_avx2(double x, double y, double z, const NoiseContext& c) {
    const lattice::Split sx = lattice::split(x), sy = lattice::split(y), sz = lattice::split(z);
    const std::uint32_t cell[3] = {sx.cell, sy.cell, sz.cell};
    double v;
    Avx2Cell::cell<1>(cell, &sx.fraction, &sy.fraction, &sz.fraction, &v, c);
    return v;
}

JX_AVX2 void value_noise_avx2_n(int n, const double x[], const double y[], const double z[], double out[],
                                const NoiseContext& c) {
    lattice::value_noise_points<Avx2Cell>(n, x, y, z, out, c);
}

}  // namespace jx
