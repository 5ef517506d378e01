// The game window and the presenter over SDL2.
#include "host/host_window.h"

#include "host/host_input.h"
#include "host/host_sys.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Owns the one game window and draws the program's pages into it. Creation opens SDL video when
// needed and hands the window to the input code; each present converts a page, scales it to fit
// and records in the shared state its size and where it landed. Reading back and mapping window
// points to page points rely on that record, so they follow the last page shown. Destroying the
// window clears the state but keeps video open.
struct WindowState {
  SDL_Window *window = nullptr;
  // Video stays open once opened: some video drivers (X11) cannot be opened
  // again in the same process.
  bool video = false;
  int page_w = 0, page_h = 0;
  SDL_Rect dest{0, 0, 0, 0}; // where the last page went in the window
  // A scaled page is first converted at its own size into the window's
  // format, then stretched: stretching within one format is the fast path.
  SDL_Surface *stage = nullptr;
};


WindowState ws;

// Clearing the pointer makes a second call harmless and tells HOST_windowpresent to build a new
// stage.
void free_stage()
{
  if (ws.stage)
    SDL_FreeSurface(ws.stage);
  ws.stage = nullptr;
}

bool env_on(const char *name)
{
  const char *v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

SDL_Window *as_window(void *w) { return static_cast<SDL_Window *>(w); }

Uint32 sdl_format(int format)
{
  switch (format) {
  case HOST_PAGE_INDEX8: return SDL_PIXELFORMAT_INDEX8;
  case HOST_PAGE_ARGB1555:
  case HOST_PAGE_RGB555: return SDL_PIXELFORMAT_RGB555; // the top bit is not shown
  case HOST_PAGE_RGB565: return SDL_PIXELFORMAT_RGB565;
  case HOST_PAGE_BGR888: return SDL_PIXELFORMAT_BGR24;
  // The format without alpha makes SDL copy the page; with an alpha channel the blit would blend
  // it by default.
  case HOST_PAGE_ARGB8888: return SDL_PIXELFORMAT_XRGB8888;
  default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}

// The page's place in a window of ww x wh: scaled as large as fits, aspect kept.
SDL_Rect fit(int pw, int ph, int ww, int wh)
{
  if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0)
    return SDL_Rect{0, 0, ww > 0 ? ww : 0, wh > 0 ? wh : 0};
  // Full width is tried first, full height when that is too tall. A 640x480 page in a 1920x1080
  // window would need a height of 1440, so it becomes 1440x1080 at (240, 0). The 64-bit products
  // keep large sizes from overflowing.
  int w = ww, h = int(int64_t(ww) * ph / pw);
  if (h > wh) {
    h = wh;
    w = int(int64_t(wh) * pw / ph);
  }
  return SDL_Rect{(ww - w) / 2, (wh - h) / 2, w, h};
}

} // namespace

// Opens video as a real test and, on success, leaves it open for HOST_windowcreate. On failure why
// names the display variables that are set, with SDL's error when there is one.
bool HOST_displaycheck(char *why, size_t size)
{
  if (why && size)
    why[0] = 0;
  // A headless run asked for needs no display.
  if (env_on("TAVO2000_HEADLESS") || ws.video)
    return true;
  const char *asked = std::getenv("SDL_VIDEODRIVER");
  std::string error;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    // With no display SDL falls back to a driver that shows nothing: that
    // counts only when it was asked for.
    const char *driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
    if (!invisible || (asked && driver && !std::strcmp(asked, driver))) {
      ws.video = true;
      return true;
    }
    // Undoes the opening; ws.video stays false, so a later HOST_windowcreate tries again.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    error = SDL_GetError();
  }
  if (why && size) {
    const char *x11 = std::getenv("DISPLAY"), *wl = std::getenv("WAYLAND_DISPLAY");
    std::string named;
    if (x11 && *x11)
      named = std::string("DISPLAY=") + x11;
    if (wl && *wl)
      named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wl;
    if (named.empty())
      named = "DISPLAY is not set";
    if (!error.empty())
      named += ": " + error;
    std::snprintf(why, size, "no display could be opened (%s)", named.c_str());
  }
  return false;
}

