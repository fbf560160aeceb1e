// Shingle shader record: defaults, stored sequence, old streams, init and the handler entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/settings_store.h"
#include "shaders/shingle2/shingle2.h"
#include "tests/test_support.h"

namespace {

using jx::Shingle2Instance;

// Checks the shingle record through its handler entries: what init derives, what a save and load
// preserve, and how streams of older versions are read. This wrapper creates a record with the
// handler's defaults and destroys it at scope end, so one wrapper must own one record. The helpers
// save to bytes or load from text, and the tests compare fields or whole byte sequences.
struct Shingle2Ptr {
    Shingle2Instance* p;
    Shingle2Ptr() {
        jx::error_text err = nullptr;
        p = static_cast<Shingle2Instance*>(jxtest::handler(jx::shingle2_handler_activate).create(&err));
        EXPECT_EQ(err, nullptr);
    }
    ~Shingle2Ptr() { jx::handler_destroy(p); }
    Shingle2Instance* operator->() const { return p; }
    Shingle2Instance& operator*() const { return *p; }
};

std::vector<unsigned char> save_binary(const Shingle2Instance& s) {
    jxhost::SettingsWriter w(false);
    jxtest::handler(jx::shingle2_handler_activate).save(&s, w.state());
    return w.bytes();
}

void load_text(Shingle2Instance& s, const std::string& text) {
    auto r = jxhost::SettingsReader::from_text(text);
    jxtest::handler(jx::shingle2_handler_activate).load(&s, r.state());
    // Zero means the load asked for no more values than the text holds; surplus values would not
    // show here.
    EXPECT_EQ(r.reads_past_end(), 0);
}

TEST(Shingle2Settings, InitDerivesColorsAndTheColorSeed) {
    Shingle2Ptr s;
    jx::shingle2_init(s.p);
    EXPECT_EQ(s->color_noise.seed, 20889);
    EXPECT_EQ(s->color_noise.value_weight, 0.34);
    EXPECT_EQ(s->alt_color_unit[1][1], 1.0);
    EXPECT_NEAR(s->noise_color_unit[0][0], 128.0 / 255, 1e-15);

    // Init runs again on the same record, so the color seed must follow the current seed. Seed 0
    // gives -10803 & 0x7fff = 21965, and INT32_MAX gives 21964. The expected value is computed in
    // 64 bits because INT32_MIN - 10803 overflows 32.
    for (std::int32_t seed : {0, INT32_MIN, INT32_MAX}) {
        s->shingle_noise.seed = seed;
        jx::shingle2_init(s.p);
        EXPECT_EQ(s->color_noise.seed, static_cast<std::int32_t>((static_cast<std::int64_t>(seed) - 10803) & 0x7fff))
            << seed;
    }
}

TEST(Shingle2Settings, BinaryRoundTripRestoresEveryStoredField) {
    Shingle2Ptr a;
    a->mapping = 2;
    a->axis = 0;
    a->texture_center[0] = -1.5;
    a->texture_center[2] = 1e-9;
    a->shingle_width = 0.31;
    // 1/7 has no exact binary form, so the equality below fails if the value is narrowed to float
    // on the way.
    a->shingle_height = 1.0 / 7.0;
    a->row_offset = 0.6;
    a->edge_width = 2.25;
    a->shingle_types = 3;
    a->shingle_noise.seed = -77;
    a->color_randomization = 0.01;
    a->size_randomization = 0.99;
    a->use_random_edging = 0;
    a->use_diffuse_gradient = 0;
    a->diffuse_min = 0.1;
    a->diffuse_max = 0.2;
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            a->alt_color[t][k] = 3 * t + k;
            a->noise_color[t][k] = 300 + t + k;
        }
        a->use_noise_coloring[t] = 1 - t;
        a->noise_size[t] = 0.7 + t;
        a->type_fraction[t] = 0.45 - t * 0.1;
    }
    const std::vector<unsigned char> bytes = save_binary(*a);
    Shingle2Ptr b;
    auto r = jxhost::SettingsReader::from_bytes(bytes);
    jxtest::handler(jx::shingle2_handler_activate).load(b.p, r.state());
    EXPECT_EQ(r.reads_past_end(), 0);
    // Saving the loaded copy compares the whole stored sequence at once. A field that save leaves
    // out would go unnoticed here, and a few values are also checked directly.
    EXPECT_EQ(save_binary(*b), bytes);
    EXPECT_EQ(b->shingle_noise.seed, -77);
    EXPECT_EQ(b->shingle_height, 1.0 / 7.0);
    EXPECT_EQ(b->texture_center[2], 1e-9);
}

TEST(Shingle2Settings, OldStreamsSkipTheLaterFields) {
    const std::string head = " 1 2 0.4 0.2 0.3 1.5 3 0.25 0.75";
    // Two groups of nine values, one per extra type and each ending in its fraction, then the
    // texture center and the seed.
    const std::string tail =
        " 11 12 13 0 14 15 16 2.0 0.05 21 22 23 1 24 25 26 3.0 0.15 1.0 2.0 3.0 99";
    struct Case {
        const char* version;
        const char* middle;
        int random_edging, diffuse_gradient;
        double diffuse_min, diffuse_max;
    };
    const Case cases[] = {
        {" 210", "", 5, 6, -1, -2},
        {" 220", " 0", 0, 6, -1, -2},
        {" 230", " 0 0 0.3 0.6", 0, 0, 0.3, 0.6},
        {" 231", " 0 0 0.3 0.6", 0, 0, 0.3, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Shingle2Ptr s;
        // Marker values that occur in none of the streams, so a field the stream lacks must still
        // hold its marker after loading. Version 220 adds one value, which turns 5 into 0 and
        // leaves 6, -1 and -2.
        s->use_random_edging = 5;
        s->use_diffuse_gradient = 6;
        s->diffuse_min = -1;
        s->diffuse_max = -2;
        load_text(*s, c.version + head + c.middle + tail);
        EXPECT_EQ(s->use_random_edging, c.random_edging);
        EXPECT_EQ(s->use_diffuse_gradient, c.diffuse_gradient);
        EXPECT_EQ(s->diffuse_min, c.diffuse_min);
        EXPECT_EQ(s->diffuse_max, c.diffuse_max);
        EXPECT_EQ(s->size_randomization, 0.75);
        EXPECT_EQ(s->alt_color[0][0], 11);  // the value after size_randomization or the new group
        EXPECT_EQ(s->type_fraction[1], 0.15);
        EXPECT_EQ(s->texture_center[2], 3.0);
        // The seed is the last value, so reading one too many or too few earlier would miss 99.
        EXPECT_EQ(s->shingle_noise.seed, 99);
    }
}

}  // namespace
