// The match environment: turns the match conditions (the sky through the
// match, kick-off and sunset, the light phase, the pitch's wear and
// variant, the stage of the match) into render choices: the stadium's
// colour sets, the sky, the pitch set-up, rain or snow and the wet pitch,
// the daylight fade of a match played into sunset, and a commentary remark
// when the weather changes. It opens with the render modules, runs once a
// frame before the scene is drawn and is reset at the start of each period.
#pragma once
#include <cstdint>

struct MatchConditions;
struct MatchSettings;

enum {
  ENV_WEATHER_TYPE = 0,
  ENV_WEATHER_CLOCK = 1,
  ENV_AMOUNT = 2,
  ENV_WEAR = 3,
  ENV_VARIANT = 4,
  ENV_TIME_OF_DAY = 5,
  ENV_SUNSET = 6,
  ENV_SPARE = 7,
  ENV_OVERRIDES = 8,
  ENV_ENTRIES = 30,
};

// What the match tells the environment beyond its conditions: the pitch
// wear and variant values (0..100), the stage value (7 the special sky)
// and the game mode (2 stops the clock). All 0 until set.
struct EnvMatchValues {
  int32_t wear, variant, stage, gameMode;
};

void Env_open();
void Env_update();
void Env_reset();
void Env_refreshPitch(int argument);
void Env_close(int argument);

void Env_setMatchValues(const EnvMatchValues &values);
const EnvMatchValues &Env_matchValues();
// The match's values from its conditions and settings, as the render's match
// set-up hands them over: the wear follows the season (0 at the turn of July
// to August, 100 at the turn of January to February: a pitch wears through
// the autumn and winter and has recovered by the summer), every venue keeps
// its own grass (stadium code mod 5, a quarter of the range apart), the stage
// value is the match count code (1 a group match, 3 to 6 the knock-out
// rounds, 7 the final) and the game mode is the settings'.
EnvMatchValues Env_matchValuesOf(const MatchConditions &conditions, const MatchSettings &settings);
// An override (-1 unset) used instead of the match's value.
void Env_setOverride(int which, int value);
int Env_override(int which);

// The choices (tests): weather type 1..5 from a code, the sky type, the
// day quarter, the daylight level, the entry of a clock.
int Env_weatherType(int code);
int Env_skyType(int weatherType, int amount, int lightPhase, int stage);
int Env_dayQuarter(int lightPhase, int timeOfDay, int sunset);
float Env_daylightLevel(int lightPhase, int timeOfDay, int sunset);
int Env_entry(int seconds);
// The environment's state now: weather type, amount, elapsed minutes.
int Env_currentType();
int Env_currentAmount();
int Env_elapsedMinutes();
// The sky type chosen when the environment opened.
int Env_skyNow();
