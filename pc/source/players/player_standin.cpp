// Stand-in player services; see the header.
#include "pc/source/players/player_standin.h"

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
