// Showing decoded movie frames: the overlay path and the software path that
// converts the frame's Y, Cb, Cr words to RGB pixels of the current window.
#include "mosk/pc/mad.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct MovieDisplay {
  int x = 0, y = 0, width = 0, height = 0, kind = 0;
  int mode = MAD_MODE_SOFTWARE;
  void *ddraw = nullptr;   // the device object the driver handed out
  void *primary = nullptr; // the display's primary surface
  void *overlay = nullptr; // the overlay surface with its back buffer
  int changes = -1;        // the window-change count seen last
};
MovieDisplay md;

// Colour conversion. Each of Y, Cb and Cr looks up a word holding its
// contribution to red (bits 20..29), green (10..19) and blue (0..9); the
// three words add up without carries between the fields, each field the
// colour value 0..255 before limiting plus 512. The output tables limit a
// field and place it in the window's pixel, the first pixel of a pair
// rounded and the second truncated in 15 and 16 bits.
constexpr int kBias = 512, kField = 1024;
struct Tables {
  int depth = 0;
  uint32_t y[128], cb[128], cr[128];
  uint32_t round[3][kField], trunc[3][kField]; // red, green, blue
};
Tables tab;

uint32_t pack(int r, int g, int b) { return uint32_t(r) << 20 | uint32_t(g) << 10 | uint32_t(b); }

void build_tables(int depth)
{
  for (int v = 0; v < 128; v++) {
    const double d = v - 63.5;
    const int y = 1 + 2 * v;
    tab.y[v] = pack(y, y, y);
    // Each contribution is doubled like the luma; 256 keeps every field of
    // an entry positive.
    tab.cb[v] = pack(256, 2 * int(std::lround(-0.3441 * d)) + 256, 2 * int(std::lround(1.772 * d)) + 256);
    tab.cr[v] = pack(2 * int(std::lround(1.402 * d)) + 256, 2 * int(std::lround(-0.7141 * d)) + 256, 256);
  }
  for (int f = 0; f < kField; f++) {
    int c = f - kBias;
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    auto lim = [](int v, int top) { return v > top ? top : v; };
    for (int k = 0; k < 3; k++) {
      uint32_t r = 0, t = 0;
      if (depth == 32) {
        r = t = uint32_t(c) << (16 - 8 * k);
      } else if (depth == 15) {
        r = uint32_t(lim((c + 4) / 8, 31)) << (10 - 5 * k);
        t = uint32_t(c / 8) << (10 - 5 * k);
      } else if (k == 1) { // 16 bits: 6-bit green
        r = uint32_t(lim((c + 2) / 4, 63)) << 5;
        t = uint32_t(c / 4) << 5;
      } else {
        r = uint32_t(lim((c + 4) / 8, 31)) << (k == 0 ? 11 : 0);
        t = uint32_t(c / 8) << (k == 0 ? 11 : 0);
      }
      tab.round[k][f] = r;
      tab.trunc[k][f] = t;
    }
  }
  tab.depth = depth;
}

inline uint32_t rounded(uint32_t s)
{
  return tab.round[0][s >> 20 & 1023] | tab.round[1][s >> 10 & 1023] | tab.round[2][s & 1023];
}
inline uint32_t truncated(uint32_t s)
{
  return tab.trunc[0][s >> 20 & 1023] | tab.trunc[1][s >> 10 & 1023] | tab.trunc[2][s & 1023];
}

// The average of two frame words, each 7-bit value rounded down.
inline uint32_t average(uint32_t a, uint32_t b) { return ((a >> 1) & 0x3F3F3F3F) + ((b >> 1) & 0x3F3F3F3F) + (a & b & 0x01010101); }

template <typename P> inline void put(uint8_t *&out, uint32_t v)
{
  const P p = P(v);
  std::memcpy(out, &p, sizeof p);
  out += sizeof p;
}

// Chroma sum and the two luma sums of a word.
inline uint32_t chroma(uint32_t w) { return tab.cb[w >> 8 & 127] + tab.cr[w & 127]; }
inline uint32_t luma0(uint32_t w) { return tab.y[w >> 24 & 127]; }
inline uint32_t luma1(uint32_t w) { return tab.y[w >> 16 & 127]; }

// One frame row, two pixels a word.
template <typename P> void row_single(uint8_t *out, const uint32_t *src, int words)
{
  for (int i = 0; i < words; i++) {
    const uint32_t w = src[i], c = chroma(w);
    put<P>(out, rounded(luma0(w) + c));
    put<P>(out, truncated(luma1(w) + c));
  }
}

