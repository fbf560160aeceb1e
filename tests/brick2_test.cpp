// The brick pattern: layout and joints, mortar, bevel, chipping, types and
// darkening, the tilt through the brick shader's row, and damaged settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "tests/brick2_support.h"

namespace {

using namespace jx;
using namespace brick2_test;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Frame and centred position for a sample, as evaluate builds them.
struct Projected {
    // The frame is built from the sample, the mapping and the axis. It has to come from the same
    // sample as P, since brick2_shade takes the two together.
    TextureFrame f;
    double P[3];
};

// The texture centre is subtracted before project is called, so the pattern's origin lies at
// texture_center and not at the object's origin.
Projected project_sample(const Brick2Instance& inst, const ShadeSample& s) {
    Projected r;
    texture_frame_begin(r.f, s, inst.mapping, inst.axis, in_plane_common);
    for (int k = 0; k < 3; ++k) r.P[k] = s.object_position[k] - inst.texture_center[k];
    project(r.f, r.P);
    return r;
}

// Stops before anything is written to the sample. The tests can then read the cell, layer and raw
// slopes, which the color and the normalised normal from brick2_evaluate do not show.
Brick2Shade shade_pattern(const Brick2Instance& inst, const ShadeSample& s) {
    Projected r = project_sample(inst, s);
    return brick2_shade(inst, r.f, r.P, s.spot_size, s.color);
}

bool same_bits(const ShadeSample& a, const ShadeSample& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Brick2Layout, RowsBricksAndLocalPositionOnTheDefaultWall) {
    Owned inst = plain_wall();
    // The table below is worked out from these two sizes, so other defaults stop the test here
    // instead of failing case by case.
    ASSERT_DOUBLE_EQ(inst->cell_width, 0.315);
    ASSERT_DOUBLE_EQ(inst->row_height, 0.115);
    struct Case {
        double u, v;
        std::int32_t row, col;
        double x_local, y_local;
        bool in_brick;
    };
    // Rows and columns round down, so they go negative left of and below the origin. For v = 0.12,
    // 0.12 / 0.115 = 1.04 gives row 1 with 0.005 left over. That row is shifted by half a cell, so
    // x = 0.1 - 0.1575 = -0.0575, which is column -1, at -0.0575 + 0.315 = 0.2575 from its left
    // end.
    const Case cases[] = {
        {0.1, 0.05, 0, 0, 0.1, 0.05, true},
        {0.31, 0.05, 0, 0, 0.31, 0.05, false},     // the joint at the brick's right end
        {0.1, 0.105, 0, 0, 0.1, 0.105, false},     // the joint above the row
        {0.1, 0.12, 1, -1, 0.2575, 0.005, true},   // the next row, shifted half a cell
        {0.1, -0.01, -1, 0, 0.2575, 0.105, false},
        {-0.01, 0.05, 0, -1, 0.305, 0.05, false},
        {0.0, 0.05, 0, 0, 0.0, 0.05, true},        // both bounds belong to the brick
        {0.3, 0.1, 0, 0, 0.3, 0.1, true},
    };
    for (const Case& c : cases) {
        Brick2Cell cell = brick2_cell(*inst, c.u, c.v);
        EXPECT_EQ(cell.row, c.row) << c.u << " " << c.v;
        EXPECT_EQ(cell.col, c.col) << c.u << " " << c.v;
        EXPECT_NEAR(cell.x_local, c.x_local, 1e-12) << c.u << " " << c.v;
        EXPECT_NEAR(cell.y_local, c.y_local, 1e-12) << c.u << " " << c.v;
        // Without width randomisation a cell has exactly the nominal width, so no tolerance is
        // allowed.
        EXPECT_EQ(cell.cell_width, inst->cell_width);
        EXPECT_EQ(brick2_in_brick(*inst, cell), c.in_brick) << c.u << " " << c.v;
    }
}

TEST(Brick2Evaluate, MortarTakesTheMortarColorAndKeepsEverythingElse) {
    Owned inst = plain_wall();
    // 120 out of 255 as a channel between 0 and 1. The color is compared exactly below, so it is
    // built by the same multiplication; dividing by 255 could differ in the last bit.
    const double grey = 120 * 0.00392156862745098;
    EXPECT_NEAR(grey, 0.470588, 1e-6);
    const double positions[][2] = {{0.31, 0.05}, {0.1, 0.105}, {0.1, -0.01}, {-0.01, 0.05}};
    for (const auto& pos : positions) {
        ShadeSample in = sample_at(pos[0], pos[1]);
        // A slanted normal, still of unit length (0.36 + 0.64 = 1), shows up a tilt in the mortar
        // that a normal along one axis might hide.
        in.world_normal[0] = 0.6;
        in.world_normal[2] = 0.8;
        ShadeSample out = shade(*inst, in);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out.color[i], grey);
        // Only the color differs from what the host passed.
        std::memcpy(out.color, in.color, sizeof in.color);
        EXPECT_TRUE(same_bits(in, out)) << pos[0] << " " << pos[1];
    }
}

