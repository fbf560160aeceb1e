// Value and gradient noise on AVX2. In value noise the four z rows run as the
// four lanes: each row's x spline coefficients are one 256-bit read of
// value_spans, four rows are transposed so that lanes hold z rows. Every lane
// does the plain form's operations in its order (no fused multiply-add: only
// "avx2" is enabled).
// Only the functions marked below use AVX2; everything the headers define is
// compiled for the baseline, so no shared inline function can carry AVX2 code
// into the baseline path.
#include <cmath>
#include <cstdint>

#include "noise/gradient_lanes.h"
#include "noise/lattice.h"
#include "noise/lattice_paths.h"
#include "noise/math_helpers.h"

#include <immintrin.h>

// The points-as-lanes form, compiled here for AVX2 alone.
// (GCC by its target pragma; clang, which has no such pragma, by an attribute
// applied to every function of the region.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "noise/lattice_lanes.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#define JX_AVX2 [[gnu::target("avx2")]]

namespace jx {

namespace {

using lattice::span_at;
using lattice::span_coefficients;
// The intrinsics' type less its may_alias attribute, which a template argument drops.
typedef double V __attribute__((vector_size(32)));

// Rows r0..r3 of four lanes each, as columns: lane k of the result's n-th vector is lane n of rk.
JX_AVX2 [[gnu::always_inline]] inline lattice::Span<V> transpose(V r0, V r1, V r2, V r3) {
    const V t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const V t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    return {_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
            _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)};
}

// A vector of two 128-bit reads: lanes 0 and 1 from lo, 2 and 3 from hi.
JX_AVX2 [[gnu::always_inline]] inline V halves(const double* lo, const double* hi) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

// Rows a, b, c, d of four doubles each, as columns: lane k of the n-th result is
// element n of row k. Rows a and c share a read, as do b and d, so only the
// in-lane unpacks remain of the transpose.
JX_AVX2 [[gnu::always_inline]] inline lattice::Span<V> columns(const double* a, const double* b, const double* c,
                                                              const double* d) {
    const V ac01 = halves(a, c), bd01 = halves(b, d);
    const V ac23 = halves(a + 2, c + 2), bd23 = halves(b + 2, d + 2);
    return {_mm256_unpacklo_pd(ac01, bd01), _mm256_unpackhi_pd(ac01, bd01), _mm256_unpacklo_pd(ac23, bd23),
            _mm256_unpackhi_pd(ac23, bd23)};
}

// The x spline coefficients of the four z rows (hashes h[0..3]) of y row dj,
// transposed so that lane k holds z row k. The row is offset by dj before the
// hashes (the same entries), so that dj folds into the reads' displacements
// instead of taking an add for each.
JX_AVX2 [[gnu::always_inline]] inline lattice::Span<V> x_rows(const double* xs, const std::uint16_t* ry,
                                                             std::uint32_t dj, const std::uint32_t h[4]) {
    const std::uint16_t* r = ry + dj;
    return columns(xs + r[h[0]], xs + r[h[1]], xs + r[h[2]], xs + r[h[3]]);
}

// The y spline through the four y rows' results: the z rows' results, as lanes.
JX_AVX2 [[gnu::always_inline]] inline V along_z_of(const V along_y[4], double fy) {
    lattice::Span<V> s;
    span_coefficients(along_y[0], along_y[1], along_y[2], along_y[3], s);
    const V u = _mm256_set1_pd(fy);
    V along_z;
    span_at(u, s, along_z);
    return along_z;
}

// The z spline of one point and the clamp.
JX_AVX2 [[gnu::always_inline]] inline double y_and_z(const V along_y[4], double fy, double fz) {
    double a[4];
    _mm256_storeu_pd(a, along_z_of(along_y, fy));
    return clamp(spline_span(fz, a[0], a[1], a[2], a[3]), -1, 1);
}

// The z spline and the clamp of four points at once, one a lane: along_z[g] holds
// point g's z rows, fz its fraction in lane g. The clamp's tests are clamp's.
JX_AVX2 [[gnu::always_inline]] inline void z_four(const V along_z[4], V fz, double out[4]) {
    const lattice::Span<V> a = transpose(along_z[0], along_z[1], along_z[2], along_z[3]);
    lattice::Span<V> s;
    span_coefficients(a.k1, a.c1, a.c2, a.c3, s);  // the four z rows, as knots
    V r;
    span_at(fz, s, r);
    const V lo = _mm256_set1_pd(-1.0), hi = _mm256_set1_pd(1.0);
    const V below = _mm256_cmp_pd(r, lo, _CMP_NGE_UQ);  // !(r >= -1), NaN included
    const V above = _mm256_cmp_pd(r, hi, _CMP_GT_OQ);
    r = _mm256_blendv_pd(_mm256_blendv_pd(r, hi, above), lo, below);
    _mm256_storeu_pd(out, r);
}

// lattice::split of four coordinates at once, lane by lane in its operations;
// false when one lies outside the 32-bit lattice, where lattice::split takes over.
JX_AVX2 [[gnu::always_inline]] inline bool split_lanes(V v, std::uint32_t cell[4], V& fraction) {
    const V in = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(-2147483648.0), _CMP_GE_OQ),
                               _mm256_cmp_pd(v, _mm256_set1_pd(2147483648.0), _CMP_LT_OQ));
    if (_mm256_movemask_pd(in) != 15) return false;
    // In range the floor converts exactly, and rounding down first keeps the
    // comparison and the correction off the way to the cells (the first reads
    // wait for them); the fraction is taken from the integer, as split does.
    const __m128i floor = _mm256_cvttpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    fraction = v - V(_mm256_cvtepi32_pd(floor));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), floor);
    return true;
}

