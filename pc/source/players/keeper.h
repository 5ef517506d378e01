// Goalkeeping: the per-team goalkeeper words, the rules of when a goalkeeper
// may use his hands, his per-step update and the goalkeeper action states.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;
struct ControlState;
struct TeamRecord;
struct ReachCandidate;

// Clears both teams' goalkeeper words and resets the goalkeeper action
// blocks (match init, every restart reset, every period start).
void Keeper_resetAll();
// Clears one team's goalkeeper words.
void Keeper_clearTeamWords(int team);
// Toggles the team's alternation bit and answers it.
bool Keeper_toggleAlternation(int team);
// After a goalkeeper has given up the ball: a human controller moves on, he
// is his team's last releasing keeper, his re-handle bar may clear.
void Keeper_afterRelease(PlayerObject *keeper);
// The hold-ball state word of the player's team (non-zero: the goalkeeper
// is made to hold the ball).
int32_t Keeper_getHoldState(const PlayerObject *player);
// 1 when the goalkeeper is not barred from using his hands.
int Keeper_mayHandle(const PlayerObject *player);
// 1 when he may handle and the point lies in the penalty area at his end.
int Keeper_mayHandleAt(const PlayerObject *player, const Point3 &point);
// 1 when the goalkeeper may pick the ball up where he stands.
int Keeper_mayPickUp(const PlayerObject *player);
// Handling allowed (bit 0 of the team's keeper flag word) := value & 1.
void Keeper_setHandlingAllowed(const PlayerObject *player, int value);
// The goalkeeper's per-step update, run by the team pass instead of the
// outfield update for the player in formation slot 0.
void Player_updateKeeper(PlayerObject *player);

// The steering control state of the player's team (null: the computer).
ControlState *Keeper_getHumanController(const PlayerObject *player);
void Keeper_setHumanController(const PlayerObject *player, ControlState *state);
int Keeper_isHandlingAllowed(const PlayerObject *player);
int Keeper_isRehandleBarred(const PlayerObject *player);
void Keeper_setRehandleBar(const PlayerObject *player, int on);
// The ball held in the hands while he is in 517, 520 or 521.
int Keeper_hasCaughtBall(const PlayerObject *player);
// 1 in open play while a human steers the goalkeeper and no team mate owns
// the ball.
int Keeper_isRushActive(const PlayerObject *player);
// 1 at an opponents' free kick whose spot lies in his own third.
int Keeper_freeKickAgainst(const PlayerObject *player);
// Where he guards: his angle point when it is worth the move (or a human
// steers him), else his current target.
void Keeper_guardPoint(const PlayerObject *player, Point3 *out);
// Between ball and goal: the ball when rushing, a depth point when the ball
// is far, near the post when it is wide, else on the line from the goal
// centre to the ball.
void Keeper_anglePoint(const PlayerObject *player, Point3 *out);
void Keeper_depthPoint(const PlayerObject *player, Point3 *out);
// The ball wide (|x| >= 1440) and deep in his half.
int Keeper_ballWide(const PlayerObject *player);
// 1 while his wall gesture (animation 167 or 168) runs at a free kick or a
// corner.
int Keeper_wallSignal(const PlayerObject *player);
// Where a goalkeeper's animation stands against its contact window: state
// 0 before the window (or after the animation ended), the touch inside it,
// 1 past it or when another requested animation runs (an abort).
void Keeper_contactWindow(PlayerObject *player, int32_t animation, int32_t *state, int32_t *touching,
                          int32_t *ended);

// Holding the ball: the per-team hold records, the distribution mode (0
// none; 1, 12..15 throw; 4 kick; 11 drop; 16 forced by the deadline), the
// aim of a pass to the team's pass target and his run target kept in his
// area.
void Keeper_initHoldBall();
int32_t Keeper_distributionMode(int team);
void Keeper_setDistributionMode(int team, int32_t mode);
void Keeper_distributionTarget(PlaneVector *out, const PlayerObject *keeper);
void Keeper_clampToArea(PlayerObject *keeper);

