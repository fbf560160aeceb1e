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

// The offsets (i, j, k) of each of the 125 cells, four doubles a cell at the
// place its code names (sparse::offsets_place), so three broadcasts take them.
struct CellOffsets {
    alignas(32) double v[4 * sparse::max_cells];
};
constexpr CellOffsets make_cell_offsets() {
    CellOffsets o{};
    for (int c = 0; c < sparse::max_cells; ++c) {
        o.v[4 * c] = c / 25 - 2;
        o.v[4 * c + 1] = c / 5 % 5 - 2;
        o.v[4 * c + 2] = c % 5 - 2;
    }
    return o;
}
constexpr CellOffsets cell_offsets = make_cell_offsets();

// slab_gap2 of a fraction at offsets -2..1 in lanes, and at offset 2 in last.
// At most one of below and above is positive, so the larger of them and +0 is
// what slab_gap2 picks, but for the sign of a zero, which the square drops.
JX_AVX2 inline __m256d slab_gaps(double f, double& last) {
    const __m256d v = _mm256_set1_pd(f);
    const __m256d below = _mm256_sub_pd(_mm256_setr_pd(-2, -1, 0, 1), v);
    const __m256d above = _mm256_sub_pd(v, _mm256_setr_pd(-1, 0, 1, 2));
    const __m256d d = _mm256_max_pd(_mm256_max_pd(below, above), _mm256_setzero_pd());
    const double below_2 = 2 - f;  // f <= 1: only the gap below counts
    last = below_2 * below_2;
    return _mm256_mul_pd(d, d);
}

// One z offset further, a code's offsets place (from bit 9) grows by four
// doubles: the code grows by 1 << 11.
constexpr int next_k_shift = 11;

// By (i, j) column, 5 (i + 2) + j + 2, the code of its cell at z offset -2
// (the hash's place less its row's start, and the offsets' place) and where
// its y row's starts lie in the starts of visited_cells; four columns of padding.
struct ColumnCodes {
    alignas(32) std::int64_t code[28];
    std::int32_t row[28];
};
constexpr ColumnCodes make_column_codes() {
    ColumnCodes t{};
    for (int c = 0; c < 25; ++c) {
        const int i = c / 5, j = c % 5;
        t.code[c] = i + (static_cast<std::int64_t>(25 * i + 5 * j) << next_k_shift);
        t.row[c] = 8 * j;
    }
    return t;
}
constexpr ColumnCodes column_codes = make_column_codes();

