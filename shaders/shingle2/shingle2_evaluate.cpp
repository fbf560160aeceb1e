// The shingle shader's evaluate: projection, shingle layout, face and edges, type color, diffuse.
//
// Damaged sizes and positions beyond the lattice: a zero height turns pos_mod
// into NaN and a zero edge width makes the side test divide by zero; the
// diffuse factor is the only value such cases can spoil, and one that comes out
// infinite or undefined leaves the diffuse level as the host gave it. Cell
// indices come saturated from floor_div and their steps wrap in 32 bits.
#include <cmath>

#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shading/cell_numbers.h"
#include "shading/projection.h"
#include "shaders/shingle2/shingle2.h"

namespace jx {

namespace {

constexpr TiltRow shingle2_tilt = {tilt_du_dv, tilt_dv_minus_du, tilt_dv_du};

// 32-bit two's-complement a * m + c, without signed overflow.
std::int32_t wrap_mul_add(std::int32_t a, std::uint32_t m, std::uint32_t c) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * m + c);
}

}  // namespace

double shingle2_random(const NoiseContext& c, std::int32_t i, std::int32_t j) { return cell_random(c, i, j); }

double shingle2_darkening(const NoiseContext& c, std::int32_t row, std::int32_t col) {
    const std::int32_t a = wrap_mul_add(row, 967u, 3041u) % 14406;
    const std::int32_t b = wrap_mul_add(col, 1366u, 1283u) % 6075;
    return (gradient_noise(a + 0.5, 0.33, b + 0.5, c) + 1) * 0.5;
}

namespace {

// shingle2_locate with the per-shingle numbers from `random(i, j)`.
template <class Random>
Shingle2Cell locate_with(const Shingle2Instance& inst, double u, double v, Random random) {
    const double W = inst.shingle_width;
    const double H = inst.shingle_height;
    const double sr = inst.size_randomization;
    Shingle2Cell cell;
    cell.row = floor_div(v, H);
    const double x = u - cell.row * inst.row_offset * W;
    cell.col = floor_div(x, W);
    cell.random = random(cell.row, cell.col);
    double d_left = cell.random * sr * W;
    double d_right = random(cell.row, wrap_add(cell.col, 1)) * sr * W;
    cell.y_local = pos_mod(v, H);
    const double f = x - cell.col * W;
    if (f >= d_left) {
        cell.x_local = f - d_left;
    } else {
        // Before the shifted left side: the point belongs to the previous shingle.
        cell.col = wrap_add(cell.col, -1);
        d_right = d_left;
        cell.random = random(cell.row, cell.col);
        d_left = cell.random * sr * W;
        cell.x_local = W - d_left + f;
    }
    cell.cell_width = W - d_left + d_right;
    return cell;
}

// shingle2_color with the darkening's number from `darkening(row, col)`.
template <class Darkening>
void color_with(const Shingle2Instance& inst, std::int32_t row, std::int32_t col, double tex_u, double tex_v,
                double color[3], Darkening darkening) {
    const int t = shingle2_type(inst, row, col);
    if (t > 1) {
        const int i = t - 2;
        if (inst.use_noise_coloring[i] != 0) {
            const double z = inst.noise_size[i] * 0.02;
            const double g = std::fabs(value_gradient_noise(tex_u / z, tex_v / z, 0, inst.color_noise));
            for (int k = 0; k < 3; ++k) {
                color[k] = (1 - g) * inst.alt_color_unit[i][k] + g * inst.noise_color_unit[i][k];
            }
        } else {
            for (int k = 0; k < 3; ++k) color[k] = inst.alt_color_unit[i][k];
        }
    }
    if (inst.color_randomization > 0.001) {
        const double R2 = darkening(row, col);
        for (int k = 0; k < 3; ++k) color[k] = color[k] * (1 - R2 * inst.color_randomization);
    }
}

}  // namespace

Shingle2Cell shingle2_locate(const Shingle2Instance& inst, double u, double v) {
    const NoiseContext& c = inst.shingle_noise;
    return locate_with(inst, u, v, [&c](std::int32_t i, std::int32_t j) { return cell_random(c, i, j); });
}

