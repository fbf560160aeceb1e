// The host's panel services, answered by a script instead of a user. A panel
// activation builds its pages through the table installed as "LWPanelServices";
// each page that opens takes its edits and its answer from the next page of the
// script, and the transcript records what every opened page showed.
//
//     jxhost::PanelHost host(jxhost::parse_panel_script(json::parse(R"({"pages": [
//         {"set": {"Random Seed: ": 7}},
//         {"answer": "cancel"}]})")));
//     std::int32_t r = host.run(server->activate, instance);
//     std::cout << host.transcript().dump(2);
//
// The host is strict: a second panel while one runs, a page opened twice, a
// handle it never gave out, a value record whose tag does not fit the control, or
// a page left undestroyed is reported by run() as a HostError, as is a script
// that names a control the page lacks or lists more pages than were opened.
//
// Layout model (pixels): each new control goes at x 10, on a new row 4 below the
// previous control (the first at y 10). A control is as wide as its label (8 per
// character) plus its field: NumControl 64, FloatControl 80, RGBControl 120,
// FVecControl 240, BoolControl 20, SliderControl its width word + 40, a choice
// each item's 8 per character + 16 (side by side for layout 0, the widest for
// layout 1), InfoControl 8 per character of its length word. Controls are 20
// high; a layout-1 choice is 20 per item.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"

namespace jxhost {

// One value a script sets: on the control with this label (unique on the page), or on
// the control at this position in creation order, counted from 1.
struct PanelScriptEdit {
    std::string label;
    int index = 0;  // 0: by label
    nlohmann::json value;
};

struct PanelScriptPage {
    std::optional<std::string> title;  // checked against the page when given
    std::vector<PanelScriptEdit> edits;
    bool confirm = true;
};

struct PanelScript {
    std::int32_t display_width = 1024;
    std::int32_t display_height = 768;
    std::vector<PanelScriptPage> pages;  // in the order the pages open
};

// Throws HostError naming what is malformed.
PanelScript parse_panel_script(const nlohmann::json& script);
PanelScript read_panel_script(const std::string& path);

// A page opened for a person instead of a script (see PanelHost's responder).
class OpenPage {
public:
    // The page as the transcript shows it, with the values as they stand now.
    virtual nlohmann::json record() const = 0;
    // Puts a value into a control, checked as a script's edit is; answers the fault (empty
    // when none) and puts into `advice` the warnings of a value kept. A fault makes the
    // page answer cancel.
    virtual std::string set(const PanelScriptEdit& edit, std::vector<std::string>& advice) = 0;

protected:
    ~OpenPage() = default;
};

// Answers one open page: true confirms it. Runs on the thread that runs the panel; a
// second host may be made and run inside it (a replay of the same panel on a copy).
using PageResponder = std::function<bool(OpenPage& page)>;

class PanelHost {
public:
    // Installs the services into host_service_switches().panel_table; only one host at a
    // time, except one made by a responder while it answers a page on its thread.
    explicit PanelHost(PanelScript script = {});
    // The pages are answered by `responder` instead of a script.
    explicit PanelHost(PageResponder responder);
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    // Runs one "ShaderInterface" activation on `instance` and returns its result code.
    std::int32_t run(jx::ActivateFunction activate, void* instance, std::int32_t version = 2);

    // {"result": code, "pages": [page...], "events": ["create \"T\"", "open \"T\"", ...]}; a page is
    // {"title", "x", "y", "width", "height", "controls": [...], "answer": "ok" | "cancel"} and a control
    // {"index", "kind", "label", "x", "y", "width", "height", "value"} (+ "items" and "layout" for a
    // choice, "range" for a slider, "length" for an info line), with the values as shown when the
    // page opened.
    const nlohmann::json& transcript() const;

    // What the last run kept but advises against: script values outside the range a
    // label states (see check_control_value), each naming the script page.
    const std::vector<std::string>& warnings() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace jxhost
