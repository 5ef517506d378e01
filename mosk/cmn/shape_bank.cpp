// Shape banks: lookups by four-character name, and the check that a bank
// read from a file holds together before anything uses it in place.
#include "mosk/cmn/shape.h"
#include "mosk/cmn/unpack.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Looks up shapes inside a bank held in memory and checks a bank image before use. The lookups
// compare names as 32-bit words and trust the count and offsets they read, which is why
// SHAPE_bankcheck has to pass first. That check settles the header and directory, then follows
// each entry's chain and hands every block it reaches to check_block with the bytes it may fill.
// The first failure writes its reason through fail and ends the check.
uint32_t name_word(const char *n)
{
  return uint32_t(uint8_t(n[0])) | uint32_t(uint8_t(n[1])) << 8 | uint32_t(uint8_t(n[2])) << 16 |
         uint32_t(uint8_t(n[3])) << 24;
}

const uint8_t *entry(const ShapeBank *bank, uint32_t i)
{
  // A directory record is four name bytes and a four-byte offset, behind the 16-byte bank header.
  // The index is not checked here.
  return reinterpret_cast<const uint8_t *>(bank) + 16 + 8 * size_t(i);
}

// Built from single bytes, so the address needs no alignment and the value is little-endian on any
// machine.
uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool fail(char *why, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool fail(char *why, const char *format, ...)
{
  if (why) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(why, 128, format, ap);
    va_end(ap);
  }
  return false;
}

// Largest unpacked image a bank entry may hold (a 16384 x 8192 32-bit image
// would be 512 MiB; no bank of the game comes near 64 MiB).
constexpr uint32_t MAX_UNPACKED = 64u << 20;

// One block of a chain: its header and data must fit in extent bytes.
bool check_block(const Shape &h, const uint8_t *block, int64_t extent, bool first, const char *name, char *why)
{
  const int type = h.type;
  const int clutbytes = SHAPE_clutentrybytes(type);
  // Colour tables are tested before depths because most of their codes also have a depth and would
  // be measured as images. A table of 256 three-byte entries needs 16 + 768 = 784 bytes.
  if (clutbytes) {
    if (h.width < 0 || h.width > 256)
      return fail(why, "entry %.4s: colour table of %d entries", name, h.width);
    if (16 + int64_t(h.width) * clutbytes > extent)
      return fail(why, "entry %.4s: colour table runs past its block", name);
    return true;
  }
  if (type == SHAPE_ATTACH || type == SHAPE_BAR)
    return extent >= 8 || fail(why, "entry %.4s: attachment runs past the bank", name);
  const int depth = SHAPE_depth(type);
  if (!depth) {
    // Unknown trailing blocks are carried along; an entry must be an image.
    return !first || fail(why, "entry %.4s: unknown shape type $%02x", name, type);
  }
  if (h.width < 0 || h.height < 0)
    return fail(why, "entry %.4s: negative size %dx%d", name, h.width, h.height);
  if (type & SHAPE_PACKED) {
    const uint8_t *data = block + 16;
    // Can't go below zero: SHAPE_bankcheck gives each block an extent of at least 16.
    const size_t avail = size_t(extent - 16);
    const uint32_t n = UNPACK_size(data, avail);
    // The limit comes before the allocation below, so a corrupt size can't ask for gigabytes.
    if (!n || n > MAX_UNPACKED)
      return fail(why, "entry %.4s: packed image without a readable size", name);
    const int64_t need = int64_t(SHAPE_rowbytes(&h)) * h.height;
    if (n < need)
      return fail(why, "entry %.4s: packed image of %u bytes, its rows need %lld", name, n, (long long)need);
    // The packed stream must decode inside its block; later readers rely on it.
    std::unique_ptr<uint8_t[]> tmp(new uint8_t[n]);
    if (UNPACK_data(data, avail, tmp.get(), n) != n)
      return fail(why, "entry %.4s: packed image does not unpack inside its block", name);
    return true;
  }
  int64_t need = 16 + int64_t(SHAPE_rowbytes(&h)) * h.height;
  // Extra mip levels follow the full-size image, each half the size.
  const int mips = int(h.placement >> 28);
  int64_t w = h.width, ht = h.height;
  // The count is four bits, so at most 15 levels, and a side stops shrinking at 1. A 16 x 16 8-bit
  // image with two extra levels needs 16 + 256 + 64 + 16 = 352 bytes.
  for (int i = 0; i < mips; i++) {
    w = w > 1 ? w / 2 : 1;
    ht = ht > 1 ? ht / 2 : 1;
    Shape m = h;
    m.width = int16_t(w);
    m.height = int16_t(ht);
    need += int64_t(SHAPE_rowbytes(&m)) * ht;
  }
  if (need > extent)
    return fail(why, "entry %.4s: image of %lld bytes runs past its block", name, (long long)need);
  return true;
}

} // namespace

