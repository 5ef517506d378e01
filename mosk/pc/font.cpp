// Fonts: images, the font record's states, colour ramps and character readers.
#include "mosk/pc/font.h"
#include "mosk/pc/fontdraw.h"

#include "mosk/cmn/print.h"
#include "mosk/cmn/shape.h"
#include "mosk/cmn/sort.h"
#include "mosk/pc/sys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The font record is allocated and freed through this driver, while page calls go through the
// driver FONT_tupdate stored in the font when it made the page.
const FontDriverOps *g_driver;

// Reads little-endian from single bytes, so the offset needs no alignment.
uint32_t rd32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Shift-JIS full-width codes for the characters 32 to 127, indexed by code minus 32: 'A' (65) is
// entry 33, 0x8260. FONT_readdbcs uses it so that plain letters find their glyphs in a font with
// two-byte codes.
const uint16_t kFullWidth[96] = {
    0x8140, 0x8149, 0x8167, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C,
    0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, 0x8257, 0x8258, 0x8146, 0x8147,
    0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268,
    0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E, 0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,
    0x8277, 0x8278, 0x8279, 0x816D, 0x815F, 0x816E, 0x81AA, 0x8151, 0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285,
    0x8286, 0x8287, 0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160, 0x81A6,
};

// Per channel (i * a + j * b) / (i + j), limited to 0..255.
uint32_t mix(uint32_t a, int i, uint32_t b, int j)
{
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const int ca = int((a >> s) & 0xFF), cb = int((b >> s) & 0xFF);
    // The division truncates: 255 at weight 3 against 0 at weight 1 gives 765 / 4 = 191. The
    // weights must not add up to 0.
    const int v = std::clamp((i * ca + j * cb) / (i + j), 0, 255);
    out |= uint32_t(v) << s;
  }
  return out;
}

// 16.16 fixed point, rounded to nearest: 1.5 becomes 98304.
int32_t tofixed(float f) { return int32_t(std::lround(double(f) * 65536.0)); }

bool badstate(const char *fn, int state)
{
  SYS_errorhook("%s - Invalid state %d\n", fn, state);
  return true;
}

// Orders by second character, then first. The binary search in the text layout relies on the same
// order, so the two must change together. 0 means the same pair twice.
int kerncompare(const void *a, const void *b)
{
  const auto *x = static_cast<const FontKernPair *>(a);
  const auto *y = static_cast<const FontKernPair *>(b);
  if (x->second != y->second)
    return x->second < y->second ? -1 : 1;
  if (x->first != y->first)
    return x->first < y->first ? -1 : 1;
  return 0;
}

} // namespace

void FONT_setdriver(const FontDriverOps *ops) { g_driver = ops; }
const FontDriverOps *FONT_driver() { return g_driver; }

// The readers share one contract: return the next code, move the pointer past it, and give 0 at
// the terminator, where callers must stop.
uint32_t FONT_read8(const uint8_t **text) { return *(*text)++; }

// The text ends at a two-byte zero; single zero bytes inside a code are ordinary data.
uint32_t FONT_read16(const uint8_t **text)
{
  const uint32_t c = rd16(*text);
  *text += 2;
  return c;
}

uint32_t FONT_readdbcs(const uint8_t **text)
{
  const uint32_t c = *(*text)++;
  if (c & 0x80) {
    if (**text == 0)
      return c; // a lead byte at the end of the text stands alone
    // Lead byte high, trail byte low: the bytes 0x82 0x60 give 0x8260, the same code a plain 'A'
    // gets from the table.
    return c << 8 | *(*text)++;
  }
  if (c >= 32 && c <= 127)
    return kFullWidth[c - 32];
  // Codes below 32 pass unchanged, so the terminator, tab and newline still reach the layout as
  // themselves.
  return c;
}

