// `jx bake`: which maps are written and what their texels hold.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>
#include <sstream>

#include "host/bake.h"
#include "host/exr_io.h"
#include "host/image_metadata.h"
#include "host/png_io.h"
#include "host/shade_sample.h"
#include "host/shader_surfaces.h"
#include "shaders/catalogue.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the bake command and compares the maps it writes with the same shader evaluated another
// way, either in this process through ShaderInstance or by the probe command at the same points.
// The surface and format tests share expected_point, which gives a texel centre's position with
// its right, up and out directions, and along, which brings a probed normal into that frame before
// it is compared with the normal map. Tests that write files work in a temporary directory and
// remove it at the end.
TEST(Bake, MapsHoldTheChannelsAtTexelCentres) {
    const std::string dir = jxtest::temp_dir("bake");
    // Every channel on, with a bump along Z so the normal leans in the baked plane.
    const std::string line =
        " 240 3 1 1 1 0 0 0 0 0 0 0.1 2.0 6.44 0.3 3.0 0.3 0.9 0 0 4444"
        " 1 1 1 1 1 1 1 1 1 200 80 40 2 0.5 0.9 0.3 0.2 0.4 0.3 1.4 0.1";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command reads it.
    std::ofstream(dir + "/s.txt") << line << "\n";
    // Size and extent repeat the --size 20 and --extent 3 of the command below; change them
    // together, or the expected positions no longer match the texels.
    const int size = 20;
    const double extent = 3.0;
    auto r = jxtest::run_command(jxtest::tool() + " bake --module " + jxtest::module_path() +
                                 " --shader JX_Noise2Shader --settings " + dir + "/s.txt --size 20 --extent 3 --out-dir " +
                                 dir + "/maps");
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/maps")) names.insert(e.path().filename().string());
    // The noise shader's flags name all nine channels.
    EXPECT_EQ(names, (std::set<std::string>{"color.png", "normal.png", "luminous.png", "diffuse.png", "specular.png",
                                            "mirror.png", "transparency.png", "refraction_index.png",
                                            "roughness.png"}));

    const jxhost::Picture color = jxhost::read_png(dir + "/maps/color.png");
    const jxhost::Picture normal = jxhost::read_png(dir + "/maps/normal.png");
    const jxhost::Picture diffuse = jxhost::read_png(dir + "/maps/diffuse.png");
    const jxhost::Picture refraction = jxhost::read_png(dir + "/maps/refraction_index.png");
    EXPECT_EQ(color.bit_depth, 8);
    EXPECT_TRUE(color.srgb);
    EXPECT_EQ(normal.bit_depth, 16);
    EXPECT_EQ(normal.channels, 3);
    EXPECT_EQ(diffuse.bit_depth, 16);
    EXPECT_EQ(diffuse.channels, 1);
    ASSERT_EQ(color.width, size);
    ASSERT_EQ(normal.height, size);

    // The reference instance gets the same settings line as the command. init and new_time come
    // after load_text so that they work from the loaded values.
    jxhost::ShaderInstance shader(jxtest::module(), "JX_Noise2Shader");
    shader.load_text(line);
    shader.init();
    shader.new_time(0, 0);
    int tilted = 0;
    for (int y = 0; y < size; y += 3) {
        for (int x = 0; x < size; x += 4) {
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            // The documented frame: the square centred on the origin, image right +x,
            // image up +y, texel centres, the texel as spot size.
            jx::ShadeSample s = jxhost::default_sample();
            // A texel is 3 / 20 = 0.15 wide, so texel 0 has its centre at -1.5 + 0.075 = -1.425.
            // The y below is mirrored because image rows run downwards: row 0 lies at +1.425.
            s.object_position[0] = -extent / 2 + (x + 0.5) * extent / size;
            s.object_position[1] = extent / 2 - (y + 0.5) * extent / size;
            s.spot_size = extent / size;
            shader.evaluate(s);
            for (int k = 0; k < 3; ++k) {
                // Colour is clamped and rounded to the nearest of 255 steps, so 0.5 gives 127.5,
                // which lround takes to 128.
                EXPECT_EQ(color.at(x, y, k), std::lround(std::clamp(s.color[k], 0.0, 1.0) * 255));
                // Normal components run from -1 to 1 and are shifted into 0..1 before scaling, so
                // a component of 0 is stored as 32768.
                EXPECT_EQ(normal.at(x, y, k), std::lround((s.world_normal[k] + 1) / 2 * 65535));
            }
            // Counts clearly leaning normals; with flat ones alone, the comparison above would say
            // little about the bump.
            if (std::fabs(s.world_normal[0]) > 0.05) ++tilted;
            EXPECT_EQ(diffuse.at(x, y, 0), std::lround(std::clamp(s.diffuse, 0.0, 1.0) * 65535));
            // The refraction index is stored as (index - 1) / 2, so 1 maps to 0, 1.4 to 0.2
            // (13107) and 3 or more to 65535.
            EXPECT_EQ(refraction.at(x, y, 0), std::lround(std::clamp((s.refraction_index - 1) / 2, 0.0, 1.0) * 65535));
        }
    }
    EXPECT_GT(tilted, 0);
    fs::remove_all(dir);
}

