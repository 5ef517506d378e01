// The front end's display set-up: the mode, the texture pages, the display
// fonts and their driver, the pointer and the version line.
#include "pc/source/fe/dispsetup.h"

#include "mosk/cmn/print.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/font.h"
#include "mosk/pc/fontdraw.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/fetexmgr.h"
#include "pc/source/fe/rastfont.h"
#include "pc/source/shell/display.h"
#include "mosk/pc/graph.h"
#include "drivers/ploxen_abi.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/fe/softfont.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/match/loading.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/matchpresent.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/tm.h"

#include <string>

namespace {

struct DisplayFont {
  Font *font;
  void *file;
};

struct PageGroup {
  int count;
  DynTexture *pages[20];
};

struct {
  int users = 0;
  int format = 0;
  int version = 0;
  PageGroup groups[3] = {};
  Window *pageWindow = nullptr;
  void *pointerFile = nullptr;
  Shape *pointer = nullptr;      // the first shape of rsm.fsh
  Shape *pointer8 = nullptr;     // its copy in the 8-bit palette
  DynTexture *pointerPage = nullptr;
  const FontDriverOps *savedDriver = nullptr;
  int driverSaved = 0; // the driver before the front end's, even none
  int loaded = 0;
  DisplayFont fonts[DISPOBJ_FONTS] = {};
  int backdrop3d = 0;     // the 3D backdrop of the front end
  int frontEndTables = 0; // texture-page tables and cameras opened by the front end
  int layoutRead = 0;     // the front end's texture layout has been read
  const char *archives[2] = {}; // registered at the open, unregistered at the last close
  const char *title = nullptr;  // the title archive registered
  int titleOpen = 0;
  std::string titleTrace;
} ds;

const char *const kFolder = "data\\cmn\\fe\\fsh\\";
const char *const kKitFolder = "data\\be\\player\\text_hi\\dkit\\";
const char *const kModelFolder = "data\\cmn\\fet3d\\";

// The title archives by language; languages 1 and 8 upwards have none.
const char *titleArchiveOf(int language)
{
  static const char *const names[8] = {"e_title.viv", nullptr,       "f_title.viv", "g_title.viv",
                                       "i_title.viv", "s_title.viv", "w_title.viv", "d_title.viv"};
  return language >= 0 && language < 8 ? names[language] : nullptr;
}

int optionsLanguage()
{
  const FEOptions *o = FEOPTcurrent();
  return o ? int(FEOPTget(o, FEO_LANGUAGE)) : 0;
}

// Reads a texture layout file once per open of the front end; a missing or
// unsound layout is named and nothing is read from it.
void readLayout(const char *name)
{
  void *file = HIFILEload(name, 0);
  if (!file)
    return;
  const int32_t size = HIFILEdataSize(file);
  std::string text(static_cast<const char *>(file), size_t(size > 0 ? size : 0));
  char why[256] = {};
  if (text.empty() || !TM_checkLayout(text.c_str(), why))
    PRINT_alert("DISPOBJinit - %s refused: %s\n", name, why[0] ? why : "empty");
  else
    TM_parseLayout(text.c_str(), 0, name);
  HIFILErelease(file);
}

void registerArchive(int slot, const char *name)
{
  HIFILEregisterArchive(name);
  ds.archives[slot] = name;
}

// The archives of the front end or of the match menus, with the loading
// bar moved on between the steps of the front end's.
void registerResources()
{
  for (const char *&a : ds.archives)
    if (a)
      HIFILEunregisterArchive(a), a = nullptr;
  if (DISPOBJisBackEnd()) {
    registerArchive(0, "BE.viv");
    DISPOBJopenTitleArchive();
    return;
  }
  HIFILEaddSearchPath(kKitFolder);
  HIFILEaddSearchPath(kModelFolder);
  // read once per open: the texture-page tables made below take its pages
  if (!ds.layoutRead)
    readLayout(FE3DhighDetail() ? "felayout.tpl" : "felaymed.tpl");
  ds.layoutRead = 1;
  Loading_setProgress(100);
  registerArchive(0, "FE.viv");
  Loading_setProgress(300);
  if (ds.backdrop3d)
    registerArchive(1, "all.viv");
  else
    HIFILEaddSearchPath(ds.format ? "data\\cmn\\fe\\stillh\\" : "data\\cmn\\fe\\still\\");
  Loading_setProgress(800);
  DISPOBJopenTitleArchive();
  Loading_setProgress(900);
}

const char *const kNarrow[DISPOBJ_FONTS] = {"fn20.ffn", "fn21.ffn", "fn00.ffn", "fn01.ffn"};
const char *const kWide[DISPOBJ_FONTS] = {"fn10.ffn", "fn11.ffn", "fn00.ffn", "fn01.ffn"};

bool formatSupported(const PloxenAbout *a, uint32_t f) { return a && a->formatcaps && f <= a->nformats && a->formatcaps[f]; }

void freePages()
{
  if (ds.pageWindow)
    WINDOW_destroy(ds.pageWindow);
  ds.pageWindow = nullptr;
  for (PageGroup &g : ds.groups) {
    for (int i = 0; i < g.count; i++)
      DTEX_destroy(g.pages[i]);
    g.count = 0;
  }
  FETxM_Shutdown();
}

// Texture mode: three groups of 256 x 256 pages (565, 1555 and the picture
// format), fewer for the in-match menus, handed to the texture manager.
void makePages()
{
  T3D_releaseTextures();
  freePages();
  if (!ds.format)
    return;
  const int n = DISPOBJisBackEnd() ? 6 : 20;
  const int counts[3] = {n / 2, n / 2 + (DISPOBJisBackEnd() ? 1 : 0), n};
  const int formats[3] = {PLOXEN_TEXTURE_RGB_565, PLOXEN_TEXTURE_ARGB_1555, ds.format};
  for (int g = 0; g < 3; g++)
    for (int i = 0; i < counts[g]; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "DispobjTexture%i", i % 100);
      if (DynTexture *t = DTEX_create(256, 256, formats[g], 0, 0, name))
        ds.groups[g].pages[ds.groups[g].count++] = t;
    }
  if (ds.groups[0].count && ds.groups[0].pages[0]->image)
    ds.pageWindow = WINDOW_fromshape(ds.groups[0].pages[0]->image, 0);
  const FETxMGroup g0{ds.groups[0].count, ds.groups[0].pages}, g1{ds.groups[1].count, ds.groups[1].pages},
      g2{ds.groups[2].count, ds.groups[2].pages};
  FETxM_Init(3, ds.pageWindow, &g2, &g1, &g0);
}

