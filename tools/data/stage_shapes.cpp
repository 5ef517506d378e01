// The test shape bank: a small bank with an image of every shape type and a
// colour table of every kind, packed and mip-mapped entries and an
// attachment, drawn procedurally (a shaded ball, a striped flag, grass, a
// sky gradient, a cursor, icons and markers). The tests read it back through
// the game's loaders and the bank fuzzer starts from it.
#include "tools/data/databuild.h"

#include "tools/fshwrite/fshwrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

uint32_t rng_state = 0x2000;
uint32_t rng()
{
  rng_state = rng_state * 1103515245u + 12345u;
  return rng_state >> 16;
}

void put(std::vector<uint8_t> &px, size_t at, uint32_t v, int bytes)
{
  for (int i = 0; i < bytes; i++)
    px[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint16_t rgb565(int r, int g, int b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }
uint16_t rgb555(int r, int g, int b) { return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); }

// Distance of a pixel centre from the image centre, 0 at the middle, 1 at the rim.
double radius(int x, int y, int w, int h)
{
  const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
  return std::sqrt(dx * dx + dy * dy);
}

FshEntry ball()
{
  // 4-bit: index 0 transparent black, 1..15 a white-to-grey shading ramp.
  FshEntry e{"ball", 122, 16, 16, 8, 8};
  e.pixels.assign(FSH_imagebytes(122, 16, 16, 0), 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const double r = radius(x, y, 16, 16);
      // Light from the upper left.
      const double lit = 1.0 - 0.5 * radius(x + 3, y + 3, 16, 16);
      const int v = r > 1.0 ? 0 : std::max(1, std::min(15, int(lit * 15)));
      e.pixels[size_t(y * 8 + x / 2)] |= uint8_t(x & 1 ? v << 4 : v);
    }
  e.cluttype = 42;
  e.clutcount = 16;
  for (int i = 0; i < 16; i++) {
    const int g = i ? 96 + i * 10 : 0;
    const uint32_t c = i ? 0xFF000000u | uint32_t(g) << 16 | uint32_t(g) << 8 | uint32_t(g) : 0;
    for (int k = 0; k < 4; k++)
      e.clut.push_back(uint8_t(c >> (8 * k)));
  }
  return e;
}

FshEntry flag()
{
  // 8-bit with a 24-bit table: three vertical bands, shaded by a wave.
  FshEntry e{"flag", 123, 32, 16};
  e.pixels.resize(32 * 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) {
      const int band = x * 3 / 32, shade = int(4 + 3 * std::sin((x + y) * 0.4));
      e.pixels[size_t(y * 32 + x)] = uint8_t(band * 8 + shade);
    }
  e.cluttype = 36;
  e.clutcount = 256;
  const int bands[3][3] = {{0, 80, 200}, {240, 240, 240}, {210, 30, 40}};
  for (int i = 0; i < 256; i++) {
    const int b = std::min(i / 8, 2), s = i % 8;
    for (int c = 0; c < 3; c++)
      e.clut.push_back(uint8_t(i < 24 ? bands[b][c] * (5 + s) / 12 : 0));
  }
  return e;
}

FshEntry cursor()
{
  // 8-bit arrow with a 6-bit table; index 255 transparent; hot spot at the tip.
  FshEntry e{"crsr", 123, 16, 16, 0, 0};
  e.pixels.assign(256, 255);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x <= y && x < 11; x++)
      e.pixels[size_t(y * 16 + x)] = x == 0 || x == y || y == 15 ? 1 : 2;
  e.cluttype = 34;
  e.clutcount = 3;
  e.clut = {0, 0, 0, 0, 0, 0, 63, 63, 63};
  return e;
}

std::vector<uint8_t> grass(int w, int h, int mips)
{
  std::vector<uint8_t> px;
  for (int level = 0; level <= mips; level++) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const int n = int(rng() % 40), stripe = (y / std::max(1, h / 4)) & 1 ? 12 : 0;
        const uint16_t v = rgb565(40 + n / 2, 110 + n + stripe, 30 + n / 3);
        px.push_back(uint8_t(v));
        px.push_back(uint8_t(v >> 8));
      }
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return px;
}

FshEntry sky()
{
  FshEntry e{"sky0", 127, 32, 8};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 32; x++) {
      e.pixels.push_back(uint8_t(250 - y * 6)); // blue, green, red
      e.pixels.push_back(uint8_t(170 - y * 10));
      e.pixels.push_back(uint8_t(90 - y * 8));
    }
  return e;
}

