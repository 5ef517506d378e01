// The players' kit banks, common body bank and texture layout; see the header.
#include "tools/data/player_kits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "mosk/cmn/shape.h"
#include "pc/source/rm/rmkittex.h"

namespace {

// Slot sizes of every part at texture levels 0, 1, 2 (0: none).
struct Size {
  int w, h;
};
const Size kSlot[KIT_PARTS][3] = {
    {{0, 0}, {64, 64}, {128, 128}},  // 0 shirt front
    {{32, 32}, {0, 0}, {0, 0}},      // 1 low shirt
    {{0, 0}, {64, 64}, {128, 128}},  // 2 shirt back
    {{32, 32}, {0, 0}, {0, 0}},      // 3 low shirt back
    {{8, 8}, {16, 16}, {32, 32}},    // 4 left short sleeve
    {{8, 8}, {16, 16}, {32, 32}},    // 5 right short sleeve
    {{8, 8}, {16, 16}, {32, 32}},    // 6 long sleeve
    {{8, 8}, {16, 16}, {32, 32}},    // 7 glove arm
    {{0, 0}, {32, 16}, {64, 32}},    // 8 shorts
    {{0, 0}, {16, 16}, {32, 32}},    // 9 socks
    {{0, 0}, {16, 8}, {32, 16}},     // 10 boots
    {{8, 8}, {0, 0}, {0, 0}},        // 11 low boots
    {{0, 0}, {16, 16}, {32, 32}},    // 12 legs
    {{16, 32}, {0, 0}, {0, 0}},      // 13 low legs
    {{8, 8}, {16, 16}, {32, 32}},    // 14 arms
    {{0, 0}, {8, 8}, {16, 16}},      // 15 closed hands
    {{0, 0}, {8, 8}, {16, 16}},      // 16 open hands
    {{0, 0}, {16, 16}, {32, 32}},    // 17 hair
    {{0, 0}, {0, 0}, {80, 80}},      // 18 face
    {{16, 16}, {0, 0}, {0, 0}},      // 19 low head
    {{0, 0}, {0, 0}, {16, 16}},      // 20 mouth
    {{0, 0}, {16, 16}, {16, 16}},    // 21 red card
    {{0, 0}, {16, 16}, {16, 16}},    // 22 yellow card
    {{0, 0}, {8, 8}, {16, 16}},      // 23 gloves
};

uint32_t rgb(int r, int g, int b)
{
  return uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
}
uint32_t shade(uint32_t c, float k)
{
  return rgb(int(std::lround(float(c >> 16 & 255) * k)), int(std::lround(float(c >> 8 & 255) * k)),
             int(std::lround(float(c & 255) * k)));
}

// Ramp entry of a colour: 0 the darkest, 15 the lightest; entry 10 is the
// colour itself.
uint8_t ramp(int colour, int step) { return uint8_t(32 + 16 * colour + std::clamp(step, 0, 15)); }

// A kit's palette (768 bytes, 24-bit entries).
std::vector<uint8_t> kitPalette(const KitSpec &k)
{
  std::vector<uint8_t> p(768, 0);
  auto put = [&](int e, uint32_t c) {
    p[size_t(e) * 3] = uint8_t(c >> 16);
    p[size_t(e) * 3 + 1] = uint8_t(c >> 8);
    p[size_t(e) * 3 + 2] = uint8_t(c);
  };
  for (int e = 0; e <= 10; e++)
    put(e, rgb(200 - 8 * e, 150 - 6 * e, 120 - 5 * e)); // a neutral skin until blended
  // Text: colour 2 on a colour-1 shirt, a dark edge; black or white when
  // colour 2 lies too near colour 1.
  auto lum = [](uint32_t c) { return 0.3f * float(c >> 16 & 255) + 0.59f * float(c >> 8 & 255) + 0.11f * float(c & 255); };
  // On a patterned shirt the number sits over both colours: black or white,
  // whichever stands out from both.
  uint32_t fill = k.colour[1];
  const int pattern = PK_pattern(k.design);
  if (pattern >= 1 && pattern <= 4)
    fill = lum(k.colour[0]) + lum(k.colour[1]) > 300 ? 0x141414 : 0xF4F4F4;
  else if (std::fabs(lum(fill) - lum(k.colour[0])) < 60)
    fill = lum(k.colour[0]) > 128 ? 0x141414 : 0xF4F4F4;
  const uint32_t edge = lum(fill) > 128 ? 0x202020 : 0xE8E8E8;
  put(11, edge);
  put(12, fill);
  for (int e = 13; e <= 17; e++)
    put(e, fill);
  for (int c = 0; c < 3; c++)
    for (int s = 0; s < 16; s++)
      put(ramp(c, s), shade(k.colour[c], 0.55f + 0.045f * float(s)));
  for (int s = 0; s < 16; s++)
    put(80 + s, rgb(70 + 4 * s, 52 + 3 * s, 30 + 2 * s));
  return p;
}

FshEntry image(const std::string &name, int w, int h, const std::vector<uint8_t> &pal)
{
  FshEntry e;
  e.name = name;
  e.type = SHAPE_TYPE_8BIT;
  e.width = w;
  e.height = h;
  e.pixels.assign(size_t(w) * size_t(h), 0);
  e.cluttype = 36;
  e.clutcount = 256;
  e.clut = pal;
  return e;
}

// A small deterministic grain so that flat cloth does not look painted.
int grain(int x, int y, int seed)
{
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return int((h >> 24) % 3) - 1;
}

// The cloth colour (0..2) of a shirt pixel at (u, v) in 0..1 by the pattern.
int shirtColour(int pattern, float u, float v, bool back)
{
  switch (pattern) {
  case 1: return std::fmod(u * 5.0f, 1.0f) < 0.34f ? 1 : 0;             // stripes
  case 2: return std::fmod(v * 4.0f, 1.0f) < 0.38f ? 1 : 0;             // hoops
  case 3: return (u < 0.5f) != back ? 0 : 1;                            // halves
  case 4: return std::fabs((back ? 1 - u : u) - v) < 0.14f ? 1 : 0;     // sash
  default: return 0;
  }
}

// A shirt image: cloth by pattern, a collar and a hem in colour 2; folds
// darken the sides.
FshEntry shirt(const std::string &name, int w, int h, const KitSpec &k, bool back, const std::vector<uint8_t> &pal)
{
  FshEntry e = image(name, w, h, pal);
  const int pattern = PK_pattern(k.design);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      int c = shirtColour(pattern, u, v, back);
      if (v < 0.07f || v > 0.95f)
        c = 1; // collar and hem
      const float side = std::fabs(u - 0.5f) * 2;
      const int step = 10 - int(side * side * 4) + grain(x, y, 3);
      e.pixels[size_t(y * w + x)] = ramp(c, step);
    }
  return e;
}

