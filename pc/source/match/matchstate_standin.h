// Stand-in for the match core's state blocks (clock, play state, the match
// settings' ball and match kind) and the referee and training services the
// ball calls. It holds only the fields the ball reads and writes, under the
// names the match core gives them; the match core replaces this file.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

struct MatchClock {
  uint32_t matchTicks;      // whole simulation ticks since the restart reset
  int32_t stepTicks;        // whole simulation ticks of the current step
  uint32_t contactFreeTick; // no ball-body contact before this match tick
  int32_t periodKind;       // 3: penalty shoot-out
  int32_t periodIndex;
};

struct MatchPlayState {
  int32_t phase;  // 5 free kick, 9 open play, 13 celebration
  int32_t possessionTicks;
  int32_t slowPossessionTicks;
  int32_t specialKickCount;  // special kicks since the last change of possession
  int32_t team0EndThisPeriod;
  PlayerObject *lastKickReceiver;
  PlayerObject *chaseExcluded;  // the player excluded from chasing
  PlayerObject *throwInTaker;
  PlayerObject *penaltyTaker;
  PlayerObject *setPieceTaker;
  const Point3 *focusPoint;
};

struct MatchSettingsStandin {
  int32_t ballType;     // 0..4
  int32_t matchKind;    // 1 training, 3 shoot-out only
  int32_t trainingType; // 5: a drill with its own ball spot
};

enum {
  PERIOD_SHOOTOUT = 3,
  PHASE_FREE_KICK = 5,
  PHASE_SHOOTOUT_KICK = 6,
  PHASE_OPEN_PLAY = 9,
  PHASE_CELEBRATION = 13,
};

MatchClock *Match_clock();
MatchPlayState *Match_playState();
MatchSettingsStandin *Match_settingsStandin();
// Clears the three blocks (tests).
void Match_resetStandinState();

// Referee: the spot of the next restart of a phase (stand-in: the ball's
// restart point stays as it is).
void Referee_setRestartPoint(int phase);
// Training: the current drill's ball spot (stand-in: the centre spot).
void Training_getDrillBallSpot(Point3 *out);
