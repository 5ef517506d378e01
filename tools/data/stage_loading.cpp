// The loading pictures: the logo screen and the loading screen in each of the
// seven languages, the eleven result screens and the progress bar, drawn
// procedurally (sky, stands and a striped pitch under floodlights; a ring
// and the title for the logo; a cup, a ball or a whistle for the result
// screens) into 16-bit shape banks. Each picture is drawn at 320 x 240 and
// stretched to the display when shown. Words are set in a small block font.
#include "tools/data/databuild.h"

#include "tools/fshwrite/fshwrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The size of the drawing canvas. Each Picture has this size, even for the smaller bar, and W is
// also the row stride wherever px is indexed.
const int W = 320, H = 240;

// Channels are plain ints, so shading may push them above 255 while a picture is drawn. They are
// brought back into range once, in entry().
struct Rgb {
  int r, g, b;
};

// A canvas of W x H pixels, row by row, black at the start. Drawing outside it is dropped pixel by
// pixel in set() and blend(), so shapes may hang over an edge without tests of their own.
struct Picture {
  std::vector<Rgb> px = std::vector<Rgb>(size_t(W * H));
  void set(int x, int y, Rgb c)
  {
    if (x >= 0 && x < W && y >= 0 && y < H)
      px[size_t(y * W + x)] = c;
  }
  // Moves the pixel towards c by the share a: 0 leaves it, 1 replaces it. A channel of 100 blended
  // towards 200 at 0.75 becomes 175. Fractions are cut off, and blending the same pixel twice
  // brings it closer to c.
  void blend(int x, int y, Rgb c, double a)
  {
    if (x < 0 || x >= W || y < 0 || y >= H)
      return;
    Rgb &p = px[size_t(y * W + x)];
    p = {int(p.r + (c.r - p.r) * a), int(p.g + (c.g - p.g) * a), int(p.b + (c.b - p.b) * a)};
  }
  void rect(int x, int y, int w, int h, Rgb c, double a = 1.0)
  {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++)
        blend(i, j, c, a);
  }
  // Distance is measured from pixel centres, hence the 0.5. The last pixel inside the rim fades
  // out to smooth the edge: with r = 10, a pixel at distance 9.4 gets 0.6 of a. The loops run one
  // pixel wider than the circle, so the cut to int loses no edge pixel.
  void disc(double cx, double cy, double r, Rgb c, double a = 1.0)
  {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; y++)
      for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; x++) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d < r)
          blend(x, y, c, a * std::min(1.0, r - d));
      }
  }
  // Here r is the middle of the band and t half its thickness: r = 58 with t = 3 covers radii 55
  // to 61. The outermost pixel on both sides fades as in disc().
  void ring(double cx, double cy, double r, double t, Rgb c)
  {
    for (int y = int(cy - r - t) - 1; y <= int(cy + r + t) + 1; y++)
      for (int x = int(cx - r - t) - 1; x <= int(cx + r + t) + 1; x++) {
        const double d = std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r);
        if (d < t)
          blend(x, y, c, std::min(1.0, t - d));
      }
  }
};

// State of noise(), shared by the drawing functions. stadium() and resultScreen() set it before
// they draw, so a picture does not depend on which ones were drawn earlier.
uint32_t seed = 1;
int noise()
{
  // A linear congruential step that relies on unsigned wrap-around. The result is taken from bits
  // 16 to 30, since the low bits of such a generator repeat after short periods. Seed 1 gives
  // 16838 first; the range is 0 to 32767.
  seed = seed * 1103515245u + 12345u;
  return int((seed >> 16) & 0x7FFF);
}

