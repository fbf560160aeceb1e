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

// The noise at each of N points and at the point moved along y to y1 and along z
// to z1; d[axis][point].
template <int N>
void noise_field(const NoiseContext& c, const double x[N], const double y[N], const double z[N], const double y1[N],
                 const double z1[N], double d[3][N]) {
    if constexpr (N == 3) {
        value_noise_field(x, y, z, y1, z1, d, c);
    } else {
        value_noise_n(N, x, y, z, d[0], c);
        value_noise_n(N, x, y1, z, d[1], c);
        value_noise_n(N, x, y, z1, d[2], c);
    }
}

// The unit direction of each of N points: the noise at the point and at two
// fixed offsets from it, normalised; d[axis][point].
template <int N>
void directions(const NoiseContext& c, const double x[N], const double y[N], const double z[N], double d[3][N]) {
    double y_off[N], z_off[N];
    for (int m = 0; m < N; ++m) {
        y_off[m] = y[m] + 3.333333;
        z_off[m] = z[m] + 5.666666;
    }
    if constexpr (N == 3) {
        value_noise_directions(x, y, z, y_off, z_off, d, c);
    } else {
        noise_field<N>(c, x, y, z, y_off, z_off, d);
        for (int m = 0; m < N; ++m) {
            double v[3] = {d[0][m], d[1][m], d[2][m]};
            vec_normalize(v);
            d[0][m] = v[0];
            d[1][m] = v[1];
            d[2][m] = v[2];
        }
    }
}

// cells_enturbulate for N points at once. The points run their passes side by
// side, so the noise at points in one lattice cell (the samples of a finite
// difference mostly are) is computed with shared work; each point sees the
// operations of a run of its own, and one that has come to rest stays put.
template <int N>
void enturbulate(const CellsParams& p, const NoiseContext& c, double x[N], double y[N]) {
    double a = p.turbulence;
    const double decay = p.turbulence_decay;
    double z[N];
    bool moving[N];
    for (int m = 0; m < N; ++m) {
        z[m] = start_z;
        moving[m] = true;
    }
    int still = 0;  // points that have come to rest
    double d[3][N];
    // A pass that leaves the point where it was is followed only by passes that do the
    // same, so its run may stop there with the bits of the full count: when the step is
    // already 0, or when it can neither grow nor turn (0 <= decay <= 1): the next step
    // is then no longer along each axis and points the same way, and rounding is
    // monotonic. In mode 3 the step depends on the point alone.
    const bool shrinking = decay >= 0 && decay <= 1;
    // After a pass of the first two modes the amplitude decays, and a point the
    // pass left where it was stops once no later pass can move it.
    const auto settle = [&](const bool at_rest[N]) {
        a = a * decay;
        const bool final_rest = a == 0 || (shrinking && std::isfinite(a));
        for (int m = 0; m < N; ++m) {
            if (moving[m] && at_rest[m] && final_rest) {
                moving[m] = false;
                ++still;
            }
        }
    };
    switch (p.enturbulation) {
        case enturbulation_standard:
            for (std::int32_t i = 0; i < p.passes && still < N; ++i) {
                directions<N>(c, x, y, z, d);
                bool at_rest[N] = {};
                for (int m = 0; m < N; ++m) {
                    if (!moving[m]) continue;
                    const double nx = x[m] + a * d[0][m];
                    const double ny = y[m] + a * d[1][m];
                    const double nz = z[m] + a * d[2][m];
                    at_rest[m] = nx == x[m] && ny == y[m] && nz == z[m];
                    x[m] = nx;
                    y[m] = ny;
                    z[m] = nz;
                }
                settle(at_rest);
            }
            break;
        case enturbulation_unidirectional: {
            double plane[N];  // every point reads the noise on the starting plane
            for (int m = 0; m < N; ++m) plane[m] = start_z;
            for (std::int32_t i = 0; i < p.passes && still < N; ++i) {
                directions<N>(c, x, y, plane, d);
                bool at_rest[N] = {};
                for (int m = 0; m < N; ++m) {
                    if (!moving[m]) continue;
                    const double nx = x[m] + a * d[0][m];
                    at_rest[m] = nx == x[m];
                    x[m] = nx;
                }
                settle(at_rest);
            }
            break;
        }
        case enturbulation_drift:
            // Here the decay scales the noise frequency; amplitude and decay stay fixed.
            for (std::int32_t i = 0; i < p.passes && still < N; ++i) {
                double sx[N], sy[N], sz[N], y_off[N], z_off[N];
                for (int m = 0; m < N; ++m) {
                    sx[m] = decay * x[m];
                    sy[m] = decay * y[m];
                    sz[m] = decay * z[m];
                    y_off[m] = y[m] + 3.333333 * decay;
                    z_off[m] = z[m] + 5.666666 * decay;
                }
                noise_field<N>(c, sx, sy, sz, y_off, z_off, d);
                for (int m = 0; m < N; ++m) {
                    if (!moving[m]) continue;
                    const double nx = x[m] + a * (d[0][m] + 1) / 2;
                    const double ny = y[m] + a * (d[1][m] + 1) / 2;
                    const double nz = z[m] + a * (d[2][m] + 1) / 2;
                    const bool at_rest = nx == x[m] && ny == y[m] && nz == z[m];
                    x[m] = nx;
                    y[m] = ny;
                    z[m] = nz;
                    if (at_rest) {
                        moving[m] = false;
                        ++still;
                    }
                }
            }
            break;
        default: break;  // None, and any damaged mode
    }
}

double shape(const CellsShaping& s, double dome) { return gain_at(s.contrast, bias_at(s.bias, dome)); }

double shaped(const CellsParams& p, double x, double y) {
    const double dome = cell_dome(x, y);
    // The gaps (about a tenth of the plane) skip both powers. The dome is never -0,
    // but the test keeps that case from the gap value, whose power it would not be.
    if (dome == 0 && !std::signbit(dome)) return p.shaping.gap;
    return shape(p.shaping, dome);
}

}  // namespace

CellsShaping cells_shaping(double bias, double contrast) {
    CellsShaping s{bias_curve(bias), gain_curve(contrast), 0.0};
    s.gap = shape(s, 0.0);
    return s;
}

std::int32_t cells_pass_count(double passes) {
    if (!(passes > 0)) return 0;
    if (passes >= cells_max_passes) return cells_max_passes;
    // The ceiling without a library call (the 32-bit runtime's is slow): truncation
    // is the floor here, raised by one unless passes is whole.
    const auto whole = static_cast<std::int32_t>(passes);
    return whole < passes ? whole + 1 : whole;
}

CellsParams cells_params(const CellsInstance& inst) {
    return {inst.enturbulation,
            cells_turbulence(inst),
            cells_turbulence_decay(inst),
            cells_pass_count(cells_turbulence_passes(inst)),
            inst.shaping};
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
    enturbulate<1>(p, c, &x, &y);
}

double cells_value(const CellsParams& p, const NoiseContext& c, double x, double y) {
    cells_enturbulate(p, c, x, y);
    return shaped(p, x, y);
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

    // The value and its two slope samples, displaced side by side.
    double x[3] = {f.u, f.u + s, f.u}, y[3] = {f.v, f.v, f.v + s};
    enturbulate<3>(p, inst.noise, x, y);
    const double v = shaped(p, x[0], y[0]);
    const double du = -50 * inst.bump_depth * (shaped(p, x[1], y[1]) - v);
    const double dv = -50 * inst.bump_depth * (shaped(p, x[2], y[2]) - v);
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
