// The driver's entry points: description, display modes, pages, states and
// textures. Drawing lives in plx_raster.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "drivers/soft/plx_internal.h"

#ifndef PLX_SOFTWARE
#define PLX_SOFTWARE 0
#endif

namespace plx {

// All entry points work on this one object, so there is one display, one current texture and one
// state table per process. It has to be defined above init_once, whose constructor fills it:
// objects in one source file are built in the order they are written.
Driver g;

namespace {

const int kSizes[][2] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

// Relies on g.software being set already, since it chooses the mode list, the name and the flags.
// g.about ends up holding pointers into g's own arrays and into the storage of g.modes, so the
// list must not grow afterwards without this being run again.
void build_about() {
  // Mode numbers start at 1. Entry 0 is a blank filler, which is why nmodes is one less than the
  // size and setvideomode refuses mode 0.
  g.modes.assign(1, PloxenDisplayMode{});
  auto add = [](int w, int h, int bits, int maxpages, int maxdepth) {
    PloxenDisplayMode m{};
    m.width = w;
    m.height = h;
    m.bits = bits;
    m.usable = 1;
    m.maxpages = maxpages;
    m.maxpagesdepth = maxdepth;
    g.modes.push_back(m);
  };
  // The order of the loops fixes the mode numbers. In the software class 1 to 4 are the 8-bit
  // modes and 5 to 8 the 16-bit ones; in the other class each depth takes six numbers, so 7 is
  // 512x384 in 16 bits.
  if (g.software) {
    // The software class: 8-bit match pages and 16-bit front-end pages, no depth buffer.
    for (int bits : {8, 16})
      for (int i = 0; i < 4; ++i)
        add(kSizes[i][0], kSizes[i][1], bits, 2, 0);
  } else {
    for (int bits : {15, 16, 24, 32})
      for (const auto &s : kSizes)
        add(s[0], s[1], bits, 2, 2);
  }
  // A format whose capability is 0 is refused by talloc, so these two never reach the decoder.
  for (int f = 1; f <= PLOXEN_FORMAT_COUNT; ++f)
    g.formatcaps[f] = (f == PLOXEN_TEXTURE_YUV_8888 || f == PLOXEN_TEXTURE_TEX_565) ? 0 : PLOXEN_CAP_DIRECT;
  for (int k = 1; k <= PLOXEN_PALETTE_COUNT; ++k)
    g.palettecaps[k] = PLOXEN_CAP_DIRECT;
  PloxenAbout &a = g.about;
  a = PloxenAbout{};
  a.abiversion = PLOXEN_ABI_VERSION;
  a.size = sizeof(PloxenAbout);
  std::snprintf(a.name, sizeof a.name, "%s", g.software ? "plxsoft" : "plxraster");
  std::snprintf(a.author, sizeof a.author, "%s", "tavo2000");
  a.ident = 0x504C5800; // "PLX"
  a.flags = g.software ? PLOXEN_ABOUT_SOFTWARE : 0;
  a.kind = 2;
  a.revision = 100;
  // 32 MB. It is a real limit: talloc compares its running total with this value.
  a.texturememory = 32u << 20;
  a.nformats = PLOXEN_FORMAT_COUNT;
  a.formatcaps = g.formatcaps;
  a.npalettes = PLOXEN_PALETTE_COUNT;
  a.palettecaps = g.palettecaps;
  a.nmodes = static_cast<uint32_t>(g.modes.size() - 1);
  // Taken only after the last push_back, because growing the vector can move its storage.
  a.modes = g.modes.data();
}

// The table is zeroed first, then given the values for which zero will not do. Depth compare, for
// example, must lie between 1 and 8 in setstate, so a zero there would be a value no caller could
// set.
void default_states() {
  std::fill(std::begin(g.states), std::end(g.states), 0);
  g.states[PLOXEN_STATE_CLEARCOLOUR] = static_cast<intptr_t>(0xFF000000u);
  g.states[PLOXEN_STATE_SHADE] = 1;
  g.states[PLOXEN_STATE_DEPTHCOMPARE] = 3;
  g.states[PLOXEN_STATE_DEPTHWRITE] = 1;
  g.states[PLOXEN_STATE_TEXFILTER] = 1;
}

void reset_driver() {
  g = Driver{};
  g.software = PLX_SOFTWARE != 0;
  build_about();
  default_states();
}

struct Init {
  Init() { reset_driver(); }
} init_once;

// Takes the display back to "no mode": sizes, page selection and clip rectangle are all zero, so
// target() gives null until a page is selected again. Textures, states and the palette stay.
void free_pages() {
  // Swapping with an empty vector hands the memory back; clear() would keep the capacity of the
  // largest mode used.
  for (auto &p : g.pages)
    std::vector<uint8_t>().swap(p);
  std::vector<float>().swap(g.depth);
  g.mode = g.width = g.height = g.bits = g.format = g.bpp = g.pitch = 0;
  g.npages = g.front = g.selected = 0;
  g.locked = false;
  g.clipl = g.clipt = g.clipr = g.clipb = 0;
}

int format_of_bits(int bits) {
  switch (bits) {
  case 8: return PLOXEN_TEXTURE_INDEX_8;
  case 15: return PLOXEN_TEXTURE_RGB_555;
  case 16: return PLOXEN_TEXTURE_RGB_565;
  case 24: return PLOXEN_TEXTURE_RGB_888;
  default: return PLOXEN_TEXTURE_ARGB_8888;
  }
}

// Bytes of one row of a texture level in its own format.
size_t row_bytes(int format, int w) {
  switch (format) {
  // Two pixels share a byte and an odd width is rounded up, so a row 5 wide takes 3 bytes. Each
  // row starts on a fresh byte.
  case PLOXEN_TEXTURE_INDEX_4: return static_cast<size_t>(w + 1) / 2;
  case PLOXEN_TEXTURE_INDEX_8:
  case PLOXEN_TEXTURE_ALPHAINTENSITY_44: return static_cast<size_t>(w);
  case PLOXEN_TEXTURE_RGB_888: return static_cast<size_t>(w) * 3;
  case PLOXEN_TEXTURE_ARGB_8888: return static_cast<size_t>(w) * 4;
  default: return static_cast<size_t>(w) * 2;
  }
}

int palette_entries(int format) {
  return format == PLOXEN_TEXTURE_INDEX_4 ? 16 : 256;
}
bool indexed_format(int format) {
  return format == PLOXEN_TEXTURE_INDEX_4 || format == PLOXEN_TEXTURE_INDEX_8 ||
         format == PLOXEN_TEXTURE_ALPHAINDEX_88;
}

// These widen a channel to 8 bits by repeating its top bits in the low ones, so that full stays
// full: 31 gives 248 + 7 = 255, while a plain shift would stop at 248. A 5-bit 16 becomes 132. For
// 4 bits, multiplying by 17 does the same: 15 gives 255.
uint32_t expand5(uint32_t c) { return (c << 3) | (c >> 2); }
uint32_t expand6(uint32_t c) { return (c << 2) | (c >> 4); }
uint32_t expand4(uint32_t c) { return c * 17; }

// Put together byte by byte, low byte first, so the source needs no alignment and the result does
// not depend on the byte order of the machine.
uint32_t rd16(const uint8_t *p) { return p[0] | (p[1] << 8); }
uint32_t rd32(const uint8_t *p) {
  // The cast matters for the top byte: as a plain int, a value of 128 or more shifted by 24 would
  // run into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Turns a 16-bit pixel into ARGB. Formats without alpha come out opaque, 1555 is either clear or
// opaque, and an unknown kind gives 0. Palette entries of 16 bits go through here too, under the
// matching texture format.
uint32_t decode16(int kind, uint32_t c) {
  switch (kind) {
  case PLOXEN_TEXTURE_ARGB_1555:
    return ((c & 0x8000) ? 0xFF000000u : 0) | expand5((c >> 10) & 31) << 16 | expand5((c >> 5) & 31) << 8 |
           expand5(c & 31);
  case PLOXEN_TEXTURE_RGB_555:
    return 0xFF000000u | expand5((c >> 10) & 31) << 16 | expand5((c >> 5) & 31) << 8 | expand5(c & 31);
  case PLOXEN_TEXTURE_RGB_565:
    return 0xFF000000u | expand5((c >> 11) & 31) << 16 | expand6((c >> 5) & 63) << 8 | expand5(c & 31);
  case PLOXEN_TEXTURE_ARGB_4444:
    return expand4((c >> 12) & 15) << 24 | expand4((c >> 8) & 15) << 16 | expand4((c >> 4) & 15) << 8 |
           expand4(c & 15);
  }
  return 0;
}

// One palette entry as ARGB.
uint32_t palette_entry(int kind, const uint8_t *pal, int i) {
  switch (kind) {
  case PLOXEN_PALETTE_555: return decode16(PLOXEN_TEXTURE_RGB_555, rd16(pal + 2 * i));
  case PLOXEN_PALETTE_565: return decode16(PLOXEN_TEXTURE_RGB_565, rd16(pal + 2 * i));
  case PLOXEN_PALETTE_888:
    // Three-byte entries are stored blue, green, red, the same order decode_level reads for
    // RGB_888 pixels.
    return 0xFF000000u | pal[3 * i + 2] << 16 | pal[3 * i + 1] << 8 | pal[3 * i];
  case PLOXEN_PALETTE_8888: return rd32(pal + 4 * i);
  case PLOXEN_PALETTE_4444: return decode16(PLOXEN_TEXTURE_ARGB_4444, rd16(pal + 2 * i));
  case PLOXEN_PALETTE_1555: return decode16(PLOXEN_TEXTURE_ARGB_1555, rd16(pal + 2 * i));
  }
  return 0xFF000000u;
}

// Converts one level to ARGB at its offset in the shared texel array. Indexed formats also keep
// the raw index beside the colour. The index pointer is null for the rest, so a case that writes
// through it must belong to a format that indexed_format() accepts.
void decode_level(Texture &t, int level, const uint8_t *src, const uint32_t *pal) {
  const int w = t.lw[level], h = t.lh[level];
  uint32_t *out = t.argb.data() + t.off[level];
  uint8_t *idx = t.indexed ? t.index.data() + t.off[level] : nullptr;
  const size_t rb = row_bytes(t.format, w);
  for (int y = 0; y < h; ++y) {
    const uint8_t *s = src + rb * y;
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0;
      switch (t.format) {
      case PLOXEN_TEXTURE_INDEX_4: {
        // The left pixel is in the low half of the byte: 0x3A gives index 10 and then index 3.
        const uint32_t i = (x & 1) ? (s[x >> 1] >> 4) : (s[x >> 1] & 15);
        idx[y * w + x] = static_cast<uint8_t>(i);
        c = pal[i];
        break;
      }
      case PLOXEN_TEXTURE_INDEX_8:
        idx[y * w + x] = s[x];
        c = pal[s[x]];
        break;
      case PLOXEN_TEXTURE_ALPHAINDEX_88: {
        const uint32_t v = rd16(s + 2 * x);
        idx[y * w + x] = static_cast<uint8_t>(v);
        // Alpha comes from the high byte of the pixel and replaces that of the palette entry.
        // 0x8005 means colour 5 with alpha 128.
        c = (pal[v & 255] & 0xFFFFFF) | (v >> 8) << 24;
        break;
      }
      case PLOXEN_TEXTURE_ALPHAINTENSITY_44: {
        // Alpha is in the high half, intensity in the low: 0xF8 gives alpha 255 and grey 136.
        const uint32_t i = expand4(s[x] & 15), a = expand4(s[x] >> 4);
        c = a << 24 | i << 16 | i << 8 | i;
        break;
      }
      case PLOXEN_TEXTURE_RGB_888: c = 0xFF000000u | s[3 * x + 2] << 16 | s[3 * x + 1] << 8 | s[3 * x]; break;
      case PLOXEN_TEXTURE_ARGB_8888: c = rd32(s + 4 * x); break;
      default: c = decode16(t.format, rd16(s + 2 * x)); break;
      }
      out[y * w + x] = c;
    }
  }
}

} // namespace

uint8_t *target() {
  if (!g.selected || !g.npages)
    return nullptr;
  // Page 1 is the front and page 2 the back, worked out from g.front at each call, so a flip
  // changes what the selection refers to without touching g.selected. With a single page both mean
  // the front.
  const int i = (g.selected == 1 || g.npages == 1) ? g.front : 1 - g.front;
  return g.pages[i].data();
}

// Resolves a handle made by talloc: slot number plus an offset in the low 16 bits, generation
// above them. The result points into g.textures and may go stale when talloc enlarges that vector,
// which is why the current texture is kept as an index.
Texture *texture_of(uintptr_t handle) {
  if (handle <= PLOXEN_SPECIAL_TEXTURES)
    return nullptr;
  // If the low part is below the offset, this unsigned subtraction wraps to a huge number and the
  // size test below rejects it.
  const uintptr_t slot = (handle & 0xFFFF) - (PLOXEN_SPECIAL_TEXTURES + 1);
  const uintptr_t gen = handle >> 16;
  if (slot >= g.textures.size())
    return nullptr;
  Texture &t = g.textures[slot];
  if (!t.used || t.generation != gen)
    return nullptr;
  return &t;
}

// Finds the palette entry closest to a colour through a table with one cell for each 15-bit
// colour. The table is built on first use, about 8.4 million comparisons, and again after setstate
// has emptied it for a new palette. Colours that differ only in the low three bits of a channel
// share an answer.
uint8_t nearest_index(uint32_t argb) {
  if (g.inverse.empty()) {
    g.inverse.resize(32768);
    for (int k = 0; k < 32768; ++k) {
      const int r = static_cast<int>(expand5((k >> 10) & 31)), gg = static_cast<int>(expand5((k >> 5) & 31)),
                b = static_cast<int>(expand5(k & 31));
      // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry always beats
      // the starting value. As the test is strict, the lowest index wins a tie.
      int best = 0, bestd = 1 << 30;
      for (int i = 0; i < 256; ++i) {
        const uint32_t p = g.palette[i];
        const int dr = static_cast<int>((p >> 16) & 255) - r, dg = static_cast<int>((p >> 8) & 255) - gg,
                  db = static_cast<int>(p & 255) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestd) {
          bestd = d;
          best = i;
        }
      }
      g.inverse[k] = static_cast<uint8_t>(best);
    }
  }
  // Packs the top five bits of each channel into the cell number: 0xFF8000 gives 0x7C00 + 0x200 =
  // 0x7E00.
  return g.inverse[((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x3E0) | ((argb >> 3) & 31)];
}

// Converts an ARGB colour to the value stored in a page, dropping the low bits that do not fit:
// 0xFF8040 becomes 0xFC08 in 565. On an 8-bit page the colour is not matched to the palette; its
// low byte is taken as the index itself.
uint32_t page_encode(int format, uint32_t c) {
  const uint32_t r = (c >> 16) & 255, gg = (c >> 8) & 255, b = c & 255;
  switch (format) {
  case PLOXEN_TEXTURE_INDEX_8: return c & 255;
  case PLOXEN_TEXTURE_RGB_555: return (r >> 3) << 10 | (gg >> 3) << 5 | b >> 3;
  case PLOXEN_TEXTURE_RGB_565: return (r >> 3) << 11 | (gg >> 2) << 5 | b >> 3;
  case PLOXEN_TEXTURE_RGB_888: return c & 0xFFFFFF;
  default: return c | 0xFF000000u;
  }
}

} // namespace plx

