// The venues' stadiums: for each of the 17 stadium numbers a model of its
// stands (tiers of seating with the crowd's materials, front walls, roofs,
// filled or open corners) at two levels of detail with its textures, the
// floodlight towers of the venues that have them, the six vertex-colour sets
// of the time of day, the crowd's animated frames and the supporters'
// palettes of every national team. Everything is checked as the game will
// read it, and against the pitch and the match cameras.
#include "tools/data/databuild.h"
#include "tools/fshwrite/fshwrite.h"
#include "tools/t3dwrite/t3dwrite.h"

#include "mosk/cmn/shape.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using V3 = std::array<double, 3>;
V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Where nothing of a stadium may stand: the pitch and its surround.
constexpr double kClearX = 2190, kClearZ = 3082;
// The stands' inner edges: beyond the touch lines and behind the goals.
constexpr double kSideStart = 2600, kEndStart = 3600;
constexpr double kSideHalf = 3500, kEndHalf = 2450; // half lengths along the pitch / across it
constexpr double kRowDepth = 56, kRowRise = 25, kBase = 100, kFrontWall = 60, kTierGap = 140;

enum Colour { C_SEAT, C_SHADE, C_CONCRETE, C_ROOF, C_UNDER, C_FASCIA, C_STEEL, C_BACK, C_APRON, C_COUNT };
// The colour classes by day (the first colour set, svc0).
const uint32_t kDayColours[C_COUNT] = {0xFFFFFF, 0xA8A8B4, 0xF0ECE0, 0xFFFFFF, 0x9C9CA8,
                                       0xFFFFFF, 0xE0E0E0, 0xD8D4C8, 0xE0E0D0};

struct Venue {
  int number = 0;
  std::string name;
  int tiers[4]{}; // W E N S
  int rows = 16;
  int roof[4]{};
  int corners = 0;
  uint32_t seat = 0, trim = 0, concrete = 0, roofColour = 0;
  int towers = 0;
};


bool readVenues(const std::string &path, std::vector<Venue> &out)
{
  const bool read = db_readrows(path, [&](int lineNo, const std::vector<std::string> &f) {
    Venue v;
    bool ok = f.size() == 11;
    if (ok) {
      v.number = std::atoi(f[0].c_str());
      v.name = f[1];
      std::istringstream t(f[2]), r(f[4]);
      for (int k = 0; k < 4; k++)
        ok = ok && (t >> v.tiers[k]) && (r >> v.roof[k]) && v.tiers[k] >= 0 && v.tiers[k] <= 3;
      v.rows = std::atoi(f[3].c_str());
      v.corners = std::atoi(f[5].c_str());
      v.seat = uint32_t(std::strtoul(f[6].c_str(), nullptr, 16));
      v.trim = uint32_t(std::strtoul(f[7].c_str(), nullptr, 16));
      v.concrete = uint32_t(std::strtoul(f[8].c_str(), nullptr, 16));
      v.roofColour = uint32_t(std::strtoul(f[9].c_str(), nullptr, 16));
      v.towers = std::atoi(f[10].c_str());
      ok = ok && v.number == int(out.size()) && v.rows >= 6 && v.rows <= 24;
    }
    if (!ok) {
      std::fprintf(stderr, "databuild: %s:%d: not a venue line (or out of order)\n", path.c_str(), lineNo);
      return false;
    }
    out.push_back(v);
    return true;
  });
  if (!read)
    return false;
  if (out.size() != 17) {
    std::fprintf(stderr, "databuild: %s: %zu venues, want 17\n", path.c_str(), out.size());
    return false;
  }
  return true;
}

