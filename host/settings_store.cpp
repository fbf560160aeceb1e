// In-memory and file stores of shader settings, text and binary.
#include "host/settings_store.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError("cannot read settings file '" + path + "'");
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw HostError("cannot read settings file '" + path + "'");
    return s.str();
}

void write_settings_file(const std::string& path, const std::string& line) {
    write_file_atomically(path, line + "\n");
}

}  // namespace jxhost
