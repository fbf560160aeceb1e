// Arbitrary bytes as stored settings of every shader, text and binary, then init,
// new_time and evaluate at hostile positions: nothing may crash or misbehave.
#include <array>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/module.h"
#include "frame/settings_stream.h"

namespace {

struct Feed {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    bool text;
};

// Text: the next blank-separated token, cut to the length asked; binary: the next bytes.
std::int32_t read_bytes(void* handle, void* buffer, std::int32_t length) {
    auto* f = static_cast<Feed*>(handle);
    auto* out = static_cast<char*>(buffer);
    if (length <= 0) return 0;
    if (f->text) {
        while (f->pos < f->size && (f->data[f->pos] == ' ' || f->data[f->pos] == '\n')) ++f->pos;
        std::size_t n = 0;
        while (f->pos < f->size && f->data[f->pos] != ' ' && f->data[f->pos] != '\n') {
            if (n + 1 < static_cast<std::size_t>(length)) out[n++] = static_cast<char>(f->data[f->pos]);
            ++f->pos;
        }
        out[n] = '\0';
        return static_cast<std::int32_t>(n);
    }
    std::size_t n = std::min(f->size - f->pos, static_cast<std::size_t>(length));
    std::memcpy(out, f->data + f->pos, n);
    f->pos += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t write_bytes(void*, void*, std::int32_t length) { return length; }

void* no_services(const char*, std::int32_t) { return nullptr; }
void* some_service(const char*, std::int32_t) {
    static void* table[32] = {};
    return table;
}

double take_double(Feed& f) {
    double v = 0;
    if (f.size - f.pos >= 8) {
        std::memcpy(&v, f.data + f.pos, 8);
        f.pos += 8;
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<const jx::ServerEntry*> handlers;
    for (const jx::ServerEntry* e = jx::module_servers; e->class_name; ++e) {
        if (std::strcmp(e->class_name, jx::class_shader_handler) == 0) handlers.push_back(e);
    }
    const jx::ServerEntry* e = handlers[data[0] % handlers.size()];
    jx::ShaderHandlerTable t{};
    if (e->activate(2, (data[1] & 2) ? some_service : no_services, &t, nullptr) > 2 || !t.create) return 0;
    jx::error_text err = nullptr;
    void* inst = t.create(&err);
    if (!inst) return 0;

    // The tail after a split point feeds positions; the head is the stored stream.
    std::size_t split = size > 64 ? size - 48 : size;
    Feed f{data + 2, split - 2, 0, (data[1] & 1) != 0};
    jx::LoadState ls{f.text ? 1 : 0, &f, read_bytes};
    t.load(inst, &ls);
    jx::SaveState ss{f.text ? 1 : 0, nullptr, write_bytes};
    t.save(inst, &ss);
    t.init(inst);

    Feed tail{data + split, size - split, 0, false};
    double time = take_double(tail);
    t.new_time(inst, 1, time);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double fixed[][3] = {{0.3, 0.7, 0.1},  {-1e300, 1e300, 3.0},  {inf, -inf, nan},
                               {nan, 0.5, 0.5},   {2147483648.0, -2147483649.0, 4e9}, {-0.0, 1e-310, -7.25}};
    std::vector<std::array<double, 3>> points;
    for (const auto& p : fixed) points.push_back({p[0], p[1], p[2]});
    points.push_back({take_double(tail), take_double(tail), take_double(tail)});

    for (const auto& p : points) {
        jx::ShadeSample s;
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.object_position, p.data(), sizeof s.object_position);
        s.spot_size = (data[1] & 4) ? 0.0 : 0.001;
        for (int i = 0; i < 9; ++i) s.object_transform[i] = s.world_transform[i] = (i % 4 == 0) ? 1.0 : 0.0;
        s.world_normal[2] = (data[1] & 8) ? 0.0 : 1.0;
        s.color[0] = s.color[1] = s.color[2] = 0.5;
        s.diffuse = 0.8;
        s.specular = 0.2;
        s.refraction_index = 1.0;
        s.roughness = 0.5;
        t.evaluate(inst, &s);
    }
    t.cleanup(inst);
    t.destroy(inst);
    return 0;
}
