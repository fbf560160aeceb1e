// The preview renderer and `jx render`: the samples it builds, agreement with
// `jx probe`, independence of the thread count, frame sequences and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "host/parallel.h"
#include "host/png_io.h"
#include "host/renderer.h"
#include "host/scene.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The noise shader with every channel switched on, a bump, and thresholds that leave
// part of the surface untouched.
const char* const all_channels =
    " 240 3 1 1 1 0 0 0 0 0 0 0.1 2.0 6.44 0.3 3.0 0.45 0.9 0 0 4444"
    " 1 1 1 1 1 1 1 1 1 200 80 40 1 0.5 0.9 0.3 0.2 0.4 0.3 1.4 0.1";
// The default fBm moving along x at one unit per second.
const char* const moving =
    " 240 3 1 1 1 1 0 0 0 0 0 0.1 2.0 6.44 0.3 3.0 0 1 0 0 4444"
    " 0 1 0 0 0 0 0 0 0 50 50 50 1 1 1 1 1 1 1 1 1";

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the path is returned and a command or loader opens it. A second call with the same directory
// replaces the first settings.
std::string write_settings(const std::string& dir, const char* line) {
    const std::string path = dir + "/settings.txt";
    std::ofstream(path) << line << "\n";
    return path;
}

// Puts --module last, after the caller's own arguments. BadArgumentsFailClearlyAndLeaveNoFile
// builds its commands without this helper, because one of its cases brings a --module of its own.
std::string jx(const std::string& args) { return jxtest::tool() + " " + args + " --module " + jxtest::module_path(); }

// Writes a sample as one JSON object under the keys `jx probe` takes. "position" is the
// object-space position while "normal" is the world-space one. The library prints doubles with
// enough digits to read back unchanged, so the probe starts from the same numbers as the renderer.
nlohmann::json sample_json(const jx::ShadeSample& s) {
    // The arrays arrive as bare pointers, so n must be the true length: 3 for a vector, 9 for a
    // row-major 3x3 matrix.
    auto vec = [](const double* v, int n) { return std::vector<double>(v, v + n); };
    return {{"position", vec(s.object_position, 3)},
            {"spot_size", s.spot_size},
            {"normal", vec(s.world_normal, 3)},
            {"object_transform", vec(s.object_transform, 9)},
            {"world_transform", vec(s.world_transform, 9)},
            {"color", vec(s.color, 3)},
            {"luminous", s.luminous},
            {"diffuse", s.diffuse},
            {"specular", s.specular},
            {"mirror", s.mirror},
            {"transparency", s.transparency},
            {"refraction_index", s.refraction_index},
            {"roughness", s.roughness}};
}

// Copies back only the normal and the shading channels; position, spot size and transforms keep
// what s already holds. The caller must therefore pass a sample made for the same surface point.
// The object is const, so each key read here has to be present.
void channels_from_json(const nlohmann::json& j, jx::ShadeSample& s) {
    for (int k = 0; k < 3; ++k) {
        s.world_normal[k] = j["normal"][k].get<double>();
        s.color[k] = j["color"][k].get<double>();
    }
    s.luminous = j["luminous"].get<double>();
    s.diffuse = j["diffuse"].get<double>();
    s.specular = j["specular"].get<double>();
    s.mirror = j["mirror"].get<double>();
    s.transparency = j["transparency"].get<double>();
    s.refraction_index = j["refraction_index"].get<double>();
    s.roughness = j["roughness"].get<double>();
}

double length(jxhost::Vec3 v) { return std::sqrt(jxhost::dot(v, v)); }

