// The exported descriptor and the server table, in the order the host lists them.
#include "frame/module.h"

#include "shaders/registry.h"

#if defined(_WIN32)
#define JX_EXPORT
#else
#define JX_EXPORT __attribute__((visibility("default")))
#endif

namespace jx {

const char module_banner[] = "JX Procedural Shaders";

std::int32_t module_startup() { return module_token; }

void module_shutdown(std::int32_t) {}

// Each shader offers its handler and its panel under one server name.
#define JX_SERVER_PAIR(name)                                          \
    {class_shader_handler, name##_server_name, name##_handler_activate}, \
    {class_shader_interface, name##_server_name, name##_panel_activate},
const ServerEntry module_servers[] = {
    JX_SHADERS(JX_SERVER_PAIR){nullptr, nullptr, nullptr},
};
#undef JX_SERVER_PAIR

}  // namespace jx

extern "C" JX_EXPORT const jx::ModuleInfo _mod_descrip = {
    jx::module_sync_word, jx::module_descriptor_version, jx::module_machine_word,
    jx::module_startup,   jx::module_shutdown,           jx::module_servers,
};
