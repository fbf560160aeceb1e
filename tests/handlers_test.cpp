// Every shader the module offers, driven through its handler table as a host drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "frame/sample_channels.h"
#include "host/settings_store.h"
#include "host/shade_sample.h"
#include "host/shader_instance.h"
#include "shaders/catalogue.h"
#include "tests/test_support.h"

namespace {

// What one shader reports about itself; the flags and description come from its handler table, the
// version from its settings table.
struct Expected {
    std::int32_t flags;
    const char* description;
    std::int32_t version;
};

// Keyed by server name. A shader missing from this map is not a failure, since the lookup in the
// test then skips the fixed comparison.
const std::map<std::string, Expected> expected = {
    {"JX_Brick2Shader", {27, "Brick2 Shader", 240}},     {"JX_BumpyShader", {511, "Bumpy Shader", 220}},
    {"JX_CellsShader", {11, "Cells Shader", 230}},       {"JX_Noise2Shader", {511, "JX_Noise2 Shader", 240}},
    {"JX_RainShader", {511, "Rain Shader", 200}},        {"JX_RivetsShader", {27, "Rivets Shader", 250}},
    {"JX_Scale2Shader", {27, "Scale2 Shader", 210}},     {"JX_Shingle2Shader", {27, "Shingle2 Shader", 230}},
};

class Handlers : public ::testing::TestWithParam<std::string> {};

// The parameters come from the module itself, so a handler added there runs through every test of
// this suite without an edit here.
std::vector<std::string> handler_names() { return jxtest::module().servers(jx::class_shader_handler); }

TEST_P(Handlers, ConstantsAndStoredVersion) {
    jxhost::ShaderInstance s(jxtest::module(), GetParam());
    const jx::ShaderSettings* table = jx::find_shader_settings(GetParam());
    ASSERT_NE(table, nullptr);
    // Starts as the shader's own account of itself, so the checks after the lookup work for listed
    // and unlisted shaders alike.
    Expected want{s.table().flags(), s.table().description(), table->format_version};
    // The shaders the module had when this was written are held to their published
    // constants; a later one to its own table and sound values.
    if (auto it = expected.find(GetParam()); it != expected.end()) {
        EXPECT_EQ(want.flags, it->second.flags);
        EXPECT_STREQ(want.description, it->second.description);
        EXPECT_EQ(want.version, it->second.version);
        // From here the saved forms are held to the listed version, even if the shader's own table
        // disagreed above, because EXPECT lets the test go on.
        want = it->second;
    }
    EXPECT_EQ(want.flags & ~jx::channel_all, 0);
    EXPECT_GT(std::strlen(want.description), 0u);
    std::string line = s.save_text();
    // rfind with position 0 can match only at the start, so this means "begins with". A version of
    // 240 must open the line as " 240 ", with a space on both sides.
    EXPECT_EQ(line.rfind(" " + std::to_string(want.version) + " ", 0), 0u) << line;
    auto bytes = s.save_binary();
    ASSERT_GE(bytes.size(), 4u);
    // The binary form opens with the version, high byte first: 240 is stored as 0, 0, 0, 240.
    std::int32_t v = (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    EXPECT_EQ(v, want.version);
}

TEST_P(Handlers, CreateLeavesErrorUntouched) {
    jx::ShaderHandlerTable t;
    jxhost::activate_handler(jxtest::module(), GetParam(), t);
    jx::error_text err = "untouched";
    void* inst = t.create(&err);
    ASSERT_NE(inst, nullptr);
    EXPECT_STREQ(err, "untouched");
    // new_time comes ahead of init here, the reverse of the order in the rendering tests, and both
    // calls must still return null.
    EXPECT_EQ(t.new_time(inst, 12, 0.5), nullptr);
    EXPECT_EQ(t.init(inst), nullptr);
    t.cleanup(inst);
    t.destroy(inst);
}

TEST_P(Handlers, SaveLoadRoundTrips) {
    jxhost::ShaderInstance a(jxtest::module(), GetParam());
    // Binary: bit for bit.
    auto bytes = a.save_binary();
    jxhost::ShaderInstance b(jxtest::module(), GetParam());
    b.load_binary(bytes);
    EXPECT_EQ(b.save_binary(), bytes);
    // Text: the six-decimal form is a fixed point of save and load.
    std::string text = a.save_text();
    jxhost::ShaderInstance c(jxtest::module(), GetParam());
    c.load_text(text);
    EXPECT_EQ(c.save_text(), text);
}

jx::ShadeSample sample_at(double x, double y, double z) {
    jx::ShadeSample s = jxhost::default_sample();
    s.object_position[0] = x;
    s.object_position[1] = y;
    s.object_position[2] = z;
    s.spot_size = 0.002;
    // A tilted normal and a rotation, so bumps and projections take real paths.
    const double c = std::cos(0.3), si = std::sin(0.3);
    // The two matrices turn by 0.3 radians about the y axis in opposite senses. Each is the
    // transpose of the other, so they are inverses, and a change to one needs the same change to
    // the other.
    const double rot[9] = {c, 0, -si, 0, 1, 0, si, 0, c};
    const double inv[9] = {c, 0, si, 0, 1, 0, -si, 0, c};
    std::memcpy(s.object_transform, rot, sizeof rot);
    std::memcpy(s.world_transform, inv, sizeof inv);
    s.world_normal[0] = 0.3;
    s.world_normal[1] = 0.4;
    // Keeps the normal at unit length: 0.3 * 0.3 + 0.4 * 0.4 = 0.25, which leaves 0.75 for the
    // square of z.
    s.world_normal[2] = std::sqrt(1 - 0.25);
    return s;
}

// Every double a shader may write, channel after channel.
std::vector<double> channels(const jx::ShadeSample& s) {
    std::vector<double> v;
    for (const jx::SampleChannel& c : jx::sample_channels) {
        const double* d = jx::channel_values(s, c);
        v.insert(v.end(), d, d + c.count);
    }
    return v;
}

// Comparing bytes is stricter than comparing doubles: 0.0 and -0.0 count as different, while two
// NaNs with the same bits count as equal.
std::vector<unsigned char> bits(const jx::ShadeSample& s) {
    std::vector<double> c = channels(s);
    std::vector<unsigned char> v(c.size() * sizeof(double));
    std::memcpy(v.data(), c.data(), v.size());
    return v;
}

TEST_P(Handlers, CopyAfterInitRendersTheSame) {
    jxhost::ShaderInstance a(jxtest::module(), GetParam());
    a.init();
    a.new_time(3, 0.75);
    jxhost::ShaderInstance b(a);  // create + the handler's copy, no init
    for (int i = 0; i < 50; ++i) {
        jx::ShadeSample s1 = sample_at(0.137 * i - 2.0, 0.071 * i, 0.3 - 0.05 * i);
        // Copied before either evaluate, so both instances start from identical samples and a
        // difference can come only from the instances.
        jx::ShadeSample s2 = s1;
        a.evaluate(s1);
        b.evaluate(s2);
        EXPECT_EQ(bits(s1), bits(s2)) << i;
    }
}

TEST_P(Handlers, HostilePositionsNeverWriteNaN) {
    jxhost::ShaderInstance a(jxtest::module(), GetParam());
    a.init();
    a.new_time(1, 1e9);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 2147483648.0 is one past the largest 32-bit integer and -2147483649.5 lies below the
    // smallest, so a cell number can't simply be cast from them. 1e-320 is subnormal.
    const double values[] = {0.0, -0.0, 1e300, -1e300, 2147483648.0, -2147483649.5, 1e-320, inf, -inf, nan};
    for (double x : values) {
        // A y of 0.5 keeps one coordinate ordinary while x and z take the extreme value; the
        // second round gives it to all three.
        for (double y : {0.5, x}) {
            jx::ShadeSample s = sample_at(x, y, -x);
            a.evaluate(s);
            std::vector<double> c = channels(s);
            for (std::size_t k = 0; k < c.size(); ++k) {
                // Only NaN is refused; an infinite result passes.
                EXPECT_FALSE(std::isnan(c[k])) << "position " << x << ", channel " << k;
            }
        }
    }
    // A zero spot size and a zero-length normal.
    jx::ShadeSample s = sample_at(0.25, 0.5, 0.75);
    s.spot_size = 0;
    // Normalising this vector by its length would divide 0 by 0, which gives NaN.
    s.world_normal[0] = s.world_normal[1] = s.world_normal[2] = 0;
    a.evaluate(s);
    std::vector<double> c = channels(s);
    for (std::size_t k = 0; k < c.size(); ++k) EXPECT_FALSE(std::isnan(c[k])) << "channel " << k;
}

// Bakes and hosts rely on it: evaluate leaves every byte of the sample outside the
// channels its flags name as it was, at the defaults and with every switch on.
TEST_P(Handlers, EvaluateChangesOnlyTheChannelsItsFlagsName) {
    const jx::ShaderSettings* table = jx::find_shader_settings(GetParam());
    ASSERT_NE(table, nullptr);
    std::map<std::string, std::string> switches;
    for (const jx::SettingEntry& e : table->entries) {
        // A whole number limited to 0 and 1 is taken for a switch; other settings keep their
        // defaults in both rounds.
        if (e.kind == jx::SettingKind::long32 && e.has_range && e.range.min == 0 && e.range.max == 1) {
            switches[e.name] = "1";
        }
    }
    for (const auto& settings : {std::map<std::string, std::string>{}, switches}) {
        jxhost::ShaderInstance a(jxtest::module(), GetParam());
        a.load_text(jxtest::settings_line(GetParam(), settings));
        a.init();
        a.new_time(4, 1.25);
        // Read from the instance after its settings are loaded, so each round is judged by the
        // flags reported under those settings.
        const std::int32_t flags = a.flags();
        int changed = 0;
        for (int i = 0; i < 200; ++i) {
            jx::ShadeSample s = sample_at(0.113 * i - 11.0, 0.057 * i - 3.0, 0.29 - 0.031 * i);
            s.diffuse = 0.3;  // away from every default a shader might write back
            const jx::ShadeSample before = s;
            a.evaluate(s);
            auto* after_bytes = reinterpret_cast<unsigned char*>(&s);
            const auto* before_bytes = reinterpret_cast<const unsigned char*>(&before);
            std::vector<bool> owned(sizeof s, false);
            for (const jx::SampleChannel& c : jx::sample_channels) {
                if (!(flags & c.flag)) continue;
                // A channel covers count doubles from its offset, so one with three values owns 24
                // bytes.
                for (std::size_t b = 0; b < c.count * sizeof(double); ++b) owned[c.offset + b] = true;
            }
            for (std::size_t b = 0; b < sizeof s; ++b) {
                if (owned[b]) {
                    // A shader need not alter every byte it owns at each point, so changes are
                    // only counted here and the total is checked after all 200 samples.
                    changed += after_bytes[b] != before_bytes[b];
                } else {
                    ASSERT_EQ(after_bytes[b], before_bytes[b]) << "byte " << b << " at sample " << i;
                }
            }
        }
        // Without this, an evaluate that did nothing would pass the byte comparison.
        EXPECT_GT(changed, 0) << "the pattern changed nothing at all";
    }
}

// The server name becomes the test name. GoogleTest takes only letters, digits and underscores
// there, so a server name with any other character would need converting in the lambda.
INSTANTIATE_TEST_SUITE_P(AllShaders, Handlers, ::testing::ValuesIn(handler_names()),
                         [](const auto& p) { return p.param; });

}  // namespace
