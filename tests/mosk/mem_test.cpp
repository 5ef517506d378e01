/*
 * Runs each memory routine on a buffer with known contents and compares the whole result with a
 * reference: a model written here, the standard library or a hand-written vector. Comparing whole
 * buffers catches stray writes beside the target as well as wrong bytes inside it. The sweeps
 * repeat under several CPU_info settings, so code that reads the flags is tried on its different
 * paths. CPU_info and ROWCOPY_kind are globals shared by the tests, so a test that changes them
 * restores them before it ends.
 */
#include "mosk/cmn/mem.h"
#include "mosk/pc/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The flag sets that select each copy and fill variant.
struct FlagSet {
  const char *name;
  int kni, mmx, family5, intel;
};
constexpr FlagSet kFlagSets[] = {
    {"int", 0, 0, 0, 0}, {"fpu", 0, 0, 1, 1}, {"mmx", 0, 1, 1, 0}, {"sse", 1, 1, 1, 1}};

void set_flags(const FlagSet &f)
{
  // Starting from a fresh CpuInfo keeps fields that are not assigned below from carrying over
  // between sets.
  CPU_info = CpuInfo{};
  CPU_info.kni = f.kni;
  CPU_info.mmx = f.mmx;
  CPU_info.family5 = f.family5;
  CPU_info.intel = f.intel;
}

// Bytes left in front of the target. 40 is a multiple of 8, so the offset alone decides the low
// address bits, and the furthest target ends at 40 + 35 + 72 = 147, well inside 512.
constexpr int kGuard = 40;

// A 64-byte aligned arena filled with a known byte sequence.
struct Arena {
  alignas(64) uint8_t bytes[512];
  // Gives 3, 10, 17 and so on. The step is odd, so the sequence repeats only after 256 bytes and a
  // misplaced byte shows.
  void reset()
  {
    for (size_t i = 0; i < sizeof bytes; i++)
      bytes[i] = (uint8_t)(i * 7 + 3);
  }
};

// The fill as aligned stores: 1- and 2-byte steps up to 4-byte alignment
// with the pattern's lowest bytes, then the byte at A is byte (A mod 4),
// then 2- and 1-byte tail stores with the lowest bytes again.
void fill_model(uint8_t *base, uintptr_t addr, uint32_t pattern, size_t n)
{
  // Byte 0 is the lowest: for 0x44332211 byte(0) is 0x11 and byte(3) is 0x44.
  auto byte = [pattern](int i) { return (uint8_t)(pattern >> (8 * i)); };
  size_t k = 0;
  // Alignment comes from addr, while the bytes go to base. k never passes n, so the unsigned n - k
  // cannot wrap.
  if ((addr & 1) && n - k >= 1)
    base[k++] = byte(0);
  // With addr mod 4 = 1 and n = 7, the single byte above leads to this pair, and the last four
  // bytes are then aligned. With addr mod 4 = 3 the single byte is enough and the pair is skipped.
  if (((addr + k) & 3) == 2 && n - k >= 2) {
    base[k++] = byte(0);
    base[k++] = byte(1);
  }
  if (((addr + k) & 3) == 0)
    for (; n - k >= 4; k += 4)
      for (int i = 0; i < 4; i++)
        base[k + i] = byte((int)((addr + k + i) & 3));
  // The tail restarts at byte 0, so three bytes left over from 0x44332211 become 11 22 11, not 11
  // 22 33.
  if (n - k >= 2) {
    base[k++] = byte(0);
    base[k++] = byte(1);
  }
  if (n - k >= 1)
    base[k++] = byte(0);
}

TEST(MemFill, PhaseRuleAtEveryAlignmentAndLength)
{
  using FillFn = void (*)(void *, uint32_t, size_t);
  const FillFn variants[] = {MEM_fillint, MEM_fillmmx, MEM_fillsse, MEM_fill};
  // Four different bytes expose a wrong phase, and the last pattern repeats a 16-bit value.
  const uint32_t patterns[] = {0x44332211u, 0xAAAAAAAAu, 0, 0xBBAABBAAu};
  Arena got, want;
  for (const FlagSet &f : kFlagSets) {
    set_flags(f);
    for (FillFn fill : variants)
      for (uint32_t pat : patterns)
        for (int off = 0; off < 36; off++)
          for (size_t n = 0; n <= 72; n++) {
            got.reset();
            want.reset();
            fill(got.bytes + kGuard + off, pat, n);
            // The model writes to want but takes the address in got, because the phase depends on
            // where the real fill ran.
            fill_model(want.bytes + kGuard + off, (uintptr_t)(got.bytes + kGuard + off), pat, n);
            ASSERT_EQ(std::memcmp(got.bytes, want.bytes, sizeof got.bytes), 0)
                << f.name << " pattern " << std::hex << pat << std::dec << " offset " << off << " length " << n;
          }
  }
  CPU_info = CpuInfo{};
}

