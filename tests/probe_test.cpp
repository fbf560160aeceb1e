// `jx probe` as a user runs it: samples in, channels out, clear failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/shade_sample.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

// Runs the command-line tool as a separate process, with JSON samples on its standard input, one
// per line, and checks its exit status, output and error text. This helper builds the command with
// the module under test; cases about a bad or absent module spell out their own. Computed channels
// are checked against the same shader evaluated in-process, or against a second run whose answer
// must be the same. Temporary settings files carry shader parameters to the tool.
std::string probe(const std::string& args) { return jxtest::tool() + " probe --module " + jxtest::module_path() + " " + args; }

TEST(Probe, PrintsTheChannelsTheShaderComputes) {
    const std::string input =
        "{\"position\":[0.3,0.7,0.1]}\n"
        "\n"
        "{\"position\":[-1.25,2,0.5],\"color\":[1,0,0],\"diffuse\":0.5,\"spot_size\":0.01}\n";
    auto r = jxtest::run_command(probe("--shader JX_Noise2Shader"), input);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<nlohmann::json> out;
    while (std::getline(lines, line)) out.push_back(nlohmann::json::parse(line));
    // Three input lines give two results because the blank one is skipped. The count is asserted
    // before out is indexed.
    ASSERT_EQ(out.size(), 2u);

    // The same samples evaluated in-process through the loaded module.
    jxhost::ShaderInstance s(jxtest::module(), "JX_Noise2Shader");
    s.init();
    // Only the fields named in the JSON line are changed from the defaults, so the comparison also
    // shows that the tool fills in omitted keys the same way.
    jx::ShadeSample a = jxhost::default_sample();
    a.object_position[0] = 0.3;
    a.object_position[1] = 0.7;
    a.object_position[2] = 0.1;
    // The results are written back into the sample, so from here a.color holds the shader's output
    // rather than its input.
    s.evaluate(a);
    jx::ShadeSample b = jxhost::default_sample();
    b.object_position[0] = -1.25;
    b.object_position[1] = 2;
    b.object_position[2] = 0.5;
    b.color[0] = 1;
    b.color[1] = b.color[2] = 0;
    b.diffuse = 0.5;
    b.spot_size = 0.01;
    s.evaluate(b);
    for (int k = 0; k < 3; ++k) {
        // Exact equality holds only if the printed digits identify the double completely.
        EXPECT_EQ(out[0]["color"][k].get<double>(), a.color[k]);
        EXPECT_EQ(out[1]["color"][k].get<double>(), b.color[k]);
        EXPECT_EQ(out[0]["normal"][k].get<double>(), a.world_normal[k]);
    }
    EXPECT_EQ(out[1]["diffuse"].get<double>(), 0.5);
    // The first input line sets none of these, yet they must still be printed.
    for (const char* key : {"luminous", "specular", "mirror", "transparency", "refraction_index", "roughness"}) {
        EXPECT_TRUE(out[0].contains(key)) << key;
    }
}

TEST(Probe, SettingsAndTimeReachTheShader) {
    std::string dir = jxtest::temp_dir("probe");
    // Value noise, moving along x at one unit per second.
    jxhost::ShaderInstance s(jxtest::module(), "JX_Noise2Shader");
    std::string line = s.save_text();
    // Six characters replace six, so the rest of the line keeps its position.
    line.replace(0, 6, " 240 0");
    std::size_t vel = 0;
    // Each search starts one past the last hit, so the space at index 0 is passed over and the
    // first hit is index 4, inside the text just written.
    for (int i = 0; i < 5; ++i) vel = line.find(' ', vel + 1);  // fifth value: velocity x
    // The new text has nine characters, leading space included, the same as the span it
    // overwrites.
    line.replace(vel, 9, " 1.000000");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it.
    std::ofstream(dir + "/s.txt") << line << "\n";

    // Half a second at one unit per second shifts the pattern by 0.5, so x = 0.75 now must match x
    // = 0.25 at time zero. These values are exact in binary, which lets the two outputs be
    // compared as text.
    auto moved = jxtest::run_command(probe("--shader JX_Noise2Shader --settings " + dir + "/s.txt --time 0.5"),
                                     "{\"position\":[0.75,0.2,0.1]}\n");
    auto still = jxtest::run_command(probe("--shader JX_Noise2Shader --settings " + dir + "/s.txt"),
                                     "{\"position\":[0.25,0.2,0.1]}\n");
    ASSERT_EQ(moved.status, 0) << moved.err;
    ASSERT_EQ(still.status, 0) << still.err;
    EXPECT_EQ(moved.out, still.out);
    std::filesystem::remove_all(dir);
}

