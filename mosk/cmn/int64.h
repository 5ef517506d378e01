// A small 64-bit arithmetic set over pairs of 32-bit words, for code that
// keeps 64-bit values as a low and a high word.
#pragma once
#include <cstdint>

struct Int64 {
  uint32_t lo;
  uint32_t hi;
};

// Unsigned 64-bit product, built from four 16 x 16 partial products.
Int64 INT64_umul(uint32_t a, uint32_t b);
// Signed product.
Int64 INT64_mul(int32_t a, int32_t b);
// The low 32 bits of (hi:lo) / d by 32 steps of shift-and-subtract; the
// caller keeps the quotient below 2^32 (d = 0 gives 0xFFFFFFFF, never a trap).
uint32_t INT64_udiv(uint32_t lo, uint32_t hi, uint32_t d);
// Signed quotient truncated toward zero (the magnitudes divided as above).
int32_t INT64_div(uint32_t lo, uint32_t hi, int32_t d);
// value - quotient * d, unsigned and signed (low 32 bits).
uint32_t INT64_umod(uint32_t lo, uint32_t hi, uint32_t d);
int32_t INT64_mod(uint32_t lo, uint32_t hi, int32_t d);
Int64 INT64_add(uint32_t alo, uint32_t ahi, uint32_t blo, uint32_t bhi);
Int64 INT64_neg(uint32_t lo, uint32_t hi);
// Shifts by n = 0..63 (larger n count modulo 64).
Int64 INT64_shl(uint32_t lo, uint32_t hi, int n);
Int64 INT64_shr(uint32_t lo, uint32_t hi, int n);
Int64 INT64_sar(uint32_t lo, uint32_t hi, int n);
// The sign-extended a shifted left by n.
Int64 INT64_fromshl(int32_t a, int n);
// (a << 16) / b truncated, and its remainder in rem; a zero divisor or a
// quotient outside 32 bits gives +-0x7FFFFFFF (and rem 0 for a zero divisor).
int32_t INT64_divmod16(int32_t a, int32_t b, int32_t *rem);
