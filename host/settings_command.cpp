// `jx settings`: stored settings shown, changed, compared, converted and checked by
// field name, from the shader's own settings table; defaults come from the loaded
// module and panel labels from its own pages.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "host/commands.h"
#include "host/image_metadata.h"
#include "host/module_loader.h"
#include "host/output_file.h"
#include "host/panel_fields.h"
#include "host/settings_fields.h"
#include "host/settings_store.h"
#include "host/shader_instance.h"

namespace jxhost {

namespace {

using nlohmann::json;

std::string lower(std::string s) {
    // The cast to unsigned char is needed because plain char may be signed, and std::tolower is
    // undefined for negative values other than EOF, which a byte above 0x7f would give.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A label as people type it: no case, no blanks or colon at the end.
std::string label_key(const std::string& label) {
    // Blanks and colons are stripped from the end in any mix, so "Scale : " and " scale" both
    // become "scale". A label made of nothing but blanks and colons becomes empty, which
    // find_field must not treat as a match.
    std::string s = lower(label);
    while (!s.empty() && (s.back() == ' ' || s.back() == ':')) s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

std::string joined(const std::vector<std::string>& parts, const std::string& by) {
    std::string s;
    // The separator goes in only once something has been written, so no separator leads the
    // result. Empty parts at the front therefore leave no trace: "", "a", "b" joined by "," give
    // "a,b".
    for (const std::string& p : parts) s += (s.empty() ? "" : by) + p;
    return s;
}

std::string text_line(const std::vector<std::string>& values) {
    std::string line;
    // Each value gets a blank in front, the first included, so 2 and 0.5 become " 2 0.5" and an
    // empty list gives an empty line. This is the form that set, convert and from-image write to a
    // settings file.
    for (const std::string& v : values) line += " " + v;
    return line;
}

// Controls whose range no value beyond can be shown: the panel refuses those. A number
// field's range is init's limit: a value beyond is stored, with a warning.
bool control_holds_range(const std::string& kind) {
    // A field without a control arrives here as an empty kind and gets false, so component_text
    // warns about a value out of range instead of refusing it.
    return kind == "BoolControl" || kind == "ChoiceControl" || kind == "RGBControl" || kind == "SliderControl" ||
           kind == "MiniSliderControl";
}

// One shader's stored form as the module and its table give it.
struct ShaderForm {
    // The name after resolve_shader_name, whatever form the user typed; the table, the defaults
    // and the controls are all looked up with it.
    std::string server;
    const jx::ShaderSettings* table = nullptr;
    StoredText defaults;  // what create then save gives, through the module
    // Keyed by the field's name in the table. It stays empty when shader_form is called without
    // controls, and a field no control edits has no entry, so lookups must allow for a miss.
    std::map<std::string, FieldControl> controls;
};

// Resolves the name first, because the later lookups need the server name. The defaults are not
// kept in the table: a fresh instance is created and saved, and its text is split like that of a
// file. Commands that need no labels or ranges of the panel pass false and skip reading the pages.
ShaderForm shader_form(const Module& module, const std::string& name, bool with_controls) {
    ShaderForm f;
    f.server = resolve_shader_name(module, name);
    // A pointer into the shared table, not a copy: stored_slots hands back entry addresses, and
    // field_values and run_set recognise a field by comparing them.
    f.table = &shader_settings(f.server);
    f.defaults = split_stored_text(ShaderInstance(module, f.server).save_text());
    if (with_controls) f.controls = panel_fields(module, f.server);
    return f;
}

// The values of one field in `stored`, by the slots of its version; empty when the
// version does not store it, shorter when the stream ends early.
std::vector<std::string> field_values(const jx::ShaderSettings& table, const StoredText& stored,
                                      const jx::SettingEntry& entry, std::size_t* first = nullptr) {
    std::vector<std::string> values;
    // Without a version the slot layout is unknown, so no value can be assigned to a field.
    if (!stored.version) return values;
    const std::vector<StoredSlot> slots = stored_slots(table, *stored.version);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Compared by address, so `entry` must be an element of this very table; a copy with the
        // same name would match nothing.
        if (slots[i].entry != &entry) continue;
        if (first && values.empty()) *first = i + 1;
        // Slot i lies at values[i + 1], because values[0] is the stored version. With slots A, B,
        // B, B the field B takes values[2] to values[4]; if the stream holds only four values, B
        // comes back with two components.
        if (i + 1 < stored.values.size()) values.push_back(stored.values[i + 1]);
    }
    return values;
}

// The kind of the entry picks the reader, so an integer field written as "1.5" is not quietly
// taken as a real number. A value that cannot be read becomes null rather than being dropped,
// which keeps each component at its own position.
json numbers(const std::vector<std::string>& values, const jx::SettingEntry& e) {
    json a = json::array();
    for (const std::string& v : values) {
        double d = 0;
        std::int32_t n = 0;
        if (e.kind == jx::SettingKind::long32 ? read_long(v, n) : read_double(v, d)) {
            if (e.kind == jx::SettingKind::long32) {
                a.push_back(n);
            } else {
                a.push_back(d);
            }
        } else {
            a.push_back(nullptr);
        }
    }
    return a;
}

// The text form is printable; the binary form holds the zero bytes of small integers.
bool looks_like_text(const std::string& bytes) {
    // Bytes from 0x7f up count as binary, as do control characters other than line ends and tabs.
    // An empty file passes as text, since all_of holds for an empty range; it is left to the later
    // steps to find that it has no version.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u < 0x7f) || u == '\n' || u == '\r' || u == '\t';
    });
}

StoredText read_stored(const std::string& path) {
    const std::string bytes = read_settings_file(path);
    // Binary input is refused here, before splitting, so that show, set, diff and check report the
    // wrong form instead of a list of meaningless values. run_convert does its own detection
    // because it takes both forms.
    if (!looks_like_text(bytes)) throw HostError("settings file '" + path + "' is not in text form (jx settings convert --to text reads the binary form)");
    return split_stored_text(bytes);
}

std::optional<std::size_t> module_count(const Module& module, const ShaderForm& f, const StoredText& s) {
    // No version means there is nothing to ask the module, and check_stored_text gets an empty
    // count. Otherwise a fresh instance is made for the question, so nothing done to another
    // instance can affect the answer.
    if (!s.version) return std::nullopt;
    return values_read_at_version(ShaderInstance(module, f.server), *s.version);
}

void print_problems(const Module& module, const std::string& command, const std::string& path, const ShaderForm& f,
                    const StoredText& s) {
    std::vector<std::string> warnings;
    // Problems become warnings and do not stop the command: show still lists what can be read from
    // a damaged or foreign file. run_check uses the same test but turns the result into an exit
    // status.
    for (const Problem& p : check_stored_text(*f.table, s, module_count(module, f, s))) {
        warnings.push_back("settings file '" + path + "': " + p.text);
    }
    print_warnings(command, warnings);
}

// ---- show ----

struct ShowArgs {
    std::string shader;
    // Unset means that the module's defaults are shown, and then no check for problems is run.
    std::optional<std::string> settings;
    bool as_json = false;
};

void run_show(const Module& module, const ShowArgs& a) {
    const ShaderForm f = shader_form(module, a.shader, true);
    const StoredText stored = a.settings ? read_stored(*a.settings) : f.defaults;
    if (a.settings) print_problems(module, "settings show", *a.settings, f, stored);
    // A file without a version is listed as if it had the table's current format version. Its
    // fields then count as stored but have no values, so the table marks them as missing.
    const std::int32_t version = stored.version.value_or(f.table->format_version);
    json fields = json::array();
    for (const jx::SettingEntry& e : f.table->entries) {
        std::size_t first = 0;
        const std::vector<std::string> values = field_values(*f.table, stored, e, &first);
        const std::vector<std::string> defaults = field_values(*f.table, f.defaults, e);
        json field = {{"name", e.name},      {"kind", e.kind == jx::SettingKind::long32 ? "integer" : "real"},
                      {"count", e.count},    {"stored", stored_in(e, version)},
                      {"value", numbers(values, e)}, {"text", values},
                      {"default", numbers(defaults, e)}, {"default_text", defaults}};
        // The position in the stored stream, where 0 is the version and the first field value is
        // 1. That leaves 0 free to mean that the field was not found, in which case the key is
        // left out.
        if (first > 0) field["index"] = first;
        if (e.since_version > 0) field["since"] = e.since_version;
        if (e.has_range) field["range"] = json::array({e.range.min, e.range.max});
        // The label, page and control keys exist only for fields that a panel control edits, so
        // readers of the JSON must test for them, as the table code below does.
        if (auto c = f.controls.find(e.name); c != f.controls.end()) {
            field["label"] = c->second.facts.label;
            field["page"] = c->second.page;
            field["control"] = c->second.facts.kind;
        }
        fields.push_back(std::move(field));
    }
    if (a.as_json) {
        json doc = {{"shader", f.server}, {"version", version}, {"values", stored.values.size()}, {"fields", fields}};
        if (a.settings) doc["file"] = *a.settings;
        std::cout << doc.dump(2) << "\n";
        return;
    }
    std::cout << f.server << (a.settings ? " settings in '" + *a.settings + "'" : std::string(" defaults"))
              << ": stored version " << version << ", " << stored.values.size() << " values\n";
    // The rows are built from the same JSON objects that --json prints, so both outputs rest on
    // one reading of the file. The heading is an ordinary first row and takes part in the column
    // widths.
    std::vector<std::array<std::string, 6>> rows = {{"NAME", "LABEL", "KIND", "VALUE", "DEFAULT", "RANGE"}};
    for (const json& field : fields) {
        std::string value = joined(field["text"].get<std::vector<std::string>>(), " ");
        if (!field["stored"].get<bool>()) value = "(not in version " + std::to_string(version) + ")";
        // Fewer values than the field's count means that the stream ended early. The components
        // that were found are still shown: two of three might read "0.1 0.2 (missing)".
        if (field["stored"].get<bool>() && field["text"].size() < field["count"].get<std::size_t>()) value += " (missing)";
        std::string label = "-";
        if (field.contains("label")) {
            label = field["label"].get<std::string>();
            while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
            label = label.empty() ? "(unlabelled)" : label;
        }
        std::string range;
        if (field.contains("range")) {
            std::ostringstream r;
            r << field["range"][0].get<double>() << " to " << field["range"][1].get<double>();
            range = r.str();
        }
        const std::string kind = field["kind"].get<std::string>() +
                                 (field["count"] > 1 ? "[" + field["count"].dump() + "]" : std::string());
        rows.push_back({field["name"].get<std::string>(), label, kind, value,
                        joined(field["default_text"].get<std::vector<std::string>>(), " "), range});
    }
    // A first pass finds the widest cell of each column, then each cell but the last is padded to
    // that width plus two blanks. In a column 5 wide, "ab" gets 5 - 2 + 2 = 5 blanks. Widths are
    // counted in bytes.
    std::size_t width[6] = {};
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < 6; ++k) width[k] = std::max(width[k], row[k].size());
    }
    for (const auto& row : rows) {
        std::string line;
        // The last column is not padded, but a row with an empty range would still end in the
        // padding of the column before it, hence the trimming that follows.
        for (std::size_t k = 0; k < 6; ++k) line += row[k] + (k < 5 ? std::string(width[k] - row[k].size() + 2, ' ') : "");
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << "\n";
    }
}

