// Shape and texture type conversion, palette readers and flips.
#include "mosk/cmn/depthconv.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/unpack.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/sys.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

// Converts shapes and textures between pixel types by chaining single steps, and reads, converts
// and flips what shapes carry. Both converters look up the next step in one table by source and
// target class, run its row function into a fresh block, and repeat from there until the target is
// reached. Steps from indexed to direct colour find their palette in CONV_clut32 and CONV_shared,
// which must be filled before the row function runs. These tables are global and overwritten by
// the next such conversion, so two conversions must not run at once.
const uint8_t *SHAPE_remaptable = nullptr;

namespace {

// One conversion pass: the type it produces and its row function, in a form that keeps the colour
// key and one that does not. Both fields hold the same function where there is no separate form.
struct Step {
  uint8_t type;
  ConvRowFn keyed, plain;
};

// One shape type per class, in the order of SHAPE_convertclass: entry 3 is 120, whose class is 3.
// Texture classes use the same numbers, which is how texture codes get into STEPS.
constexpr uint8_t CANON[8] = {122, 123, 126, 120, 127, 125, 109, 66};

// Row: source class; column: target class.
const Step STEPS[8][8] = {
  {{122, CONV_copy4, CONV_copy4}, {123, CONV_4to8, CONV_4to8}, {126, CONV_4to16pal, CONV_4to16pal},
   {120, CONV_4to16pal, CONV_4to16pal}, {123, CONV_4to8, CONV_4to8}, {123, CONV_4to8, CONV_4to8},
   {123, CONV_4to8, CONV_4to8}, {126, CONV_4to16pal, CONV_4to16pal}},
  {{122, CONV_8to4, CONV_8to4}, {123, CONV_copy8, CONV_copy8}, {126, CONV_8to16pal, CONV_8to16pal},
   {120, CONV_8to16pal, CONV_8to16pal}, {127, CONV_8to24pal, CONV_8to24pal}, {125, CONV_8to32pal, CONV_8to32pal},
   {109, CONV_8to16pal, CONV_8to16pal}, {126, CONV_8to16pal, CONV_8to16pal}},
  {{120, CONV_555to565, CONV_555to565}, {120, CONV_555to565, CONV_555to565}, {126, CONV_copy16, CONV_copy16},
   {120, CONV_555to565, CONV_555to565}, {120, CONV_555to565, CONV_555to565},
   {125, CONV_555to8888key, CONV_555to8888key}, {125, CONV_555to8888key, CONV_555to8888key},
   {66, CONV_swap555, CONV_swap555}},
  {{123, CONV_565to8, CONV_565to8}, {123, CONV_565to8, CONV_565to8}, {126, CONV_565to1555key, CONV_565to555},
   {120, CONV_copy16, CONV_copy16}, {127, CONV_565to24, CONV_565to24}, {125, CONV_565to8888key, CONV_565to8888key},
   {109, CONV_565to4444key, CONV_565to4444key}, {126, CONV_565to1555key, CONV_565to555}},
  {{125, CONV_24to8888, CONV_24to8888}, {125, CONV_24to8888, CONV_24to8888}, {125, CONV_24to8888, CONV_24to8888},
   {125, CONV_24to8888, CONV_24to8888}, {127, CONV_copy24, CONV_copy24}, {125, CONV_24to8888, CONV_24to8888},
   {125, CONV_24to8888, CONV_24to8888}, {125, CONV_24to8888, CONV_24to8888}},
  {{120, CONV_8888to565key, CONV_8888to565}, {120, CONV_8888to565key, CONV_8888to565},
   {126, CONV_8888to1555key, CONV_8888to1555}, {120, CONV_8888to565key, CONV_8888to565},
   {127, CONV_8888to24, CONV_8888to24}, {125, CONV_copy32, CONV_copy32}, {109, CONV_8888to4444, CONV_8888to4444},
   {126, CONV_8888to1555key, CONV_8888to1555}},
  {{125, CONV_4444to8888, CONV_4444to8888}, {125, CONV_4444to8888, CONV_4444to8888},
   {125, CONV_4444to8888, CONV_4444to8888}, {125, CONV_4444to8888, CONV_4444to8888},
   {125, CONV_4444to8888, CONV_4444to8888}, {125, CONV_4444to8888, CONV_4444to8888},
   {109, CONV_copy16, CONV_copy16}, {125, CONV_4444to8888, CONV_4444to8888}},
  {{126, CONV_swap555, CONV_swap555}, {126, CONV_swap555, CONV_swap555}, {126, CONV_swap555, CONV_swap555},
   {126, CONV_swap555, CONV_swap555}, {126, CONV_swap555, CONV_swap555}, {126, CONV_swap555, CONV_swap555},
   {126, CONV_swap555, CONV_swap555}, {66, CONV_copy16, CONV_copy16}},
};

// The 32-bit table the 8-bit to 24/32-bit steps read while a conversion
// runs (it must outlive the call that sets it).
uint32_t clut32[256];

// Storage bits of a pixel: 15 becomes 16, while 4, 8, 16, 24 and 32 stay as they are.
int even_bits(int depth) { return (depth + 1) & ~1; }

const uint8_t *entries_of(const Shape *t) { return SHAPE_pixels(t); }

// A palette's width is its entry count. The limit of 256 keeps the palette readers inside their
// fixed buffers.
int clut_count(const Shape *t)
{
  const int n = t->width;
  return n < 0 ? 0 : n > 256 ? 256 : n;
}

// Fills the shared table for a step from an indexed type into target c,
// with the palette of the caller's shape (intermediate shapes carry none).
void prepare_shared(Shape *original, int srcdepth, int c, bool remap, bool keyed)
{
  // 16 entries for a 4-bit source, 256 for an 8-bit one.
  const int n = 1 << srcdepth;
  uint32_t buf[256] = {}; // entries past a short table read as 0
  if (remap && SHAPE_remaptable) {
    for (int i = 0; i < n; i++)
      clut32[i] = PALETTE_library[SHAPE_remaptable[i]];
  } else {
    // The result may lie in the shape or in the local buffer, so it is copied to the static table
    // that CONV_clut32 can go on pointing to.
    const uint32_t *p = getclutptr(original, buf);
    std::memcpy(clut32, p, size_t(n) * 4);
  }
  CONV_clut32 = clut32;
  // The shared table is needed for 16-bit pixels only; 24 and 32-bit steps read clut32 directly.
  const int d = SHAPE_depth(c);
  if (c == SHAPE_TYPE_4444)
    CONV_8888to4444(CONV_shared, clut32, n);
  else if (d == 15)
    (keyed ? CONV_8888to1555key : CONV_8888to1555)(CONV_shared, clut32, n);
  else if (d == 16)
    (keyed ? CONV_8888to565key : CONV_8888to565)(CONV_shared, clut32, n);
}

// Lets a unique_ptr own blocks from MEM_alloc, which must go back through MEM_free.
struct MemFree {
  void operator()(void *p) const
  {
    if (p)
      MEM_free(p);
  }
};
using MemPtr = std::unique_ptr<uint8_t, MemFree>;

// Length of the packed data of a shape: up to its next block, else the
// packed stream bounds itself (banks from files are checked to decode in
// place; shapes packed in memory come from the library's packer).
size_t packed_len(const Shape *s)
{
  // The distance counts from the start of this header, so 16 bytes come off: 116 leaves 100 bytes
  // of packed data.
  const int32_t next = SHAPE_nextdistance(s);
  return next > 16 ? size_t(next - 16) : size_t(0x7FFFFFFF);
}

} // namespace

