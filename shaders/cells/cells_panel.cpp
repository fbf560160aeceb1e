// The cells shader's settings panel: one page, confirmed values straight into the instance.
#include "frame/panel_frame.h"
#include "shaders/cells/cells.h"

namespace jx {

namespace {

// Fills one page of controls that point at fields of the instance itself, with no working copy, so
// nothing is left to copy back once the page has run. The page is created, filled, run and
// destroyed in that order, and cells_panel_activate hands this sequence to the shared
// panel_activate. Cell colour, bias and contrast are not read by cells_evaluate directly:
// cells_init turns them into cell_color_unit and shaping, so a change shows only after init has
// run again.
const char* const cells_enturbulation_items[] = {"None", "Standard", "Unidirectional", nullptr};

void cells_panel(const PanelServices* services, HostGlobal, void* instance) {
    auto& inst = *static_cast<CellsInstance*>(instance);
    PanelPage page;
    panel_page_create(page, services, "Cells Parameters  Page 1", 420, 440);
    panel_add_fvec(page, "Pattern size: ", inst.pattern_size);
    PanelControl* mapping = panel_add_choice(page, "Mapping: ", panel_mapping_items, 0, &inst.mapping);
    panel_place_beside(panel_add_choice(page, "Axis: ", panel_axis_items, 0, &inst.axis), mapping, 0);
    panel_add_fvec(page, "Texture Center: ", inst.texture_center);
    PanelControl* contrast = panel_add_slider(page, slider_mini, "Contrast: ", &inst.contrast, slider_percent);
    PanelControl* bias = panel_add_slider(page, slider_mini, "Bias: ", &inst.bias, slider_percent);
    // Bias shares the row of Contrast, so its height is read from the contrast control, which must
    // already be on the page.
    panel_move(bias, 160, panel_control_y(contrast));
    PanelControl* color = panel_add_bool(page, "Change Color", &inst.change_color);
    PanelControl* diffuse = panel_add_bool(page, "Change Diffuse", &inst.change_diffuse);
    panel_move(diffuse, 200, panel_control_y(color));
    panel_add_rgb(page, "Color: ", inst.cell_color);
    // Diffusion at cell value 0; the blend reaches Cell diffusion at value 1.
    PanelControl* between = panel_add_float(page, "Between-cell diffusion: ", &inst.between_cell_diffusion);
    panel_place_beside(panel_add_float(page, "Cell diffusion: ", &inst.cell_diffusion), between, 0);
    PanelControl* bump = panel_add_float(page, "Bump Depth: ", &inst.bump_depth);
    panel_place_beside(panel_add_num(page, "Random Seed: ", &inst.noise.seed), bump, 0);
    panel_add_fvec(page, "Texture Velocity: ", inst.texture_velocity);
    panel_add_choice(page, "Enturbulation:", cells_enturbulation_items, 0, &inst.enturbulation);
    // The accessor yields a reference into the instance, so the control edits the very value
    // cells_params reads.
    panel_add_float(page, "Turbulence:", &cells_turbulence(inst));
    panel_add_info(page, info_banner_first_six, 30);
    panel_page_run(page);
    panel_page_destroy(page);
}

}  // namespace

std::int32_t cells_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, cells_panel);
}

}  // namespace jx
