// Value and gradient noise on SSE2, the baseline of both targets. For value
// noise the x rows' spline coefficients come from value_spans in two reads a
// row; in both, two z rows run as the two lanes, each lane doing the plain
// form's operations in its order.
#include <cstdint>

#include "noise/gradient_lanes.h"
#include "noise/lattice.h"
#include "noise/lattice_lanes.h"
#include "noise/lattice_paths.h"
#include "noise/math_helpers.h"

#include <emmintrin.h>

namespace jx {

namespace {

using lattice::span_at;
using lattice::span_coefficients;
// The intrinsics' type less its may_alias attribute, which a template argument drops.
typedef double V __attribute__((vector_size(16)));

// The x spline coefficients of z rows a and b (hashes ha, hb) of y row dj, as
// lanes 0 and 1. The row is offset by dj before the hashes (the same entries),
// so that dj folds into the reads' displacements.
[[gnu::always_inline]] inline lattice::Span<V> x_rows(const double* xs, const std::uint16_t* ry, std::uint32_t dj,
                                                     std::uint32_t ha, std::uint32_t hb) {
    const std::uint16_t* r = ry + dj;
    const double* a = xs + r[ha];
    const double* b = xs + r[hb];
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

// The z spline of two points at once, one a lane: their z rows' results a and b
// (lanes: rows 2p and 2p + 1), fractions fa and fb.
[[gnu::always_inline]] inline V z_pair(const V a[2], const V b[2], double fa, double fb) {
    lattice::Span<V> s;
    span_coefficients(V(_mm_unpacklo_pd(a[0], b[0])), V(_mm_unpackhi_pd(a[0], b[0])), V(_mm_unpacklo_pd(a[1], b[1])),
                      V(_mm_unpackhi_pd(a[1], b[1])), s);
    V v;
    span_at(V(_mm_setr_pd(fa, fb)), s, v);
    return lattice::clamp_pair(v);
}

struct Sse2Cell {
    // The x and y splines of G points of one lattice cell, which share the reads:
    // along_z[g][p] holds point g's results of z rows 2p and 2p + 1. With
    // same_x, points 0 and 2 have the same x fraction bits, and point 2 takes
    // point 0's x splines (the same operations on the same bits).
    template <int G, bool same_x = false>
    [[gnu::always_inline]] static inline void rows(const std::uint32_t cell[3], const double fx[], const double fy[],
                                                   V along_z[][2], const NoiseContext& c) {
        const double* xs = lattice::x_spans(c, cell[0] - 1u);
        const std::uint16_t* ry = lattice::row_offsets(cell[1] - 1u);
        const std::uint8_t* rz = lattice::row(cell[2] - 1u);
        for (std::uint32_t p = 0; p < 2; ++p) {
            V along_y[G][4];
#pragma GCC unroll 4
            for (std::uint32_t dj = 0; dj < 4; ++dj) {
                const auto s = x_rows(xs, ry, dj, rz[2 * p], rz[2 * p + 1]);
#pragma GCC unroll 3
                for (int g = 0; g < (same_x ? 2 : G); ++g) {
                    const V u = _mm_set1_pd(fx[g]);
                    span_at(u, s, along_y[g][dj]);
                }
                if (same_x) along_y[G - 1][dj] = along_y[0][dj];
            }
#pragma GCC unroll 3
            for (int g = 0; g < G; ++g) along_z[g][p] = y_spline(along_y[g], fy[g]);
        }
    }

    // G points of one lattice cell share the reads.
    template <int G>
    [[gnu::always_inline]] static inline void cell(const std::uint32_t cell[3], const double fx[], const double fy[],
                                                   const double fz[], double out[], const NoiseContext& c) {
        V along_z[G][2];
        if constexpr (G == 3) {
            if (lattice::same_bits(fx[0], fx[2])) rows<G, true>(cell, fx, fy, along_z, c);
            else rows<G>(cell, fx, fy, along_z, c);
        } else {
            rows<G>(cell, fx, fy, along_z, c);
        }
        // The z splines of two points at a time, one a lane.
        int g = 0;
        for (; g + 1 < G; g += 2) _mm_storeu_pd(out + g, z_pair(along_z[g], along_z[g + 1], fz[g], fz[g + 1]));
        if (g < G) out[g] = z_spline(along_z[g][0], along_z[g][1], fz[g]);
    }
};

// lattice::split of u[0..3) into their fractions, and true when the three share
// one cell, then *cell.
[[gnu::always_inline]] inline bool split_same(const double u[3], std::uint32_t& cell, double f[3]) {
    // Two pairs (the second u[2] twice), lattice::split only off the 32-bit lattice.
    std::uint32_t ab[2], d[2];
    V fab, fd;
    if (!lattice::split_pair(lattice::load_pair(u), ab, fab) || !lattice::split_pair(_mm_load1_pd(u + 2), d, fd)) {
        const lattice::Split sa = lattice::split(u[0]), sb = lattice::split(u[1]), sd = lattice::split(u[2]);
        ab[0] = sa.cell;
        ab[1] = sb.cell;
        d[0] = sd.cell;
        fab = _mm_setr_pd(sa.fraction, sb.fraction);
        fd = _mm_set_sd(sd.fraction);
    }
    _mm_storeu_pd(f, fab);
    _mm_store_sd(f + 2, fd);
    cell = ab[0];
    return ab[0] == ab[1] && ab[0] == d[0];
}

// One point alone: its z rows pairwise as the two lanes.
[[gnu::always_inline]] inline double one_point(double x, double y, double z, const NoiseContext& c) {
    const lattice::Split sx = lattice::split(x), sy = lattice::split(y), sz = lattice::split(z);
    const double* xs = lattice::x_spans(c, sx.cell - 1u);
    const std::uint16_t* ry = lattice::row_offsets(sy.cell - 1u);
    const std::uint8_t* rz = lattice::row(sz.cell - 1u);
    V along_z[2];
    for (std::uint32_t p = 0; p < 2; ++p) {
        V along_y[4];
        const V u = _mm_set1_pd(sx.fraction);
#pragma GCC unroll 4
        for (std::uint32_t dj = 0; dj < 4; ++dj) span_at(u, x_rows(xs, ry, dj, rz[2 * p], rz[2 * p + 1]), along_y[dj]);
        along_z[p] = y_spline(along_y, sy.fraction);
    }
    return z_spline(along_z[0], along_z[1], sz.fraction);
}

using Two = lattice::LaneGroup<lattice::PairLanes>;

// Each grouping of points apart in a function of its own, its counts constants
// (a full group has no code for spare lanes): in one body with counts known at
// run time only, the groupings spill much of their state.
template <int N>
[[gnu::noinline]] void pairs(const double x[], const double y[], const double z[], double out[],
                             const NoiseContext& c) {
    lattice::two_groups<Two, Two>(2, N, x, y, z, out, c);
}

[[gnu::noinline]] void pair(const double x[], const double y[], const double z[], double out[],
                            const NoiseContext& c) {
    lattice::one_group<Two>(2, x, y, z, out, c);
}

// Gradient noise's corner gradients of one cell: g[a + 2 b][e] is corner
// (a, b, e)'s. They are read where they are used, which keeps the registers
// free for the arithmetic.
struct GradientCorners {
    const double* g[4][2];
};

[[gnu::always_inline]] inline void gradient_corners(const std::uint32_t cell[3], const NoiseContext& c,
                                                   GradientCorners& k) {
    const double* g = gradient_table(c);
    const std::uint8_t* rx = lattice::row(cell[0]);
    const std::uint8_t* ry = lattice::row(cell[1]);
    const std::uint8_t* rz = lattice::row(cell[2]);
#pragma GCC unroll 2
    for (std::uint32_t b = 0; b < 2; ++b) {
        const std::uint32_t hb0 = ry[rz[0] + b], hb1 = ry[rz[1] + b];
#pragma GCC unroll 2
        for (std::uint32_t a = 0; a < 2; ++a) {
            k.g[a + 2 * b][0] = g + 3 * rx[hb0 + a];
            k.g[a + 2 * b][1] = g + 3 * rx[hb1 + a];
        }
    }
}

// lattice::split of x, y and z: the x and y fractions as lanes 0 and 1, z's alone.
[[gnu::always_inline]] inline void split_three(double x, double y, double z, std::uint32_t cell[3], V& fxy,
                                               double& fz) {
    if (!lattice::split_pair(_mm_setr_pd(x, y), cell, fxy)) {
        const lattice::Split sx = lattice::split(x), sy = lattice::split(y);
        cell[0] = sx.cell;
        cell[1] = sy.cell;
        fxy = _mm_setr_pd(sx.fraction, sy.fraction);
    }
    const lattice::Split sz = lattice::split(z);
    cell[2] = sz.cell;
    fz = sz.fraction;
}

// Gradient noise at fractions fxy, fz of the cell of corners k, the two z rows
// as the two lanes down to the last interpolation: the ramps are the plain
// form's dx Gx + dz Gz + dy Gy in its order.
[[gnu::always_inline]] inline double gradient_at(const GradientCorners& k, V fxy, double fz) {
    const V sxy = fxy * fxy * (_mm_set1_pd(3) - _mm_set1_pd(2) * fxy);  // the fades of x and y
    const double sz = fz * fz * (3 - 2 * fz);
    const V fx = _mm_unpacklo_pd(fxy, fxy), fy = _mm_unpackhi_pd(fxy, fxy);
    const V dx[2] = {fx - _mm_set1_pd(0), fx - _mm_set1_pd(1)};
    const V dy[2] = {fy - _mm_set1_pd(0), fy - _mm_set1_pd(1)};
    const V dz = _mm_set1_pd(fz) - _mm_setr_pd(0, 1);
    V n[4];
#pragma GCC unroll 2
    for (int b = 0; b < 2; ++b) {
#pragma GCC unroll 2
        for (int a = 0; a < 2; ++a) {
            const double* g0 = k.g[a + 2 * b][0];
            const double* g1 = k.g[a + 2 * b][1];
            const V xy0 = _mm_loadu_pd(g0), xy1 = _mm_loadu_pd(g1);
            const V gx = _mm_unpacklo_pd(xy0, xy1), gy = _mm_unpackhi_pd(xy0, xy1);
            const V gz = _mm_loadh_pd(_mm_load_sd(g0 + 2), g1 + 2);
            n[a + 2 * b] = dx[a] * gx + dz * gz + dy[b] * gy;
        }
    }
    const V ux = _mm_unpacklo_pd(sxy, sxy), uy = _mm_unpackhi_pd(sxy, sxy);
    const V p = n[0] + (n[1] - n[0]) * ux;  // lanes: p, r
    const V q = n[2] + (n[3] - n[2]) * ux;  // lanes: q, t
    const V pr = p + (q - p) * uy;
    double v[2];
    _mm_storeu_pd(v, pr);
    return v[0] + sz * (v[1] - v[0]);
}

}  // namespace

double gradient_noise_sse2(double x, double y, double z, const NoiseContext& c) {
    std::uint32_t cell[3];
    V fxy;
    double fz;
    split_three(x, y, z, cell, fxy, fz);
    GradientCorners k;
    gradient_corners(cell, c, k);
    return gradient_at(k, fxy, fz);
}

void gradient_noise_sse2_n(int n, const double x[], const double y[], const double z[], double out[],
                           const NoiseContext& c) {
    // A point in the cell of the one before reuses its corners.
    GradientCorners k{};
    std::uint32_t last[3] = {};
    for (int m = 0; m < n; ++m) {
        std::uint32_t cell[3];
        V fxy;
        double fz;
        split_three(x[m], y[m], z[m], cell, fxy, fz);
        if (m == 0 || cell[0] != last[0] || cell[1] != last[1] || cell[2] != last[2]) {
            gradient_corners(cell, c, k);
            last[0] = cell[0];
            last[1] = cell[1];
            last[2] = cell[2];
        }
        out[m] = gradient_at(k, fxy, fz);
    }
}

double value_noise_sse2(double x, double y, double z, const NoiseContext& c) { return one_point(x, y, z, c); }

void value_noise_sse2_n(int n, const double x[], const double y[], const double z[], double out[],
                        const NoiseContext& c) {
    lattice::value_noise_points<Sse2Cell>(n, x, y, z, out, c);
}

void value_noise_sse2_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                            const double z1[3], double out[3][3], const NoiseContext& c) {
    // Mostly each noise has its three points in one cell; the coordinates the
    // noises share are split once.
    std::uint32_t cx, cy, cz, cy1, cz1;
    double fx[3], fy[3], fz[3], fy1[3], fz1[3];
    if (split_same(x, cx, fx) && split_same(y, cy, fy) && split_same(z, cz, fz) && split_same(y1, cy1, fy1) &&
        split_same(z1, cz1, fz1)) {
        const std::uint32_t a[3] = {cx, cy, cz}, b[3] = {cx, cy1, cz}, d[3] = {cx, cy, cz1};
        V za[3][2], zb[3][2], zd[3][2];
        Sse2Cell::rows<3>(a, fx, fy, za, c);
        Sse2Cell::rows<3>(b, fx, fy1, zb, c);
        Sse2Cell::rows<3>(d, fx, fy, zd, c);
        // The z splines in pairs, the first two cells' last points as one.
        _mm_storeu_pd(out[0], z_pair(za[0], za[1], fz[0], fz[1]));
        _mm_storeu_pd(out[1], z_pair(zb[0], zb[1], fz[0], fz[1]));
        _mm_storeu_pd(out[2], z_pair(zd[0], zd[1], fz1[0], fz1[1]));
        const V last = z_pair(za[2], zb[2], fz[2], fz[2]);
        _mm_store_sd(&out[0][2], last);
        _mm_storeh_pd(&out[1][2], last);
        out[2][2] = z_spline(zd[2][0], zd[2][1], fz1[2]);
        return;
    }
    value_noise_sse2_n(3, x, y, z, out[0], c);
    value_noise_sse2_n(3, x, y1, z, out[1], c);
    value_noise_sse2_n(3, x, y, z1, out[2], c);
}

void value_noise_sse2_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                                 const double z1[3], double out[3][3], const NoiseContext& c) {
    value_noise_sse2_field(x, y, z, y1, z1, out, c);
    // Points 0 and 1 as the two lanes of vec_normalize_2, then point 2 in both
    // lanes. Each value is read as it was stored (point 2's alone), so no read
    // waits for two stores to merge.
    vec_normalize_2(out[0], out[1], out[2]);
    alignas(16) double v[3][2];
    for (int a = 0; a < 3; ++a) _mm_store_pd(v[a], _mm_load1_pd(&out[a][2]));
    vec_normalize_2(v[0], v[1], v[2]);
    for (int a = 0; a < 3; ++a) out[a][2] = v[a][0];
}

