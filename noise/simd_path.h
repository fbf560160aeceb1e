// Which instruction set the noises' fast paths use. The module chooses once, as
// it loads: AVX2 where the processor has it and the operating system saves its
// registers, the baseline (SSE2) otherwise, or the baseline when the environment
// variable JX_SIMD is "baseline" (so tests and benchmarks can run both paths on
// one machine). Every path gives the same bits; only the speed differs.
#pragma once

namespace jx {

// baseline is 0: a call made before the module's initialisers ran (none should)
// still finds a path every processor has.
enum class SimdPath { baseline = 0, avx2 };

// What the processor and the operating system allow, asked afresh.
bool avx2_usable();

namespace detail {
extern const SimdPath loaded_simd_path;
}

// The path chosen at load; it never changes while the module is loaded.
inline SimdPath simd_path() { return detail::loaded_simd_path; }

const char* simd_path_name(SimdPath p);  // "baseline" or "avx2"

}  // namespace jx
