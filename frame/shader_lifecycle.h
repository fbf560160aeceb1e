// The handler every shader shares, written once over the parts that are the shader's
// own: its settings table, texts and flags, its init and evaluate, and the few rules it
// does not share (extra defaults, a load of its own, new_time, a service it needs).
//
//     constexpr ShaderParts<CellsInstance> cells_parts = {
//         .settings = cells_settings,
//         .no_memory = "No memory for new Cells shader.",
//         .flags = channel_world_normal | channel_color | channel_diffuse,
//         .description = "Cells Shader",
//         .defaults = cells_extra_defaults,   // what the table's defaults leave; or null
//         .init = cells_init,
//         .new_time = cells_new_time,         // or null: nothing moves with time
//         .evaluate = cells_evaluate,
//     };
//     std::int32_t cells_handler_activate(std::int32_t v, HostGlobal g, void* local, void*) {
//         return shader_handler_activate<cells_parts>(v, g, local);
//     }
//
// The evaluate the host gets writes through one rule: a channel the flags name whose
// result is not finite keeps the host's value.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "frame/sample_channels.h"
#include "frame/settings_table.h"
#include "frame/shader_handler.h"

namespace jx {

template <class Record>
struct ShaderParts {
    using record_type = Record;
    static_assert(std::is_trivially_copyable_v<Record>, "instances are copied byte for byte");

    const ShaderSettings& settings;
    const char* no_memory;    // create's message when the allocator has nothing
    std::int32_t flags;       // ChannelFlag bits evaluate may change
    const char* description;
    void (*defaults)(Record& record);                             // after the table's; may be null
    error_text (*load)(void* instance, const LoadState* state);  // null: the table as it stands
    error_text (*init)(void* instance);
    error_text (*new_time)(void* instance, std::int32_t frame, double time);  // null: does nothing
    void (*evaluate)(void* instance, ShadeSample* sample);
    const char* required_service;  // a global the activation asks the host for; may be null
};

// Every default of a fresh record: the table's, then the shader's own.
template <class Record>
void shader_defaults(const ShaderParts<Record>& parts, Record& record) {
    settings_apply_defaults(&record, parts.settings);
    if (parts.defaults) parts.defaults(record);
}

namespace lifecycle {

template <const auto& P>
using record_of = typename std::remove_cvref_t<decltype(P)>::record_type;

template <const auto& P>
void* create(error_text* err) {
    using Record = record_of<P>;
    // calloc: fields without a default (tables, working state) start as zeros, not garbage.
    auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (!record) {
        *err = P.no_memory;
        return nullptr;
    }
    shader_defaults(P, *record);
    return record;
}

template <const auto& P>
error_text copy(const void* source, void* destination) {
    std::memcpy(destination, source, sizeof(record_of<P>));
    return nullptr;
}

template <const auto& P>
error_text load(void* instance, const LoadState* state) {
    if constexpr (P.load != nullptr) {
        return P.load(instance, state);
    } else {
        settings_load(state, instance, P.settings);
        return nullptr;
    }
}

template <const auto& P>
error_text save(const void* instance, const SaveState* state) {
    settings_save(state, instance, P.settings);
    return nullptr;
}

template <const auto& P>
void evaluate(void* instance, ShadeSample* sample) {
    const HostChannels<P.flags> host = host_channels<P.flags>(*sample);
    P.evaluate(instance, sample);
    keep_finite_channels<P.flags>(*sample, host);
}

template <const auto& P>
std::int32_t flags() {
    return P.flags;
}

template <const auto& P>
const char* description() {
    return P.description;
}

}  // namespace lifecycle

template <const auto& P>
std::int32_t shader_handler_activate(std::int32_t version, HostGlobal global, void* local) {
    static constexpr ShaderHandlerTable entries = {
        .create = lifecycle::create<P>,
        .destroy = handler_destroy,
        .copy = lifecycle::copy<P>,
        .load = lifecycle::load<P>,
        .save = lifecycle::save<P>,
        .init = P.init,
        .cleanup = handler_cleanup,
        .new_time = P.new_time != nullptr ? P.new_time : handler_new_time_none,
        .evaluate = lifecycle::evaluate<P>,
        .flags = lifecycle::flags<P>,
        .description = lifecycle::description<P>,
    };
    const std::int32_t result = handler_activate(version, local, entries);
    if constexpr (P.required_service != nullptr) {
        // The service is only asked for, never used; a host without a lookup has none.
        if (result == activate_ok && (!global || !global(P.required_service, 0))) return activate_no_service;
    } else {
        (void)global;
    }
    return result;
}

}  // namespace jx