// Every printed number reads back as the same double, the sign of a zero included.
TEST(Probe, NumbersReadBackAsTheSameDoubles) {
    auto r = jxtest::run_command(probe("--shader JX_Brick2Shader"),
                                 "{\"position\":[0.3,0.7,0.1],\"normal\":[-0.0,5e-324,1e300],\"mirror\":-0.0,"
                                 "\"roughness\":0.1}\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json out = nlohmann::json::parse(r.out);
    // A negative zero, the smallest subnormal and a very large value, which this shader passes
    // through unchanged.
    const double want[] = {-0.0, 5e-324, 1e300};
    for (int k = 0; k < 3; ++k) {
        const double got = out["normal"][k].get<double>();
        // Compares bytes because == would treat -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(&got, &want[k], sizeof got), 0) << k << ": " << r.out;
    }
    EXPECT_TRUE(std::signbit(out["mirror"].get<double>())) << r.out;
    EXPECT_EQ(out["roughness"].get<double>(), 0.1);
}

TEST(Probe, FailuresNameTheProblem) {
    struct Case {
        std::string args;
        std::string input;
        int status;
        std::string message;
    };
    // Status 2 goes with a bad input line, status 1 with a shader or settings file that cannot be
    // used. 1e400 is valid JSON syntax but exceeds the largest double, about 1.8e308. /dev/zero
    // never ends, so the size limit has to stop the read. The run of spaces is one byte over 1
    // MiB, and 100,000 open brackets go far past 64 levels.
    const Case cases[] = {
        {"--shader JX_Noise2Shader", "{\"position\":[0,0,0]}\nnot json\n{\"position\":[1,1,1]}\n", 2, "line 2"},
        {"--shader JX_Noise2Shader", "{\"normal\":[0,0,1]}\n", 2, "line 1: missing 'position'"},
        {"--shader JX_Noise2Shader", "{\"position\":[0,0]}\n", 2, "'position' must be an array of 3 numbers"},
        {"--shader JX_Noise2Shader", "{\"position\":[1e400,0,0]}\n", 2, "line 1: not valid JSON: number overflow"},
        {"--shader JX_NoSuchShader", "", 1, "unknown shader 'JX_NoSuchShader'"},
        {"--shader JX_Noise2Shader --settings /nonexistent/s.txt", "", 1, "cannot read settings file"},
        {"--shader JX_Noise2Shader --settings /dev/zero", "", 1, "cannot read settings file '/dev/zero': larger than 1 MiB"},
        // A line too big is refused, not dropped; so is one nested deep enough to exhaust the stack.
        {"--shader JX_Noise2Shader", "{\"position\":[0,0,0]}\n" + std::string((1 << 20) + 1, ' ') + "\n", 2,
         "line 2: longer than 1 MiB"},
        {"--shader JX_Noise2Shader", "{\"position\":[0,0,0],\"x\":" + std::string(100000, '[') + "\n", 2,
         "line 1: nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = jxtest::run_command(probe(c.args), c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The line before the bad one was answered, the one after it was not.
    auto r = jxtest::run_command(probe("--shader JX_Noise2Shader"), cases[0].input);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);

    auto missing = jxtest::run_command(jxtest::tool() + " probe --module /nonexistent/jxshaders.so --shader JX_Noise2Shader");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot load module '/nonexistent/jxshaders.so': no such file"), std::string::npos)
        << missing.err;
    // /dev/null exists, so this must be told apart from the absent file above.
    auto device = jxtest::run_command(jxtest::tool() + " probe --module /dev/null --shader JX_Noise2Shader");
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find("cannot load module '/dev/null': it is a device, not a module file"), std::string::npos)
        << device.err;
    auto no_shader = jxtest::run_command(jxtest::tool() + " probe");
    // Only a nonzero status is required here, along with the name of the absent option.
    EXPECT_NE(no_shader.status, 0);
    EXPECT_NE(no_shader.err.find("--shader"), std::string::npos) << no_shader.err;
}

TEST(Probe, AMisspeltKeyIsReportedOnceAndChangesNothing) {
    const std::string line = "{\"position\":[0.3,0.7,0.1],\"colour\":[1,0,0]}\n";
    auto r = jxtest::run_command(probe("--shader JX_Noise2Shader"), line + line);
    auto plain = jxtest::run_command(probe("--shader JX_Noise2Shader"), "{\"position\":[0.3,0.7,0.1]}\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The same line sent twice must give the plain answer twice, so the unknown key has no effect
    // on either.
    EXPECT_EQ(r.out, plain.out + plain.out);
    EXPECT_NE(r.err.find("jx probe: warning: line 1: unknown key 'colour' ignored"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line 2"), std::string::npos) << r.err;
}

}  // namespace
