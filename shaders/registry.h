// The module's shaders, in the order the host lists their servers. Each is a folder
// shaders/<name>/ that defines <name>_server_name and <name>_settings (its stored
// settings, in <name>_table.cpp), its <name>_evaluate and the two activations
// <name>_handler_activate and <name>_panel_activate. Adding a shader is its folder and
// its name in JX_SHADERS: the server table, the settings catalogue, and the tools and
// tests that walk them take it from here (docs/testing.md, "Adding a shader").
#pragma once

#include <cstdint>

#include "frame/settings_table.h"
#include "frame/shader_handler.h"

#define JX_SHADERS(X) X(brick2) X(bumpy) X(cells) X(noise2) X(rain) X(rivets) X(scale2) X(shingle2)

namespace jx {

#define JX_DECLARE_SHADER(name)                                                                      \
    extern const char name##_server_name[];                                                          \
    extern const ShaderSettings name##_settings;                                                     \
    void name##_evaluate(void* instance, ShadeSample* sample);                                       \
    std::int32_t name##_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data); \
    std::int32_t name##_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);
JX_SHADERS(JX_DECLARE_SHADER)
#undef JX_DECLARE_SHADER

}  // namespace jx