TEST(Brick2Evaluate, BevelSlopesRiseTowardEveryEdge) {
    Owned inst = plain_wall();
    struct Case {
        double u, v, bump_depth, du, dv;
    };
    // The slope is 5 x bump_depth at an edge, 3.125 at 0.005 inside it and 0 in the middle. At the
    // left and lower edges it is negative, because the profile falls going into the brick; at the
    // right and upper edges it is positive. The last case is 0.005 from two edges, and each
    // direction gets its own slope.
    const Case cases[] = {
        {0.0, 0.05, 1, -5, 0},          {0.0, 0.05, 2, -10, 0},   {0.005, 0.05, 1, -3.125, 0},
        {0.15, 0.05, 1, 0, 0},          {0.3, 0.05, 1, 5, 0},     {0.15, 0.0, 1, 0, -5},
        {0.15, 0.1, 1, 0, 5},           {0.295, 0.095, 1, 3.125, 3.125},
    };
    for (const Case& c : cases) {
        // Set after brick2_init and not followed by another one: the depth has to take effect when
        // the sample is shaded.
        inst->bump_depth = c.bump_depth;
        Brick2Shade s = shade_pattern(*inst, sample_at(c.u, c.v));
        ASSERT_TRUE(s.in_brick);
        EXPECT_NEAR(s.du, c.du, 1e-9) << c.u << " " << c.v;
        EXPECT_NEAR(s.dv, c.dv, 1e-9) << c.u << " " << c.v;
    }
}

TEST(Brick2Evaluate, SlopesTiltTheNormalThroughTheBrickRowOfEachMapping) {
    // At the corner of brick (0, 0) both slopes are -5; the pairs differ by mapping.
    struct Case {
        std::int32_t mapping;
        double position[3];
        double normal[3];
        double tilted[3];  // before normalisation
    };
    // With slopes of -5, each tilted vector has one component of 1 and two of size 5, so its
    // length is sqrt(51) = 7.141. The first case therefore ends as about (-0.700, -0.700, 0.140).
    const Case cases[] = {
        {mapping_planar, {0, 0, 0}, {0, 0, 1}, {-5, -5, 1}},        // (du, dv)
        {mapping_cubic, {0, 0, 0}, {0, 0, 1}, {-5, -5, 1}},         // Z from the normal
        {mapping_cubic, {0, 0, 0}, {1, 0, 0}, {1, -5, -5}},         // X: p = Z, q = Y
        {mapping_cylindrical, {1, 0, 0}, {1, 0, 0}, {1, -5, 5}},    // (dv, -du)
        {mapping_spherical, {1, 0, 0}, {1, 0, 0}, {1, 5, 5}},       // (-dv, du)
    };
    for (const Case& c : cases) {
        Owned inst = make_brick();
        inst->use_chipping = 0;
        // One brick type and no darkening leave the host's color alone, so the loop below can
        // check that tilting the normal does not touch it.
        inst->brick_types = 1;
        inst->color_randomization = 0;
        inst->mapping = c.mapping;
        brick2_init(inst.get());
        ShadeSample s = sample_at(c.position[0], c.position[1], c.position[2]);
        std::memcpy(s.world_normal, c.normal, sizeof c.normal);
        // Copied out first, because s is overwritten by its shaded version on the next line.
        const double host_color[3] = {s.color[0], s.color[1], s.color[2]};
        s = shade(*inst, s);
        const double len = std::sqrt(c.tilted[0] * c.tilted[0] + c.tilted[1] * c.tilted[1] + c.tilted[2] * c.tilted[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.world_normal[k], c.tilted[k] / len, 1e-12) << c.mapping << " " << k;
            EXPECT_EQ(s.color[k], host_color[k]);
        }
    }
}

