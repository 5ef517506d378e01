// Text layout: a text becomes one textured quad per character, placed by
// the font's metrics, scales, slant, kerning and tab stops and optionally
// clipped to the font's clip rectangle, and goes to the font driver in one
// draw. Texts can also be kept as meshes. Main thread only.
#pragma once
#include <cstdint>

#include "mosk/pc/font.h"

struct FontMesh {
  Font *font;
  int32_t count; // vertices
  PloxenVertex *vertices;
  float x, y, z;
  float endx;     // pen x after the last character
  float leftmost; // leftmost pen x at a control character, x + 1000 when none
};

// The shared index list 0, 1, 2 ...: made with 400 entries, grown as texts
// need.
int FONT_initindexlist();
void FONT_freeindexlist();
const uint32_t *FONT_indexlist(int *entries);

// The page cache: while on, a draw selects its font's page only when it is
// not the page selected last; switching it on forgets that page. Off at
// start: every draw selects its page.
void FONT_cacheon();
void FONT_cacheoff();
// A page being freed: a new page at the same address must be selected.
void FONT_cacheforget(const void *page);

int FONT_drawtext(Font *font, float x, float y, const char *text);
int FONT_printf(Font *font, float x, float y, const char *format, ...) __attribute__((format(printf, 4, 5)));
FontMesh *FONT_createmesh(Font *font, float x, float y, const char *text);
void FONT_movemesh(FontMesh *mesh, float x, float y, float z);
int FONT_drawmesh(FontMesh *mesh);
void FONT_freemesh(FontMesh *mesh);
void FONT_getextent(Font *font, const char *text, float *x, float *y, float *width, float *height);
