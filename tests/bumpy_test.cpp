// The bumpy shader: stored form and its version rules, table builds, its two noises,
// the threshold and the channel set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "host/settings_store.h"
#include "host/shade_sample.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/bumpy/bumpy.h"
#include "tests/test_support.h"

namespace {

using jx::BumpyInstance;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

BumpyInstance fresh() {
    BumpyInstance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::bumpy_parts, inst);
    return inst;
}

BumpyInstance ready(int noise_type) {
    BumpyInstance inst = fresh();
    inst.noise_type = noise_type;
    jx::bumpy_init(&inst);
    return inst;
}

jx::ShadeSample sample_at(double x, double y, double z) {
    jx::ShadeSample s = jxhost::default_sample();
    s.object_position[0] = x;
    s.object_position[1] = y;
    s.object_position[2] = z;
    return s;
}

std::string save_text(const BumpyInstance& inst) {
    jxhost::SettingsWriter w(true);
    jxtest::handler(jx::bumpy_handler_activate).save(&inst, w.state());
    return w.text_line();
}

jx::BumpyPatternParams params(const BumpyInstance& inst) {
    return {inst.noise_type, inst.contrast_curve, inst.mask_threshold,
            {inst.mask_size[0], inst.mask_size[1], inst.mask_size[2]}};
}

// A stored stream of the given version holding only the fields that version has.
std::string old_stream(int version) {
    std::ostringstream o;
    o << ' ' << version << " 4";          // noise_type
    if (version >= 30) o << " 2";         // mapping
    o << " 1 2 3 4 5 6 7 8 9 10 0.25";   // axis, sizes, centre, velocity, threshold
    if (version >= 50) o << " 0.8";       // contrast
    o << " 99";                           // seed
    if (version >= 60) o << " 0.7 3.5 8 0.9 6";
    o << " 0.4 20 21 22";                 // mask threshold and size
    o << " 0 0 1 1 1 1 1 1 1 10 20 30";   // flags, color
    o << " 2.5 0.1 0.2 0.3 0.4 0.5 0.6 0.7";
    return o.str();
}

TEST(Bumpy, LoadFollowsTheVersionRules) {
    for (int version : {25, 55, 220, 300}) {
        SCOPED_TRACE(version);
        BumpyInstance inst = fresh();
        inst.sparse_threshold = 0.3;
        auto r = jxhost::SettingsReader::from_text(old_stream(version));
        jxtest::handler(jx::bumpy_handler_activate).load(&inst, r.state());
        EXPECT_EQ(r.reads_past_end(), 0);
        EXPECT_EQ(inst.noise_type, 4);
        EXPECT_EQ(inst.mapping, version >= 30 ? 2 : 0);
        EXPECT_EQ(inst.axis, 1);
        EXPECT_EQ(inst.noise_size[0], 2.0);
        EXPECT_EQ(inst.texture_velocity[2], 10.0);
        EXPECT_EQ(inst.threshold, 0.25);
        EXPECT_EQ(inst.contrast, version >= 50 ? 0.8 : 0.5);
        EXPECT_EQ(inst.noise.seed, 99);
        const bool fractal = version >= 60;
        EXPECT_EQ(inst.noise.fractal_dimension, fractal ? 0.7 : 0.1);
        EXPECT_EQ(inst.noise.lacunarity, fractal ? 3.5 : 2.0);
        EXPECT_EQ(inst.noise.octaves, fractal ? 8.0 : 4.74);
        EXPECT_EQ(inst.noise.reserved, fractal ? 0.9 : 0.3);
        EXPECT_EQ(inst.noise.distortion, fractal ? 6.0 : 3.0);
        // The mask values are read in their place whatever the version.
        EXPECT_EQ(inst.mask_threshold, 0.4);
        EXPECT_EQ(inst.mask_size[2], 22.0);
        EXPECT_EQ(inst.surface.adjust_color, 0);
        EXPECT_EQ(inst.surface.adjust_bump, 0);
        EXPECT_EQ(inst.surface.adjust_roughness, 1);
        EXPECT_EQ(inst.surface.color_rgb[2], 30);
        EXPECT_EQ(inst.surface.bump_depth, 2.5);
        EXPECT_EQ(inst.surface.roughness_target, 0.7);
        // Not stored, so not read.
        EXPECT_EQ(inst.sparse_threshold, 0.3);
    }
}