void freePointer()
{
  DISPOBJsetPointerShape(nullptr);
  DISPOBJsetPointerPage(nullptr, 0, 0);
  if (ds.pointer8)
    MEM_free(ds.pointer8);
  if (ds.pointerPage)
    DTEX_destroy(ds.pointerPage);
  if (ds.pointerFile)
    HIFILErelease(ds.pointerFile);
  ds.pointer8 = nullptr;
  ds.pointerPage = nullptr;
  ds.pointerFile = nullptr;
  ds.pointer = nullptr;
}

// The pointer is the first shape of "rsm.fsh"; in texture mode it is drawn
// once into its own page.
void loadPointer()
{
  freePointer();
  void *file = HIFILEload("rsm.fsh", 0);
  if (!file)
    return;
  char why[160] = {};
  const int32_t size = HIFILEdataSize(file);
  const ShapeBank *bank = static_cast<const ShapeBank *>(file);
  Shape *first = nullptr;
  if (size <= 0 || !SHAPE_bankcheck(file, size_t(size), why) || SHAPE_bankcount(bank) < 1) {
    PRINT_alert("DISPOBJinit - rsm.fsh refused: %s\n", why[0] ? why : "no pointer in it");
    HIFILErelease(file);
    return;
  }
  char name[5] = {};
  SHAPE_bankname(bank, 0, name);
  first = SHAPE_bankfind(bank, name);
  if (!first || (first->type & SHAPE_PACKED)) {
    HIFILErelease(file);
    return;
  }
  ds.pointerFile = file;
  ds.pointer = first;
  if (ds.format && first->width <= 256 && first->height <= 256) {
    ds.pointerPage = DTEX_create(256, 256, ds.format, 0, 0, "DispobjTexture");
    if (ds.pointerPage && ds.pointerPage->image) {
      Window *saved = WINDOW_current();
      Window *w = WINDOW_fromshape(ds.pointerPage->image, 0);
      if (w) {
        WINDOW_set(w);
        WINDOW_setclip(0, 0, 256, 256);
        SHAPE_draw(first, 0, 0);
        WINDOW_destroy(w);
      }
      if (saved)
        WINDOW_set(saved);
      else
        WINDOW_unset();
      DTEX_invalidate(ds.pointerPage);
      DISPOBJsetPointerPage(ds.pointerPage, float(first->width) / 256.0f, float(first->height) / 256.0f);
    }
    return;
  }
  // drawn in the display's own depth: on 8 bits the pointer is converted once
  if (T3D_displayDepth() == 8)
    ds.pointer8 = FESHAPEremapTo8(first);
  DISPOBJsetPointerShape(ds.pointer8 ? ds.pointer8 : first);
}

// The texture-page tables destroy every dynamic texture when they close:
// the pages and the pointer's page go first.
void closeFrontEnd3D()
{
  if (!ds.frontEndTables)
    return;
  freePointer();
  freePages();
  TM_shutdown();
  Match_closeCameras();
  ds.frontEndTables = 0;
}

} // namespace

