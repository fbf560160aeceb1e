// The brick shader's record: defaults, the stored sequence and its version
// rule, init's derived values and table builds, and the shader seen through
// the loaded module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/module.h"
#include "host/settings_store.h"
#include "host/shader_instance.h"
#include "noise/fractal.h"
#include "tests/brick2_support.h"
#include "tests/test_support.h"

namespace {

using namespace jx;
using namespace brick2_test;

// The stored text form of the default record. The version, 240, comes first; the four chipping
// values 1, 1.0, 0.7 and 1.0 and then the seed 1950 close the line.
const char* const default_line =
    " 240 0 2 0.300000 0.100000 0.500000 0.200000 0.015000 120 120 120 2 255 0 0 1 128 128 128 1.000000"
    " 0.300000 255 255 0 0 200 200 200 1.000000 0.200000 0.000000 1.000000 0.000000 0.000000 0.000000"
    " 1 1.000000 0.700000 1.000000 1950";

// Every stored field set away from its default.
void set_everything(Brick2Instance& b) {
    b.mapping = 3;
    b.axis = 1;
    b.brick_width = 0.41;
    b.brick_height = 0.17;
    b.texture_center[0] = -1.5;
    b.texture_center[1] = 2.25;
    // Printed with six decimals, as in default_line, this would become zero; the binary form has
    // to keep it.
    b.texture_center[2] = 1e-7;
    b.row_offset = 0.33;
    b.color_randomization = 0.45;
    b.width_randomization = 0.125;
    b.bump_depth = 2.5;
    b.use_chipping = 0;
    b.chip_size = 3.5;
    b.chip_threshold = 0.55;
    b.chip_depth = 0.25;
    b.brick_noise.seed = -77;
    b.mortar_width = 0.0301;
    b.mortar_color[0] = 1;
    b.mortar_color[1] = 2;
    b.mortar_color[2] = 3;
    b.brick_types = 3;
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i) {
            // Every component gets its own number, 10 to 15 here and 40 to 45 for the noise
            // colours, so a swap of types, channels or the two arrays cannot go unnoticed.
            b.alt_color[t][i] = 10 + 3 * t + i;
            b.noise_color[t][i] = 40 + 3 * t + i;
        }
        // The defaults are 1 for type 2 and 0 for type 3, so flipping changes both where one fixed
        // value would leave one as it was.
        b.use_noise_coloring[t] = 1 - b.use_noise_coloring[t];
        b.noise_size[t] = 0.7 + t;
        b.type_fraction[t] = 0.05 + 0.1 * t;
    }
    // These three are not part of the stored sequence. They are changed so that the round trip can
    // show they do not travel.
    b.chip_noise.fractal_dimension = 0.9;
    b.chip_noise.lacunarity = 2.7;
    b.chip_noise.octaves = 7.5;
}

// Goes field by field because whole records may differ in the chipping fBm and in values that init
// derives. Doubles are compared exactly, without a tolerance.
void expect_stored_fields_equal(const Brick2Instance& a, const Brick2Instance& b) {
    EXPECT_EQ(a.mapping, b.mapping);
    EXPECT_EQ(a.axis, b.axis);
    EXPECT_EQ(a.brick_width, b.brick_width);
    EXPECT_EQ(a.brick_height, b.brick_height);
    EXPECT_EQ(std::memcmp(a.texture_center, b.texture_center, sizeof a.texture_center), 0);
    EXPECT_EQ(a.row_offset, b.row_offset);
    EXPECT_EQ(a.color_randomization, b.color_randomization);
    EXPECT_EQ(a.width_randomization, b.width_randomization);
    EXPECT_EQ(a.bump_depth, b.bump_depth);
    EXPECT_EQ(a.use_chipping, b.use_chipping);
    EXPECT_EQ(a.chip_size, b.chip_size);
    EXPECT_EQ(a.chip_threshold, b.chip_threshold);
    EXPECT_EQ(a.chip_depth, b.chip_depth);
    EXPECT_EQ(a.brick_noise.seed, b.brick_noise.seed);
    EXPECT_EQ(a.mortar_width, b.mortar_width);
    EXPECT_EQ(std::memcmp(a.mortar_color, b.mortar_color, sizeof a.mortar_color), 0);
    EXPECT_EQ(a.brick_types, b.brick_types);
    EXPECT_EQ(std::memcmp(a.alt_color, b.alt_color, sizeof a.alt_color), 0);
    EXPECT_EQ(std::memcmp(a.use_noise_coloring, b.use_noise_coloring, sizeof a.use_noise_coloring), 0);
    EXPECT_EQ(std::memcmp(a.noise_color, b.noise_color, sizeof a.noise_color), 0);
    EXPECT_EQ(std::memcmp(a.noise_size, b.noise_size, sizeof a.noise_size), 0);
    EXPECT_EQ(std::memcmp(a.type_fraction, b.type_fraction, sizeof a.type_fraction), 0);
}

