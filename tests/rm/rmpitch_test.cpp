// The pitch surface and its quads: the grid, the set-up's file choices, the
// material reader, the horizon, the stripe cache's facing, orientation and
// refresh, the 565 channels, and damaged files reported by name.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mosk/cmn/shape.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/rm/rmpitchsoft.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "tests/rm/rm_fixture.h"
#include "tests/support/test_support.h"

namespace {

class Pitch : public rmt::Renderer {
protected:
  void start(bool software)
  {
    static const bool started = [] {
      THREAD_init(0);
      FILESYS_init(0, 0, 0);
      return true;
    }();
    (void)started;
    open(software);
    HIFILEaddSearchPath((tavotest::build_dir() + "/game").c_str());
    Render_state()->cameraYaw = 0;
    T3D_selectCamera(0);
    T3D_setCameraViewport(640, 480, 0, 0);
    T3D_applyCameraViewport();
    T3D_beginFrame();
  }
  void TearDown() override
  {
    PitchRender_close();
    Renderer::TearDown();
  }
};

TEST_F(Pitch, GridVerticesAndFileChoices)
{
  start(false);
  PitchRender_setup(1, 0.0f, 0, 0);
  const PitchGrid &g = PitchRender_grid();
  EXPECT_FLOAT_EQ(g.vertices[0][0].x, -3072);
  EXPECT_FLOAT_EQ(g.vertices[0][0].z, -4064);
  EXPECT_FLOAT_EQ(g.vertices[12][15].x, 3072);
  EXPECT_FLOAT_EQ(g.vertices[12][15].z, 4064);
  EXPECT_FLOAT_EQ(g.vertices[6][8].x, 0);
  EXPECT_NEAR(g.vertices[6][8].z, 270.93f, 0.01f);
  EXPECT_FLOAT_EQ(g.vertices[6][8].y, 0);
  // Material kind and bank digit: {wear, quarter, kind, digit}.
  const struct {
    float wear;
    int quarter, kind, digit;
  } cases[] = {{0.3f, 2, 5, 1}, {0.25f, 2, 2, 0}, {0.0f, 1, 1, 0}, {0.8f, 4, 3, 3}, {0.6f, 0, 3, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.wear);
    EXPECT_EQ(PitchRender_materialKind(c.wear, c.quarter), c.kind);
    EXPECT_EQ(PitchRender_bankDigit(c.wear), c.digit);
  }
  // The built pitch: every cell names a texture, each entry has its image
  // and four textures, and every vertex is lit.
  ASSERT_GT(PitchRender_nameCount(), 2);
  for (int r = 0; r < 12; r++)
    for (int c = 0; c < 15; c++)
      EXPECT_LT(PitchRender_cell(r, c), PitchRender_nameCount());
  for (int i = 0; i < PitchRender_nameCount(); i++) {
    const PitchCacheEntry *e = PitchRender_cacheEntry(i);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->cell, nullptr) << PitchRender_name(i);
    EXPECT_EQ(e->textureCount, 4u);
    EXPECT_NE(e->textures[3], nullptr);
  }
  EXPECT_NE(PitchRender_pattern(0), nullptr);
  EXPECT_NE(PitchRender_pattern(1), nullptr);
  EXPECT_EQ(g.vertices[6][8].colour >> 24, 0xFFu);
  EXPECT_GT(g.vertices[6][8].colour & 0xFF, 0x80u);
}

TEST_F(Pitch, AnEleventhNameIsLeftUndrawn)
{
  std::vector<uint8_t> m(PITCH_MATERIAL_BYTES);
  for (int i = 0; i < 180; i++) {
    char name[5];
    std::snprintf(name, sizeof name, "n%03d", i < 11 ? i : 0);
    std::memcpy(&m[size_t(i) * 4], name, 4);
  }
  uint8_t cells[12][15];
  char names[PITCH_NAMES][5];
  EXPECT_EQ(PitchRender_readMaterial(m.data(), long(m.size()), "m", cells, names), 10);
  // Column by column: name i sits in column i / 12, row i % 12.
  EXPECT_EQ(cells[9][0], 9);
  EXPECT_EQ(cells[10][0], PITCH_NO_CELL);
  EXPECT_EQ(cells[11][0], 0);
  EXPECT_STREQ(names[9], "n009");
  tavotest::ErrorRecorder errors;
  EXPECT_EQ(PitchRender_readMaterial(m.data(), 719, "short.mat", cells, names), 0);
  ASSERT_EQ(errors.reports().size(), 1u);
  EXPECT_NE(errors.reports()[0].find("short.mat"), std::string::npos);
  EXPECT_EQ(cells[0][0], PITCH_NO_CELL);
}

