// Skill moves; see the header.
#include "pc/source/players/specialkick.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/tackle.h"

#include <cstdlib>

namespace {

// Picks a skill move for the computer and plays one for the ball holder. Kick_specialRule filters
// SpecialKickRules by range, bearing and heading, drops rules whose tests fire, and draws one
// survivor at random. Kick_special is called repeatedly: step 0 brings player and ball together,
// rolls for success and starts the animation, and step 1 waits for that animation and hands back
// to free play. The roll's result stays in the shared match flags, and the shared move count feeds
// the next roll.
enum : uint32_t { T0 = 1u << 0, T1 = 1u << 1, T2 = 1u << 2, T3 = 1u << 3, T4 = 1u << 4, T5 = 1u << 5, T6 = 1u << 6, T7 = 1u << 7 };
constexpr uint32_t MF_SPECIAL_KICK_SUCCEEDS = 1u << 16;
constexpr uint32_t MV_CONTACT_BIT0 = 1u << 0;

SpecialKickStats stats;

bool ownGoalAtPlusZ(const PlayerObject *p) { return p->team && (p->team->end & 1); }

// The tests of a rule; 1 rules the move out.
bool fires(int test, const PlayerObject *player, const PlayerObject *opponent)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t x = player->loco.posX, z = player->loco.posZ;
  const bool plusZ = ownGoalAtPlusZ(player);
  switch (test) {
  case 0: return (plusZ ? z > 0 : z < 0) && 3 * std::abs(z) < 2 * g.halfLength;
  case 1: return plusZ != (x < 0);
  case 2: return plusZ == (x <= 0);
  case 3: return plusZ == (std::abs(Animate_fold(player->loco.heading)) <= 256);
  // Without an opponent this rules the move out, as it does unless Tackle_isSlideEarly holds for
  // him.
  case 4: return !opponent || !Tackle_isSlideEarly(opponent);
  // A rule that has both this test and test 6 is left with a band along either side: with
  // halfWidth 400, |x| must be from 200 to 300.
  case 5: return 4 * std::abs(x) > 3 * g.halfWidth;
  case 6: return 2 * std::abs(x) < g.halfWidth;
  case 7: return Match_random() % 100 > 4;
  default: return false;
  }
}

bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }

} // namespace

const SpecialKickRule SpecialKickRules[SPECIAL_KICK_RULES] = {
    {81, -100, 100, 80, 288, -512, -398, T3},
    {80, -100, 100, 80, 288, 398, 512, T3},
    {84, -128, -14, 48, 192, 341, 512, T3 | T5 | T6},
    {85, 14, 128, 48, 192, -512, -341, T3 | T5 | T6},
    {79, -384, 384, 32, 288, -512, 512, T4 | T5},
};

int SpecialKick_inInterval(int32_t v, int32_t lo, int32_t hi)
{
  // The plain form includes its ends, the wrapped one does not: for lo 400 and hi -400, 450 and
  // -450 are inside, 0 and 400 outside.
  return lo <= hi ? (v >= lo && v <= hi) : (v < hi || v > lo);
}

int32_t Kick_specialRule(const PlayerObject *player, const PlayerObject *opponent, int32_t range, int32_t bearing,
                         int32_t heading)
{
  if (!player || injured(player))
    return -1;
  int32_t result = -1;
  uint32_t survivors = 0;
  for (const SpecialKickRule &r : SpecialKickRules) {
    if (!SpecialKick_inInterval(range, r.rangeLo, r.rangeHi) ||
        !SpecialKick_inInterval(bearing, r.bearingLo, r.bearingHi) ||
        !SpecialKick_inInterval(heading, r.headingLo, r.headingHi))
      continue;
    bool out = false;
    for (int t = 0; t < 8 && !out; t++)
      if (r.tests & (1u << t))
        out = fires(t, player, opponent);
    if (out)
      continue;
    survivors++;
    // Draws evenly without keeping a list: the k-th survivor replaces the choice with probability
    // 1/k. The first is taken outright, and of three it remains with 1/2 x 2/3 = 1/3.
    if (Match_random() % survivors == 0)
      result = r.move;
  }
  return result;
}

