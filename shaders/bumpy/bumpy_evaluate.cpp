// The bumpy shader's evaluate: coordinates, the six patterns, threshold, tilt and channel set.
#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/bumpy/bumpy.h"

namespace jx {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// The azimuth mirrored into [0, pi]: the pattern meets itself at the seam.
double fold_angle(double theta) {
    double r = pos_mod(theta, two_pi);
    if (r > pi) r = two_pi - r;
    return r;
}

// Triangle wave of period 2 between 0 and 1.
double fold2(double v) {
    double r = pos_mod(v, 2.0);
    if (r > 1) r = 2 - r;
    return r;
}

// Lattice cell and fraction of a coordinate. Cells are carried unsigned so that
// neighbours wrap instead of overflowing at the ends of the range (the hash reads
// only the low 8 bits). Outside the 32-bit lattice (NaN included) the point sits
// on its saturated lattice point, as in the library's noises.
struct Split {
    std::uint32_t cell;
    double fraction;
};

Split split(double u) {
    const std::int32_t iu = lattice_floor(u);
    if (!(u >= -2147483648.0 && u < 2147483648.0)) return {static_cast<std::uint32_t>(iu), 0.0};
    return {static_cast<std::uint32_t>(iu), u - iu};
}

std::uint32_t perm(std::uint32_t v) { return perm_table[v & 255u]; }

// The pattern's value limited to [0, 1] (NaN to 0) and put through the contrast
// curve, on one or two lanes of f.
template <int Lanes>
[[gnu::always_inline]] inline __m128d shape_lanes(GainCurve contrast, __m128d f) {
    f = _mm_and_pd(_mm_cmpge_pd(f, _mm_setzero_pd()), f);  // +0 where not at least 0, NaN included
    f = _mm_min_pd(f, _mm_set1_pd(1.0));                   // 1 above 1; the rest as it was
    return gain_at_lanes<Lanes>(contrast, f);
}
[[gnu::always_inline]] inline double shape(GainCurve contrast, double f) {
    return _mm_cvtsd_f64(shape_lanes<1>(contrast, _mm_set_sd(f)));
}

// Which corners of one lattice cell the mask leaves on. The mask depends only on
// the cell, so the finite-difference samples that stay in the cell reuse it.
struct MaskCorners {
    bool valid;
    std::uint32_t cell[3];
    bool on[8];  // corner di + 2 dj + 4 dk
};

double masked_noise(double x, double y, double z, const NoiseContext& c, const double mask_size[3],
                    double mask_threshold, MaskCorners& mask) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const double tx = cx.fraction, ty = cy.fraction, tz = cz.fraction;
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const double sz = tz * tz * (3 - 2 * tz);

    if (!mask.valid || mask.cell[0] != cx.cell || mask.cell[1] != cy.cell || mask.cell[2] != cz.cell) {
        // The mask is read on the integer corners themselves, so whole cells switch together.
        const double mx = static_cast<std::int32_t>(cx.cell);
        const double my = static_cast<std::int32_t>(cy.cell);
        const double mz = static_cast<std::int32_t>(cz.cell);
        // The eight corners mostly share a cell of the coarser mask noise, whose reads
        // they then share in one call; each axis has two corner coordinates.
        const double ax[2] = {(mx + 0) / mask_size[0], (mx + 1) / mask_size[0]};
        const double ay[2] = {(my + 0) / mask_size[1], (my + 1) / mask_size[1]};
        const double az[2] = {(mz + 0) / mask_size[2], (mz + 1) / mask_size[2]};
        double px[8], py[8], pz[8], m[8];
        for (std::uint32_t k = 0; k < 8; ++k) {
            px[k] = ax[k & 1u];
            py[k] = ay[(k >> 1) & 1u];
            pz[k] = az[k >> 2];
        }
        value_noise_n(8, px, py, pz, m, c);
        for (std::uint32_t k = 0; k < 8; ++k) mask.on[k] = (m[k] + 1) * 0.5 > mask_threshold;
        mask.valid = true;
        mask.cell[0] = cx.cell;
        mask.cell[1] = cy.cell;
        mask.cell[2] = cz.cell;
    }

