// Match conditions: the date and kick-off of a match, and its temperature,
// daylight, sunset and the sky through the match, drawn by a small seeded
// generator from a table of 88 cities with monthly climate values.
#pragma once
#include <cstddef>
#include <cstdint>

struct CityClimate {
  int16_t cityId;         // the national team whose capital it is, -1 for other cities
  int16_t nameText;       // 535 + index
  uint8_t zero4, zero5;
  uint8_t stadiumCode;    // 0..16
  uint8_t two;            // always 2
  uint8_t skyCode;        // 30..90
  int8_t lowest[12];      // degrees, January first
  int8_t highest[12];
  int8_t cloudiness[12];  // 11..29
  uint8_t precipitation[12];  // 0..248
  uint8_t unused[13];
  int16_t sunset[12];     // hours x 100 + minutes
};
static_assert(sizeof(CityClimate) == 94 && offsetof(CityClimate, sunset) == 70 &&
              offsetof(CityClimate, precipitation) == 45);

struct MatchDate {
  uint8_t day;      // 1..31
  uint8_t month;    // 0..11
  uint8_t year;     // years since 1900
  uint8_t weekday;  // 0 Sunday .. 6 Saturday
  uint8_t hour;
  uint8_t minute;
  uint8_t city;     // 0..87
};
static_assert(sizeof(MatchDate) == 7);

enum { WEATHER_INTERVALS = 30, WEATHER_CITY_COUNT = 88, WEATHER_FIRST_CITY_TEXT = 535, WEATHER_NO_SUNSET = 128 };
enum { SKY_CLEAR = 0, SKY_CLOUDY = 1, SKY_RAIN = 2, SKY_SLEET = 3, SKY_SNOW = 4 };
enum { WEATHER_MODE_CLEAR = 0, WEATHER_MODE_SUNNY = 1, WEATHER_MODE_RAIN = 2, WEATHER_MODE_SLEET = 3,
       WEATHER_MODE_SNOW = 4, WEATHER_MODE_CLIMATE = 5 };

// The first 72 bytes are what highlight files keep.
struct MatchConditions {
  uint8_t stadiumCode;
  uint8_t sunsetOffset;  // minutes from kick-off to sunset 0..120, else 128
  uint8_t season;        // 0 at the turn of July to August .. 70 at the turn of January to February
  uint8_t skyCode;
  int16_t kickOff;       // minutes after noon
  int16_t sunsetTime;    // minutes after noon
  uint8_t weatherKind;   // SKY_*
  int8_t temperature;
  uint8_t cloudiness;    // 0..80
  uint8_t skyStates[WEATHER_INTERVALS];  // one per thirtieth of the match
  uint8_t skyIntensity[WEATHER_INTERVALS];  // 0, 10..90 or 100
  uint32_t seed;         // the generator's state
  uint32_t weatherMode;  // WEATHER_MODE_*
};
static_assert(offsetof(MatchConditions, skyStates) == 11 && offsetof(MatchConditions, seed) == 72 &&
              sizeof(MatchConditions) == 80);

extern const CityClimate WEATHER_CITIES[WEATHER_CITY_COUNT];

MatchConditions *WEATHERconditions();
MatchDate *WEATHERmatchDate();
void WEATHERseed(uint32_t seed);
uint32_t WEATHERrandom(int32_t n);
void WEATHERsetMode(int mode);
// nullptr when no city has that name text.
const CityClimate *WEATHERfindCityByTextId(int textId);
// The city with that city id; the first city when none has it.
const CityClimate *WEATHERfindCity(int id);
int WEATHERcityIndex(const CityClimate *city);
void WEATHERcomputeConditions(const CityClimate *city, int day, int month, int hour, int minute);
void WEATHERbuildSky(int precipitation);
void WEATHERspreadState(int state, int newState, int neighbour);
// 0 day, 1 sunset during the match, 2 night.
int WEATHERgetLightPhase();

// The city-team column of the venue rule: the team owning each city. It is
// the city ids, except that team 1325 owns city 14 and city 15 owns none
// (-1).
int WEATHERcityTeam(int city);