// ---- set ----

struct SetArgs {
    std::string shader;
    std::optional<std::string> settings;
    std::string out;
    std::vector<std::string> assignments;
};

const jx::SettingEntry& find_field(const ShaderForm& f, const std::string& name) {
    // Field names go before labels, so a label that equals another field's name can never hide
    // that field. Only the typed name is lowered: "Scale" finds "scale", while a table name with
    // capitals must be typed exactly. The reference returned points into the table, as run_set
    // needs for its address comparison.
    for (const jx::SettingEntry& e : f.table->entries) {
        if (name == e.name || lower(name) == e.name) return e;
    }
    std::vector<const jx::SettingEntry*> by_label;
    for (const jx::SettingEntry& e : f.table->entries) {
        auto c = f.controls.find(e.name);
        // The test for an empty key matters because unlabelled controls also have an empty key;
        // without it a name such as ":" would match them all.
        if (c != f.controls.end() && !label_key(name).empty() && label_key(c->second.facts.label) == label_key(name)) {
            by_label.push_back(&e);
        }
    }
    // A label is accepted only when it is unique. When several controls share one, their field
    // names are listed so that the user can choose, rather than the first being changed.
    if (by_label.size() == 1) return *by_label.front();
    if (by_label.size() > 1) {
        std::vector<std::string> names;
        for (const jx::SettingEntry* e : by_label) names.push_back(e->name);
        throw UsageError("the label '" + name + "' names " + std::to_string(by_label.size()) + " fields (" +
                         joined(names, ", ") + "); give the field's name");
    }
    std::vector<std::string> candidates;
    for (const jx::SettingEntry& e : f.table->entries) candidates.push_back(e.name);
    std::vector<std::string> labels;
    for (const auto& [field, c] : f.controls) labels.push_back(label_key(c.facts.label));
    // Field names are tried first for the suggestion and labels only when no name is near. The
    // labels are compared in their stripped, lower-case form, so the suggestion appears in that
    // form too.
    std::string hint = nearest_label(name, candidates);
    if (hint.empty()) hint = nearest_label(label_key(name), labels);
    throw UsageError(f.server + " has no field '" + name + "'" + (hint.empty() ? "" : "; did you mean '" + hint + "'?") +
                     " (jx settings show --shader " + shader_short_name(f.server) + " lists them)");
}