    const double* g = gradient_table(c);
    auto corner = [&](std::uint32_t di, std::uint32_t dj, std::uint32_t dk) {
        // A corner the mask switches off contributes -1 in place of its gradient term.
        if (!mask.on[di + 2 * dj + 4 * dk]) return -1.0;
        const double* G = g + 3 * perm(cx.cell + di + perm(cy.cell + dj + perm(cz.cell + dk)));
        return (tx - di) * G[0] + (ty - dj) * G[1] + (tz - dk) * G[2];
    };
    const double c000 = corner(0, 0, 0);
    const double c100 = corner(1, 0, 0);
    const double c010 = corner(0, 1, 0);
    const double c110 = corner(1, 1, 0);
    const double c001 = corner(0, 0, 1);
    const double c101 = corner(1, 0, 1);
    const double c011 = corner(0, 1, 1);
    const double c111 = corner(1, 1, 1);

    const double a = c000 + (c100 - c000) * sx;
    const double b = c010 + (c110 - c010) * sx;
    const double lower = a + (b - a) * sy;
    const double d = c001 + (c101 - c001) * sx;
    const double e = c011 + (c111 - c011) * sx;
    const double upper = d + (e - d) * sy;
    const double v = lower + (upper - lower) * sz;
    return (v * 1.5 + 1) * 0.5;
}

// The sparse pattern at G points of one lattice cell (fractions tx, ty, tz): the
// cell's 64 knots are read and each row's x span formed once, then every point
// takes its own fractions through the operations it takes alone.
template <int G>
void sparse_cell(const std::uint32_t cell[3], const double tx[], const double ty[], const double tz[], double out[],
                 const double table[noise_table_size]) {
    // The hash is nested, so each z row and each (y, z) row is hashed once.
    const std::uint32_t x0 = cell[0] - 1u, x1 = cell[0], x2 = cell[0] + 1u, x3 = cell[0] + 2u;
    double along_z[G][4];
    for (std::uint32_t dk = 0; dk < 4; ++dk) {
        const std::uint32_t hk = perm(cell[2] + dk - 1u);
        double along_y[G][4];
        for (std::uint32_t dj = 0; dj < 4; ++dj) {
            const std::uint32_t hjk = perm(cell[1] + dj - 1u + hk);
            const SplineSpan s = spline_span_of(table[perm(x0 + hjk)], table[perm(x1 + hjk)], table[perm(x2 + hjk)],
                                                table[perm(x3 + hjk)]);
            for (int g = 0; g < G; ++g) along_y[g][dj] = spline_span_at(tx[g], s);
        }
        for (int g = 0; g < G; ++g)
            along_z[g][dk] = spline_span(ty[g], along_y[g][0], along_y[g][1], along_y[g][2], along_y[g][3]);
    }
    for (int g = 0; g < G; ++g) {
        const double* a = along_z[g];
        const double r = spline_span(tz[g], a[0], a[1], a[2], a[3]) * 0.833333333;
        // Overshoots of the spline are folded back rather than cut.
        out[g] = r < 0 ? -r : (r > 1 ? 2 - r : r);
    }
}

// The sparse pattern at three points; those of one cell share the cell's work.
void sparse_three(const double x[3], const double y[3], const double z[3], double out[3],
                  const double table[noise_table_size]) {
    Split sx[3], sy[3], sz[3];
    double tx[3], ty[3], tz[3];
    for (int m = 0; m < 3; ++m) {
        sx[m] = split(x[m]);
        sy[m] = split(y[m]);
        sz[m] = split(z[m]);
        // spline4 over four knots is one span at the clamped fraction: the same bits.
        tx[m] = clamp(sx[m].fraction, 0, 1);
        ty[m] = clamp(sy[m].fraction, 0, 1);
        tz[m] = clamp(sz[m].fraction, 0, 1);
    }
    auto cell_of = [&](int m, std::uint32_t c[3]) {
        c[0] = sx[m].cell;
        c[1] = sy[m].cell;
        c[2] = sz[m].cell;
    };
    std::uint32_t c0[3], c1[3], c2[3];
    cell_of(0, c0);
    cell_of(1, c1);
    cell_of(2, c2);
    auto same = [](const std::uint32_t a[3], const std::uint32_t b[3]) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    if (same(c0, c1) && same(c0, c2)) {
        sparse_cell<3>(c0, tx, ty, tz, out, table);
        return;
    }
    sparse_cell<1>(c0, &tx[0], &ty[0], &tz[0], &out[0], table);
    sparse_cell<1>(c1, &tx[1], &ty[1], &tz[1], &out[1], table);
    sparse_cell<1>(c2, &tx[2], &ty[2], &tz[2], &out[2], table);
}

