// The curve stage: the curve slideshow's bank "curv.fsh" and its pictures
// "data/curve/<name>.fsh", one for each line of content/fe/curve.txt (name,
// context, subject, caption). A picture is drawn whole as a photograph in a
// frame, then cut into the slideshow's eleven strips cv00..cv10:
//   the photograph, 56 pixels wide, is the main column: 00 (64 high), 03,
//   05, 07 and 09 (88 each); the frame's rounded edge, 8 wide, beside it is
//   01 (24 high, the corner) and 04, 06, 08, 10 (98 each); the caption band
//   along the top of the screen, 200 x 24, is 02.
// Every strip is an 8-bit picture with the picture's own 256-colour table
// (a median cut of its colours). "curv.fsh" holds the two sets of strips
// (cv00..cv10 and c200..c210, an empty frame until the slideshow copies its
// first picture in) and the frame pieces cb00..cb05 that close it below.
// The photographs are procedural: a ground (sky, floodlights, stands with
// their crowd, boards, the striped pitch), the subject's figures in kits
// chosen by the name, and the context's colour grade (sepia for the classic
// tournaments, gold for champions, cold and grey after a defeat, night for
// the deathmatch).
#include "tools/data/databuild.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/shape.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sizes below have to agree with kStrips: 50 + 16 + 6 gives the width of 72, and both columns
// fill the height, 64 + 4 x 88 and 40 + 4 x 94 each being 416.
constexpr int kW = 72, kH = 416;     // the whole picture
constexpr int kPhotoW = 50;          // the main column
constexpr int kEdgeW = 16;           // the frame's spine beside it, with the caption
constexpr int kTopH = 40;            // the spine's top and the rim beside it
constexpr int kRimW = 6;

// A rectangle in whole pixels, measured from the picture's top left corner.
struct Rect {
  int x, y, w, h;
};
// Strip i's place in the picture.
const Rect kStrips[11] = {
    {0, 0, 50, 64},  {50, 0, 16, 40},  {66, 0, 6, 40},    {0, 64, 50, 88},   {50, 40, 16, 94}, {0, 152, 50, 88},
    {50, 134, 16, 94}, {0, 240, 50, 88}, {50, 228, 16, 94}, {0, 328, 50, 88}, {50, 322, 16, 94},
};
// The frame pieces: cb00, cb02, cb04 under the photograph, cb01, cb03, cb05
// under the edge.
const int kPieceH[3] = {6, 10, 12};

// Channels run from 0 to 1, but may pass 1 while a picture is being graded; drawPhoto and byteOf
// clamp them.
struct RGB {
  float r = 0, g = 0, b = 0;
};