// One component of an assignment, as the stream writes it; refuses what the panel would.
std::string component_text(const ShaderForm& f, const jx::SettingEntry& e, const std::string& given,
                           std::vector<std::string>& warnings) {
    const auto c = f.controls.find(e.name);
    const FieldControl* control = c == f.controls.end() ? nullptr : &c->second;
    const std::string kind = control ? control->facts.kind : "";
    const std::string field = std::string(e.name);
    double value = 0;
    std::string text;
    // For integers, `text` stays empty until a word has matched, and a plain number is read only
    // then. A choice may thus be given by item name or by index: with items "Red" and "Green",
    // both "green" and "1" select index 1. `n` is set along with the text because the range test
    // below uses the number.
    if (e.kind == jx::SettingKind::long32) {
        std::int32_t n = 0;
        const std::string word = lower(given);
        if (kind == "ChoiceControl") {
            const auto& items = control->facts.items;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (lower(items[i]) == word) n = static_cast<std::int32_t>(i), text = long_text(n);
            }
        }
        if (kind == "BoolControl" && (word == "true" || word == "on" || word == "yes")) text = "1", n = 1;
        if (kind == "BoolControl" && (word == "false" || word == "off" || word == "no")) text = "0", n = 0;
        if (text.empty()) {
            if (!read_long(given, n)) {
                std::string takes = "a 32-bit whole number";
                if (kind == "ChoiceControl") takes += " or one of " + joined(control->facts.items, ", ");
                throw UsageError(field + ": '" + given + "' is not " + takes);
            }
            text = long_text(n);
        }
        value = n;
    } else {
        // Infinities and NaN are refused here, which the range test relies on: comparisons with
        // NaN are false, so it would pass as inside any range.
        if (!read_double(given, value) || !std::isfinite(value)) {
            throw UsageError(field + ": '" + given + "' is not a finite number");
        }
        text = double_text(value);
    }
    // With a range of 0 to 1, a value of 1.5 is an error for a SliderControl, but for a
    // FloatControl it is stored and reported. The limits themselves are allowed.
    if (e.has_range && (value < e.range.min || value > e.range.max)) {
        if (control_holds_range(kind)) {
            throw UsageError(field + ": " + given + " is out of range; the panel's " + kind + " holds " + range_text(e));
        }
        warnings.push_back(field + ": " + given + " lies outside " + range_text(e) +
                           ", to which init limits it; it is stored as given");
    } else if (kind == "FloatControl" || kind == "NumControl") {
        // Reached when the field has no range or the value lies inside it. The control may have
        // remarks of its own, and these are passed on as warnings with the field's name in front.
        for (const std::string& w : check_control_value(control->facts, value).warnings) warnings.push_back(field + ": " + w);
    }
    return text;
}

