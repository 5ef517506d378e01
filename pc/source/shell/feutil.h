// Four-character codes: the ids of screens, objects, boxes and colour tags.
// A code is a 32-bit word holding four characters, the first in the lowest
// byte, so "SC82" is 'S' | 'C' << 8 | '8' << 16 | '2' << 24.
#pragma once
#include <cstdint>

// The code of a text's first four characters (fewer when it is shorter).
constexpr uint32_t FE4CC(const char *s)
{
  uint32_t v = 0;
  for (int i = 0; i < 4 && s[i]; i++)
    v |= uint32_t(uint8_t(s[i])) << (8 * i);
  return v;
}

// The code as a zero-terminated text in a static buffer, valid until the
// next call.
const char *FEUTILidToText(uint32_t code);
// Upper-cases a-z in place; none gives none.
char *FEUTILupperCase(char *text);
// The first letter of a language title picture's file for an options
// language (0 English, 2 French, 3 German, 4 Italian, 5 Spanish, 6 Swedish,
// 7 Dutch); any other language gives 'E'.
char FEUTILlanguageLetter(int language);
// Letters of the first two characters always lose bit 0x20; the third and
// fourth only when they are lower-case letters, so digits stay digits.
uint32_t FEUTILnormaliseId(uint32_t code);
// Two prefix characters followed by the two digits of n (0..99).
uint32_t FEUTILmakeId(const char *prefix, int n);
// The number of a screen or object: (third - '0') * 10 + (fourth - '0').
// Any characters give some number; callers range-check it.
int FEUTILidNumber(uint32_t code);

// Copies a text into out (cap bytes with the zero), putting the number in
// place of its first "%d" by hand: texts come from data and are never used
// as a format. Returns the length written.
int FEUTILsubstituteNumber(const char *text, int value, char *out, int cap);

struct Dispobj;
// Offsets x and y so that the text display sits in a box of the given size
// by the alignment code (low nibble 2 centre, 4 right; high nibble 0x20
// centre, 0x40 bottom); 0x80 lets the display lay out its own text.
void FEUTILalignText(Dispobj *display, int *x, int *y, int boxWidth, int boxHeight, int alignment);

// The session layer's event hook for event 3: nothing to do here.
void MPLYeventHook();