// A small seeded generator for texture noise.
struct Rng {
  uint32_t s;
  uint32_t next()
  {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  int range(int n) { return int(next() % uint32_t(n)); }
};

uint32_t shade(uint32_t rgb, double k)
{
  auto ch = [&](int sh) {
    const double v = double(rgb >> sh & 255) * k;
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << sh;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

uint32_t quantise(uint32_t c) { return c & 0xFFF0F0F0u; } // few colours a texture

// Model assembly: quads of four own vertices, each facing a given point.
struct Builder {
  T3wModel m;
  std::map<std::string, int> materialIndex;
  T3wElement *el = nullptr;
  bool eightRows = false; // low detail: a crowd quad covers twice the rows
  int material(const std::string &name)
  {
    auto it = materialIndex.find(name);
    if (it != materialIndex.end())
      return it->second;
    m.materials.push_back({name, 0xFFFFFF, 0x80, {255, 255, 255}});
    return materialIndex[name] = int(m.materials.size()) - 1;
  }
  void element(const std::string &name)
  {
    m.elements.push_back({});
    el = &m.elements.back();
    el->name = name;
    el->flags = 0x40;
  }
  void quad(V3 a, V3 b, V3 c, V3 d, const std::string &mat, int colour, V3 facing, double u1 = 1, double v1 = 1)
  {
    const V3 n = cross(sub(b, a), sub(c, a));
    V3 q[4] = {a, b, c, d};
    // a, b the lower edge, c, d the upper: the image's top row at the top.
    double uv[4][2] = {{0, v1}, {u1, v1}, {u1, 0}, {0, 0}};
    if (dot(n, sub(facing, a)) < 0) {
      std::swap(q[1], q[3]);
      std::swap(uv[1], uv[3]);
    }
    const int base = int(m.vertices.size());
    for (const V3 &p : q) {
      T3wVertex v;
      for (int k = 0; k < 3; k++)
        v.p1[k] = float(p[k]);
      v.rgb[0] = v.rgb[1] = float(colour);
      v.rgb[2] = 0;
      m.vertices.push_back(v);
    }
    const int mi = material(mat);
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto &t : tris) {
      T3wFace f;
      for (int k = 0; k < 3; k++) {
        f.v[k] = base + t[k];
        f.uv[2 * k] = float(uv[t[k]][0] * 0.98 + 0.01);
        f.uv[2 * k + 1] = float(uv[t[k]][1] * 0.98 + 0.01);
      }
      f.material = mi;
      el->faces.push_back(f);
    }
  }
};

// A side's frame: u along the stand, d outward from the pitch centre.
struct Side {
  int which; // 0 W (-x), 1 E (+x), 2 N (+z), 3 S (-z)
  V3 at(double u, double d, double y) const
  {
    switch (which) {
    case 0: return {-d, y, -u};
    case 1: return {d, y, u};
    case 2: return {-u, y, d};
    default: return {u, y, -d};
    }
  }
};

struct Profile {
  double d0, d1;     // the stand's front and back
  double top;        // the highest seat row
  double roofY;      // the roof's height (0 none)
  double roofFront;  // how far out the roof reaches
};

// The seating surface's height at a distance out (the solid below it).
struct StandShape {
  std::vector<std::array<double, 4>> tiers; // d front, y front, d back, y back
  double d0 = 0, d1 = 0, roofY = 0, roofFront = 0;
  double surface(double d) const
  {
    double y = 0;
    for (const auto &t : tiers)
      if (d >= t[0] - 1e-6 && d <= t[2] + 1e-6)
        y = std::max(y, t[1] + (t[3] - t[1]) * (d - t[0]) / (t[2] - t[0]));
    return y;
  }
};

StandShape standShape(const Venue &v, int side)
{
  StandShape s;
  const double start = side < 2 ? kSideStart : kEndStart;
  s.d0 = start;
  double d = start, y = kBase;
  const int tiers = std::max(1, v.tiers[side]);
  const int rows = v.tiers[side] ? v.rows : v.rows / 2;
  for (int t = 0; t < tiers; t++) {
    // The main stand's lower tier runs back under the camera gantry.
    const double yf = y + kFrontWall, depth = (side == 0 && t == 0 ? std::max(rows, 21) : rows) * kRowDepth, rise = rows * kRowRise * (1 + 0.25 * t);
    s.tiers.push_back({d, yf, d + depth, yf + rise});
    // The next tier starts behind this one, above a walkway and a gap.
    d += depth + 40;
    y = yf + rise + kTierGap;
  }
  s.d1 = s.tiers.back()[2];
  if (v.roof[side]) {
    // Roofs stand clear above the match cameras' heights.
    s.roofY = std::max(s.tiers.back()[3] + 420, 1800.0);
    s.roofFront = v.roof[side] == 2 ? s.d0 + 250 : s.tiers.back()[0] + 200;
  }
  return s;
}

void buildStand(Builder &b, const Venue &v, int sideNo, bool low)
{
  const Side side{sideNo};
  const StandShape s = standShape(v, sideNo);
  const double half = sideNo < 2 ? kSideHalf : kEndHalf;
  const V3 pitch{0, 300, 0};
  const char *crowd = sideNo < 2 ? "cwa0" : (sideNo == 2 ? "cws0" : "cws1");
  b.element(std::string("stand") + "WENS"[sideNo]);
  const double crowdWidth = low ? 1200 : 600, rowsPer = low ? 8 : 4;
  const int across = int(std::ceil(2 * half / crowdWidth));
  const double step = 2 * half / across;
  for (size_t t = 0; t < s.tiers.size(); t++) {
    const auto &tr = s.tiers[t];
    // The front wall (trim coloured) under the tier's first row.
    const double wallBottom = t == 0 ? 0 : tr[1] - kFrontWall - kTierGap;
    for (int i = 0; i < across; i++) {
      const double u0 = -half + i * step, u1 = u0 + step;
      b.quad(side.at(u0, tr[0], wallBottom), side.at(u1, tr[0], wallBottom), side.at(u1, tr[0], tr[1]),
             side.at(u0, tr[0], tr[1]), t == 0 ? "wall" : "fasc", t == 0 ? C_CONCRETE : C_FASCIA, pitch);
    }
    // The seating: crowd quads of a few rows each.
    const int deep = std::max(1, int(std::round((tr[2] - tr[0]) / (kRowDepth * rowsPer))));
    const bool roofed = s.roofY > 0;
    for (int j = 0; j < deep; j++) {
      const double f0 = double(j) / deep, f1 = double(j + 1) / deep;
      const double da = tr[0] + (tr[2] - tr[0]) * f0, db = tr[0] + (tr[2] - tr[0]) * f1;
      const double ya = tr[1] + (tr[3] - tr[1]) * f0, yb = tr[1] + (tr[3] - tr[1]) * f1;
      const int colour = roofed && da >= s.roofFront ? C_SHADE : C_SEAT;
      for (int i = 0; i < across; i++) {
        const double u0 = -half + i * step, u1 = u0 + step;
        b.quad(side.at(u0, da, ya), side.at(u1, da, ya), side.at(u1, db, yb), side.at(u0, db, yb),
               v.tiers[sideNo] ? crowd : "terr", colour, pitch);
      }
    }
    // The tier's ends.
    for (double u : {-half, half}) {
      const V3 out = side.at(u * 2, tr[0], 0);
      b.quad(side.at(u, tr[0], wallBottom), side.at(u, tr[2], wallBottom), side.at(u, tr[2], tr[3]),
             side.at(u, tr[0], tr[1]), "wall", C_CONCRETE, V3{out[0] * 0.5, 300, out[2] * 0.5});
    }
  }
  // The back wall, up to the roof or the last row, seen from outside.
  const double backTop = s.roofY > 0 ? s.roofY : s.tiers.back()[3] + 120;
  const V3 outside = side.at(0, s.d1 + 5000, 500);
  const int backs = low ? 2 : across;
  for (int i = 0; i < backs; i++) {
    const double u0 = -half + i * 2 * half / backs, u1 = u0 + 2 * half / backs;
    b.quad(side.at(u0, s.d1, 0), side.at(u1, s.d1, 0), side.at(u1, s.d1, backTop), side.at(u0, s.d1, backTop), "back",
           C_BACK, outside);
    // A rail along the top of the back so the last row does not end in air.
    b.quad(side.at(u0, s.d1 - 2, s.tiers.back()[3]), side.at(u1, s.d1 - 2, s.tiers.back()[3]),
           side.at(u1, s.d1 - 2, backTop), side.at(u0, s.d1 - 2, backTop), "back", C_SHADE, pitch);
  }
  if (s.roofY > 0) {
    const double y0 = s.roofY, yf = s.roofY - 60;
    const int parts = low ? 2 : across;
    for (int i = 0; i < parts; i++) {
      const double u0 = -half - 150 + i * (2 * half + 300) / parts, u1 = u0 + (2 * half + 300) / parts;
      b.quad(side.at(u0, s.roofFront, yf), side.at(u1, s.roofFront, yf), side.at(u1, s.d1, y0),
             side.at(u0, s.d1, y0), "roof", C_ROOF, side.at(0, s.d1, y0 + 5000));
      b.quad(side.at(u0, s.roofFront, yf - 1), side.at(u1, s.roofFront, yf - 1), side.at(u1, s.d1, y0 - 1),
             side.at(u0, s.d1, y0 - 1), "rfun", C_UNDER, side.at(0, s.d0, 0));
      b.quad(side.at(u0, s.roofFront, yf - 90), side.at(u1, s.roofFront, yf - 90), side.at(u1, s.roofFront, yf),
             side.at(u0, s.roofFront, yf), "fasc", C_FASCIA, pitch);
    }
  }
}

// A filled corner: a terrace joining the two stands' ends, tier by tier.
void buildCorner(Builder &b, const Venue &v, int sx, int sz)
{
  const int sideX = sx < 0 ? 0 : 1, sideZ = sz < 0 ? 3 : 2;
  const StandShape a = standShape(v, sideX), c = standShape(v, sideZ);
  const size_t tiers = std::min(a.tiers.size(), c.tiers.size());
  const V3 pitch{0, 300, 0};
  for (size_t t = 0; t < tiers; t++) {
    const auto &ta = a.tiers[t], &tc = c.tiers[t];
    // The side stand's end at z = +-kSideHalf, the end stand's at x = +-kEndHalf.
    const V3 a0{sx * ta[0], ta[1], sz * kSideHalf}, a1{sx * ta[2], ta[3], sz * kSideHalf};
    const V3 c0{sx * kEndHalf, tc[1], sz * tc[0]}, c1{sx * kEndHalf, tc[3], sz * tc[2]};
    b.quad(a0, a1, c1, c0, "cwa0", C_SEAT, pitch);
    const V3 a0g{a0[0], t == 0 ? 0 : a0[1] - kFrontWall - kTierGap, a0[2]}, c0g{c0[0], a0g[1], c0[2]};
    b.quad(a0g, a0, c0, c0g, t == 0 ? "wall" : "fasc", t == 0 ? C_CONCRETE : C_FASCIA, pitch);
    const V3 a1g{a1[0], 0, a1[2]}, c1g{c1[0], 0, c1[2]};
    b.quad(a1, a1g, c1g, c1, "back", C_BACK, V3{sx * 20000.0, 500, sz * 20000.0});
  }
}

// The apron round the pitch beyond the clear zone, level with the ground.
void buildApron(Builder &b)
{
  b.element("apron");
  const V3 up{0, 5000, 0};
  b.quad({-kSideStart, 0.5, -kEndStart}, {-kClearX - 10, 0.5, -kEndStart}, {-kClearX - 10, 0.5, kEndStart},
         {-kSideStart, 0.5, kEndStart}, "aprn", C_APRON, up);
  b.quad({kClearX + 10, 0.5, -kEndStart}, {kSideStart, 0.5, -kEndStart}, {kSideStart, 0.5, kEndStart},
         {kClearX + 10, 0.5, kEndStart}, "aprn", C_APRON, up);
  b.quad({-kClearX - 10, 0.5, kClearZ + 10}, {kClearX + 10, 0.5, kClearZ + 10}, {kClearX + 10, 0.5, kEndStart},
         {-kClearX - 10, 0.5, kEndStart}, "aprn", C_APRON, up);
  b.quad({-kClearX - 10, 0.5, -kEndStart}, {kClearX + 10, 0.5, -kEndStart}, {kClearX + 10, 0.5, -kClearZ - 10},
         {-kClearX - 10, 0.5, -kClearZ - 10}, "aprn", C_APRON, up);
}

// Whether a stadium model's vertex colours are colour classes for the
// day/night tables: only the detailed stadium on a hardware driver gets the
// tables, which takes the high-detail model of a venue other than 13 and 14.
bool colourClasses(const Venue &v, bool low) { return !low && v.number != 13 && v.number != 14; }

T3wModel stadiumModel(const Venue &v, bool low)
{
  Builder b;
  b.m.name = "st" + std::string(v.number < 10 ? "0" : "") + std::to_string(v.number);
  b.m.bones.push_back({});
  b.m.normals.push_back({{0, 1, 0}, 0});
  buildApron(b);
  for (int side = 0; side < 4; side++)
    if (v.tiers[side] || v.number == 13 || v.number == 14 || true)
      buildStand(b, v, side, low);
  if (v.corners) {
    b.element("corners");
    for (int sx : {-1, 1})
      for (int sz : {-1, 1})
        buildCorner(b, v, sx, sz);
  }
  // The low-detail models and the small grounds are never detailed, so no
  // day/night tables turn their classes into colours: they carry the day
  // colours themselves (read as classes they would draw black).
  if (!colourClasses(v, low))
    for (auto &vx : b.m.vertices) {
      const uint32_t c = kDayColours[int(vx.rgb[0]) % C_COUNT];
      for (int k = 0; k < 3; k++)
        vx.rgb[k] = float(c >> (16 - 8 * k) & 255);
    }
  return b.m;
}

// Floodlight towers at the four corners, behind the stands, facing the centre.
T3wModel lightsModel(const Venue &v)
{
  Builder b;
  b.m.name = "sl" + std::string(v.number < 10 ? "0" : "") + std::to_string(v.number);
  b.m.bones.push_back({});
  b.m.normals.push_back({{0, 1, 0}, 0});
  double outX = 0, outZ = 0;
  for (int s = 0; s < 4; s++) {
    const StandShape sh = standShape(v, s);
    (s < 2 ? outX : outZ) = std::max(s < 2 ? outX : outZ, sh.d1);
  }
  const double h = v.towers, w = 60;
  for (int sx : {-1, 1})
    for (int sz : {-1, 1}) {
      b.element(std::string("tower") + char('0' + (sx + 1) + (sz + 1) / 2));
      const double x = sx * (outX + 250), z = sz * (outZ + 250);
      const V3 c{x, 0, z};
      auto face = [&](int k) { return V3{x + (k == 0 ? 5000 : k == 1 ? -5000 : 0), 500, z + (k == 2 ? 5000 : k == 3 ? -5000 : 0)}; };
      // The mast: four faces of a tapering box.
      const double top = h - 300;
      const V3 p[8] = {{x - w, 0, z - w}, {x + w, 0, z - w}, {x + w, 0, z + w}, {x - w, 0, z + w},
                       {x - w / 2, top, z - w / 2}, {x + w / 2, top, z - w / 2}, {x + w / 2, top, z + w / 2},
                       {x - w / 2, top, z + w / 2}};
      b.quad(p[0], p[1], p[5], p[4], "mast", 255, face(3), 1, 4);
      b.quad(p[1], p[2], p[6], p[5], "mast", 255, face(0), 1, 4);
      b.quad(p[2], p[3], p[7], p[6], "mast", 255, face(2), 1, 4);
      b.quad(p[3], p[0], p[4], p[7], "mast", 255, face(1), 1, 4);
      // The lamp head: a panel turned towards the centre spot, tilted down.
      const double len = std::sqrt(x * x + z * z);
      const V3 in{-x / len, 0, -z / len}, across{-in[2], 0, in[0]};
      const double hw = 260, hh = 200, tilt = 0.35;
      auto at = [&](double a, double v2) {
        return V3{x + across[0] * a + in[0] * (v2 * tilt), top + 150 + v2, z + across[2] * a + in[2] * (v2 * tilt)};
      };
      b.quad(at(-hw, -hh), at(hw, -hh), at(hw, hh), at(-hw, hh), "lamp", 255, V3{0, 0, 0});
      b.quad(at(-hw, -hh), at(hw, -hh), at(hw, hh), at(-hw, hh), "lmpb", 255,
             V3{x - in[0] * 4000, top, z - in[2] * 4000});
      (void)c;
    }
  // Unlit towers keep their white vertex colours: the textures carry the colour.
  for (auto &vx : b.m.vertices)
    vx.rgb[0] = vx.rgb[1] = vx.rgb[2] = 255;
  return b.m;
}

// The stadium's textures, coloured by the venue.
std::vector<TplImage> stadiumImages(const Venue &v, bool low, const std::vector<TplImage> &crowdStill)
{
  std::vector<TplImage> out;
  Rng r{uint32_t(1000 + v.number)};
  auto image = [&](const std::string &name, int w, int h, auto pixel) {
    TplImage im{name, w, h, {}, 0};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        im.pixels.push_back(quantise(pixel(x, y)));
    out.push_back(im);
  };
  const int s = low ? 16 : 32;
  image("wall", s, s, [&](int, int y) { return shade(v.concrete, y < s / 8 ? 1.1 : 0.9 + 0.1 * r.range(3) / 2.0); });
  image("back", s, s, [&](int x, int y) {
    const bool joint = (y % (s / 4)) == 0 || ((x + (y / (s / 4)) * (s / 4)) % (s / 2)) == 0;
    return shade(v.concrete, joint ? 0.7 : 0.85 + 0.05 * r.range(3));
  });
  image("fasc", 2 * s, s / 2, [&](int, int y) { return y < s / 8 || y >= 3 * s / 8 ? shade(v.trim, 1.0) : shade(v.seat, 1.0); });
  image("roof", 2 * s, s, [&](int x, int) { return shade(v.roofColour, x % 4 < 2 ? 1.0 : 0.82); });
  image("rfun", s, s, [&](int x, int y) { return shade(v.roofColour, (x % 8 == 0 || y % 8 == 0) ? 0.45 : 0.6); });
  image("aprn", s, s, [&](int, int) { return shade(0x4A7A40, 0.85 + 0.05 * r.range(4)); });
  image("terr", s, s, [&](int, int y) { return shade(v.concrete, (y % (s / 4)) < s / 16 ? 0.6 : 0.95); });
  for (const TplImage &c : crowdStill) {
    TplImage im = c;
    if (low) { // half size
      TplImage h{c.name, c.width / 2, c.height / 2, {}, 0};
      for (int y = 0; y < h.height; y++)
        for (int x = 0; x < h.width; x++)
          h.pixels.push_back(c.pixels[size_t(2 * y * c.width + 2 * x)]);
      im = h;
    }
    out.push_back(im);
  }
  return out;
}

std::vector<TplImage> lightImages()
{
  std::vector<TplImage> out;
  TplImage mast{"mast", 16, 64, {}, 0};
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 16; x++) {
      const bool strut = x < 2 || x > 13 || ((x + y) % 16 < 2) || ((x - y + 64) % 16 < 2);
      mast.pixels.push_back(strut ? 0xFF909498u : 0xFF404448u);
    }
  out.push_back(mast);
  TplImage lamp{"lamp", 64, 64, {}, 0}, back{"lmpb", 16, 16, {}, 0};
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const int cx = x % 16, cy = y % 16;
      const int d2 = (cx - 8) * (cx - 8) + (cy - 8) * (cy - 8);
      lamp.pixels.push_back(cx == 0 || cy == 0 ? 0xFF303030u : d2 < 20 ? 0xFFFFFFF0u : d2 < 40 ? 0xFFE8E4C0u : 0xFF707070u);
    }
  for (int i = 0; i < 256; i++)
    back.pixels.push_back(0xFF505458u);
  out.push_back(lamp);
  out.push_back(back);
  return out;
}

