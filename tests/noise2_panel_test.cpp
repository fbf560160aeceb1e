// The noise shader's panel: its pages, their placements, and what each answer keeps.
#include <cstdlib>
#include <cstring>

#include "panel_test_support.h"
#include "shaders/noise2/noise2.h"

namespace {

using namespace panel_test;
using jx::Noise2Instance;

// The fixture fills an instance with the shader's defaults, and run() plays a script of answers
// against the panel and returns a JSON record of the pages, controls and events. Tests then look
// at two results: what the panel showed, from the record, and what it stored, from the instance.
// Page 1 chooses the noise type, which decides the extra fields of page 2, and nothing is stored
// until both pages are confirmed. An empty script confirms both pages without changing a control.
struct Noise2Panel : ::testing::Test {
    Noise2Instance inst{};
    void SetUp() override { jx::shader_defaults(jx::noise2_parts, inst); }
    json run(const json& script = json::object()) { return run_panel(jx::noise2_panel_activate, &inst, script); }
};

TEST_F(Noise2Panel, FirstPageTitleSizeAndControls) {
    json t = run();
    ASSERT_EQ(t["pages"].size(), 2u);
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "JXNoise Parameters (Page 1)");
    EXPECT_EQ(p["width"], 500);
    EXPECT_EQ(p["height"], 480);
    EXPECT_EQ(p["x"], 262);  // (1024 - 500) / 2
    // The vertical position is centred the same way: 144 above, 480 for the page and 144 below
    // make 768.
    EXPECT_EQ(p["y"], 144);
    EXPECT_EQ(kinds_and_labels(p), (std::vector<std::string>{
                                       "ChoiceControl|Noise Types: ", "FVecControl|Texture center: ",
                                       "FVecControl|Noise size: ", "FVecControl|Noise velocity: ",
                                       "NumControl|Random Seed: ", "FloatControl|Minimum Threshold: ",
                                       "BoolControl|Invert Minimum Threshold", "FloatControl|Maximum Threshold: ",
                                       "BoolControl|Invert Maximum Threshold", "InfoControl|"}));
    // control() counts from one, so 1 is the noise type and 10 the version line, whereas the raw
    // "controls" array counts from zero.
    const json& types = control(p, 1);
    EXPECT_EQ(types["layout"], 1);
    EXPECT_EQ(types["items"], json({"Value", "Value-Gradient", "Sparse Convolution", "fBm", "Variable Lacunarity",
                                    "Variable Lacunarity fBm", "Fractalsum", "Turbulence", "Shaped"}));
    // The value is a zero-based position in the item list, so the default 3 is fBm.
    EXPECT_EQ(types["value"], 3);
    EXPECT_EQ(types["x"], 90);
    EXPECT_EQ(types["y"], 10);  // kept where the host put it
    // Each invert switch sits beside its threshold: 7 next to 6 and 9 next to 8.
    expect_beside(p, 7, 6);
    expect_beside(p, 9, 8);
    EXPECT_EQ(control(p, 5)["value"], 4444);
    EXPECT_EQ(control(p, 3)["value"], json({1.0, 1.0, 1.0}));
    expect_info(p, 10, "Version 2.40      " + banner());
    EXPECT_EQ(t["pages"][1]["title"], "JXNoise Parameters (Page 2)");
    EXPECT_EQ(t["pages"][1]["width"], 480);
    EXPECT_EQ(t["pages"][1]["height"], 480);
    // Page 1 stays created while page 2 runs.
    EXPECT_EQ(t["events"], json({"create \"JXNoise Parameters (Page 1)\"", "open \"JXNoise Parameters (Page 1)\"",
                                 "create \"JXNoise Parameters (Page 2)\"", "open \"JXNoise Parameters (Page 2)\"",
                                 "destroy \"JXNoise Parameters (Page 2)\"", "destroy \"JXNoise Parameters (Page 1)\""}));
}

TEST_F(Noise2Panel, ConfirmingUntouchedKeepsEveryByte) {
    inst.noise.seed = -17;
    inst.surface.bump_axis = 7;          // damaged values pass through unchanged
    inst.surface.color_rgb[1] = 300;
    inst.surface.color_unit[0] = 0.25;   // derived, never touched by the panel
    // The copy is taken after the odd values are set, so the test demands that they survive, not
    // that the defaults return.
    Noise2Instance before = inst;
    run();
    EXPECT_TRUE(same_bytes(before, inst));
}

TEST_F(Noise2Panel, CancelOnEitherPageChangesNothing) {
    Noise2Instance before = inst;
    json t = run({{"pages", {{{"answer", "cancel"}}}}});
    // Cancelling page 1 must also keep page 2 from being created, hence a single page in the
    // record.
    EXPECT_EQ(t["pages"].size(), 1u);
    EXPECT_TRUE(same_bytes(before, inst));

    // Page 1 is confirmed with new values and page 2 is then cancelled, so the first answers must
    // be held back until the second page is confirmed. Shaped is chosen because only that type
    // puts the shape parameter on page 2.
    t = run({{"pages",
              {{{"set", {{"Random Seed: ", 9}, {"Noise Types: ", "Shaped"}, {"Minimum Threshold: ", 0.5}}}},
               {{"set", {{"Transparency", true}, {"Shape Parameter (suggest 1 to 10): ", 8.0}}}, {"answer", "cancel"}}}}});
    EXPECT_EQ(t["pages"].size(), 2u);
    EXPECT_TRUE(same_bytes(before, inst));
}