// The save planners the guard asks, in its order, and the blocks of their
// states. Ticks are relative to now.
// Claim plan 0..2: take-off point, ticks to take-off, contact point.
int Keeper_planClaim(PlayerObject *keeper, int entry, Point3 *takeOff, int32_t *ticks, Point3 *contact);
// 1 with a save entry planned.
int Keeper_reactToShot(PlayerObject *keeper, int32_t *entry);
int Keeper_shouldCloseDown(PlayerObject *keeper);
// 1 with a dive planned: entry, ticks to contact, contact point, ticks to
// take-off, take-off point, animation.
int Keeper_planDive(PlayerObject *keeper, int32_t *entry, int32_t *contactTicks, Point3 *contact,
                    int32_t *takeOffTicks, Point3 *takeOff, int32_t *animation);
int Keeper_interceptPlan(PlayerObject *keeper, Point3 *contact, int32_t *ticks);
void Keeper_initClaim();
void Keeper_initShotSave();
void Keeper_initIntercept();
void Keeper_initCloseDown();
void Keeper_initDive();

// Ball-path routines.
// 1 when the value is below -2, no keeper holds the ball and neither a post
// hit nor an entry into a goal area lies ahead.
int Keeper_shotUrgency(int32_t value);
// 1 when the loose ball's path leaves the pitch where it cannot trouble him.
int Keeper_ballZone(const PlayerObject *keeper);
int Keeper_insideWidth(const PlayerObject *keeper, const Point3 &point);
int Keeper_pointInGoalArea(int end, const Point3 &point);
int Keeper_pathNearGoal(const PlayerObject *keeper);
// Inside his penalty area shrunk by 160; strict 0 also keeps 16 off the
// goal line.
int Keeper_insideInnerArea(const PlayerObject *keeper, const Point3 &point, int strict);
void Keeper_carryBall(PlayerObject *keeper);
void Keeper_holdProgress(PlayerObject *keeper, int32_t *held, int32_t *dropped, int32_t *ended);
// Knocks the ball away from his hands with a contact bone's movement.
void Keeper_parry(PlayerObject *keeper, int32_t dx, int32_t height, int32_t dz);
int Keeper_ballAtFrame(int32_t ticks);
PlayerObject *Keeper_referencePlayer(TeamRecord *team);
// Side (-1, 0, 1) of a 16.16 point against a plane through point (16.16)
// with a 16.16 normal.
int Keeper_pathCrossing(const Point3 &state, const Point3 &point, const Point3 &normal);
int Keeper_startPlaneScan(const Point3 &point, const Point3 &normal);
// The next change of side of the predicted path: the last point before it
// (16.16), its ticks ahead, the slot's flags and whether it came from the
// positive side.
int Keeper_pathEntry(Point3 *point, int32_t *ticks, uint32_t *flags, int32_t *fromPositive);
int Keeper_startHeightScan(int32_t height);
int Keeper_nextHeightCrossing(Point3 *point, int32_t *ticks, uint32_t *flags);

// Shot saves and penalties.
int Keeper_planShotSave(PlayerObject *keeper, int32_t entry, Point3 *stand, int32_t *ticks, Point3 *goalPoint);
int32_t Keeper_computeSave(PlayerObject *keeper, const Point3 &goalPoint, int32_t ticks);
int Keeper_shotPath(PlayerObject *keeper, Point3 *goalPoint, int32_t *ticks);
// The plane he covers (a point in whole units and a 16.16 unit normal).
void Keeper_goalCrossing(const PlayerObject *keeper, Point3 *point, Point3 *normal);
int Keeper_penaltySide(int32_t cell);
int32_t Keeper_penaltyGuess(PlayerObject *keeper);
int Keeper_isThirdVariant(int32_t cell);
int32_t Keeper_saveAnim(int32_t entry, int first);
void Keeper_saveReach(int32_t entry, int first, int32_t *ticks, int32_t *distance, int32_t *direction);
void Keeper_saveHoldAnimation(int32_t entry, int first, int holding, int32_t *animation);
void Keeper_saveBytes(int32_t entry, int first, int8_t out[3]);
void Keeper_measureSave(int32_t first, int32_t second, int32_t rows, int32_t columns, int32_t *firstCell,
                        int32_t *secondCell);