// The crowd's 16 palette places: 0 clear (the seat colour in the plain
// palette), 1-2 seats, 3-5 skin, 6-7 hair, 8-11 shirts in the team's colour,
// 12-14 its second colour, 15 a white highlight.
std::array<uint32_t, 16> supporterPalette(uint32_t primary, uint32_t secondary, bool cold, uint32_t seat)
{
  std::array<uint32_t, 16> p{};
  p[0] = shade(seat, 0.8);
  p[1] = shade(seat, 0.65);
  p[2] = 0xFF3A3A40u;
  p[3] = 0xFFE8C0A0u;
  p[4] = 0xFFC89878u;
  p[5] = 0xFF805838u;
  p[6] = 0xFF302418u;
  p[7] = 0xFF806040u;
  const double k = cold ? 0.8 : 1.0;
  p[8] = shade(primary, 1.0 * k);
  p[9] = shade(primary, 0.85 * k);
  p[10] = shade(primary, 0.7 * k);
  p[11] = cold ? 0xFF2A2A30u : shade(primary, 0.55);
  p[12] = shade(secondary, 1.0 * k);
  p[13] = shade(secondary, 0.8 * k);
  p[14] = cold ? 0xFF404048u : shade(secondary, 0.6);
  p[15] = 0xFFF8F8F8u;
  return p;
}