// lattice::split of one coordinate, rounding down first as split_lanes does.
JX_AVX2 [[gnu::always_inline]] inline lattice::Split split_one(double u) {
    const double r = std::floor(u);
#if defined(__x86_64__)
    // Outside the 32-bit lattice (NaN included) the 64-bit conversion gives a
    // value its low half does not hold: one integer test in place of two
    // comparisons of doubles.
    const std::int64_t w = _mm_cvttsd_si64(_mm_set_sd(r));
    const auto t = static_cast<std::int32_t>(w);
    if (t == w) [[likely]] return {static_cast<std::uint32_t>(t), u - t};
#else
    if (u >= -2147483648.0 && u < 2147483648.0) {
        const auto t = static_cast<std::int32_t>(r);
        return {static_cast<std::uint32_t>(t), u - t};
    }
#endif
    return lattice::split(u);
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
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                const V u = _mm256_set1_pd(fx[g]);
                span_at(u, s, along_y[g][dj]);
            }
        }
        if (G == 1) {
            out[0] = y_and_z(along_y[0], fy[0], fz[0]);
            return;
        }
        // Two or three points take the z spline together, the last repeated in the spare lanes.
        V along_z[4];
        double f[4], v[4];
#pragma GCC unroll 4
        for (int g = 0; g < 4; ++g) {
            const int p = g < G ? g : G - 1;
            if (g < G) along_z[g] = along_z_of(along_y[g], fy[g]);
            else along_z[g] = along_z[G - 1];
            f[g] = fz[p];
        }
        z_four(along_z, _mm256_loadu_pd(f), v);
        for (int g = 0; g < G; ++g) out[g] = v[g];
    }
};

// clamp(v, -1, 1) lane by lane, with clamp's tests: !(v >= -1), NaN included, gives -1.
JX_AVX2 [[gnu::always_inline]] inline V clamp_lanes(V v) {
    const V lo = _mm256_set1_pd(-1.0), hi = _mm256_set1_pd(1.0);
    const V below = _mm256_cmp_pd(v, lo, _CMP_NGE_UQ);
    const V above = _mm256_cmp_pd(v, hi, _CMP_GT_OQ);
    return _mm256_blendv_pd(_mm256_blendv_pd(v, hi, above), lo, below);
}

// lattice::split of u[0..3) as lanes 0 to 2 (lane 3 repeats u[2]), as split_lanes
// does it, and true, when all three lie in the 32-bit lattice and in one cell,
// then *cell; false otherwise, having converted nothing.
JX_AVX2 [[gnu::always_inline]] inline bool split_same(const double u[3], std::uint32_t& cell, V& fraction) {
    const __m128d lo = lattice::load_pair(u), hi = _mm_load1_pd(u + 2);
    const V v = _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1);
    const V in = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(-2147483648.0), _CMP_GE_OQ),
                               _mm256_cmp_pd(v, _mm256_set1_pd(2147483648.0), _CMP_LT_OQ));
    if (_mm256_movemask_pd(in) != 15) return false;
    const __m128i floor = _mm256_cvttpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    fraction = v - V(_mm256_cvtepi32_pd(floor));
    cell = static_cast<std::uint32_t>(_mm_cvtsi128_si32(floor));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(floor, _mm_shuffle_epi32(floor, 0))) == 0xffff;
}

