// The binary interface between the program and a rasterizer driver.
//
// A driver is a shared library that exports the 34 entry points below under
// their own names (PLOXEN_init, PLOXEN_drawtrimesh, ...), with C linkage and
// nothing else visible. The program binds them by name, checks that every
// entry but getstate and tfree is present, and then sends state 31 with
// PLOXEN_ABI_VERSION: a driver answers it nonzero only when it was built
// against this same interface. The driver never links the program's symbols;
// everything it needs of the program comes through the host-services record
// handed over as state 19.
//
// Records are native C structs (natural alignment on the 64-bit build).
// Driver state values are pointer-wide because several states carry
// addresses or float bit patterns.
#pragma once
#include <cstddef>
#include <cstdint>

enum { PLOXEN_ABI_VERSION = 107 };

// The vertex of every draw entry (32 bytes).
struct PloxenVertex {
  float x, y;      // screen position in pixels; pixel (i, j) is sampled at (i + 0.5, j + 0.5)
  float z;         // depth, 0 near .. 1 far, affine in screen space
  float w;         // reciprocal eye distance; perspective weight of u, v and the fog distance
  uint32_t colour; // ARGB; on 8-bit pages the low byte is the palette index of untextured primitives
  uint32_t colour2;// second colour word: not used by this interface (0)
  float u, v;      // texture coordinates, 0..1 across the texture
};
static_assert(sizeof(PloxenVertex) == 32, "the vertex is 32 bytes");

// Texture and pixel format codes (also the index of the capability words).
enum PloxenFormat {
  PLOXEN_TEXTURE_NA = 0,
  PLOXEN_TEXTURE_INDEX_4 = 1,           // two texels a byte, even x in the low nibble
  PLOXEN_TEXTURE_INDEX_8 = 2,
  PLOXEN_TEXTURE_ARGB_1555 = 3,         // 16-bit little-endian words
  PLOXEN_TEXTURE_RGB_565 = 4,
  PLOXEN_TEXTURE_RGB_888 = 5,           // three bytes: blue, green, red
  PLOXEN_TEXTURE_ARGB_8888 = 6,         // 32-bit little-endian words 0xAARRGGBB
  PLOXEN_TEXTURE_ARGB_4444 = 7,
  PLOXEN_TEXTURE_ALPHAINTENSITY_44 = 8, // alpha in the high nibble, intensity in the low
  PLOXEN_TEXTURE_ALPHAINDEX_88 = 9,     // 16-bit: index in the low byte, alpha in the high
  PLOXEN_TEXTURE_YUV_8888 = 10,
  PLOXEN_TEXTURE_RGB_555 = 11,
  PLOXEN_TEXTURE_TEX_565 = 12,
  PLOXEN_FORMAT_COUNT = 12,
};

// Palette kinds of the indexed texture formats: the layout of one entry.
enum PloxenPaletteKind {
  PLOXEN_PALETTE_555 = 1,  // 16-bit
  PLOXEN_PALETTE_565 = 2,  // 16-bit
  PLOXEN_PALETTE_888 = 3,  // blue, green, red bytes
  PLOXEN_PALETTE_8888 = 4, // 32-bit ARGB
  PLOXEN_PALETTE_4444 = 5, // 16-bit
  PLOXEN_PALETTE_1555 = 6, // 16-bit
  PLOXEN_PALETTE_COUNT = 6,
};

// Bits of a capability word.
enum {
  PLOXEN_CAP_DIRECT = 1, // taken directly
  PLOXEN_CAP_COSTLY = 2, // accepted at a cost
  PLOXEN_CAP_NOALPHA = 4,// the format's alpha is not honoured
};

// One display mode (40 bytes), numbered from 1 in the about record.
struct PloxenDisplayMode {
  int32_t width, height;
  int32_t bits;            // 8, 15, 16, 24 or 32
  int32_t reserved0;
  int32_t usable;          // nonzero when the mode can be set
  int32_t maxpages;        // largest page count without a depth buffer
  int32_t maxpagesdepth;   // largest page count with a depth buffer (0: none offered)
  int32_t reserved[3];
};
static_assert(sizeof(PloxenDisplayMode) == 40, "a display mode is 40 bytes");

enum {
  PLOXEN_ABOUT_SOFTWARE = 0x10, // flags bit 4: a software rasterizer
  PLOXEN_KIND_DIRECTDRAW = 6,   // the only kind that hands out a DirectDraw object (state 38)
};

// The driver's description, owned by the driver and valid while it is loaded.
struct PloxenAbout {
  uint32_t abiversion;   // PLOXEN_ABI_VERSION
  uint32_t size;         // sizeof(PloxenAbout)
  char name[32];
  char author[32];
  uint32_t ident;        // identification word; compared with its lowest byte ignored
  uint32_t flags;        // PLOXEN_ABOUT_SOFTWARE ...
  uint32_t kind;         // driver kind
  uint32_t revision;     // driver revision x 100
  uint32_t texturememory;// bytes of texture memory
  uint32_t nformats;     // capability words 1..nformats
  const uint32_t *formatcaps;
  uint32_t npalettes;    // capability words 1..npalettes
  const uint32_t *palettecaps;
  uint32_t nmodes;       // modes 1..nmodes (entry 0 unused)
  const PloxenDisplayMode *modes;
};

