// The lattice noises: value, gradient, their mix and variable-lacunarity (sparse convolution has a file of its own).
#include "noise/noise.h"

#include <cstdint>

#include "noise/lattice.h"
#include "noise/lattice_paths.h"
#include "noise/math_helpers.h"
#include "noise/simd_path.h"

namespace jx {

namespace {

using lattice::row;
using lattice::Split;
using lattice::split;

// Two doubles operated on lane by lane (one SSE2 register on x86). Each lane
// does exactly the scalar operations, so its bits are those of a scalar loop.
typedef double Pair __attribute__((vector_size(16)));

// Value noise at the points of one lattice cell: the knots are read and their
// x spline coefficients formed once, then each point takes its own fractions
// through the same operations as alone. G (1 to 3) is the number of points,
// out[g] the result at the point of fractions fx[g], fy[g], fz[g].
struct PlainCell {
    template <int G>
    [[gnu::always_inline]] static inline void cell(const std::uint32_t cell[3], const double fx[], const double fy[],
                                                   const double fz[], double out[], const NoiseContext& c) {
        const double* values = value_table(c);
        // The hash is nested, so each z row and each (y, z) row is hashed once:
        // 4 + 16 + 64 permutation reads instead of 3 x 64.
        const std::uint8_t* rx = row(cell[0] - 1u);
        const std::uint8_t* ry = row(cell[1] - 1u);
        const std::uint8_t* rz = row(cell[2] - 1u);
        Pair ux[G];
        for (int g = 0; g < G; ++g) ux[g] = Pair{fx[g], fx[g]};
        // Rows dk = 2p and 2p + 1 go through the x and y splines side by side as
        // the two lanes of a Pair; the z spline then takes the four lane results.
        Pair along_z[G][2];
        for (std::uint32_t p = 0; p < 2; ++p) {
            const std::uint32_t hka = rz[2 * p], hkb = rz[2 * p + 1];
            Pair along_y[G][4];
            // Unrolled, the row offsets fold into the reads' addressing.
#pragma GCC unroll 4
            for (std::uint32_t dj = 0; dj < 4; ++dj) {
                const std::uint8_t* ra = rx + ry[dj + hka];
                const std::uint8_t* rb = rx + ry[dj + hkb];
                const Pair k0 = {values[ra[0]], values[rb[0]]};
                const Pair k1 = {values[ra[1]], values[rb[1]]};
                const Pair k2 = {values[ra[2]], values[rb[2]]};
                const Pair k3 = {values[ra[3]], values[rb[3]]};
                lattice::Span<Pair> s;
                lattice::span_coefficients(k0, k1, k2, k3, s);
                for (int g = 0; g < G; ++g) lattice::span_at(ux[g], s, along_y[g][dj]);
            }
            for (int g = 0; g < G; ++g) {
                lattice::Span<Pair> s;
                lattice::span_coefficients(along_y[g][0], along_y[g][1], along_y[g][2], along_y[g][3], s);
                lattice::span_at(Pair{fy[g], fy[g]}, s, along_z[g][p]);
            }
        }
        for (int g = 0; g < G; ++g) {
            const Pair* a = along_z[g];
            out[g] = clamp(spline_span(fz[g], a[0][0], a[0][1], a[1][0], a[1][1]), -1, 1);
        }
    }
};

// N = (fx - a) Gx + (fz - e) Gz + (fy - b) Gy with the offsets already taken.
inline double ramp(const double* g, double dx, double dy, double dz) { return dx * g[0] + dz * g[2] + dy * g[1]; }

}  // namespace

double value_noise_plain(double x, double y, double z, const NoiseContext& c) {
    const Split sx = split(x), sy = split(y), sz = split(z);
    // The fractions are in [0, 1] already, where spline4's clamp does nothing,
    // so every span is bit-identical to spline4 over the same four knots.
    const std::uint32_t cell[3] = {sx.cell, sy.cell, sz.cell};
    double v;
    PlainCell::cell<1>(cell, &sx.fraction, &sy.fraction, &sz.fraction, &v, c);
    return v;
}

void value_noise_plain_n(int n, const double x[], const double y[], const double z[], double out[],
                         const NoiseContext& c) {
    lattice::value_noise_points<PlainCell>(n, x, y, z, out, c);
}

double value_noise(double x, double y, double z, const NoiseContext& c) {
    if (simd_path() == SimdPath::avx2) return value_noise_avx2(x, y, z, c);
    return value_noise_sse2(x, y, z, c);
}

void value_noise_n(int n, const double x[], const double y[], const double z[], double out[],
                   const NoiseContext& c) {
    if (simd_path() == SimdPath::avx2) return value_noise_avx2_n(n, x, y, z, out, c);
    value_noise_sse2_n(n, x, y, z, out, c);
}

void value_noise_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                       const double z1[3], double out[3][3], const NoiseContext& c) {
    if (simd_path() == SimdPath::avx2) return value_noise_avx2_field(x, y, z, y1, z1, out, c);
    value_noise_sse2_field(x, y, z, y1, z1, out, c);
}

