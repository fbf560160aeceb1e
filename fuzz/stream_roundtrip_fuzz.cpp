// Stored settings that a save wrote come back the same: whatever a damaged stream loaded
// as, its save loads into a fresh instance whose save is the same stream, in text and in
// binary, and the text form gives back every integer and every double to six decimals.
//
// Input: shader, form (bit 0: text), then the stored stream.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jxfuzz::Input in(data, size);
    const jxfuzz::Server& server = jxfuzz::pick(jxfuzz::handlers(), in.u8());
    jx::ShaderHandlerTable t;
    if (!jxfuzz::activate(server, t)) return 0;
    const bool text = in.u8() & 1;
    jx::error_text err = nullptr;
    void* first = t.create(&err);
    if (!first) return 0;
    jxfuzz::Feed feed{in.rest(), text};
    jx::LoadState ls = feed.state();
    t.load(first, &ls);

    const jxfuzz::Sink exact = jxfuzz::save(t, first, false);
    for (bool form : {true, false}) {
        const jxfuzz::Sink saved = jxfuzz::save(t, first, form);
        void* again = t.create(&err);
        if (!again) break;
        // The host keeps the text form without its NULs, blank-separated.
        const std::string stored = form ? saved.text_form() : saved.bytes;
        jxfuzz::Feed back{stored, form};
        jx::LoadState bs = back.state();
        t.load(again, &bs);
        if (jxfuzz::save(t, again, form).bytes != saved.bytes) {
            jxfuzz::fail(form ? "a text save, loaded and saved again, changed" : "a binary save, loaded and saved "
                                                                                 "again, changed",
                         server.entry->server_name);
        }
        // Binary keeps every value exactly, so loading it must give back the first instance's settings.
        if (!form && jxfuzz::save(t, again, false).bytes != exact.bytes) {
            jxfuzz::fail("a binary save loads as other settings", server.entry->server_name);
        }
        t.destroy(again);
    }
    // The text form, loaded, holds the same integers and the doubles to six decimals.
    void* from_text = t.create(&err);
    if (from_text) {
        const std::string stored = jxfuzz::save(t, first, true).text_form();
        jxfuzz::Feed back{stored, true};
        jx::LoadState bs = back.state();
        t.load(from_text, &bs);
        const jxfuzz::Sink got = jxfuzz::save(t, from_text, false);
        if (got.values.size() != exact.values.size()) {
            jxfuzz::fail("the text and binary forms store different numbers of values", server.entry->server_name);
        }
        for (std::size_t i = 0; i < got.values.size(); ++i) {
            const std::string& a = exact.values[i];
            const std::string& b = got.values[i];
            if (a.size() != b.size()) jxfuzz::fail("a value changed its kind through the text form", server.entry->server_name);
            if (a.size() == 4 && a != b) jxfuzz::fail("an integer changed through the text form", server.entry->server_name);
            if (a.size() != 8) continue;
            const double x = jxfuzz::big_endian_double(a), y = jxfuzz::big_endian_double(b);
            const bool same = std::isnan(x) ? std::isnan(y) : !std::isfinite(x) ? x == y
                                                                               : std::fabs(x - y) <= 5e-7 + 1e-15 * std::fabs(x);
            if (!same) jxfuzz::fail("a double moved by more than six decimals through the text form", server.entry->server_name);
        }
        t.destroy(from_text);
    }
    t.destroy(first);
    return 0;
}
