// The players' content: the face library of 155 80 x 80 4-bit faces, each
// a whole face of shades of the skin palette (0 darkest, 15 lightest), drawn
// from a seeded set of proportions, and the skin and hair palettes the
// faces, heads and hair are shown with.
#include "tools/data/databuild.h"
#include "tools/data/player_kits.h"
#include "tools/data/player_models.h"
#include "tools/data/stage_kqdb.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/t3d/tm.h"
#include "pc/source/t3d/t3dmodel.h"

#include "mosk/cmn/shape.h"
#include "pc/source/rm/rmface.h"
#include "pc/source/rm/rmshirt.h"
#include "tools/fshwrite/fshwrite.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int writeKits(const BuildContext &ctx);

// Four skin tones, lightest shade first: highlight, mid and shadow colours
// that the 16-step ramp passes through.
struct Tone {
  float hi[3], mid[3], lo[3];
};
const Tone kSkin[4] = {
    {{255, 226, 204}, {226, 170, 138}, {120, 70, 52}},  // fair
    {{240, 204, 160}, {200, 146, 100}, {100, 62, 36}},  // olive
    {{204, 150, 106}, {150, 96, 60}, {62, 36, 22}},     // brown
    {{150, 104, 76}, {96, 60, 40}, {30, 18, 12}},       // dark
};

// Hair palettes 0..7: black, dark brown, brown, chestnut, auburn, blond,
// fair blond and grey, each from its darkest to its lightest shade.
const float kHair[8][2][3] = {
    {{8, 8, 10}, {70, 64, 60}},     {{24, 14, 8}, {110, 74, 46}},   {{40, 24, 12}, {150, 104, 64}},
    {{50, 22, 10}, {170, 96, 50}},  {{60, 18, 8}, {196, 92, 44}},   {{96, 70, 30}, {236, 204, 130}},
    {{130, 110, 70}, {250, 236, 190}}, {{70, 70, 72}, {220, 220, 222}}};