void run_set(const Module& module, const SetArgs& a) {
    // Done before any work, so that an unusable output path is reported before the module is asked
    // for anything.
    check_output_file(a.out);
    const ShaderForm f = shader_form(module, a.shader, true);
    // The whole stream is kept and single values are replaced in it, so fields not named keep
    // their exact text and the version stays that of the input; set never upgrades a file.
    StoredText stored = a.settings ? read_stored(*a.settings) : f.defaults;
    if (!stored.version) throw HostError("the settings in '" + *a.settings + "' do not begin with a stored version");
    const std::vector<StoredSlot> slots = stored_slots(*f.table, *stored.version);
    std::vector<std::string> warnings;
    for (const std::string& assignment : a.assignments) {
        const std::size_t eq = assignment.find('=');
        // Splits at the first "=", so a further "=" belongs to the value. A leading "=" leaves no
        // name and is refused.
        if (eq == std::string::npos || eq == 0) throw UsageError("'" + assignment + "' is not NAME=VALUE");
        const jx::SettingEntry& e = find_field(f, assignment.substr(0, eq));
        std::vector<std::string> given;
        std::stringstream parts(assignment.substr(eq + 1));
        for (std::string part; std::getline(parts, part, ',');) {
            // Blanks around each part are dropped, so "0.1, 0.2, 0.3" works when quoted. A part of
            // blanks only becomes empty and is later refused as not being a number, unless a
            // choice item has an empty name.
            part.erase(0, part.find_first_not_of(' '));
            part.erase(part.find_last_not_of(' ') + 1);
            given.push_back(part);
        }
        // This must come before the slot loop, which takes one given part for each slot of the
        // field without checking the index.
        if (given.size() != e.count) {
            throw UsageError(std::string(e.name) + " takes " + std::to_string(e.count) + (e.count == 1 ? " value" : " values, separated by commas") +
                             ", not '" + assignment.substr(eq + 1) + "'");
        }
        if (!stored_in(e, *stored.version)) {
            throw HostError(std::string(e.name) + " is not stored in version " + std::to_string(*stored.version) +
                            " settings (only from version " + std::to_string(e.since_version) + " on)");
        }
        // Counts the slots of this field alone, while `i` runs over all slots. For a field in
        // slots 4 to 6, the given parts 0, 1 and 2 go to values[5], values[6] and values[7].
        int component = 0;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].entry != &e) continue;
            if (i + 1 >= stored.values.size()) {
                throw HostError("the settings in '" + *a.settings + "' end before " + e.name);
            }
            stored.values[i + 1] = component_text(f, e, given[static_cast<std::size_t>(component++)], warnings);
        }
    }
    print_warnings("settings set", warnings);
    // Reached only when every assignment has been accepted, since each refusal throws; a bad third
    // assignment leaves nothing written of the first two. Assignments apply in order, so the last
    // one for a field wins.
    write_settings_file(a.out, text_line(stored.values));
}

