// The rivets evaluate against its plain form: the pattern and the shade written as
// each reads on its own (every pos_mod and floor_div dividing afresh, the panel shade
// as the value noise at the panel's lattice point). Every byte of the sample must
// agree, at random and hostile settings and positions, on the path the module took.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/shade_sample.h"
#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/rivets/rivets.h"
#include "tests/test_support.h"

namespace {

using namespace jx;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

namespace plain {

double bevel(double a, double size, double w, double depth) {
    if (a < w) return -0.8 * depth * std::sqrt(1 - a / w);
    if (a > size - w) return 0.8 * depth * std::sqrt(1 - (size - a) / w);
    return 0.0;
}

// Zero, infinite and NaN spacings are rejected here, before pattern divides by them. Negative ones
// pass.
bool usable_spacing(double s) { return std::isfinite(s) && s != 0; }

// Turns noise into a brightness factor. Noise at or below 0.25 gives the full reduction, 1 -
// strength. A value of 0.75 gives m = 0.34, so strength 0.5 yields 1 - 0.5 * 0.66 = 0.67.
double mottle(double fbm_value, double strength) {
    const double m = clamp(0.68 * (fbm_value - 0.25), 0, 1);
    return 1 - strength * (1 - m);
}

// Folds the point into one panel, finds its rivet cell, then tests it against the ellipse at the
// cell's centre. The bump slopes come from that same result.
RivetsPattern pattern(const RivetsInstance& inst, double u, double v) {
    RivetsPattern out{false, false, 0.0, 0.0};
    const double a = pos_mod(u, inst.panel_size_x);
    const double b = pos_mod(v, inst.panel_size_y);
    const double sx = inst.rivet_spacing_x;
    const double sy = inst.rivet_spacing_y;
    double rx = 0.0;
    double fy = 0.0;
    // When this fails, on_rivet stays false but the panel edges below are still worked out. The
    // radius check protects the division by rivet_radius_x.
    if (usable_spacing(sx) && usable_spacing(sy) && inst.rivet_radius_x != 0) {
        const std::int32_t ci = floor_div(a, sx);
        const std::int32_t cj = floor_div(b, sy);
        // Widened before subtracting, because a count of INT32_MIN minus 1 would overflow 32 bits.
        // The hostile layouts use that count.
        const std::int64_t last_i = std::int64_t{inst.rivets_per_panel_x} - 1;
        const std::int64_t last_j = std::int64_t{inst.rivets_per_panel_y} - 1;
        // Rivets run along the first column and first row of cells. The double flags add the last
        // ones, so with 10 rivets across, columns 0 and 9 qualify.
        if (ci == 0 || (inst.double_rivets_x && ci == last_i) || cj == 0 || (inst.double_rivets_y && cj == last_j)) {
            const double fx = pos_mod(a, sx) - sx / 2;
            fy = pos_mod(b, sy) - sy / 2;
            // Scaling x by the radius ratio turns the ellipse into a circle, so one squared radius
            // serves both axes. With radii 2 and 1, an offset of 0.016 counts as 0.008.
            rx = fx * inst.rivet_radius_y / inst.rivet_radius_x;
            out.on_rivet = rx * rx + fy * fy <= inst.rivet_radius_sq;
        }
    }
    // bump_set stays false here, which tells evaluate to leave the stored bump slopes and the
    // normal alone.
    if (!inst.adjust_bump) return out;
    out.bump_set = true;
    // On a rivet the slope grows with distance from its centre and replaces the panel edge slope
    // instead of adding to it.
    if (out.on_rivet) {
        out.du = 75.0 * inst.rivet_depth * rx;
        out.dv = 75.0 * inst.rivet_depth * fy;
        return out;
    }
    if (inst.panel_edge_x) out.du = bevel(a, inst.panel_size_x, 0.004 * inst.edge_width_x, inst.edge_depth);
    if (inst.panel_edge_y) out.dv = bevel(b, inst.panel_size_y, 0.004 * inst.edge_width_y, inst.edge_depth);
    return out;
}

// The order matters: rivet overrides come first, then mottling off the rivets, then the per-panel
// shade, which also darkens an overridden rivet color but leaves specular alone.
RivetsChannels shade(const RivetsInstance& inst, double u, double v, bool on_rivet, const double host_color[3],
                     double host_specular) {
    RivetsChannels out{{host_color[0], host_color[1], host_color[2]}, host_specular};
    if (inst.set_rivet_specularity && on_rivet) out.specular = inst.rivet_specularity;
    if (inst.adjust_rivet_color && on_rivet) {
        for (int k = 0; k < 3; ++k) out.color[k] = inst.rivet_color_unit[k];
    }
    // Whole-panel indices are constant across a panel, which is what gives it a single shade.
    const std::int32_t px = floor_div(u, inst.panel_size_x);
    const std::int32_t py = floor_div(v, inst.panel_size_y);
    if (inst.use_panel_noise && !on_rivet) {
        const double* size = inst.panel_noise_size;
        // The panel indices shift the third noise coordinate, so neighbouring panels show
        // different slices of the noise.
        const double q[3] = {7 * u / size[0], 7 * v / size[1], 7 * (117.4588 * px + 32.1873 * py) / size[2]};
        const double color_factor = mottle(fbm(q[0], q[1], q[2], inst.panel_noise_context), inst.noise_strength);
        // A factor that is not finite is dropped and the color kept. An infinite strength or a
        // zero noise size can produce one.
        if (std::isfinite(color_factor)) {
            for (int k = 0; k < 3; ++k) out.color[k] = out.color[k] * color_factor;
        }
        // Halved coordinates make the specular patches twice as large as the color ones.
        const double specular_factor =
            mottle(fbm(q[0] / 2, q[1] / 2, q[2] / 2, inst.panel_noise_context), inst.noise_strength);
        if (std::isfinite(specular_factor)) out.specular = out.specular * specular_factor;
    }
    // NaN fails this comparison and skips the step. Infinity passes it and is stopped by the
    // finite check below.
    if (inst.color_randomization > 0.001) {
        // The row index goes in before the column index. Swapping them would give panel (2, 3) the
        // shade of panel (3, 2).
        const double k_shade = 1 - inst.color_randomization * jx::fabs(value_noise(py, px, 117.0, inst.noise));
        if (std::isfinite(k_shade)) {
            for (int k = 0; k < 3; ++k) out.color[k] = out.color[k] * k_shade;
        }
    }
    return out;
}

void evaluate(RivetsInstance& inst, ShadeSample& sample) {
    TextureFrame f;
    texture_frame_begin(f, sample, inst.mapping, inst.axis, in_plane_common);
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = sample.object_position[k] - inst.texture_center[k];
    rivets_project(f, P);
    // The texture position and bump slopes are stored because expect_plain compares the instances
    // as well as the samples.
    inst.tex_u = f.u;
    inst.tex_v = f.v;
    const RivetsPattern pat = pattern(inst, f.u, f.v);
    if (pat.bump_set) {
        inst.bump_du = pat.du;
        inst.bump_dv = pat.dv;
        bump_normal(f, rivets_tilt, pat.du, pat.dv);
    }
    // This has to follow bump_normal, which tilts f.n, and it runs even when no bump was set.
    normal_from_texture(sample, f.n);
    const RivetsChannels ch = shade(inst, f.u, f.v, pat.on_rivet, sample.color, sample.specular);
    for (int k = 0; k < 3; ++k) sample.color[k] = ch.color[k];
    sample.specular = ch.specular;
}

}  // namespace plain

// The state wraps modulo 2^32, and the top 24 bits divided by 2^24 give a value from 0 up to but
// not including 1. Fixed seeds make the sequence repeatable.
struct Lcg {
    std::uint32_t state;
    double uniform() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

// Evaluates (u, v, w) both ways on copies of one instance: the samples and the
// instances' working state must agree byte for byte.
void expect_plain(const RivetsInstance& inst, double u, double v, double w) {
    ShadeSample s = jxhost::default_sample();
    s.object_position[0] = u;
    s.object_position[1] = v;
    s.object_position[2] = w;
    ShadeSample t = s;
    // Each path writes working state into its instance, so each gets its own copy.
    RivetsInstance a = inst, b = inst;
    rivets_evaluate(&a, &s);
    plain::evaluate(b, t);
    // Comparing bytes tells 0.0 from -0.0 and accepts NaNs with equal bits, neither of which ==
    // would do.
    ASSERT_EQ(std::memcmp(&s, &t, sizeof s), 0) << u << " " << v << " " << w;
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << u << " " << v << " " << w;
}

RivetsInstance prepared(void (*edit)(RivetsInstance&, Lcg&), Lcg& g) {
    error_text err = nullptr;
    auto* p = static_cast<RivetsInstance*>(jxtest::handler(jx::rivets_handler_activate).create(&err));
    edit(*p, g);
    // Init runs after the edit so that spacings, squared radius and noise tables are derived from
    // the edited settings.
    rivets_init(p);
    RivetsInstance inst;
    std::memcpy(&inst, p, sizeof inst);
    std::free(p);
    return inst;
}

TEST(RivetsReference, RandomLayoutsAgreeWithThePlainForm) {
    Lcg g{31337};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const RivetsInstance inst = prepared(
            [](RivetsInstance& r, Lcg& l) {
                r.mapping = static_cast<std::int32_t>(l.uniform() * 4);
                r.axis = static_cast<std::int32_t>(l.uniform() * 3);
                r.panel_size_x = 0.2 + 3 * l.uniform();
                // About one layout in five gets a negative panel height, between -1.2 and -0.2.
                r.panel_size_y = l.uniform() < 0.2 ? -(0.2 + l.uniform()) : 0.2 + 3 * l.uniform();
                r.rivets_per_panel_x = 1 + static_cast<std::int32_t>(20 * l.uniform());
                r.rivets_per_panel_y = 1 + static_cast<std::int32_t>(20 * l.uniform());
                r.rivet_radius_x = 0.5 + 10 * l.uniform();
                r.rivet_radius_y = 0.5 + 10 * l.uniform();
                r.edge_width_x = 20 * l.uniform();
                r.edge_width_y = 20 * l.uniform();
                r.double_rivets_x = l.uniform() < 0.5;
                r.double_rivets_y = l.uniform() < 0.5;
                r.adjust_bump = l.uniform() < 0.8;
                r.use_panel_noise = l.uniform() < 0.8;
                r.color_randomization = l.uniform() < 0.2 ? 0.0 : l.uniform();
                for (double& c : r.texture_center) c = 4 * l.uniform() - 2;
            },
            g);
        for (int n = 0; n < 300; ++n) {
            // Every third point is drawn from a range of 1000 either way, far from the first
            // panel. The others stay within 3.
            const double scale = n % 3 == 0 ? 1000 : 3;
            // A fatal failure returns from expect_plain alone, so this wrapper is what stops the
            // loop.
            ASSERT_NO_FATAL_FAILURE(expect_plain(inst, scale * (2 * g.uniform() - 1), scale * (2 * g.uniform() - 1),
                                                 scale * (2 * g.uniform() - 1)));
        }
    }
}

TEST(RivetsReference, HostileLayoutsAndPositionsAgreeWithThePlainForm) {
    void (*const edits[])(RivetsInstance&, Lcg&) = {
        [](RivetsInstance&, Lcg&) {},
        [](RivetsInstance& r, Lcg&) { r.rivets_per_panel_x = 0; },
        [](RivetsInstance& r, Lcg&) { r.panel_size_x = 0; },
        [](RivetsInstance& r, Lcg&) { r.panel_size_y = nan_value; },
        [](RivetsInstance& r, Lcg&) { r.panel_size_x = inf; },
        [](RivetsInstance& r, Lcg&) { r.panel_size_y = -1.5; },
        [](RivetsInstance& r, Lcg&) { r.panel_size_x = 1e-300; },
        [](RivetsInstance& r, Lcg&) { r.rivet_radius_x = 0; },
        [](RivetsInstance& r, Lcg&) {
            r.rivets_per_panel_x = std::numeric_limits<std::int32_t>::min();
            r.rivets_per_panel_y = std::numeric_limits<std::int32_t>::max();
        },
        [](RivetsInstance& r, Lcg&) { r.noise_strength = inf; },
        [](RivetsInstance& r, Lcg&) { r.color_randomization = nan_value; },
        [](RivetsInstance& r, Lcg&) { r.color_randomization = inf; },
        [](RivetsInstance& r, Lcg&) { r.panel_noise_size[2] = 0; },
        [](RivetsInstance& r, Lcg&) { r.mapping = 2; },
        [](RivetsInstance& r, Lcg&) { r.mapping = 3; },
    };
    // 2147483648 is one past the int32 maximum, so a panel size of 1 puts the panel index out of
    // range.
    const double coords[] = {0.0, -0.0, 0.002, 0.05, 0.1, 0.55, 1.0, -1.0, -3.95, 1e-300,
                             2147483648.0, 1e300, -1e300, 3e9, nan_value, inf, -inf};
    Lcg g{1};
    for (auto edit : edits) {
        const RivetsInstance inst = prepared(edit, g);
        for (double u : coords) {
            for (double v : coords) {
                ASSERT_NO_FATAL_FAILURE(expect_plain(inst, u, v, 0.25));
                // The second call moves v to the third coordinate, so the projection also meets
                // extreme values there.
                ASSERT_NO_FATAL_FAILURE(expect_plain(inst, u, 0.37, v));
            }
        }
    }
}

}  // namespace
