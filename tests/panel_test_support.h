// Running a panel activation against the scripted host and reading its transcript.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frame/module.h"
#include "frame/panel_frame.h"
#include "host/panel_host.h"
#include "shaders/registry.h"

namespace panel_test {

using nlohmann::json;

// Runs `activate` on `instance` with `script` and returns the transcript.
inline json run_panel(jx::ActivateFunction activate, void* instance, const json& script = json::object()) {
    jxhost::PanelHost host(jxhost::parse_panel_script(script));
    EXPECT_EQ(host.run(activate, instance), 0);
    return host.transcript();
}

// "Kind|label" for each control of a transcript page, in creation order.
inline std::vector<std::string> kinds_and_labels(const json& page) {
    std::vector<std::string> out;
    for (const json& c : page["controls"]) out.push_back(c["kind"].get<std::string>() + "|" + c["label"].get<std::string>());
    return out;
}

// Control `index` (from 1) of a transcript page.
inline const json& control(const json& page, int index) { return page["controls"].at(static_cast<std::size_t>(index - 1)); }

// True when `c` sits right after `ref` (plus gap) on its row.
inline void expect_beside(const json& page, int c, int ref, int gap = 0) {
    const json& a = control(page, c);
    const json& r = control(page, ref);
    EXPECT_EQ(a["x"].get<int>(), r["x"].get<int>() + r["width"].get<int>() + gap) << "control " << c;
    EXPECT_EQ(a["y"], r["y"]) << "control " << c;
}

// The info line: the text and its description word.
inline void expect_info(const json& page, int index, const std::string& text) {
    const json& c = control(page, index);
    EXPECT_EQ(c["kind"], "InfoControl");
    EXPECT_EQ(c["label"], "");
    EXPECT_EQ(c["value"], text);
    EXPECT_EQ(c["length"].get<std::size_t>(), text.size());
}

inline std::string banner() { return jx::module_banner; }

template <typename T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A registered shader with its panel, as the server table lists them.
struct PanelCase {
    const char* server;
    jx::ActivateFunction handler;
    std::size_t size;
    jx::ActivateFunction panel;
};

inline std::vector<PanelCase> all_panels() {
    std::vector<PanelCase> cases;
#define JX_PANEL_CASE(name) \
    cases.push_back({jx::name##_server_name, jx::name##_handler_activate, jx::name##_settings.record_size, \
                     jx::name##_panel_activate});
    JX_SHADERS(JX_PANEL_CASE)
#undef JX_PANEL_CASE
    return cases;
}

}  // namespace panel_test
