// Texture pages, slots and layouts.
#include "tests/t3d/t3d_fixture.h"

using namespace t3t;

namespace {

// Parses page layouts given as text and checks the pages, slots and textures made from them. The
// path is to parse a layout, claim slots by name, set shapes on them, create the textures, copy
// the pixels in and upload; each test goes as far as its check needs. TM_init empties the tables,
// so a test may call it again to start over.
class Pages : public Engine {
protected:
  // The driver is bound before the page tables are set up. TearDown goes the other way, pages
  // first and the engine last.
  void SetUp() override
  {
    Engine::SetUp();
    bindRecorder(false);
    TM_init(8, 16, 0);
  }
  void TearDown() override
  {
    TM_shutdown();
    Engine::TearDown();
  }
};

// Two slots share the name a, and the first has odd sizes and offsets, so that halving has to
// round. A closing brace ends a slot, a page and, last, the layout.
const char kLayout[] = "TPAGE\nNAME=one\nWIDTH=64\nHEIGHT=64\nMIPMAPS=2\nTYPE=RGB_565\n"
                       "TSLOT\nNAME=a\nWIDTH=21\nHEIGHT=10\nUOFFSET=5\nVOFFSET=7\n}\n"
                       "TSLOT\nNAME=a\nWIDTH=64\nHEIGHT=32\nUOFFSET=0\nVOFFSET=32\n}\n"
                       "  unknown words are skipped\n}\n"
                       "TPAGE\nNAME=two\nWIDTH=128\nHEIGHT=128\nTSLOT\nNAME=b\nWIDTH=8\nHEIGHT=8\n}\n}\n}\n";

TEST_F(Pages, LayoutsAtFullAndHalfSize)
{
  for (int half : {0, 1}) {
    SCOPED_TRACE(half);
    TM_init(8, 16, 0);
    EXPECT_EQ(TM_parseLayout(kLayout, half, "test"), 2);
    const TexturePage *p = TM_getPage(TM_firstPage());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "one");
    EXPECT_EQ(p->width, half ? 32 : 64);
    EXPECT_EQ(p->type, PLOXEN_TEXTURE_RGB_565);
    const TextureSlot *s = TM_getSlot(TM_findSlot("a"));
    // Halves round down: 21 to 10, 5 to 2 and 7 to 3.
    EXPECT_EQ(s->width, half ? 10 : 21);
    EXPECT_EQ(s->uoffset, half ? 2 : 5);
    EXPECT_EQ(s->voffset, half ? 3 : 7);
    EXPECT_EQ(TM_getSlot(TM_findSlot("b"))->page->width, half ? 64 : 128);
  }
}

TEST_F(Pages, ClaimingAndLayerRectangles)
{
  TM_parseLayout(kLayout, 0);
  // Slots of one name are claimed in layout order, so a is the 21 x 10 one and b the 64 x 32 one.
  const int a = TM_claimSlot("a"), b = TM_claimSlot("a");
  EXPECT_NE(a, b);
  EXPECT_EQ(TM_claimSlot("a"), TM_NONE);
  EXPECT_EQ(int16_t(TM_findSlot("zz")), -1);
  // A 64 x 32 slot with a 128 x 64 base: (16, 8, 32, 32) maps to (8, 4, 16, 16).
  Shape *base = SHAPE_create(128, 64, 32, 0), *over = SHAPE_create(32, 32, 32, 0);
  // The base goes in first: the next layer's rectangle is given in base pixels and scaled by slot
  // over base, here 64 / 128.
  TM_setSlotShape(b, 0, base, nullptr, 0, 0, 0, 0);
  TM_setSlotShape(b, 1, over, nullptr, 16, 8, 32, 32);
  const SlotImage &l = TM_getSlot(b)->layers[1];
  EXPECT_EQ(l.x * 1000 + l.y * 100 + l.width, 8 * 1000 + 4 * 100 + 16);
  EXPECT_EQ(l.height, 16);
  EXPECT_TRUE(TM_getSlot(b)->page->flags & TM_PAGE_REFILL);
  // On a half-size page the same gives (4, 2, 8, 8).
  TM_init(8, 16, 0);
  TM_parseLayout(kLayout, 1);
  // The first claim only uses up the small slot, so that h2 is the large one, 32 x 16 here; the
  // scale is then 32 / 128.
  const int h = TM_claimSlot("a"), h2 = TM_claimSlot("a");
  (void)h;
  TM_setSlotShape(h2, 0, base, nullptr, 0, 0, 0, 0);
  TM_setSlotShape(h2, 1, over, nullptr, 16, 8, 32, 32);
  const SlotImage &hl = TM_getSlot(h2)->layers[1];
  EXPECT_EQ(hl.x * 1000 + hl.y * 100 + hl.width, 4 * 1000 + 2 * 100 + 8);
  MEM_free(base);
  MEM_free(over);
}