std::vector<uint8_t> skinPalette(int tone)
{
  const Tone &t = kSkin[tone];
  std::vector<uint8_t> p(256 * 3);
  for (int e = 0; e < 256; e++) {
    // 0..15 the ramp from near black through shadow and mid to highlight;
    // 16..31 a deeper shadow ramp (blend targets of the head palettes); the
    // rest repeat the ramp.
    float s = e < 16 ? float(e) / 15.0f : e < 32 ? float(e - 16) / 30.0f : float(e % 16) / 15.0f;
    for (int c = 0; c < 3; c++) {
      float v;
      if (s < 0.12f)
        v = t.lo[c] * 0.25f + (t.lo[c] * 0.75f) * (s / 0.12f);
      else if (s < 0.6f)
        v = t.lo[c] + (t.mid[c] - t.lo[c]) * ((s - 0.12f) / 0.48f);
      else
        v = t.mid[c] + (t.hi[c] - t.mid[c]) * ((s - 0.6f) / 0.4f);
      p[size_t(e) * 3 + size_t(c)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  return p;
}

std::vector<uint8_t> hairPalette(int n)
{
  std::vector<uint8_t> p(256 * 3);
  for (int e = 0; e < 256; e++) {
    const float s = float(e % 16) / 15.0f;
    for (int c = 0; c < 3; c++)
      p[size_t(e) * 3 + size_t(c)] =
          uint8_t(std::lround(kHair[n][0][c] + (kHair[n][1][c] - kHair[n][0][c]) * s));
  }
  return p;
}

// The faces' own generator (SplitMix64): each face's proportions come from
// its index alone, well mixed from the first draw on.
struct FaceRandom {
  uint64_t s;
  uint32_t next()
  {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 8);
  }
};

float frand(FaceRandom &r, float lo, float hi) { return lo + (hi - lo) * float(r.next() % 10000) / 9999.0f; }

// A soft ellipse mask: 1 inside, falling to 0 over the edge width.
float blob(float x, float y, float cx, float cy, float rx, float ry, float edge = 1.0f)
{
  const float dx = (x - cx) / rx, dy = (y - cy) / ry;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float r = std::min(rx, ry);
  return std::clamp((1.0f - d) * r / edge, 0.0f, 1.0f);
}

// One face: shades 0..15 in 80 x 80 floats, then packed two pixels a byte
// (the left pixel in the low nibble).
std::vector<uint8_t> drawFace(int index)
{
  FaceRandom r{0xFACE0000ull + uint64_t(index)};
  const float base = frand(r, 9.2f, 10.6f);
  const float eyeSep = frand(r, 8.5f, 11.0f), eyeW = frand(r, 5.0f, 6.4f), eyeH = frand(r, 2.0f, 2.9f);
  const float eyeY = frand(r, 30.0f, 32.5f);
  const float browY = eyeY - frand(r, 4.0f, 6.0f), browT = frand(r, 1.4f, 2.6f), browDark = frand(r, 4.0f, 7.0f);
  const float browSlope = frand(r, -0.12f, 0.12f);
  const float noseEnd = frand(r, 44.0f, 49.0f), noseW = frand(r, 3.5f, 6.0f);
  const float mouthY = frand(r, 55.0f, 59.0f), mouthW = frand(r, 7.0f, 11.0f), lip = frand(r, 1.2f, 2.6f);
  const float jaw = frand(r, 0.85f, 1.15f), chinY = frand(r, 68.0f, 73.0f);
  const float cheek = frand(r, 0.5f, 1.8f);
  const int beardRoll = int(r.next() % 100);
  const int beard = beardRoll < 68 ? 0 : beardRoll < 84 ? 1 : beardRoll < 92 ? 2 : 3; // none, stubble, moustache, full
  const float iris = frand(r, 1.0f, 4.0f);
  const bool lines = r.next() % 5 == 0;

  std::vector<float> v(FACE_SIZE * FACE_SIZE);
  for (int y = 0; y < FACE_SIZE; y++)
    for (int x = 0; x < FACE_SIZE; x++) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const float dx = (fx - 40.0f) / 40.0f;
      // The face's roundness: light from the front and a little above, the
      // sides turning into shadow, more so towards the jaw.
      float s = base + 1.2f - 4.5f * dx * dx * dx * dx - 1.5f * dx * dx;
      const float jawLine = 40.0f * jaw * (1.0f - std::pow(std::max(0.0f, fy - 50.0f) / 34.0f, 2.0f));
      if (fy > 50.0f && std::fabs(fx - 40.0f) > jawLine)
        s -= std::min(4.0f, (std::fabs(fx - 40.0f) - jawLine) * 0.5f);
      s += 0.8f * blob(fx, fy, 40.0f, 14.0f, 18.0f, 10.0f, 8.0f);                // forehead
      s -= cheek * blob(fx, fy, 40.0f - 15.0f, 46.0f, 7.0f, 8.0f, 7.0f);         // under the cheekbones
      s -= cheek * blob(fx, fy, 40.0f + 15.0f, 46.0f, 7.0f, 8.0f, 7.0f);
      s += 0.8f * blob(fx, fy, 40.0f - 13.0f, 40.0f, 5.0f, 3.0f, 3.0f);          // cheekbones
      s += 0.8f * blob(fx, fy, 40.0f + 13.0f, 40.0f, 5.0f, 3.0f, 3.0f);
      // Eye sockets and the brow ridge above them.
      for (int side = -1; side <= 1; side += 2) {
        const float ex = 40.0f + float(side) * eyeSep;
        s -= 1.8f * blob(fx, fy, ex, eyeY - 0.5f, eyeW + 2.5f, eyeH + 2.5f, 3.0f);
        const float by = browY + browSlope * float(side) * (fx - ex);
        s -= browDark * blob(fx, fy, ex + float(side) * 0.8f, by, eyeW + 1.8f, browT, 0.8f);
        // The eye: white, iris, pupil and the dark upper lid.
        const float eye = blob(fx, fy, ex, eyeY, eyeW, eyeH, 0.7f);
        if (eye > 0.0f) {
          float e = 13.0f;
          if (blob(fx, fy, ex, eyeY, 1.8f, 1.8f, 0.5f) > 0.3f)
            e = iris;
          if (blob(fx, fy, ex, eyeY, 0.8f, 0.8f, 0.4f) > 0.5f)
            e = 0.5f;
          if (fy < eyeY - eyeH * 0.55f)
            e = 2.0f;
          s = s * (1.0f - eye) + e * eye;
        }
        // Nostrils.
        s -= 5.0f * blob(fx, fy, 40.0f + float(side) * noseW * 0.5f, noseEnd - 0.5f, 1.4f, 0.9f, 0.6f);
        // The crease from the nose to the mouth's corner.
        if (lines || beard == 0) {
          const float t = (fy - noseEnd) / (mouthY - noseEnd + 2.0f);
          if (t > 0.0f && t < 1.0f) {
            const float cx = 40.0f + float(side) * (noseW + 1.5f + t * 3.0f);
            s -= (lines ? 1.8f : 0.8f) * std::max(0.0f, 1.0f - std::fabs(fx - cx) / 1.2f);
          }
        }
      }
      // The nose: a lit ridge, shadow down its sides, a lit tip.
      if (fy > eyeY - 2.0f && fy < noseEnd + 1.0f) {
        const float t = (fy - (eyeY - 2.0f)) / (noseEnd - eyeY + 3.0f);
        const float w = 1.5f + t * noseW * 0.6f;
        const float ax = std::fabs(fx - 40.0f);
        if (ax < w * 0.5f)
          s += 0.6f * t;
        else if (ax < w + 1.5f)
          s -= 2.2f * t;
      }
      s += 1.5f * blob(fx, fy, 40.0f, noseEnd - 2.0f, noseW * 0.55f, 2.0f, 1.5f);
      s -= 2.5f * blob(fx, fy, 40.0f, noseEnd + 1.2f, noseW * 0.7f, 0.9f, 0.8f); // under the nose
      // The mouth: the parting line, upper lip darker than the lower, the
      // shadow under the lower lip.
      const float m = blob(fx, fy, 40.0f, mouthY, mouthW, 0.7f, 0.6f);
      s -= 8.0f * m;
      s -= 3.2f * blob(fx, fy, 40.0f, mouthY - lip * 0.6f, mouthW * 0.85f, lip * 0.7f, 0.8f);
      s -= 1.8f * blob(fx, fy, 40.0f, mouthY + lip * 0.8f, mouthW * 0.75f, lip * 0.8f, 0.8f);
      s -= 1.8f * blob(fx, fy, 40.0f, mouthY + lip * 1.8f + 1.5f, mouthW * 0.5f, 1.2f, 1.2f);
      // The chin: lit, with its underside in shadow.
      s += 1.0f * blob(fx, fy, 40.0f, chinY - 3.0f, 7.0f, 3.5f, 3.0f);
      if (fy > chinY + 1.0f)
        s -= std::min(4.0f, (fy - chinY - 1.0f) * 0.6f);
      // Facial hair in the darker shades.
      if (beard > 0) {
        const float ax = std::fabs(fx - 40.0f);
        // The beard line runs from below the nose up towards the ears.
        const float top = noseEnd + 1.5f - std::max(0.0f, ax - mouthW - 3.0f) * 0.5f;
        const bool area = fy > std::max(top, 40.0f) && ax < jawLine - 1.0f &&
                          !(std::fabs(fy - mouthY) < 1.2f && ax < mouthW);
        const float under = std::clamp((fy - std::max(top, 40.0f)) / 3.0f, 0.0f, 1.0f);
        const float moustache = blob(fx, fy, 40.0f, (noseEnd + mouthY) * 0.5f, mouthW + 1.0f, (mouthY - noseEnd) * 0.45f, 1.2f);
        float dark = 0.0f;
        if (beard == 1 && area)
          dark = (ax > mouthW || fy > mouthY + 4.0f ? 2.0f : 1.2f) * under;
        if (beard == 2)
          dark = 5.5f * moustache;
        if (beard == 3)
          dark = std::max(area ? 5.0f * under : 0.0f, 5.5f * moustache);
        if (dark > 0.0f && ((x * 7 + y * 13 + index) % 3 != 0 || beard >= 2))
          s -= dark;
      }
      v[size_t(y * FACE_SIZE + x)] = s;
    }
  std::vector<uint8_t> out(FACE_BYTES);
  static const float kDither[2][2] = {{0.3f, 0.55f}, {0.55f, 0.3f}};
  for (int y = 0; y < FACE_SIZE; y++)
    for (int x = 0; x < FACE_SIZE; x++) {
      const int q = int(std::clamp(std::floor(v[size_t(y * FACE_SIZE + x)] + kDither[y & 1][x & 1]), 0.0f, 15.0f));
      uint8_t &b = out[size_t(y * FACE_ROWBYTES + x / 2)];
      b = uint8_t(x & 1 ? (b & 0x0F) | (q << 4) : (b & 0xF0) | q);
    }
  return out;
}

bool writeBank(const BuildContext &ctx, const std::string &path, const std::vector<FshEntry> &entries,
               bool trailer)
{
  std::string error;
  std::vector<uint8_t> b = FSH_write("GIMX", entries, error);
  char why[128] = {};
  if (b.empty() || !SHAPE_bankcheck(b.data(), b.size(), why)) {
    std::fprintf(stderr, "databuild: players: %s: %s%s\n", path.c_str(), error.c_str(), why);
    return false;
  }
  if (trailer)
    db_addtrailer(b);
  if (!db_writefile(ctx.out + "/data/" + path, b)) {
    std::fprintf(stderr, "databuild: cannot write data/%s\n", path.c_str());
    return false;
  }
  return true;
}

// Shirt lettering: DejaVu Sans Condensed Bold, a white fill (glyph value 1)
// with a one-pixel dark edge (value 0) on a clear ground (15).
const char *const kShirtFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
constexpr uint8_t kClear = 15, kEdge = 0, kFill = 1;
constexpr float kNarrow = 0.66f;

struct Glyph {
  int w = 0, h = 0;
  std::vector<uint8_t> v; // one value a pixel
};

// The character's coverage scaled into a box of bw x bh at (bx, by) of a
// w x h glyph, then edged.
bool renderInto(FT_Face face, uint32_t code, Glyph &g, int bx, int by, int bw, int bh, bool keepAspect,
                float xScale = 1.0f, bool edged = true)
{
  const FT_UInt index = FT_Get_Char_Index(face, code);
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
    return false;
  const FT_Bitmap &b = face->glyph->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY || !b.width || !b.rows)
    return false;
  if (keepAspect) {
    bw = std::max(1, int(std::lround(float(b.width) * xScale)));
    bh = int(b.rows);
    by = by - face->glyph->bitmap_top;
  }
  std::vector<uint8_t> fill(size_t(g.w * g.h), 0);
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      const int sx = int((float(x) + 0.5f) * float(b.width) / float(bw));
      const int sy = int((float(y) + 0.5f) * float(b.rows) / float(bh));
      const int gx = bx + x, gy = by + y;
      if (gx < 0 || gy < 0 || gx >= g.w || gy >= g.h)
        continue;
      if (b.buffer[sy * b.pitch + sx] >= 112)
        fill[size_t(gy * g.w + gx)] = 1;
    }
  g.v.assign(size_t(g.w * g.h), kClear);
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) {
      if (fill[size_t(y * g.w + x)]) {
        g.v[size_t(y * g.w + x)] = kFill;
        continue;
      }
      bool near = false;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int nx = x + dx, ny = y + dy;
          near |= nx >= 0 && ny >= 0 && nx < g.w && ny < g.h && fill[size_t(ny * g.w + nx)];
        }
      if (near && edged)
        g.v[size_t(y * g.w + x)] = kEdge;
    }
  return true;
}