// 5 x 7 block letters, one row a byte (bit 4 the left column).
const char *const GLYPH_NAMES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
// The rows stand in the order of GLYPH_NAMES, because text() uses a character's position there as
// the index here. A new character needs an entry at the same place in both. The full stop's last
// rows are 12, binary 01100, so its dot fills columns 1 and 2.
const uint8_t GLYPHS[][7] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},     {14, 17, 19, 21, 25, 17, 14},
    {4, 12, 4, 4, 4, 4, 14},      {14, 17, 1, 2, 4, 8, 31},     {31, 2, 4, 2, 1, 17, 14},
    {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14},   {6, 8, 16, 30, 17, 17, 14},
    {31, 1, 2, 4, 8, 8, 8},       {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12},
    {0, 0, 0, 0, 0, 12, 12},      {0, 0, 0, 31, 0, 0, 0},
};

// A character takes 6 columns, 5 for the letter and 1 for the gap, and the gap after the last one
// is taken off. "TAVO 2000" at scale 4 is 9 * 24 - 4 = 212 pixels wide.
int textWidth(const char *s, int scale) { return int(std::strlen(s)) * 6 * scale - scale; }

void text(Picture &p, const char *s, int x, int y, int scale, Rgb c, bool shadow = true)
{
  // The whole shadow is drawn before the letters, so that no letter's shadow falls on its
  // neighbour. Without a shadow the first pass is skipped.
  for (int pass = shadow ? 0 : 1; pass < 2; pass++) {
    const int off = pass == 0 ? std::max(1, scale / 2) : 0;
    const Rgb col = pass == 0 ? Rgb{10, 10, 20} : c;
    int cx = x;
    for (const char *q = s; *q; q++, cx += 6 * scale) {
      // A character the font lacks, lower case included, is left blank but still takes its width,
      // so textWidth() stays right for it.
      const char *g = std::strchr(GLYPH_NAMES, *q);
      if (*q == ' ' || !g)
        continue;
      const uint8_t *rows = GLYPHS[g - GLYPH_NAMES];
      for (int r = 0; r < 7; r++)
        for (int b = 0; b < 5; b++)
          if (rows[r] & (16 >> b))
            p.rect(cx + b * scale + off, y + r * scale + off, scale, scale, col, pass == 0 ? 0.6 : 1.0);
    }
  }
}

void centredText(Picture &p, const char *s, int y, int scale, Rgb c) { text(p, s, (W - textWidth(s, scale)) / 2, y, scale, c); }

