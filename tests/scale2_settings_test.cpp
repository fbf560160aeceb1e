// Scale shader record: defaults, stored sequence, old streams, init and the handler entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/settings_store.h"
#include "shaders/scale2/scale2.h"
#include "tests/test_support.h"

namespace {

using jx::Scale2Instance;

// Owns one instance made by the shader's handler and gives it back through handler_destroy at the
// end of the scope. Each instance must have a single owner, since the destructor releases it
// unconditionally. A creation error is reported as a test failure here.
struct Scale2Ptr {
    Scale2Instance* p;
    Scale2Ptr() {
        jx::error_text err = nullptr;
        p = static_cast<Scale2Instance*>(jxtest::handler(jx::scale2_handler_activate).create(&err));
        EXPECT_EQ(err, nullptr);
    }
    ~Scale2Ptr() { jx::handler_destroy(p); }
    Scale2Instance* operator->() const { return p; }
    Scale2Instance& operator*() const { return *p; }
};

std::vector<unsigned char> save_binary(const Scale2Instance& s) {
    jxhost::SettingsWriter w(false);
    jxtest::handler(jx::scale2_handler_activate).save(&s, w.state());
    return w.bytes();
}

void load_text(Scale2Instance& s, const std::string& text) {
    auto r = jxhost::SettingsReader::from_text(text);
    jxtest::handler(jx::scale2_handler_activate).load(&s, r.state());
    // Loading must not ask for more values than the text holds. A stream one value short for its
    // version would show up here.
    EXPECT_EQ(r.reads_past_end(), 0);
}

// These values are checked straight after creation, before scale2_init, so they come from the
// defaults alone. The four turbulence settings are not part of the stored record, which makes
// creation the place where a loaded shader gets them.
TEST(Scale2Settings, TurbulenceHasItsUnstoredDefaults) {
    Scale2Ptr s;
    EXPECT_EQ(s->scale_noise.seed, 31060);
    EXPECT_EQ(jx::scale2_omega(*s), 0.5);
    EXPECT_EQ(jx::scale2_turbulence(*s), 0.06);
    EXPECT_EQ(jx::scale2_turbulence_octaves(*s), 2.1);
    EXPECT_EQ(s->turbulence_noise.reserved, 0.3);
    EXPECT_EQ(jx::scale2_turbulence_size(*s), 0.4);
}

TEST(Scale2Settings, InitDerivesSizesColorsAndSeeds) {
    Scale2Ptr s;
    jx::scale2_init(s.p);
    EXPECT_DOUBLE_EQ(s->half_width, 0.05);
    EXPECT_DOUBLE_EQ(s->half_height, 0.05);
    EXPECT_NEAR(s->curvature, 40.0, 1e-12);  // 39.99999999999999 in doubles
    // Both seeds follow from 31060 and are cut to 15 bits: 31060 - 4472 = 26588 here, and 31060 -
    // 21520 = 9540 for the turbulence.
    EXPECT_EQ(s->color_noise.seed, 26588);
    EXPECT_EQ(s->turbulence_noise.seed, 9540);
    // Color channels are stored as integers up to 255 and divided into the range 0 to 1, so 255
    // must give exactly 1.0.
    EXPECT_EQ(s->alt_color_unit[0][0], 1.0);
    EXPECT_EQ(s->noise_color_unit[0][2], 1.0);
    EXPECT_EQ(s->noise_color_unit[1][0], 0.0);
    EXPECT_EQ(s->turbulence_noise.value_weight, 0.3);

    // A seed at the end of the 32-bit range derives without overflow.
    s->scale_noise.seed = INT32_MIN;
    jx::scale2_init(s.p);
    EXPECT_EQ(s->color_noise.seed, 28296);  // (0x80000000 - 4472) AND 0x7fff
    // The same rule at the lowest seed: 0x80000000 - 21520 has the low 15 bits 32768 - 21520 =
    // 11248.
    EXPECT_EQ(s->turbulence_noise.seed, 11248);
}

TEST(Scale2Settings, BinaryRoundTripRestoresStoredFieldsAndNotTheTurbulence) {
    Scale2Ptr a;
    a->geometry = 1;
    a->mapping = 3;
    a->axis = 0;
    a->min_diffusion = 0.123456789;
    a->max_diffusion = 0.987654321;
    a->scale_width = 0.25;
    // One third needs all the digits of a double, so a stream that rounded would fail the exact
    // check after loading.
    a->scale_height = 1.0 / 3.0;
    a->color_randomization = 0.15;
    a->scale_types = 3;
    a->use_turbulence = 1;
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            a->alt_color[t][k] = 10 * t + k + 1;
            // Every element gets its own value, so swapped or skipped entries can't cancel out.
            // The negative numbers and the switches 7 and 8 also show that the stream neither
            // clamps nor normalizes what it stores.
            a->noise_color[t][k] = -(10 * t + k + 1);
        }
        a->type_fraction[t] = 0.11 + t;
        a->use_noise_coloring[t] = 7 + t;
        a->noise_size[t] = 2.5e-7 + t;
    }
    jx::scale2_omega(*a) = 0.9;
    jx::scale2_turbulence(*a) = 0.5;
    jx::scale2_turbulence_octaves(*a) = 5;
    jx::scale2_turbulence_size(*a) = 2;

    const std::vector<unsigned char> bytes = save_binary(*a);
    Scale2Ptr b;
    auto r = jxhost::SettingsReader::from_bytes(bytes);
    jxtest::handler(jx::scale2_handler_activate).load(b.p, r.state());
    EXPECT_EQ(r.reads_past_end(), 0);
    // Saving the loaded copy again compares all stored fields at once, including those without a
    // check of their own.
    EXPECT_EQ(save_binary(*b), bytes);
    EXPECT_EQ(b->scale_height, 1.0 / 3.0);
    EXPECT_EQ(b->noise_color[1][2], -13);
    EXPECT_EQ(b->use_turbulence, 1);
    // The four turbulence values changed in a were never written, so b still has its defaults from
    // creation. Only the switch above travels with the stream.
    EXPECT_EQ(jx::scale2_omega(*b), 0.5);
    EXPECT_EQ(jx::scale2_turbulence(*b), 0.06);
    EXPECT_EQ(jx::scale2_turbulence_octaves(*b), 2.1);
    EXPECT_EQ(jx::scale2_turbulence_size(*b), 0.4);
}

