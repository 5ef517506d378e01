// Contact sheets of the animation bank: see contact_sheet.h.
#include "tools/animbuild/contact_sheet.h"

#include "mosk/cmn/mem.h"
#include "pc/source/players/animate.h"
#include "tools/animbuild/clip_encode.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace animbuild {
namespace {

constexpr int kColumns = 10;       // poses per clip
constexpr int kView = 56;          // pixels per view
constexpr int kCellW = 2 * kView;  // side view, then front view
constexpr int kCellH = 96;
constexpr int kLabel = 24;
// Leaves eight pixels below the ground, and at half a pixel per unit 176 units of height above it.
constexpr int kGround = 88;        // ground line, pixels from the cell's top
constexpr double kScale = 0.5;     // pixels per pitch unit

struct Rgb {
  uint8_t r, g, b;
};
const Rgb kBack{40, 40, 44}, kGroundLine{70, 150, 70}, kTrunk{235, 235, 235}, kSide0{250, 150, 50},
    kSide1{90, 170, 250}, kBall{250, 230, 60}, kStrike{220, 40, 40}, kPlanted{80, 230, 80}, kText{200, 200, 200};

// Pixels outside the image are dropped, so the drawing functions built on this need no clipping of
// their own.
void plot(Image &im, int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= im.width || y >= im.height) return;
  uint8_t *p = &im.rgb[(size_t)(y * im.width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void line(Image &im, double x0, double y0, double x1, double y1, Rgb c) {
  // The added 1 keeps n above zero for a line of no length, and steps stay under one pixel so the
  // line has no gaps.
  int n = (int)std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
  for (int i = 0; i <= n; ++i) {
    double t = (double)i / n;
    plot(im, (int)std::lround(x0 + (x1 - x0) * t), (int)std::lround(y0 + (y1 - y0) * t), c);
  }
}

void circle(Image &im, double cx, double cy, double r, Rgb c) {
  for (int a = 0; a < 48; ++a) {
    double t0 = a * 2 * M_PI / 48, t1 = (a + 1) * 2 * M_PI / 48;
    line(im, cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1), cy + r * std::sin(t1), c);
  }
}

// Digits 0-9 in a 3x5 font, one row of bits each.
void number(Image &im, int x, int y, int v, Rgb c) {
  // Bit 4 is the left column, so 5 lights the two outer pixels. The value must not be negative,
  // since a minus sign has no glyph.
  static const uint8_t font[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                      {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                      {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  std::string s = std::to_string(v);
  for (char ch : s) {
    for (int r = 0; r < 5; ++r)
      for (int b = 0; b < 3; ++b)
        if (font[ch - '0'][r] & (4 >> b)) plot(im, x + b, y + r, c);
    x += 4;
  }
}

// Converts 16.16 fixed point: 65536 is 1.0.
double whole(int32_t v) { return v / 65536.0; }

// Bone 0 is the root and has no parent, so drawPose starts at bone 1. Chains 4-6 and 7-9 hang from
// bone 1, and chains 10-12 and 13-15 from bone 0.
const int kParent[16] = {-1, 0, 1, 2, 1, 4, 5, 1, 7, 8, 0, 10, 11, 0, 13, 14};

Rgb boneColour(int b) {
  if ((b >= 4 && b <= 6) || (b >= 10 && b <= 12)) return kSide0;
  if ((b >= 7 && b <= 9) || (b >= 13 && b <= 15)) return kSide1;
  return kTrunk;
}

// One pose: side view (forward to the right) and front view (the figure
// faces the viewer, so its +x side is on the left), centred on the root.
void drawPose(Image &im, int cx, int cy, ClipRecord *c, int mirror, int32_t time, bool strike) {
  BoneMatrix m[SKELETON_BONES];
  Pose pose;
  Point3 origin{0, 0, 0}, root, ball;
  Motion_bonesAtTime(c, &origin, time, mirror, 0, m, &pose);
  Motion_keyRootPoint(c, time, mirror, &root);
  // Only the plan position of the root is taken out. Height is kept, so a jump shows as a gap
  // above the ground line.
  double rx = whole(root.x), rz = whole(root.z);
  // A key frame lasts 512 time units, or 1024 at half rate: time 1300 falls in key 2 or key 1.
  int keyIndex = time >> (9 + (Clip_u16(c->header, 14) & 1));
  // The tag follows the two-byte size that encodeClip puts at the start of each key frame, low
  // byte first.
  uint32_t tag = (uint16_t)(Motion_keyFrameRecord(c, keyIndex)[2] | (Motion_keyFrameRecord(c, keyIndex)[3] << 8));
  if (mirror) tag = Skeleton_mirrorTag(tag);
  for (int v = 0; v < 2; ++v) {
    int ox = cx + v * kView + kView / 2, gy = cy + kGround;
    line(im, cx + v * kView + 2, gy, cx + (v + 1) * kView - 3, gy, kGroundLine);
    auto px = [&](int b) {
      double h = v == 0 ? whole(m[b].t[2]) - rz : -(whole(m[b].t[0]) - rx);
      return ox + h * kScale;
    };
    // Image rows count downwards, so height is subtracted from the ground line.
    auto py = [&](int b) { return gy - whole(m[b].t[1]) * kScale; };
    for (int b = 1; b < 16; ++b) line(im, px(kParent[b]), py(kParent[b]), px(b), py(b), boneColour(b));
    circle(im, px(3), py(3) - 3, 3, kTrunk);
    // Tag bit 1 marks bone 12 and bit 2 marks bone 15.
    for (int s = 0; s < 2; ++s)
      if (tag & (2u << s)) circle(im, px(s == 0 ? 12 : 15), py(s == 0 ? 12 : 15), 1.5, kPlanted);
    if (strike) {
      Motion_keyBallPoint(c, time, mirror, &ball);
      double h = v == 0 ? whole(ball.z) - rz : -(whole(ball.x) - rx);
      // The centre is raised by the radius of 8 units, which puts the ball point at the bottom of
      // the circle.
      circle(im, ox + h * kScale, gy - (whole(ball.y) + 8) * kScale, 8 * kScale, kBall);
    }
  }
  if (strike) {
    line(im, cx, cy, cx + kCellW - 1, cy, kStrike);
    line(im, cx, cy + kCellH - 1, cx + kCellW - 1, cy + kCellH - 1, kStrike);
    line(im, cx, cy, cx, cy + kCellH - 1, kStrike);
    line(im, cx + kCellW - 1, cy, cx + kCellW - 1, cy + kCellH - 1, kStrike);
  }
}

// Keeps its own copies of the bank's data, without trailers, for as long as the animation code has
// it loaded. That code's state is global, so drawSheet needs one of these alive, and copying is
// barred so that shutdown runs once per load.
struct LoadedBank {
  std::vector<uint8_t> moai, aiseqs;
  explicit LoadedBank(const BuiltBank &b)
      : moai(b.moai.begin(), b.moai.begin() + (long)sizeWithoutTrailer(b.moai)),
        aiseqs(b.aiseqs.begin(), b.aiseqs.begin() + (long)sizeWithoutTrailer(b.aiseqs)) {
    // Heaps are set up before the loader runs, and left alone if they already exist.
    if (!MEM_heaps[0]) MEM_initdefault();
    Animate_initMatch(moai.data(), (uint32_t)moai.size(), nullptr, 0, aiseqs.data(), (uint32_t)aiseqs.size(), 0,
                      nullptr);
  }
  ~LoadedBank() { Animate_shutdown(); }
  LoadedBank(const LoadedBank &) = delete;
  LoadedBank &operator=(const LoadedBank &) = delete;
};

// Reads records through the animation code, so the same bank must be loaded. Returns an image
// without pixels when the role has no clip to show.
Image drawSheet(const BuiltBank &bank, const std::string &role) {
  // One row per clip: mirrored records play a clip already shown.
  std::vector<int> rows;
  std::set<ClipRecord *> shown;
  for (int id = 0; id < ANIM_RECORDS && id < (int)bank.roles.size(); ++id) {
    AnimRecord *r = Animate_record(id);
    if (bank.roles[(size_t)id].role != role || !r || !r->clip || !r->clip->header) continue;
    // The mirror test comes first so that a mirrored record does not mark its clip as shown and
    // hide the plain record that follows.
    if ((r->flags & AR_MIRROR) || !shown.insert(r->clip).second) continue;
    rows.push_back(id);
  }
  Image im;
  if (rows.empty()) return im;
  im.width = kLabel + kColumns * kCellW;
  im.height = (int)rows.size() * kCellH;
  im.rgb.assign((size_t)im.width * im.height * 3, 0);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) plot(im, x, y, kBack);
  for (size_t row = 0; row < rows.size(); ++row) {
    int id = rows[row], y = (int)row * kCellH;
    ClipRecord *c = Animate_record(id)->clip;
    number(im, 3, y + 4, id, kText);
    int keys = Clip_u16(c->header, 6), half = Clip_u16(c->header, 14) & 1;
    int strike = Animate_strikeFrame(id);
    int cols = std::min(kColumns, keys);
    int strikeCol = -1;
    // Finds the column nearest the strike. Two strike frames make one full-rate key, so with 31
    // keys in 10 columns strike 20 is key 10, and 10 * 9 / 30 gives column 3.
    if (strike >= 0 && keys > 1) strikeCol = (int)std::lround((double)(strike / 2 >> half) * (cols - 1) / (keys - 1));
    for (int col = 0; col < cols; ++col) {
      // Spreads the columns evenly and includes the first and last keys. A single column shows key
      // 0, which also avoids dividing by zero.
      int k = cols > 1 ? (int)std::lround((double)col * (keys - 1) / (cols - 1)) : 0;
      int32_t t = (k * 512) << half;
      // The strike column shows the exact strike time instead of its key's. Strike 21 is time
      // 5376, between keys 10 and 11 at full rate.
      if (col == strikeCol) t = strike * 256;
      drawPose(im, kLabel + col * kCellW, y, c, 0, t, col == strikeCol);
    }
  }
  return im;
}

} // namespace

std::vector<uint8_t> encodeTga(const Image &img) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = (uint8_t)img.width;
  out[13] = (uint8_t)(img.width >> 8);
  out[14] = (uint8_t)img.height;
  out[15] = (uint8_t)(img.height >> 8);
  out[16] = 24;
  // The descriptor byte in the header stays 0, which in TGA means the bottom row comes first.
  // Pixels are stored blue, green, red.
  for (int y = img.height - 1; y >= 0; --y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t *p = &img.rgb[(size_t)(y * img.width + x) * 3];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
  return out;
}

// Loads and shuts down the bank on each call, whereas writeContactSheets loads it once for all
// roles.
Image renderFamilySheet(const BuiltBank &bank, const std::string &role) {
  LoadedBank loaded(bank);
  return drawSheet(bank, role);
}

bool writeContactSheets(const BuiltBank &bank, const std::string &outDir, std::string *error) {
  LoadedBank loaded(bank);
  // The set removes repeats, so each role gives at most one sheet.
  std::set<std::string> roles;
  for (const RecordRole &r : bank.roles) roles.insert(r.role);
  for (const std::string &role : roles) {
    Image im = drawSheet(bank, role);
    if (im.rgb.empty()) continue;
    std::string name = role;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::string path = outDir + "/" + name + ".tga";
    std::vector<uint8_t> bytes = encodeTga(im);
    std::ofstream o(path, std::ios::binary);
    o.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    // A failed open leaves the stream in error as well, so one test covers opening and writing.
    // Sheets already written stay on disk.
    if (!o) {
      if (error) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

} // namespace animbuild