// Runs every shader handler of the module with its default settings and compares the file names
// with the instance's own flags.
TEST(Bake, WritesOnlyWhatTheFlagsName) {
    for (const std::string& name : jxtest::module().servers(jx::class_shader_handler)) {
        SCOPED_TRACE(name);
        const std::string dir = jxtest::temp_dir("bake-flags");
        auto r = jxtest::run_command(jxtest::tool() + " bake --module " + jxtest::module_path() + " --shader " + name +
                                     " --size 4 --out-dir " + dir);
        ASSERT_EQ(r.status, 0) << r.err;
        jxhost::ShaderInstance shader(jxtest::module(), name);
        const char* greys[] = {"luminous.png",         "diffuse.png",          "specular.png",
                               "mirror.png",           "transparency.png",     "refraction_index.png",
                               "roughness.png"};
        // Color and normal are expected whatever the flags say; only the seven single-channel maps
        // depend on a bit.
        std::set<std::string> expected{"color.png", "normal.png"};
        // Bits 2 to 8 line up with the greys array, so bit 3 selects greys[1], diffuse.png. The
        // shift binds tighter than the &, so this tests one bit at a time.
        for (int bit = 2; bit < 9; ++bit) {
            if (shader.flags() >> bit & 1) expected.insert(greys[bit - 2]);
        }
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, expected);
        fs::remove_all(dir);
    }
}


constexpr double pi = 3.14159265358979323846;

// Builds the command line only; run_command runs it. The module path goes last, so args must begin
// with the subcommand.
std::string jx(const std::string& args) { return jxtest::tool() + " " + args + " --module " + jxtest::module_path(); }

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The default settings of `shader` with stored value `index` replaced by `value`.
std::string with_value(const std::string& shader, int index, const std::string& value) {
    jxhost::ShaderInstance s(jxtest::module(), shader);
    std::istringstream in(s.save_text());
    std::string line, t;
    // Indexes count the space-separated values of the saved text from 0. Replacing index 1 of "7 0
    // 1" with "2" gives " 7 2 1"; an index past the end leaves the defaults unchanged.
    for (int i = 0; in >> t; ++i) line += " " + (i == index ? value : t);
    return line;
}