TEST(Scale2Settings, OldStreamHasNoTurbulenceSwitch) {
    // Nine values follow the version, with geometry first, axis third, color_randomization eighth
    // and scale_types last.
    const std::string after_version =
        " 1 0 2 0.5 0.9 0.2 0.3 0.4 3";
    // Each type takes nine values: alternate color, fraction, coloring switch, noise color and
    // noise size.
    const std::string types =
        " 10 20 30 0.25 0 40 50 60 2.0 70 80 90 0.35 1 100 110 120 3.0";
    Scale2Ptr s;
    // Set to the opposite of the created state or of the streamed 0, so that a kept value can be
    // told from one that was loaded.
    s->use_turbulence = 1;
    load_text(*s, " 200" + after_version + types);
    EXPECT_EQ(s->use_turbulence, 1);  // kept
    EXPECT_EQ(s->geometry, 1);
    EXPECT_EQ(s->axis, 2);
    EXPECT_EQ(s->color_randomization, 0.4);
    EXPECT_EQ(s->scale_types, 3);
    EXPECT_EQ(s->alt_color[0][0], 10);  // the value after scale_types
    EXPECT_EQ(s->type_fraction[0], 0.25);
    EXPECT_EQ(s->use_noise_coloring[0], 0);
    EXPECT_EQ(s->noise_size[1], 3.0);

    // From 210 on (and above, read as 210) the switch is there.
    for (const char* version : {" 210", " 999"}) {
        Scale2Ptr t;
        t->use_turbulence = 1;
        // The switch sits between scale_types and the first type. If it were not read, its 0 would
        // become alt_color[0][0] and shift everything after it, which the checks on the first and
        // last type values would reveal.
        load_text(*t, version + after_version + " 0" + types);
        EXPECT_EQ(t->use_turbulence, 0) << version;
        EXPECT_EQ(t->alt_color[0][0], 10) << version;
        EXPECT_EQ(t->noise_size[1], 3.0) << version;
    }
}

}  // namespace
