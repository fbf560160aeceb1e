// save, load and the defaults of a shader, walked from its settings table.
#include "frame/settings_table.h"

#include <cstring>

#include "frame/settings_stream.h"

namespace jx {

namespace {

// An entry with since_version 220 is skipped for stored version 219 and read for 220.
bool reads(const SettingEntry& e, std::int32_t version) { return e.since_version <= 0 || version >= e.since_version; }

}  // namespace

std::size_t settings_value_count(const ShaderSettings& settings, std::int32_t version) {
    // Starts at 1 for the leading version; a single integer and a double[3] then bring the total
    // to 5.
    std::size_t n = 1;
    for (const SettingEntry& e : settings.entries) {
        if (reads(e, version)) n += e.count;
    }
    return n;
}

void settings_save(const SaveState* state, const void* record, const ShaderSettings& settings) {
    stream_write_long(state, settings.format_version);
    // locate only computes an address; the record is not written.
    void* base = const_cast<void*>(record);
    // No since_version test here: every entry is written, so format_version must reach the highest
    // since_version in the table. Otherwise load would skip a value that is in the stream and
    // shift all later ones.
    for (const SettingEntry& e : settings.entries) {
        const auto* p = static_cast<const unsigned char*>(e.locate(base));
        for (std::uint8_t i = 0; i < e.count; ++i) {
            if (e.kind == SettingKind::long32) {
                std::int32_t v;
                std::memcpy(&v, p + 4u * i, 4);
                stream_write_long(state, v);
            } else {
                double v;
                // Components are packed by kind, so the third double sits at byte 16.
                std::memcpy(&v, p + 8u * i, 8);
                stream_write_double(state, v);
            }
        }
    }
}

void settings_load_entries(const LoadState* state, void* record, std::span<const SettingEntry> entries,
                           std::int32_t version) {
    // The stream carries no field names; order alone pairs values with fields. A skipped entry
    // consumes nothing.
    for (const SettingEntry& e : entries) {
        // Fields present from the start are read whatever the stored version, even a damaged one.
        if (!reads(e, version)) continue;
        auto* p = static_cast<unsigned char*>(e.locate(record));
        for (std::uint8_t i = 0; i < e.count; ++i) {
            if (e.kind == SettingKind::long32) {
                // An unreadable value arrives as 0 and overwrites the field; the entry's range is
                // not applied.
                const std::int32_t v = stream_read_long(state);
                std::memcpy(p + 4u * i, &v, 4);
            } else {
                const double v = stream_read_double(state);
                std::memcpy(p + 8u * i, &v, 8);
            }
        }
    }
}

std::int32_t settings_load(const LoadState* state, void* record, const ShaderSettings& settings) {
    // Must come first, since it consumes the leading value. An empty stream gives version 0, which
    // skips entries with a positive since_version.
    const std::int32_t version = stream_read_long(state);
    settings_load_entries(state, record, settings.entries, version);
    return version;
}

void settings_apply_defaults(void* record, const ShaderSettings& settings) {
    for (const SettingEntry& e : settings.entries) {
        // Such fields keep what the record already holds, which is zero after create's calloc.
        if (!e.has_default) continue;
        auto* p = static_cast<unsigned char*>(e.locate(record));
        for (std::uint8_t i = 0; i < e.count; ++i) {
            if (e.kind == SettingKind::long32) {
                // A double holds every 32-bit integer exactly, so 255.0 becomes 255; a default
                // outside that range must not be used.
                const auto v = static_cast<std::int32_t>(e.default_value[i]);
                std::memcpy(p + 4u * i, &v, 4);
            } else {
                std::memcpy(p + 8u * i, &e.default_value[i], 8);
            }
        }
    }
}

}  // namespace jx
