// The settings catalogue, from the shader registration.
#include "shaders/catalogue.h"

#include "shaders/registry.h"

namespace jx {

namespace {

// Pastes the name into an address: bumpy would give &bumpy_settings, with the comma separating
// array elements.
#define JX_CATALOGUE_ENTRY(name) &name##_settings,
const ShaderSettings* const catalogue[] = {JX_SHADERS(JX_CATALOGUE_ENTRY)};
#undef JX_CATALOGUE_ENTRY

}  // namespace

std::span<const ShaderSettings* const> shader_catalogue() { return catalogue; }

// The result points at a static settings object, so the caller must not free it.
const ShaderSettings* find_shader_settings(std::string_view server_name) {
    for (const ShaderSettings* s : catalogue) {
        if (server_name == s->server_name) return s;
    }
    return nullptr;
}

}  // namespace jx
