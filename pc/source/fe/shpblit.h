// The shape blitter: draws a front-end picture into the current window at a
// pixel position, clipped by one global clip rectangle, converting each
// source format to the display's 8-, 15- or 16-bit pixels. On 15- and 16-bit
// displays every pixel is blended by its alpha; on 8-bit displays the
// source's transparent pixels are skipped and the rest take the nearest
// palette entry. It also converts a picture into an 8-bit indexed one.
//
// Source kinds: 5..8 4-bit and 9..12 8-bit indexed pictures (depth plus the
// colour table's code: 1 1555, 2 565, 3 three bytes blue-green-red, 4 ARGB),
// 15 (1555), 16 (565), 24 (three bytes) and 32 (ARGB). Other kinds, packed
// pictures among them, are not drawn. Main thread only: the global clip and
// the shared table of converted colour-table entries serve one blit at a time.
#pragma once
#include <cstdint>

struct Shape;

// Right and bottom exclusive.
struct SHPBLITclip {
  int32_t left, top, right, bottom;
};
extern SHPBLITclip SHPBLIT_clip;

void SHPBLITsetClip(int left, int top, int right, int bottom);
void SHPBLITsetRect(SHPBLITclip *rect, int left, int top, int right, int bottom);
// Clips a blit of width x height from source (sx, sy) to (x, y); the width or
// height comes out not positive when nothing is left.
void SHPBLITclipRect(const SHPBLITclip *clip, int *x, int *y, int *sx, int *sy, int *width, int *height);
// The source kind of a shape (5..12, 15, 16, 24, 32), 0 when it is not drawn.
int SHPBLITkind(const Shape *shape);
// Draws the shape's top-left corner at (x, y) in the current window; depths
// other than 8, 15 and 16 draw nothing.
void SHPBLITdraw(const Shape *shape, int x, int y);
// Every pixel of source through inverse (32768 entries, RGB 5:5:5 to index)
// into the 8-bit shape destination (same size); invisible pixels become 255.
void SHPBLITremap8(const Shape *source, const uint8_t *inverse, Shape *destination);

// Pixel conversions the front end shares.
inline uint32_t SHPBLIT_1555toARGB(uint32_t p)
{
  return (p & 0x8000 ? 0xFF000000u : 0) | ((p >> 10 & 31) << 3 | 7) << 16 | ((p >> 5 & 31) << 3 | 7) << 8 |
         ((p & 31) << 3 | 7);
}
inline uint32_t SHPBLIT_565toARGB(uint32_t p)
{
  return 0xFF000000u | ((p >> 11 & 31) << 3 | 7) << 16 | ((p >> 5 & 63) << 2 | 3) << 8 | ((p & 31) << 3 | 7);
}
inline uint32_t SHPBLIT_ARGBto565(uint32_t c)
{
  return (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31);
}
inline uint32_t SHPBLIT_ARGBto1555(uint32_t c)
{
  return (c >> 31) << 15 | (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31);
}
