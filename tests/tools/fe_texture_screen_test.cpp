// The front end in texture mode through the project's rasterizer in its
// hardware class, 640 x 480 x 16: pictures as quads textured from the
// texture manager's pages, a coloured rectangle, texts through the
// rasterizer font, and the pointer from its own page. With TAVO2000_FE_SHOTS
// set to a folder the page is also written there as fe_texture.tga.
#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/fetexmgr.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Draws one front end frame and checks single pixels of it. The test picks a video mode, binds the
// driver's entries, registers the built fonts and pictures by name in memory and only then starts
// the display objects. The objects are created, queued, drawn and read back through readPage,
// which copies the window so that later checks need no lock. Expected places come from each
// object's own pixel rectangle where possible. The heap is set up during static initialisation,
// before a test body can allocate from it.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Copies the bytes into a heap block and passes that block on under the name; it is not freed
// here, since the registration refers to it. A failed ASSERT_NE returns from this helper alone,
// not from the calling test.
void registerData(const char *name, const std::vector<uint8_t> &bytes)
{
  void *block = MEM_alloc("test data", int32_t(bytes.size()), MEM_defaultflags);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  HIFILEregister(name, block, int32_t(bytes.size()));
}

// The page's pixel as RGB 8:8:8 (the page is 565).
struct Page {
  std::vector<uint16_t> px;
  int w = 0, h = 0;
  // Shifts each field to the top of its byte and leaves the low bits zero, without spreading the
  // value. White 0xFFFF therefore reads as 0xF8FCF8, not 0xFFFFFF, which is why the checks for
  // white mask with 0xf0f0f0.
  uint32_t rgb(int x, int y) const
  {
    const uint16_t v = px[size_t(y * w + x)];
    return uint32_t(v >> 11) << 19 | uint32_t(v >> 5 & 63) << 10 | uint32_t(v & 31) << 3;
  }
};

// If the window can't be locked the page comes back empty with width 0, and the caller's check for
// 640 stops the test before a pixel is read.
Page readPage()
{
  Page p;
  PloxenLock *l = PLXDRV_lockwindow();
  if (!l)
    return p;
  p.w = l->width;
  p.h = l->height;
  p.px.resize(size_t(p.w) * p.h);
  // Rows are copied one at a time because the pitch is in bytes and may be larger than width * 2;
  // the copy is packed, as rgb() indexes it by y * w + x.
  for (int y = 0; y < p.h; y++)
    std::memcpy(&p.px[size_t(y * p.w)], static_cast<uint8_t *>(l->pixels) + y * l->pitch, size_t(p.w) * 2);
  PLXDRV_unlockwindow(l);
  return p;
}

void writeTga(const Page &p, const std::string &path)
{
  std::vector<uint8_t> out(18, 0);
  // Type 2 is uncompressed true colour. Sizes are stored low byte first, so 640 (0x280) becomes
  // 0x80, 0x02. Bit 0x20 in the last header byte puts the origin at the top, so the rows can
  // follow in page order.
  out[2] = 2;
  out[12] = uint8_t(p.w);
  out[13] = uint8_t(p.w >> 8);
  out[14] = uint8_t(p.h);
  out[15] = uint8_t(p.h >> 8);
  out[16] = 24;
  out[17] = 0x20;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      const uint32_t c = p.rgb(x, y);
      // TGA wants blue, green, red, which is the packed value from its lowest byte up.
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c >> 16));
    }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
}