// Maps the several codes of one pixel layout to its row and column in STEPS. CONV_step takes a
// negative class as not convertible.
int SHAPE_convertclass(int type)
{
  switch (type) {
  case 1:
  case 64:
  case 122: return 0;
  case 2:
  case 65:
  case 123: return 1;
  case 3:
  case 126: return 2;
  case 4:
  case 120: return 3;
  case 5:
  case 67:
  case 127: return 4;
  case 125: return 5;
  case 109: return 6;
  case 66: return 7;
  default: return CONV_NOCLASS;
  }
}

// Returns the type one step towards the target gives, which need not be the target: 122 to 125
// yields 123 first, and a second call from 123 yields 125. Returns 0, with fn untouched, when
// either type has no class.
int CONV_step(int type, int target, int keyed, ConvRowFn *fn)
{
  const int a = SHAPE_convertclass(type), b = SHAPE_convertclass(target);
  if (a < 0 || b < 0)
    return 0;
  const Step &s = STEPS[a][b];
  if (fn)
    *fn = keyed ? s.keyed : s.plain;
  return s.type;
}

// Returns a new block that the caller owns, even when the type is already the target; src is
// neither changed nor freed. Returns null after an error. The remap table takes effect only at the
// step from indexed to direct colour.
Shape *SHAPE_converttype(Shape *src, int target, int remap, int keyed)
{
  if (!src)
    return nullptr;
  Shape *original = src;
  MemPtr unpacked;
  if (src->type & SHAPE_PACKED) {
    const uint32_t n = UNPACK_size(SHAPE_pixels(src), packed_len(src));
    auto *u = static_cast<uint8_t *>(MEM_alloc("unshp", int32_t(16 + n), MEM_defaultflags));
    // No MemPtr holds the block yet, so this failure path has to free it by hand.
    if (!u || !n || UNPACK_data(SHAPE_pixels(src), packed_len(src), u + 16, n) != n) {
      if (u)
        MEM_free(u);
      SYS_errorhook("SHAPE_converttype - UNABLE TO UNPACK SHAPE ($%02x)\n", src->type);
      return nullptr;
    }
    // The unpacked copy takes over the 16-byte header, less the packed bit in the type byte.
    std::memcpy(u, src, 16);
    u[0] &= 0x7F;
    unpacked.reset(u);
    Shape *copy = reinterpret_cast<Shape *>(u);
    // The copied distance to the next block is meaningful only at the original's address.
    SHAPE_setnext(copy, 0);
    src = copy;
  }
  // Packed images must hold all their rows.
  if (unpacked && int64_t(UNPACK_size(SHAPE_pixels(original), packed_len(original))) <
                      int64_t(SHAPE_rowbytes(src)) * src->height) {
    SYS_errorhook("SHAPE_converttype - PACKED SHAPE TOO SHORT ($%02x)\n", original->type);
    return nullptr;
  }
  // Owns the block src points into, when that is not the caller's shape. It has to live until the
  // step's rows have been read.
  MemPtr previous = std::move(unpacked);
  bool remapfirst = remap != 0;
  // Each pass makes one complete intermediate shape. From 122 to 125 the first pass widens the
  // indices to 8 bits and the second looks up the colours.
  for (int step = 0; step < CONV_MAXSTEPS; step++) {
    ConvRowFn fn = nullptr;
    const int c = CONV_step(src->type, target, keyed, &fn);
    if (!c) {
      SYS_errorhook("SHAPE_converttype - UNABLE TO CONVERT TO TARGET SHAPE TYPE.\nInitial shape type ($%02x). "
                    "Target shape type ($%02x)\n",
                    src->type, target);
      return nullptr;
    }
    const int sd = SHAPE_depth(src->type), cd = SHAPE_depth(c);
    // The pixels stop being indices at this step, so the palette has to be ready before fn runs.
    // It comes from the original, since the intermediate shapes have none.
    if (sd <= 8 && cd >= 9) {
      prepare_shared(original, sd, c, remapfirst, keyed);
      remapfirst = false;
    }
    const int w = src->width, h = src->height;
    // Rows are rounded up to whole bytes: 5 pixels take 3 bytes at 4 bits and 10 bytes at 15 bits.
    const int64_t row = (int64_t(even_bits(cd)) * w + 7) / 8;
    // Header, rows and a 4-byte end mark. The sum is 64-bit so that an oversized shape is refused
    // below instead of wrapping to a small allocation.
    const int64_t bytes = 16 + row * h + 4;
    char name[32];
    std::snprintf(name, sizeof name, "%dto%d", sd, cd);
    auto *blk = static_cast<uint8_t *>(bytes <= 0x7FFFFFFF ? MEM_alloc(name, int32_t(bytes), MEM_defaultflags)
                                                           : nullptr);
    if (!blk) {
      SYS_errorhook("SHAPE_converttype - OUT OF MEMORY\nrequested: %dx%dx%d bytes: %lld\n", w, h, cd,
                    (long long)bytes);
      return nullptr;
    }
    // Header fields not set below and the unused nibble of an odd 4-bit row stay zero.
    std::memset(blk, 0, size_t(bytes));
    Shape *out = reinterpret_cast<Shape *>(blk);
    out->type = uint8_t(c);
    out->width = int16_t(w);
    out->height = int16_t(h);
    out->hotx = src->hotx;
    out->hoty = src->hoty;
    // Clears the top four bits of each 16-bit half and keeps the rest.
    out->placement = src->placement & 0x0FFF0FFFu;
    // The mark sits right behind the last row, so a row function that writes too far changes it.
    // The check after the loop only reports this.
    uint8_t *sentinel = blk + 16 + row * h;
    std::memcpy(sentinel, "PHSC", 4);
    // Source and target rows differ in length, so each side advances by its own stride.
    const int srow = SHAPE_rowbytes(src);
    const uint8_t *sp = SHAPE_pixels(src);
    uint8_t *dp = SHAPE_pixels(out);
    for (int y = 0; y < h; y++)
      fn(dp + row * y, sp + int64_t(srow) * y, w);
    if (std::memcmp(sentinel, "PHSC", 4) != 0)
      SYS_errorhook("convshp - SENTINAL CORRUPTED. %dx%dx%d->%dx%dx%d\n", w, h, sd, w, h, cd);
    previous.reset(); // the shape this step was made from
    // Steps return the main code of a class, so a target of 2 never equals the 123 reached; such a
    // conversion goes on copying until the last allowed step returns its result.
    if (c == target || step == CONV_MAXSTEPS - 1) {
      CONV_clut32 = PALETTE_library;
      return out;
    }
    // The intermediate becomes the next source; previous frees it after that step or on an error
    // return.
    previous.reset(blk);
    src = out;
  }
  return nullptr;
}

