// 2D drawing compared exactly with golden TGA images written by the capture:
// one composite of every blit kind, blends, tints, fades and fills in 8-,
// 16- and 32-bit memory windows, and tiles, float fills and lines on a page
// of the project's driver. TAVO2000_UPDATE_GOLDEN=1 rewrites the images.
#include "tests/drivers/raster_util.h"

#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

#include <sstream>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// A 3-3-2 palette with the last two entries left for the key.
void game_palette()
{
  for (int i = 0; i < 256; i++)
    PALETTE_library[i] = 0xFF000000u | uint32_t((i & 7) * 36) << 16 | uint32_t((i >> 3 & 7) * 36) << 8 |
                         uint32_t((i >> 6) * 85);
  PALETTE_library[255] = 0;
}

Shape *shape8(int w, int h)
{
  Shape *s = SHAPE_create(w, h, 8, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      SHAPE_pixels(s)[y * w + x] = (x + y) % 5 == 0 ? 255 : uint8_t(x * 8 + y * 3);
  s->hotx = int16_t(w / 2);
  s->hoty = int16_t(h / 2);
  return s;
}

Shape *shape565(int w, int h)
{
  Shape *s = SHAPE_create(w, h, 16, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint16_t v = uint16_t(((x * 31 / w) << 11) | ((y * 63 / h) << 5) | ((x + y) & 1 ? 0 : 20));
      std::memcpy(SHAPE_pixels(s) + (y * w + x) * 2, &v, 2);
    }
  return s;
}

// Premultiplied: a soft white disc.
Shape *shape8888(int w, int h)
{
  Shape *s = SHAPE_create(w, h, 32, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const int dx = 2 * x - w + 1, dy = 2 * y - h + 1, r2 = dx * dx + dy * dy, R = w * w;
      const uint32_t a = r2 >= R ? 0 : uint32_t(255 - 255 * r2 / R);
      const uint32_t c = a << 24 | (a * 250 / 255) << 16 | (a * 230 / 255) << 8 | (a * 120 / 255);
      std::memcpy(SHAPE_pixels(s) + (y * w + x) * 4, &c, 4);
    }
  return s;
}

class Gfx2dGolden : public testing::Test {
protected:
  void TearDown() override
  {
    WINDOW_reset();
    PALETTE_reset();
    BLIT_reset();
    SHAPE_remaptable = nullptr;
  }
};

TEST_F(Gfx2dGolden, CompositeInMemoryWindows)
{
  for (int depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    game_palette();
    if (depth == 8) {
      ASSERT_EQ(PALETTE_buildinverse(), 1);
    }
    Window *w = WINDOW_new(96, 64, depth, 0);
    WINDOW_set(w);
    WINDOW_clear(WINDOW_rgbtopixel(0xFF203040));
    WINDOW_fillrect(2, 2, 20, 10, WINDOW_rgbtopixel(0xFF00C000));
    Shape *a = shape8(16, 12), *b = shape565(16, 12), *c = shape8888(14, 14);
    uint8_t remap[256];
    for (int i = 0; i < 256; i++)
      remap[i] = uint8_t(i ^ 0x38);
    SHAPE_setremap(remap);
    SHAPE_draw(b, 4, 16);                   // plain (16-bit shape converted)
    SHAPE_drawkeyed(a, 24, 4);              // keyed, remapped
    SHAPE_drawremaphot(a, 52, 10);          // remapped at the hot spot
    SHAPE_setremap([] {
      static uint8_t id[256];
      for (int i = 0; i < 256; i++)
        id[i] = uint8_t(i);
      return id;
    }());
    SHAPE_draw(a, 64, 2);                   // 8-bit into the window's type
    SHAPE_stretchxy(b, 4, 32, 24, 18);      // stretched
    SHAPE_stretchkeyed(a, 56, 44, -30, 16); // mirrored and keyed
    SHAPE_drawblend(c, 30, 30);
    SHAPE_drawtint(a, 74, 20);
    SHAPE_drawbright(c, 44, 44, 128);
    SHAPE_drawbright(c, 78, 44, 0);
    WINDOW_setclip(80, 0, 96, 64);
    WINDOW_fillrect(70, 58, 40, 10, WINDOW_rgbtopixel(0xFFFFFF00)); // clipped
    WINDOW_setclip(0, 0, 96, 64);
    rt::expect_golden("gfx2d_composite_" + std::to_string(depth), GRAPH_captureimage());
    WINDOW_destroy(w);
    MEM_free(a);
    MEM_free(b);
    MEM_free(c);
    PALETTE_freeinverse();
  }
}

TEST_F(Gfx2dGolden, TilesFillsAndLinesOnADriverPage)
{
  rt::open_page(16);
  const PloxenEntryTable saved = PLOXEN_entries;
  PLOXEN_entries = PloxenEntryTable{};
  PLOXEN_entries.about = PLXDRV_about;
  PLOXEN_entries.talloc = PLXDRV_talloc;
  PLOXEN_entries.tfree = PLXDRV_tfree;
  PLOXEN_entries.tupdate = PLXDRV_tupdate;
  PLOXEN_entries.settexture = PLXDRV_settexture;
  PLOXEN_entries.setstate = PLXDRV_setstate;
  PLOXEN_entries.getstate = PLXDRV_getstate;
  PLOXEN_entries.drawquad = PLXDRV_drawquad;
  PLOXEN_entries.drawline = PLXDRV_drawline;
  PLOXEN_entries.window = PLXDRV_window;
  PLOXEN_entries.lockwindow = PLXDRV_lockwindow;
  PLOXEN_entries.unlockwindow = PLXDRV_unlockwindow;
  const int dw = GRAPH_displaywidth(), dh = GRAPH_displayheight();
  GRAPH_setdisplaysize(rt::kW, rt::kH);
  // The hidden page as the driver holds it: not locked.
  Window page{};
  page.page = 2;
  page.depth = 16;
  page.type = SHAPE_TYPE_565;
  *WINDOW_current() = page;
  WINDOW_setclip(0, 0, 96, 64);
  Shape *big = shape565(100, 70);
  SHAPE_draw(big, -10, -20); // four tiles
  Shape *c = shape8888(14, 14);
  SHAPE_drawblend(c, 60, 30);
  PLXDRV_settexture(0); // untextured fills and lines
  WINDOW_fillrectf(4.5f, 40.25f, 20.0f, 10.5f, 0xFF3060FF);
  WINDOW_fillrectf(-8.0f, 54.0f, 16.0f, 6.0f, 0xFFFF8000); // cut at the left edge
  WINDOW_framerect(30, 40, 50, 58, 0xFFFFFFFF);
  WINDOW_linef(0, 63, 95, 0, 0xFFFF00FF);
  WINDOW_linef(-50, 10, 200, 30, 0xFF00FFFF);
  WINDOW_linef(-10, -10, -5, 80, 0xFFFFFFFF); // outside: nothing
  // Locked for the capture.
  ASSERT_EQ(WINDOW_hidden(), 1);
  WINDOW_setclip(0, 0, 96, 64);
  rt::expect_golden("gfx2d_driver_page_16", GRAPH_captureimage());
  WINDOW_unset();
  MEM_free(big);
  MEM_free(c);
  BLIT_reset();
  GRAPH_setdisplaysize(dw, dh);
  PLOXEN_entries = saved;
}

// The goldens open in a standard tool with the same pixels as the capture's.
TEST(Gfx2dGoldenFiles, NetpbmReadsThem)
{
  if (tavotest::run_command("command -v tgatoppm").code != 0)
    GTEST_SKIP() << "tgatoppm (Debian netpbm) is not installed";
  for (const char *name : {"gfx2d_composite_8", "gfx2d_composite_16", "gfx2d_composite_32", "gfx2d_driver_page_16"}) {
    SCOPED_TRACE(name);
    const std::string path = rt::golden_path(name);
    const auto tga = tavotest::read_file(path);
    ASSERT_GT(tga.size(), 18u);
    const auto run = tavotest::run_command("tgatoppm '" + path + "' | pnmnoraw");
    ASSERT_EQ(run.code, 0);
    std::istringstream in(run.out);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    ASSERT_EQ(magic, "P3");
    ASSERT_EQ(w, 96);
    ASSERT_EQ(h, 64);
    // Every pixel as the capture stored it, widened to 8 bits.
    const int bits = tga[16];
    const size_t at = 18 + (tga[1] ? 768 : 0);
    int wrong = 0;
    for (int i = 0; i < w * h; i++) {
      int r, g, b;
      in >> r >> g >> b;
      uint32_t pr, pg, pb;
      if (bits == 8) {
        const uint8_t *e = &tga[18 + 3 * tga[at + size_t(i)]];
        pb = e[0], pg = e[1], pr = e[2];
      } else if (bits == 16) {
        const uint32_t v = uint32_t(tga[at + 2 * size_t(i)] | tga[at + 2 * size_t(i) + 1] << 8);
        pr = (v >> 10 & 31) * 255 / 31, pg = (v >> 5 & 31) * 255 / 31, pb = (v & 31) * 255 / 31;
      } else {
        const uint8_t *p = &tga[at + 4 * size_t(i)];
        pb = p[0], pg = p[1], pr = p[2];
      }
      wrong += std::abs(r * 255 / max - int(pr)) > 1 || std::abs(g * 255 / max - int(pg)) > 1 ||
               std::abs(b * 255 / max - int(pb)) > 1;
    }
    EXPECT_EQ(wrong, 0);
  }
}

} // namespace
