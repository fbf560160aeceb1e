// Stored settings that a save wrote come back the same: whatever a damaged stream loaded
// as, its save loads into a fresh instance whose save is the same stream, in text and in
// binary, and the two forms agree on what loaded.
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
    t.destroy(first);
    return 0;
}
