// The statically linked driver as the library's current entry table, for the
// tests and tools that draw through it without loading a driver file.
#pragma once
#include "drivers/soft/plxdrv.h"
#include "mosk/pc/ploxen.h"

inline void PLXDRV_bindentries()
{
  PloxenEntryTable &e = PLOXEN_entries;
  e = PloxenEntryTable{};
  e.about = PLXDRV_about;
  e.talloc = PLXDRV_talloc;
  e.tfree = PLXDRV_tfree;
  e.tupdate = PLXDRV_tupdate;
  e.treset = PLXDRV_treset;
  e.settexture = PLXDRV_settexture;
  e.setstate = PLXDRV_setstate;
  e.getstate = PLXDRV_getstate;
  e.drawquad = PLXDRV_drawquad;
  e.drawquadmesh = PLXDRV_drawquadmesh;
  e.drawtri = PLXDRV_drawtri;
  e.drawtrimesh = PLXDRV_drawtrimesh;
  e.drawtrifan = PLXDRV_drawtrifan;
  e.drawtristrip = PLXDRV_drawtristrip;
  e.drawline = PLXDRV_drawline;
  e.window = PLXDRV_window;
  e.clearwindow = PLXDRV_clearwindow;
  e.lockwindow = PLXDRV_lockwindow;
  e.unlockwindow = PLXDRV_unlockwindow;
  e.readrect = PLXDRV_readrect;
  e.sync = PLXDRV_sync;
  e.flushwindow = PLXDRV_flushwindow;
  e.clip = PLXDRV_clip;
}