// One crowd frame of 64 x 32: four rows of twelve people; frame f (0..7)
// lifts the people of each row by their own phase, arms and scarves up.
std::vector<uint8_t> crowdFrame(int f, int variant)
{
  std::vector<uint8_t> px(64 * 32, 1);
  Rng r{uint32_t(77 + variant * 131)};
  for (int row = 0; row < 4; row++) {
    const int base = row * 8;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 64; x++)
        px[size_t((base + y) * 64 + x)] = y >= 6 ? 2 : 1; // seat backs
    for (int p = 0; p < 12; p++) {
      const int x0 = p * 5 + (row & 1) * 2 + 1;
      const int skin = 3 + r.range(3), hair = 6 + r.range(2);
      const int shirt = r.range(10) < 6 ? 8 + r.range(4) : 12 + r.range(3);
      const int phase = r.range(8);
      const double lift = 1.5 + 1.5 * std::sin((f + phase) * 3.14159265 / 4);
      const int dy = int(std::lround(lift));
      const bool arms = (f + phase) % 8 >= 5;
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 4; x++) {
          const int yy = base + y - dy + 2;
          if (yy < base - 1 || yy >= base + 8 || x0 + x >= 64)
            continue;
          uint8_t c = y <= 1 ? (y == 0 && x > 0 && x < 3 ? uint8_t(hair) : (x > 0 && x < 3 ? uint8_t(skin) : 0))
                             : uint8_t(shirt);
          if (c)
            px[size_t(std::max(yy, 0) * 64 + x0 + x)] = c;
        }
      if (arms && base + 1 - dy >= 0) {
        px[size_t((base + 1 - dy + 2 > 0 ? base - dy + 2 : 0) * 64 + x0)] = uint8_t(skin);
        px[size_t((base + 1 - dy + 2 > 0 ? base - dy + 2 : 0) * 64 + std::min(63, x0 + 3))] = 15;
      }
    }
  }
  return px;
}