void value_noise_plain_field(const double x[3], const double y[3], const double z[3], const double y1[3],
                             const double z1[3], double out[3][3], const NoiseContext& c) {
    value_noise_plain_n(3, x, y, z, out[0], c);
    value_noise_plain_n(3, x, y1, z, out[1], c);
    value_noise_plain_n(3, x, y, z1, out[2], c);
}

void value_noise_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                            const double z1[3], double out[3][3], const NoiseContext& c) {
    if (simd_path() == SimdPath::avx2) return value_noise_avx2_directions(x, y, z, y1, z1, out, c);
    value_noise_sse2_directions(x, y, z, y1, z1, out, c);
}

void value_noise_plain_directions(const double x[3], const double y[3], const double z[3], const double y1[3],
                                  const double z1[3], double out[3][3], const NoiseContext& c) {
    value_noise_plain_field(x, y, z, y1, z1, out, c);
    normalize_field_points(out);
}

void normalize_field_points(double out[3][3]) {
    for (int m = 0; m < 3; ++m) {
        double v[3] = {out[0][m], out[1][m], out[2][m]};
        vec_normalize(v);
        out[0][m] = v[0];
        out[1][m] = v[1];
        out[2][m] = v[2];
    }
}

void value_noise_apart(SimdPath path, int n, const double x[], const double y[], const double z[], double out[],
                       const NoiseContext& c) {
    if (path == SimdPath::avx2) return value_noise_avx2_apart(n, x, y, z, out, c);
    value_noise_sse2_apart(n, x, y, z, out, c);
}

void gradient_noise_on(SimdPath path, int n, const double x[], const double y[], const double z[], double out[],
                       const NoiseContext& c) {
    if (path == SimdPath::avx2) return gradient_noise_avx2_n(n, x, y, z, out, c);
    gradient_noise_sse2_n(n, x, y, z, out, c);
}

void value_spans_init(NoiseContext& c) {
    const double* values = value_table(c);
    const std::uint8_t* p = lattice::perm_wide.v;
    for (int t = 0; t < value_span_count; ++t) {
        lattice::Span<double> s;
        lattice::span_coefficients(values[p[t]], values[p[t + 1]], values[p[t + 2]], values[p[t + 3]], s);
        double* out = c.value_spans + 4 * t;
        out[0] = s.k1;
        out[1] = s.c1;
        out[2] = s.c2;
        out[3] = s.c3;
    }
}

double gradient_noise_plain(double x, double y, double z, const NoiseContext& c) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const double fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const double sz = fz * fz * (3 - 2 * fz);
    const double* g = gradient_table(c);
    const std::uint8_t* rx = row(cx.cell);
    const std::uint8_t* ry = row(cy.cell);
    const std::uint8_t* rz = row(cz.cell);
    const std::uint32_t h00 = ry[rz[0]];
    const std::uint32_t h10 = ry[rz[0] + 1];
    const std::uint32_t h01 = ry[rz[1]];
    const std::uint32_t h11 = ry[rz[1] + 1];
    // Corner (a, b, e) is the cell (ix + a, iy + b, iz + e).
    auto grad = [&](std::uint32_t a, std::uint32_t hbe) { return g + 3 * rx[hbe + a]; };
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

