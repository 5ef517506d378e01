// The engine's core: open and close, the display, viewport and frame
// bracket, the render-state cache, alpha, render flags, the texture bracket,
// statistics and debug fonts.
#include "pc/source/t3d/t3d.h"

#include "host/host_pacer.h"
#include "host/host_sys.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "pc/source/shell/startlog.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The cached driver states.
enum Cache {
  // The order has to match kInvalidated, where the first eight slots are the ones forgotten each
  // frame. CACHES stays last because it sizes the array. C13 and C13B both stand for driver state
  // 13 but remember their values separately.
  C13, C11, C2, C40, C4, C9, CTEX, CEN11, C7, C56, C10, C6, C13B, CACHES
};
// Which caches T3D_invalidateRenderStates forgets.
constexpr bool kInvalidated[CACHES] = {true, true, true, true, true, true, true, true,
                                       false, false, false, false, false};

// One instance holds the whole engine state: the display functions fill in size, depth and driver
// kind, the frame functions use them, and the cached setters compare against it before they call
// the driver.
struct EngineState {
  bool open = false;
  bool displayOpen = false;
  bool firstDone = false;
  PloxenAbout descriptor{};
  uint8_t descriptorExtra[32]{};
  // The value last recorded for each slot. -1 means unknown, so that in cached() no ordinary value
  // matches it and the next one is sent.
  intptr_t cache[CACHES];
  int alpha = 256;
  uint32_t renderFlags = 0;
  int textureChanges = 0;
  int depthChanges = 0;
  bool pagesChanged = false;
  bool uploaded = true;
  int width = 0, height = 0, depth = 0, pages = 1, depthBuffer = 0;
  int comingDepth = 0; // the next mode's depth, announced before it is set
  int value = 0;
  float viewport[4]{};
  bool software = false, threeDfx = false;
  T3D_Stat stats[T3D_STATS]{};
  int frames = 0;
  int frameCounter = 0;
  float cx = 0, cy = 0;
  // Only the pointer is kept, so the name must stay valid until it is replaced or cleared.
  const char *errorFile = nullptr;
};

EngineState es;

const char kBanner[] = "T3D - HouseKeeping module\n";

int sendState(int state, intptr_t value)
{
  // Without a driver entry the answer is 0, the same as a refusal, and the setters with a fallback
  // value then try the next one.
  return PLOXEN_entries.setstate ? PLOXEN_entries.setstate(state, value) : 0;
}

void readDriverKind()
{
  const PloxenAbout *a = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
  es.software = a && (a->flags & PLOXEN_ABOUT_SOFTWARE);
  es.threeDfx = a && (std::strncmp(a->name, "3DF", 3) == 0 || (a->ident & 0xFFFFFF00u) == 0x33444600u);
}

void settle()
{
  // The display's settle time; a headless or manually ticked run has no
  // monitor to wait for and no timer that would advance.
  if (!HOST_headless() && !HOST_pacermanual() && HOST_pacerrunning())
    TIMER_wait(50);
}

// A cached setter: sends only a different value.
bool cached(Cache c, int state, intptr_t value)
{
  if (es.cache[c] == value)
    return false;
  // The value is remembered whatever the driver answers, so a refused one is not sent again until
  // the slot is forgotten or takes another value.
  es.cache[c] = value;
  sendState(state, value);
  return true;
}

} // namespace

void T3D_setErrorFile(const char *name) { es.errorFile = name; }
const char *T3D_errorFile() { return es.errorFile; }

void T3D_fatalIn(const char *banner, const char *message, const char *file)
{
  if (!file)
    file = es.errorFile;
  std::fputs(banner, stderr);
  std::fprintf(stderr, "ERROR - %s", message);
  const size_t n = std::strlen(message);
  if (!n || message[n - 1] != '\n')
    std::fputc('\n', stderr);
  if (file)
    std::fprintf(stderr, "in %s\n", file);
  std::fflush(stderr);
  std::exit(3);
}

void T3D_fatal(const char *message) { T3D_fatalIn(kBanner, message); }

