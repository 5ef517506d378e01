// Shape creation, sizes, texture format codes and the chain of blocks behind
// a shape: colour tables and tagged attachments.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/cmn/unpack.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/sys.h"

#include <cstdio>
#include <cstring>

namespace {

// Creates shapes, works out their sizes and texture codes, and finds the blocks chained behind
// them. Row sizes come from the type code's depth through storage_bits, since 15-bit pixels take
// two bytes. SHAPE_clut, SHAPE_findattach and SHAPE_findbar share one walk and differ only in the
// types they accept. The walk follows signed distances and knows no bank size, so the chain must
// be sound and must end.
int storage_bits(int depth) { return depth == 15 ? 16 : depth; }

uint32_t first_word(const Shape *b)
{
  uint32_t w;
  std::memcpy(&w, b, 4);
  return w;
}

// The chain walk: the block itself first, then each next block until one
// has a wanted type or the chain ends.
Shape *walk(Shape *b, bool (*wanted)(int type))
{
  while (b) {
    if (wanted(b->type))
      return b;
    // The type is the low byte of this little-endian word and the distance the upper three. A
    // value up to 255 therefore means distance 0, the end of the chain.
    if (first_word(b) <= 255)
      return nullptr;
    b = reinterpret_cast<Shape *>(reinterpret_cast<uint8_t *>(b) + SHAPE_nextdistance(b));
  }
  return nullptr;
}

} // namespace

int32_t SHAPE_nextdistance(const Shape *b)
{
  const int32_t v = int32_t(uint32_t(b->next[0]) | uint32_t(b->next[1]) << 8 | uint32_t(b->next[2]) << 16);
  // Extends the sign from bit 23: bytes F0 FF FF give 0xFFFFF0, which becomes -16.
  return v & 0x800000 ? v - 0x1000000 : v;
}

void SHAPE_setnext(Shape *b, int32_t d)
{
  // Only the low 24 bits are kept, so the distance must lie within -8388608 to 8388607.
  b->next[0] = uint8_t(d);
  b->next[1] = uint8_t(d >> 8);
  b->next[2] = uint8_t(d >> 16);
}

bool SHAPE_isclut(int type) { return SHAPE_clutentrybytes(type) != 0; }

int SHAPE_clutentrybytes(int type)
{
  // Bit 7 is not masked off here, so a packed code such as 0xA4 is no colour table although 36 is
  // one.
  switch (type) {
  case 34:
  case 36: return 3;
  case 35:
  case 41:
  case 45: return 2;
  case 42:
  case 44:
  case 46: return 4;
  default: return 0;
  }
}

Shape *SHAPE_create(int width, int height, int depth, int memflags)
{
  if (width < 0 || width > SHAPE_MAXWIDTH || height < 0 || height > SHAPE_MAXHEIGHT) {
    SYS_errorhook("createshape - INVALID SHAPE DIMENSIONS\nrequested: %dx%dx%d maximum: %dx%d\n", width, height,
                  depth, SHAPE_MAXWIDTH, SHAPE_MAXHEIGHT);
    return nullptr;
  }
  // Depth 0 asks for the current graphics depth, or 16 when none is set.
  if (depth == 0)
    depth = GRAPH_settings.bits ? GRAPH_settings.bits : 16;
  const int type = SHAPE_typecode(depth);
  const int bits = SHAPE_depth(type);
  if (!type || !bits) {
    SYS_errorhook("createshape - INVALID DEPTH\nrequested: %dx%dx%d BPP MUST BE 1,4,8,15,16,24,OR 32\n", width,
                  height, bits);
    return nullptr;
  }
  // Rows round up to whole bytes: five 4-bit pixels are 20 bits, so 3 bytes. At the largest size
  // and 32 bits the total is 536870928, which still fits the int32_t below.
  const int64_t row = (int64_t(width) * storage_bits(bits) + 7) / 8;
  const int64_t bytes = 16 + row * height;
  char name[48];
  std::snprintf(name, sizeof name, "SHP%dx%dx%d", width, height, bits);
  auto *s = static_cast<Shape *>(MEM_alloc(name, int32_t(bytes), memflags));
  if (!s) {
    SYS_errorhook("SHAPE_create - OUT OF MEMORY\nrequested: %dx%dx%d bytes: %d available: %d\n", width, height,
                  bits, int(bytes), int(MEM_largestfree()));
    return nullptr;
  }
  // Clears the header only, which also ends the chain; the pixels are not set here.
  std::memset(s, 0, 16);
  s->type = uint8_t(type);
  s->width = int16_t(width);
  s->height = int16_t(height);
  return s;
}

Shape *SHAPE_clut(Shape *s)
{
  if (!s)
    return nullptr;
  if (!SHAPE_depth(s->type))
    SYS_errorhook("SHAPE_clut - INVALID SHAPE TYPE ($%02x)\n", s->type);
  return walk(s, SHAPE_isclut);
}

int SHAPE_rowbytes(const Shape *s)
{
  if (s->type == SHAPE_TYPE_8BIT)
    return s->width;
  return int((int64_t(s->width) * storage_bits(SHAPE_depth(s->type)) + 7) / 8);
}

int SHAPE_bytes(const Shape *s)
{
  if (s->type & SHAPE_PACKED) {
    // The packed header holds the unpacked size (8 bytes cover its long form).
    const uint32_t n = UNPACK_size(SHAPE_pixels(s), 8);
    return n ? int(16 + n) : 0;
  }
  // Counts the header and the full-size image, not extra mips or chained blocks. An image without
  // pixels gives 0, not 16.
  const int64_t n = int64_t(SHAPE_rowbytes(s)) * s->height;
  return n > 0 ? int(16 + n) : 0;
}

uint32_t SHAPE_texturetype(const Shape *s)
{
  if (!s)
    return 0;
  uint32_t code;
  switch (s->type) {
  case 3:
  case 36:
  case 66:
  case 126: code = 3; break;
  case 4:
  case 67:
  case 127: code = 5; break;
  case 5:
  case 125: code = 6; break;
  case 32:
  case 33:
  case 45:
  case 64:
  case 122: code = 1; break;
  case 35:
  case 41:
  case 65:
  case 123: code = 2; break;
  case 42:
  case 120: code = 4; break;
  case 109: code = 7; break;
  case 248: {
    const uint8_t *d = SHAPE_pixels(s);
    // The only packed type with a texture code, and only when its data starts with bytes 18 FB.
    code = (d[0] << 8 | d[1]) == 0x18FB ? 12 : 0;
    break;
  }
  default: code = 0;
  }
  if (!code)
    return 0;
  // Bit 13 of placement moves to bit 31, so type 126 with it set gives 0x80000003.
  return code | (s->placement & (1u << 13) ? 0x80000000u : 0);
}

void *SHAPE_findattach(Shape *b)
{
  // The walk tests b itself first, so to find a second attachment start from the block after the
  // first.
  Shape *f = walk(b, [](int t) { return t == SHAPE_ATTACH; });
  return f ? reinterpret_cast<uint8_t *>(f) + 8 : nullptr;
}

void *SHAPE_findbar(Shape *b)
{
  Shape *f = walk(b, [](int t) { return t == SHAPE_BAR; });
  return f ? reinterpret_cast<uint8_t *>(f) + 8 : nullptr;
}

uint8_t *SHAPE_remapbytes(uint8_t *bytes, const uint8_t *table, int count)
{
  for (int i = 0; i < count; i++)
    bytes[i] = table[bytes[i]];
  // Returns the end of the run, so a following run can continue there. A count of 0 or less
  // changes nothing and returns bytes.
  return bytes + (count > 0 ? count : 0);
}