double raw_value(const BumpyPatternParams& p, const NoiseContext& c, const double table[noise_table_size], double x,
                 double y, double z, MaskCorners& mask) {
    switch (p.noise_type) {
        case bumpy_uniform: return (value_gradient_noise(x, y, z, c) + 1) * 0.5;
        case bumpy_masked: return masked_noise(x, y, z, c, p.mask_size, p.mask_threshold, mask);
        case bumpy_sparse: return sparse_noise(x, y, z, table);
        case bumpy_fbm: return fold2(fbm(x, y, z, c));
        case bumpy_variable_lacunarity: return (vl_noise(x, y, z, c.distortion, c) + 1) * 0.5;
        case bumpy_seamed: return jx::fabs(value_gradient_noise(x, y, z, c));
        default: return 0.0;  // no tables were prepared for a damaged type
    }
}

}  // namespace

double masked_gradient_noise(double x, double y, double z, const NoiseContext& c, const double mask_size[3],
                             double mask_threshold) {
    MaskCorners mask{};
    return masked_noise(x, y, z, c, mask_size, mask_threshold, mask);
}

double sparse_noise(double x, double y, double z, const double table[noise_table_size]) {
    const Split cx = split(x), cy = split(y), cz = split(z);
    const std::uint32_t cell[3] = {cx.cell, cy.cell, cz.cell};
    // spline4 over four knots is one span at the clamped fraction: the same bits.
    const double tx = clamp(cx.fraction, 0, 1), ty = clamp(cy.fraction, 0, 1), tz = clamp(cz.fraction, 0, 1);
    double r;
    sparse_cell<1>(cell, &tx, &ty, &tz, &r, table);
    return r;
}

double bumpy_raw(const BumpyPatternParams& p, const NoiseContext& c, const double table[noise_table_size],
                 double x, double y, double z) {
    MaskCorners mask{};
    return raw_value(p, c, table, x, y, z, mask);
}

