// What a new instance of every shader stores: its whole default sequence, one row per
// shader, in both stored forms.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "host/shader_instance.h"
#include "shaders/catalogue.h"
#include "tests/test_support.h"

namespace {

// Compares the text a freshly made instance saves with a fixed row, then checks the length and
// first bytes of its binary form against the same row. The shaders come from the module's own list
// and the table is only looked up by name, so a shader without a row fails the test. In a row each
// number follows a space; one with a decimal point is a double and one without is a long, and the
// binary size is worked out from that difference.
const std::map<std::string, std::string> default_lines = {
    {"JX_Brick2Shader",
     " 240 0 2 0.300000 0.100000 0.500000 0.200000 0.015000 120 120 120 2 255 0 0 1 128 128 128 1.000000"
     " 0.300000 255 255 0 0 200 200 200 1.000000 0.200000 0.000000 1.000000 0.000000 0.000000 0.000000"
     " 1 1.000000 0.700000 1.000000 1950"},
    {"JX_BumpyShader",
     " 220 0 0 2 1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000"
     " 0.500000 0.500000 28264 0.100000 2.000000 4.740000 0.300000 3.000000 0.500000 12.000000 12.000000"
     " 12.000000 1 1 0 0 0 0 0 0 0 150 150 150 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000"
     " 1.000000 1.000000"},
    {"JX_CellsShader",
     " 230 0 2 1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000"
     " 0.500000 0.500000 25903 0.500000 0.300000 3.440000 0.300000 3.000000"
     " 1 0 1 255 0 0 1.000000 0.600000 1.000000"},
    {"JX_Noise2Shader",
     " 240 3 1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000"
     " 0.100000 2.000000 6.440000 0.300000 3.000000 0.000000 1.000000 0 0 4444"
     " 0 1 0 0 0 0 0 0 0 50 50 50 1"
     " 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000"},
    {"JX_RainShader",
     " 200 1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.300000 0.500000 1.000000"
     " 1.000000 0.100000 1.000000 13738 0 1 0 0 0 0 0 0 0 0 0 0 1"
     " 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000"},
    {"JX_RivetsShader",
     " 250 0 2 0.000000 0.000000 0.000000 1.000000 1.000000 1 1 1 1"
     " 1.000000 1.000000 1.000000 1.000000 10 10 1 1 1 1 1 150 150 150"
     " 1.000000 1.000000 1.000000 0.300000 0.300000 0.300000 0.500000 0.200000"},
    {"JX_Scale2Shader",
     " 210 0 1 1 0.400000 1.000000 0.100000 0.100000 0.000000 2 0"
     " 255 0 0 0.300000 1 0 0 255 1.000000"
     " 255 255 255 0.200000 1 0 255 255 1.000000"},
    {"JX_Shingle2Shader",
     " 230 0 1 0.300000 0.100000 0.250000 1.000000 2 0.500000 0.500000 1 1 0.700000 1.000000"
     " 255 0 0 1 128 128 128 1.000000 0.100000"
     " 255 255 0 0 200 200 200 1.000000 0.200000"
     " 0.000000 0.000000 0.000000 31692"},
};

class DefaultSettings : public ::testing::TestWithParam<std::string> {};

TEST_P(DefaultSettings, NewInstanceStoresItsDefaultSequence) {
    const auto row = default_lines.find(GetParam());
    ASSERT_NE(row, default_lines.end()) << "a shader without its row of defaults here";
    // Nothing is loaded and init is not called before saving, so the values can only come from
    // construction.
    jxhost::ShaderInstance inst(jxtest::module(), GetParam());
    EXPECT_EQ(inst.save_text(), row->second);

    // The binary form holds the same values: 4 bytes a long, 8 a double, opened by the
    // version most significant byte first.
    std::istringstream tokens(row->second);
    // The JX_Scale2Shader row has 20 longs and 9 doubles, so its binary form must be 20 * 4 + 9 *
    // 8 = 152 bytes.
    std::size_t bytes = 0;
    for (std::string t; tokens >> t;) bytes += t.find('.') == std::string::npos ? 4 : 8;
    const std::vector<unsigned char> binary = inst.save_binary();
    // This has to stop the test on a mismatch, because the checks below index the first four
    // bytes.
    ASSERT_EQ(binary.size(), bytes);
    const std::int32_t version = jx::find_shader_settings(GetParam())->format_version;
    EXPECT_EQ(binary[0], 0);
    EXPECT_EQ(binary[1], 0);
    // The two bytes above must be 0, so the version fits in the low two: 240 is stored as 0, 0, 0,
    // 240.
    EXPECT_EQ((binary[2] << 8) | binary[3], version);
}

// The shader's name becomes the test's name, which GoogleTest requires to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllShaders, DefaultSettings,
                         ::testing::ValuesIn(jxtest::module().servers(jx::class_shader_handler)),
                         [](const auto& p) { return p.param; });

}  // namespace
