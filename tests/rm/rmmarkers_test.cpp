// The marker pass on the built spot model and marker images: ground spots
// take the image of their kind, button icons are 25-pixel squares at any
// distance and none behind the camera, border arrows sit on the border
// pointing at an off-screen player (also behind the camera) and are not
// drawn in a shoot-out, and the passes split the kinds.
#include <array>
#include <cmath>
#include <memory>

#include "pc/source/match/matchcore.h"
#include "pc/source/rm/rmindic.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"
#include "tests/rm/rm_fixture.h"

using namespace rmt;

namespace {

constexpr int kWidth = 640, kHeight = 480;

class MarkerPass : public Renderer {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    t3t::bindRaster(16);
    DTEX_init(1 << 20);
    TM_init(80, 600, 1);
    RESLISTinstallMatchFiles();
    RenderDetailInput in{};
    in.mhz = 500;
    in.physKb = 65536;
    in.textureKb = 16384;
    in.detailOption = 100;
    in.sizeOption = 10;
    in.screenWidth = kWidth;
    in.screenHeight = kHeight;
    Render_decideDetail(in);
    const struct {
      int entry;
      const char *path;
    } names[] = {{20, "enviro/spot.t3d"}, {21, "enviro/indic.fsh"}, {22, "enviro/indic.tpl"}};
    for (const auto &n : names)
      files.push_back(std::make_unique<LoadedFile>(n.entry, built(n.path)));
    Indicators_open();
    TM_createTextures();
    Indicators_prepareTextures();
    T3D_selectCamera(0);
    T3D_setCameraViewport(kWidth, kHeight, 0, 0);
    T3D_setCameraAngles(0.5f, 0.0f, 0);
    T3D_setCameraPosition(0, 600, -900);
    T3D_setCameraFov(0.6f);
    T3D_applyCamera();
    T3D_beginFrame();
    Indicator_resetCounts();
    Match_clock()->periodKind = 0;
    RenderPlayers_clearRecords();
  }
  void TearDown() override
  {
    Match_clock()->periodKind = 0;
    RenderPlayers_clearRecords();
    Indicators_close();
    files.clear();
    Renderer::TearDown();
  }
  // The view-space point of a ground point (z measured from the eye).
  static void view(float x, float z, float out[3])
  {
    const float p[3] = {x, 0, z};
    T3D_toView(p, out);
    out[2] += T3D_projection().d;
  }
  std::vector<std::unique_ptr<LoadedFile>> files;
};

TEST_F(MarkerPass, GroundSpotsTakeTheirKindsImage)
{
  ASSERT_NE(Indicator_spotObject(), 0);
  const struct {
    int kind;
    float value;
    const char *slot;
  } cases[] = {{1, 0, "poss"}, {2, 0, "plyr"}, {4, 0, "dftc"}, {5, 0.3f, "psav"}, {18, 0.05f, "ftem"},
               {18, 0.5f, "ftp4"}, {18, 1.0f, "ftp8"}, {19, 0, "injr"}, {20, 0, "trgt"}};
  int spots = 0;
  for (const auto &c : cases) {
    ASSERT_NE(TM_findSlot(c.slot), TM_NONE) << c.slot;
    const long before = T3D_drawCounts().triangles;
    Indicator_draw(100, 200, c.kind, 1, c.value);
    EXPECT_EQ(Indicator_counts().spots, ++spots) << c.slot;
    EXPECT_EQ(Indicator_counts().lastSpotSlot, TM_findSlot(c.slot)) << c.slot;
    EXPECT_GT(T3D_drawCounts().triangles, before) << c.slot;
  }
  // Kind 0 and kinds out of range draw nothing.
  for (int kind : {0, -1, 21, 400})
    Indicator_draw(100, 200, kind, 1, 0);
  EXPECT_EQ(Indicator_counts().spots, spots);
  EXPECT_EQ(Indicator_counts().icons + Indicator_counts().arrows, 0);
}