// Returns null when a window already exists, a size is out of the range 1 to 16384, or input,
// video or the window cannot be opened. TAVO2000_WINDOWED overrides a request for fullscreen.
void *HOST_windowcreate(const char *title, int width, int height, bool fullscreen, bool resizable)
{
  if (ws.window || width <= 0 || height <= 0 || width > 16384 || height > 16384)
    return nullptr;
  if (!HOST_inputinit())
    return nullptr;
  if (!ws.video) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      return nullptr;
    ws.video = true;
  }
  if (env_on("TAVO2000_WINDOWED"))
    fullscreen = false;
  // A window nobody sees keeps its frames in plain memory: SDL could
  // otherwise back it with a GL texture, and on a machine without a GPU
  // every frame would be drawn again by the software GL.
  if (HOST_headless())
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (fullscreen)
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  else if (resizable)
    flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window *w = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
  if (!w)
    return nullptr;
  SDL_ShowWindow(w);
  ws.window = w;
  // Until the first present, the page is taken to have the requested size, so point mapping
  // already works.
  ws.page_w = width;
  ws.page_h = height;
  // The real size is asked for, because a fullscreen window takes the desktop's size and not the
  // requested one.
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w, &cw, &ch);
  ws.dest = fit(width, height, cw, ch);
  // Shows black until the first page arrives.
  if (SDL_Surface *s = SDL_GetWindowSurface(w)) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_UpdateWindowSurface(w);
  }
  HOST_inputsetwindow(w);
  return w;
}

void HOST_windowdestroy(void *window)
{
  if (!window || as_window(window) != ws.window)
    return;
  // The input code lets go of the window before it is destroyed, so it is not left holding a dead
  // pointer.
  HOST_inputsetwindow(nullptr);
  SDL_DestroyWindow(ws.window);
  // Has to run before the state is reset, which would drop the only pointer to the stage.
  free_stage();
  const bool video = ws.video;
  ws = WindowState{};
  ws.video = video;
}

void HOST_windowsize(void *window, int *width, int *height)
{
  int w = 0, h = 0;
  if (window)
    SDL_GetWindowSize(as_window(window), &w, &h);
  if (width)
    *width = w;
  if (height)
    *height = h;
}

void HOST_windowposition(void *window, int *x, int *y)
{
  int px = 0, py = 0;
  if (window)
    SDL_GetWindowPosition(as_window(window), &px, &py);
  if (x)
    *x = px;
  if (y)
    *y = py;
}

// Leaves a fullscreen window alone. A width or height of zero or less keeps the present size, and
// a negative x or y asks for centring.
void HOST_windowplace(void *window, int x, int y, int width, int height)
{
  if (!window || HOST_windowfullscreen(window))
    return;
  SDL_Window *w = as_window(window);
  if (width > 0 && height > 0)
    SDL_SetWindowSize(w, width, height);
  if (x < 0 || y < 0)
    SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  else
    SDL_SetWindowPosition(w, x, y);
}

void HOST_windowdesktop(int *width, int *height)
{
  SDL_DisplayMode m{};
  // Without video or a readable mode the size is reported as 0 x 0.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &m) != 0)
    m.w = m.h = 0;
  if (width)
    *width = m.w;
  if (height)
    *height = m.h;
}

void HOST_windowshow(void *window, bool show)
{
  if (!window)
    return;
  if (show)
    SDL_ShowWindow(as_window(window));
  else
    SDL_HideWindow(as_window(window));
}

void HOST_windowraise(void *window)
{
  if (window)
    SDL_RaiseWindow(as_window(window));
}

void HOST_windowminimise(void *window)
{
  if (window)
    SDL_MinimizeWindow(as_window(window));
}

bool HOST_windowminimised(void *window)
{
  return window && (SDL_GetWindowFlags(as_window(window)) & SDL_WINDOW_MINIMIZED) != 0;
}

