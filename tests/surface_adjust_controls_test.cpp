// The surface adjustment group: its controls, their rows and columns, and which
// member each control edits.
#include "shading/surface_adjust_controls.h"
#include "panel_test_support.h"

namespace {

using namespace panel_test;

// Puts the surface adjustment group alone on a panel page and checks its layout and which member
// each control writes. The panel callback does not use its local pointer, so the edited block and
// the axis choice are kept at file level. A run sets the axis choice, then goes through
// group_activate and panel_activate to group_panel, which builds the page around them. The block
// outlives a run, so each test resets it first.
jx::SurfaceAdjust block;
jx::SurfaceBumpAxis axis_shown;

void group_panel(const jx::PanelServices* services, jx::HostGlobal, void*) {
    jx::PanelPage page;
    // The controls must be added between creating and running the page, and the page is destroyed
    // only after the run has returned.
    jx::panel_page_create(page, services, "Group", 480, 480);
    jx::surface_adjust_add_controls(page, block, axis_shown);
    jx::panel_page_run(page);
    jx::panel_page_destroy(page);
}

std::int32_t group_activate(std::int32_t version, jx::HostGlobal global, void* local, void*) {
    return jx::panel_activate(version, global, local, group_panel);
}

json run_group(jx::SurfaceBumpAxis shown, const json& script = json::object()) {
    axis_shown = shown;
    // Activation is given an address for the local data, but group_panel ignores it and edits the
    // file-level block instead.
    int dummy = 0;
    return run_panel(group_activate, &dummy, script)["pages"][0];
}

TEST(SurfaceAdjustControls, RowsColumnsAndLabels) {
    block = {};
    for (auto shown : {jx::surface_bump_axis_shown, jx::surface_bump_axis_hidden}) {
        const json p = run_group(shown);
        std::vector<std::string> expected = {
            "BoolControl|Transparency", "FloatControl|to:", "BoolControl|Refraction",   "FloatControl|to: ",
            "BoolControl|Specularity",  "FloatControl|to:", "BoolControl|Diffusion",    "FloatControl|to: ",
            "BoolControl|Luminosity",   "FloatControl|to:", "BoolControl|Reflectivity", "FloatControl|to: ",
            "BoolControl|Roughness",    "FloatControl|to:", "BoolControl|Adjust Bump Depth: ", "FloatControl|",
            "ChoiceControl|Bump Axis: ", "BoolControl|Adjust Color ", "RGBControl|Color: "};
        // Entry 16 from 0 is control 17, the axis choice. Without it the color box moves from 18
        // to 17 and the color field from 19 to 18.
        if (shown == jx::surface_bump_axis_hidden) expected.erase(expected.begin() + 16);
        ASSERT_EQ(kinds_and_labels(p), expected);
        // The right edge of the first box is the column where the first field of each later line
        // must start, whatever the length of its own label.
        const int field_x = control(p, 1)["x"].get<int>() + control(p, 1)["width"].get<int>();
        // Each of these lines holds four controls: box, field, box, field. Row 5, for example,
        // covers controls 5 to 8.
        for (int row : {1, 5, 9}) {
            EXPECT_EQ(control(p, row + 1)["x"], field_x) << row;
            EXPECT_EQ(control(p, row + 1)["y"], control(p, row)["y"]) << row;
            expect_beside(p, row + 2, row + 1, 20);
            expect_beside(p, row + 3, row + 2);
            // The first line has none above it, so row - 4 would be no control. Row 5 is compared
            // with 1, and row 9 with 5.
            if (row > 1) {
                EXPECT_GT(control(p, row)["y"], control(p, row - 4)["y"]);
            }
        }
        EXPECT_EQ(control(p, 14)["x"], field_x);
        EXPECT_EQ(control(p, 14)["y"], control(p, 13)["y"]);
        expect_beside(p, 16, 15);
        const int color = shown == jx::surface_bump_axis_shown ? 18 : 17;
        if (shown == jx::surface_bump_axis_shown) {
            expect_beside(p, 17, 16);
            EXPECT_EQ(control(p, 17)["items"], json({"X", "Y", "Z"}));
            EXPECT_EQ(control(p, 17)["layout"], 0);
        }
        expect_beside(p, color + 1, color);
        EXPECT_EQ(control(p, color)["x"], 10);  // row starts stay where the host put them
    }
}

TEST(SurfaceAdjustControls, EachControlEditsItsMember) {
    block = {};
    // Starts on the middle axis, so choosing Z has to change the member to 2.
    block.bump_axis = 1;
    // A marker value: editing the color must write color_rgb only and leave the unit color as it
    // was.
    block.color_unit[1] = 0.5;
    json edits = json::array();
    for (int i = 1; i <= 16; ++i) {
        // Boxes and fields alternate, with boxes on the odd numbers. Each field gets its own index
        // plus a half, so a control tied to the wrong member shows by its value: control 4 must
        // leave 4.5 in refraction_target, and control 16 must leave 16.5 in bump_depth.
        const bool is_box = i <= 14 ? i % 2 == 1 : i == 15;
        edits.push_back({{"index", i}, {"value", is_box ? json(1) : json(i + 0.5)}});
    }
    edits.push_back({{"index", 17}, {"value", "Z"}});
    edits.push_back({{"index", 18}, {"value", true}});
    edits.push_back({{"index", 19}, {"value", {7, 8, 9}}});
    run_group(jx::surface_bump_axis_shown, {{"pages", {{{"set", edits}}}}});
    const jx::SurfaceAdjust& b = block;
    EXPECT_EQ(b.transparency_target, 2.5);
    EXPECT_EQ(b.refraction_target, 4.5);
    EXPECT_EQ(b.specularity_target, 6.5);
    EXPECT_EQ(b.diffusion_target, 8.5);
    EXPECT_EQ(b.luminosity_target, 10.5);
    EXPECT_EQ(b.reflectivity_target, 12.5);
    EXPECT_EQ(b.roughness_target, 14.5);
    EXPECT_EQ(b.bump_depth, 16.5);
    for (std::int32_t flag : {b.adjust_transparency, b.adjust_refraction, b.adjust_specularity, b.adjust_diffusion,
                              b.adjust_luminosity, b.adjust_reflectivity, b.adjust_roughness, b.adjust_bump,
                              b.adjust_color}) {
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(b.bump_axis, 2);
    EXPECT_EQ(b.color_rgb[0], 7);
    EXPECT_EQ(b.color_rgb[2], 9);
    EXPECT_EQ(b.color_unit[1], 0.5);
}

}  // namespace
