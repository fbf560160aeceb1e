// The rain shader's settings panel: the ripples on page 1, the surface adjustments on page 2.
#include <cstring>

#include "frame/panel_frame.h"
#include "shading/surface_adjust_controls.h"
#include "shaders/rain/rain.h"

namespace jx {

namespace {

bool rain_page_2(const PanelServices* services, RainInstance& work) {
    PanelPage page;
    panel_page_create(page, services, "JXRain Parameters (Page 2)", 460, 260);
    surface_adjust_add_controls(page, work.surface, surface_bump_axis_hidden);
    const bool confirmed = panel_page_run(page);
    panel_page_destroy(page);
    return confirmed;
}

void rain_panel(const PanelServices* services, HostGlobal, void* instance) {
    auto& inst = *static_cast<RainInstance*>(instance);
    RainInstance work;
    std::memcpy(&work, &inst, sizeof work);

    PanelPage page;
    panel_page_create(page, services, "Rain Parameters", 320, 300);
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
    const bool confirmed = rain_page_2(services, work);
    panel_page_destroy(page);
    if (!confirmed) return;

    for (int k = 0; k < 3; ++k) {
        inst.texture_size[k] = work.texture_size[k];
        inst.texture_center[k] = work.texture_center[k];
    }
    inst.rain_intensity = work.rain_intensity;
    inst.contrast = work.contrast;
    inst.wave_speed = work.wave_speed;
    inst.ring_width = work.ring_width;
    inst.noise.seed = work.noise.seed;
    surface_adjust_copy_settings(inst.surface, work.surface);
}

}  // namespace

std::int32_t rain_panel_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return panel_activate(version, global, local, rain_panel);
}

}  // namespace jx
