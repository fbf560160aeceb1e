// The cells shader's record: defaults, stored form, init and the handler entries.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "shading/surface_adjust.h"
#include "shaders/cells/cells.h"

namespace jx {

namespace {

constexpr StreamField cells_fields[] = {
    stream_long(offsetof(CellsInstance, mapping)),
    stream_long(offsetof(CellsInstance, axis)),
    stream_doubles(offsetof(CellsInstance, pattern_size), 3),
    stream_doubles(offsetof(CellsInstance, texture_center), 3),
    stream_doubles(offsetof(CellsInstance, texture_velocity), 3),
    stream_double(offsetof(CellsInstance, contrast)),
    stream_double(offsetof(CellsInstance, bias)),
    stream_long(offsetof(CellsInstance, noise.seed)),
    stream_double(offsetof(CellsInstance, noise.fractal_dimension)),  // turbulence decay
    stream_double(offsetof(CellsInstance, noise.lacunarity)),         // turbulence
    stream_double(offsetof(CellsInstance, noise.octaves)),            // turbulence passes
    stream_double(offsetof(CellsInstance, noise.reserved)),
    stream_double(offsetof(CellsInstance, noise.distortion)),
    stream_long(offsetof(CellsInstance, enturbulation)),
    stream_long(offsetof(CellsInstance, change_color)),
    stream_long(offsetof(CellsInstance, change_diffuse)),
    stream_longs(offsetof(CellsInstance, cell_color), 3),
    stream_double(offsetof(CellsInstance, bump_depth)),
    stream_double(offsetof(CellsInstance, between_cell_diffusion)),
    stream_double(offsetof(CellsInstance, cell_diffusion)),
};

}  // namespace

void cells_defaults(CellsInstance& inst) {
    inst.mapping = mapping_planar;
    inst.axis = axis_z;
    for (int k = 0; k < 3; ++k) {
        inst.pattern_size[k] = 1.0;
        inst.texture_center[k] = 0.0;
        inst.texture_velocity[k] = 0.0;
        inst.velocity_offset[k] = 0.0;
    }
    inst.contrast = 0.5;
    inst.bias = 0.5;

    inst.noise.seed = 25903;
    cells_turbulence_decay(inst) = 0.5;
    cells_turbulence(inst) = 0.3;
    cells_turbulence_passes(inst) = 3.44;
    inst.noise.reserved = 0.3;
    inst.noise.distortion = 3.0;

    inst.enturbulation = enturbulation_standard;
    inst.change_color = 0;
    inst.change_diffuse = 1;
    inst.cell_color[0] = 255;
    inst.cell_color[1] = 0;
    inst.cell_color[2] = 0;
    inst.bump_depth = 1.0;
    inst.between_cell_diffusion = 0.6;
    inst.cell_diffusion = 1.0;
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
    // The stored version is read and ignored: every field is read whatever it says.
    (void)stream_read_long(state);
    stream_load_fields_after(state, instance, cells_fields, cells_format_version);
    return nullptr;
}

error_text cells_save(const void* instance, const SaveState* state) {
    stream_save_fields(state, instance, cells_fields, cells_format_version);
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