// Where a texel centre lies on the surface the docs give, and its frame (right, up, out).
struct Expected {
    double pos[3], right[3], up[3], out[3];
};
enum class Kind { planar, cylindrical, spherical };
// p, q and a are coordinate indexes. On a plane p runs right, q up and a points out, so 0, 2, 1
// means X right, Z up, seen along Y. On a cylinder or sphere p and q span the circle and a is the
// axis.
Expected expected_point(Kind kind, int p, int q, int a, int x, int y, int size, double extent) {
    Expected e{};
    // The half texel moves from the corner to the centre, as fractions of the map from its left
    // and top edges.
    const double fx = (x + 0.5) / size, fy = (y + 0.5) / size;
    if (kind == Kind::planar) {
        e.pos[p] = -extent / 2 + fx * extent;
        e.pos[q] = extent / 2 - fy * extent;
        // e starts as zeros, so a single 1 in each vector is enough to make the frame.
        e.right[p] = e.up[q] = e.out[a] = 1;
    } else {
        // The map's width covers one full turn from -pi to pi, so its middle faces +p. With 12
        // columns, column 0 lies at -165 degrees.
        const double angle = -pi + fx * 2 * pi;
        if (kind == Kind::cylindrical) {
            // The cylinder has radius 1 and extent sets only its height, from +extent / 2 at the
            // top row down.
            e.pos[p] = std::cos(angle), e.pos[q] = std::sin(angle), e.pos[a] = extent / 2 - fy * extent;
            e.out[p] = std::cos(angle), e.out[q] = std::sin(angle);
            e.right[p] = -std::sin(angle), e.right[q] = std::cos(angle);
            e.up[a] = 1;
        } else {
            // Latitude falls from the pole at the top edge to the opposite pole at the bottom;
            // with 12 rows, row 0 lies at 90 - 7.5 = 82.5 degrees.
            const double lat = pi / 2 - fy * pi;
            e.pos[p] = std::cos(lat) * std::cos(angle), e.pos[q] = std::cos(lat) * std::sin(angle), e.pos[a] = std::sin(lat);
            // On a unit sphere centred at the origin the position is also the outward normal.
            for (int k = 0; k < 3; ++k) e.out[k] = e.pos[k];
            e.right[p] = -std::sin(angle), e.right[q] = std::cos(angle);
            // Up is the direction in which the position moves as latitude grows. It stays at unit
            // length and perpendicular to both right and out.
            e.up[p] = -std::sin(lat) * std::cos(angle), e.up[q] = -std::sin(lat) * std::sin(angle), e.up[a] = std::cos(lat);
        }
    }
    return e;
}

// `jx probe` at these points (normal: the surface's), one JSON record per point.
std::vector<nlohmann::json> probe(const std::string& shader, const std::string& settings, double time, double spot,
                                  const std::vector<Expected>& points) {
    // One JSON object goes on each line in the order of points; callers match the records that
    // come back by index.
    std::string input;
    for (const Expected& e : points) {
        input += nlohmann::json{{"position", std::vector<double>(e.pos, e.pos + 3)},
                                {"normal", std::vector<double>(e.out, e.out + 3)},
                                {"spot_size", spot}}
                     .dump() +
                 "\n";
    }
    std::ostringstream time_text;
    // Seventeen significant digits are enough for a double to survive the trip through text
    // unchanged.
    time_text.precision(17);
    time_text << time;
    auto r = jxtest::run_command(
        jx("probe --shader " + shader + (settings.empty() ? "" : " --settings " + settings) + " --time " + time_text.str()),
        input);
    // An EXPECT is needed here because the fatal ASSERT macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::json> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    EXPECT_EQ(out.size(), points.size());
    return out;
}

// Dot product of a normal, as a JSON array of three numbers, with one frame direction: the
// component of the normal along it.
double along(const nlohmann::json& n, const double axis[3]) {
    return n[0].get<double>() * axis[0] + n[1].get<double>() * axis[1] + n[2].get<double>() * axis[2];
}

