// A shader's stored settings as one table: every field it saves, in stored order, with
// its name, kind, count, the stored version that introduced it, its default and the
// range its panel or init holds it to. save, load, create's defaults and the host's
// settings tools all read this one table, so they can never disagree.
//
// Entries are built from a path of member pointers (and array indices), so the kind and
// the count come from the field's own type: an integer entry on a double can not be written.
//
//     constexpr SettingEntry fields[] = {
//         setting<&Rec::mapping>("mapping").initially(0).limits(0, 3),
//         setting<&Rec::size>("size").initially(1.0),                    // double[3]: count 3
//         setting<&Rec::noise, &NoiseContext::seed>("seed").initially(7),  // a nested record
//         setting<&Rec::alt_color, 1>("type3_color").initially(255, 255, 0),  // one row of [2][3]
//         setting<&Rec::late>("late").since(220),   // read only from stored version 220 on
//     };
//
// This header is data and record types only: the host may include it (with the shaders'
// record headers) and link the tables library `jxsettings_tables` to read every shader's
// table without loading the module. The functions that walk a table over a stream are
// the module's (settings_table.cpp) and are not part of that library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace jx {

struct LoadState;
struct SaveState;

enum class SettingKind : std::uint8_t { long32, real64 };

// Inclusive bounds of each component; integers are held exactly.
struct SettingRange {
    double min;
    double max;
};

struct SettingEntry {
    const char* name;            // snake_case, stable: the name users see
    SettingKind kind;
    std::uint8_t count;          // consecutive values of this kind
    std::int32_t since_version;  // > 0: read only when the stored version reaches this; 0: always
    bool has_default;
    bool has_range;
    double default_value[3];     // per component; integers held exactly
    SettingRange range;          // where the panel's control or init limits the value
    void* (*locate)(void* record);  // the first value of the field in a record

    constexpr SettingEntry since(std::int32_t version) const {
        SettingEntry e = *this;
        e.since_version = version;
        return e;
    }
    constexpr SettingEntry initially(double all) const { return initially(all, all, all); }
    constexpr SettingEntry initially(double a, double b, double c) const {
        SettingEntry e = *this;
        e.has_default = true;
        e.default_value[0] = a;
        e.default_value[1] = b;
        e.default_value[2] = c;
        return e;
    }
    constexpr SettingEntry limits(SettingRange r) const {
        SettingEntry e = *this;
        e.has_range = true;
        e.range = r;
        return e;
    }
    constexpr SettingEntry limits(double min, double max) const { return limits(SettingRange{min, max}); }
};

// Everything a host tool needs to know about one shader's stored form.
struct ShaderSettings {
    const char* server_name;
    std::size_t record_size;                     // of the shader's instance record
    std::int32_t format_version;                 // what save writes first
    std::span<const std::int32_t> read_versions;  // stored versions load tells apart, oldest first
    std::span<const SettingEntry> entries;        // in stored order
    // How a host shows the shader best: the object of its gallery tile, as `jx render
    // --scene` names it ("sphere", "plane", "cylinder", "ground": the one its default
    // projection is made for), and the time handed to new_time there, for a pattern
    // that needs time to show anything.
    const char* preview_scene;
    double preview_time;
};

// The number of values (the version included) that load reads from a stream of
// `version` by the since_version rules alone; a shader with rules of its own says so
// beside its table.
std::size_t settings_value_count(const ShaderSettings& settings, std::int32_t version);

// The range of a choice of `items` entries: the item index.
inline constexpr SettingRange choice_range(int items) { return {0, static_cast<double>(items - 1)}; }

// Common ranges of the panels' controls.
inline constexpr SettingRange bool_range = {0, 1};
inline constexpr SettingRange rgb_range = {0, 255};
inline constexpr SettingRange slider_range = {0, 1};  // both slider scales
inline constexpr SettingRange type_count_range = {1, 3};  // "Number of ... types"
inline constexpr SettingRange axis_range = {0, 2};
inline constexpr SettingRange mapping_range = {0, 3};

namespace detail {

template <class R>
constexpr R& walk(R& r) {
    return r;
}
template <auto First, auto... Rest, class R>
constexpr auto& walk(R& r) {
    if constexpr (std::is_member_object_pointer_v<decltype(First)>) {
        return walk<Rest...>(r.*First);
    } else {
        return walk<Rest...>(r[First]);
    }
}

template <class M>
struct member_class;
template <class M, class C>
struct member_class<M C::*> {
    using type = C;
};

template <auto First, auto... Rest>
using path_leaf =
    std::remove_reference_t<decltype(walk<First, Rest...>(std::declval<typename member_class<decltype(First)>::type&>()))>;

template <auto First, auto... Rest>
void* locate(void* record) {
    using Record = typename member_class<decltype(First)>::type;
    return &walk<First, Rest...>(*static_cast<Record*>(record));
}

}  // namespace detail

template <auto First, auto... Rest>
constexpr SettingEntry setting(const char* name) {
    using Leaf = detail::path_leaf<First, Rest...>;
    using Value = std::remove_all_extents_t<Leaf>;
    static_assert(std::is_same_v<Value, std::int32_t> || std::is_same_v<Value, double>,
                  "a stored field is a 32-bit integer or a double");
    static_assert(std::rank_v<Leaf> == 0 || (std::rank_v<Leaf> == 1 && std::extent_v<Leaf> <= 3),
                  "a stored field is one value or up to three");
    constexpr std::uint8_t count = std::rank_v<Leaf> == 0 ? 1 : static_cast<std::uint8_t>(std::extent_v<Leaf>);
    return {name,  std::is_same_v<Value, double> ? SettingKind::real64 : SettingKind::long32,
            count, 0,
            false, false,
            {0, 0, 0}, {0, 0},
            &detail::locate<First, Rest...>};
}

// Walking a table over a settings stream or a record (the module's; settings_table.cpp).

// Writes the format version, then every entry in order.
void settings_save(const SaveState* state, const void* record, const ShaderSettings& settings);
// Reads the entries whose since_version `version` reaches; the others keep their values.
void settings_load_entries(const LoadState* state, void* record, std::span<const SettingEntry> entries,
                           std::int32_t version);
// Reads the stored version, then the entries against it. Returns the stored version.
std::int32_t settings_load(const LoadState* state, void* record, const ShaderSettings& settings);
// Sets every entry that has a default.
void settings_apply_defaults(void* record, const ShaderSettings& settings);

}  // namespace jx