// One frame row with each pixel written twice side by side.
template <typename P> void row_doubled(uint8_t *out, const uint32_t *src, int words)
{
  for (int i = 0; i < words; i++) {
    const uint32_t w = src[i], c = chroma(w), s0 = luma0(w) + c, s1 = luma1(w) + c;
    put<P>(out, rounded(s0));
    put<P>(out, truncated(s0));
    put<P>(out, rounded(s1));
    put<P>(out, truncated(s1));
  }
}

// The average of two frame rows, doubled side by side.
template <typename P> void row_doubled_between(uint8_t *out, const uint32_t *a, const uint32_t *b, int words)
{
  for (int i = 0; i < words; i++) {
    const uint32_t w = average(a[i], b[i]);
    row_doubled<P>(out, &w, 1);
    out += 4 * sizeof(P);
  }
}

// Interpolated horizontally: each word gives its two pixels and the pixels
// after each, the second between Y0 and Y1, the fourth between Y1 and the
// next word's Y0 with the two words' chroma averaged. Past the frame row's
// last word its Y1 and chroma are repeated.
template <typename P> void interp_word(uint8_t *&out, uint32_t w, uint32_t next)
{
  const uint32_t c = chroma(w), y0 = w >> 24 & 127, y1 = w >> 16 & 127, ny0 = next >> 24 & 127;
  const uint32_t m = average(w, next);
  put<P>(out, rounded(tab.y[y0] + c));
  put<P>(out, truncated(tab.y[(y0 + y1) >> 1] + c));
  put<P>(out, rounded(tab.y[y1] + c));
  put<P>(out, truncated(tab.y[(y1 + ny0) >> 1] + chroma(m)));
}

inline uint32_t repeat_last(uint32_t w) { return (w & 0x00FFFFFF) | (w >> 16 & 0xFF) << 24; }

template <typename P> void row_interp(uint8_t *out, const uint32_t *src, int words, int remaining)
{
  for (int i = 0; i < words; i++)
    interp_word<P>(out, src[i], i + 1 < remaining ? src[i + 1] : repeat_last(src[i]));
}

template <typename P> void row_interp_between(uint8_t *out, const uint32_t *a, const uint32_t *b, int words,
                                               int remaining)
{
  for (int i = 0; i < words; i++) {
    const uint32_t w = average(a[i], b[i]);
    interp_word<P>(out, w, i + 1 < remaining ? average(a[i + 1], b[i + 1]) : repeat_last(w));
  }
}

// The visible part of a frame in the current window.
struct Span {
  int x, y;            // screen position of the first drawn pixel
  int col, row;        // first frame word and row drawn
  int words;           // frame words a row
  int rows;            // screen rows
  int visible;         // visible width in pixels
};

template <typename P>
void draw(const Span &s, const uint32_t *frame, int framewords, int frameheight, int kind)
{
  const Window *c = WINDOW_current();
  auto line = [&](const Window *w, int r) { return w->pixels + int64_t(s.y + r) * w->pitch + int64_t(s.x) * int64_t(sizeof(P)); };
  auto src = [&](int j) { return frame + int64_t(s.row + j) * framewords + s.col; };
  const int remaining = framewords - s.col;
  if (kind == 0) {
    for (int r = 0; r < s.rows; r++)
      row_single<P>(line(c, r), src(r), s.words);
    return;
  }
  for (int j = 0; 2 * j < s.rows; j++) {
    if (kind == 3)
      row_interp<P>(line(c, 2 * j), src(j), s.words, remaining);
    else
      row_doubled<P>(line(c, 2 * j), src(j), s.words);
  }
  if (kind == 1)
    return;
  // A large picture takes long enough to draw that a locked driver page is
  // let go and taken again between the two passes.
  if (int64_t(s.rows) * s.visible > 153600) {
    WINDOW_reselect();
    c = WINDOW_current();
    if (!c->pixels)
      return;
  }
  for (int j = 0; 2 * j + 1 < s.rows && s.row + j + 1 < frameheight; j++) {
    if (kind == 3)
      row_interp_between<P>(line(c, 2 * j + 1), src(j), src(j + 1), s.words, remaining);
    else
      row_doubled_between<P>(line(c, 2 * j + 1), src(j), src(j + 1), s.words);
  }
}

