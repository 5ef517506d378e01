// A driver that draws nothing, for the binding tests. Built several times with
// entry points left out (STUB_NO_GETSTATE, STUB_NO_DRAWTRI) or with another
// interface version (STUB_OLD_ABI). It keeps every state it is sent so that
// getstate reads it back.
#include <cstring>

#include "drivers/ploxen_abi.h"

// Gives the binding a set of driver entry points, exported as C functions under unmangled names so
// that they can be looked up by name. Apart from about, setstate and getstate, each is an empty
// body or returns a constant. The about record is filled during static initialisation, so it can
// be read before init is called. States go into one shared array through setstate and come back
// through getstate, and both check the index range.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Zero until set, so getstate answers 0 for a state never sent, the same as for an index out of
// range.
intptr_t states[PLOXEN_STATE_COUNT];
PloxenAbout about_record = [] {
  PloxenAbout a{};
  a.abiversion = PLOXEN_ABI_VERSION;
  a.size = sizeof a;
  // Copies at most one byte less than the field holds. The record was zeroed, so the last byte
  // stays 0 and an overlong STUB_NAME is cut but still terminated.
  std::strncpy(a.name, STUB_NAME, sizeof a.name - 1);
  return a;
}();
} // namespace

EXPORT const PloxenAbout *PLOXEN_about() { return &about_record; }
EXPORT void PLOXEN_clearwindow() {}
EXPORT void PLOXEN_clip(int32_t, int32_t, int32_t, int32_t) {}
EXPORT void PLOXEN_drawline(PloxenVertex *, PloxenVertex *) {}
EXPORT void PLOXEN_drawlinemesh(int32_t, PloxenVertex *, const uint32_t *) {}
EXPORT void PLOXEN_drawlinestrip(int32_t, PloxenVertex *, const uint32_t *) {}
EXPORT void PLOXEN_drawpoint(PloxenVertex *) {}
EXPORT void PLOXEN_drawpointmesh(int32_t, PloxenVertex *, const uint32_t *) {}
EXPORT void PLOXEN_drawquad(PloxenVertex *, PloxenVertex *, PloxenVertex *, PloxenVertex *) {}
EXPORT void PLOXEN_drawquadmesh(int32_t, PloxenVertex *, const uint32_t *) {}
#ifndef STUB_NO_DRAWTRI
EXPORT void PLOXEN_drawtri(PloxenVertex *, PloxenVertex *, PloxenVertex *) {}
#endif
EXPORT void PLOXEN_drawtrifan(int32_t, PloxenVertex *, const uint32_t *) {}
EXPORT void PLOXEN_drawtrimesh(int32_t, PloxenVertex *, const uint32_t *) {}
EXPORT void PLOXEN_drawtristrip(int32_t, PloxenVertex *, const uint32_t *) {}
EXPORT void PLOXEN_flushwindow() {}
EXPORT int32_t PLOXEN_init() { return 1; }
EXPORT int32_t PLOXEN_is() { return 1; }
EXPORT PloxenLock *PLOXEN_lockwindow() { return nullptr; }
EXPORT void PLOXEN_pageflip() {}
EXPORT void PLOXEN_readrect(int32_t, int32_t, int32_t, int32_t, void *) {}
EXPORT void PLOXEN_restore() {}
EXPORT int32_t PLOXEN_selectdisplay(int32_t) { return 1; }
EXPORT int32_t PLOXEN_setstate(int32_t state, intptr_t value) {
  if (state < 0 || state >= PLOXEN_STATE_COUNT)
    return 0;
  // Stored before the old-interface check, so under STUB_OLD_ABI the value for PLOXEN_STATE_ABI is
  // kept although the call answers 0.
  states[state] = value;
#ifdef STUB_OLD_ABI
  if (state == PLOXEN_STATE_ABI)
    return 0;
#endif
  return 1;
}
#ifndef STUB_NO_GETSTATE
EXPORT intptr_t PLOXEN_getstate(int32_t state) {
  return state >= 0 && state < PLOXEN_STATE_COUNT ? states[state] : 0;
}
// Shares getstate's guard, so a STUB_NO_GETSTATE build lacks both entry points.
EXPORT void PLOXEN_tfree(uintptr_t) {}
#endif
EXPORT void PLOXEN_settexture(uintptr_t) {}
EXPORT int32_t PLOXEN_setvideomode(int32_t, int32_t, int32_t) { return 1; }
EXPORT void PLOXEN_sync(int32_t) {}
EXPORT uintptr_t PLOXEN_talloc(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
EXPORT void PLOXEN_treset() {}
EXPORT void PLOXEN_tupdate(uintptr_t, const void *, const void *) {}
EXPORT void PLOXEN_unlockwindow(PloxenLock *) {}
EXPORT int32_t PLOXEN_window(int32_t) { return 1; }
EXPORT void PLOXEN_writerect(int32_t, int32_t, int32_t, int32_t, const void *) {}