void T3D_openEngine()
{
  MAINlog("T3D_openEngine");
  if (es.open)
    T3D_fatal("Engine already opened");
  es.open = true;
  PloxenAbout &d = es.descriptor;
  d = PloxenAbout{};
  d.abiversion = PLOXEN_ABI_VERSION;
  d.size = sizeof(PloxenAbout);
  d.kind = 1;
  std::snprintf(d.name, sizeof d.name, "t3d");
  std::snprintf(d.author, sizeof d.author, "tavo2000");
  d.revision = 100;
  // fast FPU, vertex + texture alpha and mip mapping yes, AGP no
  d.flags = 0x1 | 0x2 | 0x4;
  T3D_setFpuFast();
  T3D_setShading(1);
  T3D_initDraw();
  // Zeros from static storage would make cached() swallow a first request for 0, so every slot
  // starts as unknown.
  for (auto &c : es.cache)
    c = -1;
  T3D_resetLightsAndCameras();
  T3D_resetLight();
}

void T3D_closeEngine()
{
  MAINlog("T3D_closeEngine");
  T3D_restoreFpu();
  T3D_reportLeaks();
  es.open = false;
  T3D_freeDraw();
}

int T3D_isOpen() { return es.open; }
const PloxenAbout *T3D_getDescriptor() { return &es.descriptor; }
const uint8_t *T3D_getDescriptorExtra() { return es.descriptorExtra; }

void T3D_printDriverInfo()
{
  const PloxenAbout &d = es.descriptor;
  std::printf(" driver informations\n");
  std::printf("  driver %s, written by %s\n", d.name[0] ? d.name : "unknown", d.author[0] ? d.author : "unknown");
  std::printf("  driver revision %2.2f\n", d.revision / 100.0);
  if (d.kind != 1)
    std::printf("  chipset revision %2.2f\n\n", 0.0);
  else
    std::printf("  software rendering\n\n");
  std::printf("  supports fast-fpu : %s\n", d.flags & 1 ? "YES" : "NO");
  std::printf("  supports vertex+texture alpha : %s\n", d.flags & 2 ? "YES" : "NO");
  std::printf("  supports mip mapping : %s\n\n", d.flags & 4 ? "YES" : "NO");
  std::printf("  %d kb texture memory available\n", int(d.texturememory / 1024));
  std::printf("  %d TMU(s) available\n", 0);
  std::printf("  texture ram is accessible via AGP : %s\n\n", "NO");
  std::printf("  texture modes : \n");
  for (int i = 0; i < 4; i++)
    std::printf("  mode %d : type EMPTY\n", i);
  std::printf("  the chip has no 3d-specific video ram\n");
  std::printf("  video modes :\n");
  for (int i = 0; i < 4; i++)
    std::printf("  free\n");
}

void T3D_useDriver(int software, int width, int height, int depth)
{
  // The driver is read first because the call also sets software, which the caller's choice then
  // replaces; the 3dfx flag stays as read.
  readDriverKind();
  es.software = software != 0;
  es.width = width;
  es.height = height;
  es.depth = depth;
  es.comingDepth = 0;
  es.displayOpen = true;
}

int T3D_isSoftware() { return es.software; }
int T3D_isDisplayOpen() { return es.displayOpen; }
int T3D_is3dfx() { return es.threeDfx; }
int T3D_displayDepth() { return es.depth; }
// An announced depth wins until T3D_setDisplayMode or T3D_useDriver clears it: on a 16-bit display
// with 8 announced, textures are made for 8 bits.
int T3D_textureDepth() { return es.comingDepth ? es.comingDepth : es.depth; }
void T3D_setComingDepth(int depth) { es.comingDepth = depth > 0 ? depth : 0; }
int T3D_screenWidth() { return es.width; }
int T3D_screenHeight() { return es.height; }

