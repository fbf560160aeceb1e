// The scale shader's settings panel: the main page, then a page for each extra
// scale type in use; all three pages exist from the start.
#include <cstring>

#include "frame/panel_frame.h"
#include "shaders/scale2/scale2.h"

namespace jx {

namespace {

// Follows the order of Scale2Geometry, scales at 0 and squares at 1, so a new shape takes the same
// position in both. The nullptr ends the list.
const char* const scale2_geometry_items[] = {"Scales", "Squares", nullptr};

// Edits type t (2 or 3) of the instance itself, the moment the page is confirmed.
bool scale2_type_page(PanelPage& page, Scale2Instance& inst, int t) {
    // Types 2 and 3 use elements 0 and 1 of the two-element arrays, the same shift as in
    // scale2_color; any other t would index outside them.
    const int k = t - 2;
    return panel_element_type_page_run(page, {"Randomize Fraction: ", "Noise Size: ", &inst.type_fraction[k],
                                              inst.alt_color[k], &inst.use_noise_coloring[k], &inst.noise_size[k],
                                              inst.noise_color[k]});
}

void scale2_panel(const PanelServices* services, HostGlobal, void* instance) {
    auto& inst = *static_cast<Scale2Instance*>(instance);
    Scale2Instance work;
    // The main page's controls point into this copy, so inst keeps its old values until the edits
    // are applied. A plain byte copy is enough because the header asserts that the instance is
    // trivially copyable.
    std::memcpy(&work, &inst, sizeof work);
    PanelEdits edits;
    panel_edits_begin(edits, &work, sizeof work);

    PanelPage main;
    PanelPage type2;
    PanelPage type3;
    panel_page_create(main, services, "Scale Parameters", 440, 390);
    // Only the main page is tracked: the type pages write to inst directly and have no part in
    // work.
    panel_page_track(main, edits);
    panel_page_create(type2, services, "Scale Type 2 Parameters", 410, 310);
    panel_page_create(type3, services, "Scale Type 3 Parameters", 410, 310);

    PanelControl* geometry = panel_add_choice(main, "Geometry: ", scale2_geometry_items, 0, &work.geometry);
    panel_place_beside(panel_add_choice(main, "Axis: ", panel_axis_items, 0, &work.axis), geometry, 0);
    panel_add_choice(main, "Mapping: ", panel_mapping_items, 0, &work.mapping);
    panel_add_choice(main, "Number of Scale Types: ", panel_count_items, 0, &work.scale_types, choice_count);
    PanelControl* min = panel_add_float(main, "Minimum diffusion: ", &work.min_diffusion);
    panel_place_beside(panel_add_float(main, "Maximum diffusion: ", &work.max_diffusion), min, 0);
    PanelControl* width = panel_add_float(main, "Scale Width: ", &work.scale_width);
    panel_place_beside(panel_add_float(main, "Scale Height: ", &work.scale_height), width, 0);
    panel_add_slider(main, slider_full, "Color Randomization (0 for none):", &work.color_randomization, slider_bias);
    panel_add_bool(main, "Use Turbulence", &work.use_turbulence);
    // These accessors return references into work.turbulence_noise, so the four controls edit that
    // context's fields in place.
    panel_add_float(main, "Omega: ", &scale2_omega(work));
    panel_add_float(main, "Turbulence: ", &scale2_turbulence(work));
    panel_add_float(main, "Octaves: ", &scale2_turbulence_octaves(work));
    panel_add_float(main, "Turbulence Size: ", &scale2_turbulence_size(work));
    panel_add_info(main, info_banner_first_five, 10);

    const bool confirmed = panel_page_run(main);
    bool types_confirmed = true;
    // The count comes from work, not inst, so a new choice takes effect at once: going from 2 to 3
    // opens both type pages in this run. Cancelling type 2 skips type 3.
    if (confirmed && work.scale_types > 1) {
        types_confirmed = scale2_type_page(type2, inst, 2);
        if (types_confirmed && work.scale_types > 2) types_confirmed = scale2_type_page(type3, inst, 3);
    }
    // The pages are destroyed before the test below, so a cancelled panel releases them too.
    panel_page_destroy(type3);
    panel_page_destroy(type2);
    panel_page_destroy(main);
    if (!confirmed || !types_confirmed) return;

    // By now work holds outdated type 2 and 3 values, as their pages wrote to inst. What goes over
    // here must be the main page's edits, not the whole of work.
    panel_edits_apply(edits, &inst);
}

}  // namespace

std::int32_t scale2_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, scale2_panel);
}

}  // namespace jx