FshEntry glyphEntry(const std::string &name, const Glyph &g)
{
  FshEntry e;
  e.name = name;
  e.type = SHAPE_TYPE_4BIT;
  e.width = g.w;
  e.height = g.h;
  const int rowBytes = (g.w + 1) / 2;
  e.pixels.assign(size_t(rowBytes * g.h), uint8_t(kClear | kClear << 4));
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) {
      uint8_t &b = e.pixels[size_t(y * rowBytes + x / 2)];
      const uint8_t v = g.v[size_t(y * g.w + x)];
      b = uint8_t(x & 1 ? (b & 0x0F) | v << 4 : (b & 0xF0) | v);
    }
  return e;
}

// Digits "num0".."num9" filling each digit's box of the level's table.
std::vector<FshEntry> digitBank(FT_Face face, int t)
{
  const ShirtBackLevel &l = ShirtBack_level(t);
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(l.digitH));
  std::vector<FshEntry> out;
  for (int d = 0; d < 10; d++) {
    Glyph g;
    g.w = l.digitW;
    g.h = l.digitH;
    const int left = l.digit[d][0], width = l.digit[d][1];
    if (!renderInto(face, uint32_t('0' + d), g, left + 1, 1, width - 2, l.digitH - 2, false))
      return {};
    out.push_back(glyphEntry("num" + std::to_string(d), g));
  }
  return out;
}

