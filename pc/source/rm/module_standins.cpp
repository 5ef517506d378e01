// Stand-ins for the match render modules the manager calls before they are
// built: each does nothing. Stand-ins until the pitch lines, sky, rain and
// snow and the match environment; the stadium, ad boards, goals, corner
// flags, bottles and set-play arrow; and the players and markers exist:
// each module removes its own. Until the sky exists its colour is the active
// render parameters' top sky colour, and on the software path (which never
// clears its page) the sky draw fills the view with it; the environment's
// open gives that colour its own entry in the 8-bit palette.
#include "pc/source/rm/rmmodules.h"

#include "pc/source/data/weather.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"

// Stand-in until the player renderer.
void RenderPlayers_drawIndicators(int) {}
void RenderPlayers_buildShadeTable() {}
void Indicators_open() {}
void Indicators_close() {}
void Indicators_setRemap(int) {}

// Stand-in until the stadium and pitch-side objects.
void Stadium_load() {}
void Stadium_draw() {}
void AdBoards_load() {}
void AdBoards_open() {}
void AdBoards_close() {}
void AdBoards_draw() {}
void Goals_buildNetPalette() {}
void Goals_open() {}
void Goals_close() {}
int Goals_draw() { return 0; }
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
  if (Pal8_inUse()) {
    const uint32_t sky = Sky_getColour();
    Pal8_addColours(1, &sky);
  }
}
void Env_close(int) { Pitch_close(); }
void Env_update() {}
void Env_reset() {}