// Each shader's default bake covers the surface its projection looks along; --plane and
// stored mapping settings move it. Checked against `jx probe` at texel centres.
TEST(Bake, CoversTheSurfaceTheProjectionLooksAlong) {
    struct Case {
        // settings is the text of a settings file, not a path, and empty means defaults; options
        // goes into the bake command line as it stands.
        std::string shader, settings, options;
        Kind kind;
        int p, q, a;
        // Passed to the probe only. The bake command gets no time, so the 1.0 of the rain case
        // checks the time that bake chooses by itself.
        double time;
    };
    const Case cases[] = {
        {"JX_Shingle2Shader", "", "", Kind::planar, 0, 2, 1, 0},           // planar Y: the X-Z plane
        {"JX_Brick2Shader", "", "", Kind::planar, 0, 1, 2, 0},             // planar Z
        {"JX_Brick2Shader", "", "--plane zx", Kind::planar, 2, 0, 1, 0},   // overridden
        {"JX_Brick2Shader", "", "--plane yz", Kind::planar, 1, 2, 0, 0},
        {"JX_Scale2Shader", "", "", Kind::cylindrical, 0, 2, 1, 0},        // cylindrical Y
        {"JX_Brick2Shader", with_value("JX_Brick2Shader", 1, "2"), "", Kind::spherical, 0, 1, 2, 0},
        {"JX_CellsShader", with_value("JX_CellsShader", 2, "0"), "", Kind::planar, 2, 1, 0, 0},  // planar X
        {"JX_Scale2Shader", with_value("JX_Scale2Shader", 3, "0"), "", Kind::cylindrical, 1, 2, 0, 0},
        {"JX_BumpyShader", with_value("JX_BumpyShader", 3, "0"), "", Kind::planar, 2, 1, 0, 0},
        {"JX_RivetsShader", with_value("JX_RivetsShader", 1, "1"), "", Kind::cylindrical, 0, 1, 2, 0},
        {"JX_Shingle2Shader", with_value("JX_Shingle2Shader", 2, "2"), "", Kind::planar, 0, 1, 2, 0},
        {"JX_Noise2Shader", with_value("JX_Noise2Shader", 33, "0"), "", Kind::planar, 2, 1, 0, 0},
        {"JX_RainShader", "", "", Kind::planar, 0, 2, 1, 1.0},             // no axis: its X-Z plane, the gallery's time
        {"JX_Noise2Shader", "", "", Kind::planar, 0, 2, 1, 0},             // across its bump axis, Y
    };
    // Must match the --size 12 in the command.
    const int size = 12;
    // No --extent is passed, so this also pins the default extent at 2.
    const double extent = 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader + " " + c.options + " settings:" + c.settings.substr(0, 20));
        const std::string dir = jxtest::temp_dir("bake-surface");
        std::string settings;
        if (!c.settings.empty()) {
            settings = dir + "/s.txt";
            std::ofstream(settings) << c.settings << "\n";
        }
        // The png16 format stores colour in 16 bits too, which lets the checks below allow just
        // one step of 65535.
        auto r = jxtest::run_command(jx("bake --shader " + c.shader + (settings.empty() ? "" : " --settings " + settings) +
                                        " --size 12 --format png16 " + c.options + " --out " + dir + "/maps"));
        ASSERT_EQ(r.status, 0) << r.err;
        const jxhost::Picture color = jxhost::read_png(dir + "/maps/color.png");
        const jxhost::Picture normal = jxhost::read_png(dir + "/maps/normal.png");
        std::vector<Expected> points;
        std::vector<std::pair<int, int>> texels;
        // Takes rows 1, 4, 7 and 10 and columns 0, 5 and 10, twelve points in all, so one probe
        // run can serve the whole map.
        for (int y = 1; y < size; y += 3) {
            for (int x = 0; x < size; x += 5) {
                points.push_back(expected_point(c.kind, c.p, c.q, c.a, x, y, size, extent));
                texels.emplace_back(x, y);
            }
        }
        // The spot size is the side of a texel, extent / size, as the bake uses when no
        // --spot-size is given.
        const std::vector<nlohmann::json> probed = probe(c.shader, settings, c.time, extent / size, points);
        for (std::size_t i = 0; i < probed.size(); ++i) {
            const auto [x, y] = texels[i];
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            for (int k = 0; k < 3; ++k) {
                const double v = std::clamp(probed[i]["color"][k].get<double>(), 0.0, 1.0);
                EXPECT_NEAR(color.at(x, y, k), v * 65535, 1.0);
            }
            const Expected& e = points[i];
            // The map's three channels hold the normal's right, up and out components, not X, Y
            // and Z, so the probed normal has to be turned into the frame of its own texel. On a
            // curved surface that frame changes from texel to texel.
            const double frame[3] = {along(probed[i]["normal"], e.right), along(probed[i]["normal"], e.up),
                                     along(probed[i]["normal"], e.out)};
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(normal.at(x, y, k), (frame[k] + 1) / 2 * 65535, 1.0);
        }
        fs::remove_all(dir);
    }
}

