// The rivets shader's panel: the X and Y columns, page 2's placements and its bias sliders.
#include "panel_test_support.h"
#include "shaders/rivets/rivets.h"

namespace {

using namespace panel_test;

// Each test starts from an instance holding the shader defaults, and run hands that same instance
// to the scripted panel. Settings confirmed by one run are therefore what the next run in the same
// test opens with.
struct RivetsPanel : ::testing::Test {
    jx::RivetsInstance inst{};
    void SetUp() override { jx::shader_defaults(jx::rivets_parts, inst); }
    json run(const json& script = json::object()) { return run_panel(jx::rivets_panel_activate, &inst, script); }
};

TEST_F(RivetsPanel, PagesTitleSizeAndControls) {
    // An empty script object confirms page 1 unchanged. The cancel comes on page 2, after that
    // page has been built and recorded.
    json t = run({{"pages", {json::object(), {{"answer", "cancel"}}}}});
    ASSERT_EQ(t["pages"].size(), 2u);
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "Rivets Parameters  Page 1");
    EXPECT_EQ(p["width"], 590);
    EXPECT_EQ(p["height"], 340);
    EXPECT_EQ(kinds_and_labels(p),
              (std::vector<std::string>{
                  "ChoiceControl|Mapping: ", "ChoiceControl|Axis: ", "FVecControl|Texture Center: ",
                  "FloatControl|X Rivet Radius: ", "FloatControl|Y Rivet Radius: ", "FloatControl|X Panel Size: ",
                  "FloatControl|Y Panel Size: ", "NumControl|X Number of Rivets per Panel: ",
                  "NumControl|Y Number of Rivets per Panel: ", "BoolControl|X Use Double Rivets",
                  "BoolControl|Y Use Double Rivets", "BoolControl|X Make Panel Edge", "BoolControl|Y Make Panel Edge",
                  "FloatControl|X Edge Width: ", "FloatControl|Y Edge Width: ", "InfoControl|"}));
    // Control positions count from 1. Pairs 4/5 up to 14/15 hold an X setting at x 10 and its Y
    // partner on the same row at x 320.
    for (int y = 5; y <= 15; y += 2) {
        EXPECT_EQ(control(p, y)["x"], 320) << y;
        EXPECT_EQ(control(p, y)["y"], control(p, y - 1)["y"]) << y;
        EXPECT_EQ(control(p, y - 1)["x"], 10) << y;
    }
    EXPECT_EQ(control(p, 16)["x"], 60);
    EXPECT_GT(control(p, 16)["y"], control(p, 15)["y"]);

    const json& p2 = t["pages"][1];
    EXPECT_EQ(p2["title"], "Rivets Parameters  Page 2");
    EXPECT_EQ(p2["width"], 530);
    EXPECT_EQ(p2["height"], 280);
    EXPECT_EQ(kinds_and_labels(p2),
              (std::vector<std::string>{"BoolControl|Set Rivet Specularity", "FloatControl|to:",
                                        "BoolControl|Panel Noise Size:", "FVecControl|",
                                        "SliderControl|Noise Strength:",
                                        "SliderControl|Color Randomization (0 for none):",
                                        "BoolControl|Adjust Bump Depth   ", "FloatControl|Rivet Depth:",
                                        "FloatControl|Edge Depth:", "BoolControl|Adjust Rivet Color ",
                                        "RGBControl|Rivet Color: "}));
    expect_beside(p2, 2, 1);
    expect_beside(p2, 4, 3);
    expect_beside(p2, 11, 10);
    // The depth column starts at twice the width of control 7, the bump checkbox. Rivet Depth
    // shares the checkbox's row and Edge Depth sits below it.
    const int depth_x = 2 * control(p2, 7)["width"].get<int>();
    EXPECT_EQ(control(p2, 8)["x"], depth_x);
    EXPECT_EQ(control(p2, 8)["y"], control(p2, 7)["y"]);
    EXPECT_EQ(control(p2, 9)["x"], depth_x);
    EXPECT_GT(control(p2, 9)["y"], control(p2, 8)["y"]);
    // The defaults 0.5 and 0.2 on the bias sliders.
    EXPECT_EQ(control(p2, 5)["value"], 78);
    EXPECT_EQ(control(p2, 6)["value"], 56);
    // Page 1 is gone before page 2 is created.
    EXPECT_EQ(t["events"][2], "destroy \"Rivets Parameters  Page 1\"");
}

TEST_F(RivetsPanel, BiasSlidersAndBothPagesConfirmed) {
    const jx::RivetsInstance before = inst;
    // Page 1 is confirmed with an edit and page 2 is then cancelled. Nothing may reach the
    // instance until both pages are accepted, hence the whole-record byte comparison.
    run({{"pages", {{{"set", {{"Y Panel Size: ", 4.0}}}}, {{"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));

    run();
    // The expected values fit the curve (position / 100) ^ (ln 0.15 / ln 0.5), an exponent of
    // about 2.737. So 0.5 opens at 78 and comes back as 0.78 ^ 2.737 = 0.5066, while 0.2 opens at
    // 56 and comes back as 0.2045. Confirming an untouched panel thus changes these two fields.
    EXPECT_NEAR(inst.noise_strength, 0.5066, 5e-5);  // the whole-number slider does not round-trip
    EXPECT_NEAR(inst.color_randomization, 0.2045, 5e-5);

    struct Case {
        int position;
        double stored;
    };
    // The two ends must map exactly to 0 and 1. The midpoint gives 0.15, which a linear slider
    // would miss.
    for (const Case& c : {Case{0, 0.0}, Case{50, 0.15}, Case{100, 1.0}}) {
        run({{"pages",
              {{{"set", {{"X Rivet Radius: ", 2.0}, {"Y Number of Rivets per Panel: ", 3}, {"Y Make Panel Edge", 0}}}},
               {{"set",
                 {{"Noise Strength:", c.position},
                  {"Color Randomization (0 for none):", c.position},
                  {"Edge Depth:", 0.5},
                  {"Rivet Color: ", {1, 2, 3}},
                  {"Panel Noise Size:", 0}}}}}}});
        EXPECT_NEAR(inst.noise_strength, c.stored, 1e-12) << c.position;
        EXPECT_NEAR(inst.color_randomization, c.stored, 1e-12) << c.position;
    }
    EXPECT_EQ(inst.rivet_radius_x, 2.0);
    EXPECT_EQ(inst.rivets_per_panel_y, 3);
    EXPECT_EQ(inst.panel_edge_y, 0);
    EXPECT_EQ(inst.edge_depth, 0.5);
    EXPECT_EQ(inst.rivet_color[2], 3);
    // The label "Panel Noise Size:" belongs to the checkbox, so setting it to 0 clears the flag.
    // The size vector beside it has an empty label.
    EXPECT_EQ(inst.use_panel_noise, 0);
    // No control on either page shows this flag, so confirming must carry it through unchanged.
    EXPECT_EQ(inst.spare_flag, before.spare_flag);
}

}  // namespace