// Converts with the colour key kept and without remapping; the caller owns the new shape.
Shape *SHAPE_convertdepth(Shape *shape, int depth) { return SHAPE_converttype(shape, SHAPE_typecode(depth), 0, 1); }

// For callers that convert rows themselves: gives a function only if a single step reaches exactly
// the target code, else null. For an indexed shape it also fills the palette tables and leaves
// CONV_clut32 on them, so the rows must be converted before another conversion replaces them.
ConvRowFn SHAPE_findconverter(Shape *shape, int target, int keyed)
{
  ConvRowFn fn = nullptr;
  // The packed bit is masked off, so a packed shape gets the function for its unpacked rows.
  const int c = CONV_step(shape->type & 0x7F, target, keyed, &fn);
  if (!c || c != target)
    return nullptr;
  const int sd = SHAPE_depth(shape->type);
  if (sd <= 8 && SHAPE_depth(c) >= 9)
    prepare_shared(shape, sd, c, false, keyed);
  return fn;
}

// Gives texture codes the class numbers of shapes, ignoring the top bit. Code 12 has no class
// because TEXTURE_converttype unpacks it to code 4 first.
int TEXTURE_typeclass(int code)
{
  switch (code & 0x7FFFFFFF) {
  case 1: return 0;
  case 2: return 1;
  case 3:
  case 11: return 2;
  case 4: return 3;
  case 5: return 4;
  case 6: return 5;
  case 7: return 6;
  default: return CONV_NOCLASS;
  }
}

