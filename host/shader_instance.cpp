// Driving one shader instance through its handler table.
#include "host/shader_instance.h"

#include <atomic>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "host/host_services.h"
#include "host/settings_fields.h"
#include "host/settings_store.h"

namespace jxhost {

// Turns a typed shader name into a live module object and carries it through its settings, init
// and frame steps. Names are matched against the module's servers, activation fills a table of
// entry points, and every later call goes through that table with the opaque instance pointer.
// Loading settings clears the ready flag and init sets it, so evaluation is refused in between.
// Functions that ask what a load, init or save would do work on a copy and leave the caller's
// instance alone. The last part writes settings as text and compares them with an exact binary
// form.
std::string shader_short_name(const std::string& server) {
    std::string s = server;
    if (s.rfind("JX_", 0) == 0) s.erase(0, 3);
    // The suffix goes before the digits, which stand in front of it: JX_Noise2Shader becomes
    // Noise2Shader, Noise2, Noise, then noise. A name that is only "Shader" is kept, so it does
    // not become empty.
    if (s.size() > 6 && s.compare(s.size() - 6, 6, "Shader") == 0) s.erase(s.size() - 6);
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.back()))) s.pop_back();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string resolve_shader_name(const Module& module, const std::string& name) {
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const std::vector<std::string> servers = module.servers(jx::class_shader_handler);
    // Exact names get a pass of their own, so a full server name wins over an earlier server that
    // fits only loosely.
    for (const std::string& s : servers) {
        if (s == name) return s;
    }
    // Two servers can share a short name, as JX_BrickShader and JX_Brick2Shader would; the first
    // in the module's order is taken.
    for (const std::string& s : servers) {
        if (lower(s) == lower(name) || shader_short_name(s) == lower(name)) return s;
    }
    // A user types "JX_Brick2" or "brick2": name the one server that holds it.
    std::string known, guess;
    int guesses = 0;
    for (const std::string& s : servers) {
        known += (known.empty() ? " " : ", ") + s + " (" + shader_short_name(s) + ")";
        // The counter moves only on a match, so guess keeps the first hit while guesses counts
        // them all. An empty name would be found in every server and is left out.
        if (!name.empty() && lower(s).find(lower(name)) != std::string::npos && guesses++ == 0) guess = s;
    }
    const std::string hint = guesses == 1 ? "did you mean " + guess + "? " : "";
    throw HostError("unknown shader '" + name + "' (" + hint + "the module offers:" + known + ")");
}

void activate_handler(const Module& module, const std::string& name, jx::ShaderHandlerTable& table,
                      jx::HostGlobal global) {
    const jx::ServerEntry* e = module.find(jx::class_shader_handler, resolve_shader_name(module, name));
    if (!e) throw HostError("unknown shader '" + name + "'");
    // Start from an empty table, so the check for unfilled entry points sees only what this
    // activation wrote.
    table = jx::ShaderHandlerTable{};
    std::int32_t r = e->activate(2, global ? global : &host_global, &table, nullptr);
    if (r != jx::activate_ok) {
        throw HostError("activation of shader '" + name + "' failed with code " + std::to_string(r));
    }
    if (!table.create || !table.destroy || !table.copy || !table.load || !table.save || !table.init ||
        !table.cleanup || !table.new_time || !table.evaluate || !table.flags || !table.description) {
        throw HostError("activation of shader '" + name + "' left entry points unfilled");
    }
}

ShaderInstance::ShaderInstance(const Module& module, const std::string& server_name)
    : name_(resolve_shader_name(module, server_name)) {
    activate_handler(module, name_, table_);
    jx::error_text err = nullptr;
    // A throw here skips the destructor, as construction has not finished; there is no instance to
    // release then.
    instance_ = table_.create(&err);
    if (!instance_) throw HostError(err ? err : ("create failed for " + name_));
}

