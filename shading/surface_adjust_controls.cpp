// The surface adjustment group of the second panel pages, with its placement.
#include "shading/surface_adjust_controls.h"

namespace jx {

namespace {

// Lays out the surface adjustment group by adding controls to a page row by row and placing each
// one from the position of a control added before it. The controls are handed pointers into the
// caller's block, so the block must stay where it is until the page has run. Changing the order of
// the calls changes both the rows and the positions read from earlier controls.
constexpr std::int32_t column_gap = 20;

// One row of the three two-column rows: the left value field at `field_x`, then the
// right check box and its field.
void add_pair_row(PanelPage& page, std::int32_t field_x, const char* left, std::int32_t* left_flag,
                  double* left_target, const char* right, std::int32_t* right_flag, double* right_target) {
    // The left box is not moved: its y defines the row, and the field is brought up to it below.
    PanelControl* box = panel_add_bool(page, left, left_flag);
    PanelControl* field = panel_add_float(page, "to:", left_target);
    panel_move(field, field_x, panel_control_y(box));
    PanelControl* right_box = panel_add_bool(page, right, right_flag);
    // The left field must be in its final place by now, because the right box takes its position
    // from it.
    panel_place_beside(right_box, field, column_gap);
    PanelControl* right_field = panel_add_float(page, "to: ", right_target);
    panel_place_beside(right_field, right_box, 0);
}

}  // namespace

void surface_adjust_add_controls(PanelPage& page, SurfaceAdjust& block, SurfaceBumpAxis bump_axis) {
    // Row 1 fixes the x of the left value fields: right after the "Transparency" box.
    PanelControl* transparency = panel_add_bool(page, "Transparency", &block.adjust_transparency);
    PanelControl* field = panel_add_float(page, "to:", &block.transparency_target);
    panel_place_beside(field, transparency, 0);
    // Read only after the field has been placed, since the rows below copy this x.
    const std::int32_t field_x = panel_control_x(field);
    PanelControl* refraction = panel_add_bool(page, "Refraction", &block.adjust_refraction);
    panel_place_beside(refraction, field, column_gap);
    PanelControl* refraction_field = panel_add_float(page, "to: ", &block.refraction_target);
    panel_place_beside(refraction_field, refraction, 0);

    add_pair_row(page, field_x, "Specularity", &block.adjust_specularity, &block.specularity_target, "Diffusion",
                 &block.adjust_diffusion, &block.diffusion_target);
    add_pair_row(page, field_x, "Luminosity", &block.adjust_luminosity, &block.luminosity_target, "Reflectivity",
                 &block.adjust_reflectivity, &block.reflectivity_target);

    PanelControl* roughness = panel_add_bool(page, "Roughness", &block.adjust_roughness);
    PanelControl* roughness_field = panel_add_float(page, "to:", &block.roughness_target);
    // Roughness has no right-hand partner, so its row is built here instead of through
    // add_pair_row, with the same x.
    panel_move(roughness_field, field_x, panel_control_y(roughness));

    PanelControl* bump = panel_add_bool(page, "Adjust Bump Depth: ", &block.adjust_bump);
    PanelControl* depth = panel_add_float(page, "", &block.bump_depth);
    panel_place_beside(depth, bump, 0);
    // When the axis is hidden no control is bound to bump_axis, so this group leaves its value
    // alone.
    if (bump_axis == surface_bump_axis_shown) {
        PanelControl* axis = panel_add_choice(page, "Bump Axis: ", panel_axis_items, 0, &block.bump_axis);
        panel_place_beside(axis, depth, 0);
    }

    PanelControl* color = panel_add_bool(page, "Adjust Color ", &block.adjust_color);
    // The edit goes into color_rgb only; surface_adjust_prepare has to run afterwards for
    // color_unit to follow.
    PanelControl* rgb = panel_add_rgb(page, "Color: ", block.color_rgb);
    panel_place_beside(rgb, color, 0);
}

}  // namespace jx
