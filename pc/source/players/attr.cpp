/*
 * Turns stored player skills into the numbers that set speed, reach, timing and chance. Loading
 * fills a static table of levels per team; the getters read levels through the player's own
 * attributes pointer and interpolate between two end values written at each call. A second group
 * picks by the team's AI level instead, and a few getters combine both. The squad functions keep
 * flags and stamina in PlayerData entries of the match record, the type from which the speed
 * getters and the tiredness penalty read.
 */
#include "pc/source/players/attr.h"

#include <cstring>

#include "mosk/cmn/math.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

namespace {

constexpr int32_t ONE = 0x10000;
AttributeLevels levels[2][ATTR_SQUAD];

// The level each stored database skill goes to.
constexpr int kSkillLevel[12] = {5, 6, 4, 3, 8, 2, 0, 1, 7, 11, 10, 9};

// A player without an attributes table counts as level 0, so he gets the low end of every curve.
int32_t level(const PlayerObject *p, int i) { return p->attributes ? p->attributes[i] : 0; }

// 16.16 value from low (level 0) to high (level 6).
int32_t curve(int32_t low, int32_t high, int32_t lv) { return Fix_lerp(0, 6 * ONE, low, high, lv << 16); }
// The ends are shifted to 16.16 first, so they must stay below 32768. The fraction is dropped:
// 70..110 at level 1 is 76.67 and returns 76.
int32_t curveInt(int32_t low, int32_t high, int32_t lv) { return curve(low << 16, high << 16, lv) >> 16; }

bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }
int32_t aiLevel(const PlayerObject *p) { return p->team ? p->team->skillLevel : 0; }

// (v / 100) x factor in 16.16, v an integer.
int32_t per100(int32_t v, int32_t factor) { return Fix_mul(MATH_div(v, 100), factor); }

// The goal centre lies at x = 0 on the team's own end. A player without a team is measured against
// the negative end.
int32_t goalLineDistance(const PlayerObject *p, const Point3 &point)
{
  const int32_t half = Pitch_geometry()->halfLength;
  const int32_t z = p->team && p->team->end == 1 ? half : -half;
  return Fix_approxLength(point.x, point.z - z);
}

// Levels below 0 and a missing team take l0; anything above 1 takes l2.
int32_t byAiLevel(const PlayerObject *p, int32_t l0, int32_t l1, int32_t l2)
{
  const int32_t a = aiLevel(p);
  return a <= 0 ? l0 : a == 1 ? l1 : l2;
}

}  // namespace

void Attr_loadTeam(int team)
{
  const MatchSettingsTeam &part = Match_settings()->teams[team & 1];
  AttributeLevels *out = levels[team & 1];
  // Clearing first leaves level 0 for empty squad slots and for slots past the squad size.
  std::memset(out, 0, sizeof(levels[0]));
  int32_t count = part.squadSize;
  count = count < 0 ? 0 : count > ATTR_SQUAD ? ATTR_SQUAD : count;
  for (int i = 0; i < count; i++) {
    const PlayerInfo *info = part.players[i];
    if (!info)
      continue;
    for (int s = 0; s < 12; s++) {
      const uint8_t v = info->skill[s];
      // The map names each of the twelve levels once, so none is left unset. Skill 0, for example,
      // lands in level 5.
      out[i].level[kSkillLevel[s]] = v > 6 ? 6 : v;
    }
  }
}

uint8_t *Attr_teamTable(int team) { return levels[team & 1][0].level; }

void Attr_refreshTeam(int team, int mode)
{
  // The mode doubles as withStatus: any non-zero mode copies the status bits, but only mode 1 goes
  // on to the stamina update.
  Attr_copyFlags(team, mode);
  if (mode == 1)
    Team_updateStamina(team);
}

void Attr_copyFlags(int team, int withStatus)
{
  const MatchSettingsTeam &part = Match_settings()->teams[team & 1];
  MatchTeamRecord &record = *MatchRecord_team(team & 1);
  const int32_t count = part.squadSize < 0 ? 0 : part.squadSize > ATTR_SQUAD ? ATTR_SQUAD : part.squadSize;
  for (int32_t i = 0; i < count; i++) {
    const PlayerInfo *info = part.players[i];
    if (!info)
      continue;
    PlayerData &d = record.squad[i];
    d.sizeClass = info->p11 & 3;  // the size-class byte, 0..3
    // Both bits are cleared before the new ones go in, so a recovered or no longer banned player
    // loses his flag. Without a status record the old flags stay.
    const PlayerStatus *status = part.status[i];
    if (withStatus && status)
      d.entryFlags = uint8_t((d.entryFlags & ~(PD_INJURED | PD_UNAVAILABLE)) | (status->injury & 1) |
                             ((status->banned & 1) << 5));
  }
}

