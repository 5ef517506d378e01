// The players' shirt backs: each player's number and name drawn at load time
// into two small 16-bit overlay images (alpha in the top bit) that sit over
// the kit's shirt-back image, at two texture levels. Glyphs are 4-bit
// shapes from the number and letter banks; glyph values 0..6 choose one of
// the kit's seven text colours, larger values are transparent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/cmn/shape.h"

enum { SHIRT_TEXT_COLOURS = 7, SHIRT_NAME_BYTES = 18 };

// The overlays and glyph cells of texture level 1 (small) or 2 (large).
struct ShirtBackLevel {
  int numberW, numberH; // number overlay
  int nameW, nameH;     // name overlay
  int digitW, digitH;   // digit glyph cell
  int numberX, numberY; // overlay positions on the shirt-back image
  int nameX, nameY;
  int8_t digit[10][2];  // each digit's left offset and width inside its cell
};
// Level 1 or 2 (anything else is taken as 2).
const ShirtBackLevel &ShirtBack_level(int t);

// Accented and plain lower-case letters to upper case (bytes of the game's
// 8-bit character set); at most outSize - 1 bytes, always terminated.
void Text_toUpperAccented(const char *text, char *out, size_t outSize);

// The width in pixels of a text in a letter bank: a space advances 4, a
// missing letter 2, a letter its width + 1. The bank must have passed the
// shape-bank check.
int ShirtText_width(const ShapeBank *letters, const char *text);
void ShirtText_clear(uint16_t *overlay, int w, int h);
// One pixel of a text colour (ARGB), clipped to the overlay.
void ShirtText_pixel(uint16_t *overlay, int w, int h, int x, int y, uint32_t argb);
// A 4-bit glyph at x (top row 0), clipped; a glyph of another type draws nothing.
void ShirtText_blitGlyph(const Shape *glyph, uint16_t *overlay, int x, int w, int h, const uint32_t *colours);
void ShirtText_blitDigit(const ShapeBank *digits, int d, uint16_t *overlay, int x, int w, int h,
                         const uint32_t *colours);
void ShirtText_draw(const char *text, const ShapeBank *letters, uint16_t *overlay, int x, int w, int h,
                    int textWidth, const uint32_t *colours);

// A shirt back's two overlays at texture level t: the number (none when
// negative; above 99 its last two digits) centred in the number overlay, the
// name (at most 18 bytes read; its first two characters skipped when the
// second is '.') upper-cased and centred in the name overlay unless too wide.
void ShirtBack_compose(int t, int number, const char *name, const ShapeBank *digits, const ShapeBank *letters,
                       const uint32_t colours[SHIRT_TEXT_COLOURS], uint16_t *numberOverlay, uint16_t *nameOverlay);
