// Error-free transformations for the platform's elementary functions: a sum or a
// product as a rounded result plus its exact rounding error, with plain double
// arithmetic only (the targets have no fused multiply-add to lean on).
#pragma once

namespace jx::platform::exact {

// Veltkamp's splitting constant, 2^27 + 1: split * a - (split * a - a) keeps a's
// upper 26 significant bits, and the rest is exact.
inline constexpr double split = 134217729.0;

// a + b = s + e exactly, for any order of magnitude of a and b.
inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// a * b = p + e exactly (Dekker; |a|, |b| below 2^995).
inline void two_product(double a, double b, double& p, double& e) {
    double ca = split * a;
    double a_hi = ca - (ca - a);
    double a_lo = a - a_hi;
    double cb = split * b;
    double b_hi = cb - (cb - b);
    double b_lo = b - b_hi;
    p = a * b;
    e = ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

// a * b = p + e exactly for b of at most 26 significant bits: a's halves times b are exact.
inline void two_product_short(double a, double b, double& p, double& e) {
    double ca = split * a;
    double a_hi = ca - (ca - a);
    double a_lo = a - a_hi;
    p = a * b;
    e = (a_hi * b - p) + a_lo * b;
}

}  // namespace jx::platform::exact
