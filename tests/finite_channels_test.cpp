// Finite settings and finite host channels never give a channel that is not finite:
// where a shader's formula would write an infinity or a NaN, the channel keeps the
// host's value. Each row is a settings file that once did.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "frame/sample_channels.h"
#include "host/shade_sample.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

// Loads settings at the ends of the double range, or not finite at all, and evaluates 200 randomly
// placed samples for each row. Every sample is copied before evaluation, so each channel can
// afterwards be checked for finite values and compared with what the host supplied. A row passes
// when no component is infinite or NaN and at least one channel still holds the host's value.
const std::string max = "1.7976931348623157e308";
// Seventeen digits read back as exactly the largest finite double, so the difference between the
// two ends already overflows to infinity.
const std::string lowest = "-1.7976931348623157e308";

struct Row {
    const char* label;
    const char* server;
    // Values are text, not numbers, so a row can also hold "nan", "inf" or "1e309".
    std::map<std::string, std::string> settings;
    double host_diffuse;
};

const Row rows[] = {
    {"cells diffusions at both ends of the range", "JX_CellsShader",
     {{"between_cell_diffusion", lowest}, {"cell_diffusion", max}}, 0.8},
    {"scale diffusion range at both ends", "JX_Scale2Shader", {{"min_diffusion", lowest}, {"max_diffusion", max}},
     0.8},
    {"rivets mottling and shade at the ends", "JX_RivetsShader",
     {{"noise_strength", lowest}, {"color_randomization", max}}, 0.8},
    {"shingle darkening of a huge type color", "JX_Shingle2Shader",
     {{"type2_color", "2147483647"}, {"color_randomization", max}}, 0.8},
    {"shingle diffuse gradient up to the largest double", "JX_Shingle2Shader",
     {{"diffuse_min", "0"}, {"diffuse_max", max}}, 10.0},
    // Stored values that are not finite themselves reach no channel either.
    {"noise reflectivity target NaN", "JX_Noise2Shader", {{"adjust_reflectivity", "1"}, {"reflectivity_target", "nan"}},
     0.8},
    {"scale diffusion NaN", "JX_Scale2Shader", {{"min_diffusion", "nan"}}, 0.8},
    {"scale diffusion beyond the range", "JX_Scale2Shader", {{"max_diffusion", "1e309"}}, 0.8},
    {"scale darkening infinite", "JX_Scale2Shader", {{"color_randomization", "inf"}}, 0.8},
};

TEST(FiniteChannels, ExtremeSettingsLeaveTheHostsValueWhereAFormulaOverflows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        jxhost::ShaderInstance shader(jxtest::module(), row.server);
        shader.load_text(jxtest::settings_line(row.server, row.settings));
        shader.init();
        // Seeded afresh for each row, so all rows see the same positions and a reported sample
        // number can be reproduced.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> in(-3, 3);
        int kept = 0;
        int not_finite = 0;
        std::string first;
        for (int n = 0; n < 200; ++n) {
            jx::ShadeSample s = jxhost::default_sample();
            for (double& p : s.object_position) p = in(random);
            s.diffuse = row.host_diffuse;
            const jx::ShadeSample host = s;
            shader.evaluate(s);
            for (const jx::SampleChannel& c : jx::sample_channels) {
                const double* v = jx::channel_values(s, c);
                bool same = true;
                for (std::uint32_t i = 0; i < c.count; ++i) {
                    // The count goes up only for a value that is not finite, and the text is taken
                    // while it is still 0, so `first` names the earliest one.
                    if (!std::isfinite(v[i]) && not_finite++ == 0) first = std::string(c.name) + " at sample " + std::to_string(n);
                    same = same && v[i] == jx::channel_values(host, c)[i];
                }
                // Counts whole channels: one changed component, or a NaN, which equals nothing,
                // keeps a channel out.
                kept += same;
            }
        }
        EXPECT_EQ(not_finite, 0) << "first: " << first;
        EXPECT_GT(kept, 0);
    }
}

}  // namespace
