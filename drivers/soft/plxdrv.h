// The project's rasterizer driver linked statically (tests and benchmarks):
// the same entry points as the shared builds, named PLXDRV_<entry>.
#pragma once
#include "drivers/ploxen_abi.h"
#include "drivers/soft/plx_states.h"

extern "C" {
const PloxenAbout *PLXDRV_about();
void PLXDRV_clearwindow();
void PLXDRV_clip(int32_t left, int32_t top, int32_t right, int32_t bottom);
void PLXDRV_drawline(PloxenVertex *a, PloxenVertex *b);
// Of the line and point calls, PLXDRV_bindentries sets drawline alone, so code drawing through the
// entry table reaches this one and the next three only by their own names.
void PLXDRV_drawlinemesh(int32_t count, PloxenVertex *v, const uint32_t *idx);
void PLXDRV_drawlinestrip(int32_t count, PloxenVertex *v, const uint32_t *idx);
void PLXDRV_drawpoint(PloxenVertex *a);
void PLXDRV_drawpointmesh(int32_t count, PloxenVertex *v, const uint32_t *idx);
void PLXDRV_drawquad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d);
void PLXDRV_drawquadmesh(int32_t count, PloxenVertex *v, const uint32_t *idx);
// Triangles may wait in a queue until the frame's pixels are needed; a nonzero PLX_STATE_DIRECT
// has each drawn at once.
void PLXDRV_drawtri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c);
void PLXDRV_drawtrifan(int32_t count, PloxenVertex *v, const uint32_t *idx);
void PLXDRV_drawtrimesh(int32_t count, PloxenVertex *v, const uint32_t *idx);
void PLXDRV_drawtristrip(int32_t count, PloxenVertex *v, const uint32_t *idx);
void PLXDRV_flushwindow();
// PLXDRV_bindentries neither calls this nor puts it in the table, and the same goes for
// setvideomode; binding alone starts nothing.
int32_t PLXDRV_init();
int32_t PLXDRV_is();
PloxenLock *PLXDRV_lockwindow();
void PLXDRV_pageflip();
void PLXDRV_readrect(int32_t x, int32_t y, int32_t w, int32_t h, void *dst);
void PLXDRV_restore();
int32_t PLXDRV_selectdisplay(int32_t display);
// Besides the program's states this takes the driver's own from plx_states.h: state 500 with value
// 4 asks for four worker threads, 0 or 1 for the calling thread alone.
int32_t PLXDRV_setstate(int32_t state, intptr_t value);
intptr_t PLXDRV_getstate(int32_t state);
void PLXDRV_settexture(uintptr_t texture);
int32_t PLXDRV_setvideomode(int32_t mode, int32_t pages, int32_t depthkind);
void PLXDRV_sync(int32_t);
// The result is the handle that settexture, tupdate and tfree take, an integer as wide as a
// pointer.
uintptr_t PLXDRV_talloc(int32_t w, int32_t h, int32_t format, int32_t palettekind, int32_t mips);
void PLXDRV_tfree(uintptr_t texture);
void PLXDRV_treset();
void PLXDRV_tupdate(uintptr_t texture, const void *pixels, const void *palette);
void PLXDRV_unlockwindow(PloxenLock *lock);
int32_t PLXDRV_window(int32_t page);
void PLXDRV_writerect(int32_t x, int32_t y, int32_t w, int32_t h, const void *src);
// Static build only: switch between the software class (nonzero) and the
// hardware class; resets the driver as a fresh load would.
void PLXDRV_setclass(int32_t software);
}
