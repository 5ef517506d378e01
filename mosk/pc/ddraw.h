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
void *makesurface(DisplayContext *context, int width, int height, int unused, int mips, int format, int caps,
                  void *palette);
void setwinpalette(DisplayContext *context);
// The driver's hand-over service: a device object (refused, with a nonzero
// code) or null (releases the stored one; returns the change count).
intptr_t DDRAW_handover(DisplayContext *context, void *object);
