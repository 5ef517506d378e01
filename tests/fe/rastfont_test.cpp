// The front end's rasterizer font drivers against a fake driver: page sizes,
// the texels of each coverage in 4444 and 8888, and the two draw paths'
// texture coordinates and colour.
#include "pc/source/fe/rastfont.h"
#include "pc/source/fe/softfont.h"

#include "drivers/ploxen_abi.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

uint32_t g_caps[13];
PloxenAbout g_about;
uintptr_t g_next;
std::vector<PloxenVertex> g_mesh;

const PloxenAbout *fakeAbout() { return &g_about; }
// Gives a new non-zero handle per call; the counter is not reset between tests.
uintptr_t fakeTalloc(int32_t, int32_t, int32_t, int32_t, int32_t) { return ++g_next; }
void fakeTfree(uintptr_t) {}
void fakeTupdate(uintptr_t, const void *, const void *) {}
void fakeSettexture(uintptr_t) {}
int32_t fakeSetstate(int32_t, intptr_t) { return 1; }
// Copies the four vertices of each quad, so the test can look at them after the draw call has
// returned.
void fakeMesh(int32_t quads, PloxenVertex *v, const uint32_t *) { g_mesh.assign(v, v + 4 * quads); }

// The parameter says whether the fake driver offers 4444 textures; 8888 is on offer either way, so
// false exercises the fallback.
class Rastfont : public testing::TestWithParam<bool> {
protected:
  void SetUp() override
  {
    std::memset(g_caps, 0, sizeof g_caps);
    g_caps[PLOXEN_TEXTURE_ARGB_8888] = 1;
    g_caps[PLOXEN_TEXTURE_ARGB_4444] = GetParam() ? 1 : 0;
    g_about = PloxenAbout{};
    g_about.nformats = 12;
    g_about.formatcaps = g_caps;
    // Clears the whole table first, so entries not set below stay null.
    PLOXEN_entries = PloxenEntryTable{};
    PLOXEN_entries.about = fakeAbout;
    PLOXEN_entries.talloc = fakeTalloc;
    PLOXEN_entries.tfree = fakeTfree;
    PLOXEN_entries.tupdate = fakeTupdate;
    PLOXEN_entries.settexture = fakeSettexture;
    PLOXEN_entries.setstate = fakeSetstate;
    PLOXEN_entries.drawquadmesh = fakeMesh;
  }
  void TearDown() override
  {
    // Comes before the table is cleared, so that driver calls made during the reset would still
    // find the fakes.
    DTEX_reset();
    PLOXEN_entries = PloxenEntryTable{};
  }
};

TEST_P(Rastfont, PageSizesAndTexels)
{
  // The page is square and follows the longer side, rounded up to a power of two: 100 gives 128
  // and 20 gives 32, while 300 is held to 256.
  EXPECT_EQ(RASTFONTpageSize(100, 40), 128);
  EXPECT_EQ(RASTFONTpageSize(20, 10), 32);
  EXPECT_EQ(RASTFONTpageSize(300, 20), 256);
  // 4 x 2 glyph picture: coverage 0, 15, 8, 1 / 15, 15, 15, 15.
  const uint8_t image[] = {0x0F, 0x81, 0xFF, 0xFF};
  auto *page = static_cast<RastfontPage *>(RASTFONTcreatePage(4, 2));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->texture, nullptr);
  EXPECT_EQ(page->size, 32);
  EXPECT_EQ(page->format, GetParam() ? PLOXEN_TEXTURE_ARGB_4444 : PLOXEN_TEXTURE_ARGB_8888);
  // Each image byte packs two pixels, the left one in the high nibble: 0x81 is coverage 8, then 1.
  RASTFONTupdatePage(page, image, nullptr);
  const Shape *img = page->texture->image;
  const uint8_t *px = SHAPE_pixels(img);
  if (GetParam()) {
    ASSERT_EQ(img->type, SHAPE_TYPE_4444);
    uint16_t t[4];
    std::memcpy(t, px, 8);
    EXPECT_EQ(t[0], 0x0FFF) << "clear white";
    EXPECT_EQ(t[1], 0xFFFF) << "opaque white";
    // Coverage goes straight into the four alpha bits, and the colour stays white whatever the
    // coverage.
    EXPECT_EQ(t[2], 0x8FFF);
    EXPECT_EQ(t[3], 0x1FFF);
  } else {
    ASSERT_EQ(img->type, SHAPE_TYPE_8888);
    uint32_t t[4];
    std::memcpy(t, px, 16);
    EXPECT_EQ(t[0], 0x00FFFFFFu);
    EXPECT_EQ(t[1], 0xFFFFFFFFu);
    // Four-bit coverage widens to eight bits by repeating the nibble: 8 becomes 0x88, so 15
    // reaches a full 0xFF.
    EXPECT_EQ(t[2], 0x88FFFFFFu);
    EXPECT_EQ(t[3], 0x11FFFFFFu);
  }
  RASTFONTdestroyPage(page);
}

TEST_P(Rastfont, MeshDrawScalesCoordinatesAndTakesTheTextColour)
{
  auto *page = RASTFONTcreatePage(100, 40);
  // The draw call takes neither page nor colour, so both are set beforehand.
  RASTFONTselectPage(page);
  SOFTFONTsetColour(0xFF336699);
  // Texture coordinates go in as texels, and the vertex colours start at zero, so the colour
  // checked below must come from the draw path.
  PloxenVertex q[4] = {};
  q[1].u = 64;
  q[2].u = 64;
  q[2].v = 32;
  q[3].v = 32;
  const uint32_t idx[4] = {0, 1, 2, 3};
  RASTFONT_meshDriver.draw(1, q, idx);
  ASSERT_EQ(g_mesh.size(), 4u);
  // The 100 x 40 page gets a 128 texture, so 64 / 128 = 0.5 and 32 / 128 = 0.25; v is divided by
  // the texture's side, not by the 40 asked for.
  EXPECT_FLOAT_EQ(g_mesh[2].u, 0.5f);
  EXPECT_FLOAT_EQ(g_mesh[2].v, 0.25f);
  EXPECT_EQ(g_mesh[0].colour, 0xFF336699u);
  RASTFONTdestroyPage(page);
}

INSTANTIATE_TEST_SUITE_P(Formats, Rastfont, testing::Bool());

} // namespace