struct Out {
  const BuildContext &ctx;
  bool ok = true;
  void fail(const std::string &what)
  {
    std::fprintf(stderr, "databuild: stadium: %s\n", what.c_str());
    ok = false;
  }
  void put(const std::string &path, std::vector<uint8_t> bytes)
  {
    db_addtrailer(bytes);
    if (!db_writefile(ctx.out + "/data/" + path, bytes))
      fail("cannot write data/" + path);
  }
  std::vector<uint8_t> bank(const std::string &path, const std::vector<FshEntry> &entries)
  {
    std::string error;
    std::vector<uint8_t> b = FSH_write("GIMX", entries, error);
    char why[128] = {};
    if (b.empty() || !SHAPE_bankcheck(b.data(), b.size(), why)) {
      fail(path + ": " + error + why);
      return {};
    }
    put(path, b);
    return b;
  }
};

FshEntry paletteEntry(const std::string &name, const std::array<uint32_t, 16> &colours)
{
  FshEntry e{name, SHAPE_TYPE_8BIT, 16, 1};
  for (int i = 0; i < 16; i++)
    e.pixels.push_back(uint8_t(i));
  e.cluttype = 42;
  e.clutcount = 16;
  for (uint32_t c : colours)
    for (int b = 0; b < 4; b++)
      e.clut.push_back(uint8_t(c >> (8 * b)));
  return e;
}

