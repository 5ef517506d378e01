// Fonts: a loaded font image (".ffn") and its drawing state. Glyphs are
// 4-bit pictures turned into coloured, anti-aliased text by a 16-colour ramp
// made from the font's colours; a font driver makes the glyph page and draws
// the glyph quads. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "drivers/ploxen_abi.h"

// A font driver's operations, in slot order.
struct FontDriverOps {
  void *(*createpage)(int width, int height);
  int (*tupdate)(void *page, const uint8_t *pixels, const uint32_t *ramp);
  void (*destroypage)(void *page);
  void (*selectpage)(void *page);
  int (*draw)(int quads, PloxenVertex *vertices, const uint32_t *indices);
  void *(*alloc)(int32_t bytes);
  void (*free)(void *block);
};

// The glyph record of a font image (11 bytes, sorted by code).
struct __attribute__((packed)) FontGlyph {
  uint16_t code;
  uint8_t width, height;
  uint16_t x, y;
  int8_t advance;
  int8_t xoffset, yoffset;
};
static_assert(sizeof(FontGlyph) == 11);

struct FontKernPair {
  uint16_t first, second;
  int32_t adjust;
};
static_assert(sizeof(FontKernPair) == 8);

using FontReaderFn = uint32_t (*)(const uint8_t **text);

enum { FONT_IMAGE_HEADER = 32, FONT_RAMP = 16 };

struct Font {
  int32_t penx, peny;
  int32_t bits; // per glyph-picture pixel
  int32_t ascent, descent;
  int32_t lineheight, lineheight0;
  int32_t glyphs;
  int32_t rowbytes;
  int32_t hundred;
  const uint8_t *image;
  const FontGlyph *table;
  const uint8_t *picture; // its 16-byte shape header
  FontReaderFn reader;
  int32_t kerncount;
  FontKernPair *kerning;
  int32_t tabcount;
  const int32_t *tabs;
  void *page;
  uint32_t corner[4]; // states 13..16
  uint32_t colour[4]; // states 8..11
  uint32_t ramp[FONT_RAMP];
  uint8_t needsupload;
  float slant, hscale, vscale;
  uint32_t flags; // bit 0 state 5, bit 1 clipping, bit 2 kerning
  float clipl, clipr, clipt, clipb;
  float uoff, voff, xoff, yoff, z, rhw; // states 18..23
  const FontDriverOps *driver;
};

void FONT_setdriver(const FontDriverOps *ops);
const FontDriverOps *FONT_driver();
// Checks a font image of size bytes before any other call may use it:
// magic, stated size, the glyph table and picture inside the image, every
// glyph rectangle inside the picture, codes in ascending order, and the
// kerning table when the word at offset 24 gives one (4-aligned: a 32-bit
// byte size, then pairs sorted by second, then first character). 1 when
// sound; a bad image is reported and gives 0.
int FONT_checkimage(const void *image, size_t size);
// The image must have passed FONT_checkimage; a failed check gives null too.
Font *FONT_create(const void *image);
void FONT_destroy(Font *font);
int FONT_tupdate(Font *font);
void FONT_setstate(Font *font, int state, int32_t value);
int32_t FONT_getstate(Font *font, int state);
void FONT_setstatef(Font *font, int state, float value);
float FONT_getstatef(Font *font, int state);
void FONT_setcliprect(Font *font, float x, float y, float width, float height);
void FONT_getcliprect(Font *font, float *x, float *y, float *width, float *height);
// The pairs are kept (not copied) and sorted in place when out of order.
void FONT_setkerning(Font *font, FontKernPair *pairs, int32_t bytes);
void FONT_getkerning(Font *font, const FontKernPair **pairs, int32_t *bytes);
void FONT_settabs(Font *font, int count, const int32_t *positions);
void FONT_gettabs(Font *font, int *count, const int32_t **positions);
// The 16-entry ramp of the font's current colours.
void FONT_makeramp(const Font *font, uint32_t *ramp);
// The glyph of a character code (case swapped when missing), or null.
const FontGlyph *FONT_findglyph(const Font *font, uint32_t code);

uint32_t FONT_read8(const uint8_t **text);
uint32_t FONT_read16(const uint8_t **text);
uint32_t FONT_readdbcs(const uint8_t **text);