TEST(Brick2Evaluate, LayerFollowsTheAxisComponentUnderPlanarAndCubicOnly) {
    Owned inst = plain_wall();
    const double W = inst->cell_width;
    struct Case {
        std::int32_t mapping;
        double z;
        std::int32_t layer;
    };
    // The layer is the axis component divided by W: 0.5 / 0.315 = 1.59 gives 1 and 0.7 / 0.315 =
    // 2.2 gives 2. Below zero it is one less than the truncated quotient, so -0.1 gives -1 and
    // exactly -2 W gives -3, where rounding down would give -2. Cylindrical and spherical mappings
    // stay at 1 however large z is.
    const Case cases[] = {
        {mapping_planar, 0.5, 1},      {mapping_planar, -0.1, -1},          {mapping_planar, -2 * W, -3},
        {mapping_cubic, 0.7, 2},       {mapping_cylindrical, 5.0, 1},       {mapping_cylindrical, -5.0, 1},
        {mapping_spherical, -3.0, 1},
    };
    for (const Case& c : cases) {
        inst->mapping = c.mapping;
        EXPECT_EQ(shade_pattern(*inst, sample_at(0.1, 0.05, c.z)).layer, c.layer) << c.mapping << " " << c.z;
    }
}

TEST(Brick2Evaluate, CylindricalBricksAreLaidOutAlongTheAngle) {
    Owned inst = make_brick();
    inst->use_chipping = 0;
    inst->mapping = mapping_cylindrical;
    brick2_init(inst.get());
    // u = 1 radian whatever the radius: brick 3 of row 0, 1 - 3 W into it.
    for (double radius : {0.5, 2.0, 40.0}) {
        // Angle and height place the brick, so bricks stretch with the radius: at radius 40 a
        // brick 0.3 wide covers 12 units of arc. The height of 0.05 keeps the sample in the middle
        // of row 0.
        ShadeSample s = sample_at(radius * std::cos(1.0), radius * std::sin(1.0), 0.05);
        Brick2Shade b = shade_pattern(*inst, s);
        EXPECT_EQ(b.cell.row, 0);
        EXPECT_EQ(b.cell.col, 3);
        EXPECT_NEAR(b.cell.x_local, 1.0 - 3 * 0.315, 1e-12);
        EXPECT_TRUE(b.in_brick);
    }
}

TEST(Brick2Layout, RandomisedJointsAreSharedByNeighboursSoEachRowCloses) {
    Owned inst = make_brick();
    inst->use_chipping = 0;
    inst->width_randomization = 0.6;
    brick2_init(inst.get());
    const double W = inst->cell_width;
    // These heights fall in rows 0, 1 and -3, so a shifted row and a row below the origin are
    // covered too.
    for (double v : {0.05, 0.17, -0.3}) {
        std::map<std::int32_t, std::pair<double, double>> cells;  // col -> (left end, width)
        std::int32_t row = 0;
        // Steps of 0.0005 from -2 to 2 cross about a dozen cells and land many times in each one,
        // mortar included.
        for (int i = -4000; i <= 4000; ++i) {
            const double u = i * 0.0005;
            Brick2Cell c = brick2_cell(*inst, u, v);
            row = c.row;
            // Takes the row's shift back out, so that column n has its regular place at n x W.
            // Subtracting x_local then gives the left end of the cell.
            const double x = u - c.row * inst->row_offset * W;
            ASSERT_GE(c.x_local, 0.0);
            // x_local comes from a subtraction, so close to the right end rounding may carry it up
            // to the width itself.
            ASSERT_LT(c.x_local, c.cell_width + 1e-12);
            // emplace leaves an existing entry alone. The first sample of a column records its
            // left end and width, and later samples of that column are held against them.
            auto [it, fresh] = cells.emplace(c.col, std::make_pair(x - c.x_local, c.cell_width));
            if (!fresh) {
                EXPECT_NEAR(it->second.first, x - c.x_local, 1e-12);
                EXPECT_EQ(it->second.second, c.cell_width);
            }
            // evaluate keeps the width of the brick it last laid out.
            ShadeSample s = shade(*inst, sample_at(u, v));
            (void)s;
            // The sweep also lands in joints, so the width has to be stored before a mortar sample
            // is finished with.
            EXPECT_EQ(inst->current_cell_width, c.cell_width);
        }
        // A fatal check, because std::next(it) in the loop below is undefined on an empty map.
        ASSERT_GT(cells.size(), 5u);
        for (auto it = cells.begin(); std::next(it) != cells.end(); ++it) {
            auto next = std::next(it);
            if (it == cells.begin()) continue;  // the first is only partly swept
            // Columns follow each other without a gap, so no cell was squeezed out or skipped by
            // the random joints.
            EXPECT_EQ(next->first, it->first + 1);
            // Each joint sits R x wr x W right of its regular place, and ends the brick before it.
            EXPECT_NEAR(it->second.first, it->first * W + brick2_random(inst->brick_noise, row, it->first) * 0.6 * W,
                        1e-12);
            // A width is therefore W plus the difference of two joint shifts. With R = 0.5 for
            // this joint and 0.1 for the next, it is 0.315 - 0.4 x 0.6 x 0.315 = 0.2394.
            EXPECT_NEAR(it->second.first + it->second.second, next->second.first, 1e-12);
        }
    }
}

