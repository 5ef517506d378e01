// Training match types: set-piece practice (corners, free kicks, kick-offs,
// penalties, throw-ins) repeated round after round, or a training drill.
// Each type has its play phase, its first ball spot and its restart spot
// rules, places the two teams its own way and keeps a small score: points
// per team, the human side's best lead, rounds without a point and a log of
// the last 20 points. The training referee's flow steps call in at every
// round.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

enum {
  MATCH_TYPE_CORNERS = 0,
  MATCH_TYPE_FREE_KICKS = 1,
  MATCH_TYPE_KICK_OFFS = 2,
  MATCH_TYPE_PENALTIES = 3,
  MATCH_TYPE_THROW_INS = 4,
  MATCH_TYPE_DRILL = 5,
  MATCH_TYPE_LOG = 20,
};

// A round's outcome as the training referee writes it: 0 none, 1 team 0
// succeeded, 2 team 1 succeeded, 3 settled otherwise, 4 time is up, 5 the
// ball left the practice area.
enum {
  ROUND_NONE = 0,
  ROUND_TEAM0 = 1,
  ROUND_TEAM1 = 2,
  ROUND_SETTLED = 3,
  ROUND_TIME_UP = 4,
  ROUND_LEFT_AREA = 5,
};

struct TypePointEntry {
  int32_t team;     // the scoring team
  int32_t outcome;  // the round's outcome
  int32_t seconds;  // the round's length
};

struct MatchTypeState {
  int32_t type;
  int32_t typeValue;       // the front end's choice, read by set plays and human control
  int32_t roundTally;      // penalties: 1024 a round and 1 a human point; else period ticks
  int32_t loggedPoints;    // points already in the log
  int32_t totalPoints;     // both teams' points
  int32_t roundsWithoutPoint;
  int32_t bestLead;        // the human side's best lead
  int32_t roundOutcome;    // ROUND_*, written by the training referee
  int32_t humanSide;       // 1 team 0 has a human, 0 only team 1 has, 2 neither
  int32_t drillRestart;
  int32_t firstRestart;
  Point3 typeRestartPoint;
  TypePointEntry pointLog[MATCH_TYPE_LOG];
  int32_t resultPending;   // the training referee ignores decisions while set
  uint8_t drill;
  uint32_t typeFlags;      // bit 0: place the players at their targets as the phase begins
  // The entry the next log write uses.
  TypePointEntry last;
};

MatchTypeState *Match_typeState();
// The play phase of a type (kick-off for anything unknown).
int Match_typePhase(int type);

void Match_setupType(int type, int typeValue, int a, int b, int c, int d, int drill);
void Match_placeTypeStart();
void Match_placeTeamsForRestart();
void Match_setTypeRestartPoint();
void Match_setTypeAimPoint();
void Match_clampRestartPosition(uint32_t sideFlags);
void Match_scoreTypePoint(int team);
void Match_startTypeRound();
void Match_checkTypeTrigger();
void Team_placeForType(int team, int first);
struct PlayerObject;
PlayerObject *Team_findTypeTaker();

// The drill-restart flag the flow sets when a drill result is queued.
bool Training_drillRestartFlag();
void Training_setDrillRestartFlag(bool on);
