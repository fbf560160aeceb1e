// The exported descriptor and the server table, in the order the host lists them.
#include "frame/module.h"

#include "shaders/brick2/brick2.h"
#include "shaders/noise2/noise2.h"

#if defined(_WIN32)
#define JX_EXPORT
#else
#define JX_EXPORT __attribute__((visibility("default")))
#endif

namespace jx {

const char module_banner[] = "JX Procedural Shaders";

std::int32_t module_startup() { return module_token; }

void module_shutdown(std::int32_t) {}

const ServerEntry module_servers[] = {
    {class_shader_handler, brick2_server_name, brick2_handler_activate},
    {class_shader_handler, noise2_server_name, noise2_handler_activate},
    {nullptr, nullptr, nullptr},
};

}  // namespace jx

extern "C" JX_EXPORT const jx::ModuleInfo _mod_descrip = {
    jx::module_sync_word, jx::module_descriptor_version, jx::module_machine_word,
    jx::module_startup,   jx::module_shutdown,           jx::module_servers,
};
