// The brick shader's settings panel: the main page, the chipping page, then a
// page for each extra brick type in use.
#include <cstring>

#include "frame/panel_frame.h"
#include "shaders/brick2/brick2.h"

namespace jx {

namespace {

// Walks the user through a chain of settings pages, each opened only after the one before it was
// confirmed. The main page and the chipping page edit a working copy and share one edit tracker,
// so cancelling either leaves the instance as it was. The pages for types 2 and 3 write to the
// instance directly. The tracked edits go into the instance last, once no page is left to cancel.
bool brick2_chipping_page(const PanelServices* services, Brick2Instance& work, PanelEdits& edits) {
    PanelPage page;
    panel_page_create(page, services, "Brick Chipping Parameters", 400, 300);
    panel_page_track(page, edits);
    panel_add_bool(page, "Use Chipping", &work.use_chipping);
    panel_add_float(page, "Relative Chipping Size: ", &work.chip_size);
    // Compared with a folded noise value in [0, 1]. At 0.7, a value of 0.8 chips with strength
    // (0.8 - 0.7) / (1.05 - 0.7), about 0.29.
    panel_add_float(page, "Chipping Threshold (1=less chipping, 0=more): ", &work.chip_threshold);
    panel_add_float(page, "Chipping Bump Depth: ", &work.chip_depth);
    panel_add_float(page, "fBm Fractal Dimension (0 to 1): ", &work.chip_noise.fractal_dimension);
    panel_add_float(page, "fBm Lacunarity (suggest 1.5 to 6): ", &work.chip_noise.lacunarity);
    // Fractions count: in chip_fbm_steps 4.97 gives five full octaves and a sixth weighted by
    // 0.97.
    panel_add_float(page, "fBm Octaves (1 to 12): ", &work.chip_noise.octaves);
    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    return confirmed;
}

// Edits type t (2 or 3) of the instance itself, the moment the page is confirmed.
bool brick2_type_page(HostGlobal global, Brick2Instance& inst, int t) {
    // The per-type arrays start at type 2, so type 2 is index 0 and type 3 is index 1, as in
    // shade_with.
    const int k = t - 2;
    return panel_element_type_page(global, "Brick", t,
                                   {"Randomize Fraction: ", "Relative Noise Size: ", &inst.type_fraction[k],
                                    inst.alt_color[k], &inst.use_noise_coloring[k], &inst.noise_size[k],
                                    inst.noise_color[k]});
}

void brick2_panel(const PanelServices* services, HostGlobal global, void* instance) {
    auto& inst = *static_cast<Brick2Instance*>(instance);
    // The working copy starts as the instance, so it already holds the instance's
    // chipping settings when the chipping page shows them.
    Brick2Instance work;
    std::memcpy(&work, &inst, sizeof work);
    PanelEdits edits;
    panel_edits_begin(edits, &work, sizeof work);

    PanelPage page;
    panel_page_create(page, services, "Brick Parameters", 580, 480);
    panel_page_track(page, edits);
    PanelControl* axis = panel_add_choice(page, "Axis: ", panel_axis_items, 0, &work.axis);
    panel_place_beside(panel_add_choice(page, "Mapping: ", panel_mapping_items, 0, &work.mapping), axis, 60);
    panel_add_fvec(page, "Texture Center: ", work.texture_center);
    PanelControl* width = panel_add_float(page, "Brick Width: ", &work.brick_width);
    panel_place_beside(panel_add_float(page, "Brick Height: ", &work.brick_height), width, 0);
    PanelControl* mortar = panel_add_float(page, "Mortar Width: ", &work.mortar_width);
    panel_place_beside(panel_add_rgb(page, "Mortar Color: ", work.mortar_color), mortar, 0);
    PanelControl* offset = panel_add_float(page, "Row Offset: ", &work.row_offset);
    panel_place_beside(panel_add_float(page, "Bump Mapping Depth: ", &work.bump_depth), offset, 0);
    panel_add_slider(page, slider_full, "Brick Width Randomization (0 for none): ", &work.width_randomization,
                     slider_percent);
    panel_add_slider(page, slider_full, "Color Randomization (0 for none): ", &work.color_randomization,
                     slider_percent);
    PanelControl* types =
        panel_add_choice(page, "Number of brick types: ", panel_count_items, 0, &work.brick_types, choice_count);
    // The only seed to edit: brick2_init derives the color and chipping seeds from it.
    panel_place_beside(panel_add_num(page, "Random Seed: ", &work.brick_noise.seed), types, 50);
    panel_place_at_x(panel_add_info(page, info_banner_first_six, 40), 42);

    if (!panel_page_run(page)) {
        panel_page_destroy(page);
        return;
    }
    // The result is held until the main page is destroyed, so both outcomes release that page.
    const bool chipping = brick2_chipping_page(services, work, edits);
    panel_page_destroy(page);
    if (!chipping) return;
    // The count comes from the working copy because the choice just made is not in the instance
    // yet.
    if (work.brick_types > 1 && !brick2_type_page(global, inst, 2)) return;
    if (work.brick_types > 2 && !brick2_type_page(global, inst, 3)) return;

    // The working copy still holds the type settings from before the type pages ran, so copying it
    // whole here would undo what they wrote.
    panel_edits_apply(edits, &inst);
}

}  // namespace

std::int32_t brick2_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, brick2_panel);
}

}  // namespace jx