int T3D_setDisplayMode(int width, int height, int depth, int pages, int depthBuffer, int value)
{
  es.value = value;
  es.width = width;
  es.height = height;
  es.depth = depth;
  es.comingDepth = 0;
  es.pages = pages > 0 ? pages : 1;
  es.depthBuffer = depthBuffer;
  if (value)
    GRAPH_settings.flags |= 1;
  else
    GRAPH_settings.flags &= ~1;
  settle();
  bool ok = false;
  // The full set-up through GRAPH runs until it has succeeded once, and again whenever GRAPH
  // reports no mode. Later changes only switch the driver's mode and must bring the window and
  // GRAPH_settings into line themselves.
  if (!es.firstDone || !GRAPH_getmode()) {
    ok = GRAPH_setdisplay(width, height, depth, pages, depthBuffer) != 0;
    es.firstDone = ok;
  } else if (PLOXEN_entries.setvideomode) {
    int kind = depthBuffer == 0 ? 0 : depthBuffer < 24 ? 1 : 2;
    int mode = GRAPH_choosemode(width, height, depth, pages, kind);
    const PloxenAbout *a = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
    // A software driver may offer the size only without a depth buffer, so the search is repeated
    // with kind 0, which then also goes to setvideomode.
    if (!mode && a && (a->flags & PLOXEN_ABOUT_SOFTWARE) && (mode = GRAPH_choosemode(width, height, depth, pages, 0)))
      kind = 0;
    // Mode 1 is the last resort, used when no mode matches and again below when the chosen one
    // fails.
    if (!mode)
      mode = 1;
    WINDOW_unset();
    ok = PLOXEN_entries.setvideomode(mode, pages, kind) != 0;
    if (!ok)
      ok = PLOXEN_entries.setvideomode(1, pages, kind) != 0;
    if (ok) {
      GRAPH_settings.bits = depth;
      GRAPH_settings.pages = pages;
      GRAPH_setdisplaysize(width, height);
    }
  }
  if (!ok)
    return 1;
  // The kind must be known before T3D_clearPages, whose viewport call picks the clipping flags by
  // it, and before the render flags below.
  readDriverKind();
  settle();
  es.displayOpen = true;
  T3D_clearPages();
  T3D_setDepthBuffer(1);
  T3D_setRenderState13(0);
  if (es.threeDfx)
    sendState(46, 0x3F99999A);
  if (es.software) {
    // Bit 31 is clear, so bits 1, 3, 4 and 5 are switched off; the hardware value sets bits 3, 4
    // and 5 instead. Bit 30 in both passes them on even when unchanged.
    T3D_setRenderFlags(0x4000003A);
    T3D_setBlendMode(0);
  } else {
    T3D_setRenderFlags(0xC0000038);
    T3D_setRenderState13(1);
  }
  return 1;
}

int T3D_resetDisplayMode(int width, int height, int depth, int pages, int depthBuffer, int value)
{
  // A new mode forgets every slot, also the five that T3D_invalidateRenderStates keeps, so values
  // sent for the old mode do not hold back the same values now.
  for (auto &c : es.cache)
    c = -1;
  return T3D_setDisplayMode(width, height, depth, pages, depthBuffer, value);
}

int T3D_clearPages()
{
  // Replaces the caller's viewport with the whole screen and does not put it back.
  T3D_setViewport(0, 0, float(es.width), float(es.height));
  if (!PLOXEN_entries.window || !PLOXEN_entries.clearwindow)
    return 0;
  for (int i = 0; i < es.pages; i++) {
    WINDOW_unset();
    PLOXEN_entries.window(2);
    PLOXEN_entries.clearwindow();
    if (PLOXEN_entries.pageflip)
      WINDOW_flip();
    if (PLOXEN_entries.sync)
      PLOXEN_entries.sync(0);
  }
  return 1;
}

int T3D_closeDisplay()
{
  MAINlog("T3D_closeDisplay");
  if (!es.displayOpen)
    return 0;
  // The video mode itself is left set: the pages are cleared, only the flag marks the display as
  // closed, and a second call returns 0.
  const int r = T3D_clearPages();
  es.displayOpen = false;
  return r;
}

void T3D_lastMode(int *width, int *height, int *depth, int *depthBuffer)
{
  if (width)
    *width = es.width;
  if (height)
    *height = es.height;
  if (depth)
    *depth = es.depth;
  if (depthBuffer)
    *depthBuffer = es.depthBuffer;
}

void T3D_setViewport(float x, float y, float width, float height)
{
  // The upper limits come before the lower ones so that an empty screen, where sw - 1 is -1, still
  // ends at 0.
  const float sw = float(es.width), sh = float(es.height);
  if (x > sw - 1)
    x = sw - 1;
  if (y > sh - 1)
    y = sh - 1;
  if (x < 0)
    x = 0;
  if (y < 0)
    y = 0;
  // The origin is settled first, then the size is cut: on a 640-pixel screen x 600 with width 100
  // leaves 40. A negative x moves to 0 and keeps its width.
  if (x + width > sw)
    width = sw - x;
  if (y + height > sh)
    height = sh - y;
  es.viewport[0] = x;
  es.viewport[1] = y;
  es.viewport[2] = width;
  es.viewport[3] = height;
  if (PLOXEN_entries.clip)
    PLOXEN_entries.clip(int(x), int(y), int(x + width), int(y + height));
  CLIP_setviewport(x, y, width, height, 1.0f, 0.0000625f);
  if (es.software) {
    CLIP_setflags(0x10001);
    CLIP_setmode(0);
  } else {
    CLIP_setflags(1);
    CLIP_setmode(3);
  }
  WINDOW_setclip(int(x), int(y), int(x + width), int(y + height));
}