// What the save table measured for an entry: strike height, the two cells,
// the outcome kind and the entry flags (bit 0 foot save, bit 1 needs time).
struct KeeperSaveInfo {
  int32_t strikeHeight;
  int32_t cells[2];
  int32_t outcome;
  uint32_t flags;
};
constexpr int KEEPER_SAVE_ENTRIES = 36;
KeeperSaveInfo Keeper_saveInfo(int32_t entry);
// The stored penalty guess of a team (-1 none) and its setter (tests, the
// penalty guard).
int32_t Keeper_storedGuess(int team);
void Keeper_setStoredGuess(int team, int32_t cell);
// A team's save plan as the planner left it (tests).
struct KeeperSavePlan {
  int32_t guess, reactionDelay, sideClass, pathInvalid, ballSide, entry;
};
KeeperSavePlan Keeper_savePlan(int team);
int32_t Keeper_shotSaveEvent(int32_t animation, int32_t fallback, void *controller);

// Dives at a loose ball.
int Keeper_pickDiveAnimation(PlayerObject *keeper, ReachCandidate *candidates, int count, int32_t *ticks,
                             Point3 *ball, int32_t *wait, Point3 *takeOff, int32_t *animation);
// The searches against the other team's reference player and his own.
int Keeper_tryDiveSet(PlayerObject *keeper, ReachCandidate *candidates, int count, int32_t *ticks, Point3 *ball,
                      int32_t *wait, Point3 *takeOff, int32_t *animation);
int Keeper_tryDiveSetOwn(PlayerObject *keeper, ReachCandidate *candidates, int count, int32_t *ticks, Point3 *ball,
                         int32_t *wait, Point3 *takeOff, int32_t *animation);
int Keeper_diveLeavesArea(const PlayerObject *keeper, const Point3 &takeOff, const Point3 &contact,
                          int32_t animation);
int Keeper_diveAllowed(int32_t entry);

// Coming out at the holder.
int Keeper_opponentHasBall(const PlayerObject *keeper);
int Keeper_blockPosition(const PlayerObject *holder, int32_t *ticks, Point3 *point);
int32_t Keeper_closeDownAnim(int32_t entry, int first);
void Keeper_closeDownReach(int32_t entry, int first, int32_t *ticks, int32_t *distance, int32_t *direction);
void Keeper_closeDownHoldAnimation(int32_t entry, int first, int holding, int32_t *animation);
// Set while the keeper touched an opponent in his close-down dive.
int Keeper_closeDownContact();
// Frame callback of the close-down dive (only in 517): the hold animation
// that follows the running one.
int32_t Keeper_closeDownEvent(int32_t animation, int32_t next, void **data);

// What the goalkeepers did in a match, for the match simulator's report:
// entries of 512..521, the longest unbroken stay of one goalkeeper in one of
// 516..521 (ticks), and the touches by kind.
struct KeeperStats {
  int32_t entered[10];
  int32_t longestStay;
  int32_t catches, parries, blocks, claims, punches, dives, intercepts, closeDowns;
};
const KeeperStats &Keeper_stats();
void Keeper_resetStats();
enum KeeperTouch { KT_CATCH, KT_PARRY, KT_BLOCK, KT_CLAIM, KT_PUNCH, KT_DIVE, KT_INTERCEPT, KT_CLOSE_DOWN };
void Keeper_noteTouch(KeeperTouch kind);

// Claims.
int32_t Keeper_opponentsNear(const PlayerObject *keeper, const Point3 &point, int32_t distance);

// The goalkeeper states' handlers (512..521).
void Keeper_guard(PlayerObject *player);
void Keeper_holdBall(PlayerObject *player);
void Keeper_freeKickGuard(PlayerObject *player);
void Keeper_penaltyGuard(PlayerObject *player);
void Keeper_intercept(PlayerObject *player);
void Keeper_closeDown(PlayerObject *player);
void Keeper_dive(PlayerObject *player);
void Keeper_pickUp(PlayerObject *player);
void Keeper_claim(PlayerObject *player);
void Keeper_shotSave(PlayerObject *player);
