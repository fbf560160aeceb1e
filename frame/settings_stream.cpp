// Text and big-endian binary encodings of the settings stream.
#include "frame/settings_stream.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace jx {

namespace {

constexpr bool host_is_little_endian = std::endian::native == std::endian::little;

// Large enough for " %lf" of the largest double (309 digits, point, six decimals, sign).
constexpr int text_write_capacity = 400;

void write_text(const SaveState* state, char* text, char* end) {
    *end = '\0';
    state->write_bytes(state->stream_handle, text, static_cast<std::int32_t>(end - text + 1));
}

// The text of one value: at most stream_text_read_length bytes, ended by the first NUL or
// the buffer's end.
// Leading blanks are skipped as a scanf conversion would.
const char* read_text(const LoadState* state, char (&buffer)[stream_text_read_length + 1]) {
    std::memset(buffer, 0, sizeof buffer);
    state->read_bytes(state->stream_handle, buffer, stream_text_read_length);
    buffer[stream_text_read_length] = '\0';
    const char* p = buffer;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    return p;
}

// The value strtod gives a number the double range can not hold, `text` to `end` being
// its full text as from_chars took it: infinity when its magnitude is at least 1 (only
// numbers past the largest double get here), else 0 (only numbers below the smallest
// subnormal do). The magnitude is read from the position of the first significant digit
// and the exponent, not from the digits alone.
double beyond_double_range(const char* text, const char* end) {
    const char* p = text;
    if (p < end && *p == '-') ++p;
    long long exponent = 0;  // decimal exponent of the first non-zero digit, before the 'e' part
    bool seen_digit = false, after_point = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            after_point = true;
        } else if (!seen_digit && *p == '0') {
            if (after_point) --exponent;
        } else if (!seen_digit) {
            seen_digit = true;
            if (after_point) --exponent;
        } else if (!after_point) {
            ++exponent;
        }
    }
    if (!seen_digit) return 0.0;
    if (p < end) {  // the exponent part, saturated far beyond either end of the range
        ++p;
        bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        long long e = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) e = std::min(e * 10 + (*p - '0'), 100000LL);
        exponent += negative ? -e : e;
    }
    return exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

void swap_bytes_4(void* value) {
    auto* b = static_cast<unsigned char*>(value);
    unsigned char t = b[0]; b[0] = b[3]; b[3] = t;
    t = b[1]; b[1] = b[2]; b[2] = t;
}

void swap_bytes_8(void* value) {
    auto* b = static_cast<unsigned char*>(value);
    for (int i = 0; i < 4; ++i) {
        unsigned char t = b[i];
        b[i] = b[7 - i];
        b[7 - i] = t;
    }
}

void stream_write_long(const SaveState* state, std::int32_t value) {
    if (state->text_mode) {
        char text[32];
        text[0] = ' ';
        auto r = std::to_chars(text + 1, text + sizeof text - 1, value);
        write_text(state, text, r.ptr);
    } else {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        if (host_is_little_endian) swap_bytes_4(bytes);
        state->write_bytes(state->stream_handle, bytes, 4);
    }
}

void stream_write_double(const SaveState* state, double value) {
    if (state->text_mode) {
        // to_chars is exact and locale-free, so both targets write the same digits.
        char text[text_write_capacity];
        text[0] = ' ';
        auto r = std::to_chars(text + 1, text + sizeof text - 1, value, std::chars_format::fixed, 6);
        write_text(state, text, r.ptr);
    } else {
        unsigned char bytes[8];
        std::memcpy(bytes, &value, 8);
        if (host_is_little_endian) swap_bytes_8(bytes);
        state->write_bytes(state->stream_handle, bytes, 8);
    }
}

std::int32_t stream_read_long(const LoadState* state) {
    if (state->text_mode) {
        char buffer[stream_text_read_length + 1];
        const char* p = read_text(state, buffer);
        if (*p == '+') ++p;  // scanf accepts an explicit plus sign
        long long value = 0;
        auto r = std::from_chars(p, buffer + stream_text_read_length, value);
        if (r.ec == std::errc::result_out_of_range) {
            return *p == '-' ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
        }
        if (r.ec != std::errc()) return 0;
        if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(value);
    }
    unsigned char bytes[4] = {0, 0, 0, 0};
    state->read_bytes(state->stream_handle, bytes, 4);
    if (host_is_little_endian) swap_bytes_4(bytes);
    std::int32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

double stream_read_double(const LoadState* state) {
    if (state->text_mode) {
        char buffer[stream_text_read_length + 1];
        const char* p = read_text(state, buffer);
        if (*p == '+') ++p;
        double value = 0.0;
        auto r = std::from_chars(p, buffer + stream_text_read_length, value);
        if (r.ec == std::errc::result_out_of_range) {
            const double mag = beyond_double_range(p, r.ptr);
            return *p == '-' ? -mag : mag;
        }
        if (r.ec != std::errc()) return 0.0;
        return value;
    }
    unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    state->read_bytes(state->stream_handle, bytes, 8);
    if (host_is_little_endian) swap_bytes_8(bytes);
    double value;
    std::memcpy(&value, bytes, 8);
    return value;
}

}  // namespace jx