// The host reads the projection from stored values by position; the positions are the
// module's, as its settings tables give them.
TEST(Bake, ReadsTheProjectionWhereTheShaderStoresIt) {
    for (const jx::ShaderSettings* s : jx::shader_catalogue()) {
        SCOPED_TRACE(s->server_name);
        // Positions start at 1 because one value, the version, comes before the settings in the
        // saved text. A field that the shader does not have stays at -1.
        int mapping = -1, axis = -1, bump_axis = -1, at = 1;
        for (const jx::SettingEntry& e : s->entries) {
            const std::string name = e.name;
            if (name == "mapping") mapping = at;
            if (name == "axis") axis = at;
            if (name == "bump_axis") bump_axis = at;
            // An entry can take several values. With counts 1, 3 and 1 the entries start at
            // positions 1, 2 and 5, so adding 1 for each entry would be wrong after the second.
            at += e.count;
        }
        const jxhost::ProjectionFields f = jxhost::projection_fields(s->server_name);
        EXPECT_EQ(f.mapping, mapping);
        // The rain shader stores a bump axis it does not use: its plane is fixed.
        const bool bump_plane = mapping < 0 && std::string(s->server_name) != "JX_RainShader";
        // For a shader without a mapping, the host's axis field is expected to point at the bump
        // axis instead, because that decides which plane is baked.
        EXPECT_EQ(f.axis, bump_plane ? bump_axis : axis);
    }
}

// With its defaults every shader's bake shows its pattern, and a shader that projects
// has a bump that shows in the normal map.
TEST(Bake, DefaultBakesShowThePattern) {
    for (const std::string& name : jxtest::module().servers(jx::class_shader_handler)) {
        SCOPED_TRACE(name);
        jxhost::ShaderInstance shader(jxtest::module(), name);
        shader.init();
        // Uses the gallery's time for the shader, since a pattern that depends on time may show
        // nothing at 0.
        shader.new_time(0, jxhost::gallery_scene(name).time);
        jxhost::BakeOptions o;
        o.size = 64;
        const std::vector<jxhost::BakedMap> maps = jxhost::bake(shader, o);
        int varied = 0;
        // Counts the maps whose texels are not all alike; one varying map is enough for the check
        // below.
        for (const jxhost::BakedMap& m : maps) varied += m.constant() ? 0 : 1;
        EXPECT_GT(varied, 0);
        // These two shaders have no projection, so a flat normal map is accepted from them.
        const bool projects = name != "JX_Noise2Shader" && name != "JX_RainShader";
        if (projects) {
            // Index 1 relies on the order in which bake returns its maps, with the normal map
            // right after color.
            EXPECT_FALSE(maps[1].constant()) << "a flat normal map";
        }
    }
}

