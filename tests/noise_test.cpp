// The lattice noises: stored values, lattice properties, the fast value noise, hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "noise/noise_context.h"
#include "tests/test_support.h"

namespace jx {
namespace {

// Checks the lattice noises in three ways: against stored values, against properties such as
// period 256 and fixed ranges, and against slow literal versions written out here. The literal
// versions and the library read the same tables from the same context, so a difference between
// them lies in the arithmetic or the hashing. Two contexts are used, one with value and gradient
// tables and one with impulses, and their inits must run before a noise is asked for. The
// many-point calls are held to the one-point calls, which are in turn held to the literal forms.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Point {
    double x, y, z;
};

// Serves the value, gradient, mixed and vl noises; 0.3 is the weight stored for the value part of
// the mix.
NoiseContext mixed_context() {
    NoiseContext c{};
    c.seed = 4444;
    noise_tables_init(0.3, c);
    return c;
}

// Serves the sparse convolution noise. The init also fills kernel_table, which lies outside the
// context, and the kernel test relies on that.
NoiseContext impulse_context() {
    NoiseContext c{};
    c.seed = 4444;
    impulse_table_init(c);
    return c;
}

// value_noise exactly as first designed: 64 hashes and 21 calls of spline4.
double literal_value_noise(double x, double y, double z, const NoiseContext& c) {
    // Holds only for coordinates well inside the 32-bit range: ix + 2 must not overflow, and
    // beyond the range x - ix would no longer be a fraction.
    std::int32_t ix = lattice_floor(x), iy = lattice_floor(y), iz = lattice_floor(z);
    double fx = x - ix, fy = y - iy, fz = z - iz;
    double zk[4];
    for (int dk = -1; dk <= 2; ++dk) {
        double yk[4];
        for (int dj = -1; dj <= 2; ++dj) {
            double xk[4];
            // The four cells from -1 to 2 surround the point, which lies between entries 1 and 2
            // of xk. The + 1 shifts the offsets to array indices.
            for (int di = -1; di <= 2; ++di) xk[di + 1] = value_table(c)[lattice_hash(ix + di, iy + dj, iz + dk)];
            yk[dj + 1] = spline4(fx, 4, xk);
        }
        zk[dk + 1] = spline4(fy, 4, yk);
    }
    // The spline can swing past its control values, so the result is cut to the range -1 to 1.
    return clamp(spline4(fz, 4, zk), -1, 1);
}

// gradient_noise with every corner hashed on its own through lattice_hash.
double literal_gradient_noise(double x, double y, double z, const NoiseContext& c) {
    std::int32_t ix = lattice_floor(x), iy = lattice_floor(y), iz = lattice_floor(z);
    double fx = x - ix, fy = y - iy, fz = z - iz;
    double n[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int e = 0; e < 2; ++e) {
                const double* G = gradient_table(c) + 3 * lattice_hash(ix + a, iy + b, iz + e);
                // The dot product of the corner's gradient with the offset from that corner. The
                // terms are added in the order x, z, y, and that order matters: another one may
                // round differently and break the bit-for-bit match.
                n[a][b][e] = (fx - a) * G[0] + (fz - e) * G[2] + (fy - b) * G[1];
            }
    // The smoothstep weight 3t^2 - 2t^3, flat at both ends of the cell. For fx = 0.25 it is 0.0625
    // * 2.5 = 0.15625.
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy), sz = fz * fz * (3 - 2 * fz);
    double p = n[0][0][0] + (n[1][0][0] - n[0][0][0]) * sx;
    double q = n[0][1][0] + sx * (n[1][1][0] - n[0][1][0]);
    // The blend goes along x first, then y, then z; p is the face at the lower z and r the face at
    // the upper z.
    p = p + (q - p) * sy;
    double r = n[0][0][1] + sx * (n[1][0][1] - n[0][0][1]);
    double t = n[0][1][1] + sx * (n[1][1][1] - n[0][1][1]);
    r = r + sy * (t - r);
    return p + sz * (r - p);
}

