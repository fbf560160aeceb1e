// What every panel shares: its activation's answers, its info line, its safety
// against failing services, and its place in the server table.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "host/host_services.h"
#include "panel_test_support.h"
#include "shaders/registry.h"
#include "tests/test_support.h"

namespace {

using namespace panel_test;

// The first page's info line: the banner and the version, in the layout each panel has.
std::string expected_info(const char* server) {
    const std::string b = banner();
    // The texts differ in more than the number: the noise panel puts the version before the
    // banner, and the last two have five blanks where the others have six.
    const std::map<std::string, std::string> lines = {
        {"JX_Brick2Shader", b + "      Version 2.40"}, {"JX_BumpyShader", b + "      Version 2.20"},
        {"JX_CellsShader", b + "      Version 2.30"},  {"JX_Noise2Shader", "Version 2.40      " + b},
        {"JX_RainShader", b + "      Version 2.00"},  {"JX_RivetsShader", b + "      Version 2.50"},
        {"JX_Scale2Shader", b + "     Version 2.10"}, {"JX_Shingle2Shader", b + "     Version 2.30"},
    };
    // A server without an entry gets an empty text, and the caller then skips the info line check.
    // A new shader needs an entry here to have its line checked.
    const auto it = lines.find(server);
    return it == lines.end() ? std::string() : it->second;
}

// An instance inside a buffer with guard bytes on both sides.
struct GuardedInstance {
    static constexpr std::size_t guard = 64;
    std::vector<unsigned char> buffer;
    std::size_t size;
    // The buffer holds 64 guard bytes, the instance, and 64 more: a record of 200 bytes makes 328,
    // with the instance at offsets 64 to 263. The handler creates a default instance, whose bytes
    // are copied in before it is freed.
    GuardedInstance(const PanelCase& p) : buffer(p.size + 2 * guard, 0xa5), size(p.size) {
        jx::error_text err = nullptr;
        void* fresh = jxtest::handler(p.handler).create(&err);
        std::memcpy(get(), fresh, size);
        std::free(fresh);
    }
    void* get() { return buffer.data() + guard; }
    bool guards_intact() const {
        for (std::size_t i = 0; i < guard; ++i) {
            // One index walks both guards, forward from the first byte and backward from the last.
            if (buffer[i] != 0xa5 || buffer[buffer.size() - 1 - i] != 0xa5) return false;
        }
        return true;
    }
};

TEST(Panels, ActivationAnswersAndInfoLine) {
    for (const PanelCase& p : all_panels()) {
        GuardedInstance inst(p);
        const std::vector<unsigned char> before = inst.buffer;
        jxhost::PanelHost host;
        // Versions 0 and 3 lie just outside the accepted ones and must be answered with 1.
        for (int version : {0, 3}) EXPECT_EQ(host.run(p.panel, inst.get(), version), 1) << p.server;
        {
            // Must be made before the switch is changed, and its block must end before the next
            // successful run, which needs the panel services again.
            jxhost::ScopedServiceSwitches restore;
            jxhost::host_service_switches().panel_services = false;
            EXPECT_EQ(host.run(p.panel, inst.get(), 2), 2) << p.server;
            EXPECT_TRUE(host.transcript()["events"].empty()) << p.server;
        }
        // Covers all the refused runs above: none may have touched the instance or its guards.
        EXPECT_EQ(inst.buffer, before) << p.server;
        EXPECT_EQ(host.run(p.panel, inst.get(), 1), 0) << p.server;
        const json& first = host.transcript()["pages"][0];
        const std::string info = expected_info(p.server);
        // The info line is expected to be the last control of the first page. Controls count from
        // 1, so its index equals their number.
        if (!info.empty()) expect_info(first, static_cast<int>(first["controls"].size()), info);
    }
}

// A service table that gives no page, no control, or a control whose every get fills
// the whole value record with extremes.
struct HostileServices {
    enum Mode { no_pages, no_controls, garbage } mode;
    jx::PanelServices table{};
    jx::PanelDrawing drawing{};
    jx::DisplayMetrics metrics{INT_MIN, INT_MAX};
    jx::PanelControl control{};
    int page = 0;
    static HostileServices* current;