TEST(Brick2Random, SliceWrapsIn32BitsAndKeepsTheDividendsSign) {
    struct Case {
        std::int32_t i, j, k;
    };
    // In the small cases a step in i adds 20579 and a step in j adds 5495: 6173 + 20579 = 26752,
    // and 6173 - 20579 = -14406, which stays negative instead of being wrapped upward. After
    // 32-bit wrapping, the largest value for both i and j gives the same result as (-1, -1). The
    // smallest integer is written as a subtraction because its magnitude does not fit the type.
    const Case cases[] = {
        {0, 0, 6173},      {1, 0, 26752},  {0, 1, 11668},
        {-1, 0, -14406},   {-1, -1, -19901}, {100000, 0, 25113},
        {2147483647, 2147483647, -19901}, {-2147483647 - 1, 5, -25248},
    };
    for (const Case& c : cases) EXPECT_EQ(brick2_random_slice(c.i, c.j), c.k) << c.i << " " << c.j;
}

// Brick samples of a patch of wall, away from the origin's special values.
std::vector<ShadeSample> wall_patch() {
    std::vector<ShadeSample> out;
    // 2400 samples over roughly 6 by 4 units. The steps are not simple fractions of a cell, so the
    // samples fall at varied places inside the bricks. z = 0.2 is in layer 0.
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < 40; ++j) out.push_back(sample_at(-3.1 + i * 0.1037, -2.2 + j * 0.1093, 0.2));
    }
    return out;
}

TEST(Brick2Types, TypeFractionsChooseTheColorOfWholeBricks) {
    const double host[3] = {0.5, 0.5, 0.5};
    const double red[3] = {255 * 0.00392156862745098, 0, 0};
    const double yellow[3] = {255 * 0.00392156862745098, 255 * 0.00392156862745098, 0};
    struct Case {
        std::int32_t brick_types;
        double f2, f3;
        const double* color;
    };
    // A brick is of type 2 below the first fraction, and of type 3 below the sum of both. The
    // fractions are not clamped before adding: -1 + 2.5 = 1.5 makes each brick yellow, while -1 +
    // 1 = 0 leaves none of them yellow. With one type both fractions are ignored, and with two
    // types the second one is.
    const Case cases[] = {
        {1, 1.0, 1.0, host}, {2, 0.0, 0.5, host},   {2, 1.0, 0.0, red},
        {2, 0.0, 1.0, host}, {3, 0.0, 1.0, yellow}, {3, -1.0, 2.5, yellow}, {3, -1.0, 1.0, host},
    };
    for (const Case& c : cases) {
        Owned inst = make_brick();
        inst->use_chipping = 0;
        inst->color_randomization = 0;
        // Noise coloring would blend the types' colors, and the comparison below is exact.
        inst->use_noise_coloring[0] = inst->use_noise_coloring[1] = 0;
        inst->brick_types = c.brick_types;
        inst->type_fraction[0] = c.f2;
        inst->type_fraction[1] = c.f3;
        brick2_init(inst.get());
        int bricks = 0;
        for (ShadeSample s : wall_patch()) {
            if (!shade_pattern(*inst, s).in_brick) continue;
            ++bricks;
            s = shade(*inst, s);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(s.color[i], c.color[i]) << c.brick_types << " " << c.f2 << " " << c.f3;
        }
        // Guards against a loop that skipped everything. Bricks cover (0.3 / 0.315) x (0.1 /
        // 0.115), about 83% of the wall, so near 2000 of the 2400 samples count.
        EXPECT_GT(bricks, 1000);
    }
}

