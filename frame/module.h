// The module's descriptor: what `_mod_descrip` points to. The records and the way a host
// walks them are in plugin_abi.h; the shaders define the server table.
#pragma once

#include <cstdint>

#include "frame/plugin_abi.h"

namespace jx {

// The server table, in the fixed order of the host's listing; the shaders define it.
extern const ServerEntry module_servers[];

std::int32_t module_startup();
void module_shutdown(std::int32_t token);

// The module's banner text, shown on the first page of every panel.
extern const char module_banner[];

}  // namespace jx