int SHAPE_bankcount(const ShapeBank *bank) { return int(bank->count); }

int SHAPE_bankname(const ShapeBank *bank, int index, char *out)
{
  if (index < 0 || uint32_t(index) >= bank->count)
    return 0;
  // Copies exactly four bytes and adds no terminator.
  std::memcpy(out, entry(bank, uint32_t(index)), 4);
  return 1;
}

Shape *SHAPE_bankfind(const ShapeBank *bank, const char *name)
{
  const uint32_t n = bank->count;
  if (!n)
    return nullptr;
  const uint32_t want = name_word(name);
  // Searches from the end, so of entries with the same name the last one wins. The loop stops at
  // entry 0 without comparing it, hence the second test below.
  uint32_t i = n - 1;
  while (i > 0 && u32(entry(bank, i)) != want)
    i--;
  if (u32(entry(bank, i)) != want)
    return nullptr;
  auto *base = reinterpret_cast<uint8_t *>(const_cast<ShapeBank *>(bank));
  // Offsets count from the start of the bank. The shape is not copied and lives only as long as
  // the bank.
  return reinterpret_cast<Shape *>(base + u32(entry(bank, i) + 4));
}

Shape *SHAPE_bankfindcopy(const ShapeBank *bank, const char *name) { return SHAPE_bankfind(bank, name); }

int SHAPE_bankcheck(const void *image, size_t size, char *why)
{
  const auto *b = static_cast<const uint8_t *>(image);
  if (!b || size < 16)
    return fail(why, "bank of %zu bytes is shorter than its header", size);
  if (std::memcmp(b, "SHPI", 4) != 0)
    return fail(why, "not a shape bank (no SHPI)");
  const uint32_t total = u32(b + 4), count = u32(b + 8);
  // The file may be longer than the bank; all later limits use the bank's own size.
  if (total > size)
    return fail(why, "bank says %u bytes, the file has %zu", total, size);
  // In 32 bits a count of 0x20000000 would make 8 * count wrap to 0 and pass.
  if (16 + 8 * uint64_t(count) > total)
    return fail(why, "directory of %u entries runs past the bank", count);
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *e = b + 16 + 8 * size_t(i);
    const char *name = reinterpret_cast<const char *>(e);
    int64_t at = u32(e + 4);
    bool first = true;
    for (;;) {
      if (at < 16 || at + 16 > int64_t(total))
        return fail(why, "entry %.4s: block at %lld outside the bank", name, (long long)at);
      Shape h;
      std::memcpy(&h, b + at, 16);
      const int32_t next = SHAPE_nextdistance(&h);
      // Each step goes forward by at least a header, so the walk can't loop and must end at the
      // bank's size.
      if (next < 0 || (next > 0 && next < 16))
        return fail(why, "entry %.4s: chain step of %d bytes", name, next);
      // The last block of a chain may use everything up to the end of the bank, even where other
      // entries follow.
      const int64_t extent = next ? next : int64_t(total) - at;
      if (at + extent > int64_t(total))
        return fail(why, "entry %.4s: chain runs past the bank", name);
      if (!check_block(h, b + at, extent, first, name, why))
        return 0;
      if (!next)
        break;
      at += next;
      first = false;
    }
  }
  return 1;
}