// For each shape, checks the view's two matrices against each other, then traces a coarse grid of
// pixels and checks every hit from several sides: on the surface, normal consistent with the
// transforms, position consistent with the distance.
TEST(Scene, HitsLieOnTheObjectAndTheTransformsAreInverse) {
    using jxhost::Shape;
    // Distance of an object-space point from each shape's surface.
    auto off_surface = [](Shape shape, jxhost::Vec3 p) {
        // Absolute values fold the mirrored halves together, so one test serves both faces of a
        // cube or both caps of a cylinder.
        const double ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
        switch (shape) {
            case Shape::sphere: return std::fabs(length(p) - 1);
            // The plane is the square from -1 to 1 at z = 0. A point outside the square gets 1.0,
            // far above the 1e-9 limit, so a hit beyond the edge fails. The ground does the same
            // at y = 0.
            case Shape::plane: return ax <= 1 && ay <= 1 ? az : 1.0;
            // On any face the largest coordinate is 1: (0.2, -1, 0.7) gives max 1 and distance 0.
            case Shape::cube: return std::fabs(std::max({ax, ay, az}) - 1);
            // A hit may be on the side, at radius 1 around the y axis, or on a cap at y = 1 or -1;
            // the nearer of the two counts.
            case Shape::cylinder: return std::min(std::fabs(std::hypot(p.x, p.z) - 1), std::fabs(ay - 1));
            case Shape::ground: return ax <= 1 && az <= 1 ? ay : 1.0;
        }
        // Reached only for a value outside the listed shapes, and then large enough to fail the
        // check.
        return 1.0;
    };
    for (Shape shape : {Shape::sphere, Shape::plane, Shape::cube, Shape::cylinder, Shape::ground}) {
        SCOPED_TRACE(jxhost::shape_name(shape));
        const jxhost::View view = jxhost::make_view(shape, std::nullopt, 64, 64);
        for (int i = 0; i < 9; ++i) {
            double product = 0;  // (object_transform x world_transform)[i]
            // i / 3 is the row and i % 3 the column: i = 5 sums object_transform[3 + j] *
            // world_transform[3 * j + 2].
            for (int j = 0; j < 3; ++j) product += view.object_transform[3 * (i / 3) + j] * view.world_transform[3 * j + i % 3];
            // Indices 0, 4 and 8 are the diagonal, where the identity has its ones.
            EXPECT_NEAR(product, i % 4 == 0 ? 1.0 : 0.0, 1e-12);
        }
        // The default rotation is not the identity, so swapped transforms would show.
        double asymmetry = 0;
        for (int i = 0; i < 9; ++i) asymmetry = std::max(asymmetry, std::fabs(view.object_transform[i] - view.world_transform[i]));
        EXPECT_GT(asymmetry, 0.3);
        int hits = 0;
        // Rows and columns 2, 8, ..., 62 give 11 x 11 = 121 rays, enough to reach several faces
        // without tracing the whole picture.
        for (int y = 2; y < 64; y += 6) {
            for (int x = 2; x < 64; x += 6) {
                const jxhost::SurfacePoint p = jxhost::trace_primary(view, x + 0.5, y + 0.5);
                if (!p.hit) continue;
                ++hits;
                EXPECT_LT(off_surface(shape, p.object_position), 1e-9);
                const jx::ShadeSample s = jxhost::make_sample(view, p);
                // The world normal, taken into object space by world_transform, is the
                // object's normal, facing the camera.
                jxhost::Vec3 n{s.world_normal[0], s.world_normal[1], s.world_normal[2]};
                jxhost::Vec3 back = jxhost::apply(s.world_transform, n);
                EXPECT_NEAR(back.x, p.object_normal.x, 1e-12);
                EXPECT_NEAR(back.y, p.object_normal.y, 1e-12);
                EXPECT_NEAR(back.z, p.object_normal.z, 1e-12);
                // A negative product means that the normal points against the ray, towards the
                // camera.
                EXPECT_LT(jxhost::dot(n, p.ray.direction), 0);
                // The world position, taken to object space, is the sample's position.
                jxhost::Vec3 o = jxhost::apply(view.world_transform, p.world_position);
                EXPECT_NEAR(o.x, s.object_position[0], 1e-9);
                EXPECT_NEAR(o.z, s.object_position[2], 1e-9);
                // The distance is a length in world units from the ray's origin, so it can be
                // checked without knowing the shape.
                EXPECT_NEAR(length(p.world_position - p.ray.origin), p.distance, 1e-9);
            }
        }
        // Without a minimum of hits, a camera that missed the shape would skip all the checks
        // above and still pass.
        EXPECT_GT(hits, 20);
    }
    // The spot is the pixel's footprint: twice the pixels, half the spot at the same point.
    const jxhost::View small = jxhost::make_view(Shape::plane, std::nullopt, 100, 100);
    // Pixel (30, 60) of 100 and (60, 120) of 200 are the same fractions, 0.3 and 0.6, of the
    // picture, so both rays meet the plane at one point and only the pixel size differs.
    const jxhost::View large = jxhost::make_view(Shape::plane, std::nullopt, 200, 200);
    const jx::ShadeSample a = jxhost::make_sample(small, jxhost::trace_primary(small, 30, 60));
    const jx::ShadeSample b = jxhost::make_sample(large, jxhost::trace_primary(large, 60, 120));
    EXPECT_NEAR(a.spot_size, 2 * b.spot_size, 1e-15);
    EXPECT_GT(a.spot_size, 0.01);
    // The ratio alone would also hold if both spots were zero or scaled by the same wrong factor,
    // so these two bounds pin the absolute size.
    EXPECT_LT(a.spot_size, 0.05);
}

