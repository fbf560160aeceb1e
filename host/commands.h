// The subcommands of `jx`; each file registers its own. Shared here: how the tool
// runs one of them and reports, and the checks of the options they have in common.
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace jxhost {

// Common to every subcommand: the module to load (default: beside the tool).
struct CommonOptions {
    std::string module_path;
};

// Each adds its subcommand to `app`; the callback runs it and returns the exit status
// through `status`. Errors are HostError exceptions, reported by run_tool.
void add_probe_command(CLI::App& app, CommonOptions& common, int& status);
void add_edit_command(CLI::App& app, CommonOptions& common, int& status);
void add_render_commands(CLI::App& app, CommonOptions& common, int& status);
void add_studio_command(CLI::App& app, CommonOptions& common, int& status);

// Prints each warning on stderr as "jx COMMAND: warning: ...".
inline void print_warnings(const std::string& command, const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) std::cerr << "jx " << command << ": warning: " << w << "\n";
}

// An integer option within [lo, hi]; the message tells a typing error from a value out of range.
inline CLI::Validator whole_number_in(long lo, long hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    const std::string shown = "[" + std::to_string(lo) + " - " + std::to_string(hi) + "]";
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            long v = 0;
            const char* end = text.data() + text.size();
            const auto r = std::from_chars(text.data(), end, v);
            if (r.ec == std::errc::invalid_argument || r.ptr != end) return "'" + text + "' is not a whole number";
            if (r.ec == std::errc::result_out_of_range || v < lo || v > hi) {
                return text + " is out of range; give " + range;
            }
            return {};
        },
        shown);
}

// Parses the command line and runs the chosen subcommand. Every message starts with
// the tool and the subcommand ("jx render: ..."). Exit status: the command's own, 1 for
// a failure while it runs, 2 for a command line that can not be parsed.
inline int run_tool(CLI::App& app, const std::string& tool, int argc, char** argv, const int& status) {
    auto prefix = [&] {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        return chosen.empty() ? tool + ": " : tool + " " + chosen.front()->get_name() + ": ";
    };
    auto usage_hint = [&] {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        return "Run '" + tool + (chosen.empty() ? "" : " " + chosen.front()->get_name()) + " --help' for the options.";
    };
    if (argc > 1 && argv[1][0] != '-') {
        std::string names;
        bool known = false;
        const CLI::App& all = app;  // the const overload lists every subcommand defined
        for (const CLI::App* sub : all.get_subcommands(std::function<bool(const CLI::App*)>{})) {
            names += (names.empty() ? "" : ", ") + sub->get_name();
            known = known || sub->get_name() == argv[1];
        }
        if (!known) {
            std::cerr << tool << ": unknown command '" << argv[1] << "' (the commands: " << names << ")\n"
                      << usage_hint() << "\n";
            return 2;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::cerr << prefix() << e.what() << "\n" << usage_hint() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << prefix() << e.what() << "\n";
        return 1;
    }
    return status;
}

}  // namespace jxhost
