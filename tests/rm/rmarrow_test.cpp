// The set-play arrow on the built models: the gauge fills from the tail by
// the power (0.5 fills 52 bytes of every row, above 1 the full image, 0 the
// empty one), is rebuilt only when the power changes and keeps its state
// while the arrow is off; the arrow's tip follows the aim's heading and
// elevation, its curl bends it aside, and the shadow lies under it.
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "mosk/cmn/shape.h"
#include "pc/source/rm/rmarrow.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "tests/rm/rm_fixture.h"

using namespace rmt;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// On the project's rasterizer: the gauge is drawn into its real page.
class Arrow : public Renderer {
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
    in.screenWidth = 512;
    in.screenHeight = 384;
    Render_decideDetail(in);
    const struct {
      int entry;
      const char *path;
    } names[] = {{27, "enviro/arrow.t3d"}, {28, "enviro/shadow.t3d"}, {29, "enviro/arrow.fsh"}, {30, "enviro/arrow.tpl"}};
    for (const auto &n : names)
      files.push_back(std::make_unique<LoadedFile>(n.entry, built(n.path)));
    Arrow_open();
    T3D_selectCamera(0);
    T3D_setCameraViewport(640, 480, 0, 0);
    T3D_setCameraAngles(0.5f, 0.0f, 0);
    T3D_setCameraPosition(0, 600, -900);
    T3D_setCameraFov(0.6f);
    T3D_applyCamera();
    T3D_beginFrame();
  }
  void TearDown() override
  {
    T3D_clearQueue();
    Arrow_close();
    files.clear();
    Renderer::TearDown();
  }
  static void show(float power, float yaw = 0, float pitch = 0, float curl = 0)
  {
    RenderArrow &a = Render_state()->arrow;
    a = RenderArrow{};
    a.visible = 1;
    a.yaw = yaw;
    a.pitch = pitch;
    a.origin[1] = 8;
    a.length = power;
    for (float &s : a.segment)
      s = curl / 6;
  }
  // Bytes of row y of a shape.
  static const uint8_t *row(const Shape *s, int y) { return SHAPE_pixels(s) + size_t(y) * size_t(SHAPE_rowbytes(s)); }
  // Where the arrow's tip (its last vertex) lands, the object at the origin.
  static void tip(int slot, float out[3])
  {
    T3D_Object *o = T3D_getObjectBySlot(slot);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    T3D_buildBoneMatrices(o, identity);
    const T3D_Vertex &v = o->vertices[o->vertexCount - 1];
    T3D_transformPoint(o->bones[v.bone1].m, v.p1, out);
  }
  std::vector<std::unique_ptr<LoadedFile>> files;
};