// Demands the same bits as the plain steps, not merely close values, because pictures are compared
// exactly elsewhere and a last-bit change in a direction could move a sample.
TEST(Scene, NormalizedGivesUnitVectorsAsThePlainStepsDo) {
    auto plain = [](jxhost::Vec3 v) {
        const double len = std::sqrt(jxhost::dot(v, v));
        // The negated comparison also catches NaN, which fails every ordering. Zero, infinite and
        // NaN lengths all return the vector unchanged.
        if (!(len > 0) || !std::isfinite(len)) return v;
        // Multiplying by the reciprocal can round differently from dividing each component, so
        // this form is part of what is compared.
        return v * (1.0 / len);
    };
    // Comparing bytes tells -0.0 from 0.0 and lets identical NaNs match, neither of which == would
    // do.
    auto same = [](jxhost::Vec3 a, jxhost::Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Besides vectors of unit length, the list holds extremes: the square of 1e-200 underflows to
    // zero and that of 1e300 overflows to infinity, so both come back unchanged although their
    // components are finite.
    const std::vector<jxhost::Vec3> cases = {{0, 0, 1}, {0, -1, 0}, {-0.0, 0, -1}, {1, 0, 0}, {0.6, 0.8, 0},
                                             {3, 4, 12}, {1e-200, 0, 0}, {1e300, 1e300, 0}, {0, 0, 0},
                                             {inf, 0, 0}, {nan, 1, 0}, {0.1, 0.2, 0.3}};
    for (const jxhost::Vec3& v : cases) EXPECT_TRUE(same(jxhost::normalized(v), plain(v))) << v.x << " " << v.y << " " << v.z;
    // A fixed seed repeats the same 10000 vectors on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> u(-2, 2);
    for (int i = 0; i < 10000; ++i) {
        const jxhost::Vec3 v{u(random), u(random), u(random)};
        ASSERT_TRUE(same(jxhost::normalized(v), plain(v)));
        // Normalizes a vector that is already normalized. Its length may round to just beside 1,
        // which is where a shortcut for unit input could part from the plain steps.
        ASSERT_TRUE(same(jxhost::normalized(plain(v)), plain(plain(v))));
    }
}

// A picture made the plain way: every sample traced, made, evaluated and lit afresh.
jxhost::Picture plain_render(const jxhost::ShaderInstance& prepared, const jxhost::RenderOptions& o) {
    const jxhost::View view = jxhost::make_view(o.shape, o.rotation, o.size, o.size);
    // Evaluates on a copy, so the caller's prepared instance can also be given to render() within
    // the same expression, whichever of the two runs first.
    jxhost::ShaderInstance instance(prepared);
    jxhost::Picture p(o.size, o.size, 3, 8);
    // The height of one pixel at unit depth: the image plane spans 2 * tan_half_height there,
    // divided among the picture's rows.
    const double pitch = 2.0 * view.camera.tan_half_height / view.camera.height;
    for (int y = 0; y < o.size; ++y) {
        for (int x = 0; x < o.size; ++x) {
            jxhost::Rgb sum;
            for (int i = 0; i < o.samples; ++i) {
                double dx, dy;
                jxhost::sample_offset(i, o.samples, dx, dy);
                const jxhost::Ray ray = jxhost::camera_ray(view.camera, x + dx, y + dy);
                // The pitch is per unit of depth. Multiplying by the ray's -z component turns it
                // into a size per unit of length along the ray, as slanted rays gain less depth
                // per unit.
                const jxhost::SurfacePoint hit = jxhost::trace(view, ray, pitch * -ray.direction.z);
                jxhost::Rgb c;
                if (hit.hit) {
                    jx::ShadeSample s = jxhost::make_sample(view, hit);
                    instance.evaluate(s);
                    c = jxhost::shade(hit, s);
                } else {
                    // A miss counts as a full sample, so pixels on an outline blend object and
                    // backdrop in proportion to their hits.
                    c = jxhost::backdrop(ray);
                }
                // Colours are summed before the conversion to sRGB. Converting each sample first
                // would average encoded values and give other levels.
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
            }
            const double k = 1.0 / o.samples;
            p.at(x, y, 0) = jxhost::to_srgb8(sum.r * k);
            p.at(x, y, 1) = jxhost::to_srgb8(sum.g * k);
            p.at(x, y, 2) = jxhost::to_srgb8(sum.b * k);
        }
    }
    return p;
}

// Compares render() with plain_render() exactly, so whatever render() shares or reuses between
// samples must not change a single level.
TEST(Render, PixelsAreThePlainFormOfTheirSamples) {
    const std::string dir = jxtest::temp_dir("render-plain");
    const std::string settings = write_settings(dir, all_channels);
    struct Case {
        std::string shader;
        bool every_channel;  // the noise shader with mirror, transparency and a bump
        jxhost::Shape shape;
    };
    std::vector<Case> cases;
    // Taking the names from the module means a shader added there is covered without a change
    // here.
    for (const std::string& name : jxtest::module().servers(jx::class_shader_handler)) {
        cases.push_back({name, false, jxhost::Shape::sphere});
        cases.push_back({name, false, jxhost::Shape::ground});
    }
    for (jxhost::Shape shape : {jxhost::Shape::sphere, jxhost::Shape::plane, jxhost::Shape::cube, jxhost::Shape::cylinder,
                                jxhost::Shape::ground}) {
        cases.push_back({"JX_Noise2Shader", true, shape});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader + " on the " + jxhost::shape_name(c.shape) + (c.every_channel ? ", every channel" : ""));
        jxhost::ShaderInstance shader(jxtest::module(), c.shader);
        // Settings are loaded before init(), and new_time() follows init(); other tests keep the
        // same order.
        if (c.every_channel) jxhost::load_settings_file(shader, settings);
        shader.init();
        shader.new_time(2, 0.7);
        jxhost::RenderOptions o;
        o.shape = c.shape;
        // Odd numbers on purpose: 23 rows do not divide evenly among 3 threads, and 3 samples do
        // not form a square grid.
        o.size = 23;
        o.samples = 3;
        o.threads = 3;
        EXPECT_TRUE(jxhost::render(shader, o).samples == plain_render(shader, o).samples);
    }
    fs::remove_all(dir);
}

