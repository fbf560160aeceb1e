// The bumpy shader's evaluate: coordinates, the six patterns, threshold, tilt and channel set.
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

// Lattice neighbour in two's complement: a saturated cell must not overflow (the hash
// reads only the low 8 bits).
std::int32_t neighbour(std::int32_t i, std::int32_t d) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(d));
}

double shape(double contrast, double f) {
    if (!(f >= 0)) {
        f = 0;
    } else if (f > 1) {
        f = 1;
    }
    return gain(contrast, f);
}

}  // namespace

double masked_gradient_noise(double x, double y, double z, const NoiseContext& c, const double mask_size[3],
                             double mask_threshold) {
    const std::int32_t ix = lattice_floor(x);
    const std::int32_t iy = lattice_floor(y);
    const std::int32_t iz = lattice_floor(z);
    const double tx = x - ix;
    const double ty = y - iy;
    const double tz = z - iz;
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const double sz = tz * tz * (3 - 2 * tz);
    const double* g = gradient_table(c);

    auto corner = [&](std::int32_t di, std::int32_t dj, std::int32_t dk) {
        // The mask is read on the integer corner itself, so whole cells switch together.
        const double m = value_noise((static_cast<double>(ix) + di) / mask_size[0],
                                     (static_cast<double>(iy) + dj) / mask_size[1],
                                     (static_cast<double>(iz) + dk) / mask_size[2], c);
        if (!((m + 1) * 0.5 > mask_threshold)) return -1.0;
        const double* G = g + 3 * lattice_hash(neighbour(ix, di), neighbour(iy, dj), neighbour(iz, dk));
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

double sparse_noise(double x, double y, double z, const double table[noise_table_size]) {
    const std::int32_t ix = lattice_floor(x);
    const std::int32_t iy = lattice_floor(y);
    const std::int32_t iz = lattice_floor(z);
    const double tx = x - ix;
    const double ty = y - iy;
    const double tz = z - iz;
    double along_z[4];
    for (std::int32_t k = -1; k <= 2; ++k) {
        double along_y[4];
        for (std::int32_t j = -1; j <= 2; ++j) {
            double knots[4];
            for (std::int32_t i = -1; i <= 2; ++i) {
                knots[i + 1] = table[lattice_hash(neighbour(ix, i), neighbour(iy, j), neighbour(iz, k))];
            }
            along_y[j + 1] = spline4(tx, 4, knots);
        }
        along_z[k + 1] = spline4(ty, 4, along_y);
    }
    const double r = spline4(tz, 4, along_z) * 0.833333333;
    // Overshoots of the spline are folded back rather than cut.
    if (r < 0) return -r;
    if (r > 1) return 2 - r;
    return r;
}

double bumpy_raw(const BumpyPatternParams& p, const NoiseContext& c, const double table[noise_table_size],
                 double x, double y, double z) {
    switch (p.noise_type) {
        case bumpy_uniform: return (value_gradient_noise(x, y, z, c) + 1) * 0.5;
        case bumpy_masked: return masked_gradient_noise(x, y, z, c, p.mask_size, p.mask_threshold);
        case bumpy_sparse: return sparse_noise(x, y, z, table);
        case bumpy_fbm: return fold2(fbm(x, y, z, c));
        case bumpy_variable_lacunarity: return (vl_noise(x, y, z, c.distortion, c) + 1) * 0.5;
        case bumpy_seamed: return jx::fabs(value_gradient_noise(x, y, z, c));
        default: return 0.0;  // no tables were prepared for a damaged type
    }
}

BumpyPatternResult bumpy_pattern(const BumpyPatternParams& p, const NoiseContext& c,
                                 const double table[noise_table_size], double x, double y, double z, double s,
                                 double depth, bool slopes) {
    BumpyPatternResult r{shape(p.contrast, bumpy_raw(p, c, table, x, y, z)), 0.0, 0.0};
    if (slopes) {
        // The step is taken in lattice units of the pattern, and the difference is not divided by it.
        const double f1 = shape(p.contrast, bumpy_raw(p, c, table, x + s, y, z));
        const double f2 = shape(p.contrast, bumpy_raw(p, c, table, x, y + s, z));
        r.du = (f1 - r.value) * depth * (-50);
        r.dv = (f2 - r.value) * depth * (-50);
    }
    return r;
}

double bumpy_lattice_scale(std::int32_t noise_type) {
    switch (noise_type) {
        case bumpy_fbm: return 1.0;
        case bumpy_variable_lacunarity: return 4.0;
        default: return 10.0;
    }
}

void bumpy_texture_coords(const BumpyInstance& inst, const ShadeSample& sample, TextureFrame& f, double& w) {
    texture_frame_begin(f, sample, inst.mapping, inst.axis, in_plane_common);
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = sample.object_position[k] - inst.texture_center[k] - inst.velocity_offset[k];
    project(f, P);
    if (f.mapping == mapping_cylindrical || f.mapping == mapping_spherical) {
        f.u = fold_angle(f.u);
        w = P[f.q];
    } else {
        w = P[f.a];
    }
    // Under the angular mappings the first size divides an angle.
    f.u = f.u / inst.noise_size[0];
    f.v = f.v / inst.noise_size[1];
    w = w / inst.noise_size[2];
}

void bumpy_evaluate(void* instance, ShadeSample* sample) {
    auto& inst = *static_cast<BumpyInstance*>(instance);
    // A damaged pattern number has no tables behind it: the sample is left as it came.
    if (inst.noise_type < 0 || inst.noise_type >= bumpy_noise_type_count) return;

    TextureFrame f;
    double w;
    bumpy_texture_coords(inst, *sample, f, w);
    const double scale = bumpy_lattice_scale(inst.noise_type);
    inst.tex_u = f.u * scale;
    inst.tex_v = f.v * scale;
    inst.tex_w = w * scale;

    const BumpyPatternParams p = {inst.noise_type,
                                  inst.contrast,
                                  inst.mask_threshold,
                                  {inst.mask_size[0], inst.mask_size[1], inst.mask_size[2]}};
    const bool bump = inst.surface.adjust_bump != 0;
    const BumpyPatternResult r = bumpy_pattern(p, inst.noise, inst.sparse_table, inst.tex_u, inst.tex_v, inst.tex_w,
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
