// Every shader's stored settings as data: server name, the format version save writes,
// the stored versions load tells apart, and the table of fields. Host tools link the
// library `jxsettings_tables` (this catalogue and the shaders' *_table.cpp, no handler
// code) to read them without loading the module:
//
//     for (const jx::ShaderSettings* s : jx::shader_catalogue())
//         for (const jx::SettingEntry& e : s->entries) std::puts(e.name);
//     const jx::ShaderSettings* brick = jx::find_shader_settings("JX_Brick2Shader");
#pragma once

#include <span>
#include <string_view>

#include "frame/settings_table.h"

namespace jx {

// In the order of the module's server table.
std::span<const ShaderSettings* const> shader_catalogue();

// The shader of `server_name`, or null.
const ShaderSettings* find_shader_settings(std::string_view server_name);

}  // namespace jx
