// The per-instance source of randomness: an R250 shift register seeded through
// a fixed linear congruential generator, and the 256-entry tables that the
// lattice noises read. Tables are built only at a shader's init; evaluation
// only reads them, so the same seed gives the same picture everywhere.
//
//     NoiseContext ctx{};
//     ctx.seed = 4444;
//     noise_tables_init_default(ctx);     // gradient + value tables, weight 0.3
//     double v = value_noise(0.5, 0.5, 0.5, ctx);
#pragma once

#include <cstdint>
#include <type_traits>

namespace jx {

inline constexpr int noise_table_size = 256;
inline constexpr int rng_words = 250;
inline constexpr int fbm_exponent_count = 14;

struct NoiseContext {
    std::int32_t rng_state[rng_words];
    std::int32_t rng_index;  // 0..249, the next word to update
    std::int32_t seed;
    double value_weight;     // share of value noise in value_gradient_noise
    // One region, two contents: 768 gradient doubles (x, y, z per entry) followed by
    // 256 values, or 256 impulses of (x, y, z, weight). Use the accessors below.
    double tables[1024];
    double fbm_exponents[fbm_exponent_count];
    double fractal_dimension;  // fBm H
    double lacunarity;
    double octaves;            // may be fractional
    double reserved;           // streamed by some shaders, read by no computation
    double distortion;         // of vl_noise / vl_fbm
};
// Instances holding contexts are copied byte for byte.
static_assert(std::is_trivially_copyable_v<NoiseContext>);

inline double* gradient_table(NoiseContext& c) { return c.tables; }
inline const double* gradient_table(const NoiseContext& c) { return c.tables; }
inline double* value_table(NoiseContext& c) { return c.tables + 3 * noise_table_size; }
inline const double* value_table(const NoiseContext& c) { return c.tables + 3 * noise_table_size; }
inline double* impulse_table(NoiseContext& c) { return c.tables; }
inline const double* impulse_table(const NoiseContext& c) { return c.tables; }

// The fixed lattice permutation, the hash of every lattice noise.
extern const std::uint8_t perm_table[noise_table_size];

// Filter weights of sparse convolution noise, indexed by squared distance x 100.
inline constexpr int kernel_table_size = 401;
extern double kernel_table[kernel_table_size];

// Module-wide generator; used only while tables are built.
void congruential_seed(std::uint32_t s);
std::int32_t congruential_next();  // 0..32767

void rng_init(NoiseContext& c);
std::int32_t rng_next(NoiseContext& c);  // a damaged rng_index restarts at word 0
double uniform_draw(NoiseContext& c);  // [0, 1]

void value_table_init(NoiseContext& c);
void gradient_table_init(NoiseContext& c);
void impulse_table_init(NoiseContext& c);  // also fills kernel_table
void noise_tables_init(double weight, NoiseContext& c);
void noise_tables_init_default(NoiseContext& c);

}  // namespace jx