// Inverse of TEXTURE_typeclass, except that class 2 gives 3 and never 11; the converter puts 11
// back itself.
int TEXTURE_classtype(int cls) { return cls >= 0 && cls <= 6 ? cls + 1 : 0; }

// Texture code of the entries of a palette kind; 0 for kind 0 and for kinds out of range, which
// the converter treats as no palette.
int TEXTURE_palettecode(int kind)
{
  static const int codes[] = {0, 11, 4, 5, 6, 7, 3};
  return kind >= 0 && kind <= 6 ? codes[kind] : 0;
}

// Storage bits per texel, or 0 for a code outside the table.
int TEXTURE_bits(int code)
{
  static const int bits[] = {0, 4, 8, 16, 16, 24, 32, 16, 8, 16, 32, 16, 16};
  code &= 0x7FFFFFFF;
  return code >= 0 && code <= 12 ? bits[code] : 0;
}

// Converts count texels as one run without row padding; returns 1 on success, 0 on failure. It
// calls itself to convert palettes, whose entries are direct colours, so those inner calls never
// reach the palette code again.
int TEXTURE_converttype(int srccode, int srcpalkind, int dstcode, int dstpalkind, const void *src, void *dst,
                        const void *srcpal, void *dstpal, int count)
{
  const int given = srccode;
  srccode &= 0x7FFFFFFF;
  dstcode &= 0x7FFFFFFF;
  if (count <= 0)
    return 1;
  MemPtr previous;
  const uint8_t *cur = static_cast<const uint8_t *>(src);
  if (srccode == 12) {
    // A packed 5-6-5 image: unpacked first, bounded by the texels asked for.
    const uint32_t n = UNPACK_size(cur, 0x7FFFFFFF);
    auto *u = static_cast<uint8_t *>(n ? MEM_alloc("TEXto565", int32_t(n), MEM_defaultflags) : nullptr);
    // A 5-6-5 texel takes two bytes, so 100 texels need at least 200 unpacked bytes.
    if (!u || n < uint32_t(count) * 2 || UNPACK_data(cur, 0x7FFFFFFF, u, n) != n) {
      if (u)
        MEM_free(u);
      SYS_errorhook("TEXTURE_converttype - UNABLE TO UNPACK TEXTURE ($%02x)\n", given);
      return 0;
    }
    previous.reset(u);
    cur = u;
    srccode = 4;
  }
  const int dstclass = TEXTURE_typeclass(dstcode);
  for (int step = 0; step < CONV_MAXSTEPS; step++) {
    ConvRowFn fn = nullptr;
    const int a = TEXTURE_typeclass(srccode);
    // Texture steps use the keyed functions throughout, so opaque black stays distinct from the
    // key.
    const int c = a >= 0 && dstclass >= 0 ? CONV_step(CANON[a], CANON[dstclass], 1, &fn) : 0;
    int m = c ? TEXTURE_classtype(SHAPE_convertclass(c)) : 0;
    if (!m) {
      SYS_errorhook("TEXTURE_converttype - UNABLE TO CONVERT TO TARGET TEXTURE TYPE.\nInitial texture type ($%02x). "
                    "Target texture type ($%02x)\n",
                    given, dstcode);
      return 0;
    }
    // The 5-5-5 and 1-5-5-5 codes share a class: the step reaches either.
    if (TEXTURE_typeclass(m) == dstclass)
      m = dstcode;
    const int sb = TEXTURE_bits(srccode), mb = TEXTURE_bits(m);
    if (sb <= 8 && mb > 8) {
      // The indexed source's palette: into the 32-bit table the 8-bit to
      // 24/32-bit steps read, and into the shared table for 16-bit steps.
      const int n = 1 << sb;
      const int palcode = TEXTURE_palettecode(srcpalkind);
      if (srcpal && palcode) {
        // Code 6 already has the 32-bit layout of clut32, so its entries need no conversion.
        if (palcode == 6)
          std::memcpy(clut32, srcpal, size_t(n) * 4);
        else
          TEXTURE_converttype(palcode, 0, 6, 0, srcpal, clut32, nullptr, nullptr, n);
      } else {
        std::memcpy(clut32, PALETTE_library, size_t(n) * 4);
      }
      if (mb == 16)
        TEXTURE_converttype(6, 0, m, 0, clut32, CONV_shared, nullptr, nullptr, n);
      CONV_clut32 = clut32; // after the palette conversions, which reset it
    }
    // Only the final step writes to dst; earlier ones write to blocks of their own.
    const bool last = m == dstcode;
    uint8_t *out = static_cast<uint8_t *>(dst);
    MemPtr made;
    if (!last) {
      char name[32];
      std::snprintf(name, sizeof name, "%dto%d", sb, mb);
      // Rounded up to whole bytes: 3 texels of 4 bits take 2 bytes.
      const int64_t bytes = (int64_t((mb + 1) & ~1) * count + 7) / 8;
      out = static_cast<uint8_t *>(bytes <= 0x7FFFFFFF ? MEM_alloc(name, int32_t(bytes), MEM_defaultflags) : nullptr);
      if (!out) {
        // The table pointer may have been moved to clut32 just above, so it goes back to the
        // library palette.
        CONV_clut32 = PALETTE_library;
        return 0;
      }
      std::memset(out, 0, size_t(bytes));
      made.reset(out);
    }
    fn(out, cur, count);
    // Frees the input of this step, so it must come after fn has read it, and keeps the new block
    // alive as the next input.
    previous = std::move(made);
    cur = out;
    if (last) {
      // The result is still indexed, so its palette is converted to the caller's format too; a
      // 4-bit source has 16 entries.
      if (mb <= 8 && srcpalkind && dstpalkind && srcpal && dstpal) {
        const int n = 1 << sb;
        TEXTURE_converttype(TEXTURE_palettecode(srcpalkind), 0, TEXTURE_palettecode(dstpalkind), 0, srcpal, dstpal,
                            nullptr, nullptr, n);
      }
      CONV_clut32 = PALETTE_library;
      return 1;
    }
    srccode = m;
  }
  CONV_clut32 = PALETTE_library;
  return 0;
}

