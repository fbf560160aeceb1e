// The rain shader's settings panel: the ripples on page 1, the surface adjustments on page 2.
#include <cstring>

#include "frame/panel_frame.h"
#include "shading/surface_adjust_controls.h"
#include "shaders/rain/rain.h"

namespace jx {

namespace {

// Lets the user edit a working copy of a RainInstance over two pages and carries the result back
// once both are confirmed. rain_panel makes the copy, opens the edit record over it and runs page
// 1; this function then runs page 2 on the same copy and record, and its return value decides
// whether the edits are applied.
bool rain_page_2(const PanelServices* services, RainInstance& work, PanelEdits& edits) {
    PanelPage page;
    panel_page_create(page, services, "JXRain Parameters (Page 2)", 460, 260);
    panel_page_track(page, edits);
    surface_adjust_add_controls(page, work.surface, surface_bump_axis_hidden);
    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    return confirmed;
}

void rain_panel(const PanelServices* services, HostGlobal, void* instance) {
    auto& inst = *static_cast<RainInstance*>(instance);
    RainInstance work;
    std::memcpy(&work, &inst, sizeof work);
    PanelEdits edits;
    // Begun after the memcpy, so the record starts from a copy that already holds the instance's
    // values.
    panel_edits_begin(edits, &work, sizeof work);

    PanelPage page;
    panel_page_create(page, services, "Rain Parameters", 320, 300);
    panel_page_track(page, edits);
    panel_add_fvec(page, "Texture size: ", work.texture_size);
    panel_add_float(page, "Rain intensity: ", &work.rain_intensity);
    panel_add_fvec(page, "Texture center: ", work.texture_center);
    panel_add_slider(page, slider_mini, "Contrast: ", &work.contrast, slider_percent);
    panel_add_float(page, "Wave speed: ", &work.wave_speed);
    panel_add_float(page, "Wave Ring Width: ", &work.ring_width);
    panel_add_num(page, "Random seed: ", &work.noise.seed);
    panel_add_info(page, info_banner_first_six, 0);

    if (!panel_page_run(page)) {
        panel_page_destroy(page);
        return;
    }
    // Page 1 stays alive while page 2 runs. Its destroy comes before the return below, so a
    // refused page 2 releases it too.
    const bool confirmed = rain_page_2(services, work, edits);
    panel_page_destroy(page);
    if (!confirmed) return;

    panel_edits_apply(edits, &inst);
}

}  // namespace

std::int32_t rain_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, rain_panel);
}

}  // namespace jx
