// Rain shader record: stored sequence, old-version loads, init repairs and drop tables, time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/settings_store.h"
#include "noise/noise_context.h"
#include "shaders/rain/rain.h"
#include "tests/test_support.h"

namespace {

using namespace jx;

// Owns one instance made by the shader's own create handler, so tests start from the defaults a
// host would get. The destructor releases it with free. Don't copy a RainPtr: both copies would
// hold the same pointer and free it twice.
struct RainPtr {
    RainInstance* p;
    RainPtr() {
        error_text err = nullptr;
        p = static_cast<RainInstance*>(jxtest::handler(jx::rain_handler_activate).create(&err));
    }
    ~RainPtr() { std::free(p); }
    RainInstance* operator->() const { return p; }
};

// Runs the save handler into a writer and returns the stored values as text, in stream order, so a
// test can pick one by its index.
std::vector<std::string> saved_values(const RainInstance& inst) {
    jxhost::SettingsWriter w(true);
    jxtest::handler(jx::rain_handler_activate).save(&inst, w.state());
    EXPECT_FALSE(w.malformed());
    return w.values();
}

TEST(RainSettings, OlderStreamsEndEarlyAndKeepWhatTheyLack) {
    struct Case {
        const char* text;
        bool has_rings;
        bool has_block;
    };
    // The leading number is the version, followed by size, center, intensity, contrast, bump depth
    // and wave speed. Version 10 goes straight on to the seed, 99; from 150 the ring width and
    // radius, 0.2 and 3.5, come before it. A loader that ignored the version would take the seed
    // for a ring width.
    const Case cases[] = {
        {" 10 2 3 4 5 6 7 0.25 0.75 1.5 2.5 99", false, false},
        {" 150 2 3 4 5 6 7 0.25 0.75 1.5 2.5 0.2 3.5 99", true, false},
        {" 200 2 3 4 5 6 7 0.25 0.75 1.5 2.5 0.2 3.5 99 1 0 1 1 1 1 1 1 1 10 20 30 0 "
         "0.5 0.5 0.5 0.5 0.5 0.5 0.5",
         true, true},
        // A newer version is read as the module's own.
        {" 300 2 3 4 5 6 7 0.25 0.75 1.5 2.5 0.2 3.5 99 1 0 1 1 1 1 1 1 1 10 20 30 0 "
         "0.5 0.5 0.5 0.5 0.5 0.5 0.5",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RainPtr inst;
        auto r = jxhost::SettingsReader::from_text(c.text);
        jxtest::handler(jx::rain_handler_activate).load(inst.p, r.state());
        // The shorter streams end at the seed, so reading further for the surface block would be
        // counted here.
        EXPECT_EQ(r.reads_past_end(), 0);
        EXPECT_EQ(inst->texture_size[0], 2);
        EXPECT_EQ(inst->texture_center[2], 7);
        EXPECT_EQ(inst->rain_intensity, 0.25);
        EXPECT_EQ(inst->contrast, 0.75);
        EXPECT_EQ(inst->surface.bump_depth, 1.5);
        EXPECT_EQ(inst->wave_speed, 2.5);
        EXPECT_EQ(inst->noise.seed, 99);
        EXPECT_EQ(inst->ring_width, c.has_rings ? 0.2 : 0.1);
        EXPECT_EQ(inst->max_ring_radius, c.has_rings ? 3.5 : 1.0);
        // Every block value checked here differs from its default, so a field that was skipped or
        // wrongly overwritten shows up.
        EXPECT_EQ(inst->surface.adjust_bump, c.has_block ? 1 : 0);
        EXPECT_EQ(inst->surface.adjust_color, c.has_block ? 0 : 1);
        EXPECT_EQ(inst->surface.adjust_roughness, c.has_block ? 1 : 0);
        EXPECT_EQ(inst->surface.color_rgb[2], c.has_block ? 30 : 0);
        EXPECT_EQ(inst->surface.bump_axis, c.has_block ? 0 : 1);
        EXPECT_EQ(inst->surface.specularity_target, c.has_block ? 0.5 : 0.0);
        EXPECT_EQ(inst->surface.roughness_target, c.has_block ? 0.5 : 0.0);
    }
}

TEST(RainSettings, InitRaisesNearZeroRatesAndKeepsTheRepair) {
    struct Case {
        double given;
        double after;
    };
    // A magnitude under 0.001 becomes plus 0.001 whatever its sign, so -0.0009 turns positive,
    // while -0.5 keeps its sign. The ring arithmetic divides by both rates, so neither may stay at
    // zero.
    const Case cases[] = {{0.0, 0.001}, {-0.0, 0.001}, {0.0009, 0.001}, {-0.0009, 0.001},
                          {0.001, 0.001}, {-0.5, -0.5},  {0.3, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        RainPtr inst;
        inst->rain_intensity = c.given;
        inst->wave_speed = c.given;
        rain_init(inst.p);
        EXPECT_EQ(inst->rain_intensity, c.after);
        EXPECT_EQ(inst->wave_speed, c.after);
    }
    RainPtr inst;
    inst->rain_intensity = 0;
    rain_init(inst.p);
    // Index 7 follows the version and six texture numbers. The repair is made in the instance
    // itself, so it is saved too.
    EXPECT_EQ(saved_values(*inst.p)[7], " 0.001000");
}

TEST(RainSettings, InitBuildsNonNegativeDropTablesFromTheSeed) {
    RainPtr inst;
    inst->noise.seed = 4444;
    rain_init(inst.p);
    NoiseContext raw{};
    raw.seed = 4444;
    // Built apart from the instance, because the instance's own tables have already lost their
    // signs.
    noise_tables_init(0.35, raw);
    // Flat gradient entries 512..767 and the value table, each made non-negative.
    for (int k = 0; k < noise_table_size; ++k) {
        EXPECT_EQ(rain_drop_counts(inst->noise)[k], std::fabs(gradient_table(raw)[512 + k])) << k;
        EXPECT_EQ(rain_drop_seeds(inst->noise)[k], std::fabs(value_table(raw)[k])) << k;
    }
    // The first value of seed 4444, after its sign is dropped.
    EXPECT_NEAR(rain_drop_seeds(inst->noise)[0], 0.44851815861115, 1e-14);
}

TEST(RainSettings, NewTimeScalesHostTimeByTheIntensityAndInitResetsIt) {
    RainPtr inst;
    rain_init(inst.p);
    EXPECT_EQ(rain_new_time(inst.p, 12, 4.0), nullptr);
    EXPECT_DOUBLE_EQ(inst->rain_time, 1.2);
    // The default intensity of 0.3 times host time 4.0 gives 1.2; the 12 plays no part.
    EXPECT_EQ(inst->rain_time, 0.3 * 4.0);
    // Running init again discards the time, so a new time has to be set after init, not before.
    rain_init(inst.p);
    EXPECT_EQ(inst->rain_time, 0.0);
}

}  // namespace
