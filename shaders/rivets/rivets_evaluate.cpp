// The rivets shader's evaluate: panels, rivet cells, dome and bevel slopes, mottling and shade.
#include <cmath>

#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/rivets/rivets.h"
#include "shading/cell_numbers.h"

namespace jx {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double edge_unit = 0.004;   // bevel width per unit of edge width
constexpr double dome_slope = 75.0;
constexpr double bevel_slope = 0.8;

// Slope of the bevel at position `a` inside a panel of `size` with bevel width w:
// strongest at the seam, 0 at the distance w inside. Both comparisons are strict.
double bevel(double a, double size, double w, double depth) {
    if (a < w) return -bevel_slope * depth * std::sqrt(1 - a / w);
    if (a > size - w) return bevel_slope * depth * std::sqrt(1 - (size - a) / w);
    return 0.0;
}

// A spacing that no rivet cell can be measured in: a count of 0 (infinite spacing) or a
// panel size of 0 or NaN.
bool usable_spacing(double s) { return std::isfinite(s) && s != 0; }

// Mottling factor 1 - strength x (1 - m) of an fBm value.
double mottle(double fbm_value, double strength) {
    const double m = clamp(0.68 * (fbm_value - 0.25), 0, 1);
    return 1 - strength * (1 - m);
}

// pos_mod(a, b) and floor_div(a, b) over one quotient q = a / b: both divide a by b first.
double pos_mod_of(double a, double b, double q) {
    double r = a - std::trunc(q) * b;
    if (r < 0) r = r + b;
    return r;
}
std::int32_t floor_div_of(double a, double q) {
    std::int32_t n = trunc_to_int(q);
    if (a < 0 && n > INT32_MIN) n = n - 1;
    return n;
}

// Where (u, v) falls among the panels: the position inside its panel and the panel.
// These three are inlined whole into evaluate, which calls each once.
struct PanelPlace {
    double a, b;
    std::int32_t px, py;
};
[[gnu::always_inline]] inline PanelPlace panel_place(const RivetsInstance& inst, double u, double v) {
    const double qu = u / inst.panel_size_x;
    const double qv = v / inst.panel_size_y;
    return {pos_mod_of(u, inst.panel_size_x, qu), pos_mod_of(v, inst.panel_size_y, qv), floor_div_of(u, qu),
            floor_div_of(v, qv)};
}

[[gnu::always_inline]] inline RivetsPattern pattern_at(const RivetsInstance& inst, double a, double b) {
    RivetsPattern out{false, false, 0.0, 0.0};
    const double sx = inst.rivet_spacing_x;
    const double sy = inst.rivet_spacing_y;

    double rx = 0.0;
    double fy = 0.0;
    // A zero rivet radius along u would divide the ellipse test by zero: no rivet.
    if (usable_spacing(sx) && usable_spacing(sy) && inst.rivet_radius_x != 0) {
        const double qa = a / sx;
        const double qb = b / sy;
        const std::int32_t ci = floor_div_of(a, qa);
        const std::int32_t cj = floor_div_of(b, qb);
        // The last index in 64 bits: a damaged count of INT32_MIN has none in 32.
        const std::int64_t last_i = std::int64_t{inst.rivets_per_panel_x} - 1;
        const std::int64_t last_j = std::int64_t{inst.rivets_per_panel_y} - 1;
        const bool rivet_cell =
            ci == 0 || (inst.double_rivets_x && ci == last_i) || cj == 0 || (inst.double_rivets_y && cj == last_j);
        if (rivet_cell) {
            const double fx = pos_mod_of(a, sx, qa) - sx / 2;
            fy = pos_mod_of(b, sy, qb) - sy / 2;
            rx = fx * inst.rivet_radius_y / inst.rivet_radius_x;
            out.on_rivet = rx * rx + fy * fy <= inst.rivet_radius_sq;
        }
    }
    if (!inst.adjust_bump) return out;

    out.bump_set = true;
    if (out.on_rivet) {
        out.du = dome_slope * inst.rivet_depth * rx;
        out.dv = dome_slope * inst.rivet_depth * fy;
        return out;
    }
    if (inst.panel_edge_x) out.du = bevel(a, inst.panel_size_x, edge_unit * inst.edge_width_x, inst.edge_depth);
    if (inst.panel_edge_y) out.dv = bevel(b, inst.panel_size_y, edge_unit * inst.edge_width_y, inst.edge_depth);
    return out;
}

[[gnu::always_inline]] inline RivetsChannels shade_at(const RivetsInstance& inst, double u, double v,
                                                      std::int32_t px, std::int32_t py, bool on_rivet,
                                                      const double host_color[3], double host_specular) {
    RivetsChannels out{{host_color[0], host_color[1], host_color[2]}, host_specular};
    if (inst.set_rivet_specularity && on_rivet) out.specular = inst.rivet_specularity;
    if (inst.adjust_rivet_color && on_rivet) {
        for (int k = 0; k < 3; ++k) out.color[k] = inst.rivet_color_unit[k];
    }
    if (inst.use_panel_noise && !on_rivet) {
        const double* size = inst.panel_noise_size;
        const double q[3] = {7 * u / size[0], 7 * v / size[1], 7 * (117.4588 * px + 32.1873 * py) / size[2]};
        // The fBm at q and at q / 2 in one call: at the usual lacunarity of 2 the
        // second's octaves are the first's after one more, so their noise is shared.
        const double xs[2] = {q[0], q[0] / 2}, ys[2] = {q[1], q[1] / 2}, zs[2] = {q[2], q[2] / 2};
        double f[2];
        fbm_n(2, xs, ys, zs, f, inst.panel_noise_context);
        // The fBm is finite and clamped, so only an infinite strength (a damaged stream)
        // makes a factor infinite or NaN; the channel is then left as it was.
        const double color_factor = mottle(f[0], inst.noise_strength);
        if (std::isfinite(color_factor)) {
            for (int k = 0; k < 3; ++k) out.color[k] = out.color[k] * color_factor;
        }
        const double specular_factor = mottle(f[1], inst.noise_strength);
        if (std::isfinite(specular_factor)) out.specular = out.specular * specular_factor;
    }
    if (inst.color_randomization > 0.001) {
        const double k_shade = rivets_panel_shade(inst, px, py);
        if (std::isfinite(k_shade)) {
            for (int k = 0; k < 3; ++k) out.color[k] = out.color[k] * k_shade;
        }
    }
    return out;
}

}  // namespace

