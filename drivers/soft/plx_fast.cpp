// Block loops: opaque triangles without fog, alpha test, filtering or
// dither (the bulk of a 3D frame), set up for only what these loops read and
// drawn four pixels at a time with 128-bit vector instructions. One loop is
// compiled per page format, texture mapping, depth test, texture addressing
// and vertex colour (stepped or constant), and chosen per triangle, so no
// state is read per pixel. The loops are compiled twice (plx_block.h): with
// SSE2, which every x86-64 processor has, and with AVX2 for the processors
// that have it, chosen once when the driver starts.
//
// The set-up and the loops compute exactly what the span loops compute: the
// same snapped corners, edge walk and planes (solved in the same double
// operations, two attributes at a time), depth, 1/w and the texture
// coordinates stepped pixel by pixel in the same order (float sums depend on
// it), colours as 16.16 integers whose four lanes are the sums the span loop
// reaches, and texels, modulation and packing with the same integer
// formulas. Spans are never split, so a page is the same pixel for pixel
// whichever loop drew it.
#include <algorithm>
#include <cmath>

#include "drivers/soft/plx_span.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace plx {

// The loops for every x86-64 processor, with SSE2.
namespace sse2 {
#define PLX_BLOCK_AVX2 0
#include "drivers/soft/plx_block.h"
#undef PLX_BLOCK_AVX2
} // namespace sse2

// The same loops again for processors with AVX2: the same 128-bit operations
// in their three-operand forms, which save the register copies.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif
namespace avx2 {
#define PLX_BLOCK_AVX2 1
#include "drivers/soft/plx_block.h"
#undef PLX_BLOCK_AVX2
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool draw_fast(const View &vw, const PloxenVertex *const *corners, int64_t rowlo, int64_t rowhi) {
  // Both give the same pixels; the setting keeps to SSE2 for comparison.
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  return wide && !vw.sse2only ? avx2::draw(vw, corners, rowlo, rowhi) : sse2::draw(vw, corners, rowlo, rowhi);
}

} // namespace plx

#else

namespace plx {
bool draw_fast(const View &, const PloxenVertex *const *, int64_t, int64_t) { return false; }
} // namespace plx

#endif