TEST(Brick2Settings, BinaryRoundTripRestoresEveryStoredFieldButNotTheChippingFbm) {
    Owned source = make_brick();
    set_everything(*source);
    jxhost::SettingsWriter w(false);
    jxtest::handler(jx::brick2_handler_activate).save(source.get(), w.state());
    Owned restored = make_brick();
    jxhost::SettingsReader r = jxhost::SettingsReader::from_bytes(w.bytes());
    jxtest::handler(jx::brick2_handler_activate).load(restored.get(), r.state());
    // Load asked for no more values than save wrote; together with the equal fields this shows
    // that both walk the sequence in the same order.
    EXPECT_EQ(r.reads_past_end(), 0);
    expect_stored_fields_equal(*source, *restored);
    // Load leaves the fBm fields alone, so they keep what the new record started with and not the
    // source's 0.9, 2.7 and 7.5.
    EXPECT_EQ(restored->chip_noise.fractal_dimension, 0.7);
    EXPECT_EQ(restored->chip_noise.lacunarity, 2.0);
    EXPECT_EQ(restored->chip_noise.octaves, 4.97);
}

TEST(Brick2Settings, ChippingGroupIsReadFromVersion220On) {
    // Stored values: everything but the chipping group, then the group, then the seed.
    const std::string head =
        " 0 2 0.3 0.1 0.5 0.2 0.015 120 120 120 2 255 0 0 1 128 128 128 1.0 0.3 255 255 0 0 200 200 200"
        " 1.0 0.2 0.0 1.0 0.0 0.0 0.0";
    const std::string group = " 0 4.5 0.25 3.0";
    struct Case {
        int version;
        bool has_group;
    };
    // A damaged negative version still reads every field outside the group.
    const Case cases[] = {{-5, false}, {210, false}, {219, false}, {220, true}, {240, true}, {300, true}};
    // 219 and 220 stand on the two sides of the rule, and 300 shows that later versions still read
    // the group.
    for (const Case& c : cases) {
        Owned inst = make_brick();
        // Marker values that occur neither in the group nor in the defaults, so an untouched field
        // can be told from one that was read.
        inst->use_chipping = 7;
        inst->chip_size = 8;
        inst->chip_threshold = 9;
        inst->chip_depth = 10;
        const std::string line = " " + std::to_string(c.version) + head + (c.has_group ? group : "") + " 4321";
        jxhost::SettingsReader r = jxhost::SettingsReader::from_text(line);
        jxtest::handler(jx::brick2_handler_activate).load(inst.get(), r.state());
        EXPECT_EQ(r.reads_past_end(), 0) << c.version;
        // The seed is last, so it comes out right only if the group was skipped or read as a
        // whole. Reading the group from a line without it would put 4321 into use_chipping and run
        // past the end.
        EXPECT_EQ(inst->brick_noise.seed, 4321) << c.version;
        if (c.has_group) {
            EXPECT_EQ(inst->use_chipping, 0);
            EXPECT_EQ(inst->chip_size, 4.5);
            EXPECT_EQ(inst->chip_threshold, 0.25);
            EXPECT_EQ(inst->chip_depth, 3.0);
        } else {
            EXPECT_EQ(inst->use_chipping, 7) << c.version;
            EXPECT_EQ(inst->chip_size, 8);
            EXPECT_EQ(inst->chip_threshold, 9);
            EXPECT_EQ(inst->chip_depth, 10);
        }
    }
}

TEST(Brick2Init, DerivesSeedsSizesAndUnitColors) {
    struct Case {
        std::int32_t seed, color_seed, chip_seed;
    };
    const Case cases[] = {
        {1950, 23599, 15853}, {0, 21649, 13903}, {-1, 21648, 13902},
        {2147483647, 21648, 13902}, {-2147483647 - 1, 21649, 13903},
    };
    // The row for seed 0 shows the two offsets: 1950 + 21649 = 23599 and 1950 + 13903 = 15853. At
    // the ends of the integer range the results stay non-negative: the largest seed gives the same
    // pair as -1, the smallest the same as 0.
    for (const Case& c : cases) {
        Owned inst = make_brick();
        inst->brick_noise.seed = c.seed;
        brick2_init(inst.get());
        // Init must leave the stored seed alone, as later saves and inits start from it.
        EXPECT_EQ(inst->brick_noise.seed, c.seed);
        EXPECT_EQ(inst->color_noise.seed, c.color_seed) << c.seed;
        EXPECT_EQ(inst->chip_noise.seed, c.chip_seed) << c.seed;
    }
    Owned inst = make_brick();
    brick2_init(inst.get());
    // A cell is a brick and its mortar: 0.3 + 0.015 across and 0.1 + 0.015 up.
    EXPECT_DOUBLE_EQ(inst->cell_width, 0.315);
    EXPECT_DOUBLE_EQ(inst->row_height, 0.115);
    // The factor for 1/255. The checks compare exactly, so the expected values are multiplied by
    // it as well; dividing by 255 could differ in the last bit.
    const double unit = 0.00392156862745098;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inst->mortar_color_unit[i], 120 * unit);
        EXPECT_NEAR(inst->mortar_color_unit[i], 0.470588, 1e-6);
    }
    const double alt[2][3] = {{255 * unit, 0, 0}, {255 * unit, 255 * unit, 0}};
    const double noise[2][3] = {{128 * unit, 128 * unit, 128 * unit}, {200 * unit, 200 * unit, 200 * unit}};
    EXPECT_EQ(std::memcmp(inst->alt_color_unit, alt, sizeof alt), 0);
    EXPECT_EQ(std::memcmp(inst->noise_color_unit, noise, sizeof noise), 0);
}