// Formats: each file opens in its own library, carries its metadata and tagging, and
// holds the values `jx probe` gives at texel centres to the format's precision.
TEST(Bake, EveryFormatOpensInItsLibraryWithTheProbedValues) {
    struct Case {
        std::string format;
        std::string extension;  // of the non-colour maps
        double tolerance;       // in the stored unit
    };
    // The PNG tolerances are half a step, the largest error of rounding to nearest, plus 1e-9 for
    // the arithmetic. A half float has 11 significant bits, so a value below 1 is off by at most
    // about 0.00024, well within 1e-3.
    const Case cases[] = {
        {"png", ".png", 0.5 / 65535 + 1e-9},  // the default: colour 8 bits, the rest 16
        {"png8", ".png", 0.5 / 255 + 1e-9},
        {"png16", ".png", 0.5 / 65535 + 1e-9},
        {"exr", ".exr", 1e-6},
        {"exr-half", ".exr", 1e-3},
    };
    const std::string shader = "JX_Shingle2Shader";  // normal, colour, diffuse and specular vary
    const int size = 10;
    // Left at its defaults, to supply the settings text that every file's metadata is compared
    // with.
    jxhost::ShaderInstance defaults(jxtest::module(), shader);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string dir = jxtest::temp_dir("bake-format");
        auto r = jxtest::run_command(jx("bake --shader " + shader + " --size 10 --format " + c.format + " --out " + dir));
        ASSERT_EQ(r.status, 0) << r.err;
        // Color stays a PNG in every format, the OpenEXR ones included; only the other maps take
        // the format's extension.
        EXPECT_EQ(listing(dir), (std::set<std::string>{"color.png", "normal" + c.extension, "diffuse" + c.extension,
                                                       "specular" + c.extension}));
        std::vector<Expected> points;
        std::vector<std::pair<int, int>> texels;
        for (int y = 0; y < size; y += 3) {
            for (int x = 1; x < size; x += 4) {
                // Indexes 0, 2, 1 are the X-Z plane this shader covers by default, and 2.0 is the
                // default extent.
                points.push_back(expected_point(Kind::planar, 0, 2, 1, x, y, size, 2.0));
                texels.emplace_back(x, y);
            }
        }
        const std::vector<nlohmann::json> probed = probe(shader, "", 0, 2.0 / size, points);

        // Reads one value of a map in its stored unit (0..1 for PNG, the value for OpenEXR).
        auto stored = [&](const std::string& map, int x, int y, int k) -> double {
            const std::string path = dir + "/" + map + (map == "color" ? ".png" : c.extension);
            if (c.extension == ".exr" && map != "color") {
                const jxhost::FloatImage m = jxhost::read_exr(path);
                EXPECT_EQ(m.half, c.format == "exr-half");
                return m.at(x, y, k);
            }
            const jxhost::Picture p = jxhost::read_png(path);
            // Plain png mixes depths, 8 bits for color and 16 for the rest; png8 uses 8 for all
            // maps, and the remaining formats give 16 for any PNG they write.
            EXPECT_EQ(p.bit_depth, c.format == "png8" || (c.format == "png" && map == "color") ? 8 : 16);
            EXPECT_EQ(p.srgb, map == "color");
            // Each PNG carries exactly one of the two tags: sRGB for color, linear for the data
            // maps.
            EXPECT_EQ(p.linear, map != "color");
            return p.at(x, y, k) / (p.bit_depth == 16 ? 65535.0 : 255.0);
        };
        const bool exr = c.extension == ".exr";
        // Color has its own tolerance because its file does not follow c.tolerance: under png it
        // has 8 bits while the other maps have 16, and under the OpenEXR formats it is a 16-bit
        // PNG.
        const double color_tolerance = c.format == "png8" || c.format == "png" ? 0.5 / 255 + 1e-9 : 0.5 / 65535 + 1e-9;
        for (std::size_t i = 0; i < probed.size(); ++i) {
            const auto [x, y] = texels[i];
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(stored("color", x, y, k), std::clamp(probed[i]["color"][k].get<double>(), 0.0, 1.0),
                            color_tolerance);
            }
            const double frame[3] = {along(probed[i]["normal"], points[i].right), along(probed[i]["normal"], points[i].up),
                                     along(probed[i]["normal"], points[i].out)};
            for (int k = 0; k < 3; ++k) {
                // OpenEXR keeps the signed component as it is, while PNG needs it moved into 0..1:
                // -0.5 is compared as -0.5 in one and as 0.25 in the other.
                EXPECT_NEAR(stored("normal", x, y, k), exr ? frame[k] : (frame[k] + 1) / 2, c.tolerance);
            }
            EXPECT_NEAR(stored("diffuse", x, y, 0), probed[i]["diffuse"].get<double>(), c.tolerance);
        }
        // Every file says what made it, and the settings read back are the shader's.
        for (const std::string& file : listing(dir)) {
            SCOPED_TRACE(file);
            const jxhost::ImageMetadata m = jxhost::read_image_metadata(dir + "/" + file);
            EXPECT_EQ(m.shader, shader);
            EXPECT_EQ(m.settings, defaults.save_text());
            EXPECT_EQ(m.version, jxhost::tool_version());
        }
        fs::remove_all(dir);
    }
}