// Where the hashes of the x offsets of the cells at (j, k) start in perm_wide,
// (x cell - 2 + perm_wide[(t_k & 255) + j]) & 255 for t_k = y cell - 2 + perm(z
// cell + k - 2): byte k of row j of starts, 8 bytes a row for j = 0..4. Each z
// offset's bytes j are one read of perm_wide, so a transpose makes the rows, and
// bytes add modulo 256. Rows are written 16 bytes at a time, so that each read
// of a row below lies in one write and takes its bytes from it at once.
JX_AVX2 inline void row_starts(const lattice::Split& cx, const lattice::Split& cy, const lattice::Split& cz,
                               std::uint8_t starts[48]) {
    __m128i by_k[5];
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint8_t* row = lattice::row(cy.cell - 2u + lattice::perm(cz.cell + k - 2u));
        by_k[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i k01 = _mm_unpacklo_epi8(by_k[0], by_k[1]), k23 = _mm_unpacklo_epi8(by_k[2], by_k[3]);
    const __m128i k4 = _mm_unpacklo_epi8(by_k[4], zero);
    const __m128i j03 = _mm_unpacklo_epi16(k01, k23), j47 = _mm_unpackhi_epi16(k01, k23);
    const __m128i j03_4 = _mm_unpacklo_epi16(k4, zero), j47_4 = _mm_unpackhi_epi16(k4, zero);
    const __m128i x = _mm_set1_epi8(static_cast<char>(cx.cell - 2u));
    _mm_store_si128(reinterpret_cast<__m128i*>(starts), _mm_add_epi8(_mm_unpacklo_epi32(j03, j03_4), x));
    _mm_store_si128(reinterpret_cast<__m128i*>(starts + 16), _mm_add_epi8(_mm_unpackhi_epi32(j03, j03_4), x));
    _mm_store_si128(reinterpret_cast<__m128i*>(starts + 32), _mm_add_epi8(_mm_unpacklo_epi32(j47, j47_4), x));
}

// -1 in the lanes where the gap is beyond the room.
JX_AVX2 inline __m256i beyond(__m256d room, __m256d gap) {
    return _mm256_castpd_si256(_mm256_cmp_pd(gap, room, _CMP_GT_OQ));
}

// The kernel's index of every term of jobs, limited as kernel_at_squares limits it:
// 100 q + 0.5 of a sum of squares is at least 0.5, and min gives 400.5 for NaN and
// from 400.5 up, so the index lies in 0..400. Returns how many terms are kept,
// listing their places in kept: those of an index below 400 and, with
// CheckWeights, those of a weight that is not finite (0 times it is NaN). Entries
// from jobs to the next multiple of eight are never kept.
template <bool CheckWeights>
JX_AVX2 [[gnu::always_inline]] inline int keep_terms(const double* square, const double* weight, int jobs,
                                                    std::int32_t* kernel_index, std::uint16_t* kept) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d largest = _mm256_set1_pd(1.7976931348623157e308);
    int n = 0;
    for (int t = 0; t < jobs; t += 8) {
        int mask = 0;
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            const __m256d q = _mm256_loadu_pd(square + t + 4 * half);
            const __m256d s = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(100.0), q), _mm256_set1_pd(0.5));
            __m256d keep = _mm256_cmp_pd(s, _mm256_set1_pd(400.0), _CMP_LT_OQ);
            if constexpr (CheckWeights) {
                const __m256d w = _mm256_loadu_pd(weight + t + 4 * half);
                keep = _mm256_or_pd(keep, _mm256_cmp_pd(_mm256_and_pd(w, magnitude), largest, _CMP_NLE_UQ));
            }
            mask |= _mm256_movemask_pd(keep) << (4 * half);
            _mm_store_si128(reinterpret_cast<__m128i*>(kernel_index + t + 4 * half),
                            _mm256_cvttpd_epi32(_mm256_min_pd(s, _mm256_set1_pd(400.5))));
        }
        const __m128i places = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(terms_of.terms[mask])),
                                             _mm_set1_epi16(static_cast<short>(t)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + n), places);
        n += terms_of.count[mask];
    }
    return n;
}

}  // namespace

