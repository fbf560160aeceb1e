// The noise shader's settings panel: placement, type and thresholds on page 1,
// the surface adjustments and the chosen type's fractal fields on page 2.
#include <cstring>

#include "frame/panel_frame.h"
#include "shading/surface_adjust_controls.h"
#include "shaders/noise2/noise2.h"

namespace jx {

namespace {

// Runs two pages in a row over a working copy of the instance and applies the tracked edits only
// when both are confirmed. Page 1 picks the noise type, and page 2 uses that choice to decide
// which fractal fields to show. Those fields are the exception to the working copy, as they point
// into the instance. Both pages report to the same PanelEdits, which must therefore outlive them.
const char* const noise2_type_items[] = {
    "Value",       "Value-Gradient", "Sparse Convolution", "fBm",    "Variable Lacunarity", "Variable Lacunarity fBm",
    "Fractalsum",  "Turbulence",     "Shaped",             nullptr,
};

void add_fbm_fields(PanelPage& page, NoiseContext& c) {
    panel_add_float(page, "fBm Fractal Dimension (0 to 1): ", &c.fractal_dimension);
    panel_add_float(page, "fBm Lacunarity (suggest 1.5 to 6): ", &c.lacunarity);
    panel_add_float(page, "fBm Octaves (1 to 12): ", &c.octaves);
}

// The surface group edits the working copy; the fractal fields, chosen by the type just
// confirmed on page 1, go straight into the instance.
bool noise2_page_2(const PanelServices* services, Noise2Instance& inst, Noise2Instance& work, PanelEdits& edits) {
    // The type is read from the working copy, because the instance still holds the old one until
    // the edits are applied.
    PanelPage page;
    panel_page_create(page, services, "JXNoise Parameters (Page 2)", 480, 480);
    panel_page_track(page, edits);
    surface_adjust_add_controls(page, work.surface, surface_bump_axis_shown);
    NoiseContext& c = inst.noise;
    switch (work.noise_type) {
        case noise2_fbm:
        case noise2_turbulence: add_fbm_fields(page, c); break;
        case noise2_variable_lacunarity:
            // vl_noise takes this value as an argument of its own; the plain variable lacunarity
            // type shows no other fractal field.
            panel_add_float(page, "Variable Lacunarity Distortion (suggest 0 to 10): ", &c.distortion);
            break;
        case noise2_variable_lacunarity_fbm:
            add_fbm_fields(page, c);
            panel_add_float(page, "Variable Lacunarity Distortion (suggest 0 to 10): ", &c.distortion);
            break;
        case noise2_shaped:
            add_fbm_fields(page, c);
            // The same distortion field serves here as a factor inside a sine: with 3 and a
            // fractal sum of 0.5 the pattern is (sin(1.5 pi) + 1) / 2 = 0.
            panel_add_float(page, "Shape Parameter (suggest 1 to 10): ", &c.distortion);
            break;
        default: break;
    }
    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    return confirmed;
}

void noise2_panel(const PanelServices* services, HostGlobal, void* instance) {
    auto& inst = *static_cast<Noise2Instance*>(instance);
    Noise2Instance work;
    // The copy must be complete before the controls point into it. A plain memory copy is valid
    // because noise2.h asserts that the instance is trivially copyable.
    std::memcpy(&work, &inst, sizeof work);
    PanelEdits edits;
    panel_edits_begin(edits, &work, sizeof work);

    PanelPage page;
    panel_page_create(page, services, "JXNoise Parameters (Page 1)", 500, 480);
    panel_page_track(page, edits);
    // The list follows the order of Noise2Type, from 0 for Value to 8 for Shaped; a new type has
    // to be added at the same place in both.
    PanelControl* type = panel_add_choice(page, "Noise Types: ", noise2_type_items, 1, &work.noise_type);
    panel_place_at_x(type, 90);
    panel_add_fvec(page, "Texture center: ", work.texture_center);
    panel_add_fvec(page, "Noise size: ", work.noise_size);
    panel_add_fvec(page, "Noise velocity: ", work.noise_velocity);
    panel_add_num(page, "Random Seed: ", &work.noise.seed);
    PanelControl* min = panel_add_float(page, "Minimum Threshold: ", &work.min_threshold);
    // Below the minimum a sample stays unchanged; with this set it gets full weight instead.
    panel_place_beside(panel_add_bool(page, "Invert Minimum Threshold", &work.invert_min), min, 0);
    PanelControl* max = panel_add_float(page, "Maximum Threshold: ", &work.max_threshold);
    // Above the maximum a sample gets full weight; with this set it stays unchanged.
    panel_place_beside(panel_add_bool(page, "Invert Maximum Threshold", &work.invert_max), max, 0);
    panel_add_info(page, info_version_first, 40);

    if (!panel_page_run(page)) {
        panel_page_destroy(page);
        return;
    }
    // Page 1 is kept until page 2 has closed, then destroyed on either outcome.
    const bool confirmed = noise2_page_2(services, inst, work, edits);
    panel_page_destroy(page);
    if (!confirmed) return;

    // Copying the whole of work back instead would overwrite the fractal fields from page 2 with
    // their old values.
    panel_edits_apply(edits, &inst);
}

}  // namespace

std::int32_t noise2_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, noise2_panel);
}

}  // namespace jx
