// Value noise on SSE2, the baseline of both targets: the x rows' spline
// coefficients come from value_spans in two reads a row, and two z rows run as
// the two lanes, each lane doing the plain form's operations in its order.
#include <cstdint>

#include "noise/lattice.h"
#include "noise/lattice_paths.h"
#include "noise/math_helpers.h"

#include <emmintrin.h>

namespace jx {

namespace {

using lattice::span_at;
using lattice::span_coefficients;
// The intrinsics' type less its may_alias attribute, which a template argument drops.
typedef double V __attribute__((vector_size(16)));

// The x spline coefficients of z rows a and b (hashes ha, hb) of y row dj, as lanes 0 and 1.
[[gnu::always_inline]] inline lattice::Span<V> x_rows(const double* xs, const std::uint16_t* ry, std::uint32_t dj,
                                                     std::uint32_t ha, std::uint32_t hb) {
    const double* a = xs + ry[dj + ha];
    const double* b = xs + ry[dj + hb];
    const V a01 = _mm_loadu_pd(a), a23 = _mm_loadu_pd(a + 2);
    const V b01 = _mm_loadu_pd(b), b23 = _mm_loadu_pd(b + 2);
    return {_mm_unpacklo_pd(a01, b01), _mm_unpackhi_pd(a01, b01), _mm_unpacklo_pd(a23, b23),
            _mm_unpackhi_pd(a23, b23)};
}

[[gnu::always_inline]] inline V y_spline(const V along_y[4], double fy) {
    lattice::Span<V> s;
    span_coefficients(along_y[0], along_y[1], along_y[2], along_y[3], s);
    const V u = _mm_set1_pd(fy);
    V along_z;
    span_at(u, s, along_z);
    return along_z;
}

[[gnu::always_inline]] inline double z_spline(V low, V high, double fz) {
    double a[4];
    _mm_storeu_pd(a, low);
    _mm_storeu_pd(a + 2, high);
    return clamp(spline_span(fz, a[0], a[1], a[2], a[3]), -1, 1);
}

struct Sse2Cell {
    // G points of one lattice cell share the reads.
    template <int G>
    [[gnu::always_inline]] static inline void cell(const std::uint32_t cell[3], const double fx[], const double fy[],
                                                   const double fz[], double out[], const NoiseContext& c) {
        const double* xs = lattice::x_spans(c, cell[0] - 1u);
        const std::uint16_t* ry = lattice::row_offsets(cell[1] - 1u);
        const std::uint8_t* rz = lattice::row(cell[2] - 1u);
        V along_z[G][2];  // lanes: z rows 2p and 2p + 1
        for (std::uint32_t p = 0; p < 2; ++p) {
            V along_y[G][4];
#pragma GCC unroll 4
            for (std::uint32_t dj = 0; dj < 4; ++dj) {
                const auto s = x_rows(xs, ry, dj, rz[2 * p], rz[2 * p + 1]);
                for (int g = 0; g < G; ++g) {
                    const V u = _mm_set1_pd(fx[g]);
                    span_at(u, s, along_y[g][dj]);
                }
            }
            for (int g = 0; g < G; ++g) along_z[g][p] = y_spline(along_y[g], fy[g]);
        }
        for (int g = 0; g < G; ++g) out[g] = z_spline(along_z[g][0], along_z[g][1], fz[g]);
    }
};

// G points each in its own cell, their work interleaved so that one point's
// chain of dependent reads and operations overlaps the others'.
template <int G>
[[gnu::always_inline]] inline void apart(const double x[], const double y[], const double z[], double out[],
                                         const NoiseContext& c) {
    const double* xs[G];
    const std::uint16_t* ry[G];
    const std::uint8_t* rz[G];
    double fx[G], fy[G], fz[G];
    for (int g = 0; g < G; ++g) {
        const lattice::Split sx = lattice::split(x[g]), sy = lattice::split(y[g]), sz = lattice::split(z[g]);
        xs[g] = lattice::x_spans(c, sx.cell - 1u);
        ry[g] = lattice::row_offsets(sy.cell - 1u);
        rz[g] = lattice::row(sz.cell - 1u);
        fx[g] = sx.fraction;
        fy[g] = sy.fraction;
        fz[g] = sz.fraction;
    }
    V along_z[G][2];
    for (std::uint32_t p = 0; p < 2; ++p) {
        V along_y[G][4];
#pragma GCC unroll 4
        for (std::uint32_t dj = 0; dj < 4; ++dj) {
            for (int g = 0; g < G; ++g) {
                const auto s = x_rows(xs[g], ry[g], dj, rz[g][2 * p], rz[g][2 * p + 1]);
                const V u = _mm_set1_pd(fx[g]);
                span_at(u, s, along_y[g][dj]);
            }
        }
        for (int g = 0; g < G; ++g) along_z[g][p] = y_spline(along_y[g], fy[g]);
    }
    for (int g = 0; g < G; ++g) out[g] = z_spline(along_z[g][0], along_z[g][1], fz[g]);
}

}  // namespace

double value_noise_sse2(double x, double y, double z, const NoiseContext& c) {
    double v;
    apart<1>(&x, &y, &z, &v, c);
    return v;
}

void value_noise_sse2_n(int n, const double x[], const double y[], const double z[], double out[],
                        const NoiseContext& c) {
    lattice::value_noise_points<Sse2Cell>(n, x, y, z, out, c);
}

void value_noise_sse2_apart(int n, const double x[], const double y[], const double z[], double out[],
                            const NoiseContext& c) {
    for (; n >= 2; n -= 2, x += 2, y += 2, z += 2, out += 2) apart<2>(x, y, z, out, c);
    if (n == 1) apart<1>(x, y, z, out, c);
}

}  // namespace jx
