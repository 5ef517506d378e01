// Stand-in for the player object, its locomotion record, animation controller
// and kick request, and the player services the ball calls. It carries only
// the fields the ball reads, under the player object's own field names, so
// the player modules can replace it whole.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct TeamRecord;

enum : uint32_t {
  PF_NO_BODY_CONTACT = 1u << 25,
};

// Stand-in animation controller: the playing animation's id and length.
struct AnimController {
  int32_t animId;
  int32_t clipLength;  // 16.16 frames
};

struct LocoRecord {
  int32_t fixX, fixY, fixZ;  // 16.16 position
  int32_t posX, posY, posZ;  // whole units
  PlaneVector toBall;
  int32_t heading;
  PlaneVector velocity;  // 16.16 speed as its length
};

struct KickController {
  PlaneVector vector;
  int32_t kind;
  uint32_t flags;  // bit 2 pending
  struct PlayerObject *receiver;
  int32_t aimMode;  // 1 a plain aim
};

struct PlayerObject {
  int32_t indexInTeam;
  int32_t formationSlot;  // 0: the goalkeeper
  TeamRecord *team;
  const uint8_t *attributes;  // 12 attribute bytes
  int32_t action;
  int32_t actionStep;
  int32_t actionArg1;
  AnimController anim;
  LocoRecord loco;
  KickController kick;
  int32_t keeperFlightSerial;
  uint32_t flags;
  int32_t offsideDepth;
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
