// Numbers of a tiled pattern's cells: random numbers, lattice values and their memo.
#include "shading/cell_numbers.h"

#include "noise/math_helpers.h"
#include "noise/noise.h"

namespace jx {

std::int32_t cell_random_slice(std::int32_t i, std::int32_t j) {
    const std::uint32_t h = static_cast<std::uint32_t>(i) * 49861u + static_cast<std::uint32_t>(j) * 34777u + 6173u;
    return static_cast<std::int32_t>(h) % 29282;
}

double cell_random(const NoiseContext& c, std::int32_t i, std::int32_t j) {
    // i + 0.5 and j + 0.5 are exact for every 32-bit i and j.
    return (gradient_noise(i + 0.5, j + 0.5, cell_random_slice(i, j) * 0.173, c) + 1) * 0.5;
}

void cell_memo_clear(CellMemo& memo) {
    for (CellMemo::Slot& s : memo.slots) s = {0, 0, 0, 0.0};
}

}  // namespace jx
