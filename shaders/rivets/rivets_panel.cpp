// The rivets shader's settings panel: geometry in an X and a Y column on page 1,
// rivet surface, depths and panel noise on page 2.
#include <cstring>

#include "frame/panel_frame.h"
#include "noise/math_helpers.h"
#include "shaders/rivets/rivets.h"

namespace jx {

namespace {

// Edits a working copy of a RivetsInstance over two pages and applies it to the instance after
// both are confirmed. rivets_panel builds page 1 from X and Y pairs, adding the X control first so
// that its row can be read for the Y twin, then passes the copy and its edit record to
// rivets_page_2. Cancelling either page returns before the apply.
constexpr std::int32_t y_column_x = 320;

// Moves the Y twin of an X control to the Y column, on the X control's row.
void to_y_column(PanelControl* y_control, PanelControl* x_control) {
    panel_move(y_control, y_column_x, panel_control_y(x_control));
}

bool rivets_page_2(const PanelServices* services, RivetsInstance& work, PanelEdits& edits) {
    PanelPage page;
    panel_page_create(page, services, "Rivets Parameters  Page 2", 530, 280);
    panel_page_track(page, edits);
    PanelControl* specularity = panel_add_bool(page, "Set Rivet Specularity", &work.set_rivet_specularity);
    panel_place_beside(panel_add_float(page, "to:", &work.rivet_specularity), specularity, 0);
    PanelControl* noise = panel_add_bool(page, "Panel Noise Size:", &work.use_panel_noise);
    panel_place_beside(panel_add_fvec(page, "", work.panel_noise_size), noise, 0);
    panel_add_slider(page, slider_full, "Noise Strength:", &work.noise_strength, slider_bias);
    // shade_at skips the per-panel shade at 0.001 or below, so 0 leaves every panel the same
    // shade.
    panel_add_slider(page, slider_full, "Color Randomization (0 for none):", &work.color_randomization, slider_bias);
    // With this off, pattern_at returns before it sets any slope, so neither depth matters; rivets
    // are still located for color and specularity.
    PanelControl* bump = panel_add_bool(page, "Adjust Bump Depth   ", &work.adjust_bump);
    const std::int32_t bump_width = panel_control_width(bump);
    // Twice the checkbox width: a width of 150 puts both depth fields at x 300, in one column.
    const std::int32_t depth_x = wrap_add(bump_width, bump_width);
    panel_move(panel_add_float(page, "Rivet Depth:", &work.rivet_depth), depth_x, panel_control_y(bump));
    panel_place_at_x(panel_add_float(page, "Edge Depth:", &work.edge_depth), depth_x);
    PanelControl* color = panel_add_bool(page, "Adjust Rivet Color ", &work.adjust_rivet_color);
    // Edits the stored 0..255 values; shading reads rivet_color_unit, which init derives from
    // them.
    panel_place_beside(panel_add_rgb(page, "Rivet Color: ", work.rivet_color), color, 0);
    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    return confirmed;
}

void rivets_panel(const PanelServices* services, HostGlobal, void* instance) {
    auto& inst = *static_cast<RivetsInstance*>(instance);
    RivetsInstance work;
    std::memcpy(&work, &inst, sizeof work);
    PanelEdits edits;
    panel_edits_begin(edits, &work, sizeof work);

    PanelPage page;
    panel_page_create(page, services, "Rivets Parameters  Page 1", 590, 340);
    panel_page_track(page, edits);
    panel_add_choice(page, "Mapping: ", panel_mapping_items, 0, &work.mapping);
    panel_add_choice(page, "Axis: ", panel_axis_items, 0, &work.axis);
    panel_add_fvec(page, "Texture Center: ", work.texture_center);
    // x is reused for each pair, so a Y line must follow its own X line or it lands on another
    // row. Radii are in units of 0.008.
    PanelControl* x = panel_add_float(page, "X Rivet Radius: ", &work.rivet_radius_x);
    to_y_column(panel_add_float(page, "Y Rivet Radius: ", &work.rivet_radius_y), x);
    x = panel_add_float(page, "X Panel Size: ", &work.panel_size_x);
    to_y_column(panel_add_float(page, "Y Panel Size: ", &work.panel_size_y), x);
    x = panel_add_num(page, "X Number of Rivets per Panel: ", &work.rivets_per_panel_x);
    to_y_column(panel_add_num(page, "Y Number of Rivets per Panel: ", &work.rivets_per_panel_y), x);
    // The first column has rivets either way; with 10 per panel, this adds column index 9.
    x = panel_add_bool(page, "X Use Double Rivets", &work.double_rivets_x);
    to_y_column(panel_add_bool(page, "Y Use Double Rivets", &work.double_rivets_y), x);
    x = panel_add_bool(page, "X Make Panel Edge", &work.panel_edge_x);
    to_y_column(panel_add_bool(page, "Y Make Panel Edge", &work.panel_edge_y), x);
    x = panel_add_float(page, "X Edge Width: ", &work.edge_width_x);
    to_y_column(panel_add_float(page, "Y Edge Width: ", &work.edge_width_y), x);
    panel_place_at_x(panel_add_info(page, info_banner_first_six, 50), 60);

    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    // The short circuit keeps page 2 from opening after page 1 is refused. Page 1 is already
    // destroyed by then.
    if (!confirmed || !rivets_page_2(services, work, edits)) return;

    panel_edits_apply(edits, &inst);
}

}  // namespace

std::int32_t rivets_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, rivets_panel);
}

}  // namespace jx
