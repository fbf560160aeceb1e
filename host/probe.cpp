// `jx probe`: JSON lines in, the channels after evaluate out.
#include "host/probe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "frame/sample_channels.h"
#include "host/bounded_input.h"
#include "host/commands.h"
#include "host/module_loader.h"
#include "host/settings_store.h"
#include "host/shade_sample.h"
#include "host/shader_instance.h"

namespace jxhost {

namespace {

using nlohmann::json;

// An absent key leaves `out` untouched, which is how the defaults from default_sample survive.
// With n of 1 only a bare number passes, so [5] is refused; otherwise the array must hold exactly
// n numbers. Elements are stored as they are checked, so a throw can leave `out` half written;
// sample_from_json then drops the whole sample.
void read_numbers(const json& j, const char* key, double* out, std::size_t n) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (n == 1) {
        if (!it->is_number()) throw ProbeLineError(std::string("'") + key + "' must be a number");
        *out = it->get<double>();
        return;
    }
    if (!it->is_array() || it->size() != n) {
        throw ProbeLineError(std::string("'") + key + "' must be an array of " + std::to_string(n) + " numbers");
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!(*it)[i].is_number()) {
            throw ProbeLineError(std::string("'") + key + "' must be an array of " + std::to_string(n) + " numbers");
        }
        out[i] = (*it)[i].get<double>();
    }
}

// What a sample gives besides the channels, which it may also give.
constexpr const char* geometry_keys[] = {"position", "spot_size", "object_transform", "world_transform"};

// Reads the same channel table that sample_from_json reads by, so a channel added there is
// accepted and known together. A new geometry key has to be added to geometry_keys as well as read
// in sample_from_json.
bool is_sample_key(const std::string& key) {
    for (const char* k : geometry_keys) {
        if (key == k) return true;
    }
    for (const jx::SampleChannel& c : jx::sample_channels) {
        if (key == c.name) return true;
    }
    return false;
}

// A misspelt key ("colour") would silently leave the default in place; say so, once per key.
void warn_unknown_keys(const std::vector<std::string>& unknown, long line, std::set<std::string>& warned,
                       std::ostream& err) {
    for (const std::string& key : unknown) {
        // insert reports false for a key already in the set. The set lives in run_probe for the
        // whole input, so a key repeated on a thousand lines is reported for the first of them.
        if (!warned.insert(key).second) continue;
        std::string known;
        for (const char* k : geometry_keys) known += (known.empty() ? "" : ", ") + std::string(k);
        for (const jx::SampleChannel& c : jx::sample_channels) known += ", " + std::string(c.name);
        err << "jx probe: warning: line " << line << ": unknown key '" << key << "' ignored (the keys: " << known
            << ")\n";
    }
}

// The parser's words name a position within the one line.
std::string line_problem(const JsonInputError& e) {
    std::string what = e.what();
    const std::string at_line = "at line 1, column";
    if (const std::size_t at = what.find(at_line); at != std::string::npos) what.replace(at, at_line.size(), "at column");
    return what;
}

// Only 'position' is required; everything else falls back to default_sample. The values are read
// over the defaults, so the defaults have to be set first.
jx::ShadeSample sample_from_json(const json& j) {
    if (!j.is_object()) throw ProbeLineError{"a sample must be a JSON object"};
    if (!j.contains("position")) throw ProbeLineError{"missing 'position'"};
    jx::ShadeSample s = default_sample();
    read_numbers(j, "position", s.object_position, 3);
    read_numbers(j, "spot_size", &s.spot_size, 1);
    read_numbers(j, "object_transform", s.object_transform, 9);
    read_numbers(j, "world_transform", s.world_transform, 9);
    for (const jx::SampleChannel& c : jx::sample_channels) read_numbers(j, c.name, jx::channel_values(s, c), c.count);
    return s;
}

// Shortest text that reads back as the same double; JSON has no NaN or infinity.
void put_number(std::string& line, double v) {
    // NaN is the one value unequal to itself, and infinity minus infinity is NaN, which is unequal
    // to 0. A finite v gives 0 and passes on.
    if (v != v || v - v != 0) {
        line += "null";
        return;
    }
    // "-0" reads back as the integer 0 in JSON; the point keeps its sign.
    if (v == 0 && std::signbit(v)) {
        line += "-0.0";
        return;
    }
    // Without a precision to_chars gives the shortest text that reads back the same, at most 24
    // characters for a double, so the result needs no check for a full buffer. It writes no
    // terminator, hence the append up to r.ptr.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, r.ptr);
}

