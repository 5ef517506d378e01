// The generated movies (see clips.h): pictures drawn in floating-point RGB
// with soft edges, so that the transform codes them without ringing.
#include "tools/madenc/clips.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>

namespace {

// Channels use the 0 to 255 scale but stay fractional and unbounded while drawing; to_picture
// rounds and limits them at the end.
struct Rgb {
  double r, g, b;
};

// Linear blend: t 0 gives a, 1 gives b, and 10 to 30 at 0.25 gives 15. t is not limited here, so
// callers keep it within 0 to 1.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Pixels lie row by row from the top left and start black. Later shapes cover earlier ones, so the
// order of the drawing calls is part of each picture.
struct Canvas {
  int width, height;
  std::vector<Rgb> px;
  Canvas(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h), Rgb{0, 0, 0}) {}
  // No bounds check: x and y must lie inside the canvas. Shapes that may cross an edge go through
  // blend.
  Rgb &at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
  void blend(int x, int y, Rgb c, double a)
  {
    // Pixels outside the canvas are dropped here, which lets discs, bars and text run off any
    // edge. A weight of 0 or less draws nothing and one above 1 counts as 1.
    if (x >= 0 && y >= 0 && x < width && y < height && a > 0)
      at(x, y) = mix(at(x, y), c, std::min(a, 1.0));
  }
  // A disc (or, with inner > 0, a ring) with a one-pixel soft edge.
  void disc(double cx, double cy, double outer, double inner, Rgb c, double alpha = 1)
  {
    // The box is two pixels wider than the disc, which covers the soft edge and the truncation to
    // int. A disc wholly outside the canvas gives an empty loop.
    for (int y = std::max(0, int(cy - outer - 2)); y < std::min(height, int(cy + outer + 2)); y++)
      for (int x = std::max(0, int(cx - outer - 2)); x < std::min(width, int(cx + outer + 2)); x++) {
        // Distance is taken from the pixel's centre, hence the added 0.5.
        double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        // Coverage falls from 1 to 0 across one pixel: with outer 7, a distance of 6.5 gives 1, 7
        // gives 0.5 and 7.5 gives 0.
        double a = std::clamp(outer - d + 0.5, 0.0, 1.0);
        // The hole has the same ramp in reverse, and the smaller of the two coverages wins.
        if (inner > 0)
          a = std::min(a, std::clamp(d - inner + 0.5, 0.0, 1.0));
        blend(x, y, c, a * alpha);
      }
  }
  // A bar from (x0, y0) to (x1, y1) of half-width hw, soft-edged.
  void bar(double x0, double y0, double x1, double y1, double hw, Rgb c, double alpha = 1)
  {
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    int lx = int(std::min(x0, x1) - hw - 2), hx = int(std::max(x0, x1) + hw + 2);
    int ly = int(std::min(y0, y1) - hw - 2), hy = int(std::max(y0, y1) + hw + 2);
    for (int y = std::max(0, ly); y < std::min(height, hy); y++)
      for (int x = std::max(0, lx); x < std::min(width, hx); x++) {
        double px0 = x + 0.5 - x0, py0 = y + 0.5 - y0;
        // t is the nearest point along the bar, 0 at one end and 1 at the other. Limiting it
        // rounds the ends, and the len2 test avoids dividing by zero when both ends meet, as in
        // the first frame of intro.
        double t = len2 > 0 ? std::clamp((px0 * dx + py0 * dy) / len2, 0.0, 1.0) : 0;
        double d = std::hypot(px0 - t * dx, py0 - t * dy);
        blend(x, y, c, std::clamp(hw - d + 0.5, 0.0, 1.0) * alpha);
      }
  }
  void text(const std::string &s, double x, double y, int scale, Rgb c, double alpha = 1);
  void centred(const std::string &s, double y, int scale, Rgb c, double alpha = 1)
  {
    // Each character takes 6 * scale pixels, less the gap after the last one. "TAVO 2000" at scale
    // 3 is 9 * 18 - 3 = 159 wide and so starts at 80.5.
    text(s, (width - double(s.size()) * 6 * scale + scale) / 2, y, scale, c, alpha);
  }
  void to_picture(MadPicture &out) const
  {
    std::vector<uint8_t> rgb(px.size() * 3);
    for (size_t i = 0; i < px.size(); i++) {
      // The limit comes before the cast, because a uint8_t would wrap 256 round to 0.
      rgb[3 * i] = uint8_t(std::clamp(std::lround(px[i].r), 0L, 255L));
      rgb[3 * i + 1] = uint8_t(std::clamp(std::lround(px[i].g), 0L, 255L));
      rgb[3 * i + 2] = uint8_t(std::clamp(std::lround(px[i].b), 0L, 255L));
    }
    MADENC_fromrgb(rgb.data(), width, height, out);
  }
};

// A 5 x 7 pixel font of the letters, digits and a few signs the movies
// write: one byte a row, bit 4 the leftmost pixel.
struct Glyph {
  char c;
  uint8_t rows[7];
};
const Glyph font[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
};

