// Stored settings read field by field, from the shader's own settings table (the one
// its save and load walk): which value is which field, whether a file fits a shader,
// and the two stored forms converted into each other.
//
//     const jx::ShaderSettings& s = shader_settings("JX_Noise2Shader");
//     StoredText t = split_stored_text(read_settings_file("noise.txt"));
//     for (const Problem& p : check_stored_text(s, t)) std::cerr << p.text << "\n";
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/settings_table.h"

namespace jxhost {

// The table of the shader `server` (a server name as the module lists it); throws
// HostError when the tables know no such shader.
const jx::ShaderSettings& shader_settings(const std::string& server);

// One stored value: the field it belongs to and which of the field's values it is.
struct StoredSlot {
    const jx::SettingEntry* entry = nullptr;
    int component = 0;
};

// The values after the version that a stream of `version` holds, in stored order.
std::vector<StoredSlot> stored_slots(const jx::ShaderSettings& settings, std::int32_t version);

// Whether `entry` is stored in streams of `version`.
bool stored_in(const jx::SettingEntry& entry, std::int32_t version);

// Text form split into its values; values[0] is the stored version.
struct StoredText {
    std::vector<std::string> values;
    std::optional<std::int32_t> version;  // none: the first value is no whole number
};
StoredText split_stored_text(const std::string& text);

// As the stream writes them: " %ld" and " %lf", without the blank.
std::string long_text(std::int32_t v);
std::string double_text(double v);

// A value of the text form read as its kind; false when it is not one.
bool read_long(const std::string& text, std::int32_t& v);
bool read_double(const std::string& text, double& v);

// Why a stored text does not fit a shader. `fit` problems (the version, the count) say
// the file may be another shader's; the others are values of the wrong kind or range.
struct Problem {
    enum Kind { version, count, not_a_number, wrong_kind, out_of_range } kind;
    std::string text;
};
// `module_count`: the values the loaded module reads from a stream of the stored version,
// when known; a shader may read a few more than its table's version rules say (rivets
// in some old versions), and then the values are checked by count alone.
std::vector<Problem> check_stored_text(const jx::ShaderSettings& settings, const StoredText& stored,
                                       std::optional<std::size_t> module_count = std::nullopt);

// The other shaders whose stored version and value count fit `stored`, by server name.
std::vector<std::string> shaders_that_fit(const StoredText& stored, const std::string& except);

// The range of a field in words ("0 to 8"); empty when it has none.
std::string range_text(const jx::SettingEntry& entry);

// The binary form of a text form (kinds from the table) and back; text values are
// written as the stream writes them. Throws HostError naming the value at fault.
std::vector<unsigned char> text_to_binary(const jx::ShaderSettings& settings, const StoredText& stored);
StoredText binary_to_text(const jx::ShaderSettings& settings, const std::vector<unsigned char>& bytes);

// The warnings a command gives when the settings file `path` holding `text` does not fit
// `server`: what check_stored_text finds beyond what settings_warnings already says (a
// wrong count, values that are no numbers), and the shader whose version and count the
// file fits instead. Empty when it fits.
std::vector<std::string> fit_warnings(const std::string& path, const std::string& text, const std::string& server,
                                      std::optional<std::size_t> module_count = std::nullopt);

// The shaders whose tables fit a binary stream exactly, by server name.
std::vector<std::string> shaders_fitting_binary(const std::vector<unsigned char>& bytes);

}  // namespace jxhost