// ---- diff ----

struct DiffArgs {
    std::string shader;
    std::vector<std::string> files;
};

void run_diff(const Module& module, const DiffArgs& a) {
    const ShaderForm f = shader_form(module, a.shader, false);
    const StoredText before = read_stored(a.files[0]), after = read_stored(a.files[1]);
    // The version is compared as text and reported on its own, because it is not an entry of the
    // table and the loop below would not show it. An empty stream always gets this line, even when
    // both are empty.
    if (before.values.empty() || after.values.empty() || before.values[0] != after.values[0]) {
        std::cout << "stored version: " << (before.values.empty() ? "(none)" : before.values[0]) << " -> "
                  << (after.values.empty() ? "(none)" : after.values[0]) << "\n";
    }
    for (const jx::SettingEntry& e : f.table->entries) {
        const std::vector<std::string> x = field_values(*f.table, before, e), y = field_values(*f.table, after, e);
        const json nx = numbers(x, e), ny = numbers(y, e);
        // Equal text is enough; otherwise the numbers decide, so "0.5" and "0.50" are not a
        // difference. The search for null is needed because two different unreadable values both
        // become null and would compare equal. A field that neither file stores has two empty
        // lists and is skipped.
        const bool same = x.size() == y.size() && (x == y || (nx == ny && std::find(nx.begin(), nx.end(), nullptr) == nx.end()));
        if (same) continue;
        std::cout << e.name << ": " << (x.empty() ? "(not stored)" : joined(x, " ")) << " -> "
                  << (y.empty() ? "(not stored)" : joined(y, " ")) << "\n";
    }
}