// Value noise at three points in each of three cells, the cells' work side by
// side so that their chains of dependent reads and operations overlap, every
// step unrolled: the points share the x cell, whose spans start at xs, and the x
// fractions fx; cell k's y rows start at ry[k], its z row l has the hash rz[k][l],
// and fy[k] and fz[k] hold its points' fractions in lanes 0 to 2. out[k] holds
// cell k's three values in lanes 0 to 2, as Avx2Cell::cell<3> gives them.
// With same_x, points 0 and 2 have the very same x fraction, so their x splines
// are the same operations on the same bits, and point 2 takes point 0's results.
template <bool same_x>
JX_AVX2 [[gnu::always_inline]] inline void three_cells(const double* xs, const std::uint16_t* const ry[3],
                                                      const std::uint8_t* const rz[3], const double fx[4],
                                                      const V fy[3], const V fz[3], V out[3]) {
    std::uint32_t h[3][4];
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) h[k][l] = rz[k][l];
    V along_y[3][3][4];  // by cell, point and y row; lanes: z rows
#pragma GCC unroll 4
    for (std::uint32_t dj = 0; dj < 4; ++dj) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const auto s = x_rows(xs, ry[k], dj, h[k]);
#pragma GCC unroll 3
            for (int g = 0; g < (same_x ? 2 : 3); ++g) span_at(V(_mm256_set1_pd(fx[g])), s, along_y[k][g][dj]);
            if (same_x) along_y[k][2][dj] = along_y[k][0][dj];
        }
    }
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        lattice::Span<V> s;
        V along_z[3];
        const V u[3] = {_mm256_permute4x64_pd(fy[k], 0x00), _mm256_permute4x64_pd(fy[k], 0x55),
                        _mm256_permute4x64_pd(fy[k], 0xaa)};
#pragma GCC unroll 3
        for (int g = 0; g < 3; ++g) {
            span_coefficients(along_y[k][g][0], along_y[k][g][1], along_y[k][g][2], along_y[k][g][3], s);
            span_at(u[g], s, along_z[g]);
        }
        const lattice::Span<V> a = transpose(along_z[0], along_z[1], along_z[2], along_z[2]);
        span_coefficients(a.k1, a.c1, a.c2, a.c3, s);
        V r;
        span_at(fz[k], s, r);
        out[k] = clamp_lanes(r);
    }
}

JX_AVX2 [[gnu::always_inline]] inline void store_three(V v, double out[3]) {
    _mm_storeu_pd(out, _mm256_castpd256_pd128(v));
    _mm_store_sd(out + 2, _mm256_extractf128_pd(v, 1));
}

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
        const lattice::Split sx = split_one(x[g]), sy = split_one(y[g]), sz = split_one(z[g]);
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

#if defined(__i386__)
// The coordinates are read one by one (lattice::load_pair says why).
JX_AVX2 [[gnu::always_inline]] inline bool split_four(const double u[4], std::uint32_t cell[4], V& fraction) {
    const __m128d lo = lattice::load_pair(u), hi = lattice::load_pair(u + 2);
    return split_lanes(_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1), cell, fraction);
}

