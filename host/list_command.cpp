// `jx list` and `jx --version`: what the module offers, as the module itself answers it.
#include <cstring>
#include <iomanip>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "host/commands.h"
#include "host/module_loader.h"
#include "host/panel_host.h"
#include "host/shade_sample.h"
#include "host/shader_instance.h"

namespace jxhost {

namespace {

using nlohmann::json;

// Reports what a module offers by asking it: server_facts lists the servers of both classes,
// creates instances to learn the stored version and whether the pattern moves, and run_list prints
// the result as a table or JSON. The version output takes another path, where module_banner runs a
// panel just to read its text. Nothing is saved; the instances are temporary and local to the
// function that asks.
struct ServerFacts {
    std::string class_name, server, short_name;
    long version = 0;
    bool animates = false;
};

long stored_version(const ShaderInstance& shader) {
    // The text form begins with the version number. If no number can be read there, the result is
    // 0.
    std::istringstream in(shader.save_text());
    long v = 0;
    in >> v;
    return v;
}

// Whether new_time moves the pattern. Velocities default to zero, so the defaults alone
// can not tell a still shader from one whose texture would drift: every setting stored
// as 0.0 is tried at 0.5 too, and the channels at a few points compared at two times.
bool animates(const Module& module, const std::string& server) {
    ShaderInstance shader(module, server);
    const std::string defaults = shader.save_text();
    // The replacement reads as group 1, written $01, followed by 0.500000; a plain $1 before that
    // 0 would be taken for group 10. The lookahead leaves the following space unconsumed, so two
    // zeros in a row are both replaced.
    const std::string moving = std::regex_replace(defaults, std::regex(R"((^| )0\.000000(?= |$))"), "$010.500000");
    for (const std::string& settings : {defaults, moving}) {
        shader.load_text(settings);
        // Runs after each load, so that both settings are initialised before they are evaluated.
        shader.init();
        for (int p = 0; p < 8; ++p) {
            jx::ShadeSample at[2];
            for (int t = 0; t < 2; ++t) {
                shader.new_time(t * 7, t * 0.75);
                // Both samples start out equal and get the same position, so a difference after
                // evaluate can only come from the two times, 0 and 0.75.
                at[t] = default_sample();
                // The points are spread over all three axes: p = 0 is (0.13, 0.27, 0.41) and p = 1
                // is (0.44, 0.10, 0.48).
                at[t].object_position[0] = 0.13 + 0.31 * p;
                at[t].object_position[1] = 0.27 - 0.17 * p;
                at[t].object_position[2] = 0.41 + 0.07 * p;
                shader.evaluate(at[t]);
            }
            // One differing point is enough, so a moving shader usually ends the search early; a
            // still one goes through all 8 points with both settings.
            if (std::memcmp(&at[0], &at[1], sizeof at[0]) != 0) return true;
        }
    }
    return false;
}

std::vector<ServerFacts> server_facts(const Module& module) {
    std::vector<ServerFacts> facts;
    for (const char* class_name : {jx::class_shader_handler, jx::class_shader_interface}) {
        for (const std::string& server : module.servers(class_name)) {
            // Version and animates keep 0 and false when a server has a panel but no handler,
            // since no instance can be examined then. A server in both classes is listed twice.
            ServerFacts f{class_name, server, shader_short_name(server)};
            if (module.find(jx::class_shader_handler, server)) {
                ShaderInstance shader(module, server);
                f.version = stored_version(shader);
                f.animates = animates(module, server);
            }
            facts.push_back(f);
        }
    }
    return facts;
}

void run_list(const Module& module, bool as_json, std::ostream& out) {
    // All facts are gathered before anything is printed, so an error leaves no half-finished
    // table.
    const std::vector<ServerFacts> facts = server_facts(module);
    if (as_json) {
        json servers = json::array();
        for (const ServerFacts& f : facts) {
            servers.push_back({{"class", f.class_name}, {"server", f.server}, {"short_name", f.short_name},
                               {"version", f.version}, {"animates", f.animates}});
        }
        out << json{{"module", module.path()}, {"servers", servers}}.dump(2) << "\n";
        return;
    }
    // std::left stays in force for the rows below, but setw holds for one field only and has to be
    // repeated.
    out << std::left << std::setw(17) << "CLASS" << std::setw(19) << "SERVER" << std::setw(9) << "SHORT" << std::setw(9)
        << "VERSION" << "ANIMATES\n";
    for (const ServerFacts& f : facts) {
        out << std::setw(17) << f.class_name << std::setw(19) << f.server << std::setw(9) << f.short_name << std::setw(9)
            << f.version << (f.animates ? "yes" : "no") << "\n";
    }
}

}  // namespace

std::string module_banner(const Module& module) {
    // The banner is the module's own text on the first page of a panel: run one panel,
    // cancel its first page, and take the info line without the version beside it.
    for (const std::string& server : module.servers(jx::class_shader_interface)) {
        // The panel needs an instance to work on, so a server without a handler is passed over.
        if (!module.find(jx::class_shader_handler, server)) continue;
        ShaderInstance shader(module, server);
        PanelHost host(parse_panel_script(json::parse(R"({"pages": [{"answer": "cancel"}]})")));
        try {
            // The answer is ignored, because only the transcript of the opened page is of
            // interest.
            host.run(module.find(jx::class_shader_interface, server)->activate, shader.get());
        } catch (const HostError&) {
            // One failing panel does not end the search; the next server is tried.
            continue;
        }
        for (const json& c : host.transcript()["pages"][0]["controls"]) {
            if (c["kind"] != "InfoControl" || !c["value"].is_string()) continue;
            // Cutting the version and then trimming turns "Version 1.0  Name" into "Name". A line
            // holding nothing but a version becomes empty and the search goes on.
            std::string text = std::regex_replace(c["value"].get<std::string>(), std::regex(R"(Version \d+\.\d+)"), "");
            text = std::regex_replace(text, std::regex(R"(^\s+|\s+$)"), "");
            if (!text.empty()) return text;
        }
    }
    return {};
}

void print_version(std::ostream& out, const std::string& module_path) {
    // Printed before the module is opened, so the tool's version appears even if loading fails.
    out << "jx " << JX_TOOL_VERSION << "\n";
    Module module = Module::open(module_path);
    out << "module: " << module.path() << "\n"
        << "descriptor version: " << module.info().descriptor_version << "\n"
        << "banner: " << module_banner(module) << "\n";
}

void add_list_command(CLI::App& app, CommonOptions& common, int& status) {
    // Shared with the callback because CLI11 writes the flag and the callback reads it after this
    // function has returned.
    auto as_json = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand("list", "List the servers the module offers");
    cmd->add_flag("--json", *as_json, "Print JSON for tools");
    add_common_options(cmd, common);
    cmd->callback([&status, &common, as_json] {
        Module module = Module::open(common.module_path);
        run_list(module, *as_json, std::cout);
        status = 0;
    });
}

}  // namespace jxhost
