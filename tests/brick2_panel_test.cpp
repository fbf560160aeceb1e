// The brick shader's panel: main, chipping and type pages, and what each answer keeps.
#include "panel_test_support.h"
#include "shaders/brick2/brick2.h"

namespace {

using namespace panel_test;

// Every test starts from the shader's defaults, with the type count lowered to 1 so that a run
// with no script opens just the main and chipping pages. Tests that want type pages raise the
// count in the record or choose it through the script.
struct Brick2Panel : ::testing::Test {
    jx::Brick2Instance inst{};
    void SetUp() override {
        jx::shader_defaults(jx::brick2_parts, inst);
        inst.brick_types = 1;
    }
    // Entry n of the script's "pages" array belongs to the n-th page opened: "set" changes
    // controls by label and "answer" can cancel. A page with no entry is confirmed as it stands.
    // The returned trace holds the pages as shown and the create and destroy events in order.
    json run(const json& script = json::object()) { return run_panel(jx::brick2_panel_activate, &inst, script); }
};

std::vector<std::string> titles(const json& t) {
    std::vector<std::string> out;
    for (const json& p : t["pages"]) out.push_back(p["title"]);
    return out;
}

TEST_F(Brick2Panel, MainPageTitleSizeAndControls) {
    inst.width_randomization = 0.25;
    // 0.126 lies between two slider steps on purpose: 12.6 percent shows as 13, where cutting off
    // the fraction would give 12.
    inst.color_randomization = 0.126;
    inst.brick_types = 3;
    json t = run();
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "Brick Parameters");
    EXPECT_EQ(p["width"], 580);
    EXPECT_EQ(p["height"], 480);
    EXPECT_EQ(p["x"], 222);
    EXPECT_EQ(p["y"], 144);
    EXPECT_EQ(kinds_and_labels(p),
              (std::vector<std::string>{"ChoiceControl|Axis: ", "ChoiceControl|Mapping: ", "FVecControl|Texture Center: ",
                                        "FloatControl|Brick Width: ", "FloatControl|Brick Height: ",
                                        "FloatControl|Mortar Width: ", "RGBControl|Mortar Color: ",
                                        "FloatControl|Row Offset: ", "FloatControl|Bump Mapping Depth: ",
                                        "SliderControl|Brick Width Randomization (0 for none): ",
                                        "SliderControl|Color Randomization (0 for none): ",
                                        "ChoiceControl|Number of brick types: ", "NumControl|Random Seed: ",
                                        "InfoControl|"}));
    // Controls are numbered from one in the order of the labels above: 1 is the axis, 12 the
    // number of types, 14 the InfoControl at the end.
    EXPECT_EQ(control(p, 1)["items"], json({"X", "Y", "Z"}));
    EXPECT_EQ(control(p, 2)["items"], json({"Planar", "Cylindrical", "Spherical", "Cubic"}));
    // A choice's value is the position in this list counted from zero, so a count of 3 appears
    // below as value 2.
    EXPECT_EQ(control(p, 12)["items"], json({"1", "2", "3"}));
    for (int i : {1, 2, 12}) EXPECT_EQ(control(p, i)["layout"], 0);
    expect_beside(p, 2, 1, 60);
    expect_beside(p, 5, 4);
    expect_beside(p, 7, 6);
    expect_beside(p, 9, 8);
    expect_beside(p, 13, 12, 50);
    EXPECT_EQ(control(p, 14)["x"], 42);
    EXPECT_EQ(control(p, 14)["y"].get<int>(), control(p, 13)["y"].get<int>() + 24);  // its own row
    EXPECT_EQ(control(p, 10)["value"], 25);
    EXPECT_EQ(control(p, 10)["range"], json({0, 100}));
    EXPECT_EQ(control(p, 11)["value"], 13);
    EXPECT_EQ(control(p, 12)["value"], 2);  // three types
    EXPECT_EQ(control(p, 13)["value"], inst.brick_noise.seed);
    EXPECT_EQ(inst.color_randomization, 0.13);  // stored back as the slider holds it
    // 25 percent is a whole slider step, so this value goes through the slider and back unchanged.
    EXPECT_EQ(inst.width_randomization, 0.25);
}