TEST(MemFill, HandVectorsAndWrappers)
{
  // The alignment fixes the phase of b + 1, b + 2 and so on, which the expected bytes below rely
  // on.
  alignas(16) uint8_t b[24];
  std::memset(b, 0xEE, sizeof b);
  // The length counts bytes, not elements: 6 gives three pairs, low byte first.
  MEM_set16(b + 2, 6, 0xAABB);
  const uint8_t set16[] = {0xEE, 0xEE, 0xBB, 0xAA, 0xBB, 0xAA, 0xBB, 0xAA, 0xEE};
  EXPECT_EQ(std::memcmp(b, set16, sizeof set16), 0);

  // From an address 1 past alignment: one low byte, the low pair, then phase.
  std::memset(b, 0xEE, sizeof b);
  MEM_set32(b + 1, 7, 0x44332211);
  const uint8_t head[] = {0xEE, 0x11, 0x11, 0x22, 0x11, 0x22, 0x33, 0x44, 0xEE};
  EXPECT_EQ(std::memcmp(b, head, sizeof head), 0);

  // Off alignment a 32-bit pattern starts mid-pattern in the bulk.
  std::memset(b, 0xEE, sizeof b);
  MEM_set32(b + 2, 10, 0x44332211);
  const uint8_t mid[] = {0xEE, 0xEE, 0x11, 0x22, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0xEE};
  EXPECT_EQ(std::memcmp(b, mid, sizeof mid), 0);

  std::memset(b, 0xEE, sizeof b);
  // Covers bytes 3 to 7, and the clear covers 9 to 11, so bytes 8 and 12 must keep 0xEE.
  MEM_set8(b + 3, 5, 0x7C);
  MEM_clear(b + 9, 3);
  const uint8_t s8[] = {0xEE, 0xEE, 0xEE, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0xEE, 0, 0, 0, 0xEE};
  EXPECT_EQ(std::memcmp(b, s8, sizeof s8), 0);
}

TEST(MemCopy, EveryVariantAlignmentAndLength)
{
  using CopyFn = void (*)(void *, const void *, size_t);
  const CopyFn variants[] = {MEM_copy, MEM_copyint, MEM_copyahead, MEM_copyfpu, MEM_copymmx, MEM_copysse};
  Arena src, got, want;
  // The step differs from the arena's 7, so a byte left uncopied tends to stand out.
  for (int i = 0; i < 512; i++)
    src.bytes[i] = (uint8_t)(i * 37 + 11);
  for (const FlagSet &f : kFlagSets) {
    set_flags(f);
    for (CopyFn copy : variants)
      for (int doff = 0; doff < 36; doff++)
        for (int soff = 0; soff < 8; soff++)
          for (size_t n = 0; n <= 72; n++) {
            got.reset();
            want.reset();
            copy(got.bytes + kGuard + doff, src.bytes + soff, n);
            std::memcpy(want.bytes + kGuard + doff, src.bytes + soff, n);
            ASSERT_EQ(std::memcmp(got.bytes, want.bytes, sizeof got.bytes), 0)
                << f.name << " dst " << doff << " src " << soff << " length " << n;
          }
  }
  CPU_info = CpuInfo{};
}

TEST(MemCopy, OverlappingMovesInBothDirections)
{
  Arena a;
  std::vector<uint8_t> want(512);
  for (const FlagSet &f : kFlagSets) {
    set_flags(f);
    // With the source at 100 and at most 300 bytes, the moves stay within bytes 67 to 432 of the
    // arena.
    for (int shift : {-33, -8, -1, 1, 3, 8, 33})
      for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(100), size_t(300)}) {
        // MEM_copy handles dst below src; MEM_move and MEM_bcopy handle both.
        for (int fn = 0; fn < 3; fn++) {
          // A forward copy to a higher overlapping address would overwrite source bytes before
          // reading them.
          if (fn == 0 && shift > 0)
            continue;
          a.reset();
          std::memcpy(want.data(), a.bytes, 512);
          uint8_t *src = a.bytes + 100, *dst = src + shift;
          std::memmove(want.data() + 100 + shift, want.data() + 100, n);
          if (fn == 0)
            MEM_copy(dst, src, n);
          else if (fn == 1)
            MEM_move(dst, src, n);
          else
            MEM_bcopy(src, dst, n);
          ASSERT_EQ(std::memcmp(a.bytes, want.data(), 512), 0) << f.name << " fn " << fn << " shift " << shift << " n " << n;
        }
      }
  }
  CPU_info = CpuInfo{};
}

