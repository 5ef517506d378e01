// The pitch-side objects: the advertising boards round the pitch, a ring of
// panels with the invented sponsors of content/render/adboards.txt lettered
// on them, at two levels of detail. Checked as the game will read them.
#include "tools/data/databuild.h"
#include "tools/t3dwrite/t3dwrite.h"

#include "mosk/cmn/shape.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/rm/rmtimeline.h"
#include "pc/source/t3d/tm.h"
#include "tools/data/render_models.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where no board may stand: the pitch and its surround.
constexpr double kClearX = 2190, kClearZ = 3082;
// The boards: along the touch lines and behind the goal lines.
constexpr double kBoardX = 2300, kBoardZ = 3200, kBoardHeight = 64, kPanel = 420;

struct Sponsor {
  std::string words;
  uint32_t board, letters;
};

// Capitals and digits, 5 x 7, a row a byte (bit 4 the left column).
const uint8_t *glyph(char c)
{
  static const uint8_t letters[26][7] = {
      {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
      {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
      {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
      {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
      {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
      {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
      {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
      {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
      {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31}};
  static const uint8_t digits[10][7] = {
      {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},  {31, 2, 4, 2, 1, 17, 14},
      {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
      {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12}};
  static const uint8_t blank[7] = {};
  if (c >= 'A' && c <= 'Z')
    return letters[c - 'A'];
  if (c >= '0' && c <= '9')
    return digits[c - '0'];
  return blank;
}

// A board image: the words centred on the board colour, each letter two
// texels wide a column, with a thin light edge top and bottom.
TplImage boardImage(const std::string &name, const Sponsor &s, int width, int height)
{
  TplImage im{name, width, height, std::vector<uint32_t>(size_t(width * height), 0xFF000000u | s.board), 0};
  const int scale = height >= 16 ? 1 : 0;
  const int cw = scale ? 12 : 6, gh = scale ? 1 : 0;
  const int textW = int(s.words.size()) * cw;
  const int x0 = (width - textW) / 2, y0 = (height - (scale ? 14 : 7)) / 2;
  for (size_t i = 0; i < s.words.size(); i++) {
    const uint8_t *g = glyph(s.words[i]);
    for (int row = 0; row < 7; row++)
      for (int col = 0; col < 5; col++) {
        if (!(g[row] >> (4 - col) & 1))
          continue;
        for (int dy = 0; dy <= gh; dy++)
          for (int dx = 0; dx <= gh; dx++) {
            const int x = x0 + int(i) * cw + col * (scale + 1) + dx, y = y0 + row * (scale + 1) + dy;
            if (x >= 0 && x < width && y >= 0 && y < height)
              im.pixels[size_t(y * width + x)] = 0xFF000000u | s.letters;
          }
      }
  }
  for (int x = 0; x < width; x++) {
    im.pixels[size_t(x)] = 0xFFE0E0E0u;
    im.pixels[size_t((height - 1) * width + x)] = 0xFF303030u;
  }
  return im;
}

using V3 = std::array<double, 3>;

// The ring of boards: panels facing the pitch, each with a back, sponsors
// taking turns round the ring.
T3wModel boardModel(size_t sponsors)
{
  T3wModel m;
  m.name = "adbd0";
  m.bones.push_back({});
  m.normals.push_back({{0, 1, 0}, 0});
  for (size_t i = 0; i < sponsors; i++) {
    char name[24];
    std::snprintf(name, sizeof name, "ad%.2d", int(i & 63));
    m.materials.push_back({name, 0xFFFFFF, 0x80, {255, 255, 255}});
  }
  m.materials.push_back({"adbk", 0xFFFFFF, 0x80, {255, 255, 255}});
  const int back = int(sponsors);
  size_t next = 0;
  auto quad = [&](T3wElement &e, V3 a, V3 b, V3 c, V3 d, int material) {
    const int base = int(m.vertices.size());
    for (const V3 &p : {a, b, c, d}) {
      T3wVertex v;
      for (int k = 0; k < 3; k++)
        v.p1[k] = float(p[k]);
      v.rgb[0] = v.rgb[1] = v.rgb[2] = 255;
      m.vertices.push_back(v);
    }
    // The image's top row along the board's top edge.
    const float uv[4][2] = {{0.01f, 0.98f}, {0.99f, 0.98f}, {0.99f, 0.02f}, {0.01f, 0.02f}};
    for (const auto &t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      T3wFace f;
      for (int k = 0; k < 3; k++) {
        f.v[k] = base + t[size_t(k)];
        f.uv[2 * k] = uv[t[size_t(k)]][0];
        f.uv[2 * k + 1] = uv[t[size_t(k)]][1];
      }
      f.material = material;
      e.faces.push_back(f);
    }
  };
  // A run of panels from p to q (on the ground), the front towards the pitch.
  auto run = [&](const std::string &name, V3 p, V3 q) {
    T3wElement e;
    e.name = name;
    e.flags = 0x40;
    const double len = std::hypot(q[0] - p[0], q[2] - p[2]);
    const int panels = std::max(1, int(std::round(len / kPanel)));
    for (int i = 0; i < panels; i++) {
      const double f0 = double(i) / panels, f1 = double(i + 1) / panels;
      const V3 a{p[0] + (q[0] - p[0]) * f0, 0, p[2] + (q[2] - p[2]) * f0};
      const V3 b{p[0] + (q[0] - p[0]) * f1, 0, p[2] + (q[2] - p[2]) * f1};
      const V3 at{a[0], kBoardHeight, a[2]}, bt{b[0], kBoardHeight, b[2]};
      quad(e, a, b, bt, at, int(next++ % sponsors));
      quad(e, b, a, at, bt, back);
    }
    m.elements.push_back(e);
  };
  // Corners are left open for the corner kicks' run-up; the runs face inward
  // (counter-clockwise seen from the pitch centre).
  run("west", {-kBoardX, 0, kBoardZ - 300}, {-kBoardX, 0, -kBoardZ + 300});
  run("east", {kBoardX, 0, -kBoardZ + 300}, {kBoardX, 0, kBoardZ - 300});
  run("north", {kBoardX - 250, 0, kBoardZ}, {250 + 500, 0, kBoardZ});
  run("north2", {-250 - 500, 0, kBoardZ}, {-kBoardX + 250, 0, kBoardZ});
  run("south", {-kBoardX + 250, 0, -kBoardZ}, {-750, 0, -kBoardZ});
  run("south2", {750, 0, -kBoardZ}, {kBoardX - 250, 0, -kBoardZ});
  return m;
}

struct Out {
  const BuildContext &ctx;
  bool ok = true;
  void fail(const std::string &what)
  {
    std::fprintf(stderr, "databuild: props: %s\n", what.c_str());
    ok = false;
  }
  void put(const std::string &path, std::vector<uint8_t> bytes)
  {
    db_addtrailer(bytes);
    if (!db_writefile(ctx.out + "/data/" + path, bytes))
      fail("cannot write data/" + path);
  }
};

bool readSponsors(const std::string &path, std::vector<Sponsor> &out)
{
  const bool read = db_readrows(path, [&](int n, const std::vector<std::string> &f) {
    bool ok = f.size() == 3 && !f[0].empty() && f[0].size() <= 14;
    for (char c : ok ? f[0] : std::string())
      ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ');
    if (!ok) {
      std::fprintf(stderr, "databuild: %s:%d: not a sponsor line\n", path.c_str(), n);
      return false;
    }
    out.push_back({f[0], uint32_t(std::strtoul(f[1].c_str(), nullptr, 16)) & 0xFFFFFF,
                   uint32_t(std::strtoul(f[2].c_str(), nullptr, 16)) & 0xFFFFFF});
    return true;
  });
  if (!read)
    return false;
  if (out.empty() || out.size() > 16) {
    std::fprintf(stderr, "databuild: %s: %zu sponsors, want 1 to 16\n", path.c_str(), out.size());
    return false;
  }
  return true;
}

void writeBoards(Out &o, const std::vector<Sponsor> &sponsors)
{
  const T3wModel model = boardModel(sponsors.size());
  for (const auto &v : model.vertices)
    if (std::fabs(v.p1[0]) < kClearX && std::fabs(v.p1[2]) < kClearZ) {
      o.fail("adbd0.t3d: a board on the pitch");
      return;
    }
  const std::vector<uint8_t> bytes = T3W_write(model);
  char why[256] = {};
  if (!T3D_checkFile(bytes.data(), bytes.size(), nullptr, why)) {
    o.fail(std::string("adbd0.t3d: ") + why);
    return;
  }
  for (bool low : {false, true}) {
    const std::string dir = std::string("be/adboards/") + (low ? "lo/" : "hi/");
    std::vector<TplImage> images;
    const int w = low ? 64 : 128, h = low ? 8 : 16;
    for (size_t i = 0; i < sponsors.size(); i++) {
      char name[24];
      std::snprintf(name, sizeof name, "ad%.2d", int(i & 63));
      images.push_back(boardImage(name, sponsors[i], w, h));
    }
    TplImage back{"adbk", 16, 8, std::vector<uint32_t>(128, 0xFF2A2E34u), 0};
    images.push_back(back);
    TplOutput t;
    std::string error;
    if (!TPL_write("adbd", low ? 128 : 256, images, t, error)) {
      o.fail("adbd.tpl: " + error);
      return;
    }
    if (!TM_checkLayout(t.layout.c_str(), why) || !SHAPE_bankcheck(t.bank.data(), t.bank.size(), why)) {
      o.fail(std::string("adbd: ") + why);
      return;
    }
    o.put(dir + "adbd0.t3d", bytes);
    o.put(dir + "adbd.fsh", t.bank);
    o.put(dir + "adbd.tpl", {t.layout.begin(), t.layout.end()});
  }
}

// The goal, in a frame whose net hangs towards +z (the net) or -z (the
// frame parts and the shadow box): the mouth 456 wide and 152 high, the back
// frames 259 out and 218 behind the line.
constexpr double kMouthHalf = 228, kMouthHeight = 152, kPost = 6, kBackX = 259, kBackZ = 218, kTopZ = 100;

// How far the net reaches behind the line at a height, and how wide it is
// at a depth (it flares out to the back frames).
double netBack(double y) { return kBackZ - (kBackZ - kTopZ) * y / kMouthHeight; }
double netHalf(double z) { return kMouthHalf + (kBackX - kMouthHalf) * z / kBackZ; }

struct MeshBuilder {
  T3wModel m;
  T3wElement e;
  int vertex(V3 p, int pin = 0)
  {
    T3wVertex v;
    for (int k = 0; k < 3; k++)
      v.p1[k] = float(p[k]);
    v.rgb[0] = v.rgb[1] = v.rgb[2] = 255;
    v.spare = pin;
    m.vertices.push_back(v);
    return int(m.vertices.size()) - 1;
  }
  void quad(int a, int b, int c, int d, int material, float u1 = 0.98f, float v1 = 0.98f)
  {
    const float uv[4][2] = {{0.02f, 0.02f}, {u1, 0.02f}, {u1, v1}, {0.02f, v1}};
    const int idx[4] = {a, b, c, d};
    for (const auto &t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      T3wFace f;
      for (int k = 0; k < 3; k++) {
        f.v[k] = idx[t[size_t(k)]];
        f.uv[2 * k] = uv[t[size_t(k)]][0];
        f.uv[2 * k + 1] = uv[t[size_t(k)]][1];
      }
      f.material = material;
      e.faces.push_back(f);
    }
  }
  // A square bar of half-size r from p to q.
  void bar(V3 p, V3 q, double r, int material)
  {
    V3 d{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double &c : d)
      c /= len;
    const V3 ref = std::fabs(d[1]) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 u{d[1] * ref[2] - d[2] * ref[1], d[2] * ref[0] - d[0] * ref[2], d[0] * ref[1] - d[1] * ref[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double &c : u)
      c /= ul;
    const V3 w{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    int a[4], b[4];
    for (int k = 0; k < 4; k++) {
      const V3 off{r * (sx[k] * u[0] + sy[k] * w[0]), r * (sx[k] * u[1] + sy[k] * w[1]), r * (sx[k] * u[2] + sy[k] * w[2])};
      a[k] = vertex({p[0] + off[0], p[1] + off[1], p[2] + off[2]});
      b[k] = vertex({q[0] + off[0], q[1] + off[1], q[2] + off[2]});
    }
    for (int k = 0; k < 4; k++)
      quad(a[k], a[(k + 1) % 4], b[(k + 1) % 4], b[k], material, 0.98f, float(std::min(0.98, len / 160.0)));
    quad(b[0], b[1], b[2], b[3], material, 0.2f, 0.2f);
  }
  T3wModel done(const std::string &name, const std::string &element)
  {
    m.name = name;
    m.bones.push_back({});
    m.normals.push_back({{0, 1, 0}, 0});
    e.name = element;
    e.flags = 0x40;
    m.elements.push_back(e);
    return m;
  }
};

int clothIndex(int i, int j)
{
  if (i < 4)
    return j < 5 ? j + 5 * i : -1;
  if (i < 17)
    return j < 9 ? 20 + 9 * (i - 4) + j : -1;
  return j < 5 ? 137 + 5 * (i - 17) + j : -1;
}

// The net: its first 157 vertices are the cloth's grid, side panel, back
// and roof, other side panel; pinned (1) on the posts, the bar and the
// ground, the rest held back to their places (2). The back's edge columns
// that the cloth merges into the side panels are left out of every face.
T3wModel netModel()
{
  MeshBuilder b;
  b.m.materials.push_back({"netm", 0xFFFFFF, 0x80 | 0x800, {255, 255, 255}});
  for (int i = 0; i < 21; i++)
    for (int j = 0; j < 9; j++) {
      if (clothIndex(i, j) < 0)
        continue;
      double x, y, z;
      int pin;
      if (i < 4 || i > 16) {
        y = kMouthHeight * (i < 4 ? i : 20 - i) / 4.0;
        z = netBack(y) * j / 4.0;
        x = (i < 4 ? 1 : -1) * netHalf(z);
        pin = j == 0 || y == 0 ? 1 : 2;
      } else {
        if (j <= 4) {
          y = kMouthHeight;
          z = kTopZ * j / 4.0;
        } else {
          const double t = (j - 4) / 4.0;
          y = kMouthHeight * (1 - t);
          z = kTopZ + (kBackZ - kTopZ) * t;
        }
        x = (1 - 2.0 * (i - 4) / 12.0) * netHalf(z);
        pin = j == 0 || j == 8 ? 1 : 2;
      }
      const int v = b.vertex({x, y, z}, pin);
      if (v != clothIndex(i, j))
        return {};
    }
  // The surviving vertex of a cell (the side panels keep the seams).
  auto at = [](int i, int j) {
    if (i == 4 && j >= 5)
      return clothIndex(8 - j, 4);
    if (i == 16 && j >= 5)
      return clothIndex(12 + j, 4);
    return clothIndex(i, j);
  };
  for (int i = 0; i < 4; i++) // side panel: row 4 is the roof's edge
    for (int j = 0; j < 4; j++)
      b.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), 0);
  for (int i = 4; i < 16; i++)
    for (int j = 0; j < 8; j++)
      b.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), 0);
  for (int i = 16; i < 20; i++) // the other side: row 16 is the roof's edge
    for (int j = 0; j < 4; j++)
      b.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), 0);
  return b.done("net", "net");
}

// The front frame: two posts and the bar, white, the mouth between them.
T3wModel frontFrame()
{
  MeshBuilder b;
  b.m.materials.push_back({"post", 0xFFFFFF, 0x80, {255, 255, 255}});
  const double px = kMouthHalf + kPost;
  b.bar({-px, 0, 0}, {-px, kMouthHeight + 2 * kPost, 0}, kPost, 0);
  b.bar({px, 0, 0}, {px, kMouthHeight + 2 * kPost, 0}, kPost, 0);
  b.bar({-px - kPost, kMouthHeight + kPost, 0}, {px + kPost, kMouthHeight + kPost, 0}, kPost, 0);
  return b.done("pcgoalf", "frame");
}

// A back frame at the back corner (side -1 left, 1 right; the net towards
// -z): the ground rail and the top rail forward to the post, the stay up to
// the net's top back corner.
T3wModel backFrame(int side)
{
  MeshBuilder b;
  b.m.materials.push_back({"post", 0xFFFFFF, 0x80, {255, 255, 255}});
  const double r = 3, toPost = -side * (kBackX - kMouthHalf - kPost);
  const V3 foot{0, 0, 0}, postFoot{toPost, 0, kBackZ};
  const V3 top{-side * (kBackX - netHalf(kTopZ)), kMouthHeight, kBackZ - kTopZ}, postTop{toPost, kMouthHeight, kBackZ};
  b.bar(foot, postFoot, r, 0);
  b.bar(foot, top, r, 0);
  b.bar(top, postTop, r, 0);
  return b.done(side < 0 ? "pcgoall" : "pcgoalr", "frame");
}

// The shadow box: the net's volume (towards -z), whose flattened shadow
// falls under the net.
T3wModel netCube()
{
  MeshBuilder b;
  b.m.materials.push_back({"nshd", 0xFFFFFF, 0x80, {255, 255, 255}});
  int c[2][4];
  for (int s = 0; s < 2; s++) {
    const double sx = s ? 1 : -1;
    c[s][0] = b.vertex({sx * kMouthHalf, 0, 0});
    c[s][1] = b.vertex({sx * kMouthHalf, kMouthHeight, 0});
    c[s][2] = b.vertex({sx * netHalf(kTopZ), kMouthHeight, -kTopZ});
    c[s][3] = b.vertex({sx * netHalf(kBackZ), 0, -kBackZ});
  }
  b.quad(c[0][1], c[1][1], c[1][2], c[0][2], 0); // roof
  b.quad(c[0][2], c[1][2], c[1][3], c[0][3], 0); // back
  b.quad(c[0][0], c[0][1], c[0][2], c[0][3], 0); // sides
  b.quad(c[1][0], c[1][3], c[1][2], c[1][1], 0);
  return b.done("netcube", "box");
}

void writeGoals(Out &o)
{
  const struct {
    const char *path;
    T3wModel model;
  } models[] = {{"enviro/net.t3d", netModel()},
                {"enviro/pcgoalf.t3d", frontFrame()},
                {"enviro/pcgoall.t3d", backFrame(-1)},
                {"enviro/pcgoalr.t3d", backFrame(1)},
                {"enviro/netcube.t3d", netCube()}};
  for (const auto &m : models) {
    if (m.model.vertices.empty()) {
      o.fail(std::string(m.path) + ": the cloth's grid out of order");
      continue;
    }
    const std::vector<uint8_t> bytes = T3W_write(m.model);
    char why[256] = {};
    if (!T3D_checkFile(bytes.data(), bytes.size(), nullptr, why))
      o.fail(std::string(m.path) + ": " + why);
    else
      o.put(m.path, bytes);
  }
  // The net's shadow: a soft dark mesh.
  TplImage shadow{"nshd", 32, 32, {}, 1};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      shadow.pixels.push_back((x % 4 == 0 || y % 4 == 0) ? 0x90000000u : 0x40000000u);
  TplOutput t;
  std::string error;
  char why[256] = {};
  if (!TPL_write("nshd", 32, {shadow}, t, error) || !TM_checkLayout(t.layout.c_str(), why) ||
      !SHAPE_bankcheck(t.bank.data(), t.bank.size(), why)) {
    o.fail("netshadow: " + error + why);
    return;
  }
  o.put("enviro/netshadow.fsh", t.bank);
  o.put("enviro/netshadow.tpl", {t.layout.begin(), t.layout.end()});
}

// A face with its own texture coordinates (v 0 the image's top row).
void face(T3wElement &e, int a, int b, int c, const float uv[6], int material)
{
  T3wFace f;
  f.v[0] = a, f.v[1] = b, f.v[2] = c;
  for (int k = 0; k < 6; k++)
    f.uv[k] = uv[k];
  f.material = material;
  e.faces.push_back(f);
}

// A face seen from both sides: the driver culls clockwise triangles, and
// double-sided elements are sent as they are.
void twoSided(T3wElement &e, int a, int b, int c, const float uv[6], int material)
{
  face(e, a, b, c, uv, material);
  const float back[6] = {uv[0], uv[1], uv[4], uv[5], uv[2], uv[3]};
  face(e, a, c, b, back, material);
}

// A corner flag: a thin white pole 96 high and the cloth at its top, 32
// long and 18 deep, towards +x. The cloth's material "flag" takes its
// frames from the timeline.
T3wModel flagModel()
{
  MeshBuilder b;
  b.m.materials.push_back({"post", 0xFFFFFF, 0x80, {255, 255, 255}});
  b.m.materials.push_back({"flag", 0xFFFFFF, 0x80 | 0x1000, {255, 255, 255}});
  b.bar({0, 0, 0}, {0, 98, 0}, 1.2, 0);
  const int p0 = b.vertex({0.5, 97, 0}), p1 = b.vertex({32.5, 97, 0}), p2 = b.vertex({32.5, 79, 0}),
            p3 = b.vertex({0.5, 79, 0});
  const float t1[6] = {0.01f, 0.01f, 0.99f, 0.01f, 0.99f, 0.99f}, t2[6] = {0.01f, 0.01f, 0.99f, 0.99f, 0.01f, 0.99f};
  twoSided(b.e, p0, p1, p2, t1, 1);
  twoSided(b.e, p0, p2, p3, t2, 1);
  return b.done("flag", "flag");
}

// A water bottle standing on the ground: an eight-sided body 20 high, a
// shoulder and a cap, 26 in all.
T3wModel bottleModel()
{
  MeshBuilder b;
  b.m.materials.push_back({"bttl", 0xFFFFFF, 0x80, {255, 255, 255}});
  const struct {
    double y, r, v;
  } rings[] = {{0, 4.4, 0.99}, {3, 4.6, 0.88}, {17, 4.6, 0.4}, {21, 2.2, 0.2}, {22.5, 1.9, 0.12}, {26, 1.9, 0.01}};
  constexpr int kSides = 8;
  int ring[6][kSides + 1];
  for (int i = 0; i < 6; i++)
    for (int k = 0; k <= kSides; k++) {
      const double a = 2 * 3.14159265358979 * k / kSides;
      ring[i][k] = b.vertex({rings[i].r * std::cos(a), rings[i].y, rings[i].r * std::sin(a)});
    }
  for (int i = 0; i < 5; i++)
    for (int k = 0; k < kSides; k++) {
      const float u0 = float(k) / kSides, u1 = float(k + 1) / kSides, v0 = float(rings[i].v),
                  v1 = float(rings[i + 1].v);
      const float t1[6] = {u0, v0, u0, v1, u1, v1}, t2[6] = {u0, v0, u1, v1, u1, v0};
      face(b.e, ring[i][k], ring[i + 1][k], ring[i + 1][k + 1], t1, 0);
      face(b.e, ring[i][k], ring[i + 1][k + 1], ring[i][k + 1], t2, 0);
    }
  const int top = b.vertex({0, 26, 0});
  const float cap[6] = {0.5f, 0.02f, 0.3f, 0.05f, 0.7f, 0.05f};
  for (int k = 0; k < kSides; k++)
    face(b.e, top, ring[5][k + 1], ring[5][k], cap, 0);
  return b.done("bottle", "bottle");
}

void put32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
  for (int k = 0; k < 4; k++)
    out[at + size_t(k)] = uint8_t(v >> (8 * k));
}
void put16(std::vector<uint8_t> &out, size_t at, uint16_t v)
{
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

struct TxbKeyLine {
  std::string channel;
  std::vector<std::string> frames;
  int speed, loops, pingpong, start;
};

// The flag's timeline from content/render/flag.txt: one animation, its keys
// on their channels, the frames' names.
bool readFlagTimeline(const std::string &path, std::string &animation, std::vector<TxbKeyLine> &keys)
{
  const bool read = db_readrows(path, [&](int n, const std::vector<std::string> &f) {
    if (f.size() == 2 && f[0] == "animation" && !f[1].empty() && f[1].size() < 16) {
      animation = f[1];
      return true;
    }
    if (f.size() == 7 && f[0] == "key" && !f[1].empty() && f[1].size() < 16) {
      TxbKeyLine k{f[1], {}, std::atoi(f[3].c_str()), std::atoi(f[4].c_str()), std::atoi(f[5].c_str()),
                   std::atoi(f[6].c_str())};
      std::stringstream fs(f[2]);
      for (std::string x; fs >> x;)
        if (x.size() < 16)
          k.frames.push_back(x);
      if (!k.frames.empty() && k.speed > 0 && k.speed < 32768 && k.start >= 0 && k.start < 65536) {
        keys.push_back(k);
        return true;
      }
    }
    std::fprintf(stderr, "databuild: %s:%d: not an animation or key line\n", path.c_str(), n);
    return false;
  });
  if (!read)
    return false;
  if (animation.empty() || keys.empty() || keys.size() > 16) {
    std::fprintf(stderr, "databuild: %s: want one animation and 1 to 16 keys\n", path.c_str());
    return false;
  }
  return true;
}

// The timeline file: a 52-byte header (counts and offsets from the start),
// then the channels, frame entries, keys, the animation and the names.
std::vector<uint8_t> flagTimeline(const std::string &animation, const std::vector<TxbKeyLine> &keys)
{
  std::vector<std::string> channels, names;
  auto indexIn = [](std::vector<std::string> &v, const std::string &s) {
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] == s)
        return int(i);
    v.push_back(s);
    return int(v.size()) - 1;
  };
  size_t frames = 0;
  for (const TxbKeyLine &k : keys) {
    indexIn(channels, k.channel);
    frames += k.frames.size();
    for (const std::string &f : k.frames)
      indexIn(names, f);
  }
  const size_t oCh = 52, oFr = oCh + 28 * channels.size(), oKey = oFr + 8 * frames, oAn = oKey + 24 * keys.size(),
               oNm = oAn + 100, end = oNm + 16 * names.size();
  std::vector<uint8_t> out(end, 0);
  std::memcpy(out.data(), "TXB flag", 8);
  const size_t header[10] = {channels.size(), oCh, frames, oFr, keys.size(), oKey, 1, oAn, names.size(), oNm};
  for (int i = 0; i < 10; i++)
    put32(out, 12 + 4 * size_t(i), uint32_t(header[i]));
  for (size_t c = 0; c < channels.size(); c++) {
    std::memcpy(out.data() + oCh + 28 * c, channels[c].c_str(), channels[c].size());
    put16(out, oCh + 28 * c + 20, 0xFFFF); // no slot until the first frame
  }
  size_t frame = 0;
  for (size_t i = 0; i < keys.size(); i++) {
    const TxbKeyLine &k = keys[i];
    const size_t at = oKey + 24 * i;
    put32(out, at, uint32_t(oCh + 28 * size_t(indexIn(channels, k.channel))));
    put32(out, at + 4, uint32_t(oFr + 8 * frame));
    put16(out, at + 8, uint16_t(k.frames.size()));
    put16(out, at + 10, uint16_t(k.start));
    put16(out, at + 12, uint16_t(k.loops));
    put16(out, at + 14, uint16_t(k.speed));
    put16(out, at + 16, uint16_t(k.pingpong ? 1 : 0));
    for (const std::string &f : k.frames) {
      put16(out, oFr + 8 * frame, uint16_t(indexIn(names, f)));
      frame++;
    }
  }
  std::memcpy(out.data() + oAn, animation.c_str(), animation.size());
  put32(out, oAn + 16, uint32_t(keys.size()));
  put32(out, oAn + 20, uint32_t(oKey));
  for (size_t i = 0; i < names.size(); i++)
    std::memcpy(out.data() + oNm + 16 * i, names[i].c_str(), names[i].size());
  return out;
}

bool writeSmallObjects(Out &o)
{
  std::string animation;
  std::vector<TxbKeyLine> keys;
  if (!readFlagTimeline(o.ctx.content + "/render/flag.txt", animation, keys))
    return false;
  // Every frame the timeline names must be an image of the misc page.
  std::vector<std::string> misc;
  for (const TplImage &im : RM_miscImages(false))
    misc.push_back(im.name);
  for (const TxbKeyLine &k : keys)
    for (const std::string &f : k.frames)
      if (std::find(misc.begin(), misc.end(), f) == misc.end()) {
        o.fail("flag.txt: the misc page has no image " + f);
        return false;
      }
  std::vector<uint8_t> txb = flagTimeline(animation, keys);
  Timeline check;
  if (!Timeline_relocate(txb.data(), txb.size(), "flag.txb", &check) || check.animations.size() != 1) {
    o.fail("flag.txb: refused by the timeline reader");
    return false;
  }
  o.put("enviro/flag.txb", txb);
  const struct {
    const char *path;
    T3wModel model;
  } models[] = {{"enviro/flag.t3d", flagModel()}, {"enviro/bottle.t3d", bottleModel()}};
  for (const auto &m : models) {
    const std::vector<uint8_t> bytes = T3W_write(m.model);
    char why[256] = {};
    if (!T3D_checkFile(bytes.data(), bytes.size(), nullptr, why)) {
      o.fail(std::string(m.path) + ": " + why);
      return false;
    }
    o.put(m.path, bytes);
  }
  return true;
}

// The set-play arrow: five bendable segments of 26 (bones 1 to 5, each
// joined to the one before at its end) and a head, 144 long in all,
// running from the tail at the ball along -x of bone 1 (the draw turns it
// a quarter turn onto the aim). The band's texture runs from the tail (u 0)
// to the head. The shadow is the same shape, flat and untextured.
constexpr int ARROW_WIDTH = 104; // the gauge's row, a byte a texel
constexpr double kSegment = 26, kBodyHalf = 9, kHeadHalf = 16, kHead = 14;

T3wModel arrowModel(bool shadow)
{
  T3wModel m;
  m.name = shadow ? "shadow" : "arrow";
  m.bones.push_back({});
  for (int b = 1; b <= 5; b++) {
    T3wBone bone;
    bone.parent = b - 1;
    bone.pos[0] = b == 1 ? 0.0f : float(-kSegment);
    m.bones.push_back(bone);
  }
  m.normals.push_back({{0, 1, 0}, 0});
  if (shadow)
    m.materials.push_back({"arsh", 0x101010, 0, {16, 16, 16}});
  else
    m.materials.push_back({"arem", 0xFFFFFF, 0x80 | 0x800, {255, 255, 255}});
  const double y = shadow ? 1.5 : 0.0;
  auto vertex = [&](int bone, double x, double z) {
    T3wVertex v;
    v.bone1 = bone;
    v.p1[0] = float(x);
    v.p1[1] = float(y);
    v.p1[2] = float(z);
    v.rgb[0] = v.rgb[1] = v.rgb[2] = shadow ? 16 : 255;
    m.vertices.push_back(v);
    return int(m.vertices.size()) - 1;
  };
  T3wElement e;
  e.name = shadow ? "shadow" : "arrow";
  e.flags = 0x40;
  const double total = 5 * kSegment + kHead;
  const float v0 = 1.5f / 16, v1 = 14.5f / 16;
  for (int k = 1; k <= 5; k++) {
    const int a = vertex(k, 0, -kBodyHalf), b = vertex(k, 0, kBodyHalf);
    const int c = k < 5 ? vertex(k + 1, 0, kBodyHalf) : vertex(5, -kSegment, kBodyHalf);
    const int d = k < 5 ? vertex(k + 1, 0, -kBodyHalf) : vertex(5, -kSegment, -kBodyHalf);
    const float u0 = float((k - 1) * kSegment / total), u1 = float(k * kSegment / total);
    const float t1[6] = {u0, v0, u0, v1, u1, v1}, t2[6] = {u0, v0, u1, v1, u1, v0};
    twoSided(e, a, b, c, t1, 0);
    twoSided(e, a, c, d, t2, 0);
  }
  const int l = vertex(5, -kSegment, -kHeadHalf), r = vertex(5, -kSegment, kHeadHalf),
            tip = vertex(5, -kSegment - kHead, 0);
  const float uh = float(5 * kSegment / total), head[6] = {uh, 0.07f, uh, 0.93f, 0.99f, 0.5f};
  twoSided(e, l, r, tip, head, 0);
  m.elements.push_back(e);
  return m;
}

// The gauge images, 104 x 16: "arfl" full (yellow at the tail to red at the
// head), "arem" empty (a pale grey band) and "arpt" the live image as
// loaded (empty). Their first row lists every colour of the three in one
// order, so all three get one colour table and rows can be copied between
// them; the arrow's texture coordinates keep off that row.
std::vector<TplImage> arrowImages()
{
  const uint32_t outline = 0xFF281408u, pale = 0xFFC4C6BEu;
  std::vector<uint32_t> ramp;
  for (int k = 0; k < 8; k++) {
    const uint32_t r = uint32_t(250 - 20 * k / 7), g = uint32_t(220 - 180 * k / 7), b = uint32_t(40 - 10 * k / 7);
    ramp.push_back(0xFF000000u | r << 16 | g << 8 | b);
  }
  std::vector<uint32_t> strip = {outline, pale};
  strip.insert(strip.end(), ramp.begin(), ramp.end());
  auto image = [&](const char *name, bool full) {
    TplImage im{name, ARROW_WIDTH, 16, {}, 1};
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < ARROW_WIDTH; x++) {
        uint32_t c;
        if (y == 0)
          c = x < int(strip.size()) ? strip[size_t(x)] : outline;
        else if (y == 1 || y >= 14 || x == 0)
          c = outline;
        else
          c = full ? ramp[size_t(x * 8 / ARROW_WIDTH)] : pale;
        im.pixels.push_back(c);
      }
    return im;
  };
  return {image("arpt", false), image("arfl", true), image("arem", false)};
}

bool writeArrow(Out &o)
{
  for (bool shadow : {false, true}) {
    const T3wModel model = arrowModel(shadow);
    const std::vector<uint8_t> bytes = T3W_write(model);
    char why[256] = {};
    const std::string path = shadow ? "enviro/shadow.t3d" : "enviro/arrow.t3d";
    if (!T3D_checkFile(bytes.data(), bytes.size(), nullptr, why)) {
      o.fail(path + ": " + why);
      return false;
    }
    o.put(path, bytes);
  }
  TplOutput t;
  std::string error;
  char why[256] = {};
  if (!TPL_write("arrw", 128, arrowImages(), t, error) || !TM_checkLayout(t.layout.c_str(), why) ||
      !SHAPE_bankcheck(t.bank.data(), t.bank.size(), why)) {
    o.fail("arrow: " + error + why);
    return false;
  }
  // One colour table for the three gauge images, rows of 104 bytes.
  const ShapeBank *bank = reinterpret_cast<const ShapeBank *>(t.bank.data());
  const Shape *shapes[3] = {SHAPE_bankfind(bank, "arpt"), SHAPE_bankfind(bank, "arfl"), SHAPE_bankfind(bank, "arem")};
  for (const Shape *s : shapes)
    if (!s || SHAPE_rowbytes(s) != ARROW_WIDTH || !SHAPE_clut(const_cast<Shape *>(s)) ||
        std::memcmp(SHAPE_clut(const_cast<Shape *>(s)), SHAPE_clut(const_cast<Shape *>(shapes[0])), 16 + 1024)) {
      o.fail("arrow.fsh: the gauge images differ in their rows or colour tables");
      return false;
    }
  o.put("enviro/arrow.fsh", t.bank);
  o.put("enviro/arrow.tpl", {t.layout.begin(), t.layout.end()});
  return true;
}

// The player markers: "spot.t3d", a flat square 96 across lying just
// above the ground, its one material "sptx" taking the marker image; and
// "indic.fsh"/"indic.tpl", the marker images, white on transparent so the
// draw's colour tints them: the disc and rings under players, the shot-
// power rings filling clockwise, the save wedge, the injury cross, the
// target, the button icons lettered as the keys and pad buttons they show
// and the border arrows pointing along +x (angle 0).
T3wModel spotModel()
{
  MeshBuilder b;
  b.m.materials.push_back({"sptx", 0xFFFFFF, 0x40 | 0x80 | 0x800, {255, 255, 255}});
  const double h = 48, y = 1;
  const int a = b.vertex({-h, y, -h}), c = b.vertex({h, y, -h}), e = b.vertex({h, y, h}), f = b.vertex({-h, y, h});
  const float t1[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, t2[6] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
  twoSided(b.e, a, c, e, t1, 0);
  twoSided(b.e, a, e, f, t2, 0);
  return b.done("spot", "spot");
}

std::vector<TplImage> markerImages()
{
  constexpr int N = 32;
  const double pi = 3.14159265358979;
  auto image = [&](const std::string &name, auto alphaAt) {
    TplImage im{name, N, N, {}, 1};
    for (int y = 0; y < N; y++)
      for (int x = 0; x < N; x++) {
        const double dx = x + 0.5 - N / 2.0, dy = y + 0.5 - N / 2.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double a = alphaAt(dx, dy, r, x, y);
        const uint32_t al = uint32_t(std::lround(255 * std::clamp(a, 0.0, 1.0)));
        im.pixels.push_back(al << 24 | 0xFFFFFFu);
      }
    return im;
  };
  // Coverage of a band between two radii, softened over a pixel.
  auto band = [](double r, double inner, double outer) {
    return std::clamp(std::min(r - inner + 0.5, outer - r + 0.5), 0.0, 1.0);
  };
  std::vector<TplImage> out;
  out.push_back(image("poss", [&](double, double, double r, int, int) { return band(r, 0, 15) * 0.55 + band(r, 12, 15) * 0.45; }));
  out.push_back(image("plyr", [&](double, double, double r, int, int) { return band(r, 11, 15); }));
  out.push_back(image("dftc", [&](double, double, double r, int, int) { return band(r, 13, 15) + band(r, 7, 9); }));
  out.push_back(image("psav", [&](double dx, double dy, double r, int, int) {
    return std::abs(std::atan2(dy, dx)) < 0.5 ? band(r, 4, 15) : 0.0;
  }));
  for (int level = 0; level <= 8; level++) {
    const std::string name = level == 0 ? "ftem" : "ftp" + std::to_string(level);
    out.push_back(image(name, [&, level](double dx, double dy, double r, int, int) {
      double turn = std::atan2(dx, -dy) / (2 * pi);
      if (turn < 0)
        turn += 1;
      const double filled = turn < level / 8.0 ? band(r, 8, 15) : 0.0;
      return std::max(filled, band(r, 13, 15) * 0.6);
    }));
  }
  out.push_back(image("injr", [&](double dx, double dy, double r, int, int) {
    const bool cross = (std::abs(dx) < 3.5 && std::abs(dy) < 11) || (std::abs(dy) < 3.5 && std::abs(dx) < 11);
    return cross ? 1.0 : band(r, 13, 15);
  }));
  out.push_back(image("trgt", [&](double dx, double dy, double r, int, int) {
    const bool hair = (std::abs(dx) < 1 || std::abs(dy) < 1) && r < 15;
    return hair ? 1.0 : std::max(band(r, 12, 14), band(r, 5, 7));
  }));
  const struct {
    const char *slot;
    char letter;
  } buttons[] = {{"pcxx", 'X'}, {"pcyy", 'Y'}, {"pcbb", 'B'}, {"pccc", 'C'}, {"pcp9", '9'},
                 {"kyaa", 'A'}, {"kydd", 'D'}, {"kyqq", 'Q'}, {"kyww", 'W'}, {"kyzz", 'Z'}};
  // A button: a disc with its letter cut out, three texels a glyph column.
  for (const auto &bt : buttons) {
    const uint8_t *g = glyph(bt.letter);
    out.push_back(image(bt.slot, [&, g](double, double, double r, int x, int y) {
      const int gx = (x - 8) / 3, gy = (y - 5) / 3;
      const bool ink = x >= 8 && y >= 5 && gx < 5 && gy < 7 && (g[gy] >> (4 - gx) & 1);
      return ink ? 0.0 : band(r, 0, 15);
    }));
  }
  // The border arrows: a head pointing along +x; the offside one hollow.
  for (const char *name : {"ofsc", "psre"}) {
    const bool hollow = name[0] == 'o';
    out.push_back(image(name, [&, hollow](double dx, double dy, double, int, int) {
      const double reach = (14 - dx) * 0.6; // half height at dx
      const bool in = dx > -12 && dx < 14 && std::abs(dy) < reach;
      const bool inner = dx > -8 && dx < 9 && std::abs(dy) < (9 - dx) * 0.6 - 1;
      return in && !(hollow && inner) ? 1.0 : 0.0;
    }));
  }
  return out;
}

bool writeMarkers(Out &o)
{
  const std::vector<uint8_t> bytes = T3W_write(spotModel());
  char why[256] = {};
  if (!T3D_checkFile(bytes.data(), bytes.size(), nullptr, why)) {
    o.fail(std::string("enviro/spot.t3d: ") + why);
    return false;
  }
  o.put("enviro/spot.t3d", bytes);
  TplOutput t;
  std::string error;
  if (!TPL_write("indc", 256, markerImages(), t, error) || !TM_checkLayout(t.layout.c_str(), why) ||
      !SHAPE_bankcheck(t.bank.data(), t.bank.size(), why)) {
    o.fail("indic: " + error + why);
    return false;
  }
  o.put("enviro/indic.fsh", t.bank);
  o.put("enviro/indic.tpl", {t.layout.begin(), t.layout.end()});
  return true;
}

} // namespace

int db_stage_props(const BuildContext &ctx)
{
  Out o{ctx};
  std::vector<Sponsor> sponsors;
  if (!readSponsors(ctx.content + "/render/adboards.txt", sponsors))
    return 1;
  writeBoards(o, sponsors);
  writeGoals(o);
  writeSmallObjects(o);
  writeArrow(o);
  writeMarkers(o);
  return o.ok ? 0 : 1;
}
