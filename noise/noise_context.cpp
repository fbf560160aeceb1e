// The seeded random source (congruential seeder, R250 register) and the table builds.
#include "noise/noise_context.h"

#include <cmath>

namespace jx {

double kernel_table[kernel_table_size];

namespace {

// Written only while a table build runs (builds never overlap).
std::uint32_t congruential_state = 0;

}  // namespace

void congruential_seed(std::uint32_t s) { congruential_state = s; }

std::int32_t congruential_next() {
    // Unsigned arithmetic wraps modulo 2^32 by definition.
    congruential_state = congruential_state * 214013u + 2531011u;
    return static_cast<std::int32_t>((congruential_state >> 16) & 0x7fffu);
}

void rng_init(NoiseContext& c) {
    congruential_seed(static_cast<std::uint32_t>(c.seed));
    c.rng_index = 0;
    // Built unsigned so setting bit 31 through the shift is defined.
    std::uint32_t words[rng_words];
    for (std::uint32_t& w : words) w = static_cast<std::uint32_t>(congruential_next());
    for (std::uint32_t& w : words) {
        if (congruential_next() > 0x4000) w |= 0x8000u;
    }
    for (std::uint32_t& w : words) {
        auto a = static_cast<std::uint32_t>(congruential_next());
        std::int32_t b = congruential_next();
        if (b > 0x4000) a |= 0x8000u;
        w |= a << 16;
    }
    for (int i = 0; i < rng_words; ++i) c.rng_state[i] = static_cast<std::int32_t>(words[i]);
}

std::int32_t rng_next(NoiseContext& c) {
    // A damaged index restarts at 0 rather than reaching outside the register.
    std::int32_t i = c.rng_index;
    if (i < 0 || i >= rng_words) i = 0;
    std::int32_t j = i < 147 ? i + 103 : i - 147;
    c.rng_state[i] ^= c.rng_state[j];
    c.rng_index = i == rng_words - 1 ? 0 : i + 1;
    return c.rng_state[i];
}

double uniform_draw(NoiseContext& c) { return (rng_next(c) & 0x7fffffff) * 4.656612875245797e-10; }

void value_table_init(NoiseContext& c) {
    rng_init(c);
    double* values = value_table(c);
    for (int k = 0; k < noise_table_size; ++k) values[k] = 1 - 2 * uniform_draw(c);
    value_spans_init(c);
}

void gradient_table_init(NoiseContext& c) {
    rng_init(c);
    double* g = gradient_table(c);
    for (int k = 0; k < noise_table_size; ++k) {
        double z = 1 - 2 * uniform_draw(c);
        double r = std::sqrt(1 - z * z);
        double theta = uniform_draw(c) * 6.283185307179586;
        g[3 * k] = r * std::cos(theta);
        g[3 * k + 1] = r * std::sin(theta);
        g[3 * k + 2] = z;
    }
}

void impulse_table_init(NoiseContext& c) {
    rng_init(c);
    double* imp = impulse_table(c);
    for (int k = 0; k < noise_table_size; ++k) {
        // Four draws in this order; separate statements fix the order.
        imp[4 * k] = uniform_draw(c);
        imp[4 * k + 1] = uniform_draw(c);
        imp[4 * k + 2] = uniform_draw(c);
        imp[4 * k + 3] = 1 - 2 * uniform_draw(c);
    }
    for (int i = 0; i < kernel_table_size; ++i) {
        double x = std::sqrt(0.01 * i);
        double w;
        if (x < 1) {
            w = (3 * x * x * x - 5 * x * x + 2) / 2;
        } else {
            w = (-x * x * x + 5 * x * x - 8 * x + 4) / 2;
        }
        kernel_table[i] = w;
    }
    // The impulses overwrite the value table's region: keep value noise's two forms agreeing.
    value_spans_init(c);
    impulse_lanes_init(c);
}

void impulse_lanes_init(NoiseContext& c) {
    constexpr int stride = noise_table_size + 4;
    const double* imp = impulse_table(c);
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < stride; ++k) c.impulse_lanes[f * stride + k] = imp[4 * (k % noise_table_size) + f];
    c.impulse_weights_finite = 1;
    for (int k = 0; k < noise_table_size; ++k) {
        if (!std::isfinite(imp[4 * k + 3])) c.impulse_weights_finite = 0;
    }
}

void noise_tables_init(double weight, NoiseContext& c) {
    c.value_weight = weight;
    gradient_table_init(c);
    value_table_init(c);
}

void noise_tables_init_default(NoiseContext& c) { noise_tables_init(0.3, c); }

}  // namespace jx