TEST_F(Noise2Panel, ConfirmedPagesReachTheInstance) {
    // The chosen type shows both the fBm fields and the distortion field, so one run can set them
    // all. Answers name a control by label or by index: on page 2, index 2 reaches the
    // transparency target, 4 the refraction target, 14 the roughness target and 16 the bump depth.
    run({{"pages",
          {{{"set",
             {{"Noise Types: ", "Variable Lacunarity fBm"},
              {"Texture center: ", {1, 2, 3}},
              {"Noise size: ", {0.5, 0.25, 4}},
              {"Noise velocity: ", {-1, 0, 1}},
              {"Random Seed: ", 77},
              {"Minimum Threshold: ", 0.2},
              {"Invert Minimum Threshold", 1},
              {"Maximum Threshold: ", 0.6},
              {"Invert Maximum Threshold", true}}}},
           {{"set",
             json::array({{{"label", "Transparency"}, {"value", 1}},
                          {{"index", 2}, {"value", 0.75}},
                          {{"label", "Refraction"}, {"value", 1}},
                          {{"index", 4}, {"value", 1.5}},
                          {{"index", 14}, {"value", 0.125}},
                          {{"label", "Adjust Bump Depth: "}, {"value", 1}},
                          {{"index", 16}, {"value", -2.5}},
                          {{"label", "Bump Axis: "}, {"value", "Z"}},
                          {{"label", "Color: "}, {"value", {1, 2, 255}}},
                          {{"label", "fBm Octaves (1 to 12): "}, {"value", 3.5}},
                          {{"label", "Variable Lacunarity Distortion (suggest 0 to 10): "}, {"value", 9.0}}})}}}}});
    EXPECT_EQ(inst.noise_type, jx::noise2_variable_lacunarity_fbm);
    EXPECT_EQ(inst.texture_center[2], 3.0);
    EXPECT_EQ(inst.noise_size[1], 0.25);
    EXPECT_EQ(inst.noise_velocity[0], -1.0);
    EXPECT_EQ(inst.noise.seed, 77);
    EXPECT_EQ(inst.min_threshold, 0.2);
    EXPECT_EQ(inst.max_threshold, 0.6);
    // One switch was answered with the number 1 and the other with true; both must be stored as
    // the integer 1.
    EXPECT_EQ(inst.invert_min, 1);
    EXPECT_EQ(inst.invert_max, 1);
    EXPECT_EQ(inst.surface.adjust_transparency, 1);
    EXPECT_EQ(inst.surface.transparency_target, 0.75);
    EXPECT_EQ(inst.surface.adjust_refraction, 1);
    EXPECT_EQ(inst.surface.refraction_target, 1.5);
    EXPECT_EQ(inst.surface.roughness_target, 0.125);
    EXPECT_EQ(inst.surface.adjust_bump, 1);
    EXPECT_EQ(inst.surface.bump_depth, -2.5);
    // The axis is stored as a number, and Z is 2.
    EXPECT_EQ(inst.surface.bump_axis, 2);
    EXPECT_EQ(inst.surface.color_rgb[2], 255);
    EXPECT_EQ(inst.noise.octaves, 3.5);
    EXPECT_EQ(inst.noise.distortion, 9.0);
}

// The second page's fractal fields follow the type just chosen, not the instance's.
TEST_F(Noise2Panel, FractalFieldsFollowTheChosenType) {
    const std::vector<std::string> fbm = {"fBm Fractal Dimension (0 to 1): ", "fBm Lacunarity (suggest 1.5 to 6): ",
                                          "fBm Octaves (1 to 12): "};
    const std::string vl = "Variable Lacunarity Distortion (suggest 0 to 10): ";
    const std::string shape = "Shape Parameter (suggest 1 to 10): ";
    // The outer index is the noise type. Types 0, 1, 2 and 6 add no fields, and Turbulence at 7
    // shows the same three as fBm at 3.
    const std::vector<std::vector<std::string>> expected = {
        {}, {}, {}, fbm, {vl}, {fbm[0], fbm[1], fbm[2], vl}, {}, fbm, {fbm[0], fbm[1], fbm[2], shape}};
    for (int type = 0; type < 9; ++type) {
        // The previous round confirmed its type into the instance, so the defaults are restored
        // before each one.
        jx::shader_defaults(jx::noise2_parts, inst);
        // A value unlike the octave default of 6.44 shows which member the last field displays.
        inst.noise.distortion = 4.5;
        json t = run({{"pages", {{{"set", {{"Noise Types: ", type}}}}}}});
        const json& p2 = t["pages"][1];
        std::vector<std::string> fields;
        // The first nineteen controls are the same for each type; the fractal fields follow them
        // from zero-based position 19.
        for (std::size_t i = 19; i < p2["controls"].size(); ++i) {
            EXPECT_EQ(p2["controls"][i]["kind"], "FloatControl");
            fields.push_back(p2["controls"][i]["label"]);
        }
        EXPECT_EQ(fields, expected[type]) << "type " << type;
        if (!fields.empty()) {
            // For types 3 and 7 the last field is the octave count. For 4, 5 and 8 it is 4.5,
            // which shows that the shape parameter is kept in the distortion member too.
            EXPECT_EQ(p2["controls"].back()["value"], type == 3 || type == 7 ? 6.44 : 4.5);
        }
    }
}

TEST_F(Noise2Panel, FractalsumLeavesFractalSettingsAlone) {
    Noise2Instance before = inst;
    run({{"pages", {{{"set", {{"Noise Types: ", "Fractalsum"}}}}}}});
    EXPECT_EQ(inst.noise_type, jx::noise2_fractalsum);
    // Only the noise block is compared, because the type itself has changed. A type that shows no
    // fractal fields must not write to them, not even zeros.
    EXPECT_EQ(std::memcmp(&before.noise, &inst.noise, sizeof inst.noise), 0);
}

}  // namespace
