// Fixed-point and float maths.
//
// 16.16 values are signed 32-bit numbers whose low 16 bits are the fraction
// (65536 = 1.0). Angles have 1024 steps per turn, 0 along +x and 256 along
// +y; fine angles have 65536 steps per turn (0x4000 along +y); float angles
// are turns (1.0 = a full turn).
//
// Everything here is integer maths with exact results on every machine,
// except the MATH_f* functions, which are single precision.
//
// The built-in tables follow these rules:
//   sine quarter   257 entries: sin(i/1024 turn) * 65536 truncated toward 0,
//                  except entries 105, 142, 144 and 222, which are one less
//   arc tangent    257 bytes: round(atan(i/256) * 512/pi), 0..128
//   fine atan      258 entries: round(atan(i/256) * 32768/pi), i = 0..256,
//                  and entry 257 = 8192 again
//   square root    bytes for n = 0..256: min(255, floor(16 sqrt(n)))
//   arc sine       512 bytes: round(asin(k/512) * 512/pi), 0..246
//   sqrt slopes    m_i = round(2^24 (sqrt 2 - 1) 2^(-i/2)), i = 0..31
//   sqrt offsets   o_i = round(152.086135 * 2^(i/2)), i = 0..31
//
// Division helpers never trap: a zero divisor or a result outside 32 bits
// gives 0x7FFFFFFF or -0x7FFFFFFF by the sign of the true result (0 for 0/0).
#pragma once
#include <cstdint>

// 16.16 sine and cosine of an angle (any value; only the low 10 bits count).
int32_t MATH_sin(int32_t angle);
int32_t MATH_cos(int32_t angle);
void MATH_sincos(int32_t angle, int32_t *sin, int32_t *cos);
// 16.16 sine and cosine of a fine angle, interpolated from the quarter table.
int32_t MATH_sinfine(int32_t angle);
int32_t MATH_cosfine(int32_t angle);
void MATH_sincosfine(int32_t angle, int32_t *sin, int32_t *cos);

// The angle of the point (x, y): -512..512, within one step of the exact
// value; (0, 0) gives 128.
int32_t MATH_atan2(int32_t y, int32_t x);
// The fine angle of (x, y): -0x8000..0x8000, within 1.5 steps.
int32_t MATH_atan2fine(int32_t y, int32_t x);
// The length of (x, y) in the same units (saturated at 0x7FFFFFFF).
int32_t MATH_length(int32_t x, int32_t y);

// floor(sqrt(n)), exact for every n.
uint32_t MATH_isqrt(uint32_t n);
// Approximate 16.16 square root of a 16.16 value (error below about 1%).
int32_t MATH_sqrtfix(int32_t x);
// Arc sine of a 16.16 value as an angle (-256..256); beyond +-1.0 the
// result is +-256.
int32_t MATH_asinfix(int32_t x);
int32_t MATH_acosfix(int32_t x);
// Arc sine of a / b as an angle: -256 when a <= -b, 256 when a >= b.
int32_t MATH_asin(int32_t a, int32_t b);

// a / b in 16.16 from two integers (or two 16.16 values).
int32_t MATH_div(int32_t a, int32_t b);
// (a * 65536) / b: the 16.16 quotient of two 16.16 values.
int32_t MATH_divfix(int32_t a, int32_t b);
// 2^32 / x: the 16.16 reciprocal of a 16.16 value.
int32_t MATH_recip(int32_t x);
// (a * b) / c with a 64-bit product, truncated.
int32_t MATH_muldiv(int32_t a, int32_t b, int32_t c);
// v raised to lo, then lowered to hi (hi wins when lo > hi).
int32_t MATH_clamp(int32_t v, int32_t lo, int32_t hi);

// 16.16 row vector times a 3x3 matrix (nine values, row by row):
// out[j] = (v0 m[0][j] + v1 m[1][j] + v2 m[2][j]) >> 16, 64-bit sum.
void MATH_matvec(const int32_t v[3], const int32_t m[9], int32_t out[3]);
// 16.16 matrix product a x b, each product rounded on its bit 15; out may be
// a or b.
void MATH_matmul(const int32_t a[9], const int32_t b[9], int32_t out[9]);

// Single-precision helpers; angles in turns.
float MATH_fsqrt(float x);
float MATH_fsin(float turns);
float MATH_fcos(float turns);
void MATH_fsincos(float turns, float *sin, float *cos);
float MATH_ftan(float turns);
float MATH_fatan2(float y, float x);

// Read-only views of the built-in tables (for the drawing code and tests).
const int32_t *MATH_sintable();     // 257 entries
const uint8_t *MATH_atantable();    // 257 entries
const int32_t *MATH_atanfinetable(); // 258 entries
const uint8_t *MATH_sqrttable();    // 257 entries, n = 0..256
const uint8_t *MATH_asintable();    // 512 entries
const int32_t *MATH_sqrtmultable(); // 32 entries
const int32_t *MATH_sqrtofftable(); // 32 entries
