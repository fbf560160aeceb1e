// Every "ShaderInterface" activation against panel services that answer from the fuzz
// input: pages and controls that are refused, slots left empty, display metrics that are
// missing or extreme, value records filled with any bytes, pages confirmed or cancelled,
// descriptions scribbled over, and activation versions and globals of every kind.
// Beyond the sanitizers it checks that a panel that had no page confirmed leaves its
// instance as it was, and that what a panel leaves still saves and loads.
//
// Input: shader, version, service switches, then the bytes the services answer with.
#include <cstdlib>
#include <cstring>

#include "frame/panel_frame.h"
#include "fuzz_support.h"

namespace {

// One run's services. The module's records only ever reach it through these calls.
struct Hostile {
    jxfuzz::Input* in = nullptr;
    std::uint8_t switches = 0;
    jx::PanelServices table{};
    jx::PanelDrawing drawing{};
    jx::DisplayMetrics metrics{};
    jx::PanelControl controls[64]{};
    int pages[4]{};
    int controls_given = 0;
    int confirmed = 0;
    int open_pages = 0;
};
Hostile* current = nullptr;

jx::PanelPageHandle create_page(const char*, const jx::PanelServices*) {
    if (current->in->u8() % 8 == 0) return nullptr;
    ++current->open_pages;
    return &current->pages[current->in->u8() % 4];
}
void destroy_page(jx::PanelPageHandle) { --current->open_pages; }
std::int32_t open_page(jx::PanelPageHandle, std::int32_t) {
    const std::uint8_t k = current->in->u8();
    const std::int32_t answer = k % 4 == 0 ? 0 : k % 4 == 1 ? 1 : current->in->i32();
    if (answer != 0) ++current->confirmed;
    return answer;
}
void set_page_attribute(jx::PanelPageHandle, std::int32_t, const std::int32_t* value) {
    volatile std::int32_t seen = *value;  // the module must hand a readable word
    (void)seen;
}
void control_get(jx::PanelControl*, std::int32_t, jx::ControlValue* v) {
    const std::uint8_t how = current->in->u8();
    if (how % 4 == 0) return;  // delivers nothing
    if (how % 4 == 1) {        // the whole record, any bytes
        const std::string_view b = current->in->bytes(sizeof *v);
        std::memcpy(v->bytes, b.data(), b.size());
        return;
    }
    // The payload words the module reads, as hostile numbers.
    for (int offset : {4, 8, 12}) {
        const std::int32_t w = current->in->i32();
        std::memcpy(v->bytes + offset, &w, 4);
    }
    for (int offset : {8, 16, 24}) {
        const double d = current->in->hostile_double();
        std::memcpy(v->bytes + offset, &d, 8);
    }
}
void control_set(jx::PanelControl*, std::int32_t, const jx::ControlValue* v) {
    volatile unsigned char seen = v->bytes[sizeof *v - 1];  // the whole record must be readable
    (void)seen;
}
jx::PanelControl* add_control(jx::PanelPageHandle, const char*, jx::ControlDescription* d, const char* label) {
    if (label) (void)std::strlen(label);
    const std::uint8_t k = current->in->u8();
    if (k & 1) std::memset(d, k, sizeof *d);  // a host may scribble on the description too
    if (k % 16 == 2 || current->controls_given >= 64) return nullptr;
    jx::PanelControl* c = &current->controls[current->controls_given++];
    c->get = (k % 16 == 4) ? nullptr : control_get;
    c->set = (k % 16 == 6) ? nullptr : control_set;
    return c;
}
const jx::DisplayMetrics* display_metrics() {
    if (current->in->u8() % 4 == 0) return nullptr;
    current->metrics = {current->in->i32(), current->in->i32()};
    return &current->metrics;
}

void* global(const char* name, std::int32_t) {
    if (std::strcmp(name, jx::panel_services_name) != 0) return nullptr;
    return (current->switches & 1) ? nullptr : &current->table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jxfuzz::Input in(data, size);
    const jxfuzz::Server& server = jxfuzz::pick(jxfuzz::handlers(), in.u8());
    if (!server.panel) return 0;
    const std::uint8_t v = in.u8();
    const std::int32_t version = v < 250 ? v % 4 : in.i32();

    Hostile h;
    h.in = &in;
    h.switches = in.u8();
    current = &h;
    h.table.create_page = (h.switches & 2) ? nullptr : create_page;
    h.table.destroy_page = destroy_page;
    h.table.open_page = (h.switches & 4) ? nullptr : open_page;
    h.table.set_page_attribute = (h.switches & 8) ? nullptr : set_page_attribute;
    h.table.add_control = (h.switches & 16) ? nullptr : add_control;
    h.drawing.display_metrics = (h.switches & 32) ? nullptr : display_metrics;
    h.table.drawing = (h.switches & 64) ? nullptr : &h.drawing;

    jx::ShaderHandlerTable t;
    if (!jxfuzz::activate(server, t)) return 0;
    jx::error_text err = nullptr;
    void* inst = t.create(&err);
    if (!inst) return 0;
    const jxfuzz::Sink before = jxfuzz::save(t, inst, false);

    server.panel->activate(version, (h.switches & 128) ? nullptr : global, inst, nullptr);
    if (h.confirmed == 0 && jxfuzz::save(t, inst, false).bytes != before.bytes) {
        jxfuzz::fail("a panel with no page confirmed changed the settings", server.entry->server_name);
    }
    if (h.open_pages > 0) jxfuzz::fail("a panel left a page undestroyed", server.entry->server_name);

    // Whatever the panel stored, the instance still saves, loads and evaluates.
    jxfuzz::reload_evaluate_destroy(t, inst, false);
    current = nullptr;
    return 0;
}