void rivets_project(TextureFrame& f, const double P[3]) {
    project(f, P);
    if (f.mapping == mapping_cylindrical || f.mapping == mapping_spherical) f.u = pos_mod(f.u, two_pi);
}

RivetsPattern rivets_pattern(const RivetsInstance& inst, double u, double v) {
    const PanelPlace at = panel_place(inst, u, v);
    return pattern_at(inst, at.a, at.b);
}

double rivets_panel_shade(const RivetsInstance& inst, std::int32_t px, std::int32_t py) {
    // The value noise at (py, px, 117), the row index first, read at its lattice point;
    // only a zero's sign may differ, which fabs takes away.
    return 1 - inst.color_randomization * jx::fabs(value_noise_at_lattice(py, px, 117, inst.noise));
}

RivetsChannels rivets_shade(const RivetsInstance& inst, double u, double v, bool on_rivet,
                            const double host_color[3], double host_specular) {
    const PanelPlace at = panel_place(inst, u, v);
    return shade_at(inst, u, v, at.px, at.py, on_rivet, host_color, host_specular);
}

void rivets_evaluate(void* instance, ShadeSample* sample) {
    auto& inst = *static_cast<RivetsInstance*>(instance);
    TextureFrame f;
    texture_frame_begin(f, *sample, inst.mapping, inst.axis, in_plane_common);
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = sample->object_position[k] - inst.texture_center[k];
    rivets_project(f, P);
    inst.tex_u = f.u;
    inst.tex_v = f.v;

    // The panel's place serves the pattern and the shade alike.
    const PanelPlace at = panel_place(inst, f.u, f.v);
    const RivetsPattern pat = pattern_at(inst, at.a, at.b);
    if (pat.bump_set) {
        inst.bump_du = pat.du;
        inst.bump_dv = pat.dv;
        bump_normal(f, rivets_tilt, pat.du, pat.dv);
    }
    // Rewritten with or without a bump.
    normal_from_texture(*sample, f.n);

    const RivetsChannels ch = shade_at(inst, f.u, f.v, at.px, at.py, pat.on_rivet, sample->color, sample->specular);
    for (int k = 0; k < 3; ++k) sample->color[k] = ch.color[k];
    sample->specular = ch.specular;
}

}  // namespace jx