void Attr_clearSquadWords(int team)
{
  for (PlayerData &d : MatchRecord_team(team & 1)->squad)
    d.stamina = 0;
}

int32_t PlayerData_getStamina(const PlayerData *data) { return data->stamina; }

int32_t Attr_kickValue(const PlayerObject *p) { return curveInt(90, 90, level(p, 1)); }
// Normal top speed, 4.0 when injured.
int32_t Attr_runSpeed(const PlayerObject *p) { return injured(p) ? 4 * ONE : 6 * ONE; }

// An injured player returns early with his normal top speed and no bonus. The AI bonus applies
// only to teams with no human: level 0 at AI level 2 gives 7.5 + 1.0 = 8.5.
int32_t Attr_sprintSpeed(const PlayerObject *p)
{
  if (injured(p))
    return 4 * ONE;
  int32_t v = curve(7 * ONE + ONE / 2, 9 * ONE + ONE / 2, level(p, 6));
  if (p->team && p->team->humanCount == 0)
    v += byAiLevel(p, 0, ONE / 4, ONE);
  return v;
}

int32_t Attr_turnRate(const PlayerObject *p) { return curve(20 * ONE, 5 * ONE, level(p, 1)); }
// Both ends are equal, so every level gives 4.0.
int32_t Attr_acceleration(const PlayerObject *p) { return curve(4 * ONE, 4 * ONE, level(p, 6)); }
int32_t Attr_deceleration(const PlayerObject *p) { return curve(4 * ONE, 4 * ONE, level(p, 6)); }
int32_t Attr_lockoutTicks(const PlayerObject *p) { return curveInt(5, 15, level(p, 6)); }
int32_t Attr_contactStrength(const PlayerObject *p) { return curveInt(70, 110, level(p, 7)); }

void Attr_passSpread(const PlayerObject *p, int32_t *a, int32_t *b)
{
  *a = curveInt(0, 0, level(p, 5));
  *b = curveInt(36, 16, level(p, 5));
}

int32_t Attr_passRange(const PlayerObject *p) { return curveInt(1440, 3840, level(p, 5)); }

void Attr_freeKickPower(const PlayerObject *p, int32_t *a, int32_t *b)
{
  *a = curveInt(1000, 2000, level(p, 5));
  *b = curveInt(3000, 5000, level(p, 5));
}

void Attr_tacklePair(const PlayerObject *p, int32_t *a, int32_t *b)
{
  *a = curveInt(320, 240, level(p, 8));
  *b = curveInt(368, 288, level(p, 8));
}

int32_t Attr_tackleChance(const PlayerObject *p) { return curveInt(0, 0, level(p, 8)); }
int32_t Attr_tackleReach(const PlayerObject *p) { return curveInt(80, 60, level(p, 8)); }
int32_t Attr_tackleTime(const PlayerObject *p) { return curveInt(40, 30, level(p, 8)); }
int32_t Attr_keeperRushRange(const PlayerObject *p) { return curveInt(480, 800, level(p, 9)); }
int32_t Attr_keeperReaction(const PlayerObject *p) { return curveInt(80, 240, level(p, 9)); }

// At level 0 a distance of 300 gives 3.0 x 20 = 60 when wide, and 30 otherwise.
int32_t Attr_keeperMoveScaled(const PlayerObject *p, int32_t distance, int wide)
{
  const int32_t f = wide ? curve(20 * ONE, 40 * ONE, level(p, 9)) : curve(10 * ONE, 20 * ONE, level(p, 9));
  return per100(distance, f) >> 16;
}

int32_t Attr_keeperPositioning(const PlayerObject *p, const Point3 &point)
{
  return per100(goalLineDistance(p, point), curve(40 * ONE, 15 * ONE, level(p, 10))) >> 16;
}

int32_t Attr_keeperDistance(const PlayerObject *p, const Point3 &point)
{
  const int32_t d = Fix_approxLength(point.x - p->loco.posX, point.z - p->loco.posZ);
  return curveInt(768, 256, level(p, 9)) + d / 2;
}