TEST(Bake, ImageMetadataReadsBackWhatJxWroteAndNamesWhatItCanNot) {
    const std::string dir = jxtest::temp_dir("bake-metadata");
    const std::string settings = with_value("JX_Brick2Shader", 3, "0.45");
    std::ofstream(dir + "/s.txt") << settings << "\n";
    auto r = jxtest::run_command(jx("bake --shader JX_Brick2Shader --settings " + dir + "/s.txt --size 4 --format exr --maps normal --out " + dir + "/maps"));
    ASSERT_EQ(r.status, 0) << r.err;
    const jxhost::ImageMetadata m = jxhost::read_image_metadata(dir + "/maps/normal.exr");
    // The text read back goes into a fresh instance and both sides are compared as saved again, so
    // a different spelling of the same number in the settings file does not matter.
    jxhost::ShaderInstance again(jxtest::module(), m.shader);
    again.load_text(m.settings);
    jxhost::ShaderInstance original(jxtest::module(), "JX_Brick2Shader");
    original.load_text(settings);
    EXPECT_EQ(again.save_text(), original.save_text());
    // A rendered picture says the same.
    r = jxtest::run_command(jx("render --shader brick --settings " + dir + "/s.txt --size 8 --samples 1 -o " + dir + "/r.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The bake was made from the same settings file, so the two kinds of output must carry
    // identical text.
    EXPECT_EQ(jxhost::read_image_metadata(dir + "/r.png").settings, m.settings);

    // A valid picture written without metadata, so reading succeeds and only the shader's name is
    // lacking.
    jxhost::Picture plain(2, 2, 3, 8);
    jxhost::write_png(dir + "/plain.png", plain);
    std::ofstream(dir + "/text.png") << "not a picture at all";
    // The eight bytes are the PNG signature, so the file is recognised as a PNG and fails later,
    // while being read; text.png fails at the recognition.
    std::ofstream(dir + "/cut.png") << std::string("\x89PNG\r\n\x1a\n", 8) << "truncated";
    const struct {
        std::string file, message;
    } cases[] = {
        {"plain.png", "does not say which shader made it"},
        {"text.png", "it is neither a PNG nor an OpenEXR file"},
        {"cut.png", "cannot read PNG"},
        {"missing.exr", "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            jxhost::read_image_metadata(dir + "/" + c.file);
            // Reached only when nothing was thrown, which would otherwise let the case pass
            // silently.
            ADD_FAILURE() << "no error";
        } catch (const jxhost::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The message must also name the file by the path the caller gave.
            EXPECT_NE(std::string(e.what()).find(dir + "/" + c.file), std::string::npos) << e.what();
        }
    }
    fs::remove_all(dir);
}

// A fixed spot size gives every texel the same sample whatever the map size, so a map
// keeps its look; the default (the texel's side) flattens the bump as the size grows.
TEST(Bake, AFixedSpotSizeKeepsTheLookAtAnySize) {
    for (const std::string shader : {"JX_BumpyShader", "JX_CellsShader"}) {
        SCOPED_TRACE(shader);
        const std::string dir = jxtest::temp_dir("bake-spot");
        // The first three characters of extra keep the output directories apart: size 16 goes to
        // "16--s" with a spot size and to "16" without.
        auto normals = [&](int size, const std::string& extra) {
            auto r = jxtest::run_command(jx("bake --shader " + shader + " --size " + std::to_string(size) +
                                            " --format exr --maps normal " + extra + " --out " + dir + "/" +
                                            std::to_string(size) + extra.substr(0, 3)));
            EXPECT_EQ(r.status, 0) << r.err;
            return jxhost::read_exr(dir + "/" + std::to_string(size) + extra.substr(0, 3) + "/normal.exr");
        };
        // Texel (x, y) of 16 has the centre of texel (3x + 1, 3y + 1) of 48.
        const jxhost::FloatImage small = normals(16, "--spot-size 0.05"), large = normals(48, "--spot-size 0.05");
        // Without the option the spot follows the texel: 2 / 16 = 0.125 for the small map and 2 /
        // 48, about 0.042, for the large one.
        const jxhost::FloatImage small_default = normals(16, ""), large_default = normals(48, "");
        double fixed_diff = 0, default_diff = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Only the right and up components are compared, the two that show how far the
                // normal leans.
                for (int k = 0; k < 2; ++k) {
                    fixed_diff = std::max(fixed_diff, double(std::fabs(small.at(x, y, k) - large.at(3 * x + 1, 3 * y + 1, k))));
                    default_diff = std::max(default_diff, double(std::fabs(small_default.at(x, y, k) -
                                                                           large_default.at(3 * x + 1, 3 * y + 1, k))));
                }
            }
        }
        // The fixed spot must give exactly equal values. The second check guards the first: if
        // --spot-size were ignored, both differences would be the same and one of the two would
        // fail.
        EXPECT_EQ(fixed_diff, 0.0);
        EXPECT_GT(default_diff, 0.05);
        fs::remove_all(dir);
    }
}

