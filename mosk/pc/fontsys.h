// The font system: the library's built-in 8 x 8 font, held in the program as
// a font image, and the shared state that the font system's start makes and
// its end frees. Main thread only.
#pragma once
#include <cstddef>

#include "mosk/pc/font.h"

enum {
  FONT_BUILTIN_GLYPHS = 111, // codes 32..142
  FONT_BUILTIN_WIDTH = 120,
  FONT_BUILTIN_HEIGHT = 91,
};

// The built-in font's image (made on first use) and its size in bytes.
const uint8_t *FONT_builtinimage(size_t *size);
// Once: the shared index list and the built-in font, through the current
// font driver. 1 when both exist.
int FONT_initsystem();
// Frees the built-in font and the index list.
void FONT_closesystem();
// The built-in font; null before FONT_initsystem.
Font *FONT_system();
