// The display objects' virtual screen and the pointer's moves and confinement.
#include "pc/source/fe/dispcoord.h"

#include "host/host_input.h"
#include "mosk/pc/cursor.h"
#include "mosk/pc/graph.h"

#include <cmath>

namespace {

// Converts between virtual units and screen pixels through one shared mapping, and moves and
// confines the system cursor with it. The conversions first call current(), which remakes the
// mapping when the display size has changed unless a fixed size is held, and then read scale and
// origin from dc. The pointer functions use the same pixel conversions, and dc also keeps the last
// pointer place and the last confinement.
struct {
  int width = 0, height = 0; // the size the mapping was made for
  bool fixed = false;        // set by DISPOBJsetMappingSize
  float s = 1, inverse = 1, oy = 0;
  float mouseX = 0, mouseY = 0;
  bool clipped = false;
  int clip[4] = {0, 0, 0, 0};
} dc;

void make(int w, int h)
{
  dc.width = w > 0 ? w : 640;
  dc.height = h > 0 ? h : 480;
  dc.s = float(dc.width) / 928.0f;
  dc.inverse = 928.0f / float(dc.width);
  // At 640 x 480 the scale is 0.6897 and 768 units need 529.66 pixels, so the origin is -24.83,
  // rounded to -25: the virtual screen overhangs top and bottom.
  dc.oy = DISPOBJround((float(dc.height) - dc.s * 768.0f) / 2.0f);
}

void current()
{
  if (dc.fixed)
    return;
  const int w = GRAPH_displaywidth(), h = GRAPH_displayheight();
  if (w != dc.width || h != dc.height || dc.width == 0)
    make(w, h);
}

} // namespace

void DISPOBJcomputeMapping()
{
  dc.fixed = false;
  make(GRAPH_displaywidth(), GRAPH_displayheight());
}

void DISPOBJsetMappingSize(int width, int height)
{
  // A size of zero or less is not held: the next conversion goes back to the display size.
  dc.fixed = width > 0 && height > 0;
  make(width, height);
}

float DISPOBJgetScale()
{
  current();
  return dc.s;
}
float DISPOBJgetOriginY()
{
  current();
  return dc.oy;
}

void DISPOBJgetScreenSize(int *width, int *height)
{
  current();
  if (width)
    *width = dc.width;
  if (height)
    *height = dc.height;
}

float DISPOBJround(float v) { return v >= 0 ? std::ceil(v) : std::floor(v); }

float DISPOBJscreenToVirtualX(float x)
{
  current();
  return x * 928.0f / float(dc.width);
}

float DISPOBJscreenToVirtualY(float y)
{
  current();
  const float v = (y - dc.oy) * 928.0f / float(dc.width);
  // In exact arithmetic v maps back to a whole y. Float error can turn 100 into 100.00001, which
  // rounds to 101; half a pixel back gives 99.5, which rounds to 100.
  const float back = DISPOBJround(dc.oy + dc.s * v);
  if (y == back)
    return v;
  const float half = y < back ? v - 0.5f / dc.s : v + 0.5f / dc.s;
  if (DISPOBJround(dc.oy + dc.s * half) == y)
    return half;
  // Where rounding errors defeat both: inside the pixel's span (y - 1, y]
  // above 0, [y, y + 1) below, and 0 alone for pixel 0, stepped to the
  // nearest float that maps there.
  const float target = y > 0 ? y - 0.5f : y < 0 ? y + 0.5f : 0.0f;
  float w = (target - dc.oy) / dc.s;
  // The step limit ends the search for a y with a fraction, which no rounded value can equal.
  for (int i = 0; i < 64 && DISPOBJround(dc.oy + dc.s * w) != y; i++)
    w = std::nextafter(w, DISPOBJround(dc.oy + dc.s * w) > y ? -1e30f : 1e30f);
  return w;
}

float DISPOBJvirtualToScreenX(float v)
{
  current();
  return float(dc.width) * v / 928.0f;
}

float DISPOBJvirtualToScreenY(float v)
{
  current();
  return float(dc.width) * v / 928.0f + dc.oy;
}

int DISPOBJpixelX(float v)
{
  current();
  return int(DISPOBJround(dc.s * v));
}

int DISPOBJpixelY(float v)
{
  current();
  return int(DISPOBJround(dc.s * v + dc.oy));
}

void DISPOBJsetMousePos(float x, float y)
{
  dc.mouseX = x;
  dc.mouseY = y;
  CURSOR_setpos(DISPOBJpixelX(x), DISPOBJpixelY(y));
}

void DISPOBJgetMousePos(float *x, float *y)
{
  if (x)
    *x = dc.mouseX;
  if (y)
    *y = dc.mouseY;
}

void DISPOBJclipMouse(float *rect)
{
  if (!rect) {
    if (dc.clipped) {
      dc.clipped = false;
      HOST_releasemouse();
    }
    return;
  }
  // The caller's array holds pixels from here on, so it must be refilled with virtual units before
  // it is passed again.
  rect[0] = float(DISPOBJpixelX(rect[0]));
  rect[1] = float(DISPOBJpixelY(rect[1]));
  rect[2] = float(DISPOBJpixelX(rect[2]));
  rect[3] = float(DISPOBJpixelY(rect[3]) + 1);
  const int r[4] = {int(rect[0]), int(rect[1]), int(rect[2]), int(rect[3])};
  if (dc.clipped && r[0] == dc.clip[0] && r[1] == dc.clip[1] && r[2] == dc.clip[2] && r[3] == dc.clip[3])
    return;
  dc.clipped = true;
  for (int i = 0; i < 4; i++)
    dc.clip[i] = r[i];
  HOST_confinemouse(r[0], r[1], r[2], r[3]);
}

void DISPOBJresetMouseClip()
{
  current();
  // With no confinement on record, the next rectangle given to DISPOBJclipMouse reaches the host
  // even if it is the same one.
  dc.clipped = false;
  dc.clip[0] = dc.clip[1] = 0;
  dc.clip[2] = dc.width;
  dc.clip[3] = dc.height;
}
