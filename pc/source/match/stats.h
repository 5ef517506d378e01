// Statistics of the run of play and the player ratings. A tracker on the
// match event bus keeps what the commentary, the captions and the
// end-of-match presentation ask about: how the ball was last kicked and
// touched, whether the current possession made an attempt, how long the
// ball has been loose or held, and who stands in the current free-kick
// wall. The rating table holds an attacking and a defending tally per squad
// player; goals, goalkeeper catches and the end of the match give points
// by fixed rules, and the best attacker, defender and player of the match
// are chosen from it.
#pragma once
#include <cstdint>

struct PlayerObject;

struct StatsTracker {
  int32_t kickKind, previousKickKind;  // kinds of the latest kick and the one before
  int32_t touchKind;                   // how the ball was last touched, 0 none
  PlayerObject *possessor;             // whose possession is followed
  int32_t looseTicks;                  // ticks without an owner, below 8 units
  int32_t holdTicks;                   // ticks of the same owner
  PlayerObject *holder;
  PlayerObject *lastOwner;             // the ball's owner at the previous step
  int32_t attempt;                     // 1: this possession made an attempt
  int32_t wallTracked;                 // 1: a free-kick wall is tracked
};

struct RatingEntry {
  int32_t attackTally;
  int32_t defendTally;
  int32_t inWall;  // 1: placed in the tracked wall
};

enum { STATS_ATTACK = 0, STATS_DEFEND = 1 };

const StatsTracker *Stats_tracker();
const RatingEntry *Stats_rating(int team, int squad);

// Subscribes the tracker to the events it follows (with the match's other
// subscribers).
void Stats_subscribe();
void Stats_onEvent(int code, const void *payload);
// Once a simulation step: loose and hold times, in open play.
void Stats_step();
// Restart reset: the tracker and all ratings.
void Stats_reset();
// The tracker only; the ratings stay.
void Stats_resetPossession();
// Points to a player's attacking (0) or defending (1) tally; none: nothing.
void Stats_addRating(int32_t points, int tally, const PlayerObject *player);
void Stats_setKickKind(int32_t kind);
void Stats_setTouchKind(int32_t kind);
void Stats_markAttempt();
void Stats_onPossession(PlayerObject *player, int gained);
void Stats_markWallPlayer(const PlayerObject *player);
bool Stats_isWallPlayer(const PlayerObject *player);
void Stats_clearWall();
// A pass from wide in the attacking part to a receiver in front of goal,
// without an attempt in this possession, after an ordinary kick.
bool Stats_isCross(const PlayerObject *passer, const PlayerObject *receiver);
// Points for a goal (the keeper's defending tally, the scorer's attacking
// one), the shot distance in pitch units.
void Stats_rateGoal(const PlayerObject *keeper, const PlayerObject *scorer, int32_t shotDistance);
// Points for a goalkeeper's catch of kind 0..6 against an attacker, with
// its outcome 0..2.
void Stats_rateKeeperCatch(int kind, const PlayerObject *keeper, const PlayerObject *attacker, int outcome);
// End-of-match points: clean sheets by half length, the leading team's
// squad.
void Stats_addEndPoints();
// The squad player with the highest attacking tally, defending tally or
// their sum (ties to the later entry, team 0 first). True when one has a
// value of at least 0; otherwise the outputs are -1 and -1.
bool Stats_findTopAttacker(int *team, int *squad);
bool Stats_findTopDefender(int *team, int *squad);
bool Stats_findTopRated(int *team, int *squad);
