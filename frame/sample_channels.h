// The channels of a shading sample that a shader may change, one table in flag order:
// the name tools and files use for it, where it lies in the sample, how many doubles it
// holds and its bit in a shader's flags. The probe, the bake, the tests and the
// handler's write rule all walk this table; it reads nothing but the interface header,
// so the host may include it.
//
//     for (const SampleChannel& c : sample_channels)
//         if (flags & c.flag) std::printf("%s %f\n", c.name, channel_values(sample, c)[0]);
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "frame/plugin_abi.h"

namespace jx {

struct SampleChannel {
    const char* name;     // "normal", "color", "luminous", ...
    std::uint32_t offset;  // of the first double in ShadeSample
    std::uint32_t count;   // 3 for the normal and the color, else 1
    std::int32_t flag;     // its ChannelFlag bit
};

inline constexpr SampleChannel sample_channels[] = {
    {"normal", offsetof(ShadeSample, world_normal), 3, channel_world_normal},
    {"color", offsetof(ShadeSample, color), 3, channel_color},
    {"luminous", offsetof(ShadeSample, luminous), 1, channel_luminous},
    {"diffuse", offsetof(ShadeSample, diffuse), 1, channel_diffuse},
    {"specular", offsetof(ShadeSample, specular), 1, channel_specular},
    {"mirror", offsetof(ShadeSample, mirror), 1, channel_mirror},
    {"transparency", offsetof(ShadeSample, transparency), 1, channel_transparency},
    {"refraction_index", offsetof(ShadeSample, refraction_index), 1, channel_refraction_index},
    {"roughness", offsetof(ShadeSample, roughness), 1, channel_roughness},
};
inline constexpr int sample_channel_count = sizeof sample_channels / sizeof sample_channels[0];

inline double* channel_values(ShadeSample& s, const SampleChannel& c) {
    return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(&s) + c.offset);
}
inline const double* channel_values(const ShadeSample& s, const SampleChannel& c) {
    return reinterpret_cast<const double*>(reinterpret_cast<const unsigned char*>(&s) + c.offset);
}

// The doubles of the channels `flags` names, in table order.
constexpr int flagged_value_count(std::int32_t flags) {
    int n = 0;
    for (const SampleChannel& c : sample_channels) {
        if (flags & c.flag) n += static_cast<int>(c.count);
    }
    return n;
}

// The host's values of the channels Flags names, kept across evaluate so that a channel
// whose result is not finite can be given back.
template <std::int32_t Flags>
struct HostChannels {
    double values[flagged_value_count(Flags) > 0 ? flagged_value_count(Flags) : 1];
};

namespace detail {

// Where channel C's values start among those Flags names.
template <std::int32_t Flags, int C>
constexpr int first_value() {
    int k = 0;
    for (int c = 0; c < C; ++c) {
        if (Flags & sample_channels[c].flag) k += static_cast<int>(sample_channels[c].count);
    }
    return k;
}

// x - x is +0, every bit clear, for a finite x and a NaN otherwise: channel C's
// values so taken, their bits joined.
template <int C>
inline __m128d non_finite_bits(const ShadeSample& s) {
    const double* v = channel_values(s, sample_channels[C]);
    __m128d bits = _mm_setzero_pd();
    for (std::uint32_t i = 0; i < sample_channels[C].count; ++i) {
        const __m128d x = _mm_load_sd(v + i);
        bits = _mm_or_pd(bits, _mm_sub_sd(x, x));
    }
    return bits;
}

inline bool any_bit_set(__m128d bits) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_castpd_si128(bits), _mm_setzero_si128())) != 0xffff;
}

template <std::int32_t Flags, int... C>
inline void keep(const ShadeSample& s, HostChannels<Flags>& h, std::integer_sequence<int, C...>) {
    (
        [&] {
            if constexpr ((Flags & sample_channels[C].flag) != 0) {
                const double* v = channel_values(s, sample_channels[C]);
                for (std::uint32_t i = 0; i < sample_channels[C].count; ++i) h.values[first_value<Flags, C>() + i] = v[i];
            }
        }(),
        ...);
}

// The bits of every flagged channel joined, so that one test answers for all,
// with no chain of additions or comparisons behind it.
template <std::int32_t Flags, int... C>
inline bool any_non_finite(const ShadeSample& s, std::integer_sequence<int, C...>) {
    __m128d bits = _mm_setzero_pd();
    ((bits = (Flags & sample_channels[C].flag) != 0 ? _mm_or_pd(bits, non_finite_bits<C>(s)) : bits), ...);
    return any_bit_set(bits);
}

template <std::int32_t Flags, int... C>
inline void give_back(ShadeSample& s, const HostChannels<Flags>& h, std::integer_sequence<int, C...>) {
    (
        [&] {
            if constexpr ((Flags & sample_channels[C].flag) != 0) {
                if (any_bit_set(non_finite_bits<C>(s))) {
                    double* v = channel_values(s, sample_channels[C]);
                    for (std::uint32_t i = 0; i < sample_channels[C].count; ++i) {
                        v[i] = h.values[first_value<Flags, C>() + i];
                    }
                }
            }
        }(),
        ...);
}

}  // namespace detail

template <std::int32_t Flags>
inline HostChannels<Flags> host_channels(const ShadeSample& s) {
    HostChannels<Flags> h;
    detail::keep<Flags>(s, h, std::make_integer_sequence<int, sample_channel_count>());
    return h;
}

// Every channel Flags names that holds an infinity or a NaN gets the host's value back,
// the whole vector for the normal and the color. One test tells whether any value
// needs a second look, so the common all-finite case costs no more.
template <std::int32_t Flags>
inline void keep_finite_channels(ShadeSample& s, const HostChannels<Flags>& host) {
    const auto channels = std::make_integer_sequence<int, sample_channel_count>();
    if (!detail::any_non_finite<Flags>(s, channels)) return;
    detail::give_back<Flags>(s, host, channels);
}

}  // namespace jx
