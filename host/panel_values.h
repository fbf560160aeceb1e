// Which values a panel control can take, for every host that hands the module values
// it did not get from a person at the controls: the panel script of `jx edit` and the
// values a browser sends. One check for both, so they refuse and warn alike.
//
//     ControlFacts c{"FloatControl", "fBm Octaves (1 to 12): "};
//     ControlValue v = check_control_value(c, 50);
//     // v.error empty, v.reals[0] == 50, v.warnings: 50 lies outside 1 to 12 that the label states
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace jxhost {

// A control as far as its values go: a transcript control record holds the same.
struct ControlFacts {
    std::string kind;  // "NumControl", "FloatControl", ... as the panel added it
    std::string label;
    std::vector<std::string> items;        // ChoiceControl
    std::int32_t slider_min = 0, slider_max = 0;  // SliderControl, MiniSliderControl
};

// The facts of a control record of PanelHost::transcript().
ControlFacts control_facts(const nlohmann::json& transcript_control);

struct CheckedValue {
    std::string error;  // non-empty: refused, and why ("takes a finite number, not ...")
    std::vector<std::string> warnings;  // taken, but outside what the label advises
    std::int32_t ints[3] = {0, 0, 0};   // the value as the control holds it
    double reals[3] = {0, 0, 0};
};

// Refuses a value no control of the kind could show (a non-number, NaN or infinite, an
// integer beyond 32 bits, a colour component beyond 0..255, a slider position beyond its
// range, a choice it lacks); warns when a number lies outside the range that the label
// states, such as "(1 to 12)" or "(suggest 0 to 10)", which is advice: the value is kept.
CheckedValue check_control_value(const ControlFacts& control, const nlohmann::json& value);

// The range a label states: "fBm Octaves (1 to 12): " gives 1 and 12.
std::optional<std::pair<double, double>> label_range(const std::string& label);

// A hint for a label that names no control: the label that differs only in case or
// blanks, or by a slip of a few characters; empty when none is near.
std::string nearest_label(const std::string& wanted, const std::vector<std::string>& labels);

}  // namespace jxhost