TEST_F(Brick2Panel, ChippingAndTypePages) {
    inst.use_chipping = 1;
    // These values differ from the defaults, so the pages can show them only by reading the
    // instance.
    inst.chip_size = 0.7;
    inst.chip_noise.octaves = 5.5;
    // The per-type arrays leave out type 1, which has no page: index 0 belongs to type 2 and index
    // 1 to type 3.
    inst.type_fraction[1] = 0.6;
    inst.alt_color[1][2] = 77;
    // A choice is set by its item text, a number by its value. The instance still holds one type
    // here, so both type pages come from this choice.
    json t = run({{"pages", {{{"set", {{"Number of brick types: ", "3"}, {"Brick Width: ", 9.0}}}}}}});
    EXPECT_EQ(titles(t), (std::vector<std::string>{"Brick Parameters", "Brick Chipping Parameters",
                                                   "Brick Type 2 Parameters", "Brick Type 3 Parameters"}));
    const json& chip = t["pages"][1];
    EXPECT_EQ(chip["width"], 400);
    EXPECT_EQ(chip["height"], 300);
    EXPECT_EQ(kinds_and_labels(chip),
              (std::vector<std::string>{"BoolControl|Use Chipping", "FloatControl|Relative Chipping Size: ",
                                        "FloatControl|Chipping Threshold (1=less chipping, 0=more): ",
                                        "FloatControl|Chipping Bump Depth: ",
                                        "FloatControl|fBm Fractal Dimension (0 to 1): ",
                                        "FloatControl|fBm Lacunarity (suggest 1.5 to 6): ",
                                        "FloatControl|fBm Octaves (1 to 12): "}));
    EXPECT_EQ(control(chip, 2)["value"], 0.7);
    EXPECT_EQ(control(chip, 7)["value"], 5.5);
    const json& type3 = t["pages"][3];
    EXPECT_EQ(type3["width"], 410);
    EXPECT_EQ(type3["height"], 310);
    EXPECT_EQ(kinds_and_labels(type3),
              (std::vector<std::string>{"FloatControl|Randomize Fraction: ", "RGBControl|Alternate Color: ",
                                        "BoolControl|Use Noise Coloring", "FloatControl|Relative Noise Size: ",
                                        "RGBControl|Noise Color: "}));
    EXPECT_EQ(control(type3, 1)["value"], 0.6);
    // Only the third component was changed above; the other two must still be the record's own.
    EXPECT_EQ(control(type3, 2)["value"], json({inst.alt_color[1][0], inst.alt_color[1][1], 77}));
    // The main page stays created while the chipping page runs, and is gone before the type pages.
    EXPECT_EQ(t["events"][4], "destroy \"Brick Chipping Parameters\"");
    EXPECT_EQ(t["events"][5], "destroy \"Brick Parameters\"");
    EXPECT_EQ(t["events"][6], "create \"Brick Type 2 Parameters\"");
    EXPECT_EQ(inst.brick_types, 3);
    EXPECT_EQ(inst.brick_width, 9.0);
}

// The number of type pages follows the choice just made, not the instance's old count.
TEST_F(Brick2Panel, TypePagesFollowTheChoice) {
    // An old count of 3 with 1 chosen would show pages left over from the instance, and 1 with 3
    // chosen would show missing ones.
    for (int old_types : {1, 3}) {
        for (int chosen : {1, 2, 3}) {
            // A confirmed run writes its choice into the shared record, so each round has to start
            // again from the defaults.
            jx::shader_defaults(jx::brick2_parts, inst);
            inst.brick_types = old_types;
            json t = run({{"pages", {{{"set", {{"Number of brick types: ", std::to_string(chosen)}}}}}}});
            // Main page, chipping page and one page for each type after the first: 2 + (chosen -
            // 1). One type gives 2 pages, three give 4.
            EXPECT_EQ(t["pages"].size(), static_cast<std::size_t>(1 + chosen)) << old_types << " " << chosen;
            EXPECT_EQ(inst.brick_types, chosen);
        }
    }
}