// The ball's distance in units of 48 is divided by k and capped at 1.0, which scales both reaches.
// At AI level 0, k is 15, so full reach starts at 720; a ball at 360 halves the level 0 values 11
// and 17 to 5 and 8. A higher AI level needs a more distant ball for full reach.
void Attr_keeperReachPair(const PlayerObject *p, int32_t *a, int32_t *b)
{
  const int32_t ra = curve(11 * ONE, 5 * ONE, level(p, 11));
  const int32_t rb = curve(17 * ONE, 11 * ONE, level(p, 11));
  const int32_t d = goalLineDistance(p, Ball_record()->position);
  const int32_t k = byAiLevel(p, 15 * ONE, 25 * ONE, 30 * ONE);
  int32_t e = MATH_div(MATH_div(d, 48), k);
  if (e > ONE)
    e = ONE;
  *a = Fix_mul(ra, e) >> 16;
  *b = Fix_mul(rb, e) >> 16;
}

// The level sets the chance at difficulty 0 and at difficulty 3, and the difficulty interpolates
// between them. Level 0 runs from 60 down to 0, so difficulty 1 gives 40.
int32_t Attr_kickChance(const PlayerObject *p, int32_t difficulty)
{
  const int32_t lo = curve(60 * ONE, 100 * ONE, level(p, 1));
  const int32_t hi = curve(0, 50 * ONE, level(p, 1));
  const int32_t v = Fix_lerp(0, 3 * ONE, lo, hi, difficulty << 16);
  return v < 0 ? 0 : v >> 16;
}

// Each level of difference is worth 7.5 points: two levels up gives 65, two down gives 35.
int32_t Attr_strengthEdge(const PlayerObject *p, const PlayerObject *other)
{
  const int32_t diff = level(p, 3) - level(other, 3);
  return Fix_lerp(-6 * ONE, 6 * ONE, 5 * ONE, 95 * ONE, diff << 16) >> 16;
}

int32_t Attr_takerScore(const PlayerObject *p) { return curveInt(20, 56, level(p, 1)); }

// Both ends fall by 11 as the level rises, so b stays about 9 above a.
void Attr_valuePairA(const PlayerObject *p, int32_t *a, int32_t *b)
{
  *a = curveInt(11, 0, level(p, 4));
  *b = curveInt(20, 9, level(p, 4));
}

void Attr_valuePairB(const PlayerObject *p, int32_t *a, int32_t *b)
{
  *a = curveInt(11, 0, level(p, 3));
  *b = curveInt(20, 9, level(p, 3));
}

// Here v and both results are 16.16, whereas the B variant takes and returns integers.
void Attr_scaledPairA(const PlayerObject *p, int32_t v, int32_t *a, int32_t *b)
{
  const int32_t q = MATH_div(v, 100 * ONE);
  *a = Fix_mul(q, curve(100 * ONE, 120 * ONE, level(p, 1)));
  *b = Fix_mul(q, curve(110 * ONE, 140 * ONE, level(p, 1)));
}

void Attr_scaledPairB(const PlayerObject *p, int32_t v, int32_t *a, int32_t *b)
{
  *a = per100(v, curve(100 * ONE, 120 * ONE, level(p, 1))) >> 16;
  *b = per100(v, curve(110 * ONE, 140 * ONE, level(p, 1))) >> 16;
}

// Integer division makes steps: stamina above 65 costs nothing, 65 costs 1, and 30 down to 0 costs
// 2. Formation slot 0 is exempt.
int32_t Attr_fatiguePenalty(int index, const PlayerObject *p)
{
  if ((index != 1 && index != 5 && index != 6) || p->formationSlot == 0 || !p->playerData)
    return 0;
  int32_t s = p->playerData->stamina;
  s = s > 100 ? 100 : s;
  return (100 - s) * 100 / 3500;
}

int32_t Attr_teamShotRate(const PlayerObject *p) { return byAiLevel(p, 0, 80, 160); }
int32_t Attr_teamTableValue(const PlayerObject *p) { return byAiLevel(p, 240, 240, 160); }
int32_t Attr_teamValueA(const PlayerObject *p) { return byAiLevel(p, 480, 270, 60); }
int32_t Attr_teamValueB(const PlayerObject *p) { return byAiLevel(p, 420, 240, 60); }
int32_t Attr_teamValueC(const PlayerObject *p) { return byAiLevel(p, 480, 320, 160); }

int32_t Attr_teamKeeperFactor(const PlayerObject *p)
{
  const int32_t a = aiLevel(p);
  // An AI level outside 0..2 is treated as level 1, halfway between 0.4 and 0.5.
  if (a < 0 || a > 2)
    return Fix_lerp(0, 2 * ONE, ONE * 4 / 10, ONE / 2, ONE);
  return Fix_lerp(0, 2 * ONE, ONE * 4 / 10, ONE / 2, a << 16);
}
