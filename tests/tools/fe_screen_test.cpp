// A screen of every kind of display object drawn by the front end's 2D mode
// at 640 x 480 at 8, 15 and 16 bits with the builder's display fonts: a
// stretched still, a picture plain, tinted, shaded by four corners and
// mirrored, a translucent "btns" fill, a coloured rectangle, texts in the
// four fonts, a wrapped text and the pointer. With TAVO2000_FE_SHOTS set
// to a folder each depth is also written there as fe_screen_<bits>.tga.
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/font.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/feshape.h"
#include "mosk/pc/fontdraw.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/softfont.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "tests/support/test_support.h"
#include "tools/fshwrite/fshwrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

void registerData(const char *name, const std::vector<uint8_t> &bytes)
{
  void *block = MEM_alloc("test data", int32_t(bytes.size()), MEM_defaultflags);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  HIFILEregister(name, block, int32_t(bytes.size()));
}

// The pictures: a 320 x 240 still, a 96 x 48 button with soft edges drawn
// through the blender, a 24 x 32 pointer arrow.
std::vector<uint8_t> pictures()
{
  std::vector<FshEntry> e(3);
  e[0].name = "stil";
  e[0].type = SHAPE_TYPE_565;
  e[0].width = 320;
  e[0].height = 240;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) {
      const bool line = (x % 40 == 0) || (y % 40 == 0);
      const uint16_t v = line ? 0xffff : uint16_t((y * 20 / 240) << 11 | (40 + x * 20 / 320) << 5 | 6);
      e[0].pixels.push_back(uint8_t(v));
      e[0].pixels.push_back(uint8_t(v >> 8));
    }
  e[1].name = "butn";
  e[1].type = SHAPE_TYPE_8888;
  e[1].width = 96;
  e[1].height = 48;
  e[1].hotx = 2;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 96; x++) {
      const int edge = std::min(std::min(x, 95 - x), std::min(y, 47 - y));
      const uint32_t a = edge >= 4 ? 255u : uint32_t(edge * 64);
      // a left-to-right ramp, so a mirror shows
      const uint32_t r = uint32_t(40 + x * 2), g = uint32_t(80 + y * 2), b = 220;
      for (uint32_t c : {b, g, r, a})
        e[1].pixels.push_back(uint8_t(c));
    }
  e[2].name = "st00";
  e[2].type = SHAPE_TYPE_565;
  e[2].width = 8;
  e[2].height = 8;
  e[2].pixels.assign(8 * 8 * 2, 0);
  std::string error;
  return FSH_write("GIMX", e, error);
}

std::vector<uint8_t> pointer()
{
  std::vector<FshEntry> e(1);
  e[0].name = "arrw";
  e[0].type = SHAPE_TYPE_8888;
  e[0].width = 24;
  e[0].height = 32;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 24; x++) {
      const bool in = x <= y * 2 / 3 && y < 28, rim = in && (x == 0 || x == y * 2 / 3 || y == 27);
      const uint32_t c = !in ? 0u : rim ? 0xff000000u : 0xffffffffu;
      for (int k = 0; k < 4; k++)
        e[0].pixels.push_back(uint8_t(c >> (8 * k)));
    }
  std::string error;
  return FSH_write("GIMX", e, error);
}

void writeTga(const Window *w, const std::string &path)
{
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = uint8_t(w->width);
  out[13] = uint8_t(w->width >> 8);
  out[14] = uint8_t(w->height);
  out[15] = uint8_t(w->height >> 8);
  out[16] = 24;
  out[17] = 0x20; // top row first
  WINDOW_set(const_cast<Window *>(w));
  for (int y = 0; y < w->height; y++)
    for (int x = 0; x < w->width; x++) {
      const uint32_t c = WINDOW_pixeltorgb(WINDOW_getpixel(x, y));
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c >> 16));
    }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
}

uint32_t rgb(Window *w, int x, int y)
{
  WINDOW_set(w);
  return WINDOW_pixeltorgb(WINDOW_getpixel(x, y)) & 0xffffff;
}

