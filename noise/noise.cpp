// The lattice noises: value, gradient, their mix, variable-lacunarity and sparse convolution.
#include "noise/noise.h"

#include <cstdint>

#include "noise/math_helpers.h"

namespace jx {

namespace {

// Lattice coordinates are carried unsigned: neighbour offsets then wrap modulo
// 2^32 instead of overflowing at the ends of the range, and the hash needs
// only the low 8 bits.
struct Split {
    std::uint32_t cell;
    double fraction;  // in [0, 1]
};

inline Split split(double u) {
    std::int32_t iu = lattice_floor(u);
    // Outside the 32-bit lattice (NaN included) the point sits on its
    // saturated lattice point, so no fraction is huge, infinite or NaN.
    if (!(u >= -2147483648.0 && u < 2147483648.0)) return {static_cast<std::uint32_t>(iu), 0.0};
    return {static_cast<std::uint32_t>(iu), u - iu};
}

inline std::uint32_t perm(std::uint32_t v) { return perm_table[v & 255u]; }

inline double kernel_at(double q) {
    // !(q < 4) also turns NaN away; a negative q is no squared distance.
    if (!(q < 4) || q < 0) return 0;
    // 100 q + 0.5 lies in [0.5, 400.5), so truncation is the floor and the index is 0..400.
    return kernel_table[static_cast<int>(100 * q + 0.5)];
}

// N = (fx - a) Gx + (fz - e) Gz + (fy - b) Gy with the offsets already taken.
inline double ramp(const double* g, double dx, double dy, double dz) { return dx * g[0] + dz * g[2] + dy * g[1]; }

}  // namespace

int lattice_hash(std::int32_t i, std::int32_t j, std::int32_t k) {
    auto ui = static_cast<std::uint32_t>(i);
    auto uj = static_cast<std::uint32_t>(j);
    auto uk = static_cast<std::uint32_t>(k);
    return static_cast<int>(perm(ui + perm(uj + perm(uk))));
}

double value_noise(double x, double y, double z, const NoiseContext& c) {
    const Split sx = split(x), sy = split(y), sz = split(z);
    // The fractions are in [0, 1] already; clamping as spline4 does keeps every
    // span below bit-identical to spline4 over the same four knots.
    const double fx = clamp(sx.fraction, 0, 1);
    const double fy = clamp(sy.fraction, 0, 1);
    const double fz = clamp(sz.fraction, 0, 1);
    const double* values = value_table(c);
    // The hash is nested, so each z row and each (y, z) row is hashed once:
    // 4 + 16 + 64 permutation reads instead of 3 x 64.
    const std::uint32_t x0 = sx.cell - 1u, x1 = sx.cell, x2 = sx.cell + 1u, x3 = sx.cell + 2u;
    double along_z[4];
    for (std::uint32_t dk = 0; dk < 4; ++dk) {
        const std::uint32_t hk = perm(sz.cell + dk - 1u);
        double along_y[4];
        for (std::uint32_t dj = 0; dj < 4; ++dj) {
            const std::uint32_t hjk = perm(sy.cell + dj - 1u + hk);
            along_y[dj] = spline_span(fx, values[perm(x0 + hjk)], values[perm(x1 + hjk)], values[perm(x2 + hjk)],
                                      values[perm(x3 + hjk)]);
        }
        along_z[dk] = spline_span(fy, along_y[0], along_y[1], along_y[2], along_y[3]);
    }
    return clamp(spline_span(fz, along_z[0], along_z[1], along_z[2], along_z[3]), -1, 1);
}

double gradient_noise(double x, double y, double z, const NoiseContext& c) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const double fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const double sz = fz * fz * (3 - 2 * fz);
    const double* g = gradient_table(c);
    const std::uint32_t h00 = perm(cy.cell + perm(cz.cell));
    const std::uint32_t h10 = perm(cy.cell + 1u + perm(cz.cell));
    const std::uint32_t h01 = perm(cy.cell + perm(cz.cell + 1u));
    const std::uint32_t h11 = perm(cy.cell + 1u + perm(cz.cell + 1u));
    // Corner (a, b, e) is the cell (ix + a, iy + b, iz + e).
    auto grad = [&](std::uint32_t a, std::uint32_t hbe) { return g + 3 * perm(cx.cell + a + hbe); };
    const double n000 = ramp(grad(0, h00), fx - 0, fy - 0, fz - 0);
    const double n100 = ramp(grad(1, h00), fx - 1, fy - 0, fz - 0);
    const double n010 = ramp(grad(0, h10), fx - 0, fy - 1, fz - 0);
    const double n110 = ramp(grad(1, h10), fx - 1, fy - 1, fz - 0);
    const double n001 = ramp(grad(0, h01), fx - 0, fy - 0, fz - 1);
    const double n101 = ramp(grad(1, h01), fx - 1, fy - 0, fz - 1);
    const double n011 = ramp(grad(0, h11), fx - 0, fy - 1, fz - 1);
    const double n111 = ramp(grad(1, h11), fx - 1, fy - 1, fz - 1);
    double p = n000 + (n100 - n000) * sx;
    const double q = n010 + sx * (n110 - n010);
    p = p + (q - p) * sy;
    double r = n001 + sx * (n101 - n001);
    const double t = n011 + sx * (n111 - n011);
    r = r + sy * (t - r);
    return p + sz * (r - p);
}

double value_gradient_noise(double x, double y, double z, const NoiseContext& c) {
    const double w = c.value_weight;
    return clamp(1.93 * ((1 - w) * gradient_noise(x, y, z, c) + w * value_noise(x, y, z, c)), -1, 1);
}

double vl_noise(double x, double y, double z, double distortion, const NoiseContext& c) {
    const double a = x + 0.5, b = y + 0.5, d = z + 0.5;
    const double ox = value_gradient_noise(a, b, d, c);
    const double oy = value_gradient_noise(a, b + 3.33333, d, c);
    const double oz = value_gradient_noise(a, b + 3.33333, d + 5.66666, c);
    return value_gradient_noise(x + distortion * ox, y + distortion * oy, z + distortion * oz, c);
}

double sparse_convolution_noise(double x, double y, double z, const NoiseContext& c) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const double fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    const double* impulses = impulse_table(c);
    // The inner two levels of the hash, shared by the five x offsets.
    std::uint32_t hjk[5][5];
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t hk = perm(cz.cell + k - 2u);
        for (std::uint32_t j = 0; j < 5; ++j) hjk[j][k] = perm(cy.cell + j - 2u + hk);
    }
    double sum = 0;
    for (int i = -2; i <= 2; ++i) {
        const std::uint32_t xi = cx.cell + static_cast<std::uint32_t>(i);
        for (int j = -2; j <= 2; ++j) {
            for (int k = -2; k <= 2; ++k) {
                const std::uint32_t h = perm(xi + hjk[j + 2][k + 2]);
                for (std::uint32_t m = 0; m < 3; ++m) {
                    const double* imp = impulses + 4 * ((h + m) & 255u);
                    const double dx = fx - (i + imp[0]);
                    const double dy = fy - (j + imp[1]);
                    const double dz = fz - (k + imp[2]);
                    sum = sum + kernel_at(dz * dz + dx * dx + dy * dy) * imp[3];
                }
            }
        }
    }
    return clamp(sum * 0.5666666666666667, -1, 1);
}

double kernel_lookup(double squared_distance) { return kernel_at(squared_distance); }

}  // namespace jx