// ---- convert ----

struct ConvertArgs {
    std::string to;
    std::optional<std::string> shader;
    std::vector<std::string> files;
};

void run_convert(const CommonOptions& common, const ConvertArgs& a) {
    check_output_file(a.files[1]);
    const std::string bytes = read_settings_file(a.files[0]);
    // The input form is detected from the bytes and is independent of --to, so text to text is
    // allowed; it rewrites the values with single blanks between them.
    const bool is_text = looks_like_text(bytes);
    const std::vector<unsigned char> binary(bytes.begin(), bytes.end());
    const StoredText text = is_text ? split_stored_text(bytes) : StoredText{};
    std::string server;
    if (a.shader) {
        // The module is opened only to resolve a given name. Without --shader the stored form
        // alone must identify the shader, and the conversion needs no module.
        Module module = Module::open(common.module_path);
        server = resolve_shader_name(module, *a.shader);
    } else {
        // Exactly one fitting shader is required. With several, the same bytes could be read under
        // different tables, so the choice is left to the user.
        const std::vector<std::string> fits = is_text ? shaders_that_fit(text, "") : shaders_fitting_binary(binary);
        if (fits.empty()) {
            throw HostError("settings file '" + a.files[0] + "' fits the stored form of no shader; give --shader");
        }
        if (fits.size() > 1) {
            throw UsageError("settings file '" + a.files[0] + "' fits " + joined(fits, " and ") + "; give --shader");
        }
        server = fits.front();
    }
    const jx::ShaderSettings& table = shader_settings(server);
    const std::string where = "settings file '" + a.files[0] + "' as " + server + ": ";
    try {
        const StoredText values = is_text ? text : binary_to_text(table, binary);
        if (a.to == "text") {
            (void)text_to_binary(table, values);  // every value of its kind, or no file
            std::vector<std::string> normal = values.values;
            write_settings_file(a.files[1], text_line(normal));
        } else {
            // The conversion is complete before the file is touched, so a value that does not fit
            // its kind throws while the output is still as it was.
            const std::vector<unsigned char> out = text_to_binary(table, values);
            write_file_atomically(a.files[1], std::string(out.begin(), out.end()));
        }
    } catch (const UsageError&) {
        // Usage errors pass through unchanged; other host errors gain the file and the shader
        // assumed for it, which helps when that shader was found by fit rather than given.
        throw;
    } catch (const HostError& e) {
        throw HostError(where + e.what());
    }
    print_step(common, "settings convert", "wrote '" + a.files[1] + "' (" + a.to + ", " + server + ")");
}