// A night stadium: sky, floodlights, stands with the crowd, a striped pitch.
void stadium(Picture &p, Rgb sky, Rgb grass, double light)
{
  // A fixed seed, so the stars and the crowd start from the same sequence in each picture. The
  // layers below are painted from back to front, and later ones cover earlier ones.
  seed = 77;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const double t = double(y) / H;
      // The sky brightens downwards: red and green run from 0.4 of the given colour at the top
      // towards 1.4, blue from 0.5 towards 1.3. A sky of {40, 60, 120} starts as {16, 24, 60}.
      p.set(x, y, {int(sky.r * (0.4 + t)), int(sky.g * (0.4 + t)), int(sky.b * (0.5 + t * 0.8))});
    }
  for (int i = 0; i < 60; i++)
    p.set(noise() % W, noise() % 70, {200, 200, 220});
  // The stands: two tiers of crowd specks.
  for (int y = 78; y < 138; y++)
    for (int x = 0; x < W; x++) {
      const int tier = y < 104 ? 0 : 1;
      const int base = tier ? 70 : 50;
      // A grey speck, 50 to 89 in the upper tier and 70 to 109 in the lower. About one in nine is
      // then replaced by a shirt colour.
      const int v = base + noise() % 40;
      Rgb c{v, v - 10, v + 5};
      if (noise() % 9 == 0) {
        static const Rgb shirts[] = {{200, 30, 40}, {230, 230, 235}, {30, 70, 190}, {240, 200, 40}};
        c = shirts[noise() % 4];
      }
      p.set(x, y, c);
    }
  p.rect(0, 103, W, 2, {30, 30, 36});
  p.rect(0, 136, W, 4, {40, 40, 48});
  for (int i = 0; i < 16; i++)
    p.rect(i * 20 + 2, 138, 16, 4, i % 2 ? Rgb{220, 220, 225} : Rgb{200, 30, 40});
  // The pitch: mown stripes that widen towards the viewer.
  for (int y = 142; y < H; y++) {
    const double depth = (y - 142) / double(H - 142);
    for (int x = 0; x < W; x++) {
      // Dividing by a number that grows with depth widens the stripes towards the viewer: 24 units
      // are about 14 pixels at the far edge and about 52 at the bottom row.
      const double u = (x - W / 2.0) / (0.6 + depth * 1.6);
      // The floor matters left of the middle, where u is negative: a plain cut to int would join
      // the two stripes around 0 into one of double width.
      const int stripe = int(std::floor(u / 24.0)) & 1;
      const double lit = light * (0.75 + 0.25 * depth);
      p.set(x, y, {int(grass.r * lit * (stripe ? 1.0 : 0.88)), int(grass.g * lit * (stripe ? 1.0 : 0.88)),
                   int(grass.b * lit * (stripe ? 1.0 : 0.88))});
    }
  }
  // The halfway line and centre circle, in perspective.
  p.rect(0, 170, W, 1, {220, 230, 220}, 0.7);
  // Half-degree steps, so 720 of them close the circle. The ellipse has fewer pixels than that, so
  // many are blended more than once and come out stronger than 0.7.
  for (int a = 0; a < 720; a++) {
    const double t = a * M_PI / 360.0;
    p.blend(int(W / 2 + 70 * std::cos(t)), int(170 + 16 * std::sin(t)), {220, 230, 220}, 0.7);
  }
  // Floodlight masts with glowing banks.
  for (int side = 0; side < 2; side++) {
    const int mx = side ? W - 30 : 30;
    p.rect(mx - 1, 20, 3, 60, {90, 90, 100});
    // The faint glow goes down before the bright bank, which would otherwise be tinted by it.
    p.disc(mx, 18, 12, {255, 250, 220}, 0.35);
    p.rect(mx - 8, 12, 17, 8, {250, 250, 235});
  }
}

// The dark bands behind the result screen's texts (their places on a
// 640 x 480 display, halved).
void resultPanels(Picture &p)
{
  p.rect(112, 84, 132, 22, {8, 12, 30}, 0.75);
  p.rect(114, 84, 128, 1, {220, 200, 90}, 0.8);
  p.rect(76, 220, 90, 10, {8, 12, 30}, 0.75);
}

void cup(Picture &p, int cx, int cy, Rgb metal)
{
  for (int y = 0; y < 34; y++) {
    // Half the width of the row: the bowl narrows from 16 at the rim to just under 5 at row 23,
    // then a stem of half-width 4 runs to row 33. The base begins at the row after it.
    const double w = y < 24 ? 16 - y * y / 48.0 : 4;
    for (int x = -int(w); x <= int(w); x++) {
      // The light peaks at x = -5, left of the middle, with the full metal colour. At the right
      // end of the rim it drops to about 0.65, which makes the cup look round.
      const double shade = 0.7 + 0.3 * std::cos((x + 5) / (w + 1) * 1.4);
      p.set(cx + x, cy + y, {int(metal.r * shade), int(metal.g * shade), int(metal.b * shade)});
    }
  }
  p.ring(cx - 18, cy + 8, 6, 1.5, metal);
  p.ring(cx + 18, cy + 8, 6, 1.5, metal);
  p.rect(cx - 12, cy + 34, 24, 6, {60, 40, 20});
}

void ball(Picture &p, int cx, int cy, int r)
{
  p.disc(cx, cy, r, {240, 240, 240});
  p.disc(cx, cy, r * 0.35, {30, 30, 30});
  for (int k = 0; k < 5; k++) {
    // Five patches a fifth of a turn apart. The quarter turn taken off puts the first at the top,
    // since y grows downwards.
    const double a = k * 2 * M_PI / 5 - M_PI / 2;
    p.disc(cx + r * 0.8 * std::cos(a), cy + r * 0.8 * std::sin(a), r * 0.22, {30, 30, 30});
  }
  // Drawn last to cover the patches' outer edges, which reach 1.02 r and so stick out slightly
  // past the ball.
  p.ring(cx, cy, r, 0.8, {90, 90, 90});
}

