// The shingle shader's settings panel: the main page, then a page for each extra
// shingle type in use.
#include <cstring>

#include "frame/panel_frame.h"
#include "noise/math_helpers.h"
#include "shaders/shingle2/shingle2.h"

namespace jx {

namespace {

// Edits type t (2 or 3) of the instance itself, the moment the page is confirmed.
bool shingle2_type_page(HostGlobal global, Shingle2Instance& inst, int t) {
    // Types count from 2 while the per-type arrays count from 0, so type 2 edits slot 0 and type 3
    // slot 1, the same shift color_with uses when it reads them.
    const int k = t - 2;
    return panel_element_type_page(global, "Shingle", t,
                                   {"Portion Of This Type: ", "Noise Size: ", &inst.type_fraction[k],
                                    inst.alt_color[k], &inst.use_noise_coloring[k], &inst.noise_size[k],
                                    inst.noise_color[k]});
}

// The main page edits a copy and the type pages edit the instance, so cancelling the main page
// leaves the instance untouched. Cancelling a type page drops the main page's edits, but a type 2
// page confirmed before it has already taken effect.
void shingle2_panel(const PanelServices* services, HostGlobal global, void* instance) {
    auto& inst = *static_cast<Shingle2Instance*>(instance);
    Shingle2Instance work;
    // A byte copy, so Shingle2Instance has to stay trivially copyable.
    std::memcpy(&work, &inst, sizeof work);
    PanelEdits edits;
    panel_edits_begin(edits, &work, sizeof work);

    PanelPage page;
    panel_page_create(page, services, "Shingle Parameters", 420, 370);
    panel_page_track(page, edits);
    panel_add_choice(page, "Axis: ", panel_axis_items, 0, &work.axis);
    panel_add_choice(page, "Mapping: ", panel_mapping_items, 0, &work.mapping);
    panel_add_fvec(page, "Texture Center: ", work.texture_center);
    PanelControl* width = panel_add_float(page, "Shingle Width: ", &work.shingle_width);
    panel_place_beside(panel_add_float(page, "Shingle Height: ", &work.shingle_height), width, 20);
    PanelControl* offset = panel_add_float(page, "Shingle Row Offset: ", &work.row_offset);
    panel_place_beside(panel_add_bool(page, "Use Random Edging", &work.use_random_edging), offset, 40);
    PanelControl* edge = panel_add_float(page, "Relative Edge Width: ", &work.edge_width);
    panel_place_beside(panel_add_num(page, "Random Seed: ", &work.shingle_noise.seed), edge, 20);
    PanelControl* gradient = panel_add_bool(page, "", &work.use_diffuse_gradient);
    const std::int32_t gradient_width = panel_control_width(gradient);
    // The checkbox has no label of its own; both limits are moved onto its row. With a checkbox 20
    // wide and a min field 150 wide, min lands at x = 40 and max at 40 + 150 = 190.
    const std::int32_t gradient_y = panel_control_y(gradient);
    PanelControl* min = panel_add_float(page, "Diffuse gradient (min, max)", &work.diffuse_min);
    panel_move(min, wrap_add(gradient_width, gradient_width), gradient_y);
    PanelControl* max = panel_add_float(page, "", &work.diffuse_max);
    panel_move(max, wrap_add(wrap_add(gradient_width, gradient_width), panel_control_width(min)), gradient_y);
    // At 0.001 or below the color step skips the darkening altogether; a size randomization of 0
    // makes each shingle exactly shingle_width wide.
    panel_add_slider(page, slider_full, "Color Randomization (0 for none):", &work.color_randomization, slider_bias);
    panel_add_slider(page, slider_full, "Size Randomization (0 for none):", &work.size_randomization, slider_bias);
    panel_add_choice(page, "Number of Shingle types: ", panel_count_items, 0, &work.shingle_types, choice_count);
    panel_add_info(page, info_banner_first_five, 30);

    const bool confirmed = panel_page_run(page);
    // Destroyed before the result is tested, so the cancelled path releases the page too and no
    // type page opens over it.
    panel_page_destroy(page);
    if (!confirmed) return;
    // The count comes from work, since inst still holds the old one: going from 1 type to 3 opens
    // both pages at once.
    if (work.shingle_types > 1 && !shingle2_type_page(global, inst, 2)) return;
    if (work.shingle_types > 2 && !shingle2_type_page(global, inst, 3)) return;

    // Comes last, after each type page has been confirmed. The type fields in work predate those
    // pages, so copying the whole of work back would undo them.
    panel_edits_apply(edits, &inst);
}

}  // namespace

std::int32_t shingle2_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, shingle2_panel);
}

}  // namespace jx