void T3D_resetViewport() { T3D_setViewport(0, 0, float(es.width), float(es.height)); }

void T3D_getViewport(float out[4]) { std::memcpy(out, es.viewport, sizeof es.viewport); }

void T3D_getProjectionCentre(float *cx, float *cy)
{
  *cx = es.cx;
  *cy = es.cy;
}

void T3D_beginFrame()
{
  es.alpha = 256;
  T3D_applyCamera();
  T3D_updateLightSlots();
  if (PLOXEN_entries.window) {
    WINDOW_unset();
    PLOXEN_entries.window(2);
  }
  if (!es.software && PLOXEN_entries.clearwindow)
    PLOXEN_entries.clearwindow();
  es.cx = es.viewport[0] + es.viewport[2] * 0.5f;
  es.cy = es.viewport[1] + es.viewport[3] * 0.5f;
  T3D_projection().cx = es.cx;
  T3D_projection().cy = es.cy;
  es.frameCounter++;
  // Forgetting the slots first makes sure the request for state 2 below reaches the driver in
  // every frame.
  T3D_invalidateRenderStates();
  T3D_setRenderState2(0);
}

void T3D_endFrame()
{
  if (PLOXEN_entries.flushwindow)
    GRAPH_flushwindow();
  if (PLOXEN_entries.pageflip)
    WINDOW_flip();
  es.frameCounter = 0;
  for (auto &s : es.stats) {
    if (s.count > s.max)
      s.max = s.count;
    // min starts at 0, so the first frame's count has to be taken as it is; otherwise no later
    // count could be lower. This is why frames is raised only after the loop.
    if (es.frames == 0 || s.count < s.min)
      s.min = s.count;
    s.total += s.count;
    s.count = 0;
  }
  es.frames++;
}

void T3D_countStat(int counter)
{
  if (counter >= 0 && counter < T3D_STATS)
    es.stats[counter].count++;
}
const T3D_Stat *T3D_getStat(int counter) { return counter >= 0 && counter < T3D_STATS ? &es.stats[counter] : nullptr; }
int T3D_frameCount() { return es.frames; }

void T3D_setAlpha(int alpha) { es.alpha = alpha < 1 ? 1 : alpha > 256 ? 256 : alpha; }
int T3D_getAlpha() { return es.alpha; }

void T3D_setRenderFlags(uint32_t flags)
{
  const uint32_t bits = flags & 0x3FFFFFFFu;
  const uint32_t old = es.renderFlags;
  if (flags & 0x80000000u)
    es.renderFlags |= bits;
  else
    es.renderFlags &= ~bits;
  // Bit 31 chooses set or clear, and bit 30 passes on all named bits; without it only bits that
  // changed go on. Asking 0x80000008 with bit 3 already set sends nothing. Bits other than 1, 3, 4
  // and 5 are only stored.
  const uint32_t apply = (flags & 0x40000000u) ? bits : (old ^ es.renderFlags) & bits;
  const uint32_t now = es.renderFlags;
  if (apply & 2)
    T3D_setRenderState9((now >> 1) & 1);
  if (apply & 8)
    T3D_setRenderState7((now >> 3) & 1);
  if (apply & 16)
    T3D_setRenderState6((now >> 4) & 1);
  if (apply & 32)
    sendState(5, (now >> 5) & 1);
}
uint32_t T3D_getRenderFlags() { return es.renderFlags; }