// Letters "00xx" by their 8-bit code: A-Z, the accented capitals the upper
// casing gives, digits and the marks names hold.
std::vector<FshEntry> letterBank(FT_Face face, int t)
{
  const ShirtBackLevel &l = ShirtBack_level(t);
  const int h = l.nameH;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(t == 1 ? 9 : 19));
  std::vector<std::pair<int, uint32_t>> codes;
  for (int c = 'A'; c <= 'Z'; c++)
    codes.push_back({c, uint32_t(c)});
  for (int c = '0'; c <= '9'; c++)
    codes.push_back({c, uint32_t(c)});
  for (int c : {'-', '\'', '.'})
    codes.push_back({c, uint32_t(c)});
  for (int c = 192; c <= 221; c++)
    if (c != 215)
      codes.push_back({c, uint32_t(c)});
  codes.push_back({138, 0x160}); // S caron
  codes.push_back({153, 0xD6});  // the capital of 148 in the names' older set
  std::vector<FshEntry> out;
  for (const auto &[code, unicode] : codes) {
    const FT_UInt index = FT_Get_Char_Index(face, unicode);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
      continue;
    // Narrowed to two thirds, so that a name of ten letters fits the overlay;
    // the small letters (9 rows) go without their edge, which would close them up.
    const bool edged = t == 2;
    const int pad = edged ? 1 : 0;
    Glyph g;
    g.w = std::max(1, int(std::lround(float(face->glyph->bitmap.width) * kNarrow))) + 2 * pad;
    g.h = h;
    // The baseline one row above the bottom (the edge below it).
    if (!renderInto(face, unicode, g, pad, h - 1 - pad, 0, 0, true, kNarrow, edged))
      continue;
    char name[8];
    std::snprintf(name, sizeof name, "00%.2x", code);
    out.push_back(glyphEntry(name, g));
  }
  return out;
}

} // namespace

