// The front end's display set-up: the display fonts.
#include "pc/source/fe/dispsetup.h"

#include "mosk/cmn/print.h"
#include "mosk/pc/font.h"
#include "mosk/pc/graph.h"
#include "drivers/ploxen_abi.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/fe/softfont.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"

namespace {

struct DisplayFont {
  Font *font;
  void *file;
};

struct {
  int users = 0;
  int format = 0;
  int loaded = 0;
  DisplayFont fonts[DISPOBJ_FONTS] = {};
} ds;

const char *const kNarrow[DISPOBJ_FONTS] = {"fn20.ffn", "fn21.ffn", "fn00.ffn", "fn01.ffn"};
const char *const kWide[DISPOBJ_FONTS] = {"fn10.ffn", "fn11.ffn", "fn00.ffn", "fn01.ffn"};

bool formatSupported(const PloxenAbout *a, uint32_t f) { return a && a->formatcaps && f <= a->nformats && a->formatcaps[f]; }

} // namespace

void DISPOBJinit()
{
  // texture mode needs a driver that is no software rasterizer and takes
  // ARGB 4444 or 8888 pictures
  const PloxenAbout *a = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
  ds.format = 0;
  if (a && !(a->flags & PLOXEN_ABOUT_SOFTWARE))
    ds.format = formatSupported(a, 7) ? 7 : formatSupported(a, 6) ? 6 : 0;
  DISPOBJsetTextureMode(ds.format != 0);
  DISPOBJopenLists();
  DISPOBJloadFonts();
  FESHAPEresetDirty();
  int w = 0, h = 0;
  DISPOBJgetScreenSize(&w, &h);
  FESHAPEsetDirtyBounds(w, h);
  DISPOBJresetModelTypes();
  ds.users++;
  DISPOBJresetMouseClip();
}

void DISPOBJshutdown()
{
  if (ds.users > 0)
    ds.users--;
  if (ds.users > 0)
    return;
  DISPOBJcloseLists();
  DISPOBJfreeFonts();
  DISPOBJclearModelTypes();
}

int DISPOBJusers() { return ds.users; }
int DISPOBJtextureFormat() { return ds.format; }

const char *DISPOBJfontFile(int index)
{
  if (index < 0 || index >= DISPOBJ_FONTS)
    return nullptr;
  return GRAPH_settings.width < 640 ? kNarrow[index] : kWide[index];
}

void DISPOBJloadFonts()
{
  if (ds.loaded)
    return;
  for (int i = 0; i < DISPOBJ_FONTS; i++) {
    const char *name = DISPOBJfontFile(i);
    DisplayFont &f = ds.fonts[i];
    f = {nullptr, HIFILEload(name, 0)};
    if (!f.file) {
      PRINT_alert("DISPOBJloadFonts - %s not found\n", name);
      continue;
    }
    // A damaged font file is refused whole and nothing is read from it.
    const int32_t size = HIFILEdataSize(f.file);
    if (size <= 0 || !FONT_checkimage(f.file, size_t(size)) || !(f.font = FONT_create(f.file))) {
      PRINT_alert("DISPOBJloadFonts - %s refused: not a sound font\n", name);
      HIFILErelease(f.file);
      f.file = nullptr;
      continue;
    }
    FONT_tupdate(f.font);
  }
  if (T3D_isSoftware())
    SOFTFONTresetColours();
  ds.loaded = 1;
}

void DISPOBJfreeFonts()
{
  if (!ds.loaded)
    return;
  for (DisplayFont &f : ds.fonts) {
    if (f.font)
      FONT_destroy(f.font);
    if (f.file)
      HIFILErelease(f.file);
    f = {nullptr, nullptr};
  }
  ds.loaded = 0;
}

Font *DISPOBJgetFont(int index) { return index >= 0 && index < DISPOBJ_FONTS ? ds.fonts[index].font : nullptr; }
int DISPOBJfontsLoaded() { return ds.loaded; }
