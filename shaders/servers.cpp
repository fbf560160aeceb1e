// The server table: each shader's handler and panel, in the order the host lists them.
// A new shader adds its two lines here.
#include "frame/module.h"

#include "shaders/brick2/brick2.h"
#include "shaders/bumpy/bumpy.h"
#include "shaders/cells/cells.h"
#include "shaders/noise2/noise2.h"
#include "shaders/rain/rain.h"
#include "shaders/rivets/rivets.h"
#include "shaders/scale2/scale2.h"
#include "shaders/shingle2/shingle2.h"

namespace jx {

const ServerEntry module_servers[] = {
    {class_shader_handler, brick2_server_name, brick2_handler_activate},
    {class_shader_interface, brick2_server_name, brick2_panel_activate},
    {class_shader_handler, bumpy_server_name, bumpy_handler_activate},
    {class_shader_interface, bumpy_server_name, bumpy_panel_activate},
    {class_shader_handler, cells_server_name, cells_handler_activate},
    {class_shader_interface, cells_server_name, cells_panel_activate},
    {class_shader_handler, noise2_server_name, noise2_handler_activate},
    {class_shader_interface, noise2_server_name, noise2_panel_activate},
    {class_shader_handler, rain_server_name, rain_handler_activate},
    {class_shader_interface, rain_server_name, rain_panel_activate},
    {class_shader_handler, rivets_server_name, rivets_handler_activate},
    {class_shader_interface, rivets_server_name, rivets_panel_activate},
    {class_shader_handler, scale2_server_name, scale2_handler_activate},
    {class_shader_interface, scale2_server_name, scale2_panel_activate},
    {class_shader_handler, shingle2_server_name, shingle2_handler_activate},
    {class_shader_interface, shingle2_server_name, shingle2_panel_activate},
    {nullptr, nullptr, nullptr},
};

}  // namespace jx