void Kick_special(PlayerObject *player)
{
  BallRecord &b = *Ball_record();
  MatchPlayState &play = *Match_playState();
  if (play.phase != PHASE_OPEN_PLAY || b.owner != player) {
    Player_resetAction(player);
    return;
  }
  player->loco.moveFlags |= MV_CONTACT_BIT0;
  if (player->actionStep == 0) {
    const Point3 at = Player_position(player);
    const bool close = Fix_approxLength(b.position.x - at.x, b.position.z - at.z) < 32;
    player->kickAngle = int16_t(Player_stickOrHeading(player));
    const int32_t id = Animate_resolveId(player->kickKind);
    // Step 1 compares the resolved id, so it is stored. Step 0 can repeat while he approaches, and
    // Animate_resolveId is then given its own earlier result.
    player->kickKind = int16_t(id);
    int32_t rootDist = 0, rootDir = 0;
    const int32_t ticks = std::max<int32_t>(0, Animate_measureSpan(id, 0, AF_WINDOW, 0, 0, &rootDist, &rootDir));
    Point3 p = b.position;
    if (!Ball_predictPosition(ticks, 1, &p))
      p = b.position;
    const int32_t dir = Animate_fold(player->kickAngle + rootDir);
    Point3 slide{0, 0, 0};
    // When the ball is at his feet it is sent to where the animation's root travel ends; with no
    // ticks to travel in, it is put there at once.
    if (close) {
      Point3 target;
      Fix_pointAtAngle(at, rootDist, dir, &target);
      target.y = 0;
      if (ticks > 0)
        Ball_kickGroundPass(player, target, ticks, 0);
      else
        Ball_placeAt(target, 1, 0);
    } else {
      // The start lies rootDist behind the ball's expected place, so the animation's own travel
      // ends at the ball.
      Point3 start;
      Fix_pointBehindAngle(p, rootDist, dir, &start);
      PlaneVector v;
      Fix_vectorExact(at, start, &v);
      // With 10 ticks he may be up to 96 away and slide the rest during the animation. Farther off
      // he runs, and step 0 repeats with no roll made.
      if (v.length > ticks * 6 + 36) {
        Player_runTo(player, start);
        Player_runVia(player, start);
        Player_boost(player, player->loco.sprintSpeed);
        return;
      }
      slide = Point3{v.dx, 0, v.dz};
    }
    // Each further move before the ball changes owner is harder.
    const int32_t chance = Attr_kickChance(player, play.specialKickCount);
    if (int32_t(Match_random() % 100) < chance) {
      play.matchFlags |= MF_SPECIAL_KICK_SUCCEEDS;
      stats.succeeded++;
    } else {
      play.matchFlags &= ~MF_SPECIAL_KICK_SUCCEEDS;
    }
    // Raised after the roll, so this move was judged by the count before it.
    play.specialKickCount++;
    stats.started++;
    Event_broadcast(EV_SPECIAL_KICK, &player, sizeof player);
    Animate_play(&player->anim, id, nullptr, player->kickAngle);
    if (!close && ticks > 0)
      Animate_setSlide(&player->anim, slide.x, slide.z, ticks);
    b.dribbler = player;
    player->actionTimer = 0;
    player->actionStep = 1;
    return;
  }
  Player_runVia(player, b.position);
  if (!(player->anim.ctrlFlags & AC_CYCLE))
    return;
  if (player->kickKind == 84 || player->kickKind == 85)
    player->trickTicks = Attr_kickValue(player);
  Player_boost(player, player->loco.sprintSpeed);
  Player_setAction(player, ACTION_FREE_PLAY, 1, 0, 1, 0);
}

void Kick_toChase(PlayerObject *player) { Player_setAction(player, ACTION_CHASE_BALL, 1, 0, 0, 0); }

const SpecialKickStats &SpecialKick_stats() { return stats; }
void SpecialKick_resetStats() { stats = SpecialKickStats{}; }