// sparse_convolution_noise exactly as first designed: 125 hashes, 375 kernel look-ups.
double literal_sparse_convolution(double x, double y, double z, const NoiseContext& c) {
    std::int32_t ix = lattice_floor(x), iy = lattice_floor(y), iz = lattice_floor(z);
    double fx = x - ix, fy = y - iy, fz = z - iz;
    double sum = 0;
    // Five cells per axis are enough for a kernel of radius 2. An impulse in cell 3 lies at 3 or
    // more while the point lies below 1, and one in cell -3 lies at -2 or less while the point is
    // at 0 or more.
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            for (int k = -2; k <= 2; ++k) {
                int h = lattice_hash(ix + i, iy + j, iz + k);
                for (int m = 0; m < 3; ++m) {
                    // Each cell takes three neighbouring table entries, starting at its hash. The
                    // remainder wraps the end of the table: for h = 255 they are 255, 0 and 1.
                    const double* p = impulse_table(c) + 4 * ((h + m) % 256);
                    double dx = fx - (i + p[0]), dy = fy - (j + p[1]), dz = fz - (k + p[2]);
                    // The kernel takes the squared distance, so no root is needed. The squares are
                    // added in the order z, x, y, which fixes the rounding.
                    sum = sum + kernel_lookup(dz * dz + dx * dx + dy * dy) * p[3];
                }
            }
        }
    }
    return clamp(sum * 0.5666666666666667, -1, 1);
}

// Points of every kind the fast paths must treat like the literal forms:
// small, wide, near the ends of the lattice range, whole and half-whole, -0.
Point random_point(std::mt19937_64& gen, int n) {
    // The huge range stops at 2e9, short of 2147483647, so the literal forms can add their cell
    // offsets without overflow.
    std::uniform_real_distribution<double> small(-8, 8), wide(-1e6, 1e6), huge(-2e9, 2e9);
    std::uniform_int_distribution<int> whole(-50, 50);
    // Callers pass a running number, so the four kinds take turns. Braces evaluate their draws
    // from left to right, which keeps the points repeatable for a given seed.
    switch (n % 4) {
        case 0: return {small(gen), small(gen), small(gen)};
        case 1: return {wide(gen), wide(gen), wide(gen)};
        case 2: return {huge(gen), small(gen), wide(gen)};
        default: return {whole(gen) * 0.5, whole(gen) * 1.0, -0.0};
    }
}

using jxtest::same_bits;

TEST(LatticeFloor, TrueFloorAndSaturation) {
    struct Case {
        double u;
        std::int32_t cell;
    } const cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.75, 0},
        {-0.25, -1},
        {-1.0, -1},
        {-1.5, -2},
        {3.0, 3},
        {2147483647.5, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483647.5, INT32_MIN},
        {2147483648.0, INT32_MAX},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {nan, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(lattice_floor(k.u), k.cell) << k.u;
    // Rounding toward zero would leave -0.25 here; a true floor gives cell -1 and a fraction of
    // 0.75.
    EXPECT_EQ(-0.25 - lattice_floor(-0.25), 0.75);
    EXPECT_EQ(-1.0 - lattice_floor(-1.0), 0.0);
}

TEST(LatticeHash, OriginAndPeriod256) {
    EXPECT_EQ(lattice_hash(0, 0, 0), 218);
    std::mt19937 gen(5);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (int n = 0; n < 1000; ++n) {
        // Halving keeps the shifted coordinates below within 32 bits, since signed overflow in the
        // test itself would be undefined.
        std::int32_t i = any(gen) / 2, j = any(gen) / 2, k = any(gen) / 2;
        int h = lattice_hash(i, j, k);
        ASSERT_GE(h, 0);
        ASSERT_LE(h, 255);
        ASSERT_EQ(lattice_hash(i + 256, j, k), h);
        ASSERT_EQ(lattice_hash(i, j - 256, k), h);
        ASSERT_EQ(lattice_hash(i, j, k + 512), h);
    }
    // Sums that wrap around the 32-bit range keep their low 8 bits.
    EXPECT_EQ(lattice_hash(INT32_MIN, INT32_MIN, INT32_MIN), lattice_hash(0, 0, 0));
    // INT32_MAX ends in eight one bits, which is 255, and INT32_MIN ends in eight zero bits, which
    // is 0.
    EXPECT_EQ(lattice_hash(INT32_MAX, INT32_MAX, INT32_MAX), lattice_hash(255, 255, 255));
}

