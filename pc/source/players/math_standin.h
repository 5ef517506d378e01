// Stand-in for the library maths (sine tables, division, arc tangent,
// lengths, 3x3 matrices) until the maths module is merged; the animation code
// calls these through the standin namespace only.
#pragma once
#include <cstdint>

namespace standin {

int32_t MATH_sin(int32_t angle);  // 1024 per turn, 16.16 result
int32_t MATH_cos(int32_t angle);
int32_t MATH_recip(int32_t x);    // 2^32 / x
int32_t MATH_div(int32_t a, int32_t b);  // a / b in 16.16
int32_t MATH_atan2(int32_t y, int32_t x);  // angle of (x, y), -512..512
int32_t MATH_length(int32_t x, int32_t y);
uint32_t MATH_isqrt(uint64_t v);
// Row vector times 3x3 matrix, 16.16, no rounding.
void MATH_matvec(const int32_t v[3], const int32_t m[9], int32_t out[3]);
// a x b, each product rounded on bit 15; out may alias a or b.
void MATH_matmul(const int32_t a[9], const int32_t b[9], int32_t out[9]);

// Heap allocation seam (named blocks, zero-filled).
void *MEM_alloc(const char *name, int32_t size, int flags);
int MEM_free(void *data);

} // namespace standin
