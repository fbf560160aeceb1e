// The seeded random source and the table builds: stored sequences and table contents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "noise/noise_context.h"

namespace jx {
namespace {

// Pins the random source and the tables built from it to stored numbers, so that a change in the
// draw order or the scaling shows up as a failure. Most tests start from a context that holds a
// seed and nothing else, and run an init before they draw or read, because the init derives its
// contents from that seed. The congruential generator takes no context and keeps its state between
// calls, so it is seeded on its own. The permutation table is fixed and is checked as listed.
NoiseContext seeded(std::int32_t seed) {
    NoiseContext c{};
    c.seed = seed;
    return c;
}

TEST(CongruentialGenerator, FirstResultsFromSeedOne) {
    congruential_seed(1);
    const std::int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (std::int32_t e : expected) EXPECT_EQ(congruential_next(), e);
}

TEST(RandomRegister, Seed4444WordsAndDraws) {
    NoiseContext c = seeded(4444);
    // A stale index, so the zero expected after rng_init can only come from rng_init itself.
    c.rng_index = 77;
    rng_init(c);
    EXPECT_EQ(c.rng_index, 0);
    const std::uint32_t words[] = {0xD3F638D6u, 0x617477C5u, 0x06ACB1D0u, 0x1824459Bu};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<std::uint32_t>(c.rng_state[i]), words[i]) << i;
    const std::uint32_t draws[] = {0x5CB48581u, 0xDBBAD322u, 0xFD3F8019u};
    for (std::uint32_t d : draws) EXPECT_EQ(static_cast<std::uint32_t>(rng_next(c)), d);
    EXPECT_EQ(c.rng_index, 3);
}

TEST(RandomRegister, IndexWrapsAfterLastWordAndUsesWordOffset103) {
    NoiseContext c = seeded(4444);
    rng_init(c);
    // Draws overwrite the register in place, so the words from before the pass are kept in a copy.
    NoiseContext before = c;
    for (int i = 0; i < rng_words; ++i) {
        std::int32_t w = rng_next(c);
        // From i = rng_words - 103 on, j wraps round to 0 and upwards, to words this same pass has
        // already rewritten.
        std::int32_t j = (i + 103) % rng_words;
        // A partner below i was already updated in this pass.
        std::int32_t partner = j < i ? c.rng_state[j] : before.rng_state[j];
        ASSERT_EQ(w, before.rng_state[i] ^ partner) << i;
    }
    EXPECT_EQ(c.rng_index, 0);
}

TEST(RandomRegister, DamagedIndexRestartsAtWordZero) {
    NoiseContext fresh = seeded(4444);
    rng_init(fresh);
    for (std::int32_t damaged : {-7, 250, INT32_MAX, INT32_MIN}) {
        NoiseContext a = fresh, b = fresh;
        b.rng_index = damaged;
        EXPECT_EQ(rng_next(b), rng_next(a)) << damaged;
        // An index of 1 after one draw means the damaged index was taken as 0, not clamped to the
        // last word.
        EXPECT_EQ(b.rng_index, 1) << damaged;
    }
}

TEST(RandomRegister, SeedZeroStartsFromStateZero) {
    NoiseContext c = seeded(0);
    rng_init(c);
    // State 0 advances to 2531011, whose bits 16..30 are 38.
    EXPECT_EQ(c.rng_state[0] & 0x7fff, 38);
    congruential_seed(0);
    EXPECT_EQ(congruential_next(), 38);
}

TEST(RandomRegister, UniformDrawScalesLow31Bits) {
    NoiseContext c = seeded(4444);
    rng_init(c);
    NoiseContext copy = c;
    for (int i = 0; i < 1000; ++i) {
        double d = uniform_draw(c);
        std::int32_t w = rng_next(copy);
        // The mask drops the sign bit, and the factor is 1 / (2^31 - 1), so the largest word gives
        // exactly 1.0 and the range includes both ends.
        ASSERT_EQ(d, (w & 0x7fffffff) * 4.656612875245797e-10);
        ASSERT_GE(d, 0.0);
        ASSERT_LE(d, 1.0);
    }
    EXPECT_EQ(0x7fffffff * 4.656612875245797e-10, 1.0);
}

TEST(TableBuilds, Seed4444FirstValueSharedByValueAndGradientTables) {
    NoiseContext c = seeded(4444);
    value_table_init(c);
    // The first draw for this seed, 0x5CB48581, scales to about 0.724259, and 1 - 2 * 0.724259 =
    // -0.448518.
    EXPECT_NEAR(value_table(c)[0], -0.44851815861115, 1e-14);
    const double v0 = value_table(c)[0];
    gradient_table_init(c);
    // Element 2 is the z of the first gradient. It equals v0 only if this build went back to the
    // seed and made the same first draw.
    EXPECT_EQ(gradient_table(c)[2], v0);
}

TEST(TableBuilds, EachBuildRestartsFromTheSeed) {
    NoiseContext a = seeded(4444);
    value_table_init(a);
    NoiseContext b = seeded(4444);
    gradient_table_init(b);
    impulse_table_init(b);
    value_table_init(b);
    value_table_init(b);
    EXPECT_EQ(std::memcmp(value_table(a), value_table(b), sizeof(double) * noise_table_size), 0);

    NoiseContext g = seeded(4444);
    noise_tables_init(0.7, g);
    EXPECT_EQ(g.value_weight, 0.7);
    NoiseContext h = seeded(4444);
    gradient_table_init(h);
    EXPECT_EQ(std::memcmp(gradient_table(g), gradient_table(h), sizeof(double) * 3 * noise_table_size), 0);
    EXPECT_EQ(std::memcmp(value_table(g), value_table(a), sizeof(double) * noise_table_size), 0);

    NoiseContext d = seeded(4444);
    noise_tables_init_default(d);
    EXPECT_EQ(d.value_weight, 0.3);
    // The weights differ, 0.7 against 0.3, and the tables still agree: the weight is stored beside
    // them and does not enter their values.
    EXPECT_EQ(std::memcmp(d.tables, g.tables, sizeof d.tables), 0);
}

TEST(TableBuilds, GradientsAreUnitAndImpulsesInRange) {
    for (std::int32_t seed : {4444, 0, 7, 0x7fff}) {
        NoiseContext c = seeded(seed);
        gradient_table_init(c);
        for (int k = 0; k < noise_table_size; ++k) {
            const double* g = gradient_table(c) + 3 * k;
            ASSERT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0, 1e-12) << k;
        }
        impulse_table_init(c);
        for (int k = 0; k < noise_table_size; ++k) {
            const double* p = impulse_table(c) + 4 * k;
            // The first three numbers place the impulse within its unit cell; the fourth is its
            // signed weight.
            for (int m = 0; m < 3; ++m) ASSERT_TRUE(p[m] >= 0 && p[m] <= 1) << k;
            ASSERT_TRUE(p[3] >= -1 && p[3] <= 1) << k;
        }
    }
}