    explicit HostileServices(Mode m) : mode(m) {
        current = this;
        table.create_page = [](const char*, const jx::PanelServices*) -> jx::PanelPageHandle {
            return current->mode == no_pages ? nullptr : &current->page;
        };
        table.destroy_page = [](jx::PanelPageHandle) {};
        table.open_page = [](jx::PanelPageHandle, std::int32_t) -> std::int32_t { return -1; };
        table.set_page_attribute = [](jx::PanelPageHandle, std::int32_t, const std::int32_t*) {};
        table.add_control = [](jx::PanelPageHandle, const char*, jx::ControlDescription* d,
                               const char*) -> jx::PanelControl* {
            std::memset(d, 0xff, sizeof *d);  // a host may scribble on the description too
            return current->mode == no_controls ? nullptr : &current->control;
        };
        // The record is first filled with 0xff, then an extreme integer goes to offsets 4, 8 and
        // 12 and a NaN to offset 16, so a panel meets a bad value whichever of these fields it
        // reads. The value attribute yields INT_MAX and every other attribute INT_MIN.
        control.get = [](jx::PanelControl*, std::int32_t attribute, jx::ControlValue* v) {
            std::memset(v, 0xff, sizeof *v);
            const std::int32_t big = attribute == jx::attribute_value ? INT_MAX : INT_MIN;
            for (int offset : {4, 8, 12}) std::memcpy(v->bytes + offset, &big, 4);
            const double nan = std::nan("");
            std::memcpy(v->bytes + 16, &nan, 8);
        };
        control.set = [](jx::PanelControl*, std::int32_t, const jx::ControlValue*) {};
        // A panel that asks for the screen size gets null and has to place its page without it.
        drawing.display_metrics = []() -> const jx::DisplayMetrics* { return nullptr; };
        table.drawing = &drawing;
    }
};
HostileServices* HostileServices::current = nullptr;

TEST(Panels, FailingServicesNeverWriteOutsideTheInstance) {
    // Static, so that the lambda below can use it without a capture and still convert to a plain
    // function pointer. It must be set before each panel runs.
    static const jx::PanelServices* table;
    // Answers every lookup with the same table, whatever name and version are asked for.
    const jx::HostGlobal global = [](const char*, std::int32_t) -> void* {
        return const_cast<jx::PanelServices*>(table);
    };
    for (const PanelCase& p : all_panels()) {
        for (auto mode : {HostileServices::no_pages, HostileServices::no_controls, HostileServices::garbage}) {
            HostileServices services(mode);
            table = &services.table;
            GuardedInstance inst(p);
            const std::vector<unsigned char> before = inst.buffer;
            // Called directly, with no PanelHost in between to catch misuse. The answer is 0 even
            // when no page could be made.
            EXPECT_EQ(p.panel(2, global, inst.get(), nullptr), 0) << p.server;
            EXPECT_TRUE(inst.guards_intact()) << p.server << " mode " << mode;
            // Without pages nothing is confirmed.
            if (mode == HostileServices::no_pages) {
                EXPECT_EQ(inst.buffer, before) << p.server;
            }
        }
    }
}

TEST(Panels, ServerTableListsSixteenServersInOrder) {
    const char* const names[] = {"JX_Brick2Shader", "JX_BumpyShader",  "JX_CellsShader",  "JX_Noise2Shader",
                                 "JX_RainShader",   "JX_RivetsShader", "JX_Scale2Shader", "JX_Shingle2Shader"};
    const jx::ServerEntry* e = jxtest::module().info().servers;
    // Each shader has two entries in a row, handler first: entry 5 is odd, so it is the
    // ShaderInterface of names[2], JX_CellsShader. The pointer moves along with i and ends on
    // entry 16.
    for (int i = 0; i < 16; ++i, ++e) {
        // Stops the test at a table that ends early, before the pointer can run past its end.
        ASSERT_NE(e->class_name, nullptr) << "entry " << i;
        EXPECT_STREQ(e->class_name, i % 2 == 0 ? "ShaderHandler" : "ShaderInterface") << "entry " << i;
        EXPECT_STREQ(e->server_name, names[i / 2]) << "entry " << i;
        EXPECT_NE(e->activate, nullptr);
    }
    // The table carries no count, so an entry of nulls has to mark its end.
    EXPECT_EQ(e->class_name, nullptr);
    EXPECT_EQ(e->server_name, nullptr);
    EXPECT_EQ(e->activate, nullptr);
    EXPECT_EQ(jxtest::module().servers(jx::class_shader_interface).size(), 8u);
}

}  // namespace
