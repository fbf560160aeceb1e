// Pieces the lattice noises share with their instruction-set paths: the cell
// split, the repeated permutation and the spline coefficients. Internal to noise/.
#pragma once

#include <cstdint>

#include "noise/noise.h"
#include "noise/noise_context.h"

namespace jx::lattice {

// Lattice coordinates are carried unsigned: neighbour offsets then wrap modulo
// 2^32 instead of overflowing at the ends of the range, and the hash needs
// only the low 8 bits.
struct Split {
    std::uint32_t cell;
    double fraction;  // in [0, 1]
};

inline Split split(double u) {
    if (u >= -2147483648.0 && u < 2147483648.0) {
        // In range, truncation converts exactly and the floor is one below it for
        // a negative u with a fraction: lattice_floor without its range tests.
        // The lowering is a subtraction, not a branch: random points would mispredict it.
        auto t = static_cast<std::int32_t>(u);
        t = t - static_cast<std::int32_t>(t > u);
        // u - floor(u) lies in [0, 1] (-0 for u = -0), so no clamp is needed.
        return {static_cast<std::uint32_t>(t), u - t};
    }
    // Outside the 32-bit lattice (NaN included) the point sits on its
    // saturated lattice point, so no fraction is huge, infinite or NaN.
    return {static_cast<std::uint32_t>(lattice_floor(u)), 0.0};
}

inline std::uint32_t perm(std::uint32_t v) { return perm_table[v & 255u]; }

// perm_table repeated past its end: row(a)[b] is perm(a + b) for any a and any
// b up to 263, so a hash nested in another is one read at an offset, with no
// mask. Every use offsets by a hash (<= 255) plus at most 4.
inline constexpr int perm_wide_size = 2 * noise_table_size + 8;
struct PermWide {
    std::uint8_t v[perm_wide_size];
};
constexpr PermWide make_perm_wide() {
    PermWide w{};
    for (int i = 0; i < perm_wide_size; ++i) w.v[i] = perm_table[i & 255];
    return w;
}
inline constexpr PermWide perm_wide = make_perm_wide();

inline const std::uint8_t* row(std::uint32_t a) { return perm_wide.v + (a & 255u); }

// The Catmull-Rom span through k0..k3 as its polynomial k1 + u (c1 + u (c2 + u c3)),
// for a double or a vector of lanes: the operations and their order are those of
// spline_span, so each lane has spline_span's bits. Vectors are passed by
// reference, so a path built for a wider instruction set than these templates
// never hands one over in registers.
template <class T>
struct Span {
    T k1, c1, c2, c3;
};

template <class T>
[[gnu::always_inline]] inline void span_coefficients(const T& k0, const T& k1, const T& k2, const T& k3, Span<T>& s) {
    s.k1 = k1;
    s.c1 = -0.5 * k0 + 0.5 * k2;
    s.c2 = k0 - 2.5 * k1 + 2.0 * k2 - 0.5 * k3;
    s.c3 = -0.5 * k0 + 1.5 * k1 - 1.5 * k2 + 0.5 * k3;
}

template <class T>
[[gnu::always_inline]] inline void span_at(const T& u, const Span<T>& s, T& out) {
    out = s.k1 + u * (s.c1 + u * (s.c2 + u * s.c3));
}

// The knots of value noise's x spline for cell ix of a (y, z) row whose hash is h
// start at t = ((ix - 1) & 255) + h, and value_spans holds their coefficients
// from 4 t on: x_spans(c, ix - 1) + row_offsets(iy - 1)[dj + hk] is the row of
// y offset dj and z hash hk, one read with the offset scaled in the addressing.
struct RowOffsets {
    std::uint16_t v[perm_wide_size];
};
constexpr RowOffsets make_row_offsets() {
    RowOffsets r{};
    for (int i = 0; i < perm_wide_size; ++i) r.v[i] = static_cast<std::uint16_t>(4 * perm_wide.v[i]);
    return r;
}
inline constexpr RowOffsets row_offsets_table = make_row_offsets();

inline const std::uint16_t* row_offsets(std::uint32_t a) { return row_offsets_table.v + (a & 255u); }
inline const double* x_spans(const NoiseContext& c, std::uint32_t a) { return c.value_spans + 4 * (a & 255u); }

// value_noise_n's grouping of n points into those that share a lattice cell,
// over a cell kernel K with K::cell<G>(cell, fx, fy, fz, out, c) for G points.
template <class K>
inline void value_noise_points(int n, const double x[], const double y[], const double z[], double out[],
                               const NoiseContext& c) {
    // Points are taken three at a time, so the buffers below stay small.
    for (; n > 3; n -= 3, x += 3, y += 3, z += 3, out += 3) value_noise_points<K>(3, x, y, z, out, c);
    std::uint32_t cell[3][3];
    double f[3][3];  // fractions by axis, then point
    for (int m = 0; m < n; ++m) {
        const Split sx = split(x[m]), sy = split(y[m]), sz = split(z[m]);
        cell[m][0] = sx.cell;
        cell[m][1] = sy.cell;
        cell[m][2] = sz.cell;
        f[0][m] = sx.fraction;
        f[1][m] = sy.fraction;
        f[2][m] = sz.fraction;
    }
    auto same = [&](int a, int b) {
        return cell[a][0] == cell[b][0] && cell[a][1] == cell[b][1] && cell[a][2] == cell[b][2];
    };
    if (n == 3 && same(0, 1) && same(0, 2)) {
        K::template cell<3>(cell[0], f[0], f[1], f[2], out, c);
        return;
    }
    // Otherwise pairs that share a cell go together, the rest alone.
    bool done[3] = {false, false, false};
    for (int m = 0; m < n; ++m) {
        if (done[m]) continue;
        int partner = -1;
        for (int k = m + 1; k < n && partner < 0; ++k) {
            if (!done[k] && same(m, k)) partner = k;
        }
        if (partner < 0) {
            K::template cell<1>(cell[m], &f[0][m], &f[1][m], &f[2][m], &out[m], c);
            continue;
        }
        const double fx[2] = {f[0][m], f[0][partner]}, fy[2] = {f[1][m], f[1][partner]};
        const double fz[2] = {f[2][m], f[2][partner]};
        double v[2];
        K::template cell<2>(cell[m], fx, fy, fz, v, c);
        out[m] = v[0];
        out[partner] = v[1];
        done[partner] = true;
    }
}

}  // namespace jx::lattice
