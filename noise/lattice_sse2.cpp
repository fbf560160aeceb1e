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
using lattice::span_row;

struct Sse2Cell {
    template <int G>
    [[gnu::always_inline]] static inline void cell(const std::uint32_t cell[3], const double fx[], const double fy[],
                                                   const double fz[], double out[], const NoiseContext& c) {
        const std::uint32_t xb = (cell[0] - 1u) & 255u;
        const std::uint8_t* ry = lattice::row(cell[1] - 1u);
        const std::uint8_t* rz = lattice::row(cell[2] - 1u);
        __m128d ux[G], uy[G];
        for (int g = 0; g < G; ++g) {
            ux[g] = _mm_set1_pd(fx[g]);
            uy[g] = _mm_set1_pd(fy[g]);
        }
        __m128d along_z[G][2];  // lanes: z rows 2p and 2p + 1
        for (std::uint32_t p = 0; p < 2; ++p) {
            const std::uint32_t hka = rz[2 * p], hkb = rz[2 * p + 1];
            __m128d along_y[G][4];
#pragma GCC unroll 4
            for (std::uint32_t dj = 0; dj < 4; ++dj) {
                const double* a = span_row(c, xb, ry[dj + hka]);
                const double* b = span_row(c, xb, ry[dj + hkb]);
                const __m128d a01 = _mm_loadu_pd(a), a23 = _mm_loadu_pd(a + 2);
                const __m128d b01 = _mm_loadu_pd(b), b23 = _mm_loadu_pd(b + 2);
                const __m128d k1 = _mm_unpacklo_pd(a01, b01), c1 = _mm_unpackhi_pd(a01, b01);
                const __m128d c2 = _mm_unpacklo_pd(a23, b23), c3 = _mm_unpackhi_pd(a23, b23);
                for (int g = 0; g < G; ++g) along_y[g][dj] = span_at(ux[g], k1, c1, c2, c3);
            }
            for (int g = 0; g < G; ++g) {
                const auto s = span_coefficients(along_y[g][0], along_y[g][1], along_y[g][2], along_y[g][3]);
                along_z[g][p] = span_at(uy[g], s.k1, s.c1, s.c2, s.c3);
            }
        }
        for (int g = 0; g < G; ++g) {
            double a[4];
            _mm_storeu_pd(a, along_z[g][0]);
            _mm_storeu_pd(a + 2, along_z[g][1]);
            out[g] = clamp(spline_span(fz[g], a[0], a[1], a[2], a[3]), -1, 1);
        }
    }
};

}  // namespace

double value_noise_sse2(double x, double y, double z, const NoiseContext& c) {
    const lattice::Split sx = lattice::split(x), sy = lattice::split(y), sz = lattice::split(z);
    const std::uint32_t cell[3] = {sx.cell, sy.cell, sz.cell};
    double v;
    Sse2Cell::cell<1>(cell, &sx.fraction, &sy.fraction, &sz.fraction, &v, c);
    return v;
}

void value_noise_sse2_n(int n, const double x[], const double y[], const double z[], double out[],
                        const NoiseContext& c) {
    lattice::value_noise_points<Sse2Cell>(n, x, y, z, out, c);
}

}  // namespace jx
