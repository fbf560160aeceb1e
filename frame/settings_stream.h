// Settings travel through the host as a flat sequence of 32-bit integers and
// doubles, either as text (" %ld", " %lf", each with its NUL) or as big-endian
// binary, one value per call of the host's function. A shader's sequence is its
// settings table (settings_table.h), which save and load walk:
//
//     stream_write_long(state, 240);
//     double d = stream_read_double(state);
#pragma once

#include <cstddef>
#include <cstdint>

namespace jx {

// Host records of three words. The host function's result is not used.
using StreamTransfer = std::int32_t (*)(void* stream_handle, void* buffer, std::int32_t length);

struct SaveState {
    std::int32_t text_mode;  // non-zero: text; zero: big-endian binary
    void* stream_handle;
    StreamTransfer write_bytes;
};

struct LoadState {
    std::int32_t text_mode;
    void* stream_handle;
    StreamTransfer read_bytes;
};

// A text read hands the host a buffer of this many bytes; the value is the text up to
// the first NUL or the end of the buffer. It holds the longest text a write makes (the
// fixed-point digits of the largest double, 318 characters), so every saved value reads
// back whole; a value of fewer than 50 characters reads as it always did.
inline constexpr std::int32_t stream_text_read_length = 400;

void swap_bytes_4(void* value);
void swap_bytes_8(void* value);

void stream_write_long(const SaveState* state, std::int32_t value);
void stream_write_double(const SaveState* state, double value);

// A value that can not be read (text that is not a number, or nothing delivered) is 0.
// Text integers beyond the 32-bit range saturate at its ends.
std::int32_t stream_read_long(const LoadState* state);
double stream_read_double(const LoadState* state);

}  // namespace jx