// Returns the library palette, the shape's own table or the filled buffer, so the result is valid
// only as long as both shape and buffer are. The buffer needs room for 256 entries. After a short
// table the entries behind it keep the caller's values, apart from the last, which some paths
// clear; prepare_shared zeroes its buffer for this reason.
const uint32_t *getclutptr(Shape *shape, uint32_t *buffer)
{
  Shape *t = shape ? SHAPE_clut(shape) : nullptr;
  if (!t)
    return PALETTE_library;
  const uint8_t *e = entries_of(t);
  const int n = clut_count(t);
  if (t->type == 42) {
    // In place only when the table is whole: callers read 256 entries.
    if (n == 256 && (reinterpret_cast<uintptr_t>(e) & 3) == 0)
      return reinterpret_cast<const uint32_t *>(e);
    std::memcpy(buffer, e, size_t(n) * 4);
    return buffer;
  }
  buffer[255] = 0;
  uint16_t tmp[256];
  switch (t->type) {
  case 34: PALETTE_6to32(buffer, e, n); break;
  case 35:
    // Swapping gives plain 5-5-5 entries, which the second call widens to 32 bits.
    CONV_swap555(tmp, e, n);
    CONV_555to8888key(buffer, tmp, n);
    break;
  case 36: PALETTE_8to32(buffer, e, n); break;
  case 41: CONV_565to8888key(buffer, e, n); break;
  case 44: CONV_565ato8888(buffer, e, n); break;
  case 45: CONV_555to8888key(buffer, e, n); break;
  case 46: CONV_555ato8888(buffer, e, n); break;
  default: SYS_errorhook("getclutptr - UNSUPPORTED CLUT TYPE 0x%x\n", t->type);
  }
  return buffer;
}