// With only eight vector registers the groups of lanes spill much of their
// state; there each point takes its z rows as the lanes, four points sharing
// the z splines. False, having done nothing, when a coordinate lies outside
// the 32-bit lattice.
JX_AVX2 [[gnu::always_inline]] inline bool four_apart(const double x[], const double y[], const double z[],
                                                      double out[], const NoiseContext& c) {
    std::uint32_t cx[4], cy[4], cz[4];
    V fxv, fyv, fzv;
    if (!split_four(x, cx, fxv) || !split_four(y, cy, fyv) || !split_four(z, cz, fzv)) return false;
    double fx[4], fy[4];
    _mm256_storeu_pd(fx, fxv);
    _mm256_storeu_pd(fy, fyv);
    V along_z[4];
    for (int g = 0; g < 4; ++g) {
        const double* xs = lattice::x_spans(c, cx[g] - 1u);
        const std::uint16_t* ry = lattice::row_offsets(cy[g] - 1u);
        const std::uint8_t* rz = lattice::row(cz[g] - 1u);
        const std::uint32_t h[4] = {rz[0], rz[1], rz[2], rz[3]};
        const V u = _mm256_set1_pd(fx[g]);
        V along_y[4];
#pragma GCC unroll 4
        for (std::uint32_t dj = 0; dj < 4; ++dj) span_at(u, x_rows(xs, ry, dj, h), along_y[dj]);
        along_z[g] = along_z_of(along_y, fy[g]);
    }
    z_four(along_z, fzv, out);
    return true;
}
#endif

// Four points as the four lanes of 256-bit vectors, for lattice::value_noise_lanes.
struct QuadLanes {
    static constexpr int lanes = 4;
    using V = jx::V;
    JX_AVX2 [[gnu::always_inline]] static inline void split(const double u[4], int m, std::uint32_t cell[4], V& f) {
        // Spare lanes are read as copies of the last coordinate, not copied through memory.
        const __m128d lo = m == 1 ? _mm_load1_pd(u) : lattice::load_pair(u);
        const __m128d hi = m == 4 ? lattice::load_pair(u + 2) : m == 3 ? _mm_load1_pd(u + 2) : lo;
        const __m128d hi_of_two = m == 2 ? _mm_unpackhi_pd(lo, lo) : hi;
        if (split_lanes(_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi_of_two, 1), cell, f)) return;
        double fraction[4];
        for (int l = 0; l < 4; ++l) {
            const lattice::Split s = lattice::split(u[l < m ? l : m - 1]);
            cell[l] = s.cell;
            fraction[l] = s.fraction;
        }
        f = _mm256_loadu_pd(fraction);
    }
    JX_AVX2 [[gnu::always_inline]] static inline void columns(const double* const r[4], lattice::Span<V>& s) {
        s = jx::columns(r[0], r[1], r[2], r[3]);
    }
    JX_AVX2 [[gnu::always_inline]] static inline void clamp_store(V v, double out[4], int m) {
        const V lo = _mm256_set1_pd(-1.0), hi = _mm256_set1_pd(1.0);
        const V below = _mm256_cmp_pd(v, lo, _CMP_NGE_UQ);  // !(v >= -1), NaN included
        const V above = _mm256_cmp_pd(v, hi, _CMP_GT_OQ);
        const V r = _mm256_blendv_pd(_mm256_blendv_pd(v, hi, above), lo, below);
        if (m == 4) {
            _mm256_storeu_pd(out, r);
            return;
        }
        // Part of a group: stores of the lanes themselves, not copies through memory.
        const __m128d r01 = _mm256_castpd256_pd128(r);
        if (m == 1) {
            _mm_store_sd(out, r01);
            return;
        }
        _mm_storeu_pd(out, r01);
        if (m == 3) _mm_store_sd(out + 2, _mm256_extractf128_pd(r, 1));
    }
};

// Each grouping of points apart in a function of its own, its counts constants
// (a full group has no code for spare lanes): compiled into one body with the
// counts known at run time only, the groupings spilled much of their state
// (eight points took 225 ns so, 141 ns this way).
template <class A, int M>
JX_AVX2 [[gnu::noinline]] void group_of(const double x[], const double y[], const double z[], double out[],
                                        const NoiseContext& c) {
    lattice::one_group<A>(M, x, y, z, out, c);
}

template <class A, class B, int M, int N>
JX_AVX2 [[gnu::noinline]] void groups_of(const double x[], const double y[], const double z[], double out[],
                                         const NoiseContext& c) {
    lattice::two_groups<A, B>(M, N, x, y, z, out, c);
}

// Gradient noise's corner gradients of one cell by z row e, transposed so that
// lanes hold the corners (0, 0, e), (1, 0, e), (0, 1, e) and (1, 1, e).
struct GradientCorners {
    V gx[2], gy[2], gz[2];
};