TEST_F(Pages, ReleasingASlotKeepsAPageOthersUse)
{
  TM_parseLayout(kLayout, 0);
  const int first = TM_findSlot("a");
  TM_releaseSlot(first);
  EXPECT_NE(TM_getPage(0), nullptr); // the second "a" is still on page one
  // The same name now finds the second slot, the page's last user; with it gone the page goes too.
  TM_releaseSlot(TM_findSlot("a"));
  EXPECT_EQ(TM_getPage(0), nullptr);
}

TEST_F(Pages, BadLayoutsAreReportedWithTheirName)
{
  char why[256];
  // A 100 x 100 page is square but no power of two, a 64 x 32 one isn't square, and a slot 32 wide
  // at 40 ends at 72 on a page 64 wide.
  struct Case {
    const char *text, *message;
  } cases[] = {
      {"TPAGE\nNAME=p\nWIDTH=100\nHEIGHT=100\n}\n}\n", "not square with a power-of-two side"},
      {"TPAGE\nNAME=p\nWIDTH=64\nHEIGHT=32\n}\n}\n", "not square"},
      {"TPAGE\nNAME=p\nWIDTH=64\nHEIGHT=64\nTSLOT\nNAME=s\nWIDTH=32\nHEIGHT=32\nUOFFSET=40\n}\n}\n}\n",
       "lies outside page p"},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(TM_checkLayout(c.text, why));
    EXPECT_NE(std::strstr(why, c.message), nullptr) << why;
  }
  EXPECT_TRUE(TM_checkLayout(kLayout, why));
  // Without its closing "}" a layout ends at the end of its text.
  TM_init(8, 16, 0);
  EXPECT_EQ(TM_parseLayout("TPAGE\nNAME=open\nWIDTH=32\nHEIGHT=32\nTSLOT\nNAME=x", 0), 1);
  EXPECT_NE(TM_findSlot("x"), TM_NONE);
  // More pages than the table: skipped with a message naming the layout.
  TM_init(1, 4, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TM_parseLayout(kLayout, 0, "full.tpl"), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("full.tpl"), std::string::npos);
}

TEST_F(Pages, MipLevelsDropOneOnAHalfSizePage)
{
  DTEX_init(1 << 20);
  PLOXEN_entries.talloc = [](int32_t, int32_t, int32_t, int32_t, int32_t) -> uintptr_t { return 100; };
  TM_init(8, 16, 0);
  TM_parseLayout(kLayout, 1);
  TM_markAllDirty();
  TM_createTextures();
  // The layout asks for 2 mips, but the half-size page starts one level lower: 32 and 16 remain,
  // and 16 is also the smallest level at full size.
  EXPECT_EQ(TM_getPage(0)->mips, 1);
  EXPECT_NE(TM_getPage(0)->texture, nullptr);
  EXPECT_EQ(TM_pageBytes(TM_getPage(0)), size_t(2 * (32 * 32 * 2 + 16 * 16 * 2)));
}

} // namespace