// Like getclutptr, but with 5-6-5 entries. Without a palette the library's colours are converted
// into the buffer, so the result is never a pointer to a shared table.
const uint16_t *getclut16ptr(Shape *shape, uint16_t *buffer)
{
  Shape *t = shape ? SHAPE_clut(shape) : nullptr;
  if (!t) {
    CONV_8888to565key(buffer, PALETTE_library, 256);
    return buffer;
  }
  const uint8_t *e = entries_of(t);
  const int n = clut_count(t);
  if (t->type == 41) {
    // In place only when the table is whole: callers read 256 entries.
    if (n == 256 && (reinterpret_cast<uintptr_t>(e) & 1) == 0)
      return reinterpret_cast<const uint16_t *>(e);
    std::memcpy(buffer, e, size_t(n) * 2);
    return buffer;
  }
  buffer[255] = 0;
  uint32_t wide[256];
  switch (t->type) {
  case 34:
    PALETTE_6to32(wide, e, n);
    CONV_8888to565key(buffer, wide, n);
    break;
  case 36:
    PALETTE_8to32(wide, e, n);
    CONV_8888to565key(buffer, wide, n);
    break;
  case 42: CONV_8888to565key(buffer, e, n); break;
  case 35: CONV_swap555(buffer, e, n); break;
  case 44: CONV_low16of32(buffer, e, n); break;
  case 46:
    // Both layouts take two bytes an entry, so the second conversion can work on the buffer
    // itself.
    CONV_low16of32(buffer, e, n);
    CONV_555to565(buffer, buffer, n);
    break;
  case 45: CONV_555to565(buffer, e, n); break;
  default: SYS_errorhook("getclut16ptr - UNSUPPORTED CLUT TYPE 0x%x\n", t->type);
  }
  return buffer;
}

