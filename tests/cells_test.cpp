// The cells shader: stored form, pass counts, the dome function, displacement and the channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/settings_store.h"
#include "host/shade_sample.h"
#include "noise/math_helpers.h"
#include "shaders/cells/cells.h"
#include "tests/test_support.h"

namespace {

using jx::CellsInstance;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double sqrt3 = 1.73205080757;

CellsInstance fresh() {
    CellsInstance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::cells_parts, inst);
    return inst;
}

CellsInstance ready(int enturbulation = jx::enturbulation_standard) {
    CellsInstance inst = fresh();
    inst.enturbulation = enturbulation;
    jx::cells_init(&inst);
    return inst;
}

jx::ShadeSample sample_at(double x, double y, double z) {
    jx::ShadeSample s = jxhost::default_sample();
    s.object_position[0] = x;
    s.object_position[1] = y;
    s.object_position[2] = z;
    return s;
}

bool any_nan(const jx::ShadeSample& s) {
    const double c[] = {s.world_normal[0], s.world_normal[1], s.world_normal[2], s.color[0],
                        s.color[1],        s.color[2],        s.diffuse};
    for (double v : c)
        if (std::isnan(v)) return true;
    return false;
}

TEST(Cells, LoadReadsEveryFieldWhateverTheVersion) {
    for (const char* version : {"-7", "5", "230", "999"}) {
        SCOPED_TRACE(version);
        CellsInstance inst = fresh();
        auto r = jxhost::SettingsReader::from_text(
            std::string(" ") + version +
            " 3 1 2 3 4 5 6 7 8 9 10 0.25 0.75 77 0.9 0.1 1e9 0.4 5"
            " 3 1 0 10 20 30 2.5 0.2 0.8");
        jxtest::handler(jx::cells_handler_activate).load(&inst, r.state());
        EXPECT_EQ(r.reads_past_end(), 0);
        EXPECT_EQ(inst.mapping, 3);
        EXPECT_EQ(inst.axis, 1);
        EXPECT_EQ(inst.pattern_size[0], 2.0);
        EXPECT_EQ(inst.texture_center[1], 6.0);
        EXPECT_EQ(inst.texture_velocity[2], 10.0);
        EXPECT_EQ(inst.contrast, 0.25);
        EXPECT_EQ(inst.bias, 0.75);
        EXPECT_EQ(inst.noise.seed, 77);
        EXPECT_EQ(jx::cells_turbulence_decay(inst), 0.9);
        EXPECT_EQ(jx::cells_turbulence(inst), 0.1);
        EXPECT_EQ(jx::cells_turbulence_passes(inst), 1e9);
        EXPECT_EQ(inst.noise.reserved, 0.4);
        EXPECT_EQ(inst.noise.distortion, 5.0);
        EXPECT_EQ(inst.enturbulation, 3);  // stored settings alone reach mode 3
        EXPECT_EQ(inst.change_color, 1);
        EXPECT_EQ(inst.change_diffuse, 0);
        EXPECT_EQ(inst.cell_color[2], 30);
        EXPECT_EQ(inst.bump_depth, 2.5);
        EXPECT_EQ(inst.between_cell_diffusion, 0.2);
        EXPECT_EQ(inst.cell_diffusion, 0.8);
    }
}

TEST(Cells, InitAndNewTime) {
    CellsInstance inst = fresh();
    inst.cell_color[1] = 51;
    inst.texture_velocity[0] = 1;
    inst.texture_velocity[2] = -2;
    EXPECT_EQ(jx::cells_new_time(&inst, 4, 2.5), nullptr);
    EXPECT_EQ(inst.velocity_offset[0], 2.5);
    EXPECT_EQ(inst.velocity_offset[1], 0.0);
    EXPECT_EQ(inst.velocity_offset[2], -5.0);
    jx::cells_init(&inst);
    EXPECT_EQ(inst.velocity_offset[0], 0.0);
    EXPECT_EQ(inst.velocity_offset[2], 0.0);
    EXPECT_EQ(inst.cell_color_unit[0], 1.0);
    EXPECT_DOUBLE_EQ(inst.cell_color_unit[1], 0.2);
    EXPECT_EQ(inst.cell_color_unit[2], 0.0);
}