// ---- check ----

struct CheckArgs {
    std::string shader;
    std::string file;
};

int run_check(const Module& module, const CheckArgs& a) {
    const ShaderForm f = shader_form(module, a.shader, false);
    const StoredText stored = read_stored(a.file);
    // The same checks as show's warnings, here kept as Problem objects because their kind decides
    // whether other shaders are worth trying.
    const std::vector<Problem> problems = check_stored_text(*f.table, stored, module_count(module, f, stored));
    if (problems.empty()) {
        std::cout << "'" << a.file << "' fits " << f.server << " (stored version " << stored.values[0] << ", "
                  << stored.values.size() << " values)\n";
        return 0;
    }
    std::cout << "'" << a.file << "' does not fit " << f.server << ":\n";
    bool misfit = false;
    for (const Problem& p : problems) {
        std::cout << "  " << p.text << "\n";
        // Only a wrong version or value count suggests that the file belongs to another shader. A
        // single bad value does not, so it starts no search.
        misfit = misfit || p.kind == Problem::version || p.kind == Problem::count;
    }
    if (misfit) {
        const std::vector<std::string> others = shaders_that_fit(stored, f.server);
        if (!others.empty()) {
            std::cout << "its stored version and value count fit " << joined(others, " and ") << "\n";
        }
    }
    return 1;
}

// ---- from-image ----

struct FromImageArgs {
    std::string image;
    std::optional<std::string> out;
};

void run_from_image(const Module& module, const FromImageArgs& a) {
    if (a.out) check_output_file(*a.out);
    const ImageMetadata m = read_image_metadata(a.image);
    // The shader comes from the picture's own metadata, which is why this command has no --shader
    // option. The name is still resolved against the loaded module before an instance is made.
    const std::string server = resolve_shader_name(module, m.shader);
    ShaderInstance shader(module, server);
    const StoredText stored = split_stored_text(m.settings);
    std::optional<std::size_t> read;
    if (stored.version) read = values_read_at_version(shader, *stored.version);
    // A poor fit is reported but the settings are still handed out, as the picture may be their
    // only record.
    print_warnings("settings from-image", fit_warnings("in '" + a.image + "'", m.settings, server, read));
    if (a.out) {
        // With an output file, stdout carries just the shader name, so a script can capture it;
        // otherwise the name is the first line and the values the second.
        write_settings_file(*a.out, text_line(stored.values));
        std::cout << server << "\n";
    } else {
        std::cout << server << "\n" << text_line(stored.values) << "\n";
    }
}

}  // namespace

// Runs `run` on the loaded module when `cmd` is chosen; its answer is the exit status.
void on_module(CLI::App* cmd, CommonOptions& common, int& status, std::function<int(const Module&)> run) {
    add_common_options(cmd, common);
    // The module is opened inside the callback, after parsing, so that common.module_path already
    // holds the user's choice. `status` and `common` are captured by reference and must outlive
    // the parse; `run` is copied, as the parameter is gone by then. If anything throws, `status`
    // keeps its earlier value.
    cmd->callback([&status, &common, run] {
        Module module = Module::open(common.module_path);
        status = run(module);
    });
}