// The selected page opened for direct pixel access.
struct PloxenLock {
  void *pixels;
  int32_t pitch;  // bytes from one row to the next
  int32_t format; // pixel format code (bit 31 ignored)
  int32_t width, height;
};

// Services of the program that a driver may call, possibly from its own threads.
// A window-message handler: (display context, window, message, wparam, lparam,
// result) -> nonzero when it handled the message (the window answers *result).
using PloxenMsgHandler = intptr_t (*)(void *context, void *window, uint32_t msg, uintptr_t wparam,
                                      intptr_t lparam, intptr_t *result);
struct PloxenHostServices {
  void (*poll)();                                            // keep the program's periodic tasks running
  void *(*windowhandle)();                                   // the game window
  int32_t (*setmsghandler)(uint32_t msg, PloxenMsgHandler fn); // 1 when stored, replaced or removed
  PloxenMsgHandler (*getmsghandler)(uint32_t msg);
  intptr_t (*ddrawhandover)(void *object);                   // DirectDraw object or null
  void (*displaylock)(int32_t enter);                        // nonzero enters, zero leaves
  void (*message)(int32_t kind, const char *text);           // 0 fatal, 2 alert, else graphics
  void (*event)(int32_t event, intptr_t arg);                // PLOXEN_EVENT_...
};

// Events a driver sends through the host services.
enum {
  PLOXEN_EVENT_WINDOWCHANGED = 2, // the window or its surfaces changed
  PLOXEN_EVENT_PRESENT = 16,      // arg: const PloxenPresent *, the page now shown
};

// The page a driver shows: the program puts it in the game window. The
// pixels (and the palette of an 8-bit page, the 256 ARGB words of state 44)
// need stay valid only during the event.
struct PloxenPresent {
  const void *pixels;
  int32_t pitch;
  int32_t format; // pixel format code
  int32_t width, height;
  const uint32_t *palette;
};

// Callback installed as state 39: (state, value) of a change the driver reports.
using PloxenStateCallback = void (*)(int32_t state, intptr_t value);

