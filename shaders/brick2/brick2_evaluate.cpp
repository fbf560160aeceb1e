// The brick shader's evaluate: layout, mortar, bevel, chipping, types and darkening.
#include <cmath>
#include <limits>

#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shading/cell_numbers.h"
#include "shaders/brick2/brick2.h"

namespace jx {

namespace {

// How far the left joint of brick (row, col) lies right of its regular place.
// `random(i, j)` gives brick2_random of the brick noise.
template <class Random>
double joint_shift(const Brick2Instance& inst, std::int32_t row, std::int32_t col, Random random) {
    const double wr = inst.width_randomization;
    // With no randomisation the product is a zero whatever the noise: skip the noise.
    if (wr == 0.0) return 0.0;
    return random(row, col) * wr * inst.cell_width;
}

// Chipping fBm value folded into [0, 1].
double chip_fold(double fbm_value) {
    double m = pos_mod(0.44 * fbm_value, 2.0);
    if (m > 1) m = 2 - m;
    return m;
}

// fbm at the two steps (x + step, y, z) and (x, y + step, z): fbm's own sums, term by
// term in its order (fbm_plain), with each octave's two noises in one call that shares
// their cell.
void chip_fbm_steps(const NoiseContext& c, double x, double y, double z, double step, double out[2]) {
    // The octave count as fbm reads it: as set, at most 12, none for NaN or -inf.
    double octaves = c.octaves;
    if (octaves > fbm_max_octaves) octaves = fbm_max_octaves;
    if (!(octaves >= -std::numeric_limits<double>::max())) octaves = 0;
    const double r = octaves - std::trunc(octaves);
    const double lacunarity = c.lacunarity;
    const double* weight = c.fbm_exponents;
    double px[2] = {x + step, x}, py[2] = {y, y + step}, pz[2] = {z, z};
    double sum[2] = {0, 0};
    double v[2];
    int i = 0;
    while (i < octaves) {
        value_noise_n(2, px, py, pz, v, c);
        for (int m = 0; m < 2; ++m) {
            sum[m] = sum[m] + (v[m] + 1) * 0.5 * weight[i];
            px[m] = px[m] * lacunarity;
            py[m] = py[m] * lacunarity;
            pz[m] = pz[m] * lacunarity;
        }
        i = i + 1;
    }
    if (r != 0) {
        value_noise_n(2, px, py, pz, v, c);
        for (int m = 0; m < 2; ++m) sum[m] = sum[m] + (v[m] + 1) * 0.5 * weight[i] * r;
    }
    out[0] = sum[0];
    out[1] = sum[1];
}

}  // namespace

std::int32_t brick2_random_slice(std::int32_t i, std::int32_t j) { return cell_random_slice(i, j); }

double brick2_random(const NoiseContext& brick_noise, std::int32_t i, std::int32_t j) {
    return cell_random(brick_noise, i, j);
}

namespace {

// brick2_cell with the per-brick numbers from `random(i, j)`.
template <class Random>
Brick2Cell cell_with(const Brick2Instance& inst, double u, double v, Random random) {
    const double W = inst.cell_width;
    const double H = inst.row_height;
    Brick2Cell c;
    c.row = floor_div(v, H);
    const double x = u - c.row * inst.row_offset * W;
    c.col = floor_div(x, W);
    double d_left = 0.0;
    double d_right = 0.0;
    if (inst.width_randomization > 0) {
        d_left = joint_shift(inst, c.row, c.col, random);
        d_right = joint_shift(inst, c.row, wrap_add(c.col, 1), random);
    }
    c.y_local = pos_mod(v, H);
    const double f = x - c.col * W;
    if (f >= d_left) {
        c.x_local = f - d_left;
    } else {
        // Before the shifted left joint: the point belongs to the previous brick.
        c.col = wrap_add(c.col, -1);
        d_right = d_left;
        d_left = joint_shift(inst, c.row, c.col, random);
        c.x_local = W - d_left + f;
    }
    c.cell_width = W - d_left + d_right;
    return c;
}

// The brick noise's own numbers, as brick2_random.
auto direct_random(const Brick2Instance& inst) {
    return [&inst](std::int32_t i, std::int32_t j) { return cell_random(inst.brick_noise, i, j); };
}

}  // namespace

Brick2Cell brick2_cell(const Brick2Instance& inst, double u, double v) {
    return cell_with(inst, u, v, direct_random(inst));
}

bool brick2_in_brick(const Brick2Instance& inst, const Brick2Cell& c) {
    return c.x_local >= 0 && c.x_local <= c.cell_width - inst.mortar_width && c.y_local >= 0 &&
           c.y_local <= inst.brick_height;
}

void brick2_bevel(const Brick2Instance& inst, const Brick2Cell& c, double& du, double& dv) {
    // Inside a brick none of the divisions by d is reached when d is 0 (a zero
    // brick height leaves only y_local = 0, which is no edge band).
    const double d = 0.1 * inst.brick_height;
    const double k = 5 * inst.bump_depth;
    const double bw = c.cell_width - inst.mortar_width;
    auto h = [k](double t) { return t * k * (1 + t - t * t); };
    if (c.x_local < d) {
        du = -h(1 - c.x_local / d);
    } else if (c.x_local > bw - d) {
        du = +h(1 - (bw - c.x_local) / d);
    } else {
        du = 0;
    }
    if (c.y_local < d) {
        dv = -h(1 - c.y_local / d);
    } else if (c.y_local > inst.brick_height - d) {
        dv = +h(1 - (inst.brick_height - c.y_local) / d);
    } else {
        dv = 0;
    }
}

void brick2_chipping(const Brick2Instance& inst, const Brick2Cell& c, double u, double v, double spot_size,
                     double& du, double& dv) {
    const double s = 0.1 * inst.chip_size;
    const double w = c.col * 245.2 + c.row * 17.0;
    const double thr = inst.chip_threshold;
    const double x = u / s;
    const double y = v / s;
    const double m0 = chip_fold(fbm(x, y, w, inst.chip_noise));
    // Written as "not at or above" so that a NaN threshold or fBm (damaged
    // settings: the noises themselves stay finite) counts as no chipping.
    if (!(m0 >= thr)) return;
    double steps[2];
    chip_fbm_steps(inst.chip_noise, x, y, w, spot_size, steps);
    const double span = 1.05 - thr;
    const double g0 = (m0 - thr) / span;
    const double g1 = (chip_fold(steps[0]) - thr) / span;
    const double g2 = (chip_fold(steps[1]) - thr) / span;
    const double cdu = 80 * inst.chip_depth * (g1 - g0);
    const double cdv = 80 * inst.chip_depth * (g2 - g0);
    // A NaN or infinite spot size or chip depth gives no usable slope: the bevel alone
    // then shapes the normal instead of losing it to a NaN.
    if (!std::isfinite(cdu) || !std::isfinite(cdv)) return;
    du = du + cdu;
    dv = dv + cdv;
}

std::int32_t brick2_type(const Brick2Instance& inst, std::int32_t row, std::int32_t col, std::int32_t layer) {
    if (!(inst.brick_types > 1)) return 1;
    // Only compared: the sign a zero may take there makes no difference.
    const double r = jx::fabs(value_noise_at_lattice(row, col, layer, inst.brick_noise));
    if (r < inst.type_fraction[0]) return 2;
    if (inst.brick_types > 2 && r < (inst.type_fraction[0] + inst.type_fraction[1])) return 3;
    return 1;
}

namespace {

// brick2_shade with the per-brick numbers of the layout from `random(i, j)`.
template <class Random>
Brick2Shade shade_with(const Brick2Instance& inst, const TextureFrame& f, const double P[3], double spot_size,
                       const double host_color[3], Random random) {
    Brick2Shade s{};
    s.type = 1;
    s.layer = (f.mapping == mapping_cylindrical || f.mapping == mapping_spherical)
                  ? 1
                  : floor_div(P[f.a], inst.cell_width);
    s.cell = cell_with(inst, f.u, f.v, random);
    s.in_brick = brick2_in_brick(inst, s.cell);
    if (!s.in_brick) {
        for (int i = 0; i < 3; ++i) s.color[i] = inst.mortar_color_unit[i];
        s.color_written = true;
        return s;
    }

    brick2_bevel(inst, s.cell, s.du, s.dv);
    if (inst.use_chipping) brick2_chipping(inst, s.cell, f.u, f.v, spot_size, s.du, s.dv);

    for (int i = 0; i < 3; ++i) s.color[i] = host_color[i];
    s.type = brick2_type(inst, s.cell.row, s.cell.col, s.layer);
    if (s.type > 1) {
        const int t = s.type - 2;
        if (inst.use_noise_coloring[t]) {
            const double z = inst.noise_size[t] * 0.045;
            // The mixed noise is clamped to [-1, 1] (NaN to -1), so g stays in [0, 1]
            // even for a zero noise size.
            const double g = jx::fabs(value_gradient_noise(f.u / z, f.v / z, 0, inst.color_noise));
            for (int i = 0; i < 3; ++i) {
                s.color[i] = (1 - g) * inst.alt_color_unit[t][i] + g * inst.noise_color_unit[t][i];
            }
        } else {
            for (int i = 0; i < 3; ++i) s.color[i] = inst.alt_color_unit[t][i];
        }
        s.color_written = true;
    }

    if (inst.color_randomization > 0) {
        // A zero's sign makes no difference to 1 - r2 * randomisation.
        const double r2 = jx::fabs(value_noise_at_lattice(s.cell.row, s.cell.col, 117, inst.brick_noise));
        const double factor = 1 - r2 * inst.color_randomization;
        // Only an infinite randomisation (a damaged stream) makes the factor infinite or
        // NaN; the color is then left undarkened rather than blown up.
        if (std::isfinite(factor)) {
            for (int i = 0; i < 3; ++i) s.color[i] = s.color[i] * factor;
            s.color_written = true;
        }
    }
    return s;
}

}  // namespace

Brick2Shade brick2_shade(const Brick2Instance& inst, const TextureFrame& f, const double P[3], double spot_size,
                         const double host_color[3]) {
    return shade_with(inst, f, P, spot_size, host_color, direct_random(inst));
}

[[gnu::flatten]] void brick2_evaluate(void* instance, ShadeSample* sample) {
    auto& inst = *static_cast<Brick2Instance*>(instance);
    TextureFrame f;
    texture_frame_begin(f, *sample, inst.mapping, inst.axis, in_plane_common);
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = sample->object_position[k] - inst.texture_center[k];
    project(f, P);

    const NoiseContext& c = inst.brick_noise;
    const Brick2Shade s = shade_with(inst, f, P, sample->spot_size, sample->color, [&](std::int32_t i, std::int32_t j) {
        return cell_memo(inst.random_memo, i, j, [&c](std::int32_t a, std::int32_t b) { return cell_random(c, a, b); });
    });
    inst.current_cell_width = s.cell.cell_width;
    if (s.in_brick) {
        // Every brick sample goes through the tilt, zero slopes included.
        bump_normal(f, brick2_tilt, s.du, s.dv);
        normal_from_texture(*sample, f.n);
    }
    if (s.color_written) {
        for (int i = 0; i < 3; ++i) sample->color[i] = s.color[i];
    }
}

}  // namespace jx