// The tests run in order because the later ones read through offsets and sizes that the earlier
// ones have bounded. Once the stated size is known to fit in size, the rest is measured against
// the stated size. The first failure sets why, which skips the remaining tests.
int FONT_checkimage(const void *image, size_t size)
{
  const auto *p = static_cast<const uint8_t *>(image);
  const char *why = nullptr;
  if (!p || size < FONT_IMAGE_HEADER)
    why = "too short";
  else if (std::memcmp(p, "FNTF", 4) != 0)
    why = "not a font image";
  else if (rd32(p + 4) < FONT_IMAGE_HEADER || rd32(p + 4) > size)
    why = "stated size outside the image";
  if (!why) {
    const size_t stated = rd32(p + 4);
    const size_t count = rd16(p + 10);
    const size_t table = rd32(p + 20), pic = rd32(p + 28);
    // Comparing with stated - table, after table > stated has been ruled out, avoids a sum that
    // could wrap round.
    if (table > stated || count * sizeof(FontGlyph) > stated - table)
      why = "glyph table outside the image";
    else if (pic > stated || stated - pic < 16)
      why = "glyph picture outside the image";
    else {
      Shape header;
      std::memcpy(&header, p + pic, 16);
      const int type = header.type;
      const int bits = type == SHAPE_TYPE_1BIT ? 1 : type == SHAPE_TYPE_4BIT ? 4 : 0;
      // 64-bit values keep the size products below from overflowing. Rows are rounded up to whole
      // bytes: a 4-bit picture 5 pixels wide takes (20 + 7) / 8 = 3 bytes a row.
      const int64_t w = header.width, h = header.height;
      if (!bits || w <= 0 || h <= 0)
        why = "glyph picture not a 1- or 4-bit shape";
      else if (((bits * w + 7) / 8) * h > int64_t(stated - pic - 16))
        why = "glyph picture pixels outside the image";
      else {
        const size_t kern = rd32(p + 24);
        if (kern) {
          // The size word is read only when its offset is aligned and inside the image; otherwise
          // bytes is 0 and the next test names the reason. stated is at least 32 here, so stated -
          // 4 cannot wrap.
          const size_t bytes = kern % 4 == 0 && kern <= stated - 4 ? rd32(p + kern) : 0;
          if (kern % 4 != 0 || kern > stated - 4 || bytes > stated - kern - 4)
            why = "kerning table outside the image";
          else if (bytes % sizeof(FontKernPair) != 0)
            why = "kerning size not a whole number of pairs";
          else
            for (size_t i = 1; i < bytes / sizeof(FontKernPair) && !why; ++i) {
              FontKernPair a, b;
              std::memcpy(&a, p + kern + 4 + (i - 1) * sizeof a, sizeof a);
              std::memcpy(&b, p + kern + 4 + i * sizeof b, sizeof b);
              // Equal neighbours fail too, so a pair may occur only once in an image's table.
              if (kerncompare(&a, &b) >= 0)
                why = "kerning pairs out of order";
            }
        }
        // Codes must rise strictly, since FONT_findglyph searches by halves. The first glyph has
        // no predecessor to compare with, which is why the test skips i = 0 and code 0 may open
        // the table.
        uint32_t last = 0;
        for (size_t i = 0; i < count && !why; ++i) {
          FontGlyph g;
          std::memcpy(&g, p + table + i * sizeof(FontGlyph), sizeof g);
          if (int64_t(g.x) + g.width > w || int64_t(g.y) + g.height > h)
            why = "glyph outside the picture";
          else if (i > 0 && g.code <= last)
            why = "glyph codes out of order";
          last = g.code;
        }
      }
    }
  }
  if (why) {
    SYS_errorhook("FONT_create - bad font image: %s\n", why);
    return 0;
  }
  return 1;
}