void value_noise_sse2_apart(int n, const double x[], const double y[], const double z[], double out[],
                            const NoiseContext& c) {
    // Four points as two pairs side by side; a last point alone, or with three.
    for (; n >= 4; n -= 4, x += 4, y += 4, z += 4, out += 4) pairs<2>(x, y, z, out, c);
    if (n == 3) {
        pairs<1>(x, y, z, out, c);
    } else if (n == 2) {
        pair(x, y, z, out, c);
    } else if (n == 1) {
        out[0] = one_point(x[0], y[0], z[0], c);
    }
}

bool value_gradient_noise_sse2_cell3(const double x[3], const double y[3], const double z[3], double out[3],
                                     const NoiseContext& c) {
    // Points 0 and 1 are split as the two lanes of a pair, point 2 alone.
    const double* u[3] = {x, y, z};
    std::uint32_t cell[3];
    double f[3][4];  // by axis, then point
    V f01[3];
    for (int a = 0; a < 3; ++a) {
        std::uint32_t pair_cell[2];
        if (!lattice::split_pair(lattice::load_pair(u[a]), pair_cell, f01[a])) return false;
        const lattice::Split last = lattice::split(u[a][2]);
        if (pair_cell[0] != pair_cell[1] || pair_cell[0] != last.cell) return false;
        cell[a] = last.cell;
        _mm_storeu_pd(f[a], f01[a]);
        f[a][2] = last.fraction;
    }
    double v[3];
    Sse2Cell::cell<3>(cell, f[0], f[1], f[2], v, c);
#if defined(__i386__)
    // With eight vector registers the lanes' nine fractions, offsets and fades
    // spill; there each point takes its z rows as the lanes, as alone, its
    // corners read once for all three.
    GradientCorners k;
    gradient_corners(cell, c, k);
    double g[3];
    for (int m = 0; m < 3; ++m) g[m] = gradient_at(k, _mm_setr_pd(f[0][m], f[1][m]), f[2][m]);
    const V g01 = _mm_loadu_pd(g);
    const double g2 = g[2];
#else
    const double* corners[8];
    lattice::gradient_corner_reads(cell, c, corners);
    V g01;
    double g2;
    lattice::gradient_of_corners(corners, f01[0], f01[1], f01[2], g01);
    lattice::gradient_of_corners(corners, f[0][2], f[1][2], f[2][2], g2);
#endif
    // value_gradient_mix, lane by lane.
    const double w = c.value_weight;
    const V mixed = 1.93 * ((1 - w) * g01 + w * V(_mm_loadu_pd(v)));
    _mm_storeu_pd(out, lattice::clamp_pair(mixed));
    out[2] = value_gradient_mix(g2, v[2], c);
    return true;
}

}  // namespace jx
