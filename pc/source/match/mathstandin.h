// Stand-in for the library's fixed-point maths (sine and cosine, arc tangent,
// lengths, square roots, 16.16 division) until that module is in the tree.
// The names and arguments follow the library's; the functions sit in their
// own namespace so that they never clash with the real ones. Results of the
// table-driven functions may differ from the library's in the last step, so
// nothing may rely on them bit for bit: once the library module exists, this
// file goes and the match modules include the library header instead.
#pragma once
#include <cstdint>

namespace mathstandin {

// 16.16 sine and cosine of an angle of 1024 steps per turn, 0 along +x.
void MATH_sincos(int32_t angle, int32_t *sine, int32_t *cosine);
int32_t MATH_sin(int32_t angle);
int32_t MATH_cos(int32_t angle);
// The angle of the point (x, y), -512..512.
int32_t MATH_atan2(int32_t y, int32_t x);
// Length of (x, y) in the same units.
int32_t MATH_length(int32_t x, int32_t y);
// floor(sqrt(n)), exact.
uint32_t MATH_isqrt(uint32_t n);
// Approximate 16.16 square root of a 16.16 value.
int32_t MATH_sqrtfix(int32_t x);
// a / b in 16.16 (saturates on a zero divisor).
int32_t MATH_div(int32_t a, int32_t b);
// Arc sine of a / b as an angle, -256..256.
int32_t MATH_asin(int32_t a, int32_t b);

} // namespace mathstandin
