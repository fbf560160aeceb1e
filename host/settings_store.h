// Stored settings as the host keeps them. Binary: the bytes exactly as the
// module writes them. Text: each value without its NUL, in order, so one
// instance is one line such as " 240 0 2 0.300000 ..."; on load each read
// hands back the next blank-separated token, NUL-terminated and cut to the
// length asked for, and past the end an empty string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"

namespace jxhost {

// Collects what a save writes.
class SettingsWriter {
public:
    explicit SettingsWriter(bool text_mode);
    // The handle is set here, not when built, so a writer that was moved or copied hands
    // out its own place.
    const jx::SaveState* state() const {
        state_.stream_handle = const_cast<SettingsWriter*>(this);
        return &state_;
    }
    // The text form as one line (no newline), or the binary bytes.
    std::string text_line() const;
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    const std::vector<std::string>& values() const { return values_; }
    // Binary form: the length of each value written, in order (4: an integer, 8: a double).
    const std::vector<std::size_t>& value_sizes() const { return value_sizes_; }
    // The host is strict: a text value without its NUL is a module fault worth seeing.
    bool malformed() const { return malformed_; }

private:
    static std::int32_t write(void* handle, void* buffer, std::int32_t length);
    mutable jx::SaveState state_;
    std::vector<std::string> values_;
    std::vector<unsigned char> bytes_;
    std::vector<std::size_t> value_sizes_;
    bool malformed_ = false;
};

// Feeds what a load reads.
class SettingsReader {
public:
    static SettingsReader from_text(const std::string& text);
    static SettingsReader from_bytes(std::vector<unsigned char> bytes);
    // As for the writer: the handle is this reader's place at the time it is handed out.
    const jx::LoadState* state() const {
        state_.stream_handle = const_cast<SettingsReader*>(this);
        return &state_;
    }
    // Calls the module made past the end of the stored values.
    int reads_past_end() const { return past_end_; }
    // Text form: the values held, and how many of them the module has read.
    std::size_t values() const { return tokens_.size(); }
    std::size_t values_read() const { return next_; }
    // Text form: each value as the module was handed it (cut to the length it asked for).
    const std::vector<std::string>& delivered() const { return delivered_; }

private:
    SettingsReader(bool text_mode);
    static std::int32_t read(void* handle, void* buffer, std::int32_t length);
    mutable jx::LoadState state_;
    std::vector<std::string> tokens_;
    std::vector<std::string> delivered_;
    std::vector<unsigned char> bytes_;
    std::size_t next_ = 0;
    int past_end_ = 0;
};

// What one load made of a text stream, so that a host can say when a file was short,
// long or held something other than numbers: each of those loads (as 0, or ignored)
// without complaint from the module, which must take damaged settings.
struct TextLoadReport {
    std::size_t values = 0;       // blank-separated values in the stream
    std::size_t values_read = 0;  // of those, read by the shader
    int reads_past_end = 0;       // reads the shader made after the last value
    std::vector<std::string> delivered;  // the text of each value read, as the shader was handed it
};

// What the module's text reader makes of one value: it reads the longest number the text
// begins with (a leading '+' allowed; no hexadecimal) and ignores the rest. `used` is the
// length of that number, 0 when the text begins with none; a double past the range of
// doubles reads as the infinity of its sign, one below it as 0 or the nearest subnormal;
// an integer beyond 32 bits as the nearest end. The module's own reader is the home of
// this rule: a test and the settings fuzz target hold this copy to it.
struct TextValueReading {
    std::size_t used = 0;
    double as_double = 0.0;
    std::int32_t as_integer = 0;
};
TextValueReading read_text_value(const std::string& text);

// Settings files: text form, one line. Errors name the file and the reason.
std::string read_settings_file(const std::string& path);

// Warnings for a settings file `path` that loaded as `report` into the shader `shader`:
// values that are no numbers (with what the shader made of them), values missing or left
// over. Empty when the file fits the shader.
std::vector<std::string> settings_warnings(const std::string& path, const TextLoadReport& report,
                                           const std::string& shader);
void write_settings_file(const std::string& path, const std::string& line);

}  // namespace jxhost