bool HOST_windowfullscreen(void *window)
{
  // SDL's desktop-fullscreen value includes the plain fullscreen bit, so the nonzero test holds
  // for both kinds.
  return window && (SDL_GetWindowFlags(as_window(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// Wraps the caller's pixels in a surface, blits them to the window surface, directly at equal size
// or else through the stage, and updates the window. True only when both the drawing and the
// update succeeded.
bool HOST_windowpresent(void *window, const void *pixels, int pitch, int width, int height, int format,
                        const uint32_t *palette)
{
  if (!window || as_window(window) != ws.window || !pixels || width <= 0 || height <= 0 || pitch <= 0)
    return false;
  const Uint32 f = sdl_format(format);
  if (f == SDL_PIXELFORMAT_UNKNOWN)
    return false;
  // The surface uses the caller's memory without copying it, so the pixels must stay valid during
  // the call; freeing the surface later does not free them. The const_cast is sound because the
  // page is only read.
  SDL_Surface *page = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void *>(pixels), width, height,
                                                          SDL_BITSPERPIXEL(f), pitch, f);
  if (!page)
    return false;
  if (f == SDL_PIXELFORMAT_INDEX8) {
    SDL_Color colours[256];
    for (int i = 0; i < 256; i++) {
      // Without a palette the indices become a grey ramp: 128 gives 0xFF808080.
      const uint32_t c = palette ? palette[i] : 0xFF000000u | uint32_t(i) * 0x010101u;
      colours[i] = SDL_Color{Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255};
    }
    SDL_SetPaletteColors(page->format->palette, colours, 0, 256);
  }
  bool ok = false;
  if (SDL_Surface *out = SDL_GetWindowSurface(ws.window)) {
    ws.page_w = width;
    ws.page_h = height;
    // Worked out again for each page, since the window may have been resized in between.
    ws.dest = fit(width, height, out->w, out->h);
    // Bars are cleared only when the page leaves part of the window uncovered; otherwise the blit
    // overwrites every pixel.
    if (ws.dest.w != out->w || ws.dest.h != out->h)
      SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    // SDL writes the clipped rectangle back into the one it is given, so a copy protects ws.dest,
    // which the mapping functions need.
    SDL_Rect d = ws.dest;
    if (d.w == width && d.h == height) {
      ok = SDL_BlitSurface(page, nullptr, out, &d) == 0;
    } else {
      // The stage is kept from page to page and rebuilt only when the page size or the window's
      // format changes.
      if (!ws.stage || ws.stage->w != width || ws.stage->h != height || ws.stage->format->format != out->format->format) {
        free_stage();
        ws.stage = SDL_CreateRGBSurfaceWithFormat(0, width, height, out->format->BitsPerPixel, out->format->format);
      }
      ok = ws.stage && SDL_BlitSurface(page, nullptr, ws.stage, nullptr) == 0 &&
           SDL_BlitScaled(ws.stage, nullptr, out, &d) == 0;
    }
    // The update comes first in the expression so that it runs even after a failed blit.
    ok = SDL_UpdateWindowSurface(ws.window) == 0 && ok;
  }
  SDL_FreeSurface(page);
  return ok;
}

// Samples the window surface, so the result shows the page after conversion and scaling. With a
// 640x480 page at 1440x1080 and dest.x 240, page column 0 reads window column 240 + 1440 / 1280 =
// 241. Points outside the surface give 0, while the others have alpha 255.
bool HOST_windowreadback(void *window, int x, int y, int width, int height, uint32_t *argb)
{
  if (!window || as_window(window) != ws.window || !argb || width <= 0 || height <= 0)
    return false;
  SDL_Surface *out = SDL_GetWindowSurface(ws.window);
  if (!out || SDL_LockSurface(out) != 0)
    return false;
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) {
      // The window pixel at the centre of page pixel (x + i, y + j).
      const int px = ws.dest.x + int((int64_t(x + i) * 2 + 1) * ws.dest.w / (2 * int64_t(ws.page_w)));
      const int py = ws.dest.y + int((int64_t(y + j) * 2 + 1) * ws.dest.h / (2 * int64_t(ws.page_h)));
      uint32_t c = 0;
      if (px >= 0 && py >= 0 && px < out->w && py < out->h) {
        const uint8_t *p = static_cast<const uint8_t *>(out->pixels) + py * out->pitch +
                           px * out->format->BytesPerPixel;
        Uint32 v = 0;
        // Pixels can be narrower than four bytes; v starts at zero so that the bytes not copied
        // are defined.
        std::memcpy(&v, p, std::min<int>(4, out->format->BytesPerPixel));
        Uint8 r, g, b;
        SDL_GetRGB(v, out->format, &r, &g, &b);
        c = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
      }
      argb[size_t(j) * width + i] = c;
    }
  SDL_UnlockSurface(out);
  return true;
}

void HOST_windowpagesize(int *width, int *height)
{
  if (width)
    *width = ws.page_w;
  if (height)
    *height = ws.page_h;
}

// Converts in place and leaves the values alone when there is no window. With the page at (240, 0)
// in 1440x1080, window x 960 becomes 720 * 640 / 1440 = 320. A point in a bar is clamped to the
// nearest page edge, so x 100 becomes 0.
void HOST_windowtopage(int *x, int *y)
{
  if (!ws.window || ws.dest.w <= 0 || ws.dest.h <= 0 || ws.page_w <= 0 || ws.page_h <= 0)
    return;
  if (x)
    *x = std::clamp(int(int64_t(*x - ws.dest.x) * ws.page_w / ws.dest.w), 0, ws.page_w - 1);
  if (y)
    *y = std::clamp(int(int64_t(*y - ws.dest.y) * ws.page_h / ws.dest.h), 0, ws.page_h - 1);
}

void HOST_inhibitscreensaver(bool inhibit)
{
  // The setting belongs to SDL's video subsystem, so a call before video is open does nothing and
  // is not remembered.
  if (!SDL_WasInit(SDL_INIT_VIDEO))
    return;
  if (inhibit)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}
