// The engine core's render-state cache, viewport and open/close, and the
// lights and cameras, against a recording driver.
#include "tests/t3d/t3d_fixture.h"

#include <cmath>

using namespace t3t;

namespace {

class Core : public Engine {};

TEST_F(Core, CachedSettersSendOnceAndResendAfterTheFrameStartsOnlyTheInvalidated)
{
  bindRecorder(false);
  // Starts from a reset cache, so that the first set(1) of each case has to reach the driver.
  T3D_resetRenderStates();
  struct Case {
    void (*set)(int);
    int state;
    bool invalidated;
  } cases[] = {
      {T3D_setRenderState13, 13, true}, {T3D_setRenderState2, 2, true}, {T3D_setRenderState9, 9, true},
      {T3D_setRenderState7, 7, false},  {T3D_setRenderState56, 56, false}, {T3D_setRenderState6, 6, false},
      {[](int v) { T3D_setBlendMode(v); }, 10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    rec.states.clear();
    c.set(1);
    c.set(1);
    EXPECT_EQ(sends(c.state), 1);
    camera();
    T3D_beginFrame();
    // Drops whatever the camera and the frame start sent, leaving only the setter's own sends to
    // count.
    rec.states.clear();
    c.set(1);
    // The value is still 1, so a send here means the frame start made the cache forget it: states
    // 13, 2 and 9 go out again, the others stay cached.
    EXPECT_EQ(sends(c.state), c.invalidated ? 1 : 0);
  }
  // The depth test: on sends 3, off 7, each once.
  rec.states.clear();
  T3D_setDepthTest(1);
  T3D_setDepthTest(1);
  T3D_setDepthTest(0);
  ASSERT_EQ(sends(40), 2);
  EXPECT_EQ(rec.states[0].second, 3);
  EXPECT_EQ(rec.states[1].second, 7);
}

TEST_F(Core, FallbacksOfStates11And4)
{
  bindRecorder(false);
  T3D_resetRenderStates();
  // The recorder notes a send before it refuses it, so refused tries appear in the list too.
  rec.refuseValue = {{11, 3}, {4, 1}};
  T3D_setRenderState11(3);
  ASSERT_EQ(rec.states.size(), 2u);
  EXPECT_EQ(rec.states[1], (std::pair<int, intptr_t>{11, 2}));
  rec.states.clear();
  T3D_setDepthBuffer(1);
  EXPECT_EQ(rec.states[0], (std::pair<int, intptr_t>{4, 1}));
  EXPECT_EQ(rec.states[1], (std::pair<int, intptr_t>{4, 2}));
  // Two sends, the refused 1 and the accepted 2, count as one change.
  EXPECT_EQ(T3D_getDepthBufferChanges(), 1);
  rec.states.clear();
  rec.refuseValue = {{11, 2}, {11, 3}};
  // With 3 and 2 both refused, the value 1 goes out as the third try.
  T3D_enableState11(1);
  ASSERT_EQ(sends(11), 3);
  EXPECT_EQ(rec.states[2].second, 1);
  rec.states.clear();
  T3D_enableState11(1); // sent every time
  EXPECT_EQ(sends(11), 3);
}

TEST_F(Core, DepthBufferOffOnA3dfxDriverSendsNothingOnceOn)
{
  for (const char *name : {"3DFX Voodoo", "other"}) {
    SCOPED_TRACE(name);
    bindRecorder(false, name);
    T3D_resetRenderStates();
    T3D_setDepthBuffer(1);
    // The buffer is on by now; clearing leaves only what switching it off sends.
    rec.states.clear();
    T3D_setDepthBuffer(0);
    EXPECT_EQ(sends(4), std::strncmp(name, "3DF", 3) == 0 ? 0 : 1);
    EXPECT_EQ(T3D_is3dfx(), std::strncmp(name, "3DF", 3) == 0);
  }
}

TEST_F(Core, RenderFlagsSendTheirStates)
{
  bindRecorder(true);
  T3D_resetRenderStates();
  // The low part 0x3A is 2 + 8 + 16 + 32. Bit 30 marks the word as a clear, as bit 31 marks the
  // one below as a set.
  T3D_setRenderFlags(0x4000003A); // clear bits 1, 3, 4, 5 and send them
  EXPECT_EQ(sends(9), 1);
  EXPECT_EQ(sends(7), 1);
  EXPECT_EQ(sends(6), 1);
  EXPECT_EQ(sends(5), 1);
  rec.states.clear();
  T3D_setRenderFlags(0x80000008); // set bit 3: only state 7 changes
  ASSERT_EQ(rec.states.size(), 1u);
  EXPECT_EQ(rec.states[0], (std::pair<int, intptr_t>{7, 1}));
  // The marker bit 31 is not stored: 8 is bit 3 alone.
  EXPECT_EQ(T3D_getRenderFlags(), 8u);
}

TEST_F(Core, ViewportIsCutAtTheScreenAndClips2D)
{
  bindRecorder(true);
  Window *w = WINDOW_new(640, 480, 8, 0);
  WINDOW_set(w);
  // The second case starts at 600, 400 and would end at 800, 600; cut at 640, 480 it keeps 40 by
  // 80. The third lies wholly outside and becomes the single last pixel, 639, 479, so a viewport
  // is never empty here.
  struct Case {
    float x, y, w, h;
    float want[4];
    int clip[4];
  } cases[] = {
      {100, 50, 400, 300, {100, 50, 400, 300}, {100, 50, 500, 350}},
      {600, 400, 200, 200, {600, 400, 40, 80}, {600, 400, 640, 480}},
      {700, 500, 10, 10, {639, 479, 1, 1}, {639, 479, 640, 480}},
  };
  for (const Case &c : cases) {
    T3D_setViewport(c.x, c.y, c.w, c.h);
    float vp[4];
    T3D_getViewport(vp);
    for (int i = 0; i < 4; i++)
      EXPECT_FLOAT_EQ(vp[i], c.want[i]) << i;
    const Window *cw = WINDOW_current();
    // The clip holds edges, not sizes, with right and bottom one past the last pixel: 100 + 400 =
    // 500 and 50 + 300 = 350.
    EXPECT_EQ(cw->clipl, c.clip[0]);
    EXPECT_EQ(cw->clipt, c.clip[1]);
    EXPECT_EQ(cw->clipr, c.clip[2]);
    EXPECT_EQ(cw->clipb, c.clip[3]);
  }
  // Unset first, so that the current window is not one already destroyed.
  WINDOW_unset();
  WINDOW_destroy(w);
}

TEST_F(Core, OpeningTwiceEndsTheProgram)
{
  // The fixture has already opened the engine. The second opening runs in a child process, so its
  // exit does not end this test program.
  EXPECT_EXIT(T3D_openEngine(), testing::ExitedWithCode(3), "HouseKeeping module\nERROR - Engine already opened");
}

TEST_F(Core, DescriptorNamesTheEngine)
{
  EXPECT_STREQ(T3D_getDescriptor()->name, "t3d");
  EXPECT_STREQ(T3D_getDescriptor()->author, "tavo2000");
  EXPECT_EQ(T3D_getDescriptor()->revision, 100u);
}

TEST_F(Core, CameraSlotsAndLights)
{
  T3D_Camera *c = T3D_selectCamera(5);
  EXPECT_FLOAT_EQ(c->nearZ, 20);
  EXPECT_FLOAT_EQ(c->farZ, 60000);
  T3D_setCameraDepthRange(5, 500);
  // Selecting another slot and coming back shows that each slot keeps its own depth range.
  T3D_selectCamera(1);
  EXPECT_FLOAT_EQ(T3D_selectCamera(5)->nearZ, 5); // kept

  T3D_selectLight(3);
  T3D_setLightSlotIntensity(0.45f, 0.1f);
  // The first argument is halved, 0.45 / 2 = 0.225, and the second is added to that half: 0.225 +
  // 0.1 = 0.325.
  EXPECT_FLOAT_EQ(T3D_getLightSlot()->a, 0.225f);
  EXPECT_FLOAT_EQ(T3D_getLightSlot()->b, 0.325f);
  const float zero[3] = {0, 0, 0};
  float d[3];
  // The expected 0.57735026 is 1 / sqrt(3), a unit vector with three equal parts.
  T3D_lightSlotWorldDirection(zero, d);
  for (float v : d)
    EXPECT_NEAR(v, 0.57735026f, 1e-6);
  bindRecorder(false);
  T3D_selectCamera(0);
  T3D_setCameraAngles(0.3f, 1.1f, 0);
  T3D_setLightSlotDirection(0.4f, 0.9f, 2.0f);
  T3D_beginFrame();
  const float *v = T3D_getLightSlot()->dir;
  // Only the length is checked: with the camera turned, the direction must still be a unit vector
  // after the frame starts.
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 1e-5);

  // At zero angles the camera at the origin sees (0, 0, 100) at view z 100.
  camera();
  const float p[3] = {0, 0, 100};
  float out[3];
  T3D_toView(p, out);
  EXPECT_FLOAT_EQ(out[2], 100);
  const float q[3] = {10, 10, 100};
  T3D_toView(q, out);
  EXPECT_FLOAT_EQ(out[0], -10); // screen x grows towards -x
  EXPECT_FLOAT_EQ(out[1], -10); // screen y grows downwards

  T3D_resetLight();
  int r, g, b;
  T3D_setLightAmbient(10, 20, 30);
  T3D_getLightAmbient(&r, &g, &b);
  // Packs three checks into one number: 10 * 10000 + 20 * 100 + 30 = 102030.
  EXPECT_EQ(r * 10000 + g * 100 + b, 102030);
  T3D_setLightPosition(0, 0, 10);
  T3D_setLightTarget(0, 0, 5);
  // The direction runs from the target back to the light: (10 - 5) / 5 = 1, not -1.
  EXPECT_FLOAT_EQ(T3D_getLight()->dir[2], 1);
}

} // namespace
