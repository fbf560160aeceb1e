// The shingle shader's panel: the main page's gaps and gradient fields, the type pages.
#include "panel_test_support.h"
#include "shaders/shingle2/shingle2.h"

namespace {

using namespace panel_test;

// Drives the shingle shader's panel with a JSON script and checks both the transcript it returns
// and the record it edits. Each test starts from the defaults set in SetUp, and run() hands that
// same record to the panel, so values accepted in one run are the starting point of the next. A
// script answers the pages in order, setting controls by label.
struct Shingle2Panel : ::testing::Test {
    jx::Shingle2Instance inst{};
    void SetUp() override { jx::shader_defaults(jx::shingle2_parts, inst); }
    json run(const json& script = json::object()) { return run_panel(jx::shingle2_panel_activate, &inst, script); }
};

TEST_F(Shingle2Panel, MainPageTitleSizeAndControls) {
    inst.color_randomization = 0.5;
    inst.shingle_types = 1;
    json t = run();
    ASSERT_EQ(t["pages"].size(), 1u);
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "Shingle Parameters");
    EXPECT_EQ(p["width"], 420);
    EXPECT_EQ(p["height"], 370);
    EXPECT_EQ(kinds_and_labels(p),
              (std::vector<std::string>{
                  "ChoiceControl|Axis: ", "ChoiceControl|Mapping: ", "FVecControl|Texture Center: ",
                  "FloatControl|Shingle Width: ", "FloatControl|Shingle Height: ", "FloatControl|Shingle Row Offset: ",
                  "BoolControl|Use Random Edging", "FloatControl|Relative Edge Width: ", "NumControl|Random Seed: ",
                  "BoolControl|", "FloatControl|Diffuse gradient (min, max)", "FloatControl|",
                  "SliderControl|Color Randomization (0 for none):", "SliderControl|Size Randomization (0 for none):",
                  "ChoiceControl|Number of Shingle types: ", "InfoControl|"}));
    // These control numbers count from 1 in the list above: 4 and 5 are the shingle's width and
    // height, 8 and 9 the edge width and the seed. Inserting a control shifts them all.
    expect_beside(p, 5, 4, 20);
    expect_beside(p, 7, 6, 40);
    expect_beside(p, 9, 8, 20);
    // Control 10 is the unlabelled checkbox. The minimum field starts at twice its width and the
    // maximum follows directly after the minimum, all on one row.
    const int w10 = control(p, 10)["width"].get<int>();
    EXPECT_EQ(control(p, 11)["x"], 2 * w10);
    EXPECT_EQ(control(p, 11)["y"], control(p, 10)["y"]);
    EXPECT_EQ(control(p, 12)["x"], 2 * w10 + control(p, 11)["width"].get<int>());
    EXPECT_EQ(control(p, 12)["y"], control(p, 10)["y"]);
    // The slider holds whole percents on a power curve: 0.5 ^ (1 / 2.737) is about 0.776, shown as
    // 78. Accepting the untouched page therefore writes back 0.507, not 0.5.
    EXPECT_EQ(control(p, 13)["value"], 78);
    EXPECT_NEAR(inst.color_randomization, 0.507, 5e-4);  // 0.78 ^ 2.737
    EXPECT_EQ(t["events"].back(), "destroy \"Shingle Parameters\"");
}

TEST_F(Shingle2Panel, TypePagesAndWhatEachCancelKeeps) {
    inst.shingle_types = 3;
    const jx::Shingle2Instance before = inst;
    run({{"pages", {{{"set", {{"Shingle Width: ", 3.0}}}, {"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));

    // "2" shows only the type-2 page, although the instance had three types.
    json t = run({{"pages", {{{"set", {{"Number of Shingle types: ", "2"}}}}}}});
    ASSERT_EQ(t["pages"].size(), 2u);
    EXPECT_EQ(t["pages"][1]["title"], "Shingle Type 2 Parameters");
    EXPECT_EQ(t["pages"][1]["width"], 410);
    EXPECT_EQ(t["pages"][1]["height"], 310);
    EXPECT_EQ(kinds_and_labels(t["pages"][1]),
              (std::vector<std::string>{"FloatControl|Portion Of This Type: ", "RGBControl|Alternate Color: ",
                                        "BoolControl|Use Noise Coloring", "FloatControl|Noise Size: ",
                                        "RGBControl|Noise Color: "}));
    EXPECT_EQ(inst.shingle_types, 2);

    // The main page and the type 2 page are accepted, then type 3 is cancelled. Portion 0.4 stays
    // because the type 2 page stores its values when accepted, in index 0, while the main page's
    // count and seed wait until the last page is accepted.
    const jx::Shingle2Instance two = inst;
    t = run({{"pages",
              {{{"set", {{"Number of Shingle types: ", "3"}, {"Random Seed: ", 8}, {"Size Randomization (0 for none):", 100}}}},
               {{"set", {{"Portion Of This Type: ", 0.4}}}},
               {{"title", "Shingle Type 3 Parameters"}, {"set", {{"Portion Of This Type: ", 0.6}}}, {"answer", "cancel"}}}}});
    EXPECT_EQ(inst.type_fraction[0], 0.4);
    EXPECT_EQ(inst.type_fraction[1], two.type_fraction[1]);
    EXPECT_EQ(inst.shingle_types, 2);
    EXPECT_EQ(inst.shingle_noise.seed, two.shingle_noise.seed);

    // With one type no further page can cancel, so the main page's values are stored at once. The
    // gradient label belongs to the minimum field.
    run({{"pages",
          {{{"set",
             {{"Number of Shingle types: ", "1"},
              {"Random Seed: ", 8},
              {"Size Randomization (0 for none):", 0},
              {"Use Random Edging", 0},
              {"Shingle Row Offset: ", 0.5},
              {"Diffuse gradient (min, max)", 0.2},
              {"Mapping: ", "Cylindrical"}}}}}}});
    EXPECT_EQ(inst.shingle_types, 1);
    EXPECT_EQ(inst.shingle_noise.seed, 8);
    EXPECT_EQ(inst.size_randomization, 0.0);
    EXPECT_EQ(inst.use_random_edging, 0);
    EXPECT_EQ(inst.row_offset, 0.5);
    EXPECT_EQ(inst.diffuse_min, 0.2);
    EXPECT_EQ(inst.mapping, 1);
}

}  // namespace