FshEntry cloth(const std::string &name, int w, int h, int colour, int band, float bandFrom, float bandTo,
               bool muddy, const std::vector<uint8_t> &pal, int seed)
{
  FshEntry e = image(name, w, h, pal);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float v = (float(y) + 0.5f) / float(h);
      const int c = v >= bandFrom && v < bandTo ? band : colour;
      uint8_t px = ramp(c, 10 + grain(x, y, seed));
      // Mud splashes on the lower part, more towards the bottom.
      if (muddy && (grain(x / 2, y / 2, seed + 7) + 1) * 0.4f + v > 1.2f)
        px = uint8_t(80 + 6 + grain(x, y, seed + 1) * 3);
      e.pixels[size_t(y * w + x)] = px;
    }
  return e;
}

// Shorts: the shorts' colour with a side stripe; socks: a turned-down top.
int shortsColour(const KitSpec &k) { return PK_pattern(k.design) == 5 ? 2 : 1; }

FshEntry lowLegs(const std::string &name, const KitSpec &k, const std::vector<uint8_t> &pal)
{
  const Size s = kSlot[13][0];
  FshEntry e = image(name, s.w, s.h, pal);
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++) {
      const float v = (float(y) + 0.5f) / float(s.h);
      uint8_t px = 0; // skin (entry 0 takes the wearer's skin)
      if (v < 0.3f)
        px = ramp(shortsColour(k), 10);
      else if (v > 0.62f)
        px = ramp(0, v < 0.68f ? 6 : 10);
      e.pixels[size_t(y * s.w + x)] = px;
    }
  return e;
}

std::vector<uint8_t> grey(int from, int to)
{
  std::vector<uint8_t> p(768, 0);
  for (int e = 0; e < 256; e++) {
    const int g = from + (to - from) * (e % 16) / 15;
    p[size_t(e) * 3] = p[size_t(e) * 3 + 1] = p[size_t(e) * 3 + 2] = uint8_t(g);
  }
  return p;
}