void T3D_setRenderState13(int value) { cached(C13, 13, value); }
void T3D_setRenderState11(int value)
{
  if (es.cache[C11] == value)
    return;
  es.cache[C11] = value;
  // A refused 3 falls back to 2, yet the slot keeps 3, so asking for 3 again does not repeat the
  // attempt.
  if (!sendState(11, value) && value == 3)
    sendState(11, 2);
}
void T3D_setRenderState2(int value) { cached(C2, 2, value); }
void T3D_setDepthTest(int on) { cached(C40, 40, on ? 3 : 7); }
void T3D_setDepthBuffer(int on)
{
  if (on) {
    // Below 1 means off or unknown. If the driver refuses 1 the buffer is requested with 2, and
    // the slot keeps the value used.
    if (es.cache[C4] < 1) {
      if (sendState(4, 1))
        es.cache[C4] = 1;
      else {
        sendState(4, 2);
        es.cache[C4] = 2;
      }
      es.depthChanges++;
    }
  } else {
    // On a 3dfx the buffer is switched off only while its state is unknown. Once known to be on it
    // stays on until the slot is forgotten, and T3D_setDepthTest below makes the difference by
    // asking for 7 in place of 3.
    const bool send = es.threeDfx ? es.cache[C4] == -1 : es.cache[C4] != 0;
    if (send) {
      sendState(4, 0);
      es.cache[C4] = 0;
      es.depthChanges++;
    }
  }
  T3D_setDepthTest(on);
}
void T3D_setRenderState9(int value) { cached(C9, 9, value); }
void T3D_setTexture(uintptr_t texture)
{
  if (es.cache[CTEX] == intptr_t(texture))
    return;
  es.cache[CTEX] = intptr_t(texture);
  DTEX_select(texture);
  es.textureChanges++;
}
void T3D_enableState11(int on)
{
  if (!on) {
    if (es.cache[CEN11] > 0)
      sendState(11, 0);
  } else if (!sendState(11, 2) && !sendState(11, 3)) {
    // Values 2, 3 and 1 are tried in that order; the first one accepted ends the search.
    sendState(11, 1);
  }
  es.cache[CEN11] = on;
}
void T3D_setRenderState7(int value) { cached(C7, 7, value); }
void T3D_setRenderState12(int value) { sendState(12, value); }
void T3D_setRenderState56(int value) { cached(C56, 56, value); }
int T3D_setBlendMode(int mode)
{
  if (es.cache[C10] == mode)
    return mode;
  es.cache[C10] = mode;
  return sendState(10, mode);
}
void T3D_setRenderState6(int value) { cached(C6, 6, value); }
void T3D_setRenderState13b(int value) { cached(C13B, 13, value); }

void T3D_resetRenderStates()
{
  for (auto &c : es.cache)
    c = -1;
  es.textureChanges = 0;
  es.depthChanges = 0;
  // With these flags T3D_prepareTextures does nothing until textures are marked changed or
  // released again.
  es.pagesChanged = false;
  es.uploaded = true;
}

void T3D_invalidateRenderStates()
{
  for (int i = 0; i < CACHES; i++)
    if (kInvalidated[i])
      es.cache[i] = -1;
  es.textureChanges = 0;
  es.depthChanges = 0;
}

int T3D_getTextureChanges() { return es.textureChanges; }
int T3D_getDepthBufferChanges() { return es.depthChanges; }
void T3D_setState24(int value) { sendState(24, value); }
void T3D_cameraSetupHook() {}

void T3D_markTexturesChanged() { es.pagesChanged = true; }

void T3D_prepareTextures()
{
  if (es.pagesChanged) {
    // The release drops every texture from the driver, those uploaded
    // before this frame as well, so everything goes up again.
    DTEX_release();
    TM_createTextures();
    CopyMipMap();
    if (!TM_uploadAll())
      DTEX_uploadall();
  } else if (!es.uploaded) {
    DTEX_uploadall();
  }
  es.pagesChanged = false;
  es.uploaded = true;
}

void T3D_releaseTextures()
{
  // The flag stops a second release before the next upload, and clearing it makes
  // T3D_prepareTextures upload again.
  if (es.uploaded) {
    DTEX_release();
    es.uploaded = false;
  }
}

// The engine computes in float, built without contracted multiply-adds;
// the FPU's precision is left as it is.
void T3D_setFpuFast() {}
void T3D_restoreFpu() {}

// Debug fonts: three groups naming font resources; nothing in the game adds
// fonts, so the groups stay empty and the calls find nothing.
namespace {
// The selection is only recorded, for T3D_getDebugFontInfo; -1 is the group before any choice.
struct DebugFonts {
  int group = -1, a = 0, b = 0;
} dbg;
} // namespace

int T3D_addDebugFont(int, int, int) { return -1; }
void T3D_selectDebugFont(int group, int a, int b)
{
  dbg.group = group;
  dbg.a = a;
  dbg.b = b;
}
void *T3D_getDebugFont() { return nullptr; }
void T3D_getDebugFontInfo(int *group, int *a, int *b)
{
  if (group)
    *group = dbg.group;
  if (a)
    *a = dbg.a;
  if (b)
    *b = dbg.b;
}
void T3D_uploadDebugFonts() {}
void T3D_freeDebugFonts() {}
void T3D_drawDebugText(float, float, const char *) {}