// The overlay surfaces come from the display layer, which on this platform
// has no device to make them with.
void *find_primary(void *) { return nullptr; }
void *make_overlay(void *, int, int) { return nullptr; }

void open_overlay()
{
  const PloxenAbout *about = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
  if (!about || about->kind != PLOXEN_KIND_DIRECTDRAW || !PLOXEN_entries.setstate)
    return;
  void *object = nullptr;
  if (!PLOXEN_entries.setstate(PLOXEN_STATE_DIRECTDRAW, reinterpret_cast<intptr_t>(&object)) || !object)
    return;
  md.ddraw = object;
  md.primary = find_primary(object);
  md.overlay = md.primary ? make_overlay(object, md.width, md.height) : nullptr;
  if (!md.overlay) {
    MAD_closeoverlay();
    return;
  }
  md.mode = MAD_MODE_OVERLAY;
}

} // namespace

void MAD_openoverlay(int x, int y, int width, int height, int kind, int softwareonly)
{
  MAD_closeoverlay();
  md.x = x;
  md.y = y;
  md.width = width;
  md.height = height;
  md.kind = kind;
  md.mode = MAD_MODE_SOFTWARE;
  md.changes = -1;
  if (!softwareonly)
    open_overlay();
}

void MAD_closeoverlay()
{
  md.overlay = nullptr;
  md.primary = nullptr;
  md.ddraw = nullptr;
  md.mode = MAD_MODE_SOFTWARE;
}

int MAD_getmode() { return md.mode; }

void MAD_overlayframe(const uint32_t *frame)
{
  // A moved or resized window: the movie's rectangle is filled with the
  // colour key again and the overlay placed afresh.
  if (WINDOW_display()) {
    const int changes = WINDOW_displaychanges();
    if (changes != md.changes) {
      md.changes = changes;
      const int s = md.kind ? 2 : 1;
      WINDOW_fillrect(md.x, md.y, md.width * s, md.height * s, 1);
    }
  }
  WINDOW_unset();
  // Writing the frame needs the overlay's back buffer, which only a
  // surface of the display layer gives; without one the movie goes on in
  // software.
  if (!md.overlay || !frame)
    md.mode = MAD_MODE_SOFTWARE;
}

int MAD_displayframe(const uint32_t *frame)
{
  if (md.mode == MAD_MODE_OVERLAY) {
    MAD_overlayframe(frame);
    if (md.mode == MAD_MODE_OVERLAY)
      return 1;
  }
  MAD_closeoverlay();
  WINDOW_display();
  if (frame)
    MAD_showframe(md.x, md.y, frame, md.width, md.height, md.kind);
  WINDOW_unset();
  return 1;
}

int MAD_showframe(int x, int y, const uint32_t *frame, int width, int height, int kind)
{
  if (kind < 0 || kind > 3)
    return MAD_EKIND;
  const Window *c = WINDOW_current();
  const int depth = c->depth;
  if ((depth != 15 && depth != 16 && depth != 32) || (depth == 32 && kind != 0))
    return MAD_EDEPTH;
  if (tab.depth != depth)
    build_tables(depth);
  if (!frame || !c->pixels || width < 2 || height < 1)
    return 0;
  const int scale = kind ? 2 : 1, step = 2 * scale;
  const int framewords = width / 2;
  // Every pixel pair lands on a 4-byte boundary.
  const bool odd = (reinterpret_cast<uintptr_t>(c->pixels) & 3) != 0;
  x = (x & ~1) | (odd && depth != 32 ? 1 : 0);
  Span s{};
  s.x = x;
  s.y = y;
  if (x < c->clipl) {
    s.col = int((int64_t(c->clipl) - x + step - 1) / step);
    s.x = int(x + int64_t(s.col) * step);
  }
  if (y < c->clipt) {
    s.row = int((int64_t(c->clipt) - y + scale - 1) / scale);
    s.y = int(y + int64_t(s.row) * scale);
  }
  if (s.col >= framewords || s.row >= height)
    return 0;
  const int64_t right = std::min<int64_t>(int64_t(x) + int64_t(framewords) * step, c->clipr);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + int64_t(height) * scale, c->clipb);
  s.visible = int(right - s.x);
  s.rows = int(bottom - s.y);
  s.words = s.visible / step;
  if (s.words <= 1 || s.rows <= 0)
    return 0;
  if (depth == 32)
    draw<uint32_t>(s, frame, framewords, height, kind);
  else
    draw<uint16_t>(s, frame, framewords, height, kind);
  return 0;
}
