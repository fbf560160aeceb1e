// The scale shader's panel: three pages made at once, type pages on the instance.
#include "panel_test_support.h"
#include "shaders/scale2/scale2.h"

namespace {

using namespace panel_test;

// Each test gets a fresh instance with the default settings. Within a test, run() always works on
// that same instance, so what one run stores is the starting point of the next. An empty script
// accepts the panel without changing a control.
struct Scale2Panel : ::testing::Test {
    jx::Scale2Instance inst{};
    void SetUp() override { jx::shader_defaults(jx::scale2_parts, inst); }
    json run(const json& script = json::object()) { return run_panel(jx::scale2_panel_activate, &inst, script); }
};

TEST_F(Scale2Panel, MainPageTitleSizeAndControls) {
    inst.color_randomization = 0.15;
    inst.scale_types = 1;
    json t = run();
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "Scale Parameters");
    EXPECT_EQ(p["width"], 440);
    EXPECT_EQ(p["height"], 390);
    EXPECT_EQ(kinds_and_labels(p),
              (std::vector<std::string>{"ChoiceControl|Geometry: ", "ChoiceControl|Axis: ", "ChoiceControl|Mapping: ",
                                        "ChoiceControl|Number of Scale Types: ", "FloatControl|Minimum diffusion: ",
                                        "FloatControl|Maximum diffusion: ", "FloatControl|Scale Width: ",
                                        "FloatControl|Scale Height: ",
                                        "SliderControl|Color Randomization (0 for none):",
                                        "BoolControl|Use Turbulence", "FloatControl|Omega: ",
                                        "FloatControl|Turbulence: ", "FloatControl|Octaves: ",
                                        "FloatControl|Turbulence Size: ", "InfoControl|"}));
    // Controls are counted from 1 here, so number 1 is Geometry and number 9 the color slider.
    EXPECT_EQ(control(p, 1)["items"], json({"Scales", "Squares"}));
    // The pairs that share a line are Axis beside Geometry, maximum beside minimum diffusion, and
    // height beside width.
    expect_beside(p, 2, 1);
    expect_beside(p, 6, 5);
    expect_beside(p, 8, 7);
    // The choice control holds a position in its list, so a count of 1 appears as 0.
    EXPECT_EQ(control(p, 4)["value"], 0);
    EXPECT_EQ(control(p, 9)["value"], 50);
    // The slider shows 0.15 as 50, so accepting the panel converts the value there and back. It
    // must return to the same setting apart from rounding.
    EXPECT_NEAR(inst.color_randomization, 0.15, 1e-12);
    // One type: no type page opens, yet all three pages were made and are destroyed in order.
    EXPECT_EQ(t["pages"].size(), 1u);
    EXPECT_EQ(t["events"], json({"create \"Scale Parameters\"", "create \"Scale Type 2 Parameters\"",
                                 "create \"Scale Type 3 Parameters\"", "open \"Scale Parameters\"",
                                 "destroy \"Scale Type 3 Parameters\"", "destroy \"Scale Type 2 Parameters\"",
                                 "destroy \"Scale Parameters\""}));
}

TEST_F(Scale2Panel, TypePagesAndWhatEachCancelKeeps) {
    inst.scale_types = 1;
    const jx::Scale2Instance before = inst;
    // Cancelling the main page must leave every byte of the instance as it was, although a control
    // had been changed.
    run({{"pages", {{{"set", {{"Scale Width: ", 3.0}}}, {"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));

    // The instance still holds one type, yet both type pages open, because the number chosen on
    // the main page decides. Type 2 is accepted and type 3 cancelled.
    json t = run({{"pages",
                   {{{"set", {{"Number of Scale Types: ", "3"}, {"Scale Width: ", 3.0}, {"Omega: ", 0.9}}}},
                    {{"title", "Scale Type 2 Parameters"}, {"set", {{"Noise Size: ", 2.5}, {"Alternate Color: ", {4, 5, 6}}}}},
                    {{"title", "Scale Type 3 Parameters"}, {"set", {{"Noise Size: ", 7.5}}}, {"answer", "cancel"}}}}});
    const json& type2 = t["pages"][1];
    EXPECT_EQ(type2["width"], 410);
    EXPECT_EQ(type2["height"], 310);
    EXPECT_EQ(kinds_and_labels(type2),
              (std::vector<std::string>{"FloatControl|Randomize Fraction: ", "RGBControl|Alternate Color: ",
                                        "BoolControl|Use Noise Coloring", "FloatControl|Noise Size: ",
                                        "RGBControl|Noise Color: "}));
    // The type pages write straight to the instance, with type 2 at index 0. An accepted type 2
    // page therefore survives the later cancel, while index 1 keeps its old values.
    EXPECT_EQ(inst.noise_size[0], 2.5);
    EXPECT_EQ(inst.alt_color[0][1], 5);
    EXPECT_EQ(inst.noise_size[1], before.noise_size[1]);
    // The edits of the main page are stored only after the type pages have been accepted. The
    // cancel on type 3 therefore drops the new count, width and omega together.
    EXPECT_EQ(inst.scale_types, 1);
    EXPECT_EQ(inst.scale_width, before.scale_width);
    EXPECT_EQ(jx::scale2_omega(inst), jx::scale2_omega(before));

    // The same kind of edits without any cancel now have to reach the instance. Choices are set by
    // their item text and stored as numbers, so Squares becomes 1.
    run({{"pages",
          {{{"set",
             {{"Number of Scale Types: ", "2"},
              {"Geometry: ", "Squares"},
              {"Maximum diffusion: ", 0.7},
              {"Use Turbulence", 1},
              {"Omega: ", 0.9},
              {"Turbulence: ", 0.2},
              {"Octaves: ", 3.0},
              {"Turbulence Size: ", 1.5}}}}}}});
    EXPECT_EQ(inst.scale_types, 2);
    EXPECT_EQ(inst.geometry, 1);
    EXPECT_EQ(inst.max_diffusion, 0.7);
    EXPECT_EQ(inst.use_turbulence, 1);
    EXPECT_EQ(jx::scale2_omega(inst), 0.9);
    EXPECT_EQ(jx::scale2_turbulence(inst), 0.2);
    EXPECT_EQ(jx::scale2_turbulence_octaves(inst), 3.0);
    EXPECT_EQ(jx::scale2_turbulence_size(inst), 1.5);
}

}  // namespace
