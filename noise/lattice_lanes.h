// Value noise with one point a lane, the fast paths' form for points in
// different cells (the octaves of a sum): every point's reads are independent,
// and the lanes run its x, y and z splines side by side with the plain form's
// operations in its order, so each lane has the plain form's bits.
//
// A path includes this header after lattice.h, inside the region where its
// instruction set is enabled (#pragma GCC target), so that everything defined
// here is compiled for that path alone; the unnamed namespace keeps each
// translation unit's copy its own. Internal to noise/.
#pragma once

#include <cstdint>
#include <cstring>

#include "noise/lattice.h"

#include <emmintrin.h>

namespace jx::lattice {
namespace {

// Value noise at up to P::lanes points, one a lane of P's vectors. P gives the
// vector V of its lanes and:
//   split(u, m, cell, f): lattice::split of u[0..m) into cell[] and the lanes of f,
//     spare lanes repeating u[m - 1];
//   columns(r, s): rows r[0..lanes) of four doubles as s, lane l holding row l;
//   clamp_store(v, out, m): clamp(v, -1, 1) lane by lane, lanes [0, m) into out[0..m).
template <class P>
struct LaneGroup {
    static constexpr int L = P::lanes;
    using V = typename P::V;
    V fx, fy, fz;
    const double* xs[L];
    const std::uint16_t* ry[L];
    const std::uint8_t* rz[L];
    const std::uint16_t* at[L];  // y row dj of z row dk of point l starts at xs[l] + at[l][dj]
    V along_y[4], along_z[4];
    int count;

    // The m points (x[l], y[l], z[l]); spare lanes repeat the last.
    [[gnu::always_inline]] inline void start(const double x[], const double y[], const double z[], int m,
                                             const NoiseContext& c) {
        count = m;
        std::uint32_t cx[L], cy[L], cz[L];
        P::split(x, m, cx, fx);
        P::split(y, m, cy, fy);
        P::split(z, m, cz, fz);
#pragma GCC unroll 4
        for (int l = 0; l < L; ++l) {
            xs[l] = x_spans(c, cx[l] - 1u);
            ry[l] = row_offsets(cy[l] - 1u);
            rz[l] = row(cz[l] - 1u);
        }
    }
    [[gnu::always_inline]] inline void z_row(int dk) {
#pragma GCC unroll 4
        for (int l = 0; l < L; ++l) at[l] = ry[l] + rz[l][dk];
    }
    [[gnu::always_inline]] inline void x_spline(int dj) {
        const double* r[L];
#pragma GCC unroll 4
        for (int l = 0; l < L; ++l) r[l] = xs[l] + at[l][dj];
        Span<V> s;
        P::columns(r, s);
        span_at(fx, s, along_y[dj]);
    }
    [[gnu::always_inline]] inline void y_spline(int dk) {
        Span<V> s;
        span_coefficients(along_y[0], along_y[1], along_y[2], along_y[3], s);
        span_at(fy, s, along_z[dk]);
    }
    [[gnu::always_inline]] inline void z_spline(double out[]) {
        Span<V> s;
        span_coefficients(along_z[0], along_z[1], along_z[2], along_z[3], s);
        V v;
        span_at(fz, s, v);
        P::clamp_store(v, out, count);
    }
};

// The x and y splines of several started groups at once, their steps
// interleaved so that the groups' chains of dependent reads and operations
// overlap; each group's z_spline then gives its values.
template <class... G>
[[gnu::always_inline]] inline void xy_splines(G&... g) {
#pragma GCC unroll 4
    for (int dk = 0; dk < 4; ++dk) {
        (g.z_row(dk), ...);
#pragma GCC unroll 4
        for (int dj = 0; dj < 4; ++dj) (g.x_spline(dj), ...);
        (g.y_spline(dk), ...);
    }
}

// Value noise at the m points from x, y, z on as one LaneGroup A.
template <class A>
[[gnu::always_inline]] inline void one_group(int m, const double x[], const double y[], const double z[],
                                             double out[], const NoiseContext& c) {
    A a;
    a.start(x, y, z, m, c);
    xy_splines(a);
    a.z_spline(out);
}

// The same for m points in a LaneGroup A and the n after them in one B, side by side.
template <class A, class B>
[[gnu::always_inline]] inline void two_groups(int m, int n, const double x[], const double y[], const double z[],
                                              double out[], const NoiseContext& c) {
    A a;
    B b;
    a.start(x, y, z, m, c);
    b.start(x + m, y + m, z + m, n, c);
    xy_splines(a, b);
    a.z_spline(out);
    b.z_spline(out + m);
}

typedef double Pair __attribute__((vector_size(16)));

// Whether a and b have the same bits (so -0 and +0 differ, and a NaN equals
// itself): then the same operations on them give the same bits.
[[gnu::always_inline]] inline bool same_bits(double a, double b) {
    std::uint64_t p, q;
    std::memcpy(&p, &a, sizeof p);
    std::memcpy(&q, &b, sizeof q);
    return p == q;
}

// u[0] and u[1] as lanes 0 and 1, read one by one: coordinates were mostly
// just written so, and a wide read of narrow writes waits until they reach the
// cache. The empty asm keeps the compiler from joining the two reads.
[[gnu::always_inline]] inline Pair load_pair(const double* u) {
    __m128d v = _mm_load_sd(u);
    __asm__("" : "+x"(v));
    return _mm_loadh_pd(v, u + 1);
}

// lattice::split of u and w at once (lanes 0 and 1), lane by lane in its
// operations; false when one lies outside the 32-bit lattice.
[[gnu::always_inline]] inline bool split_pair(Pair v, std::uint32_t cell[2], Pair& fraction) {
    const Pair in =
        _mm_and_pd(_mm_cmpge_pd(v, _mm_set1_pd(-2147483648.0)), _mm_cmplt_pd(v, _mm_set1_pd(2147483648.0)));
    if (_mm_movemask_pd(in) != 3) return false;
    const __m128i t = _mm_cvttpd_epi32(v);
    const Pair above = _mm_cmpgt_pd(_mm_cvtepi32_pd(t), v);
    // The 64-bit masks' low halves as 32-bit lanes: -1 where truncation rounded up.
    const __m128i floor = _mm_add_epi32(t, _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0)));
    fraction = v - Pair(_mm_cvtepi32_pd(floor));
    cell[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(floor));
    cell[1] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(floor, _MM_SHUFFLE(1, 1, 1, 1))));
    return true;
}

