// The bumpy shader's panel: two pages on a working copy, the pattern fields on page 2.
#include "panel_test_support.h"
#include "shaders/bumpy/bumpy.h"

namespace {

using namespace panel_test;

// Runs the bumpy panel from a JSON script and checks both the recorded pages and the values left
// in the instance. Every test starts from shader defaults, set in SetUp. run() hands the instance
// to the panel and returns the record, in which the tests look up pages, controls and events. A
// script that gives no answer accepts the pages, so even an empty run can change the instance.
// Tests that run the panel more than once therefore reset the instance or carry its new values
// forward.
struct BumpyPanel : ::testing::Test {
    jx::BumpyInstance inst{};
    void SetUp() override { jx::shader_defaults(jx::bumpy_parts, inst); }
    json run(const json& script = json::object()) { return run_panel(jx::bumpy_panel_activate, &inst, script); }
};

TEST_F(BumpyPanel, FirstPageTitleSizeAndControls) {
    // Not a whole percent, so the slider has to round: 0.456 is shown as 46, and accepting the
    // untouched page stores 0.46.
    inst.contrast = 0.456;
    json t = run();
    // Fatal on failure, because the checks below index both pages.
    ASSERT_EQ(t["pages"].size(), 2u);
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "Bumpy Parameters  Page 1");
    EXPECT_EQ(p["width"], 400);
    EXPECT_EQ(p["height"], 380);
    EXPECT_EQ(kinds_and_labels(p),
              (std::vector<std::string>{"ChoiceControl|Noise: ", "FVecControl|Noise size: ", "ChoiceControl|Mapping: ",
                                        "ChoiceControl|Axis: ", "FVecControl|Texture Center: ",
                                        "FloatControl|Threshold: ", "NumControl|Random Seed: ",
                                        "FVecControl|Texture Velocity: ", "MiniSliderControl|Contrast: ",
                                        "InfoControl|"}));
    // The order matters: an item's position is the number stored in noise_type, so "Sparse Bumps",
    // at position 2, is stored as 2.
    EXPECT_EQ(control(p, 1)["items"], json({"Uniform Bumps", "Masked Bumps", "Sparse Bumps", "fBm",
                                             "Variable Lacunarity", "Seamed"}));
    EXPECT_EQ(control(p, 1)["layout"], 1);
    EXPECT_EQ(control(p, 1)["x"], 120);
    EXPECT_EQ(control(p, 1)["y"], 10);
    EXPECT_EQ(control(p, 3)["layout"], 0);
    // Control numbers start at 1, so this pair is Random Seed (7) and Threshold (6).
    expect_beside(p, 7, 6);
    EXPECT_EQ(control(p, 9)["value"], 46);
    const json& p2 = t["pages"][1];
    EXPECT_EQ(p2["title"], "Bumpy Parameters  Page 2");
    EXPECT_EQ(p2["width"], 470);
    EXPECT_EQ(p2["height"], 300);
    EXPECT_EQ(control(p2, 16)["label"], "");  // the bump depth field, with no axis after it
    EXPECT_EQ(control(p2, 17)["label"], "Adjust Color ");
    // Page 1 is gone before page 2 is created.
    EXPECT_EQ(t["events"][2], "destroy \"Bumpy Parameters  Page 1\"");
    EXPECT_EQ(inst.contrast, 0.46);
}

TEST_F(BumpyPanel, PatternFieldsFollowTheChosenPattern) {
    const std::vector<std::vector<std::string>> expected = {
        {},
        {"FVecControl|Mask Noise Size:", "FloatControl|Mask Threshold:"},
        {"FloatControl|Sparse Threshold:"},
        {"FloatControl|fBm Fractal Dimension (0 to 1): ", "FloatControl|fBm Lacunarity (suggest 1.5 to 6): ",
         "FloatControl|fBm Octaves (1 to 12): "},
        {"FloatControl|Distortion (suggest 0 to 10): "},
        {}};
    for (int pattern = 0; pattern < 6; ++pattern) {
        // The previous pass was accepted and wrote to the instance, so the defaults are restored
        // first.
        jx::shader_defaults(jx::bumpy_parts, inst);
        // The stored pattern differs from the one picked on page 1 in every pass (3 against 2, for
        // example), so page 2 matches only if it follows the pick rather than the instance.
        inst.noise_type = 5 - pattern;
        json t = run({{"pages", {{{"set", {{"Noise: ", pattern}}}}}}});
        std::vector<std::string> fields = kinds_and_labels(t["pages"][1]);
        fields.erase(fields.begin(), fields.begin() + 18);  // the surface group
        EXPECT_EQ(fields, expected[pattern]) << pattern;
    }
}

TEST_F(BumpyPanel, WhatEachPageWrites) {
    const jx::BumpyInstance before = inst;
    // Page 1 is accepted and page 2 cancelled; the edits of both must be dropped, since they live
    // in the working copy until the last page is accepted.
    run({{"pages",
          {{{"set", {{"Noise: ", "Sparse Bumps"}, {"Threshold: ", 0.9}}}},
           {{"set", {{"Sparse Threshold:", 0.125}, {"Roughness", 1}}}, {"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));

    run({{"pages",
          {{{"set", {{"Noise: ", "Sparse Bumps"}, {"Threshold: ", 0.9}, {"Contrast: ", 73}, {"Random Seed: ", 12}}}},
           {{"set", {{"Sparse Threshold:", 0.125}, {"Roughness", 1}}}}}}});
    EXPECT_EQ(inst.noise_type, 2);
    EXPECT_EQ(inst.threshold, 0.9);
    EXPECT_EQ(inst.contrast, 0.73);
    EXPECT_EQ(inst.noise.seed, 12);
    EXPECT_EQ(inst.sparse_threshold, 0.125);
    EXPECT_EQ(inst.surface.adjust_roughness, 1);
    // Uniform bumps shows no pattern field; the others keep their values.
    const jx::BumpyInstance kept = inst;
    // Runs on the values just stored, so a sparse threshold reset to its default would show up
    // against 0.125.
    run({{"pages", {{{"set", {{"Noise: ", "Uniform Bumps"}}}}}}});
    EXPECT_EQ(inst.sparse_threshold, kept.sparse_threshold);
    EXPECT_EQ(inst.mask_threshold, kept.mask_threshold);
    EXPECT_EQ(inst.noise.octaves, kept.noise.octaves);
}

}  // namespace