Font *FONT_create(const void *image)
{
  const auto *p = static_cast<const uint8_t *>(image);
  // The stated size is passed as the real one, so this call cannot notice an image cut short. The
  // caller's earlier FONT_checkimage with the true size covers that.
  if (!p || std::memcmp(p, "FNTF", 4) != 0 || !FONT_checkimage(p, rd32(p + 4)))
    return nullptr;
  if (!g_driver || !g_driver->alloc)
    return nullptr;
  auto *f = static_cast<Font *>(g_driver->alloc(int32_t(sizeof(Font))));
  if (!f)
    return nullptr;
  // Zeroing leaves the page, tabs, kerning, clipping flag and offsets off; the lines below set
  // what differs from zero.
  std::memset(f, 0, sizeof *f);
  // The image is kept, not copied. The glyph table, the picture and the image's kerning pairs
  // point into it too, so it must outlive the font.
  f->image = p;
  f->penx = int8_t(p[16]);
  f->peny = int8_t(p[17]);
  const int above = int8_t(p[18]), below = int8_t(p[19]);
  f->ascent = above;
  f->descent = below;
  // lineheight can be changed by state 4; lineheight0 keeps the image's own value.
  f->lineheight = f->lineheight0 = above + below;
  f->glyphs = rd16(p + 10);
  f->table = reinterpret_cast<const FontGlyph *>(p + rd32(p + 20));
  f->picture = p + rd32(p + 28);
  // The check has let only 1-bit and 4-bit pictures through, so anything other than 1-bit is
  // 4-bit.
  f->bits = f->picture[0] == SHAPE_TYPE_1BIT ? 1 : 4;
  f->rowbytes = (f->bits * rd16(f->picture + 4) + 7) / 8;
  f->hundred = 100;
  const uint32_t encoding = (rd32(p + 12) >> 16) & 3;
  // With the glyph table directly behind the 32-byte header, offset 32 holds the first glyph's
  // code. A first code of 256 or more cannot come from a one-byte reader.
  const bool widefirst = rd32(p + 20) == 32 && f->glyphs > 0 && rd32(p + 4) >= 34 && rd16(p + 32) >= 256;
  // A stated encoding 1 wins over the guesses from glyph count and first code, which can only
  // choose the two-byte reader in place of the one-byte one.
  if (encoding == 1)
    f->reader = FONT_read16;
  else if (encoding == 2 || f->glyphs >= 256 || widefirst)
    f->reader = FONT_readdbcs;
  else
    f->reader = FONT_read8;
  // Pairs kept in the image come with the font; kerning stays off until
  // switched on (state 7) or replaced.
  if (const uint32_t kern = rd32(p + 24)) {
    // The pairs start after the 4-byte size word; a size of 24 bytes gives 3 pairs.
    f->kerning = reinterpret_cast<FontKernPair *>(const_cast<uint8_t *>(p + kern + 4));
    f->kerncount = int32_t(rd32(p + kern) / sizeof(FontKernPair));
  }
  f->hscale = f->vscale = 1.0f;
  // The top byte is alpha. Colour 1 starts as white with alpha 0, so the plain ramp stays white
  // and fades in alpha alone: entry 5 has alpha 255 * 5 / 15 = 85.
  f->colour[0] = 0xFFFFFFFF;
  f->colour[1] = 0x00FFFFFF;
  f->colour[2] = 0xFF000000;
  f->colour[3] = 0xFF000000;
  for (uint32_t &c : f->corner)
    c = 0xFFFFFFFF;
  f->rhw = 1.0f;
  // Neither page nor ramp is made here; the first draw sees this flag and calls FONT_tupdate.
  f->needsupload = 1;
  // The first of these capitals that the font really has sets the baseline at its bottom edge:
  // offset 2 and height 10 give ascent 12. The code is compared again because FONT_findglyph may
  // answer with the small letter. Without such a capital the header's values stay.
  for (const char *c = "ABCDE"; *c; ++c) {
    if (const FontGlyph *g = FONT_findglyph(f, uint32_t(*c))) {
      if (g->code == uint32_t(*c)) {
        f->ascent = g->yoffset + g->height;
        f->descent = above - f->ascent;
        break;
      }
    }
  }
  return f;
}

void FONT_destroy(Font *f)
{
  if (!f)
    return;
  // Must come before the page is freed, while its address still identifies it.
  FONT_cacheforget(f->page);
  // The page goes back to the driver that made it, even if another one has been installed since.
  if (f->page && f->driver && f->driver->destroypage)
    f->driver->destroypage(f->page);
  if (g_driver && g_driver->free)
    g_driver->free(f);
}

