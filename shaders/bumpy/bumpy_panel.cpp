// The bumpy shader's settings panel: pattern and placement on page 1, the surface
// adjustments and the chosen pattern's own fields on page 2.
#include <cstring>

#include "frame/panel_frame.h"
#include "shading/surface_adjust_controls.h"
#include "shaders/bumpy/bumpy.h"

namespace jx {

namespace {

// Counted from zero, a name's place is the noise_type that page 2 switches on: 1, Masked Bumps,
// brings up the mask fields and 4, Variable Lacunarity, the distortion. The six names match
// choice_range(6) in the settings table, so a reordered or added name needs both changed.
const char* const bumpy_pattern_items[] = {"Uniform Bumps", "Masked Bumps",        "Sparse Bumps",
                                           "fBm",           "Variable Lacunarity", "Seamed",
                                           nullptr};

// The surface group edits the working copy; the pattern's fields, chosen by the pattern
// just confirmed on page 1, go straight into the instance.
bool bumpy_page_2(const PanelServices* services, BumpyInstance& inst, BumpyInstance& work, PanelEdits& edits) {
    PanelPage page;
    panel_page_create(page, services, "Bumpy Parameters  Page 2", 470, 300);
    panel_page_track(page, edits);
    surface_adjust_add_controls(page, work.surface, surface_bump_axis_hidden);
    // Reads the working copy because inst still holds the old pattern until the edits are applied.
    // If page 1 changes 0 to 3, inst.noise_type is still 0 here, yet the fBm fields appear.
    switch (work.noise_type) {
        case 1:
            panel_add_fvec(page, "Mask Noise Size:", inst.mask_size);
            panel_add_float(page, "Mask Threshold:", &inst.mask_threshold);
            break;
        case 2: panel_add_float(page, "Sparse Threshold:", &inst.sparse_threshold); break;
        case 3:
            panel_add_float(page, "fBm Fractal Dimension (0 to 1): ", &inst.noise.fractal_dimension);
            panel_add_float(page, "fBm Lacunarity (suggest 1.5 to 6): ", &inst.noise.lacunarity);
            panel_add_float(page, "fBm Octaves (1 to 12): ", &inst.noise.octaves);
            break;
        case 4: panel_add_float(page, "Distortion (suggest 0 to 10): ", &inst.noise.distortion); break;
        // Patterns 0 and 5 have no fields of their own, so the page shows just the surface group.
        default: break;
    }
    // Kept in a local so that the page is destroyed on confirm and cancel alike.
    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    return confirmed;
}

void bumpy_panel(const PanelServices* services, HostGlobal global, void* instance) {
    auto& inst = *static_cast<BumpyInstance*>(instance);
    BumpyInstance work;
    // A bytewise copy of the whole instance, working state included, which requires BumpyInstance
    // to stay trivially copyable.
    std::memcpy(&work, &inst, sizeof work);
    PanelEdits edits;
    // Must follow the copy, since work is uninitialized before it. Both pages track into this one
    // record, so a single apply covers them.
    panel_edits_begin(edits, &work, sizeof work);

    PanelPage page;
    panel_page_create(page, services, "Bumpy Parameters  Page 1", 400, 380);
    panel_page_track(page, edits);
    panel_place_at_x(panel_add_choice(page, "Noise: ", bumpy_pattern_items, 1, &work.noise_type), 120);
    panel_add_fvec(page, "Noise size: ", work.noise_size);
    panel_add_choice(page, "Mapping: ", panel_mapping_items, 0, &work.mapping);
    panel_add_choice(page, "Axis: ", panel_axis_items, 0, &work.axis);
    panel_add_fvec(page, "Texture Center: ", work.texture_center);
    PanelControl* threshold = panel_add_float(page, "Threshold: ", &work.threshold);
    panel_place_beside(panel_add_num(page, "Random Seed: ", &work.noise.seed), threshold, 0);
    panel_add_fvec(page, "Texture Velocity: ", work.texture_velocity);
    panel_add_slider(page, slider_mini, "Contrast: ", &work.contrast, slider_percent);
    panel_add_info(page, info_banner_first_six, 20);

    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    // Cancelling here drops the page 1 choices with the local copy, before page 2 opens.
    if (!confirmed) return;
    // Looked up afresh for page 2; a host that no longer has its services cancels it.
    const PanelServices* again = panel_lookup(global);
    if (!again || !bumpy_page_2(again, inst, work, edits)) return;

    // Reached only when both pages were confirmed.
    panel_edits_apply(edits, &inst);
}

}  // namespace

std::int32_t bumpy_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, bumpy_panel);
}

}  // namespace jx
