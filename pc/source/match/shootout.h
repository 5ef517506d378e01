// The penalty shoot-out's kick record: each team's kicking order (its
// shoot-out specialists first, then the outfield players in list order,
// the goalkeeper last; the order repeats when a team has fewer players),
// and after every kick the marks of the current block of five, the goals,
// the kicks left, the next taker and whether the shoot-out is decided. The
// state is the last part of the match record. The shoot-out period's
// decision handler starts it with Shootout_begin and records each kick.
#pragma once
#include "pc/source/match/record.h"

#include <cstdint>

struct PlayerObject;

// Match flags of the shoot-out: the last kick scored; the side mark of the
// last kick (the scoring team's bit 0 for a goal, set when team 0 missed).
enum : uint32_t {
  MF_SHOOTOUT_SCORED = 1u << 17,
  MF_SHOOTOUT_SIDE = 1u << 18,
};

// Per team the pitch slots of its takers in kicking order.
struct ShootoutOrder {
  int32_t slots[2][11];
  int32_t count[2];
};

const ShootoutOrder *Shootout_order();
// Fills the team's order from its players on the pitch.
void Team_buildShootoutOrder(int team);
// The pitch slot of entry n of the team's order, n taken modulo the
// players it has on the pitch; -1 for a team without players.
int Team_getShootoutTaker(int team, int n);
// A shoot-out with the team kicking first: the state cleared, both orders
// built, five kicks each, the team's first taker up.
void Shootout_begin(int team);
// Records the kick of the team to kick (scored 0 or 1): the goal log, the
// marks, the goals and the kicks left. Returns the winner (0, 1), or 2
// while undecided, when the next team and taker are up. A decided
// shoot-out gives its winner one more match goal, and later calls answer
// the same winner and change nothing.
int Referee_recordShootoutKick(int scored);
int Shootout_teamToKick();
int Shootout_score(int team);
// The team's current taker on the pitch (none before the shoot-out starts
// or for a team without players).
PlayerObject *Shootout_currentTaker(int team);
// The decision handler of a shoot-out period: the start (the state cleared,
// the orders built, the first taker up at the penalty spot), each kick taken,
// scored or missed, and after each the next kick or the end of the match
// with the decided winner.
void Referee_onShootoutDecision(int kind, int team);
