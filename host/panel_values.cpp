// Checking a value for a panel control, and finding the label a script meant.
#include "host/panel_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <sstream>

namespace jxhost {

using nlohmann::json;

namespace {

// Decides whether a JSON value suits a panel control and turns it into the integers or reals the
// control holds. control_facts() reduces a transcript record to the kind, label, items and slider
// range that check_control_value() judges by. That check either fills in the error or stores the
// value, adding a warning when a number falls outside the range label_range() finds in the label.
// nearest_label() stands apart, for callers whose label matched no control. Calls share nothing
// but a constant regular expression, so an outcome rests on the arguments alone.
bool is_int32(const json& j) {
    if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!j.is_number_integer()) return false;
    const auto n = j.get<std::int64_t>();
    return n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
}

// Integers pass as well as reals; a string, null or boolean fails at is_number(), before
// get<double>() could throw.
bool is_finite_number(const json& j) { return j.is_number() && std::isfinite(j.get<double>()); }

// Fifteen significant digits keep 0.1 as "0.1" in a warning, where seventeen would show
// 0.10000000000000001.
std::string number_text(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

std::string quoted(const std::string& s) { return json(s).dump(); }

// Without case and without blanks at either end.
std::string folded(const std::string& s) {
    // Blanks are spaces and tabs here. A string of nothing else finds no first character and folds
    // to the empty string.
    const std::size_t first = s.find_first_not_of(" \t");
    const std::size_t last = s.find_last_not_of(" \t");
    std::string t = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    // tolower() is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

// Levenshtein distance kept in a single row: after round i, row[j] is the cost of turning the
// first i characters of a into the first j of b. "cat" to "cart" gives 1.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

ControlFacts control_facts(const json& c) {
    ControlFacts f;
    f.kind = c.value("kind", "");
    f.label = c.value("label", "");
    if (c.contains("items") && c["items"].is_array()) {
        for (const json& item : c["items"]) {
            if (item.is_string()) f.items.push_back(item.get<std::string>());
        }
    }
    // A missing or malformed range leaves both bounds at 0, and the slider then takes only 0.
    if (c.contains("range") && c["range"].is_array() && c["range"].size() == 2 && is_int32(c["range"][0]) &&
        is_int32(c["range"][1])) {
        f.slider_min = c["range"][0].get<std::int32_t>();
        f.slider_max = c["range"][1].get<std::int32_t>();
    }
    return f;
}

// Takes the first match in the label, with exactly one blank on each side of "to". A reversed pair
// such as "(12 to 1)" counts as no range.
std::optional<std::pair<double, double>> label_range(const std::string& label) {
    static const std::regex range(R"(\((?:suggest )?(-?[0-9]+(?:\.[0-9]+)?) to (-?[0-9]+(?:\.[0-9]+)?)\))");
    std::smatch m;
    if (!std::regex_search(label, m, range)) return std::nullopt;
    const double lo = std::strtod(m[1].str().c_str(), nullptr), hi = std::strtod(m[2].str().c_str(), nullptr);
    if (!(lo <= hi)) return std::nullopt;
    return std::make_pair(lo, hi);
}

CheckedValue check_control_value(const ControlFacts& c, const json& v) {
    CheckedValue r;
    auto refuse = [&](const std::string& takes) {
        r.error = takes + ", not " + v.dump();
        return r;
    };
    // The bounds themselves are inside: under "(1 to 12)" the value 12 passes silently and 50 adds
    // a warning. The stored value is not touched.
    auto advise = [&](double value) {
        const auto range = label_range(c.label);
        if (range && (value < range->first || value > range->second)) {
            r.warnings.push_back(number_text(value) + " lies outside " + number_text(range->first) + " to " +
                                 number_text(range->second) + ", the range the label " + quoted(c.label) +
                                 " states; it is stored as given");
        }
    };
    if (c.kind == "InfoControl") {
        r.error = "shows text and can not be set";
    } else if (c.kind == "BoolControl") {
        if (v.is_boolean()) {
            r.ints[0] = v.get<bool>() ? 1 : 0;
        } else if (is_int32(v) && (v.get<std::int64_t>() == 0 || v.get<std::int64_t>() == 1)) {
            r.ints[0] = v.get<std::int32_t>();
        } else {
            return refuse("takes true, false, 0 or 1");
        }
    } else if (c.kind == "NumControl") {
        // 7.0 is refused, since is_int32() goes by the JSON type and a number written with a
        // decimal point is a float there.
        if (!is_int32(v)) return refuse("takes a 32-bit integer");
        r.ints[0] = v.get<std::int32_t>();
        advise(r.ints[0]);
    } else if (c.kind == "FloatControl") {
        if (!is_finite_number(v)) return refuse("takes a finite number");
        r.reals[0] = v.get<double>();
        advise(r.reals[0]);
    } else if (c.kind == "RGBControl") {
        bool ok = v.is_array() && v.size() == 3;
        // The size is tested first and ok ends the loop, so v[k] is read only from a three-element
        // array and get() runs only on an integer.
        for (std::size_t k = 0; ok && k < 3; ++k) {
            ok = is_int32(v[k]) && v[k].get<std::int64_t>() >= 0 && v[k].get<std::int64_t>() <= 255;
        }
        if (!ok) return refuse("takes three integers from 0 to 255");
        for (std::size_t k = 0; k < 3; ++k) r.ints[k] = v[k].get<std::int32_t>();
    } else if (c.kind == "FVecControl") {
        bool ok = v.is_array() && v.size() == 3;
        for (std::size_t k = 0; ok && k < 3; ++k) ok = is_finite_number(v[k]);
        if (!ok) return refuse("takes three finite numbers");
        for (std::size_t k = 0; k < 3; ++k) r.reals[k] = v[k].get<double>();
    } else if (c.kind == "ChoiceControl") {
        if (v.is_string()) {
            // The text must match exactly, case and blanks included. Of items with equal text the
            // first one is chosen, and its position is what gets stored.
            auto it = std::find(c.items.begin(), c.items.end(), v.get<std::string>());
            if (it == c.items.end()) {
                r.error = "has no item " + v.dump();
                return r;
            }
            r.ints[0] = static_cast<std::int32_t>(it - c.items.begin());
        } else if (is_int32(v) && v.get<std::int64_t>() >= 0 &&
                   v.get<std::int64_t>() < static_cast<std::int64_t>(c.items.size())) {
            r.ints[0] = v.get<std::int32_t>();
        } else {
            return refuse("takes an item text or an index from 0 to " + std::to_string(c.items.size()) + " (excluded)");
        }
    } else if (c.kind == "SliderControl" || c.kind == "MiniSliderControl") {
        if (!is_int32(v) || v.get<std::int64_t>() < c.slider_min || v.get<std::int64_t>() > c.slider_max) {
            return refuse("takes an integer from " + std::to_string(c.slider_min) + " to " + std::to_string(c.slider_max));
        }
        r.ints[0] = v.get<std::int32_t>();
    } else {
        r.error = "is of a kind the host does not know";
    }
    return r;
}

// All labels are tried for a match without case and outer blanks before distances count, so such a
// match wins over a merely similar label listed earlier.
std::string nearest_label(const std::string& wanted, const std::vector<std::string>& labels) {
    for (const std::string& l : labels) {
        if (!l.empty() && folded(l) == folded(wanted)) return l;
    }
    std::string best;
    // Up to 2 slips are allowed for short labels and a fifth of the length for longer ones: 30
    // characters allow 6. The added 1 lets the strict comparison below admit the limit itself; on
    // a tie the earlier label stays.
    std::size_t best_distance = std::max<std::size_t>(2, wanted.size() / 5) + 1;
    for (const std::string& l : labels) {
        if (l.empty()) continue;
        const std::size_t d = edit_distance(folded(wanted), folded(l));
        if (d < best_distance) {
            best = l;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace jxhost
