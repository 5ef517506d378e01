// Team-level AI: the team shape and ball thirds, the per-step team-AI passes
// of the tactical pass, attack roles, marking links, set-piece members,
// restarts, advantage and the team manoeuvres with their action states.
// Teams are named by their index 0 or 1.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// Where play is and who has the ball, for the team shape.
struct ShapeState {
  Point3 focus[2];        // team 0's focus of play, then team 1's
  Point3 rawFocus[2];     // before the open-play push
  Point3 targetFocus[2];  // the focus the shape targets were last computed for
  int32_t possessionTeam; // 0, 1, or any other value for none
  uint32_t possessionTime;  // clock count of the last change of possession
  PlayerObject *focusPlayer;
  PlayerObject *markingFocusPlayer;
  int32_t markingTeam;
  uint32_t markingTime;
  PlayerObject *presser;  // chosen by the marking refresh
  int32_t lastPhase;
  uint32_t thirds[3];       // time units: middle, +z, -z third
  uint16_t thirdShares[3];  // 0..100
};

// Team shape: recomputes the focus of play and every player's target for
// both teams for the phase (force 0 keeps a shape whose focus has hardly
// moved); cleared at a restart reset; the ball thirds counted in open play.
void TeamAi_updateShape(int phase, int force);
void TeamAi_resetShape();
void TeamAi_updateBallThirds(int32_t ticks);
// Recomputes the focus points and the focus player for the phase.
void TeamAi_focusPoint(int phase);
const ShapeState *TeamAi_shape();
int32_t TeamAi_fixMul(int32_t a, int32_t b);
// Refreshes the marking of the team without the ball.
void TeamAi_applyMarking(int team);
// The marking refresh's choice of presser (none clears it).
void TeamAi_setPresser(PlayerObject *player);

// The tactical pass's per-step passes; the attack assessment answers 1 for
// attack (bit 1 of the team flags), 0 for defence.
int TeamAi_assessAttack(int team);
void TeamAi_countAroundBall(int team);
void TeamAi_loadAttackLimits(int team);
void TeamAi_runManoeuvre(int team);
void TeamAi_updateDefensiveLine(int team);
// Support roles (0..3 around the ball holder, 4 or 6) of the team in
// possession.
void TeamAi_assignAttackRoles(int team);
// Marking links.
void TeamAi_clearMarking(int team);
void TeamAi_releaseMark(PlayerObject *player);
// The team's player nearest the ball when the opposing ball holder shields
// the ball (action 778) and that player is within 320 of it, else none.
PlayerObject *TeamAi_getChallenger(int team);
// The team's goal-side count (outfield players within 48 of the ball's line
// on their own goal's side or beyond it) and the player it has chosen to
// shoot, or none.
int32_t TeamAi_goalSideCount(int team);
PlayerObject *TeamAi_shooter(int team);
// Set-piece members: slot n (0..2) of the team gets the player (or none);
// the player's set-piece slot follows, the former holder's becomes -1.
void TeamAi_setSetPieceMember(int team, PlayerObject *player, int slot);
void TeamAi_clearSetPieceTakers(int team);
// Marks the players of the restart team that take part in its restart.
void TeamAi_prepareRestart(int team);
// 1 when the fouled team's attack is promising enough to play on.
int TeamAi_advantageWorthwhile(int team);
void TeamAi_endManoeuvre(int team);
// Team manoeuvres: 1 the step-up, 2 and 3 the timed runs, 4 the double team
// (targetIndex 0 the ball holder, 1..3 the opponents' set-piece member).
void TeamAi_startStepUp(int team);
int TeamAi_startManoeuvre4(int team, int targetIndex);
void TeamAi_coverCornerAStart(int team);
void TeamAi_coverCornerBStart(int team);
void TeamAi_startDoubleTeam(int team, PlayerObject *target);
PlayerObject *TeamAi_manoeuvreTarget(int team, int index);
// The manoeuvre state, 0 for a double team on a set-piece member.
int TeamAi_getManoeuvre(int team);
void TeamAi_clearManoeuvreMarks(int team);

// The manoeuvre states' handlers (896..899).
void TeamAi_stepUp(PlayerObject *player);
void TeamAi_coverCornerA(PlayerObject *player);
void TeamAi_coverCornerB(PlayerObject *player);
void TeamAi_doubleTeam(PlayerObject *player);