// Each gradient is read as four doubles, the fourth unused; the last entry's
// fourth is still inside the tables' region.
static_assert(sizeof(NoiseContext::tables) / sizeof(double) > 3 * noise_table_size);
JX_AVX2 [[gnu::always_inline]] inline void gradient_corners(const std::uint32_t cell[3], const NoiseContext& c,
                                                           GradientCorners& k) {
    const double* g = gradient_table(c);
    const std::uint8_t* rx = lattice::row(cell[0]);
    const std::uint8_t* ry = lattice::row(cell[1]);
    const std::uint8_t* rz = lattice::row(cell[2]);
    // Unrolled, so the corners stay in registers.
#pragma GCC unroll 2
    for (std::uint32_t e = 0; e < 2; ++e) {
        const std::uint32_t hb0 = ry[rz[e]], hb1 = ry[rz[e] + 1];
        const lattice::Span<V> t =
            transpose(_mm256_loadu_pd(g + 3 * rx[hb0]), _mm256_loadu_pd(g + 3 * rx[hb0 + 1]),
                      _mm256_loadu_pd(g + 3 * rx[hb1]), _mm256_loadu_pd(g + 3 * rx[hb1 + 1]));
        k.gx[e] = t.k1;
        k.gy[e] = t.c1;
        k.gz[e] = t.c2;
    }
}

// lattice::split of x, y and z in lanes 0 to 2 (lane 3 repeats z).
JX_AVX2 [[gnu::always_inline]] inline void split_three(double x, double y, double z, std::uint32_t cell[4], V& f) {
    if (split_lanes(_mm256_setr_pd(x, y, z, z), cell, f)) return;
    const lattice::Split sx = lattice::split(x), sy = lattice::split(y), sz = lattice::split(z);
    cell[0] = sx.cell;
    cell[1] = sy.cell;
    cell[2] = sz.cell;
    f = _mm256_setr_pd(sx.fraction, sy.fraction, sz.fraction, sz.fraction);
}

// Gradient noise at fractions f (lanes x, y, z) of the cell of corners k: the
// eight ramps as two z rows of four lanes (the plain form's dx Gx + dz Gz + dy Gy
// in its order), the x interpolations as four lanes, the y ones as two.
JX_AVX2 [[gnu::always_inline]] inline double gradient_at(const GradientCorners& k, V f) {
    const V s = f * f * (_mm256_set1_pd(3) - _mm256_set1_pd(2) * f);  // the fades of x, y, z
    const V dx = _mm256_permute4x64_pd(f, 0x00) - _mm256_setr_pd(0, 1, 0, 1);
    const V dy = _mm256_permute4x64_pd(f, 0x55) - _mm256_setr_pd(0, 0, 1, 1);
    const V fz = _mm256_permute4x64_pd(f, 0xaa);
    const V dz0 = fz - _mm256_set1_pd(0), dz1 = fz - _mm256_set1_pd(1);
    const V n0 = dx * k.gx[0] + dz0 * k.gz[0] + dy * k.gy[0];
    const V n1 = dx * k.gx[1] + dz1 * k.gz[1] + dy * k.gy[1];
    // Lanes of lo: corners (0, 0, 0), (0, 0, 1), (0, 1, 0), (0, 1, 1); hi: the same at a = 1.
    const V lo = _mm256_unpacklo_pd(n0, n1), hi = _mm256_unpackhi_pd(n0, n1);
    const V along_x = lo + (hi - lo) * _mm256_permute4x64_pd(s, 0x00);  // lanes: p, r, q, t
    typedef double H __attribute__((vector_size(16)));
    const H pr = _mm256_castpd256_pd128(along_x), qt = _mm256_extractf128_pd(along_x, 1);
    const H along_y = pr + (qt - pr) * H(_mm256_castpd256_pd128(_mm256_permute4x64_pd(s, 0x55)));
    double v[2], fade[4];
    _mm_storeu_pd(v, along_y);
    _mm256_storeu_pd(fade, s);
    return v[0] + fade[2] * (v[1] - v[0]);
}

// Three points of one lattice cell, as a finite difference takes them: the
// cell, and each axis's fractions with a point a lane (lane 3 repeats point 2).
struct CellOfThree {
    std::uint32_t cell[3];
    V fx, fy, fz;
};

// Splits the three points' coordinates together; false when they do not share
// a cell or one lies outside the 32-bit lattice.
JX_AVX2 [[gnu::always_inline]] inline bool cell_of_three(const double x[3], const double y[3], const double z[3],
                                                         CellOfThree& p) {
    return split_same(x, p.cell[0], p.fx) && split_same(y, p.cell[1], p.fy) && split_same(z, p.cell[2], p.fz);
}