TEST_F(Brick2Panel, WhatEachCancelKeeps) {
    inst.brick_types = 3;
    // Taken after the type count is set, so the byte comparison covers the whole record, including
    // fields that no page shows.
    const jx::Brick2Instance before = inst;
    // Cancel on the main page, then on the chipping page: nothing changes.
    run({{"pages", {{{"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));
    // The main page is confirmed here, yet its row offset is dropped as well: main page edits wait
    // until the later pages have been answered.
    run({{"pages", {{{"set", {{"Row Offset: ", 0.9}}}}, {{"set", {{"Use Chipping", 1}}}, {"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));
    // Cancel on type 3: the confirmed type-2 edit stays, the main and chipping edits go.
    json t = run({{"pages",
                   {{{"set", {{"Row Offset: ", 0.9}, {"Random Seed: ", 5}}}},
                    {{"set", {{"Chipping Bump Depth: ", 4.0}}}},
                    {{"set", {{"Randomize Fraction: ", 0.45}, {"Noise Color: ", {1, 2, 3}}}}},
                    {{"set", {{"Randomize Fraction: ", 0.55}}}, {"answer", "cancel"}}}}});
    // The cancelled page was opened too, so it counts among the four.
    EXPECT_EQ(t["pages"].size(), 4u);
    // Each type page stores its own values when it is confirmed, and a later cancel does not take
    // them back.
    EXPECT_EQ(inst.type_fraction[0], 0.45);
    EXPECT_EQ(inst.noise_color[0][2], 3);
    EXPECT_EQ(inst.type_fraction[1], before.type_fraction[1]);
    EXPECT_EQ(inst.row_offset, before.row_offset);
    EXPECT_EQ(inst.brick_noise.seed, before.brick_noise.seed);
    EXPECT_EQ(inst.chip_depth, before.chip_depth);
}

// With one brick type there are no type pages, so confirming these two is enough for both groups
// of settings to reach the record.
TEST_F(Brick2Panel, ConfirmedPagesCopyTheMainAndChippingSettings) {
    run({{"pages",
          {{{"set",
             {{"Axis: ", "X"},
              {"Mapping: ", "Cubic"},
              {"Texture Center: ", {1, 2, 3}},
              {"Brick Width: ", 2.5},
              {"Brick Height: ", 1.5},
              {"Mortar Width: ", 0.25},
              {"Mortar Color: ", {10, 20, 30}},
              {"Row Offset: ", 0.75},
              {"Bump Mapping Depth: ", -1.0},
              {"Brick Width Randomization (0 for none): ", 40},
              {"Color Randomization (0 for none): ", 7},
              {"Random Seed: ", 321}}}},
           {{"set",
             {{"Use Chipping", 0},
              {"Relative Chipping Size: ", 3.0},
              {"Chipping Threshold (1=less chipping, 0=more): ", 0.2},
              {"Chipping Bump Depth: ", 0.5},
              {"fBm Fractal Dimension (0 to 1): ", 0.8},
              {"fBm Lacunarity (suggest 1.5 to 6): ", 4.0},
              {"fBm Octaves (1 to 12): ", 2.0}}}}}}});
    // The choice texts come back as list positions: X is 0 and Cubic, the last of four, is 3.
    EXPECT_EQ(inst.axis, 0);
    EXPECT_EQ(inst.mapping, 3);
    EXPECT_EQ(inst.texture_center[1], 2.0);
    EXPECT_EQ(inst.brick_width, 2.5);
    EXPECT_EQ(inst.brick_height, 1.5);
    EXPECT_EQ(inst.mortar_width, 0.25);
    EXPECT_EQ(inst.mortar_color[2], 30);
    EXPECT_EQ(inst.row_offset, 0.75);
    EXPECT_EQ(inst.bump_depth, -1.0);
    // The slider's whole percents are divided by 100 again: 40 becomes 0.4 and 7 becomes 0.07.
    EXPECT_EQ(inst.width_randomization, 0.4);
    EXPECT_EQ(inst.color_randomization, 0.07);
    EXPECT_EQ(inst.brick_noise.seed, 321);
    EXPECT_EQ(inst.use_chipping, 0);
    EXPECT_EQ(inst.chip_size, 3.0);
    EXPECT_EQ(inst.chip_threshold, 0.2);
    EXPECT_EQ(inst.chip_depth, 0.5);
    EXPECT_EQ(inst.chip_noise.fractal_dimension, 0.8);
    EXPECT_EQ(inst.chip_noise.lacunarity, 4.0);
    EXPECT_EQ(inst.chip_noise.octaves, 2.0);
}

}  // namespace
