// Helpers shared by the tests: the built module and tool, and running a command.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "frame/shader_handler.h"
#include "host/module_loader.h"

namespace jxtest {

// The module built beside the tests, loaded once per process.
const jxhost::Module& module();

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The handler table of a shader linked into the tests, as its activation fills it for a
// host that offers every service a handler asks for.
jx::ShaderHandlerTable handler(jx::ActivateFunction activate);

// A settings line (text form) of `server`: its table's defaults, with the fields named in
// `values` set to the text given (every component of a vector or color alike).
std::string settings_line(const std::string& server, const std::map<std::string, std::string>& values);

// Runs `command` through the shell with `input` on stdin.
CommandResult run_command(const std::string& command, const std::string& input = "");

// The bytes of a file, empty when it can not be read.
std::string file_contents(const std::string& path);

// A fresh empty directory under the system temp dir.
std::string temp_dir(const std::string& tag);

// The very same bits (so -0 and +0 differ, and a NaN equals only its own payload).
inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Distance in representable doubles, across zero too; neither value NaN.
inline std::int64_t ulps_apart(double a, double b) {
    auto ordered = [](double v) {
        auto i = std::bit_cast<std::int64_t>(v);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// |r - exact| in units of the last place of the double nearest an extended-precision
// reference (the smallest subnormal where that double is 0).
inline double ulp_error(double r, long double exact) {
    const double a = std::fabs(static_cast<double>(exact));
    const double ulp = a == 0 ? std::numeric_limits<double>::denorm_min()
                              : std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
    return static_cast<double>(std::fabs(static_cast<long double>(r) - exact) / ulp);
}

inline std::string tool() { return JX_TOOL_PATH; }
inline std::string module_path() { return JX_MODULE_PATH; }

}  // namespace jxtest
