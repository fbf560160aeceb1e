// The habits of the `jx` command line: mistakes named in the tool's words with exit 2,
// short shader names, -o, -q and -v, `jx list`, `jx --version`, and very large work
// that asks first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// `jx COMMAND --module M ARGS...`: the module right after the command, so that the
// arguments under test stay last.
jxtest::CommandResult jx(const std::string& args, const std::string& input = "") {
    // With no space in args, find gives npos, substr(0, npos) takes the whole string as the
    // command, and rest stays empty. For "list --json" the command is "list" and rest is "
    // --json", whose leading space separates it from the module path.
    const std::size_t space = args.find(' ');
    // Without a command there is no place for --module, so an empty line or one that opens with an
    // option goes to the tool as it stands.
    if (args.empty() || args[0] == '-') return jxtest::run_command(jxtest::tool() + " " + args, input);
    const std::string command = args.substr(0, space), rest = space == std::string::npos ? "" : args.substr(space);
    return jxtest::run_command(jxtest::tool() + " " + command + " --module " + jxtest::module_path() + rest, input);
}

// Each case runs in a fresh directory and must give exit status 2, the expected words on stderr,
// none of the parser library's phrases, and no output. The module path is valid throughout, so the
// mistake under test is the one that gets reported.
TEST(JxCommandLine, MistakesAreNamedInTheToolsWordsAndExit2) {
    struct Case {
        std::string args;
        std::string message;
    };
    // A message is looked for anywhere in stderr, so some entries hold just the part that matters
    // and leave out the "jx render:" in front. For the settings cases the helper puts --module
    // between "settings" and its subcommand.
    const Case cases[] = {
        {"render --Shader noise -o OUT/x.png", "jx render: unknown option '--Shader'; did you mean '--shader'?"},
        {"probe --shadr noise", "jx probe: unknown option '--shadr'; did you mean '--shader'?"},
        {"bake --shader brick --size 8 --outdir OUT/m", "unknown option '--outdir'; did you mean '--out-dir'?"},
        {"render --shader noise -x -o OUT/x.png", "jx render: unknown option '-x'"},
        {"render --shader noise --time NaN -o OUT/x.png", "jx render: --time: 'NaN' is not a finite number"},
        {"render --shader noise --time 1e999 -o OUT/x.png", "--time: '1e999' is not a finite number"},
        {"render --shader noise --time abc -o OUT/x.png", "--time: 'abc' is not a number"},
        {"render --shader noise --frames 1..2 --fps 0 -o OUT/", "--fps: 0 is out of range; give a number above 0"},
        {"render --shader noise --frames 3..1 -o OUT/", "--frames: '3..1' is not a range A..B of whole numbers with A <= B"},
        {"render --shader noise --frames 1..200000 -o OUT/", "--frames: '1..200000' holds more than 100000 frames"},
        {"render --shader noise --frames 1..2 --time 1 -o OUT/", "--time does not go with --frames"},
        {"render --shader noise --fps 12 -o OUT/x.png", "--fps requires --frames"},
        {"render --shader noise --rotate NaN,0,0 -o OUT/x.png", "--rotate: 'NaN' is not a finite number"},
        {"render --shader noise --rotate 1,2 -o OUT/x.png", "--rotate takes 3 values, not 2"},
        {"render --shader noise --scene torus -o OUT/x.png", "--scene: 'torus' is not a scene; give one of sphere, "},
        {"render --shader noise --shader brick -o OUT/x.png", "--shader is given more than once"},
        {"render --shader noise -o", "--out needs a value"},
        {"render --shader noise -o OUT/x.png extra", "unexpected argument 'extra'"},
        {"render -o OUT/x.png", "jx render: --shader is required"},
        {"probe --shader noise --time inf", "jx probe: --time: 'inf' is not a finite number"},
        {"probe --shader noise --frame 1.5", "jx probe: --frame: '1.5' is not a whole number"},
        {"probe --shader noise --frame 99999999999", "--frame: 99999999999 is out of range"},
        {"rendr --shader noise", "jx: unknown command 'rendr'; did you mean 'render'?"},
        {"--Version", "jx: unknown option '--Version'; did you mean '--version'?"},
        {"", "jx: give a command (the commands: list, "},
        {"settings shwo --shader noise", "jx settings: unknown command 'shwo'; did you mean 'show'?"},
        {"settings show --shadr noise", "jx settings show: unknown option '--shadr'; did you mean '--shader'?"},
        {"settings --modul x show", "jx settings: unknown option '--modul'; did you mean '--module'?"},
        {"settings", "jx settings: give a command (the commands: show, set, diff, convert, from-image, check)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = jxtest::temp_dir("cli-mistakes");
        std::string args = c.args;
        // Each search begins again at the front, so this ends only if the directory's own path
        // does not contain "OUT".
        for (std::size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, out);
        const auto r = jx(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Fragments of the parser library's stock messages. Finding one means a mistake reached
        // the user without being put into the tool's words.
        for (const char* raw : {"Could not convert", "At Most", "At least", "not expected", "excludes", "A subcommand"}) {
            EXPECT_EQ(r.err.find(raw), std::string::npos) << "the parser's own words: " << r.err;
        }
        // The directory was created empty, so this also catches a subdirectory made before the
        // arguments were checked.
        EXPECT_TRUE(fs::is_empty(out)) << "nothing may be written";
        fs::remove_all(out);
    }
}

TEST(JxCommandLine, ShortNamesAndAnyCaseNameTheSameServer) {
    // One sample as a line of JSON, which probe reads from standard input.
    const std::string sample = "{\"position\": [0.3, 0.7, 0.1]}\n";
    const auto full = jx("probe --shader JX_Noise2Shader", sample);
    ASSERT_EQ(full.status, 0) << full.err;
    // The full name in lower case has to work as well as the short one. Each result is compared
    // with the output for the full name, so an alias that picked another shader would show up even
    // though it exits with 0.
    for (const std::string name : {"noise", "Noise", "NOISE", "jx_noise2shader"}) {
        SCOPED_TRACE(name);
        const auto r = jx("probe --shader " + name, sample);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, full.out);
    }
    const std::string dir = jxtest::temp_dir("cli-short");
    // The other commands take the same names; 8 pixels and one sample keep the render quick.
    const auto edit = jx("edit --shader Brick -o " + dir + "/b.txt");
    EXPECT_EQ(edit.status, 0) << edit.err;
    const auto render = jx("render --shader shingle --size 8 --samples 1 -o " + dir + "/s.png");
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_TRUE(fs::exists(dir + "/s.png"));
    fs::remove_all(dir);
}

TEST(JxCommandLine, ListNamesEveryServerWithItsVersionAndWhetherItAnimates) {
    const auto r = jx("list --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // Eight shaders, each offered under two classes.
    ASSERT_EQ(j["servers"].size(), 16u);
    struct Expected {
        const char* server;
        const char* short_name;
        int version;
        bool animates;
    };
    // Texture velocities and the rain's ripples move with time; the rest stand still.
    const Expected expected[] = {
        {"JX_Brick2Shader", "brick", 240, false},  {"JX_BumpyShader", "bumpy", 220, true},
        {"JX_CellsShader", "cells", 230, true},    {"JX_Noise2Shader", "noise", 240, true},
        {"JX_RainShader", "rain", 200, true},      {"JX_RivetsShader", "rivets", 250, false},
        {"JX_Scale2Shader", "scale", 210, false},  {"JX_Shingle2Shader", "shingle", 230, false},
    };
    // The list holds the handlers first and then the interfaces, with the shaders in the same
    // order in both halves. Entry 4 and entry 12 are both compared with expected[4], the rain
    // shader, and differ only in class. A new shader changes the 16, the 8 and the array together.
    for (std::size_t i = 0; i < 16; ++i) {
        const auto& s = j["servers"][i];
        const Expected& e = expected[i % 8];
        SCOPED_TRACE(e.server);
        EXPECT_EQ(s["class"], i < 8 ? "ShaderHandler" : "ShaderInterface");
        EXPECT_EQ(s["server"], e.server);
        EXPECT_EQ(s["short_name"], e.short_name);
        EXPECT_EQ(s["version"], e.version);
        EXPECT_EQ(s["animates"], e.animates);
    }
    const auto table = jx("list");
    EXPECT_EQ(table.status, 0);
    // The row is matched with its padding, so a change of column width fails here too.
    EXPECT_NE(table.out.find("ShaderHandler    JX_RainShader      rain     200      yes"), std::string::npos) << table.out;
}

TEST(JxCommandLine, VersionNamesToolModuleDescriptorAndBanner) {
    // The module path is written out because the same string has to come back in the output.
    const auto r = jxtest::run_command(jxtest::tool() + " --version --module " + jxtest::module_path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so an extra line or a missing newline at the end fails.
    EXPECT_EQ(r.out, std::string("jx ") + JX_TOOL_VERSION + "\nmodule: " + jxtest::module_path() +
                         "\ndescriptor version: 2\nbanner: JX Procedural Shaders\n");
    const auto missing = jxtest::run_command(jxtest::tool() + " --version --module /nonexistent/m.so");
    // A module that can't be loaded is a failure of the run, not a mistake in the command line, so
    // the status is 1 and not 2.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot load module"), std::string::npos) << missing.err;
}

TEST(JxCommandLine, VerboseSaysWhatItDoesAndQuietOnlyWarns) {
    const std::string dir = jxtest::temp_dir("cli-verbose");
    // Two values are fewer than the noise shader reads, which is enough to draw a warning from the
    // quiet run below.
    std::ofstream(dir + "/short.txt") << " 240 3\n";
    // Both messages go to stderr, which leaves standard output free of them.
    const auto v = jx("render --shader noise --size 8 --samples 1 -v -o " + dir + "/x.png");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.err.find("jx render: shader JX_Noise2Shader from the module"), std::string::npos) << v.err;
    EXPECT_NE(v.err.find("jx render: wrote '" + dir + "/x.png'"), std::string::npos) << v.err;
    // Quiet drops the "wrote" line but must keep the warning, and a settings file that is too
    // short does not make the render fail.
    const auto q = jx("render --shader noise --size 8 --samples 1 -q --settings " + dir + "/short.txt -o " + dir + "/y.png");
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.err.find("jx render: warning: settings file"), std::string::npos) << q.err;
    EXPECT_EQ(q.err.find("wrote"), std::string::npos) << q.err;
    fs::remove_all(dir);
}

TEST(JxCommandLine, VeryLargeWorkAsksFirst) {
    // The sizes lie far beyond any ordinary run: 8192 * 8192 pixels with 1024 samples each make
    // 68,719,476,736 samples, and 100 frames of 2048 * 2048 pixels with 64 samples make
    // 26,843,545,600. If the check let one through, this test would start that work.
    const std::string dir = jxtest::temp_dir("cli-large");
    // Not a terminal: nobody to ask, so the command refuses and says how to go ahead.
    for (const std::string& args : {"render --shader brick --size 8192 --samples 1024 -o " + dir + "/x.png",
                                   "render --shader rain --size 2048 --samples 64 --frames 1..100 -o " + dir + "/",
                                   "bake --shader brick --size 8192 --samples 1024 -o " + dir + "/maps",
                                   "gallery --size 2048 --samples 1024 -o " + dir + "/g.png"}) {
        SCOPED_TRACE(args);
        // The "y" arrives through a pipe, and a piped answer must not count as consent; only --yes
        // does.
        const auto r = jx(args, "y\n");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(" samples, about "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; give --yes to go ahead"), std::string::npos) << r.err;
        // The four commands share one directory, so it has to be empty again after each of them.
        EXPECT_TRUE(fs::is_empty(dir));
    }
    fs::remove_all(dir);
}

}  // namespace