double gradient_noise(double x, double y, double z, const NoiseContext& c) {
    if (simd_path() == SimdPath::avx2) return gradient_noise_avx2(x, y, z, c);
    return gradient_noise_sse2(x, y, z, c);
}

void gradient_noise_n(int n, const double x[], const double y[], const double z[], double out[],
                      const NoiseContext& c) {
    if (simd_path() == SimdPath::avx2) return gradient_noise_avx2_n(n, x, y, z, out, c);
    gradient_noise_sse2_n(n, x, y, z, out, c);
}

double value_gradient_mix(double gradient, double value, const NoiseContext& c) {
    const double w = c.value_weight;
    return clamp(1.93 * ((1 - w) * gradient + w * value), -1, 1);
}

double value_gradient_noise(double x, double y, double z, const NoiseContext& c) {
    return value_gradient_mix(gradient_noise(x, y, z, c), value_noise(x, y, z, c), c);
}

double value_gradient_noise_plain(double x, double y, double z, const NoiseContext& c) {
    return value_gradient_mix(gradient_noise_plain(x, y, z, c), value_noise_plain(x, y, z, c), c);
}

namespace {

// vl_noise over a mixed noise f: three samples near the point distort it.
template <class F>
double vl_noise_over(F f, double x, double y, double z, double distortion, const NoiseContext& c) {
    const double a = x + 0.5, b = y + 0.5, d = z + 0.5;
    const double ox = f(a, b, d, c);
    const double oy = f(a, b + 3.33333, d, c);
    const double oz = f(a, b + 3.33333, d + 5.66666, c);
    return f(x + distortion * ox, y + distortion * oy, z + distortion * oz, c);
}

}  // namespace

double vl_noise(double x, double y, double z, double distortion, const NoiseContext& c) {
    return vl_noise_over(value_gradient_noise, x, y, z, distortion, c);
}

double vl_noise_plain(double x, double y, double z, double distortion, const NoiseContext& c) {
    return vl_noise_over(value_gradient_noise_plain, x, y, z, distortion, c);
}

void value_gradient_noise_n(int n, const double x[], const double y[], const double z[], double out[],
                            const NoiseContext& c) {
    for (; n > 3; n -= 3, x += 3, y += 3, z += 3, out += 3) value_gradient_noise_n(3, x, y, z, out, c);
    if (n == 3) {
        if (simd_path() == SimdPath::avx2 ? value_gradient_noise_avx2_cell3(x, y, z, out, c)
                                          : value_gradient_noise_sse2_cell3(x, y, z, out, c))
            return;
    }
    double v[3], g[3];
    value_noise_n(n, x, y, z, v, c);
    gradient_noise_n(n, x, y, z, g, c);
    for (int m = 0; m < n; ++m) out[m] = value_gradient_mix(g[m], v[m], c);
}

void vl_noise_n(int n, const double x[], const double y[], const double z[], double distortion, double out[],
                const NoiseContext& c) {
    for (; n > 3; n -= 3, x += 3, y += 3, z += 3, out += 3) vl_noise_n(3, x, y, z, distortion, out, c);
    double a[3] = {}, b[3] = {}, d[3] = {}, b_off[3] = {}, d_off[3] = {}, ox[3] = {}, oy[3] = {}, oz[3] = {};
    for (int m = 0; m < n; ++m) {
        a[m] = x[m] + 0.5;
        b[m] = y[m] + 0.5;
        d[m] = z[m] + 0.5;
        b_off[m] = b[m] + 3.33333;
        d_off[m] = d[m] + 5.66666;
    }
    value_gradient_noise_n(n, a, b, d, ox, c);
    value_gradient_noise_n(n, a, b_off, d, oy, c);
    value_gradient_noise_n(n, a, b_off, d_off, oz, c);
    double px[3], py[3], pz[3];
    for (int m = 0; m < n; ++m) {
        px[m] = x[m] + distortion * ox[m];
        py[m] = y[m] + distortion * oy[m];
        pz[m] = z[m] + distortion * oz[m];
    }
    value_gradient_noise_n(n, px, py, pz, out, c);
}

}  // namespace jx