TEST(FrontEndTextureMode, PicturesTextsAndThePointerAsQuads)
{
  PLXDRV_setclass(0);
  ASSERT_EQ(PLXDRV_init(), 1);
  const PloxenAbout *a = PLXDRV_about();
  int mode = 0;
  // Modes are numbered from 1 to nmodes inclusive, which leaves 0 free to mean that none matched.
  // The loop doesn't stop at a match, so the last fitting mode wins.
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == 16 && a->modes[m].width == 640 && a->modes[m].height == 480)
      mode = int(m);
  ASSERT_NE(mode, 0);
  ASSERT_EQ(PLXDRV_setvideomode(mode, 1, 0), 1);
  ASSERT_EQ(PLXDRV_window(2), 1);
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, intptr_t(0xFF000000u));
  PLXDRV_clearwindow();
  PLXDRV_bindentries();
  T3D_useDriver(0, 640, 480, 16);
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  GRAPH_settings.width = 640;
  DISPOBJsetMappingSize(640, 480);
  const std::string dir = tavotest::build_dir() + "/game/data/cmn/fe/fsh/";
  for (const char *f : {"fn00.ffn", "fn01.ffn", "fn10.ffn", "fn11.ffn", "rsm.fsh", "erro.fsh", "btns.fsh", "crsr.fsh"})
    registerData(f, tavotest::read_file(dir + f));
  DISPOBJinit();
  ASSERT_TRUE(DISPOBJisTextureMode());
  ASSERT_NE(DISPOBJgetFont(0), nullptr);

  Dispobj *back = DISPOBJcreateShape(nullptr, "sl20", 0, 36.25f);
  DISPOBJsetWidth(back, 928);
  DISPOBJsetHeight(back, 696);
  // Each channel fits 565 without loss: 0x20 is 4 * 8, 0x60 is 24 * 4 and 0x30 is 6 * 8. The page
  // can thus be compared with 0x206030 exactly; a colour with other low bits would need a mask.
  back->colour = 0xff206030u;
  Dispobj *icon = DISPOBJcreateShape("erro.fsh", "erro", 100, 100);
  DISPOBJsetWidth(icon, 128);
  DISPOBJsetHeight(icon, 128);
  Dispobj *mirrored = DISPOBJcreateShape("erro.fsh", "load", 300, 100);
  mirrored->flags |= DISPOBJ_MIRRORY;
  DISPOBJsetWidth(mirrored, 128);
  DISPOBJsetHeight(mirrored, 128);
  Dispobj *button = DISPOBJcreateShape("btns.fsh", "sl27", 500, 100);
  DISPOBJsetWidth(button, 260);
  DISPOBJsetHeight(button, 80);
  Dispobj *faded = DISPOBJcreateShape("btns.fsh", "sl27", 500, 220);
  DISPOBJsetWidth(faded, 260);
  DISPOBJsetHeight(faded, 80);
  faded->opacity = 100;
  ASSERT_NE(FETxM_GetSlotInfo(FETxM_word("erro"), FETxM_word("erro")), nullptr);
  Dispobj *text = DISPOBJcreateText("Texture mode", 100, 400);
  text->text.font = 1;
  // The text is set again after the font changes, so that anything worked out from the font
  // belongs to font 1.
  DISPOBJsetText(text, "Texture mode");
  text->colour = 0xffffffffu;
  DISPOBJbeginFrame();
  for (Dispobj *d : {back, icon, mirrored, button, faded, text})
    DISPOBJqueue(d);
  DISPOBJdrawFrontEnd();
  PLXDRV_sync(0);
  const Page page = readPage();
  ASSERT_EQ(page.w, 640);
  if (const char *shots = std::getenv("TAVO2000_FE_SHOTS"))
    writeTga(page, std::string(shots) + "/fe_texture.tga");

  int l, t, r, b;
  // the icon's yellow triangle, textured from its slot
  DISPOBJpixelRect(icon, &l, &t, &r, &b);
  // The sample is tied to the icon's bottom edge and moved left of its centre. The bounds accept
  // shades of yellow: a full 565 yellow reads as 0xF8FC00 and passes all three.
  const uint32_t yellow = page.rgb((l + r) / 2 - 12, b - 14);
  EXPECT_GT(yellow >> 16 & 255, 0xb0u) << std::hex << yellow;
  EXPECT_GT(yellow >> 8 & 255, 0x90u) << std::hex << yellow;
  EXPECT_LT(yellow & 255, 0x60u) << std::hex << yellow;
  // outside the pictures the coloured rectangle
  EXPECT_EQ(page.rgb(600, 460), 0x206030u);
  // the mirrored icon: its arrow points up, the shaft below
  DISPOBJpixelRect(mirrored, &l, &t, &r, &b);
  const int cx = (l + r) / 2;
  // White at three quarters of the height and not at one quarter tells the two orientations apart.
  // In a rectangle 80 rows high these are rows 60 and 20.
  EXPECT_EQ(page.rgb(cx, t + (b - t) * 75 / 100) & 0xf0f0f0, 0xf0f0f0u);
  EXPECT_NE(page.rgb(cx, t + (b - t) * 25 / 100) & 0xf0f0f0, 0xf0f0f0u);
  // the text's pixels
  DISPOBJpixelRect(text, &l, &t, &r, &b);
  int lit = 0;
  // A pixel counts when the top three bits of every channel are set, so faint glyph edges are left
  // out.
  for (int y = t; y < b; y++)
    for (int x = l; x < r; x++)
      lit += (page.rgb(x, y) & 0xe0e0e0) == 0xe0e0e0;
  EXPECT_GT(lit, 40);
  // a translucent button lets the rectangle through
  DISPOBJpixelRect(faded, &l, &t, &r, &b);
  // The second sample is 72 rows higher, on the opaque button with the same picture, width and x.
  const uint32_t see = page.rgb((l + r) / 2, (t + b) / 2), solid = page.rgb((l + r) / 2, (t + b) / 2 - 72);
  EXPECT_NE(see, solid);

  // the pointer from its own page at (0, 0)
  EXPECT_EQ(page.rgb(3, 10) & 0xf0f0f0, 0xf0f0f0u);
  EXPECT_EQ(page.rgb(20, 3), 0x206030u);
  while (DISPOBJusers() > 0)
    DISPOBJshutdown();
  HIFILEinit();
  FILESYS_shutdown();
  // The entry table and driver choice are global, so both are set back for whatever runs next in
  // this process.
  PLOXEN_entries = PloxenEntryTable{};
  T3D_useDriver(1, 640, 480, 16);
}

} // namespace