TEST_F(Arrow, TheGaugeFillsFromTheTailByThePower)
{
  ASSERT_NE(Arrow_slot(), 0);
  ASSERT_NE(Arrow_liveImage(), nullptr);
  const Shape *live = Arrow_liveImage(), *full = Arrow_fullImage(), *empty = Arrow_emptyImage();
  const int rows = live->height, bytes = SHAPE_rowbytes(live);
  ASSERT_EQ(bytes, ARROW_ROW_BYTES);
  // A power that never left 0 leaves the live image as loaded.
  std::vector<uint8_t> loaded(SHAPE_pixels(live), SHAPE_pixels(live) + rows * bytes);
  show(0);
  Arrow_draw();
  EXPECT_EQ(Arrow_rebuilds(), 0);
  EXPECT_EQ(std::memcmp(loaded.data(), SHAPE_pixels(live), loaded.size()), 0);
  EXPECT_EQ(Arrow_drawnLast(), 1);
  // Half power: the first 52 bytes of every row full, the rest empty.
  show(0.5f);
  Arrow_draw();
  EXPECT_EQ(Arrow_rebuilds(), 1);
  for (int y = 0; y < rows; y++) {
    EXPECT_EQ(std::memcmp(row(live, y), row(full, y), 52), 0) << y;
    EXPECT_EQ(std::memcmp(row(live, y) + 52, row(empty, y) + 52, size_t(bytes - 52)), 0) << y;
  }
  EXPECT_NE(std::memcmp(row(full, 5) + 52, row(empty, 5) + 52, 4), 0) << "the images differ past the fill";
  // The same power again: nothing rebuilt.
  Arrow_draw();
  EXPECT_EQ(Arrow_rebuilds(), 1);
  // Above 1 the full image, then 0 the empty one.
  show(1.25f);
  Arrow_draw();
  EXPECT_EQ(std::memcmp(SHAPE_pixels(live), SHAPE_pixels(full), size_t(rows * bytes)), 0);
  show(0);
  Arrow_draw();
  EXPECT_EQ(Arrow_rebuilds(), 3);
  EXPECT_EQ(std::memcmp(SHAPE_pixels(live), SHAPE_pixels(empty), size_t(rows * bytes)), 0);
  // The arrow off: nothing drawn, the gauge kept.
  show(0.75f);
  Render_state()->arrow.visible = 0;
  T3D_clearQueue();
  Arrow_draw();
  EXPECT_EQ(Arrow_drawnLast(), 0);
  EXPECT_EQ(T3D_queueCount(), 0);
  EXPECT_EQ(Arrow_rebuilds(), 3);
  EXPECT_FLOAT_EQ(Arrow_drawnPower(), 0.0f);
}

TEST_F(Arrow, TheTipFollowsTheAimAndTheShadowLiesUnderIt)
{
  const struct {
    float yaw, pitch;
  } aims[] = {{0, 0}, {kPi / 2, 0}, {-2.0f, 0.3f}, {kPi, 0.6f}};
  for (const auto &a : aims) {
    show(0.5f, a.yaw, a.pitch);
    Arrow_draw();
    float t[3], s[3];
    tip(Arrow_slot(), t);
    const float d[3] = {-std::sin(a.yaw) * std::cos(a.pitch), std::sin(a.pitch), std::cos(a.yaw) * std::cos(a.pitch)};
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(t[k], (k == 1 ? 8.0f : 0.0f) + 144.0f * d[k], 0.5f) << a.yaw << " " << k;
    // The shadow's tip under the arrow's, on the ground, along the heading.
    tip(Arrow_shadowSlot(), s);
    EXPECT_NEAR(s[0], -std::sin(a.yaw) * 144.0f, 0.5f);
    EXPECT_NEAR(s[2], std::cos(a.yaw) * 144.0f, 0.5f);
    EXPECT_LT(std::fabs(s[1]), 2.0f);
    T3D_clearQueue();
  }
  // A curl bends the arrow aside and shortens its reach.
  show(0.5f, 0, 0, 1.2f);
  Arrow_draw();
  float t[3];
  tip(Arrow_slot(), t);
  EXPECT_GT(std::fabs(t[0]), 30.0f);
  EXPECT_LT(t[2], 140.0f);
}

TEST(ArrowAim, TheFrameUpdateTurnsTheMatchsAimIntoTheArrowBlock)
{
  const float ball[3] = {100, 8, -200};
  RenderArrow a{};
  // A quarter turn less half the spread, elevation 64 of 1024, half power.
  Render_arrowFromAim({1, 256 + 30, 60, 64, 0x8000}, ball, &a);
  EXPECT_EQ(a.visible, 1);
  EXPECT_NEAR(a.yaw, -kPi / 2 - kPi, 1e-5f);
  EXPECT_NEAR(a.pitch, kPi / 8, 1e-6f);
  EXPECT_FLOAT_EQ(a.length, 0.5f);
  EXPECT_FLOAT_EQ(a.origin[2], -200.0f);
  for (float s : a.segment)
    EXPECT_NEAR(s, 60.0f / 1024.0f * 2 * kPi / 6, 1e-6f);
}

} // namespace