const FontGlyph *FONT_findglyph(const Font *f, uint32_t code)
{
  auto find = [f](uint32_t c) -> const FontGlyph * {
    FontGlyph g;
    // A table that runs from 32 without gaps has code c at entry c - 32, so this guess saves the
    // search. It is verified, as a gap shifts later entries.
    if (c >= 32 && c - 32 < uint32_t(f->glyphs)) {
      std::memcpy(&g, f->table + (c - 32), sizeof g);
      if (g.code == c)
        return f->table + (c - 32);
    }
    // With no glyphs hi starts at -1, the loop does not run and the result is null.
    int lo = 0, hi = f->glyphs - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      std::memcpy(&g, f->table + mid, sizeof g);
      if (g.code == c)
        return f->table + mid;
      if (g.code < c)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return nullptr;
  };
  if (const FontGlyph *g = find(code))
    return g;
  uint32_t swapped = code;
  // Latin letters differ by 32 between cases: 233 falls back to 201. Codes 215 and 247 are left
  // out because they are signs, not letters, and 223 and 255 have no partner 32 away.
  if ((code >= 'A' && code <= 'Z') || (code >= 192 && code <= 214) || (code >= 216 && code <= 222))
    swapped = code + 32;
  else if ((code >= 'a' && code <= 'z') || (code >= 224 && code <= 246) || (code >= 248 && code <= 254))
    swapped = code - 32;
  return swapped != code ? find(swapped) : nullptr;
}

void FONT_makeramp(const Font *f, uint32_t *ramp)
{
  const uint32_t flags = rd32(f->image + 12);
  const uint32_t c8 = f->colour[0], c9 = f->colour[1], c10 = f->colour[2], c11 = f->colour[3];
  if (flags & 4) {
    // With alpha 0 in colour 1, the background borrows colour 3's channels at alpha 0, so the edge
    // fades out without shifting in hue.
    const uint32_t bg = (c9 >> 24) ? c9 : (c11 & 0x00FFFFFF);
    for (int k = 0; k < 8; ++k)
      ramp[k] = mix(bg, 8 - k, c11, k);
    // Weights here add up to 7: entry 8 is pure colour 3 and entry 15 pure colour 0, continuing
    // the first half, which leaves the background in eighths.
    for (int k = 8; k < 16; ++k)
      ramp[k] = mix(c11, 15 - k, c8, k - 8);
  } else if (flags & 2) {
    // The entries walk round three colours: 1 to 4 from c towards b in quarters, 5 to 9 from b to
    // a in fifths, 10 to 13 from a back towards c. Entry 2, for instance, is three quarters c and
    // one quarter b.
    const uint32_t b = (c9 >> 24) ? c9 : 0, a = c8, c = c10;
    ramp[0] = b;
    ramp[1] = c;
    ramp[2] = mix(c, 3, b, 1);
    ramp[3] = mix(c, 2, b, 2);
    ramp[4] = mix(c, 1, b, 3);
    ramp[5] = mix(b, 4, a, 1);
    ramp[6] = mix(b, 3, a, 2);
    ramp[7] = mix(b, 2, a, 3);
    ramp[8] = mix(b, 1, a, 4);
    ramp[9] = a;
    ramp[10] = mix(a, 4, c, 1);
    ramp[11] = mix(a, 3, c, 2);
    ramp[12] = mix(a, 2, c, 3);
    ramp[13] = mix(a, 1, c, 4);
    ramp[14] = ramp[15] = 0;
  } else {
    // The lowest bit of colour 1 is a switch: when set, the background is colour 0 with alpha 0,
    // otherwise colour 1 itself.
    const uint32_t bg = (c9 & 1) ? (c8 & 0x00FFFFFF) : c9;
    for (int k = 0; k < 16; ++k)
      ramp[k] = mix(c8, k, bg, 15 - k);
  }
}