void confetti(Picture &p, int n)
{
  static const Rgb colours[] = {{240, 200, 40}, {220, 40, 50}, {40, 120, 230}, {250, 250, 250}, {60, 200, 90}};
  for (int i = 0; i < n; i++)
    p.rect(noise() % W, noise() % 140, 2, 3, colours[noise() % 5]);
}

Picture logoScreen()
{
  Picture p;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Distance from the middle as a share of 200, which is exactly the distance to the top left
      // corner. The colour therefore falls from {50, 110, 70} in the middle to {20, 40, 30} there,
      // and the factor 1 - d does not go below 0.
      const double d = std::hypot(x - W / 2.0, y - H / 2.0) / 200.0;
      p.set(x, y, {int(20 + 30 * (1 - d)), int(40 + 70 * (1 - d)), int(30 + 40 * (1 - d))});
    }
  p.ring(W / 2.0, 100, 58, 3, {240, 200, 60});
  p.ring(W / 2.0, 100, 50, 1.2, {240, 240, 240});
  ball(p, W / 2, 100, 26);
  centredText(p, "TAVO 2000", 168, 4, {250, 250, 250});
  p.rect(60, 204, 200, 1, {240, 200, 60});
  return p;
}

// The word must use the capitals of the block font and fit the width at scale 2. The longest one
// passed in, CARICAMENTO, takes 11 * 12 - 2 = 130 pixels.
Picture loadScreen(const char *word)
{
  Picture p;
  stadium(p, {40, 60, 120}, {60, 150, 60}, 1.0);
  centredText(p, "TAVO 2000", 26, 3, {250, 250, 250});
  centredText(p, word, 190, 2, {240, 220, 120});
  // The slot the front end's bar is drawn into.
  p.rect(147, 222, 76, 5, {10, 10, 10});
  p.rect(147, 222, 76, 1, {120, 120, 120});
  return p;
}

// Takes n from 0 to 10; it indexes both tables without a check. Number 0 has no case of its own
// and gets the default ball.
Picture resultScreen(int n)
{
  Picture p;
  // Night for a loss, dusk for a draw, a bright evening for a win.
  static const Rgb skies[11] = {{40, 60, 120}, {70, 110, 190}, {90, 80, 110}, {20, 25, 60}, {80, 120, 200},
                                {40, 45, 80},  {110, 40, 50},  {50, 90, 140}, {60, 100, 150}, {90, 70, 40},
                                {30, 50, 90}};
  const double lights[11] = {1.0, 1.1, 0.9, 0.7, 1.15, 0.8, 0.9, 1.0, 1.0, 1.0, 0.95};
  stadium(p, skies[n], {60, 150, 60}, lights[n]);
  // stadium() has set the seed to 77, so this must come after it; it gives each screen with
  // confetti its own scatter.
  seed = uint32_t(100 + n);
  switch (n) {
  case 1: confetti(p, 120); cup(p, 160, 30, {240, 200, 60}); break;
  case 2: ball(p, 160, 50, 18); break;
  // The veil dims the whole stadium and must go down before the ball, which keeps its full
  // brightness.
  case 3: p.rect(0, 0, W, H, {0, 0, 20}, 0.3); ball(p, 160, 200, 10); break;
  case 4: confetti(p, 260); cup(p, 160, 24, {250, 210, 70}); break;
  case 5: cup(p, 160, 30, {200, 205, 215}); break;
  case 6: p.ring(160, 48, 26, 3, {220, 60, 60}); ball(p, 160, 48, 16); break;
  case 7: ball(p, 130, 52, 14); ball(p, 190, 52, 14); break;
  case 8: p.rect(136, 30, 48, 36, {240, 240, 240}); p.rect(140, 34, 40, 28, {60, 150, 60}); break;
  case 9: confetti(p, 80); cup(p, 160, 30, {210, 150, 70}); break;
  case 10: p.ring(160, 50, 22, 2, {250, 250, 250}); p.rect(156, 40, 10, 20, {250, 250, 250}); break;
  default: ball(p, 160, 52, 16); break;
  }
  // The panels go on last, so that confetti or an emblem cannot show over the bands behind the
  // texts.
  resultPanels(p);
  return p;
}

