// Match conditions: the city table, interpolation through the month, the
// sunset and light phase, the seeded sky and the weather modes.
#include "pc/source/data/weather.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// Checks the climate table and the match conditions computed from it. A test seeds the generator,
// may then force a weather mode, computes the conditions for a city, day, month and kick-off, and
// reads them through one shared object that the next computation overwrites. Months count from 0,
// so 0 is January and 11 December. Several checks compare sky states by size and so rely on the
// order of their constants: dry states up to cloudy, then rain, with sleet and snow above it.
const CityClimate &city(int i) { return WEATHER_CITIES[i]; }

TEST(Weather, TheCityTableKeepsItsRanges)
{
  int capitals = 0;
  std::set<int> ids;
  for (int i = 0; i < WEATHER_CITY_COUNT; i++) {
    const CityClimate &c = city(i);
    EXPECT_EQ(c.nameText, WEATHER_FIRST_CITY_TEXT + i);
    EXPECT_LE(c.stadiumCode, 16);
    EXPECT_TRUE(c.skyCode >= 30 && c.skyCode <= 90) << i;
    EXPECT_EQ(c.two, 2);
    for (int m = 0; m < 12; m++) {
      EXPECT_LE(c.lowest[m], c.highest[m]) << i << " " << m;
      EXPECT_TRUE(c.cloudiness[m] >= 11 && c.cloudiness[m] <= 29) << i << " " << m;
      EXPECT_LE(c.precipitation[m], 248);
      // Sunsets are stored as hour * 100 + minute, so 1559 is 15:59 and the last two digits must
      // stay below 60.
      EXPECT_TRUE(c.sunset[m] % 100 < 60 && c.sunset[m] >= 1400 && c.sunset[m] < 2400) << i << " " << m;
    }
    // -1 marks a row that is not found by city id. Equal totals for the rows and the set prove
    // that no id occurs twice.
    if (c.cityId != -1) {
      capitals++;
      ids.insert(c.cityId);
      EXPECT_EQ(WEATHERfindCity(c.cityId), &c);
    }
  }
  EXPECT_EQ(capitals, 51);
  EXPECT_EQ(ids.size(), 51u);
  EXPECT_EQ(city(58).cityId, 1341);
  EXPECT_EQ(city(71).sunset[0], 1700);
  // An unknown id falls back to row 0, while an unknown text id gives null, so callers of the
  // second lookup must check. Text ids follow the rows: 593 for row 58 puts row 0 at 535.
  EXPECT_EQ(WEATHERfindCity(1999), &city(0));
  EXPECT_EQ(WEATHERfindCity(-1), &city(0));
  EXPECT_EQ(WEATHERfindCityByTextId(593), &city(58));
  EXPECT_EQ(WEATHERfindCityByTextId(700), nullptr);
}

TEST(Weather, MonthlyValuesRunFromOneMonthToTheNext)
{
  // City 0 in January: sunset 15:59, February 17:07; lowest -6 then -2,
  // highest 12 then 16.
  struct Case {
    int day;
    int sunsetTime;  // minutes after noon
    // 15:59 is minute 959 and 17:07 is 1027, 68 later. Day 1 adds 68 / 31 = 2 in whole numbers,
    // giving 961 - 720 = 241, or 16:01; day 31 adds all 68.
    int lo, hi;
    int season;
  } cases[] = {{1, 959 + 68 / 31 - 720, -6, 12, 58}, {31, 1027 - 720, -2, 16, 70}};
  for (const Case &c : cases) {
    WEATHERseed(1);
    WEATHERcomputeConditions(&city(0), c.day, 0, 15, 0);
    const MatchConditions &m = *WEATHERconditions();
    EXPECT_EQ(m.sunsetTime, c.sunsetTime) << "day " << c.day;
    EXPECT_EQ(m.kickOff, 180);
    // The lower bound can occur, the upper cannot: day 1 gives -6 to 11.
    EXPECT_TRUE(m.temperature >= c.lo && m.temperature < c.hi) << int(m.temperature);
    EXPECT_EQ(m.season, c.season);
    EXPECT_EQ(m.stadiumCode, 15);
    EXPECT_EQ(m.skyCode, 90);
  }
}

TEST(Weather, TheLightPhaseFollowsSunsetAndKickOff)
{
  struct Case {
    int day, hour, minute;
    // The offset is the minutes from kick-off to sunset, kept from 0 to 120. 128 means both
    // already dark and more than 120 minutes away, so only the phase tells 20:00 from 15:06.
    int offset, phase;
  } cases[] = {
      {31, 20, 0, 128, 2},   // after sunset (17:07)
      {31, 16, 37, 30, 1},   // sunset 30 minutes in
      {31, 15, 7, 120, 0},   // two hours before: day all match long
      {31, 15, 6, 128, 0},   // more than two hours before
      {31, 17, 7, 0, 1},     // kick-off at sunset
  };
  for (const Case &c : cases) {
    WEATHERseed(3);
    WEATHERcomputeConditions(&city(0), c.day, 0, c.hour, c.minute);
    EXPECT_EQ(WEATHERconditions()->sunsetOffset, c.offset) << c.hour << ":" << c.minute;
    EXPECT_EQ(WEATHERgetLightPhase(), c.phase) << c.hour << ":" << c.minute;
  }
}