Shingle2Face shingle2_face(const Shingle2Instance& inst, const Shingle2Cell& cell, double tex_u, double tex_v) {
    const double H = inst.shingle_height;
    const double cw = cell.cell_width;
    const double x = cell.x_local;
    const double y = cell.y_local;
    const double k = 0.001 * inst.edge_width * H;
    Shingle2Face face = {0, 0.2, 1};
    if (x < k) {
        face.du = -3.5;
        face.diffuse_factor = 0.5 + 0.5 * x / k;
    } else if (x > cw - k) {
        face.du = 3.5;
        face.diffuse_factor = 0.5 + 0.5 * (cw - x) / k;
    } else if (inst.use_diffuse_gradient != 0) {
        const double D = inst.diffuse_min + (inst.diffuse_max - inst.diffuse_min) * (1 - y / H);
        double m = 2 * x / cw;
        if (m > 1) m = 2 - m;
        // A shingle of no width (or damaged sizes) has no middle: it is all side.
        if (!(m >= 0)) m = 0;
        face.diffuse_factor = D * (0.8 + (1 - 0.8) * std::sqrt(m));
    }

    double e;
    if (inst.use_random_edging != 0) {
        const double d0 = 0.04 * H;
        const double R = cell.random;
        const double N = value_noise(25 * tex_u, 15 * tex_v, 0, inst.shingle_noise);
        e = inst.edge_width * (d0 + (1.7 * (R + 1) * d0 - d0) * (N + 1) / 2);
    } else {
        e = 0.001 * inst.shingle_width * inst.edge_width;
    }
    if (y < e) {
        face.dv = -8;
        face.diffuse_factor = 0.5 + 0.5 * y / e;
    }
    if (!std::isfinite(face.diffuse_factor)) face.diffuse_factor = 1;
    return face;
}

int shingle2_type(const Shingle2Instance& inst, std::int32_t row, std::int32_t col) {
    if (inst.shingle_types <= 1) return 1;
    // Only compared: the sign a zero may take there makes no difference.
    const double r = std::fabs(value_noise_at_lattice(row, col, 0, inst.shingle_noise));
    if (r < inst.type_fraction[0]) return 2;
    if (inst.shingle_types > 2 && r < inst.type_fraction[0] + inst.type_fraction[1]) return 3;
    return 1;
}

void shingle2_color(const Shingle2Instance& inst, std::int32_t row, std::int32_t col, double tex_u, double tex_v,
                    double color[3]) {
    const NoiseContext& c = inst.shingle_noise;
    color_with(inst, row, col, tex_u, tex_v, color,
               [&c](std::int32_t i, std::int32_t j) { return shingle2_darkening(c, i, j); });
}

[[gnu::flatten]] void shingle2_evaluate(void* instance, ShadeSample* sample) {
    auto& inst = *static_cast<Shingle2Instance*>(instance);
    TextureFrame f;
    texture_frame_begin(f, *sample, inst.mapping, inst.axis, in_plane_common);
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = sample->object_position[k] - inst.texture_center[k];
    project(f, P);
    inst.tex_u = f.u;
    inst.tex_v = f.v;

    const NoiseContext& c = inst.shingle_noise;
    const Shingle2Cell cell = locate_with(inst, inst.tex_u, inst.tex_v, [&](std::int32_t i, std::int32_t j) {
        return cell_memo(inst.random_memo, i, j, [&c](std::int32_t a, std::int32_t b) { return cell_random(c, a, b); });
    });
    inst.row = cell.row;
    inst.col = cell.col;
    inst.x_local = cell.x_local;
    inst.y_local = cell.y_local;
    inst.current_cell_width = cell.cell_width;

    const Shingle2Face face = shingle2_face(inst, cell, inst.tex_u, inst.tex_v);
    inst.diffuse_factor = face.diffuse_factor;
    bump_normal(f, shingle2_tilt, face.du, face.dv);
    normal_from_texture(*sample, f.n);

    color_with(inst, inst.row, inst.col, inst.tex_u, inst.tex_v, sample->color, [&](std::int32_t i, std::int32_t j) {
        return cell_memo(inst.darkening_memo, i, j,
                         [&c](std::int32_t a, std::int32_t b) { return shingle2_darkening(c, a, b); });
    });
    sample->diffuse = sample->diffuse * inst.diffuse_factor;
}

}  // namespace jx