// A warm ramp in every 16 entries: the images' own colour tables, which the
// 8-bit display's shared palette is made from (the slots draw them through
// the wearer's skin or hair palette).
std::vector<uint8_t> warm(int r0, int g0, int b0, int r1, int g1, int b1)
{
  std::vector<uint8_t> p(768, 0);
  for (int e = 0; e < 256; e++) {
    const int k = e % 16;
    p[size_t(e) * 3] = uint8_t(r0 + (r1 - r0) * k / 15);
    p[size_t(e) * 3 + 1] = uint8_t(g0 + (g1 - g0) * k / 15);
    p[size_t(e) * 3 + 2] = uint8_t(b0 + (b1 - b0) * k / 15);
  }
  return p;
}
std::vector<uint8_t> skinTable() { return warm(40, 22, 14, 236, 190, 160); }
std::vector<uint8_t> hairTable() { return warm(16, 10, 6, 150, 110, 70); }

// A body image of skin shades (entries 0..15 of the skin palette): lighter
// in the middle, darker at the edges.
FshEntry skin(const std::string &name, int w, int h, int seed)
{
  FshEntry e = image(name, w, h, skinTable());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float u = (float(x) + 0.5f) / float(w);
      const float side = std::fabs(u - 0.5f) * 2;
      // A fine grain only: skin is smooth.
      e.pixels[size_t(y * w + x)] = uint8_t(std::clamp(10 - int(side * 3) + (grain(x, y, seed) > 0 ? 1 : 0), 0, 15));
    }
  return e;
}

} // namespace

int PK_pattern(int design) { return std::clamp(design, 0, 50) % 6; }

bool PK_readColours(const std::string &path, std::vector<uint32_t> &out, std::string &error)
{
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot read";
    return false;
  }
  out.assign(23, 0);
  std::vector<bool> seen(23, false);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream l(line);
    int index;
    std::string hex;
    if (!(l >> index >> hex) || index < 0 || index > 22 || hex.size() != 7 || hex[0] != '#') {
      error = path + ": bad line \"" + line + "\"";
      return false;
    }
    out[size_t(index)] = uint32_t(std::stoul(hex.substr(1), nullptr, 16));
    seen[size_t(index)] = true;
  }
  for (int i = 0; i < 23; i++)
    if (!seen[size_t(i)]) {
      error = path + ": colour " + std::to_string(i) + " missing";
      return false;
    }
  return true;
}

std::vector<FshEntry> PK_kitBank(const KitSpec &k)
{
  const std::vector<uint8_t> pal = kitPalette(k);
  std::vector<FshEntry> b;
  const char lv[3] = {'2', '1', '0'}; // the fourth character at texture levels 0, 1, 2
  const int pattern = PK_pattern(k.design);
  for (int t = 1; t <= 2; t++) {
    b.push_back(shirt(std::string("shf") + lv[t], kSlot[0][t].w, kSlot[0][t].h, k, false, pal));
    b.push_back(shirt(std::string("shb") + lv[t], kSlot[2][t].w, kSlot[2][t].h, k, true, pal));
    const int shorts = shortsColour(k);
    for (int muddy = 0; muddy < 2; muddy++) {
      b.push_back(cloth(std::string(muddy ? "shm" : "sho") + lv[t], kSlot[8][t].w, kSlot[8][t].h, shorts,
                        shorts == 1 ? 0 : 1, 0.85f, 1.0f, muddy != 0, pal, 11));
      b.push_back(cloth(std::string(muddy ? "som" : "soc") + lv[t], kSlot[9][t].w, kSlot[9][t].h, 0, 1, 0.0f,
                        0.14f, muddy != 0, pal, 12));
    }
  }
  b.push_back(shirt("shf2", kSlot[1][0].w, kSlot[1][0].h, k, false, pal));
  b.push_back(shirt("shb2", kSlot[3][0].w, kSlot[3][0].h, k, true, pal));
  b.push_back(lowLegs("leg2", k, pal));
  // Sleeves: the shirt's colour (colour 2 for contrasting sleeves) with a
  // cuff; the goalkeeper's long sleeves and glove arms.
  const int sleeve = pattern == 5 ? 1 : 0;
  for (int t = 0; t <= 2; t++) {
    const int w = kSlot[4][t].w, h = kSlot[4][t].h;
    b.push_back(cloth(std::string("ssl") + lv[t], w, h, sleeve, sleeve ? 0 : 1, 0.82f, 1.0f, false, pal, 13));
    b.push_back(cloth(std::string("ssr") + lv[t], w, h, sleeve, sleeve ? 0 : 1, 0.82f, 1.0f, false, pal, 14));
    b.push_back(cloth(std::string("slg") + lv[t], w, h, sleeve, 1, 0.9f, 1.0f, false, pal, 15));
    b.push_back(cloth(std::string("arg") + lv[t], w, h, sleeve, 2, 0.75f, 1.0f, false, pal, 16));
  }
  // Boot colours for the common boots: black with a white flash.
  FshEntry bop;
  bop.name = "bop0";
  bop.type = 36;
  bop.width = 256;
  bop.height = 1;
  bop.pixels = grey(14, 70);
  for (int e = 6; e < 8; e++)
    bop.pixels[size_t(e) * 3] = bop.pixels[size_t(e) * 3 + 1] = bop.pixels[size_t(e) * 3 + 2] = 236;
  b.push_back(bop);
  return b;
}

