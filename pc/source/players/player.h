// The player object shared by the whole match engine (teams, ball, referee,
// set plays, AI, control, rendering read its fields by these names), and the
// per-step update of an outfield player: his action handler, motion, facing,
// boost and speed cap, the ball on his animation's contact point, his
// on-screen marks; his reset, physique and abilities, behaviour hooks and run
// targets.
#pragma once
#include "pc/source/match/fixmath.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player_rules.h"

#include <cstdint>

struct TeamRecord;
struct ControlState;
using HumanControl = ControlState;  // the human control slot
struct PlayerInfo;
struct PlayerData;
struct PlayerObject;

enum : uint32_t {
  PF_DOWN = 1u << 0,
  PF_RESERVED = 1u << 1,
  PF_IN_WALL = 1u << 2,
  PF_CLEARED_AT_RESET = 1u << 3,  // cleared when the player is reset at a point
  PF_HOOK_STATE = 3u << 4,  // 0 none, 1 slot 1, 2 slot 2
  PF_AUTO_FACE = 1u << 6,
  PF_AUTO_SPEED = 1u << 7,
  PF_ACTION_LOCKED = 1u << 8,
  PF_REPOSITIONING = 1u << 9,
  PF_ACTION_MARK = 1u << 10,
  PF_LINE_EXCLUDED_A = 1u << 14,
  PF_LINE_EXCLUDED_B = 1u << 15,
  PF_RESET_MARK = 1u << 16,  // cleared when the action is reset
  PF_CONTEXT_MARK = 1u << 18,
  PF_ENGAGED = 1u << 19,
  PF_STICK_SPEED = 1u << 20,
  PF_MANOEUVRE = 1u << 21,
  PF_TARGET_KEPT = 1u << 22,
  PF_CONTESTING = 1u << 23,
  PF_ACTION_INTERRUPTIBLE = 1u << 24,
  PF_NO_BODY_CONTACT = 1u << 25,
};

// A behaviour hook: (player, context, action, out next hook, out next
// context) -> 1 continue in slot 1, 2 finished, 3 continue in slot 2.
using PlayerHookFn = int (*)(PlayerObject *player, void *context, int32_t action, void **nextHook,
                             void **nextContext);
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
  // The request block players post to each other: its argument, its pending
  // flag and its word (priority in bits 29..31, the code below; a switch of
  // state drops the pending request and its priority).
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
  // Human control: the last boost press and its speed.
  int32_t lastBoostPressTime;
  int32_t lastBoostSpeed;
  // The direction a human aimed his kick in when it was set up, taken again
  // when the kick is re-aimed at the contact (KICK_NO_AIM: none).
  int32_t storedAim;
};

constexpr int32_t KICK_NO_AIM = -99999;

// Per-step update.
void Player_update(PlayerObject *player);
void Player_stepMotion(PlayerObject *player, LocoRecord *loco, int autoFace, int autoSpeed, int detourAllowed);
void Player_resetAt(PlayerObject *player, const Point3 *point, int phase);
void Player_initPhysique(PlayerObject *player);
void Player_applyAbilities(PlayerObject *player);
void Player_chooseRunSpeed(PlayerObject *player);
int32_t Control_stickSpeed(PlayerObject *player);
void Player_boost(PlayerObject *player, int32_t speed);
int Player_updateBoost(PlayerObject *player);
bool Player_updateStamina(PlayerObject *player);
void Control_stickTarget(PlayerObject *player, Point3 *out);
int32_t Control_ease(int32_t input, int32_t value, int32_t step);
void Player_updateEngagedFlag(PlayerObject *player);
void Player_chooseDefaultAction(PlayerObject *player);
void Player_runTo(PlayerObject *player, const Point3 &point);
int Player_runVia(PlayerObject *player, const Point3 &point);
int Player_installHook(PlayerObject *player, PlayerHookFn slot2, PlayerHookFn slot1, void *context, int force);
int Player_removeHook(PlayerObject *player);
void Player_setHook1(PlayerObject *player, PlayerHookFn fn, void *context);
int Player_setHook2(PlayerObject *player, PlayerHookFn fn, void *context);
int Player_runHook(PlayerObject *player);
int32_t Player_updateIndicator(PlayerObject *player, uint32_t words[9]);
int32_t Player_getIndicator(const PlayerObject *player, uint32_t *out);
uint32_t Player_indicatorCode(int32_t slot);
int Player_isReceiverFallingBehind(const PlayerObject *player);
void Player_clearLocoCallback(PlayerObject *player, int arg = 0);
void Player_initModule();
int Player_preStep();
void Player_initReciprocals();
// 65536 / i in 16.16 for i = 0..179 (entry 0 is 0).
int32_t Player_reciprocal(int32_t i);
int32_t Player_fixMul(int32_t a, int32_t b);
// The length of the player's current animation in whole frames, and its id
// (0 with none).
int32_t Player_currentAnimLength(const PlayerObject *player);
int32_t Player_currentAnimId(const PlayerObject *player);
// The point the player runs to, and where he stands.
const Point3 &Player_runTarget(const PlayerObject *player);
Point3 Player_position(const PlayerObject *player);

// The 16 bone positions (16.16 pitch units) of the player's animated
// skeleton: his layers' skeleton, or a standing pose at his position turned
// to his heading while no layer plays; a test may install its own source.
using PlayerBonesFn = void (*)(const PlayerObject *player, Point3 bones[16]);
void Player_buildBones(const PlayerObject *player, Point3 bones[16]);
void Player_setBonesSource(PlayerBonesFn fn);
// The height of the root of his current pose, whole units (0 without one).
int32_t Player_rootHeight(const PlayerObject *player);