// The six colour sets: day, dusk, night, then the same when wet.
std::vector<FshEntry> colourSets()
{
  const uint32_t dusk[C_COUNT] = {0xE0B898, 0x887880, 0xC8A890, 0xE8C0A0, 0x706068, 0xE0C0A8, 0xB09888, 0xA89078, 0xB09878};
  const uint32_t night[C_COUNT] = {0xD8D8E0, 0x686878, 0x9898A0, 0x383840, 0x505060, 0xC0C0C8, 0x606068, 0x404048, 0x707870};
  std::vector<FshEntry> out;
  for (int wet = 0; wet < 2; wet++)
    for (const uint32_t *set : {kDayColours, dusk, night}) {
      FshEntry e{"svc" + std::to_string(int(out.size())), SHAPE_TYPE_8888, 16, 1};
      for (int i = 0; i < 16; i++) {
        uint32_t c = i < C_COUNT ? set[i] : 0xFFFFFF;
        if (wet)
          c = shade(c, 0.86) & 0xFFFFFF;
        c |= 0xFF000000u;
        for (int b = 0; b < 4; b++)
          e.pixels.push_back(uint8_t(c >> (8 * b)));
      }
      out.push_back(e);
    }
  return out;
}

// The match cameras' places (the main, low, end and high cameras at their
// boxes' ends, lowest and highest).
const double kCameras[][3] = {
    {-3600, 700, -1800}, {-3600, 1500, 0}, {-3600, 700, 1800},  {-2900, 560, -2100}, {-2900, 700, 2100},
    {-1200, 700, -4300}, {1200, 1100, -4300}, {0, 700, 4300},   {-2600, 2000, -1500}, {-2600, 2800, 1500},
};

