// Small pictures and windows for the front-end drawing tests.
#pragma once
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/window.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"

#include <cstring>
#include <vector>

namespace fefix {

// A picture in a byte buffer: header, rows of the given bytes and, when
// cluttype is not 0, a colour table of the given entries after it.
struct Pic {
  std::vector<uint8_t> bytes;
  Shape *shape() { return reinterpret_cast<Shape *>(bytes.data()); }
};

inline Pic make(int type, int w, int h, const std::vector<uint8_t> &pixels, int cluttype = 0,
                const std::vector<uint8_t> &entries = {}, int nentries = 0)
{
  Pic p;
  p.bytes.resize(16);
  Shape s{};
  s.type = uint8_t(type);
  s.width = int16_t(w);
  s.height = int16_t(h);
  std::memcpy(p.bytes.data(), &s, 16);
  const int rowbytes = SHAPE_rowbytes(p.shape());
  p.bytes.resize(16 + size_t(rowbytes) * h, 0);
  std::memcpy(p.bytes.data() + 16, pixels.data(), std::min(pixels.size(), p.bytes.size() - 16));
  if (cluttype) {
    const size_t at = p.bytes.size();
    SHAPE_setnext(p.shape(), int32_t(at));
    p.bytes.resize(at + 16 + entries.size(), 0);
    Shape c{};
    c.type = uint8_t(cluttype);
    c.width = int16_t(nentries);
    c.height = 1;
    std::memcpy(p.bytes.data() + at, &c, 16);
    std::memcpy(p.bytes.data() + at + 16, entries.data(), entries.size());
  }
  return p;
}

inline std::vector<uint8_t> le16(std::initializer_list<uint32_t> v)
{
  std::vector<uint8_t> o;
  for (uint32_t x : v) {
    o.push_back(uint8_t(x));
    o.push_back(uint8_t(x >> 8));
  }
  return o;
}
inline std::vector<uint8_t> le32(std::initializer_list<uint32_t> v)
{
  std::vector<uint8_t> o;
  for (uint32_t x : v)
    for (int i = 0; i < 4; i++)
      o.push_back(uint8_t(x >> 8 * i));
  return o;
}

// A small palette: 0 black, 1 white, 2 red, 3 green, 4 blue, then greys up to 199,
// with its inverse map built.
inline void palette()
{
  uint32_t pal[256];
  pal[0] = 0xFF000000;
  pal[1] = 0xFFFFFFFF;
  pal[2] = 0xFFFF0000;
  pal[3] = 0xFF00FF00;
  pal[4] = 0xFF0000FF;
  for (int i = 5; i < 256; i++)
    pal[i] = 0xFF000000u | uint32_t(i < 200 ? i : 100) * 0x010101u;
  PALETTE_set32(0, 256, pal);
  PALETTE_buildinverse();
}

// The same colours as the game's 8-bit palette, set up as the program does on
// the software driver's 8-bit display: reserved through the palette module and
// built (black first, the shade table, the display palette and its inverse).
inline void gamePalette()
{
  T3D_useDriver(1, 640, 480, 8);
  Pal8_init();
  uint32_t pal[254];
  pal[0] = 0xFF000000;
  pal[1] = 0xFFFFFFFF;
  pal[2] = 0xFFFF0000;
  pal[3] = 0xFF00FF00;
  pal[4] = 0xFF0000FF;
  for (int i = 5; i < 254; i++)
    pal[i] = 0xFF000000u | uint32_t(i < 200 ? i : 100) * 0x010101u;
  Pal8_addColours(254, pal);
  Pal8_build();
}

inline void closeGamePalette()
{
  Pal8_close();
  T3D_useDriver(0, 640, 480, 16);
  Pal8_init();
}

inline Window *window(int w, int h, int depth, uint8_t fill)
{
  Window *win = WINDOW_new(w, h, depth, 0);
  for (int y = 0; y < h; y++)
    std::memset(win->pixels + y * win->pitch, fill, size_t(win->pitch));
  WINDOW_set(win);
  return win;
}

inline uint32_t px(const Window *w, int x, int y)
{
  const uint8_t *p = w->pixels + y * w->pitch;
  if (w->depth == 8)
    return p[x];
  uint16_t v;
  std::memcpy(&v, p + 2 * x, 2);
  return v;
}

} // namespace fefix
