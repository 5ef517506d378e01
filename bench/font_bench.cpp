// Text drawing: 1,000 characters a frame (25 lines of 40) in the built-in
// font, through the texture font driver onto a 16-bit page of the project's
// driver and through the software font driver into a 16-bit memory window.
// Reports characters per second.
#include <benchmark/benchmark.h>

#include "drivers/soft/plxdrv.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/fontdraw.h"
#include "mosk/pc/fontpc.h"
#include "mosk/pc/fontsys.h"
#include "mosk/pc/fonttex.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <string>

namespace {

// Times one fixed line of text drawn 25 times a frame through two font drivers. Each benchmark
// first prepares a 16-bit target, then selects its driver, opens the font system and updates the
// system font, so the timed loop holds only drawing and, for the texture driver, a sync. The line
// must stay 40 characters long: 25 x 40 gives the 1,000 items counted per iteration.
const std::string kLine = "The quick brown fox: 0123456789 AVATAR!?";

// Lines start at y = 8 and step by 12, so the last is at 8 + 24 * 12 = 296, inside the 480-line
// target.
void frame(Font *f)
{
  for (int line = 0; line < 25; ++line)
    FONT_drawtext(f, 8.0f, float(8 + line * 12), kLine.c_str());
}

// Mode numbers start at 1, so 0 is never tried; the first 640 x 480 x 16 match decides the result,
// even if setting it fails.
bool openpage()
{
  PLXDRV_setclass(0);
  if (!PLXDRV_init())
    return false;
  const PloxenAbout *a = PLXDRV_about();
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == 16 && a->modes[m].width == 640 && a->modes[m].height == 480)
      return PLXDRV_setvideomode(int32_t(m), 1, 0) && PLXDRV_window(2);
  return false;
}

void BM_TextureFontDriver(benchmark::State &state)
{
  MEM_initdefault();
  if (!openpage()) {
    state.SkipWithError("no 640 x 480 16-bit page");
    return;
  }
  // The table starts empty and gets just these driver entries; it is emptied again after the font
  // system and the textures are closed down.
  PLOXEN_entries = PloxenEntryTable{};
  PLOXEN_entries.about = PLXDRV_about;
  PLOXEN_entries.talloc = PLXDRV_talloc;
  PLOXEN_entries.tfree = PLXDRV_tfree;
  PLOXEN_entries.tupdate = PLXDRV_tupdate;
  PLOXEN_entries.treset = PLXDRV_treset;
  PLOXEN_entries.settexture = PLXDRV_settexture;
  PLOXEN_entries.setstate = PLXDRV_setstate;
  PLOXEN_entries.getstate = PLXDRV_getstate;
  PLOXEN_entries.drawquadmesh = PLXDRV_drawquadmesh;
  GRAPH_settings.bits = 16;
  PLXDRV_setstate(PLOXEN_STATE_BLEND, 2);
  FONT_setdriver(&FONT_dtexdriver);
  FONT_initsystem();
  Font *f = FONT_system();
  FONT_tupdate(f);
  DTEX_uploadall();
  for (auto _ : state) {
    frame(f);
    PLXDRV_sync(0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  FONT_closesystem();
  DTEX_reset();
  PLOXEN_entries = PloxenEntryTable{};
}
BENCHMARK(BM_TextureFontDriver)->Unit(benchmark::kMicrosecond);

void BM_SoftwareFontDriver(benchmark::State &state)
{
  MEM_initdefault();
  Window *w = WINDOW_new(640, 480, 16, 0);
  WINDOW_set(w);
  // Clearing happens once, outside the loop, so later frames draw over the same text and no
  // clearing time is counted.
  WINDOW_clear(0x1234);
  FONT_setdriver(&FONT_softdriver);
  FONT_initsystem();
  Font *f = FONT_system();
  FONT_tupdate(f);
  for (auto _ : state)
    frame(f);
  state.SetItemsProcessed(state.iterations() * 1000);
  FONT_closesystem();
  WINDOW_unset();
  WINDOW_destroy(w);
}
BENCHMARK(BM_SoftwareFontDriver)->Unit(benchmark::kMicrosecond);

} // namespace