namespace {

// bumpy_pattern, inlined into the evaluate.
[[gnu::always_inline]] inline BumpyPatternResult pattern(const BumpyPatternParams& p, const NoiseContext& c,
                                                         const double table[noise_table_size], double x, double y,
                                                         double z, double s, double depth, bool slopes) {
    if (slopes && p.noise_type != bumpy_masked) {
        // The three samples of the lattice-noise patterns go through the noise
        // together, sharing the lattice work wherever they fall in one cell.
        const double xs[3] = {x, x + s, x}, ys[3] = {y, y, y + s}, zs[3] = {z, z, z};
        double f[3];
        switch (p.noise_type) {
            case bumpy_uniform:
                value_gradient_noise_n(3, xs, ys, zs, f, c);
                for (double& v : f) v = (v + 1) * 0.5;
                break;
            case bumpy_fbm:
                fbm_n(3, xs, ys, zs, f, c);
                for (double& v : f) v = fold2(v);
                break;
            case bumpy_variable_lacunarity:
                vl_noise_n(3, xs, ys, zs, c.distortion, f, c);
                for (double& v : f) v = (v + 1) * 0.5;
                break;
            case bumpy_sparse: sparse_three(xs, ys, zs, f, table); break;
            default:  // seamed
                value_gradient_noise_n(3, xs, ys, zs, f, c);
                for (double& v : f) v = jx::fabs(v);
                break;
        }
        BumpyPatternResult r{shape(p.contrast, f[0]), 0.0, 0.0};
        alignas(16) double shaped[2];
        _mm_store_pd(shaped, shape_lanes<2>(p.contrast, _mm_set_pd(f[2], f[1])));
        r.du = (shaped[0] - r.value) * depth * (-50);
        r.dv = (shaped[1] - r.value) * depth * (-50);
        return r;
    }
    MaskCorners mask{};
    BumpyPatternResult r{shape(p.contrast, raw_value(p, c, table, x, y, z, mask)), 0.0, 0.0};
    if (slopes) {
        // The step is taken in lattice units of the pattern, and the difference is not divided by it.
        const double f1 = shape(p.contrast, raw_value(p, c, table, x + s, y, z, mask));
        const double f2 = shape(p.contrast, raw_value(p, c, table, x, y + s, z, mask));
        r.du = (f1 - r.value) * depth * (-50);
        r.dv = (f2 - r.value) * depth * (-50);
    }
    return r;
}

// The three texture coordinates (u, v, w) before the division by the noise size.
// Fills the frame's normal, axis and indices too.
[[gnu::always_inline]] inline void projected_coords(const BumpyInstance& inst, const ShadeSample& sample,
                                                    TextureFrame& f, double& w) {
    texture_frame_begin(f, sample, inst.mapping, inst.axis, in_plane_common);
    const double P[3] = {sample.object_position[0] - inst.texture_center[0] - inst.velocity_offset[0],
                         sample.object_position[1] - inst.texture_center[1] - inst.velocity_offset[1],
                         sample.object_position[2] - inst.texture_center[2] - inst.velocity_offset[2]};
    project(f, P);
    if (f.mapping == mapping_cylindrical || f.mapping == mapping_spherical) {
        f.u = fold_angle(f.u);
        w = P[f.q];
    } else {
        w = P[f.a];
    }
}

// u / size, where a size of 1 leaves u as it is. For the lattice coordinates
// alone, which multiply the quotient at once: x / 1 is x but for a signalling
// NaN, which the multiplication then quiets all the same. Skipping the division
// takes its latency off the way to the noise.
[[gnu::always_inline]] inline double divided_for_scaling(double u, double size) {
    return size == 1.0 ? u : u / size;
}

}  // namespace

BumpyPatternResult bumpy_pattern(const BumpyPatternParams& p, const NoiseContext& c,
                                 const double table[noise_table_size], double x, double y, double z, double s,
                                 double depth, bool slopes) {
    return pattern(p, c, table, x, y, z, s, depth, slopes);
}

double bumpy_lattice_scale(std::int32_t noise_type) {
    switch (noise_type) {
        case bumpy_fbm: return 1.0;
        case bumpy_variable_lacunarity: return 4.0;
        default: return 10.0;
    }
}

void bumpy_evaluate(void* instance, ShadeSample* sample) {
    auto& inst = *static_cast<BumpyInstance*>(instance);
    // A damaged pattern number has no tables behind it: the sample is left as it came.
    if (inst.noise_type < 0 || inst.noise_type >= bumpy_noise_type_count) return;

    TextureFrame f;
    double w;
    projected_coords(inst, *sample, f, w);
    const double scale = bumpy_lattice_scale(inst.noise_type);
    // Under the angular mappings the first size divides an angle.
    inst.tex_u = divided_for_scaling(f.u, inst.noise_size[0]) * scale;
    inst.tex_v = divided_for_scaling(f.v, inst.noise_size[1]) * scale;
    inst.tex_w = divided_for_scaling(w, inst.noise_size[2]) * scale;

    const BumpyPatternParams p = {inst.noise_type,
                                  inst.contrast_curve,
                                  inst.mask_threshold,
                                  {inst.mask_size[0], inst.mask_size[1], inst.mask_size[2]}};
    const bool bump = inst.surface.adjust_bump != 0;
    const BumpyPatternResult r = pattern(p, inst.noise, inst.sparse_table, inst.tex_u, inst.tex_v, inst.tex_w,
                                               sample->spot_size, inst.surface.bump_depth, bump);
    inst.bump_value = r.value;
    if (bump) {
        inst.bump_du = r.du;
        inst.bump_dv = r.dv;
    }

    if (r.value < inst.threshold) return;
    // Slopes that are not numbers reach normal_from_texture, which keeps the host's normal.
    if (bump) bump_normal(f, bumpy_tilt, r.du, r.dv);
    normal_from_texture(*sample, f.n);
    if (r.value >= 0.001) surface_adjust_set(inst.surface, *sample);
}

}  // namespace jx