int FONT_tupdate(Font *f)
{
  if (!f)
    return 0;
  if (!f->page) {
    // The driver is remembered with the page, so later updates and the page's release go to its
    // maker.
    f->driver = g_driver;
    if (!f->driver || !f->driver->createpage)
      return 0;
    f->page = f->driver->createpage(rd16(f->picture + 4), rd16(f->picture + 6));
    f->needsupload = 1;
    if (!f->page)
      return 0;
  }
  FONT_makeramp(f, f->ramp);
  // The pixels start after the picture's 16-byte shape header.
  const int ok = f->driver->tupdate ? f->driver->tupdate(f->page, f->picture + 16, f->ramp) : 0;
  // A failed update leaves the flag set, so the next draw tries again.
  f->needsupload = ok ? 0 : 1;
  return ok;
}

// States 1 to 4 and 18 to 23 are handed to FONT_setstatef, which hands back only 0 and 5 to 16.
// The two sets must stay apart, or the functions would call each other without end.
void FONT_setstate(Font *f, int state, int32_t value)
{
  switch (state) {
  case 1:
  case 2:
  case 3:
  case 4:
    // These states arrive in 16.16 fixed point: 98304 sets 1.5.
    FONT_setstatef(f, state, float(value) / 65536.0f);
    return;
  default:
    break;
  }
  switch (state) {
  case 0:
    // The reset covers slant and scales only; colours, flags, offsets and line height stay, and
    // value is ignored.
    f->slant = 0;
    f->hscale = f->vscale = 1.0f;
    return;
  case 5:
  case 6:
  case 7: {
    const uint32_t bit = 1u << (state - 5);
    f->flags = value ? (f->flags | bit) : (f->flags & ~bit);
    return;
  }
  case 8:
  case 9:
  case 10:
  case 11:
    // Only a real change asks for a new ramp, so setting the same colour before each draw costs no
    // upload.
    if (f->colour[state - 8] != uint32_t(value)) {
      f->colour[state - 8] = uint32_t(value);
      f->needsupload = 1;
    }
    return;
  case 12:
    for (uint32_t &c : f->corner)
      c = uint32_t(value);
    return;
  case 13:
  case 14:
  case 15:
  case 16:
    // Corner order is top left, top right, bottom right, bottom left, as the layout builds its
    // vertices. They take effect on text laid out afterwards.
    f->corner[state - 13] = uint32_t(value);
    return;
  case 18:
  case 19:
  case 20:
  case 21:
  case 22:
  case 23:
    // Unlike states 1 to 4, these are plain whole numbers, not fixed point.
    FONT_setstatef(f, state, float(value));
    return;
  default:
    badstate("FONT_setstate", state);
  }
}

int32_t FONT_getstate(Font *f, int state)
{
  switch (state) {
  case 1:
  case 2:
  case 3:
  case 4:
    return tofixed(FONT_getstatef(f, state));
  case 5:
  case 6:
  case 7:
    return (f->flags >> (state - 5)) & 1;
  case 8:
  case 9:
  case 10:
  case 11:
    return int32_t(f->colour[state - 8]);
  case 12:
    // State 12 writes four corners but reads back the first alone.
    return int32_t(f->corner[0]);
  case 13:
  case 14:
  case 15:
  case 16:
    return int32_t(f->corner[state - 13]);
  // States 17 and 24 are read from the image header, so the setters report them as invalid.
  case 17: {
    const uint32_t flags = rd32(f->image + 12);
    return (flags & 2) ? 3 : (flags & 4) ? 4 : 2;
  }
  case 18:
  case 19:
  case 20:
  case 21:
  case 22:
  case 23:
    // Fractions are cut off here: an offset of 0.75 reads as 0.
    return int32_t(FONT_getstatef(f, state));
  case 24:
    return int32_t((rd32(f->image + 12) >> 16) & 3);
  default:
    badstate("FONT_getstate", state);
    return 0;
  }
}