using namespace plx;

extern "C" {

PLX_EXPORT const PloxenAbout *PLX_ENTRY(about)() { return &g.about; }

PLX_EXPORT int32_t PLX_ENTRY(is)() { return 1; }

PLX_EXPORT int32_t PLX_ENTRY(init)() {
  g.initialised = true;
  return 1;
}

// The pages go last, after the flush and the end of the workers. Textures and states are kept, so
// handles from talloc still resolve after this.
PLX_EXPORT void PLX_ENTRY(restore)() {
  flush_queue();
  // The drawing threads end with the display instead of at program exit.
  stop_workers();
  free_pages();
  g.initialised = false;
}

PLX_EXPORT int32_t PLX_ENTRY(selectdisplay)(int32_t) { return 1; }

PLX_EXPORT int32_t PLX_ENTRY(setvideomode)(int32_t mode, int32_t pages, int32_t depthkind) {
  flush_queue();
  // All tests come before free_pages(), so a refused request leaves the present mode and its pages
  // in place.
  if (mode < 1 || mode >= static_cast<int32_t>(g.modes.size()))
    return 0;
  const PloxenDisplayMode &m = g.modes[mode];
  if (pages <= 0)
    pages = 1;
  // Software modes allow 0 pages with depth and pages is at least 1 by now, so any depth request
  // fails there.
  if (depthkind < 0 || depthkind > 2 || pages > (depthkind ? m.maxpagesdepth : m.maxpages))
    return 0;
  free_pages();
  g.mode = mode;
  g.width = m.width;
  g.height = m.height;
  g.bits = m.bits;
  g.format = format_of_bits(m.bits);
  g.bpp = m.bits == 8 ? 1 : m.bits <= 16 ? 2 : m.bits == 24 ? 3 : 4;
  // Rows have no padding: 640 pixels at 24 bits take 1920 bytes. The row copies and the depth
  // offsets elsewhere build on this layout.
  g.pitch = g.width * g.bpp;
  g.npages = pages;
  for (int i = 0; i < pages; ++i)
    g.pages[i].assign(static_cast<size_t>(g.pitch) * g.height, 0);
  if (depthkind)
    g.depth.assign(static_cast<size_t>(g.width) * g.height, 1.0f);
  // free_pages() has zeroed the left and top edges, so these two make the clip rectangle the whole
  // page. The selection is 0 as well, and window() must be called before anything has a target.
  g.clipr = g.width;
  g.clipb = g.height;
  if (g.callback)
    g.callback(PLOXEN_STATE_MODE, mode);
  return 1;
}

PLX_EXPORT int32_t PLX_ENTRY(window)(int32_t page) {
  flush_queue();
  // Page 0 selects nothing and is allowed without a mode. Page 2 is accepted even in a mode with
  // one page, where target() turns it into the front.
  if (page < 0 || page > 2 || (page && !g.npages))
    return 0;
  g.selected = page;
  ++g.serial;
  return 1;
}

// Right and bottom are clamped against the left and top just stored, so an inverted rectangle
// becomes empty: l = 100, r = 50 leaves both edges at 100. It also keeps the low bound of clamp()
// from passing the high one.
PLX_EXPORT void PLX_ENTRY(clip)(int32_t l, int32_t t, int32_t r, int32_t b) {
  g.clipl = std::clamp(l, 0, g.width);
  g.clipt = std::clamp(t, 0, g.height);
  g.clipr = std::clamp(r, g.clipl, g.width);
  g.clipb = std::clamp(b, g.clipt, g.height);
  ++g.serial;
}

PLX_EXPORT void PLX_ENTRY(clearwindow)() {
  flush_queue();
  uint8_t *p = target();
  if (!p || g.clipl >= g.clipr || g.clipt >= g.clipb)
    return;
  const uint32_t v = page_encode(g.format, static_cast<uint32_t>(g.states[PLOXEN_STATE_CLEARCOLOUR]));
  // Fill the first row of the clip rectangle pixel by pixel, copy it to the
  // others (a row copy is far quicker than a fill of single values); the
  // depth rows the same way.
  const size_t bytes = static_cast<size_t>(g.clipr - g.clipl) * g.bpp;
  // The pixel value is written low byte first, bpp bytes at a time, matching the order in which
  // textures are read.
  uint8_t *first = p + static_cast<size_t>(g.clipt) * g.pitch + static_cast<size_t>(g.clipl) * g.bpp;
  for (size_t i = 0; i < bytes; i += g.bpp)
    for (int k = 0; k < g.bpp; ++k)
      first[i + k] = static_cast<uint8_t>(v >> (8 * k));
  const size_t dn = static_cast<size_t>(g.clipr - g.clipl);
  // One depth buffer serves both pages, so clearing either page resets the depth inside the clip
  // rectangle to 1.0, the value setvideomode starts with.
  float *dfirst = g.depth.empty() ? nullptr : g.depth.data() + static_cast<size_t>(g.clipt) * g.width + g.clipl;
  if (dfirst)
    std::fill(dfirst, dfirst + dn, 1.0f);
  for (int y = g.clipt + 1; y < g.clipb; ++y) {
    std::memcpy(first + static_cast<size_t>(y - g.clipt) * g.pitch, first, bytes);
    if (dfirst)
      std::memcpy(dfirst + static_cast<size_t>(y - g.clipt) * g.width, dfirst, dn * sizeof(float));
  }
}

PLX_EXPORT void PLX_ENTRY(flushwindow)() { flush_queue(); }

PLX_EXPORT void PLX_ENTRY(pageflip)() {
  flush_queue();
  if (g.host && g.host->displaylock)
    g.host->displaylock(1);
  // With one page nothing is swapped and the same page is shown again.
  if (g.npages == 2)
    g.front = 1 - g.front;
  // The program shows the new front page in its window.
  if (g.host && g.host->event && g.npages) {
    // This record lives on the stack and points at the page itself, so it holds only for the
    // duration of the event call. The display lock, where the host supplies one, covers both the
    // swap and the call.
    PloxenPresent p{g.pages[g.front].data(), g.pitch, g.format, g.width, g.height,
                    g.format == PLOXEN_TEXTURE_INDEX_8 ? g.palette : nullptr};
    g.host->event(PLOXEN_EVENT_PRESENT, reinterpret_cast<intptr_t>(&p));
  }
  if (g.host && g.host->displaylock)
    g.host->displaylock(0);
}

PLX_EXPORT void PLX_ENTRY(sync)(int32_t) { flush_queue(); }

// Gives direct access to the whole selected page; the clip rectangle is not applied. There is a
// single lock record, overwritten by each call, and its pixel pointer dies when setvideomode or
// restore frees the pages.
PLX_EXPORT PloxenLock *PLX_ENTRY(lockwindow)() {
  flush_queue();
  uint8_t *p = target();
  if (!p)
    return nullptr;
  g.lock.pixels = p;
  g.lock.pitch = g.pitch;
  g.lock.format = g.format;
  g.lock.width = g.width;
  g.lock.height = g.height;
  g.locked = true;
  return &g.lock;
}

PLX_EXPORT void PLX_ENTRY(unlockwindow)(PloxenLock *) { g.locked = false; }

PLX_EXPORT void PLX_ENTRY(readrect)(int32_t x, int32_t y, int32_t w, int32_t h, void *dst) {
  flush_queue();
  const uint8_t *p = target();
  if (!p || !dst || w <= 0 || h <= 0)
    return;
  // Only the part of the rectangle inside the page is copied; the rest of the
  // destination is left as it was.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + w, g.width);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + h, g.height);
  uint8_t *out = static_cast<uint8_t *>(dst);
  for (int64_t yy = y0; yy < y1 && x0 < x1; ++yy)
    std::memcpy(out + ((yy - y) * w + (x0 - x)) * g.bpp, p + yy * g.pitch + x0 * g.bpp,
                static_cast<size_t>((x1 - x0) * g.bpp));
}

PLX_EXPORT void PLX_ENTRY(writerect)(int32_t x, int32_t y, int32_t w, int32_t h, const void *src) {
  flush_queue();
  uint8_t *p = target();
  if (!p || !src || w <= 0 || h <= 0)
    return;
  // Unlike readrect, writing is limited to the clip rectangle and not just the page. The source is
  // still stepped by the full w, so the clipped part is skipped rather than shifted.
  const int64_t x0 = std::max<int64_t>(x, g.clipl), x1 = std::min<int64_t>(int64_t{x} + w, g.clipr);
  const int64_t y0 = std::max<int64_t>(y, g.clipt), y1 = std::min<int64_t>(int64_t{y} + h, g.clipb);
  const uint8_t *in = static_cast<const uint8_t *>(src);
  for (int64_t yy = y0; yy < y1 && x0 < x1; ++yy)
    std::memcpy(p + yy * g.pitch + x0 * g.bpp, in + ((yy - y) * w + (x0 - x)) * g.bpp,
                static_cast<size_t>((x1 - x0) * g.bpp));
}

// A case that breaks has its value stored in the table below; one that returns leaves the table
// alone. The ABI state is only a question, answered by the comparison. States without a case are
// stored unchecked.
PLX_EXPORT int32_t PLX_ENTRY(setstate)(int32_t state, intptr_t value) {
  if (state < 0 || state >= PLOXEN_STATE_COUNT)
    return 0;
  switch (state) {
  case PLOXEN_STATE_ABI: return value == PLOXEN_ABI_VERSION;
  case PLOXEN_STATE_HOSTSERVICES: g.host = reinterpret_cast<const PloxenHostServices *>(value); break;
  case PLOXEN_STATE_CALLBACK: g.callback = reinterpret_cast<PloxenStateCallback>(value); break;
  case PLOXEN_STATE_SERVICE: return 0;
  case PLOXEN_STATE_DIRECTDRAW: return 0;
  case PLX_STATE_THREADS:
    if (value < 0 || value > 64)
      return 0;
    break;
  case PLOXEN_STATE_DEPTHBUFFER:
    if (value != 0 && value != 1)
      return 0;
    break;
  case PLOXEN_STATE_TEXFILTER:
    if (value < 0 || value > 3)
      return 0;
    break;
  case PLOXEN_STATE_DEPTHCOMPARE:
    if (value < 1 || value > 8)
      return 0;
    break;
  case PLOXEN_STATE_BLEND:
    if (value < 0 || value > 2)
      return 0;
    break;
  case PLOXEN_STATE_FOG:
    // Bit 0 means fog is on and the higher bits hold the mode. Setting 4 stores 4, a following 1
    // makes it 5, and getstate then reports 1. With no mode stored, 1 becomes 3.
    if (value == 1) {
      // "On" keeps the mode set last (linear when none was set).
      if (g.states[state] <= 1)
        value = 2 | 1;
      else
        value = g.states[state] | 1;
    } else if (value != 0 && value != 2 && value != 4 && value != 8) {
      return 0;
    }
    break;
  case PLOXEN_STATE_PALETTE:
    if (value) {
      // The colours are copied, so later changes to the caller's array have no effect until the
      // state is set again. Emptying the inverse table makes nearest_index rebuild it. A null
      // value leaves the palette as it was.
      std::memcpy(g.palette, reinterpret_cast<const void *>(value), sizeof g.palette);
      g.inverse.clear();
    }
    break;
  case PLOXEN_STATE_INDEXTABLE:
    if (value != 0 && value != 1 && value != 2 && value != 4)
      return 0;
    // Value 4 needs an 8-bit page or the software class; the page format is the one in force at
    // the time of the call.
    if (g.format != PLOXEN_TEXTURE_INDEX_8 && !g.software && value == 4)
      return 0;
    break;
  default: break;
  }
  g.states[state] = value;
  ++g.serial;
  return 1;
}

PLX_EXPORT intptr_t PLX_ENTRY(getstate)(int32_t state) {
  if (state < 0 || state >= PLOXEN_STATE_COUNT)
    return 0;
  if (state == PLOXEN_STATE_FOG)
    return g.states[state] & 1;
  return g.states[state];
}

PLX_EXPORT void PLX_ENTRY(settexture)(uintptr_t handle) {
  Texture *t = texture_of(handle);
  // A handle that does not resolve, including the special ones, deselects: the index becomes -1
  // and the state reads back as 0.
  g.current = t ? static_cast<int>(t - g.textures.data()) : -1;
  ++g.serial;
  g.states[PLOXEN_STATE_TEXTURE] = t ? static_cast<intptr_t>(handle) : 0;
}

PLX_EXPORT uintptr_t PLX_ENTRY(talloc)(int32_t w, int32_t h, int32_t format, int32_t palettekind, int32_t mips) {
  flush_queue();
  if (w <= 0 || h <= 0 || w > MAX_SIZE || h > MAX_SIZE || format < 1 || format > PLOXEN_FORMAT_COUNT ||
      !g.formatcaps[format])
    return 0;
  if (indexed_format(format) && (palettekind < 1 || palettekind > PLOXEN_PALETTE_COUNT))
    return 0;
  Texture t;
  t.width = w;
  t.height = h;
  t.format = format;
  t.palettekind = palettekind;
  t.indexed = indexed_format(format);
  // The low byte of mips is the number of levels wanted below the full size. An 8x4 texture asking
  // for plenty gets 8x4, 4x2, 2x1 and 1x1, if MAX_LEVELS permits: 43 texels, or 22 bytes as
  // INDEX_4.
  const int below = mips & 0xFF;
  size_t texels = 0;
  int lw = w, lh = h, n = 0;
  for (; n < MAX_LEVELS && n <= below; ++n) {
    t.lw[n] = lw;
    t.lh[n] = lh;
    t.off[n] = texels;
    texels += static_cast<size_t>(lw) * lh;
    t.bytes += row_bytes(format, lw) * lh;
    if (lw == 1 && lh == 1) {
      // Leaving the loop by break skips its own increment, so the 1x1 level is counted here.
      ++n;
      break;
    }
    lw = std::max(1, lw / 2);
    lh = std::max(1, lh / 2);
  }
  t.levels = n;
  // The budget counts bytes in the texture's own format, not the larger decoded copy.
  if (g.textureused + t.bytes > g.about.texturememory)
    return 0;
  size_t slot = 0;
  // The first free slot is used again, and the vector grows only when none is free.
  while (slot < g.textures.size() && g.textures[slot].used)
    ++slot;
  if (slot >= MAX_TEXTURES)
    return 0;
  if (slot == g.textures.size())
    g.textures.emplace_back();
  t.used = true;
  t.generation = g.generation;
  t.argb.assign(texels, 0);
  if (t.indexed)
    t.index.assign(texels, 0);
  g.textureused += t.bytes;
  g.textures[slot] = std::move(t);
  // The offset keeps real handles above the special values that texture_of() turns away.
  return (static_cast<uintptr_t>(g.generation) << 16) | (slot + PLOXEN_SPECIAL_TEXTURES + 1);
}

PLX_EXPORT void PLX_ENTRY(tfree)(uintptr_t handle) {
  flush_queue();
  Texture *t = texture_of(handle);
  if (!t)
    return;
  // Deselects the texture so that g.current does not point at an emptied slot. The slot stays in
  // the vector, since erasing it would shift the others and break their handles.
  if (g.current == static_cast<int>(t - g.textures.data()))
    g.current = -1;
  g.textureused -= t->bytes;
  *t = Texture{};
}

PLX_EXPORT void PLX_ENTRY(treset)() {
  flush_queue();
  g.textures.clear();
  g.textureused = 0;
  g.current = -1;
  g.states[PLOXEN_STATE_TEXTURE] = 0;
  // Handles of before can never match again (until the counter wraps).
  g.generation = static_cast<uint16_t>(g.generation + 1);
  // The counter has 16 bits: after 65535 it wraps to 0, which is passed over in favour of 1.
  if (g.generation == 0)
    g.generation = 1;
}

PLX_EXPORT void PLX_ENTRY(tupdate)(uintptr_t handle, const void *pixels, const void *palette) {
  flush_queue();
  Texture *t = texture_of(handle);
  if (!t || !pixels)
    return;
  uint32_t pal[256];
  // Without a palette an index stands for an opaque grey, so 128 gives 0xFF808080. The ramp is
  // built on every call: updating an indexed texture without a palette does not bring back the
  // colours of an earlier update.
  for (int i = 0; i < 256; ++i)
    pal[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
  if (t->indexed && palette) {
    const int n = palette_entries(t->format);
    for (int i = 0; i < n; ++i)
      pal[i] = palette_entry(t->palettekind, static_cast<const uint8_t *>(palette), i);
  }
  const uint8_t *src = static_cast<const uint8_t *>(pixels);
  // The source must hold every level made by talloc, largest first and tightly packed, because
  // each one starts where the rows of the previous one end.
  for (int l = 0; l < t->levels; ++l) {
    decode_level(*t, l, src, pal);
    src += row_bytes(t->format, t->lw[l]) * t->lh[l];
  }
  t->loaded = true;
}

#ifdef PLX_STATIC
// Does what reset_driver() does, but with the class taken from the argument. Replacing g drops
// pages, textures, states, host services and callback, so the caller has to set them up again.
PLX_EXPORT void PLXDRV_setclass(int32_t software) {
  flush_queue();
  g = Driver{};
  g.software = software != 0;
  build_about();
  default_states();
}
#endif

} // extern "C"
