// The 3D engine's test helpers: a recording driver bound into the entry
// table (its states, textures and triangles kept in order), the project's
// rasterizer bound the same way, models written by the model writer, and
// an engine opened for each test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"
#include "pc/source/t3d/wu.h"
#include "tools/t3dwrite/t3dwrite.h"

namespace t3t {

struct Recorder {
  std::vector<std::pair<int, intptr_t>> states;
  std::vector<uintptr_t> textures;
  std::vector<PloxenVertex> tris; // three a triangle
  std::vector<PloxenVertex> quads; // four a quad
  std::vector<int> refuse;        // states answered 0
  std::vector<std::pair<int, intptr_t>> refuseValue;
  PloxenAbout about{};
};
inline Recorder rec;

inline int32_t recSetState(int32_t s, intptr_t v)
{
  rec.states.push_back({s, v});
  for (int r : rec.refuse)
    if (r == s)
      return 0;
  for (auto &rv : rec.refuseValue)
    if (rv.first == s && rv.second == v)
      return 0;
  return 1;
}
inline void recTexture(uintptr_t t) { rec.textures.push_back(t); }
inline void recTri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c)
{
  rec.tris.push_back(*a);
  rec.tris.push_back(*b);
  rec.tris.push_back(*c);
}
inline void recQuad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
{
  for (PloxenVertex *v : {a, b, c, d})
    rec.quads.push_back(*v);
}
inline const PloxenAbout *recAbout() { return &rec.about; }

// Binds the recording driver (through slot 7 of the binding); name "3DF..." makes it a 3dfx driver.
inline void bindRecorder(bool software, const char *name = "recorder")
{
  rec = Recorder{};
  std::snprintf(rec.about.name, sizeof rec.about.name, "%s", name);
  rec.about.flags = software ? PLOXEN_ABOUT_SOFTWARE : 0;
  PLOXEN_entries = PloxenEntryTable{};
  PLOXEN_entries.about = recAbout;
  PLOXEN_entries.setstate = recSetState;
  PLOXEN_entries.settexture = recTexture;
  PLOXEN_entries.drawtri = recTri;
  // Kept in a slot of the binding and selected from it, as a loaded driver is.
  PLOXEN_saveslot(7);
  PLOXEN_entries = PloxenEntryTable{};
  PLOXEN_selectslot(7);
  ClipDrawHooks h{};
  h.tri = recTri;
  h.quad = recQuad;
  CLIP_sethooks(&h);
  T3D_useDriver(software, 640, 480, software ? 8 : 32);
}

inline int sends(int state)
{
  int n = 0;
  for (auto &s : rec.states)
    n += s.first == state;
  return n;
}

// The project's rasterizer, one page of the given depth selected.
inline void bindRaster(int bits)
{
  PLXDRV_setclass(bits == 8);
  ASSERT_EQ(PLXDRV_init(), 1);
  const PloxenAbout *a = PLXDRV_about();
  int mode = 0;
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == bits && a->modes[m].width == 512 && a->modes[m].height == 384)
      mode = int(m);
  ASSERT_NE(mode, 0);
  ASSERT_EQ(PLXDRV_setvideomode(mode, 1, bits == 8 ? 0 : 1), 1);
  PLXDRV_bindentries();
  CLIP_sethooks(nullptr);
  ASSERT_EQ(PLXDRV_window(2), 1);
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, bits == 8 ? 0 : intptr_t(0xFF203040u));
  PLXDRV_clearwindow();
  GRAPH_setdisplaysize(512, 384);
  T3D_useDriver(bits == 8, 512, 384, bits);
}

inline std::vector<uint8_t> image(const T3wModel &m) { return T3W_write(m); }

inline int load(const T3wModel &m, const char *const *names = nullptr)
{
  const std::vector<uint8_t> b = image(m);
  return T3D_loadObject(b.data(), b.size(), names, m.name.c_str());
}

class Engine : public testing::Test {
protected:
  void SetUp() override
  {
    static const bool heap = MEM_initdefault() > 0;
    (void)heap;
    saved_ = PLOXEN_entries;
    T3D_openEngine();
  }
  void TearDown() override
  {
    for (int s = 1; s < T3D_OBJECT_SLOTS; s++)
      if (T3D_getObjectBySlot(s) && T3D_getObjectBySlot(s)->cloneParent)
        T3D_destroyObject(s);
    for (int s = 1; s < T3D_OBJECT_SLOTS; s++)
      T3D_destroyObject(s);
    T3D_closeEngine();
    CLIP_sethooks(nullptr);
    PLOXEN_entries = saved_;
  }
  // A camera at the origin looking along +z over a 320 x 240 viewport.
  void camera(float fovHalf = 0.6f)
  {
    T3D_selectCamera(0);
    T3D_setCameraPosition(0, 0, 0);
    T3D_setCameraAngles(0, 0, 0);
    T3D_setCameraViewport(320, 240, 0, 0);
    T3D_setCameraFov(fovHalf);
    T3D_applyCamera();
    T3D_projection().cx = 160;
    T3D_projection().cy = 120;
  }
  PloxenEntryTable saved_{};
};

} // namespace t3t
