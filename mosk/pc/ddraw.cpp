// The display layer beside the driver: only its hand-over, release and
// palette push take part.
#include "mosk/pc/ddraw.h"

#include "mosk/cmn/lock.h"
#include "mosk/pc/graph.h"

namespace {

int fail(DisplayContext *c)
{
  if (c)
    c->lasterror = DDRAW_ERROR_NODEVICE;
  return 0;
}

} // namespace

int DDRAW_create(DisplayContext *c) { return fail(c); }
void DDRAW_enumdevices(DdrawDeviceFn) {}
int DDRAW_getinfo(DisplayContext *c, uint32_t *, uint32_t *, int *, uint32_t *) { return fail(c); }
int DDRAW_setcooperation(DisplayContext *c) { return fail(c); }
int DDRAW_setmode(DisplayContext *c, int) { return fail(c); }
int DDRAW_configure(DisplayContext *c) { return fail(c); }

void DDRAW_release(DisplayContext *c)
{
  if (!c)
    return;
  LOCK_enter(GRAPH_displaylock());
  if (c->ddraw) {
    c->ddraw = nullptr;
    c->ddrawchanges++;
  }
  c->ddrawpalette = nullptr;
  c->modes = nullptr;
  c->nmodes = 0;
  LOCK_leave(GRAPH_displaylock());
}

int DDRAW_lock(DisplayContext *c, void *) { return fail(c); }
void DDRAW_unlock(DisplayContext *) {}
int DDRAW_relock(DisplayContext *c) { return fail(c); }
int DDRAW_locktest(void *) { return 0; }
void DDRAW_flip(DisplayContext *, int) {}
// No surface of this layer exists to fill or copy.
int DDRAW_fill(void *, int, int, int, int, uint32_t) { return 0; }
int DDRAW_blit(void *, int, int, int, int, void *, int, int, int, int, int) { return 0; }

void *makesurface(DisplayContext *c, int, int, int, int, int, int, void *)
{
  fail(c);
  return nullptr;
}

void setwinpalette(DisplayContext *c)
{
  if (!c)
    return;
  // Without a palette object there is nothing to push; the range is clean.
  c->dirtyfirst = 256;
  c->dirtylast = -1;
}

intptr_t DDRAW_handover(DisplayContext *c, void *object)
{
  if (object) {
    // No device interface of this layer exists to query the object for.
    fail(c);
    return intptr_t(0x80004002u); // "no such interface"
  }
  LOCK_enter(GRAPH_displaylock());
  c->ddraw = nullptr;
  c->ddrawchanges++;
  const intptr_t n = c->ddrawchanges;
  LOCK_leave(GRAPH_displaylock());
  return n;
}