TEST(Bake, MapSelectionConventionAndConstantMaps) {
    const std::string dir = jxtest::temp_dir("bake-options");
    auto r = jxtest::run_command(jx("bake --shader JX_CellsShader --size 6 --format exr --out " + dir + "/gl"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The cells shader leaves the colour alone by default: said, and written all the same.
    EXPECT_NE(r.err.find("jx bake: note: the color map is one value everywhere (0.5, 0.5, 0.5)"), std::string::npos) << r.err;
    EXPECT_EQ(listing(dir + "/gl"), (std::set<std::string>{"color.png", "normal.exr", "diffuse.exr"}));
    r = jxtest::run_command(jx("bake --shader JX_CellsShader --size 6 --format exr --maps normal,diffuse "
                               "--normal-convention directx --out " + dir + "/dx"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The note about the constant color map must disappear when color is not among the maps asked
    // for.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(dir + "/dx"), (std::set<std::string>{"normal.exr", "diffuse.exr"}));
    const jxhost::FloatImage gl = jxhost::read_exr(dir + "/gl/normal.exr"), dx = jxhost::read_exr(dir + "/dx/normal.exr");
    for (std::size_t i = 0; i < gl.samples.size(); ++i) {
        // Samples are stored three to a texel, so i % 3 == 1 picks the green, or up, component.
        // The directx convention flips its sign and leaves the other two alone.
        EXPECT_EQ(dx.samples[i], i % 3 == 1 ? -gl.samples[i] : gl.samples[i]) << i;
    }

    // Status 2 marks an option value that is refused in itself; status 1 marks a map list that
    // names nothing this shader gives.
    const struct {
        std::string args, message;
        int status;
    } cases[] = {
        {"--maps colour", "--maps: JX_CellsShader gives no map 'colour' (it gives color, normal, diffuse)", 1},
        {"--maps mirror", "gives no map 'mirror'", 1},
        {"--maps ,", "--maps names no map", 1},
        {"--plane xz", "--plane: 'xz' is not one of xy, yz, zx", 2},
        {"--format jpg", "'jpg' is not one of png, png8, png16, exr, exr-half", 2},
        {"--normal-convention up", "'up' is not one of opengl, directx", 2},
        {"--spot-size 0", "--spot-size: 0 is out of range", 2},
        {"--spot-size nan", "--spot-size", 2},
        {"--spot-size x", "'x' is not a number", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        r = jxtest::run_command(jx("bake --shader JX_CellsShader --size 6 " + c.args + " --out " + dir + "/bad"));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused command must not leave an output directory behind, so the options have to be
        // checked before it is created.
        EXPECT_FALSE(fs::exists(dir + "/bad"));
    }
    fs::remove_all(dir);
}

// A bake that fails part way leaves the older set of maps as it was, none replaced.
TEST(Bake, AFailedBakeReplacesNoMap) {
    const std::string dir = jxtest::temp_dir("bake-partial");
    auto r = jxtest::run_command(jx("bake --shader JX_Brick2Shader --size 8 --out " + dir));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string older = jxtest::file_contents(dir + "/color.png");
    fs::remove(dir + "/specular.png");
    fs::create_directory(dir + "/specular.png");  // the last map can not be written
    // A file inside keeps the directory from being empty, so a plain remove can not clear it out
    // of the way.
    std::ofstream(dir + "/specular.png/keep") << "x";
    // The second bake uses another size, so a replaced color.png would differ from the older one;
    // at size 8 the comparison below could not tell them apart.
    r = jxtest::run_command(jx("bake --shader JX_Brick2Shader --size 16 --out " + dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + dir + "/specular.png': it is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(jxtest::file_contents(dir + "/color.png"), older);
    // The exact listing also shows that the failed run left no temporary files among the maps.
    EXPECT_EQ(listing(dir), (std::set<std::string>{"color.png", "normal.png", "diffuse.png", "specular.png"}));
    fs::remove_all(dir);
}

}  // namespace
