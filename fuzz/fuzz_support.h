// What the fuzz targets share: reading the fuzz input as fields, the module's servers,
// the host's stream functions over fuzz bytes, and shading samples built from them.
//
//     jxfuzz::Input in(data, size);
//     const jxfuzz::Server& s = jxfuzz::pick(jxfuzz::handlers(), in.u8());
//     jxfuzz::Feed feed{in.bytes(in.u16()), text};
//     jx::LoadState ls = feed.state();
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "frame/module.h"
#include "frame/settings_stream.h"
#include "frame/shader_handler.h"

namespace jxfuzz {

// The fuzz input read front to back; past its end every field reads as zero.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t left() const { return size_ - pos_; }
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::int32_t i32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    double f64() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t{u8()} << (8 * i);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // A double that is one of the values that break formulas more often than random bits do.
    double hostile_double() {
        static constexpr double inf = std::numeric_limits<double>::infinity();
        static const double pick[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-310, -1e-310, 1e300, -1e300,
                                      2147483648.0, -2147483649.0, 4e9, inf, -inf,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
        const std::uint8_t k = u8();
        return k < sizeof pick / sizeof pick[0] ? pick[k] : f64();
    }
    std::string_view bytes(std::size_t n) {
        n = n < left() ? n : left();
        std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return v;
    }
    std::string_view rest() { return bytes(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

struct Server {
    const jx::ServerEntry* entry;
    const jx::ServerEntry* panel;  // the "ShaderInterface" server of the same shader
};

// Every "ShaderHandler" server with the panel of the same shader, in table order.
inline const std::vector<Server>& handlers() {
    static const std::vector<Server> list = [] {
        std::vector<Server> out;
        for (const jx::ServerEntry* e = jx::module_servers; e->class_name; ++e) {
            if (std::strcmp(e->class_name, jx::class_shader_handler) != 0) continue;
            Server s{e, nullptr};
            for (const jx::ServerEntry* p = jx::module_servers; p->class_name; ++p) {
                if (std::strcmp(p->class_name, jx::class_shader_interface) == 0 &&
                    std::strcmp(p->server_name, e->server_name) == 0) {
                    s.panel = p;
                }
            }
            out.push_back(s);
        }
        return out;
    }();
    return list;
}

inline const Server& pick(const std::vector<Server>& list, std::uint8_t k) { return list[k % list.size()]; }

// The host's globals as a handler activation sees them: the item-info service exists
// (the rivets shader refuses to start without it, and never calls it), nothing else.
inline void* handler_services(const char* name, std::int32_t) {
    static void* item_info[32] = {};
    return std::strcmp(name, "LW Item Info 2") == 0 ? item_info : nullptr;
}

// A handler table of `server`; false when the activation refuses.
inline bool activate(const Server& server, jx::ShaderHandlerTable& t) {
    t = jx::ShaderHandlerTable{};
    return server.entry->activate(2, handler_services, &t, nullptr) == jx::activate_ok && t.create;
}

// Stored settings read from fuzz bytes as the host hands them out: text, the next
// blank-separated token cut to the length asked; binary, the next bytes.
struct Feed {
    std::string_view data;
    bool text;
    std::size_t pos = 0;

    static std::int32_t read(void* handle, void* buffer, std::int32_t length) {
        auto* f = static_cast<Feed*>(handle);
        auto* out = static_cast<char*>(buffer);
        if (length <= 0) return 0;
        if (f->text) {
            auto blank = [&](std::size_t i) { return f->data[i] == ' ' || f->data[i] == '\n'; };
            while (f->pos < f->data.size() && blank(f->pos)) ++f->pos;
            std::size_t n = 0;
            while (f->pos < f->data.size() && !blank(f->pos)) {
                if (n + 1 < static_cast<std::size_t>(length)) out[n++] = f->data[f->pos];
                ++f->pos;
            }
            out[n] = '\0';
            return static_cast<std::int32_t>(n);
        }
        std::size_t n = std::min(f->data.size() - f->pos, static_cast<std::size_t>(length));
        std::memcpy(out, f->data.data() + f->pos, n);
        f->pos += n;
        return static_cast<std::int32_t>(n);
    }
    jx::LoadState state() { return {text ? 1 : 0, this, &Feed::read}; }
};

// Collects a save: every call's bytes, and each call on its own.
struct Sink {
    bool text;
    std::string bytes;
    std::vector<std::string> values;

    static std::int32_t write(void* handle, void* buffer, std::int32_t length) {
        auto* s = static_cast<Sink*>(handle);
        if (length <= 0 || !buffer) return 0;
        s->values.emplace_back(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
        s->bytes.append(s->values.back());
        return length;
    }
    jx::SaveState state() { return {text ? 1 : 0, this, &Sink::write}; }
    // Text: the values without their NULs, as the host's text form keeps them.
    std::string text_form() const {
        std::string out;
        for (const std::string& v : values) out.append(v.c_str());
        return out;
    }
};

// Saves `instance` into a sink of the given form.
inline Sink save(const jx::ShaderHandlerTable& t, const void* instance, bool text) {
    Sink s{text, {}, {}};
    jx::SaveState st = s.state();
    t.save(instance, &st);
    return s;
}

// One value of a binary save as a double.
inline double big_endian_double(const std::string& v) {
    std::uint64_t bits = 0;
    for (unsigned char c : v) bits = bits << 8 | c;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// True when every double of a binary save is finite (doubles are the 8-byte values).
inline bool settings_finite(const Sink& binary) {
    for (const std::string& v : binary.values) {
        if (v.size() == 8 && !std::isfinite(big_endian_double(v))) return false;
    }
    return true;
}

// A sample as the host builds it: identity transforms, the default channels.
inline jx::ShadeSample plain_sample(double x, double y, double z) {
    jx::ShadeSample s;
    std::memset(&s, 0, sizeof s);
    s.object_position[0] = x;
    s.object_position[1] = y;
    s.object_position[2] = z;
    s.spot_size = 0.001;
    for (int i = 0; i < 9; ++i) s.object_transform[i] = s.world_transform[i] = (i % 4 == 0) ? 1.0 : 0.0;
    s.world_normal[2] = 1.0;
    s.color[0] = s.color[1] = s.color[2] = 0.5;
    s.diffuse = 0.8;
    s.specular = 0.2;
    s.refraction_index = 1.0;
    s.roughness = 0.5;
    return s;
}

// The channels of a sample, in flag-bit order (the normal's three, the colour's three, then one each).
struct Channel {
    std::int32_t flag;
    std::size_t offset;
    int count;
};
inline constexpr Channel channels[] = {
    {jx::channel_world_normal, offsetof(jx::ShadeSample, world_normal), 3},
    {jx::channel_color, offsetof(jx::ShadeSample, color), 3},
    {jx::channel_luminous, offsetof(jx::ShadeSample, luminous), 1},
    {jx::channel_diffuse, offsetof(jx::ShadeSample, diffuse), 1},
    {jx::channel_specular, offsetof(jx::ShadeSample, specular), 1},
    {jx::channel_mirror, offsetof(jx::ShadeSample, mirror), 1},
    {jx::channel_transparency, offsetof(jx::ShadeSample, transparency), 1},
    {jx::channel_refraction_index, offsetof(jx::ShadeSample, refraction_index), 1},
    {jx::channel_roughness, offsetof(jx::ShadeSample, roughness), 1},
};

inline const double* channel_values(const jx::ShadeSample& s, const Channel& c) {
    return reinterpret_cast<const double*>(reinterpret_cast<const unsigned char*>(&s) + c.offset);
}

inline bool channels_finite(const jx::ShadeSample& s) {
    for (const Channel& c : channels) {
        for (int i = 0; i < c.count; ++i) {
            if (!std::isfinite(channel_values(s, c)[i])) return false;
        }
    }
    return true;
}

// A fault the sanitizers can not see: say what broke and stop the run.
[[noreturn]] inline void fail(const char* what, const char* server) {
    std::fprintf(stderr, "contract broken: %s (%s)\n", what, server);
    std::abort();
}

// What a panel or script stored must still save, load back, init and evaluate: the tail
// of every target that edits an instance. Destroys the instance.
inline void reload_evaluate_destroy(const jx::ShaderHandlerTable& t, void* instance, bool text) {
    const Sink after = save(t, instance, text);
    const std::string stored = text ? after.text_form() : after.bytes;
    Feed feed{stored, text};
    jx::LoadState ls = feed.state();
    t.load(instance, &ls);
    t.init(instance);
    jx::ShadeSample s = plain_sample(0.3, 0.7, 0.1);
    t.evaluate(instance, &s);
    t.destroy(instance);
}

}  // namespace jxfuzz