bool insideStand(const Venue &v, const double p[3])
{
  for (int s = 0; s < 4; s++) {
    const StandShape sh = standShape(v, s);
    const double half = s < 2 ? kSideHalf : kEndHalf;
    const double d = s == 0 ? -p[0] : s == 1 ? p[0] : s == 2 ? p[2] : -p[2];
    const double u = s < 2 ? p[2] : p[0];
    if (std::fabs(u) <= half && d >= sh.d0 && d <= sh.d1 && p[1] <= sh.surface(d) + 10)
      return true;
    if (sh.roofY > 0 && std::fabs(u) <= half + 150 && d >= sh.roofFront && d <= sh.d1 && std::fabs(p[1] - sh.roofY) < 150)
      return true;
  }
  return false;
}

void checkModel(Out &o, const std::string &path, const T3wModel &m, size_t maxTriangles, const Venue *v,
                bool classes = true)
{
  size_t tris = 0;
  for (const auto &e : m.elements)
    tris += e.faces.size();
  if (tris > maxTriangles)
    o.fail(path + ": " + std::to_string(tris) + " triangles, at most " + std::to_string(maxTriangles));
  for (const auto &vx : m.vertices) {
    if (std::fabs(vx.p1[0]) < kClearX && std::fabs(vx.p1[2]) < kClearZ) {
      o.fail(path + ": a vertex on the pitch");
      break;
    }
    if (vx.p1[1] < 0 || (v && classes && (vx.rgb[0] > 15 || vx.rgb[1] > 15))) {
      o.fail(path + ": a vertex below the ground or a colour index above 15");
      break;
    }
  }
  if (v)
    for (const auto &c : kCameras)
      if (insideStand(*v, c))
        o.fail(path + ": the match camera at (" + std::to_string(int(c[0])) + ", " + std::to_string(int(c[1])) + ", " +
               std::to_string(int(c[2])) + ") inside a stand");
  const std::vector<uint8_t> bytes = T3W_write(m);
  char why[256] = {};
  if (!T3D_checkFile(bytes.data(), bytes.size(), nullptr, why))
    o.fail(path + ": " + why);
  else
    o.put(path, bytes);
}

bool pack(Out &o, const std::string &page, int size, const std::vector<TplImage> &images, TplOutput &t)
{
  std::string error;
  if (!TPL_write(page, size, images, t, error)) {
    o.fail(page + ": " + error);
    return false;
  }
  char why[256] = {};
  if (!TM_checkLayout(t.layout.c_str(), why) || !SHAPE_bankcheck(t.bank.data(), t.bank.size(), why)) {
    o.fail(page + ": " + why);
    return false;
  }
  return true;
}

bool readSupporters(const std::string &path, std::map<int, std::pair<uint32_t, uint32_t>> &out)
{
  std::vector<uint8_t> bytes;
  if (!db_readfile(path, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", path.c_str());
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(in, line)) {
    if (db_trim(line).empty() || db_trim(line)[0] == '#')
      continue;
    unsigned id = 0, a = 0, b = 0;
    if (std::sscanf(line.c_str(), "%u|%x|%x", &id, &a, &b) != 3) {
      std::fprintf(stderr, "databuild: %s: bad line \"%s\"\n", path.c_str(), line.c_str());
      return false;
    }
    out[int(id)] = {a, b};
  }
  return true;
}

} // namespace

