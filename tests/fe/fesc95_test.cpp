// The scene viewer's free camera and modes: the keys' steps (F10 five times
// as large), the heading kept within -2 pi .. 0 while turning right, the
// sideways strafe, and a typed character leaving the free camera and the
// hidden interface.
#include "pc/source/fe/fesc95.h"

#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

constexpr float kPi = 3.14159265358979f;
std::set<int> gDown;
int isDown(int code) { return gDown.count(code) ? 1 : 0; }

struct Step {
  const char *what;
  std::set<int> keys;
  float start[6];  // x, y, z, elevation, heading, roll
  float want[6];
};

TEST(SceneViewer, FreeCameraKeys)
{
  fesc95_setKeyReader(isDown);
  const float h = -kPi / 2;  // facing along -x
  const Step steps[] = {
      {"forward", {72}, {0, 0, 0, 0, h, 0}, {-7, 0, 0, 0, h, 0}},
      {"forward, F10", {72, 68}, {0, 0, 0, 0, h, 0}, {-35, 0, 0, 0, h, 0}},
      {"back", {80}, {0, 0, 0, 0, h, 0}, {7, 0, 0, 0, h, 0}},
      {"up, F10", {65, 68}, {0, 10, 0, 0, h, 0}, {0, 24, 0, 0, h, 0}},
      {"down", {66}, {0, 10, 0, 0, h, 0}, {0, 7.2f, 0, 0, h, 0}},
      {"elevation", {87}, {0, 0, 0, 0.1f, h, 0}, {0, 0, 0, 0.08f, h, 0}},
      {"elevation, F10", {88, 68}, {0, 0, 0, 0.1f, h, 0}, {0, 0, 0, 0.2f, h, 0}},
      {"turn left", {75}, {0, 0, 0, 0, -1, 0}, {0, 0, 0, 0, -1.01f, 0}},
      {"turn right past 0", {77}, {0, 0, 0, 0, -0.005f, 0}, {0, 0, 0, 0, -2 * kPi, 0}},
      // a = pi - heading = 3 pi / 2: sideways along sin(2 pi), cos(2 pi)
      {"strafe left", {67, 75}, {0, 0, 0, 0, h, 0}, {0, 0, 7, 0, h, 0}},
      {"strafe right, F10", {67, 77, 68}, {0, 0, 0, 0, h, 0}, {0, 0, -35, 0, h, 0}},
  };
  for (const Step &s : steps) {
    gDown = s.keys;
    float c[6];
    for (int k = 0; k < 6; k++)
      c[k] = s.start[k];
    fesc95_freeCameraStep(c);
    for (int k = 0; k < 6; k++)
      EXPECT_NEAR(c[k], s.want[k], 1e-4) << s.what << " value " << k;
  }
  // turning right keeps the heading within -2 pi .. 0
  gDown = {77};
  float c[6] = {0, 0, 0, 0, -0.3f, 0};
  for (int n = 0; n < 2000; n++) {
    fesc95_freeCameraStep(c);
    ASSERT_LT(c[4], 0.0f);
    ASSERT_GE(c[4], -2 * kPi - 1e-5f);
  }
  gDown.clear();
  fesc95_setKeyReader(nullptr);
}

TEST(SceneViewer, ATypedCharacterLeavesTheFreeCameraAndTheHiddenInterface)
{
  fesc95_setKeyReader(isDown);
  gDown.clear();
  for (const char *button : {"BN02", "BN00"}) {
    SC95_handler(nullptr, FEMSG_SELECT, FE4CC(button));
    EXPECT_NE(fesc95_mode(), FESC95_INTERFACE) << button;
    SC95_handler(nullptr, FEMSG_TICK_SCREEN, 0);
    EXPECT_NE(fesc95_mode(), FESC95_INTERFACE) << button << ": no character yet";
    fesc95_type('q');
    SC95_handler(nullptr, FEMSG_TICK_SCREEN, 0);
    EXPECT_EQ(fesc95_mode(), FESC95_INTERFACE) << button;
  }
  fesc95_setKeyReader(nullptr);
}

} // namespace