TEST(LatticeNoises, Seed4444Values) {
    const NoiseContext c = mixed_context();
    const NoiseContext s = impulse_context();
    struct Case {
        const char* what;
        double got, expected;
    } const cases[] = {
        {"value(0.5, 0.5, 0.5)", value_noise(0.5, 0.5, 0.5, c), 0.686864},
        {"value(-0.25, 1.5, 2.75)", value_noise(-0.25, 1.5, 2.75, c), -0.506302},
        {"gradient(0.5, 0.25, 0.75)", gradient_noise(0.5, 0.25, 0.75, c), 0.135911},
        {"value_gradient(0.5, 0.25, 0.75)", value_gradient_noise(0.5, 0.25, 0.75, c), 0.551577},
        {"vl(0.3, 0.7, 0.1, 3)", vl_noise(0.3, 0.7, 0.1, 3.0, c), -0.083985},
        {"sparse(0.3, 0.7, 0.1)", sparse_convolution_noise(0.3, 0.7, 0.1, s), -0.550166},
        {"sparse(-1.2, 0.5, 3.3)", sparse_convolution_noise(-1.2, 0.5, 3.3, s), 0.156935},
    };
    // The stored values have six decimals, so the tolerance is half a unit of the last one.
    for (const Case& k : cases) EXPECT_NEAR(k.got, k.expected, 5e-7) << k.what;
}

TEST(LatticeNoises, LatticePointsGiveTableValueAndZeroGradient) {
    const NoiseContext c = mixed_context();
    EXPECT_EQ(value_noise(0, 0, 0, c), value_table(c)[218]);
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> cell(-1000, 1000);
    for (int n = 0; n < 200; ++n) {
        int i = cell(gen), j = cell(gen), k = cell(gen);
        // With all three fractions at zero the spline must hand back the table entry itself, hence
        // the exact comparison.
        EXPECT_EQ(value_noise(i, j, k, c), value_table(c)[lattice_hash(i, j, k)]);
        // The offset from the point's own corner is zero, so its dot product is zero, and the
        // blend weights of the other corners are zero too.
        EXPECT_EQ(gradient_noise(i, j, k, c), 0.0);
    }
}

TEST(LatticeNoises, Period256AlongEachAxis) {
    const NoiseContext c = mixed_context();
    const NoiseContext s = impulse_context();
    std::mt19937 gen(3);
    // Offsets of a quarter keep x + 256 exact, so the fractions agree bit for bit.
    std::uniform_int_distribution<int> quarter(-400, 400);
    for (int n = 0; n < 50; ++n) {
        double x = quarter(gen) * 0.25, y = quarter(gen) * 0.25, z = quarter(gen) * 0.25;
        EXPECT_EQ(value_noise(x + 256, y, z, c), value_noise(x, y, z, c));
        EXPECT_EQ(gradient_noise(x, y - 256, z, c), gradient_noise(x, y, z, c));
        EXPECT_EQ(value_gradient_noise(x, y, z + 512, c), value_gradient_noise(x, y, z, c));
        EXPECT_EQ(sparse_convolution_noise(x + 256, y + 256, z, s), sparse_convolution_noise(x, y, z, s));
    }
}

TEST(LatticeNoises, FastPathsMatchLiteralFormsBitForBit) {
    const NoiseContext c = mixed_context();
    const NoiseContext s = impulse_context();
    std::mt19937_64 gen(20240611);
    for (int n = 0; n < 30000; ++n) {
        Point p = random_point(gen, n);
        ASSERT_TRUE(same_bits(value_noise(p.x, p.y, p.z, c), literal_value_noise(p.x, p.y, p.z, c)))
            << p.x << " " << p.y << " " << p.z;
        ASSERT_TRUE(same_bits(gradient_noise(p.x, p.y, p.z, c), literal_gradient_noise(p.x, p.y, p.z, c)))
            << p.x << " " << p.y << " " << p.z;
        // One sparse convolution costs 125 hashes and 375 look-ups in the literal form, so a tenth
        // of the points, 3000, go through it.
        if (n % 10 == 0) {
            ASSERT_TRUE(same_bits(sparse_convolution_noise(p.x, p.y, p.z, s), literal_sparse_convolution(p.x, p.y, p.z, s)))
                << p.x << " " << p.y << " " << p.z;
        }
    }
}