TEST_F(MarkerPass, ButtonIconsAreTwentyFivePixelsAtAnyDistanceAndNoneBehind)
{
  for (float z : {0.0f, 1500.0f, 3000.0f}) {
    Indicator_draw(0, z, 6, 0, 0);
    EXPECT_FLOAT_EQ(Indicator_counts().lastSize, 25.0f);
  }
  EXPECT_EQ(Indicator_counts().icons, 3);
  // Behind the camera: no icon.
  float v[3];
  view(0, -3000, v);
  ASSERT_LT(v[2], 0.0f);
  Indicator_draw(0, -3000, 11, 0, 0);
  EXPECT_EQ(Indicator_counts().icons, 3);
}

TEST_F(MarkerPass, BorderArrowsPointAtThePlayerAlsoBehindTheCamera)
{
  const float border = float(MARKER_BORDER);
  float port[4];
  T3D_getViewport(port);
  const float right = port[0] + port[2], bottom = port[1] + port[3];
  // Far off to the right, in front, then behind the camera on the right
  // (the view's x turned to the screen's by the projection's scale).
  ScreenPoint p;
  ASSERT_TRUE(Indicator_projectPoint(std::array<float, 3>{-8000, 0, 1000}.data(), &p));
  ASSERT_GT(p.x, right);
  Indicator_draw(-8000, 1000, 16, 2, 0);
  ASSERT_EQ(Indicator_counts().arrows, 1);
  BorderArrow a = Indicator_counts().lastArrow;
  EXPECT_NEAR(a.at.x, right - border, 0.01f);
  EXPECT_GT(std::cos(a.angle), 0.9f);
  float v[3];
  view(-3000, -4000, v);
  ASSERT_LT(v[2], 0.0f);
  ASSERT_GT(v[0] * T3D_projection().sx, 0.0f);
  Indicator_draw(-3000, -4000, 17, 2, 0);
  ASSERT_EQ(Indicator_counts().arrows, 2);
  a = Indicator_counts().lastArrow;
  EXPECT_GT(a.at.x, port[0] + port[2] / 2);
  EXPECT_GT(std::cos(a.angle), 0.0f);
  EXPECT_GE(a.at.x, port[0] + border - 0.01f);
  EXPECT_GE(a.at.y, port[1] + border - 0.01f);
  EXPECT_LE(a.at.x, right - border + 0.01f);
  EXPECT_LE(a.at.y, bottom - border + 0.01f);
  // A penalty shoot-out draws none.
  Match_clock()->periodKind = PERIOD_SHOOTOUT;
  Indicator_draw(-8000, 1000, 16, 2, 0);
  EXPECT_EQ(Indicator_counts().arrows, 2);
}

TEST_F(MarkerPass, PassesSplitTheKinds)
{
  // Person 0: a disc, buttons and a power marker; person 1 (not drawn: the
  // player draw gave him no level) an arrow; person 2 hidden.
  PlayerRenderRecord &a = *RenderPlayers_record(0), &b = *RenderPlayers_record(1), &c = *RenderPlayers_record(2);
  a.visible = b.visible = 1;
  a.slot[0] = {1, 0, 0};
  a.slot[1] = {10, 6, 0};
  a.slot[2] = {18, 0, 0.4f};
  b.x = -8000, b.z = 1000;
  b.slot[1] = {16, 3, 0};
  c.visible = 0;
  c.slot[0] = {2, 0, 0};
  ASSERT_LT(RenderPlayers_drawnLevelOf(1), 0);
  Render_state()->targetFlag = 1;
  RenderPlayers_drawIndicators(0);
  EXPECT_EQ(Indicator_counts().spots, 3); // disc, power marker, target
  EXPECT_EQ(Indicator_counts().icons + Indicator_counts().arrows, 0);
  Render_state()->targetFlag = 0;
  RenderPlayers_drawIndicators(1);
  EXPECT_EQ(Indicator_counts().spots, 3);
  EXPECT_EQ(Indicator_counts().icons, 1);
  EXPECT_EQ(Indicator_counts().arrows, 1);
}

} // namespace

