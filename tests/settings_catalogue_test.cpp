// The settings catalogue against the module it describes: the same shaders, and each
// table's defaults, counts and ranges agree with what the shader really stores.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include "host/scene.h"
#include "host/shader_instance.h"
#include "shaders/catalogue.h"
#include "tests/test_support.h"

namespace {

// Splits at any run of blanks or line breaks, so the layout of the saved text doesn't affect the
// comparison.
std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

TEST(SettingsCatalogue, ListsTheModulesShadersInOrder) {
    std::vector<std::string> names;
    for (const jx::ShaderSettings* s : jx::shader_catalogue()) names.push_back(s->server_name);
    // The comparison covers order as well as content, so a shader added to the module must enter
    // the catalogue at the same position.
    EXPECT_EQ(names, jxtest::module().servers(jx::class_shader_handler));
    EXPECT_EQ(jx::find_shader_settings("JX_RainShader"), jx::shader_catalogue()[4]);
    // The search needs the full server name; a mere beginning of one finds nothing.
    EXPECT_EQ(jx::find_shader_settings("JX_Rain"), nullptr);
}

// Each test below runs once per shader. The parameter is a pointer into the catalogue, so a
// failure names the shader it belongs to.
class Catalogue : public ::testing::TestWithParam<const jx::ShaderSettings*> {};

TEST_P(Catalogue, NamesAreUniqueSnakeCaseAndFieldsLieInTheRecord) {
    const jx::ShaderSettings& s = *GetParam();
    std::set<std::string> seen;
    // A blank buffer of the record's size stands in for a real instance. Only the addresses that
    // locate returns are used, not the contents.
    std::vector<unsigned char> record(s.record_size);
    for (const jx::SettingEntry& e : s.entries) {
        const std::string name = e.name;
        EXPECT_TRUE(seen.insert(name).second) << name;
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(name[0]))) << name;
        for (char c : name) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || std::isdigit(c) || c == '_') << name;
        const auto* at = static_cast<unsigned char*>(e.locate(record.data()));
        // An entry may cover several elements: a color of three long32 values takes 4 * 3 = 12
        // bytes, and all of them must end inside the record.
        const std::size_t width = (e.kind == jx::SettingKind::long32 ? 4u : 8u) * e.count;
        EXPECT_GE(at, record.data()) << name;
        EXPECT_LE(at + width, record.data() + record.size()) << name;
        EXPECT_GT(e.count, 0) << name;
        EXPECT_GE(e.since_version, 0) << name;
        EXPECT_LE(e.since_version, s.format_version) << name;
    }
}

TEST_P(Catalogue, DefaultsAreWhatCreateStoresAndLieInTheirRange) {
    const jx::ShaderSettings& s = *GetParam();
    jxhost::ShaderInstance inst(jxtest::module(), s.server_name);
    const std::vector<std::string> stored = tokens(inst.save_text());
    // The count includes the version at the front. Checking it with ASSERT first keeps the index
    // below from running past the tokens.
    ASSERT_EQ(stored.size(), jx::settings_value_count(s, s.format_version));
    EXPECT_EQ(stored[0], std::to_string(s.format_version));
    // Token 0 is the version, so the entries begin at 1.
    std::size_t at = 1;
    for (const jx::SettingEntry& e : s.entries) {
        for (int i = 0; i < e.count; ++i, ++at) {
            // The continue still passes through the loop's increments, so an entry without a
            // default uses up its token and the later ones stay aligned.
            if (!e.has_default) continue;
            const double d = e.default_value[i];
            if (e.kind == jx::SettingKind::long32) {
                // Defaults are held as doubles even for integer settings, so a fraction would be
                // lost in the conversion on the next line and has to be caught first.
                EXPECT_EQ(d, std::trunc(d)) << e.name;
                EXPECT_EQ(stored[at], std::to_string(static_cast<long long>(d))) << e.name;
            } else {
                char text[64];
                // The saved text has six decimals, so the default is printed the same way.
                // Differences smaller than that do not show in this comparison.
                std::snprintf(text, sizeof text, "%f", d);
                EXPECT_EQ(stored[at], text) << e.name;
            }
            if (e.has_range) {
                EXPECT_LE(e.range.min, d) << e.name;
                EXPECT_LE(d, e.range.max) << e.name;
            }
        }
    }
}

TEST_P(Catalogue, PreviewIsASceneTheHostHas) {
    const jx::ShaderSettings& s = *GetParam();
    // The name must exist before parse_shape receives it, hence ASSERT instead of EXPECT.
    ASSERT_NE(s.preview_scene, nullptr);
    EXPECT_TRUE(jxhost::parse_shape(s.preview_scene).has_value()) << s.preview_scene;
    EXPECT_TRUE(std::isfinite(s.preview_time));
}

TEST_P(Catalogue, ReadVersionsAreThresholdsOfTheTableOldestFirst) {
    const jx::ShaderSettings& s = *GetParam();
    // Starting from 0 and requiring each version to exceed the last makes the list positive,
    // ascending and free of duplicates.
    std::int32_t previous = 0;
    for (std::int32_t v : s.read_versions) {
        EXPECT_GT(v, previous);
        EXPECT_LE(v, s.format_version);
        previous = v;
    }
    for (const jx::SettingEntry& e : s.entries) {
        // Zero marks an entry that belongs to every version, so it needs no threshold. Any other
        // number must be listed, such as a field that first appears at 210.
        if (e.since_version == 0) continue;
        bool listed = false;
        for (std::int32_t v : s.read_versions) listed = listed || v == e.since_version;
        EXPECT_TRUE(listed) << e.name << " since " << e.since_version;
    }
}

// The server name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and requires the names to be unique, so a new shader's name has to meet both
// conditions.
INSTANTIATE_TEST_SUITE_P(AllShaders, Catalogue, ::testing::ValuesIn(jx::shader_catalogue().begin(),
                                                                     jx::shader_catalogue().end()),
                         [](const auto& p) { return std::string(p.param->server_name); });

}  // namespace