void DISPOBJinit()
{
  Render_initDetailSettings();
  // texture mode needs a driver that is no software rasterizer and takes
  // ARGB 4444 or 8888 pictures
  const PloxenAbout *a = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
  ds.format = 0;
  if (a && !(a->flags & PLOXEN_ABOUT_SOFTWARE))
    ds.format = formatSupported(a, 7) ? 7 : formatSupported(a, 6) ? 6 : 0;
  DISPOBJsetTextureMode(ds.format != 0);
  // the 3D backdrops: texture mode in the front end on a machine whose
  // render detail gives the front-end viewer flag; else the stills
  ds.backdrop3d = ds.format != 0 && !DISPOBJisBackEnd() && FE3DbackdropDetail();
  if (!DISPOBJisBackEnd())
    FE3DsetBackdrops(ds.backdrop3d);
  makePages();
  DISPOBJshowPointer(1);
  DISPOBJopenLists();
  // the texts of the screens and of the match's boxes and panels go through
  // the font driver of the display's mode
  if (!ds.driverSaved)
    ds.savedDriver = FONT_driver(), ds.driverSaved = 1;
  FONT_setdriver(ds.format ? (SYSgetUvTest() ? &RASTFONT_centredDriver : &RASTFONT_meshDriver) : &SOFTFONT_driver);
  if (!DISPOBJisBackEnd()) {
    // the front end's 3D: the camera data, camera slot 0 and the
    // texture-page tables, made once: a nested open keeps them (closing the
    // tables destroys every dynamic texture, the fonts' pages too)
    if (!ds.frontEndTables) {
      ds.layoutRead = 0;
      // A match's cameras stay its own: a tool that plays a match without
      // the screens' back end opens the menus' screens here, and reloading
      // the camera data would free it under the running match.
      if (!Camera_getData()) {
        RESLISTloadAgain(4);
        T3D_selectCamera(0);
        Match_openCameras();
      }
      TM_init(100, 512, 0);
      ds.frontEndTables = 1;
    }
  }
  DISPOBJloadFonts();
  // 2D mode redraws only what changes: the pages start clear, not with
  // whatever was shown before the screens opened
  if (!ds.format && GRAPH_getmode())
    T3D_clearPages();
  FESHAPEresetDirty();
  int w = 0, h = 0;
  DISPOBJgetScreenSize(&w, &h);
  FESHAPEsetDirtyBounds(w, h);
  HIFILEaddSearchPath(kFolder);
  HIFILEaddDataRoot();
  registerResources();
  loadPointer();
  DISPOBJresetModelTypes();
  T3D_setRenderState12(0);
  ds.version = 0;
  ds.users++;
  DISPOBJresetMouseClip();
  if (!DISPOBJisBackEnd()) {
    // every slot of the layout (read once, with the resources) is uploaded
    // at the first frame
    TM_markAllDirty();
  }
  int sw = 0, sh = 0;
  DISPOBJgetScreenSize(&sw, &sh);
  T3D_setCameraViewport(float(sw), float(sh), 0, 0);
}

void DISPOBJshutdown()
{
  if (ds.users > 0)
    ds.users--;
  if (ds.users > 0)
    return;
  DISPOBJcloseLists();
  freePointer();
  DISPOBJfreeFonts();
  closeFrontEnd3D();
  ds.layoutRead = 0;
  DISPOBJclearModelTypes();
  freePages();
  for (const char *&a : ds.archives)
    if (a)
      HIFILEunregisterArchive(a), a = nullptr;
  DISPOBJcloseTitleArchive();
  if (ds.driverSaved)
    FONT_setdriver(ds.savedDriver);
  ds.savedDriver = nullptr;
  ds.driverSaved = 0;
}

void DISPOBJdrawVersion()
{
  if (!ds.version)
    return;
  Font *font = DISPOBJgetFont(0);
  if (!font)
    return;
  char line[96];
  std::snprintf(line, sizeof line, "Version %s%.2i, built on %s at %s", "F", 1, __DATE__, __TIME__);
  FONT_drawtext(font, 300, 300, line);
}

int DISPOBJtoggleVersion()
{
  ds.version = !ds.version;
  return ds.version;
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

void DISPOBJopenTitleArchive(int language)
{
  if (language < 0)
    language = optionsLanguage();
  ds.titleTrace += char('0' + (language & 0x3F));
  if (ds.titleOpen)
    return;
  HIFILEaddSearchPath(kFolder);
  ds.title = titleArchiveOf(language);
  // the options may change the language before the file system is up
  // (nothing can be read then; the archive is noted as open all the same)
  if (ds.title && FILESYS_ready())
    HIFILEregisterArchive(ds.title);
  else
    ds.title = nullptr;
  ds.titleOpen = 1;
}

void DISPOBJcloseTitleArchive()
{
  ds.titleTrace += 'c';
  ds.titleTrace += char('0' + (optionsLanguage() & 0x3F));
  if (!ds.titleOpen)
    return;
  // the archive that was opened, whatever the options say now
  if (ds.title)
    HIFILEunregisterArchive(ds.title);
  ds.title = nullptr;
  ds.titleOpen = 0;
}

const char *DISPOBJtitleArchive() { return ds.titleOpen ? ds.title : nullptr; }
int DISPOBJtitleArchiveOpen() { return ds.titleOpen; }
const char *DISPOBJtitleArchiveTrace() { return ds.titleTrace.c_str(); }
void DISPOBJtitleArchiveTraceClear() { ds.titleTrace.clear(); }
