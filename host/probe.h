// `jx probe`: one shader evaluated at samples given as JSON lines.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"

namespace jxhost {

class Module;

struct ProbeOptions {
    std::string shader;                 // server name, e.g. JX_Noise2Shader
    std::optional<std::string> settings_file;
    std::optional<double> time;
    int frame = 0;
};

// What is wrong with one input line, in words that follow "line N: ".
struct ProbeLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One input line as a sample: the defaults with the line's values in place. The keys the
// probe does not know are appended to `unknown` in the line's order. Throws ProbeLineError.
jx::ShadeSample probe_sample_from_line(const std::string& text, std::vector<std::string>& unknown);

// The channels of `s` as one output line (no newline): every number in its shortest form
// that reads back as the same double, null for one JSON can not hold.
std::string probe_channels_to_json(const jx::ShadeSample& s);

// Returns the exit status: 0, or 2 for a bad input line (reported on err with its number).
int run_probe(const Module& module, const ProbeOptions& options, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace jxhost