TEST(Bumpy, SparseThresholdIsNotStored) {
    BumpyInstance a = fresh();
    a.sparse_threshold = 0.2;
    a.contrast = 0.65;
    const std::string text = save_text(a);
    jx::error_text err = nullptr;
    auto* b = static_cast<BumpyInstance*>(jxtest::handler(jx::bumpy_handler_activate).create(&err));
    ASSERT_NE(b, nullptr);
    auto r = jxhost::SettingsReader::from_text(text);
    jxtest::handler(jx::bumpy_handler_activate).load(b, r.state());
    EXPECT_EQ(b->contrast, 0.65);
    EXPECT_EQ(b->sparse_threshold, 0.75);
    EXPECT_EQ(save_text(*b), text);
    jx::handler_destroy(b);
}

TEST(Bumpy, SparseTableWithTheDefaults) {
    BumpyInstance inst = ready(jx::bumpy_sparse);
    const double first[8] = {0.498322199331, 0, 0, 0, 0.169359566257, 0, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(inst.sparse_table[k], first[k], 5e-13) << k;
    int nonzero = 0;
    for (double v : inst.sparse_table) {
        nonzero += v != 0;
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_EQ(nonzero, 57);

    // The same seed builds the same table; the threshold decides how many knots are flat.
    BumpyInstance again = ready(jx::bumpy_sparse);
    EXPECT_EQ(std::memcmp(inst.sparse_table, again.sparse_table, sizeof inst.sparse_table), 0);
    double table[256];
    jx::sparse_table_init(inst.noise, 1.01, table);
    for (double v : table) EXPECT_EQ(v, 0.0);
    jx::sparse_table_init(inst.noise, 0.0, table);
    for (double v : table) EXPECT_GT(v, 0.0);
}

TEST(Bumpy, MaskedGradientTable) {
    BumpyInstance inst = ready(jx::bumpy_masked);
    EXPECT_NEAR(jx::value_table(inst.noise)[0], 0.652846618394, 5e-13);
    const double* g = jx::gradient_table(inst.noise);
    EXPECT_NEAR(g[0], -0.310129604116, 5e-13);
    EXPECT_NEAR(g[1], 0.003269486473, 5e-13);
    EXPECT_NEAR(g[2], -0.950688665710, 5e-13);
    for (int k = 0; k < 256; ++k) {
        EXPECT_NEAR(g[3 * k] * g[3 * k] + g[3 * k + 1] * g[3 * k + 1] + g[3 * k + 2] * g[3 * k + 2], 1.0, 1e-12);
    }
}

TEST(Bumpy, MaskedNoiseFollowsItsMask) {
    BumpyInstance inst = ready(jx::bumpy_masked);
    const double size[3] = {12, 12, 12};
    // Every corner switched off: (-1.5 + 1) / 2 everywhere.
    for (double t : {1.0, 2.0, inf}) {
        EXPECT_EQ(jx::masked_gradient_noise(0.3, 1.7, -2.2, inst.noise, size, t), -0.25);
        EXPECT_EQ(jx::masked_gradient_noise(-5.5, 0.0, 9.25, inst.noise, size, t), -0.25);
    }
    // Every corner on: the gradient terms vanish on the lattice, leaving the midpoint.
    for (int i = -3; i <= 3; ++i) {
        EXPECT_EQ(jx::masked_gradient_noise(i, 2 * i, -i, inst.noise, size, -1.0), 0.5);
    }
    // The mask is coarse: between lattice points the pattern is continuous.
    const double a = jx::masked_gradient_noise(2.5, 0.5, 0.5, inst.noise, size, 0.5);
    const double b = jx::masked_gradient_noise(2.5 + 1e-9, 0.5, 0.5, inst.noise, size, 0.5);
    EXPECT_NEAR(a, b, 1e-7);
}

TEST(Bumpy, SparseNoise) {
    BumpyInstance inst = ready(jx::bumpy_sparse);
    // On a lattice point the spline passes through the knot.
    for (int i = -2; i <= 2; ++i) {
        const double knot = inst.sparse_table[jx::lattice_hash(i, 3, -1)] * 0.833333333;
        EXPECT_NEAR(jx::sparse_noise(i, 3, -1, inst.sparse_table), knot, 1e-15) << i;
    }
    for (int i = 0; i < 200; ++i) {
        const double v = jx::sparse_noise(0.137 * i - 7, 0.05 * i, 3 - 0.021 * i, inst.sparse_table);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    double flat[256] = {};
    EXPECT_EQ(jx::sparse_noise(0.3, -4.7, 8.1, flat), 0.0);
}

TEST(Bumpy, ContrastCurveAndClamp) {
    for (int type = 0; type < jx::bumpy_noise_type_count; ++type) {
        SCOPED_TRACE(type);
        BumpyInstance inst = ready(type);
        jx::BumpyPatternParams p = params(inst);
        for (int i = 0; i < 30; ++i) {
            const double x = 0.731 * i - 9, y = 2.0 - 0.377 * i, z = 0.1 * i;
            double raw = jx::bumpy_raw(p, inst.noise, inst.sparse_table, x, y, z);
            const jx::BumpyPatternResult r = jx::bumpy_pattern(p, inst.noise, inst.sparse_table, x, y, z, 0.01, 1, false);
            raw = raw > 1 ? 1 : raw < 0 ? 0 : raw;
            EXPECT_NEAR(r.value, raw, 1e-14);
            EXPECT_EQ(r.du, 0.0);
            EXPECT_EQ(r.dv, 0.0);
        }
    }
}

TEST(Bumpy, SlopesAreScaledDifferences) {
    for (int type : {int{jx::bumpy_uniform}, int{jx::bumpy_masked}, int{jx::bumpy_sparse}}) {
        BumpyInstance inst = ready(type);
        // A mask as fine as the lattice, so neighbouring cells have different corners on.
        inst.mask_size[0] = inst.mask_size[1] = inst.mask_size[2] = 1;
        const jx::BumpyPatternParams p = params(inst);
        // Equal, or both not numbers.
        auto same = [](double a, double b) { return a == b || (a != a && b != b); };
        // Steps inside one lattice cell and steps across a cell edge, and steps at the
        // ends of the 32-bit lattice, beyond it and at no number.
        for (double x : {3.3, 2.995, -0.004, -0.0, 2147483647.99, -2147483648.01, 1e300, inf, nan}) {
            SCOPED_TRACE(::testing::Message() << type << " " << x);
            const double y = x - 4.998, z = 0.4, s = 0.02;
            const auto r = jx::bumpy_pattern(p, inst.noise, inst.sparse_table, x, y, z, s, 2.0, true);
            const double fx = jx::bumpy_pattern(p, inst.noise, inst.sparse_table, x + s, y, z, 0, 1, false).value;
            const double fy = jx::bumpy_pattern(p, inst.noise, inst.sparse_table, x, y + s, z, 0, 1, false).value;
            EXPECT_TRUE(same(r.du, (fx - r.value) * 2.0 * -50));
            EXPECT_TRUE(same(r.dv, (fy - r.value) * 2.0 * -50));
            const auto zero = jx::bumpy_pattern(p, inst.noise, inst.sparse_table, x, y, z, 0, 2.0, true);
            EXPECT_EQ(zero.du, 0.0);
            EXPECT_EQ(zero.dv, 0.0);
        }
    }
}

TEST(Bumpy, ThresholdDecidesWhatIsTouched) {
    BumpyInstance inst = ready(jx::bumpy_uniform);
    inst.surface.adjust_bump = 0;
    inst.surface.adjust_diffusion = 1;
    inst.surface.diffusion_target = 0.1;
    inst.threshold = 0;
    // Threshold 0: the normal is renormalised even without the bump, the channels set.
    jx::ShadeSample s = sample_at(0.23, 0.41, 0.05);
    s.world_normal[0] = 0.3;
    s.world_normal[2] = 0.4;
    jx::bumpy_evaluate(&inst, &s);
    ASSERT_GE(inst.bump_value, 0.001);
    EXPECT_NEAR(s.world_normal[0], 0.6, 1e-15);
    EXPECT_NEAR(s.world_normal[2], 0.8, 1e-15);
    EXPECT_EQ(s.diffuse, 0.1);
    const double unit = 150 * jx::unit_per_color_step;
    EXPECT_EQ(s.color[0], unit);
    EXPECT_EQ(s.specular, 0.2);  // not enabled

    // Just above the value: nothing changes, not even the normal's length.
    const double value = inst.bump_value;
    inst.threshold = std::nextafter(value, 2.0);
    jx::ShadeSample t = sample_at(0.23, 0.41, 0.05);
    t.world_normal[0] = 0.3;
    t.world_normal[2] = 0.4;
    const jx::ShadeSample before = t;
    jx::bumpy_evaluate(&inst, &t);
    EXPECT_EQ(inst.bump_value, value);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
}

TEST(Bumpy, ChannelsAreNotSetBelowAThousandth) {
    // Masked bumps with every corner off sink to 0 everywhere.
    BumpyInstance inst = ready(jx::bumpy_masked);
    inst.mask_threshold = 1;
    inst.threshold = 0;
    jx::ShadeSample s = sample_at(0.5, 0.25, 0.0);
    s.world_normal[2] = 2.0;
    jx::bumpy_evaluate(&inst, &s);
    EXPECT_EQ(inst.bump_value, 0.0);
    EXPECT_EQ(s.world_normal[2], 1.0);  // passed the threshold: renormalised
    EXPECT_EQ(s.color[0], 0.5);        // but below 0.001: no channel set
}

TEST(Bumpy, BumpTiltsTheNormal) {
    BumpyInstance inst = ready(jx::bumpy_uniform);
    inst.threshold = 0;
    jx::ShadeSample s = sample_at(0.23, 0.41, 0.05);
    s.spot_size = 0.05;
    jx::bumpy_evaluate(&inst, &s);
    // Planar along Z: the slopes land on x and y before normalisation.
    const double n[3] = {inst.bump_du, inst.bump_dv, 1.0};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1);
    EXPECT_NE(inst.bump_du, 0.0);
    EXPECT_NEAR(s.world_normal[0], n[0] / len, 1e-15);
    EXPECT_NEAR(s.world_normal[1], n[1] / len, 1e-15);
    EXPECT_NEAR(s.world_normal[2], 1 / len, 1e-15);
}

TEST(Bumpy, TextureCoordinates) {
    BumpyInstance inst = ready(jx::bumpy_uniform);
    // Planar along Z: 0.1 along x is one lattice unit of the pattern.
    jx::ShadeSample a = sample_at(0.3, 0.2, 0.7);
    jx::bumpy_evaluate(&inst, &a);
    const double u = inst.tex_u, v = inst.tex_v, w = inst.tex_w;
    jx::ShadeSample b = sample_at(0.4, 0.2, 0.7);
    jx::bumpy_evaluate(&inst, &b);
    EXPECT_NEAR(inst.tex_u - u, 1.0, 1e-14);
    EXPECT_EQ(inst.tex_v, v);
    EXPECT_EQ(inst.tex_w, w);
    EXPECT_NEAR(w, 7.0, 1e-14);

    // The sizes divide before the lattice scale; the centre and the motion are subtracted.
    inst.noise_size[0] = 2;
    inst.noise_size[2] = 0.5;
    inst.texture_center[1] = 0.1;
    inst.texture_velocity[0] = 1;
    jx::bumpy_new_time(&inst, 0, 0.25);
    jx::ShadeSample c = sample_at(0.3, 0.2, 0.7);
    jx::bumpy_evaluate(&inst, &c);
    EXPECT_NEAR(inst.tex_u, (0.3 - 0.25) / 2 * 10, 1e-14);
    EXPECT_NEAR(inst.tex_v, (0.2 - 0.1) * 10, 1e-14);
    EXPECT_NEAR(inst.tex_w, 0.7 / 0.5 * 10, 1e-14);

    // The angular mappings fold the azimuth: +theta and -theta meet, w changes sign.
    for (int mapping : {jx::mapping_cylindrical, jx::mapping_spherical}) {
        BumpyInstance ang = ready(jx::bumpy_uniform);
        ang.mapping = mapping;
        for (double theta : {0.4, 1.9, 3.0}) {
            SCOPED_TRACE(::testing::Message() << mapping << " " << theta);
            jx::ShadeSample p = sample_at(1.5 * std::cos(theta), 1.5 * std::sin(theta), 0.3);
            jx::ShadeSample m = sample_at(1.5 * std::cos(theta), -1.5 * std::sin(theta), 0.3);
            jx::bumpy_evaluate(&ang, &p);
            const double pu = ang.tex_u, pw = ang.tex_w, pv = ang.bump_value;
            EXPECT_NEAR(pu, theta * 10, 1e-12);
            jx::bumpy_evaluate(&ang, &m);
            EXPECT_NEAR(ang.tex_u, pu, 1e-12);
            EXPECT_EQ(ang.tex_w, -pw);
            EXPECT_NE(pw, 0.0);
            (void)pv;
        }
    }
}

TEST(Bumpy, EveryPatternMovesWithTheCentre) {
    // Everything the shader may write, from the normal to the roughness.
    constexpr std::size_t channel_bytes = sizeof(jx::ShadeSample) - offsetof(jx::ShadeSample, world_normal);
    for (int type = 0; type < jx::bumpy_noise_type_count; ++type) {
        SCOPED_TRACE(type);
        BumpyInstance a = ready(type);
        a.threshold = 0.3;
        BumpyInstance b = a;
        b.texture_center[0] = 0.5;
        int touched = 0;
        for (int i = 0; i < 40; ++i) {
            // Binary fractions, so moving by 0.5 and back is exact.
            jx::ShadeSample sa = sample_at(0.03125 * i - 0.5, 0.015625 * i, 0.125);
            jx::ShadeSample sb = sa;
            sb.object_position[0] += 0.5;
            const jx::ShadeSample before = sa;
            jx::bumpy_evaluate(&a, &sa);
            jx::bumpy_evaluate(&b, &sb);
            EXPECT_EQ(std::memcmp(sa.world_normal, sb.world_normal, channel_bytes), 0) << i;
            touched += std::memcmp(sa.world_normal, before.world_normal, channel_bytes) != 0;
            EXPECT_GE(a.bump_value, 0.0);
            EXPECT_LE(a.bump_value, 1.0);
        }
        EXPECT_GT(touched, 0);
    }
}

TEST(Bumpy, DamagedSettingsStaySafe) {
    // An unknown pattern has no tables: init builds none and the sample is left alone.
    for (int type : {-1, 6, 1000000}) {
        BumpyInstance inst = ready(type);
        inst.threshold = 0;
        jx::ShadeSample s = sample_at(0.3, 0.1, 0.2);
        const jx::ShadeSample before = s;
        jx::bumpy_evaluate(&inst, &s);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << type;
    }
    // An unknown mapping or axis falls back to Planar along Z.
    BumpyInstance planar = ready(jx::bumpy_uniform);
    BumpyInstance damaged = planar;
    damaged.mapping = -2;
    damaged.axis = 9;
    for (int i = 0; i < 10; ++i) {
        jx::ShadeSample a = sample_at(0.13 * i, 0.7 - 0.09 * i, 0.2 * i);
        jx::ShadeSample b = a;
        jx::bumpy_evaluate(&planar, &a);
        jx::bumpy_evaluate(&damaged, &b);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    }
    // Zero sizes, out-of-range contrast, huge octaves, hostile positions: no NaN reaches
    // the sample, under every pattern and mapping.
    for (int type = 0; type < jx::bumpy_noise_type_count; ++type) {
        for (int mapping = 0; mapping < 4; ++mapping) {
            for (int damage = 0; damage < 3; ++damage) {
                BumpyInstance inst = fresh();
                inst.noise_type = type;
                inst.mapping = mapping;
                inst.threshold = 0;
                inst.noise.octaves = 1e9;
                if (damage == 0) {
                    inst.noise_size[0] = inst.noise_size[1] = inst.noise_size[2] = 0;
                    inst.mask_size[0] = inst.mask_size[1] = inst.mask_size[2] = 0;
                } else if (damage == 1) {
                    inst.contrast = 3.0;
                } else {
                    inst.contrast = nan;
                    inst.mask_threshold = nan;
                    inst.sparse_threshold = nan;
                }
                jx::bumpy_init(&inst);
                for (double x : {0.37, 0.0, -2.0, 1e300, inf, nan}) {
                    jx::ShadeSample s = sample_at(x, 0.21, -x);
                    jx::bumpy_evaluate(&inst, &s);
                    const double c[] = {s.world_normal[0], s.world_normal[1], s.world_normal[2], s.color[0],
                                        s.diffuse};
                    for (double v : c) {
                        EXPECT_FALSE(std::isnan(v))
                            << "type " << type << " mapping " << mapping << " damage " << damage << " x " << x;
                    }
                }
            }
        }
    }
}

}  // namespace