void FONT_setstatef(Font *f, int state, float value)
{
  switch (state) {
  case 0:
    FONT_setstate(f, 0, 0);
    return;
  case 1:
    f->slant = value;
    return;
  case 2:
    f->hscale = value;
    return;
  case 3:
    f->vscale = value;
    return;
  case 4:
    // State 4 is the scaled height, stored unscaled: 30 at a vertical scale of 1.5 keeps 20, and
    // FONT_getstatef multiplies back. Set the scale first, since changing it later changes the
    // spacing. At scale 0 the old height stays.
    f->lineheight = f->vscale != 0 ? int32_t(std::lround(double(value / f->vscale))) : f->lineheight;
    return;
  case 18:
    f->uoff = value;
    return;
  case 19:
    f->voff = value;
    return;
  case 20:
    f->xoff = value;
    return;
  case 21:
    f->yoff = value;
    return;
  case 22:
    f->z = value;
    return;
  case 23:
    f->rhw = value;
    return;
  default:
    if (state >= 5 && state <= 16) {
      FONT_setstate(f, state, int32_t(value));
      return;
    }
    badstate("FONT_setstatef", state);
  }
}

float FONT_getstatef(Font *f, int state)
{
  switch (state) {
  case 1:
    return f->slant;
  case 2:
    return f->hscale;
  case 3:
    return f->vscale;
  case 4:
    return float(f->lineheight) * f->vscale;
  case 18:
    return f->uoff;
  case 19:
    return f->voff;
  case 20:
    return f->xoff;
  case 21:
    return f->yoff;
  case 22:
    return f->z;
  case 23:
    return f->rhw;
  default:
    if ((state >= 5 && state <= 17) || state == 24)
      return float(FONT_getstate(f, state));
    badstate("FONT_getstatef", state);
    return 0;
  }
}

void FONT_setcliprect(Font *f, float x, float y, float width, float height)
{
  f->clipl = x;
  f->clipr = x + width;
  f->clipt = y;
  f->clipb = y + height;
  // Setting a rectangle also switches clipping on; state 6 can switch it off again with the
  // rectangle kept.
  f->flags |= 2;
}

void FONT_getcliprect(Font *f, float *x, float *y, float *width, float *height)
{
  if (x)
    *x = f->clipl;
  if (y)
    *y = f->clipt;
  if (width)
    *width = f->clipr - f->clipl;
  if (height)
    *height = f->clipb - f->clipt;
}

void FONT_setkerning(Font *f, FontKernPair *pairs, int32_t bytes)
{
  const int32_t n = pairs && bytes > 0 ? bytes / int32_t(sizeof(FontKernPair)) : 0;
  // A list already in order is not written to; one misplaced pair sorts the whole list. Equal
  // pairs are tolerated here.
  for (int32_t i = 1; i < n; ++i)
    if (kerncompare(&pairs[i - 1], &pairs[i]) > 0) {
      SORT_quick(pairs, size_t(n), sizeof(FontKernPair), kerncompare);
      break;
    }
  f->kerning = pairs;
  f->kerncount = n;
  // Kerning goes on even with no pairs, but the layout also tests the count, so an empty list
  // changes nothing.
  f->flags |= 4;
}

void FONT_getkerning(Font *f, const FontKernPair **pairs, int32_t *bytes)
{
  if (pairs)
    *pairs = f->kerning;
  // Counts whole pairs: 20 bytes given to FONT_setkerning read back as 16.
  if (bytes)
    *bytes = f->kerncount * int32_t(sizeof(FontKernPair));
}

// The positions are kept, not copied, and must outlive their use. They are compared with the pen's
// x as they stand, so they are in drawing coordinates, and should ascend because the layout takes
// the first one beyond the pen.
void FONT_settabs(Font *f, int count, const int32_t *positions)
{
  f->tabcount = positions ? std::max(count, 0) : 0;
  f->tabs = positions;
}

void FONT_gettabs(Font *f, int *count, const int32_t **positions)
{
  if (count)
    *count = f->tabcount;
  if (positions)
    *positions = f->tabs;
}