// value_noise_field's three noises as lanes, r[axis] holding point m's in lane m
// (lane 3 repeats point 2), when each noise has its three points in one cell; then
// all share the x cell, the first two the z cell and the first and last the y
// cell. False, having read nothing, otherwise.
JX_AVX2 [[gnu::always_inline]] inline bool field_in_cells(const double x[3], const double y[3], const double z[3],
                                                          const double y1[3], const double z1[3], V r[3],
                                                          const NoiseContext& c) {
    std::uint32_t cx, cy, cz, cy1, cz1;
    V fx, fy, fz, fy1, fz1;
    if (!(split_same(x, cx, fx) && split_same(y, cy, fy) && split_same(z, cz, fz) && split_same(y1, cy1, fy1) &&
          split_same(z1, cz1, fz1)))
        return false;
    double f[4];
    _mm256_storeu_pd(f, fx);
    const std::uint16_t* ry = lattice::row_offsets(cy - 1u);
    const std::uint8_t* rz = lattice::row(cz - 1u);
    const std::uint16_t* rys[3] = {ry, lattice::row_offsets(cy1 - 1u), ry};
    const std::uint8_t* rzs[3] = {rz, rz, lattice::row(cz1 - 1u)};
    const V fys[3] = {fy, fy1, fy}, fzs[3] = {fz, fz, fz1};
    const double* xs = lattice::x_spans(c, cx - 1u);
    // Points 0 and 2 share x in a finite difference's first pass: compared by
    // their bits, so that -0 and +0 differ. In lanes, as same_bits on f[0] and f[2]
    // would wait for the wide store to reach them (cells 6 to 10% slower).
    const __m128i f0 = _mm_castpd_si128(_mm256_castpd256_pd128(fx));
    const __m128i f2 = _mm_castpd_si128(_mm256_extractf128_pd(fx, 1));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(f0, f2)) & 0xff) == 0xff)
        three_cells<true>(xs, rys, rzs, f, fys, fzs, r);
    else
        three_cells<false>(xs, rys, rzs, f, fys, fzs, r);
    return true;
}


}  // namespace

JX_AVX2 double gradient_noise_avx2(double x, double y, double z, const NoiseContext& c) {
    std::uint32_t cell[4];
    V f;
    split_three(x, y, z, cell, f);
    GradientCorners k;
    gradient_corners(cell, c, k);
    return gradient_at(k, f);
}

JX_AVX2 void gradient_noise_avx2_n(int n, const double x[], const double y[], const double z[], double out[],
                                   const NoiseContext& c) {
    // A point in the cell of the one before reuses its corners.
    GradientCorners k{};
    std::uint32_t last[4] = {};
    for (int m = 0; m < n; ++m) {
        std::uint32_t cell[4];
        V f;
        split_three(x[m], y[m], z[m], cell, f);
        if (m == 0 || cell[0] != last[0] || cell[1] != last[1] || cell[2] != last[2]) {
            gradient_corners(cell, c, k);
            last[0] = cell[0];
            last[1] = cell[1];
            last[2] = cell[2];
        }
        out[m] = gradient_at(k, f);
    }
}

JX_AVX2 double value_noise_avx2(double x, double y, double z, const NoiseContext& c) {
    double v;
    apart<1>(&x, &y, &z, &v, c);
    return v;
}

