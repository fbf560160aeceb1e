// Value noise on AVX2: the four z rows run as the four lanes. Each row's x
// spline coefficients are one 256-bit read of value_spans; four rows are
// transposed so that lanes hold z rows, and every lane does the plain form's
// operations in its order (no fused multiply-add: only "avx2" is enabled).
// Only the functions marked below use AVX2; everything the headers define is
// compiled for the baseline, so no shared inline function can carry AVX2 code
// into the baseline path.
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
// The intrinsics' type less its may_alias attribute, which a template argument drops.
typedef double V __attribute__((vector_size(32)));

// The x spline coefficients of the four z rows (hashes h[0..3]) of y row dj,
// transposed so that lane k holds z row k.
JX_AVX2 [[gnu::always_inline]] inline lattice::Span<V> x_rows(const double* xs, const std::uint16_t* ry,
                                                             std::uint32_t dj, const std::uint32_t h[4]) {
    const V r0 = _mm256_loadu_pd(xs + ry[dj + h[0]]);
    const V r1 = _mm256_loadu_pd(xs + ry[dj + h[1]]);
    const V r2 = _mm256_loadu_pd(xs + ry[dj + h[2]]);
    const V r3 = _mm256_loadu_pd(xs + ry[dj + h[3]]);
    const V t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const V t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    return {_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
            _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)};
}

// The y spline through the four y rows' results (lanes: z rows), then the z spline.
JX_AVX2 [[gnu::always_inline]] inline double y_and_z(const V along_y[4], double fy, double fz) {
    lattice::Span<V> s;
    span_coefficients(along_y[0], along_y[1], along_y[2], along_y[3], s);
    const V u = _mm256_set1_pd(fy);
    V along_z;
    span_at(u, s, along_z);
    double a[4];
    _mm256_storeu_pd(a, along_z);
    return clamp(spline_span(fz, a[0], a[1], a[2], a[3]), -1, 1);
}

struct Avx2Cell {
    // G points of one lattice cell share the reads. Not forced inline:
    // value_noise_points, compiled for the baseline, calls it.
    template <int G>
    JX_AVX2 static void cell(const std::uint32_t cell[3], const double fx[], const double fy[], const double fz[],
                             double out[], const NoiseContext& c) {
        const double* xs = lattice::x_spans(c, cell[0] - 1u);
        const std::uint16_t* ry = lattice::row_offsets(cell[1] - 1u);
        const std::uint8_t* rz = lattice::row(cell[2] - 1u);
        const std::uint32_t h[4] = {rz[0], rz[1], rz[2], rz[3]};
        V along_y[G][4];  // by y row; lanes: z rows
#pragma GCC unroll 4
        for (std::uint32_t dj = 0; dj < 4; ++dj) {
            const auto s = x_rows(xs, ry, dj, h);
            for (int g = 0; g < G; ++g) {
                const V u = _mm256_set1_pd(fx[g]);
                span_at(u, s, along_y[g][dj]);
            }
        }
        for (int g = 0; g < G; ++g) out[g] = y_and_z(along_y[g], fy[g], fz[g]);
    }
};

// G points each in its own cell, their work interleaved so that one point's
// chain of dependent reads and operations overlaps the others'.
template <int G>
JX_AVX2 [[gnu::always_inline]] inline void apart(const double x[], const double y[], const double z[], double out[],
                                                 const NoiseContext& c) {
    std::uint32_t h[G][4];
    const double* xs[G];
    const std::uint16_t* ry[G];
    double fx[G], fy[G], fz[G];
    for (int g = 0; g < G; ++g) {
        const lattice::Split sx = lattice::split(x[g]), sy = lattice::split(y[g]), sz = lattice::split(z[g]);
        xs[g] = lattice::x_spans(c, sx.cell - 1u);
        ry[g] = lattice::row_offsets(sy.cell - 1u);
        const std::uint8_t* rz = lattice::row(sz.cell - 1u);
        h[g][0] = rz[0];
        h[g][1] = rz[1];
        h[g][2] = rz[2];
        h[g][3] = rz[3];
        fx[g] = sx.fraction;
        fy[g] = sy.fraction;
        fz[g] = sz.fraction;
    }
    V along_y[G][4];
#pragma GCC unroll 4
    for (std::uint32_t dj = 0; dj < 4; ++dj) {
        for (int g = 0; g < G; ++g) {
            const auto s = x_rows(xs[g], ry[g], dj, h[g]);
            const V u = _mm256_set1_pd(fx[g]);
            span_at(u, s, along_y[g][dj]);
        }
    }
    for (int g = 0; g < G; ++g) out[g] = y_and_z(along_y[g], fy[g], fz[g]);
}

}  // namespace

JX_AVX2 double value_noise_avx2(double x, double y, double z, const NoiseContext& c) {
    double v;
    apart<1>(&x, &y, &z, &v, c);
    return v;
}

JX_AVX2 void value_noise_avx2_apart(int n, const double x[], const double y[], const double z[], double out[],
                                    const NoiseContext& c) {
    for (int m = 0; m < n; ++m) apart<1>(x + m, y + m, z + m, out + m, c);
}

JX_AVX2 void value_noise_avx2_n(int n, const double x[], const double y[], const double z[], double out[],
                                const NoiseContext& c) {
    lattice::value_noise_points<Avx2Cell>(n, x, y, z, out, c);
}

}  // namespace jx
