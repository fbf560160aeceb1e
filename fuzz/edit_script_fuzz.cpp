// The `jx edit` script reader on any bytes, and a script it accepts run by the scripted
// panel host against a shader's real panel: a script is refused with a message or
// drives the pages, and what the panel stores still saves, loads and evaluates.
//
// Input: shader, then the script's text.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "host/bounded_input.h"
#include "host/module_loader.h"
#include "host/panel_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jxfuzz::Input in(data, size);
    const jxfuzz::Server& server = jxfuzz::pick(jxfuzz::handlers(), in.u8());
    jxhost::PanelScript script;
    try {
        script = jxhost::parse_panel_script(jxhost::parse_json_bounded(in.rest(), jxhost::script_file_limit));
    } catch (const jxhost::JsonInputError&) {
        return 0;
    } catch (const jxhost::HostError&) {
        return 0;
    }
    if (!server.panel) return 0;
    jx::ShaderHandlerTable t;
    if (!jxfuzz::activate(server, t)) return 0;
    jx::error_text err = nullptr;
    void* inst = t.create(&err);
    if (!inst) return 0;
    {
        jxhost::PanelHost host(std::move(script));
        try {
            host.run(server.panel->activate, inst);
        } catch (const jxhost::HostError&) {
            // A script that does not fit the pages: the host says so.
        }
        (void)host.transcript().dump(2);
    }
    jxfuzz::reload_evaluate_destroy(t, inst, true);
    return 0;
}