namespace {

// The same markers drawn on the project's rasterizer at 16 bits and on the
// software path's 8-bit page: what each leaves on the page.
class MarkerImages : public Renderer {
protected:
  struct Drawn {
    int changed = 0;     // pixels that are not the background
    int otherColour = 0; // of those, on 8 bits, not the marker's colour
  };
  void open(int bits)
  {
    bits_ = bits;
    t3t::bindRaster(bits);
    DTEX_init(1 << 20);
    TM_init(80, 600, 1);
    RESLISTinstallMatchFiles();
    const struct {
      int entry;
      const char *path;
    } names[] = {{20, "enviro/spot.t3d"}, {21, "enviro/indic.fsh"}, {22, "enviro/indic.tpl"}};
    for (const auto &n : names)
      files.push_back(std::make_unique<LoadedFile>(n.entry, built(n.path)));
    Indicators_open();
    // The render manager's texture phase.
    Pal8_build();
    TM_createTextures();
    CopyMipMap();
    Indicators_prepareTextures();
    Pal8_activate();
    TM_uploadAll();
    T3D_prepareTextures();
    T3D_selectCamera(0);
    T3D_setCameraViewport(512, 384, 0, 0);
    T3D_setCameraAngles(0.6f, 0.0f, 0);
    T3D_setCameraPosition(0, 500, -500);
    T3D_setCameraFov(0.6f);
    T3D_applyCamera();
    Match_clock()->periodKind = 0;
  }
  void TearDown() override
  {
    Indicators_close();
    files.clear();
    Renderer::TearDown();
  }
  Drawn draw(float x, float z, int kind, int colourId)
  {
    const intptr_t background = bits_ == 8 ? Pal8_nearestIndex(0xFF203040u) : intptr_t(0xFF203040u);
    PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, background);
    PLXDRV_clearwindow();
    std::vector<uint8_t> before(size_t(512) * 384 * 2);
    PLXDRV_readrect(0, 0, 512, 384, before.data());
    T3D_beginFrame();
    Indicator_draw(x, z, kind, colourId, 0);
    T3D_endFrame();
    std::vector<uint8_t> after(before.size());
    PLXDRV_readrect(0, 0, 512, 384, after.data());
    Drawn d;
    const int colourIndex = bits_ == 8 ? Pal8_nearestIndex(Indicator_colourArgb(colourId)) : -1;
    const int bytes = bits_ == 8 ? 1 : 2;
    for (size_t i = 0; i < size_t(512) * 384; i++) {
      if (std::memcmp(&before[i * bytes], &after[i * bytes], size_t(bytes)) == 0)
        continue;
      d.changed++;
      d.otherColour += bits_ == 8 && after[i] != colourIndex;
    }
    return d;
  }
  int bits_ = 16;
  std::vector<std::unique_ptr<LoadedFile>> files;
};

struct MarkerCase {
  const char *what;
  float x, z;
  int kind, colour;
};
// A disc, a button icon and a border arrow (a player far off to the right).
const MarkerCase kMarkerCases[] = {{"disc", 0, 200, 1, 0}, {"icon", 0, 200, 6, 3}, {"arrow", -8000, 1000, 16, 2}};

TEST_F(MarkerImages, TransparentTexelsStayClearOnBothDrivers)
{
  int wide[3];
  open(16);
  for (int i = 0; i < 3; i++) {
    wide[i] = draw(kMarkerCases[i].x, kMarkerCases[i].z, kMarkerCases[i].kind, kMarkerCases[i].colour).changed;
    EXPECT_GT(wide[i], 40) << kMarkerCases[i].what;
  }
  Indicators_close();
  files.clear();
  TM_shutdown();
  open(8);
  for (int i = 0; i < 3; i++) {
    const MarkerCase &c = kMarkerCases[i];
    const Drawn d = draw(c.x, c.z, c.kind, c.colour);
    // The image's clear texels leave the page as it was: about as many
    // pixels change as on 16 bits, every one in the marker's colour.
    EXPECT_GT(d.changed, wide[i] * 7 / 10) << c.what;
    EXPECT_LT(d.changed, wide[i] * 13 / 10) << c.what;
    EXPECT_EQ(d.otherColour, 0) << c.what;
  }
}

} // namespace
