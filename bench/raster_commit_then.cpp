// The rasterizer scenes drawn through an earlier build of the driver, whose
// entry points raster_commit.sh renames THEN_PLXDRV_* so that both drivers
// link into one program.
#define scenes scenes_then
// These names must be defined before the include below, so that the scene functions compiled here
// call the renamed driver. The namespace is renamed as well: two inline functions of the same name
// but different calls would be merged at link time, and both paths could end up in one driver. A
// driver call added to the scenes needs its line here too.
#define PLXDRV_about THEN_PLXDRV_about
#define PLXDRV_clearwindow THEN_PLXDRV_clearwindow
#define PLXDRV_clip THEN_PLXDRV_clip
#define PLXDRV_drawline THEN_PLXDRV_drawline
#define PLXDRV_drawlinemesh THEN_PLXDRV_drawlinemesh
#define PLXDRV_drawlinestrip THEN_PLXDRV_drawlinestrip
#define PLXDRV_drawpoint THEN_PLXDRV_drawpoint
#define PLXDRV_drawpointmesh THEN_PLXDRV_drawpointmesh
#define PLXDRV_drawquad THEN_PLXDRV_drawquad
#define PLXDRV_drawquadmesh THEN_PLXDRV_drawquadmesh
#define PLXDRV_drawtri THEN_PLXDRV_drawtri
#define PLXDRV_drawtrifan THEN_PLXDRV_drawtrifan
#define PLXDRV_drawtrimesh THEN_PLXDRV_drawtrimesh
#define PLXDRV_drawtristrip THEN_PLXDRV_drawtristrip
#define PLXDRV_flushwindow THEN_PLXDRV_flushwindow
#define PLXDRV_init THEN_PLXDRV_init
#define PLXDRV_is THEN_PLXDRV_is
#define PLXDRV_lockwindow THEN_PLXDRV_lockwindow
#define PLXDRV_pageflip THEN_PLXDRV_pageflip
#define PLXDRV_readrect THEN_PLXDRV_readrect
#define PLXDRV_restore THEN_PLXDRV_restore
#define PLXDRV_selectdisplay THEN_PLXDRV_selectdisplay
#define PLXDRV_setstate THEN_PLXDRV_setstate
#define PLXDRV_getstate THEN_PLXDRV_getstate
#define PLXDRV_settexture THEN_PLXDRV_settexture
#define PLXDRV_setvideomode THEN_PLXDRV_setvideomode
#define PLXDRV_sync THEN_PLXDRV_sync
#define PLXDRV_talloc THEN_PLXDRV_talloc
#define PLXDRV_tfree THEN_PLXDRV_tfree
#define PLXDRV_treset THEN_PLXDRV_treset
#define PLXDRV_tupdate THEN_PLXDRV_tupdate
#define PLXDRV_unlockwindow THEN_PLXDRV_unlockwindow
#define PLXDRV_window THEN_PLXDRV_window
#define PLXDRV_writerect THEN_PLXDRV_writerect
#define PLXDRV_setclass THEN_PLXDRV_setclass
#include "bench/raster_scenes.h"

namespace {
// Handles in the order of the scene's textures, which each batch indexes; the next successful
// then_open replaces them.
std::vector<uintptr_t> textures;
// Null until then_open succeeds; then_frame and then_pixels use it unchecked.
const scenes::Scene *current = nullptr;
} // namespace

// Scene k of scattered, fill and match (made here again: this file's scenes
// are a namespace of their own).
bool then_open(int k, int bits) {
  // Static because current keeps pointing into it after the return; k must be 0 to 2.
  static const scenes::Scene all[3] = {scenes::scattered(), scenes::fill(), scenes::match()};
  if (!scenes::open_page(bits))
    return false;
  current = &all[k];
  textures = scenes::load_textures(*current);
  return true;
}
void then_frame() {
  scenes::draw(*current, textures);
  PLXDRV_pageflip();
}
// Leaves the page unflipped, which is harmless as the next draw starts by clearing it. The
// caller's buffer holds 800 x 600 x 4 = 1,920,000 bytes at either depth.
void then_pixels(void *dst) {
  scenes::draw(*current, textures);
  PLXDRV_flushwindow();
  PLXDRV_readrect(0, 0, scenes::kW, scenes::kH, dst);
}
void then_close() { PLXDRV_restore(); }
