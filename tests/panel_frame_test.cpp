// The panel frame: page centring, slider conversions, the activation's answers,
// and a panel's behaviour against services that fail or return nonsense.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/panel_frame.h"
#include "host/host_services.h"
#include "panel_test_support.h"
#include "shaders/noise2/noise2.h"

namespace {

using namespace panel_test;

// A bare service table that records page attributes and answers as a test sets it up.
struct FakeServices {
    enum Mode { record_only, no_pages, no_controls, garbage } mode = record_only;
    jx::PanelServices table{};
    jx::PanelDrawing drawing{};
    jx::DisplayMetrics metrics{1024, 768};
    std::vector<std::pair<int, int>> page_attributes;  // (attribute, value) in call order
    jx::PanelControl control{};
    int page_token = 0;
    int pages_open = 0;

    static FakeServices* current;

    FakeServices() {
        current = this;
        table.create_page = [](const char*, const jx::PanelServices*) -> jx::PanelPageHandle {
            return current->mode == no_pages ? nullptr : &current->page_token;
        };
        table.destroy_page = [](jx::PanelPageHandle) {};
        table.open_page = [](jx::PanelPageHandle, std::int32_t) -> std::int32_t {
            ++current->pages_open;
            return 1;
        };
        table.set_page_attribute = [](jx::PanelPageHandle, std::int32_t a, const std::int32_t* v) {
            current->page_attributes.emplace_back(a, *v);
        };
        table.add_control = [](jx::PanelPageHandle, const char*, jx::ControlDescription*,
                               const char*) -> jx::PanelControl* {
            return current->mode == no_controls ? nullptr : &current->control;
        };
        // Every get fills the whole record with extreme values, tag included.
        control.get = [](jx::PanelControl*, std::int32_t, jx::ControlValue* v) {
            std::memset(v, 0xff, sizeof *v);
            std::int32_t big = INT_MIN;
            std::memcpy(v->bytes + 4, &big, 4);
            double nan = std::nan("");
            std::memcpy(v->bytes + 16, &nan, 8);
        };
        control.set = [](jx::PanelControl*, std::int32_t, const jx::ControlValue*) {};
        drawing.display_metrics = []() -> const jx::DisplayMetrics* { return &current->metrics; };
        table.drawing = &drawing;
    }
};
FakeServices* FakeServices::current = nullptr;

TEST(PanelFrame, PlaceCenteredSetsSizeThenPosition) {
    struct Case {
        int screen_w, screen_h, w, h, x, y;
    };
    const Case cases[] = {
        {1024, 768, 580, 480, 222, 144},
        {1023, 768, 580, 480, 221, 144},
        {800, 600, 1001, 300, -100, 150},  // truncated toward zero
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, 0, 0},  // extremes: no overflow
    };
    for (const Case& c : cases) {
        FakeServices s;
        s.metrics = {c.screen_w, c.screen_h};
        int page = 0;
        jx::panel_place_centered(&s.table, &page, c.w, c.h);
        const std::int64_t x = (std::int64_t{c.screen_w} - c.w) / 2, y = (std::int64_t{c.screen_h} - c.h) / 2;
        if (c.screen_w > 0) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
        EXPECT_EQ(s.page_attributes, (std::vector<std::pair<int, int>>{
                                         {jx::attribute_width, c.w},
                                         {jx::attribute_height, c.h},
                                         {jx::attribute_x, static_cast<int>(x)},
                                         {jx::attribute_y, static_cast<int>(y)}}));
    }
}

TEST(PanelFrame, SliderConversions) {
    struct Case {
        double value;
        jx::SliderScale scale;
        int shown;
        double stored;
    };
    const Case cases[] = {
        {0.126, jx::slider_percent, 13, 0.13}, {0.456, jx::slider_percent, 46, 0.46},
        {0.5, jx::slider_percent, 50, 0.5},    {0.333, jx::slider_percent, 33, 0.33},
        {0.335, jx::slider_percent, 34, 0.34}, {0.25, jx::slider_percent, 25, 0.25},
        {0.5, jx::slider_bias, 78, 0.5066},    {0.2, jx::slider_bias, 56, 0.2045},
        {0.15, jx::slider_bias, 50, 0.15},
    };
    for (const Case& c : cases) {
        const int shown = jx::slider_shown(c.value, c.scale);
        EXPECT_EQ(shown, c.shown) << c.value;
        EXPECT_NEAR(jx::slider_stored(shown, c.scale), c.stored, 5e-5) << c.value;
    }
    EXPECT_EQ(jx::slider_stored(0, jx::slider_bias), 0.0);
    EXPECT_NEAR(jx::slider_stored(50, jx::slider_bias), 0.15, 1e-12);
    EXPECT_EQ(jx::slider_stored(100, jx::slider_bias), 1.0);
    EXPECT_EQ(jx::slider_stored(73, jx::slider_percent), 73 * 0.01);
    // Values no slider can show still convert without overflow.
    EXPECT_EQ(jx::slider_shown(1e300, jx::slider_percent), INT_MAX);
    EXPECT_EQ(jx::slider_shown(std::nan(""), jx::slider_bias), 0);
}

TEST(PanelFrame, ActivationAnswers) {
    jx::Noise2Instance inst{};
    jx::noise2_defaults(inst);
    const jx::Noise2Instance before = inst;
    jxhost::PanelHost host;
    for (int version : {0, 3, -1}) EXPECT_EQ(host.run(jx::noise2_panel_activate, &inst, version), 1);
    EXPECT_TRUE(host.transcript()["events"].empty());
    EXPECT_EQ(host.run(jx::noise2_panel_activate, &inst, 1), 0);
    {
        jxhost::ScopedServiceSwitches restore;
        jxhost::host_service_switches().panel_services = false;
        EXPECT_EQ(host.run(jx::noise2_panel_activate, &inst, 2), 2);
        EXPECT_TRUE(host.transcript()["events"].empty());
    }
    EXPECT_TRUE(same_bytes(before, inst));
}

// Whatever the services do, the panel writes only inside its instance.
TEST(PanelFrame, FailingServicesNeverWriteOutsideTheInstance) {
    constexpr std::size_t guard = 64;
    for (auto mode : {FakeServices::no_pages, FakeServices::no_controls, FakeServices::garbage}) {
        FakeServices s;
        s.mode = mode;
        s.metrics = {INT_MIN, INT_MAX};
        std::vector<unsigned char> buffer(sizeof(jx::Noise2Instance) + 2 * guard, 0xa5);
        jx::Noise2Instance inst{};
        jx::noise2_defaults(inst);
        std::memcpy(buffer.data() + guard, &inst, sizeof inst);
        static const jx::PanelServices* table;
        table = &s.table;
        const jx::HostGlobal global = [](const char*, std::int32_t) -> void* {
            return const_cast<jx::PanelServices*>(table);
        };
        EXPECT_EQ(jx::noise2_panel_activate(2, global, buffer.data() + guard, nullptr), 0);
        for (std::size_t i = 0; i < guard; ++i) {
            ASSERT_EQ(buffer[i], 0xa5) << "mode " << mode;
            ASSERT_EQ(buffer[buffer.size() - 1 - i], 0xa5) << "mode " << mode;
        }
        jx::Noise2Instance after;
        std::memcpy(&after, buffer.data() + guard, sizeof after);
        if (mode != FakeServices::garbage) {
            EXPECT_TRUE(same_bytes(inst, after)) << "mode " << mode;
        }
        if (mode == FakeServices::no_pages) {
            EXPECT_EQ(s.pages_open, 0);
        }
    }
}

}  // namespace
