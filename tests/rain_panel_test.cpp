// The rain shader's panel: ripple settings on page 1, the surface adjustments on page 2.
#include "panel_test_support.h"
#include "shaders/rain/rain.h"

namespace {

using namespace panel_test;

// Each test gets a fresh fixture whose zeroed instance is filled with the shader's defaults, so
// edits made in one test never reach the next. The run method opens the panel on that same
// instance and returns a JSON record of pages and events. Without a script it passes an empty
// object, which changes no control.
struct RainPanel : ::testing::Test {
    jx::RainInstance inst{};
    void SetUp() override { jx::shader_defaults(jx::rain_parts, inst); }
    json run(const json& script = json::object()) { return run_panel(jx::rain_panel_activate, &inst, script); }
};

TEST_F(RainPanel, PagesTitleSizeAndControls) {
    inst.contrast = 0.5;
    json t = run();
    ASSERT_EQ(t["pages"].size(), 2u);
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "Rain Parameters");
    EXPECT_EQ(p["width"], 320);
    EXPECT_EQ(p["height"], 300);
    EXPECT_EQ(kinds_and_labels(p),
              (std::vector<std::string>{"FVecControl|Texture size: ", "FloatControl|Rain intensity: ",
                                        "FVecControl|Texture center: ", "MiniSliderControl|Contrast: ",
                                        "FloatControl|Wave speed: ", "FloatControl|Wave Ring Width: ",
                                        "NumControl|Random seed: ", "InfoControl|"}));
    for (const json& c : p["controls"]) EXPECT_EQ(c["x"], 10);  // all where the host puts them
    // Controls are counted from 1, so 4 is the Contrast slider. It works in percent: the 0.5
    // stored above shows as 50.
    EXPECT_EQ(control(p, 4)["value"], 50);
    const json& p2 = t["pages"][1];
    EXPECT_EQ(p2["title"], "JXRain Parameters (Page 2)");
    EXPECT_EQ(p2["width"], 460);
    EXPECT_EQ(p2["height"], 260);
    EXPECT_EQ(p2["controls"].size(), 18u);
    EXPECT_EQ(control(p2, 16)["value"], inst.surface.bump_depth);
    // Page 1 stays created while page 2 runs.
    EXPECT_EQ(t["events"].back(), "destroy \"Rain Parameters\"");
}

TEST_F(RainPanel, BothPagesConfirmedOrNothing) {
    const jx::RainInstance before = inst;
    // Page 1 is accepted with new values and page 2 is then cancelled. Edits must therefore wait
    // for the second confirmation, and the whole instance has to stay byte for byte as it was.
    run({{"pages", {{{"set", {{"Contrast: ", 75}, {"Wave speed: ", 3.0}}}}, {{"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));

    // Neither page gives an answer here, which counts as confirming it.
    run({{"pages",
          {{{"set",
             {{"Texture size: ", {2, 2, 2}},
              {"Rain intensity: ", 0.5},
              {"Texture center: ", {1, 0, 1}},
              {"Contrast: ", 75},
              {"Wave speed: ", 3.0},
              {"Wave Ring Width: ", 0.02},
              {"Random seed: ", 4}}}},
           {{"set", json::array({{{"index", 16}, {"value", 0.3}}, {{"label", "Adjust Bump Depth: "}, {"value", 1}}})}}}}});
    EXPECT_EQ(inst.texture_size[0], 2.0);
    EXPECT_EQ(inst.rain_intensity, 0.5);
    EXPECT_EQ(inst.texture_center[2], 1.0);
    // The slider's 75 is divided by 100 on the way back.
    EXPECT_EQ(inst.contrast, 0.75);
    EXPECT_EQ(inst.wave_speed, 3.0);
    EXPECT_EQ(inst.ring_width, 0.02);
    EXPECT_EQ(inst.noise.seed, 4);
    EXPECT_EQ(inst.surface.bump_depth, 0.3);
    EXPECT_EQ(inst.surface.adjust_bump, 1);
    // Fields the script does not touch must come through a confirmed run unchanged.
    EXPECT_EQ(inst.max_ring_radius, before.max_ring_radius);
    EXPECT_EQ(inst.surface.bump_axis, before.surface.bump_axis);
}

}  // namespace
