// The front end's colour swatches: the 32-bit pictures of "glow.fsh", each a
// small table of colours named by four letters, picked by column (the display
// state) and row. Loaded once into one block when the screen system opens,
// freed when it closes.
#pragma once
#include <cstddef>
#include <cstdint>

struct GlowSwatch {
  char name[4]; // lower case
  uint16_t width;
  uint16_t height;
  const uint32_t *colours; // width x height, row by row
};

// Builds the table from "glow.fsh" unless it exists.
void GLOWinit();
void GLOWfree();
// Builds the table from a bank image of size bytes (file names it in the
// log). A damaged bank, or one holding a picture that is not 32-bit, is
// refused whole with one line naming the file: 0, and no table.
int GLOWbuild(const void *bank, size_t size, const char *file);
// The colour at column x, row y of the last swatch named by the four
// characters of name (first character in the low byte), or of the first
// swatch when none is; x and y are held to the swatch. 0 without a table.
uint32_t GLOWgetColour(uint32_t name, int x, int y);
uint32_t GLOWgetColourByName(const char *name, int x, int y);
int GLOWtoLower(int code);
// Tests: the swatches held (0 without a table) and one of them.
int GLOWcount();
const GlowSwatch *GLOWswatch(int index);
