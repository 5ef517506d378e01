// Tackles: the 12-entry tackle table by kind (0 standing, 1 slide, 2 charge
// at the nearest opponent; 3 asks for 0 or 1, whichever fits) and approach
// side, the attempt to start a tackle, and the tackle state (action 256,
// handler Action_tackle in action.h): run-up, lunge and the contact frame
// that wins the ball, knocks it away, fouls, injures or misses. While he
// tackles, the chosen entry is the tackler's action sub-index
// (actionScratch); every query below reads it there.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

constexpr int TACKLE_ENTRIES = 12;

// Approach directions against the target's heading.
enum : int32_t { TACKLE_SIDE_A = 0, TACKLE_FRONT = 1, TACKLE_BEHIND = 2, TACKLE_SIDE_B = 3 };

// Entry flag bits.
enum : uint32_t {
  TACKLE_WINS_OUTRIGHT = 1u << 0,  // the ball is knocked away at once
  TACKLE_ALONG_BONE = 1u << 2,     // ... along the contact bone's movement
};

struct TackleEntry {
  int32_t anim[6];  // start, main and end pairs, first and second of each
  uint8_t kind;
  uint8_t direction;
  uint32_t flags;
};

// The table as built; its start pairs as resolved against the loaded banks
// at match init (the table itself until then) are what a tackle plays.
extern const TackleEntry TackleTable[TACKLE_ENTRIES];
int32_t Tackle_startAnim(int entry, int firstOfPair);

// Kind codes of the tackle reports (word 3) and outcomes (word 6).
enum : int32_t {
  TACKLE_REPORT_NONE = 0,
  TACKLE_REPORT_SLIDE_EARLY = 1,
  TACKLE_REPORT_SLIDE_CONTACT = 2,
  TACKLE_REPORT_STANDING = 3,
  TACKLE_REPORT_CHARGE = 4,
};
enum : int32_t {
  TACKLE_MISSED = 1,
  TACKLE_MISSED_SIDESTEP = 2,
  TACKLE_KNOCKED_AWAY = 3,
  TACKLE_WON = 4,
};
constexpr int TACKLE_REPORT_WORDS = 7;

// Resolves the start animations of every entry (match init).
void Tackle_resolveAnimations();
// Tries to start a tackle of kind 0..3: 1 when it started.
int Tackle_try(PlayerObject *player, int kind);
// Kind 2: the opponent nearest him; other kinds: the ball owner when he is
// an opponent; else none.
PlayerObject *Tackle_target(const PlayerObject *player, int kind);
// The entry for a tackle of the kind at the target, or -1.
int Tackle_chooseEntry(PlayerObject *player, PlayerObject *target, int kind);
int Tackle_findEntry(int kind, int direction);
int Tackle_pickNearer(const PlayerObject *player, const PlayerObject *target, int a, int b);
int32_t Tackle_runUpDistance(const PlayerObject *player, const PlayerObject *target, int entry);
void Tackle_predictBall(int32_t ticks, Point3 *out);
int Tackle_approachDirection(const PlayerObject *player, const PlayerObject *target);
int32_t Tackle_entryAnim(int entry, int firstOfPair, int end, int phase);
int Tackle_closeRangeAllowed(const PlayerObject *player, const PlayerObject *target, int direction);
int Tackle_longRangeAllowed(const PlayerObject *player, const PlayerObject *target);
// States of a player in action 256, by his entry.
int Tackle_isStanding(const PlayerObject *player);
int Tackle_isCharge(const PlayerObject *player);
int Tackle_isSlideInContact(const PlayerObject *player);
int Tackle_isSlideEarly(const PlayerObject *player);
// The entry a tackler plays (his sub-index), -1 when he is not tackling.
int Tackle_entryOf(const PlayerObject *player);
// Octagonal distance from the player to the point is 128 or less.
int Player_isNearPoint(const PlayerObject *player, const Point3 &point);
// 1 when the tackler's entry is beaten by the skill move the target plays
// and the move's success roll came up.
int Tackle_catchesKicker(const PlayerObject *target, const PlayerObject *tackler);

// The contact frame's parts.
int Tackle_canWinNow(const PlayerObject *player, const PlayerObject *target);
int Tackle_injuryRoll(PlayerObject *tackler, PlayerObject *target);
int Tackle_isFromBehind(PlayerObject *tackler);
void Tackle_foul(PlayerObject *tackler, PlayerObject *target, int contactKind);
void Tackle_lockTarget(const PlayerObject *tackler, PlayerObject *target);
void Tackle_ballKnockPoint(const PlayerObject *player, const Point3 &end, Point3 *out);
int32_t Tackle_reportKind(const PlayerObject *player);

// The state's steps.
// The point to aim at after t and its velocity (16.16 per tick).
void Tackle_targetVelocity(PlayerObject *player, PlayerObject *target, int32_t t, Point3 *out, int32_t *vx,
                           int32_t *vz);
int32_t Tackle_approachSide(PlayerObject *player, PlayerObject *target, const Point3 &point);
void Tackle_aimPoint(PlayerObject *player, PlayerObject *target, Point3 *point);
// The point moved 4 towards the tackler.
void Tackle_pushAimPoint(const PlayerObject *player, Point3 *point);
void Tackle_runUp(PlayerObject *player, int32_t vx, int32_t vz, const Point3 &point, Point3 stand);
void Tackle_startLunge(PlayerObject *player, PlayerObject *target, int32_t anim, Point3 point, const Point3 &stand);
// Against a sidestepping target the tackler's end animations ride over him.
int Tackle_againstSidestep(const PlayerObject *tackler, const PlayerObject *target, int32_t anim);
int Tackle_bodyContact(PlayerObject *tackler, PlayerObject *target, const Point3 &point, int *kind);
void Tackle_recoveryPoint(const PlayerObject *player, const PlayerObject *target, Point3 *point, int32_t *reach,
                          int32_t *height);
// The reports (events 90 and 93): a miss (against a sidestep when the
// target sidesteps; a kicker who beats the tackle counts the same), the ball
// knocked away, the ball won.
void Tackle_missed(PlayerObject *tackler, const PlayerObject *target);
void Tackle_hitKicker(PlayerObject *tackler, const PlayerObject *target);
void Tackle_wonOutright(PlayerObject *tackler);
void Tackle_wonBall(PlayerObject *tackler);

// Counts of a match for the batch reports.
struct TackleStats {
  int32_t started[3];        // challenges begun (entries into the state), by entry kind
  // Tackles made: challenges whose lunge or slide reached its contact frame
  // (the figure a match's statistics count), by entry kind.
  int32_t contacts[3];
  int32_t outcomes[3][5];    // by entry kind and outcome 1..4
  int32_t fouls;
  int32_t seriousInjuries;   // rolls that came out 4
};
const TackleStats &Tackle_stats();
void Tackle_resetStats();