std::vector<FshEntry> PK_commonBank()
{
  std::vector<FshEntry> b;
  const char lv[3] = {'2', '1', '0'};
  for (int t = 0; t <= 2; t++) {
    if (kSlot[12][t].w) {
      b.push_back(skin(std::string("leg") + lv[t], kSlot[12][t].w, kSlot[12][t].h, 21));
      FshEntry mud = skin(std::string("lem") + lv[t], kSlot[12][t].w, kSlot[12][t].h, 21);
      for (int y = 0; y < mud.height; y++)
        for (int x = 0; x < mud.width; x++)
          if (grain(x, y, 9) > 0 && y > mud.height / 2)
            mud.pixels[size_t(y * mud.width + x)] = 3;
      b.push_back(mud);
    }
    b.push_back(skin(std::string("arm") + lv[t], kSlot[14][t].w, kSlot[14][t].h, 22));
    if (kSlot[15][t].w) {
      b.push_back(skin(std::string("hdc") + lv[t], kSlot[15][t].w, kSlot[15][t].h, 23));
      b.push_back(skin(std::string("hdo") + lv[t], kSlot[16][t].w, kSlot[16][t].h, 24));
    }
    if (kSlot[10][t].w) {
      // Boots: entries 0..5 the boot's shades, 6..7 the flash (the kit's bop0).
      for (int muddy = 0; muddy < 2; muddy++) {
        FshEntry e = image(std::string(muddy ? "bom" : "boo") + lv[t], kSlot[10][t].w, kSlot[10][t].h, grey(14, 70));
        for (int y = 0; y < e.height; y++)
          for (int x = 0; x < e.width; x++) {
            uint8_t px = uint8_t(std::clamp(3 + grain(x, y, 30), 0, 5));
            if (y * 3 > e.height && y * 3 < 2 * e.height && x * 4 > e.width && x * 2 < e.width)
              px = 6;
            if (muddy && grain(x, y, 31) > 0)
              px = 1;
            e.pixels[size_t(y * e.width + x)] = px;
          }
        b.push_back(e);
      }
    }
  }
  {
    FshEntry e = image("boo2", kSlot[11][0].w, kSlot[11][0].h, grey(14, 70));
    for (auto &px : e.pixels)
      px = 3;
    b.push_back(e);
  }
  // Hair by colour name: entries 32..47 of the hair palette.
  static const char *const kHair[6] = {"hab", "haf", "has", "haw", "hac", "had"};
  for (const char *hname : kHair)
    for (int t = 1; t <= 2; t++) {
      FshEntry e = image(std::string(hname) + lv[t], kSlot[17][t].w, kSlot[17][t].h, hairTable());
      for (int y = 0; y < e.height; y++)
        for (int x = 0; x < e.width; x++)
          e.pixels[size_t(y * e.width + x)] =
              uint8_t(32 + std::clamp(9 - 4 * y / e.height + 2 * grain(x, y * 3, 40), 0, 15));
      b.push_back(e);
    }
  // The low head: hair on top, skin below.
  {
    FshEntry e = image("hea2", kSlot[19][0].w, kSlot[19][0].h, skinTable());
    for (int y = 0; y < e.height; y++)
      for (int x = 0; x < e.width; x++)
        e.pixels[size_t(y * e.width + x)] = y < e.height / 3 ? 40 : uint8_t(9 + grain(x, y, 41));
    b.push_back(e);
  }
  {
    FshEntry e = image("mou0", 16, 16, grey(20, 200));
    for (auto &px : e.pixels)
      px = 8;
    b.push_back(e);
  }
  const uint32_t cards[2] = {0xE01010, 0xF0D020};
  for (int c = 0; c < 2; c++) {
    std::vector<uint8_t> pal(768, 0);
    for (int e = 0; e < 256; e++) {
      const uint32_t col = shade(cards[c], 0.6f + 0.025f * float(e % 16));
      pal[size_t(e) * 3] = uint8_t(col >> 16);
      pal[size_t(e) * 3 + 1] = uint8_t(col >> 8);
      pal[size_t(e) * 3 + 2] = uint8_t(col);
    }
    FshEntry e = image(c ? "crd1" : "crd0", 16, 16, pal);
    for (auto &px : e.pixels)
      px = 15;
    b.push_back(e);
  }
  // Gloves: a light grey palm and a green back.
  for (int t = 1; t <= 2; t++) {
    std::vector<uint8_t> pal = grey(120, 240);
    FshEntry e = image(std::string("hdg") + lv[t], kSlot[23][t].w, kSlot[23][t].h, pal);
    for (int y = 0; y < e.height; y++)
      for (int x = 0; x < e.width; x++)
        e.pixels[size_t(y * e.width + x)] = uint8_t(std::clamp(10 + grain(x, y, 50), 0, 15));
    b.push_back(e);
  }
  // The software driver's blob shadow: a round patch whose alpha thins
  // towards its rim, clear (index 255) around it. On an 8-bit page only
  // whether a texel is drawn matters: the shade table darkens the grass
  // under it. Its colours are the grass's in shade, so that the 8-bit
  // palette, made from the textures' colours, holds greens for the shade
  // table to find (without them shaded grass turns grey).
  {
    FshEntry e = image("pblb", 32, 32, {});
    e.cluttype = 42;
    e.clut.assign(256 * 4, 0);
    for (int i = 0; i < 16; i++) {
      const int f = i % 4; // four shades of the grass's range
      e.clut[size_t(i) * 4 + 0] = uint8_t(0x10 + 2 * f); // blue
      e.clut[size_t(i) * 4 + 1] = uint8_t(0x33 + 4 * f); // green
      e.clut[size_t(i) * 4 + 2] = uint8_t(0x19 + 2 * f); // red
      e.clut[size_t(i) * 4 + 3] = uint8_t(0xA0 - i * 5); // alpha 0xA0 .. 0x55
    }
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) {
        const double px = (x + 0.5 - 16) / 16, py = (y + 0.5 - 16) / 16;
        const double r = std::sqrt(px * px + py * py);
        e.pixels[size_t(y * 32 + x)] = r >= 0.92 ? 255 : uint8_t((std::min(3, int(r / 0.92 * 4)) * 4) | ((x + y) & 3));
      }
    b.push_back(e);
  }
  return b;
}