TEST(Brick2Types, DefaultTypesFollowTheBrickNoiseOfRowColumnAndLayer) {
    Owned inst = make_brick();
    inst->brick_types = 3;
    brick2_init(inst.get());
    // Indexed by type; types start at 1, so entry 0 stays 0.
    int seen[4] = {0, 0, 0, 0};
    for (std::int32_t row = -20; row < 20; ++row) {
        for (std::int32_t col = -20; col < 20; ++col) {
            for (std::int32_t layer : {-1, 0, 4}) {
                const double r = std::fabs(value_noise(row, col, layer, inst->brick_noise));
                // The noise is signed, hence the absolute value above. The second bound, 0.5, is
                // the sum of both fractions and not the second fraction itself.
                const std::int32_t expect = r < 0.3 ? 2 : r < 0.5 ? 3 : 1;
                const std::int32_t t = brick2_type(*inst, row, col, layer);
                ASSERT_EQ(t, expect);
                ++seen[t];
            }
        }
    }
    // Each type has to turn up, or the comparison above would have left a branch untried.
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
}

TEST(Brick2Types, NoiseColoringBlendsTheTypesColorTowardTheNoiseColor) {
    Owned inst = make_brick();
    inst->use_chipping = 0;
    inst->color_randomization = 0;
    inst->type_fraction[0] = 1.0;  // every brick is of type 2
    inst->noise_size[0] = 2.0;
    brick2_init(inst.get());
    int checked = 0;
    for (ShadeSample s : wall_patch()) {
        if (!shade_pattern(*inst, s).in_brick) continue;
        // Read before shading replaces s.
        const double u = s.object_position[0], v = s.object_position[1];
        const double z = 2.0 * 0.045;
        // Unlike the type, this noise is read at the sample's own position, so the color varies
        // within a brick. The third coordinate is 0 and not the layer.
        const double g = std::fabs(value_gradient_noise(u / z, v / z, 0, inst->color_noise));
        s = shade(*inst, s);
        for (int i = 0; i < 3; ++i) {
            // With g = 0.25 the result is three quarters of the type's color and one quarter of
            // the noise color. The comparison is exact, so the blend has to be written in the same
            // form as in the shader.
            EXPECT_EQ(s.color[i], (1 - g) * inst->alt_color_unit[0][i] + g * inst->noise_color_unit[0][i]);
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(Brick2Types, DarkeningScalesEachBrickByItsOwnNumberWhateverTheLayer) {
    Owned inst = make_brick();
    inst->use_chipping = 0;
    inst->brick_types = 1;
    inst->color_randomization = 0.5;
    brick2_init(inst.get());
    for (ShadeSample s : wall_patch()) {
        Brick2Shade b = shade_pattern(*inst, s);
        if (!b.in_brick) continue;
        // The fixed 117 stands where the type lookup passes the layer, which makes the factor the
        // same at any depth. A noise of -0.4 gives 1 - 0.4 x 0.5 = 0.8, so a channel of 0.5
        // becomes 0.4.
        const double factor = 1 - std::fabs(value_noise(b.cell.row, b.cell.col, 117, inst->brick_noise)) * 0.5;
        ShadeSample deep = s;
        // 7.3 / 0.315 = 23.2, so this is layer 23 against layer 0 for the patch. With one brick
        // type, the layer cannot change the color by way of the type either.
        deep.object_position[2] = 7.3;  // another layer, the same brick
        s = shade(*inst, s);
        deep = shade(*inst, deep);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(s.color[i], 0.5 * factor);
            ASSERT_EQ(deep.color[i], s.color[i]);
        }
    }
}

TEST(Brick2Types, OneTypeWithoutDarkeningKeepsTheHostsColorExactly) {
    Owned inst = make_brick();
    inst->brick_types = 1;
    inst->color_randomization = 0;
    brick2_init(inst.get());
    int tilted = 0;
    for (ShadeSample s : wall_patch()) {
        // Not a multiple of 1/255, so a detour through whole color steps would show in the byte
        // comparison.
        s.color[0] = 0.123456789;
        s.color[1] = 0.9;
        s.color[2] = 0.2;
        const bool in_brick = shade_pattern(*inst, s).in_brick;
        ShadeSample out = shade(*inst, s);
        if (!in_brick) continue;
        EXPECT_EQ(std::memcmp(out.color, s.color, sizeof s.color), 0);
        // A changed normal proves that the brick was really shaded and that the color was not kept
        // merely because nothing ran.
        if (out.world_normal[2] != 1.0) ++tilted;
    }
    EXPECT_GT(tilted, 100);
}

double chip_m(const Brick2Instance& inst, double x, double y, double w) {
    // Folds the noise into 0 to 1 without a jump: 1.3 becomes 0.7, and -0.2 wraps to 1.8 and
    // becomes 0.2. A plain wrap would leave cliffs, and differences taken across them would give
    // huge slopes.
    double m = pos_mod(0.44 * fbm(x, y, w, inst.chip_noise), 2);
    return m > 1 ? 2 - m : m;
}

TEST(Brick2Chipping, SlopesComeFromTheFoldedFbmAtTheProjectedPosition) {
    Owned inst = make_brick();
    inst->chip_threshold = 0.0;  // chipping wherever the noise lies
    inst->chip_size = 0.7;
    inst->chip_depth = 1.5;
    brick2_init(inst.get());
    int chipped = 0;
    for (ShadeSample s : wall_patch()) {
        s.spot_size = 0.003;
        Brick2Shade b = shade_pattern(*inst, s);
        if (!b.in_brick) continue;
        double du, dv;
        // The bevel alone, to which chipping adds its own slopes.
        brick2_bevel(*inst, b.cell, du, dv);
        const double sc = 0.1 * 0.7;
        const double x = s.object_position[0] / sc, y = s.object_position[1] / sc;
        // Moves each brick to its own slice of the noise, so chips do not run on across a joint.
        // Row 1, column 2 reads at 490.4 + 17 = 507.4.
        const double w = b.cell.col * 245.2 + b.cell.row * 17.0;
        // The height above the threshold, divided by 1.05 minus the threshold; with a threshold of
        // 0 the divisor is 1.05.
        const double g0 = (chip_m(*inst, x, y, w) - 0) / 1.05;
        // The step is the spot size, added after the division by sc, so it is measured in noise
        // units and does not scale with the chip size.
        const double g1 = (chip_m(*inst, x + 0.003, y, w) - 0) / 1.05;
        const double g2 = (chip_m(*inst, x, y + 0.003, w) - 0) / 1.05;
        // The difference is not divided by the step, so a larger spot gives a larger slope. A rise
        // of 0.01 adds 80 x 1.5 x 0.01 = 1.2.
        EXPECT_EQ(b.du, du + 80 * 1.5 * (g1 - g0));
        EXPECT_EQ(b.dv, dv + 80 * 1.5 * (g2 - g0));
        if (b.du != du) ++chipped;
    }
    EXPECT_GT(chipped, 1000);
}

TEST(Brick2Chipping, NoChippingWhereItCanNotReachOrHasNoStep) {
    Owned off = make_brick();
    off->use_chipping = 0;
    brick2_init(off.get());
    struct Case {
        double threshold, spot_size, chip_depth;
    };
    const Case cases[] = {
        {1.01, 0.001, 1.0},      // the folded noise never exceeds 1
        {0.0, 0.0, 1.0},         // a zero step gives no slope
        {0.0, 0.001, inf},       // no usable depth: the bevel alone
        {0.0, 0.001, -inf},
        {nan_value, 0.001, 1.0},
    };
    for (const Case& c : cases) {
        Owned on = make_brick();
        on->chip_threshold = c.threshold;
        on->chip_depth = c.chip_depth;
        brick2_init(on.get());
        for (ShadeSample s : wall_patch()) {
            s.spot_size = c.spot_size;
            // Both instances get the same spot size, so chipping is the only thing that could tell
            // them apart. The whole sample must match bit for bit, color included.
            ASSERT_TRUE(same_bits(shade(*on, s), shade(*off, s))) << c.threshold << " " << c.spot_size;
        }
    }
}

// Every channel the brick shader writes is a number, and the normal is either the
// host's or of unit length.
void expect_sound(const ShadeSample& in, const ShadeSample& out, const char* what) {
    // A failing ASSERT leaves this helper but not the test that called it, so the remaining
    // samples are still checked.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::isfinite(out.color[i])) << what;
    // Compared as bytes, because a host normal holding NaN may be passed through unchanged and
    // would not equal itself by value.
    const bool kept = std::memcmp(in.world_normal, out.world_normal, sizeof in.world_normal) == 0;
    if (!kept) {
        double len2 = 0;
        for (double c : out.world_normal) {
            ASSERT_TRUE(std::isfinite(c)) << what;
            len2 += c * c;
        }
        ASSERT_NEAR(len2, 1.0, 1e-12) << what;
    }
    // With color and normal put back to the input's, any difference left is a write to a channel
    // the shader must not touch.
    ShadeSample rest = out;
    std::memcpy(rest.color, in.color, sizeof in.color);
    std::memcpy(rest.world_normal, in.world_normal, sizeof in.world_normal);
    ASSERT_TRUE(same_bits(rest, in)) << what;
}

TEST(Brick2BadInput, DamagedSettingsAndSamplesGiveSoundChannels) {
    struct Setting {
        const char* what;
        void (*apply)(Brick2Instance&);
    };
    // Several entries aim at one division or overflow. 0.015 - 0.015 makes a cell of width 0,
    // 1e308 + 1e308 overflows to infinity, dividing by 1e-310 overflows in turn, and a chip
    // threshold of 1.05 makes the divisor 1.05 - 1.05 = 0.
    const Setting settings[] = {
        {"defaults", [](Brick2Instance&) {}},
        {"zero width", [](Brick2Instance& b) { b.brick_width = 0; }},
        {"negative width", [](Brick2Instance& b) { b.brick_width = -0.3; }},
        {"zero cell", [](Brick2Instance& b) { b.brick_width = 0.015; b.mortar_width = -0.015; }},
        {"zero height", [](Brick2Instance& b) { b.brick_height = 0; }},
        {"negative height", [](Brick2Instance& b) { b.brick_height = -0.1; }},
        {"zero row", [](Brick2Instance& b) { b.brick_height = 0; b.mortar_width = 0; }},
        {"negative mortar", [](Brick2Instance& b) { b.mortar_width = -0.05; }},
        {"huge sizes", [](Brick2Instance& b) { b.brick_width = 1e308; b.brick_height = 1e308; b.mortar_width = 1e308; }},
        {"tiny sizes", [](Brick2Instance& b) { b.brick_width = 1e-310; b.brick_height = 1e-310; b.mortar_width = 0; }},
        {"NaN sizes", [](Brick2Instance& b) { b.brick_width = nan_value; b.brick_height = nan_value; }},
        {"bad mapping", [](Brick2Instance& b) { b.mapping = 9; }},
        {"negative mapping", [](Brick2Instance& b) { b.mapping = -2147483647 - 1; b.axis = 7; }},
        {"bad axis", [](Brick2Instance& b) { b.axis = -1; }},
        {"cylindrical", [](Brick2Instance& b) { b.mapping = mapping_cylindrical; b.width_randomization = 1; }},
        {"spherical", [](Brick2Instance& b) { b.mapping = mapping_spherical; b.brick_types = 3; }},
        {"cubic", [](Brick2Instance& b) { b.mapping = mapping_cubic; }},
        {"wild randomisation", [](Brick2Instance& b) { b.width_randomization = 1e300; b.color_randomization = inf; }},
        {"negative randomisation", [](Brick2Instance& b) { b.width_randomization = -1; b.color_randomization = -1; }},
        {"NaN randomisation", [](Brick2Instance& b) { b.width_randomization = nan_value; b.color_randomization = nan_value; }},
        {"huge offset", [](Brick2Instance& b) { b.row_offset = 1e300; }},
        {"bump depth", [](Brick2Instance& b) { b.bump_depth = inf; b.chip_depth = -inf; }},
        {"NaN bump depth", [](Brick2Instance& b) { b.bump_depth = nan_value; }},
        {"zero chip size", [](Brick2Instance& b) { b.chip_size = 0; b.chip_threshold = 0; }},
        {"NaN chipping", [](Brick2Instance& b) { b.chip_size = nan_value; b.chip_threshold = nan_value; }},
        {"threshold at the pole", [](Brick2Instance& b) { b.chip_threshold = 1.05; }},
        {"octaves", [](Brick2Instance& b) { b.chip_noise.octaves = nan_value; b.chip_noise.lacunarity = 1e10; }},
        {"types", [](Brick2Instance& b) { b.brick_types = 2147483647; b.type_fraction[0] = nan_value; }},
        {"noise size", [](Brick2Instance& b) { b.brick_types = 3; b.type_fraction[0] = 1; b.noise_size[0] = 0; }},
        {"wild colors", [](Brick2Instance& b) { b.mortar_color[0] = -2147483647 - 1; b.alt_color[0][1] = 2147483647; }},
        {"centre", [](Brick2Instance& b) { b.texture_center[0] = inf; b.texture_center[1] = -1e308; }},
        {"seed", [](Brick2Instance& b) { b.brick_noise.seed = -2147483647 - 1; }},
    };
    std::vector<ShadeSample> samples;
    // Besides NaN and infinities, these include finite positions whose row or column does not fit
    // 32 bits: 2.1e9 / 0.315 is about 6.7e9. The last one is so small that it is subnormal.
    const double positions[][3] = {
        {0.1, 0.05, 0},     {0.0, 0.0, 0.0},      {nan_value, 0.05, 0}, {0.1, nan_value, nan_value},
        {1e300, -1e300, 1e300}, {-1e300, 1e300, -1e300}, {inf, -inf, inf}, {-3e9, 4e9, -5e9},
        {2.1e9, -2.2e9, 1e15}, {1e-320, -1e-320, 0},
    };
    for (const auto& p : positions) {
        ShadeSample s = sample_at(p[0], p[1], p[2]);
        samples.push_back(s);
        // The changes pile up on the same s: first no step, then also a zero normal, then NaN in
        // both the normal and the spot size.
        s.spot_size = 0;
        samples.push_back(s);
        s.world_normal[2] = 0;  // zero-length normal
        samples.push_back(s);
        s.world_normal[0] = nan_value;
        s.spot_size = nan_value;
        samples.push_back(s);
        s = sample_at(p[0], p[1], p[2]);
        // Squaring 1e300 overflows, so a length taken as a plain root of summed squares would be
        // infinite.
        s.world_normal[0] = 1e300;
        s.world_normal[1] = -1e300;
        s.world_normal[2] = 0;
        samples.push_back(s);
    }
    for (const Setting& setting : settings) {
        Owned inst = make_brick();
        // Applied to a fresh instance and before brick2_init, so damage does not carry over
        // between settings and init has to cope with it as well.
        setting.apply(*inst);
        brick2_init(inst.get());
        for (const ShadeSample& in : samples) {
            ShadeSample out = shade(*inst, in);
            expect_sound(in, out, setting.what);
        }
    }
}

TEST(Brick2BadInput, DamagedMappingDrawsPlanarAndDamagedAxisDrawsZ) {
    Owned planar_z = make_brick();
    brick2_init(planar_z.get());
    Owned bad_mapping = make_brick();
    bad_mapping->mapping = 4;
    brick2_init(bad_mapping.get());
    Owned bad_axis = make_brick();
    bad_axis->axis = 3;
    brick2_init(bad_axis.get());
    // The reference keeps its default mapping and axis. Equal bits mean that a damaged value
    // selects the very same path, not merely a similar picture.
    for (const ShadeSample& s : wall_patch()) {
        ShadeSample expect = shade(*planar_z, s);
        EXPECT_TRUE(same_bits(shade(*bad_mapping, s), expect));
        EXPECT_TRUE(same_bits(shade(*bad_axis, s), expect));
    }
}

}  // namespace
