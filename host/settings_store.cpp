// In-memory and file stores of shader settings, text and binary.
#include "host/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "host/bounded_input.h"
#include "host/module_loader.h"
#include "host/output_file.h"

namespace jxhost {

SettingsWriter::SettingsWriter(bool text_mode) {
    state_.text_mode = text_mode ? 1 : 0;
    state_.stream_handle = nullptr;
    // The callback is a plain function pointer, so write() is static and finds its object through
    // the handle that state() fills in.
    state_.write_bytes = &SettingsWriter::write;
}

// Returns the length taken, or 0 for a null buffer or a length that is not positive, in which case
// nothing is recorded.
std::int32_t SettingsWriter::write(void* handle, void* buffer, std::int32_t length) {
    auto* self = static_cast<SettingsWriter*>(handle);
    if (length <= 0 || !buffer) return 0;
    const auto* p = static_cast<const unsigned char*>(buffer);
    if (self->state_.text_mode) {
        if (p[length - 1] != '\0') self->malformed_ = true;
        std::size_t n = static_cast<std::size_t>(length - 1);
        // The last byte is left out as the terminator, and an earlier NUL ends the value sooner. "
        // 240" with its NUL has length 5 and is kept as " 240"; "abc" sent with length 3 is kept
        // as "ab" and marked malformed.
        self->values_.emplace_back(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
    } else {
        self->bytes_.insert(self->bytes_.end(), p, p + length);
        self->value_sizes_.push_back(static_cast<std::size_t>(length));
    }
    return length;
}

std::string SettingsWriter::text_line() const {
    std::string line;
    // No separator is added: the values have to bring their own leading blank, or neighbours would
    // run together and load as one token.
    for (const std::string& v : values_) line += v;
    return line;
}

SettingsReader::SettingsReader(bool text_mode) {
    state_.text_mode = text_mode ? 1 : 0;
    state_.stream_handle = nullptr;
    state_.read_bytes = &SettingsReader::read;
}

// Splitting on whitespace drops the blank before each value as well as the newline that
// write_settings_file adds.
SettingsReader SettingsReader::from_text(const std::string& text) {
    SettingsReader r(true);
    std::istringstream in(text);
    std::string token;
    while (in >> token) r.tokens_.push_back(token);
    return r;
}

SettingsReader SettingsReader::from_bytes(std::vector<unsigned char> bytes) {
    SettingsReader r(false);
    r.bytes_ = std::move(bytes);
    return r;
}

std::int32_t SettingsReader::read(void* handle, void* buffer, std::int32_t length) {
    auto* self = static_cast<SettingsReader*>(handle);
    if (length <= 0 || !buffer) return 0;
    auto* out = static_cast<char*>(buffer);
    if (self->state_.text_mode) {
        // A read past the end still leaves a valid empty string in the buffer, and is counted so
        // that the load can be reported as short.
        if (self->next_ >= self->tokens_.size()) {
            ++self->past_end_;
            out[0] = '\0';
            return 0;
        }
        const std::string& t = self->tokens_[self->next_++];
        // `length` includes the NUL: "0.300000" read with length 4 gives "0.3" and returns 4. The
        // rest of the token is dropped, not kept for the next read, because next_ has already
        // moved on.
        std::size_t n = std::min(t.size(), static_cast<std::size_t>(length - 1));
        std::memcpy(out, t.data(), n);
        out[n] = '\0';
        // Records the cut text, not the whole token, so that warnings judge what the module was
        // really handed.
        self->delivered_.emplace_back(t, 0, n);
        return static_cast<std::int32_t>(n + 1);
    }
    // In binary form next_ is a byte offset, while in text form it is a token index.
    std::size_t left = self->bytes_.size() - self->next_;
    std::size_t n = std::min(left, static_cast<std::size_t>(length));
    // A partly filled read counts as past the end too: with 3 bytes left and 8 asked for, 3 are
    // copied and returned, and the rest of the buffer is left untouched.
    if (n < static_cast<std::size_t>(length)) ++self->past_end_;
    std::memcpy(out, self->bytes_.data() + self->next_, n);
    self->next_ += n;
    return static_cast<std::int32_t>(n);
}

std::string read_settings_file(const std::string& path) {
    return read_file_bounded(path, settings_file_limit, "settings file");
}

namespace {

// A value as a message can show it: printable, short.
std::string shown(const std::string& token) {
    std::string out;
    // The cut is made before escaping, so up to 24 bytes can grow to 96 characters. Taking them as
    // unsigned char keeps bytes from 0x80 up from turning negative in the comparison and in the
    // hex output.
    for (unsigned char c : token.substr(0, 24)) {
        // The backslash is escaped as well, so a literal "\x07" in the file cannot be mistaken for
        // an escaped control byte.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (token.size() > 24) out += "...";
    return out;
}

// A number as a message shows it: the shortest text that reads back the same.
std::string number_text(double v) {
    char buffer[64];
    // The shortest form of a double always fits in 64 characters, so the error code needs no test.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// What a value that is not all number loads as.
std::string loads_as(const std::string& token) {
    const TextValueReading r = read_text_value(token);
    std::string text = number_text(r.as_double);
    // "2.7x" gives "2.7 (2 where it reads a whole number)", while "12abc" gives just "12", as both
    // readings agree.
    if (static_cast<double>(r.as_integer) != r.as_double) {
        text += " (" + std::to_string(r.as_integer) + " where it reads a whole number)";
    }
    return text;
}

}  // namespace

TextValueReading read_text_value(const std::string& text) {
    TextValueReading out;
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin);  // the module's text ends at its first NUL
    const char* p = begin;
    while (p < end && std::strchr(" \t\n\r\v\f", *p)) ++p;
    // from_chars does not accept a leading '+', so it is stepped over here.
    if (p < end && *p == '+') ++p;
    double d = 0.0;
    const auto rd = std::from_chars(p, end, d);
    if (rd.ec == std::errc() || rd.ec == std::errc::result_out_of_range) {
        // Measured from the start of the text, so skipped blanks and a '+' count: "+5" gives 2.
        // settings_warnings relies on this when it compares `used` with the token's full length.
        // "0x10" gives 1, for the leading 0.
        out.used = static_cast<std::size_t>(rd.ptr - begin);
        // strtod rounds over- and underflow the way the module does; the text it is given
        // holds only what from_chars took, so no hexadecimal form can reach it.
        out.as_double = rd.ec == std::errc() ? d : std::strtod(std::string(p, rd.ptr).c_str(), nullptr);
    }
    long long l = 0;
    // A separate parse from the same place, not a conversion of the double: "1e3" is 1000 as a
    // double but 1 as an integer.
    const auto rl = std::from_chars(p, end, l);
    if (rl.ec == std::errc::result_out_of_range) {
        // from_chars leaves `l` unchanged on overflow, so the sign picks the end; the clamp below
        // then narrows it to 32 bits, where "3000000000" becomes 2147483647.
        l = *p == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    } else if (rl.ec != std::errc()) {
        l = 0;
    }
    out.as_integer = static_cast<std::int32_t>(std::clamp<long long>(l, std::numeric_limits<std::int32_t>::min(),
                                                                     std::numeric_limits<std::int32_t>::max()));
    return out;
}

std::vector<std::string> settings_warnings(const std::string& path, const TextLoadReport& report,
                                           const std::string& shader) {
    std::vector<std::string> warnings;
    const std::string file = "settings file '" + path + "'";
    std::size_t bad = 0;
    std::string first_bad, first_loads;
    for (std::size_t i = 0; i < report.delivered.size(); ++i) {
        const std::string& token = report.delivered[i];
        // A value passes only if the number takes up all of it. An empty one counts as bad,
        // although its `used` of 0 would equal its size.
        if (!token.empty() && read_text_value(token).used == token.size()) continue;
        // Just the first bad value is described; the others are only counted, which keeps a file
        // full of words to one warning.
        if (bad++ == 0) {
            first_bad = "value " + std::to_string(i + 1) + ", '" + shown(token) + "'";
            first_loads = loads_as(token);
        }
    }
    if (bad == 1) {
        warnings.push_back(file + ": a value is not a number (" + first_bad + "); " + shader + " loads it as " +
                           first_loads);
    } else if (bad > 1) {
        warnings.push_back(file + ": " + std::to_string(bad) + " values are not numbers (the first: " + first_bad +
                           "); " + shader + " loads each as the number it begins with, or 0 (the first as " +
                           first_loads + ")");
    }
    // Too short and too long exclude each other: the reader counts a text read past the end only
    // once every token has been used.
    if (report.reads_past_end > 0) {
        warnings.push_back(file + (report.values == 0 ? std::string(" holds no values")
                                                      : " ends after " + std::to_string(report.values) + " values") +
                           "; " + shader + " read " + std::to_string(report.reads_past_end) +
                           " more, which load as 0");
    } else if (report.values_read < report.values) {
        warnings.push_back(file + " holds " + std::to_string(report.values) + " values; " + shader + " read " +
                           std::to_string(report.values_read) + " and ignored the rest (settings of another shader?)");
    }
    return warnings;
}

void write_settings_file(const std::string& path, const std::string& line) {
    // text_line() gives no newline, so the line is ended here.
    write_file_atomically(path, line + "\n");
}

}  // namespace jxhost