TEST(Weather, OneSeedGivesOneSky)
{
  MatchConditions first{};
  bool someDiffer = false;
  for (uint32_t seed = 1; seed < 12; seed++) {
    WEATHERseed(seed);
    WEATHERcomputeConditions(&city(58), 12, 10, 19, 30);
    // This must be a copy, because the second computation writes over the object behind the
    // pointer.
    const MatchConditions a = *WEATHERconditions();
    // Without seeding again the second run would go on from where the first left the generator.
    WEATHERseed(seed);
    WEATHERcomputeConditions(&city(58), 12, 10, 19, 30);
    EXPECT_EQ(std::memcmp(&a, WEATHERconditions(), sizeof a), 0) << seed;
    if (seed == 1)
      first = a;
    else
      someDiffer |= std::memcmp(first.skyStates, a.skyStates, sizeof a.skyStates) != 0;
    for (int i = 0; i < WEATHER_INTERVALS; i++) {
      EXPECT_LE(a.skyStates[i], SKY_SNOW);
      const int v = a.skyIntensity[i];
      EXPECT_TRUE(v == 0 || v == 100 || (v >= 10 && v <= 90)) << v;
    }
    EXPECT_LE(a.cloudiness, 80);
  }
  // Two seeds may give the same sky; it is enough that one of seeds 2 to 11 differs from seed 1.
  EXPECT_TRUE(someDiffer);
}

TEST(Weather, WeatherModesForceTheSky)
{
  for (uint32_t seed = 1; seed < 20; seed++) {
    // Clear: every interval clear.
    WEATHERseed(seed);
    WEATHERsetMode(WEATHER_MODE_CLEAR);
    WEATHERcomputeConditions(&city(0), 10, 11, 14, 0);
    for (uint8_t s : WEATHERconditions()->skyStates)
      EXPECT_EQ(s, SKY_CLEAR);
    EXPECT_EQ(WEATHERconditions()->weatherKind, SKY_CLEAR);
    // Snow sets the temperature to 0: no rain is left.
    WEATHERseed(seed);
    WEATHERsetMode(WEATHER_MODE_SNOW);
    WEATHERcomputeConditions(&city(71), 10, 6, 14, 0);
    // The mode overrides the climate, here in July.
    EXPECT_EQ(WEATHERconditions()->temperature, 0);
    for (uint8_t s : WEATHERconditions()->skyStates)
      EXPECT_NE(s, SKY_RAIN);
    // Rain at 15 degrees: neither sleet nor snow.
    WEATHERseed(seed);
    WEATHERsetMode(WEATHER_MODE_RAIN);
    WEATHERcomputeConditions(&city(58), 10, 1, 14, 0);
    EXPECT_EQ(WEATHERconditions()->temperature, 15);
    for (uint8_t s : WEATHERconditions()->skyStates)
      EXPECT_LT(s, SKY_SLEET);
    // From the climate, a dry month stays dry.
    WEATHERseed(seed);
    // No mode is set for this run, so the rain forced just above must not carry over.
    WEATHERcomputeConditions(&city(71), 10, 6, 14, 0);
    for (uint8_t s : WEATHERconditions()->skyStates)
      EXPECT_LE(s, SKY_CLOUDY);
    EXPECT_LE(WEATHERconditions()->weatherKind, SKY_CLOUDY);
  }
}

TEST(Weather, SpreadingCountsChangesMadeEarlierInThePass)
{
  WEATHERseed(1);
  WEATHERsetMode(WEATHER_MODE_CLEAR);
  WEATHERcomputeConditions(&city(0), 1, 0, 12, 0);
  uint8_t *s = WEATHERconditions()->skyStates;
  // Replaces the computed sky with a known one, rain everywhere except interval 3.
  std::memset(s, SKY_RAIN, WEATHER_INTERVALS);
  s[3] = SKY_CLOUDY;
  // The pass runs upwards and turns rain beside cloud into cloud. Interval 1 is visited while 2 is
  // still rain, so it stays; 2 changes because of 3. Then 4 changes because of 3, 5 because of the
  // new 4, and so on up to 28.
  WEATHERspreadState(SKY_RAIN, SKY_CLOUDY, SKY_CLOUDY);
  EXPECT_EQ(s[0], SKY_RAIN);
  EXPECT_EQ(s[1], SKY_RAIN);
  EXPECT_EQ(s[2], SKY_CLOUDY);
  for (int i = 3; i < 29; i++)
    EXPECT_EQ(s[i], SKY_CLOUDY) << i;
  EXPECT_EQ(s[29], SKY_RAIN);  // the last interval is never changed
}

} // namespace