// Every channel in table order: vectors as arrays, the rest as numbers.
std::string sample_to_json(const jx::ShadeSample& s) {
    std::string line = "{";
    for (const jx::SampleChannel& c : jx::sample_channels) {
        const double* v = jx::channel_values(s, c);
        line += '"';
        // The name goes in unescaped, so channel names must hold no quote, backslash or control
        // character.
        line += c.name;
        line += "\":";
        if (c.count > 1) line += '[';
        for (std::uint32_t i = 0; i < c.count; ++i) {
            if (i) line += ',';
            put_number(line, v[i]);
        }
        if (c.count > 1) line += ']';
        line += ',';
    }
    // Each channel leaves a comma behind it, and the last one turns into the closing brace. This
    // needs at least one channel in the table, or the opening brace would be overwritten.
    line.back() = '}';
    return line;
}

}  // namespace

jx::ShadeSample probe_sample_from_line(const std::string& text, std::vector<std::string>& unknown) {
    json j;
    try {
        j = parse_json_bounded(text);
    } catch (const JsonInputError& e) {
        throw ProbeLineError(line_problem(e));
    }
    // The sample is read before the keys are looked through, so a line that throws adds nothing to
    // `unknown`.
    jx::ShadeSample s = sample_from_json(j);
    for (const auto& item : j.items()) {
        if (!is_sample_key(item.key())) {
            unknown.push_back(item.key());
        }
    }
    return s;
}

std::string probe_channels_to_json(const jx::ShadeSample& s) { return sample_to_json(s); }

// The shader is set up once and then used for every line: settings, init, new_time if a time was
// given, then evaluate. The first bad line ends the run with 2 and a read failure with 1; results
// of earlier lines have been put on `out` by then.
int run_probe(const Module& module, const ProbeOptions& options, std::istream& in, std::ostream& out,
              std::ostream& err) {
    ShaderInstance shader(module, options.shader);
    if (options.settings_file) {
        for (const std::string& w : load_settings_file(shader, *options.settings_file)) {
            err << "jx probe: warning: " << w << "\n";
        }
    }
    shader.init();
    if (options.time) shader.new_time(options.frame, *options.time);

    std::string text;
    long number = 0;
    std::set<std::string> warned;
    for (LineRead got; (got = read_line_bounded(in, text)) != LineRead::end;) {
        ++number;
        if (got == LineRead::too_long) {
            err << "jx probe: line " << number << ": longer than " << size_text(json_line_limit)
                << " (a sample is one short JSON object)\n";
            return 2;
        }
        if (got == LineRead::failed) {
            err << "jx probe: line " << number << ": cannot read the input\n";
            return 1;
        }
        // A blank line gives no output but has been counted, so reported numbers match the input
        // while output lines pair with the non-blank ones.
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Made anew for each line, so values evaluate leaves in one sample can not reach the next.
        jx::ShadeSample sample;
        std::vector<std::string> unknown;
        try {
            sample = probe_sample_from_line(text, unknown);
        } catch (const ProbeLineError& e) {
            err << "jx probe: line " << number << ": " << e.what() << "\n";
            return 2;
        }
        warn_unknown_keys(unknown, number, warned, err);
        shader.evaluate(sample);
        out << probe_channels_to_json(sample) << '\n';
    }
    out.flush();
    return 0;
}

void add_probe_command(CLI::App& app, CommonOptions& common, int& status) {
    // The parser fills these after this function has returned, so the callback shares their
    // ownership. `common` and `status` are held by reference and must outlive the parse.
    auto options = std::make_shared<ProbeOptions>();
    auto time = std::make_shared<double>(0.0);
    CLI::App* cmd = app.add_subcommand("probe", "Evaluate one shader at samples read as JSON lines on stdin");
    cmd->add_option("--shader", options->shader, "Shader: server name (JX_Noise2Shader) or short name (noise)")
        ->required()
        ->type_name("NAME");
    cmd->add_option("--settings", options->settings_file, "Settings file (text form)")->type_name("FILE");
    CLI::Option* time_opt = cmd->add_option("--time", *time, "Time handed to new_time (without it new_time is not called)")
                                ->check(finite_number())
                                ->type_name("T");
    // The probe's contract takes --frame on its own too; it only matters with --time.
    cmd->add_option("--frame", options->frame, "Frame number handed to new_time with --time")
        ->check(whole_number_in(-2147483647L - 1, 2147483647L))
        ->type_name("N");
    add_common_options(cmd, common);
    cmd->callback([&status, &common, options, time, time_opt] {
        // The count tells an explicit --time 0 from no --time at all; the value alone is 0.0 in
        // both cases.
        if (time_opt->count() > 0) options->time = *time;
        Module module = Module::open(common.module_path);
        status = run_probe(module, *options, std::cin, std::cout, std::cerr);
    });
}

}  // namespace jxhost
