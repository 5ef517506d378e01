// Stand-in player services; see the header.
#include "pc/source/players/player_standin.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"

#include "mosk/cmn/math.h"

namespace {

// A player standing upright facing +z, in whole units from his feet, with
// the proportions of the animation rig (bones 4-6 and 10-12 on the +x side):
// pelvis (0), spine (1), neck (2), head (3), arms (4-6, 7-9), legs (10-12,
// 13-15).
const int16_t kStandingPose[16][3] = {
    {0, 59, 0},   {0, 73, 0},   {0, 99, 0},  {0, 107, 0}, {11, 95, 0},  {11, 77, 0},
    {11, 61, 0},  {-11, 95, 0}, {-11, 77, 0}, {-11, 61, 0}, {6, 56, 0},   {6, 29, 0},
    {6, 3, 0},    {-6, 56, 0},  {-6, 29, 0}, {-6, 3, 0},
};

struct StandinState {
  PlayerBonesFn bones;
  int impulses;
  ImpulseRecord last;
};

StandinState players;

void standingBones(const PlayerObject *player, Point3 bones[16])
{
  int32_t s, c;
  MATH_sincos(player->loco.heading, &s, &c);
  for (int i = 0; i < 16; i++) {
    int32_t x = kStandingPose[i][0], z = kStandingPose[i][2];
    // Body x turns with the heading to (cos h, -sin h).
    bones[i].x = player->loco.fixX + x * c + z * s;
    bones[i].y = int32_t(kStandingPose[i][1]) << 16;
    bones[i].z = player->loco.fixZ - x * s + z * c;
  }
}

} // namespace

int32_t Player_currentAnimLength(const PlayerObject *player) { return player->anim.clipLength >> 16; }
int32_t Player_currentAnimId(const PlayerObject *player) { return player->anim.animId; }

void Player_offsideOnReceive(PlayerObject *player) { player->offsideDepth = 0; }

void Keeper_afterRelease(PlayerObject *) {}

int Contact_applyImpulse(PlayerObject *player, int kind, int32_t heading, int32_t height)
{
  players.impulses++;
  players.last = {player, kind, heading, height};
  return 0;
}

int Tackle_isStanding(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 0; }

int Tackle_isCharge(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 2; }

int Tackle_isSlideEarly(const PlayerObject *player)
{
  return player->action == 256 && player->actionArg1 == 1 && player->actionStep == 0;
}

void Player_buildBones(const PlayerObject *player, Point3 bones[16])
{
  (players.bones ? players.bones : standingBones)(player, bones);
}

void Player_setBonesSource(PlayerBonesFn fn) { players.bones = fn; }

int Standin_impulseCount() { return players.impulses; }
const ImpulseRecord &Standin_lastImpulse() { return players.last; }

void Standin_resetPlayers()
{
  PlayerBonesFn keep = players.bones;
  players = StandinState{};
  players.bones = keep;
}

namespace {

constexpr int32_t kRunSpeed = 4 << 16;  // units a tick

void placeAt(LocoRecord &l, int32_t x, int32_t z)
{
  l.posX = x;
  l.posZ = z;
  l.posY = 0;
  l.fixX = x << 16;
  l.fixZ = z << 16;
  l.fixY = 0;
}

void faceBall(PlayerObject *player)
{
  const Point3 at = Player_position(player);
  Fix_vectorApproxAngle(at, Ball_record()->position, &player->loco.toBall);
  player->loco.heading = player->loco.toBall.heading;
}

} // namespace

void Loco_init(LocoRecord *loco, const Point3 &at)
{
  *loco = LocoRecord{};
  placeAt(*loco, at.x, at.z);
  loco->target = Point3{at.x, 0, at.z};
  loco->goal = &loco->target;
  loco->runSpeed = loco->speedCap = kRunSpeed;
}

Point3 Player_position(const PlayerObject *player) { return Point3{player->loco.posX, 0, player->loco.posZ}; }

const Point3 &Player_runTarget(const PlayerObject *player)
{
  return player->loco.goal ? *player->loco.goal : player->loco.target;
}

void Player_runTo(PlayerObject *player, const Point3 &point)
{
  player->loco.target = Point3{point.x, 0, point.z};
  player->loco.goal = &player->loco.target;
}

void Player_resetAt(PlayerObject *player, const Point3 *point, int phase)
{
  Point3 at;
  if (point)
    at = *point;
  else
    Formation_zoneTarget(phase, player, &at, -1);
  LocoRecord &l = player->loco;
  placeAt(l, at.x, at.z);
  l.velocity = PlaneVector{};
  l.goal = &l.target;
  Player_runTo(player, at);
  if (l.runSpeed == 0)
    l.runSpeed = kRunSpeed;
  l.speedCap = l.runSpeed;
  player->flags &= ~(PF_DOWN | PF_RESERVED | PF_IN_WALL | (1u << 3) | PF_HOOK_STATE);
  player->flags |= PF_AUTO_FACE | PF_AUTO_SPEED;
  player->setPieceSlot = -1;
  player->keeperFlightSerial = -1;
  player->kickKind = -1;
  player->freePlayMemoryA = 5689;
  player->scriptPos = int32_t(uint32_t(player->scriptPos) & 0xFFFF0000u);
  player->scriptFlags = 1u << 31;
  player->reactionDelay = 0;
  faceBall(player);
}

void Player_update(PlayerObject *player)
{
  LocoRecord &l = player->loco;
  const Point3 &t = Player_runTarget(player);
  const int32_t dx = t.x - l.posX, dz = t.z - l.posZ;
  const int32_t d = Fix_approxLength(dx, dz);
  const int32_t step = (l.speedCap >> 16) * Match_clock()->stepTicks;
  if (d <= step)
    placeAt(l, t.x, t.z);
  else if (d > 0)
    placeAt(l, l.posX + int32_t(int64_t(dx) * step / d), l.posZ + int32_t(int64_t(dz) * step / d));
  faceBall(player);
}

void Player_initPhysique(PlayerObject *player)
{
  player->boostMeter = player->boostEffort = player->boostTicks = player->boostExhausted = 0;
  player->boostSpeed = 0;
  player->loco.runSpeed = kRunSpeed;
}

bool Player_updateStamina(PlayerObject *)
{
  CoreStandin_note("Player_updateStamina");
  return false;
}
void Player_applyAbilities(PlayerObject *) {}
void Player_chooseDefaultAction(PlayerObject *) {}
void Player_keepRestartDistance(PlayerObject *) {}
void Player_clearLocoCallback(PlayerObject *, int) {}

void Animate_resetToDefaultPose(AnimController *controller, int)
{
  controller->animId = 0;
  controller->clipLength = 0;
}

void Animate_play(AnimController *controller, int anim, int32_t) { controller->animId = anim; }

void Animate_updateScripted(AnimController *, LocoRecord *) {}
