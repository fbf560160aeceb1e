// Finding the stored field behind each panel control by moving it and watching the settings.
#include "host/panel_fields.h"

#include <limits>
#include <set>

#include "frame/plugin_abi.h"
#include "host/panel_host.h"
#include "host/settings_fields.h"
#include "host/shader_instance.h"

namespace jxhost {

using nlohmann::json;

namespace {

// Maps stored settings to panel controls by experiment. For each starting text the panel runs once
// untouched as a baseline, then once more for each control not yet tried, with that control alone
// moved. Comparing the values saved by the two runs shows which setting the control edits. Each
// run uses a fresh shader instance, so an edit can't leak into the next comparison.
struct PanelRun {
    bool ok = false;
    json transcript;
    std::vector<std::string> saved;  // the stored values after the panel
};

// ok stays false when the server has no panel, the panel does not answer activate_ok, or the
// script or run throws HostError; callers then skip the run. Loading the start text is outside the
// try, so an error there reaches the caller.
PanelRun run_panel(const Module& module, const std::string& server, const std::string& start, const json& script) {
    PanelRun r;
    const jx::ServerEntry* panel = module.find(jx::class_shader_interface, server);
    if (!panel) return r;
    ShaderInstance shader(module, server);
    shader.load_text(start);
    try {
        PanelHost host(parse_panel_script(script));
        if (host.run(panel->activate, shader.get()) != jx::activate_ok) return r;
        r.transcript = host.transcript();
    } catch (const HostError&) {
        return r;
    }
    r.saved = split_stored_text(shader.save_text()).values;
    r.ok = true;
    return r;
}

// A value the control can show that differs from `shown`; null when there is none.
json moved(const json& c) {
    const std::string kind = c.value("kind", "");
    const json& v = c["value"];
    if (kind == "BoolControl") return v == 0 ? 1 : 0;
    // Steps down at the top of the 32-bit range, where adding one would no longer fit.
    if (kind == "NumControl") return v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::max() ? v.get<std::int64_t>() - 1 : v.get<std::int64_t>() + 1;
    if (kind == "FloatControl") return v.get<double>() + 0.5;
    if (kind == "FVecControl") return json::array({v[0].get<double>() + 0.5, v[1].get<double>() + 0.5, v[2].get<double>() + 0.5});
    if (kind == "RGBControl") {
        json rgb = json::array();
        // Wraps within a byte, so 255 becomes 0 and each component still changes.
        for (const json& x : v) rgb.push_back((x.get<int>() + 1) % 256);
        return rgb;
    }
    if (kind == "ChoiceControl") {
        const std::size_t n = c["items"].size();
        // With 3 items, index 2 moves to 0. A single item leaves nothing to move to, hence null.
        return n > 1 ? json((v.get<std::size_t>() + 1) % n) : json();
    }
    if (kind == "SliderControl" || kind == "MiniSliderControl") {
        const int lo = c["range"][0], hi = c["range"][1], at = v;
        // Ten up if the range allows, else ten down: in 0 to 100, 95 becomes 85. In 0 to 15, 8 can
        // go neither way and gives null.
        return at + 10 <= hi ? json(at + 10) : at - 10 >= lo ? json(at - 10) : json();
    }
    return {};
}

// Starting points whose pages show every control: the defaults, and the defaults with
// one small-ranged integer (a choice, a flag, a type count) at each of its values, which
// opens the pages and controls that value shows.
std::vector<std::string> starting_points(const jx::ShaderSettings& table, const std::string& defaults) {
    const StoredText t = split_stored_text(defaults);
    std::vector<std::string> starts = {defaults};
    if (!t.version) return starts;
    const std::vector<StoredSlot> slots = stored_slots(table, *t.version);
    // values[0] is the version, so slot i is stored at values[i + 1]; the bounds stop at the
    // shorter of the two lists.
    for (std::size_t i = 0; i < slots.size() && i + 1 < t.values.size(); ++i) {
        const jx::SettingEntry& e = *slots[i].entry;
        // A span of 15 means at most 16 values for a field. Fields are varied one at a time, so
        // the starts add up rather than multiply.
        if (e.kind != jx::SettingKind::long32 || !e.has_range || e.range.max - e.range.min > 15) continue;
        for (auto v = static_cast<std::int32_t>(e.range.min); v <= static_cast<std::int32_t>(e.range.max); ++v) {
            std::vector<std::string> values = t.values;
            // This value is the default itself, already covered by the first start. A field with
            // range 0 to 2 and default 1 thus adds two starts, for 0 and 2.
            if (values[i + 1] == long_text(v)) continue;
            values[i + 1] = long_text(v);
            std::string start;
            for (const std::string& x : values) start += " " + x;
            starts.push_back(start);
        }
    }
    return starts;
}

}  // namespace

std::map<std::string, FieldControl> panel_fields(const Module& module, const std::string& server) {
    std::map<std::string, FieldControl> fields;
    const jx::ShaderSettings& table = shader_settings(server);
    const std::string defaults = ShaderInstance(module, server).save_text();
    std::set<std::string> tried;  // controls, by page, index and label, whose field is known
    for (const std::string& start : starting_points(table, defaults)) {
        const PanelRun base = run_panel(module, server, start, json::object());
        if (!base.ok) continue;
        std::int32_t version = 0;
        // The slot layout depends on the version, so it is taken from what this run saved.
        if (base.saved.empty() || !read_long(base.saved[0], version)) continue;
        const std::vector<StoredSlot> slots = stored_slots(table, version);
        const json& pages = base.transcript["pages"];
        for (std::size_t p = 0; p < pages.size(); ++p) {
            for (const json& c : pages[p]["controls"]) {
                const std::string key = pages[p]["title"].get<std::string>() + "\n" + c["index"].dump() + "\n" +
                                        c["label"].get<std::string>();
                // The same control turns up again at many starts; the key keeps it from costing
                // another panel run each time.
                if (!tried.insert(key).second) continue;
                const json value = moved(c);
                if (value.is_null()) continue;
                json script_pages = json::array();
                // Empty objects stand for the pages before p, so the edit lands on the right one:
                // for p = 2 the script is two empty pages, then the one with the set.
                for (std::size_t k = 0; k < p; ++k) script_pages.push_back(json::object());
                script_pages.push_back({{"set", json::array({{{"index", c["index"]}, {"value", value}}})}});
                const PanelRun run = run_panel(module, server, start, {{"pages", script_pages}});
                // Values are compared by position, which needs both runs to have saved the same
                // number.
                if (!run.ok || run.saved.size() != base.saved.size()) continue;
                const jx::SettingEntry* edited = nullptr;
                bool one = true;
                for (std::size_t i = 1; i < run.saved.size() && i <= slots.size(); ++i) {
                    if (run.saved[i] == base.saved[i]) continue;
                    // Several changed slots are fine while they share one entry, as when a moved
                    // vector changes all its components. A second entry makes the result
                    // ambiguous.
                    if (edited && edited != slots[i - 1].entry) one = false;
                    edited = slots[i - 1].entry;
                }
                if (!edited || !one) {
                    tried.erase(key);  // another start may show what it edits
                    continue;
                }
                // The first control found for a field keeps it; later ones don't replace it.
                if (fields.count(edited->name)) continue;
                fields[edited->name] = {pages[p]["title"], c["index"], control_facts(c)};
            }
        }
    }
    return fields;
}

}  // namespace jxhost
