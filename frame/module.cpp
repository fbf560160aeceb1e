// The exported descriptor. The server table it points to is the shaders' own
// (shaders/servers.cpp), so this layer names no shader.
#include "frame/module.h"

#if defined(_WIN32)
#define JX_EXPORT
#else
#define JX_EXPORT __attribute__((visibility("default")))
#endif

namespace jx {

const char module_banner[] = "JX Procedural Shaders";

std::int32_t module_startup() { return module_token; }

void module_shutdown(std::int32_t) {}

}  // namespace jx

extern "C" JX_EXPORT const jx::ModuleInfo _mod_descrip = {
    jx::module_sync_word, jx::module_descriptor_version, jx::module_machine_word,
    jx::module_startup,   jx::module_shutdown,           jx::module_servers,
};
