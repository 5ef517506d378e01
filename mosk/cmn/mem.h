// The library's memory module: block copies and fills, and byte order.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Block copy and fill
//
// MEM_copy and MEM_fill choose a variant by the processor flags of CPU_info
// on every call: SSE (kni), else MMX, else (copies only) the FPU variant on
// an Intel family-5 processor, else plain 32-bit moves. Every variant copies
// forward and gives the same bytes; copies are also valid for overlapping
// blocks in either direction.
//
// A fill lays its 32-bit pattern down in aligned units: the byte stored at
// address A is byte (A mod 4) of the pattern (lowest byte first), except the
// partial head and tail stores of 1 or 2 bytes that bring the destination to
// 4-byte alignment or finish it, which use the pattern's lowest bytes. So a
// pattern of two or four different bytes starts with its first byte only on
// a destination aligned to its size.
// ---------------------------------------------------------------------------

void MEM_copy(void *dst, const void *src, size_t bytes);
// Overlap-safe copy; MEM_bcopy takes the source first.
void MEM_move(void *dst, const void *src, size_t bytes);
void MEM_bcopy(const void *src, void *dst, size_t bytes);
void MEM_fill(void *dst, uint32_t pattern, size_t bytes);
void MEM_set8(void *dst, size_t bytes, uint32_t value);   // value * 0x01010101
void MEM_set16(void *dst, size_t bytes, uint32_t value);  // value * 0x10001
void MEM_set32(void *dst, size_t bytes, uint32_t value);
void MEM_clear(void *dst, size_t bytes);

// The variants, (dst, src, bytes) and (dst, pattern, bytes).
void MEM_copyint(void *dst, const void *src, size_t bytes);
void MEM_copyahead(void *dst, const void *src, size_t bytes);
void MEM_copyfpu(void *dst, const void *src, size_t bytes);
void MEM_copymmx(void *dst, const void *src, size_t bytes);
void MEM_copysse(void *dst, const void *src, size_t bytes);
void MEM_fillint(void *dst, uint32_t pattern, size_t bytes);
void MEM_fillmmx(void *dst, uint32_t pattern, size_t bytes);
void MEM_fillsse(void *dst, uint32_t pattern, size_t bytes);

// Pixel-row copies of each variant: (dst, src, pixels) copies pixels x 2,
// x 3 or x 4 bytes.
void MEM_copyint2(void *dst, const void *src, size_t pixels);
void MEM_copyint3(void *dst, const void *src, size_t pixels);
void MEM_copyint4(void *dst, const void *src, size_t pixels);
void MEM_copyahead2(void *dst, const void *src, size_t pixels);
void MEM_copyahead3(void *dst, const void *src, size_t pixels);
void MEM_copyahead4(void *dst, const void *src, size_t pixels);
void MEM_copyfpu2(void *dst, const void *src, size_t pixels);
void MEM_copyfpu3(void *dst, const void *src, size_t pixels);
void MEM_copyfpu4(void *dst, const void *src, size_t pixels);
void MEM_copymmx2(void *dst, const void *src, size_t pixels);
void MEM_copymmx3(void *dst, const void *src, size_t pixels);
void MEM_copymmx4(void *dst, const void *src, size_t pixels);
void MEM_copysse2(void *dst, const void *src, size_t pixels);
void MEM_copysse3(void *dst, const void *src, size_t pixels);
void MEM_copysse4(void *dst, const void *src, size_t pixels);

// Row-copy operations of one variant for the drawing code: the block copy,
// the row copies for 15-, 16-, 24- and 32-bit pixels, and three data words
// (0, 2, 0) that the drawing code reads.
using MemCopyFn = void (*)(void *dst, const void *src, size_t n);
struct RowCopyOps {
  MemCopyFn copy;
  MemCopyFn copy15;
  MemCopyFn copy16;
  MemCopyFn copy24;
  MemCopyFn copy32;
  int32_t data[3];
};
// Indexed by ROWCOPY_kind: 0 int, 1 ahead, 2 fpu, 3 mmx, 4 sse.
extern const RowCopyOps ROWCOPY_ops[5];
// -1 until the first user chooses: 4 with kni, else 3 with mmx, else 0.
extern int ROWCOPY_kind;
// Chooses ROWCOPY_kind on first use by that rule and returns its table.
// After copying with table 3 the user ends the MMX state.
const RowCopyOps *ROWCOPY_get();

// ---------------------------------------------------------------------------
// Byte order: n = 1..4 bytes, unsigned values.
// ---------------------------------------------------------------------------

uint32_t MEM_getbe(const void *p, int n);
uint32_t MEM_getle(const void *p, int n);
// Store the low n bytes of value and return p + n (p unchanged for n <= 0).
uint8_t *MEM_putbe(void *p, uint32_t value, int n);
uint8_t *MEM_putle(void *p, uint32_t value, int n);
