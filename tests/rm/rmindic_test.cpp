// Player markers: images by kind, button icons, border arrows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pc/source/match/matchcore.h"
#include "pc/source/rm/rmindic.h"

namespace {

TEST(Markers, KindsNameTheirImagesAndPasses)
{
  EXPECT_STREQ(Indicator_slotName(0, 0), "");
  EXPECT_STREQ(Indicator_slotName(21, 0), "");
  EXPECT_STREQ(Indicator_slotName(-3, 0), "");
  EXPECT_STREQ(Indicator_slotName(1, 0), "poss");
  EXPECT_STREQ(Indicator_slotName(16, 0), "ofsc");
  EXPECT_STREQ(Indicator_slotName(20, 0), "trgt");
  // The power marker: "ftem" below a ninth, then one image a ninth.
  struct Power {
    float value;
    const char *slot;
  } power[] = {{-1.0f, "ftem"}, {0.0f, "ftem"}, {0.1f, "ftem"}, {0.12f, "ftp1"}, {0.5f, "ftp4"}, {0.99f, "ftp8"}, {1.0f, "ftp8"}};
  for (const Power &p : power)
    EXPECT_STREQ(Indicator_slotName(18, p.value), p.slot) << p.value;
  EXPECT_EQ(Indicator_pass(0), -1);
  for (int k : {1, 2, 3, 4, 5, 18, 19, 20})
    EXPECT_EQ(Indicator_pass(k), 0) << k;
  for (int k : {6, 10, 15, 16, 17})
    EXPECT_EQ(Indicator_pass(k), 1) << k;
}

TEST(Markers, ButtonIconsByConfiguration)
{
  struct Case {
    int configuration, i, language, kind, colour;
  } cases[] = {{1, 0, 2, 13, 0}, {1, 1, 2, 15, 0}, {1, 2, 2, 12, 0}, {1, 0, 0, 11, 0}, {1, 1, 0, 14, 0},
               {7, 0, 0, 11, 0}, {7, 1, 0, 7, 0},  {7, 2, 0, 9, 0},   {3, 0, 0, 10, 6}, {3, 2, 0, 10, 4}};
  for (const Case &c : cases) {
    int kind = -1, colour = -1;
    ASSERT_TRUE(Indicator_buttonKind(c.configuration, c.i, c.language, &kind, &colour));
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(colour, c.colour);
  }
  // A button past the three of the tables draws no icon.
  int kind = 99, colour = 99;
  for (int i : {-1, 3, 1000})
    EXPECT_FALSE(Indicator_buttonKind(1, i, 0, &kind, &colour));
  EXPECT_EQ(kind, 99);
}

TEST(Markers, IconsAreTwentyFivePixelsAnywhere)
{
  for (float x : {0.0f, 400.0f, 799.0f}) {
    ScreenPoint c[4];
    Indicator_squareCorners({x, 300.0f}, MARKER_ICON_SIZE, 0.0f, c);
    EXPECT_FLOAT_EQ(c[1].x - c[0].x, 25.0f);
    EXPECT_FLOAT_EQ(c[3].y - c[0].y, 25.0f);
  }
  // A turned arrow keeps its side.
  ScreenPoint a[4];
  Indicator_squareCorners({100, 100}, MARKER_ARROW_SIZE, 0.7f, a);
  EXPECT_NEAR(std::hypot(a[1].x - a[0].x, a[1].y - a[0].y), 26.0f, 1e-4f);
}

TEST(Markers, BorderArrowsPointAtPlayersOffScreen)
{
  const int w = 800, h = 600;
  const float f = 400.0f;
  struct Case {
    float x, y, z;
    float ax, ay; // expected place (-1: any inside the inset edge)
    float angle;
  } cases[] = {
      {2000.0f, 0.0f, 1000.0f, 774.0f, 300.0f, 0.0f},                 // far right
      {-2000.0f, 0.0f, 1000.0f, 26.0f, 300.0f, 3.14159265f},          // far left
      {0.0f, 5000.0f, 1000.0f, 400.0f, 26.0f, -1.57079633f},          // above
      {2000.0f, 0.0f, -1000.0f, 774.0f, 300.0f, 0.0f},                // behind, to the right: still right
      {-2000.0f, 0.0f, -1000.0f, 26.0f, 300.0f, 3.14159265f},         // behind, to the left
  };
  for (const Case &c : cases) {
    const BorderArrow a = Indicator_borderArrow(c.x, c.y, c.z, f, w, h);
    EXPECT_NEAR(a.at.x, c.ax, 0.01f) << c.x << "," << c.z;
    EXPECT_NEAR(a.at.y, c.ay, 0.01f) << c.x << "," << c.z;
    EXPECT_NEAR(std::fabs(std::remainder(a.angle - c.angle, 6.2831853f)), 0.0f, 1e-4f) << c.x << "," << c.z;
  }
  // A diagonal: the point stays on the inset rectangle, on its way from the centre.
  const BorderArrow d = Indicator_borderArrow(3000.0f, 3000.0f, 1000.0f, f, w, h);
  EXPECT_NEAR(d.at.y, 26.0f, 0.01f);
  EXPECT_NEAR(d.at.x, 400.0f + 274.0f, 0.01f);
  // No arrows in a penalty shoot-out.
  EXPECT_FALSE(Indicator_arrowsShown(PERIOD_SHOOTOUT));
  EXPECT_TRUE(Indicator_arrowsShown(0));
}

TEST(Markers, ClipMovesOnlyTheOutsidePoint)
{
  ScreenPoint p{10, 10}, q{50, 50};
  Indicator_clipToBorder(p, q, {26, 26}, {1, 0});
  EXPECT_FLOAT_EQ(p.x, 26.0f);
  EXPECT_FLOAT_EQ(p.y, 26.0f);
  EXPECT_FLOAT_EQ(q.x, 50.0f);
  ScreenPoint r{30, 30}, s{50, 60};
  Indicator_clipToBorder(r, s, {26, 26}, {1, 0});
  EXPECT_FLOAT_EQ(r.x, 30.0f);
  EXPECT_FLOAT_EQ(s.y, 60.0f);
}

} // namespace
