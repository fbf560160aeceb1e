// The host's text settings reader and its warnings on any bytes, loaded into a shader:
// nothing may misbehave, and what a warning says a damaged value loads as must be what
// the module's reader makes of it, as a double and as an integer.
//
// Input: shader, then the settings file's text.
#include "fuzz_support.h"
#include "host/settings_store.h"

namespace {

bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jxfuzz::Input in(data, size);
    const jxfuzz::Server& server = jxfuzz::pick(jxfuzz::handlers(), in.u8());
    jx::ShaderHandlerTable t;
    if (!jxfuzz::activate(server, t)) return 0;
    jx::error_text err = nullptr;
    void* inst = t.create(&err);
    if (!inst) return 0;
    const std::string text(in.rest());
    auto reader = jxhost::SettingsReader::from_text(text);
    t.load(inst, reader.state());
    const jxhost::TextLoadReport report{reader.values(), reader.values_read(), reader.reads_past_end(),
                                        reader.delivered()};
    const auto warnings = jxhost::settings_warnings("f.txt", report, server.entry->server_name);
    bool any_bad = false;
    for (const std::string& token : report.delivered) {
        const jxhost::TextValueReading host = jxhost::read_text_value(token);
        if (token.empty() || host.used != token.size()) any_bad = true;
        auto as_double = jxhost::SettingsReader::from_text(token);
        auto as_integer = jxhost::SettingsReader::from_text(token);
        // A token with a NUL inside reads as its text before the NUL; the reader splits
        // only at blanks, so hand the module exactly this token.
        if (!same_double(host.as_double, jx::stream_read_double(as_double.state()))) {
            jxfuzz::fail("the host misstates what a text value loads as (double)", server.entry->server_name);
        }
        if (host.as_integer != jx::stream_read_long(as_integer.state())) {
            jxfuzz::fail("the host misstates what a text value loads as (integer)", server.entry->server_name);
        }
    }
    bool warned_bad = false;
    for (const std::string& w : warnings) warned_bad |= w.find("not a number") != std::string::npos ||
                                                        w.find("not numbers") != std::string::npos;
    if (warned_bad != any_bad) jxfuzz::fail("a value that is not a number went unreported", server.entry->server_name);
    t.destroy(inst);
    return 0;
}
