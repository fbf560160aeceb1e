// The cells shader's own handler parts: init, what its defaults add to its table, and its activation.
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/cells/cells.h"

namespace jx {

namespace {

// What the table's defaults leave.
void cells_extra_defaults(CellsInstance& inst) {
    // The offset is computed from velocity and time rather than stored, so no table entry gives it
    // a start value.
    for (double& v : inst.velocity_offset) v = 0.0;
}

}  // namespace

// Derives from the settings what cells_evaluate reads at each sample: the scaled cell colour and
// the bias and contrast curves. It has to run again after a change to any of these. It also clears
// the offset, so cells_new_time must come after it.
error_text cells_init(void* instance) {
    auto& inst = *static_cast<CellsInstance*>(instance);
    for (int k = 0; k < 3; ++k) {
        inst.cell_color_unit[k] = inst.cell_color[k] * unit_per_color_step;
        inst.velocity_offset[k] = 0.0;
    }
    inst.shaping = cells_shaping(inst.bias, inst.contrast);
    value_table_init(inst.noise);
    return nullptr;
}

// Evaluation subtracts this offset from the position, so the pattern travels along the velocity:
// 0.5 at time 2 shifts it by 1.
error_text cells_new_time(void* instance, std::int32_t, double time) {
    auto& inst = *static_cast<CellsInstance*>(instance);
    for (int k = 0; k < 3; ++k) inst.velocity_offset[k] = inst.texture_velocity[k] * time;
    return nullptr;
}

// The flags name what cells_evaluate writes: normal, colour and diffuse. Keep the two in step.
constexpr ShaderParts<CellsInstance> cells_parts = {
    .settings = cells_settings,
    .no_memory = "No memory for new Cells shader.",
    .flags = channel_world_normal | channel_color | channel_diffuse,
    .description = "Cells Shader",
    .defaults = cells_extra_defaults,
    .load = nullptr,
    .init = cells_init,
    .new_time = cells_new_time,
    .evaluate = cells_evaluate,
    .required_service = nullptr,
};

std::int32_t cells_handler_activate(std::int32_t version, HostGlobal global, void* local, void*) {
    return shader_handler_activate<cells_parts>(version, global, local);
}

}  // namespace jx
