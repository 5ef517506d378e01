// The rasterizer driver binding.
//
// A driver is a shared library found by name in the install folder or its
// "3oxen" subfolder; a name that does not load is tried again with "z"
// appended to its stem. The 34 entry points are bound into the current entry
// table, which the rest of the library calls through; eight slots keep bound
// tables (slot 0 is the empty one, standing for "no driver"). PLOXEN_DRIVERNAME
// in the environment replaces the name that PLOXEN_open is given, unless that
// name begins with "!". Main thread only.
#pragma once
#include <cstdint>

#include "drivers/ploxen_abi.h"

// The bound entry points of one driver, with the library handle.
struct PloxenEntryTable {
  void *module;
  PloxenAboutFn about;
  PloxenIntFn is;
  PloxenIntFn init;
  PloxenVoidFn restore;
  PloxenSelectDisplayFn selectdisplay;
  PloxenVideoModeFn setvideomode;
  PloxenTallocFn talloc;
  PloxenTfreeFn tfree;
  PloxenTupdateFn tupdate;
  PloxenVoidFn treset;
  PloxenWindowFn window;
  PloxenVoidFn clearwindow;
  PloxenVoidFn flushwindow;
  PloxenVoidFn pageflip;
  PloxenSyncFn sync;
  PloxenClipFn clip;
  PloxenSetStateFn setstate;
  PloxenSetStateFn setstate2; // aliases of setstate, bound to the same address
  PloxenSetStateFn setstate3;
  PloxenGetStateFn getstate;
  PloxenGetStateFn getstate2; // aliases of getstate
  PloxenGetStateFn getstate3;
  PloxenSetTextureFn settexture;
  PloxenLockFn lockwindow;
  PloxenUnlockFn unlockwindow;
  PloxenRectFn readrect;
  PloxenWriteRectFn writerect;
  PloxenQuadFn drawquad;
  PloxenMeshFn drawquadmesh;
  PloxenTriFn drawtri;
  PloxenMeshFn drawtrimesh;
  PloxenMeshFn drawtristrip;
  PloxenMeshFn drawtrifan;
  PloxenLineFn drawline;
  PloxenMeshFn drawlinemesh;
  PloxenMeshFn drawlinestrip;
  PloxenPointFn drawpoint;
  PloxenMeshFn drawpointmesh;
};

// The current entry table (all null without a driver).
extern PloxenEntryTable PLOXEN_entries;

enum { PLOXEN_SLOTS = 8 };

// Base names of the project's drivers and the one-letter suffix of their files
// ("<base><suffix>.so").
#define PLOXEN_SOFT_DRIVER "plxsoft"
#define PLOXEN_HARD_DRIVER "plxraster"
#define PLOXEN_DRIVER_SUFFIX "d"

int PLOXEN_opendll(const char *name);
int PLOXEN_open(const char *name);
void PLOXEN_close();
void PLOXEN_selectslot(int n);
void PLOXEN_saveslot(int n);
int PLOXEN_getslot();
int PLOXEN_slotcount();
// The name of the driver bound last (null before the first), for reopening it.
const char *PLOXEN_lastname();
// The folder driver names are looked up in (default: the program's folder).
void PLOXEN_setfolder(const char *folder);
// The shape type code of a locked page's pixel format code (bit 31 ignored):
// 0 for formats that have no shape type (the shape module's table).
int PLOXEN_locktype(int format);
// Selects the driver's drawing window (2 the back page) through the bound
// driver's entry; 0 without a driver.
int PLOXEN_window(int page);
// Tests: unloads every slot and forgets the last name and the folder.
void PLOXEN_reset();
