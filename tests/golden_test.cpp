// Every shader replays its golden fixture bit for bit, so an optimisation can not drift
// unnoticed. tests/golden/<name>.jsonl (JX_Brick2Shader: brick2.jsonl) holds settings
// that cover every mapping, axis and pattern type, the optional features, seeds and
// times, and the channels the module produced at over a hundred samples; the format is
// in the docstring of tests/golden/generate.py.
//
// Regenerate, with the module built in build/, by the one command
//     python3 tests/golden/generate.py
// and only for an intended change of behaviour, reviewing the diff; never to make an
// optimisation pass (docs/testing.md). The fixture pins this machine's C library too:
// sin, cos, atan2, pow and log come from it.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/sample_channels.h"
#include "host/shade_sample.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

using nlohmann::json;

// The sample fields `jx probe` reads, by its key names; `output` marks the channels it
// prints after evaluate.
struct Field {
    const char* key;
    std::size_t offset;
    std::uint32_t count;
    bool output;
};

// The sample's geometry, then its channels.
const std::vector<Field>& fields() {
    static const std::vector<Field> all = [] {
        std::vector<Field> f = {
            {"position", offsetof(jx::ShadeSample, object_position), 3, false},
            {"spot_size", offsetof(jx::ShadeSample, spot_size), 1, false},
            {"object_transform", offsetof(jx::ShadeSample, object_transform), 9, false},
            {"world_transform", offsetof(jx::ShadeSample, world_transform), 9, false},
        };
        for (const jx::SampleChannel& c : jx::sample_channels) f.push_back({c.name, c.offset, c.count, true});
        return f;
    }();
    return all;
}

double* at(jx::ShadeSample& s, const Field& f) {
    return reinterpret_cast<double*>(reinterpret_cast<char*>(&s) + f.offset);
}
const double* at(const jx::ShadeSample& s, const Field& f) {
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(&s) + f.offset);
}

const Field* field(const std::string& key) {
    for (const Field& f : fields()) {
        if (key == f.key) return &f;
    }
    return nullptr;
}

// Reads the numbers of `value` into f's place in `s`; false if their shape is wrong.
bool read_field(const json& value, const Field& f, jx::ShadeSample& s) {
    double* out = at(s, f);
    if (f.count == 1) {
        if (!value.is_number()) return false;
        *out = value.get<double>();
        return true;
    }
    if (!value.is_array() || value.size() != f.count) return false;
    for (std::uint32_t i = 0; i < f.count; ++i) {
        if (!value[i].is_number()) return false;
        out[i] = value[i].get<double>();
    }
    return true;
}

struct Case {
    std::string label;
    std::optional<std::string> settings;
    int frame = 0;
    std::optional<double> time;
    std::vector<std::pair<std::size_t, jx::ShadeSample>> results;  // input index, expected sample
};

struct Fixture {
    std::string server;
    std::vector<Case> cases;
    std::vector<jx::ShadeSample> inputs;
};

// One line of a fixture into `fx`; problems are thrown as text.
void read_line(const json& line, const std::string& where, Fixture& fx) {
    if (line.is_object() && line.contains("about")) {
        fx.server = line.value("server", "");
    } else if (line.is_object() && line.contains("case")) {
        Case c;
        c.label = line.at("case").get<std::string>();
        if (!line.at("settings").is_null()) c.settings = line.at("settings").get<std::string>();
        if (!line.at("time").is_null()) {
            c.time = line.at("time").get<double>();
            c.frame = line.at("frame").get<int>();
        }
        fx.cases.push_back(std::move(c));
    } else if (line.is_object() && line.contains("input")) {
        if (!line.at("input").contains("position")) throw where + "an input without a position";
        jx::ShadeSample s = jxhost::default_sample();
        for (const auto& [key, value] : line.at("input").items()) {
            const Field* f = field(key);
            if (!f || !read_field(value, *f, s)) throw where + "bad input field '" + key + "'";
        }
        fx.inputs.push_back(s);
    } else if (line.is_array() && line.size() == 3 && line[2].is_object()) {
        const std::size_t c = line[0].get<std::size_t>(), i = line[1].get<std::size_t>();
        if (c >= fx.cases.size() || i >= fx.inputs.size()) throw where + "result of an unknown case or input";
        // A channel the line does not name came back as it went in.
        jx::ShadeSample expected = fx.inputs[i];
        for (const auto& [key, value] : line[2].items()) {
            const Field* f = field(key);
            if (!f || !f->output || !read_field(value, *f, expected)) {
                throw where + "bad result channel '" + key + "'";
            }
        }
        fx.cases[c].results.emplace_back(i, expected);
    } else {
        throw where + "not a line of a fixture";
    }
}

// Fixture problems are reported by throwing their text.
Fixture read_fixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::string("no fixture " + path + " (a new shader gets one from tests/golden/generate.py)");
    Fixture fx;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        try {
            read_line(json::parse(text), where, fx);
        } catch (const json::exception& e) {
            throw where + e.what();
        }
    }
    return fx;
}

std::string fixture_path(const std::string& server) {
    // JX_Brick2Shader -> brick2
    std::string stem = server;
    if (stem.starts_with("JX_") && stem.ends_with("Shader")) stem = stem.substr(3, stem.size() - 3 - 6);
    for (char& ch : stem) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return std::string(JX_SOURCE_DIR) + "/tests/golden/" + stem + ".jsonl";
}

std::string show(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::ostringstream o;
    o << std::string(buf, r.ptr) << " (0x" << std::hex << bits << ")";
    return o.str();
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, ReplaysBitForBit) {
    const std::string& server = GetParam();
    Fixture fx;
    try {
        fx = read_fixture(fixture_path(server));
    } catch (const std::string& problem) {
        FAIL() << problem;
    }
    ASSERT_EQ(fx.server, server);
    ASSERT_FALSE(fx.cases.empty());

    std::size_t evaluated = 0, differing = 0;
    std::vector<std::string> reports;
    for (const Case& c : fx.cases) {
        ASSERT_FALSE(c.results.empty()) << c.label << " has no results";
        jxhost::ShaderInstance shader(jxtest::module(), server);
        if (c.settings) shader.load_text(*c.settings);
        shader.init();
        if (c.time) shader.new_time(c.frame, *c.time);
        for (const auto& [index, expected] : c.results) {
            jx::ShadeSample s = fx.inputs[index];
            shader.evaluate(s);
            ++evaluated;
            bool same = true;
            for (const Field& f : fields()) {
                if (!f.output) continue;
                const double* got = at(s, f);
                const double* want = at(expected, f);
                for (std::uint32_t k = 0; k < f.count; ++k) {
                    if (std::memcmp(&got[k], &want[k], sizeof(double)) == 0) continue;
                    same = false;
                    if (reports.size() < 10) {
                        reports.push_back("case " + c.label + ", input " + std::to_string(index) + ": " + f.key +
                                          "[" + std::to_string(k) + "] is " + show(got[k]) + ", the fixture has " +
                                          show(want[k]));
                    }
                }
            }
            if (!same) ++differing;
        }
    }
    if (differing) {
        std::string text;
        for (const std::string& r : reports) text += "\n  " + r;
        ADD_FAILURE() << server << ": " << differing << " of " << evaluated
                      << " samples differ from the golden fixture; an optimisation must reproduce it bit for bit,"
                         " and only an intended change of behaviour may regenerate it (docs/testing.md):"
                      << text;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShader, Golden,
                         ::testing::ValuesIn(jxtest::module().servers(jx::class_shader_handler)),
                         [](const auto& p) { return p.param; });

}  // namespace
