// The contract between the host and a shader: the entry-point table, the
// per-sample shading record and the activation signature every server shares.
//
// A "ShaderHandler" activation fills a ShaderHandlerTable; the host then owns
// instances from create to destroy and calls evaluate once per shading sample:
//
//     ShaderHandlerTable t{};
//     activate(2, host_global, &t, nullptr);
//     const char* err = nullptr;
//     void* inst = t.create(&err);
//     t.init(inst);
//     t.evaluate(inst, &sample);
#pragma once

#include <cstddef>
#include <cstdint>

namespace jx {

struct LoadState;
struct SaveState;

// Null for success, else a constant message owned by the module (never freed).
using error_text = const char*;

// The host's global lookup: a named service table, or null when the host has none.
// The module always passes use = 0.
using HostGlobal = void* (*)(const char* name, std::int32_t use);

// One shape for every server: 0 success, 1 bad interface version, 2 missing service.
// `local` is a ShaderHandlerTable for "ShaderHandler", an instance for "ShaderInterface".
using ActivateFunction = std::int32_t (*)(std::int32_t version, HostGlobal global, void* local,
                                          void* server_data);

enum ActivateResult : std::int32_t {
    activate_ok = 0,
    activate_bad_version = 1,
    activate_no_service = 2,
};

// The host's shading record. Only the fields below are used; their byte offsets
// are the host's published layout, so the gaps are kept as explicit padding.
struct ShadeSample {
    double reserved_0[1];        // 0
    double object_position[3];   // 8: the sample in object coordinates
    double reserved_32[6];       // 32
    double spot_size;            // 80: size of the shaded spot, object units
    double reserved_88[5];       // 88
    double object_transform[9];  // 128: object -> world rotation, row after row
    double world_transform[9];   // 200: world -> object rotation, row after row
    double reserved_272[1];      // 272
    double world_normal[3];      // 280: unit length after any bump
    double color[3];             // 304
    double luminous;             // 328
    double diffuse;              // 336
    double specular;             // 344
    double mirror;               // 352
    double transparency;         // 360
    double refraction_index;     // 368
    double roughness;            // 376
};

static_assert(offsetof(ShadeSample, object_position) == 8);
static_assert(offsetof(ShadeSample, spot_size) == 80);
static_assert(offsetof(ShadeSample, object_transform) == 128);
static_assert(offsetof(ShadeSample, world_transform) == 200);
static_assert(offsetof(ShadeSample, world_normal) == 280);
static_assert(offsetof(ShadeSample, color) == 304);
static_assert(offsetof(ShadeSample, luminous) == 328);
static_assert(offsetof(ShadeSample, diffuse) == 336);
static_assert(offsetof(ShadeSample, specular) == 344);
static_assert(offsetof(ShadeSample, mirror) == 352);
static_assert(offsetof(ShadeSample, transparency) == 360);
static_assert(offsetof(ShadeSample, refraction_index) == 368);
static_assert(offsetof(ShadeSample, roughness) == 376);
static_assert(sizeof(ShadeSample) == 384);

// Bit k of a shader's flags: evaluate may change channel k.
enum ChannelFlag : std::int32_t {
    channel_world_normal = 1,
    channel_color = 2,
    channel_luminous = 4,
    channel_diffuse = 8,
    channel_specular = 16,
    channel_mirror = 32,
    channel_transparency = 64,
    channel_refraction_index = 128,
    channel_roughness = 256,
    channel_all = 511,
};

// Filled by a "ShaderHandler" activation; the module writes the slots and never reads them.
struct ShaderHandlerTable {
    // New instance with every default set, or null with the shader's message in *err
    // (left untouched on success).
    void* (*create)(error_text* err);
    // Returns the record to the allocator.
    void (*destroy)(void* instance);
    // Byte copy of the whole record, tables and generator state included. Always null.
    error_text (*copy)(const void* source, void* destination);
    // Read or write the settings stream. Always null.
    error_text (*load)(void* instance, const LoadState* state);
    error_text (*save)(const void* instance, const SaveState* state);
    // Derives working values and rebuilds tables from the seeds. Must run after any change
    // of settings and before evaluate; not reentrant across instances (shared generator).
    error_text (*init)(void* instance);
    // Does nothing.
    void (*cleanup)(void* instance);
    // Called once per frame before evaluate; the frame number is never used. Always null.
    error_text (*new_time)(void* instance, std::int32_t frame, double time);
    // Computes the pattern at the sample and writes the channels it changes. Not reentrant
    // on one instance (several shaders keep per-sample values in the record).
    void (*evaluate)(void* instance, ShadeSample* sample);
    // Constant mask of ChannelFlag bits.
    std::int32_t (*flags)();
    // Constant text; filled only for interface version 2.
    const char* (*description)();
};

// Entry points that several shaders share.
void handler_destroy(void* instance);
void handler_cleanup(void* instance);
error_text handler_new_time_none(void* instance, std::int32_t frame, double time);

// What every handler activation does first: rejects versions other than 1 and 2, fills
// `table` from `entries`, and leaves `description` as the host gave it for version 1.
std::int32_t handler_activate(std::int32_t version, void* local, const ShaderHandlerTable& entries);

}  // namespace jx
