// The module's side of the shader handler: the entry points several shaders share and
// what every handler activation does first, on which shader_lifecycle.h builds each
// shader's table. The table, the shading record and their contracts are the host's
// records, in plugin_abi.h.
//
//     return handler_activate(version, local, entries);
#pragma once

#include <cstdint>

#include "frame/plugin_abi.h"

namespace jx {

// Entry points that several shaders share.
void handler_destroy(void* instance);
void handler_cleanup(void* instance);
error_text handler_new_time_none(void* instance, std::int32_t frame, double time);

// What every handler activation does first: rejects versions other than 1 and 2, fills
// `table` from `entries`, and leaves `description` as the host gave it for version 1.
std::int32_t handler_activate(std::int32_t version, void* local, const ShaderHandlerTable& entries);

}  // namespace jx