// Face image i of the library (tests and sheets build the same bytes).
std::vector<uint8_t> db_playerFace(int index) { return drawFace(index); }

namespace {

// The kit banks: each team's home and away kit by its index in the team
// table, the training kits, the goalkeepers' and the referee's, with the
// common body bank and the two layouts.
int writeKits(const BuildContext &ctx)
{
  std::vector<uint32_t> colours;
  std::string error;
  if (!PK_readColours(ctx.content + "/kits/colours.txt", colours, error)) {
    std::fprintf(stderr, "databuild: players: %s\n", error.c_str());
    return 1;
  }
  KqdbDatabaseBuild db;
  error = KQDBBUILDdatabase(ctx.content + "/db", db);
  if (!error.empty()) {
    std::fprintf(stderr, "databuild: players: the database: %s\n", error.c_str());
    return 1;
  }
  auto colourOf = [&](int c) { return colours[size_t(std::clamp(c, 0, 22))]; };
  auto bank = [&](const std::string &name, const KitSpec &k) {
    return writeBank(ctx, "be/player/" + name + ".fsh", PK_kitBank(k), true);
  };
  for (int i = 0; i < FESCGLOB_TEAMS; i++) {
    const auto it = db.teams.find(FESCGLOB_TEAM_IDS[i]);
    if (it == db.teams.end()) {
      std::fprintf(stderr, "databuild: players: team %u of the team table is not in the database\n",
                   unsigned(FESCGLOB_TEAM_IDS[i]));
      return 1;
    }
    char name[8];
    for (int away = 0; away < 2; away++) {
      const TeamKit &t = away ? it->second.away : it->second.home;
      const KitSpec k{{colourOf(t.colour1), colourOf(t.colour2), colourOf(t.colour3)}, t.design, false};
      std::snprintf(name, sizeof name, away ? "ka%02d" : "kh%02d", i);
      if (!bank(name, k))
        return 1;
    }
  }
  // Training: blue and white, and orange bibs over white.
  if (!bank("kh99", {{colourOf(13), colourOf(9), colourOf(13)}, 0, false}) ||
      !bank("ka99", {{colourOf(5), colourOf(9), colourOf(6)}, 0, false}))
    return 1;
  // The goalkeepers' ten kits of the kit choice, then eight more.
  static const uint8_t kKeeper[18][2] = {{4, 3},  {19, 20}, {1, 0},  {13, 12}, {9, 10}, {16, 17},
                                         {7, 6},  {14, 15}, {11, 10}, {21, 20}, {17, 6}, {3, 6},
                                         {6, 10}, {10, 11}, {5, 6},  {20, 19}, {15, 12}, {18, 16}};
  for (int g = 0; g < 18; g++) {
    char name[8];
    std::snprintf(name, sizeof name, "kg%02d", g);
    if (!bank(name, {{colourOf(kKeeper[g][0]), colourOf(kKeeper[g][1]), colourOf(6)}, 5, true}))
      return 1;
  }
  // The referee's four shirts (black, claret, red, turquoise) with black shorts.
  static const uint8_t kReferee[4] = {6, 22, 1, 15};
  for (int r = 0; r < 4; r++) {
    char name[8];
    std::snprintf(name, sizeof name, "kr%02d", r);
    if (!bank(name, {{colourOf(kReferee[r]), colourOf(r == 0 ? 9 : 6), colourOf(6)}, 0, false}))
      return 1;
  }
  if (!writeBank(ctx, "be/player/cmd0.fsh", PK_commonBank(), true))
    return 1;
  for (int half = 0; half < 2; half++) {
    const std::string text = PK_layout(half != 0);
    char why[256] = {};
    if (!TM_checkLayout(text.c_str(), why)) {
      std::fprintf(stderr, "databuild: players: layout: %s\n", why);
      return 1;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    db_addtrailer(bytes);
    if (!db_writefile(ctx.out + "/data/be/player/" + (half ? "layout_lo.tpl" : "layout.tpl"), bytes))
      return 1;
  }
  return 0;
}

} // namespace

int db_stage_players(const BuildContext &ctx)
{
  std::vector<FshEntry> faces;
  for (int i = 0; i < FACE_LIBRARY; i++) {
    FshEntry e;
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", i);
    e.name = name;
    e.type = SHAPE_TYPE_4BIT;
    e.width = e.height = FACE_SIZE;
    e.pixels = drawFace(i);
    faces.push_back(std::move(e));
  }
  // Read by path, outside the match list: no check trailer.
  if (!writeBank(ctx, "be/player/text_hi/face/fac0.fsh", faces, false))
    return 1;

  std::vector<FshEntry> palettes;
  auto palette = [&](const char *name, std::vector<uint8_t> bytes) {
    FshEntry e;
    e.name = name;
    e.type = 36; // 24-bit colour table
    e.width = 256;
    e.height = 1;
    e.pixels = std::move(bytes);
    palettes.push_back(std::move(e));
  };
  for (int t = 0; t < 4; t++)
    palette(("skp" + std::to_string(t)).c_str(), skinPalette(t));
  for (int h = 0; h < 8; h++)
    palette(("hap" + std::to_string(h)).c_str(), hairPalette(h));
  if (!writeBank(ctx, "be/player/skp0.fsh", palettes, true))
    return 1;

  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kShirtFont, 0, &face)) {
    std::fprintf(stderr, "databuild: players: cannot open %s\n", kShirtFont);
    return 1;
  }
  int result = 0;
  struct Bank {
    const char *path;
    int t;
    bool digits;
  } banks[] = {{"be/player/shn0.fsh", 2, true},
               {"be/player/sht0.fsh", 2, false},
               {"be/player/sln0.fsh", 1, true},
               {"be/player/slt0.fsh", 1, false}};
  for (const Bank &b : banks) {
    const std::vector<FshEntry> entries = b.digits ? digitBank(face, b.t) : letterBank(face, b.t);
    if (entries.size() < (b.digits ? 10u : 36u) || !writeBank(ctx, b.path, entries, true)) {
      std::fprintf(stderr, "databuild: players: %s: the lettering did not render\n", b.path);
      result = 1;
      break;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (result)
    return result;

  // The models at each level of detail and the three shadow models, each
  // checked by the engine's own parser.
  auto model = [&](const std::string &path, const T3wModel &m, int limit) {
    std::vector<uint8_t> b = T3W_write(m);
    size_t triangles = 0;
    for (const T3wElement &e : m.elements)
      triangles += e.faces.size();
    char why[256] = {};
    if (!T3D_checkFile(b.data(), b.size(), nullptr, why) || triangles > size_t(limit)) {
      std::fprintf(stderr, "databuild: players: %s: %s (%zu triangles, at most %d)\n", path.c_str(), why,
                   triangles, limit);
      return false;
    }
    db_addtrailer(b);
    return db_writefile(ctx.out + "/data/" + path, b);
  };
  static const char *kModels[5] = {"plyr_sl", "plyr_l", "plyr_m", "plyr_h", "plyr_sh"};
  for (int level = 0; level < 5; level++)
    if (!model(std::string("be/player/") + kModels[level] + ".t3d", PM_playerModel(level), PM_triangleLimit(level)))
      return 1;
  // The front end's player viewer's own copies of the two levels it shows.
  if (!model("be/player/plyrm_fe.t3d", PM_playerModel(2), PM_triangleLimit(2)) ||
      !model("be/player/plyr_fe.t3d", PM_playerModel(4), PM_triangleLimit(4)))
    return 1;
  static const char *kShadows[3] = {"lshadow", "mshadow", "hshadow"};
  for (int s = 0; s < 3; s++)
    if (!model(std::string("be/player/") + kShadows[s] + ".t3d", PM_shadowModel(s), PM_triangleLimit(4)))
      return 1;
  return writeKits(ctx);
}
