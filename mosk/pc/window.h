// Drawing windows: the library's 2D drawing targets (memory pixels, a
// shape's pixels or a page of the rasterizer driver), the current window
// that all 2D drawing uses, and the selection of the driver's two pages.
//
// Selecting a page (1 the displayed page, 2 the hidden page) locks it in the
// driver so that 2D code writes its pixels directly; the lock is held until
// the next selection, and released first by every path into the driver's
// page functions. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
  WINDOW_TAG = 0x57494E44,      // "WIND": a live window
  WINDOW_DEADTAG = 0x57494E6B,  // "WINk": after WINDOW_destroy
};

struct Window {
  uint32_t tag;
  int32_t width, height;
  uint8_t type;        // shape type code of the pixels
  uint8_t depth;       // 1, 4, 8, 15, 16, 24 or 32
  uint8_t storagebits; // 16 for depth 15
  uint8_t byteshift;   // log2 of the bytes a pixel (255 below 8 bits)
  uint8_t page;        // 0 memory, 1 and 2 the driver's pages, 255 never selected in the driver
  int32_t clipl, clipt, clipr, clipb; // right and bottom exclusive
  int32_t pitch;
  void *shape;         // the header describing the pixels; null for a driver page
  uint8_t *pixels;     // pixel (0, 0); null for a driver page that is not locked
  uint8_t header[16];  // the window's own shape header
};

Window *WINDOW_create(int width, int height, int depth, int memflags, int report);
Window *WINDOW_new(int width, int height, int depth, int memflags);
Window *WINDOW_newquiet(int width, int height, int depth, int memflags);
void WINDOW_destroy(Window *window);
uint8_t *WINDOW_pixeladdr(int x, int y);
// The display-change notification: counts changes (WINDOW_displaychanges).
void WINDOW_displaychanged();
int WINDOW_displaychanges();

// The current window and the driver's pages.
Window *WINDOW_current();
int WINDOW_set(Window *window);
int WINDOW_display();
int WINDOW_hidden();
void WINDOW_unset();
Window *WINDOW_getdisplay();
Window *WINDOW_gethidden();
void WINDOW_flip();
void GRAPH_flushwindow();
// buffer: room for two Window records.
void *WINDOW_save(void *buffer);
void WINDOW_restore(const void *buffer);
// The pixel value at x, y of the current window; 0 outside its clip.
uint32_t WINDOW_getpixel(int x, int y);
int WINDOW_getpage();
int GRAPH_getmode();
void GRAPH_hookdriver();
void GRAPH_unhookdriver();
// Tests: releases a held page and forgets the dummy window and the records.
void WINDOW_reset();

// ---------------------------------------------------------------------------
// Windows over shapes, the clip rectangle, pixel values and single pixels
// ---------------------------------------------------------------------------
struct Shape;

// A window drawing into the shape's pixels; the block holds the record
// only. Freed with WINDOW_destroy.
Window *WINDOW_fromshape(Shape *shape, int memflags);
// Clamps to the current window (the display size when none is current).
void WINDOW_setclip(int left, int top, int right, int bottom);
// The float copy of the clip rectangle: left, top, right, bottom.
const float *WINDOW_clipf();
void WINDOW_clear(uint32_t colour);
int64_t WINDOW_pixeloffset(int x, int y);
uint32_t WINDOW_rgbtopixel(uint32_t colour);
uint32_t WINDOW_pixeltorgb(uint32_t pixel);
void WINDOW_putpixel(int x, int y, uint32_t value);
void WINDOW_plot(int x, int y, uint32_t value);
int WINDOW_reselect();
// Sets the environment variable name to value; returns 0.
int SYS_setenv(const char *name, const char *value);
void movevideowindow();
// Fills a rectangle of the current window (clipped) with a pixel value.
void WINDOW_fillrect(int x, int y, int width, int height, uint32_t colour);

// Float rectangles and lines go to the driver as one quad or line, clipped
// against the float clip rectangle, with the 2D depth and w (the render
// manager sets them) and the 2D texture rectangle (0..1).
extern float WINDOW_depth2d, WINDOW_w2d;
void WINDOW_fillrectf(float x, float y, float width, float height, uint32_t colour);
void WINDOW_framerect(float left, float top, float right, float bottom, uint32_t colour);
void WINDOW_plotf(float x, float y, uint32_t colour);
void WINDOW_linef(float x0, float y0, float x1, float y1, uint32_t colour);
// Lays a 32-bit ARGB colour over one pixel of the current window.
void WINDOW_plotblend(int x, int y, uint32_t colour);
void WINDOW_blendpixel(int x, int y, uint32_t colour);
// Rows of 4-bit coverage (high nibble first) into 8-bit pixels through a
// 16 x 256 table; the steps are counted after each row's own bytes.
void WINDOW_blendglyph8(const uint8_t *table, const uint8_t *source, uint8_t *destination, int sourcebytes, int rows,
                        int sourcestep, int destinationstep);
