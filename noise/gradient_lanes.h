// Gradient noise at several points of one lattice cell, for a double or a
// vector with a point a lane: the corners' gradients are found once for all of
// them, and each lane runs the plain form's ramps and interpolations in its
// order, so each has the plain form's bits. A path includes this after
// lattice.h; vectors are passed by reference, as lattice.h's templates take
// them. Internal to noise/.
#pragma once

#include <cstdint>

#include "noise/lattice.h"
#include "noise/noise_context.h"

namespace jx::lattice {

// The gradients of the cell's corners: g[a + 2 b + 4 e] is corner (a, b, e)'s.
[[gnu::always_inline]] inline void gradient_corner_reads(const std::uint32_t cell[3], const NoiseContext& c,
                                                         const double* g[8]) {
    const double* table = gradient_table(c);
    const std::uint8_t* rx = row(cell[0]);
    const std::uint8_t* ry = row(cell[1]);
    const std::uint8_t* rz = row(cell[2]);
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t h = ry[rz[k >> 1] + (k & 1u)];  // rows b = k & 1, e = k >> 1
        g[2 * k] = table + 3 * rx[h];
        g[2 * k + 1] = table + 3 * rx[h + 1];
    }
}

// The ramp dx Gx + dz Gz + dy Gy of one corner, as the plain form forms it.
template <class T>
[[gnu::always_inline]] inline void corner_ramp(const double* g, const T& dx, const T& dy, const T& dz, T& out) {
    out = dx * g[0] + dz * g[2] + dy * g[1];
}

// Gradient noise at fractions fx, fy, fz (each lane a point) of the cell whose corners' gradients are g.
template <class T>
[[gnu::always_inline]] inline void gradient_of_corners(const double* const g[8], const T& fx, const T& fy,
                                                       const T& fz, T& out) {
    const T ux = fx - 1.0, uy = fy - 1.0, uz = fz - 1.0;  // the offsets from the far corners
    const T sx = fx * fx * (3.0 - 2.0 * fx);
    const T sy = fy * fy * (3.0 - 2.0 * fy);
    const T sz = fz * fz * (3.0 - 2.0 * fz);
    T n000, n100, n010, n110, n001, n101, n011, n111;
    corner_ramp(g[0], fx, fy, fz, n000);
    corner_ramp(g[1], ux, fy, fz, n100);
    corner_ramp(g[2], fx, uy, fz, n010);
    corner_ramp(g[3], ux, uy, fz, n110);
    T p = n000 + (n100 - n000) * sx;
    const T q = n010 + sx * (n110 - n010);
    p = p + (q - p) * sy;
    corner_ramp(g[4], fx, fy, uz, n001);
    corner_ramp(g[5], ux, fy, uz, n101);
    corner_ramp(g[6], fx, uy, uz, n011);
    corner_ramp(g[7], ux, uy, uz, n111);
    T r = n001 + sx * (n101 - n001);
    const T t = n011 + sx * (n111 - n011);
    r = r + sy * (t - r);
    out = p + sz * (r - p);
}

}  // namespace jx::lattice
