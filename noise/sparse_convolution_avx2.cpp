// Sparse convolution noise on AVX2: one visited cell at a time, its three
// impulses in three lanes, read from the context's columns (impulse_lanes) with
// one load a field, so the lanes come out in the plain form's order with no
// shuffle. Every lane does the plain form's operations in its order (no fused
// multiply-add: only "avx2" is enabled) up to the kernel's index; the terms
// that are surely 0 are then dropped, and the rest read the kernel and are
// added one after another as the plain form adds them. Short loops, one stage
// each, run faster here than one long loop doing all.
// Only the function marked below uses AVX2; what the headers define is compiled
// for the baseline.
#include <cstdint>
#include <cstring>

#include "noise/noise_context.h"
#include "noise/sparse_convolution_paths.h"

#include <immintrin.h>

#define JX_AVX2 [[gnu::target("avx2")]]

namespace jx {

namespace {

// For a mask of eight terms, the marked terms' numbers in order, 16 bits each,
// and how many there are (a table rather than POPCNT, which AVX2 does not imply).
struct TermList {
    std::uint16_t terms[256][8];
    std::uint8_t count[256];
};
constexpr TermList make_term_list() {
    TermList l{};
    for (int mask = 0; mask < 256; ++mask) {
        int out = 0;
        for (int term = 0; term < 8; ++term)
            if ((mask >> term & 1) != 0) l.terms[mask][out++] = static_cast<std::uint16_t>(term);
        l.count[mask] = static_cast<std::uint8_t>(out);
    }
    return l;
}
constexpr TermList terms_of = make_term_list();

// A cell's offset from the point's cell, by its code's field (offset + 2).
constexpr double cell_offsets[5] = {-2, -1, 0, 1, 2};

}  // namespace

JX_AVX2 double sparse_convolution_avx2(double x, double y, double z, const NoiseContext& c) {
    sparse::Cells cells;
    sparse::visited_cells(x, y, z, cells);
    constexpr int stride = noise_table_size + 4;
    const double* lane_x = c.impulse_lanes;
    const double* lane_y = lane_x + stride;
    const double* lane_z = lane_y + stride;
    const double* lane_w = lane_z + stride;
    const __m256d fx = _mm256_set1_pd(cells.fx), fy = _mm256_set1_pd(cells.fy), fz = _mm256_set1_pd(cells.fz);
    // An index from 400 up (or NaN) reads entry 400; when that entry is 0, such
    // a term is 0 for any finite weight and is dropped.
    const __m256d any_weight = _mm256_castsi256_pd(_mm256_set1_epi64x(kernel_table[kernel_table_size - 1] == 0 ? 0 : -1));
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d largest = _mm256_set1_pd(1.7976931348623157e308);
    // For every impulse of the visited cells, in the plain form's order, the
    // kernel's index before its limits (100 q + 0.5) and the weight; the terms
    // left after the drop are listed by their place among all.
    double index_all[sparse::max_terms + 8], weight_all[sparse::max_terms + 8];
    std::uint16_t kept[sparse::max_terms + 8];
    int n = 0;
    for (int g = 0; g < cells.count; ++g) {
        const std::uint32_t code = cells.code[g];
        const std::uint32_t h = sparse::hash_of(cells, code);
        const __m256d oi = _mm256_broadcast_sd(cell_offsets + (code >> 8 & 255u));
        const __m256d oj = _mm256_broadcast_sd(cell_offsets + (code >> 16 & 255u));
        const __m256d ok = _mm256_broadcast_sd(cell_offsets + (code >> 24));
        const __m256d dx = _mm256_sub_pd(fx, _mm256_add_pd(oi, _mm256_loadu_pd(lane_x + h)));
        const __m256d dy = _mm256_sub_pd(fy, _mm256_add_pd(oj, _mm256_loadu_pd(lane_y + h)));
        const __m256d dz = _mm256_sub_pd(fz, _mm256_add_pd(ok, _mm256_loadu_pd(lane_z + h)));
        const __m256d w = _mm256_loadu_pd(lane_w + h);
        const __m256d q =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dz, dz), _mm256_mul_pd(dx, dx)), _mm256_mul_pd(dy, dy));
        const __m256d s = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(100.0), q), _mm256_set1_pd(0.5));
        // Four lanes stored, three kept: the fourth is the next cell's first.
        _mm256_storeu_pd(index_all + 3 * g, s);
        _mm256_storeu_pd(weight_all + 3 * g, w);
    }
    const int jobs = sparse::impulses_per_cell * cells.count;
    for (int t = 0; t < jobs; t += 8) {
        int mask = 0;
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            const __m256d s = _mm256_loadu_pd(index_all + t + 4 * half), w = _mm256_loadu_pd(weight_all + t + 4 * half);
            const __m256d near = _mm256_cmp_pd(s, _mm256_set1_pd(400.0), _CMP_LT_OQ);
            const __m256d unbounded = _mm256_cmp_pd(_mm256_and_pd(w, magnitude), largest, _CMP_NLE_UQ);
            mask |= _mm256_movemask_pd(_mm256_or_pd(_mm256_or_pd(near, unbounded), any_weight)) << (4 * half);
        }
        mask &= jobs - t >= 8 ? 255 : (1 << (jobs - t)) - 1;
        const __m128i places = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(terms_of.terms[mask])),
                                             _mm_set1_epi16(static_cast<short>(t)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + n), places);
        n += terms_of.count[mask];
    }
    return sparse::noise_of_kept(index_all, weight_all, kept, n);
}

}  // namespace jx
