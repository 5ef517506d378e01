// The pitch-side objects: the advertising boards round the pitch, a ring of
// panels with the invented sponsors of content/render/adboards.txt lettered
// on them, at two levels of detail. Checked as the game will read them.
#include "tools/data/databuild.h"
#include "tools/t3dwrite/t3dwrite.h"

#include "mosk/cmn/shape.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"

#include <array>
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

std::string trim(const std::string &s)
{
  const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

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
    const float uv[4][2] = {{0.01f, 0.02f}, {0.99f, 0.02f}, {0.99f, 0.98f}, {0.01f, 0.98f}};
    for (const auto &t : {std::array<int, 3>{0, 2, 1}, std::array<int, 3>{0, 3, 2}}) {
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
  std::vector<uint8_t> bytes;
  if (!db_readfile(path, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", path.c_str());
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (trim(line).empty() || trim(line)[0] == '#')
      continue;
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, '|');)
      f.push_back(trim(x));
    bool ok = f.size() == 3 && !f[0].empty() && f[0].size() <= 14;
    for (char c : ok ? f[0] : std::string())
      ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ');
    if (!ok) {
      std::fprintf(stderr, "databuild: %s:%d: not a sponsor line\n", path.c_str(), n);
      return false;
    }
    out.push_back({f[0], uint32_t(std::strtoul(f[1].c_str(), nullptr, 16)) & 0xFFFFFF,
                   uint32_t(std::strtoul(f[2].c_str(), nullptr, 16)) & 0xFFFFFF});
  }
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

} // namespace

int db_stage_props(const BuildContext &ctx)
{
  Out o{ctx};
  std::vector<Sponsor> sponsors;
  if (!readSponsors(ctx.content + "/render/adboards.txt", sponsors))
    return 1;
  writeBoards(o, sponsors);
  return o.ok ? 0 : 1;
}
