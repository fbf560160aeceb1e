// The exported descriptor through which the host finds every server of the module.
//
// The host reads `_mod_descrip`, checks sync_word and descriptor_version, calls
// startup, then walks `servers` until the all-zero entry and activates by class
// and name:
//
//     for (const ServerEntry* e = _mod_descrip.servers; e->class_name; ++e) ...
#pragma once

#include <cstdint>

#include "frame/shader_handler.h"

namespace jx {

struct ServerEntry {
    const char* class_name;   // "ShaderHandler" or "ShaderInterface"
    const char* server_name;  // "JX_Brick2Shader", ...
    ActivateFunction activate;
};

struct ModuleInfo {
    std::uint32_t sync_word;           // module_sync_word
    std::uint32_t descriptor_version;  // module_descriptor_version
    std::uint32_t machine_word;        // module_machine_word (32-bit x86)
    std::int32_t (*startup)();         // returns the module token
    void (*shutdown)(std::int32_t module_token);
    const ServerEntry* servers;        // ends with an all-zero entry
};

inline constexpr std::uint32_t module_sync_word = 0x04121994u;
inline constexpr std::uint32_t module_descriptor_version = 2;
inline constexpr std::uint32_t module_machine_word = 0x300;
inline constexpr std::int32_t module_token = 4;

inline constexpr const char* class_shader_handler = "ShaderHandler";
inline constexpr const char* class_shader_interface = "ShaderInterface";

// The server table, in the fixed order of the host's listing; the shaders define it.
extern const ServerEntry module_servers[];

std::int32_t module_startup();
void module_shutdown(std::int32_t token);

// The module's banner text, shown on the first page of every panel.
extern const char module_banner[];

}  // namespace jx

// Last, so the records above exist when their 32-bit layouts are checked.
#include "frame/abi_layout_i686.h"
