// Stand-ins for the match render modules the manager calls before they are
// built: each does nothing. Stand-ins until the pitch lines, sky, rain and
// snow and the match environment (which also opens the stadium with its
// colour sets and fades them in a sunset match); the corner
// flags, bottles and set-play arrow; and the players, markers and referee
// look exist: each module removes its own. Until the sky exists its colour is
// the active render parameters' top sky colour, and on the software path
// (which never clears its page) the sky draw fills the view with it; the
// environment's open gives that colour its own entry in the 8-bit palette.
#include "pc/source/rm/rmmodules.h"

#include "pc/source/data/weather.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/rm/rmstadium.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"

// Stand-in until the player renderer: the referee's look is a cleared record.
void RenderLook_chooseReferee() {}
const PlayerInfo *RenderLook_getReferee()
{
  static const PlayerInfo clear{};
  return &clear;
}
int RenderLook_getRefereeKit() { return 0; }
void RenderPlayers_load() {}
void RenderPlayers_open() {}
void RenderPlayers_close() {}
void RenderPlayers_draw() {}
void RenderPlayers_drawIndicators(int) {}
void RenderPlayers_buildShadeTable() {}
void RenderPlayers_resetDetailSteps() {}
void Indicators_open() {}
void Indicators_close() {}
void Indicators_setRemap(int) {}

// Stand-in until the corner flags, bottles and arrow.
void CornerFlags_open() {}
void CornerFlags_close() {}
void CornerFlags_draw() {}
void Bottles_open() {}
void Bottles_close() {}
void Bottles_draw() {}
void Arrow_open() {}
void Arrow_close() {}
void Arrow_draw() {}

// Stand-in until the pitch lines, sky, weather and environment.
void PitchLines_open() {}
void PitchLines_close() {}
void PitchLines_draw() {}
void Sky_prepareTextures() {}
uint32_t Sky_getColour() { return RParams_active().value[RP_SKY_TOP] | 0xFF000000u; }
void Sky_draw()
{
  if (!T3D_isSoftware())
    return;
  const RenderDetail &d = Render_detail();
  T3D_fillRect2D(float(d.viewX), float(d.viewY), 0.99998474f, float(d.viewWidth), float(d.viewHeight),
                 Sky_getColour());
}
void Drops_draw() {}
// The sky colour has its own entry in the 8-bit palette.
void Env_open()
{
  // The pitch is set up for the weather at kick-off, unworn, by day in
  // the second quarter or at night.
  const MatchConditions *c = WEATHERconditions();
  const int code = c && c->skyStates[0] < 5 ? c->skyStates[0] : 0;
  Pitch_open(code + 1, 0.0f, 0, Render_state()->floodlit ? 4 : 1);
  // The stadium's colours: by day, at night, or from day to night in a
  // match played into sunset; the wet sets in rain.
  const int wet = code == SKY_RAIN || code == SKY_SLEET ? STADIUM_SET_WET : 0;
  const int phase = Match_settings()->lightPhase;
  Stadium_open(wet + (phase == 2 ? STADIUM_SET_NIGHT : STADIUM_SET_DAY),
               wet + (phase == 0 ? STADIUM_SET_DAY : STADIUM_SET_NIGHT));
  if (Pal8_inUse()) {
    const uint32_t sky = Sky_getColour();
    Pal8_addColours(1, &sky);
  }
}
void Env_close(int)
{
  Stadium_close();
  Pitch_close();
}
// The light fades over a match played into sunset: the stadium's level goes
// from 0 at kick-off to 1 at 90:00 on the match clock (which shows 45
// minutes a half whatever the half's length).
void Env_update()
{
  const float level = Match_settings()->lightPhase == 1 ? float(Render_state()->clockSeconds) / 5400.0f : 0.0f;
  Stadium_setDayNightLevel(level);
}
void Env_reset() {}
