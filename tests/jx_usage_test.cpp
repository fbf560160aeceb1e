// `jx` as a user meets it: mistakes on the command line, files that can not be read
// or written, what a failed or interrupted run leaves, and settings files that do not
// fit the shader they are given to.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/output_file.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Replaces every occurrence, going on after the inserted text, so a replacement that itself
// contains the search string is not replaced again. The search string must not be empty: it would
// be found at every position and the loop would not end.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// Paths relative to dir, at any depth and with directories included, so maps/color.png yields both
// "maps" and "maps/color.png". A set makes the comparison independent of the order in which the
// file system lists them.
std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// Status 2 stands for a mistake in the command line itself, status 1 for a well-formed command
// that can't be carried out. In both cases the directory must end up exactly as it began.
TEST(JxUsage, MistakesNameTheProblemAndLeaveTheOlderOutputAlone) {
    struct Case {
        std::string args;  // OUT stands for a directory holding an older OUT/x.png
        int status;
        std::string message;
    };
    // /sys takes no new files, whoever asks: an output place that exists but can not be written.
    const Case cases[] = {
        {"render --shader JX_Noise2Shader", 2, "jx render: --out is required"},
        {"render --shader JX_Noise2Shader --size 12x --out OUT/x.png", 2, "--size: '12x' is not a whole number"},
        {"gallery --size 4000 --out OUT/x.png", 2, "--size: 4000 is out of range; give 16 to 2048"},
        {"render --shader JX_Noise2Shader --fps 12 --out OUT/x.png", 2, "--fps requires --frames"},
        {"rendr --shader JX_Noise2Shader --out OUT/x.png", 2, "jx: unknown command 'rendr'"},
        {"render --shader JX_Noise2Shader --settings OUT --out OUT/x.png", 1,
         "jx render: cannot read settings file 'OUT': it is a directory"},
        {"probe --shader JX_Noise2Shader --settings OUT", 1, "cannot read settings file 'OUT': it is a directory"},
        {"edit --shader JX_Noise2Shader --settings OUT/none.txt --out OUT/x.png", 1,
         "cannot read settings file 'OUT/none.txt': No such file or directory"},
        {"edit --shader JX_Noise2Shader --script OUT/none.json --out OUT/x.png", 1,
         "cannot read panel script 'OUT/none.json': No such file or directory"},
        {"render --shader JX_Noise2Shader --settings /dev/urandom --out OUT/x.png", 1,
         "cannot read settings file '/dev/urandom': larger than 1 MiB"},
        {"edit --shader JX_Noise2Shader --script /dev/zero --out OUT/x.png", 1,
         "cannot read panel script '/dev/zero': larger than 4 MiB"},
        {"edit --shader JX_Noise2Shader --script OUT/deep.json --out OUT/x.png", 1,
         "panel script 'OUT/deep.json': nested deeper than 64 levels"},
        {"edit --shader JX_Noise2Shader --out OUT", 1, "cannot write 'OUT': it is a directory"},
        {"render --shader JX_Noise2Shader --out OUT/x.png/y.png", 1, "cannot write 'OUT/x.png/y.png': 'OUT/x.png' is not a directory"},
        {"edit --shader JX_Noise2Shader --transcript /sys/jx-t.json --out OUT/x.png", 1, "cannot write '/sys/jx-t.json': "},
        {"render --shader JX_Noise2Shader --out /sys/jx-x.png", 1, "cannot write '/sys/jx-x.png': "},
        {"render --shader JX_Noise2Shader --frames 1..2 --out /sys/jx-f%d.png", 1, "cannot write '/sys/jx-f1.png': "},
        {"gallery --out /sys/jx-x.png", 1, "cannot write '/sys/jx-x.png': "},
        {"bake --shader JX_Noise2Shader --size 8 --out-dir /sys", 1, "cannot write into '/sys': "},
        {"bake --shader JX_Noise2Shader --size 8 --out-dir /sys/jx-maps", 1, "cannot create the directory '/sys/jx-maps': "},
        {"bake --shader JX_Noise2Shader --size 8 --extent -1 --out-dir OUT/maps", 2,
         "jx bake: --extent: -1 is out of range; give a number above 0 and up to 1000000"},
        {"render --shader JX_NoSuchShader --out OUT/x.png", 1, "unknown shader 'JX_NoSuchShader'"},
        {"render --shader brik --out OUT/x.png", 1, "unknown shader 'brik' (the module offers: JX_Brick2Shader (brick), "},
        {"probe --shader JX_Noise2", 1, "unknown shader 'JX_Noise2' (did you mean JX_Noise2Shader? the module"},
        {"bake --shader JX_NoSuchShader --size 8 --out-dir OUT/maps", 1, "unknown shader 'JX_NoSuchShader'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = jxtest::temp_dir("usage");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the tool starts.
        std::ofstream(out + "/x.png") << "older";
        const std::string args = replaced(c.args, "OUT", out);
        const bool deep = args.find("/deep.json") != std::string::npos;
        if (deep) {
            // Builds 100,000 arrays inside one another, far past the limit of 64 levels. A reader
            // that recursed once per level without a limit could run out of stack here instead of
            // reporting the file.
            std::ofstream(out + "/deep.json") << "{\"pages\": [{\"set\": {\"Random Seed: \": " << std::string(100000, '[')
                                              << std::string(100000, ']') << "}}]}";
        }
        // The module goes last, after the arguments under test, so a case must not end in an
        // option that still waits for its value.
        auto r = jxtest::run_command(jxtest::tool() + " " + args + " --module " + jxtest::module_path());
        EXPECT_EQ(r.status, c.status) << r.err;
        // The message gets the same replacement as the arguments, because the tool reports the
        // real path.
        EXPECT_NE(r.err.find(replaced(c.message, "OUT", out)), std::string::npos) << r.err;
        // The user should see the path they gave, not the name of the temporary file that the tool
        // writes first.
        EXPECT_EQ(r.err.find(".tmp-"), std::string::npos) << "a message names a temporary: " << r.err;
        // The test's own input has to go before the listing, which allows nothing but x.png.
        if (deep) fs::remove(out + "/deep.json");
        // An exact match catches a leftover temporary, a directory made too early and a removed
        // x.png alike.
        EXPECT_EQ(listing(out), std::set<std::string>{"x.png"});
        EXPECT_EQ(jxtest::file_contents(out + "/x.png"), "older");
        fs::remove_all(out);
    }
}

TEST(JxUsage, BakeTakesOutLikeTheOtherCommands) {
    const std::string dir = jxtest::temp_dir("usage-bake-out");
    // The cases above give bake its directory with --out-dir; --out must name the same thing. The
    // maps directory does not exist yet, so bake has to create it.
    auto r = jxtest::run_command(jxtest::tool() + " bake --shader JX_Brick2Shader --size 4 --out " + dir +
                                 "/maps --module " + jxtest::module_path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/maps/color.png"));
    fs::remove_all(dir);
}

TEST(JxUsage, SettingsFilesThatDoNotFitTheShaderAreReported) {
    jxhost::ShaderInstance noise(jxtest::module(), "JX_Noise2Shader");
    const std::string defaults = noise.save_text();
    // In the saved text each value has one space in front, so counting spaces counts values: " 240
    // 3 1.0" has three of each.
    const std::size_t values = static_cast<std::size_t>(std::count(defaults.begin(), defaults.end(), ' '));
    struct Case {
        std::string text;
        std::string warning;  // empty: none at all
    };
    // The counts in the messages derive from the default text, so they follow the shader if it
    // gains a setting. Position 21 is fixed, though: a setting added ahead of the 4444 would move
    // it. The spaces around 4444 in the search keep a longer number that contains it from
    // matching.
    const Case cases[] = {
        {defaults, ""},
        {"", "holds no values; JX_Noise2Shader read "},
        {" 240 3 1.0", "ends after 3 values; JX_Noise2Shader read " + std::to_string(values - 3) + " more, which load as 0"},
        {replaced(defaults, " 4444 ", " x4444 "), "a value is not a number (value 21, 'x4444'); JX_Noise2Shader loads it as 0"},
        {defaults + " 1 2", "holds " + std::to_string(values + 2) + " values; JX_Noise2Shader read " +
                                std::to_string(values) + " and ignored the rest"},
    };
    const std::string dir = jxtest::temp_dir("usage-settings");
    const std::string file = dir + "/s.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(file) << c.text << "\n";
        for (const std::string command : {"probe", "render"}) {
            // Render needs a place for its picture, while probe prints its result and takes the
            // sample from standard input.
            const std::string extra = command == std::string("render") ? " --size 8 --samples 1 --out " + dir + "/x.png" : "";
            auto r = jxtest::run_command(jxtest::tool() + " " + command + " --shader JX_Noise2Shader --settings " + file +
                                             extra + " --module " + jxtest::module_path(),
                                         "{\"position\":[0.3,0.7,0.1]}\n");
            EXPECT_EQ(r.status, 0) << r.err;  // damaged settings still load: the warning is all
            if (c.warning.empty()) {
                // For a file that fits, stderr must be completely empty, not merely free of this
                // warning.
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_NE(r.err.find("jx " + command + ": warning: settings file '" + file + "'"), std::string::npos)
                    << r.err;
                EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
            }
        }
    }
    fs::remove_all(dir);
}

// The warning names what the shader really made of a damaged value.
TEST(JxUsage, SettingsWarningsSayWhatLoads) {
    jxhost::ShaderInstance noise(jxtest::module(), "JX_Noise2Shader");
    const std::string defaults = noise.save_text();
    struct Case {
        const char* value;
        std::string loads;  // empty: no warning
    };
    // A damaged value loads as the number it begins with. "1.5e3xyz" gives 1500 for a decimal
    // setting, but a whole-number read stops at the dot and gives 1. "0x10" gives 0 because
    // reading stops at the x. The last three are complete numbers to the loader, so they bring no
    // warning.
    const Case cases[] = {
        {"x4444", "loads it as 0"},
        {"2abc", "loads it as 2"},
        {"1.5e3xyz", "loads it as 1500 (1 where it reads a whole number)"},
        {"0x10", "loads it as 0"},
        {"0x1p3", "loads it as 0"},
        {"+12", ""},
        {"1e999", ""},
        {"nan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // load_text returns its findings and settings_warnings words them, with "s.txt" and "N"
        // merely as labels; no file is opened. The one instance serves all cases because each text
        // holds a complete set of values.
        const auto warnings = jxhost::settings_warnings(
            "s.txt", noise.load_text(replaced(defaults, " 4444 ", std::string(" ") + c.value + " ")), "N");
        if (c.loads.empty()) {
            // GoogleTest evaluates the streamed part only on failure, so front() is not called on
            // an empty vector.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], std::string("settings file 's.txt': a value is not a number (value 21, '") + c.value +
                                   "'); N " + c.loads);
    }
    // Two bad values share one message that describes the first; the version counts as value 1, so
    // "3x" is value 2. This text is also too short for the shader, which can bring further
    // warnings, so the total is not fixed here.
    const auto two = jxhost::settings_warnings("s.txt", noise.load_text(" 240 3x 0.5y"), "N");
    ASSERT_FALSE(two.empty());
    EXPECT_NE(two[0].find("2 values are not numbers (the first: value 2, '3x'); N loads each as the number it "
                          "begins with, or 0 (the first as 3)"),
              std::string::npos)
        << two[0];
}

TEST(JxUsage, AnInterruptedWriteTakesItsTemporaryAway) {
    const std::string dir = jxtest::temp_dir("usage-signal");
    const std::string path = dir + "/x.png";
    // Covers an interrupt from the keyboard, a request to terminate, a closed terminal and the
    // limit on file size.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        SCOPED_TRACE(sig);
        // The block runs in a child process, so the signal doesn't end the test itself. The child
        // must die from that very signal, which means that cleaning up may not turn it into an
        // ordinary exit. If the temporary was never there, raise is skipped and exit(0) fails the
        // expectation, so the empty listing below can't pass for the wrong reason.
        EXPECT_EXIT(
            {
                const jxhost::StagedFile f = jxhost::stage_file(path, "half a picture");
                if (fs::exists(f.temporary)) std::raise(sig);
                std::exit(0);
            },
            testing::KilledBySignal(sig), "");
        // Checked in the parent after the child has died: neither the temporary nor a half-written
        // x.png may remain.
        EXPECT_EQ(listing(dir), std::set<std::string>{});
    }

    // A committed file is the user's: a later signal leaves it.
    EXPECT_EXIT(
        {
            jxhost::write_file_atomically(path, "a picture");
            std::raise(SIGTERM);
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    // The child wrote to the real file system, so the parent can read the file after the child is
    // gone.
    EXPECT_EQ(jxtest::file_contents(path), "a picture");
    fs::remove_all(dir);
}

}  // namespace
