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
// Value noise's x rows start at a permutation offset of 0..255 plus a hash of 0..255.
inline constexpr int value_span_count = 2 * noise_table_size - 1;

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
    // Derived from the value table by value_spans_init: from 4 t on, for each
    // start t, the spline coefficients (k1, c1, c2, c3) of the knots
    // values[perm(t + 0..3)], which value noise's fast paths read in place of
    // four knots a row.
    double value_spans[4 * value_span_count];
    // Derived from the impulse table by impulse_lanes_init: its x, y, z and
    // weight columns, one after another, each repeated past entry 255 so that
    // impulses h .. h + 3 (mod 256) of any h are consecutive.
    double impulse_lanes[4 * (noise_table_size + 4)];
    // Set by impulse_lanes_init: 1 when every weight is finite, so that a term whose
    // kernel entry is 0 is itself 0 and sparse convolution's fast path may drop it
    // without reading its weight; 0 otherwise, and in a context never initialised.
    std::int32_t impulse_weights_finite;
};
// Instances holding contexts are copied byte for byte.
static_assert(std::is_trivially_copyable_v<NoiseContext>);

inline double* gradient_table(NoiseContext& c) { return c.tables; }
inline const double* gradient_table(const NoiseContext& c) { return c.tables; }
inline double* value_table(NoiseContext& c) { return c.tables + 3 * noise_table_size; }
inline const double* value_table(const NoiseContext& c) { return c.tables + 3 * noise_table_size; }
inline double* impulse_table(NoiseContext& c) { return c.tables; }
inline const double* impulse_table(const NoiseContext& c) { return c.tables; }

// The fixed lattice permutation, the hash of every lattice noise. Visible here
// so the noises can build their unmasked copy of it at compile time.
inline constexpr std::uint8_t perm_table[noise_table_size] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252,  //
    5,   82,  173, 133, 222, 139, 174, 27,  9,   71,  90,  246, 75,  130, 91,  191,  //
    169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159, 205, 253, 134, 142,  //
    248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129,  //
    36,  8,   165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218,  //
    170, 163, 51,  172, 157, 47,  80,  212, 176, 250, 87,  49,  99,  242, 136, 189,  //
    162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223, 255, 72,   //
    53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202,  //
    18,  215, 153, 24,  76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188,  //
    106, 34,  187, 140, 164, 73,  112, 182, 244, 195, 227, 13,  35,  77,  196, 185,  //
    26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180,  //
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,   //
    184, 149, 171, 178, 101, 66,  29,  59,  146, 61,  254, 107, 42,  86,  154, 4,    //
    236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,  206, 14,  118, 127,  //
    48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109,  //
    137, 214, 145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52,   //
};

// Filter weights of sparse convolution noise, indexed by squared distance x 100.
inline constexpr int kernel_table_size = 401;
extern double kernel_table[kernel_table_size];

// Module-wide generator; used only while tables are built.
void congruential_seed(std::uint32_t s);
std::int32_t congruential_next();  // 0..32767

// The seed of a context drawn from another's: (seed + offset) AND 0x7fff in 32-bit
// two's complement, as the generator takes it. A loaded seed may be any value, so
// the sum wraps instead of overflowing.
inline std::int32_t derived_seed(std::int32_t seed, std::int32_t offset) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(offset)) & 0x7fffu);
}

void rng_init(NoiseContext& c);
std::int32_t rng_next(NoiseContext& c);  // a damaged rng_index restarts at word 0
double uniform_draw(NoiseContext& c);  // [0, 1]

void value_table_init(NoiseContext& c);  // also value_spans_init
// Rebuilds value_spans from the value table; value_table_init and impulse_table_init
// call it, and code that writes the value table itself must call it before value noise.
void value_spans_init(NoiseContext& c);
void gradient_table_init(NoiseContext& c);
void impulse_table_init(NoiseContext& c);  // also fills kernel_table, value_spans_init and impulse_lanes_init
// Rebuilds impulse_lanes and impulse_weights_finite from the impulse table; code that
// writes the impulse table itself must call it before sparse convolution noise.
void impulse_lanes_init(NoiseContext& c);
void noise_tables_init(double weight, NoiseContext& c);
void noise_tables_init_default(NoiseContext& c);

}  // namespace jx