// Like getclutptr, with entries that hold 5-6-5 below and alpha on top. Other table types are
// first brought to 32 bits in wide, so that one final call packs them all.
const uint32_t *getclut16aptr(Shape *shape, uint32_t *buffer)
{
  Shape *t = shape ? SHAPE_clut(shape) : nullptr;
  if (!t) {
    CONV_8888to565a(buffer, PALETTE_library, 256);
    return buffer;
  }
  const uint8_t *e = entries_of(t);
  const int n = clut_count(t);
  if (t->type == 44) {
    // In place only when the table is whole: callers read 256 entries.
    if (n == 256 && (reinterpret_cast<uintptr_t>(e) & 3) == 0)
      return reinterpret_cast<const uint32_t *>(e);
    std::memcpy(buffer, e, size_t(n) * 4);
    return buffer;
  }
  buffer[255] = 0;
  uint32_t wide[256];
  uint16_t tmp[256];
  wide[255] = 0;
  switch (t->type) {
  case 34: PALETTE_6to32(wide, e, n); break;
  case 36: PALETTE_8to32(wide, e, n); break;
  case 35:
    // The exchanged table is 5-5-5 after the swap (read as 5-6-5 its
    // colours would shift).
    CONV_swap555(tmp, e, n);
    CONV_555to8888key(wide, tmp, n);
    break;
  case 41: CONV_565to8888key(wide, e, n); break;
  case 42: std::memcpy(wide, e, size_t(n) * 4); break;
  case 45: CONV_555to8888key(wide, e, n); break;
  case 46: CONV_555ato8888(wide, e, n); break;
  default:
    SYS_errorhook("getclut16aptr - UNSUPPORTED CLUT TYPE 0x%x\n", t->type);
    // Leaves before the packing call, since wide has not been filled.
    return buffer;
  }
  CONV_8888to565a(buffer, wide, n);
  return buffer;
}

// Swaps whole rows in place, which needs rows at fixed offsets and so an unpacked shape.
void SHAPE_vertflip(Shape *s)
{
  if (s->type & SHAPE_PACKED) {
    SYS_errorhook("SHAPE_vertflip - CAN NOT FLIP PACKED SHAPES. PACKTYPE %02x\n", s->type);
    return;
  }
  const int row = SHAPE_rowbytes(s), h = s->height;
  if (row <= 0 || h <= 0)
    return;
  // The row buffer is as long as a row, however wide the shape.
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(row)]);
  uint8_t *p = SHAPE_pixels(s);
  // The pairs move inwards: with 5 rows, 0 and 4 then 1 and 3 are swapped, and row 2 stays.
  for (int top = 0, bottom = h - 1; top < bottom; top++, bottom--) {
    std::memcpy(buf.get(), p + int64_t(top) * row, size_t(row));
    std::memcpy(p + int64_t(top) * row, p + int64_t(bottom) * row, size_t(row));
    std::memcpy(p + int64_t(bottom) * row, buf.get(), size_t(row));
  }
  // The hot spot is mirrored with the image: 3 in a height of 10 becomes 7.
  s->hoty = int16_t(h - s->hoty);
}

void SHAPE_horizflip(Shape *s)
{
  if (s->type & SHAPE_PACKED) {
    SYS_errorhook("SHAPE_horizflip - CAN NOT FLIP PACKED SHAPES. PACKTYPE %02x\n", s->type);
    return;
  }
  const int depth = SHAPE_depth(s->type);
  // Below 8 bits two pixels share a byte, which the bytewise swap cannot separate.
  if (depth < 8) {
    SYS_errorhook("SHAPE_horizflip - CAN NOT FLIP %d BIT SHAPES.\n", depth);
    return;
  }
  // Bytes per pixel, 2 for 15-bit shapes and at most 4, the size of t.
  const int bpp = even_bits(depth) / 8, w = s->width, row = SHAPE_rowbytes(s);
  uint8_t *p = SHAPE_pixels(s);
  uint8_t t[4];
  for (int y = 0; y < s->height; y++) {
    uint8_t *r = p + int64_t(y) * row;
    // Pixels move whole, so the byte order within each is kept.
    for (int a = 0, b = w - 1; a < b; a++, b--) {
      std::memcpy(t, r + a * bpp, size_t(bpp));
      std::memcpy(r + a * bpp, r + b * bpp, size_t(bpp));
      std::memcpy(r + b * bpp, t, size_t(bpp));
    }
  }
  s->hotx = int16_t(w - s->hotx);
}