void add_settings_command(CLI::App& app, CommonOptions& common, int& status) {
    CLI::App* settings = app.add_subcommand("settings", "Show, change, compare, convert and check stored settings by name");
    settings->require_subcommand(1);
    // The common options are added here and again on each subcommand, so they are accepted both
    // before and after the subcommand's name.
    add_common_options(settings, common);

    // The options write into this object during parsing, after this function has returned. A local
    // would be gone by then; the shared pointer captured by the callback keeps it alive. The other
    // subcommands follow the same pattern.
    auto show = std::make_shared<ShowArgs>();
    CLI::App* show_cmd = settings->add_subcommand("show", "Every stored field: name, label, kind, value, default, range");
    show_cmd->add_option("--shader", show->shader, "Shader: server name or short name")->required()->type_name("NAME");
    show_cmd->add_option("--settings", show->settings, "Settings file (text form; default: the defaults)")->type_name("FILE");
    show_cmd->add_flag("--json", show->as_json, "Print JSON for tools");
    on_module(show_cmd, common, status, [show](const Module& module) {
        run_show(module, *show);
        return 0;
    });

    auto set = std::make_shared<SetArgs>();
    CLI::App* set_cmd = settings->add_subcommand("set", "Change fields by name or panel label, keeping every other value");
    set_cmd->add_option("--shader", set->shader, "Shader: server name or short name")->required()->type_name("NAME");
    set_cmd->add_option("--settings", set->settings, "Settings file to start from (text form; default: the defaults)")
        ->type_name("IN");
    set_cmd->add_option("-o,--out", set->out, "Settings file to write (text form)")->required()->type_name("OUT");
    set_cmd->add_option("assignments", set->assignments, "NAME=VALUE (a,b,c for three values)")->required()->type_name("NAME=VALUE");
    on_module(set_cmd, common, status, [set](const Module& module) {
        run_set(module, *set);
        return 0;
    });

    auto diff = std::make_shared<DiffArgs>();
    CLI::App* diff_cmd = settings->add_subcommand("diff", "The fields that differ between two settings files");
    // Exactly two files are demanded here because run_diff indexes files[0] and files[1] without a
    // check of its own; convert relies on the same rule.
    diff_cmd->add_option("files", diff->files, "The two settings files (text form)")->required()->expected(2)->type_name("A B");
    diff_cmd->add_option("--shader", diff->shader, "Shader: server name or short name")->required()->type_name("NAME");
    on_module(diff_cmd, common, status, [diff](const Module& module) {
        run_diff(module, *diff);
        return 0;
    });

    auto convert = std::make_shared<ConvertArgs>();
    CLI::App* convert_cmd = settings->add_subcommand("convert", "Between the text and the binary stored form");
    convert_cmd->add_option("--to", convert->to, "The form to write")->required()->check(one_of({"text", "binary"}))->type_name("text|binary");
    convert_cmd->add_option("--shader", convert->shader, "Shader (default: the one whose stored form the file fits)")
        ->type_name("NAME");
    convert_cmd->add_option("files", convert->files, "IN and OUT")->required()->expected(2)->type_name("IN OUT");
    add_common_options(convert_cmd, common);
    // Not registered through on_module, which would load the module each time; run_convert opens
    // it only when --shader is given.
    convert_cmd->callback([&status, &common, convert] {
        run_convert(common, *convert);
        status = 0;
    });

    auto from_image = std::make_shared<FromImageArgs>();
    CLI::App* image_cmd = settings->add_subcommand("from-image", "The shader and settings a picture or map of jx was made with");
    image_cmd->add_option("image", from_image->image, "PNG or OpenEXR file written by jx render or jx bake")
        ->required()
        ->type_name("FILE");
    image_cmd->add_option("-o,--out", from_image->out, "Settings file to write (text form); the shader's name goes to stdout")
        ->type_name("OUT");
    on_module(image_cmd, common, status, [from_image](const Module& module) {
        run_from_image(module, *from_image);
        return 0;
    });

    auto check = std::make_shared<CheckArgs>();
    CLI::App* check_cmd = settings->add_subcommand("check", "Whether a settings file fits a shader; exit 1 with the reasons");
    check_cmd->add_option("--shader", check->shader, "Shader: server name or short name")->required()->type_name("NAME");
    check_cmd->add_option("file", check->file, "Settings file (text form)")->required()->type_name("FILE");
    // Unlike the other subcommands, which report 0 when they finish, this one passes its own
    // result on as the exit status.
    on_module(check_cmd, common, status, [check](const Module& module) { return run_check(module, *check); });
}

}  // namespace jxhost