TEST(Render, SampleOffsetsCoverThePixelWithoutRepeats) {
    double dx, dy;
    // A lone sample must lie exactly at the pixel's centre; PlaneMatchesProbeAtPixelCentres traces
    // x + 0.5, y + 0.5 and depends on it.
    jxhost::sample_offset(0, 1, dx, dy);
    EXPECT_EQ(dx, 0.5);
    EXPECT_EQ(dy, 0.5);
    for (int k : {2, 4, 9, 16, 64}) {
        std::set<std::pair<double, double>> seen;
        double mx = 0, my = 0;
        for (int i = 0; i < k; ++i) {
            jxhost::sample_offset(i, k, dx, dy);
            EXPECT_TRUE(dx > 0 && dx < 1 && dy > 0 && dy < 1) << k << " " << i;
            // The set drops equal pairs, so its size falls below k as soon as one position
            // repeats.
            seen.insert({dx, dy});
            mx += dx / k;
            my += dy / k;
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(k));
        EXPECT_NEAR(mx, 0.5, 1e-12);
        // The x offsets must average to the centre up to rounding, while y may be off by half a
        // step of 1/k: 0.125 for k = 4, under 0.008 for k = 64.
        EXPECT_NEAR(my, 0.5, 0.5 / k + 1e-12);
    }
}