FshEntry icon()
{
  // 32-bit with premultiplied soft edges and a caller attachment.
  FshEntry e{"icon", 125, 16, 16, 8, 8};
  e.pixels.assign(16 * 16 * 4, 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const double r = radius(x, y, 16, 16);
      const int a = r >= 1.0 ? 0 : r < 0.8 ? 255 : int(255 * (1.0 - r) / 0.2);
      const uint32_t c = uint32_t(a) << 24 | uint32_t(255 * a / 255) << 16 | uint32_t(200 * a / 255) << 8 |
                         uint32_t(40 * a / 255);
      put(e.pixels, size_t(y * 16 + x) * 4, c, 4);
    }
  e.attachments.push_back({'o', {'I', 'C', 'O', 'N', 1, 2, 3, 4}});
  e.attachments.push_back({'|', {16, 0, 4, 0}});
  return e;
}

FshEntry shadow()
{
  FshEntry e{"shdw", 109, 16, 16, 8, 8};
  e.pixels.assign(16 * 16 * 2, 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const double r = radius(x, y, 16, 16);
      const int a = r >= 1.0 ? 0 : int(10 * (1.0 - r));
      put(e.pixels, size_t(y * 16 + x) * 2, uint32_t(a) << 12, 2);
    }
  return e;
}

FshEntry marker()
{
  // 1-5-5-5: a yellow ring, transparent (0) elsewhere.
  FshEntry e{"mark", 126, 16, 16, 8, 8};
  e.pixels.assign(16 * 16 * 2, 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const double r = radius(x, y, 16, 16);
      if (r > 0.6 && r < 1.0)
        put(e.pixels, size_t(y * 16 + x) * 2, 0x8000u | rgb555(250, 220, 40), 2);
    }
  return e;
}

FshEntry swapped()
{
  // 5-5-5 with red and blue exchanged: a red-to-blue ramp.
  FshEntry e{"swap", 66, 16, 8};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) {
      const uint16_t v = rgb555(x * 16, 60, 255 - x * 16);
      const uint16_t s = uint16_t(((v << 10) & 0x7FFF) | ((v >> 10) & 0x1F) | (v & 0x3E0));
      e.pixels.push_back(uint8_t(s));
      e.pixels.push_back(uint8_t(s >> 8));
    }
  return e;
}

FshEntry mask()
{
  FshEntry e{"mask", 121, 16, 16, 8, 8};
  e.pixels.assign(FSH_imagebytes(121, 16, 16, 0), 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      if (radius(x, y, 16, 16) < 1.0)
        e.pixels[size_t(y * 2 + x / 8)] |= uint8_t(0x80 >> (x & 7));
  return e;
}

// An 8-bit swatch of 16 colours (a team-colour ramp) under each table kind.
FshEntry swatch(const char *name, int cluttype)
{
  FshEntry e{name, 123, 8, 4};
  for (int i = 0; i < 32; i++)
    e.pixels.push_back(uint8_t(i % 16));
  e.cluttype = cluttype;
  e.clutcount = 16;
  for (int i = 0; i < 16; i++) {
    const int r = 40 + i * 13, g = 20 + i * 6, b = 200 - i * 10;
    auto append = [&](uint32_t v, int bytes) {
      for (int k = 0; k < bytes; k++)
        e.clut.push_back(uint8_t(v >> (8 * k)));
    };
    switch (cluttype) {
    case 35: append(uint32_t((b >> 3) << 10 | (g >> 3) << 5 | (r >> 3)), 2); break; // blue in the high field
    case 41: append(rgb565(r, g, b), 2); break;
    case 45: append(rgb555(r, g, b), 2); break;
    case 44: append(0xFF000000u | rgb565(r, g, b), 4); break;
    case 46: append(0xFF000000u | rgb555(r, g, b), 4); break;
    }
  }
  return e;
}

std::vector<FshEntry> test_entries()
{
  rng_state = 0x2000;
  std::vector<FshEntry> v = {ball(), flag(), cursor(), sky(), icon(), shadow(), marker(), swapped(), mask()};
  FshEntry g{"grs0", 120, 32, 32};
  g.mips = 2;
  g.pixels = grass(32, 32, 2);
  g.flags = 2;
  g.posx = 64;
  g.posy = 32;
  v.push_back(g);
  FshEntry p{"grsp", 120, 32, 32};
  p.pixels = grass(32, 32, 0);
  p.pack = true;
  v.push_back(p);
  for (const auto &[name, type] : {std::pair{"pl35", 35}, {"pl41", 41}, {"pl44", 44}, {"pl45", 45}, {"pl46", 46}})
    v.push_back(swatch(name, type));
  return v;
}

int write_bank(const std::string &path)
{
  std::string error;
  const std::vector<uint8_t> bank = FSH_write("TEST", test_entries(), error);
  if (bank.empty()) {
    std::fprintf(stderr, "databuild: shapes: %s\n", error.c_str());
    return 1;
  }
  return db_writefile(path, bank) ? 0 : 1;
}

} // namespace

int db_stage_shapes(const BuildContext &ctx) { return write_bank(ctx.out + "/data/test/shapes.fsh"); }
int db_stage_shapeseeds(const BuildContext &ctx) { return write_bank(ctx.out + "/shapes.fsh"); }
