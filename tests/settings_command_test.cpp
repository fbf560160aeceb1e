// `jx settings`: every stored field by name, with its panel label, default and range;
// changes by name that keep every other value; comparing, converting and checking files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The first word of args is the subcommand, and --module goes in right behind it: "show --shader
// rain --json" runs as "settings show --module PATH --shader rain --json". The tail from the first
// space on is passed with that space and any quotes still in it, so a caller quotes a value that
// contains spaces. With no space in args the whole string is the subcommand and nothing follows
// the module path.
jxtest::CommandResult jx_settings(const std::string& args) {
    const std::size_t space = args.find(' ');
    return jxtest::run_command(jxtest::tool() + " settings " + args.substr(0, space) + " --module " +
                               jxtest::module_path() + (space == std::string::npos ? "" : args.substr(space)));
}

// Splits at whitespace, so the leading space and the final newline of a stored line make no
// difference and empty text gives an empty list. Word 0 of a settings line is the stored version,
// which makes index n here the same n that `check` prints as "value n".
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

class EveryShader : public testing::TestWithParam<std::string> {};

// The fields, in order, hold exactly the values the module saves, and their defaults are
// the module's: the table and the module can not disagree.
TEST_P(EveryShader, ShowListsTheStoredValuesInStoredOrder) {
    // No --settings is given, so the fields shown are those of a shader nobody has changed, the
    // same state as the new instance saved below.
    const auto r = jx_settings("show --shader " + GetParam() + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    const std::vector<std::string> saved = words(jxhost::ShaderInstance(jxtest::module(), GetParam()).save_text());
    // The version stands outside "fields" in the JSON but is the first word of the saved text, so
    // both lists are seeded with it. defaults copies shown before a field has been added.
    std::vector<std::string> shown = {std::to_string(doc["version"].get<int>())}, defaults = shown;
    std::size_t labelled = 0;
    for (const json& f : doc["fields"]) {
        // A field of several values, such as a color, has one text per element; without this check
        // a missing element would only show up as a shifted list below.
        EXPECT_EQ(f["text"].size(), f["count"].get<std::size_t>()) << f["name"];
        for (const json& t : f["text"]) shown.push_back(t);
        for (const json& t : f["default_text"]) defaults.push_back(t);
        labelled += f.contains("label") ? 1 : 0;
    }
    EXPECT_EQ(shown, saved);
    EXPECT_EQ(defaults, saved);
    // "values" counts the version too, since saved has it as word 0.
    EXPECT_EQ(doc["values"].get<std::size_t>(), saved.size());
    // Asks for more than three quarters without a division: of 20 fields 16 with a label pass (64
    // > 60) and 15 do not (60 > 60). An empty field list fails as well.
    EXPECT_GT(labelled * 4, doc["fields"].size() * 3) << "most fields have a control on the panel";
}

// A file of another shader's settings converts both ways as the module would write it.
TEST_P(EveryShader, ConvertGivesTheModulesOwnBinaryAndText) {
    jxhost::ShaderInstance shader(jxtest::module(), GetParam());
    const std::string dir = jxtest::temp_dir("settings-convert");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool is started on it. The other tests here write their files in the same
    // way.
    std::ofstream(dir + "/in.txt") << shader.save_text() << "\n";
    // No --shader is given: the tool has to recognise the shader from the stream itself.
    auto to_binary = jx_settings("convert --to binary " + dir + "/in.txt " + dir + "/out.bin");
    ASSERT_EQ(to_binary.status, 0) << to_binary.err;
    const std::vector<unsigned char> bytes = shader.save_binary();
    // Built from a byte range because binary settings contain zero bytes, at which a C string
    // would end.
    EXPECT_EQ(jxtest::file_contents(dir + "/out.bin"), std::string(bytes.begin(), bytes.end()));
    auto to_text = jx_settings("convert --to text " + dir + "/out.bin " + dir + "/back.txt");
    ASSERT_EQ(to_text.status, 0) << to_text.err;
    // The text has been through the binary form and back. A text file ends with one newline that
    // save_text() does not supply.
    EXPECT_EQ(jxtest::file_contents(dir + "/back.txt"), shader.save_text() + "\n");
    fs::remove_all(dir);
}

// Full names are used here, while the tests below say "noise" or "rain"; the tool and
// ShaderInstance take both. A shader added to this list gets both tests above.
INSTANTIATE_TEST_SUITE_P(Settings, EveryShader,
                         testing::Values("JX_Brick2Shader", "JX_BumpyShader", "JX_CellsShader", "JX_Noise2Shader",
                                         "JX_RainShader", "JX_RivetsShader", "JX_Scale2Shader", "JX_Shingle2Shader"));

TEST(SettingsCommand, LabelsComeFromTheModulesOwnPages) {
    struct Case {
        const char* shader;
        const char* field;
        const char* label;
        const char* control;
    };
    // Labels are compared whole, including the colon and the space at the end, which the checkbox
    // label does not have.
    const Case cases[] = {
        {"noise", "octaves", "fBm Octaves (1 to 12): ", "FloatControl"},
        {"noise", "noise_type", "Noise Types: ", "ChoiceControl"},
        {"noise", "color_rgb", "Color: ", "RGBControl"},
        {"rain", "ring_width", "Wave Ring Width: ", "FloatControl"},
        {"brick", "use_chipping", "Use Chipping", "BoolControl"},
        {"brick", "type3_fraction", "Randomize Fraction: ", "FloatControl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shader) + " " + c.field);
        const json doc = json::parse(jx_settings(std::string("show --json --shader ") + c.shader).out);
        // Without this flag a misspelt or dropped field would pass, as the loop would then compare
        // nothing.
        bool found = false;
        for (const json& f : doc["fields"]) {
            if (f["name"] != c.field) continue;
            found = true;
            // The fallback turns a missing label or control into a readable mismatch with
            // "(none)", where indexing a key that is absent from a const object would be
            // undefined.
            EXPECT_EQ(f.value("label", "(none)"), c.label);
            EXPECT_EQ(f.value("control", "(none)"), c.control);
        }
        EXPECT_TRUE(found);
    }
}

// Starts from a complete settings line, changes four fields in one call, and compares the whole
// result word by word, so a change that spills into a neighbouring value is seen too.
TEST(SettingsCommand, SetChangesFieldsByNameOrLabelAndKeepsEveryOtherValue) {
    const std::string dir = jxtest::temp_dir("settings-set");
    std::vector<std::string> start = words(jxhost::ShaderInstance(jxtest::module(), "noise").save_text());
    // Passing this word through a double and the stream's six decimals would turn it into
    // 0.123457. Finding it intact in the output proves that untouched values are copied as text.
    start[10] = "0.1234567";  // more digits than the stream writes: kept as it is
    std::string line;
    for (const std::string& w : start) line += " " + w;
    std::ofstream(dir + "/in.txt") << line << "\n";
    // One assignment of each kind: a plain name, a panel label with a choice given by its item
    // name, a field of three values, and a label in other letter case. Labels are matched without
    // their closing colon and space.
    const auto r = jx_settings("set --shader noise --settings " + dir + "/in.txt -o " + dir +
                               "/out.txt seed=7 'Noise Types=Turbulence' noise_size=1,2.5,3 'fbm octaves (1 to 12)=50'");
    ASSERT_EQ(r.status, 0) << r.err;
    // Going beyond a panel range is a warning and not an error, so the status stays 0 and 50 is
    // written.
    EXPECT_NE(r.err.find("warning: octaves: 50 lies outside 1 to 12, to which init limits it; it is stored as given"),
              std::string::npos)
        << r.err;
    std::vector<std::string> expected = start;
    // Choices are stored as indexes that start at 0, so the eighth item is 7.
    expected[1] = "7";  // Turbulence, the eighth item
    // Changed values get the stream's form, six decimals, however they were typed: 2.5 becomes
    // 2.500000. The seed further down is an integer and gets none.
    expected[2] = "1.000000", expected[3] = "2.500000", expected[4] = "3.000000";
    expected[13] = "50.000000";
    expected[20] = "7";
    const std::vector<std::string> got = words(jxtest::file_contents(dir + "/out.txt"));
    // Must stop the test on a mismatch, because got is indexed right after it.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got[1], "7");
    expected[1] = got[1];
    EXPECT_EQ(got, expected);

    // Files that differ still give status 0; the differences are told in the output, as "name: old
    // -> new".
    const auto diff = jx_settings("diff --shader noise " + dir + "/in.txt " + dir + "/out.txt");
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_NE(diff.out.find("seed: 4444 -> 7\n"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("octaves: 6.440000 -> 50.000000\n"), std::string::npos) << diff.out;
    // lacunarity was not assigned, so it stands for the unchanged fields, which the report leaves
    // out.
    EXPECT_EQ(diff.out.find("lacunarity"), std::string::npos) << diff.out;
    fs::remove_all(dir);
}

TEST(SettingsCommand, ShowSaysWhichFieldsAnOlderFileDoesNotStore) {
    const std::string dir = jxtest::temp_dir("settings-old");
    // Twelve words: version 10 and eleven values, the last of them the seed. The first three
    // values are texture_size, field 0 in the check at the end.
    std::ofstream(dir + "/old-rain.txt") << " 10 1.0 1.0 1.0 0.0 0.0 0.0 0.3 0.5 1.0 1.0 13738\n";
    const auto r = jx_settings("show --json --shader rain --settings " + dir + "/old-rain.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["version"], 10);
    for (const json& f : doc["fields"]) {
        SCOPED_TRACE(f["name"].get<std::string>());
        const bool old = f["name"] == "texture_size" || f["name"] == "wave_speed" || f["name"] == "seed";
        // Two fields that version 10 lacks are tested next to three that it has; the remaining
        // fields are deliberately not judged. For these five, "stored" has to equal old.
        if (old || f["name"] == "ring_width" || f["name"] == "adjust_color") {
            EXPECT_EQ(f["stored"], old);
        }
    }
    // The file says 1.0 and the answer must too, not 1.000000 as the stream would write it.
    EXPECT_EQ(doc["fields"][0]["text"], json::array({"1.0", "1.0", "1.0"})) << "values as the file holds them";
    fs::remove_all(dir);
}

// Runs the cases against one scratch directory, where DIR/o is the output of those that name one.
// Status 2 answers a command line that is wrong in itself or against the field table; status 1
// answers a file that can not be read or does not fit, and an unknown shader.
TEST(SettingsCommand, BadArgumentsWriteNothing) {
    const std::string dir = jxtest::temp_dir("settings-bad");
    std::ofstream(dir + "/noise.txt") << jxhost::ShaderInstance(jxtest::module(), "noise").save_text() << "\n";
    // Three words, the version among them, which is the "3 values" of the message below.
    std::ofstream(dir + "/damaged.txt") << " 240 3 x\n";
    std::ofstream(dir + "/old-rain.txt") << " 10 1.0 1.0 1.0 0.0 0.0 0.0 0.3 0.5 1.0 1.0 13738\n";
    struct Case {
        std::string args;  // DIR: the scratch directory
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"set --shader noise -o DIR/o seed=x", 2, "seed: 'x' is not a 32-bit whole number"},
        {"set --shader noise -o DIR/o seed=99999999999", 2, "seed: '99999999999' is not a 32-bit whole number"},
        {"set --shader noise -o DIR/o octaves=NaN", 2, "octaves: 'NaN' is not a finite number"},
        {"set --shader noise -o DIR/o noise_type=9", 2, "noise_type: 9 is out of range; the panel's ChoiceControl holds 0 to 8"},
        {"set --shader noise -o DIR/o color_rgb=1,2,256", 2, "color_rgb: 256 is out of range"},
        {"set --shader noise -o DIR/o noise_size=1,2", 2, "noise_size takes 3 values, separated by commas"},
        {"set --shader noise -o DIR/o sed=1", 2, "JX_Noise2Shader has no field 'sed'; did you mean 'seed'?"},
        {"set --shader noise -o DIR/o to=1", 2, "the label 'to' names 7 fields"},
        {"set --shader noise -o DIR/o seed", 2, "'seed' is not NAME=VALUE"},
        {"set --shader noise -o DIR/o", 2, "assignments is required"},
        {"set --shader noise --settings DIR/none.txt -o DIR/o seed=1", 1, "cannot read settings file"},
        {"set --shader rain --settings DIR/old-rain.txt -o DIR/o ring_width=0.2", 1,
         "ring_width is not stored in version 10 settings (only from version 20 on)"},
        {"convert --to jpeg DIR/noise.txt DIR/o", 2, "--to: 'jpeg' is not one of text, binary"},
        {"convert --to binary DIR/damaged.txt DIR/o", 1, "fits the stored form of no shader; give --shader"},
        {"convert --to binary --shader noise DIR/damaged.txt DIR/o", 1, "the settings hold 3 values where JX_Noise2Shader stores 42"},
        {"convert --to binary DIR/noise.txt", 2, "files takes 2 values, not 1"},
        {"check --shader marble DIR/noise.txt", 1, "unknown shader 'marble'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        // Replaces the placeholder until none is left. The search restarts at the front, so the
        // scratch path itself must not contain "DIR".
        for (std::size_t at; (at = args.find("DIR")) != std::string::npos;) args.replace(at, 3, dir);
        const auto r = jx_settings(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Tested after each case because the directory is shared: an output left by one case would
        // make the following ones fail as well.
        EXPECT_FALSE(fs::exists(dir + "/o"));
    }
    fs::remove_all(dir);
}

TEST(SettingsCommand, CheckSaysWhyAFileDoesNotFitAndWhoseItIs) {
    const std::string dir = jxtest::temp_dir("settings-check");
    const std::string brick = jxhost::ShaderInstance(jxtest::module(), "brick").save_text();
    std::ofstream(dir + "/brick.txt") << brick << "\n";
    std::vector<std::string> noise = words(jxhost::ShaderInstance(jxtest::module(), "noise").save_text());
    // Word 13 is octaves with a limit of 12, and word 18 is invert_min with a limit of 1. Both lie
    // outside, so the check below has two faults to report in one run.
    noise[13] = "50.000000";
    noise[18] = "2";
    std::string line;
    for (const std::string& w : noise) line += " " + w;
    std::ofstream(dir + "/noise.txt") << line << "\n";
    // Cutting four characters removes " 240", the space and the three digits, and " 250" takes
    // their place. The value count stays right, so the version is the one thing wrong.
    std::ofstream(dir + "/newer.txt") << " 250" << line.substr(4) << "\n";

    const auto fits = jx_settings("check --shader brick " + dir + "/brick.txt");
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_NE(fits.out.find("fits JX_Brick2Shader (stored version 240, 40 values)"), std::string::npos) << fits.out;

    // Brick and noise both write version 240, so the count decides here: 40 words against 42. The
    // verdict goes to standard output, and the status is 1.
    const auto other = jx_settings("check --shader noise " + dir + "/brick.txt");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.out.find("it holds 40 values where JX_Noise2Shader stores 42 in version 240"), std::string::npos)
        << other.out;
    EXPECT_NE(other.out.find("its stored version and value count fit JX_Brick2Shader"), std::string::npos) << other.out;

    const auto ranges = jx_settings("check --shader noise " + dir + "/noise.txt");
    EXPECT_EQ(ranges.status, 1);
    EXPECT_NE(ranges.out.find("value 13 (octaves) 50.000000 is outside 1 to 12"), std::string::npos) << ranges.out;
    EXPECT_NE(ranges.out.find("value 18 (invert_min) 2 is outside 0 to 1"), std::string::npos) << ranges.out;

    const auto newer = jx_settings("check --shader noise " + dir + "/newer.txt");
    EXPECT_EQ(newer.status, 1);
    EXPECT_NE(newer.out.find("its stored version 250 is newer than the 240 that JX_Noise2Shader writes"),
              std::string::npos)
        << newer.out;

    // Old rivets streams hold one value more than the table's version rules say; the
    // module's own count decides.
    std::string rivets = " 220";
    // With the version this makes 31 words.
    for (int i = 0; i < 30; ++i) rivets += " 0";
    std::ofstream(dir + "/rivets.txt") << rivets << "\n";
    const auto old = jx_settings("check --shader rivets " + dir + "/rivets.txt");
    EXPECT_EQ(old.status, 0) << old.out;

    // The commands that load settings give the same verdict as a warning.
    const auto probe = jxtest::run_command(jxtest::tool() + " probe --shader noise --module " + jxtest::module_path() +
                                               " --settings " + dir + "/brick.txt",
                                           "{\"position\": [0, 0, 0]}\n");
    // A misfit does not stop probe. It warns on the error stream and still succeeds, where check
    // fails.
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.err.find("jx probe: warning: settings file '" + dir + "/brick.txt' does not fit JX_Noise2Shader: "),
              std::string::npos)
        << probe.err;
    EXPECT_NE(probe.err.find("it more likely belongs to JX_Brick2Shader, whose stored version 240 and 40 values it fits"),
              std::string::npos)
        << probe.err;
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(SettingsCommand, FromImageGivesBackTheShaderAndSettingsAMapWasMadeWith) {
    const std::string dir = jxtest::temp_dir("settings-image");
    // With no --settings the assignments are applied to the shader's defaults, which gives a
    // complete file to bake with.
    ASSERT_EQ(jx_settings("set --shader noise -o " + dir + "/in.txt seed=77 noise_size=2,2,2").status, 0);
    const auto bake = jxtest::run_command(jxtest::tool() + " bake -q --module " + jxtest::module_path() +
                                          " --shader noise --size 4 --settings " + dir + "/in.txt -o " + dir + "/maps");
    ASSERT_EQ(bake.status, 0) << bake.err;
    // Also shows that the file written by set fits the shader, since a misfit would have been
    // warned about even with -q.
    EXPECT_EQ(bake.err, "") << "-q: warnings only";
    // Neither a shader nor a settings file is named, so both must come out of the picture. The
    // shader's name goes to standard output and the settings to the -o file.
    const auto r = jx_settings("from-image " + dir + "/maps/color.png -o " + dir + "/out.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "JX_Noise2Shader\n");
    EXPECT_EQ(jxtest::file_contents(dir + "/out.txt"), jxtest::file_contents(dir + "/in.txt"));
    const auto not_image = jx_settings("from-image " + dir + "/in.txt -o " + dir + "/x.txt");
    EXPECT_EQ(not_image.status, 1);
    EXPECT_NE(not_image.err.find("is neither a PNG nor an OpenEXR file"), std::string::npos) << not_image.err;
    // The input is recognised as no image before an output file is made.
    EXPECT_FALSE(fs::exists(dir + "/x.txt"));
    fs::remove_all(dir);
}

}  // namespace