TEST(Brick2Init, BuildsEachContextFromItsOwnSeed) {
    Owned inst = make_brick();
    // Above the limit of 12, so that the check further down sees init lower it.
    inst->chip_noise.octaves = 20;
    brick2_init(inst.get());

    NoiseContext color{};
    // The seed that init derives for the colour noise from the default 1950. It must be in place
    // before the tables are built from it.
    color.seed = 23599;
    noise_tables_init(0.33, color);
    EXPECT_EQ(inst->color_noise.value_weight, 0.33);
    EXPECT_EQ(std::memcmp(inst->color_noise.tables, color.tables, sizeof color.tables), 0);

    NoiseContext brick{};
    brick.seed = 1950;
    gradient_table_init(brick);
    value_table_init(brick);
    EXPECT_EQ(std::memcmp(inst->brick_noise.tables, brick.tables, sizeof brick.tables), 0);

    NoiseContext chip{};
    chip.seed = 15853;
    chip.fractal_dimension = 0.7;
    chip.lacunarity = 2.0;
    chip.octaves = 20;
    fbm_init(chip);
    EXPECT_EQ(inst->chip_noise.octaves, 12.0);  // limited, and kept
    EXPECT_EQ(std::memcmp(value_table(inst->chip_noise), value_table(chip), 256 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(inst->chip_noise.fbm_exponents, chip.fbm_exponents, sizeof chip.fbm_exponents), 0);

    // A second init rebuilds the same record; new_time changes nothing.
    Owned again = make_brick();
    // The copy already holds derived values, so equal bytes after another init show that init
    // starts from the stored settings and does not add to its own earlier results.
    jxtest::handler(jx::brick2_handler_activate).copy(inst.get(), again.get());
    brick2_init(again.get());
    EXPECT_EQ(std::memcmp(inst.get(), again.get(), sizeof(Brick2Instance)), 0);
    EXPECT_EQ(handler_new_time_none(again.get(), 12, 0.5), nullptr);
    EXPECT_EQ(std::memcmp(inst.get(), again.get(), sizeof(Brick2Instance)), 0);
}

TEST(Brick2Module, FirstServerIsTheBrickHandler) {
    const ServerEntry& e = jxtest::module().info().servers[0];
    EXPECT_STREQ(e.class_name, "ShaderHandler");
    EXPECT_STREQ(e.server_name, "JX_Brick2Shader");
}

TEST(Brick2Module, LoadedShaderDrawsMortarAndBevelledBricks) {
    jxhost::ShaderInstance s(jxtest::module(), "JX_Brick2Shader");
    std::string line = default_line;
    // Switch chipping off: the first of the four values after the texture centre.
    const std::string group = " 1 1.000000 0.700000 1.000000 1950";
    // Replaces the tail by length, because a search for " 1" could match an earlier value. Without
    // chipping, the bevel alone tilts the normals checked below.
    line.replace(line.size() - group.size(), group.size(), " 0 1.000000 0.700000 1.000000 1950");
    // The line has to be loaded before init, which derives its sizes and colours from the loaded
    // fields.
    s.load_text(line);
    s.init();

    // The brick covers 0 to 0.3 of a cell 0.315 wide, so 0.31 falls in the joint beside it.
    ShadeSample mortar = sample_at(0.31, 0.05);
    s.evaluate(mortar);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mortar.color[i], 120 * 0.00392156862745098);
    EXPECT_EQ(mortar.world_normal[2], 1.0);

    ShadeSample edge = sample_at(0.0, 0.05);
    s.evaluate(edge);
    // At the brick's left edge the bevel slope is -5 for a bump depth of 1. Halfway up the brick
    // there is no vertical slope, so the normal is (-5, 0, 1) divided by the square root of 26.
    const double len = std::sqrt(26.0);
    EXPECT_NEAR(edge.world_normal[0], -5 / len, 1e-12);
    EXPECT_NEAR(edge.world_normal[1], 0.0, 1e-12);
    EXPECT_NEAR(edge.world_normal[2], 1 / len, 1e-12);
}

}  // namespace
