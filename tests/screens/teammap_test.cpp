// The team information map's movement on a hand-made geometry: the target
// centres the country box and is clamped at the map's edges, the map waits
// half a second and then glides at 200 pixels a second, a long frame counts
// as 0.2 s at most, an axis stops on its target, the same country again
// changes nothing, and the club groups have their own countries.
#include "pc/source/fe/fesc90map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 1000 x 800 map behind a 400 x 300 window whose top left is at (100, 50).
MapData makeMap()
{
  MapData m{};
  m.originX = 100;
  m.originY = 50;
  m.windowWidth = 400;
  m.windowHeight = 300;
  m.mapWidth = 1000;
  m.mapHeight = 800;
  m.posX = m.posY = MAP_UNPLACED;
  auto box = [&](int n, float x, float y) {
    m.boxes[n][0] = x;
    m.boxes[n][1] = y;
    m.boxes[n][2] = 20;
    m.boxes[n][3] = 10;
  };
  box(0, 10, 400);   // at the left edge
  box(1, 980, 785);  // in the bottom right corner
  box(2, 490, 395);  // in the middle
  box(3, 500, 20);   // at the top
  return m;
}

TEST(TeamMap, TheTargetCentresTheCountryClampedAtTheMapsEdges)
{
  struct Case {
    int country;
    float x, y;
  } cases[] = {
      // left edge: the map flush with the window's left edge
      {0, 100, 50 + 150 - 405},
      // bottom right: flush with the right and bottom edges
      {1, 100 + 400 - 1000, 50 + 300 - 800},
      // the middle: the box's centre at the window's centre
      {2, 100 + 200 - 500, 50 + 150 - 400},
      // the top: never above the window's middle (two pixels below it)
      {3, 100 + 200 - 510, 50 - 2},
  };
  for (const Case &c : cases) {
    MapData m = makeMap();
    fesc90_resetMap(&m);
    fesc90_showCountryNumber(&m, c.country, 1);
    EXPECT_FLOAT_EQ(m.targetX, c.x) << c.country;
    EXPECT_FLOAT_EQ(m.targetY, c.y) << c.country;
    // immediate: already there and at rest
    EXPECT_FLOAT_EQ(m.posX, c.x) << c.country;
    EXPECT_FLOAT_EQ(m.posY, c.y) << c.country;
    EXPECT_EQ(m.speedX, 0.0f);
    EXPECT_EQ(m.speedY, 0.0f);
  }
}

TEST(TeamMap, TheMapWaitsThenGlidesAt200PixelsASecondAndStopsOnTheTarget)
{
  MapData m = makeMap();
  fesc90_resetMap(&m);
  EXPECT_EQ(m.posX, 100.0f);
  EXPECT_EQ(m.posY, 50.0f);
  fesc90_showCountryNumber(&m, 2, 0);
  EXPECT_FLOAT_EQ(std::hypot(m.speedX, m.speedY), MAP_SPEED);
  EXPECT_FLOAT_EQ(m.delay, 0.5f);
  // The half-second wait, itself taken in frames of at most 0.2 s.
  for (int i = 0; i < 3; i++)
    fesc90_moveMap(&m, 0.2f);
  EXPECT_EQ(m.posX, 100.0f);
  EXPECT_EQ(m.delay, 0.0f);
  // A frame of 0.1 s moves 20 pixels; a pause of 2 s counts as 0.2 s.
  fesc90_moveMap(&m, 0.1f);
  EXPECT_NEAR(std::hypot(m.posX - 100, m.posY - 50), 20.0, 1e-3);
  const float x = m.posX, y = m.posY;
  fesc90_moveMap(&m, 2.0f);
  EXPECT_NEAR(std::hypot(m.posX - x, m.posY - y), 40.0, 1e-3);
  // Each axis stops on its target and the map comes to rest.
  for (int i = 0; i < 100; i++)
    fesc90_moveMap(&m, 0.2f);
  EXPECT_EQ(m.posX, m.targetX);
  EXPECT_EQ(m.posY, m.targetY);
  EXPECT_EQ(m.speedX, 0.0f);
  EXPECT_EQ(m.speedY, 0.0f);
  EXPECT_FLOAT_EQ(m.drawnX, std::trunc(m.posX) + 0.2f);
}

TEST(TeamMap, TheSameCountryAgainChangesNothing)
{
  MapData m = makeMap();
  fesc90_resetMap(&m);
  fesc90_showCountryNumber(&m, 2, 0);
  fesc90_moveMap(&m, 0.2f);
  fesc90_moveMap(&m, 0.2f);
  fesc90_moveMap(&m, 0.2f);
  fesc90_moveMap(&m, 0.1f);
  const MapData before = m;
  fesc90_showCountryNumber(&m, 2, 0);
  EXPECT_EQ(m.delay, before.delay);
  EXPECT_EQ(m.speedX, before.speedX);
  EXPECT_EQ(m.posX, before.posX);
  EXPECT_EQ(m.country, before.country);
  // Another country starts over: a new wait and a new direction.
  fesc90_showCountryNumber(&m, 0, 0);
  EXPECT_NE(m.country, before.country);
  EXPECT_FLOAT_EQ(m.delay, 0.5f);
  // Out of range: ignored.
  const MapData now = m;
  fesc90_showCountryNumber(&m, 55, 0);
  fesc90_showCountryNumber(&m, -1, 0);
  EXPECT_EQ(m.country, now.country);
}

TEST(TeamMap, ClubsHaveTheirCountries)
{
  for (int team : {1167, 1230, 1239})
    EXPECT_EQ(fesc90_countryOf(team), 52) << team;
  for (int team : {1168, 1204, 1216, 1227, 1247})
    EXPECT_EQ(fesc90_countryOf(team), 51) << team;
  for (int team : {1175, 1209, 1245, 1254})
    EXPECT_EQ(fesc90_countryOf(team), 53) << team;
  for (int team : {1211, 1217, 1235, 1237})
    EXPECT_EQ(fesc90_countryOf(team), 54) << team;
  EXPECT_EQ(fesc90_countryOf(1318), 13);
  EXPECT_EQ(fesc90_countryOf(1319), 0);
}

} // namespace
