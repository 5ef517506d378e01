// The pitch's data: the cell materials (which grass image each grid cell
// shows), the 4-bit grass images by wear and variant with their mip chains,
// the two grass palettes per weather whose blend makes the mowing stripes,
// the vertex colours dry and wet and the light maps by time of day. Every
// bank is read back through the game's own checks and the material reader.
#include "tools/data/databuild.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/shape.h"
#include "pc/source/rm/rmpitch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 128, kMips = 7;

// Tileable value noise: a lattice of period `period` cells over the
// 128-texel image, smoothly interpolated; seed picks the lattice.
uint32_t hash(uint32_t x)
{
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

double lattice(int x, int y, int period, uint32_t seed)
{
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  return double(hash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed) & 0xFFFF) / 65535.0;
}

double noise(double u, double v, int period, uint32_t seed)
{
  const double x = u * period, y = v * period;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
  const double c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double fractal(double u, double v, uint32_t seed)
{
  return 0.5 * noise(u, v, 4, seed) + 0.3 * noise(u, v, 16, seed + 1) + 0.2 * noise(u, v, 64, seed + 2);
}

// What a cell name shows: how worn it is at each wear level, and where.
struct CellKind {
  const char *name;
  double wear[4];   // the share of worn texels at bank digits 0..3
  bool centred;     // the wear gathers in the middle of the cell
  double brightness; // the grass's shade offset
};

const CellKind kKinds[] = {
    {"grsx", {0.00, 0.02, 0.04, 0.07}, false, 0.0},  // the playing surface
    {"gsrx", {0.00, 0.00, 0.01, 0.02}, false, -0.12}, // the surround outside the lines
    {"gmtx", {0.10, 0.30, 0.50, 0.70}, true, 0.0},    // the goalmouths
    {"gpax", {0.03, 0.10, 0.20, 0.32}, true, 0.0},    // in front of the goal area
    {"gcnx", {0.02, 0.06, 0.12, 0.20}, true, 0.0},    // the centre spot
    {"gwgx", {0.02, 0.08, 0.16, 0.25}, false, 0.0},   // the wings the linesmen run
};

// Palette indices: 0..7 grass dark to light, 8..11 worn grass, 12..15 mud.
std::vector<uint8_t> cellImage(const CellKind &k, int digit, int variant)
{
  const uint32_t seed = uint32_t(0x9E37u * (variant + 1));
  std::vector<uint8_t> top(size_t(kCell * kCell));
  const double share = k.wear[digit];
  for (int y = 0; y < kCell; y++)
    for (int x = 0; x < kCell; x++) {
      const double u = (x + 0.5) / kCell, v = (y + 0.5) / kCell;
      // Grass: broad patches and fine blades.
      double g = 0.55 * fractal(u, v, seed) + 0.45 * double(hash(uint32_t(x * 131 + y * 7919) ^ seed) & 255) / 255.0;
      g += k.brightness;
      int index = std::clamp(int(g * 8.0), 0, 7);
      if (share > 0) {
        double field = fractal(u, v, seed + 17);
        if (k.centred)
          field *= std::sin(3.14159265 * u) * std::sin(3.14159265 * v) * 1.6;
        // Worn where the field passes the threshold that gives the share.
        const double threshold = 1.0 - share * (k.centred ? 1.25 : 1.0);
        if (field > threshold + 0.12 * share)
          index = 12 + std::clamp(int((field - threshold) * 20.0), 0, 3);
        else if (field > threshold)
          index = 8 + std::clamp(int(g * 4.0), 0, 3);
      }
      top[size_t(y * kCell + x)] = uint8_t(index);
    }
  // The image and its mip levels, each texel the rounded mean of the
  // indices beneath it (indices run from dark to light in each group).
  std::vector<uint8_t> out;
  std::vector<uint8_t> level = top;
  int size = kCell;
  for (int l = 0; l <= kMips; l++) {
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x += 2) {
        const uint8_t lo = level[size_t(y * size + x)], hi = x + 1 < size ? level[size_t(y * size + x + 1)] : 0;
        out.push_back(uint8_t(lo | hi << 4));
      }
    if (size == 1)
      break;
    const int half = size / 2;
    std::vector<uint8_t> next(size_t(half * half));
    for (int y = 0; y < half; y++)
      for (int x = 0; x < half; x++) {
        const int s = level[size_t(2 * y * size + 2 * x)] + level[size_t(2 * y * size + 2 * x + 1)] +
                      level[size_t((2 * y + 1) * size + 2 * x)] + level[size_t((2 * y + 1) * size + 2 * x + 1)];
        next[size_t(y * half + x)] = uint8_t((s + 2) / 4);
      }
    level = std::move(next);
    size = half;
  }
  return out;
}

// The cell image's own colour table: a neutral ramp (the patterns give the
// colours the game shows).
void grassClut(FshEntry &e)
{
  e.cluttype = 42;
  e.clutcount = 16;
  for (int i = 0; i < 16; i++) {
    const uint32_t c = 0xFF000000u | uint32_t(40 + i * 12) << 8;
    for (int b = 0; b < 4; b++)
      e.clut.push_back(uint8_t(c >> (8 * b)));
  }
}