// clamp(v, -1, 1) lane by lane, with clamp's tests: !(v >= -1), NaN included, gives -1.
[[gnu::always_inline]] inline Pair clamp_pair(Pair v) {
    const Pair lo = _mm_set1_pd(-1.0), hi = _mm_set1_pd(1.0);
    const Pair above = _mm_cmpgt_pd(v, hi), below = _mm_cmpnge_pd(v, lo);
    v = _mm_or_pd(_mm_and_pd(above, hi), _mm_andnot_pd(above, v));
    return _mm_or_pd(_mm_and_pd(below, lo), _mm_andnot_pd(below, v));
}

// Two points as the two lanes of 128-bit vectors.
struct PairLanes {
    static constexpr int lanes = 2;
    using V = Pair;
    [[gnu::always_inline]] static inline void split(const double u[2], int m, std::uint32_t cell[2], Pair& f) {
        if (split_pair(m == 2 ? load_pair(u) : Pair(_mm_load1_pd(u)), cell, f)) return;
        const Split a = lattice::split(u[0]), b = lattice::split(u[m - 1]);
        cell[0] = a.cell;
        cell[1] = b.cell;
        f = _mm_setr_pd(a.fraction, b.fraction);
    }
    [[gnu::always_inline]] static inline void columns(const double* const r[2], Span<Pair>& s) {
        const Pair a01 = _mm_loadu_pd(r[0]), a23 = _mm_loadu_pd(r[0] + 2);
        const Pair b01 = _mm_loadu_pd(r[1]), b23 = _mm_loadu_pd(r[1] + 2);
        s = {_mm_unpacklo_pd(a01, b01), _mm_unpackhi_pd(a01, b01), _mm_unpacklo_pd(a23, b23),
             _mm_unpackhi_pd(a23, b23)};
    }
    [[gnu::always_inline]] static inline void clamp_store(Pair v, double out[2], int m) {
        const Pair r = clamp_pair(v);
        if (m == 2) _mm_storeu_pd(out, r);
        else _mm_store_sd(out, r);
    }
};

}  // namespace
}  // namespace jx::lattice