namespace sparse {

// Inlined into the noise itself; visited_cells is the same for tests.
JX_AVX2 [[gnu::always_inline]] inline void visit_cells(double x, double y, double z, Cells& out) {
    const lattice::Split cx = lattice::split(x), cy = lattice::split(y), cz = lattice::split(z);
    out.fx = cx.fraction;
    out.fy = cy.fraction;
    out.fz = cz.fraction;
    // The cell at offsets (i, j, k) hashes to perm(x cell + i - 2 + perm(y cell +
    // j - 2 + perm(z cell + k - 2))): one read of the wide permutation at the
    // (j, k) row's start plus i.
    alignas(16) std::uint8_t starts[48];
    row_starts(cx, cy, cz, starts);
    double gap_x4, gap_y4, gap_z4;
    alignas(32) double gap_x[4], gap_z[4];
    _mm256_store_pd(gap_x, slab_gaps(out.fx, gap_x4));
    const __m256d gap_y = slab_gaps(out.fy, gap_y4);
    _mm256_store_pd(gap_z, slab_gaps(out.fz, gap_z4));
    // The room left for the z gap in each (i, j) column, column 5 i + j, as the
    // plain form forms it; four columns past the last are padding.
    alignas(32) double room[28];
    for (int i = 0; i < 5; ++i) {
        const double gx = i < 4 ? gap_x[i] : gap_x4;
        _mm256_storeu_pd(room + 5 * i, _mm256_sub_pd(_mm256_set1_pd(4.000001), _mm256_add_pd(_mm256_set1_pd(gx), gap_y)));
        room[5 * i + 4] = 4.000001 - (gx + gap_y4);
    }
    for (int c = 25; c < 28; ++c) room[c] = 0;
    // The z gaps never rise from offset -2 to 0 and never fall from 0 to 2 (a
    // fraction is never NaN), so the plain form's two searches for the run of
    // near cells end where counts of the gaps beyond the room say: four columns
    // a vector, each comparison -1 where the gap is beyond. The first cell of
    // the run is the count of offsets -2..0 beyond, and the run has 5 less
    // those, those of 1 and 2, and offset 0 once more (when it is beyond, so
    // are -2 and -1, and the count is -1: an empty run, taken as 0).
    const __m256d z0 = _mm256_set1_pd(gap_z[0]), z1 = _mm256_set1_pd(gap_z[1]), z2 = _mm256_set1_pd(gap_z[2]),
                  z3 = _mm256_set1_pd(gap_z[3]), z4 = _mm256_set1_pd(gap_z4);
    // By column, its run's first code, the bits its row of starts is shifted by
    // so that the run's first offset comes first, and its length.
    alignas(32) std::int64_t start[28], shift[28], count[28];
    for (int c = 0; c < 28; c += 4) {
        const __m256d r = _mm256_load_pd(room + c);
        const __m256i b2 = beyond(r, z2);
        const __m256i below = _mm256_add_epi64(_mm256_add_epi64(beyond(r, z0), beyond(r, z1)), b2);
        const __m256i above = _mm256_add_epi64(beyond(r, z3), beyond(r, z4));
        const __m256i first = _mm256_sub_epi64(_mm256_setzero_si256(), below);
        const __m256i code = _mm256_load_si256(reinterpret_cast<const __m256i*>(column_codes.code + c));
        _mm256_store_si256(reinterpret_cast<__m256i*>(start + c), _mm256_add_epi64(code, _mm256_slli_epi64(first, next_k_shift)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(shift + c), _mm256_slli_epi64(first, 3));
        const __m256i left = _mm256_add_epi64(_mm256_set1_epi64x(5), _mm256_add_epi64(_mm256_add_epi64(below, b2), above));
        _mm256_store_si256(reinterpret_cast<__m256i*>(count + c),
                           _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), left), left));
    }
    // Each column writes eight entries from its start, the run and what follows
    // it, and keeps the run; each entry takes its row's start from starts.
    const __m256i steps = _mm256_slli_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), next_k_shift);
    int n = 0;
    for (int c = 0; c < 25; ++c) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(starts + column_codes.row[c]));
        const __m256i rows =
            _mm256_cvtepu8_epi32(_mm_srl_epi64(row, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shift + c))));
        const __m256i run = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start[c])), steps), rows);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.code + n), run);
        n += static_cast<int>(count[c]);
    }
    out.count = n;
    for (int e = 0; e < 3; ++e) out.code[n + e] = 0;
}

JX_AVX2 void visited_cells(double x, double y, double z, Cells& out) { visit_cells(x, y, z, out); }

}  // namespace sparse