std::string PK_layout(bool half)
{
  // Shelves on 256 x 256 pages, the larger slots first.
  struct Want {
    std::string name;
    int w, h;
  };
  std::vector<Want> wants;
  for (int part = 0; part < KIT_PARTS; part++) {
    const KitPart &p = RenderPlayers_part(part);
    for (int t = 0; t < 3; t++) {
      if (!(p.levelMask & (1 << t)) || !kSlot[part][t].w)
        continue;
      char name[8];
      RenderPlayers_partSlotName(part, t, name);
      const int count = p.variants;
      for (int v = 0; v < count; v++)
        wants.push_back({name, kSlot[part][t].w / (half ? 2 : 1), kSlot[part][t].h / (half ? 2 : 1)});
    }
  }
  // Same-named slots keep their order (the claims take them in turn).
  std::stable_sort(wants.begin(), wants.end(), [](const Want &a, const Want &b) { return a.h > b.h; });
  const int page = half ? 128 : 256;
  std::string out;
  int pages = 0, x = 0, y = 0, shelf = 0;
  bool open = false;
  for (const Want &w : wants) {
    if (x + w.w > page) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (!open || y + w.h > page) {
      if (open)
        out += "}\n";
      char head[128];
      std::snprintf(head, sizeof head, "TPAGE\nNAME=ply%d\nWIDTH=%d\nHEIGHT=%d\nMIPMAPS=0\nTYPE=RGB_565\n", pages++,
                    page, page);
      out += head;
      open = true;
      x = y = shelf = 0;
    }
    char slot[160];
    std::snprintf(slot, sizeof slot, "TSLOT\nNAME=%s\nWIDTH=%d\nHEIGHT=%d\nUOFFSET=%d\nVOFFSET=%d\n}\n", w.name.c_str(),
                  w.w, w.h, x, y);
    out += slot;
    x += w.w;
    shelf = std::max(shelf, w.h);
  }
  // The software driver's blob shadow.
  char blob[160];
  std::snprintf(blob, sizeof blob, "}\nTPAGE\nNAME=plyblob\nWIDTH=%d\nHEIGHT=%d\nMIPMAPS=0\nTYPE=ARGB_4444\n"
                "TSLOT\nNAME=pblb\nWIDTH=%d\nHEIGHT=%d\nUOFFSET=0\nVOFFSET=0\n}\n}\n}\n",
                half ? 16 : 32, half ? 16 : 32, half ? 16 : 32, half ? 16 : 32);
  out += blob;
  return out;
}