FshEntry cellEntry(const std::string &name, const std::vector<uint8_t> &pixels)
{
  FshEntry e{name, SHAPE_TYPE_4BIT, kCell, kCell};
  e.mips = kMips;
  e.pixels = pixels;
  grassClut(e);
  return e;
}

uint32_t argb(double r, double g, double b)
{
  auto c = [](double v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// The grass colours per weather kind (clear, overcast, rain, snow, heavy
// snow): a light and a dark palette, the two stripes of the mown grass.
FshEntry pattern(int weather, bool dark)
{
  FshEntry e{std::string(dark ? "ppb" : "ppa") + char('0' + weather), SHAPE_TYPE_8888, 16, 1};
  // Base grass (r, g, b) per weather and how white it is with snow.
  const double base[5][3] = {{62, 128, 44}, {56, 112, 46}, {44, 100, 40}, {70, 118, 64}, {96, 132, 92}};
  const double frost[5] = {0, 0, 0, 0.14, 0.26};
  const double stripe = dark ? 0.84 : 1.08;
  for (int i = 0; i < 16; i++) {
    double r, g, b;
    if (i < 8) {
      const double s = 0.78 + 0.06 * i;
      r = base[weather][0] * s, g = base[weather][1] * s, b = base[weather][2] * s;
    } else if (i < 12) { // worn grass, yellowed
      const double s = 0.85 + 0.08 * (i - 8);
      r = 118 * s, g = 118 * s, b = 58 * s;
    } else { // mud, darker when wet
      const double s = (weather == 2 ? 0.7 : 1.0) * (0.8 + 0.08 * (i - 12));
      r = 112 * s, g = 84 * s, b = 56 * s;
    }
    r = (r * stripe) * (1 - frost[weather]) + 235 * frost[weather];
    g = (g * stripe) * (1 - frost[weather]) + 240 * frost[weather];
    b = (b * stripe) * (1 - frost[weather]) + 245 * frost[weather];
    const uint32_t c = argb(r, g, b);
    for (int k = 0; k < 4; k++)
      e.pixels.push_back(uint8_t(c >> (8 * k)));
  }
  return e;
}

// A 16 x 13 map: pixel (x, y) belongs to vertex row y, column 15 - x.
FshEntry map16x13(const std::string &name, uint32_t (*colour)(int row, int column, int arg), int arg)
{
  FshEntry e{name, SHAPE_TYPE_8888, 16, 13};
  for (int y = 0; y < 13; y++)
    for (int x = 0; x < 16; x++) {
      const uint32_t c = colour(y, 15 - x, arg);
      for (int k = 0; k < 4; k++)
        e.pixels.push_back(uint8_t(c >> (8 * k)));
    }
  return e;
}

// Vertex colours: near white on the pitch, a little darker on the surround;
// the wet (worn) map browner in the goalmouths and the centre.
uint32_t vertexColour(int row, int column, int wet)
{
  const bool surround = row <= 1 || row >= 11 || column <= 1 || column >= 14;
  double v = surround ? 222 : 246 - 6 * (double(hash(uint32_t(row * 16 + column)) & 3));
  double r = v, g = v, b = v;
  const bool goalmouth = (column <= 3 || column >= 12) && row >= 4 && row <= 8;
  const bool centre = column >= 6 && column <= 9 && row >= 5 && row <= 7;
  if (wet && (goalmouth || centre)) {
    r *= 0.98, g *= 0.9, b *= 0.82;
  }
  return argb(r, g, b);
}

// Light maps: quarters of a day played in daylight (the sun crossing the
// pitch, a stand's shadow over one side at midday) and floodlights (4).
uint32_t lightColour(int row, int column, int quarter)
{
  const double x = (row - 6) / 6.0, z = (column - 7.5) / 7.5; // -1..1
  double v;
  switch (quarter) {
  case 0: v = 236 + 18 * x; break;                       // morning sun from one side
  case 1: v = x > 0.6 ? 214 : 252; break;                 // midday: a stand's shadow on one side
  case 2: v = x < -0.6 ? 214 : 252; break;                // afternoon: the shadow crosses
  case 3: v = 226 - 18 * x; break;                        // evening sun from the other side
  default: {                                              // floodlit: four pools at the corners
    const double d = std::min({std::hypot(x - 0.9, z - 0.9), std::hypot(x + 0.9, z - 0.9),
                               std::hypot(x - 0.9, z + 0.9), std::hypot(x + 0.9, z + 0.9)});
    v = 236 - 26 * std::min(1.0, d * 0.8) - 8 * (x * x);
    return argb(v * 0.97, v * 0.99, v);
  }
  }
  return argb(v, v, v * 0.97);
}

// The material of kind k: 12 rows across the grid, 15 columns along it.
std::vector<uint8_t> material(int kind)
{
  const bool worn = kind >= 3;
  std::vector<uint8_t> out;
  for (int column = 0; column < 15; column++)
    for (int row = 0; row < 12; row++) {
      const char *name = "grsx";
      if (row <= 1 || row >= 10 || column <= 1 || column >= 13)
        name = "gsrx";
      else if ((column == 2 || column == 12) && (row == 5 || row == 6))
        name = "gmtx";
      else if ((column == 3 || column == 11) && (row == 5 || row == 6))
        name = "gpax";
      else if (column == 7 && (row == 5 || row == 6))
        name = "gcnx";
      else if (worn && (row == 2 || row == 9))
        name = "gwgx";
      out.insert(out.end(), name, name + 4);
    }
  return out;
}

struct Out {
  const BuildContext &ctx;
  bool ok = true;
  void put(const std::string &path, std::vector<uint8_t> bytes)
  {
    db_addtrailer(bytes);
    if (!db_writefile(ctx.out + "/data/" + path, bytes)) {
      std::fprintf(stderr, "databuild: cannot write data/%s\n", path.c_str());
      ok = false;
    }
  }
  std::vector<uint8_t> bank(const std::string &path, const char dir[4], const std::vector<FshEntry> &entries)
  {
    std::string error;
    std::vector<uint8_t> b = FSH_write(dir, entries, error);
    char why[128] = {};
    if (b.empty() || !SHAPE_bankcheck(b.data(), b.size(), why)) {
      std::fprintf(stderr, "databuild: pitch: %s: %s%s\n", path.c_str(), error.c_str(), why);
      ok = false;
      return {};
    }
    put(path, b);
    return b;
  }
};

// Every name of every material must be in every cell bank for variants
// 0..4 as a 4-bit image with its whole mip chain.
bool checkBank(const std::vector<uint8_t> &bank, const std::string &file, bool lo)
{
  const ShapeBank *b = reinterpret_cast<const ShapeBank *>(bank.data());
  for (int kind = 0; kind < 6; kind++) {
    const std::vector<uint8_t> m = material(kind);
    uint8_t cells[12][15];
    char names[PITCH_NAMES][5];
    const int n = PitchRender_readMaterial(m.data(), long(m.size()), "material", cells, names);
    for (int i = 0; i < n; i++)
      for (int v = 0; v < 5; v++) {
        char s[5];
        std::memcpy(s, names[i], 5);
        s[3] = char('0' + v);
        const Shape *sh = SHAPE_bankfind(b, s);
        if (!sh || sh->type != SHAPE_TYPE_4BIT || sh->width != kCell || int(sh->placement >> 28) != kMips) {
          std::fprintf(stderr, "databuild: pitch: %s lacks the cell %s with its mip levels\n", file.c_str(), s);
          return false;
        }
      }
  }
  if (lo && !SHAPE_bankfind(b, "gmn0")) {
    std::fprintf(stderr, "databuild: pitch: %s lacks gmn0\n", file.c_str());
    return false;
  }
  return true;
}

} // namespace

int db_stage_pitch(const BuildContext &ctx)
{
  Out o{ctx};
  for (int kind = 0; kind < 6; kind++) {
    const std::vector<uint8_t> m = material(kind);
    if (m.size() != PITCH_MATERIAL_BYTES)
      return 1;
    o.put("be/pitch/hi/pch" + std::to_string(kind) + ".mat", m);
  }
  for (int digit = 0; digit < 4; digit++) {
    std::vector<FshEntry> cells;
    for (const CellKind &k : kKinds)
      for (int v = 0; v < 5; v++)
        cells.push_back(cellEntry(std::string(k.name, 3) + char('0' + v), cellImage(k, digit, v)));
    const std::string name = "ptx" + std::to_string(digit) + ".fsh";
    const std::vector<uint8_t> hi = o.bank("be/pitch/hi/" + name, "GIMX", cells);
    // The software pitch tiles one grass image over the whole ground.
    cells.push_back(cellEntry("gmn0", cellImage(kKinds[0], digit, 0)));
    const std::vector<uint8_t> lo = o.bank("be/pitch/lo/" + name, "GIMX", cells);
    if (!o.ok || !checkBank(hi, name, false) || !checkBank(lo, "lo/" + name, true))
      return 1;
  }
  std::vector<FshEntry> patterns, colours, lights;
  for (int w = 0; w < 5; w++) {
    patterns.push_back(pattern(w, false));
    patterns.push_back(pattern(w, true));
    colours.push_back(map16x13("pvc" + std::to_string(w), vertexColour, 0));
    colours.push_back(map16x13("pvw" + std::to_string(w), vertexColour, 1));
    lights.push_back(map16x13("pvs" + std::to_string(w), lightColour, w));
  }
  for (const char *folder : {"hi", "lo"}) {
    const std::string f = std::string("be/pitch/") + folder + "/";
    o.bank(f + "ptp0.fsh", "GIMX", patterns);
    o.bank(f + "pvc0.fsh", "GIMX", colours);
    o.bank(f + "pvs0.fsh", "GIMX", lights);
  }
  return o.ok ? 0 : 1;
}
