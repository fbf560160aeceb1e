// The subcommands of `jx`; each file registers its own. Shared here: how the tool
// runs one of them and reports, the options every subcommand has, and the checks of
// option values, so that every command answers a mistake in the same words.
//
//     cmd->add_option("--size", size, "Pixels")->check(whole_number_in(1, 8192));
//     cmd->add_option("--time", time, "Time")->check(finite_number());
//     add_common_options(cmd, common);   // --module, -q, -v
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "host/module_loader.h"

namespace jxhost {

// Common to every subcommand: the module to load (default: beside the tool), and how
// much the command says while it works.
struct CommonOptions {
    std::string module_path;
    bool quiet = false;    // no progress; warnings and errors only
    bool verbose = false;  // also what the command does, step by step
    bool progress() const { return !quiet; }
};

// A value the command line gives that the command can not take, found only once the
// command runs (a frame range whose times overflow, a shader the module lacks is not
// one: that is the module's answer). Exits 2 like a parse error.
struct UsageError : HostError {
    using HostError::HostError;
};

// Each adds its subcommand to `app`; the callback runs it and returns the exit status
// through `status`. Errors are HostError exceptions, reported by run_tool.
void add_probe_command(CLI::App& app, CommonOptions& common, int& status);
void add_edit_command(CLI::App& app, CommonOptions& common, int& status);
void add_render_commands(CLI::App& app, CommonOptions& common, int& status);
void add_studio_command(CLI::App& app, CommonOptions& common, int& status);
void add_list_command(CLI::App& app, CommonOptions& common, int& status);
void add_settings_command(CLI::App& app, CommonOptions& common, int& status);

// --module, -q/--quiet and -v/--verbose on `cmd`.
void add_common_options(CLI::App* cmd, CommonOptions& common);

// Prints each warning on stderr as "jx COMMAND: warning: ...".
inline void print_warnings(const std::string& command, const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) std::cerr << "jx " << command << ": warning: " << w << "\n";
}

// With -v: "jx COMMAND: TEXT" on stderr.
inline void print_step(const CommonOptions& common, const std::string& command, const std::string& text) {
    if (common.verbose) std::cerr << "jx " << command << ": " << text << "\n";
}

// Checks of option values. Each message says what was given and what the option takes;
// CLI11 prefixes the option's name ("--size: 4000 is out of range; give 1 to 8192").

// An integer within [lo, hi]; tells a typing error from a value out of range.
CLI::Validator whole_number_in(long lo, long hi);
// Any finite number (not NaN, not infinite).
CLI::Validator finite_number();
// A finite number greater than 0 and at most `hi`.
CLI::Validator positive_number_up_to(double hi);
// One of `names`.
CLI::Validator one_of(std::vector<std::string> names);

// Parses a number the way the checks above accept it; false when `text` is not one.
bool parse_number(const std::string& text, double& value);

// Parses the command line and runs the chosen subcommand. Every message starts with
// the tool and the subcommand ("jx render: ..."). Exit status: the command's own, 1 for
// a failure while it runs, 2 for a command line that can not be parsed or a value the
// command can not take. `version` prints what `TOOL --version [--module FILE]` shows for
// the module FILE (default: common.module_path).
using VersionPrinter = std::function<void(std::ostream&, const std::string& module_path)>;
int run_tool(CLI::App& app, const std::string& tool, int argc, char** argv, const int& status,
             const CommonOptions& common, const VersionPrinter& version);

// What `jx --version` shows: the tool's version, the module's path, its descriptor
// version and its banner.
void print_version(std::ostream& out, const std::string& module_path);

}  // namespace jxhost
