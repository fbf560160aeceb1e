// Size- and depth-bounded reading of files, lines and JSON.
#include "host/bounded_input.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <memory>
#include <system_error>

#include "host/module_loader.h"

namespace jxhost {

// Only exact multiples of 1 MiB are shortened: 4194304 gives "4 MiB" but 4194305 gives "4194305
// bytes", so a message states the bound without rounding. Zero reads "0 bytes".
std::string size_text(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

std::string read_file_bounded(const std::string& path, std::size_t limit, const std::string& what) {
    auto fail = [&](const std::string& why) { return HostError("cannot read " + what + " '" + path + "': " + why); };
    // The error-code overload does not throw: a missing path answers false here and goes on to
    // fopen, whose errno then supplies the reason.
    std::error_code ec;
    // A directory opens and reads as an empty file on some systems; it is never meant.
    if (std::filesystem::is_directory(path, ec)) throw fail("it is a directory");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw fail(std::generic_category().message(errno));
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        // The text never grows past limit, so this subtraction cannot wrap below zero. Checking
        // before the append keeps memory within the limit plus one buffer, even when the source
        // has no end.
        if (n > limit - text.size()) throw fail("larger than " + size_text(limit));
        text.append(buffer, n);
    }
    // fread returns 0 both at the end and on an error; without this test a failed read would pass
    // for a short file.
    if (std::ferror(file.get())) throw fail(std::generic_category().message(errno));
    return text;
}

nlohmann::json parse_json_bounded(std::string_view text, std::size_t max_bytes, int max_depth) {
    using nlohmann::json;
    if (text.size() > max_bytes) throw JsonInputError("larger than " + size_text(max_bytes));
    const std::string too_deep = "nested deeper than " + std::to_string(max_depth) + " levels";
    // The callback sees every array and object as it opens, before anything is built of it.
    auto guard = [&](int depth, json::parse_event_t event, json&) {
        // The depth counts the containers already open, so the outermost one arrives with 0. With
        // max_depth 64 the 64th level arrives with 63 and passes, and the 65th arrives with 64 and
        // throws.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_depth) {
            throw JsonInputError(too_deep);
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), guard);
    } catch (const json::exception& e) {
        std::string what = e.what();
        // Drops the library's own tag, such as "[json.exception.parse_error.101] ", so that only
        // its description follows our words. JsonInputError from the guard is not a
        // json::exception and passes this handler untouched.
        if (what.rfind("[json.exception.", 0) == 0 && what.find("] ") != std::string::npos) {
            what.erase(0, what.find("] ") + 2);
        }
        throw JsonInputError("not valid JSON: " + what);
    }
}

LineRead read_line_bounded(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return LineRead::failed;
    try {
        for (;;) {
            const int c = buffer->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                in.setstate(std::ios::eofbit);
                // A last line without a newline still counts as a line; end is answered only when
                // nothing was read before the end of input.
                return line.empty() ? LineRead::end : LineRead::line;
            }
            if (c == '\n') return LineRead::line;
            // Tested after the newline, so a line of exactly limit bytes is accepted. The byte
            // that went over is already consumed and is not in line.
            if (line.size() >= limit) return LineRead::too_long;
            line.push_back(static_cast<char>(c));
        }
    } catch (const std::exception&) {
        in.setstate(std::ios::badbit);
        return LineRead::failed;
    }
}

}  // namespace jxhost