namespace {

// Where the weights start in the terms: the squared distances come first, with
// room for every term and for a last group of eight.
constexpr int weights = sparse::max_terms + 8;

// For every impulse of the visited cells, in the plain form's order, the
// squared distance q at terms[t] and the weight at terms[weights + t]. The four
// columns are read from one base, and both are stored to one array: each read
// and store then needs one register and a displacement, which matters where
// there are eight (i686). With WholeZ (a z fraction of +-0), dz = fz - kz is
// -kz to the bit, so kz squared is dz squared: one subtraction less a cell.
template <bool WholeZ>
JX_AVX2 [[gnu::always_inline]] inline void form_terms(const sparse::Cells& cells, const NoiseContext& c, __m256d fx,
                                                     __m256d fy, __m256d fz, double* terms) {
    constexpr int stride = noise_table_size + 4;
    const double* lanes = c.impulse_lanes;
    for (int g = 0; g < cells.count; ++g) {
        const std::uint32_t code = cells.code[g];
        const std::uint32_t h = sparse::hash_of(code);
        const double* offsets = cell_offsets.v + sparse::offsets_place(code);
        const __m256d oi = _mm256_broadcast_sd(offsets);
        const __m256d oj = _mm256_broadcast_sd(offsets + 1);
        const __m256d ok = _mm256_broadcast_sd(offsets + 2);
        const double* at = lanes + h;
        const __m256d dx = _mm256_sub_pd(fx, _mm256_add_pd(oi, _mm256_loadu_pd(at)));
        const __m256d dy = _mm256_sub_pd(fy, _mm256_add_pd(oj, _mm256_loadu_pd(at + stride)));
        const __m256d kz = _mm256_add_pd(ok, _mm256_loadu_pd(at + 2 * stride));
        const __m256d dz = WholeZ ? kz : _mm256_sub_pd(fz, kz);
        const __m256d w = _mm256_loadu_pd(at + 3 * stride);
        const __m256d q =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dz, dz), _mm256_mul_pd(dx, dx)), _mm256_mul_pd(dy, dy));
        // Four lanes stored, three kept: the fourth is the next cell's first.
        double* const to = terms + 3 * g;
        _mm256_storeu_pd(to, q);
        _mm256_storeu_pd(to + weights, w);
    }
}

}  // namespace

JX_AVX2 double sparse_convolution_avx2(double x, double y, double z, const NoiseContext& c) {
    // An index from 400 up (or NaN) reads entry 400, which is 0, so such a term
    // is 0 for any finite weight and is dropped. A kernel table whose last entry
    // is not 0 (none that the module builds) is left to the plain form.
    if (kernel_table[kernel_table_size - 1] != 0) return sparse_convolution_plain(x, y, z, c);
    sparse::Cells cells;
    sparse::visit_cells(x, y, z, cells);
    const __m256d fx = _mm256_set1_pd(cells.fx), fy = _mm256_set1_pd(cells.fy), fz = _mm256_set1_pd(cells.fz);
    // The terms left after the drop are listed by their place among all.
    double terms[2 * weights];
    double* const square_all = terms;
    double* const weight_all = terms + weights;
    std::uint16_t kept[sparse::max_terms + 8];
    // The scale shader reads the noise on the plane z = 0.
    if (cells.fz == 0) form_terms<true>(cells, c, fx, fy, fz, terms);
    else form_terms<false>(cells, c, fx, fy, fz, terms);
    // Past the last term, entries that are never kept (far, of no weight), so
    // the last group of eight needs no mask of its own.
    const int jobs = sparse::impulses_per_cell * cells.count;
    for (int e = jobs; e < jobs + 8; e += 4) {
        _mm256_storeu_pd(square_all + e, _mm256_set1_pd(1e9));
        _mm256_storeu_pd(weight_all + e, _mm256_setzero_pd());
    }
    // With every weight finite (as the module's tables always are), the weights
    // need no second look.
    alignas(16) std::int32_t kernel_index[sparse::max_terms + 8];
    const int n = c.impulse_weights_finite != 0 ? keep_terms<false>(square_all, weight_all, jobs, kernel_index, kept)
                                                : keep_terms<true>(square_all, weight_all, jobs, kernel_index, kept);
    double sum = 0;
    for (int t = 0; t < n; ++t) sum = sum + kernel_table[kernel_index[kept[t]]] * weight_all[kept[t]];
    return sparse::noise_of_sum(sum);
}

}  // namespace jx