// The ready flag is copied along with the state, so a twin of an initialized instance can evaluate
// without an init of its own. The twin owns a separate module object, which its destructor
// releases.
ShaderInstance::ShaderInstance(const ShaderInstance& source)
    : name_(source.name_), table_(source.table_), initialized_(source.initialized_) {
    jx::error_text err = nullptr;
    instance_ = table_.create(&err);
    if (!instance_) throw HostError(err ? err : ("create failed for " + name_));
    table_.copy(source.instance_, instance_);
}

ShaderInstance::~ShaderInstance() {
    if (instance_) {
        // Cleanup runs even when init never did, for instance on a copy made only to count values;
        // destroy comes last because cleanup still needs the object.
        table_.cleanup(instance_);
        table_.destroy(instance_);
    }
}

TextLoadReport ShaderInstance::load_text(const std::string& text) {
    SettingsReader r = SettingsReader::from_text(text);
    table_.load(instance_, r.state());
    // New settings make whatever init derived from the old ones stale; evaluate throws until init
    // runs again.
    initialized_ = false;
    return {r.values(), r.values_read(), r.reads_past_end(), r.delivered()};
}

void ShaderInstance::load_binary(const std::vector<unsigned char>& bytes) {
    SettingsReader r = SettingsReader::from_bytes(bytes);
    table_.load(instance_, r.state());
    initialized_ = false;
}

std::string ShaderInstance::save_text() const {
    SettingsWriter w(true);
    table_.save(instance_, w.state());
    return w.text_line();
}

std::vector<unsigned char> ShaderInstance::save_binary() const {
    SettingsWriter w(false);
    table_.save(instance_, w.state());
    return w.bytes();
}

namespace {
// Whether an init is running anywhere in the process (every loaded copy of the module
// is the same library, with the same generator state).
std::atomic<bool> init_running{false};
}  // namespace

InitInProgress::InitInProgress(const std::string& server_name) {
    // The exchange tests and sets in one step, so of two threads arriving together just one gets
    // through. The refused guard throws from its constructor, so its destructor never runs and the
    // holder's flag stays set.
    if (init_running.exchange(true)) {
        throw HostError("init of " + server_name +
                        " called while another init is running: the module builds its tables one init at a time");
    }
}

InitInProgress::~InitInProgress() { init_running.store(false); }

void ShaderInstance::init() {
    const InitInProgress running(name_);
    table_.init(instance_);
    // Reached only when the guard was granted and the module's init returned; a refused init
    // leaves the flag as it was.
    initialized_ = true;
}

void ShaderInstance::new_time(std::int32_t frame, double time) { table_.new_time(instance_, frame, time); }

// Saves the copy as text before and after init and compares the two word by word. If the third
// word goes from 40 to 16, the answer holds index 2, "40" and "16". A change too small for the
// text form does not show.
std::vector<InitRepair> init_repairs(const ShaderInstance& shader) {
    ShaderInstance copy(shader);
    const std::string before = copy.save_text();
    copy.init();
    const std::string after = copy.save_text();
    std::vector<InitRepair> repairs;
    std::istringstream a(before), b(after);
    std::string x, y;
    for (std::size_t i = 0; a >> x && b >> y; ++i) {
        if (x != y) repairs.push_back({i, x, y});
    }
    return repairs;
}

std::size_t values_read_at_version(const ShaderInstance& shader, std::int32_t version) {
    ShaderInstance copy(shader);
    std::string stream = " " + std::to_string(version);
    // The zeros only give the load something to read; their values do not matter, just how many
    // are taken. A shader that read more than 512 settings would run past them.
    for (int i = 0; i < 512; ++i) stream += " 0";
    return copy.load_text(stream).values_read;
}