// Renders through the tool, then sends the samples of some of those pixels through `jx probe` and
// shades the answers here. Equal levels show that both commands evaluate the shader alike.
TEST(Render, PlaneMatchesProbeAtPixelCentres) {
    const std::string dir = jxtest::temp_dir("render-probe");
    const std::string settings = write_settings(dir, all_channels);
    const int size = 48;
    auto r = jxtest::run_command(jx("render --shader JX_Noise2Shader --scene plane --samples 1 --size " +
                                    std::to_string(size) + " --settings " + settings + " --out " + dir + "/p.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    const jxhost::Picture picture = jxhost::read_png(dir + "/p.png");
    ASSERT_EQ(picture.width, size);
    ASSERT_EQ(picture.height, size);
    EXPECT_TRUE(picture.srgb);

    const jxhost::View view = jxhost::make_view(jxhost::Shape::plane, std::nullopt, size, size);
    std::vector<std::pair<int, int>> pixels;
    std::vector<jxhost::SurfacePoint> points;
    std::string input;
    // Rows 4, 13, ..., 40 and columns 5, 14, ..., 41 give at most 25 pixels, of which at least 12
    // must hit the plane.
    for (int y = 4; y < size; y += 9) {
        for (int x = 5; x < size; x += 9) {
            jxhost::SurfacePoint p = jxhost::trace_primary(view, x + 0.5, y + 0.5);
            if (!p.hit) continue;
            // Pixels, points and input lines grow together and only on a hit, so index i means the
            // same pixel in all three and in the probe's output.
            pixels.push_back({x, y});
            points.push_back(p);
            input += sample_json(jxhost::make_sample(view, p)).dump() + "\n";
        }
    }
    ASSERT_GE(pixels.size(), 12u);
    auto probed = jxtest::run_command(jx("probe --shader JX_Noise2Shader --time 0 --settings " + settings), input);
    ASSERT_EQ(probed.status, 0) << probed.err;
    std::istringstream lines(probed.out);
    std::string line;
    int changed = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The probe answers one line per sample in input order. A missing line ends the test here,
        // before the previous line could be parsed again for the wrong pixel.
        ASSERT_TRUE(std::getline(lines, line));
        // The sample is rebuilt from the stored point because channels_from_json() fills in only
        // the channels.
        jx::ShadeSample s = jxhost::make_sample(view, points[i]);
        const double base_diffuse = s.diffuse;
        channels_from_json(nlohmann::json::parse(line), s);
        // A diffuse value other than the one make_sample() gave marks a pixel the shader has
        // altered.
        if (s.diffuse != base_diffuse) ++changed;
        const jxhost::Rgb c = jxhost::shade(points[i], s);
        const auto [x, y] = pixels[i];
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
        EXPECT_EQ(picture.at(x, y, 0), jxhost::to_srgb8(c.r));
        EXPECT_EQ(picture.at(x, y, 1), jxhost::to_srgb8(c.g));
        EXPECT_EQ(picture.at(x, y, 2), jxhost::to_srgb8(c.b));
    }
    // The settings reach the ramp at some pixels and not at others.
    EXPECT_GT(changed, 0);
    // With none or all of the pixels changed, one of the shader's two paths would go uncompared.
    EXPECT_LT(changed, static_cast<int>(pixels.size()));
    fs::remove_all(dir);
}

// Both pictures come from the same prepared shader, so the second also shows that the first render
// left nothing behind in it. 41 rows split unevenly among 6 threads.
TEST(Render, ThreadCountDoesNotChangeThePicture) {
    for (const std::string& name : jxtest::module().servers(jx::class_shader_handler)) {
        SCOPED_TRACE(name);
        jxhost::ShaderInstance shader(jxtest::module(), name);
        shader.init();
        shader.new_time(3, 1.0);
        jxhost::RenderOptions o;
        o.shape = jxhost::Shape::cube;
        o.size = 41;
        o.samples = 3;
        o.threads = 1;
        const jxhost::Picture one = jxhost::render(shader, o);
        o.threads = 6;
        const jxhost::Picture six = jxhost::render(shader, o);
        EXPECT_TRUE(one.samples == six.samples);
    }
    // The same through the tool, with every core against one.
    const std::string dir = jxtest::temp_dir("render-threads");
    const std::string settings = write_settings(dir, all_channels);
    const std::string common = "render --shader JX_Noise2Shader --size 64 --samples 2 --settings " + settings;
    ASSERT_EQ(jxtest::run_command(jx(common + " --threads 1 --out " + dir + "/a.png")).status, 0);
    ASSERT_EQ(jxtest::run_command(jx(common + " --out " + dir + "/b.png")).status, 0);
    // Whole files are compared, which covers the compression and any stored text as well as the
    // pixels.
    std::ifstream a(dir + "/a.png", std::ios::binary), b(dir + "/b.png", std::ios::binary);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str());
    fs::remove_all(dir);
}