TEST(TableBuilds, KernelIsTheCatmullRomFilterOfRadiusTwo) {
    NoiseContext c = seeded(1);
    impulse_table_init(c);
    // The index is 100 times the squared distance, so 100 stands for distance 1 and 400 for
    // distance 2, where the filter ends.
    EXPECT_EQ(kernel_table[0], 1.0);
    EXPECT_EQ(kernel_table[100], 0.0);
    EXPECT_EQ(kernel_table[400], 0.0);
    // Distance 0.5 (squared 0.25): (3/8 - 5/4 + 2) / 2; distance 1.5: (-27/8 + 45/4 - 12 + 4) / 2.
    EXPECT_DOUBLE_EQ(kernel_table[25], 0.5625);
    EXPECT_DOUBLE_EQ(kernel_table[225], -0.0625);
}

TEST(PermTable, IsThePermutationAsListed) {
    std::set<int> seen(perm_table, perm_table + noise_table_size);
    EXPECT_EQ(seen.size(), 256u);
    struct Entry {
        int index, value;
    } const entries[] = {{0, 225}, {15, 252}, {16, 5}, {79, 218}, {127, 202}, {128, 18}, {247, 0}, {255, 52}};
    for (const Entry& e : entries) EXPECT_EQ(perm_table[e.index], e.value) << e.index;
    // A position-weighted checksum per row catches a mistyped or swapped entry anywhere.
    const int row_sums[16] = {20314, 16547, 20318, 16341, 21129, 20028, 17942, 15741,
                              12009, 19025, 21814, 16715, 13409, 15301, 17092, 16222};
    for (int r = 0; r < 16; ++r) {
        int s = 0;
        // The weight k + 1 makes the order count: swapping 225 at the start of row 0 with 252 at
        // its end would change the sum by 15 * 27 = 405.
        for (int k = 0; k < 16; ++k) s += (k + 1) * perm_table[16 * r + k];
        EXPECT_EQ(s, row_sums[r]) << "row " << r;
    }
}

}  // namespace
}  // namespace jx
