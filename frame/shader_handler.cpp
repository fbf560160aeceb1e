// Entry points shared by every shader and the common handler activation.
#include "frame/shader_handler.h"

#include <cstdlib>

namespace jx {

void handler_destroy(void* instance) { std::free(instance); }

void handler_cleanup(void*) {}

error_text handler_new_time_none(void*, std::int32_t, double) { return nullptr; }

std::int32_t handler_activate(std::int32_t version, void* local, const ShaderHandlerTable& entries) {
    if (version < 1 || version > 2) return activate_bad_version;
    auto* table = static_cast<ShaderHandlerTable*>(local);
    // Slot by slot: a version-1 host's table has no description slot to write.
    table->create = entries.create;
    table->destroy = entries.destroy;
    table->copy = entries.copy;
    table->load = entries.load;
    table->save = entries.save;
    table->init = entries.init;
    table->cleanup = entries.cleanup;
    table->new_time = entries.new_time;
    table->evaluate = entries.evaluate;
    table->flags = entries.flags;
    if (version > 1) table->description = entries.description;
    return activate_ok;
}

}  // namespace jx