// render_png() must return the very bytes that encode_png() makes from a finished picture, from a
// single thread up to 16 threads for 57 rows.
TEST(Render, EncodingWhileRenderingGivesTheFileOfThePicture) {
    jxhost::ShaderInstance shader(jxtest::module(), "JX_CellsShader");
    shader.init();
    shader.new_time(0, 0.0);
    jxhost::RenderOptions o;
    o.size = 57;
    o.samples = 2;
    const std::vector<std::pair<std::string, std::string>> text = {{"Software", "jx"}, {"Comment", std::string(1500, 'x')}};
    jxhost::Picture picture = jxhost::render(shader, o);
    // The picture carries its text as a member while render_png() takes it as an argument, so it
    // has to be set before the expected bytes are encoded.
    picture.text = text;
    const std::string expected = jxhost::encode_png(picture);
    for (int threads : {1, 2, 7, 16}) {
        SCOPED_TRACE(threads);
        o.threads = threads;
        EXPECT_EQ(jxhost::render_png(shader, o, text), expected);
    }
}

// Feeds rows to InOrder out of order from 8 threads. 1237 shares no factor with 3000, so i * 1237
// % 3000 visits each row exactly once: 0, 1237, 2474, 711 and so on.
TEST(Parallel, InOrderPassesEveryRowOnOnceAndInOrder) {
    constexpr int rows = 3000;
    std::vector<int> seen;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    jxhost::InOrder order(rows, [&](int row) {
        // fetch_add returns the count before the addition, which is 0 unless another callback is
        // still running.
        if (inside.fetch_add(1) != 0) overlapped = true;
        // The vector has no lock of its own; it depends on InOrder running one callback at a time,
        // the property that overlapped records.
        seen.push_back(row);
        inside.fetch_sub(1);
    });
    // Rows finish out of order: each worker takes them in a scrambled order of its own.
    jxhost::for_each_row(
        rows, 8, [&](int i, int) { order.finished(static_cast<int>((static_cast<long long>(i) * 1237) % rows)); }, false, "");
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(order.passed(), rows);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);

    // A consumer that fails stops the passing on, and the failure reaches the caller.
    int passed = 0;
    // Rows 0 to 39 are counted and row 40 throws before the increment, so passed ends at 40 even
    // when later rows finish afterwards.
    jxhost::InOrder failing(100, [&](int row) {
        if (row == 40) throw jxhost::HostError("full disk");
        ++passed;
    });
    // The exception is raised on whichever thread hands on row 40, and for_each_row() has to bring
    // it to the calling thread with its type kept.
    EXPECT_THROW(jxhost::for_each_row(100, 4, [&](int i, int) { failing.finished(i); }, false, ""), jxhost::HostError);
    EXPECT_EQ(passed, 40);
    EXPECT_EQ(failing.passed(), 40);
}

// A frame's time is its number divided by the fps: frame 2 at 4 fps is 0.5 s, so it must equal the
// single picture rendered with --time 0.5.
TEST(Render, FramesAreNumberedAndTimedByFps) {
    const std::string dir = jxtest::temp_dir("render-frames");
    const std::string settings = write_settings(dir, moving);
    const std::string common = "render --shader JX_Noise2Shader --scene plane --size 24 --samples 1 --settings " + settings;
    auto seq = jxtest::run_command(jx(common + " --frames 1..3 --fps 4 --out " + dir + "/f_%02d.png"));
    ASSERT_EQ(seq.status, 0) << seq.err;
    auto one = jxtest::run_command(jx(common + " --time 0.5 --out " + dir + "/t.png"));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(jxhost::read_png(dir + "/f_02.png").samples == jxhost::read_png(dir + "/t.png").samples);
    // Frames 1 and 3 must differ; otherwise the equality above would also hold for a pattern that
    // never moves.
    EXPECT_FALSE(jxhost::read_png(dir + "/f_01.png").samples == jxhost::read_png(dir + "/f_03.png").samples);

    auto into_dir = jxtest::run_command(jx(common + " --frames 9..10 --out " + dir + "/seq/"));
    ASSERT_EQ(into_dir.status, 0) << into_dir.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/seq")) names.insert(e.path().filename().string());
    // The whole set is compared, so a leftover temporary file fails the test as surely as a
    // missing frame.
    EXPECT_EQ(names, (std::set<std::string>{"frame_0009.png", "frame_0010.png"}));
    fs::remove_all(dir);
}

