// The panel frame: page centring and the slider conversions.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "frame/panel_frame.h"

namespace {

// A bare service table that records the page attributes it is given.
struct FakeServices {
    jx::PanelServices table{};
    jx::PanelDrawing drawing{};
    jx::DisplayMetrics metrics{1024, 768};
    std::vector<std::pair<int, int>> page_attributes;  // (attribute, value) in call order

    // A lambda that becomes a plain function pointer can not capture, so the services reach their
    // object through this pointer. It names the newest instance, so only one can be in use at a
    // time.
    static FakeServices* current;

    FakeServices() {
        current = this;
        table.set_page_attribute = [](jx::PanelPageHandle, std::int32_t a, const std::int32_t* v) {
            current->page_attributes.emplace_back(a, *v);
        };
        // Hands out the address of the member, so a test may change metrics after construction and
        // the next call sees it.
        drawing.display_metrics = []() -> const jx::DisplayMetrics* { return &current->metrics; };
        table.drawing = &drawing;
    }
};
FakeServices* FakeServices::current = nullptr;

TEST(PanelFrame, PlaceCenteredSetsSizeThenPosition) {
    struct Case {
        int screen_w, screen_h, w, h, x, y;
    };
    // Each position is half of screen minus page: (1024 - 580) / 2 = 222, and (800 - 1001) / 2 =
    // -100.5 becomes -100. In the last row the differences are -(2^32 - 1) and 2^32 - 1, which do
    // not fit in 32 bits although their halves do.
    const Case cases[] = {
        {1024, 768, 580, 480, 222, 144},
        {1023, 768, 580, 480, 221, 144},
        {800, 600, 1001, 300, -100, 150},  // truncated toward zero
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, -INT_MAX, INT_MAX},  // extremes: no overflow
    };
    for (const Case& c : cases) {
        FakeServices s;
        s.metrics = {c.screen_w, c.screen_h};
        int page = 0;
        jx::panel_place_centered(&s.table, &page, c.w, c.h);
        // Comparing the whole list also checks the order and that no other attribute is set.
        EXPECT_EQ(s.page_attributes, (std::vector<std::pair<int, int>>{
                                         {jx::attribute_width, c.w},
                                         {jx::attribute_height, c.h},
                                         {jx::attribute_x, c.x},
                                         {jx::attribute_y, c.y}}));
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
        // The stored value comes from the whole step shown, not from the input: on the bias scale
        // 0.5 shows as 78, and 78 stores 0.5066. The tolerance matches the four decimals of the
        // table.
        EXPECT_NEAR(jx::slider_stored(shown, c.scale), c.stored, 5e-5) << c.value;
    }
    EXPECT_EQ(jx::slider_stored(0, jx::slider_bias), 0.0);
    EXPECT_NEAR(jx::slider_stored(50, jx::slider_bias), 0.15, 1e-12);
    EXPECT_EQ(jx::slider_stored(100, jx::slider_bias), 1.0);
    EXPECT_EQ(jx::slider_stored(73, jx::slider_percent), 73 * 0.01);
    // Values no slider can show still convert without overflow.
    EXPECT_EQ(jx::slider_shown(1e300, jx::slider_percent), INT_MAX);
    // Casting a NaN to int is undefined in C++, so the conversion has to settle on 0 itself.
    EXPECT_EQ(jx::slider_shown(std::nan(""), jx::slider_bias), 0);
}

}  // namespace
