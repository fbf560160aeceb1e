// The module's side of the settings stream (the host's records are in plugin_abi.h).
// Settings travel through the host as a flat sequence of 32-bit integers and
// doubles, either as text (" %ld", " %lf", each with its NUL) or as big-endian
// binary. A shader describes its sequence once as a StreamField table and both
// save and load walk that table, so they can never disagree:
//
//     constexpr StreamField fields[] = {
//         stream_long(offsetof(Rec, kind)),
//         stream_doubles(offsetof(Rec, size), 3),
//         stream_long(offsetof(Rec, late), 220),   // read only from version 220 on
//     };
//     stream_save_fields(state, &rec, fields, 240);
//     std::int32_t v = stream_load_fields(state, &rec, fields);
#pragma once

#include <cstddef>
#include <cstdint>

#include <span>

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

enum class StreamKind : std::uint8_t { long32, real64 };

struct StreamField {
    StreamKind kind;
    std::uint16_t count;         // consecutive values of this kind
    std::uint32_t offset;        // byte offset of the first value in the record
    std::int32_t since_version;  // > 0: read only when the stored version reaches this; 0: always
};

constexpr StreamField stream_long(std::size_t offset, std::int32_t since = 0) {
    return {StreamKind::long32, 1, static_cast<std::uint32_t>(offset), since};
}
constexpr StreamField stream_longs(std::size_t offset, std::uint16_t count, std::int32_t since = 0) {
    return {StreamKind::long32, count, static_cast<std::uint32_t>(offset), since};
}
constexpr StreamField stream_double(std::size_t offset, std::int32_t since = 0) {
    return {StreamKind::real64, 1, static_cast<std::uint32_t>(offset), since};
}
constexpr StreamField stream_doubles(std::size_t offset, std::uint16_t count, std::int32_t since = 0) {
    return {StreamKind::real64, count, static_cast<std::uint32_t>(offset), since};
}

// Writes `version`, then every field in order.
void stream_save_fields(const SaveState* state, const void* record, std::span<const StreamField> fields,
                        std::int32_t version);

// Reads the stored version, then every field whose since_version the stored version
// reaches; the others keep their values. Returns the stored version.
std::int32_t stream_load_fields(const LoadState* state, void* record, std::span<const StreamField> fields);

// Reads the fields only (the version was read by the caller) against `version`.
void stream_load_fields_after(const LoadState* state, void* record, std::span<const StreamField> fields,
                              std::int32_t version);

}  // namespace jx
