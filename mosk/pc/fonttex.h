// The texture font driver: each font's glyph picture is one dynamic texture
// ("FONT"), and text is drawn as textured quads through the rasterizer
// driver's quad mesh. On 8-bit displays a blend table lets the driver lay
// the 16 glyph levels over the palette. Main thread only.
#pragma once
#include <cstdint>

#include "mosk/pc/dyntexture.h"
#include "mosk/pc/font.h"

struct FontTexPage {
  int32_t width, height; // of the glyph picture
  int32_t reqtype;       // 1: 4-bit indexed
  int32_t size;          // the square texture's side, 32 to 256
  DynTexture *texture;
  uint32_t generation;   // of the dynamic textures when the texture was made
  uint8_t *blend;        // 16 rows of 256 palette indices, null until needed
  const uint8_t *rows[16];
};

extern const FontDriverOps FONT_dtexdriver;

// The page side for a glyph picture: the larger side rounded up to a power
// of two from 32, at most 256.
int FONT_dtexpagesize(int width, int height);
