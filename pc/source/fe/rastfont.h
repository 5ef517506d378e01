// The front end's font drivers over the rasterizer: each font's glyph
// picture lives in a square dynamic texture (ARGB 4444 when the driver takes
// it, else 8888: white texels whose alpha is the glyph's coverage), and every
// glyph is a textured quad in the text colour. The centred-texel driver
// offsets texture coordinates by half a texel and draws each quad through the
// clipped quad drawer; the mesh driver hands all quads to the rasterizer in
// one quad-mesh call. Main thread only.
#pragma once
#include <cstdint>

#include "mosk/pc/font.h"

struct DynTexture;
struct PloxenVertex;

struct RastfontPage {
  int32_t width, height; // of the glyph picture
  int32_t format;        // 7 ARGB 4444 or 6 ARGB 8888
  int32_t size;          // the texture's side
  DynTexture *texture;
};

// The texture side for a glyph picture: a power of two from 32 to 256.
int RASTFONTpageSize(int width, int height);

void *RASTFONTcreatePage(int width, int height);
int RASTFONTupdatePage(void *page, const uint8_t *image, const uint32_t *ramp);
void RASTFONTdestroyPage(void *page);
int RASTFONTselectPage(void *page);
int RASTFONTdrawClipped(int quads, PloxenVertex *vertices, const uint32_t *flags);
int RASTFONTdrawMesh(int quads, PloxenVertex *vertices, const uint32_t *flags);
void *RASTFONTalloc(int32_t bytes);
void RASTFONTfree(void *block);

extern const FontDriverOps RASTFONT_centredDriver;
extern const FontDriverOps RASTFONT_meshDriver;
