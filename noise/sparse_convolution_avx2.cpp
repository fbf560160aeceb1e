// Sparse convolution noise on AVX2: four visited cells at a time, one a lane;
// each impulse of the four is one 256-bit read of its record, and four records
// transposed give the lanes their x, y, z and weight. Every lane does the plain
// form's operations in its order (no fused multiply-add: only "avx2" is
// enabled) up to the kernel's index; the terms are put back in the plain form's
// order, those that are surely 0 dropped, and the rest read the kernel and are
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

// The plain form's three lanes-as-cells vectors a, b, d (impulses 0, 1, 2 of
// four cells) in its order, cell by cell, impulse by impulse: three vectors of four.
JX_AVX2 [[gnu::always_inline]] inline void cell_order(__m256d a, __m256d b, __m256d d, double* to) {
    const __m256d v0 = _mm256_blend_pd(
        _mm256_blend_pd(_mm256_permute4x64_pd(a, 0x40), _mm256_permute4x64_pd(b, 0x00), 0x2),
        _mm256_permute4x64_pd(d, 0x00), 0x4);  // a0 b0 d0 a1
    const __m256d v1 = _mm256_blend_pd(
        _mm256_blend_pd(_mm256_permute4x64_pd(b, 0x81), _mm256_permute4x64_pd(d, 0x04), 0x2),
        _mm256_permute4x64_pd(a, 0x20), 0x4);  // b1 d1 a2 b2
    const __m256d v2 = _mm256_blend_pd(
        _mm256_blend_pd(_mm256_permute4x64_pd(d, 0xf2), _mm256_permute4x64_pd(a, 0x0c), 0x2),
        _mm256_permute4x64_pd(b, 0x30), 0x4);  // d2 a3 b3 d3
    _mm256_storeu_pd(to, v0);
    _mm256_storeu_pd(to + 4, v1);
    _mm256_storeu_pd(to + 8, v2);
}

// For a mask of four lanes, the marked lanes' numbers in order, 16 bits each,
// and how many there are (a table rather than POPCNT, which AVX2 does not imply).
struct LaneList {
    std::uint64_t lanes[16];
    int count[16];
};
constexpr LaneList make_lane_list() {
    LaneList l{};
    for (int mask = 0; mask < 16; ++mask) {
        int out = 0;
        for (int lane = 0; lane < 4; ++lane)
            if ((mask >> lane & 1) != 0) l.lanes[mask] |= static_cast<std::uint64_t>(lane) << (16 * out++);
        l.count[mask] = out;
    }
    return l;
}
constexpr LaneList lanes_of = make_lane_list();

}  // namespace

JX_AVX2 double sparse_convolution_avx2(double x, double y, double z, const NoiseContext& c) {
    sparse::Cells cells;
    sparse::visited_cells(x, y, z, cells);
    const double* impulses = impulse_table(c);
    const __m256d fx = _mm256_set1_pd(cells.fx), fy = _mm256_set1_pd(cells.fy), fz = _mm256_set1_pd(cells.fz);
    const __m128i byte = _mm_set1_epi32(255), two = _mm_set1_epi32(2);
    // For every impulse of the visited cells, in the plain form's order, the
    // kernel's index before its limits (100 q + 0.5) and the weight.
    double index_all[sparse::max_terms + 8], weight_all[sparse::max_terms + 8];
    for (int g = 0; g < cells.count; g += 4) {
        const __m128i code = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells.code + g));
        const __m256d oi = _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(code, 8), byte), two));
        const __m256d oj = _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(code, 16), byte), two));
        const __m256d ok = _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_srli_epi32(code, 24), two));
        const std::uint32_t h[4] = {sparse::hash_of(cells, cells.code[g]), sparse::hash_of(cells, cells.code[g + 1]),
                                    sparse::hash_of(cells, cells.code[g + 2]), sparse::hash_of(cells, cells.code[g + 3])};
        __m256d s[3], w[3];
#pragma GCC unroll 3
        for (std::uint32_t m = 0; m < 3; ++m) {
            const __m256d r0 = _mm256_loadu_pd(impulses + 4 * ((h[0] + m) & 255u));
            const __m256d r1 = _mm256_loadu_pd(impulses + 4 * ((h[1] + m) & 255u));
            const __m256d r2 = _mm256_loadu_pd(impulses + 4 * ((h[2] + m) & 255u));
            const __m256d r3 = _mm256_loadu_pd(impulses + 4 * ((h[3] + m) & 255u));
            const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
            const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
            const __m256d px = _mm256_permute2f128_pd(t0, t2, 0x20), py = _mm256_permute2f128_pd(t1, t3, 0x20);
            const __m256d pz = _mm256_permute2f128_pd(t0, t2, 0x31);
            w[m] = _mm256_permute2f128_pd(t1, t3, 0x31);
            const __m256d dx = _mm256_sub_pd(fx, _mm256_add_pd(oi, px));
            const __m256d dy = _mm256_sub_pd(fy, _mm256_add_pd(oj, py));
            const __m256d dz = _mm256_sub_pd(fz, _mm256_add_pd(ok, pz));
            const __m256d q = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dz, dz), _mm256_mul_pd(dx, dx)),
                                            _mm256_mul_pd(dy, dy));
            s[m] = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(100.0), q), _mm256_set1_pd(0.5));
        }
        cell_order(s[0], s[1], s[2], index_all + 3 * g);
        cell_order(w[0], w[1], w[2], weight_all + 3 * g);
    }
    // An index from 400 up (or NaN) reads entry 400; when that entry is 0, such
    // a term is 0 for any finite weight and is dropped. What is left, in the
    // plain form's order, is listed by its place among all.
    std::uint16_t kept[sparse::max_terms];
    const __m256d any_weight = _mm256_castsi256_pd(_mm256_set1_epi64x(kernel_table[kernel_table_size - 1] == 0 ? 0 : -1));
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d largest = _mm256_set1_pd(1.7976931348623157e308);
    const int jobs = sparse::impulses_per_cell * cells.count;
    int n = 0;
    for (int t = 0; t < jobs; t += 4) {
        const __m256d s = _mm256_loadu_pd(index_all + t), w = _mm256_loadu_pd(weight_all + t);
        const __m256d near = _mm256_cmp_pd(s, _mm256_set1_pd(400.0), _CMP_LT_OQ);
        const __m256d unbounded = _mm256_cmp_pd(_mm256_and_pd(w, magnitude), largest, _CMP_NLE_UQ);
        const int valid = jobs - t >= 4 ? 15 : (1 << (jobs - t)) - 1;
        const int mask = _mm256_movemask_pd(_mm256_or_pd(_mm256_or_pd(near, unbounded), any_weight)) & valid;
        const std::uint64_t places = lanes_of.lanes[mask] + static_cast<std::uint64_t>(t) * 0x0001000100010001u;
        std::memcpy(kept + n, &places, sizeof places);
        n += lanes_of.count[mask];
    }
    return sparse::noise_of_kept(index_all, weight_all, kept, n);
}

}  // namespace jx
