// Numbers of the cells of a tiled pattern (bricks, shingles): a cell's random
// number, value noise at a lattice point, and a small memo of the random numbers
// for an evaluation that walks neighbouring cells sample after sample.
//
//     CellMemo memo;  cell_memo_clear(memo);        // at init
//     auto random = [&](std::int32_t i, std::int32_t j) { return cell_random(ctx, i, j); };
//     double r = cell_memo(memo, row, col, random);  // == cell_random(ctx, row, col)
#pragma once

#include <cstdint>

#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "noise/noise_context.h"

namespace jx {

// (i 49861 + j 34777 + 6173) mod 29282 with wrapping products, the remainder
// taking the sign of the dividend: the z slice of a cell's random number.
std::int32_t cell_random_slice(std::int32_t i, std::int32_t j);
// Gradient noise at the centre of cell (i, j) in its slice, mapped to about [0, 1]
// (gradient noise is not bounded).
double cell_random(const NoiseContext& c, std::int32_t i, std::int32_t j);

// value_noise(i, j, k, c) at a lattice point, where every spline of the noise sits
// on its knot: the clamped value of the point's hash. Equal to the noise as a
// number; only a zero's sign may differ.
inline double value_noise_at_lattice(std::int32_t i, std::int32_t j, std::int32_t k, const NoiseContext& c) {
    // A zero fraction takes each span to its knot k1 (k1 + 0 * finite), so the
    // three splines pass the value at (i, j, k) through, and the noise's clamp is
    // all that is left; table values may lie a rounding beyond [-1, 1].
    return clamp(value_table(c)[lattice_hash(i, j, k)], -1, 1);
}

// A number per cell (i, j) of the last cells met, one slot per column modulo 4,
// so a row's three neighbouring cells stay side by side. It holds numbers that
// depend on the noise tables alone, which only init rebuilds: clear it there.
struct CellMemo {
    struct Slot {
        std::int32_t filled;  // 0: empty
        std::int32_t i, j;
        double value;
    };
    Slot slots[4];
};

void cell_memo_clear(CellMemo& memo);
// compute(i, j), from the memo when it holds (i, j). One memo serves one function.
template <class F>
inline double cell_memo(CellMemo& memo, std::int32_t i, std::int32_t j, F compute) {
    CellMemo::Slot& s = memo.slots[static_cast<std::uint32_t>(j) & 3u];
    if (s.filled && s.i == i && s.j == j) return s.value;
    s = {1, i, j, compute(i, j)};
    return s.value;
}

}  // namespace jx
