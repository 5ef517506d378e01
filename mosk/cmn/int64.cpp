// 64-bit arithmetic on word pairs, written out in 32-bit steps.
#include "mosk/cmn/int64.h"

namespace {

// Multiplies, divides, adds, negates and shifts 64-bit values that callers hold as separate low
// and high 32-bit words. The signed product and quotient take magnitudes, run the unsigned routine
// and put the sign back at the end, and both remainders come from multiplying the quotient back.
// The shifts instead join the words into one native integer and split the result again.
Int64 make(uint64_t v) { return Int64{(uint32_t)v, (uint32_t)(v >> 32)}; }
uint64_t join(uint32_t lo, uint32_t hi) { return (uint64_t)hi << 32 | lo; }
// Negating in unsigned arithmetic lets INT32_MIN become 0x80000000 without signed overflow.
uint32_t mag(int32_t v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }

} // namespace

Int64 INT64_umul(uint32_t a, uint32_t b)
{
  uint32_t al = a & 0xFFFF, ah = a >> 16, bl = b & 0xFFFF, bh = b >> 16;
  uint32_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  // Middle partial products, with the carry out of their sum.
  uint32_t mid = lh + hl;
  // A wrapped sum has lost 2^32, and mid stands 16 bits up in the product, so the loss is worth
  // 0x10000 in the high word.
  uint32_t carry = mid < lh ? 0x10000u : 0;
  uint32_t lo = ll + (mid << 16);
  uint32_t hi = hh + (mid >> 16) + carry + (lo < ll ? 1u : 0u);
  return Int64{lo, hi};
}

Int64 INT64_mul(int32_t a, int32_t b)
{
  Int64 p = INT64_umul(mag(a), mag(b));
  if ((a < 0) != (b < 0))
    p = INT64_neg(p.lo, p.hi);
  return p;
}

uint32_t INT64_udiv(uint32_t lo, uint32_t hi, uint32_t d)
{
  // The remainder is kept in 64 bits because doubling it can pass 32 bits when d is large.
  uint64_t rem = hi;
  uint32_t q = 0;
  for (int i = 0; i < 32; i++) {
    rem = (rem << 1) | (lo >> 31);
    lo <<= 1;
    q <<= 1;
    if (rem >= d) {
      rem -= d;
      q |= 1;
    }
  }
  return q;
}

int32_t INT64_div(uint32_t lo, uint32_t hi, int32_t d)
{
  bool neg = (int32_t)hi < 0;
  if (neg) {
    Int64 m = INT64_neg(lo, hi);
    lo = m.lo, hi = m.hi;
  }
  uint32_t q = INT64_udiv(lo, hi, mag(d));
  if (neg != (d < 0))
    q = 0u - q;
  return (int32_t)q;
}

uint32_t INT64_umod(uint32_t lo, uint32_t hi, uint32_t d) { return lo - INT64_udiv(lo, hi, d) * d; }

int32_t INT64_mod(uint32_t lo, uint32_t hi, int32_t d)
{
  return (int32_t)(lo - (uint32_t)INT64_div(lo, hi, d) * (uint32_t)d);
}

Int64 INT64_add(uint32_t alo, uint32_t ahi, uint32_t blo, uint32_t bhi)
{
  uint32_t lo = alo + blo;
  return Int64{lo, ahi + bhi + (lo < alo ? 1u : 0u)};
}

Int64 INT64_neg(uint32_t lo, uint32_t hi) { return INT64_add(~lo, ~hi, 1, 0); }

Int64 INT64_shl(uint32_t lo, uint32_t hi, int n) { return make(join(lo, hi) << (n & 63)); }
Int64 INT64_shr(uint32_t lo, uint32_t hi, int n) { return make(join(lo, hi) >> (n & 63)); }
Int64 INT64_sar(uint32_t lo, uint32_t hi, int n) { return make((uint64_t)((int64_t)join(lo, hi) >> (n & 63))); }

Int64 INT64_fromshl(int32_t a, int n) { return make((uint64_t)(int64_t)a << (n & 63)); }

int32_t INT64_divmod16(int32_t a, int32_t b, int32_t *rem)
{
  if (b == 0) {
    *rem = 0;
    return a > 0 ? 0x7FFFFFFF : a < 0 ? -0x7FFFFFFF : 0;
  }
  // With a = 3 and b = 2 this is 196608 / 2, so the result is 0x18000 and the remainder 0.
  int64_t n = (int64_t)a * 65536;
  int64_t q = n / b;
  *rem = (int32_t)(n % b);
  if (q > 0x7FFFFFFF)
    return 0x7FFFFFFF;
  if (q < INT32_MIN)
    return -0x7FFFFFFF;
  return (int32_t)q;
}