TEST(Cells, PassCounts) {
    const struct {
        double n;
        int passes;
    } cases[] = {
        {3.0, 3}, {3.44, 4}, {0.5, 1}, {1e-300, 1}, {0.0, 0}, {-0.0, 0}, {-2.5, 0}, {nan, 0},
        {64.5, 65}, {1023.5, 1024}, {1024.0, 1024},
        // Damaged counts are bounded.
        {1024.5, jx::cells_max_passes}, {1e9, jx::cells_max_passes}, {inf, jx::cells_max_passes},
    };
    for (const auto& c : cases) EXPECT_EQ(jx::cells_pass_count(c.n), c.passes) << c.n;
    // The library ceiling, which the count was first taken with, on every side of whole counts.
    for (int k = 1; k < jx::cells_max_passes; ++k) {
        for (double n : {std::nextafter(k - 1.0, k + 0.0), k - 0.5, std::nextafter(double(k), 0.0), double(k)})
            EXPECT_EQ(jx::cells_pass_count(n), static_cast<int>(std::ceil(n))) << n;
    }
}

TEST(Cells, DomeValues) {
    EXPECT_EQ(jx::cell_dome(1, 0), 1.0);  // a centre
    EXPECT_EQ(jx::cell_dome(0, 0), 0.0);  // where the cells at -1 and 1 touch
    EXPECT_EQ(jx::cell_dome(2, 0), 0.0);  // where the cells at 1 and 3 touch
    EXPECT_NEAR(jx::cell_dome(1.5, 0), 0.968246, 5e-7);
    EXPECT_EQ(jx::cell_dome(1.5, 0), std::sqrt(1 - 0.0625));
    EXPECT_EQ(jx::cell_dome(0, sqrt3), 1.0);
    EXPECT_EQ(jx::cell_dome(3, -sqrt3 / 2), jx::cell_dome(3, sqrt3 / 2));  // mirrored rows
    // Coordinates that are not numbers fall into the gap; huge ones stay in range.
    for (double x : {nan, inf, -inf}) {
        EXPECT_EQ(jx::cell_dome(x, 0.3), 0.0);
        EXPECT_EQ(jx::cell_dome(0.3, x), 0.0);
    }
    for (double x : {1e300, -1e300, 4294967296.5, -2147483649.25}) {
        const double f = jx::cell_dome(x, -x);
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
}

TEST(Cells, DomeCoversThePlaneWithTouchingDisks) {
    // At every point the value is the dome of the nearest centre of the packing. (Exact
    // negative whole x are avoided: there floor_div and pos_mod disagree by one cell.)
    for (int i = 0; i < 400; ++i) {
        const double x = -3.01 + 0.0371 * i;
        const double y = 2.5 - 0.0223 * i;
        double best = 1e9;
        for (int ci = -5; ci <= 13; ++ci)
            for (int cj = -5; cj <= 3; ++cj) {
                if (((ci + cj) & 1) == 0) continue;
                const double dx = x - ci, dy = y - cj * sqrt3;
                best = std::fmin(best, dx * dx + dy * dy);
            }
        const double expected = best < 1 ? std::sqrt(1 - best * best) : 0.0;
        EXPECT_NEAR(jx::cell_dome(x, y), expected, 1e-12) << x << " " << y;
    }
}

TEST(Cells, EnturbulationModes) {
    const CellsInstance inst = ready();
    const double a = jx::cells_turbulence(inst), d = jx::cells_turbulence_decay(inst);
    jx::CellsParams p = jx::cells_params(inst);
    ASSERT_EQ(p.passes, 4);
    const double reach = a * (1 + d + d * d + d * d * d);  // unit steps of shrinking length
    for (int i = 0; i < 40; ++i) {
        const double x0 = 0.731 * i - 9.0, y0 = 4.0 - 0.377 * i;
        double x, y;

        p.enturbulation = jx::enturbulation_standard;
        x = x0, y = y0;
        jx::cells_enturbulate(p, inst.noise, x, y);
        EXPECT_LE(std::hypot(x - x0, y - y0), reach + 1e-12);
        EXPECT_TRUE(x != x0 || y != y0);

        p.enturbulation = jx::enturbulation_unidirectional;
        x = x0, y = y0;
        jx::cells_enturbulate(p, inst.noise, x, y);
        EXPECT_EQ(y, y0);
        EXPECT_LE(std::fabs(x - x0), reach + 1e-12);
        EXPECT_NE(x, x0);

        // Mode 3 adds A (v + 1) / 2 per pass: never backwards, at most A per pass.
        p.enturbulation = jx::enturbulation_drift;
        x = x0, y = y0;
        jx::cells_enturbulate(p, inst.noise, x, y);
        EXPECT_GE(x, x0);
        EXPECT_GE(y, y0);
        EXPECT_LE(x - x0, 4 * a + 1e-12);
        EXPECT_LE(y - y0, 4 * a + 1e-12);
        EXPECT_TRUE(x != x0 || y != y0);

        for (int mode : {int{jx::enturbulation_none}, 4, -1}) {
            p.enturbulation = mode;
            x = x0, y = y0;
            jx::cells_enturbulate(p, inst.noise, x, y);
            EXPECT_EQ(x, x0);
            EXPECT_EQ(y, y0);
        }
    }
    // No amplitude, no displacement.
    p.enturbulation = jx::enturbulation_standard;
    p.turbulence = 0;
    jx::CellsParams none = p;
    none.enturbulation = jx::enturbulation_none;
    for (int i = 0; i < 40; ++i) {
        const double x = 0.173 * i - 3, y = 0.291 * i - 5;
        EXPECT_EQ(jx::cells_value(p, inst.noise, x, y), jx::cells_value(none, inst.noise, x, y));
    }
}

TEST(Cells, ShapingWithBiasAndGain) {
    const CellsInstance inst = ready(jx::enturbulation_none);
    jx::CellsParams p = jx::cells_params(inst);
    // Neutral shaping leaves the dome as it is.
    EXPECT_EQ(jx::cells_value(p, inst.noise, 1.5, 0.0), jx::cell_dome(1.5, 0.0));
    p.shaping = jx::cells_shaping(0.25, 0.8);
    const double f = jx::cell_dome(1.5, 0.2);
    EXPECT_EQ(jx::cells_value(p, inst.noise, 1.5, 0.2), jx::gain(0.8, jx::bias(0.25, f)));
    // In the gaps (the origin is one) the shaped value is taken once at init: the same
    // powers of +0, also for parameters out of range.
    ASSERT_EQ(jx::cell_dome(0, 0), 0.0);
    for (double b : {0.25, 0.5, 0.0, 1.0, -0.5, 2.0, nan})
        for (double c : {0.8, 0.5, 0.0, 1.0, -1.0, 3.0, nan}) {
            p.shaping = jx::cells_shaping(b, c);
            const double gap = jx::cells_value(p, inst.noise, 0, 0), plain = jx::gain(c, jx::bias(b, 0.0));
            EXPECT_TRUE(std::memcmp(&gap, &plain, sizeof gap) == 0 || (gap != gap && plain != plain)) << b << " " << c;
        }
}

TEST(Cells, DiffuseAndColorFollowTheDome) {
    CellsInstance inst = ready(jx::enturbulation_none);
    inst.change_color = 1;
    // (0.1, 0) is the texture point (1, 0), a centre; the origin is a gap.
    jx::ShadeSample centre = sample_at(0.1, 0, 3);
    jx::cells_evaluate(&inst, &centre);
    EXPECT_EQ(inst.tex_u, 1.0);
    EXPECT_EQ(inst.cell_value, 1.0);
    EXPECT_EQ(centre.diffuse, 1.0);
    EXPECT_EQ(centre.color[0], 1.0);
    EXPECT_EQ(centre.color[1], 0.0);
    EXPECT_EQ(centre.color[2], 0.0);

    jx::ShadeSample gap = sample_at(0, 0, 3);
    jx::cells_evaluate(&inst, &gap);
    EXPECT_EQ(gap.diffuse, 0.6);
    EXPECT_EQ(gap.color[0], 0.5);
    EXPECT_EQ(gap.color[1], 0.5);

    jx::ShadeSample mid = sample_at(0.15, 0.02, 3);
    jx::cells_evaluate(&inst, &mid);
    const double v = inst.cell_value;
    ASSERT_GT(v, 0.1);
    ASSERT_LT(v, 0.99);
    EXPECT_DOUBLE_EQ(mid.diffuse, 0.6 + 0.4 * v);
    EXPECT_DOUBLE_EQ(mid.color[0], 0.5 + 0.5 * v);
    EXPECT_DOUBLE_EQ(mid.color[1], 0.5 - 0.5 * v);
    EXPECT_EQ(mid.color[1], mid.color[2]);

    // Both switches off: only the normal is written.
    inst.change_color = inst.change_diffuse = 0;
    jx::ShadeSample off = sample_at(0.15, 0.02, 3);
    jx::cells_evaluate(&inst, &off);
    EXPECT_EQ(off.diffuse, 0.8);
    EXPECT_EQ(off.color[0], 0.5);
}

TEST(Cells, BumpTiltsTheNormalAcrossTheDome) {
    CellsInstance inst = ready(jx::enturbulation_none);
    inst.mapping = jx::mapping_planar;
    // Left of a centre the dome rises toward +u: the slope is negative and the normal
    // leans toward -x, as a raised dome's flank does.
    jx::ShadeSample s = sample_at(0.05, 0, 0);
    s.spot_size = 0.01;
    jx::cells_evaluate(&inst, &s);
    EXPECT_LT(inst.bump_du, 0);
    EXPECT_LT(s.world_normal[0], 0);
    EXPECT_NEAR(std::hypot(s.world_normal[0], s.world_normal[1], s.world_normal[2]), 1.0, 1e-12);

    // No depth, or no step: the normal keeps its direction.
    for (int k = 0; k < 2; ++k) {
        CellsInstance flat = inst;
        jx::ShadeSample t = sample_at(0.05, 0.03, 0);
        t.world_normal[0] = 0.6;
        t.world_normal[2] = 0.8;
        if (k == 0) flat.bump_depth = 0;
        else t.spot_size = 0;
        jx::cells_evaluate(&flat, &t);
        EXPECT_NEAR(t.world_normal[0], 0.6, 1e-15);
        EXPECT_NEAR(t.world_normal[2], 0.8, 1e-15);
    }
}

TEST(Cells, AngularMappingsMirrorTheAzimuth) {
    for (int mapping : {jx::mapping_cylindrical, jx::mapping_spherical}) {
        CellsInstance inst = ready();
        inst.mapping = mapping;
        inst.pattern_size[0] = 0.7;
        for (double theta : {0.3, 1.2, 2.0, 3.0}) {
            SCOPED_TRACE(::testing::Message() << mapping << " " << theta);
            jx::ShadeSample plus = sample_at(2 * std::cos(theta), 2 * std::sin(theta), 0.4);
            jx::ShadeSample minus = sample_at(2 * std::cos(theta), -2 * std::sin(theta), 0.4);
            jx::cells_evaluate(&inst, &plus);
            const double u = inst.tex_u, v = inst.cell_value;
            EXPECT_NEAR(u, theta / 0.07, 1e-9);
            jx::cells_evaluate(&inst, &minus);
            EXPECT_NEAR(inst.tex_u, u, 1e-12);
            EXPECT_NEAR(inst.cell_value, v, 1e-9);
            EXPECT_NEAR(plus.diffuse, minus.diffuse, 1e-9);
        }
    }
}

TEST(Cells, DamagedSettingsStaySafe) {
    // An unknown mapping or axis falls back to Planar along Z.
    CellsInstance planar = ready();
    CellsInstance damaged = planar;
    damaged.mapping = 17;
    damaged.axis = -3;
    for (int i = 0; i < 10; ++i) {
        jx::ShadeSample a = sample_at(0.13 * i, 0.7 - 0.09 * i, 0.2 * i);
        jx::ShadeSample b = a;
        jx::cells_evaluate(&planar, &a);
        jx::cells_evaluate(&damaged, &b);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    }

    // Zero sizes, huge pass counts, every mode, shaping parameters out of range: the
    // sample gets no NaN.
    struct Damage {
        double size, passes, bias, contrast;
    };
    const Damage damages[] = {
        {0, 3.44, 0.5, 0.5}, {-1, 1e9, 0.5, 0.5}, {1, 3.44, 2.0, 0.5}, {1, 3.44, 0.0, -1.0},
        {1, 3.44, nan, nan}, {1e-300, inf, 1.0, 1.0},
    };
    for (const Damage& d : damages) {
        for (int mode = 0; mode <= 4; ++mode) {
            CellsInstance inst = ready(mode);
            inst.change_color = 1;
            inst.pattern_size[0] = inst.pattern_size[1] = d.size;
            jx::cells_turbulence_passes(inst) = d.passes;
            jx::cells_turbulence_decay(inst) = 1.5;  // a growing amplitude
            inst.bias = d.bias;
            inst.contrast = d.contrast;
            jx::cells_init(&inst);  // which derives the shaping of bias and contrast
            for (double x : {0.37, -2.0, nan, 1e300}) {
                jx::ShadeSample s = sample_at(x, 0.21, -x);
                jx::cells_evaluate(&inst, &s);
                EXPECT_FALSE(any_nan(s)) << "size " << d.size << " mode " << mode << " x " << x;
            }
        }
    }
}

}  // namespace