// Packs the top left w x h pixels of the picture as 16-bit 5-6-5 colour, low byte first. w and h
// may not exceed the canvas. Gold {240, 200, 60} becomes 30, 50 and 7, or 0xF647, stored as 47 F6.
FshEntry entry(const char *name, const Picture &p, int w = W, int h = H)
{
  FshEntry e{name, 120, w, h};
  e.pixels.resize(size_t(w * h * 2));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const Rgb c = p.px[size_t(y * W + x)];
      // Needed because shading can pass 255, as on the bar's top edge; without the clamp the
      // excess would spill into the neighbouring colour's bits.
      auto clamp = [](int v) { return std::clamp(v, 0, 255); };
      const uint16_t v = uint16_t((clamp(c.r) >> 3) << 11 | (clamp(c.g) >> 2) << 5 | (clamp(c.b) >> 3));
      e.pixels[size_t((y * w + x) * 2)] = uint8_t(v);
      e.pixels[size_t((y * w + x) * 2 + 1)] = uint8_t(v >> 8);
    }
  return e;
}

// The progress bar: a green-to-gold gradient with a light top edge, wide
// enough for the largest display's bar.
Picture barPicture()
{
  Picture p;
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 256; x++) {
      // Dividing by 255 rather than 256 lets the last column reach the end colour: {60, 170, 60}
      // on the left, {240, 200, 30} on the right, before the edge factor.
      const double t = x / 255.0;
      const double edge = y == 0 ? 1.35 : y > 9 ? 0.7 : 1.0;
      p.set(x, y, {int((60 + 180 * t) * edge), int((170 + 30 * t) * edge), int((60 - 30 * t) * edge)});
    }
  return p;
}

bool write(const std::string &path, const std::vector<FshEntry> &entries)
{
  std::string error;
  // An empty bank is the sign of failure, with the reason in error.
  const std::vector<uint8_t> bank = FSH_write("LOAD", entries, error);
  if (bank.empty()) {
    std::fprintf(stderr, "databuild: loading: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return db_writefile(path, bank);
}

} // namespace

int db_stage_loading(const BuildContext &ctx)
{
  const std::string dir = ctx.out + "/data/cmn/fe/load/";
  const char letters[] = "efgiswd";
  // In step with letters: the word at a position goes into the file with the letter at that
  // position, so "LADEN" stands twice, for g and for d.
  const char *const words[] = {"LOADING", "CHARGEMENT", "LADEN", "CARICAMENTO", "CARGANDO", "LADDAR", "LADEN"};
  for (int i = 0; i < 7; i++) {
    const std::string l(1, letters[i]);
    // The logo screen carries no translated word, so its seven files hold the same picture. The
    // first failure ends the stage and leaves the files written so far.
    if (!write(dir + "lgl" + l + ".fsh", {entry("bg01", logoScreen())}) ||
        !write(dir + "lod" + l + ".fsh", {entry("bg01", loadScreen(words[i]))}))
      return 1;
  }
  for (int n = 0; n <= 10; n++) {
    char name[16];
    std::snprintf(name, sizeof name, "ld%02d.fsh", n);
    if (!write(dir + name, {entry("ld01", resultScreen(n))}))
      return 1;
  }
  return write(dir + "lbar.fsh", {entry("lbar", barPicture(), 256, 12)}) ? 0 : 1;
}
