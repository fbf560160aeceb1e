// In-memory and file stores of shader settings, text and binary.
#include "host/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "host/module_loader.h"
#include "host/output_file.h"

namespace jxhost {

SettingsWriter::SettingsWriter(bool text_mode) {
    state_.text_mode = text_mode ? 1 : 0;
    state_.stream_handle = this;
    state_.write_bytes = &SettingsWriter::write;
}

std::int32_t SettingsWriter::write(void* handle, void* buffer, std::int32_t length) {
    auto* self = static_cast<SettingsWriter*>(handle);
    if (length <= 0 || !buffer) return 0;
    const auto* p = static_cast<const unsigned char*>(buffer);
    if (self->state_.text_mode) {
        if (p[length - 1] != '\0') self->malformed_ = true;
        std::size_t n = static_cast<std::size_t>(length - 1);
        self->values_.emplace_back(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
    } else {
        self->bytes_.insert(self->bytes_.end(), p, p + length);
    }
    return length;
}

std::string SettingsWriter::text_line() const {
    std::string line;
    for (const std::string& v : values_) line += v;
    return line;
}

SettingsReader::SettingsReader(bool text_mode) {
    state_.text_mode = text_mode ? 1 : 0;
    state_.stream_handle = this;
    state_.read_bytes = &SettingsReader::read;
}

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
        if (self->next_ >= self->tokens_.size()) {
            ++self->past_end_;
            out[0] = '\0';
            return 0;
        }
        const std::string& t = self->tokens_[self->next_++];
        std::size_t n = std::min(t.size(), static_cast<std::size_t>(length - 1));
        std::memcpy(out, t.data(), n);
        out[n] = '\0';
        return static_cast<std::int32_t>(n + 1);
    }
    std::size_t left = self->bytes_.size() - self->next_;
    std::size_t n = std::min(left, static_cast<std::size_t>(length));
    if (n < static_cast<std::size_t>(length)) ++self->past_end_;
    std::memcpy(out, self->bytes_.data() + self->next_, n);
    self->next_ += n;
    return static_cast<std::int32_t>(n);
}

std::string read_settings_file(const std::string& path) {
    auto fail = [&](const std::string& why) { return HostError("cannot read settings file '" + path + "': " + why); };
    std::error_code ec;
    // A directory opens and reads as an empty file on some systems; it is never meant.
    if (std::filesystem::is_directory(path, ec)) throw fail("it is a directory");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw fail(std::generic_category().message(errno));
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, n);
    if (std::ferror(file.get())) throw fail(std::generic_category().message(errno));
    return text;
}

namespace {

// A value as a message can show it: printable, short.
std::string shown(const std::string& token) {
    std::string out;
    for (unsigned char c : token.substr(0, 24)) {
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

bool is_number(const std::string& token) {
    char* end = nullptr;
    std::strtod(token.c_str(), &end);
    return end != token.c_str() && *end == '\0';
}

}  // namespace

std::vector<std::string> settings_warnings(const std::string& path, const std::string& text,
                                           const TextLoadReport& report, const std::string& shader) {
    std::vector<std::string> warnings;
    const std::string file = "settings file '" + path + "'";
    std::istringstream in(text);
    std::string token;
    std::size_t index = 0, bad = 0;
    std::string first_bad;
    while (in >> token) {
        ++index;
        if (index > report.values_read || is_number(token)) continue;
        if (bad++ == 0) first_bad = "value " + std::to_string(index) + ", '" + shown(token) + "'";
    }
    if (bad > 0) {
        warnings.push_back(file + ": " + (bad == 1 ? std::string("a value is not a number") : std::to_string(bad) + " values are not numbers") +
                           " (" + (bad == 1 ? "" : "the first: ") + first_bad + "); " + shader +
                           " loads " + (bad == 1 ? "it" : "them") + " as 0");
    }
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
    write_file_atomically(path, line + "\n");
}

}  // namespace jxhost
