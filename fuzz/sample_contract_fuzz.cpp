// Every shader driven as hosts may drive it, from damaged settings in either form:
// loads, repeated inits, several new_time calls, copies whose source is destroyed, and
// evaluates at hostile samples. Beyond what the sanitizers catch it checks the contract:
// a channel the flags do not name keeps the host's bits; finite settings, time and
// channels give finite channels whatever the position, spot size, normal or transforms;
// a copy evaluates as its source did, before and after the source is gone; an init
// repeated with nothing changed, and a new_time after another, change nothing.
//
// Input: shader, form (bit 0: text), a 16-bit length and that many bytes of stored
// settings, then operations of one byte each followed by their operands.
#include <cstring>

#include "fuzz_support.h"

namespace {

using jxfuzz::Input;

// Whether a finite channel may come out non-finite: held to once the module keeps the
// host's value wherever a result would not be finite.
constexpr bool finite_channels_checked = true;

struct Run {
    const jxfuzz::Server* server;
    jx::ShaderHandlerTable t{};
    void* inst = nullptr;
    std::int32_t flags = 0;
    bool initialized = false;   // init ran since the last load
    bool since_init = false;    // new_time ran since that init
    bool settings_finite = true;
    bool time_finite = true;
    // Evaluates left: one may search a million lattice cells (rain at its bound), so an
    // input gets a few, not one per operation.
    int budget = 8;

    const char* name() const { return server->entry->server_name; }

    void load(std::string_view stream, bool text) {
        jxfuzz::Feed feed{stream, text};
        jx::LoadState ls = feed.state();
        t.load(inst, &ls);
        settings_finite = jxfuzz::settings_finite(jxfuzz::save(t, inst, false));
        initialized = false;
    }

    bool can_evaluate(int n) const { return initialized && budget >= n; }

    jx::ShadeSample evaluate(void* on, const jx::ShadeSample& in) {
        --budget;
        jx::ShadeSample s = in;
        t.evaluate(on, &s);
        for (const jxfuzz::Channel& c : jxfuzz::channels) {
            if (!(flags & c.flag) && std::memcmp(jxfuzz::channel_values(s, c), jxfuzz::channel_values(in, c),
                                                 sizeof(double) * c.count) != 0) {
                jxfuzz::fail("a channel the flags do not name changed", name());
            }
        }
        if (finite_channels_checked && settings_finite && time_finite && jxfuzz::channels_finite(in) &&
            !jxfuzz::channels_finite(s)) {
            jxfuzz::fail("finite settings, time and channels gave a channel that is not finite", name());
        }
        return s;
    }

    void same(const jx::ShadeSample& a, const jx::ShadeSample& b, const char* what) {
        if (std::memcmp(&a, &b, sizeof a) != 0) jxfuzz::fail(what, name());
    }
};

jx::ShadeSample hostile_sample(Input& in) {
    const std::uint8_t mask = in.u8();
    const double x = in.hostile_double();
    const double y = in.hostile_double();
    const double z = in.hostile_double();
    jx::ShadeSample s = jxfuzz::plain_sample(x, y, z);
    if (mask & 1) s.spot_size = in.hostile_double();
    if (mask & 2) for (double& v : s.world_normal) v = in.hostile_double();
    if (mask & 4) for (double& v : s.object_transform) v = in.hostile_double();
    if (mask & 8) for (double& v : s.world_transform) v = in.hostile_double();
    if (mask & 16) {
        for (double& v : s.color) v = in.hostile_double();
        for (double* v : {&s.luminous, &s.diffuse, &s.specular, &s.mirror, &s.transparency, &s.refraction_index,
                          &s.roughness}) {
            *v = in.hostile_double();
        }
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Run r;
    r.server = &jxfuzz::pick(jxfuzz::handlers(), in.u8());
    if (!jxfuzz::activate(*r.server, r.t)) return 0;
    r.flags = r.t.flags();
    const bool text = in.u8() & 1;
    jx::error_text err = nullptr;
    r.inst = r.t.create(&err);
    if (!r.inst) return 0;
    r.load(in.bytes(in.u16()), text);

    const jx::ShadeSample probe = jxfuzz::plain_sample(0.3, 0.7, 0.1);
    for (int ops = 0; ops < 64 && in.left() > 0; ++ops) {
        switch (in.u8() % 6) {
            case 0: {  // evaluate at a hostile sample
                const jx::ShadeSample s = hostile_sample(in);
                if (r.can_evaluate(1)) r.evaluate(r.inst, s);
                break;
            }
            case 1: {  // init, again and again
                const bool check = r.can_evaluate(2) && !r.since_init;
                jx::ShadeSample before{};
                if (check) before = r.evaluate(r.inst, probe);
                r.t.init(r.inst);
                r.initialized = true;
                r.since_init = false;
                r.time_finite = true;
                if (check) r.same(before, r.evaluate(r.inst, probe), "a repeated init changed the result");
                break;
            }
            case 2: {  // new_time, possibly after another one
                const std::int32_t frame = in.i32();
                const double time = in.hostile_double();
                const bool twice = in.u8() & 1;
                const double earlier = in.hostile_double();
                if (!r.can_evaluate(2) || !twice) {
                    r.t.new_time(r.inst, frame, time);
                } else {
                    void* once = r.t.create(&err);
                    if (!once) return 0;
                    r.t.copy(r.inst, once);
                    r.t.new_time(once, frame, time);
                    r.t.new_time(r.inst, frame, earlier);
                    r.t.new_time(r.inst, frame, time);
                    r.time_finite = std::isfinite(time);  // for the comparison's own evaluates
                    r.same(r.evaluate(once, probe), r.evaluate(r.inst, probe),
                           "new_time after another new_time differs from new_time alone");
                    r.t.destroy(once);
                }
                r.since_init = true;
                r.time_finite = std::isfinite(time);
                break;
            }
            case 3: {  // copy, then destroy the source
                void* twin = r.t.create(&err);
                if (!twin) return 0;
                r.t.copy(r.inst, twin);
                const jx::ShadeSample s = hostile_sample(in);
                if (r.can_evaluate(3)) {
                    const jx::ShadeSample a = r.evaluate(r.inst, s), b = r.evaluate(twin, s);
                    r.same(a, b, "a copy evaluates differently from its source");
                    r.t.cleanup(r.inst);
                    r.t.destroy(r.inst);
                    r.inst = twin;
                    r.same(a, r.evaluate(r.inst, s), "a copy evaluates differently once its source is gone");
                } else {
                    r.t.cleanup(r.inst);
                    r.t.destroy(r.inst);
                    r.inst = twin;
                }
                break;
            }
            case 4: {  // load again, after init or not
                const bool again_text = in.u8() & 1;
                r.load(in.bytes(in.u16() % 2048), again_text);
                break;
            }
            default: {  // save in both forms
                jxfuzz::save(r.t, r.inst, true);
                jxfuzz::save(r.t, r.inst, false);
                break;
            }
        }
    }
    r.t.cleanup(r.inst);
    r.t.destroy(r.inst);
    return 0;
}