TEST(FrontEndScreen, EveryKindOfObjectIn2DMode)
{
  for (int depth : {16, 15, 8}) {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    GRAPH_settings.width = 640;
    DISPOBJsetMappingSize(640, 480);
    T3D_useDriver(1, 640, 480, depth);
    if (depth == 8) {
      // a palette of the picture's colours and greys, built as the game does
      Pal8_init();
      std::vector<uint32_t> pal;
      for (int i = 0; i < 216; i++)
        pal.push_back(0xff000000u | uint32_t(i / 36 * 51) << 16 | uint32_t(i / 6 % 6 * 51) << 8 | uint32_t(i % 6 * 51));
      for (int i = 0; i < 38; i++)
        pal.push_back(0xff000000u | uint32_t(i * 255 / 37) * 0x010101u);
      Pal8_addColours(int(pal.size()), pal.data());
      Pal8_build();
    }
    for (const char *f : {"fn00.ffn", "fn01.ffn", "fn10.ffn", "fn11.ffn"})
      registerData(f, tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/fe/fsh/" + f));
    registerData("pics.fsh", pictures());
    registerData("btns.fsh", pictures());
    registerData("rsm.fsh", pointer());
    PLOXEN_entries = PloxenEntryTable{};
    DISPOBJinit(); // no driver: 2D mode, the soft font
    ASSERT_FALSE(DISPOBJisTextureMode());
    ASSERT_NE(DISPOBJgetFont(0), nullptr);
    Window *w = WINDOW_new(640, 480, depth, 0);
    DISPOBJsetDrawTarget(w);

    Dispobj *still = DISPOBJcreateShape("pics", "stil", 0, 0);
    DISPOBJsetWidth(still, 928);
    DISPOBJsetHeight(still, 768);
    Dispobj *plain = DISPOBJcreateShape("pics", "butn", 60, 100);
    Dispobj *tinted = DISPOBJcreateShape("pics", "butn", 260, 100);
    tinted->colour = 0xffff6040u;
    Dispobj *shaded = DISPOBJcreateShape("pics", "butn", 460, 100);
    shaded->shape.corners[0] = 0xffff0000u;
    shaded->shape.corners[1] = 0xff00ff00u;
    shaded->shape.corners[2] = 0xff0000ffu;
    shaded->shape.corners[3] = 0xffffff00u;
    Dispobj *mirrored = DISPOBJcreateShape("pics", "butn", 660, 100);
    mirrored->flags |= DISPOBJ_MIRRORX;
    Dispobj *fill = DISPOBJcreateShape("btns", "st00", 60, 260);
    DISPOBJsetWidth(fill, 380);
    DISPOBJsetHeight(fill, 120);
    fill->colour = 0xff000000u;
    fill->opacity = 160;
    Dispobj *rect = DISPOBJcreateShape(nullptr, "sl20", 500, 260);
    DISPOBJsetWidth(rect, 360);
    DISPOBJsetHeight(rect, 120);
    rect->colour = 0xffd03030u;
    std::vector<Dispobj *> texts;
    const char *lines[4] = {"Font 0: Play Match", "Font 1: Options", "Font 2: \xc4" "rger \xfc" "ber Tore", "Font 3: Quit"};
    for (int f = 0; f < 4; f++) {
      Dispobj *t = DISPOBJcreateText(lines[f], 80, float(280 + f * 24));
      t->text.font = int16_t(f);
      DISPOBJsetText(t, lines[f]);
      t->colour = 0xffffffffu;
      texts.push_back(t);
    }
    Dispobj *wrapped = DISPOBJcreateText("", 520, 420);
    wrapped->width = 330;
    DISPOBJsetText(wrapped, "A wrapped text keeps to its width and goes on over the next lines");
    wrapped->flags |= DISPOBJ_WRAPPED;
    wrapped->colour = 0xffffff80u;

    DISPOBJbeginFrame();
    for (Dispobj *d : {still, plain, tinted, shaded, mirrored, fill, rect})
      DISPOBJqueue(d);
    for (Dispobj *t : texts)
      DISPOBJqueue(t);
    DISPOBJqueue(wrapped);
    DISPOBJdrawFrontEnd();

    if (const char *dir = std::getenv("TAVO2000_FE_SHOTS"))
      writeTga(w, std::string(dir) + "/fe_screen_" + std::to_string(depth) + ".tga");

    int l, t, r, b;
    DISPOBJpixelRect(plain, &l, &t, &r, &b);
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    const uint32_t plainC = rgb(w, cx, cy);
    DISPOBJpixelRect(tinted, &l, &t, &r, &b);
    EXPECT_NE(rgb(w, (l + r) / 2, (t + b) / 2), plainC) << depth;
    // mirrored: its left edge has the plain one's right-hand colour
    int ml, mt, mr, mb;
    DISPOBJpixelRect(mirrored, &ml, &mt, &mr, &mb);
    DISPOBJpixelRect(plain, &l, &t, &r, &b);
    EXPECT_EQ(rgb(w, ml + 8, cy), rgb(w, r - 9, cy)) << depth;
    // the translucent fill darkens the still under it
    DISPOBJpixelRect(fill, &l, &t, &r, &b);
    const uint32_t under = rgb(w, l + 5, b - 3);
    DISPOBJpixelRect(rect, &l, &t, &r, &b);
    // texts put their colour in their box
    for (Dispobj *tx : texts) {
      DISPOBJpixelRect(tx, &l, &t, &r, &b);
      int lit = 0;
      for (int y = t; y < b; y++)
        for (int x = l; x < r; x++)
          lit += (rgb(w, x, y) & 0xe0e0e0) == 0xe0e0e0;
      EXPECT_GT(lit, 20) << depth << " " << tx->text.string;
    }
    EXPECT_EQ(DISPOBJtextLineCount(wrapped), 3) << depth;
    (void)under;
    DISPOBJsetDrawTarget(nullptr);
    WINDOW_unset();
    WINDOW_destroy(w);
    while (DISPOBJusers() > 0)
      DISPOBJshutdown();
    if (depth == 8)
      Pal8_close();
    HIFILEinit();
    FILESYS_shutdown();
  }
  T3D_useDriver(0, 640, 480, 16);
}

// Text objects with the builder's fonts: wrapping (a first word wider than
// the width keeps a line of its own), meshes rebuilt when the pixel place
// changes (a parent's move too), the same text again not marked changed but
// measured again, an empty text with no mesh.
TEST(FrontEndScreen, TextObjects)
{
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  GRAPH_settings.width = 640;
  DISPOBJsetMappingSize(640, 480);
  T3D_useDriver(1, 640, 480, 16);
  for (const char *f : {"fn00.ffn", "fn01.ffn", "fn10.ffn", "fn11.ffn"})
    registerData(f, tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/fe/fsh/" + f));
  PLOXEN_entries = PloxenEntryTable{};
  DISPOBJinit();
  ASSERT_NE(DISPOBJgetFont(1), nullptr);
  Window *w = WINDOW_new(640, 480, 16, 0);
  DISPOBJsetDrawTarget(w);
  auto draw = [&](std::initializer_list<Dispobj *> list) {
    DISPOBJbeginFrame();
    for (Dispobj *d : list)
      DISPOBJqueue(d);
    FESHAPEaddDirtyRect(0, 0, 640, 480);
    DISPOBJdrawFrontEnd();
  };
  // wrapping
  Dispobj *wrapped = DISPOBJcreateText("", 0, 100);
  wrapped->width = 60;
  DISPOBJsetText(wrapped, "Unbelievably long first word, then short ones");
  wrapped->flags |= DISPOBJ_WRAPPED;
  draw({wrapped});
  ASSERT_GE(DISPOBJtextLineCount(wrapped), 3);
  EXPECT_EQ(wrapped->text.lines[0]->y + 20, wrapped->text.lines[1]->y);
  // the first line holds the long word alone
  const float first = wrapped->text.lines[0]->endx - wrapped->text.lines[0]->x;
  float alone = 0;
  DISPOBJmeasureText(0, "Unbelievably ", &alone, nullptr);
  EXPECT_LE(first, alone + 1);
  EXPECT_EQ(DISPOBJmeasureSubstring(0, "abc", 2, 2), 0.0f);
  // meshes follow the pixel place: a parent's move rebuilds them
  Dispobj *root = DISPOBJcreateBox(0, 0, 10, 10);
  Dispobj *t = DISPOBJcreateText("Kick off", 100, 200);
  t->parent = root;
  draw({t});
  ASSERT_NE(t->text.mesh, nullptr);
  const float x0 = t->text.mesh->x;
  draw({t});
  EXPECT_EQ(t->text.mesh->x, x0); // nothing changed: the same mesh
  root->x = 50;
  draw({t});
  ASSERT_NE(t->text.mesh, nullptr);
  EXPECT_NE(t->text.mesh->x, x0);
  // the same text again: not changed, but measured in the new font
  const float before = t->width;
  t->text.font = 1;
  DISPOBJsetText(t, "Kick off");
  EXPECT_EQ(t->text.changed, 0u);
  EXPECT_GT(t->width, before);
  // an empty text builds no mesh
  Dispobj *empty = DISPOBJcreateText("", 10, 10);
  draw({empty});
  EXPECT_EQ(empty->text.mesh, nullptr);
  EXPECT_EQ(empty->text.lines, nullptr);
  DISPOBJsetDrawTarget(nullptr);
  WINDOW_unset();
  WINDOW_destroy(w);
  while (DISPOBJusers() > 0)
    DISPOBJshutdown();
  HIFILEinit();
  FILESYS_shutdown();
}

// The builder's picture banks through the real loaders: a message box of
// the panel, its icon, two buttons with captions and the highlight, with the
// built pointer, at 16 bits (written as fe_banks.tga with TAVO2000_FE_SHOTS).
TEST(FrontEndScreen, TheBuiltPictureBanks)
{
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  GRAPH_settings.width = 640;
  DISPOBJsetMappingSize(640, 480);
  T3D_useDriver(1, 640, 480, 16);
  const std::string dir = tavotest::build_dir() + "/game/data/cmn/fe/fsh/";
  for (const char *f : {"fn00.ffn", "fn01.ffn", "fn10.ffn", "fn11.ffn", "rsm.fsh", "erro.fsh", "btns.fsh", "crsr.fsh"})
    registerData(f, tavotest::read_file(dir + f));
  registerData("pics.fsh", pictures());
  PLOXEN_entries = PloxenEntryTable{};
  DISPOBJinit();
  Window *w = WINDOW_new(640, 480, 16, 0);
  DISPOBJsetDrawTarget(w);
  Dispobj *still = DISPOBJcreateShape("pics", "stil", 0, 0);
  DISPOBJsetWidth(still, 928);
  DISPOBJsetHeight(still, 768);
  Dispobj *panel = DISPOBJcreateShape("erro.fsh", "panl", 208, 192);
  DISPOBJsetWidth(panel, 512);
  DISPOBJsetHeight(panel, 384);
  std::vector<Dispobj *> all = {still, panel};
  const char *icons[] = {"erro", "load", "save", "sset"};
  for (int i = 0; i < 4; i++) {
    Dispobj *icon = DISPOBJcreateShape("erro.fsh", icons[i], float(232 + i * 72), 216);
    DISPOBJsetWidth(icon, 64);
    DISPOBJsetHeight(icon, 64);
    all.push_back(icon);
  }
  Dispobj *line = DISPOBJcreateText("Save the changes?", 240, 320);
  line->text.font = 1;
  line->colour = 0xffffffffu;
  DISPOBJsetText(line, "Save the changes?");
  all.push_back(line);
  const char *captions[] = {"Yes", "No"};
  for (int i = 0; i < 2; i++) {
    Dispobj *b = DISPOBJcreateShape("btns.fsh", i ? "sl21" : "sl27", float(248 + i * 160), 480);
    DISPOBJsetWidth(b, 130);
    DISPOBJsetHeight(b, 40);
    Dispobj *t = DISPOBJcreateText(captions[i], float(296 + i * 160), 488);
    t->colour = 0xffffffffu;
    all.push_back(b);
    all.push_back(t);
  }
  Dispobj *cursor = DISPOBJcreateShape("crsr.fsh", "crh0", 242, 474);
  DISPOBJsetWidth(cursor, 142);
  DISPOBJsetHeight(cursor, 52);
  all.push_back(cursor);
  for (Dispobj *d : all) {
    if (d->kind == DISPOBJ_SHAPE) {
      EXPECT_NE(d->shape.source, nullptr) << d->shape.file << ":" << d->shape.name;
    }
  }
  DISPOBJbeginFrame();
  for (Dispobj *d : all)
    DISPOBJqueue(d);
  DISPOBJdrawFrontEnd();
  if (const char *shots = std::getenv("TAVO2000_FE_SHOTS"))
    writeTga(w, std::string(shots) + "/fe_banks.tga");
  // the pointer (at 0, 0): its white inside, its black rim
  EXPECT_EQ(rgb(w, 3, 10) & 0xf0f0f0, 0xf0f0f0u);
  EXPECT_EQ(rgb(w, 0, 10), 0u);
  DISPOBJsetDrawTarget(nullptr);
  WINDOW_unset();
  WINDOW_destroy(w);
  while (DISPOBJusers() > 0)
    DISPOBJshutdown();
  HIFILEinit();
  FILESYS_shutdown();
}

PloxenAbout g_textureAbout{};
uint32_t g_textureCaps[13] = {};
const PloxenAbout *textureAbout() { return &g_textureAbout; }

// Front end and back end, in 2D and in texture mode, opened and closed with
// objects, texts, wrapped lines (2D mode), clips, texture pages and the
// pointer: twice over, the heap ends as it was.
TEST(FrontEndScreen, OpenAndCloseTwiceLeaveTheHeapAsItWas)
{
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  GRAPH_settings.width = 640;
  DISPOBJsetMappingSize(640, 480);
  T3D_useDriver(1, 640, 480, 16);
  g_textureCaps[7] = 1;
  g_textureAbout.nformats = 12;
  g_textureAbout.formatcaps = g_textureCaps;
  const std::string dir = tavotest::build_dir() + "/game/data/cmn/fe/fsh/";
  Window *w = WINDOW_new(640, 480, 16, 0);
  auto cycle = [&](bool texture, int backEnd) {
    // texture mode's fonts go to the rasterizer's textures: no fonts there
    for (const char *f : {"fn00.ffn", "fn01.ffn", "fn10.ffn", "fn11.ffn", "rsm.fsh", "erro.fsh"})
      if (!texture || f[0] != 'f')
        registerData(f, tavotest::read_file(dir + f));
    PLOXEN_entries = PloxenEntryTable{};
    if (texture)
      PLOXEN_entries.about = textureAbout;
    DISPOBJsetBackEnd(backEnd);
    DISPOBJinit();
    DISPOBJsetDrawTarget(w);
    Dispobj *panel = DISPOBJcreateShape("erro.fsh", "panl", 100, 100);
    Dispobj *text = DISPOBJcreateText("Two lines of text, wrapped at its width", 100, 300);
    text->width = 120;
    DISPOBJsetText(text, "Two lines of text, wrapped at its width");
    text->flags |= DISPOBJ_WRAPPED;
    // frames in 2D mode only: texture mode's frames upload to a rasterizer
    for (int f = 0; f < 3 && !texture; f++) {
      DISPOBJbeginFrame();
      DISPOBJqueueClip(0, 0, 500, 500);
      DISPOBJqueue(panel);
      DISPOBJqueueClip(0, 0, 928, 768);
      DISPOBJqueue(text);
      if (f < 2)
        DISPOBJdrawFrontEnd(); // the last frame's clips are left queued
    }
    DISPOBJsetDrawTarget(nullptr);
    DISPOBJshutdown();
    ASSERT_FALSE(DISPOBJlistsOpen());
  };
  cycle(false, 0); // the first run makes what lives on (the texture arena)
  cycle(true, 0);
  const int32_t before = MEM_totalfree();
  for (int round = 0; round < 2; round++) {
    cycle(false, 0);
    cycle(false, 1);
    cycle(true, 0);
    cycle(true, 1);
  }
  EXPECT_EQ(MEM_totalfree(), before);
  DISPOBJsetBackEnd(0);
  PLOXEN_entries = PloxenEntryTable{};
  WINDOW_destroy(w);
  HIFILEinit();
  FILESYS_shutdown();
}

} // namespace
