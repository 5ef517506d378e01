// Match conditions; see the header.
#include "pc/source/data/weather.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds the date and conditions of the current match in one shared record and works out its
// weather. WEATHERseed comes first, then WEATHERsetMode if a mode is forced, because seeding
// resets the mode. WEATHERcomputeConditions then sets daylight, temperature and cloudiness, and
// WEATHERbuildSky reads the last two to fill the sky intervals. Each draw advances the shared
// seed, so adding, removing or reordering draws changes the weather that a given seed produces.
struct WeatherState {
  MatchConditions conditions;  // holds the generator state and the weather mode
  MatchDate date;
};
WeatherState ws;

// Moves from one month's value towards the next in whole numbers: 10 to 20 on day 15 is 10 + 150 /
// 31 = 14.
int interpolate(int now, int next, int day) { return now + (next - now) * day / 31; }

// 1745 becomes 17 * 60 + 45 = 1065.
int minutesOf(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

} // namespace

MatchConditions *WEATHERconditions() { return &ws.conditions; }
MatchDate *WEATHERmatchDate() { return &ws.date; }

// Scales the upper 16 bits of the seed to 0..n-1: with 32768 there and n = 30, the result is 15. n
// must not be negative; 0 gives 0 but still advances the seed.
uint32_t WEATHERrandom(int32_t n)
{
  uint32_t &seed = ws.conditions.seed;
  seed = seed * 1103515245u + 12345u;
  return ((seed >> 16) * uint32_t(n)) >> 16;
}

void WEATHERseed(uint32_t seed)
{
  ws.conditions.seed = seed;
  // Steps the generator 32 times and drops the results.
  for (int i = 0; i < 32; i++)
    WEATHERrandom(1);
  ws.conditions.weatherMode = WEATHER_MODE_CLIMATE;
}

void WEATHERsetMode(int mode) { ws.conditions.weatherMode = uint32_t(mode); }

const CityClimate *WEATHERfindCityByTextId(int textId)
{
  for (const CityClimate &c : WEATHER_CITIES)
    if (c.nameText == textId)
      return &c;
  return nullptr;
}

const CityClimate *WEATHERfindCity(int id)
{
  // -1 marks cities that are no capital, so a search for it must not match the first of them.
  for (const CityClimate &c : WEATHER_CITIES)
    if (c.cityId == id && id != -1)
      return &c;
  return &WEATHER_CITIES[0];
}

int WEATHERcityIndex(const CityClimate *city) { return int(city - WEATHER_CITIES); }

void WEATHERcomputeConditions(const CityClimate *city, int day, int month, int hour, int minute)
{
  MatchConditions &c = ws.conditions;
  const int m = std::clamp(month, 0, 11), next = (m + 1) % 12, d = day;
  // Mixes the date and time into the seed, so one seed gives different weather for different
  // matches. It adds to the seed, so a second call gives a new result.
  c.seed += (uint32_t(next) << 16) + uint32_t(d + 31 * m) + (uint32_t(60 * hour + minute) << 8);
  c.stadiumCode = city->stadiumCode;
  c.skyCode = city->skyCode;
  // Counts days from the end of July in a year of 12 * 31 = 372, then folds the second half back.
  // December 15 gives 15 + 341 - 217 = 139, and 139 * 70 / 186 = 52.
  int x = d + 31 * m - 217;
  if (x < 0)
    x += 372;
  if (x >= 186)
    x = 372 - x;
  c.season = uint8_t(x * 70 / 186);
  const int sunset = interpolate(minutesOf(city->sunset[m]), minutesOf(city->sunset[next]), d);
  const int kickOff = 60 * hour + minute;
  c.kickOff = int16_t(kickOff - 720);
  c.sunsetTime = int16_t(sunset - 720);
  // Sunset at 20:30 with a 19:45 kick-off gives 45; a sunset before kick-off or over 120 minutes
  // after it gives 128.
  const int offset = sunset - kickOff;
  c.sunsetOffset = uint8_t(offset < 0 || offset > 120 ? WEATHER_NO_SUNSET : offset);
  const int lo = interpolate(city->lowest[m], city->lowest[next], d);
  const int hi = interpolate(city->highest[m], city->highest[next], d);
  // The upper bound itself is not drawn: 8 and 15 give 8..14.
  c.temperature = int8_t(lo + int(WEATHERrandom(hi - lo)));
  const int v = interpolate(city->cloudiness[m], city->cloudiness[next], d);
  c.cloudiness = uint8_t(std::min<int>(int(WEATHERrandom(v)) + v / 4, 80));
  WEATHERbuildSky(interpolate(city->precipitation[m], city->precipitation[next], d));
  int count[5] = {};
  for (uint8_t s : c.skyStates)
    count[std::min<int>(s, 4)]++;
  // One wet interval is enough for a wet kind, even if the other 29 are clear.
  if (count[2] + count[3] + count[4] == 0) {
    c.weatherKind = count[1] > count[0] ? SKY_CLOUDY : SKY_CLEAR;
  } else {
    c.weatherKind = SKY_RAIN;
    if (count[3] > count[2])
      c.weatherKind = SKY_SLEET;
    if (count[4] > count[3])
      c.weatherKind = SKY_SNOW;
  }
}

void WEATHERspreadState(int state, int newState, int neighbour)
{
  uint8_t *s = ws.conditions.skyStates;
  // The two end intervals stay unchanged. Work goes left to right in place, so when newState
  // equals neighbour a change carries on into the next interval.
  for (int i = 1; i < WEATHER_INTERVALS - 1; i++)
    if (s[i] == state && (s[i - 1] == neighbour || s[i + 1] == neighbour))
      s[i] = uint8_t(newState);
}

