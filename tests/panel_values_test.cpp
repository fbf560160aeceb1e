// Values a script or a browser hands the panel controls: what is refused, what is kept
// with a warning, and the label a near miss meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/panel_values.h"
#include "tests/test_support.h"

namespace {

using nlohmann::json;
using jxhost::ControlFacts;

// Gives just the facts a kind needs: items for a choice, lo and hi for a slider. The rest stay
// empty or 0.
ControlFacts control(std::string kind, std::string label, std::vector<std::string> items = {}, int lo = 0, int hi = 0) {
    return {std::move(kind), std::move(label), std::move(items), lo, hi};
}

TEST(PanelValues, RefusesWhatNoControlCouldShow) {
    // The cases below hold references to these, so they are named objects that live as long as the
    // table.
    const ControlFacts num = control("NumControl", "Random Seed: "), real = control("FloatControl", "Scale: "),
                       vec = control("FVecControl", "Noise size: "), rgb = control("RGBControl", "Color: "),
                       slider = control("SliderControl", "Mortar: ", {}, 0, 100),
                       choice = control("ChoiceControl", "Axis: ", {"X", "Y", "Z"}), info = control("InfoControl", ""),
                       flag = control("BoolControl", "Invert");
    struct Case {
        const ControlFacts& control;
        json value;
        std::string error;  // empty: taken
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The limits are tested on both sides: 2147483647 is the largest 32-bit integer and one more
    // is refused, and a slider from 0 to 100 takes 100 but not 101. A choice of three items takes
    // the indexes 0 to 2, or an item's text in its exact case, so "Z" passes and "z" does not.
    const Case cases[] = {
        {real, 0.25, ""},
        {real, inf, "takes a finite number, not null"},  // JSON can only say null for infinity
        {real, std::nan(""), "takes a finite number"},
        {real, "0.5", "takes a finite number, not \"0.5\""},
        {vec, json::array({1, 2, 3}), ""},
        {vec, json::array({1, inf, 3}), "takes three finite numbers"},
        {vec, json::array({1, 2}), "takes three finite numbers"},
        {num, 2147483647, ""},
        {num, 2147483648LL, "takes a 32-bit integer, not 2147483648"},
        {num, 1.5, "takes a 32-bit integer"},
        {rgb, json::array({0, 128, 255}), ""},
        {rgb, json::array({0, 128, 256}), "takes three integers from 0 to 255"},
        {slider, 100, ""},
        {slider, 101, "takes an integer from 0 to 100, not 101"},
        {slider, -1, "takes an integer from 0 to 100"},
        {choice, "Z", ""},
        {choice, 2, ""},
        {choice, "z", "has no item \"z\""},
        {choice, 3, "takes an item text or an index from 0 to 3 (excluded)"},
        {flag, true, ""},
        {flag, 2, "takes true, false, 0 or 1"},
        {info, "text", "shows text and can not be set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.kind + " " + c.value.dump());
        const jxhost::CheckedValue v = jxhost::check_control_value(c.control, c.value);
        // An accepted value needs its own comparison, because searching for an empty text succeeds
        // in any message and would hide an unexpected error.
        if (c.error.empty()) {
            EXPECT_EQ(v.error, "");
        } else {
            EXPECT_NE(v.error.find(c.error), std::string::npos) << v.error;
        }
    }
    // An item text is turned into its index: "Z" is the third of X, Y, Z, so 2 is stored.
    EXPECT_EQ(jxhost::check_control_value(choice, "Z").ints[0], 2);
    // Whole numbers in the JSON are taken as reals by a vector control.
    EXPECT_EQ(jxhost::check_control_value(vec, json::array({1, 2, 3})).reals[2], 3.0);
}

TEST(PanelValues, WarnsOutsideTheRangeTheLabelStatesAndKeepsTheValue) {
    struct Case {
        std::string label;
        double value;
        bool warns;
    };
    // The range is read from the label, with or without "suggest", and includes both ends: 12
    // passes for 1 to 12 and 1.5 passes for 1.5 to 6. "(0 for none)" states no range, so 50 brings
    // no warning there.
    const Case cases[] = {
        {"fBm Octaves (1 to 12): ", 50, true},     {"fBm Octaves (1 to 12): ", 12, false},
        {"fBm Octaves (1 to 12): ", 0.5, true},    {"Distortion (suggest 0 to 10): ", 10.5, true},
        {"fBm Lacunarity (suggest 1.5 to 6): ", 1.5, false}, {"Color Randomization (0 for none): ", 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " " + std::to_string(c.value));
        const jxhost::CheckedValue v = jxhost::check_control_value(control("FloatControl", c.label), c.value);
        // Being out of range is no error, and the value is neither clamped nor rounded.
        EXPECT_EQ(v.error, "");
        EXPECT_EQ(v.reals[0], c.value);
        EXPECT_EQ(v.warnings.size(), c.warns ? 1u : 0u);
    }
    // An integer control goes through the same check, and the message shows its value without
    // decimals.
    const auto v = jxhost::check_control_value(control("NumControl", "fBm Octaves (1 to 12): "), 50);
    ASSERT_EQ(v.warnings.size(), 1u);
    EXPECT_EQ(v.warnings[0], "50 lies outside 1 to 12, the range the label \"fBm Octaves (1 to 12): \" states; it is stored as given");
}

TEST(PanelValues, NearestLabelForgivesCaseBlanksAndSlips) {
    // The answer is the label exactly as the panel has it, closing blank included, so that it can
    // be pasted into a script. An empty answer means nothing came close, even though an empty
    // label is in the list.
    const std::vector<std::string> labels = {"Random Seed: ", "to:", "to: ", "fBm Octaves (1 to 12): ", ""};
    EXPECT_EQ(jxhost::nearest_label("fBm Octaves (1 to 12):", labels), "fBm Octaves (1 to 12): ");
    EXPECT_EQ(jxhost::nearest_label("random seed:", labels), "Random Seed: ");
    EXPECT_EQ(jxhost::nearest_label("Randm Seed: ", labels), "Random Seed: ");
    EXPECT_EQ(jxhost::nearest_label("Bump Axis: ", labels), "");
}

TEST(PanelValues, EditWarnsOfValuesInitWillLimitAndHintsAtLabels) {
    const std::string dir = jxtest::temp_dir("panel-values");
    // Every call overwrites the same script file and names the same output, so the order of the
    // two edits below matters.
    auto edit = [&](const std::string& script) {
        std::ofstream(dir + "/s.json") << script;
        return jxtest::run_command(jxtest::tool() + " edit --shader noise --module " + jxtest::module_path() +
                                   " --script " + dir + "/s.json -o " + dir + "/out.txt");
    };
    // The value goes two ways: the file keeps 50 as given, while a second warning tells that the
    // shader's init will limit it to 12. Neither makes the command fail.
    const auto kept = edit(R"({"pages": [{}, {"set": {"fBm Octaves (1 to 12): ": 50}}]})");
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.err.find("warning: script page 2 (\"JXNoise Parameters (Page 2)\"): 50 lies outside 1 to 12"),
              std::string::npos)
        << kept.err;
    EXPECT_NE(kept.err.find("warning: init of JX_Noise2Shader limits stored value 13 from 50.000000 to 12.000000"),
              std::string::npos)
        << kept.err;
    std::ifstream in(dir + "/out.txt");
    std::string line;
    std::getline(in, line);
    // The blanks on both sides make this match a whole value and not the tail of a longer number
    // such as 150.000000.
    EXPECT_NE(line.find(" 50.000000 "), std::string::npos) << "stored as the real host stores it: " << line;

    const auto missed = edit(R"({"pages": [{}, {"set": {"fbm octaves (1 to 12):": 5}}]})");
    EXPECT_EQ(missed.status, 1);
    EXPECT_NE(missed.err.find("no control labelled \"fbm octaves (1 to 12):\"; did you mean \"fBm Octaves (1 to 12): \"?"),
              std::string::npos)
        << missed.err;
    // The first edit has already written out.txt, so finding that file would say nothing about
    // this run. What can be checked is that no temporary file is left beside it.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.txt.tmp"));
    std::filesystem::remove_all(dir);
}

}  // namespace
