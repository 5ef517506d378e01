// The front end's software font driver: glyphs of a 4-bit coverage picture
// (high nibble first) blended straight into the current window with the text
// colour, by arithmetic at 15, 16 and 32 bits and through a cached table of
// 256 background indices by 17 coverage levels at 8 bits (the ten latest
// colours are kept). It owns the text colour every font driver draws with
// and the clip of software-drawn text. Main thread only.
#pragma once
#include <cstdint>

#include "mosk/pc/font.h"

struct PloxenVertex;

struct SoftfontPage {
  int32_t width, height; // of the glyph picture
  int32_t depth;         // of the current window at the last update
  const uint8_t *image;  // the font's own picture, not copied
  uint32_t ramp[16];
};

// The text colour (ARGB), read by the rasterizer font drivers too.
extern uint32_t SOFTFONT_colour;

void SOFTFONTresetColours();
void SOFTFONTsetClip(int left, int top, int right, int bottom);
void SOFTFONTsetColour(uint32_t colour);
// Rewrites each quad (four vertices) for SOFTFONTdrawQuads: the first
// vertex's x, y, u, v rounded to whole numbers, the second's u and v become
// the glyph's width and height.
void SOFTFONTsnapQuads(int count, PloxenVertex *quads);
// Sets the current window's clip to the text clip and blits every snapped
// quad of non-zero size.
void SOFTFONTdrawQuads(int count, const PloxenVertex *quads);
int SOFTFONTselectPage(void *page);
// One glyph from the current page into the current window.
void SOFTFONTblitGlyph(int x, int y, int u, int v, int width, int height);

// The driver table's slots.
void *SOFTFONTcreatePage(int width, int height);
int SOFTFONTupdatePage(void *page, const uint8_t *image, const uint32_t *ramp);
void SOFTFONTdestroyPage(void *page);
int SOFTFONTdraw(int quads, PloxenVertex *vertices, const uint32_t *indices);
void *SOFTFONTalloc(int32_t bytes);
void SOFTFONTfree(void *block);
extern const FontDriverOps SOFTFONT_driver;

// Tests: how many 8-bit colour tables have been built.
int SOFTFONTtablesBuilt();
