// Bounds on what the tools read from files, pipes and browsers. A damaged or hostile
// input (/dev/zero as a settings file, a script value nested 100,000 deep, a request of a
// gigabyte) gets a message naming the bound, never an exhausted memory or stack.
//
//     std::string text = jxhost::read_file_bounded(path, jxhost::script_file_limit, "panel script");
//     nlohmann::json j = jxhost::parse_json_bounded(text);   // throws JsonInputError
#pragma once

#include <cstddef>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jxhost {

// A settings file is one line of numbers (a few kilobytes); a panel script or a browser
// request is a small JSON document; a probe sample one short JSON line.
inline constexpr std::size_t settings_file_limit = std::size_t{1} << 20;
inline constexpr std::size_t script_file_limit = std::size_t{4} << 20;
inline constexpr std::size_t json_line_limit = std::size_t{1} << 20;
// No document the tools read nests more than a few levels; printing and copying a parsed
// value recurse once per level.
inline constexpr int json_depth_limit = 64;

// "1 MiB", "4 MiB", or bytes: a limit as a message gives it.
std::string size_text(std::size_t bytes);

// The whole file `path`, at most `limit` bytes. Throws HostError "cannot read WHAT 'PATH':
// REASON" when it is missing, a directory, unreadable or larger than `limit`.
std::string read_file_bounded(const std::string& path, std::size_t limit, const std::string& what);

// Why a JSON text was refused, in words that follow "not valid JSON: " or stand alone.
struct JsonInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses `text` as one JSON value of at most `max_bytes` bytes nested at most `max_depth`
// arrays and objects deep. Throws JsonInputError: "not valid JSON: " and the parser's
// words, "nested deeper than 64 levels" or "larger than 1 MiB".
nlohmann::json parse_json_bounded(std::string_view text, std::size_t max_bytes = json_line_limit,
                                  int max_depth = json_depth_limit);

enum class LineRead { line, end, too_long, failed };

// Reads the next line of `in` (without its newline) into `line`. too_long: the line held
// more than `limit` bytes; the rest of it is not read. failed: the stream reported an error.
LineRead read_line_bounded(std::istream& in, std::string& line, std::size_t limit = json_line_limit);

}  // namespace jxhost
