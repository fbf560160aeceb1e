// Prints every shader's settings table as one JSON document, for the Python tools that
// build settings files by field name:
//
//     {"shaders": [{"server": "JX_Brick2Shader", "format_version": 240, "read_versions": [220],
//                   "fields": [{"name": "mapping", "kind": "long", "count": 1, "since": 0,
//                               "default": [0], "range": [0, 3]}, ...]}, ...]}
//
// "default" and "range" are left out where the field has none.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "shaders/catalogue.h"

int main() {
    nlohmann::json shaders = nlohmann::json::array();
    for (const jx::ShaderSettings* s : jx::shader_catalogue()) {
        nlohmann::json fields = nlohmann::json::array();
        for (const jx::SettingEntry& e : s->entries) {
            const bool integer = e.kind == jx::SettingKind::long32;
            nlohmann::json f = {{"name", e.name},
                                {"kind", integer ? "long" : "double"},
                                {"count", e.count},
                                {"since", e.since_version}};
            if (e.has_default) {
                nlohmann::json d = nlohmann::json::array();
                for (int i = 0; i < e.count; ++i) {
                    if (integer) {
                        d.push_back(static_cast<long long>(e.default_value[i]));
                    } else {
                        d.push_back(e.default_value[i]);
                    }
                }
                f["default"] = d;
            }
            if (e.has_range) f["range"] = {e.range.min, e.range.max};
            fields.push_back(f);
        }
        shaders.push_back({{"server", s->server_name},
                           {"format_version", s->format_version},
                           {"read_versions", std::vector<int>(s->read_versions.begin(), s->read_versions.end())},
                           {"fields", fields}});
    }
    std::puts(nlohmann::json{{"shaders", shaders}}.dump().c_str());
    return 0;
}
