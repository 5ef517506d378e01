// Block copies and fills.
//
// The variants keep their names and their choice by processor flags; here
// they share portable bodies that the compiler turns into wide moves. Every
// copy is a move, so overlap in either direction gives the source's bytes.
// The fills share one body because they lay down the same bytes: the head
// steps of 1 and 2 bytes that reach 4-byte alignment use the pattern's
// lowest bytes, every store from there on is aligned to its own size, so the
// byte at address A is byte (A mod 4) of the pattern, and the 2- and 1-byte
// tail stores use the lowest bytes again.
#include "mosk/cmn/mem.h"

#include "mosk/pc/cpu.h"

#include <cstring>

namespace {

void copy_body(void *dst, const void *src, size_t bytes)
{
  if (bytes)
    std::memmove(dst, src, bytes);
}

void fill_body(void *dst, uint32_t pattern, size_t bytes)
{
  auto *p = static_cast<uint8_t *>(dst);
  const uint8_t b0 = (uint8_t)pattern, b1 = (uint8_t)(pattern >> 8);
  if (((uintptr_t)p & 1) && bytes >= 1) {
    *p++ = b0;
    bytes--;
  }
  if (((uintptr_t)p & 2) && bytes >= 2) {
    p[0] = b0;
    p[1] = b1;
    p += 2;
    bytes -= 2;
  }
  if (((uintptr_t)p & 3) == 0) {
    size_t bulk = bytes & ~(size_t)3;
    if ((pattern >> 8 & 0xFFFFFF) == (pattern & 0xFFFFFF)) {
      std::memset(p, b0, bulk);
    } else {
      // p is 4-aligned here, so the pattern's byte order already matches
      // the address phase.
      const uint64_t wide = (uint64_t)pattern << 32 | pattern;
      uint8_t *q = p, *end = p + bulk;
      for (; end - q >= 32; q += 32) {
        std::memcpy(q, &wide, 8);
        std::memcpy(q + 8, &wide, 8);
        std::memcpy(q + 16, &wide, 8);
        std::memcpy(q + 24, &wide, 8);
      }
      for (; end - q >= 8; q += 8)
        std::memcpy(q, &wide, 8);
      if (q < end)
        std::memcpy(q, &pattern, 4);
    }
    p += bulk;
    bytes -= bulk;
  }
  if (bytes >= 2) {
    p[0] = b0;
    p[1] = b1;
    p += 2;
    bytes -= 2;
  }
  if (bytes >= 1)
    *p = b0;
}

// Ends the MMX state after an MMX variant; the portable variants leave none.
inline void end_mmx() {}

} // namespace

void MEM_copyint(void *dst, const void *src, size_t bytes) { copy_body(dst, src, bytes); }
void MEM_copyahead(void *dst, const void *src, size_t bytes) { copy_body(dst, src, bytes); }
void MEM_copyfpu(void *dst, const void *src, size_t bytes) { copy_body(dst, src, bytes); }
void MEM_copymmx(void *dst, const void *src, size_t bytes) { copy_body(dst, src, bytes); }
void MEM_copysse(void *dst, const void *src, size_t bytes) { copy_body(dst, src, bytes); }

void MEM_fillint(void *dst, uint32_t pattern, size_t bytes) { fill_body(dst, pattern, bytes); }
void MEM_fillmmx(void *dst, uint32_t pattern, size_t bytes) { fill_body(dst, pattern, bytes); }
void MEM_fillsse(void *dst, uint32_t pattern, size_t bytes) { fill_body(dst, pattern, bytes); }

#define MEM_ROWCOPIES(kind)                                                                        \
  void MEM_copy##kind##2(void *dst, const void *src, size_t pixels)                                \
  {                                                                                                \
    MEM_copy##kind(dst, src, pixels * 2);                                                          \
  }                                                                                                \
  void MEM_copy##kind##3(void *dst, const void *src, size_t pixels)                                \
  {                                                                                                \
    MEM_copy##kind(dst, src, pixels * 3);                                                          \
  }                                                                                                \
  void MEM_copy##kind##4(void *dst, const void *src, size_t pixels)                                \
  {                                                                                                \
    MEM_copy##kind(dst, src, pixels * 4);                                                          \
  }
MEM_ROWCOPIES(int)
MEM_ROWCOPIES(ahead)
MEM_ROWCOPIES(fpu)
MEM_ROWCOPIES(mmx)
MEM_ROWCOPIES(sse)
#undef MEM_ROWCOPIES

const RowCopyOps ROWCOPY_ops[5] = {
    {MEM_copyint, MEM_copyint2, MEM_copyint2, MEM_copyint3, MEM_copyint4, {0, 2, 0}},
    {MEM_copyahead, MEM_copyahead2, MEM_copyahead2, MEM_copyahead3, MEM_copyahead4, {0, 2, 0}},
    {MEM_copyfpu, MEM_copyfpu2, MEM_copyfpu2, MEM_copyfpu3, MEM_copyfpu4, {0, 2, 0}},
    {MEM_copymmx, MEM_copymmx2, MEM_copymmx2, MEM_copymmx3, MEM_copymmx4, {0, 2, 0}},
    {MEM_copysse, MEM_copysse2, MEM_copysse2, MEM_copysse3, MEM_copysse4, {0, 2, 0}},
};

int ROWCOPY_kind = -1;

const RowCopyOps *ROWCOPY_get()
{
  if (ROWCOPY_kind < 0 || ROWCOPY_kind > 4)
    ROWCOPY_kind = CPU_info.kni ? 4 : CPU_info.mmx ? 3 : 0;
  return &ROWCOPY_ops[ROWCOPY_kind];
}

void MEM_copy(void *dst, const void *src, size_t bytes)
{
  const CpuInfo &c = CPU_info;
  if (c.kni) {
    MEM_copysse(dst, src, bytes);
  } else if (c.mmx) {
    MEM_copymmx(dst, src, bytes);
    end_mmx();
  } else if (c.family5 && c.intel) {
    MEM_copyfpu(dst, src, bytes);
  } else {
    MEM_copyint(dst, src, bytes);
  }
}

void MEM_move(void *dst, const void *src, size_t bytes)
{
  auto *d = static_cast<uint8_t *>(dst);
  auto *s = static_cast<const uint8_t *>(src);
  if (d > s && d < s + bytes) {
    // Destination above the source and inside it: from the end.
    std::memmove(d, s, bytes);
    return;
  }
  MEM_copy(dst, src, bytes);
}

void MEM_bcopy(const void *src, void *dst, size_t bytes) { MEM_move(dst, src, bytes); }

void MEM_fill(void *dst, uint32_t pattern, size_t bytes)
{
  const CpuInfo &c = CPU_info;
  if (c.kni) {
    MEM_fillsse(dst, pattern, bytes);
  } else if (c.mmx) {
    MEM_fillmmx(dst, pattern, bytes);
    end_mmx();
  } else {
    MEM_fillint(dst, pattern, bytes);
  }
}

void MEM_set8(void *dst, size_t bytes, uint32_t value) { MEM_fill(dst, (value & 0xFF) * 0x01010101u, bytes); }
void MEM_set16(void *dst, size_t bytes, uint32_t value) { MEM_fill(dst, (value & 0xFFFF) * 0x10001u, bytes); }
void MEM_set32(void *dst, size_t bytes, uint32_t value) { MEM_fill(dst, value, bytes); }
void MEM_clear(void *dst, size_t bytes) { MEM_fill(dst, 0, bytes); }