namespace {

class MipPages : public t3t::Engine {
protected:
  void TearDown() override
  {
    TM_shutdown();
    Engine::TearDown();
  }
};

// A shape with two mip levels put at (32, 16) of a 64 x 64 page lands at
// (32, 16), (16, 8) and (8, 4) of the page's three levels.
TEST_F(MipPages, MipChainsKeepTheirPlaceOnEveryLevel)
{
  t3t::bindRaster(16);
  ASSERT_EQ(DTEX_init(1 << 20), 1);
  TM_init(4, 8, 0);
  ASSERT_EQ(TM_parseLayout("TPAGE\nNAME=mip\nWIDTH=64\nHEIGHT=64\nTYPE=RGB_565\n"
                           "TSLOT\nNAME=m\nWIDTH=8\nHEIGHT=8\nUOFFSET=32\nVOFFSET=16\n}\n}\n}\n",
                           0),
            1);
  // A 16-byte header, then 8 x 8, 4 x 4 and 2 x 2 texels of two bytes: 184 bytes in all.
  Shape *s = static_cast<Shape *>(MEM_alloc("mipshape", 16 + (64 + 16 + 4) * 2, 0));
  std::memset(s, 0, 16);
  s->type = SHAPE_TYPE_565;
  s->width = 8;
  s->height = 8;
  // The number of mip levels below the full size is kept from bit 28 up.
  s->placement = 2u << 28;
  auto *px = reinterpret_cast<uint16_t *>(SHAPE_pixels(s));
  for (int i = 0; i < 64 + 16 + 4; i++)
    px[i] = i < 64 ? 0x1111 : i < 80 ? 0x2222 : 0x3333;
  const int slot = TM_claimSlot("m");
  TM_setSlotShape(slot, 0, s, nullptr, 0, 0, 0, 0);
  TexturePage *p = TM_getPage(TM_firstPage());
  EXPECT_EQ(p->mips, 2);
  TM_createTextures();
  ASSERT_NE(p->texture, nullptr);
  CopyMipMap();
  DynTextureInfo info{};
  ASSERT_EQ(DTEX_getinfo(p->texture, &info), 1);
  ASSERT_EQ(info.format, PLOXEN_TEXTURE_RGB_565);
  // The levels lie one after another: level 1 starts at texel 64 * 64 = 4096 and level 2 at 4096 +
  // 32 * 32 = 5120. Each check adds row * width + column, and the zeros lie just outside the
  // shape's edge.
  const auto *t = reinterpret_cast<const uint16_t *>(info.pixels);
  EXPECT_EQ(t[16 * 64 + 32], 0x1111);
  EXPECT_EQ(t[16 * 64 + 31], 0);
  EXPECT_EQ(t[64 * 64 + 8 * 32 + 16], 0x2222);
  EXPECT_EQ(t[64 * 64 + 11 * 32 + 19], 0x2222); // the level's last texel
  EXPECT_EQ(t[64 * 64 + 8 * 32 + 15], 0);
  EXPECT_EQ(t[64 * 64 + 32 * 32 + 4 * 16 + 8], 0x3333);
  EXPECT_EQ(t[64 * 64 + 32 * 32 + 4 * 16 + 10], 0);
  MEM_free(s);
}

} // namespace

namespace {

// The match's order: pages made, filled and uploaded while loading, then the
// frame's preparation. The textures must stay on the driver after it.
TEST_F(Pages, FirstFramePreparationKeepsTheUploadedPages)
{
  DTEX_init(1 << 20);
  static uintptr_t next;
  // Each allocation gets its own non-zero address, from 101 up; a handle of 0 is what the last
  // check takes for a texture no longer on the driver.
  next = 100;
  PLOXEN_entries.talloc = [](int32_t, int32_t, int32_t, int32_t, int32_t) -> uintptr_t { return ++next; };
  T3D_resetRenderStates(); // the display opens
  TM_init(8, 16, 0);
  ASSERT_EQ(TM_parseLayout(kLayout, 0, "test"), 2);
  TM_markAllDirty();
  TM_createTextures();
  CopyMipMap();
  EXPECT_EQ(TM_uploadAll(), 1);
  for (int frame = 0; frame < 3; frame++) {
    SCOPED_TRACE(frame);
    T3D_prepareTextures();
    for (int i = TM_firstPage(); i >= 0; i = TM_nextPage(i)) {
      ASSERT_NE(TM_getPage(i)->texture, nullptr);
      EXPECT_NE(TM_getPage(i)->texture->handle, 0u) << TM_getPage(i)->name;
    }
  }
}

} // namespace