// Groups of up to seven points: repeats of one point, nearby points that now
// and then cross a cell edge (or the lattice's end), points far apart, and
// points beyond the lattice. Each must get the one-point noise's bits there.
TEST(LatticeNoises, ManyPointsAgreeWithOneAtATime) {
    const NoiseContext c = mixed_context();
    std::mt19937_64 gen(77);
    std::uniform_real_distribution<double> step(-0.003, 0.003);
    std::uniform_int_distribution<int> count(1, 7), kind(0, 5);
    // The last value is INT32_MIN itself, the lowest lattice point, while 2147483648.0 is one past
    // the highest.
    const double bad[] = {nan, inf, -inf, 1e300, 2147483648.0, -2147483648.0};
    for (int n = 0; n < 6000; ++n) {
        const Point base = random_point(gen, n);
        const int k = count(gen);
        // Only the first k slots are filled and compared; the rest stay uninitialised and must not
        // be read.
        double x[7], y[7], z[7], out[7];
        for (int m = 0; m < k; ++m) {
            Point p = base;
            switch (kind(gen)) {
                case 0: break;
                case 1: p.x += step(gen); break;
                case 2: p.y += step(gen); break;
                case 3:
                    p.x += step(gen);
                    p.y += step(gen);
                    p.z += step(gen);
                    break;
                // Here m chooses the kind of point, so within a group the far points differ in
                // kind from slot to slot.
                case 4: p = random_point(gen, m); break;
                // The conditional picks which coordinate to overwrite, so the bad value moves
                // between the axes: slot 4 gives 4 % 3 = 1, which is y. A group uses a single bad
                // value, bad[n % 6].
                default: (m % 3 == 0 ? p.x : m % 3 == 1 ? p.y : p.z) = bad[n % 6]; break;
            }
            x[m] = p.x;
            y[m] = p.y;
            z[m] = p.z;
        }
        // Every fifth group has no distortion; the others get one between -6 and 6, from 0.003 *
        // 2000.
        const double distortion = n % 5 == 0 ? 0.0 : step(gen) * 2000;
        double mixed[7], vl[7];
        value_noise_n(k, x, y, z, out, c);
        value_gradient_noise_n(k, x, y, z, mixed, c);
        vl_noise_n(k, x, y, z, distortion, vl, c);
        for (int m = 0; m < k; ++m) {
            SCOPED_TRACE(::testing::Message() << "point " << m << " of " << k << ": " << x[m] << " " << y[m] << " "
                                              << z[m] << ", distortion " << distortion);
            ASSERT_TRUE(same_bits(out[m], value_noise(x[m], y[m], z[m], c)));
            ASSERT_TRUE(same_bits(mixed[m], value_gradient_noise(x[m], y[m], z[m], c)));
            ASSERT_TRUE(same_bits(vl[m], vl_noise(x[m], y[m], z[m], distortion, c)));
        }
    }
}

TEST(LatticeNoises, RangesHold) {
    const NoiseContext c = mixed_context();
    const NoiseContext s = impulse_context();
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> d(-100, 100);
    for (int n = 0; n < 2000; ++n) {
        double x = d(gen), y = d(gen), z = d(gen);
        double v = value_noise(x, y, z, c);
        double m = value_gradient_noise(x, y, z, c);
        double l = vl_noise(x, y, z, 3.0, c);
        double sc = sparse_convolution_noise(x, y, z, s);
        // A NaN fails both comparisons, so these checks also rule out results that are not
        // numbers.
        ASSERT_TRUE(v >= -1 && v <= 1);
        ASSERT_TRUE(m >= -1 && m <= 1);
        ASSERT_TRUE(l >= -1 && l <= 1);
        ASSERT_TRUE(sc >= -1 && sc <= 1);
        // The gradient noise is not held to -1 to 1 here, only to being finite.
        ASSERT_TRUE(std::isfinite(gradient_noise(x, y, z, c)));
    }
}

TEST(LatticeNoises, VlNoiseWithoutDistortionIsTheMixedNoise) {
    const NoiseContext c = mixed_context();
    EXPECT_EQ(vl_noise(0.3, 0.7, 0.1, 0.0, c), value_gradient_noise(0.3, 0.7, 0.1, c));
}

