// `jx probe`: one shader evaluated at samples given as JSON lines.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace jxhost {

class Module;

struct ProbeOptions {
    std::string shader;                 // server name, e.g. JX_Noise2Shader
    std::optional<std::string> settings_file;
    std::optional<double> time;
    int frame = 0;
};

// Returns the exit status: 0, or 2 for a bad input line (reported on err with its number).
int run_probe(const Module& module, const ProbeOptions& options, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace jxhost
