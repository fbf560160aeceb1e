// The cells shader's evaluate: folded coordinates, displacement, dome value, bump and channels.
#include <cmath>
#include <cstdint>

#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/cells/cells.h"

namespace jx {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
// The row spacing of the packing, to the digits the pattern was designed with.
constexpr double sqrt3 = 1.73205080757;
// The displacement starts on a fixed plane of the noise.
constexpr double start_z = 7.82247;

// The azimuth mirrored into [0, pi]: the pattern meets itself at the seam.
double fold_angle(double theta) {
    double r = pos_mod(theta, two_pi);
    if (r > pi) r = two_pi - r;
    return r;
}

void direction(const NoiseContext& c, double x, double y, double z, double d[3]) {
    d[0] = value_noise(x, y, z, c);
    d[1] = value_noise(x, y + 3.333333, z, c);
    d[2] = value_noise(x, y, z + 5.666666, c);
    vec_normalize(d);
}

}  // namespace

std::int32_t cells_pass_count(double passes) {
    if (!(passes > 0)) return 0;
    if (passes >= cells_max_passes) return cells_max_passes;
    return static_cast<std::int32_t>(std::ceil(passes));
}

CellsParams cells_params(const CellsInstance& inst) {
    return {inst.enturbulation,
            cells_turbulence(inst),
            cells_turbulence_decay(inst),
            cells_pass_count(cells_turbulence_passes(inst)),
            inst.contrast,
            inst.bias};
}

double cell_dome(double x, double y) {
    const std::int32_t i0 = floor_div(x, 1);
    const std::int32_t j0 = floor_div(y, sqrt3);
    const double fx = pos_mod(x, 1);
    const double fy = pos_mod(y, sqrt3);
    // Parity in unsigned arithmetic: saturated cells must not overflow the sum.
    const bool odd = ((static_cast<std::uint32_t>(i0) + static_cast<std::uint32_t>(j0)) & 1u) != 0;
    // The two centres at the corners of this rectangle, the lower one first.
    const double ax = odd ? 0.0 : 1.0;
    const double bx = odd ? 1.0 : 0.0;
    double dx = fx - ax;
    double dy = fy;
    double l = dx * dx + dy * dy;
    if (l >= 1) {
        dx = fx - bx;
        dy = fy - sqrt3;
        l = dx * dx + dy * dy;
    }
    // A coordinate that is not a number leaves l NaN, which falls to the flat gap.
    return l < 1 ? std::sqrt(1 - l * l) : 0.0;
}

void cells_enturbulate(const CellsParams& p, const NoiseContext& c, double& x, double& y) {
    double a = p.turbulence;
    const double decay = p.turbulence_decay;
    double z = start_z;
    double d[3];
    // A pass that leaves the point where it was is followed only by passes that do the
    // same, so the loop may stop there with the bits of the full count: when the step is
    // already 0, or when it can neither grow nor turn (0 <= decay <= 1): the next step
    // is then no longer along each axis and points the same way, and rounding is
    // monotonic. In mode 3 the step depends on the point alone.
    const bool shrinking = decay >= 0 && decay <= 1;
    switch (p.enturbulation) {
        case enturbulation_standard:
            for (std::int32_t i = 0; i < p.passes; ++i) {
                direction(c, x, y, z, d);
                const double nx = x + a * d[0];
                const double ny = y + a * d[1];
                const double nz = z + a * d[2];
                a = a * decay;
                const bool at_rest = nx == x && ny == y && nz == z;
                x = nx;
                y = ny;
                z = nz;
                if (at_rest && (a == 0 || (shrinking && std::isfinite(a)))) break;
            }
            break;
        case enturbulation_unidirectional:
            for (std::int32_t i = 0; i < p.passes; ++i) {
                direction(c, x, y, start_z, d);
                const double nx = x + a * d[0];
                a = a * decay;
                const bool at_rest = nx == x;
                x = nx;
                if (at_rest && (a == 0 || (shrinking && std::isfinite(a)))) break;
            }
            break;
        case enturbulation_drift:
            // Here the decay scales the noise frequency; amplitude and decay stay fixed.
            for (std::int32_t i = 0; i < p.passes; ++i) {
                const double m = value_noise(decay * x, decay * y, decay * z, c);
                const double t = value_noise(decay * x, y + 3.333333 * decay, decay * z, c);
                const double w = value_noise(decay * x, decay * y, z + 5.666666 * decay, c);
                const double nx = x + a * (m + 1) / 2;
                const double ny = y + a * (t + 1) / 2;
                const double nz = z + a * (w + 1) / 2;
                const bool at_rest = nx == x && ny == y && nz == z;
                x = nx;
                y = ny;
                z = nz;
                if (at_rest) break;
            }
            break;
        default: break;  // None, and any damaged mode
    }
}

double cells_value(const CellsParams& p, const NoiseContext& c, double x, double y) {
    cells_enturbulate(p, c, x, y);
    return gain(p.contrast, bias(p.bias, cell_dome(x, y)));
}

void cells_texture_coords(const CellsInstance& inst, const ShadeSample& sample, TextureFrame& f) {
    texture_frame_begin(f, sample, inst.mapping, inst.axis, in_plane_common);
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = sample.object_position[k] - inst.texture_center[k] - inst.velocity_offset[k];
    project(f, P);
    if (f.mapping == mapping_cylindrical || f.mapping == mapping_spherical) f.u = fold_angle(f.u);
    f.u = f.u / (0.1 * inst.pattern_size[0]);
    f.v = f.v / (0.1 * inst.pattern_size[1]);
}

void cells_evaluate(void* instance, ShadeSample* sample) {
    auto& inst = *static_cast<CellsInstance*>(instance);
    TextureFrame f;
    cells_texture_coords(inst, *sample, f);
    const CellsParams p = cells_params(inst);
    const double s = sample->spot_size;

    const double v = cells_value(p, inst.noise, f.u, f.v);
    const double du = -50 * inst.bump_depth * (cells_value(p, inst.noise, f.u + s, f.v) - v);
    const double dv = -50 * inst.bump_depth * (cells_value(p, inst.noise, f.u, f.v + s) - v);
    inst.tex_u = f.u;
    inst.tex_v = f.v;
    inst.cell_value = v;
    inst.bump_du = du;
    inst.bump_dv = dv;

    // A slope that is not a number reaches normal_from_texture, which keeps the host's normal.
    bump_normal(f, cells_tilt, du, dv);
    normal_from_texture(*sample, f.n);

    // A bias or contrast outside [0, 1] can make the value infinite or not a number (a
    // bias above 1 in the gaps, a contrast above 1 almost everywhere). Blending by it
    // would put no number into the channels, so they keep the host's, as the normal does.
    if (!std::isfinite(v)) return;
    if (inst.change_diffuse) {
        sample->diffuse = inst.between_cell_diffusion + v * (inst.cell_diffusion - inst.between_cell_diffusion);
    }
    if (inst.change_color) {
        for (int k = 0; k < 3; ++k) sample->color[k] = sample->color[k] + v * (inst.cell_color_unit[k] - sample->color[k]);
    }
}

}  // namespace jx
