// The one-time choice between the baseline and the AVX2 paths.
#include "noise/simd_path.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace jx {

bool avx2_usable() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // AVX, and XSAVE enabled by the operating system (OSXSAVE), or XGETBV is not there.
    constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & osxsave) == 0 || (c & avx) == 0) return false;
    // The operating system must save the SSE and AVX register state (XCR0 bits 1 and 2).
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6u) != 6u) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    constexpr unsigned avx2 = 1u << 5;
    return (b & avx2) != 0;
#else
    return false;
#endif
}

namespace {

SimdPath choose() {
    const char* forced = std::getenv("JX_SIMD");
    if (forced != nullptr && std::strcmp(forced, "baseline") == 0) return SimdPath::baseline;
    return avx2_usable() ? SimdPath::avx2 : SimdPath::baseline;
}

}  // namespace

// Set while the module loads, before any entry point can run, and only read after.
const SimdPath detail::loaded_simd_path = choose();

const char* simd_path_name(SimdPath p) { return p == SimdPath::avx2 ? "avx2" : "baseline"; }

}  // namespace jx
