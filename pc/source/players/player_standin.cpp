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

// A null bones selects the standing pose. last keeps a bare pointer to the player, so it can be
// followed only while that player exists.
struct StandinState {
  PlayerBonesFn bones;
  int impulses;
  ImpulseRecord last;
};

StandinState players;

void standingBones(const PlayerObject *player, Point3 bones[16])
{
  int32_t s, c;
  // The sine and cosine are 16.16, so a whole-unit offset times either is already 16.16 and adds
  // straight to fixX or fixZ; the height has no such factor and is shifted instead. At a quarter
  // turn (sine 1, cosine 0) the shoulder at x = 11 lands 11 units towards -z.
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

// Whole frames: clip lengths are 8.8 frames.
int32_t Player_currentAnimLength(const PlayerObject *player) { return Animate_currentLength(&player->anim); }
// Answers 0 while no animation record is set.
int32_t Player_currentAnimId(const PlayerObject *player)
{
  return player->anim.record ? player->anim.record->id : 0;
}

void Player_offsideOnReceive(PlayerObject *player) { player->offsideDepth = 0; }

void Keeper_afterRelease(PlayerObject *) {}

// The player himself is left untouched: the call is counted, its arguments replace the previous
// record, and the answer is 0.
int Contact_applyImpulse(PlayerObject *player, int kind, int32_t heading, int32_t height)
{
  players.impulses++;
  players.last = {player, kind, heading, height};
  return 0;
}

// actionArg1 tells the tackles apart: 0 standing, 1 slide, 2 charge. Only the slide test also
// looks at actionStep, so the other two hold through every step of the action.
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

// The installed bone source survives the reset; the impulse count and the last record go back to
// zero.
void Standin_resetPlayers()
{
  PlayerBonesFn keep = players.bones;
  players = StandinState{};
  players.bones = keep;
}

namespace {

// Stand-in abilities: every player runs alike.
constexpr int32_t kRunSpeed = 6 << 16;     // units a tick
constexpr int32_t kSprintSpeed = 0x78000;  // 7.5
constexpr int32_t kAccel = 0x8000;         // 0.5 a tick
// 40960 / 65536 = 0.625 a tick.
constexpr int32_t kSprintAccel = 0xA000;

} // namespace

Point3 Player_position(const PlayerObject *player) { return Point3{player->loco.posX, 0, player->loco.posZ}; }

// The reference points into live locomotion data, so it follows later target changes; copy the
// point to keep it.
const Point3 &Player_runTarget(const PlayerObject *player)
{
  return player->loco.goal ? *player->loco.goal : player->loco.target;
}

void Player_runTo(PlayerObject *player, const Point3 &point) { Loco_setTarget(&player->loco, point); }

void Player_resetAt(PlayerObject *player, const Point3 *point, int phase)
{
  Point3 at;
  if (point)
    at = *point;
  else
    Formation_zoneTarget(phase, player, &at, -1);
  at.y = 0;
  LocoRecord &l = player->loco;
  if (!l.goal)
    Loco_init(&l, &player->anim, at);
  // Must come before speedCap is copied from runSpeed below, or a player without abilities would
  // start with a cap of 0.
  if (l.runSpeed == 0)
    Player_applyAbilities(player);
  const Point3 ball = Ball_record()->position;
  Loco_placeStanding(&l, &at, &ball);
  l.facing = l.heading;
  l.speedCap = l.runSpeed;
  l.moveFlags = 0;
  Animate_resetToDefaultPose(&player->anim, 0);
  // The mask covers bits 0..5 and the next line sets bits 6 and 7, so the low byte ends as 0xC0
  // whatever it was. Bits 8 and up, such as PF_REPOSITIONING, survive a reset.
  player->flags &= ~(PF_DOWN | PF_RESERVED | PF_IN_WALL | (1u << 3) | PF_HOOK_STATE);
  player->flags |= PF_AUTO_FACE | PF_AUTO_SPEED;
  player->setPieceSlot = -1;
  player->keeperFlightSerial = -1;
  player->kickKind = -1;
  player->freePlayMemoryA = 5689;
  // Clears the low half and keeps the high one: 0x00051234 becomes 0x00050000.
  player->scriptPos = int32_t(uint32_t(player->scriptPos) & 0xFFFF0000u);
  player->scriptFlags = 1u << 31;
  player->reactionDelay = 0;
}

void Player_update(PlayerObject *player)
{
  // Speed cap and facing are settled before Loco_update, which moves him by them. With
  // PF_AUTO_SPEED or PF_AUTO_FACE clear, the value set by the caller stands.
  LocoRecord &l = player->loco;
  Match_playState()->updatingPlayer = player;
  if (player->flags & PF_AUTO_SPEED)
    l.speedCap = l.runSpeed;
  if (player->flags & PF_AUTO_FACE) {
    // Face where he runs; standing, face the ball.
    if (l.toGoal.length >= 8)
      l.facing = Loco_headingToTarget(&l);
    else
      l.facing = l.toBall.heading;
  }
  // The high half of moveFlags goes to the animation before the step, and the whole word is
  // cleared after it, so a move flag lasts one update unless it is raised again.
  player->anim.animFlags = int32_t(l.moveFlags >> 16);
  Loco_update(&l, Match_clock()->stepTicks);
  Animate_attachBall(&player->anim);
  l.moveFlags = 0;
}

void Player_initPhysique(PlayerObject *player)
{
  player->boostMeter = player->boostEffort = player->boostTicks = player->boostExhausted = 0;
  player->boostSpeed = 0;
  player->anim.scale = 0x10000;
  Player_applyAbilities(player);
}

bool Player_updateStamina(PlayerObject *)
{
  CoreStandin_note("Player_updateStamina");
  return false;
}

// speedCap is not set here: a changed run speed reaches it at the next Player_update, and only
// under PF_AUTO_SPEED.
void Player_applyAbilities(PlayerObject *player)
{
  LocoRecord &l = player->loco;
  l.runSpeed = kRunSpeed;
  l.sprintSpeed = kSprintSpeed;
  l.sprintAccel = kSprintAccel;
  l.sprintAccelRecip = MATH_recip(kSprintAccel);
  Loco_setAccel(&l, kAccel);
  Loco_setTurnRate(&l, 30 << 16);
  l.turnAbility = 10;
}

void Player_chooseDefaultAction(PlayerObject *) {}
void Player_keepRestartDistance(PlayerObject *) {}
void Player_clearLocoCallback(PlayerObject *player, int) { player->loco.positionHook = nullptr; }