// The top byte of the constant is ignored: 0xffd21f26 gives a red of 210/255, about 0.82.
RGB rgb(uint32_t c) { return {float(c >> 16 & 255) / 255.0f, float(c >> 8 & 255) / 255.0f, float(c & 255) / 255.0f}; }
// t = 0 gives a and t = 1 gives b; t itself is not clamped.
RGB mix(RGB a, RGB b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
RGB scale(RGB a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// Pixels lie row by row from the top and start black. at does not check its arguments, so whoever
// draws has to clip first, as cover and glow do.
struct Image {
  int w = 0, h = 0;
  std::vector<RGB> px;
  Image(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
  RGB &at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// Lays colour c over the pixels inside the shape, each by the share of its
// 4 x 4 sample points inside, within the bounding box given.
void cover(Image &im, RGB c, float alpha, float x0, float y0, float x1, float y1,
           const std::function<bool(float, float)> &inside)
{
  // The box is clipped to the image, so shapes may hang over the border or lie wholly outside,
  // where the loops do not run.
  const int l = std::max(0, int(std::floor(x0))), t = std::max(0, int(std::floor(y0)));
  const int r = std::min(im.w - 1, int(std::ceil(x1))), b = std::min(im.h - 1, int(std::ceil(y1)));
  for (int y = t; y <= b; y++)
    for (int x = l; x <= r; x++) {
      // The samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel each way. With 8 of the 16 inside
      // and an alpha of 0.5, the colour is mixed in by 0.25.
      int n = 0;
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
          n += inside(float(x) + (float(i) + 0.5f) / 4, float(y) + (float(j) + 0.5f) / 4);
      if (n)
        im.at(x, y) = mix(im.at(x, y), c, alpha * float(n) / 16.0f);
    }
}

void disc(Image &im, RGB c, float cx, float cy, float r, float alpha = 1)
{
  cover(im, c, alpha, cx - r, cy - r, cx + r, cy + r,
        [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

// Dividing by the radii turns the test into one against a unit circle, so neither radius may be 0.
void ellipse(Image &im, RGB c, float cx, float cy, float rx, float ry, float alpha = 1)
{
  cover(im, c, alpha, cx - rx, cy - ry, cx + rx, cy + ry, [&](float x, float y) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
  });
}

// A limb: the points within r of the segment.
void capsule(Image &im, RGB c, float ax, float ay, float bx, float by, float r, float alpha = 1)
{
  const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  cover(im, c, alpha, std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
        [&](float x, float y) {
          // t is the nearest place along the segment. Equal end points give a length of 0 and t =
          // 0, which makes a disc; drawFigure draws hands that way.
          float t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
          // Holding t within the segment is what rounds the two ends.
          t = std::clamp(t, 0.0f, 1.0f);
          const float ex = x - (ax + t * dx), ey = y - (ay + t * dy);
          return ex * ex + ey * ey <= r * r;
        });
}

void rect(Image &im, RGB c, float x, float y, float w, float h, float alpha = 1)
{
  // The right and bottom sides are left out, so rectangles laid side by side share no sample. A
  // height of 0.7 from a whole row catches 3 of the 4 sample rows and shows at three quarters
  // strength.
  cover(im, c, alpha, x, y, x + w, y + h, [&](float px, float py) { return px >= x && px < x + w && py >= y && py < y + h; });
}

// A light's glow: the pixels brightened towards c, falling off with distance.
void glow(Image &im, RGB c, float cx, float cy, float radius, float strength)
{
  // Beyond three radii the factor is below exp(-9), about 0.0001, so those pixels are left out.
  for (int y = std::max(0, int(cy - 3 * radius)); y < std::min(im.h, int(cy + 3 * radius)); y++)
    for (int x = std::max(0, int(cx - 3 * radius)); x < std::min(im.w, int(cx + 3 * radius)); x++) {
      const float d2 = (float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy);
      const float k = strength * std::exp(-d2 / (radius * radius));
      RGB &p = im.at(x, y);
      p = {p.r + (c.r - p.r) * k, p.g + (c.g - p.g) * k, p.b + (c.b - p.b) * k};
    }
}

// p holds x and y in turn. Its bounding box is worked out first because cover samples nothing
// outside the box it is given.
void polygon(Image &im, RGB c, const std::vector<float> &p, float alpha = 1)
{
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (size_t i = 0; i + 1 < p.size(); i += 2) {
    x0 = std::min(x0, p[i]);
    x1 = std::max(x1, p[i]);
    y0 = std::min(y0, p[i + 1]);
    y1 = std::max(y1, p[i + 1]);
  }
  cover(im, c, alpha, x0, y0, x1, y1, [&](float x, float y) { return db_inPolygon(p, x, y); });
}

// ---------------------------------------------------------------------------
// The ground
// ---------------------------------------------------------------------------

enum Light { DAY, DUSK, NIGHT };

// The colours of one figure's clothes, in the same order as the columns of kKits.
struct Kit {
  RGB shirt, shorts, socks;
};

const uint32_t kKits[][3] = {
    {0xffd21f26, 0xffffffff, 0xffd21f26}, {0xffffffff, 0xff1c2f8c, 0xffffffff}, {0xff1d4fb8, 0xffffffff, 0xff1d4fb8},
    {0xfff2d21b, 0xff1f5fc0, 0xffffffff}, {0xfff07a10, 0xffffffff, 0xfff07a10}, {0xff168a3a, 0xffffffff, 0xff168a3a},
    {0xff7ab8e8, 0xff111111, 0xff7ab8e8}, {0xff111111, 0xff111111, 0xffffffff}, {0xff9a1b2e, 0xff9a1b2e, 0xff222222},
    {0xffffffff, 0xffffffff, 0xffd21f26}, {0xff2a2a80, 0xff2a2a80, 0xffd21f26}, {0xffe8e000, 0xff168a3a, 0xffe8e000},
};
// Taken from the table itself, so a new row is picked up, though it also changes which kits the
// existing names get.
constexpr int kKitCount = int(sizeof kKits / sizeof kKits[0]);

// n wraps round the table and must not be negative.
Kit kit(int n) { return {rgb(kKits[n % kKitCount][0]), rgb(kKits[n % kKitCount][1]), rgb(kKits[n % kKitCount][2])}; }
// This green is what drawFigure recognises when it decides on gloves, so a change here has to be
// checked against the test there.
const Kit kKeeper = {rgb(0xff2fa84f), rgb(0xff111111), rgb(0xff2fa84f)};

// The ground as rows of the picture: the sky above the first row, the stands down to the second,
// then ten rows of boards and the pitch.
struct Ground {
  int sky;      // the sky's bottom
  int stands;   // the stands' bottom (the boards below them)
  Light light;
};

// Chooses each pixel's colour by its row, from sky to pitch. With pitch false, the stands go on
// down to the bottom edge. Figures are drawn afterwards, over the result.
void drawGround(Image &im, const Ground &g, uint32_t seed, bool pitch)
{
  const RGB top[3] = {rgb(0xff3a6fc4), rgb(0xff2a2450), rgb(0xff05070f)};
  const RGB low[3] = {rgb(0xffb8d4f0), rgb(0xffe8864a), rgb(0xff141a30)};
  // One factor darkens everything below the sky, so the ground agrees with the chosen light.
  const float lk = g.light == DAY ? 1.0f : g.light == DUSK ? 0.78f : 0.6f;
  for (int y = 0; y < im.h; y++)
    for (int x = 0; x < im.w; x++) {
      RGB c;
      if (y < g.sky) {
        // The max guards the division when the sky has no rows.
        c = mix(top[g.light], low[g.light], float(y) / float(std::max(1, g.sky)));
        if (g.light == NIGHT && db_hash01(seed + uint32_t(y * 977 + x)) > 0.996f)
          c = rgb(0xffc8c8d0);
      } else if (y < g.stands || !pitch) {
        const float t = float(y - g.sky) / float(std::max(1, g.stands - g.sky));
        c = scale(rgb(0xff2a2c34), (0.7f + 0.5f * t) * lk);
        // Halving x and y gives each 2 x 2 block the same number, so a spectator is a dot two
        // pixels wide.
        const float speck = db_hash01(seed ^ uint32_t((y / 2) * 7919 + x / 2));
        if (speck > 0.45f) {
          const uint32_t tints[4] = {0xffd8c0a8, 0xffc03030, 0xffe8e8e8, 0xff3050b0};
          // One number picks both the tint and its strength: 0.6 gives 58 % 4 = 2, the near-white,
          // mixed in by 0.33.
          c = mix(c, scale(rgb(tints[uint32_t(speck * 97) % 4]), lk), 0.55f * speck);
        }
        // Two darker rows out of every 22 break the crowd into tiers.
        if ((y - g.sky) % 22 < 2)
          c = scale(c, 0.6f);
        // Comes last in this branch so that the roof covers the crowd's first six rows.
        if (y < g.sky + 6)
          c = scale(rgb(0xff8a8c94), lk);  // the roof's edge
      } else if (y < g.stands + 10) {
        const uint32_t boards[4] = {0xffc81e1e, 0xff1e4ab4, 0xfff0c81e, 0xffe8e8e8};
        // A board is 28 pixels long and the seed shifts the row. With seed % 40 at 10, the colour
        // changes at x = 18 and x = 46.
        c = scale(rgb(boards[uint32_t((x + int(seed % 40)) / 28) % 4]), lk);
        if (y == g.stands + 3 && (x / 3) % 3 == 0)
          c = scale(c, 0.5f);
      } else {
        const float depth = float(y - g.stands - 10) / float(std::max(1, im.h - g.stands - 10));
        // Stands in for perspective: wz falls from about 16.7 at the far edge to about 0.94 at the
        // near one, so the mown stripes are thin at the top and broad at the bottom.
        const float wz = 1.0f / (0.06f + depth);
        const bool stripe = int(std::floor(wz * 2.2f)) % 2 == 0;
        c = scale(rgb(stripe ? 0xff3f8a36 : 0xff357a2e), lk * (0.85f + 0.25f * depth));
        // The far touchline, two rows high, replaces the grass where the pitch begins.
        if (y == g.stands + 10 || y == g.stands + 11)
          c = scale(rgb(0xffe8e8e8), lk);
      }
      im.at(x, y) = c;
    }
  if (g.light != DAY) {
    // the floodlights' glow over the stands
    for (float fx : {-4.0f, float(im.w) + 4.0f}) {
      const float fy = float(g.sky) - 30;
      rect(im, rgb(0xff40444c), fx - 1.5f, fy, 3, float(g.stands) - fy);
      // The lamps are centred four pixels outside the picture, so six of the 20 pixels of each
      // show at the border, with the glow reaching in.
      rect(im, rgb(0xfffff8e0), fx - 10, fy - 6, 20, 10);
      glow(im, rgb(0xfffff0c8), fx, fy, 30, 0.55f);
    }
  }
}

// ---------------------------------------------------------------------------
// Figures
// ---------------------------------------------------------------------------

enum Pose { STAND, RUN, KICK, JUMP, CHEER, KNEEL, SLIDE, DIVE, HOLD, COAT };

// What drawFigure needs to place one person. Sizes follow from height, so the same pose serves a
// keeper 26 pixels tall and a striker of 120.
struct Figure {
  float x, feet, height;  // the feet's middle and the standing height
  Pose pose;
  Kit k;
  RGB skin, hair;
  float phase = 0;        // swings the limbs
  // With y growing downwards, a positive angle turns the body clockwise on the screen.
  float turn = 0;         // a whole-body rotation (radians) about the hips
};

struct P {
  float x, y;
};

// Sets joint angles for the pose, walks from the hip out to head, hands and feet to find the
// joints, then paints the parts from back to front. The joints are worked out upright; the
// whole-body turn is applied only as each part is drawn.
void drawFigure(Image &im, const Figure &f)
{
  // u is a hundredth of the height. At a height of 150 it is 1.5, which puts the hips 72 pixels
  // above the feet.
  const float H = f.height, u = H / 100.0f;
  const float hipY = f.feet - 48 * u, shoulderY = f.feet - 80 * u, cx = f.x;
  const float limb = 4.2f * u, thigh = 5.2f * u;
  // Of the poses, only RUN uses this swing, so phase changes nothing in the others.
  const float sw = std::sin(f.phase);
  // joint angles from the vertical (radians; positive towards +x)
  float legL = 0.15f, legR = -0.15f, kneeL = 0, kneeR = 0, armL = -0.25f, armR = 0.25f, elbL = 0, elbR = 0;
  // drop moves the hip and all that hangs on it down the picture, so the negative value of JUMP
  // lifts the figure. headDown bends the neck by 0.8 radian when it is 1.
  float torso = 0, drop = 0, headDown = 0;
  switch (f.pose) {
  case STAND: break;
  case RUN:
    legL = 0.6f * sw, legR = -0.6f * sw, kneeL = 0.5f, kneeR = 0.4f, armL = -0.7f * sw, armR = 0.7f * sw;
    elbL = elbR = -0.9f, torso = 0.15f;
    break;
  case KICK:
    legL = -0.35f, legR = 1.35f, kneeR = -0.2f, armL = -1.3f, armR = 1.0f, torso = -0.2f;
    break;
  case JUMP:
    legL = 0.2f, legR = -0.1f, kneeL = 0.9f, kneeR = 0.7f, armL = -2.2f, armR = 2.0f, drop = -22 * u;
    break;
  case CHEER:
    legL = 0.25f, legR = -0.25f, armL = -2.6f, armR = 2.6f, elbL = 0.2f, elbR = -0.2f;
    break;
  case KNEEL:
    // one knee down, the other foot planted, bent over
    legL = 0.1f, kneeL = -1.6f, legR = 1.0f, kneeR = -1.0f, armL = 0.5f, armR = 0.7f, elbL = elbR = 0.4f;
    drop = 22 * u, torso = -0.5f, headDown = 1;
    break;
  case SLIDE:
    legL = 1.6f, legR = 1.2f, kneeR = 0.5f, armL = -1.9f, armR = -0.6f, torso = -0.9f, drop = 36 * u;
    break;
  case DIVE:
    legL = 0.3f, legR = -0.1f, kneeL = 0.3f, armL = -2.9f, armR = -2.6f;
    break;
  case HOLD:
    legL = 0.2f, legR = -0.2f, armL = -2.8f, armR = 2.8f, elbL = 0.5f, elbR = -0.5f;
    break;
  case COAT: armL = 0.35f, armR = -0.35f, elbL = 1.3f, elbR = -1.3f; break;
  }
  // The pivot takes in drop, so a turned figure spins about its hips where they really are.
  const float pivotX = cx, pivotY = hipY + drop;
  const float ct = std::cos(f.turn), st = std::sin(f.turn);
  auto rot = [&](P p) {
    const float dx = p.x - pivotX, dy = p.y - pivotY;
    return P{pivotX + dx * ct - dy * st, pivotY + dx * st + dy * ct};
  };
  // Angle 0 points straight down and a positive angle swings towards +x; half a turn points up.
  auto along = [](P from, float angle, float len) { return P{from.x + std::sin(angle) * len, from.y + std::cos(angle) * len}; };
  const P hip{cx, hipY + drop};
  // The added half turn reverses the sense: a positive torso tips the neck towards -x, so RUN's
  // 0.15 moves it about 4.8 u to the left.
  const P neck = along(hip, torso + 3.14159f, 32 * u);
  const P hipL{hip.x - 4 * u, hip.y}, hipR{hip.x + 4 * u, hip.y};
  const P kneeLp = along(hipL, legL, 24 * u), kneeRp = along(hipR, legR, 24 * u);
  // Knee angles add to the thigh's. In KNEEL the left shin lies at 0.1 - 1.6 = -1.5, almost level
  // and pointing to the left.
  const P footL = along(kneeLp, legL + kneeL, 24 * u), footR = along(kneeRp, legR + kneeR, 24 * u);
  // The shoulders stay level, eight units either side of the neck, however the torso leans.
  const P shL{neck.x - 8 * u, neck.y + 3 * u}, shR{neck.x + 8 * u, neck.y + 3 * u};
  const P elL = along(shL, armL, 16 * u), elR = along(shR, armR, 16 * u);
  const P hdL = along(elL, armL + elbL, 15 * u), hdR = along(elR, armR + elbR, 15 * u);
  const P head = along(neck, torso + 3.14159f + headDown * 0.8f, 9 * u);
  (void)shoulderY;
  // Parts go through here so that both ends get the whole-body turn; a call to capsule with
  // unturned joints would leave a limb behind in a dive.
  auto cap = [&](RGB c, P a, P b, float r) {
    const P ra = rot(a), rb = rot(b);
    capsule(im, c, ra.x, ra.y, rb.x, rb.y, r);
  };
  const bool coat = f.pose == COAT;
  // The colour of the forearms: a diving keeper has long sleeves, the other poses bare arms unless
  // a coat covers them.
  const RGB sleeve = f.pose == DIVE ? f.k.shirt : f.skin;
  // legs: shorts over the thighs, socks on the shins, boots
  for (auto [k, ft] : {std::pair{kneeLp, footL}, std::pair{kneeRp, footR}}) {
    cap(f.k.socks, k, ft, limb);
    const P toe{ft.x + 4 * u, ft.y};
    cap(rgb(0xff141414), ft, toe, limb * 0.9f);
  }
  cap(coat ? rgb(0xff20222a) : f.skin, hipL, kneeLp, thigh);
  cap(coat ? rgb(0xff20222a) : f.skin, hipR, kneeRp, thigh);
  // Painted after the thighs and a little thicker, the shorts hide the first 10 of the thigh's 24
  // units.
  cap(f.k.shorts, hipL, along(hipL, legL, 10 * u), thigh + 0.6f * u);
  cap(f.k.shorts, hipR, along(hipR, legR, 10 * u), thigh + 0.6f * u);
  // the body
  const RGB body = coat ? rgb(0xff262830) : f.k.shirt;
  cap(body, hip, neck, coat ? 11 * u : 9 * u);
  // Carries the coat 20 units below the hips, over the tops of the legs.
  if (coat)
    cap(body, hip, along(hip, 0, 20 * u), 11 * u);
  // arms: sleeves then forearms
  cap(body, shL, elL, limb);
  cap(body, shR, elR, limb);
  const RGB fore = coat ? body : sleeve;
  cap(fore, elL, hdL, limb * 0.85f);
  cap(fore, elR, hdR, limb * 0.85f);
  // Besides a dive, a strongly green shirt with little red marks the keeper: kKeeper has about
  // 0.66 green and 0.18 red. No row of kKits passes, the greenest with little red reaching only
  // 0.54.
  if (f.pose == DIVE || (f.k.shirt.g > 0.6f && f.k.shirt.r < 0.3f)) {
    cap(rgb(0xfff0f0f0), hdL, hdL, limb * 1.4f);  // gloves
    cap(rgb(0xfff0f0f0), hdR, hdR, limb * 1.4f);
  } else {
    cap(f.skin, hdL, hdL, limb * 1.05f);
    cap(f.skin, hdR, hdR, limb * 1.05f);
  }
  // head and hair
  const P rh = rot(head);
  disc(im, f.skin, rh.x, rh.y, 6.5f * u);
  const P crown = rot(along(head, torso + 3.14159f + headDown * 0.8f, 3 * u));
  // The hair is a disc above the head's middle, and the smaller skin disc after it uncovers the
  // face, so the three discs must keep this order.
  disc(im, f.hair, crown.x, crown.y, 5.2f * u);
  disc(im, f.skin, rh.x + 1.2f * u * (headDown > 0 ? -1.0f : 1.0f), rh.y + 1.5f * u, 5.0f * u);
}

// The first disc, 0.6 larger than the ball, leaves a dark outline that keeps it visible against
// white kits and nets.
void ball(Image &im, float x, float y, float r)
{
  disc(im, rgb(0xff202020), x, y, r + 0.6f);
  disc(im, rgb(0xfff4f4f4), x, y, r);
  disc(im, rgb(0xff202020), x + r * 0.2f, y - r * 0.1f, r * 0.35f);
  disc(im, rgb(0xffffffff), x - r * 0.35f, y - r * 0.4f, r * 0.22f);
}

// Draws the cords one by one at a width of 0.7. Where two cross, the alpha is applied twice and
// the knot comes out brighter.
void net(Image &im, float x0, float y0, float x1, float y1, float step, float alpha)
{
  for (float x = x0; x <= x1; x += step)
    rect(im, rgb(0xfff0f0f0), x, y0, 0.7f, y1 - y0, alpha);
  for (float y = y0; y <= y1; y += step)
    rect(im, rgb(0xfff0f0f0), x0, y, x1 - x0, 0.7f, alpha);
}

// cx is the middle and top the rim's row. The cup stands 27 units of s tall, about 30 pixels at
// the 1.1 used for the trophy.
void cup(Image &im, float cx, float top, float s)
{
  const RGB gold = rgb(0xffe0b030), light = rgb(0xfffff0a0), dark = rgb(0xff8a6410);
  polygon(im, gold, {cx - 9 * s, top, cx + 9 * s, top, cx + 5 * s, top + 14 * s, cx - 5 * s, top + 14 * s});
  capsule(im, gold, cx, top + 14 * s, cx, top + 22 * s, 2 * s);
  rect(im, dark, cx - 7 * s, top + 22 * s, 14 * s, 5 * s);
  capsule(im, gold, cx - 9 * s, top + 2 * s, cx - 12 * s, top + 8 * s, 1.3f * s);
  capsule(im, gold, cx + 9 * s, top + 2 * s, cx + 12 * s, top + 8 * s, 1.3f * s);
  capsule(im, light, cx - 5 * s, top + 2 * s, cx - 3 * s, top + 10 * s, 1.2f * s);
}

// ---------------------------------------------------------------------------
// The photographs
// ---------------------------------------------------------------------------

struct Scene {
  std::string name, context, subject, caption;
};

// The first rule that fits wins, so a floodlight picture is at night whatever its context.
Light lightOf(const Scene &s, uint32_t seed)
{
  if (s.context == "deathmatch" || s.subject == "floodlight")
    return NIGHT;
  if (s.context == "challenge" || s.context == "ended" || s.context == "defeat")
    return seed % 3 == 0 ? NIGHT : DUSK;
  if (s.context == "training")
    return DAY;
  // Contexts not named above get their light from the seed: 8 gives dusk, 15 night and 7 day. A
  // seed divisible by both 4 and 5, such as 20, is dusk because that test comes first.
  return seed % 4 == 0 ? DUSK : seed % 5 == 0 ? NIGHT : DAY;
}

// Paints in three passes that must keep their order: the ground, the subject over it, then the
// colour grade over both. The variation comes from the scene's name, so renaming a picture changes
// its kits, faces, light and layout.
void drawPhoto(Image &im, const Scene &s)
{
  // A 32-bit FNV-1a hash of the name; the unsigned product is meant to wrap.
  uint32_t seed = 2166136261u;
  for (char c : s.name)
    seed = (seed ^ uint8_t(c)) * 16777619u;
  const Light light = lightOf(s, seed);
  const float W = float(im.w), Hh = float(im.h);
  // Dividing by 13 first loosens the away kit from the home one: a seed of 26 gives kits 2 and 7.
  // Nothing rules out the same kit for both.
  const Kit home = kit(int(seed % uint32_t(kKitCount))), away = kit(int((seed / 13 + 5) % uint32_t(kKitCount)));
  const RGB skins[4] = {rgb(0xfff0c39a), rgb(0xffc68a5a), rgb(0xff8a5a36), rgb(0xffe0b088)};
  const RGB hairs[4] = {rgb(0xff3b2414), rgb(0xff111111), rgb(0xffc8a050), rgb(0xff6a3a1a)};
  // n sets the people in one picture apart: figures 1 and 2 get neighbouring entries for skin and
  // hair, so they never share either, and their limbs swing differently.
  auto person = [&](float x, float feet, float h, Pose p, const Kit &k, uint32_t n) {
    Figure f{x, feet, h, p, k, skins[(seed + n) % 4], hairs[(seed / 7 + n) % 4]};
    f.phase = float(seed % 628) / 100.0f + float(n);
    return f;
  };
  const std::string &sub = s.subject;
  const bool crowdShot = sub == "crowd" || sub == "flag";
  // Gives the sky 90..129 rows and puts the foot of the stands at 230..259, so the lower part is
  // left for the pitch.
  Ground g{90 + int(seed % 40), 230 + int(seed % 30), light};
  // A deep sky of 250 rows lets the lamps and most of the mast stand out against the dark.
  if (sub == "floodlight")
    g = {250, 330, NIGHT};
  // The stands reach the picture's full height, and drawGround is told to leave out boards and
  // pitch.
  if (crowdShot)
    g = {40 + int(seed % 30), 416, light};
  drawGround(im, g, seed, !crowdShot);
  // Puts the feet at rows 379..398 of the 416, far enough down to stand on the grass.
  const float feet = Hh - 18 - float(seed % 20);
  if (sub == "shot" || sub == "penalty") {
    if (sub == "penalty") {
      // the goal far off, the keeper on his line
      rect(im, rgb(0xfff0f0f0), 4, float(g.stands) + 24, W - 8, 2);
      rect(im, rgb(0xfff0f0f0), 4, float(g.stands) + 24, 2, 26);
      rect(im, rgb(0xfff0f0f0), W - 6, float(g.stands) + 24, 2, 26);
      net(im, 6, float(g.stands) + 26, W - 6, float(g.stands) + 50, 3, 0.35f);
      // The keeper is 26 pixels tall against the striker's 120, which places the goal in the
      // distance. It is drawn before the ball and the striker so that they cover it.
      drawFigure(im, person(W / 2, float(g.stands) + 50, 26, STAND, kKeeper, 3));
      ellipse(im, rgb(0xffe8e8e8), W / 2, feet - 4, 6, 1.5f);
      ball(im, W / 2, feet - 8, 4);
      drawFigure(im, person(W / 2 - 8, feet + 6, 120, STAND, home, 1));
    } else {
      drawFigure(im, person(W / 2 + 4, feet, 112, KICK, home, 1));
      // Three short half-transparent strokes trail behind the shot, each lower and further left
      // than the last.
      for (int k = 0; k < 3; k++)
        rect(im, rgb(0xffffffff), W / 2 + 4 - float(k) * 5, feet - 92 + float(k) * 6, 8, 0.8f, 0.5f);
      ball(im, W - 10, feet - 96, 5.5f);
    }
  } else if (sub == "header") {
    // The opponent is drawn first, so the home player, the subject of the picture, is in front;
    // the tackle does the same.
    drawFigure(im, person(W / 2 + 10, feet - 8, 130, JUMP, away, 2));
    drawFigure(im, person(W / 2 - 4, feet - 30, 140, JUMP, home, 1));
    ball(im, W / 2 - 2, feet - 196, 6);
  } else if (sub == "save" || sub == "keeper") {
    rect(im, rgb(0xffe8e8e8), 2, feet - 210, 3, 210);
    net(im, 5, feet - 210, W, feet - 20, 4, 0.4f);
    if (sub == "save") {
      Figure f = person(W / 2, feet - 20, 130, DIVE, kKeeper, 1);
      // The pose alone only stretches the arms upwards; this turn of one radian, about 57 degrees,
      // lays the body over.
      f.turn = -1.0f;
      drawFigure(im, f);
      ball(im, W - 6, feet - 150, 6);
    } else {
      Figure f = person(W / 2, feet, 150, COAT, kKeeper, 1);
      f.pose = STAND;
      drawFigure(im, f);
    }
  } else if (sub == "tackle") {
    drawFigure(im, person(W / 2 + 12, feet - 8, 140, RUN, away, 2));
    drawFigure(im, person(W / 2 - 6, feet, 140, SLIDE, home, 1));
    ball(im, W / 2 + 14, feet - 4, 5);
  } else if (sub == "dribble" || sub == "training") {
    if (sub == "training")
      for (int k = 0; k < 4; k++) {
        // The cones alternate between x = 12 and x = 38 in a column 50 wide, 26 rows apart.
        const float y = float(g.stands) + 30 + float(k) * 26, x = k % 2 ? W - 12 : 12;
        polygon(im, rgb(0xfff07010), {x - 4, y + 6, x + 4, y + 6, x, y - 4});
      }
    drawFigure(im, person(W / 2, feet, 150, RUN, sub == "training" ? kit(int(seed % 3)) : home, 1));
    ball(im, W / 2 + 12, feet - 4, 5.5f);
  } else if (sub == "celebrate") {
    // Names with an odd seed get a second player, drawn first so that he stands behind.
    if (seed % 2)
      drawFigure(im, person(W / 2 + 14, feet - 6, 130, CHEER, home, 2));
    drawFigure(im, person(W / 2 - 2, feet, 150, CHEER, home, 1));
  } else if (sub == "dejected") {
    drawFigure(im, person(W / 2 + 8, feet, 140, KNEEL, home, 1));
  } else if (sub == "trophy") {
    drawFigure(im, person(W / 2, feet, 150, HOLD, home, 1));
    cup(im, W / 2, feet - 200, 1.1f);
    for (int k = 0; k < 140; k++) {
      const uint32_t confetti[4] = {0xffe0b030, 0xffffffff, 0xffd21f26, 0xff1d4fb8};
      rect(im, rgb(confetti[k % 4]), db_hash01(seed + uint32_t(k) * 3) * W, db_hash01(seed + uint32_t(k) * 7) * Hh * 0.7f, 1.6f,
           1.2f);
    }
  } else if (sub == "handshake") {
    Figure a = person(W / 2 - 13, feet, 120, STAND, home, 1), b = person(W / 2 + 13, feet, 120, STAND, away, 2);
    drawFigure(im, a);
    drawFigure(im, b);
    // STAND leaves the arms hanging, so the joined arms are added over both figures, meeting at
    // the middle.
    capsule(im, a.skin, W / 2 - 8, feet - 72, W / 2, feet - 66, 3);
    capsule(im, b.skin, W / 2 + 8, feet - 72, W / 2, feet - 66, 3);
  } else if (sub == "manager") {
    rect(im, rgb(0xff9aa4b0), 0, float(g.stands) + 12, W, 6);  // the dugout's roof
    rect(im, rgb(0xff30343c), 0, float(g.stands) + 18, W, 30);
    drawFigure(im, person(W / 2, feet, 150, COAT, home, 1));
  } else if (sub == "net") {
    // Darkens the ground by 65% so that the net and the ball stand out.
    rect(im, rgb(0xff101418), 0, 0, W, Hh, 0.65f);
    net(im, 0, 0, W, Hh, 6, 0.6f);
    ball(im, W / 2, Hh * 0.55f, 14);
  } else if (sub == "floodlight") {
    rect(im, rgb(0xff50545c), W / 2 - 2, 60, 4, 200);
    polygon(im, rgb(0xff50545c), {W / 2 - 2, 260, W / 2 + 2, 260, W / 2 + 10, 330, W / 2 - 10, 330});
    // Four rows of five lamps, from x = 9 to 41 and y = 30 to 54; the glow after them is centred
    // on the same block, at row 42.
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 5; c++)
        disc(im, rgb(0xfffffbe8), W / 2 - 16 + float(c) * 8, 30 + float(r) * 8, 3);
    glow(im, rgb(0xfffff4d0), W / 2, 42, 26, 0.7f);
  } else if (sub == "crowd") {
    for (int k = 0; k < 60; k++) {
      const float x = db_hash01(seed + uint32_t(k) * 11) * W, y = float(g.sky) + 20 + db_hash01(seed + uint32_t(k) * 17) * (Hh - float(g.sky));
      // Two fans in three wear the home shirt, the third the away one.
      const Kit &fan = k % 3 ? home : away;
      // Heads grow from 5 to about 8 pixels towards the bottom, as if nearer.
      disc(im, skins[k % 4], x, y, 5 + 3 * y / Hh);
      rect(im, fan.shirt, x - 7, y + 5, 14, 18);
      if (k % 4 == 0)
        capsule(im, skins[k % 4], x + 5, y + 6, x + 9, y - 14, 2);
    }
    // a scarf held up
    for (int k = 0; k < 8; k++)
      rect(im, k % 2 ? home.shirt : home.shorts, float(k) * 7, float(g.sky) + 60 + float(k % 2), 7, 9);
  } else if (sub == "flag") {
    const RGB bands[3] = {home.shirt, home.shorts, away.shirt};
    rect(im, rgb(0xff6a5a40), 4, 20, 2.5f, Hh - 40);
    cover(im, bands[0], 1, 6, 20, W, 260, [&](float x, float y) {
      // The wave depends on x alone, so the cloth's edges and the seams between its bands bend
      // together.
      const float wave = 6 * std::sin((x + float(seed % 50)) / 9.0f);
      return y > 30 + wave && y < 230 + wave;
    });
    // Later bands paint from their own top, at 96.7 and 163.4 before the wave, down to the common
    // bottom at 230. Each covers the end of the one before, so no gap can open between them.
    for (int b = 1; b < 3; b++)
      cover(im, bands[b], 1, 6, 20, W, 260, [&](float x, float y) {
        const float wave = 6 * std::sin((x + float(seed % 50)) / 9.0f);
        return y > 30 + float(b) * 66.7f + wave && y < 230 + wave;
      });
  }
  // The context's grade.
  const std::string &c = s.context;
  for (int y = 0; y < im.h; y++)
    for (int x = 0; x < im.w; x++) {
      RGB &p = im.at(x, y);
      // Brightness by the usual weights for red, green and blue, from the pixel before grading.
      const float lum = 0.3f * p.r + 0.59f * p.g + 0.11f * p.b;
      // Colour is dropped and the brightness tinted: a middle grey of 0.5 becomes about 0.60, 0.49
      // and 0.35, plus a little grain. A context without a branch here gets only the vignette.
      if (c == "classic") {
        const float grain = (db_hash01(seed + uint32_t(y * 263 + x)) - 0.5f) * 0.08f;
        p = {std::clamp(lum * 1.08f + 0.06f + grain, 0.0f, 1.0f), std::clamp(lum * 0.92f + 0.03f + grain, 0.0f, 1.0f),
             std::clamp(lum * 0.70f + grain, 0.0f, 1.0f)};
      } else if (c == "champion") {
        p = mix(p, {p.r * 1.1f + 0.05f, p.g * 1.0f + 0.03f, p.b * 0.8f}, 0.6f);
      } else if (c == "defeat" || c == "ended") {
        p = mix(p, {lum * 0.9f, lum * 0.95f, lum * 1.1f}, 0.55f);
      } else if (c == "win") {
        p = {p.r * 1.05f, p.g * 1.05f, p.b * 1.0f};
      }
      // a soft vignette towards the top and bottom
      const float v = std::abs(float(y) / Hh - 0.5f) * 2;
      p = scale(p, 1.0f - 0.18f * v * v);
      // The win and champion grades can push a bright pixel above 1, so the result is held in
      // range here.
      p = {std::clamp(p.r, 0.0f, 1.0f), std::clamp(p.g, 0.0f, 1.0f), std::clamp(p.b, 0.0f, 1.0f)};
    }
}

// ---------------------------------------------------------------------------
// The frame and the caption
// ---------------------------------------------------------------------------

const RGB kFrameDark = rgb(0xff0c1a3c), kFrameMid = rgb(0xff2a4a8c), kFrameLight = rgb(0xffa8c4f0);

// The spine beside the photograph: a rounded bar lit from its left, dark
// enough to carry the caption.
RGB edgeShade(int x)
{
  // t is the pixel's centre across the spine. The highlight peaks at 0.3, around the fifth of the
  // 16 columns, and fades to either side.
  const float t = (float(x) + 0.5f) / float(kEdgeW);
  const float lit = std::exp(-(t - 0.3f) * (t - 0.3f) / 0.05f);
  return mix(mix(kFrameDark, kFrameMid, 0.55f), kFrameLight, lit * 0.45f);
}

// A line of text running up the spine (read with the head tilted left):
// drawn on its side from the bottom edge bottom, centred across the spine.
bool drawSpineText(Image &im, int left, int width, int bottom, int top, int pixels, RGB colour,
                   const std::string &text, std::string &why)
{
  // FreeType renders each glyph upright, and the copy turns it: bitmap columns become rows going
  // up and bitmap rows become columns going right. Returns false with why set if the library or
  // the face cannot be opened.
  FT_Library lib = nullptr;
  FT_Face f = nullptr;
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
  if (FT_Init_FreeType(&lib)) {
    why = "FreeType does not start";
    return false;
  }
  if (FT_New_Face(lib, path.c_str(), 0, &f) || FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixels))) {
    // Closing the library also frees a face that opened but refused the size.
    FT_Done_FreeType(lib);
    why = "cannot read the face " + path;
    return false;
  }
  // along the text u runs up the spine, v across it (baseline at v = 0)
  const float baseline = float(left) + float(width) / 2 + float(pixels) * 0.35f;
  float pen = 0;
  for (unsigned char ch : text) {
    // captions are plain ASCII
    if (FT_Load_Char(f, ch, FT_LOAD_RENDER))
      continue;
    // The bitmap belongs to the face and is replaced by the next load, so it is used up within
    // this turn of the loop.
    const FT_Bitmap &b = f->glyph->bitmap;
    const int ou = int(std::lround(pen)) + f->glyph->bitmap_left, ov = -f->glyph->bitmap_top;
    for (unsigned j = 0; j < b.rows; j++)
      for (unsigned i = 0; i < b.width; i++) {
        const int y = bottom - (ou + int(i)), x = int(std::lround(baseline)) + ov + int(j);
        // Clips to the caption's own area; a caption too long for it loses its end at the top.
        if (y < top || y >= bottom || x < left || x >= left + width)
          continue;
        // The bitmap holds coverage from 0 to 255, which becomes the mixing weight and keeps the
        // letters' edges soft.
        im.at(x, y) = mix(im.at(x, y), colour, float(b.buffer[j * unsigned(b.pitch) + i]) / 255.0f);
      }
    // Advances come in 64ths of a pixel, so 448 moves the pen by 7. A glyph that failed to load
    // takes no room.
    pen += float(f->glyph->advance.x) / 64.0f;
  }
  FT_Done_Face(f);
  FT_Done_FreeType(lib);
  return true;
}

// The whole picture: the photograph in the main column, the spine beside
// it with the caption running up it, and the rim.
bool drawPicture(Image &im, const Scene &s, bool photo, std::string &why)
{
  // The photograph has an image of its own, so figures and glows that run over its side are cut
  // off there and never reach the spine.
  Image ph(kPhotoW, kH);
  if (photo)
    drawPhoto(ph, s);
  else
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kPhotoW; x++)
        ph.at(x, y) = mix(rgb(0xff101828), rgb(0xff1c2a44), float(y) / float(kH));
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kPhotoW; x++)
      im.at(x, y) = ph.at(x, y);
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kEdgeW; x++)
      im.at(kPhotoW + x, y) = edgeShade(x);
    // The rim shades from light to dark over its six columns for the top 40 rows, the part strip
    // 02 takes; below that it is plain dark and belongs to no strip.
    for (int x = 0; x < kRimW; x++)
      im.at(kPhotoW + kEdgeW + x, y) = y < kTopH ? mix(kFrameLight, kFrameDark, float(x) / float(kRimW)) : kFrameDark;
  }
  // The caption has rows 48 to 401, leaving 14 free at the bottom, and keeps one column clear on
  // each side of the spine.
  if (photo && !s.caption.empty() &&
      !drawSpineText(im, kPhotoW + 1, kEdgeW - 2, kH - 14, 48, 12, rgb(0xfff4f4f4), s.caption, why))
    return false;
  return true;
}