// Driver states.
//
// Set by the program's display code:
//   18 windowed flag, 19 PloxenHostServices*, 25 window handle,
//   31 ABI version check: answered nonzero when the value is PLOXEN_ABI_VERSION,
//   37 periodic service request (answer nonzero to be called again every tick),
//   38 address of a word for the DirectDraw object (answered 0 when none is given),
//   39 PloxenStateCallback (0 removes it); the driver reports 58 through it,
//   58 (reported) the display mode now set.
// Render states:
//    1 (read) the current texture handle
//    2 no effect (accepted)
//    3 clear colour: ARGB on 15- to 32-bit pages, the palette index on 8-bit pages
//    4 depth buffering: 0 off, 1 on (the buffer holds z); other values refused
//    5 dithering: nonzero dithers 15- and 16-bit pages (an ordered 4 x 4
//      pattern added before the colour is cut to the page's bits); no effect
//      on other pages
//    6 shading: nonzero Gouraud, 0 flat (the first vertex's colour)
//    7 bilinear filtering: nonzero weights the four texels around each sample
//      (texel centres at half-texel positions; wrap or clamp as state 8 says);
//      0 point sampling. 8-bit pages always sample the nearest texel
//    8 texture addressing: 0 wrap, 1 clamp to the edge
//    9 no effect (accepted)
//   10 blending (texel and vertex colour are always multiplied first):
//      0 opaque, alpha ignored;
//      1 constant colour: the constant colour of state 12 times the vertex colour,
//        laid over the page by texel alpha x constant alpha x vertex alpha (a tinted
//        silhouette of the texture);
//      2 per-pixel alpha: texel times vertex colour, laid over the page by
//        texel alpha x vertex alpha; out = (src a + page (255 - a)) / 255
//   11 texture filter: 0 or 1 point sampled, 2 bilinear (as state 7), 3 from
//      the mip level chosen per primitive by its texels per pixel, point
//      sampled, or bilinear within that level while state 7 is on
//   12 the constant colour (ARGB) of blending mode 1
//   13 alpha test: nonzero drops pixels whose texel alpha is below 0x40 (no colour, no
//      depth); the vertex colour's alpha still blends
//   14 fog density: float bit pattern, per unit of eye distance
//   15 fog colour (ARGB)
//   21 fog: 0 off; 2 linear (1 - density x d), 4 exponential exp(-density x d),
//      8 squared exp(-(density x d)^2) choose the mode with fog off; 1 switches it
//      on with the mode chosen last (linear when none); read back as 1 while on,
//      else 0. d = 1 / w, computed per vertex and interpolated. On 8-bit pages
//      the palette colour of the index written is mixed with the fog colour
//      and the nearest palette index is written instead
//   24, 36, 108 no effect (accepted)
//   40 depth compare: 1 never, 2 less, 3 less or equal, 4 equal, 5 greater,
//      6 greater or equal, 7 always, 8 not equal
//   44 the palette of 8-bit pages: address of 256 ARGB words (copied)
//   56 depth write: nonzero writes depth
//   57 culling: nonzero drops triangles whose corners run clockwise on the screen
//      (y pointing down); the program's front faces run counter-clockwise
//  301 remap table (256 indices), 302 shade table (256 indices), 303 blend table
//      (16 row pointers of 256 indices, one row per texel level)
//  306 8-bit palette-index table: 0 none, 1 the remap of the drawn index,
//      2 the shade of the page's index (the primitive writes shade[page]),
//      4 the blend table (writes blend[texel level][page])
//      On 8-bit pages an 8-bit texture's index 255 is clear (nothing drawn)
//      and its index 254 half clear: with table 0 or 1 the colour of the index
//      written is mixed half and half with the page's and the nearest palette
//      index written (tables 2 and 4 already take the page into account)
// Every accepted value can be read back with getstate. Pointers handed over
// (19, 39, 301-303) must stay valid while they are set; 44 is copied at once.
// tupdate reads the whole mip chain (levels from the full size down, each
// half the size of the one before, rows packed) and, for indexed formats, 16
// (INDEX_4) or 256 palette entries.
enum {
  PLOXEN_STATE_TEXTURE = 1,
  PLOXEN_STATE_CLEARCOLOUR = 3,
  PLOXEN_STATE_DEPTHBUFFER = 4,
  PLOXEN_STATE_DITHER = 5,
  PLOXEN_STATE_SHADE = 6,
  PLOXEN_STATE_FILTER = 7,
  PLOXEN_STATE_ADDRESS = 8,
  PLOXEN_STATE_BLEND = 10,
  PLOXEN_STATE_TEXFILTER = 11,
  PLOXEN_STATE_CONSTCOLOUR = 12,
  PLOXEN_STATE_ALPHATEST = 13,
  PLOXEN_STATE_FOGDENSITY = 14,
  PLOXEN_STATE_FOGCOLOUR = 15,
  PLOXEN_STATE_WINDOWED = 18,
  PLOXEN_STATE_HOSTSERVICES = 19,
  PLOXEN_STATE_FOG = 21,
  PLOXEN_STATE_WINDOW = 25,
  PLOXEN_STATE_ABI = 31,
  PLOXEN_STATE_SERVICE = 37,
  PLOXEN_STATE_DIRECTDRAW = 38,
  PLOXEN_STATE_CALLBACK = 39,
  PLOXEN_STATE_DEPTHCOMPARE = 40,
  PLOXEN_STATE_PALETTE = 44,
  PLOXEN_STATE_DEPTHWRITE = 56,
  PLOXEN_STATE_CULL = 57,
  PLOXEN_STATE_MODE = 58,
  PLOXEN_STATE_REMAP = 301,
  PLOXEN_STATE_SHADETABLE = 302,
  PLOXEN_STATE_BLENDTABLE = 303,
  PLOXEN_STATE_INDEXTABLE = 306,
  PLOXEN_STATE_COUNT = 512, // states 0..511 exist
};

// The entry points, in binding order.
extern "C" {
using PloxenAboutFn = const PloxenAbout *(*)();
using PloxenVoidFn = void (*)();
using PloxenClipFn = void (*)(int32_t left, int32_t top, int32_t right, int32_t bottom);
using PloxenLineFn = void (*)(PloxenVertex *a, PloxenVertex *b);
using PloxenMeshFn = void (*)(int32_t count, PloxenVertex *vertices, const uint32_t *indices);
using PloxenPointFn = void (*)(PloxenVertex *a);
using PloxenQuadFn = void (*)(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d);
using PloxenTriFn = void (*)(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c);
using PloxenIntFn = int32_t (*)();
using PloxenLockFn = PloxenLock *(*)();
using PloxenRectFn = void (*)(int32_t x, int32_t y, int32_t width, int32_t height, void *pixels);
using PloxenSelectDisplayFn = int32_t (*)(int32_t display);
using PloxenSetStateFn = int32_t (*)(int32_t state, intptr_t value);
using PloxenGetStateFn = intptr_t (*)(int32_t state);
using PloxenSetTextureFn = void (*)(uintptr_t texture);
using PloxenVideoModeFn = int32_t (*)(int32_t mode, int32_t pages, int32_t depthkind);
using PloxenSyncFn = void (*)(int32_t);
using PloxenTallocFn = uintptr_t (*)(int32_t width, int32_t height, int32_t format, int32_t palettekind, int32_t mips);
using PloxenTfreeFn = void (*)(uintptr_t texture);
using PloxenTupdateFn = void (*)(uintptr_t texture, const void *pixels, const void *palette);
using PloxenUnlockFn = void (*)(PloxenLock *lock);
using PloxenWindowFn = int32_t (*)(int32_t page);
using PloxenWriteRectFn = void (*)(int32_t x, int32_t y, int32_t width, int32_t height, const void *pixels);
}

// Texture handles from talloc are above this; 1..16 name special textures
// (drawn as no texture by this interface's drivers).
enum { PLOXEN_SPECIAL_TEXTURES = 16 };
