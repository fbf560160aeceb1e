// The module's side of the settings stream (the host's records are in plugin_abi.h).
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

#include "frame/plugin_abi.h"

namespace jx {

void swap_bytes_4(void* value);
void swap_bytes_8(void* value);

void stream_write_long(const SaveState* state, std::int32_t value);
void stream_write_double(const SaveState* state, double value);

// A value that can not be read (text that is not a number, or nothing delivered) is 0.
// Text integers beyond the 32-bit range saturate at its ends.
std::int32_t stream_read_long(const LoadState* state);
double stream_read_double(const LoadState* state);

}  // namespace jx