TEST(Render, BadArgumentsFailClearlyAndLeaveNoFile) {
    const std::string settings_dir = jxtest::temp_dir("render-bad-settings");
    const std::string settings = write_settings(settings_dir, all_channels);
    struct Case {
        std::string args;  // OUT stands for the output directory
        std::string message;
    };
    // Each message is a fragment to be found in the error output, and OUT is expanded in it as
    // well as in the arguments.
    const Case cases[] = {
        {"render --shader JX_NoSuchShader --out OUT/x.png", "unknown shader 'JX_NoSuchShader'"},
        {"render --shader JX_Noise2Shader --size 0 --out OUT/x.png", "--size"},
        {"render --shader JX_Noise2Shader --samples 0 --out OUT/x.png", "--samples"},
        {"render --shader JX_Noise2Shader --out OUT/missing/x.png", "cannot write 'OUT/missing/x.png'"},
        {"render --shader JX_Noise2Shader --out OUT", "is a directory"},
        {"render --shader JX_Noise2Shader --settings /nonexistent/s.txt --out OUT/x.png",
         "cannot read settings file '/nonexistent/s.txt'"},
        {"render --shader JX_Noise2Shader --scene torus --out OUT/x.png", "'torus' is not a scene"},
        {"render --shader JX_Noise2Shader --frames 5..2 --out OUT/", "--frames"},
        {"render --shader JX_Noise2Shader --frames 1..2 --out OUT/x.png", "with --frames, --out must be"},
        {"render --shader JX_Noise2Shader --frames 1..2 --out OUT/f_%d_%d.png", "exactly one %d"},
        {"render --shader JX_Noise2Shader --frames 1..2 --fps 0 --out OUT/", "--fps"},
        {"render --shader JX_Noise2Shader --out OUT/x.png --module /nonexistent/jxshaders.so",
         "cannot load module"},
        {"gallery --size 0 --out OUT/g.png", "--size"},
        {"gallery --out OUT/missing/g.png", "cannot write"},
        {"bake --shader JX_NoSuchShader --size 8 --out-dir OUT/maps", "unknown shader"},
        {"bake --shader JX_Noise2Shader --size 0 --out-dir OUT/maps", "--size"},
        {"bake --shader JX_Noise2Shader --size 8 --extent 0 --out-dir OUT/maps", "extent"},
        {"bake --shader JX_Noise2Shader --size 8 --settings /nonexistent/s.txt --out-dir OUT/maps",
         "cannot read settings file"},
        {"bake --shader JX_Noise2Shader --size 8 --out-dir " + settings, "not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = jxtest::temp_dir("render-bad");
        auto expand = [&](std::string s) {
            // Replaces OUT until none is found, which ends only because the temporary directory's
            // own path does not contain those letters.
            for (std::size_t at; (at = s.find("OUT")) != std::string::npos;) s.replace(at, 3, out);
            return s;
        };
        std::string args = expand(c.args);
        if (args.find("--module") == std::string::npos) args += " --module " + jxtest::module_path();
        auto r = jxtest::run_command(jxtest::tool() + " " + args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(expand(c.message)), std::string::npos) << r.err;
        // The message is evaluated only on failure, when the directory has at least one entry;
        // dereferencing the iterator of an empty directory would not be valid.
        EXPECT_TRUE(fs::is_empty(out)) << "left behind: " << fs::directory_iterator(out)->path();
        fs::remove_all(out);
    }
    fs::remove_all(settings_dir);
}

// Maps file names to contents, so == between two results compares names and bytes at once, and
// iteration runs in sorted name order. The directory must hold plain files only.
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::stringstream b;
        b << std::ifstream(e.path(), std::ios::binary).rdbuf();
        files[e.path().filename().string()] = b.str();
    }
    return files;
}

