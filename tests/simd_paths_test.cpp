// The noises' instruction-set paths against the plain form, to the bit, on random
// points and on the points where rounding, signs and the lattice's ends show.
// ctest runs this suite once more with JX_SIMD=baseline, so the public functions
// are checked on both paths the module may choose at load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "noise/fractal.h"
#include "noise/lattice_paths.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "noise/noise_context.h"
#include "noise/simd_path.h"
#include "tests/test_support.h"

namespace jx {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using jxtest::same_bits;

struct Points {
    std::vector<double> x, y, z;
    void add(double a, double b, double c) {
        x.push_back(a);
        y.push_back(b);
        z.push_back(c);
    }
    int size() const { return static_cast<int>(x.size()); }
};

// Every triple of the edge values (lattice points, signed zeros, the ends of the
// 32-bit lattice, huge, infinite, tiny and NaN), then random points at several
// scales, and clusters of nearby points that share a cell, as finite
// differences make them.
Points test_points() {
    const double edges[] = {0.0,          -0.0,          1.0,           -1.0,
                            0.5,          -0.5,          255.0,         256.0,
                            -257.25,      2147483647.0,  2147483647.75, 2147483648.0,
                            -2147483648.0, -2147483648.5, -2147483649.0, std::nextafter(2147483648.0, 0.0),
                            1e300,        -1e300,        inf,           -inf,
                            nan,          5e-324,        -1e-310,       0.9999999999999999};
    Points p;
    for (double a : edges)
        for (double b : edges)
            for (double c : edges) p.add(a, b, c);
    std::mt19937_64 gen(17);
    for (double scale : {1.0, 20.0, 1e4, 1e9}) {
        std::uniform_real_distribution<double> d(-scale, scale);
        for (int i = 0; i < 2000; ++i) p.add(d(gen), d(gen), d(gen));
    }
    std::uniform_real_distribution<double> d(-50, 50);
    for (int i = 0; i < 500; ++i) {
        const double x = d(gen), y = d(gen), z = d(gen);
        p.add(x, y, z);
        p.add(x + 0.001, y, z);
        p.add(x, y + 0.001, z);
        p.add(x, y, z + 0.001);
    }
    return p;
}

NoiseContext fbm_context(int seed) {
    NoiseContext c{};
    c.seed = seed;
    c.fractal_dimension = 0.1;
    c.lacunarity = 2.0;
    c.octaves = 6.44;
    noise_tables_init(0.3, c);
    fbm_init(c);
    return c;
}

using One = double (*)(double, double, double, const NoiseContext&);
using Many = void (*)(int, const double[], const double[], const double[], double[], const NoiseContext&);

struct Path {
    const char* name;
    One one;
    Many n;      // shares the work of points in one cell
    Many apart;  // interleaves points in different cells
};

std::vector<Path> fast_paths() {
    std::vector<Path> paths = {{"baseline", value_noise_sse2, value_noise_sse2_n, value_noise_sse2_apart}};
    if (avx2_usable()) paths.push_back({"avx2", value_noise_avx2, value_noise_avx2_n, value_noise_avx2_apart});
    return paths;
}

std::vector<SimdPath> usable_paths() {
    std::vector<SimdPath> paths = {SimdPath::baseline};
    if (avx2_usable()) paths.push_back(SimdPath::avx2);
    return paths;
}

TEST(SimdPaths, ValueNoiseOfEveryPathIsThePlainFormToTheBit) {
    const Points p = test_points();
    for (int seed : {4444, 1}) {
        const NoiseContext c = fbm_context(seed);
        std::vector<double> plain(p.size());
        for (int m = 0; m < p.size(); ++m) plain[m] = value_noise_plain(p.x[m], p.y[m], p.z[m], c);
        for (const Path& path : fast_paths()) {
            for (int m = 0; m < p.size(); ++m) {
                ASSERT_TRUE(same_bits(path.one(p.x[m], p.y[m], p.z[m], c), plain[m]))
                    << path.name << " at " << p.x[m] << " " << p.y[m] << " " << p.z[m];
            }
            // Every count up to 7 from every start, so groups of one, two and three
            // points of a cell and the remainders all occur; apart, every way of
            // filling groups of lanes, some spare lanes and a point alone, up to 17.
            for (int n = 1; n <= 17; ++n) {
                std::vector<double> shared(n), apart(n);
                for (int m = 0; m + n <= p.size(); m += n) {
                    if (n <= 7) path.n(n, &p.x[m], &p.y[m], &p.z[m], shared.data(), c);
                    path.apart(n, &p.x[m], &p.y[m], &p.z[m], apart.data(), c);
                    for (int k = 0; k < n; ++k) {
                        if (n <= 7) {
                            ASSERT_TRUE(same_bits(shared[k], plain[m + k]))
                                << path.name << " n=" << n << " at " << m + k;
                        }
                        ASSERT_TRUE(same_bits(apart[k], plain[m + k])) << path.name << " apart n=" << n << " at " << m + k;
                    }
                }
            }
        }
    }
}

// The field of three points and their copies moved along y and z, and its unit
// directions, on every path and the loaded one: every run of three test points (clusters in one cell among them),
// moved by the offsets of a displacement, by none and onto other cells, and runs at
// the lattice's ends, on lattice points and signed zeros, and off the lattice.
TEST(SimdPaths, ValueNoiseFieldOfEveryPathIsThePlainFormToTheBit) {
    using Field = void (*)(const double[3], const double[3], const double[3], const double[3], const double[3],
                           double[3][3], const NoiseContext&);
    struct FieldPath {
        const char* name;
        Field field;
        bool unit;  // the directions: each point's three noises normalised
    };
    std::vector<FieldPath> paths = {{"plain", value_noise_plain_field, false},
                                    {"baseline", value_noise_sse2_field, false},
                                    {"loaded", value_noise_field, false},
                                    {"plain directions", value_noise_plain_directions, true},
                                    {"baseline directions", value_noise_sse2_directions, true},
                                    {"loaded directions", value_noise_directions, true}};
    if (avx2_usable()) {
        paths.push_back({"avx2", value_noise_avx2_field, false});
        paths.push_back({"avx2 directions", value_noise_avx2_directions, true});
    }
    Points p = test_points();
    const double e = 2147483647.0, b = -2147483648.0;
    const double runs[][3] = {{e, e + 0.25, e + 0.75},       {b, b + 0.5, b + 0.9999},
                              {-0.0, 0.0, 5e-324},            {0.0, -0.0, -0.0},
                              {-1e-310, -0.5, -0.9999999999999999}, {255.0, 255.5, 255.25},
                              {e + 0.9, e + 1.5, e},          {1e300, 1e300, 1e300},
                              {0.5, nan, 0.5},                {-inf, -inf, -inf},
                              {0.0, 0.5, -0.0}};
    for (const auto& u : runs)
        for (const auto& v : runs)
            for (const auto& w : runs) p.add(u[0], v[0], w[0]), p.add(u[1], v[1], w[1]), p.add(u[2], v[2], w[2]);
    const double moves[][2] = {{3.333333, 5.666666}, {0.0, -0.0}, {0.001, 0.25}, {-2.0, 1e10}};
    // A table of zeros too, whose field has no direction anywhere.
    NoiseContext flat = fbm_context(1);
    std::fill(value_table(flat), value_table(flat) + noise_table_size, 0.0);
    value_spans_init(flat);
    for (const NoiseContext& c : {fbm_context(4444), flat}) {
        for (const double* move : moves) {
            for (int m = 0; m + 3 <= p.size(); ++m) {
                const double* x = &p.x[m];
                const double* y = &p.y[m];
                const double* z = &p.z[m];
                const double y1[3] = {y[0] + move[0], y[1] + move[0], y[2] + move[0]};
                const double z1[3] = {z[0] + move[1], z[1] + move[1], z[2] + move[1]};
                double want[3][3], unit[3][3];
                for (int k = 0; k < 3; ++k) {
                    double v[3] = {value_noise_plain(x[k], y[k], z[k], c), value_noise_plain(x[k], y1[k], z[k], c),
                                   value_noise_plain(x[k], y[k], z1[k], c)};
                    for (int a = 0; a < 3; ++a) want[a][k] = v[a];
                    vec_normalize(v);
                    for (int a = 0; a < 3; ++a) unit[a][k] = v[a];
                }
                for (const FieldPath& path : paths) {
                    double got[3][3];
                    path.field(x, y, z, y1, z1, got, c);
                    for (int a = 0; a < 3; ++a)
                        for (int k = 0; k < 3; ++k)
                            ASSERT_TRUE(same_bits(got[a][k], path.unit ? unit[a][k] : want[a][k]))
                                << path.name << " at " << m << " axis " << a << " point " << k << " move " << move[0];
                }
            }
        }
    }
}

// Also over a region holding impulses, whose weights are no unit gradients.
TEST(SimdPaths, GradientNoiseOfEveryPathIsThePlainFormToTheBit) {
    const Points p = test_points();
    NoiseContext impulses = fbm_context(4444);
    impulse_table_init(impulses);
    const NoiseContext contexts[] = {fbm_context(4444), fbm_context(1), impulses};
    struct GradientPath {
        const char* name;
        One one;
        Many n;
    };
    std::vector<GradientPath> paths = {{"baseline", gradient_noise_sse2, gradient_noise_sse2_n},
                                       {"loaded", gradient_noise, gradient_noise_n}};
    if (avx2_usable()) paths.push_back({"avx2", gradient_noise_avx2, gradient_noise_avx2_n});
    for (const NoiseContext& c : contexts) {
        std::vector<double> plain(p.size());
        for (int m = 0; m < p.size(); ++m) plain[m] = gradient_noise_plain(p.x[m], p.y[m], p.z[m], c);
        for (const GradientPath& path : paths) {
            for (int m = 0; m < p.size(); ++m) {
                ASSERT_TRUE(same_bits(path.one(p.x[m], p.y[m], p.z[m], c), plain[m]))
                    << path.name << " at " << p.x[m] << " " << p.y[m] << " " << p.z[m] << " seed " << c.seed;
            }
            // Runs of n points, where neighbours share a cell or change it.
            for (int n = 1; n <= 5; ++n) {
                std::vector<double> got(n);
                for (int m = 0; m + n <= p.size(); m += n) {
                    path.n(n, &p.x[m], &p.y[m], &p.z[m], got.data(), c);
                    for (int k = 0; k < n; ++k) {
                        ASSERT_TRUE(same_bits(got[k], plain[m + k])) << path.name << " n=" << n << " at " << m + k;
                    }
                }
            }
        }
    }
}

// The mixed noises on the loaded path (ctest runs the suite on both), with a
// distortion of the shaders' kind and one that throws the distorted point off
// the lattice.
TEST(SimdPaths, MixedNoisesAreThePlainFormToTheBit) {
    const Points p = test_points();
    const NoiseContext c = fbm_context(4444);
    for (double distortion : {3.0, 1e12}) {
        for (int m = 0; m < p.size(); ++m) {
            const double x = p.x[m], y = p.y[m], z = p.z[m];
            ASSERT_TRUE(same_bits(value_gradient_noise(x, y, z, c), value_gradient_noise_plain(x, y, z, c))) << m;
            ASSERT_TRUE(same_bits(vl_noise(x, y, z, distortion, c), vl_noise_plain(x, y, z, distortion, c)))
                << "distortion " << distortion << " at " << m;
        }
    }
}

// The octave settings may be changed or damaged after fbm_init, and the points
// of the octaves run past the lattice.
TEST(SimdPaths, OctaveSumsOfEveryPathAreThePlainFormToTheBit) {
    const Points p = test_points();
    struct Octaves {
        double octaves, lacunarity, h;
    };
    const Octaves cases[] = {{6.44, 2.0, 0.1}, {1.0, 2.0, 0.5}, {12.0, 1.93, 0.9}, {3.0, -2.0, 0.1}};
    const double damaged[] = {0.5, -2.5, 40.0, nan, -inf, 11.999};
    // The distortions of vl_fbm: the shaders' kind, none, and one that throws
    // the distorted points off the lattice.
    const double distortions[] = {3.0, 0.0, 1e12};
    for (const Octaves& o : cases) {
        NoiseContext c = fbm_context(4444);
        c.distortion = distortions[(&o - cases) % 3];
        c.octaves = o.octaves;
        c.lacunarity = o.lacunarity;
        c.fractal_dimension = o.h;
        fbm_init(c);
        std::vector<double> later = {c.octaves};
        later.insert(later.end(), std::begin(damaged), std::end(damaged));
        for (double octaves : later) {
            c.octaves = octaves;
            for (int m = 0; m + 2 < p.size(); m += 3) {
                const double x = p.x[m], y = p.y[m], z = p.z[m];
                const double f = fbm_plain(x, y, z, c), t = turbulence_plain(x, y, z, c);
                const double vl = m % 9 == 0 ? vl_fbm_plain(x, y, z, c) : 0;
                for (SimdPath path : usable_paths()) {
                    ASSERT_TRUE(same_bits(fbm_on(path, x, y, z, c), f)) << simd_path_name(path) << octaves << " at " << m;
                    ASSERT_TRUE(same_bits(turbulence_on(path, x, y, z, c), t))
                        << simd_path_name(path) << octaves << " at " << m;
                    if (m % 9 == 0) {
                        ASSERT_TRUE(same_bits(vl_fbm_on(path, x, y, z, c), vl))
                            << simd_path_name(path) << octaves << " distortion " << c.distortion << " at " << m;
                    }
                }
                if (m % 12 != 0) continue;
                // fbm at several points: a finite difference's samples, which share
                // cells at the low octaves, a point one lacunarity step below
                // another, whose octaves are the other's (in either order), and points far apart.
                const double l = c.lacunarity;
                const double xs[4][3] = {
                    {x, x + 0.001, x}, {x, x / l, x + 7.5}, {x / l, x, x}, {x, p.x[m + 1], p.x[m + 2]}};
                const double ys[4][3] = {
                    {y, y, y + 0.001}, {y, y / l, y - 3.25}, {y / l, y, y}, {y, p.y[m + 1], p.y[m + 2]}};
                const double zs[4][3] = {{z, z, z}, {z, z / l, z}, {z / l, z, z}, {z, p.z[m + 1], p.z[m + 2]}};
                for (int set = 0; set < 4; ++set) {
                    for (int count : {2, 3}) {
                        double got[3];
                        fbm_n(count, xs[set], ys[set], zs[set], got, c);
                        for (int k = 0; k < count; ++k) {
                            ASSERT_TRUE(same_bits(got[k], fbm_plain(xs[set][k], ys[set][k], zs[set][k], c)))
                                << octaves << " at " << m << " set " << set << " point " << k;
                        }
                    }
                }
            }
        }
    }
    const NoiseContext c = fbm_context(99);
    for (int m = 0; m < p.size(); ++m) {
        const double f = fractal_sum_plain(p.x[m], p.y[m], p.z[m], c);
        for (SimdPath path : usable_paths()) {
            ASSERT_TRUE(same_bits(fractal_sum_on(path, p.x[m], p.y[m], p.z[m], c), f)) << simd_path_name(path) << m;
        }
    }
}

TEST(SimdPaths, TheLoadedPathFollowsTheProcessorAndTheSwitch) {
    const char* forced = std::getenv("JX_SIMD");
    const bool baseline = forced != nullptr && std::string(forced) == "baseline";
    EXPECT_EQ(simd_path(), baseline || !avx2_usable() ? SimdPath::baseline : SimdPath::avx2)
        << "loaded " << simd_path_name(simd_path());
}

// The table the fast paths read is derived from the value table; an init that
// writes over the value table's region rebuilds it.
TEST(SimdPaths, SpansFollowEveryTableInit) {
    NoiseContext c = fbm_context(4444);
    impulse_table_init(c);
    for (const Path& path : fast_paths()) {
        EXPECT_TRUE(same_bits(path.one(0.3, 0.7, 0.1, c), value_noise_plain(0.3, 0.7, 0.1, c))) << path.name;
    }
}

}  // namespace
}  // namespace jx
