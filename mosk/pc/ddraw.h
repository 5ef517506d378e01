// The library's own display layer beside the rasterizer driver. The display
// is always opened through the driver, and no device object of this layer
// exists on this platform: the functions that need one fail (0 or null) and
// record the failure in the context's last-error word. What takes effect is
// the driver's hand-over of a device object (refused: there is none to take
// over), the release when the window closes, and the palette push, which
// does nothing while there is no palette object.
#pragma once
#include <cstdint>

struct DisplayContext;

enum { DDRAW_ERROR_NODEVICE = -1 };

int DDRAW_create(DisplayContext *context);
using DdrawDeviceFn = void (*)(const void *id, const char *description, const char *name);
void DDRAW_enumdevices(DdrawDeviceFn fn);
int DDRAW_getinfo(DisplayContext *context, uint32_t *total, uint32_t *freemem, int *banked, uint32_t *depths);
int DDRAW_setcooperation(DisplayContext *context);
int DDRAW_setmode(DisplayContext *context, int mode);
int DDRAW_configure(DisplayContext *context);
void DDRAW_release(DisplayContext *context);
int DDRAW_lock(DisplayContext *context, void *surface);
void DDRAW_unlock(DisplayContext *context);
int DDRAW_relock(DisplayContext *context);
int DDRAW_locktest(void *surface);
void DDRAW_flip(DisplayContext *context, int wait);
// Colour fill and copy between surfaces of this layer: 1 when done, 0 when
// there is no such surface (always here). Copy flags: bit 0 rotates by 90
// degrees, bit 1 by 180, both by 270; bit 2 mirrors left to right, bit 3 top
// to bottom; bit 4 uses the source colour key.
enum { DDRAW_BLIT_ROT90 = 1, DDRAW_BLIT_ROT180 = 2, DDRAW_BLIT_MIRRORX = 4, DDRAW_BLIT_MIRRORY = 8,
       DDRAW_BLIT_KEYSRC = 16 };
int DDRAW_fill(void *surface, int x, int y, int width, int height, uint32_t colour);
int DDRAW_blit(void *source, int sx, int sy, int swidth, int sheight, void *destination, int dx, int dy,
               int dwidth, int dheight, int flags);
void *makesurface(DisplayContext *context, int width, int height, int unused, int mips, int format, int caps,
                  void *palette);
void setwinpalette(DisplayContext *context);
// The driver's hand-over service: a device object (refused, with a nonzero
// code) or null (releases the stored one; returns the change count).
intptr_t DDRAW_handover(DisplayContext *context, void *object);
