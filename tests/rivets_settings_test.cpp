// Rivets shader record: stored sequence, old-version loads, init, and the handler
// activation's item-info rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/settings_store.h"
#include "noise/fractal.h"
#include "noise/noise.h"
#include "shaders/rivets/rivets.h"
#include "tests/test_support.h"

namespace {

using namespace jx;

// Owns an instance made by the handler's create and releases it with free. It must not be copied,
// since both copies would free the same pointer.
struct RivetsPtr {
    RivetsInstance* p;
    RivetsPtr() {
        error_text err = nullptr;
        p = static_cast<RivetsInstance*>(jxtest::handler(jx::rivets_handler_activate).create(&err));
    }
    ~RivetsPtr() { std::free(p); }
    RivetsInstance* operator->() const { return p; }
};

TEST(RivetsSettings, NoiseContextsHaveTheirUnstoredDefaults) {
    RivetsPtr inst;
    // rivets_init has not run here, so these values come from create alone.
    EXPECT_EQ(inst->noise.seed, 29478);
    EXPECT_EQ(inst->panel_noise_context.fractal_dimension, 0.9);
    EXPECT_EQ(inst->panel_noise_context.octaves, 2.89);
    EXPECT_EQ(inst->noise.fractal_dimension, 0.3);
}

TEST(RivetsSettings, OlderStreamsFollowTheirVersionRules) {
    // Holds the fields whose outcome depends on the stream version. The fields common to the
    // streams are checked against literals in the loop.
    struct Case {
        const char* text;
        double edge_depth;
        std::int32_t use_panel_noise;
        std::int32_t spare_flag;
        double sizes[3];
        double noise_strength;
        double color_randomization;
    };
    // Common head: mapping 1, axis 0, centre 0.5, radii 2 and 3, four flags 0, panel 2 x 2,
    // edges 1.5, counts 5 x 6, three flags 0; then rivet color 10 20 30, depth 4.
    const Case cases[] = {
        {" 200 1 0 0.5 0.5 0.5 2 3 0 0 0 0 2 2 1.5 1.5 5 6 0 0 0 10 20 30 4 0.7",
         4, 1, 7, {0.9, 0.9, 0.9}, 0.5, 0.2},
        {" 205 1 0 0.5 0.5 0.5 2 3 0 0 0 0 2 2 1.5 1.5 5 6 0 0 0 10 20 30 4 6 0.7",
         6, 1, 7, {0.9, 0.9, 0.9}, 0.5, 0.2},
        {" 220 1 0 0.5 0.5 0.5 2 3 0 0 0 0 2 2 1.5 1.5 5 6 0 0 0 0 10 20 30 4 6 0.7 0.7 0.25 0.75",
         6, 0, 7, {0.7, 0.7, 0.7}, 0.25, 0.75},
        {" 230 1 0 0.5 0.5 0.5 2 3 0 0 0 0 2 2 1.5 1.5 5 6 0 0 0 0 5 10 20 30 4 6 0.7 0.4 0.25 0.75",
         6, 0, 5, {0.4, 0.4, 0.4}, 0.25, 0.75},
        {" 250 1 0 0.5 0.5 0.5 2 3 0 0 0 0 2 2 1.5 1.5 5 6 0 0 0 0 5 10 20 30 4 6 0.7 0.1 0.2 0.3 0.25 0.75",
         6, 0, 5, {0.1, 0.2, 0.3}, 0.25, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RivetsPtr inst;
        // Values a stream that lacks them must leave alone.
        inst->spare_flag = 7;
        inst->panel_noise_size[0] = inst->panel_noise_size[1] = inst->panel_noise_size[2] = 0.9;
        auto r = jxhost::SettingsReader::from_text(c.text);
        jxtest::handler(jx::rivets_handler_activate).load(inst.p, r.state());
        // Catches a loader that expects more fields than the version stored.
        EXPECT_EQ(r.reads_past_end(), 0);
        EXPECT_EQ(inst->mapping, 1);
        EXPECT_EQ(inst->axis, 0);
        EXPECT_EQ(inst->texture_center[2], 0.5);
        EXPECT_EQ(inst->rivet_radius_x, 2);
        EXPECT_EQ(inst->rivet_radius_y, 3);
        EXPECT_EQ(inst->double_rivets_x, 0);
        EXPECT_EQ(inst->panel_edge_y, 0);
        EXPECT_EQ(inst->panel_size_y, 2);
        EXPECT_EQ(inst->edge_width_x, 1.5);
        EXPECT_EQ(inst->rivets_per_panel_x, 5);
        EXPECT_EQ(inst->rivets_per_panel_y, 6);
        EXPECT_EQ(inst->adjust_rivet_color, 0);
        EXPECT_EQ(inst->adjust_bump, 0);
        EXPECT_EQ(inst->set_rivet_specularity, 0);
        EXPECT_EQ(inst->rivet_color[0], 10);
        EXPECT_EQ(inst->rivet_color[2], 30);
        EXPECT_EQ(inst->rivet_depth, 4);
        EXPECT_EQ(inst->rivet_specularity, 0.7);
        // Version 200 has no edge depth of its own, so the rivet depth of 4 is used for both.
        EXPECT_EQ(inst->edge_depth, c.edge_depth);
        EXPECT_EQ(inst->use_panel_noise, c.use_panel_noise);
        EXPECT_EQ(inst->spare_flag, c.spare_flag);
        // Versions 220 and 230 store a single size, which must be spread over the three axes.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(inst->panel_noise_size[k], c.sizes[k]);
        EXPECT_EQ(inst->noise_strength, c.noise_strength);
        EXPECT_EQ(inst->color_randomization, c.color_randomization);
    }
}

TEST(RivetsSettings, InitDerivesSpacingRadiusColorAndThePanelNoise) {
    RivetsPtr inst;
    rivets_init(inst.p);
    EXPECT_DOUBLE_EQ(inst->rivet_spacing_x, 0.1);
    EXPECT_DOUBLE_EQ(inst->rivet_spacing_y, 0.1);
    EXPECT_DOUBLE_EQ(std::sqrt(inst->rivet_radius_sq), 0.008);  // the rivet's half-axis
    // The byte 150 becomes about 0.588. Equality is exact, so computing it another way could fail
    // in the last bit.
    EXPECT_EQ(inst->rivet_color_unit[1], 150 * 0.00392156862745098);
    // This is the base seed plus the panel offset: 29478 - 11119 = 18359.
    EXPECT_EQ(inst->panel_noise_context.seed, 18359);

    // Rebuilds both noise contexts independently, so that a match shows init filled the tables
    // from the right seeds. The copied tables are cleared first, leaving the comparison to rest on
    // what fbm_init writes.
    NoiseContext shade{};
    shade.seed = 29478;
    value_table_init(shade);
    NoiseContext mottle = inst->panel_noise_context;
    std::memset(mottle.tables, 0, sizeof mottle.tables);
    fbm_init(mottle);
    EXPECT_EQ(value_noise(2, 3, 117, inst->noise), value_noise(2, 3, 117, shade));
    EXPECT_EQ(fbm(0.3, 0.7, 0.1, inst->panel_noise_context), fbm(0.3, 0.7, 0.1, mottle));

    EXPECT_EQ(derived_seed(5, rivets_panel_seed_offset), 21654);  // -11114 & 0x7fff
    // The sum would overflow as a signed value, so it has to wrap as unsigned before masking. The
    // result is 32768 - 11119 = 21649.
    EXPECT_EQ(derived_seed(INT32_MIN, rivets_panel_seed_offset), (0x80000000u - 11119u) & 0x7fffu);
}

// The host's lookup as a test sees it: what was asked, and whether the service exists.
struct Lookup {
    // The lookup is passed as a plain function pointer that carries no state, so its switch and
    // records are static. Each case has to set has_item_info and reset calls itself.
    static inline bool has_item_info = true;
    static inline int calls = 0;
    static inline std::string last_name;
    // Starts at -1 so that the 0 expected later must come from a real call.
    static inline std::int32_t last_use = -1;
    static void* global(const char* name, std::int32_t use) {
        ++calls;
        last_name = name;
        last_use = use;
        static int dummy;
        return has_item_info && last_name == "LW Item Info 2" ? &dummy : nullptr;
    }
};

const char* host_description() { return "left by the host"; }

TEST(RivetsSettings, ActivationNeedsItemInfoButFillsTheTableEitherWay) {
    // A recognisable function address placed in the table beforehand shows whether activation
    // wrote the description slot.
    const auto sentinel = &host_description;
    struct Case {
        std::int32_t version;
        bool has_service;
        std::int32_t result;
        bool filled;
        bool description_filled;
        bool asked;
    };
    // Versions 0 and 3 return 1 with the table untouched and no lookup made. Version 1 fills the
    // table but leaves the description, and version 2 fills that too. A missing service changes
    // the result to 2, yet the table is still filled.
    const Case cases[] = {
        {0, true, 1, false, false, false}, {3, true, 1, false, false, false}, {1, true, 0, true, false, true},
        {2, true, 0, true, true, true},    {2, false, 2, true, true, true},   {1, false, 2, true, false, true},
    };
    const ShaderHandlerTable full = jxtest::handler(rivets_handler_activate);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.has_service);
        Lookup::has_item_info = c.has_service;
        Lookup::calls = 0;
        ShaderHandlerTable t{};
        t.description = sentinel;
        EXPECT_EQ(rivets_handler_activate(c.version, &Lookup::global, &t, nullptr), c.result);
        // The null check matters for refused versions, where the zeroed table must stay empty.
        EXPECT_EQ(t.create != nullptr && t.create == full.create, c.filled);
        EXPECT_EQ(t.evaluate != nullptr && t.evaluate == full.evaluate, c.filled);
        EXPECT_EQ(t.new_time == &handler_new_time_none, c.filled);
        EXPECT_EQ(t.description != sentinel && t.description == full.description, c.description_filled);
        // The check above would also pass if some other pointer had been written, so the sentinel
        // itself is compared.
        if (!c.description_filled) {
            EXPECT_EQ(t.description, sentinel);
        }
        EXPECT_EQ(Lookup::calls, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(Lookup::last_name, "LW Item Info 2");
            EXPECT_EQ(Lookup::last_use, 0);
        }
    }
    // A host that hands over no lookup at all has no service either.
    ShaderHandlerTable t{};
    // A null lookup must not be called. The result is 2, as for a missing service, and the table
    // is filled all the same.
    EXPECT_EQ(rivets_handler_activate(2, nullptr, &t, nullptr), 2);
    EXPECT_EQ(t.create, full.create);
}

}  // namespace
