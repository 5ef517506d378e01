// The software font driver "SOFTFONT": glyphs are drawn one to one into the
// pixels of the current window (8, 15, 16 and 32 bits), each at its quad's
// top-left corner; the font's scales and slant do not apply. Main thread
// only.
#pragma once
#include <cstdint>

#include "mosk/pc/font.h"

struct SoftFontPage {
  int32_t width, height; // of the glyph picture
  int32_t depth;         // of the current window at the last upload
  const uint8_t *pixels; // the font's own picture, left pixel in the high half
  uint8_t *blend;        // 16 rows of 256 palette indices (8-bit windows), null until needed
  uint32_t ramp[16];     // as handed over
  uint32_t premul[16];   // red, green and blue multiplied by alpha
  uint32_t ramp565[16];  // premul as 5-6-5 with the alpha byte above
};

extern const FontDriverOps FONT_softdriver;
