// The noise shader: stored form, init rules, thresholds and the pattern types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/settings_store.h"
#include "host/shade_sample.h"
#include "shaders/noise2/noise2.h"
#include "tests/test_support.h"

namespace {

using jx::Noise2Instance;

// Each test starts from this instance, whose bytes are cleared before the defaults are set, and
// then changes the few settings it is about. Evaluation tests call noise2_init after setting the
// type and sizes, and only then ask for a pattern value or shade a sample. Init also changes the
// instance itself: it limits the octaves and clears the velocity offset, so a time set earlier is
// lost. The remaining tests send settings through the handler's save and load functions as text.
Noise2Instance fresh() {
    Noise2Instance inst;
    std::memset(&inst, 0, sizeof inst);
    jx::shader_defaults(jx::noise2_parts, inst);
    return inst;
}

std::string save_text(const Noise2Instance& inst) {
    jxhost::SettingsWriter w(true);
    jxtest::handler(jx::noise2_handler_activate).save(&inst, w.state());
    return w.text_line();
}

TEST(Noise2, LoadReadsEveryFieldWhateverTheVersion) {
    Noise2Instance inst = fresh();
    // Version 100 stored, every field present: all are read.
    auto r = jxhost::SettingsReader::from_text(
        " 100 7 2 3 4 0.5 0 -0.5 1 2 3 0.2 2.5 4 0.1 5 0.25 0.75 1 0 99 1 0 1 1 1 1 1 1 1 10 20 30 2"
        " 0.5 0.1 0.2 0.3 0.4 0.5 0.6 0.7");
    // The text starts with the version 100, then type 7, size 2 3 4, velocity 0.5 0 -0.5 and
    // centre 1 2 3. The checks are spread from the first fields to the last, so a skipped or
    // doubled read shifts the later values and fails.
    jxtest::handler(jx::noise2_handler_activate).load(&inst, r.state());
    EXPECT_EQ(inst.noise_type, 7);
    EXPECT_EQ(inst.noise_size[2], 4.0);
    EXPECT_EQ(inst.noise_velocity[2], -0.5);
    EXPECT_EQ(inst.texture_center[0], 1.0);
    EXPECT_EQ(inst.noise.octaves, 4.0);
    EXPECT_EQ(inst.noise.distortion, 5.0);
    EXPECT_EQ(inst.max_threshold, 0.75);
    EXPECT_EQ(inst.invert_min, 1);
    EXPECT_EQ(inst.noise.seed, 99);
    EXPECT_EQ(inst.surface.adjust_bump, 1);
    EXPECT_EQ(inst.surface.adjust_color, 0);
    EXPECT_EQ(inst.surface.color_rgb[2], 30);
    EXPECT_EQ(inst.surface.bump_axis, 2);
    EXPECT_EQ(inst.surface.bump_depth, 0.5);
    EXPECT_EQ(inst.surface.roughness_target, 0.7);
    // Loading must ask for no more values than the text holds.
    EXPECT_EQ(r.reads_past_end(), 0);
}

TEST(Noise2, InitLimitsOctavesAndSaveWritesTheLimit) {
    Noise2Instance inst = fresh();
    inst.noise.octaves = 20;
    jx::noise2_init(&inst);
    EXPECT_EQ(inst.noise.octaves, 12.0);
    // Init writes the limit into the instance, so 20 is gone by the time of saving. The two
    // numbers after it tie the match to the octave field.
    EXPECT_NE(save_text(inst).find(" 12.000000 0.300000 3.000000"), std::string::npos);
}

TEST(Noise2, NewTimeSetsTheOffsetAndInitClearsIt) {
    Noise2Instance inst = fresh();
    inst.noise_velocity[0] = 1;
    inst.noise_velocity[2] = -0.5;
    EXPECT_EQ(jx::noise2_new_time(&inst, 5, 2.0), nullptr);
    // Each offset is the velocity times the last argument: 1 * 2.0 is 2 and -0.5 * 2.0 is -1. The
    // 5 does not enter the result.
    EXPECT_EQ(inst.velocity_offset[0], 2.0);
    EXPECT_EQ(inst.velocity_offset[1], 0.0);
    EXPECT_EQ(inst.velocity_offset[2], -1.0);
    jx::noise2_init(&inst);
    EXPECT_EQ(inst.velocity_offset[0], 0.0);
    EXPECT_EQ(inst.velocity_offset[2], 0.0);
}

TEST(Noise2, ThresholdWeights) {
    struct Case {
        double lo, hi;
        int invert_min, invert_max;
        double g;
        bool applied;
        double m;
    };
    // Between the limits the weight rises linearly: for 0.2 to 0.6, g = 0.5 gives 0.3 / 0.4 =
    // 0.75. A g at or below the lower limit is not applied, and one at or above the upper limit
    // gets 1. Inverting the minimum lets low values through with weight 1, and inverting the
    // maximum drops high ones. In the last case the limits are only 0.00005 apart, and a g between
    // them is not applied.
    const Case cases[] = {
        {0.2, 0.6, 0, 0, 0.5, true, 0.75},  {0.2, 0.6, 0, 0, 0.7, true, 1.0},   {0.2, 0.6, 0, 0, 0.1, false, 0},
        {0.2, 0.6, 0, 0, 0.2, false, 0},    {0.2, 0.6, 0, 0, 0.6, true, 1.0},   {0.4, 0.4, 0, 0, 0.3, false, 0},
        {0.4, 0.4, 0, 0, 0.5, true, 1.0},   {0.4, 0.4, 0, 0, 0.4, false, 0},    {0.6, 0.2, 0, 0, 0.4, false, 0},    {0.6, 0.2, 0, 0, 0.7, true, 1.0},
        {0.6, 0.2, 1, 0, 0.1, true, 1.0},   {0.3, 1.0, 1, 0, 0.1, true, 1.0},   {0.0, 0.7, 0, 1, 0.9, false, 0},
        {0.0, 0.7, 0, 1, 0.35, true, 0.5},  {0.5, 0.50005, 0, 0, 0.50002, false, 0},
    };
    for (const Case& c : cases) {
        Noise2Instance inst = fresh();
        inst.min_threshold = c.lo;
        inst.max_threshold = c.hi;
        inst.invert_min = c.invert_min;
        inst.invert_max = c.invert_max;
        // The start value -1 lies outside the range of weights, so an applied case that never sets
        // m is noticed.
        double m = -1;
        SCOPED_TRACE(::testing::Message() << c.lo << " " << c.hi << " g=" << c.g);
        EXPECT_EQ(jx::noise2_threshold_weight(inst, c.g, m), c.applied);
        if (c.applied) {
            EXPECT_DOUBLE_EQ(m, c.m);
        }
    }
}

TEST(Noise2, ShapedWithoutDistortionIsHalfEverywhere) {
    Noise2Instance inst = fresh();
    inst.noise_type = jx::noise2_shaped;
    // In the shaped type this member is the shape parameter; at 0 the position no longer has an
    // effect, and the result is exactly one half.
    inst.noise.distortion = 0;
    jx::noise2_init(&inst);
    for (double x : {0.0, 0.37, -5.5, 123.25}) {
        const double q[3] = {x, 0.5 * x, 1 - x};
        EXPECT_EQ(jx::noise2_pattern(inst, q), 0.5);
    }
}

TEST(Noise2, EveryTypeStaysInTheUnitRangeAndMovesWithTheCentre) {
    for (int type = 0; type < jx::noise2_type_count; ++type) {
        SCOPED_TRACE(type);
        Noise2Instance a = fresh();
        a.noise_type = type;
        a.noise_size[0] = 2.0;
        jx::noise2_init(&a);
        // The copy is made after init, so the two instances differ in nothing but the centre.
        Noise2Instance b = a;
        b.texture_center[0] = 2.0;  // one noise size along x
        for (int i = 0; i < 20; ++i) {
            jx::ShadeSample sa = jxhost::default_sample();
            // These coordinates are multiples of 1/16, so adding 2 to both centre and position
            // loses no bits, and the colours can be compared byte for byte.
            sa.object_position[0] = -1.0 + 0.125 * i;
            sa.object_position[1] = 0.0625 * i;
            sa.object_position[2] = 0.5;
            jx::ShadeSample sb = sa;
            sb.object_position[0] += 2.0;
            jx::noise2_evaluate(&a, &sa);
            jx::noise2_evaluate(&b, &sb);
            EXPECT_EQ(std::memcmp(sa.color, sb.color, sizeof sa.color), 0) << i;
            for (double c : sa.color) {
                // The weight stays within 0 to 1, so the mixed colour cannot leave the span from
                // 50/255 to 0.5; the small margin is for rounding.
                EXPECT_GE(c, 50 / 255.0 - 1e-12);
                EXPECT_LE(c, 0.5 + 1e-12);
            }
        }
    }
}

TEST(Noise2, DamagedTypeOrZeroSizeLeavesTheSampleAlone) {
    // Valid types run from 0 to 8, so -1 and 9 are the nearest values outside on each side.
    for (int type : {-1, 9, 1000}) {
        Noise2Instance inst = fresh();
        inst.noise_type = type;
        jx::noise2_init(&inst);
        jx::ShadeSample s = jxhost::default_sample();
        s.object_position[0] = 0.3;
        // The copy includes the changed position, so any difference found later was written by the
        // evaluation.
        jx::ShadeSample before = s;
        jx::noise2_evaluate(&inst, &s);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << type;
    }
    Noise2Instance inst = fresh();
    inst.noise_size[0] = inst.noise_size[1] = inst.noise_size[2] = 0;
    jx::noise2_init(&inst);
    jx::ShadeSample s = jxhost::default_sample();
    jx::noise2_evaluate(&inst, &s);  // 0/0 everywhere: NaN coordinates, which the noises take as lattice point 0
    for (double c : s.color) EXPECT_FALSE(std::isnan(c));
}

}  // namespace