// ---------------------------------------------------------------------------
// Colour tables and strips
// ---------------------------------------------------------------------------

struct Px {
  // Red, green, blue, in that order; the tables written to the file turn it round.
  uint8_t c[3];
};

// A median cut of the colours into at most 256 entries.
std::vector<std::array<uint8_t, 3>> medianCut(std::vector<Px> px)
{
  // A half-open range of px. Splitting reorders pixels only inside its own box, so the boxes stay
  // unbroken and never overlap.
  struct Box {
    size_t from, to;
  };
  std::vector<Box> boxes{{0, px.size()}};
  // Gives the widest of the three channel ranges in a box and the channel it belongs to; a tie
  // goes to the earlier channel.
  auto spread = [&](const Box &b, int *axis) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = b.from; i < b.to; i++)
      for (int k = 0; k < 3; k++) {
        lo[k] = std::min(lo[k], int(px[i].c[k]));
        hi[k] = std::max(hi[k], int(px[i].c[k]));
      }
    int best = 0;
    for (int k = 1; k < 3; k++)
      if (hi[k] - lo[k] > hi[best] - lo[best])
        best = k;
    *axis = best;
    return hi[best] - lo[best];
  };
  // Each round halves the box with the widest range, so tables go to where the colours differ most
  // rather than to the largest area.
  while (boxes.size() < 256) {
    int pick = -1, axis = 0, widest = 0;
    for (size_t i = 0; i < boxes.size(); i++) {
      int a = 0;
      const int w = boxes[i].to - boxes[i].from > 1 ? spread(boxes[i], &a) : 0;
      if (w > widest) {
        widest = w;
        pick = int(i);
        axis = a;
      }
    }
    // No box holds two different colours any more, so the picture has fewer than 256 and splitting
    // stops.
    if (pick < 0)
      break;
    Box b = boxes[size_t(pick)];
    // A chosen box has at least two pixels, so neither half is empty: 10..13 splits at 11 into one
    // pixel and two.
    const size_t mid = (b.from + b.to) / 2;
    // A partial sort is enough, since only the side of the median matters. Pixels equal to the
    // median may fall on both sides.
    std::nth_element(px.begin() + long(b.from), px.begin() + long(mid), px.begin() + long(b.to),
                     [axis](const Px &x, const Px &y) { return x.c[axis] < y.c[axis]; });
    boxes[size_t(pick)] = {b.from, mid};
    boxes.push_back({mid, b.to});
  }
  std::vector<std::array<uint8_t, 3>> out;
  for (const Box &b : boxes) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = b.from; i < b.to; i++)
      for (int k = 0; k < 3; k++)
        sum[k] += px[i].c[k];
    // The max covers an empty input, whose single box has no pixels to average.
    const uint64_t n = std::max<uint64_t>(1, b.to - b.from);
    out.push_back({uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)});
  }
  // Padding with black keeps the table at the 256 entries that the strips declare and that their
  // searches run over.
  while (out.size() < 256)
    out.push_back({0, 0, 0});
  return out;
}

