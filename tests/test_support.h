// Helpers shared by the tests: the built module and tool, and running a command.
#pragma once

#include <string>

#include "host/module_loader.h"

namespace jxtest {

// The module built beside the tests, loaded once per process.
const jxhost::Module& module();

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `command` through the shell with `input` on stdin.
CommandResult run_command(const std::string& command, const std::string& input = "");

// A fresh empty directory under the system temp dir.
std::string temp_dir(const std::string& tag);

inline std::string tool() { return JX_TOOL_PATH; }
inline std::string module_path() { return JX_MODULE_PATH; }

}  // namespace jxtest
