// Sparse convolution noise's paths against its plain form, to the bit: on the
// edge values of the lattice, on random points in space and on the plane z = 0,
// and on impulse tables no init could have made. The suite's name puts it in
// ctest's rerun on the baseline path, where the public function takes that path.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "noise/noise.h"
#include "noise/noise_context.h"
#include "noise/simd_path.h"
#include "noise/sparse_convolution_paths.h"

namespace jx {
namespace {

struct Point {
    double x, y, z;
};

NoiseContext impulses(std::int32_t seed) {
    NoiseContext c{};
    c.seed = seed;
    impulse_table_init(c);
    return c;
}

// Edge values: lattice points, signed zeros, fractions that round to 1, the
// ends of the 32-bit lattice, huge, infinite, tiny and NaN.
std::vector<Point> edge_points() {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double edges[] = {0.0,          -0.0,          1.0,           -1.0,          0.5,
                            -1e-20,       2.0,           -2.5,          255.0,         256.0,
                            2147483647.0, 2147483647.75, 2147483648.0,  -2147483648.0, -2147483649.0,
                            1e300,        -1e300,        inf,           -inf,          nan,
                            5e-324,       -1e-310,       0.9999999999999999};
    std::vector<Point> p;
    for (double a : edges)
        for (double b : edges)
            for (double c : edges) p.push_back({a, b, c});
    return p;
}

// Random points at several scales, half of them on the plane z = 0.
std::vector<Point> random_points(int per_scale) {
    std::vector<Point> p;
    std::mt19937_64 gen(29);
    for (double scale : {1.5, 20.0, 1e5, 3e9}) {
        std::uniform_real_distribution<double> d(-scale, scale);
        for (int i = 0; i < per_scale; ++i) {
            const double x = d(gen), y = d(gen), z = d(gen);
            p.push_back({x, y, i % 2 == 0 ? z : 0.0});
        }
    }
    return p;
}

using Form = double (*)(double, double, double, const NoiseContext&);
struct Path {
    const char* name;
    Form form;
};

std::vector<Path> paths() {
    std::vector<Path> p = {{"public", sparse_convolution_noise}, {"sse2", sparse_convolution_sse2}};
    if (avx2_usable()) p.push_back({"avx2", sparse_convolution_avx2});
    return p;
}

void expect_plain_bits(const std::vector<Point>& points, const NoiseContext& c, const std::string& what) {
    for (const Path& path : paths()) {
        for (const Point& q : points) {
            const double want = sparse_convolution_plain(q.x, q.y, q.z, c);
            const double got = path.form(q.x, q.y, q.z, c);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << what << ", " << path.name << " at " << q.x << " " << q.y << " "
                                              << q.z << ": " << got << " against " << want;
        }
    }
}

TEST(SimdPaths, SparseConvolutionHasThePlainBits) {
    const NoiseContext c = impulses(4444);
    expect_plain_bits(edge_points(), c, "edges");
    expect_plain_bits(random_points(3000), c, "random");
}

// The AVX2 path's list of cells against the plain form's walk: the same cells
// in the same order, each with its hash and its offsets. A wrong list can keep
// the noise's bits where every impulse it adds or misses is far, so the list
// is checked itself.
TEST(SimdPaths, SparseVisitedCellsAreThePlainWalk) {
    if (!avx2_usable()) GTEST_SKIP() << "no AVX2 here";
    std::vector<Point> points = edge_points();
    const std::vector<Point> random = random_points(500);
    points.insert(points.end(), random.begin(), random.end());
    for (const Point& q : points) {
        const lattice::Split cx = lattice::split(q.x), cy = lattice::split(q.y), cz = lattice::split(q.z);
        struct Cell {
            int i, j, k;
        };
        std::vector<Cell> want;
        for (int i = -2; i <= 2; ++i) {
            for (int j = -2; j <= 2; ++j) {
                const double room = 4.000001 - (sparse::slab_gap2(cx.fraction, i) + sparse::slab_gap2(cy.fraction, j));
                int first = -2, last = 2;
                while (first <= 0 && sparse::slab_gap2(cz.fraction, first) > room) ++first;
                while (last >= 0 && sparse::slab_gap2(cz.fraction, last) > room) --last;
                for (int k = first; k <= last; ++k) want.push_back({i, j, k});
            }
        }
        sparse::Cells cells;
        sparse::visited_cells(q.x, q.y, q.z, cells);
        ASSERT_EQ(cells.count, static_cast<int>(want.size())) << "at " << q.x << " " << q.y << " " << q.z;
        for (int g = 0; g < cells.count; ++g) {
            const Cell& c = want[static_cast<std::size_t>(g)];
            const std::uint32_t u = static_cast<std::uint32_t>(c.i), v = static_cast<std::uint32_t>(c.j),
                                w = static_cast<std::uint32_t>(c.k);
            const std::uint32_t hash = lattice::perm(cx.cell + u + lattice::perm(cy.cell + v + lattice::perm(cz.cell + w)));
            const std::uint32_t place = 4 * static_cast<std::uint32_t>(25 * (c.i + 2) + 5 * (c.j + 2) + c.k + 2);
            ASSERT_EQ(sparse::hash_of(cells.code[g]), hash) << "cell " << g << " at " << q.x << " " << q.y << " " << q.z;
            ASSERT_EQ(sparse::offsets_place(cells.code[g]), place) << "cell " << g << " at " << q.x << " " << q.y << " " << q.z;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(cells.fx), std::bit_cast<std::uint64_t>(cx.fraction));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(cells.fy), std::bit_cast<std::uint64_t>(cy.fraction));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(cells.fz), std::bit_cast<std::uint64_t>(cz.fraction));
    }
}

// Impulses outside their cell, at infinity or NaN, and weights that are
// infinite, NaN, huge or zero: the plain form skips far cells all the same and
// adds what the rest give, and the paths must agree with it.
TEST(SimdPaths, SparseConvolutionOnDamagedImpulseTables) {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double positions[] = {-0.5, 1.5, 3.0, -3.0, 1e10, -1e300, inf, -inf, nan, -0.0};
    const double weights[] = {inf, -inf, nan, 1e308, -1e308, 0.0, -0.0, 5e-324};
    const std::vector<Point> points = random_points(150);
    for (int kind = 0; kind < 4; ++kind) {
        NoiseContext c = impulses(77 + kind);
        double* imp = impulse_table(c);
        std::mt19937 gen(static_cast<unsigned>(kind));
        std::uniform_int_distribution<int> slot(0, 4 * noise_table_size - 1), pick(0, 9);
        // From a few damaged entries to a table that is mostly damage.
        for (int n = 0; n < 8 << (2 * kind); ++n) {
            const int s = slot(gen);
            imp[s] = s % 4 == 3 ? weights[pick(gen) % 8] : positions[pick(gen)];
        }
        impulse_lanes_init(c);
        expect_plain_bits(points, c, "damage " + std::to_string(kind));
    }
}

// The fast paths drop the terms of kernel entry 400 as zeros; a kernel table
// whose last entry is not 0 must still give the plain form's bits.
TEST(SimdPaths, SparseConvolutionWithAnotherKernelTail) {
    const NoiseContext c = impulses(4444);
    // The table is the module's: put its entry back even when a check fails.
    struct Restore {
        double kept = kernel_table[kernel_table_size - 1];
        ~Restore() { kernel_table[kernel_table_size - 1] = kept; }
    } restore;
    kernel_table[kernel_table_size - 1] = 0.25;
    expect_plain_bits(random_points(100), c, "tail 0.25");
}

}  // namespace
}  // namespace jx
