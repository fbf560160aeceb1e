// Blending, setting and the axis bump of the surface channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/shade_sample.h"
#include "shading/surface_adjust.h"

namespace {

// Checks how an adjustment block changes a shading sample: blending moves the flagged channels
// toward their targets by a weight, setting writes the targets outright, and the axis bump tilts
// the normal. The tests start from this zeroed block, where every flag is off, and from the host's
// default sample, then switch on what they need. Color takes one more step, since prepare has to
// derive the unit color from the 0 to 255 values first.
jx::SurfaceAdjust none() {
    jx::SurfaceAdjust b;
    std::memset(&b, 0, sizeof b);
    return b;
}

TEST(SurfaceAdjust, AllFlagsOffChangesNothing) {
    jx::SurfaceAdjust b = none();
    // A target that differs from the sample, so a blend or set that ignored the flag would show in
    // the comparison.
    b.diffusion_target = 0.1;
    jx::ShadeSample s = jxhost::default_sample();
    jx::ShadeSample before = s;
    jx::surface_adjust_blend(b, s, 0.7);
    jx::surface_adjust_set(b, s);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

TEST(SurfaceAdjust, BlendAndSetReachTheTargets) {
    jx::SurfaceAdjust b = none();
    b.adjust_diffusion = 1;
    b.diffusion_target = 0.0;
    jx::ShadeSample s = jxhost::default_sample();
    jx::surface_adjust_blend(b, s, 0.25);
    // With target 0 and weight 0.25, three quarters of the start remains: 0.8 becomes 0.6.
    EXPECT_DOUBLE_EQ(s.diffuse, 0.6);

    b.adjust_specularity = b.adjust_luminosity = b.adjust_reflectivity = b.adjust_transparency = 7;
    b.adjust_refraction = b.adjust_roughness = b.adjust_color = -1;  // any non-zero value is on
    b.specularity_target = 0.9;
    b.luminosity_target = 0.3;
    b.reflectivity_target = 0.4;
    b.transparency_target = 0.5;
    b.refraction_target = 1.33;
    b.roughness_target = 0.05;
    b.color_rgb[0] = 255;
    b.color_rgb[1] = 0;
    b.color_rgb[2] = 510;  // out of range: converted like any other
    // Divides by 255 without clamping, so 255 gives 1.0 and 510 gives 2.0. It has to run before
    // the blend and set below, whose color results come from these values.
    jx::surface_adjust_prepare(b);
    EXPECT_EQ(b.color_unit[0], 1.0);
    EXPECT_EQ(b.color_unit[2], 2.0);

    jx::ShadeSample full = jxhost::default_sample();
    // Weight 1 must land on the targets exactly, as setting does, so the loop compares both
    // samples without a tolerance.
    jx::surface_adjust_blend(b, full, 1.0);
    jx::ShadeSample set = jxhost::default_sample();
    jx::surface_adjust_set(b, set);
    for (const jx::ShadeSample* x : {&full, &set}) {
        EXPECT_EQ(x->specular, 0.9);
        EXPECT_EQ(x->diffuse, 0.0);
        EXPECT_EQ(x->luminous, 0.3);
        EXPECT_EQ(x->mirror, 0.4);
        EXPECT_EQ(x->transparency, 0.5);
        EXPECT_EQ(x->refraction_index, 1.33);
        EXPECT_EQ(x->roughness, 0.05);
        EXPECT_EQ(x->color[0], 1.0);
        EXPECT_EQ(x->color[1], 0.0);
        EXPECT_EQ(x->color[2], 2.0);
    }
    // Already at the target: stays there.
    jx::surface_adjust_blend(b, full, 0.37);
    // Mixing 0.9 with 0.9 may still round in the last place, hence the looser comparison.
    EXPECT_DOUBLE_EQ(full.specular, 0.9);
}

TEST(SurfaceAdjust, AxisBumpTurnsThroughHalfACircle) {
    struct Case {
        int axis;
        double w;
        double expect[3];  // texture-frame normal before normalisation, from (0, 0, 1)
    };
    // The angle is pi times (1 + w), running from half a circle at w = 0 to a full one at w = 1.
    // At w = 0.5 it is 1.5 pi, where the sine is -1 and the cosine nearly 0.
    const double s = std::sin(1.5 * 3.141592653589793);
    const double c = std::cos(1.5 * 3.141592653589793);
    // The offset has length w at depth 1. Axis 0 tilts in y and z, axis 1 in x and z, and any
    // other number used here, 3 and -1 included, behaves like 2 and tilts in x and y. For axis 2
    // at w = 0.5 the normal is about (0, -0.5, 1), which normalises to (0, -0.447, 0.894).
    const Case cases[] = {
        {2, 0.5, {0.5 * c, 0.5 * s, 1}}, {2, 1.0, {1, std::sin(2 * 3.141592653589793), 1}},
        {3, 0.5, {0.5 * c, 0.5 * s, 1}}, {-1, 0.5, {0.5 * c, 0.5 * s, 1}},
        {1, 0.5, {0.5 * c, 0, 1 + 0.5 * s}}, {0, 0.5, {0, 0.5 * c, 1 + 0.5 * s}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.axis);
        jx::SurfaceAdjust b = none();
        b.bump_axis = k.axis;
        b.bump_depth = 1.0;
        jx::ShadeSample smp = jxhost::default_sample();
        jx::axis_bump(b, smp, k.w);
        double len = std::sqrt(k.expect[0] * k.expect[0] + k.expect[1] * k.expect[1] + k.expect[2] * k.expect[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(smp.world_normal[i], k.expect[i] / len, 1e-12);
    }
    EXPECT_NEAR(c, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(s, -1.0);
}

TEST(SurfaceAdjust, ZeroDepthBumpPassesTheNormalThroughBothTransforms) {
    jx::SurfaceAdjust b = none();
    b.bump_depth = 0;
    jx::ShadeSample s = jxhost::default_sample();
    const double a = 0.7;
    // The two matrices undo each other: turns by 0.7 and by -0.7 about z. A bump that applied only
    // one of them would leave x at about 0.46 instead of 0.6.
    const double rot[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
    const double inv[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    std::memcpy(s.object_transform, rot, sizeof rot);
    std::memcpy(s.world_transform, inv, sizeof inv);
    // Already of unit length, so normalising does not change it and any difference comes from the
    // transforms.
    s.world_normal[0] = 0.6;
    s.world_normal[1] = 0.0;
    s.world_normal[2] = 0.8;
    jx::axis_bump(b, s, 0.5);
    EXPECT_NEAR(s.world_normal[0], 0.6, 1e-15);
    EXPECT_NEAR(s.world_normal[1], 0.0, 1e-15);
    EXPECT_NEAR(s.world_normal[2], 0.8, 1e-15);
}

}  // namespace