JX_AVX2 void value_noise_avx2_apart(int n, const double x[], const double y[], const double z[], double out[],
                                    const NoiseContext& c) {
#if defined(__i386__)
    for (; n >= 4; n -= 4, x += 4, y += 4, z += 4, out += 4) {
        if (!four_apart(x, y, z, out, c)) {
            for (int m = 0; m < 4; ++m) apart<1>(x + m, y + m, z + m, out + m, c);
        }
    }
    for (int m = 0; m < n; ++m) apart<1>(x + m, y + m, z + m, out + m, c);
#else
    using Quad = lattice::LaneGroup<QuadLanes>;
    using Two = lattice::LaneGroup<lattice::PairLanes>;
    // Eight points as two groups of four side by side, then what is left over:
    // up to four points as one group (three fill it), five or six as four and two,
    // seven as two groups of four.
    for (; n >= 8; n -= 8, x += 8, y += 8, z += 8, out += 8) groups_of<Quad, Quad, 4, 4>(x, y, z, out, c);
    switch (n) {
        case 1: apart<1>(x, y, z, out, c); break;
        case 2: group_of<Two, 2>(x, y, z, out, c); break;
        case 3: group_of<Quad, 3>(x, y, z, out, c); break;
        case 4: group_of<Quad, 4>(x, y, z, out, c); break;
        case 5: groups_of<Quad, Two, 4, 1>(x, y, z, out, c); break;
        case 6: groups_of<Quad, Two, 4, 2>(x, y, z, out, c); break;
        case 7: groups_of<Quad, Quad, 4, 3>(x, y, z, out, c); break;
        default: break;
    }
#endif
}

JX_AVX2 void value_noise_avx2_n(int n, const double x[], const double y[], const double z[], double out[],
                                const NoiseContext& c) {
    // Three points of one cell, as a finite difference takes them, are split
    // together and go straight to the cell's work; other counts and points
    // spread over cells are grouped by value_noise_points.
    CellOfThree p;
    if (n == 3 && cell_of_three(x, y, z, p)) {
        double f[3][4];
        _mm256_storeu_pd(f[0], p.fx);
        _mm256_storeu_pd(f[1], p.fy);
        _mm256_storeu_pd(f[2], p.fz);
        Avx2Cell::cell<3>(p.cell, f[0], f[1], f[2], out, c);
        return;
    }
    lattice::value_noise_points<Avx2Cell>(n, x, y, z, out, c);
}

// The field's noises one after another, for points spread over cells.
JX_AVX2 static void field_apart(const double x[3], const double y[3], const double z[3], const double y1[3],
                                const double z1[3], double out[3][3], const NoiseContext& c) {
    value_noise_avx2_n(3, x, y, z, out[0], c);
    value_noise_avx2_n(3, x, y1, z, out[1], c);
    value_noise_avx2_n(3, x, y, z1, out[2], c);
}

JX_AVX2 void value_noise_avx2_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                                    const double z1[3], double out[3][3], const NoiseContext& c) {
    V r[3];
    if (!field_in_cells(x, y, z, y1, z1, r, c)) return field_apart(x, y, z, y1, z1, out, c);
    store_three(r[0], out[0]);
    store_three(r[1], out[1]);
    store_three(r[2], out[2]);
}

JX_AVX2 void value_noise_avx2_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                                         const double z1[3], double out[3][3], const NoiseContext& c) {
    V r[3];
    if (!field_in_cells(x, y, z, y1, z1, r, c)) {
        field_apart(x, y, z, y1, z1, out, c);
        normalize_field_points(out);
        return;
    }
    // vec_normalize with a point a lane: a length not above 0 (or NaN) keeps the vector.
    const V len = _mm256_sqrt_pd(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const V keep = _mm256_cmp_pd(len, _mm256_setzero_pd(), _CMP_GT_OQ);
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) store_three(_mm256_blendv_pd(r[a], r[a] / len, keep), out[a]);
}

JX_AVX2 [[gnu::flatten]] bool value_gradient_noise_avx2_cell3(const double x[3], const double y[3], const double z[3], double out[3],
                                             const NoiseContext& c) {
    CellOfThree p;
    if (!cell_of_three(x, y, z, p)) return false;
    double f[3][4], v[4];
    _mm256_storeu_pd(f[0], p.fx);
    _mm256_storeu_pd(f[1], p.fy);
    _mm256_storeu_pd(f[2], p.fz);
    Avx2Cell::cell<3>(p.cell, f[0], f[1], f[2], v, c);
    v[3] = v[2];
    const double* corners[8];
    lattice::gradient_corner_reads(p.cell, c, corners);
    V g;
    lattice::gradient_of_corners(corners, p.fx, p.fy, p.fz, g);
    // value_gradient_mix, lane by lane.
    const double w = c.value_weight;
    const V mixed = _mm256_set1_pd(1.93) * (_mm256_set1_pd(1 - w) * g + _mm256_set1_pd(w) * _mm256_loadu_pd(v));
    store_three(clamp_lanes(mixed), out);
    return true;
}

}  // namespace jx
