// Stand-in state of the match core; see the header.
#include "pc/source/match/matchstate_standin.h"

namespace {

struct StandinState {
  MatchClock clock;
  MatchPlayState play;
  MatchSettingsStandin settings;
};

StandinState core;

} // namespace

MatchClock *Match_clock() { return &core.clock; }
MatchPlayState *Match_playState() { return &core.play; }
MatchSettingsStandin *Match_settingsStandin() { return &core.settings; }

void Match_resetStandinState()
{
  core = StandinState{};
  core.clock.stepTicks = 2;
  core.play.phase = PHASE_OPEN_PLAY;
}

void Referee_setRestartPoint(int) {}

void Training_getDrillBallSpot(Point3 *out) { *out = {0, 0, 0}; }
