// Stand-in for the match settings that the front end hands to a match (the
// football data's `MatchSettings`) and for the referee and training services
// the ball calls. It holds only the fields the match reads; the football data
// and the referee replace this file. The match state itself lives in the
// match core (matchcore.h).
#pragma once
#include "pc/source/match/fixmath.h"
#include "pc/source/match/matchcore.h"

#include <cstdint>

struct MatchSettingsTeam {
  int32_t controlWord;     // at most 2
  int32_t playersOnPitch;  // at most 11
  int32_t squadSize;       // playersOnPitch..22
  int32_t noHuman;
  uint8_t *squad[22];      // 12 attribute levels each
};

struct MatchSettingsStandin {
  int32_t ballType;     // 0..4
  int32_t matchKind;    // 0 normal, 1 training, 2 demonstration, 3 shoot-out only, 4..5 tournament, 6 free play
  int32_t trainingType; // 5: a drill with its own ball spot
  int32_t word4;        // at most 4
  int32_t word5;        // at most 1
  int32_t stopClock;    // 1: the clock stands in a stoppage
  int32_t halfLength;   // minutes
  int32_t gameSpeed;    // 0..3
  int32_t staminaOn;
  uint32_t optionBits;
  int32_t pitchType;
  MatchSettingsTeam teams[2];
};

MatchSettingsStandin *Match_settingsStandin();
// Clears the match state and the settings, open play with two-tick steps
// (tests).
void Match_resetStandinState();

// Referee: the spot of the next restart of a phase (stand-in: the ball's
// restart point stays as it is).
void Referee_setRestartPoint(int phase);
// Training: the current drill's ball spot (stand-in: the centre spot).
void Training_getDrillBallSpot(Point3 *out);