void WEATHERbuildSky(int p)
{
  MatchConditions &c = ws.conditions;
  uint8_t *states = c.skyStates, *intensity = c.skyIntensity;
  const uint32_t mode = c.weatherMode;
  // Returns before any draw, so this mode leaves the seed alone.
  if (mode == WEATHER_MODE_CLEAR) {
    std::memset(states, SKY_CLEAR, WEATHER_INTERVALS);
    std::memset(intensity, 0, WEATHER_INTERVALS);
    return;
  }
  if (mode == WEATHER_MODE_SUNNY) {
    c.cloudiness = uint8_t(15 + WEATHERrandom(25));
    c.temperature = int8_t(20 + WEATHERrandom(15));
  }
  // w is the tendency to rain. The extra 40 comes more often with higher precipitation: p = 124
  // gives 12 chances in 31.
  int w = int(WEATHERrandom(p)) + c.cloudiness / 2;
  if (int(WEATHERrandom(31)) < p / 10)
    w += 40;
  if (mode >= WEATHER_MODE_RAIN && mode <= WEATHER_MODE_SNOW) {
    static const int8_t forced[3] = {15, 3, 0};
    c.temperature = forced[mode - WEATHER_MODE_RAIN];
    w = 90;
  } else {
    // The cap keeps 100 - w at 10 or more for the draw of dry spells below.
    w = std::min(w, 90);
  }
  const int T = c.temperature, cl = c.cloudiness;
  // The last draw happens only if the tests before it fail, so their order affects the seed as
  // well.
  if (mode == WEATHER_MODE_SUNNY || w < 15 || (T > 21 && w < 40) || (w < 40 && WEATHERrandom(100) > 60)) {
    std::memset(states, SKY_CLOUDY, WEATHER_INTERVALS);
    if (T > 20 && cl < 20) {
      std::memset(intensity, 100, WEATHER_INTERVALS);
      return;
    }
  } else {
    std::memset(states, SKY_RAIN, WEATHER_INTERVALS);
    // Wetter skies get fewer breaks: w = 90 allows at most 1, w = 40 up to 9. Each lasts 7
    // intervals, wraps past the end and may overlap another.
    const int spells = int(WEATHERrandom(100 - w)) / 6;
    for (int k = 0; k < spells; k++) {
      const int start = int(WEATHERrandom(WEATHER_INTERVALS));
      for (int i = 0; i < 7; i++)
        states[(start + i) % WEATHER_INTERVALS] = SKY_CLOUDY;
    }
    if (T < 4) {
      const uint8_t cold = T > 0 ? SKY_SLEET : SKY_SNOW;
      for (int i = 0; i < WEATHER_INTERVALS; i++)
        if (states[i] == SKY_RAIN)
          states[i] = cold;
      // From -2 to 0 degrees, snow next to a dry interval becomes sleet.
      if (cold == SKY_SNOW && T >= -2)
        for (int i = 1; i < WEATHER_INTERVALS - 1; i++)
          if (states[i] == SKY_SNOW && (states[i - 1] < 2 || states[i + 1] < 2))
            states[i] = SKY_SLEET;
    }
    if (T >= -2)
      WEATHERspreadState(SKY_SNOW, SKY_SLEET, SKY_CLOUDY);
    if (T > 2)
      WEATHERspreadState(SKY_SLEET, SKY_RAIN, SKY_CLOUDY);
    if (T > 8)
      WEATHERspreadState(SKY_RAIN, SKY_CLOUDY, SKY_CLOUDY);
  }
  // Low cloudiness caps the intensity at 60. Cloudy intervals then stay below 70, and the last
  // loop turns them clear.
  const int L = cl <= 11 ? 60 : cl <= 20 ? 5 * cl : 100;
  int o = (L / 10 + int(WEATHERrandom(L / 10))) * 5;
  for (int i = 0; i < WEATHER_INTERVALS; i++) {
    // Intensity drops wherever the state changes, so a spell fades in and out: 80 becomes 40, and
    // anything below 30 becomes 15.
    const bool edge = (i > 0 && states[i] != states[i - 1]) || (i + 1 < WEATHER_INTERVALS && states[i] != states[i + 1]);
    if (edge)
      o = o >= 30 ? o / 2 : 15;
    intensity[i] = uint8_t(o <= 9 ? 0 : o <= 90 ? o : 100);
    // A step between -9 and +20, so intensity tends to climb back to the cap.
    o += 20 - int(WEATHERrandom(30));
    if (o < 0)
      o = 10;
    o = std::min(o, L);
  }
  // Kept apart from the loop above, whose edge test needs the neighbours' original states.
  for (int i = 0; i < WEATHER_INTERVALS; i++)
    if (intensity[i] == 0 || (states[i] == SKY_CLOUDY && intensity[i] < 70))
      states[i] = SKY_CLEAR;
}

int WEATHERgetLightPhase()
{
  const MatchConditions &c = ws.conditions;
  int phase = c.kickOff < c.sunsetTime ? 0 : 2;
  // A sunset less than 90 minutes after kick-off overrides day or night; from 90 to 120 it still
  // counts as day.
  if (c.sunsetOffset != WEATHER_NO_SUNSET && c.sunsetOffset < 90)
    phase = 1;
  return phase;
}
