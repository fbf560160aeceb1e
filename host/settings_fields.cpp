// Stored settings against the shaders' settings tables.
#include "host/settings_fields.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "host/module_loader.h"
#include "shaders/catalogue.h"

namespace jxhost {

namespace {

// Fifteen significant digits under default stream formatting drop trailing zeros and the binary
// tail, so a range end stored as 8.0 shows as "8" and 0.1 as "0.1".
std::string number_text(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

// `index` is the position in StoredText::values, where 0 is the version, so callers pass the
// slot's index plus one. The component is shown just for fields of several values: slot 4, being
// component 1 of a three-value field "offset", reads "value 5 (offset[1])".
std::string value_name(const StoredSlot& slot, std::size_t index) {
    std::string name = "value " + std::to_string(index) + " (" + slot.entry->name;
    if (slot.entry->count > 1) name += "[" + std::to_string(slot.component) + "]";
    return name + ")";
}

}  // namespace

// Throws where fit_warnings, which looks the shader up itself, stays silent for an unknown name.
// The result refers to the looked-up table; nothing is copied.
const jx::ShaderSettings& shader_settings(const std::string& server) {
    const jx::ShaderSettings* s = jx::find_shader_settings(server);
    if (!s) throw HostError("no settings table for the shader '" + server + "'");
    return *s;
}

// A since_version of 0 or less marks a field stored in every version. With since_version 3, a
// version 2 stream skips the field and a version 3 stream holds it.
bool stored_in(const jx::SettingEntry& e, std::int32_t version) {
    return e.since_version <= 0 || version >= e.since_version;
}

// Each slot points into settings.entries, so the table must outlive the result. Counting, checking
// and both conversions walk this one list, which keeps them agreed on the order: entries of count
// 1 and 3 give four slots, the last three sharing one entry with components 0, 1 and 2.
std::vector<StoredSlot> stored_slots(const jx::ShaderSettings& settings, std::int32_t version) {
    std::vector<StoredSlot> slots;
    for (const jx::SettingEntry& e : settings.entries) {
        if (!stored_in(e, version)) continue;
        for (int i = 0; i < e.count; ++i) slots.push_back({&e, i});
    }
    return slots;
}

bool read_long(const std::string& text, std::int32_t& v) {
    // strtoll would skip leading blanks by itself; testing the first character refuses them. A
    // lone "-" passes here but fails below, since strtoll then consumes nothing.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+')) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would reject a good value.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // The whole string must be consumed, so "12a" and "2.0" fail. "2147483648" parses as a long
    // long and is refused by the range test instead. On failure `v` keeps its old value, unlike in
    // read_double.
    if (end != text.c_str() + text.size() || errno == ERANGE || n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    v = static_cast<std::int32_t>(n);
    return true;
}

bool read_double(const std::string& text, double& v) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // `v` is overwritten even when the result is false. strtod also takes "inf" and "nan", which
    // is why check_stored_text tests for finite values after calling this.
    v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

std::string long_text(std::int32_t v) { return std::to_string(v); }

std::string double_text(double v) {
    // The first call just measures: "%f" writes six decimals, so 0.3 needs 8 characters, but a
    // very large double needs over 300, too many for a small fixed buffer.
    const int n = std::snprintf(nullptr, 0, "%f", v);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    // The extra one in the size is for the terminating NUL, which lands on the string's own
    // terminator.
    std::snprintf(s.data(), s.size() + 1, "%f", v);
    return s;
}

StoredText split_stored_text(const std::string& text) {
    StoredText t;
    std::istringstream in(text);
    for (std::string value; in >> value;) t.values.push_back(value);
    std::int32_t v = 0;
    // The version stays empty both for a text without values and for one whose first value is
    // something like "3.0"; callers tell the two apart by looking at `values`.
    if (!t.values.empty() && read_long(t.values[0], v)) t.version = v;
    return t;
}

std::string range_text(const jx::SettingEntry& e) {
    if (!e.has_range) return {};
    return number_text(e.range.min) + " to " + number_text(e.range.max);
}

// Problems are collected, not thrown, so one pass can report several. Just two cases end it early,
// no values and no readable version, because without a version there is no way to tell which
// fields the stream holds.
std::vector<Problem> check_stored_text(const jx::ShaderSettings& s, const StoredText& stored,
                                       std::optional<std::size_t> module_count) {
    std::vector<Problem> problems;
    const std::string shader = s.server_name;
    if (stored.values.empty()) {
        problems.push_back({Problem::count, "it holds no values"});
        return problems;
    }
    if (!stored.version) {
        problems.push_back({Problem::version, "its stored version '" + stored.values[0] + "' is not a whole number"});
        return problems;
    }
    const std::int32_t v = *stored.version;
    // A version outside the shader's range is reported but does not stop the check: the slots for
    // that number are still worked out, so the count and the values get reported too.
    if (v > s.format_version) {
        problems.push_back({Problem::version, "its stored version " + std::to_string(v) + " is newer than the " +
                                                  std::to_string(s.format_version) + " that " + shader + " writes"});
    } else if (v <= 0) {
        problems.push_back({Problem::version, "its stored version " + std::to_string(v) + " is not one that " + shader +
                                                  " writes or reads"});
    }
    std::vector<StoredSlot> slots = stored_slots(s, v);
    // The extra one is the version, which has no slot of its own. A `module_count` passed in must
    // include it as well, since the two are compared directly.
    std::size_t wanted = slots.size() + 1;
    // If the table gives 10 values and the module reads 12, 12 becomes the wanted count and the
    // emptied slot list makes the loop below do nothing, so no value is matched to a wrong field.
    if (module_count && *module_count != wanted) {
        wanted = *module_count;
        slots.clear();  // which value is which field is the module's own rule here
    }
    if (stored.values.size() != wanted) {
        problems.push_back({Problem::count, "it holds " + std::to_string(stored.values.size()) + " values where " +
                                                shader + " stores " + std::to_string(wanted) + " in version " +
                                                std::to_string(v)});
    }
    // A wrong count does not stop this loop; the second condition ends it at the last value
    // present, so a short file still has the values it does hold checked.
    for (std::size_t i = 0; i < slots.size() && i + 1 < stored.values.size(); ++i) {
        const StoredSlot& slot = slots[i];
        const std::string& text = stored.values[i + 1];
        double value = 0;
        if (slot.entry->kind == jx::SettingKind::long32) {
            std::int32_t n = 0;
            if (!read_long(text, n)) {
                // Separates two failures of a whole-number field: "0.5" or "3000000000" is a
                // number of the wrong kind, while "abc" is no number. The difference matters to
                // fit_warnings, which reports the first and leaves out the second.
                const bool number = read_double(text, value);
                problems.push_back({number ? Problem::wrong_kind : Problem::not_a_number,
                                    value_name(slot, i + 1) + " '" + text + "' is not " +
                                        (number ? "a 32-bit whole number" : "a number")});
                continue;
            }
            // A double holds every 32-bit integer exactly, so the one range test below serves both
            // kinds.
            value = n;
        } else {
            if (!read_double(text, value)) {
                problems.push_back({Problem::not_a_number, value_name(slot, i + 1) + " '" + text + "' is not a number"});
                continue;
            }
            // This has to come before the range test: a NaN compares false with both ends and
            // would pass as in range.
            if (!std::isfinite(value)) {
                problems.push_back({Problem::wrong_kind, value_name(slot, i + 1) + " '" + text + "' is not a finite number"});
                continue;
            }
        }
        // Both ends belong to the range: with 0 to 8, a value of 8 passes and 8.5 is reported.
        if (slot.entry->has_range && (value < slot.entry->range.min || value > slot.entry->range.max)) {
            problems.push_back({Problem::out_of_range,
                                value_name(slot, i + 1) + " " + text + " is outside " + range_text(*slot.entry)});
        }
    }
    return problems;
}

namespace {

// A version this shader writes or tells apart on load, rather than one it merely reads.
bool names_version(const jx::ShaderSettings& s, std::int32_t v) {
    if (v == s.format_version) return true;
    for (std::int32_t r : s.read_versions) {
        if (r == v) return true;
    }
    return false;
}

// Of the candidates, those that fit best: a version of their own first, then values of
// their kinds (a text form only).
std::vector<std::string> best_fits(const std::vector<std::pair<const jx::ShaderSettings*, int>>& scored) {
    // Scores start at 0, so -1 lies below them all. Ties are all kept, in the order they were
    // scored, and an empty input gives an empty result.
    int best = -1;
    for (const auto& [s, score] : scored) best = std::max(best, score);
    std::vector<std::string> fits;
    for (const auto& [s, score] : scored) {
        if (score == best) fits.push_back(s->server_name);
    }
    return fits;
}

}  // namespace

// Version and value count are entry conditions; the score then ranks what passes. A version the
// shader names gives 2 and values of the right kinds give 1, so a named version with a wrong kind
// (2) still beats an unnamed one whose kinds all match (1).
std::vector<std::string> shaders_that_fit(const StoredText& stored, const std::string& except) {
    std::vector<std::pair<const jx::ShaderSettings*, int>> scored;
    if (!stored.version) return {};
    const std::int32_t v = *stored.version;
    for (const jx::ShaderSettings* s : jx::shader_catalogue()) {
        if (except == s->server_name || v <= 0 || v > s->format_version) continue;
        if (stored_slots(*s, v).size() + 1 != stored.values.size()) continue;
        bool kinds = true;
        // Values out of range do not lower the score: a file can belong to a shader and still hold
        // an extreme setting. Version and count problems cannot occur here, as the two tests above
        // have ruled them out.
        for (const Problem& p : check_stored_text(*s, stored)) kinds = kinds && p.kind != Problem::wrong_kind && p.kind != Problem::not_a_number;
        scored.push_back({s, (names_version(*s, v) ? 2 : 0) + (kinds ? 1 : 0)});
    }
    return best_fits(scored);
}

std::vector<std::string> fit_warnings(const std::string& path, const std::string& text, const std::string& server,
                                      std::optional<std::size_t> module_count) {
    const jx::ShaderSettings* s = jx::find_shader_settings(server);
    if (!s) return {};
    const StoredText stored = split_stored_text(text);
    std::vector<std::string> reasons;
    bool misfit = false;
    for (const Problem& p : check_stored_text(*s, stored, module_count)) {
        // Another shader is looked for just when the version or the count is wrong; a bad value
        // alone does not suggest that the file belongs elsewhere.
        misfit = misfit || p.kind == Problem::version || p.kind == Problem::count;
        // Since count problems add no reason, a wrong count yields a warning here only if another
        // shader fits or some other reason was found.
        if (p.kind != Problem::count && p.kind != Problem::not_a_number) reasons.push_back(p.text);
    }
    std::string likely;
    if (misfit) {
        for (const std::string& other : shaders_that_fit(stored, server)) likely += (likely.empty() ? "" : " or ") + other;
    }
    if (reasons.empty() && likely.empty()) return {};
    std::string w = "settings file '" + path + "' does not fit " + server;
    // A file of another shader fails on every other value; the first few say enough.
    constexpr std::size_t shown = 3;
    // Five reasons come out as ": a; b; c; and 2 more".
    for (std::size_t i = 0; i < reasons.size() && i < shown; ++i) w += (i == 0 ? ": " : "; ") + reasons[i];
    if (reasons.size() > shown) w += "; and " + std::to_string(reasons.size() - shown) + " more";
    if (!likely.empty()) {
        // values[0] exists whenever `likely` is set, because shaders_that_fit returns nothing for
        // a text without a version.
        w += "; it more likely belongs to " + likely + ", whose stored version " + stored.values[0] + " and " +
             std::to_string(stored.values.size()) + " values it fits";
    }
    return {w};
}

// Stops at the first value it cannot convert, where check_stored_text would list them all. Ranges
// are not looked at, so an out-of-range value is converted as it stands.
std::vector<unsigned char> text_to_binary(const jx::ShaderSettings& s, const StoredText& stored) {
    if (!stored.version) {
        throw HostError(stored.values.empty() ? "the settings hold no values"
                                              : "the stored version '" + stored.values[0] + "' is not a whole number");
    }
    const std::vector<StoredSlot> slots = stored_slots(s, *stored.version);
    // Demanding the exact count is also what keeps the values[i + 1] access below within bounds.
    if (stored.values.size() != slots.size() + 1) {
        throw HostError("the settings hold " + std::to_string(stored.values.size()) + " values where " +
                        s.server_name + " stores " + std::to_string(slots.size() + 1) + " in version " +
                        std::to_string(*stored.version));
    }
    std::vector<unsigned char> bytes;
    // Writes the most significant byte first whatever the machine's own order: put(258, 4) appends
    // 00 00 01 02. get() is the inverse, so the two must change together.
    auto put = [&](std::uint64_t bits, int size) {
        for (int k = size - 1; k >= 0; --k) bytes.push_back(static_cast<unsigned char>(bits >> (8 * k)));
    };
    put(static_cast<std::uint32_t>(*stored.version), 4);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string& text = stored.values[i + 1];
        if (slots[i].entry->kind == jx::SettingKind::long32) {
            std::int32_t n = 0;
            if (!read_long(text, n)) throw HostError(value_name(slots[i], i + 1) + " '" + text + "' is not a 32-bit whole number");
            put(static_cast<std::uint32_t>(n), 4);
        } else {
            double d = 0;
            if (!read_double(text, d)) throw HostError(value_name(slots[i], i + 1) + " '" + text + "' is not a number");
            std::uint64_t bits = 0;
            // Copies the double's bit pattern; a cast would convert its value to an integer and
            // lose the fraction.
            std::memcpy(&bits, &d, 8);
            put(bits, 8);
        }
    }
    return bytes;
}

namespace {

// Starts at 4 for the version. One whole number and two doubles after it make 4 + 4 + 16 = 24
// bytes.
std::size_t binary_size(const jx::ShaderSettings& s, std::int32_t version) {
    std::size_t n = 4;
    for (const StoredSlot& slot : stored_slots(s, version)) n += slot.entry->kind == jx::SettingKind::long32 ? 4 : 8;
    return n;
}

// Does no bounds check: the caller must know that at + size lies within `bytes`.
std::uint64_t get(const std::vector<unsigned char>& bytes, std::size_t at, int size) {
    std::uint64_t bits = 0;
    for (int k = 0; k < size; ++k) bits = bits << 8 | bytes[at + static_cast<std::size_t>(k)];
    return bits;
}

// Needs at least 4 bytes; both callers test the size first.
std::int32_t binary_version(const std::vector<unsigned char>& bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(get(bytes, 0, 4)));
}

}  // namespace

StoredText binary_to_text(const jx::ShaderSettings& s, const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 4) throw HostError("the settings hold " + std::to_string(bytes.size()) + " bytes, fewer than a stored version");
    const std::int32_t version = binary_version(bytes);
    // An exact size match is what lets the loop below read field after field without checking for
    // the end.
    if (binary_size(s, version) != bytes.size()) {
        throw HostError("the settings hold " + std::to_string(bytes.size()) + " bytes where " + s.server_name +
                        " stores " + std::to_string(binary_size(s, version)) + " in version " + std::to_string(version));
    }
    StoredText t;
    t.version = version;
    // The version goes in as values[0] too, giving the same layout as split_stored_text, so the
    // result can be passed to check_stored_text or text_to_binary.
    t.values.push_back(long_text(version));
    std::size_t at = 4;
    for (const StoredSlot& slot : stored_slots(s, version)) {
        if (slot.entry->kind == jx::SettingKind::long32) {
            t.values.push_back(long_text(static_cast<std::int32_t>(static_cast<std::uint32_t>(get(bytes, at, 4)))));
            at += 4;
        } else {
            const std::uint64_t bits = get(bytes, at, 8);
            double d = 0;
            std::memcpy(&d, &bits, 8);
            // Six decimals are kept, so going to text and back can change a double: 0.0000001
            // becomes "0.000000".
            t.values.push_back(double_text(d));
            at += 8;
        }
    }
    return t;
}

std::vector<std::string> shaders_fitting_binary(const std::vector<unsigned char>& bytes) {
    std::vector<std::pair<const jx::ShaderSettings*, int>> scored;
    if (bytes.size() < 4) return {};
    const std::int32_t version = binary_version(bytes);
    for (const jx::ShaderSettings* s : jx::shader_catalogue()) {
        // Size is the only evidence about the fields here, and two whole numbers take as many
        // bytes as one double, so shaders with different fields can both match. A version the
        // shader names then ranks higher.
        if (version > 0 && version <= s->format_version && binary_size(*s, version) == bytes.size()) {
            scored.push_back({s, names_version(*s, version) ? 1 : 0});
        }
    }
    return best_fits(scored);
}

}  // namespace jxhost
