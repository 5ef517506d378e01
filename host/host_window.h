// The game window over SDL2: made, shown and presented on the thread that
// pumps events (the main thread), so no SDL call is made from anywhere else.
//
// Full screen is a desktop-sized window with the page scaled into it, its
// aspect kept and black bars around it; the display itself never changes
// mode. TAVO2000_WINDOWED=1 asks for a framed window whatever the caller
// asks. Under SDL's dummy video driver (headless runs and tests) the window
// exists with a memory surface, so presenting and reading back work the same.
#pragma once
#include <cstddef>
#include <cstdint>

// Pixel formats of a presented page (the driver interface's format codes).
enum {
  HOST_PAGE_INDEX8 = 2,
  HOST_PAGE_ARGB1555 = 3,
  HOST_PAGE_RGB565 = 4,
  HOST_PAGE_BGR888 = 5, // three bytes a pixel: blue, green, red
  HOST_PAGE_ARGB8888 = 6,
  HOST_PAGE_RGB555 = 11,
};

// Opens video and makes the window (client area width x height); null when
// SDL cannot. Only one game window exists at a time.
// Opens the video system when a window will be wanted: false, with why
// naming the display that could not be opened, when there is none. A run
// with TAVO2000_HEADLESS set needs none and always passes.
bool HOST_displaycheck(char *why, size_t size);
void *HOST_windowcreate(const char *title, int width, int height, bool fullscreen, bool resizable);
void HOST_windowdestroy(void *window);
// The client size and the client area's screen position.
void HOST_windowsize(void *window, int *width, int *height);
void HOST_windowposition(void *window, int *x, int *y);
// Moves the window so that its client area is width x height at x, y; a
// negative x or y centres it on the screen.
void HOST_windowplace(void *window, int x, int y, int width, int height);
void HOST_windowdesktop(int *width, int *height);
void HOST_windowshow(void *window, bool show);
void HOST_windowraise(void *window);
void HOST_windowminimise(void *window);
bool HOST_windowminimised(void *window);
bool HOST_windowfullscreen(void *window);

// Shows one page: width x height pixels, pitch bytes a row, in a HOST_PAGE_
// format; 8-bit pages go through the 256 ARGB words of palette. False for a
// format it cannot show or a page with no pixels.
bool HOST_windowpresent(void *window, const void *pixels, int pitch, int width, int height, int format,
                        const uint32_t *palette);
// Reads back what the window shows, in page pixels: the presented page's
// rectangle x, y, width x height as ARGB words (tests and screen checks).
bool HOST_windowreadback(void *window, int x, int y, int width, int height, uint32_t *argb);
// The presented page's size (the window's client size before the first page).
void HOST_windowpagesize(int *width, int *height);
// Window coordinates to page pixels (the scaling of the last present).
void HOST_windowtopage(int *x, int *y);

// Keeps the screen saver from starting while the process runs (process
// scoped: the system's own settings are never touched), or lets it again.
void HOST_inhibitscreensaver(bool inhibit);
