// The mixed noise at three points of one cell (a finite difference's samples)
// against the plain form, to the bit, on every path: the fast forms split the
// points together and run the gradient noise with a point a lane.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "noise/lattice_paths.h"
#include "noise/noise.h"
#include "noise/noise_context.h"
#include "noise/simd_path.h"
#include "tests/test_support.h"

namespace jx {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using jxtest::same_bits;

struct Triple {
    double x[3], y[3], z[3];
};

// (x, y, z), (x + s, y, z), (x, y + s, z), as the shaders take their slopes.
Triple slope_triple(double x, double y, double z, double s) { return {{x, x + s, x}, {y, y, y + s}, {z, z, z}}; }

std::vector<Triple> triples() {
    const double bases[] = {0.0,           -0.0,          0.25,          -0.25,         1.0,
                            -1.0,          255.999,       -256.5,        2147483647.0,  2147483647.999,
                            -2147483648.0, -2147483647.5, 2147483648.0,  -2147483649.0, 1e300,
                            -1e300,        inf,           -inf,          nan,           5e-324,
                            -1e-310,       0.9999999999999999};
    const double steps[] = {0.0, 0.001, 1e-300, -0.001, 0.7, nan};
    std::vector<Triple> t;
    for (double a : bases)
        for (double b : bases)
            for (double s : steps) t.push_back(slope_triple(a, b, a * 0.5 + 0.125, s));
    // Points 0 and 2 apart in x, if only by the sign of a zero.
    for (double a : bases) t.push_back({{a, a + 0.001, -a}, {0.5, 0.5, 0.5}, {a, a, a}});
    std::mt19937_64 gen(31);
    for (double scale : {1.0, 300.0, 1e6}) {
        std::uniform_real_distribution<double> d(-scale, scale), s(0, 0.004);
        for (int i = 0; i < 3000; ++i) t.push_back(slope_triple(d(gen), d(gen), d(gen), s(gen)));
        for (int i = 0; i < 300; ++i) {
            const double x = d(gen), y = d(gen), z = d(gen), e = s(gen);
            t.push_back({{x, x + e, x - e}, {y, y, y + e}, {z, z, z}});
        }
    }
    return t;
}

NoiseContext context(double weight, bool impulses) {
    NoiseContext c{};
    c.seed = 28264;
    noise_tables_init(weight, c);
    // The impulse table overwrites the gradients with weights that are no unit vectors.
    if (impulses) impulse_table_init(c);
    return c;
}

using Cell3 = bool (*)(const double[3], const double[3], const double[3], double[3], const NoiseContext&);
struct Path {
    const char* name;
    Cell3 cell3;
};

TEST(GradientCells, MixedNoiseOfThreePointsIsThePlainFormToTheBit) {
    const std::vector<Triple> all = triples();
    std::vector<Path> paths = {{"baseline", value_gradient_noise_sse2_cell3}};
    if (avx2_usable()) paths.push_back({"avx2", value_gradient_noise_avx2_cell3});
    for (const NoiseContext& c : {context(0.3, false), context(0.0, false), context(1.0, false), context(0.3, true)}) {
        int shared = 0;
        for (const Triple& t : all) {
            double plain[3], loaded[3];
            for (int m = 0; m < 3; ++m) plain[m] = value_gradient_noise_plain(t.x[m], t.y[m], t.z[m], c);
            value_gradient_noise_n(3, t.x, t.y, t.z, loaded, c);
            for (int m = 0; m < 3; ++m) {
                ASSERT_TRUE(same_bits(loaded[m], plain[m]))
                    << "point " << m << " of " << t.x[0] << " " << t.y[0] << " " << t.z[0] << ", weight "
                    << c.value_weight;
            }
            for (const Path& path : paths) {
                double fast[3] = {7.0, 7.0, 7.0};
                const bool one_cell = path.cell3(t.x, t.y, t.z, fast, c);
                shared += one_cell;
                for (int m = 0; m < 3; ++m) {
                    // Points it declines are left for the general path, untouched.
                    ASSERT_TRUE(same_bits(fast[m], one_cell ? plain[m] : 7.0))
                        << path.name << ", point " << m << " of " << t.x[0] << " " << t.y[0] << " " << t.z[0];
                }
            }
        }
        // Most random triples share their cell, so the fast forms did the work.
        EXPECT_GT(shared, 8000 * static_cast<int>(paths.size()));
    }
}

}  // namespace
}  // namespace jx
