// The server table: each registered shader's handler and panel under one server name,
// in the order of the registration (shaders/registry.h).
#include "frame/module.h"
#include "shaders/registry.h"

namespace jx {

#define JX_SERVER_PAIR(name)                                             \
    {class_shader_handler, name##_server_name, name##_handler_activate}, \
        {class_shader_interface, name##_server_name, name##_panel_activate},
const ServerEntry module_servers[] = {
    JX_SHADERS(JX_SERVER_PAIR){nullptr, nullptr, nullptr},
};
#undef JX_SERVER_PAIR

}  // namespace jx
