// The scale shader's evaluate: projection, turbulence, owner search, shading ramps, bump, type color.
//
// Zero or damaged sizes and positions beyond the lattice: pos_mod by 0 (or of an
// infinity) is NaN, every comparison with NaN fails, so the owner search ends in
// its last case; a ramp at an undefined height gives min_diffusion and a specular
// of 0, and undefined slopes leave the host's normal as it was (normal_from_texture).
// Cell indices come saturated from floor_div and their steps wrap in 32 bits.
#include <cmath>
#include <limits>

#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shading/cell_numbers.h"
#include "shading/projection.h"
#include "shaders/scale2/scale2.h"

namespace jx {

namespace {

constexpr TiltRow scale2_tilt = {tilt_du_dv, tilt_du_dv, tilt_du_dv};

Scale2Owner owner_at(std::int32_t row, std::int32_t col, double u_l, double y_l) { return {row, col, u_l, y_l}; }

// The gap from |x| to the next double up; the gap below is at least half of it.
// NaN for an infinite or NaN x.
double spacing(double x) {
    const double a = std::fabs(x);
    return std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
}

}  // namespace

void scale2_displace(const Scale2Instance& inst, double& u, double& v) {
    const NoiseContext& c = inst.turbulence_noise;
    const double s = scale2_turbulence_size(inst);
    const double omega = scale2_omega(inst);
    const double octaves = scale2_turbulence_octaves(inst);
    double A = scale2_turbulence(inst);
    double z = 7.82247;
    int i = 0;
    do {
        double d[3] = {
            value_noise(u / s, v / s, z / s, c),
            value_noise(u / s, v / s + 3.333333, z / s, c),
            value_noise(u / s, v / s, z / s + 5.666666, c),
        };
        // Three zero noises have no direction: that pass moves nothing.
        if (dot(d, d) > 0) {
            vec_normalize(d);
        } else {
            d[0] = d[1] = d[2] = 0;
        }
        u = u + A * d[0];
        v = v + A * d[1];
        z = z + A * d[2];
        i = i + 1;
        A = A * omega;
        // Once the amplitude is below an eighth of the spacing at u, v and z, a pass
        // adds less than half a gap (|d| <= 1) and leaves them as they are; with
        // |omega| <= 1 every later amplitude is smaller still, so stopping here
        // gives the bits of the full count.
        const double reach = std::fabs(A) * 8;
        if (std::fabs(omega) <= 1 && reach < spacing(u) && reach < spacing(v) && reach < spacing(z)) break;
    } while (i < octaves && i < scale2_max_turbulence_passes);
}

Scale2Owner scale2_scales_owner(const Scale2Instance& inst, double u, double v) {
    const double W = inst.scale_width;
    const double H = inst.scale_height;
    const double hw = inst.half_width;
    const double hh = inst.half_height;
    const double k = inst.curvature;
    const std::int32_t row = floor_div(v, H);
    const std::int32_t cell = floor_div(u, W);
    const std::int32_t col = wrap_add(cell, cell);
    const double y = pos_mod(v, H);
    const double x = pos_mod(u, W) - hw;
    const double b = x + hw;
    const double c = b - W;
    // Higher tips first: the half-row above covers this row, which covers the rows below.
    if (y >= k * (b * b) + hh) return owner_at(row, wrap_add(col, 1), b, y - hh);
    if (y >= k * (c * c) + hh) return owner_at(row, wrap_add(col, 3), c, y - hh);
    if (y >= k * (x * x)) return owner_at(row, col, x, y);
    if (y >= k * (b * b) - hh) return owner_at(wrap_add(row, -1), wrap_add(col, 1), b, y + hh);
    if (y >= k * (c * c) - hh) return owner_at(wrap_add(row, -1), wrap_add(col, 3), c, y + hh);
    return owner_at(wrap_add(row, -1), col, x, y + H);
}

Scale2Owner scale2_squares_owner(const Scale2Instance& inst, double u, double v) {
    const double W = inst.scale_width;
    const double H = inst.scale_height;
    const double hw = inst.half_width;
    const double hh = inst.half_height;
    const std::int32_t row = floor_div(v, H);
    const std::int32_t cell = floor_div(u, W);
    const std::int32_t col = wrap_add(cell, cell);
    const double y = pos_mod(v, H);
    const double x = pos_mod(u, W) - hw;
    const double m = 0.2 * hw;
    if (x <= -m && y >= hh) return owner_at(row, wrap_add(col, 1), x + hw, y - hh);
    if (x >= m && y >= hh) return owner_at(row, wrap_add(col, 3), x - hw, y - hh);
    if (x < m - hw) return owner_at(wrap_add(row, -1), wrap_add(col, 1), x + hw, y + hh);
    if (x > hw - m) return owner_at(wrap_add(row, -1), wrap_add(col, 3), x - hw, y + hh);
    return owner_at(row, col, x, y);
}

Scale2Owner scale2_owner(const Scale2Instance& inst, double u, double v) {
    if (inst.geometry == scale2_squares) return scale2_squares_owner(inst, u, v);
    return scale2_scales_owner(inst, u, v);
}

void scale2_shade(const Scale2Instance& inst, double y_l, double& diffuse, double& specular) {
    const double H = inst.scale_height;
    const double ramp = 1 - y_l / H;
    // An infinite ramp only comes from a height pos_mod could not reduce (its quotient
    // overflowed): such a point is treated as lying above the scale.
    if (y_l < H && std::isfinite(ramp)) {
        diffuse = inst.min_diffusion + ramp * (inst.max_diffusion - inst.min_diffusion);
        specular = specular * ramp;
    } else {
        diffuse = inst.min_diffusion;
        specular = 0;
    }
}

Scale2Slopes scale2_slopes(const Scale2Instance& inst, const Scale2Owner& o) {
    const double W = inst.scale_width;
    const double H = inst.scale_height;
    const double hw = inst.half_width;
    Scale2Slopes s = {0, 0};
    if (inst.geometry == scale2_squares) {
        const double d = 0.06 * H;
        if (o.y_l < d) {
            const double r = o.y_l / d;
            s.dv = -0.2 * (1 - r * r);
        }
        const double g = 0.8 * hw - 0.06 * W;
        if (o.u_l > g) {
            const double e = o.u_l - g;
            s.du = 0.2 * (e * e);
        } else if (o.u_l < -g) {
            const double e = o.u_l + g;
            s.du = -0.2 * (e * e);
        }
    } else {
        s.du = 1.5 * o.u_l / hw;
        const double t = o.y_l - inst.curvature * (o.u_l * o.u_l);
        const double d = 0.1 * H;
        if (t < d) {
            const double r = t / d;
            s.dv = -0.2 * (1 - r * r);
        }
    }
    return s;
}

int scale2_type(const Scale2Instance& inst, std::int32_t row, std::int32_t col) {
    if (inst.scale_types <= 1) return 1;
    // Cells are whole numbers, so the noise there is a table value; fabs drops
    // the only difference, the sign a zero may take.
    const double r = std::fabs(value_noise_at_lattice(row, col, 0, inst.scale_noise));
    if (r < inst.type_fraction[0]) return 2;
    if (inst.scale_types > 2 && r < inst.type_fraction[0] + inst.type_fraction[1]) return 3;
    return 1;
}

void scale2_color(const Scale2Instance& inst, const Scale2Owner& o, double u_p, double v_p, double color[3]) {
    const int t = scale2_type(inst, o.row, o.col);
    if (t > 1) {
        const int i = t - 2;
        if (inst.use_noise_coloring[i] != 0) {
            const double z = inst.noise_size[i] * 0.02;
            const double g = std::fabs(sparse_convolution_noise(u_p / z, v_p / z, 0, inst.color_noise));
            // The noise color takes the weight 1 - g here, unlike brick and shingle.
            for (int k = 0; k < 3; ++k) {
                color[k] = (1 - g) * inst.noise_color_unit[i][k] + g * inst.alt_color_unit[i][k];
            }
        } else {
            for (int k = 0; k < 3; ++k) color[k] = inst.alt_color_unit[i][k];
        }
    }
    if (inst.color_randomization > 0.001) {
        const double r2 = std::fabs(value_noise_at_lattice(o.row, o.col, 117, inst.scale_noise));
        for (int k = 0; k < 3; ++k) color[k] = color[k] * (1 - r2 * inst.color_randomization);
    }
}

// One body for the whole sample: the owner's type, which decides whether the
// costly noise coloring runs, is then read as soon as the owner is known.
[[gnu::flatten]] void scale2_evaluate(void* instance, ShadeSample* sample) {
    const auto& inst = *static_cast<const Scale2Instance*>(instance);
    TextureFrame f;
    texture_frame_begin(f, *sample, inst.mapping, inst.axis, in_plane_scale);
    // No texture centre: the object-space position projects as it is.
    project(f, sample->object_position);
    const double u_p = f.u;
    const double v_p = f.v;
    double u = u_p;
    double v = v_p;
    if (inst.use_turbulence != 0 && scale2_turbulence_octaves(inst) > 0) scale2_displace(inst, u, v);

    const Scale2Owner o = scale2_owner(inst, u, v);
    // The color first: the noise coloring ends in a long chain of additions,
    // which the shading below, independent of it, overlaps.
    scale2_color(inst, o, u_p, v_p, sample->color);
    scale2_shade(inst, o.y_l, sample->diffuse, sample->specular);
    const Scale2Slopes s = scale2_slopes(inst, o);
    bump_normal(f, scale2_tilt, s.du, s.dv);
    normal_from_texture(*sample, f.n);
}

}  // namespace jx
