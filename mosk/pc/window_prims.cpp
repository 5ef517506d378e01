// Float fills, frames and lines through the driver, blended pixels and the
// glyph blender of the software font.
#include "mosk/cmn/convrow.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

// Depth and w that vertex() stamps on its corners, so a change applies to the quads and lines
// drawn after it.
float WINDOW_depth2d = 0.0f;
float WINDOW_w2d = 1.0f;

namespace {

PloxenVertex vertex(float x, float y, uint32_t colour, float u, float v)
{
  return PloxenVertex{x, y, WINDOW_depth2d, WINDOW_w2d, colour, 0, u, v};
}

} // namespace

// Trims the rectangle against the clip (left, top, right, bottom) and narrows u and v in step, so
// the visible part keeps its own share of the 0..1 range.
void WINDOW_fillrectf(float x, float y, float w, float h, uint32_t colour)
{
  // Written as a negated test so that a NaN size also returns. It keeps w and h from being zero in
  // the divisions below.
  if (!(w > 0 && h > 0))
    return;
  const float *clip = WINDOW_clipf();
  float umin = 0, umax = 1, vmin = 0, vmax = 1;
  // With x = -10, w = 40 and a left edge of 0, f is 0.75: x becomes 0, w 30 and umin 0.25.
  if (x < clip[0]) {
    const float f = 1 - (clip[0] - x) / w;
    x = clip[0];
    w *= f;
    umin = umax - (umax - umin) * f;
  }
  if (x + w > clip[2]) {
    const float f = 1 - (x + w - clip[2]) / w;
    w *= f;
    umax = umin + (umax - umin) * f;
  }
  if (y < clip[1]) {
    const float f = 1 - (clip[1] - y) / h;
    y = clip[1];
    h *= f;
    vmin = vmax - (vmax - vmin) * f;
  }
  if (y + h > clip[3]) {
    const float f = 1 - (y + h - clip[3]) / h;
    h *= f;
    vmax = vmin + (vmax - vmin) * f;
  }
  // A rectangle wholly beyond an edge got a negative f and so a negative size; it is dropped here.
  if (!(w > 0 && h > 0) || !PLOXEN_entries.drawquad)
    return;
  PloxenVertex a = vertex(x, y, colour, umin, vmin), b = vertex(x + w, y, colour, umax, vmin),
               c = vertex(x + w, y + h, colour, umax, vmax), d = vertex(x, y + h, colour, umin, vmax);
  PLOXEN_entries.drawquad(&a, &b, &c, &d);
}

// r and b are the last column and row drawn. The sides start at t + 1 and stop before b, so a
// translucent colour does not hit the corners twice. With b == t the sides have height -1 and the
// fill drops them.
void WINDOW_framerect(float l, float t, float r, float b, uint32_t colour)
{
  WINDOW_fillrectf(l, t, r - l + 1, 1, colour);
  WINDOW_fillrectf(l, b, r - l + 1, 1, colour);
  WINDOW_fillrectf(l, t + 1, 1, b - t - 1, colour);
  WINDOW_fillrectf(r, t + 1, 1, b - t - 1, colour);
}

void WINDOW_plotf(float x, float y, uint32_t colour) { WINDOW_fillrectf(x, y, 1, 1, colour); }

