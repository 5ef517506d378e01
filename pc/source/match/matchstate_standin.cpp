// Stand-in match settings; see the header.
#include "pc/source/match/matchstate_standin.h"

namespace {

MatchSettingsStandin settings;

} // namespace

MatchSettingsStandin *Match_settingsStandin() { return &settings; }

void Match_resetStandinState()
{
  *Match_clock() = MatchClock{};
  *Match_playState() = MatchPlayState{};
  settings = MatchSettingsStandin{};
  Match_clock()->stepTicks = 2;
  Match_playState()->phase = PHASE_OPEN_PLAY;
}

void Referee_setRestartPoint(int) {}

void Training_getDrillBallSpot(Point3 *out) { *out = {0, 0, 0}; }