int db_stage_stadium(const BuildContext &ctx)
{
  std::vector<Venue> venues;
  std::map<int, std::pair<uint32_t, uint32_t>> supporters;
  if (!readVenues(ctx.content + "/stadiums/stadiums.txt", venues) ||
      !readSupporters(ctx.content + "/stadiums/supporters.txt", supporters))
    return 1;
  Out o{ctx};
  // The crowd: frames of the three materials, 8-bit with 16 colours; the
  // still images of the plain palette go into each stadium's own page.
  const std::array<uint32_t, 16> neutral = supporterPalette(0x707880, 0xB0B0B0, false, 0x606870);
  std::vector<TplImage> crowdImages;
  std::vector<FshEntry> crowdEntries;
  const char *prefixes[3] = {"cw", "s0", "s1"};
  for (int m = 0; m < 3; m++)
    for (int f = 0; f < 8; f++) {
      char name[8];
      std::snprintf(name, sizeof name, "%s%.2d", prefixes[m], f);
      const std::vector<uint8_t> px = crowdFrame(f, m);
      TplImage im{name, 64, 32, {}, 0};
      for (uint8_t i : px)
        im.pixels.push_back(neutral[i]);
      crowdImages.push_back(im);
      FshEntry e = paletteEntry(name, neutral);
      e.width = 64;
      e.height = 32;
      e.pixels = px;
      crowdEntries.push_back(e);
    }
  TplOutput crowdLayout;
  if (!pack(o, "crwd", 256, crowdImages, crowdLayout))
    return 1;
  std::vector<TplImage> still;
  for (int m = 0; m < 3; m++) {
    TplImage im = crowdImages[size_t(m * 8)];
    im.name = m == 0 ? "cwa0" : m == 1 ? "cws0" : "cws1";
    still.push_back(im);
  }
  // The supporters' palettes: warm (cwp0) and cold-weather coats (cwp1).
  std::vector<FshEntry> warm, cold;
  for (int i = 0; i < FESCGLOB_NATIONS; i++) {
    const auto it = supporters.find(FESCGLOB_TEAM_IDS[i]);
    if (it == supporters.end()) {
      o.fail("supporters.txt has no team " + std::to_string(FESCGLOB_TEAM_IDS[i]));
      return 1;
    }
    char name[8];
    std::snprintf(name, sizeof name, "cp%.2d", i);
    warm.push_back(paletteEntry(name, supporterPalette(it->second.first, it->second.second, false, 0x606870)));
    cold.push_back(paletteEntry(name, supporterPalette(it->second.first, it->second.second, true, 0x606870)));
  }
  warm.push_back(paletteEntry("cp99", neutral));
  cold.push_back(paletteEntry("cp99", supporterPalette(0x707880, 0xB0B0B0, true, 0x606870)));
  const std::vector<FshEntry> sets = colourSets();
  for (const char *folder : {"hi", "lo"}) {
    const std::string dir = std::string("be/stadium/") + folder + "/";
    o.bank(dir + "crwd.fsh", crowdEntries);
    o.put(dir + "crwd.tpl", {crowdLayout.layout.begin(), crowdLayout.layout.end()});
    o.bank(dir + "cwp0.fsh", warm);
    o.bank(dir + "cwp1.fsh", cold);
    o.bank(dir + "svc0.fsh", sets);
  }
  for (const Venue &v : venues) {
    char base[8];
    std::snprintf(base, sizeof base, "st%.2d", v.number);
    for (bool low : {false, true}) {
      const std::string dir = std::string("be/stadium/") + (low ? "lo/" : "hi/");
      checkModel(o, dir + base + ".T3D", stadiumModel(v, low), low ? 2500 : 8000, &v, colourClasses(v, low));
      TplOutput t;
      if (pack(o, base, low ? 128 : 256, stadiumImages(v, low, still), t)) {
        o.put(dir + base + ".fsh", t.bank);
        o.put(dir + base + ".tpl", {t.layout.begin(), t.layout.end()});
      }
      if (v.towers > 0) {
        char lb[8];
        std::snprintf(lb, sizeof lb, "sl%.2d", v.number);
        checkModel(o, dir + lb + ".T3D", lightsModel(v), 400, nullptr);
        TplOutput lt;
        if (pack(o, lb, 128, lightImages(), lt)) {
          o.put(dir + lb + ".FSH", lt.bank);
          o.put(dir + lb + ".tpl", {lt.layout.begin(), lt.layout.end()});
        }
      }
    }
  }
  return o.ok ? 0 : 1;
}
