// The cells shader's panel: one page, written into the instance only on OK.
#include "panel_test_support.h"
#include "shaders/cells/cells.h"

namespace {

using namespace panel_test;

// Runs the cells panel from a JSON script and checks the page it builds and what it stores. SetUp
// fills the instance with shader defaults before every test, and run() passes it to the panel and
// returns the record of the page. One test reads layout and shown values from that record; the
// other compares the instance before and after a cancelled and an accepted run. A script without
// an answer counts as OK, so the plain run also writes to the instance.
struct CellsPanel : ::testing::Test {
    jx::CellsInstance inst{};
    void SetUp() override { jx::shader_defaults(jx::cells_parts, inst); }
    json run(const json& script = json::object()) { return run_panel(jx::cells_panel_activate, &inst, script); }
};

TEST_F(CellsPanel, PageTitleSizeAndControls) {
    // The two sliders cover both rounding directions: 0.335 goes up to 34 and 0.333 down to 33.
    inst.contrast = 0.335;
    inst.bias = 0.333;
    json t = run();
    ASSERT_EQ(t["pages"].size(), 1u);
    const json& p = t["pages"][0];
    EXPECT_EQ(p["title"], "Cells Parameters  Page 1");
    EXPECT_EQ(p["width"], 420);
    EXPECT_EQ(p["height"], 440);
    EXPECT_EQ(p["x"], 302);
    EXPECT_EQ(p["y"], 164);
    EXPECT_EQ(kinds_and_labels(p),
              (std::vector<std::string>{
                  "FVecControl|Pattern size: ", "ChoiceControl|Mapping: ", "ChoiceControl|Axis: ",
                  "FVecControl|Texture Center: ", "MiniSliderControl|Contrast: ", "MiniSliderControl|Bias: ",
                  "BoolControl|Change Color", "BoolControl|Change Diffuse", "RGBControl|Color: ",
                  "FloatControl|Between-cell diffusion: ", "FloatControl|Cell diffusion: ", "FloatControl|Bump Depth: ",
                  "NumControl|Random Seed: ", "FVecControl|Texture Velocity: ", "ChoiceControl|Enturbulation:",
                  "FloatControl|Turbulence:", "InfoControl|"}));
    // Controls are counted from 1: this is Axis (3) with Mapping (2), and the later pairs are Bump
    // Depth with Cell diffusion and Texture Velocity with Random Seed.
    expect_beside(p, 3, 2);
    EXPECT_EQ(control(p, 6)["x"], 160);
    EXPECT_EQ(control(p, 6)["y"], control(p, 5)["y"]);
    EXPECT_EQ(control(p, 8)["x"], 200);
    EXPECT_EQ(control(p, 8)["y"], control(p, 7)["y"]);
    expect_beside(p, 11, 10);
    expect_beside(p, 13, 12);
    // The position in this list is the stored mode, 0 to 2. Mode 3 has no entry here and is
    // reached only through stored settings.
    EXPECT_EQ(control(p, 15)["items"], json({"None", "Standard", "Unidirectional"}));
    EXPECT_EQ(control(p, 5)["value"], 34);
    EXPECT_EQ(control(p, 6)["value"], 33);
    // Turbulence is read through its accessor, and the untouched field must show the same value
    // that the instance holds after OK.
    EXPECT_EQ(control(p, 16)["value"], jx::cells_turbulence(inst));
    // OK without touching the sliders keeps whole percent.
    EXPECT_EQ(inst.contrast, 0.34);
    EXPECT_EQ(inst.bias, 0.33);
}

TEST_F(CellsPanel, OkWritesTheInstanceAndCancelNothing) {
    const jx::CellsInstance before = inst;
    // The edit is made before the cancel, so an instance written while the page is still open
    // would fail the byte comparison.
    run({{"pages", {{{"set", {{"Bump Depth: ", 7.0}}}, {"answer", "cancel"}}}}});
    EXPECT_TRUE(same_bytes(before, inst));
    // Choices can be scripted by item name or by position: Mapping is given as "Spherical" and
    // stored as 2, while Axis is given directly as 0.
    run({{"pages",
          {{{"set",
             {{"Pattern size: ", {2, 3, 4}},
              {"Mapping: ", "Spherical"},
              {"Axis: ", 0},
              {"Contrast: ", 50},
              {"Bias: ", 73},
              {"Change Diffuse", true},
              {"Color: ", {9, 8, 7}},
              {"Between-cell diffusion: ", 0.1},
              {"Cell diffusion: ", 0.9},
              {"Random Seed: ", -3},
              {"Texture Velocity: ", {0, 1, 0}},
              {"Enturbulation:", "Unidirectional"},
              {"Turbulence:", 2.5}}}}}}});
    EXPECT_EQ(inst.pattern_size[2], 4.0);
    EXPECT_EQ(inst.mapping, 2);
    EXPECT_EQ(inst.axis, 0);
    // Sliders are scripted in percent and stored as fractions, so 50 becomes 0.5 and 73 becomes
    // 0.73.
    EXPECT_EQ(inst.contrast, 0.5);
    EXPECT_EQ(inst.bias, 0.73);
    EXPECT_EQ(inst.change_diffuse, 1);
    EXPECT_EQ(inst.cell_color[0], 9);
    EXPECT_EQ(inst.between_cell_diffusion, 0.1);
    EXPECT_EQ(inst.cell_diffusion, 0.9);
    // A negative seed is kept as entered, neither clamped nor made positive.
    EXPECT_EQ(inst.noise.seed, -3);
    EXPECT_EQ(inst.texture_velocity[1], 1.0);
    EXPECT_EQ(inst.enturbulation, 2);
    EXPECT_EQ(jx::cells_turbulence(inst), 2.5);
    // The settings without a control stay.
    EXPECT_EQ(jx::cells_turbulence_decay(inst), jx::cells_turbulence_decay(before));
    // Decay and pass count are compared with the copy taken before both runs, so accepting the
    // page must leave them as they were.
    EXPECT_EQ(jx::cells_turbulence_passes(inst), jx::cells_turbulence_passes(before));
}

}  // namespace