void WINDOW_linef(float x0, float y0, float x1, float y1, uint32_t colour)
{
  const float dx = x1 - x0, dy = y1 - y0;
  if ((dx < 0 ? -dx : dx) <= 0 && (dy < 0 ? -dy : dy) <= 0)
    return;
  const float *clip = WINDOW_clipf();
  const float l = clip[0], t = clip[1], r = clip[2], b = clip[3];
  // A line with both ends beyond one edge is outside: moving its ends onto
  // the edges would draw it along the edge.
  if ((x0 < l && x1 < l) || (x0 > r && x1 > r) || (y0 < t && y1 < t) || (y0 > b && y1 > b))
    return;
  // Slides one end along the line onto the edge it lies beyond, using the other end for the slope.
  // From (-10, 0) towards (10, 20) with l = 0, the end moves to (0, 10).
  auto move = [&](float &x, float &y, float ox, float oy) {
    if (x < l) {
      y += (l - x) * (oy - y) / (ox - x);
      x = l;
    } else if (x > r) {
      y += (r - x) * (oy - y) / (ox - x);
      x = r;
    }
    if (y < t) {
      x += (t - y) * (ox - x) / (oy - y);
      y = t;
    } else if (y > b) {
      x += (b - y) * (ox - x) / (oy - y);
      y = b;
    }
  };
  // The first move overwrites x0 and y0; the second end needs the original values for its slope.
  const float sx0 = x0, sy0 = y0;
  move(x0, y0, x1, y1);
  move(x1, y1, sx0, sy0);
  if (!PLOXEN_entries.drawline)
    return;
  PloxenVertex a = vertex(x0, y0, colour, 0, 0), c = vertex(x1, y1, colour, 1, 1);
  PLOXEN_entries.drawline(&a, &c);
}

// The integer clip is exclusive at the right and bottom. A 565 window is blended straight in its
// memory; other types go through a read, a blend in 8888 and a write.
void WINDOW_plotblend(int x, int y, uint32_t colour)
{
  const Window &c = *WINDOW_current();
  if (x < c.clipl || x >= c.clipr || y < c.clipt || y >= c.clipb)
    return;
  const uint32_t a = colour >> 24;
  if (c.type == SHAPE_TYPE_565 && c.pixels) {
    PIXEL_blend8888to565(WINDOW_pixeladdr(x, y), colour);
    return;
  }
  if (a == 255) {
    WINDOW_putpixel(x, y, WINDOW_rgbtopixel(colour));
    return;
  }
  if (a == 0)
    return;
  const uint32_t d = WINDOW_pixeltorgb(WINDOW_getpixel(x, y)), da = d >> 24;
  // A destination with zero alpha has no colour to mix, so the source replaces it, alpha included.
  if (!da) {
    WINDOW_putpixel(x, y, WINDOW_rgbtopixel(colour));
    return;
  }
  // Combined coverage: a = 128 over da = 128 gives 255 - 127 * 127 / 255 = 192.
  const uint32_t A = 255 - (255 - da) * (255 - a) / 255;
  uint32_t out = A << 24;
  // The source channel is added without scaling by a, so it counts as already multiplied by its
  // alpha. With a = 128, s = 100 and dc = 200 the result is 100 + 100 = 200. The cap at 255 keeps
  // a sum from spilling into the next channel.
  for (int sh = 0; sh <= 16; sh += 8) {
    const uint32_t s = colour >> sh & 0xFF, dc = d >> sh & 0xFF;
    // Rounded on the bit below the cut.
    uint32_t v = s + ((dc * (65536 - 256 * a) + 0x8000) >> 16);
    out |= (v > 255 ? 255 : v) << sh;
  }
  WINDOW_putpixel(x, y, WINDOW_rgbtopixel(out));
}

void WINDOW_blendpixel(int x, int y, uint32_t colour) { WINDOW_plotblend(x, y, colour); }

// Each source byte covers two pixels, high nibble first. The table has 16 rows of 256 entries: the
// coverage picks the row and the old pixel the entry, so 0xA3 uses rows 10 and 3.
void WINDOW_blendglyph8(const uint8_t *table, const uint8_t *src, uint8_t *dst, int bytes, int rows, int sstep,
                        int dstep)
{
  if (rows < 1 || bytes < 1)
    return;
  for (int r = 0; r < rows; r++) {
    for (int i = 0; i < bytes; i++) {
      const uint8_t cov = src[i];
      dst[2 * i] = table[(cov >> 4) * 256 + dst[2 * i]];
      dst[2 * i + 1] = table[(cov & 15) * 256 + dst[2 * i + 1]];
    }
    // The steps are the gaps after a row, not full pitches: 4 source bytes write 8 pixels, so a
    // 320-byte line needs a dstep of 312.
    src += bytes + sstep;
    dst += 2 * bytes + dstep;
  }
}