TEST(MemRowCopy, TablesAndChoice)
{
  const MemCopyFn blocks[] = {MEM_copyint, MEM_copyahead, MEM_copyfpu, MEM_copymmx, MEM_copysse};
  for (int k = 0; k < 5; k++) {
    const RowCopyOps &t = ROWCOPY_ops[k];
    EXPECT_EQ(t.copy, blocks[k]);
    // Both formats take two bytes a pixel, so one routine serves them.
    EXPECT_EQ(t.copy15, t.copy16);
    EXPECT_EQ(t.data[0], 0);
    EXPECT_EQ(t.data[1], 2);
    EXPECT_EQ(t.data[2], 0);
    // Row copies move pixels x 2, x 3 and x 4 bytes.
    const MemCopyFn rows[] = {t.copy16, t.copy24, t.copy32};
    for (int r = 0; r < 3; r++) {
      uint8_t src[64], dst[64];
      for (int i = 0; i < 64; i++)
        src[i] = (uint8_t)(i + 1);
      std::memset(dst, 0, sizeof dst);
      rows[r](dst, src, 5);
      // Five pixels are 10, 15 or 20 bytes. The source holds no zero, so the zero just past the
      // end proves that the copy stopped there.
      size_t bytes = 5 * (size_t)(r + 2);
      EXPECT_EQ(std::memcmp(dst, src, bytes), 0);
      EXPECT_EQ(dst[bytes], 0) << k << " " << r;
    }
  }
  EXPECT_EQ(MEM_copyint2, ROWCOPY_ops[0].copy15);
  EXPECT_EQ(MEM_copysse4, ROWCOPY_ops[4].copy32);

  // kni wins over mmx, and with neither flag the table at index 0 is used.
  const struct {
    int kni, mmx, kind;
  } choice[] = {{1, 1, 4}, {0, 1, 3}, {0, 0, 0}};
  for (const auto &c : choice) {
    CPU_info = CpuInfo{};
    CPU_info.kni = c.kni;
    CPU_info.mmx = c.mmx;
    // -1 means not chosen yet, so the next ROWCOPY_get looks at the flags again.
    ROWCOPY_kind = -1;
    EXPECT_EQ(ROWCOPY_get(), &ROWCOPY_ops[c.kind]);
    EXPECT_EQ(ROWCOPY_kind, c.kind);
  }
  // Chosen once: later flag changes do not move it.
  CPU_info = CpuInfo{};
  // The last case above left kind 0, which must stand although kni is now set.
  CPU_info.kni = 1;
  EXPECT_EQ(ROWCOPY_get(), &ROWCOPY_ops[0]);
  CPU_info = CpuInfo{};
  ROWCOPY_kind = -1;
}

TEST(MemOrder, BigAndLittleEndian)
{
  uint8_t b[8] = {};
  // The put functions return the position after the last byte stored, so calls can be chained.
  EXPECT_EQ(MEM_putle(b, 0x112233, 3), b + 3);
  EXPECT_EQ(b[0], 0x33);
  EXPECT_EQ(b[1], 0x22);
  EXPECT_EQ(b[2], 0x11);
  EXPECT_EQ(MEM_getle(b, 3), 0x112233u);
  EXPECT_EQ(MEM_getbe(b, 3), 0x332211u);
  EXPECT_EQ(MEM_putbe(b, 0x112233, 3), b + 3);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(b[1], 0x22);
  EXPECT_EQ(b[2], 0x33);
  EXPECT_EQ(MEM_getbe(b, 3), 0x112233u);

  const uint8_t w[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  const struct {
    int n;
    uint32_t be, le;
  } cases[] = {{1, 0xDE, 0xDE}, {2, 0xDEAD, 0xADDE}, {4, 0xDEADBEEF, 0xEFBEADDE}, {0, 0, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(MEM_getbe(w, c.n), c.be) << c.n;
    EXPECT_EQ(MEM_getle(w, c.n), c.le) << c.n;
    uint8_t o[4] = {};
    MEM_putbe(o, c.be, c.n);
    EXPECT_EQ(MEM_getbe(o, c.n), c.be);
    MEM_putle(o, c.le, c.n);
    EXPECT_EQ(MEM_getle(o, c.n), c.le);
  }
  // Nothing is stored for n <= 0.
  uint8_t z[2] = {9, 9};
  EXPECT_EQ(MEM_putbe(z, 0x1234, 0), z);
  EXPECT_EQ(MEM_putle(z, 0x1234, -1), z);
  EXPECT_EQ(z[0], 9);
}

} // namespace
