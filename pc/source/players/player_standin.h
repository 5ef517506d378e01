// Stand-in for the player module: the whole player object under its own
// field names (with the real locomotion record and animation controller; the
// kick request cut down to the fields the match reads), and small stand-ins
// of the player services the ball and the teams call: reset to a standing
// pose, a run target, a per-step update that steers towards it. The player
// module replaces this file.
#pragma once
#include "pc/source/match/fixmath.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/loco.h"

#include <cstdint>

struct TeamRecord;
struct HumanControl;
struct PlayerInfo;
struct PlayerData;
struct PlayerObject;

enum : uint32_t {
  PF_DOWN = 1u << 0,
  PF_RESERVED = 1u << 1,
  PF_IN_WALL = 1u << 2,
  PF_HOOK_STATE = 3u << 4,  // 0 none, 1 slot 1, 2 slot 2
  PF_AUTO_FACE = 1u << 6,
  PF_AUTO_SPEED = 1u << 7,
  PF_ACTION_LOCKED = 1u << 8,
  PF_REPOSITIONING = 1u << 9,
  PF_ACTION_MARK = 1u << 10,
  PF_LINE_EXCLUDED_A = 1u << 14,
  PF_LINE_EXCLUDED_B = 1u << 15,
  PF_CONTEXT_MARK = 1u << 18,
  PF_ENGAGED = 1u << 19,
  PF_STICK_SPEED = 1u << 20,
  PF_MANOEUVRE = 1u << 21,
  PF_TARGET_KEPT = 1u << 22,
  PF_CONTESTING = 1u << 23,
  PF_ACTION_INTERRUPTIBLE = 1u << 24,
  PF_NO_BODY_CONTACT = 1u << 25,
};

struct KickController {
  PlaneVector vector;
  int32_t kind;
  uint32_t flags;  // bit 2 pending
  PlayerObject *receiver;
  int32_t aimMode;  // 1 a plain aim
};

using PlayerHookFn = int (*)(PlayerObject *player);
using ActionHandlerFn = void (*)(PlayerObject *player);

struct PlayerObject {
  int32_t indexInTeam;    // 0..10, the place in the team's list
  int32_t tacticByte;     // the player's home role
  int32_t formationSlot;  // 0: the goalkeeper
  int32_t currentSlot;    // the slot the team searches exclude by
  int32_t slotRole;
  int32_t zoneIndex;
  int32_t homeSlot;
  int32_t supportRole;
  int32_t homeLine;  // 0 goalkeeper, 1 defence, 2 midfield, 3 attack
  int32_t line;
  int32_t squadIndex;
  TeamRecord *team;
  const PlayerInfo *squadMember;
  PlayerData *playerData;
  const uint8_t *attributes;  // 12 attribute bytes
  int32_t boostMeter;
  int32_t boostEffort;
  int32_t boostTicks;
  int32_t boostSpeed;
  int32_t boostExhausted;
  int32_t trickTicks;
  PlayerHookFn hookSlot2;
  PlayerHookFn hookSlot1;
  void *hookContext;
  ActionHandlerFn actionHandler;
  HumanControl *control;  // none: computer control
  int32_t stickX, stickZ;
  int32_t previousAction;
  int32_t action;
  int32_t actionScratch;
  int32_t actionStep;
  int32_t actionTimer;
  int32_t actionArg1;
  int32_t actionArg2;
  int32_t reactionDelay;
  AnimController anim;
  LocoRecord loco;
  KickController kick;
  int16_t kickKind;
  int16_t kickAngle;
  int32_t kickPower;
  int32_t setPieceSlot;  // -1 none
  int32_t freePlayMemoryA;
  int32_t freePlayMemoryB;
  uint32_t indicator[9];
  int32_t indicatorCount;
  int32_t keeperFlightSerial;
  const void *script;
  int32_t scriptPos;
  uint32_t scriptFlags;
  Point3 runPoint;
  Point3 *linePoint;
  int32_t intentKind;
  int32_t intentHold;
  int32_t intentRaised;
  uint32_t intentCode;
  int32_t jockeyStart;
  uint32_t flags;
  uint8_t attemptCount;
  int32_t offsideDepth;
  PlayerObject *markedOpponent;
  PlayerObject *markedBy;
  int32_t markTimer;
};

// Length of the current animation in whole frames.
int32_t Player_currentAnimLength(const PlayerObject *player);
int32_t Player_currentAnimId(const PlayerObject *player);
// Offside check when a player gains the ball (stand-in: clears the depth).
void Player_offsideOnReceive(PlayerObject *player);
// A goalkeeper gave the ball up (stand-in: nothing).
void Keeper_afterRelease(PlayerObject *keeper);
// Pushes a player hit by the ball (stand-in: counts the calls).
int Contact_applyImpulse(PlayerObject *player, int kind, int32_t heading, int32_t height);
// Tackle states (stand-in: action 256 with the entry kind in actionArg1 and
// the contact phase reached once actionStep is non-zero).
int Tackle_isStanding(const PlayerObject *player);
int Tackle_isSlideEarly(const PlayerObject *player);
int Tackle_isCharge(const PlayerObject *player);

// Stand-in player services. The reset puts a player standing at a point (at
// his formation place for the phase when no point is given) facing the ball,
// his run target on his feet; a run target goes to his locomotion; the update
// runs his locomotion towards it at his run speed, facing where he runs.
void Player_resetAt(PlayerObject *player, const Point3 *point, int phase);
void Player_runTo(PlayerObject *player, const Point3 &point);
void Player_update(PlayerObject *player);
void Player_initPhysique(PlayerObject *player);
void Player_chooseDefaultAction(PlayerObject *player);
void Player_keepRestartDistance(PlayerObject *player);
void Player_clearLocoCallback(PlayerObject *player, int arg);
// Stamina: whether it changed (stand-in: never), and the abilities after it.
bool Player_updateStamina(PlayerObject *player);
void Player_applyAbilities(PlayerObject *player);
// The point the player runs to.
const Point3 &Player_runTarget(const PlayerObject *player);
Point3 Player_position(const PlayerObject *player);

// The 16 bone positions (16.16 pitch units) of the player's animated
// skeleton. Stand-in: a standing pose at the player's position, turned to his
// heading; a test may install its own source.
using PlayerBonesFn = void (*)(const PlayerObject *player, Point3 bones[16]);
void Player_buildBones(const PlayerObject *player, Point3 bones[16]);
void Player_setBonesSource(PlayerBonesFn fn);

// Impulses recorded by the stand-in (tests).
struct ImpulseRecord {
  const PlayerObject *player;
  int kind;
  int32_t heading, height;
};
int Standin_impulseCount();
const ImpulseRecord &Standin_lastImpulse();
void Standin_resetPlayers();