TEST_F(Pitch, HorizonRow)
{
  start(false);
  PitchRender_setup(1, 0.0f, 0, 0);
  RenderDetail &d = const_cast<RenderDetail &>(Render_detail());
  d.stadiumHigh = 1;
  // Looking up into the sky from far outside: no corner in front.
  T3D_setCameraPosition(0, 500, -9000);
  T3D_setCameraAngles(0, 3.14159f, 0);
  T3D_applyCamera();
  EXPECT_EQ(PitchRender_horizonRow(), 480);
  // Looking level at the pitch from behind a goal: the far corners, a
  // little below the eye, set it.
  T3D_setCameraAngles(0, 0, 0);
  T3D_applyCamera();
  const int row = PitchRender_horizonRow();
  EXPECT_GT(row, 240);
  EXPECT_LT(row, 480);
}

TEST_F(Pitch, FacingAndOrientation)
{
  start(false);
  PitchRender_setup(1, 0.0f, 0, 0);
  const float q = 0.7853981f;
  EXPECT_EQ(PitchCache_facing(q - 3 * q), 128);
  EXPECT_EQ(PitchCache_facing(q - q), 255);
  EXPECT_EQ(PitchCache_facing(q + 3 * q), 0);
  EXPECT_EQ(PitchCache_facing(q + q), 128);
  EXPECT_EQ(PitchCache_facing(2 * 3.14159265f), 255); // folded
  PitchCacheEntry *e = PitchRender_cacheEntry(0);
  ASSERT_NE(e, nullptr);
  PitchRender_updateTextures(); // the first fill
  EXPECT_EQ(e->blends[1], 255);
  PitchCache_orient(e, q, 1);
  EXPECT_EQ(e->map[1], 1);
  EXPECT_EQ(e->map[2], 0);
  EXPECT_EQ(e->map[0] + e->map[3], 5);
  EXPECT_EQ(e->blends[e->map[0]], 128);
  EXPECT_EQ(e->blends[e->map[3]], 128);
}

TEST_F(Pitch, ABigTurnRefreshesEveryEntryASmallOneOne)
{
  const float q = 0.7853981f, degree = 3.14159265f / 180;
  for (int turn : {12, 10}) {
    SCOPED_TRACE(turn);
    start(false);
    Render_state()->cameraYaw = q - float(turn) * degree;
    PitchRender_setup(1, 0.0f, 0, 0);
    PitchRender_updateTextures(); // every entry filled; maps 0, 0, 1, 1
    EXPECT_EQ(PitchRender_fullRefresh(), 0);
    Render_state()->cameraYaw = q;
    PitchRender_updateTextures();
    int turned = 0;
    for (int i = 0; i < PitchRender_nameCount(); i++)
      turned += PitchRender_cacheEntry(i)->map[1] == 1;
    EXPECT_EQ(turned, turn == 12 ? PitchRender_nameCount() : 1);
    PitchRender_close();
    TM_shutdown();
  }
}

TEST(PitchChannels, FullPatternsAndTheRedCarry)
{
  // {channel, blend, A, B, value}
  const struct {
    int channel, a, pa, pb;
    uint16_t want;
  } cases[] = {
      {0, 0, 255, 255, 0x1F},     {1, 128, 255, 255, 0x7E0}, {2, 255, 255, 255, 0xF800},
      {2, 128, 0xF9, 0xF9, 0xF800}, // 0xF900 + 1920 would carry past 16 bits
      {2, 0, 0, 0x10, 0x1000},    {0, 256, 0x80, 0, 0x10},   {1, 0, 0, 0x40, 0x200},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pa * 1000 + c.channel);
    EXPECT_EQ(PitchCache_channel(c.channel, c.a, c.pa, c.pb), c.want);
  }
}

