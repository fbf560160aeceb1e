// The subcommands of `jx`; each file registers its own.
#pragma once

#include <CLI/CLI.hpp>

namespace jxhost {

// Common to every subcommand: the module to load (default: beside the tool).
struct CommonOptions {
    std::string module_path;
};

// Each adds its subcommand to `app`; the callback runs it and returns the exit status
// through `status`. Errors are HostError exceptions, reported by main.
void add_probe_command(CLI::App& app, CommonOptions& common, int& status);
void add_edit_command(CLI::App& app, CommonOptions& common, int& status);

}  // namespace jxhost
