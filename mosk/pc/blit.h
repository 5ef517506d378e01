// Shape blits into the current window: the blit engine (movdfl) with its
// row-operation tables, the scaled row copiers of the stretched blits, the
// driver tiles that draw shapes onto driver pages whose pixels are not
// accessible, and the plain, keyed, remapped and stretched blits.
//
// Every blit comes in three position forms: at (x, y), at the hot spot (the
// hot spot lands on x, y) and at the shape's stored position. The row
// writers are one portable set for every processor kind.
#pragma once
#include <cstdint>

struct Shape;
struct Window;

using BlitRowFn = void (*)(void *dst, const void *src, int count);

// How movdfl writes rows: a writer per window depth, an override writer
// (null when unused), a conversion mode and the source type the writers
// expect (0: the window's type).
struct RowOps {
  BlitRowFn row8, row15, row16, row24, row32;
  BlitRowFn override;
  int mode; // 2 convert without the key; 1 with the key and the remap table; 0, 3 with the key
  int srctype;
};

void movdfl(Shape *shape, int x, int y, const RowOps *ops);
// Sets a window's clip rectangle: negatives become 0, right and left at most
// the width, top and bottom at most the height.
void WINDOW_setcliprect(Window *window, int left, int top, int right, int bottom);

// Scaled row copiers read source pixel i at the column table's entry i.
void ScaleRow_setSource(const void *pixels, const int32_t *table);
// Entries (v_i >> 16) * stride + (u_i >> 16), in pairs; nothing for a count
// of 0 or less or above 0x7FFFFFFE.
void ScaleRow_buildTable(int32_t *table, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t stride, int32_t count);
// (destination byte offset in the current window, source byte offset, count)
using ScaleRowFn = void (*)(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_copy(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_copyP6(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_copyMMX(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_copyKeyed(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_remap(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_remapKeyed(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_palette16(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_palette16Keyed(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_palette565Shade(int64_t dstoffset, int64_t srcoffset, int count);
void ScaleRow_palette555Shade(int64_t dstoffset, int64_t srcoffset, int count);

// Driver tiles: a work shape and two driver textures of the tile size.
struct ChopTiles {
  Shape *work;
  uintptr_t texture[2];
  int next; // the texture the next tile goes into
  int format;
};
ChopTiles *CHOP_create(int width, int height, int format, int memflags);
void CHOP_destroy(ChopTiles *tiles);
int CHOP_draw(ChopTiles *tiles, Shape *shape, int x, int y, int width, int height);
// The colour on every corner of a tile (opaque white unless a draw sets one).
extern uint32_t CHOP_colour;

// The remap table of the keyed and remapped blits.
void SHAPE_setremap(const uint8_t *table);

void SHAPE_draw(Shape *shape, int x, int y);
void SHAPE_drawhot(Shape *shape, int x, int y);
void SHAPE_drawplaced(Shape *shape);
void SHAPE_drawkeyed(Shape *shape, int x, int y);
void SHAPE_drawkeyedhot(Shape *shape, int x, int y);
void SHAPE_drawkeyedplaced(Shape *shape);
void SHAPE_drawremap(Shape *shape, int x, int y);
void SHAPE_drawremaphot(Shape *shape, int x, int y);
void SHAPE_drawremapplaced(Shape *shape);

// Stretched blits: a negative width or height mirrors; 0 draws nothing.
void SHAPE_stretchxy(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretchhot(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretch(Shape *shape, int width, int height);
void SHAPE_stretchkeyed(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretchkeyedhot(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretchkeyedplaced(Shape *shape, int width, int height);
void SHAPE_stretchremap(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretchremaphot(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretchremapplaced(Shape *shape, int width, int height);
void SHAPE_stretchkeyremap(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretchkeyremaphot(Shape *shape, int x, int y, int width, int height);
void SHAPE_stretchkeyremapplaced(Shape *shape, int width, int height);
// The same with the size first.
void SHAPE_sizestretchxy(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretchhot(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretch(int width, int height, Shape *shape);
void SHAPE_sizestretchkeyed(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretchkeyedhot(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretchkeyedplaced(int width, int height, Shape *shape);
void SHAPE_sizestretchremap(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretchremaphot(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretchremapplaced(int width, int height, Shape *shape);
void SHAPE_sizestretchkeyremap(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretchkeyremaphot(int width, int height, Shape *shape, int x, int y);
void SHAPE_sizestretchkeyremapplaced(int width, int height, Shape *shape);
// Tests: forgets the driver tiles (their textures belong to the driver).
void BLIT_reset();

// Blended, tinted and faded draws. Blended and faded sources are 32-bit
// ARGB with premultiplied colour, laid over d as c + d x (255 - a) / 256.
void SHAPE_drawblend(Shape *shape, int x, int y);
void SHAPE_drawblendhot(Shape *shape, int x, int y);
void SHAPE_drawblendplaced(Shape *shape);
void SHAPE_drawtint(Shape *shape, int x, int y);
void SHAPE_drawtinthot(Shape *shape, int x, int y);
void SHAPE_drawtintplaced(Shape *shape);
// level 0 (invisible) .. 255.
void SHAPE_drawbright(Shape *shape, int x, int y, int level);
void SHAPE_drawbrighthot(Shape *shape, int x, int y, int level);
void SHAPE_drawbrightplaced(Shape *shape, int level);
// The keyed row writers of the keyed blits and the tinted draw: 16- and
// 24-bit pixels of value 0 and 32-bit pixels of alpha 0 are skipped.
void BLIT_keyed16(void *dst, const void *src, int count);
void BLIT_keyed24(void *dst, const void *src, int count);
void BLIT_keyed32(void *dst, const void *src, int count);
// Shared by the draws: the tiles on an unlocked driver page, with a blend mode.
void BLIT_drawtiles(Shape *shape, int x, int y, int blendmode);