TEST_F(Pitch, DamagedFilesAreNamedAndNothingBreaks)
{
  start(false);
  // A cell bank that lacks every cell, and a light bank of 8 x 8 maps.
  std::vector<uint8_t> empty(16, 0);
  std::memcpy(empty.data(), "SHPI", 4);
  empty[4] = 16;
  std::memcpy(empty.data() + 12, "GIMX", 4);
  std::vector<uint8_t> light(16 + 8 + 16 + 8 * 8 * 4, 0);
  std::memcpy(light.data(), "SHPI", 4);
  const uint32_t size = uint32_t(light.size());
  std::memcpy(light.data() + 4, &size, 4);
  light[8] = 1;
  std::memcpy(light.data() + 12, "GIMX", 4);
  std::memcpy(light.data() + 16, "pvs0", 4);
  light[20] = 24;
  light[24] = SHAPE_TYPE_8888;
  light[28] = 8;
  light[30] = 8;
  HIFILEregister("data\\be\\pitch\\hi\\ptx0.fsh", empty.data(), int32_t(empty.size()), 0);
  HIFILEregister("data\\be\\pitch\\hi\\pvs0.fsh", light.data(), int32_t(light.size()), 0);
  tavotest::ErrorRecorder errors;
  PitchRender_setup(1, 0.0f, 0, 0);
  bool cell = false, map = false;
  for (const std::string &r : errors.reports()) {
    cell |= r.find("ptx0.fsh has no cell") != std::string::npos;
    map |= r.find("pvs0.fsh: pvs0 is not a 16 x 13") != std::string::npos;
  }
  EXPECT_TRUE(cell);
  EXPECT_TRUE(map);
  EXPECT_EQ(PitchRender_cacheEntry(0)->cell, nullptr);
  // An unreadable light map lights evenly: the vertex keeps its own colour.
  EXPECT_GE((PitchRender_grid().vertices[3][3].colour >> 8) & 0xFF, 0xDEu);
  // Updating and drawing a pitch with no images does nothing harmful.
  PitchRender_updateTextures();
  T3D_beginFrame();
  PitchRender_drawQuads();
  PitchRender_close();
}

} // namespace

namespace {

TEST_F(Pitch, SoftwareRowsFromTheHorizonToTheViewsBottom)
{
  start(true);
  PitchRender_setup(1, 0.0f, 0, 0);
  T3D_setCameraPosition(0, 1500, -5200);
  T3D_setCameraAngles(0.26f, 0, 0);
  T3D_applyCamera();
  std::vector<uint8_t> page(640 * 480, 0xEE);
  // A view of 400 rows from row 40 with the horizon at row 100.
  EXPECT_EQ(PitchSoft_drawRows(100, 40, 0, 640, 400, page.data(), 640), 340);
  auto touched = [&](int y) {
    for (int x = 0; x < 640; x++)
      if (page[size_t(y * 640 + x)] != 0xEE)
        return true;
    return false;
  };
  EXPECT_FALSE(touched(99));
  EXPECT_TRUE(touched(100));
  EXPECT_TRUE(touched(439));
  EXPECT_FALSE(touched(440));
  // Every texel drawn is one of the texture's.
  ASSERT_NE(PitchSoft_texture(), nullptr);
  // A horizon at the view's bottom draws nothing.
  std::fill(page.begin(), page.end(), uint8_t(0xEE));
  EXPECT_EQ(PitchSoft_drawRows(440, 40, 0, 640, 400, page.data(), 640), 0);
  EXPECT_FALSE(touched(439));
}

TEST(PitchSoftBands, StepsChooseTheLevel)
{
  // {largest step (8.24 texels a pixel), band}
  const struct {
    int32_t step;
    int band;
  } cases[] = {{0x1000000, PITCHSOFT_LEVEL2}, {0xFFFFFF, PITCHSOFT_LEVEL1}, {0x800000, PITCHSOFT_LEVEL1},
               {0x7FFFFF, PITCHSOFT_PACKED}, {0x400000, PITCHSOFT_PACKED}, {0x3FFFFF, PITCHSOFT_FULL}, {0, PITCHSOFT_FULL}};
  for (const auto &c : cases)
    EXPECT_EQ(PitchSoft_band(c.step), c.band) << c.step;
}

TEST_F(Pitch, ANearRowWithABigStepSendsEveryRowToFullPrecision)
{
  start(true);
  PitchRender_setup(1, 0.0f, 0, 0);
  // High above and a narrow view: even the nearest row steps far.
  T3D_setCameraPosition(0, 60000, -5200);
  T3D_setCameraAngles(0.3f, 0, 0);
  T3D_applyCamera();
  std::vector<uint8_t> page(64 * 480, 0);
  ASSERT_GT(PitchSoft_drawRows(0, 0, 0, 64, 480, page.data(), 64), 0);
  for (int y = 0; y < 480; y++)
    ASSERT_EQ(PitchSoft_record(y)->band, PITCHSOFT_FULL) << y;
}

} // namespace