// The parts of a sequence, rendered apart as a scheduler would, make the one run's
// files byte for byte; names of frames below zero sort as the frames do.
TEST(Render, ChunksOfASequencePutTogetherAreTheWholeRun) {
    const std::string dir = jxtest::temp_dir("render-chunks");
    const std::string settings = write_settings(dir, moving);
    const std::string common = "render --shader JX_Noise2Shader --scene plane --size 8 --samples 1 --frames -3..4 --settings " + settings;
    auto r = jxtest::run_command(jx(common + " --out " + dir + "/whole/"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto whole = files_of(dir + "/whole");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : whole) names.push_back(name);  // in sorted order
    // A negative frame n is written as a minus sign and 10000 + n: -3 becomes -9997 and -1 becomes
    // -9999. The minus sorts before the digits, so the names follow the frames from -3 to 4.
    EXPECT_EQ(names, (std::vector<std::string>{"frame_-9997.png", "frame_-9998.png", "frame_-9999.png", "frame_0000.png",
                                               "frame_0001.png", "frame_0002.png", "frame_0003.png", "frame_0004.png"}));
    // The length of the mode, 0 or 13, names a separate directory for each way of splitting,
    // parts0 and parts13.
    for (const std::string mode : {"", " --interleave"}) {
        SCOPED_TRACE(mode);
        const std::string parts = dir + "/parts" + std::to_string(mode.size()) + "/";
        for (int k = 1; k <= 3; ++k) {
            r = jxtest::run_command(jx(common + " --chunk " + std::to_string(k) + "/3" + mode + " --out " + parts));
            ASSERT_EQ(r.status, 0) << r.err;
            // Only the first part can be counted directly, since all three write into the same
            // directory.
            if (k == 1) {
                EXPECT_EQ(files_of(parts).size(), mode.empty() ? 2u : 3u);  // 8 frames: 2, 3, 3 or 3, 3, 2
            }
        }
        EXPECT_TRUE(files_of(parts) == whole);
    }
    // Frames the pattern can not name in order are refused before any work.
    r = jxtest::run_command(jx("render --shader JX_Noise2Shader --size 8 --frames -10000..0 --out " + dir + "/deep/"));
    // Under the naming above, -9999 is the last frame that fits, as -0001. The refusal exits with
    // 1, where misused options exit with 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--frames starts at -10000, below what 4 digits can name in sorting order"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir + "/deep"));
    fs::remove_all(dir);
}

TEST(Render, SkipExistingResumesASequenceAndLeavesWhatIsThere) {
    const std::string dir = jxtest::temp_dir("render-skip");
    fs::create_directory(dir + "/seq");
    // The placeholder is not a picture, so skipping has to go by the file's presence alone, and
    // any rewrite would show.
    std::ofstream(dir + "/seq/frame_0002.png") << "older";
    auto r = jxtest::run_command(
        jx("render --shader JX_Noise2Shader --size 8 --samples 1 --frames 1..3 --skip-existing --out " + dir + "/seq/"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto files = files_of(dir + "/seq");
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("frame_0002.png"), "older");
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(files.at("frame_0003.png").substr(1, 3), "PNG");

    const struct {
        std::string args, message;
    } cases[] = {
        {"--frames 1..3 --chunk 0/3", "--chunk: '0/3' is not K/N with 1 <= K <= N"},
        {"--frames 1..3 --chunk 4/3", "is not K/N"},
        {"--frames 1..3 --chunk 1/0", "is not K/N"},
        {"--frames 1..3 --chunk one/3", "is not K/N"},
        {"--chunk 1/2", "--chunk requires --frames"},
        {"--frames 1..3 --interleave", "--interleave requires --chunk"},
        {"--skip-existing", "--skip-existing requires --frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        r = jxtest::run_command(jx("render --shader JX_Noise2Shader --size 8 " + c.args + " --out " + dir + "/bad/"));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir + "/bad"));
    }
    fs::remove_all(dir);
}

TEST(Render, ProgressTellsTheFrameAndTheTimeLeft) {
    jxhost::ProgressSpan span;
    // The part counts from zero, so 2 is the frame labelled 3/48. With 50 of 100 rows done the bar
    // shows half of this frame, while the time left covers the whole sequence.
    span.part = 2;
    span.parts = 48;
    // 2.5 of 48 frames took 10 s: the other 45.5 take 182 s.
    EXPECT_EQ(jxhost::progress_line("JX_RainShader frame 3/48 (3)", 50, 100, span, 10.0),
              "JX_RainShader frame 3/48 (3) [###############...............]  50%  0:10, 3:02 left");
    // Nothing to go by yet, and nothing left at the end: no guess.
    EXPECT_EQ(jxhost::progress_line("bake", 0, 10, {}, 0.0).find("left"), std::string::npos);
    EXPECT_EQ(jxhost::progress_line("bake", 10, 10, {}, 7.0), "bake [##############################] 100%  0:07");
    // 3725 = 1 * 3600 + 2 * 60 + 5. Below an hour the hours are left out, as in 0:07.
    EXPECT_EQ(jxhost::format_duration(3725), "1:02:05");
    EXPECT_EQ(jxhost::format_duration(-1), "0:00");
    // Negative and NaN durations print as zero, so an unusable estimate never reaches the progress
    // line as garbled digits.
    EXPECT_EQ(jxhost::format_duration(std::nan("")), "0:00");
}

}  // namespace