TEST(LatticeNoises, HostileCoordinatesStayFinite) {
    const NoiseContext c = mixed_context();
    const NoiseContext s = impulse_context();
    const double bad[] = {nan, inf, -inf, 1e300, -1e300, 2147483648.0, -2147483649.0, 4e9};
    for (double b : bad) {
        // The bad value stands on each axis alone and then on all three, so an axis that is not
        // guarded can not hide behind another.
        const Point points[] = {{b, 0.5, 0.5}, {0.5, b, 0.5}, {0.5, 0.5, b}, {b, b, b}};
        for (const Point& p : points) {
            double v = value_noise(p.x, p.y, p.z, c);
            EXPECT_TRUE(v >= -1 && v <= 1) << b;
            EXPECT_TRUE(std::isfinite(gradient_noise(p.x, p.y, p.z, c))) << b;
            double m = value_gradient_noise(p.x, p.y, p.z, c);
            EXPECT_TRUE(m >= -1 && m <= 1) << b;
            double l = vl_noise(p.x, p.y, p.z, 3.0, c);
            EXPECT_TRUE(l >= -1 && l <= 1) << b;
            double sc = sparse_convolution_noise(p.x, p.y, p.z, s);
            EXPECT_TRUE(sc >= -1 && sc <= 1) << b;
        }
        // The distortion is an input as well, so it gets the same bad values at an ordinary point.
        double l = vl_noise(0.3, 0.7, 0.1, b, c);
        EXPECT_TRUE(l >= -1 && l <= 1) << b;
    }
    // Beyond the lattice a coordinate sits on its saturated lattice point.
    EXPECT_EQ(gradient_noise(nan, 0.5, 0.5, c), gradient_noise(0, 0.5, 0.5, c));
    // 1e300 saturates to cell 2147483647, a number a double holds exactly, so both calls see the
    // same cell and a fraction of zero.
    EXPECT_EQ(value_noise(1e300, 0.5, 0.5, c), value_noise(2147483647.0, 0.5, 0.5, c));
}

// A table no init built: impulses far away, infinite or not numbers must still
// read the kernel inside its bounds.
TEST(LatticeNoises, DamagedImpulseTableStaysInRange) {
    NoiseContext s = impulse_context();
    const double bad[] = {nan, inf, -inf, 1e300, -1e300, 1e10};
    double* imp = impulse_table(s);
    // Only the position is damaged, since k % 3 never reaches the weight at index 3. Through k %
    // 6, x receives NaN and 1e300, y infinity and -1e300, z minus infinity and 1e10.
    for (int k = 0; k < noise_table_size; ++k) imp[4 * k + k % 3] = bad[k % 6];
    // Must follow the writes above, or the columns would still hold the undamaged impulses.
    impulse_lanes_init(s);  // the fast paths read the damage from the table's columns
    std::mt19937_64 gen(2);
    for (int n = 0; n < 200; ++n) {
        const Point p = random_point(gen, n);
        const double v = sparse_convolution_noise(p.x, p.y, p.z, s);
        ASSERT_TRUE(v >= -1 && v <= 1) << p.x << " " << p.y << " " << p.z;
    }
}

TEST(KernelLookup, RoundsToHundredthsAndStopsAtFour) {
    // Has to come before the array below, which copies its expected values out of kernel_table as
    // it is initialised.
    impulse_context();  // fills kernel_table
    struct Case {
        double q;
        double expected;
    } const cases[] = {
        {0.0, kernel_table[0]},     {0.004, kernel_table[0]},   {0.005, kernel_table[1]},
        {0.25, kernel_table[25]},   {2.254, kernel_table[225]}, {3.999, kernel_table[400]},
        {3.994, kernel_table[399]}, {4.0, 0.0},                 {1e300, 0.0},
        {inf, 0.0},                 {nan, 0.0},                 {-0.5, 0.0},
        {-inf, 0.0},
    };
    // The index is 100 * q rounded to the nearest whole number: 2.254 gives 225.4 and so 225,
    // while 3.999 gives 399.9 and so 400, the last entry used. From 4 on, below zero and for NaN
    // the answer is 0.
    for (const Case& k : cases) EXPECT_EQ(kernel_lookup(k.q), k.expected) << k.q;
    EXPECT_EQ(kernel_lookup(3.999), 0.0);
}

}  // namespace
}  // namespace jx
