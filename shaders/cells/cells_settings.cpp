// The cells shader's record: defaults, stored form, init and the handler entries.
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/cells/cells.h"

namespace jx {

void cells_defaults(CellsInstance& inst) {
    settings_apply_defaults(&inst, cells_settings);
    for (double& v : inst.velocity_offset) v = 0.0;
}

void* cells_create(error_text* err) {
    // calloc: fields without a default (tables, working values) start as zeros, not garbage.
    auto* inst = static_cast<CellsInstance*>(std::calloc(1, sizeof(CellsInstance)));
    if (!inst) {
        *err = "No memory for new Cells shader.";
        return nullptr;
    }
    cells_defaults(*inst);
    return inst;
}

error_text cells_copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(CellsInstance));
    return nullptr;
}

error_text cells_load(void* instance, const LoadState* state) {
    // No field depends on the stored version.
    settings_load(state, instance, cells_settings);
    return nullptr;
}

error_text cells_save(const void* instance, const SaveState* state) {
    settings_save(state, instance, cells_settings);
    return nullptr;
}

error_text cells_init(void* instance) {
    auto& inst = *static_cast<CellsInstance*>(instance);
    for (int k = 0; k < 3; ++k) {
        inst.cell_color_unit[k] = inst.cell_color[k] * unit_per_color_step;
        inst.velocity_offset[k] = 0.0;
    }
    value_table_init(inst.noise);
    return nullptr;
}

error_text cells_new_time(void* instance, std::int32_t, double time) {
    auto& inst = *static_cast<CellsInstance*>(instance);
    for (int k = 0; k < 3; ++k) inst.velocity_offset[k] = inst.texture_velocity[k] * time;
    return nullptr;
}

std::int32_t cells_flags() { return channel_world_normal | channel_color | channel_diffuse; }

const char* cells_description() { return "Cells Shader"; }

std::int32_t cells_handler_activate(std::int32_t version, HostGlobal, void* local, void*) {
    static constexpr ShaderHandlerTable entries = {
        cells_create,    handler_destroy, cells_copy,     cells_load,  cells_save,        cells_init,
        handler_cleanup, cells_new_time,  cells_evaluate, cells_flags, cells_description,
    };
    return handler_activate(version, local, entries);
}

}  // namespace jx
