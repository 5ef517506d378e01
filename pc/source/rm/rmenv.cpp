// The match environment; see the header.
#include "pc/source/rm/rmenv.h"

#include <cstring>

#include "mosk/pc/dyntexture.h"
#include "pc/source/audio/audscene.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmdrops.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/rm/rmsky.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"

namespace {

// Works out the current weather, time of day and pitch values and passes them to the sky, pitch,
// stadium and drop modules. All state sits in one EnvState: Env_open and Env_update copy the clock
// into it, and the small helpers recompute type, amount and time from it on each call. Values pass
// through value(), so an override beats the match's own figure. Env_open clears the overrides but
// keeps the match values, so those must be set before it and overrides after it. The sky type is
// chosen once, in Env_open; later calls only select it again.
struct EnvState {
  int32_t overrides[ENV_OVERRIDES];
  EnvMatchValues match;
  int32_t clockSeconds, clockAdded;
  int32_t skyType;
  int32_t type, amount;
  float level;
};

// Overrides start at -1 because 0 is a valid override and would hide the match's value.
EnvState es{{-1, -1, -1, -1, -1, -1, -1, -1}, {}, 0, 0, 0, 1, 0, 0};

const uint32_t kDayTop[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
const uint32_t kDayBottom[3] = {0x00171740u, 0x00000400u, 0x00BDB0B0u};
const uint32_t kNightTop[3] = {0xFF334466u, 0xFF1362B3u, 0xFF000014u};
const uint32_t kNightBottom[3] = {0, 0, 0};

// The light phase the match was set up with (the render state's floodlit
// flag reads the same).
int lightPhase() { return Match_settings()->lightPhase; }

int value(int which, int matchValue) { return es.overrides[which] != -1 ? es.overrides[which] : matchValue; }

// With no conditions loaded a zeroed record stands in, so callers need no null check: the code is
// then 0 (type 1), the amount 0 and the sunset 0.
const MatchConditions &conditions()
{
  static const MatchConditions none{};
  const MatchConditions *c = WEATHERconditions();
  return c ? *c : none;
}

int elapsedMinutes()
{
  // In mode 2 the time of day stays at kick-off. weatherSeconds does not test the mode, so the
  // weather entries still advance.
  if (es.match.gameMode == 2)
    return 0;
  return (es.clockSeconds + es.clockAdded) / 60;
}

// The weather clock in football seconds.
int weatherSeconds() { return value(ENV_WEATHER_CLOCK, es.clockSeconds + es.clockAdded); }

int codeAt(int entry)
{
  const int code = conditions().skyStates[entry < 0 ? 0 : entry >= ENV_ENTRIES ? ENV_ENTRIES - 1 : entry];
  return code;
}

int amountAt(int entry)
{
  const int m = conditions().skyIntensity[entry < 0 ? 0 : entry >= ENV_ENTRIES ? ENV_ENTRIES - 1 : entry];
  return m > 100 ? 100 : m;
}

// An override is taken as a finished type, not as a code to be mapped. Without one, a clock of 400
// s gives entry 2, and a code of 2 there gives type 3.
int currentType() { return value(ENV_WEATHER_TYPE, Env_weatherType(codeAt(Env_entry(weatherSeconds())))); }
int currentAmount() { return value(ENV_AMOUNT, amountAt(Env_entry(weatherSeconds()))); }
int timeOfDay() { return value(ENV_TIME_OF_DAY, conditions().kickOff + elapsedMinutes()); }
int sunset() { return value(ENV_SUNSET, conditions().sunsetTime); }
bool wetGroup(int type) { return type >= 3 && type <= 5; }

void setSkyTint(int phase)
{
  if (phase == 0) {
    Sky_setColours(kDayTop[0], kDayTop[1], kDayTop[2]);
    Sky_setGradient(kDayBottom[0], kDayBottom[1], kDayBottom[2]);
    return;
  }
  if (phase == 2) {
    Sky_setColours(kNightTop[0], kNightTop[1], kNightTop[2]);
    Sky_setGradient(kNightBottom[0], kNightBottom[1], kNightBottom[2]);
    return;
  }
  // Minutes left until sunset. The tint is pure day above 30 and pure night at 0 or below, the
  // same limits as in Env_daylightLevel.
  const int before = sunset() - timeOfDay();
  float level = 0;
  if (before > 30)
    level = 0;
  else if (before <= 0)
    level = 1;
  else
    level = Env_daylightLevel(1, timeOfDay(), sunset());
  // Each byte is blended alone so that no channel carries into the next: 0xFF towards 0x33 at
  // level 0.5 gives 153, or 0x99.
  auto mix = [level](uint32_t day, uint32_t night) {
    uint32_t out = 0;
    for (int k = 0; k < 4; k++) {
      const float d = float((day >> (8 * k)) & 0xFF), n = float((night >> (8 * k)) & 0xFF);
      out |= uint32_t(n * level + d * (1 - level)) << (8 * k);
    }
    return out;
  };
  Sky_setColours(mix(kDayTop[0], kNightTop[0]), mix(kDayTop[1], kNightTop[1]), mix(kDayTop[2], kNightTop[2]));
  Sky_setGradient(mix(kDayBottom[0], kNightBottom[0]), mix(kDayBottom[1], kNightBottom[1]),
                  mix(kDayBottom[2], kNightBottom[2]));
}

void pitchSetup()
{
  const int phase = lightPhase();
  // Both values run from 0 to 100. Wear becomes a fraction and variant a whole number from 0 to 4,
  // so 75 gives 3.
  const int wear = value(ENV_WEAR, es.match.wear), variant = value(ENV_VARIANT, es.match.variant);
  Pitch_open(currentType(), float(wear) / 100.0f, int(float(variant) / 100.0f * 4.0f),
             Env_dayQuarter(phase, timeOfDay(), sunset()));
}

int chooseSky()
{
  return Env_skyType(currentType(), currentAmount(), lightPhase(), es.match.stage);
}

void colourSets(bool refresh)
{
  // Sets 0 to 2 serve dry weather and 3 to 5 types 3 to 5. The phase then picks within the three:
  // wet weather in phase 1 gives 4 and 5.
  const int a = wetGroup(currentType()) ? 3 : 0;
  const int phase = lightPhase();
  int first = a, second = a;
  if (phase == 0)
    second = refresh ? a + 1 : a;
  else if (phase == 1)
    first = a + 1, second = a + 2;
  else
    first = second = a + 2;
  if (refresh)
    Stadium_setColourSets(first, second);
  else
    Stadium_open(first, second);
}

} // namespace

int Env_weatherType(int code)
{
  if (code < 0 || code >= 5)
    code = 0;
  return code + 1;
}

int Env_entry(int seconds)
{
  if (seconds < 0)
    return 0;
  // Each entry lasts 180 s, so 30 entries cover 90 minutes. From 5400 s on, the last entry (29)
  // stays in force.
  const int e = seconds / 180;
  return e > ENV_ENTRIES - 1 ? ENV_ENTRIES - 1 : e;
}

int Env_skyType(int w, int m, int phase, int stage)
{
  if (stage == 7)
    return 27;
  // The result is a weather group (0, 9 or 18), plus 3 or 6 by stage unless the phase is 0, plus a
  // cloud step of 0 to 2. The step rises with the amount for type 1 but falls for types 2 to 5.
  // Type 4, amount 80, phase 2, stage 3 gives 18 + 6 + 0 = 24.
  int group = 0, cloud = 0;
  if (w == 1) {
    cloud = m < 30 ? 0 : m < 65 ? 1 : 2;
  } else if (w == 2 || (w >= 3 && w <= 5)) {
    group = w == 2 ? 9 : 18;
    cloud = m < 30 ? 2 : m < 65 ? 1 : 0;
  }
  if (phase != 0)
    group += stage < 3 ? 3 : 6;
  return group + cloud;
}

int Env_dayQuarter(int phase, int t, int s)
{
  if (phase != 0)
    return 4;
  if (t < 0)
    return 0;
  // t below s/4, s/2, 3s/4 compared without rounding.
  if (4 * t < s)
    return 0;
  if (2 * t < s)
    return 1;
  // With sunset at 1200, a time of 899 gives 3596 < 3600 and quarter 2, while 900 gives quarter 3.
  if (4 * t < 3 * s)
    return 2;
  return 3;
}

float Env_daylightLevel(int phase, int t, int s)
{
  if (phase == 0)
    return 0;
  if (phase == 2)
    return 1;
  // Minutes become seconds, and the fade covers the last 1800 of them: ten minutes before sunset d
  // is 600 and the level about 0.67.
  const int d = (s - t) * 60;
  if (d > 1800)
    return 0;
  if (d <= 0)
    return 1;
  return 1.0f - float(d) / 1800.0f;
}

void Env_open()
{
  // Overrides and clock must be set before pitchSetup and chooseSky, which read both through the
  // helpers.
  for (int32_t &o : es.overrides)
    o = -1;
  const MatchRenderState &r = *Render_state();
  es.clockSeconds = r.clockSeconds;
  es.clockAdded = r.clockAdded;
  pitchSetup();
  es.skyType = chooseSky();
  Sky_load(es.skyType);
  colourSets(false);
  Drops_open();
  const int type = currentType();
  if (type >= 1 && type <= 5 && wetGroup(type)) {
    Drops_setKind(0);
    Drops_setAmount(float(currentAmount()) / 100.0f);
  } else {
    Drops_setAmount(0);
  }
  Drops_setWetPitch(0);
  PitchRender_init();
  // The sky's colours have entries of their own in the 8-bit palette.
  if (Pal8_inUse()) {
    const uint32_t colours[3] = {Sky_getColour(), kDayBottom[0] | 0xFF000000u, 0xFF40155Fu};
    Pal8_addColours(3, colours);
  }
}

void Env_update()
{
  const MatchRenderState &r = *Render_state();
  es.clockSeconds = r.clockSeconds;
  es.clockAdded = r.clockAdded;
  // Daylight fade.
  if (Stadium_isDetailed()) {
    const int phase = lightPhase();
    es.level = Env_daylightLevel(phase, timeOfDay(), sunset());
    // Only phase 1 changes its tint with time. The fixed tints of phases 0 and 2 are set by
    // Env_reset and Env_refreshPitch.
    if (phase == 1 && !T3D_isSoftware())
      setSkyTint(1);
    Stadium_setDayNightLevel(es.level);
  }
  // Weather effects.
  es.type = currentType();
  es.amount = currentAmount();
  const float m = float(es.amount) / 100.0f;
  if (es.type == 3) {
    Drops_setKind(DROP_STREAK);
    Drops_setAmount(m);
    Drops_setWetPitch(m);
  } else if (es.type == 4 || es.type == 5) {
    // Types 4 and 5 leave the pitch dry here, although colourSets gives them the wet colour sets.
    Drops_setKind(DROP_FLAKE);
    Drops_setAmount(m);
    Drops_setWetPitch(0);
  } else {
    Drops_setAmount(0);
    Drops_setWetPitch(0);
  }
  // The weather remark: the sky now against two entries before.
  const int n = (es.clockSeconds + es.clockAdded) / 60;
  if (n >= 8 && Commentary_canMakeRemark()) {
    // Two entries are six minutes. At minute 8 the clock is already in entry 2, so the earliest
    // comparison is with entry 0. The match clock is used here, not its override.
    const int now = Env_entry(es.clockSeconds + es.clockAdded), then = now - 2 < 0 ? 0 : now - 2;
    Commentary_makeWeatherRemark(codeAt(then), codeAt(now), amountAt(then), amountAt(now));
  }
}

void Env_reset()
{
  // This runs before the clock is cleared, so the colour sets follow the weather at the last
  // copied clock, while the tint below is worked out for zero elapsed time. The next Env_update
  // copies the clock again.
  colourSets(true);
  es.clockSeconds = es.clockAdded = 0;
  Sky_select(es.skyType);
  setSkyTint(lightPhase());
}

void Env_refreshPitch(int)
{
  // The pitch is reopened with the weather and time as they are now; the sky keeps the type chosen
  // in Env_open.
  Pitch_close();
  pitchSetup();
  Sky_select(es.skyType);
  setSkyTint(lightPhase());
  DTEX_uploadall();
}

void Env_close(int)
{
  Sky_free();
  Pitch_close();
  Stadium_close();
  Drops_close();
}

void Env_setMatchValues(const EnvMatchValues &v) { es.match = v; }
const EnvMatchValues &Env_matchValues() { return es.match; }

EnvMatchValues Env_matchValuesOf(const MatchConditions &c, const MatchSettings &s)
{
  EnvMatchValues v{};
  // A season value of 70 or more means full wear, and 35 gives 50. Stadium code 7 gives variant 2
  // * 25 = 50, which pitchSetup turns into 2.
  const int season = c.season > 70 ? 70 : c.season;
  v.wear = season * 100 / 70;
  v.variant = (c.stadiumCode % 5) * 25;
  v.stage = s.matchCountCode;
  v.gameMode = s.matchKind;
  return v;
}
void Env_setOverride(int which, int v)
{
  if (which >= 0 && which < ENV_OVERRIDES)
    es.overrides[which] = v;
}
// An index out of range reads as unset, just as Env_setOverride ignores it.
int Env_override(int which) { return which >= 0 && which < ENV_OVERRIDES ? es.overrides[which] : -1; }
int Env_currentType() { return currentType(); }
int Env_currentAmount() { return currentAmount(); }
int Env_elapsedMinutes() { return elapsedMinutes(); }
int Env_skyNow() { return es.skyType; }