void Canvas::text(const std::string &s, double x, double y, int scale, Rgb c, double alpha)
{
  for (size_t i = 0; i < s.size(); i++) {
    const Glyph *g = nullptr;
    for (const Glyph &f : font)
      if (f.c == s[i])
        g = &f;
    // A character without a glyph, such as a space or a lower-case letter, draws nothing but keeps
    // its cell, since gx is worked out from i.
    if (!g)
      continue;
    int gx = int(std::lround(x)) + int(i) * 6 * scale, gy = int(std::lround(y));
    // Each set bit becomes a square of scale by scale pixels. These squares have hard edges,
    // unlike discs and bars.
    for (int r = 0; r < 7; r++)
      for (int k = 0; k < 5; k++)
        if (g->rows[r] & (0x10 >> k))
          for (int yy = 0; yy < scale; yy++)
            for (int xx = 0; xx < scale; xx++)
              blend(gx + k * scale + xx, gy + r * scale + yy, c, alpha);
  }
}

// Eases from 0 to 1 with no slope at either end: 0.25 gives about 0.156 and 0.5 gives 0.5. Input
// outside 0 to 1 is limited, so callers can shift or stretch time freely.
double smooth(double t)
{
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

void vertical_gradient(Canvas &cv, Rgb top, Rgb bottom)
{
  for (int y = 0; y < cv.height; y++) {
    // Dividing by height - 1 gives the last row exactly the bottom colour; the canvas must be at
    // least two rows high.
    Rgb c = mix(top, bottom, double(y) / (cv.height - 1));
    for (int x = 0; x < cv.width; x++)
      cv.at(x, y) = c;
  }
}

// Movie 0: the project's logo: rings open around a ball of six panels,
// arcs circle it and the name fades in beneath.
void logo(int frame, MadPicture &out)
{
  Canvas cv(320, 240);
  double t = frame / 36.0;
  for (int y = 0; y < cv.height; y++)
    for (int x = 0; x < cv.width; x++) {
      double d = std::hypot(x - 160.0, y - 100.0) / 200;
      cv.at(x, y) = mix(Rgb{18, 34, 72}, Rgb{2, 4, 12}, std::min(d, 1.0));
    }
  // Opening is complete at t 0.5, frame 18. The ring grows from radius 20 to 70 at a constant
  // width of 6, and is drawn before the ball so that it emerges from behind it.
  double open = smooth(t * 2);
  cv.disc(160, 100, 20 + 50 * open, 14 + 50 * open, Rgb{220, 180, 60}, open);
  cv.disc(160, 100, 34, 0, Rgb{235, 235, 225});
  for (int k = 0; k < 6; k++) {
    double a = k * std::numbers::pi / 3 + t * 2.0;
    cv.disc(160 + 20 * std::cos(a), 100 + 20 * std::sin(a), 7, 0, Rgb{30, 60, 110});
  }
  cv.disc(160, 100, 8, 0, Rgb{30, 60, 110});
  // Each arc is a straight chord across 0.7 radians of a circle of radius 78. Its middle comes to
  // about 73 from the centre, so with half-width 3 it just clears the opened ring. The minus sign
  // turns the arcs against the panels.
  for (int k = 0; k < 3; k++) {
    double a = k * 2 * std::numbers::pi / 3 - t * 3.0;
    cv.bar(160 + 78 * std::cos(a), 100 + 78 * std::sin(a), 160 + 78 * std::cos(a + 0.7), 100 + 78 * std::sin(a + 0.7),
           3, Rgb{120, 200, 255}, open);
  }
  // The name starts to show at t 0.4 and is full at t 0.9, after the ring has opened.
  double name = smooth(t * 2 - 0.8);
  cv.centred("TAVO 2000", 194, 3, Rgb{240, 230, 200}, name);
  cv.to_picture(out);
}

// Movie 1: the introduction: a pitch-green field of moving stripes under a
// sweeping light, balls crossing it, fading in and out.
void intro(int frame, MadPicture &out)
{
  Canvas cv(320, 240);
  double t = frame / 15.0;
  for (int y = 0; y < cv.height; y++)
    for (int x = 0; x < cv.width; x++) {
      // Stripes repeat every 80 pixels across, lean with y, and move left by 30 pixels per unit of
      // t.
      double stripe = 0.5 + 0.5 * std::sin((x + y * 0.35 + t * 30) * 2 * std::numbers::pi / 80);
      Rgb c = mix(Rgb{24, 92, 40}, Rgb{40, 130, 56}, stripe);
      // A bell-shaped band of light centred on x = t * 60 - 40, so it enters from beyond the left
      // edge.
      double light = std::exp(-std::pow((x - (t * 60 - 40)) / 70.0, 2));
      cv.at(x, y) = mix(c, Rgb{200, 230, 160}, 0.45 * light * (1 - double(y) / 320));
    }
  for (int k = 0; k < 4; k++) {
    // Wraps x into the range -30 to 350. A ball of radius 10 is out of sight at both ends, so the
    // jump back never shows.
    double bx = std::fmod(40 + k * 85 + t * (25 + 10 * k), 380.0) - 30;
    double by = 70 + 40 * k - 30 * std::abs(std::sin(t * 2 + k));
    // Adding the bounce height back keeps the shadow on the ground while the ball rises. It is
    // drawn first so that the ball covers it.
    cv.disc(bx + 4, by + 30 * std::abs(std::sin(t * 2 + k)) + 10, 9, 0, Rgb{10, 40, 15}, 0.5);
    cv.disc(bx, by, 10, 0, Rgb{240, 240, 235});
    cv.disc(bx - 2, by - 2, 4, 0, Rgb{60, 60, 70});
  }
  cv.bar(0, 220, 320 * smooth(t / 2), 220, 3, Rgb{250, 210, 80});
  // Fades in over the first 15 frames and out from frame 45. The 60 here must agree with the frame
  // count given in MADCLIP_all.
  double fade = std::min(smooth(t), smooth((60 - frame) / 15.0));
  for (Rgb &p : cv.px)
    p = mix(Rgb{0, 0, 0}, p, fade);
  cv.to_picture(out);
}

// Movie 2: two gradients cross in a diagonal wipe while a cross of bars
// turns over them.
void cross(int frame, MadPicture &out)
{
  Canvas cv(320, 240);
  double t = frame / 30.0;
  // Pixels whose x + y * 0.6 is below edge show the orange gradient, those above it the blue, with
  // a 24-pixel blend between. Starting at -120 makes the first frame wholly blue.
  double edge = -120 + 560 * smooth(t);
  for (int y = 0; y < cv.height; y++)
    for (int x = 0; x < cv.width; x++) {
      Rgb a = mix(Rgb{200, 80, 30}, Rgb{250, 190, 70}, double(x) / 319);
      Rgb b = mix(Rgb{20, 50, 130}, Rgb{70, 150, 210}, double(y) / 239);
      cv.at(x, y) = mix(a, b, std::clamp((x + y * 0.6 - edge) / 24.0 + 0.5, 0.0, 1.0));
    }
  // A quarter turn per unit of t; the second bar stands at a right angle to the first.
  double a = t * std::numbers::pi / 2;
  for (int k = 0; k < 2; k++) {
    double ang = a + k * std::numbers::pi / 2;
    cv.bar(160 - 90 * std::cos(ang), 120 - 90 * std::sin(ang), 160 + 90 * std::cos(ang), 120 + 90 * std::sin(ang), 9,
           Rgb{245, 245, 240});
  }
  cv.disc(160, 120, 16, 0, Rgb{245, 245, 240});
  cv.to_picture(out);
}

// Movie 3: the credit roll, scrolling up six pixels a frame.
const char *const credits_text[] = {
    "TAVO 2000", "", "A FOOTBALL GAME FOR LINUX", "", "MADE BY", "THE TAVO 2000 TEAM", "",
    "RUNTIME, SCREENS, MATCH", "ANIMATION AND RENDERING", "", "ALL DATA BUILT BY", "THE PROJECT'S OWN TOOLS", "",
    "THANK YOU FOR PLAYING",
};
const int credits_lines = int(sizeof credits_text / sizeof credits_text[0]);
// Room for the text to climb the screen's height plus its own, at 20 pixels a line: 14 lines give
// 520 / 6 = 86 frames. Adding a line lengthens the movie by itself.
const int credits_frames = (240 + credits_lines * 20) / 6;

void credits(int frame, MadPicture &out)
{
  Canvas cv(320, 240);
  vertical_gradient(cv, Rgb{10, 16, 40}, Rgb{30, 20, 60});
  // At frame 0 the first line sits just below the picture, so the roll starts empty.
  double top = 240 - frame * 6.0;
  for (int i = 0; i < credits_lines; i++) {
    bool heading = i == 0 || i == credits_lines - 1;
    // At scale 2 a line of 26 characters is 310 pixels wide and still fits; 27 would be cut at
    // both sides. Empty strings leave blank rows.
    cv.centred(credits_text[i], top + i * 20, 2, heading ? Rgb{250, 210, 90} : Rgb{225, 225, 235});
  }
  cv.to_picture(out);
}

// The drawing functions hold their own time scales, so changing frames alone cuts or overruns the
// animation instead of stretching it.
MadMovie movie(int frames, void (*source)(int, MadPicture &), int quantiser)
{
  MadMovie m;
  m.frames = frames;
  m.settings.quantiser = quantiser;
  m.source = source;
  return m;
}

} // namespace

std::vector<MadClip> MADCLIP_all()
{
  return {
      {"data/video/zklogo.mad", "logo", movie(36, logo, 2)},
      {"data/video/intropc.mad", "introduction", movie(60, intro, 2)},
      {"data/video/cross30.mad", "crossing wipe", movie(30, cross, 2)},
      {"data/video/credits.mad", "credits", movie(credits_frames, credits, 2)},
  };
}
