// Every control of every page of every shader's panel, found from the panel itself:
// what a user sets and confirms is what the pages show when opened again, and a
// cancel keeps the settings as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "panel_test_support.h"
#include "shaders/registry.h"
#include "tests/test_support.h"

namespace {

using namespace panel_test;

// A value the control can show that differs from `shown`.
json changed(const json& c) {
    const std::string kind = c["kind"];
    const json& v = c["value"];
    if (kind == "BoolControl") return v.get<int>() == 0 ? 1 : 0;
    if (kind == "NumControl") return v.get<int>() + 1;
    if (kind == "FloatControl") return v.get<double>() + 0.25;
    if (kind == "ChoiceControl") return (v.get<int>() + 1) % static_cast<int>(c["items"].size());
    if (kind == "SliderControl" || kind == "MiniSliderControl") return (v.get<int>() + 17) % 101;
    json out = json::array();
    for (const json& x : v) {
        if (kind == "RGBControl") {
            out.push_back((x.get<int>() + 37) % 256);
        } else {
            out.push_back(x.get<double>() + 0.25);
        }
    }
    return out;
}

// A script page that changes every settable control of `page`.
json edit_every_control(const json& page) {
    json set = json::array();
    for (const json& c : page["controls"]) {
        if (c["kind"] != "InfoControl") set.push_back({{"index", c["index"]}, {"value", changed(c)}});
    }
    return {{"title", page["title"]}, {"set", set}};
}

struct Instance {
    void* p;
    std::size_t size;
    Instance(const PanelCase& s) : size(s.size) {
        jx::error_text err = nullptr;
        p = jxtest::handler(s.handler).create(&err);
    }
    ~Instance() { std::free(p); }
    std::vector<unsigned char> bytes() const {
        const auto* b = static_cast<const unsigned char*>(p);
        return {b, b + size};
    }
};

json transcript(const PanelCase& s, void* instance, const json& pages) {
    return run_panel(s.panel, instance, {{"pages", pages}});
}

// The pages as they open when each one's controls are all changed: each edit may bring
// pages (a larger type count) or fields (another pattern) of its own, so the script
// grows one page at a time.
json edit_script(const PanelCase& s) {
    json pages = json::array();
    for (int round = 0; round < 10; ++round) {
        Instance inst(s);
        const json t = transcript(s, inst.p, pages);
        if (t["pages"].size() <= pages.size()) return pages;
        pages.push_back(edit_every_control(t["pages"][pages.size()]));
    }
    ADD_FAILURE() << s.server << ": the pages never settle";
    return pages;
}

void expect_shows(const json& page, const json& script_page, const char* server) {
    ASSERT_EQ(page["title"], script_page["title"]) << server;
    for (const json& edit : script_page["set"]) {
        const json& c = control(page, edit["index"].get<int>());
        const json& want = edit["value"];
        if (c["kind"] == "SliderControl" || c["kind"] == "MiniSliderControl") {
            // A bias slider stores a curve of the position, shown back to the nearest step.
            EXPECT_NEAR(c["value"].get<int>(), want.get<int>(), 1) << server << " " << page["title"] << " " << c["label"];
        } else {
            EXPECT_EQ(c["value"], want) << server << " " << page["title"] << " " << c["label"];
        }
    }
}

TEST(PanelPages, EveryControlKeepsWhatWasConfirmed) {
    for (const PanelCase& s : all_panels()) {
        const json script = edit_script(s);
        ASSERT_FALSE(script.empty()) << s.server;
        Instance inst(s);
        transcript(s, inst.p, script);
        const json again = transcript(s, inst.p, json::array());
        ASSERT_EQ(again["pages"].size(), script.size()) << s.server;
        for (std::size_t k = 0; k < script.size(); ++k) expect_shows(again["pages"][k], script[k], s.server);
    }
}

TEST(PanelPages, ACancelKeepsTheSettingsAsTheyWere) {
    for (const PanelCase& s : all_panels()) {
        const json script = edit_script(s);
        Instance untouched(s);
        const json original = transcript(s, untouched.p, json::array());
        for (std::size_t k = 0; k < script.size(); ++k) {
            SCOPED_TRACE(std::string(s.server) + ", cancel on page " + std::to_string(k + 1));
            json pages = json::array();
            for (std::size_t i = 0; i <= k; ++i) pages.push_back(script[i]);
            pages[k]["answer"] = "cancel";
            Instance inst(s);
            const std::vector<unsigned char> before = inst.bytes();
            transcript(s, inst.p, pages);
            if (k == 0) {
                EXPECT_EQ(inst.bytes(), before);
                continue;
            }
            // Pages that edit the instance itself (a type page, a pattern's own fields)
            // keep what they confirmed before the cancel; the first page never does.
            const json again = transcript(s, inst.p, json::array());
            ASSERT_FALSE(again["pages"].empty());
            EXPECT_EQ(again["pages"][0]["controls"], original["pages"][0]["controls"]);
        }
    }
}

}  // namespace
