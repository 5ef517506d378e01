// Internals of the project's rasterizer driver: the one driver state, the
// textures and the rasterizer's entry into it.
//
// The driver draws into memory pages: one or two colour pages and an optional
// depth buffer of floats. Triangles are scan-converted with exact integer edge
// functions on a 1/16-pixel grid under the top-left rule; colour, depth, fog
// and texture coordinates are planes evaluated per span and stepped per pixel.
// Inner loops are specialised per page format by templates.
#pragma once
#include <cstdint>
#include <vector>

#include "drivers/ploxen_abi.h"
#include "drivers/soft/plx_states.h"

namespace plx {

enum { MAX_LEVELS = 12, MAX_TEXTURES = 4096, MAX_SIZE = 4096 };

struct Texture {
  bool used = false;
  bool loaded = false;
  uint16_t generation = 0;
  int width = 0, height = 0, format = 0, palettekind = 0, levels = 1;
  size_t bytes = 0; // bytes of the image chain in its own format
  int lw[MAX_LEVELS] = {}, lh[MAX_LEVELS] = {};
  size_t off[MAX_LEVELS] = {};
  std::vector<uint32_t> argb;  // every level, decoded
  std::vector<uint8_t> index;  // every level, the indices of indexed formats
  bool indexed = false;
};

struct Driver {
  bool software = false; // the build's class (the static build may switch it)
  PloxenAbout about{};
  std::vector<PloxenDisplayMode> modes; // entry 0 unused
  uint32_t formatcaps[PLOXEN_FORMAT_COUNT + 1] = {};
  uint32_t palettecaps[PLOXEN_PALETTE_COUNT + 1] = {};
  intptr_t states[PLOXEN_STATE_COUNT] = {};
  const PloxenHostServices *host = nullptr;
  PloxenStateCallback callback = nullptr;
  bool initialised = false;

  // Display.
  int mode = 0, width = 0, height = 0, bits = 0, format = 0, bpp = 0, pitch = 0;
  int npages = 0, front = 0;
  std::vector<uint8_t> pages[2];
  std::vector<float> depth;
  int selected = 0; // 0 none, 1 displayed page, 2 hidden page
  PloxenLock lock{};
  bool locked = false;
  int clipl = 0, clipt = 0, clipr = 0, clipb = 0;

  // 8-bit pages.
  uint32_t palette[256] = {};
  std::vector<uint8_t> inverse; // 15-bit RGB -> palette index, built on demand

  // Textures.
  std::vector<Texture> textures;
  uint16_t generation = 1;
  size_t textureused = 0;
  int current = -1; // index of the current texture, -1 none

  // Counts changes of the states, texture, clip and page that drawing reads.
  uint32_t serial = 0;
};

extern Driver g;

// The pixels of the selected page, or null.
uint8_t *target();
// A texture from a handle (null for none, special, freed or never allocated).
Texture *texture_of(uintptr_t handle);
// The palette index nearest to an ARGB colour (8-bit pages).
uint8_t nearest_index(uint32_t argb);

// Pixel formats of pages.
uint32_t page_encode(int format, uint32_t argb);

void draw_triangle(const PloxenVertex *a, const PloxenVertex *b, const PloxenVertex *c);
// Draws the triangles held back so far; every entry point that reads or
// replaces pages, textures or the display calls it first.
void flush_queue();
// Ends the worker threads; the next flush that needs them starts them again.
void stop_workers();
void draw_line(const PloxenVertex *a, const PloxenVertex *b);
void draw_point(const PloxenVertex *a);

} // namespace plx

// Entry-point names: the shared builds export PLOXEN_<name>; the static build
// for tests names them PLXDRV_<name> so that they never meet the program's own.
#ifdef PLX_STATIC
#define PLX_ENTRY(n) PLXDRV_##n
#define PLX_EXPORT
#else
#define PLX_ENTRY(n) PLOXEN_##n
#define PLX_EXPORT __attribute__((visibility("default")))
#endif