std::vector<std::string> load_settings_file(ShaderInstance& shader, const std::string& path) {
    const std::string text = read_settings_file(path);
    std::vector<std::string> warnings = settings_warnings(path, shader.load_text(text), shader.server_name());
    std::optional<std::size_t> read;
    // Without a stored version the count stays empty, and fit_warnings has to do without it.
    if (const StoredText stored = split_stored_text(text); stored.version) read = values_read_at_version(shader, *stored.version);
    for (std::string& w : fit_warnings(path, text, shader.server_name(), read)) warnings.push_back(std::move(w));
    return warnings;
}

}  // namespace jxhost

namespace jxhost {

namespace {

std::string shortest(double v) {
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double, at
    // most 24 characters, so the buffer is ample.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

}  // namespace

std::vector<std::string> save_settings_file(const ShaderInstance& shader, const std::string& path) {
    SettingsWriter text(true), exact(false), back(false);
    shader.table().save(shader.get(), text.state());
    shader.table().save(shader.get(), exact.state());
    ShaderInstance twin(shader);
    twin.load_text(text.text_line());
    twin.table().save(twin.get(), back.state());

    // The field of each value, from the shader's settings table when the host has it.
    std::vector<StoredSlot> slots;
    // A shader without a settings table leaves slots empty; the warnings then lack the field name
    // but still give the value's position.
    try {
        std::int32_t version = 0;
        if (!text.values().empty() && read_long(text.values()[0].substr(1), version)) {
            slots = stored_slots(shader_settings(shader.server_name()), version);
        }
    } catch (const HostError&) {
    }
    std::vector<std::string> warnings;
    const std::vector<std::size_t>& sizes = exact.value_sizes();
    std::size_t at = 0;
    // The offset must grow by the current size before i moves on, since the values differ in
    // width.
    for (std::size_t i = 0; i < sizes.size(); at += sizes[i], ++i) {
        const auto* was = exact.bytes().data() + at;
        if (at + sizes[i] > back.bytes().size()) break;  // the twin stored less: not this shader's doing
        const auto* now = back.bytes().data() + at;
        // Only eight-byte values are compared, as doubles; narrower ones are passed over. Equal
        // bytes need no decoding.
        if (sizes[i] != 8 || std::memcmp(was, now, 8) == 0 || i >= text.values().size()) continue;
        auto as_double = [](const unsigned char* big_endian) {
            std::uint64_t bits = 0;
            for (int k = 0; k < 8; ++k) bits = bits << 8 | big_endian[k];
            return std::bit_cast<double>(bits);
        };
        // Six decimals hold every value of 0.5 or more to one part in a million; a change
        // beneath that is the form's precision, not a lost setting.
        const double v = as_double(was), w = as_double(now);
        // The tolerance scales with the value, so for a stored zero any change is reported. A
        // number that comes back as NaN fails the comparison and is reported as well.
        if (std::isnan(v) ? std::isnan(w) : std::fabs(w - v) <= 1e-6 * std::fabs(v)) continue;
        std::string saved = text.values()[i].substr(text.values()[i].find_first_not_of(' '));
        // Twelve characters, three dots and the last nine make 24, keeping the leading digits and
        // the decimals.
        if (saved.size() > 24) saved = saved.substr(0, 12) + "..." + saved.substr(saved.size() - 9);
        std::string field;
        // Value 0 is the format version, so slot i - 1 describes value i; the message counts from
        // one and says i + 1.
        if (i >= 1 && i - 1 < slots.size()) {
            field = std::string(slots[i - 1].entry->name) + (slots[i - 1].entry->count > 1
                                                                 ? "[" + std::to_string(slots[i - 1].component) + "]"
                                                                 : "") + " = ";
        }
        warnings.push_back("settings file '" + path + "': value " + std::to_string(i + 1) + " (" + field +
                           shortest(v) + ") is saved as " + saved + ", which loads back as " + shortest(w) +
                           " (the text form keeps six decimals)");
    }
    // The file is written whatever the warnings say; they inform the caller and do not stop the
    // save.
    write_settings_file(path, text.text_line());
    return warnings;
}

}  // namespace jxhost