// Clamps first, so a channel out of range goes to 0 or 255 instead of wrapping round.
uint8_t byteOf(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The strips of a picture named with the prefix ("cv" or "c2") and their number.
std::vector<FshEntry> strips(const Image &im, const char *prefix)
{
  // Kept in picture order, because the strips below look pixels up by position; medianCut takes
  // its own copy and shuffles that. The parts of the rim that no strip shows are in here too and
  // count towards the colours.
  std::vector<Px> all;
  all.reserve(im.px.size());
  for (const RGB &p : im.px)
    all.push_back({{byteOf(p.r), byteOf(p.g), byteOf(p.b)}});
  const auto palette = medianCut(all);
  std::vector<int> cache(32768, -1);
  auto index = [&](const Px &p) {
    // The key keeps the top five bits of each channel: 200, 100, 50 gives 25, 12, 6 and key 25990.
    // Colours with the same key share the entry found for the first of them, which saves most
    // searches at a small cost in accuracy.
    const int key = (p.c[0] >> 3) << 10 | (p.c[1] >> 3) << 5 | p.c[2] >> 3;
    if (cache[size_t(key)] >= 0)
      return uint8_t(cache[size_t(key)]);
    // The starting distance lies above the largest possible one, 3 x 255 x 255 = 195075.
    int best = 0, bestD = 1 << 30;
    for (int i = 0; i < 256; i++) {
      int d = 0;
      for (int k = 0; k < 3; k++) {
        const int e = int(palette[size_t(i)][size_t(k)]) - int(p.c[k]);
        d += e * e;
      }
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    cache[size_t(key)] = best;
    return uint8_t(best);
  };
  // The entries are stored as blue, green, red and a full fourth byte.
  std::vector<uint8_t> table;
  for (const auto &c : palette) {
    table.push_back(c[2]);
    table.push_back(c[1]);
    table.push_back(c[0]);
    table.push_back(0xff);
  }
  std::vector<FshEntry> out;
  for (int i = 0; i < 11; i++) {
    const Rect &r = kStrips[i];
    char name[8];
    std::snprintf(name, sizeof name, "%s%02d", prefix, i);
    FshEntry e;
    e.name = name;
    e.type = SHAPE_TYPE_8BIT;
    e.width = r.w;
    e.height = r.h;
    // Copies the strip's rectangle out of the whole picture, row by row.
    for (int y = 0; y < r.h; y++)
      for (int x = 0; x < r.w; x++)
        e.pixels.push_back(index(all[size_t(r.y + y) * size_t(im.w) + size_t(r.x + x)]));
    e.cluttype = 42;
    e.clutcount = 256;
    // Each strip carries its own copy of the one table, so the colours match across the seams.
    e.clut = table;
    out.push_back(std::move(e));
  }
  return out;
}

// The frame pieces that close the slideshow below: a rim, a plate and a
// rounded foot under the photograph (cb00, cb02, cb04) and under the edge
// (cb01, cb03, cb05).
std::vector<FshEntry> framePieces()
{
  std::vector<FshEntry> out;
  // piece / 2 picks the kind and height, and an odd number means the edge column: piece 3 is the
  // plate under the edge, 16 x 10.
  for (int piece = 0; piece < 6; piece++) {
    const bool edge = piece % 2 == 1;
    const int w = edge ? kEdgeW : kPhotoW, h = kPieceH[piece / 2];
    Image im(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        RGB c;
        if (piece / 2 == 0)
          c = mix(kFrameLight, kFrameMid, float(y) / float(h));
        else if (piece / 2 == 1)
          c = mix(kFrameMid, kFrameDark, float(y) / float(h) * 0.6f);
        else
          c = mix(kFrameDark, rgb(0xff050a18), float(y) / float(h));
        // Mixing in 60% of the spine's shading carries its highlight on down through the piece.
        if (edge)
          c = mix(c, edgeShade(x), 0.6f);
        // On the plate under the photograph this gives four bright dots, at x = 6, 18, 30 and 42
        // of the middle row.
        if (piece / 2 == 1 && !edge && y == h / 2 && (x % 12 == 6))
          c = kFrameLight;  // the plate's rivets
        im.at(x, y) = c;
      }
    std::vector<Px> all;
    for (const RGB &p : im.px)
      all.push_back({{byteOf(p.r), byteOf(p.g), byteOf(p.b)}});
    // Each piece has a table of its own, unlike the strips, which share their picture's.
    const auto palette = medianCut(all);
    FshEntry e;
    char name[8];
    std::snprintf(name, sizeof name, "cb%02d", piece);
    e.name = name;
    e.type = SHAPE_TYPE_8BIT;
    e.width = w;
    e.height = h;
    // With at most 50 x 12 = 600 pixels, each one is searched for in full, without the cache that
    // strips uses.
    for (const Px &p : all) {
      int best = 0, bestD = 1 << 30;
      for (int i = 0; i < 256; i++) {
        int d = 0;
        for (int k = 0; k < 3; k++)
          d += (int(palette[size_t(i)][size_t(k)]) - int(p.c[k])) * (int(palette[size_t(i)][size_t(k)]) - int(p.c[k]));
        if (d < bestD)
          bestD = d, best = i;
      }
      e.pixels.push_back(uint8_t(best));
    }
    e.cluttype = 42;
    e.clutcount = 256;
    for (const auto &c : palette)
      e.clut.insert(e.clut.end(), {c[2], c[1], c[0], 0xff});
    out.push_back(std::move(e));
  }
  return out;
}

// Prints the reason and returns false, so a bool function can return the call itself; the stage
// writes "fail(...), 1" to turn it into its exit code. A line of 0 stands for a problem not tied
// to one line.
bool fail(const std::string &file, int line, const std::string &why)
{
  std::fprintf(stderr, "databuild: %s:%d: %s\n", file.c_str(), line, why.c_str());
  return false;
}

// An empty result from the writer counts as a failure. If the writer gave no reason, the fault was
// in writing the file and the general message is used.
bool writeBank(const BuildContext &ctx, const std::string &name, const std::vector<FshEntry> &entries)
{
  std::string error;
  const std::vector<uint8_t> out = FSH_write("GIMX", entries, error);
  if (out.empty() || !db_writefile(ctx.out + "/" + name, out))
    return fail(name, 0, error.empty() ? "cannot write it" : error);
  return true;
}

} // namespace

// Reads and checks the whole list before drawing anything, so a bad line stops the stage with no
// picture written. After that, pictures are written one at a time, and a later failure leaves the
// earlier ones in place.
int db_stage_curve(const BuildContext &ctx)
{
  const std::string file = ctx.content + "/fe/curve.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(file, bytes))
    return fail(file, 0, "cannot read it"), 1;
  // This list has to match the branches of drawPhoto: a subject added here alone would pass the
  // check and give a picture of the bare ground.
  static const char *const kSubjects[] = {"shot",      "header",   "save",   "keeper",     "tackle", "dribble",
                                          "celebrate", "dejected", "trophy", "crowd",      "floodlight", "flag",
                                          "net",       "handshake", "manager", "penalty",  "training"};
  std::vector<Scene> scenes;
  std::map<std::string, int> seen;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  // Blank lines and comments are counted too, so the number in a message is the one an editor
  // shows.
  for (int number = 1; std::getline(in, line); number++) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> cols;
    size_t at = 0;
    // Empty columns are kept, so two tabs in a row count as a column and do not shift the ones
    // after it. The last column has no tab behind it and is added after the loop.
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      cols.push_back(line.substr(at, tab - at));
    cols.push_back(line.substr(at));
    // The name becomes the file name and must be four bytes long. The context is not tested: an
    // unknown one gets its light from the seed and no colour grade.
    if (cols.size() != 4 || cols[0].size() != 4 || cols[3].empty() || cols[3].size() > 30)
      return fail(file, number, "a picture is NAME CONTEXT SUBJECT CAPTION, tab-separated: a four-character name "
                                "and a caption of 1..30 characters"),
             1;
    if (std::find_if(std::begin(kSubjects), std::end(kSubjects), [&](const char *k) { return cols[2] == k; }) ==
        std::end(kSubjects))
      return fail(file, number, "no subject \"" + cols[2] + "\""), 1;
    // A second picture with the same name would overwrite the first one's file.
    if (seen.count(cols[0]))
      return fail(file, number, cols[0] + " is named twice (first on line " + std::to_string(seen[cols[0]]) + ")"), 1;
    seen[cols[0]] = number;
    scenes.push_back({cols[0], cols[1], cols[2], cols[3]});
  }
  std::string why;
  for (const Scene &s : scenes) {
    Image im(kW, kH);
    if (!drawPicture(im, s, true, why))
      return fail(file, 0, s.name + ": " + why), 1;
    if (!writeBank(ctx, "data/curve/" + s.name + ".fsh", strips(im, "cv")))
      return 1;
  }
  // The bank: both sets an empty frame, then the frame pieces.
  Image blank(kW, kH);
  // An empty scene without a photograph gives the plain gradient, the spine and the rim, and needs
  // no font since no caption is drawn.
  if (!drawPicture(blank, {}, false, why))
    return fail(file, 0, why), 1;
  std::vector<FshEntry> bank = strips(blank, "cv");
  // The second set has the same pixels under other names. With the six frame pieces the bank holds
  // 11 + 11 + 6 = 28 entries.
  for (FshEntry &e : strips(blank, "c2"))
    bank.push_back(std::move(e));
  for (FshEntry &e : framePieces())
    bank.push_back(std::move(e));
  return writeBank(ctx, "data/cmn/fe/fsh/curv.fsh", bank) ? 0 : 1;
}
