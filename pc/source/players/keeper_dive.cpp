// The goalkeeper's dive at a loose ball: one of six reach animations whose
// strike meets the predicted ball in time, planned once a flight (and a
// failed search not repeated for 20 time units), the run to the take-off,
// the dive and the catch or block at the contact.
#include "pc/source/players/keeper.h"

#include "pc/source/match/event.h"
#include "pc/source/match/referee.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/keeper_common.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player_reach.h"

#include <algorithm>

using namespace keeper;

namespace {

constexpr int kDives = 6;
// Counted in match ticks from the last search, whether or not that search found a dive.
constexpr int32_t kSearchGap = 20;

// animation, opponent near, far, apex limit, apex check, facing, on pitch,
// hands, no hands.
constexpr int32_t kDiveWords[kDives][9] = {
    {147, 160, 16000, 16, 1, 1, 1, 1, 0}, {166, 32, 480, 32, 1, 0, 1, 1, 0},
    {3, 160, 16000, 1600, 0, 1, 0, 0, 1}, {2, 160, 16000, 1600, 0, 1, 0, 0, 1},
    {391, 160, 16000, 1600, 0, 1, 0, 0, 1}, {386, 160, 16000, 32, 1, 1, 0, 0, 1},
};
ReachCandidate g_dives[kDives];

// One team's plan. Times are absolute match ticks, so the ticks left are the stored time less
// now(), negative once the moment has passed.
struct DiveBlock {
  int32_t invalid;
  uint32_t serial;
  uint32_t contactTime;
  Point3 contact;
  PlayerObject *reference;
  int32_t animation;
  Point3 takeOff;
  uint32_t takeOffTime;
  // Means something only with searched set; without that flag a zero here would block searches
  // during the first 20 ticks of the clock.
  uint32_t lastSearch;
  int32_t searched;  // a search has been made since the reset
  int32_t entry;
  BreakMemo breaks;
};
DiveBlock g_dive[2];

DiveBlock &block(const PlayerObject *k) { return g_dive[teamOf(k)]; }

void resetCandidates()
{
  for (int i = 0; i < kDives; i++) {
    const int32_t *w = kDiveWords[i];
    g_dives[i] = ReachCandidate{};
    g_dives[i].animId = w[0];
    g_dives[i].rivalNear = w[1];
    g_dives[i].rivalFar = w[2];
    g_dives[i].apexLimit = w[3];
    g_dives[i].apexCheck = w[4];
    g_dives[i].faceVelocity = w[5];
    g_dives[i].onPitchOnly = w[6];
    g_dives[i].needHands = w[7];
    g_dives[i].noHands = w[8];
  }
}

// endSign turns both ends the same way round: z = -300 gives 300 for the keeper whose goal lies at
// -z. The halfway line itself, z = 0, counts as outside.
bool inOwnHalf(const PlayerObject *k, int32_t z) { return endSign(k) * z > 0; }

} // namespace

// The blocks start invalid because a zeroed one would pass for a finished plan on a flight whose
// serial is 0.
void Keeper_initDive()
{
  for (DiveBlock &d : g_dive) {
    d = DiveBlock{};
    d.invalid = 1;
    d.entry = -1;
  }
  resetCandidates();
}

int Keeper_diveAllowed(int32_t entry) { return entry >= 0 && entry < kDives ? kDiveWords[entry][7] : 0; }

// A dive whose end point cannot be predicted counts as leaving the area, so the planner turns it
// down when the entry uses hands.
int Keeper_diveLeavesArea(const PlayerObject *k, const Point3 &takeOff, const Point3 &contact, int32_t animation)
{
  Point3 end;
  if (!Keeper_insideInnerArea(k, takeOff, 1))
    return 1;
  if (!Animate_predictEndPoint(animation, takeOff, contact, 0, 0, &end))
    return 1;
  return Keeper_insideInnerArea(k, end, 1) ? 0 : 1;
}

namespace {
// A dive search against one team's reference player: none while someone
// else owns the ball or the take-off point is off the pitch.
int searchDives(PlayerObject *k, PlayerObject *reference, ReachCandidate *c, int count, int32_t *ticks,
                Point3 *ballAt, int32_t *wait, Point3 *takeOff, int32_t *animation)
{
  const BallRecord &b = ball();
  if (b.owner && b.owner != k)
    return -1;
  const int i = Player_chooseReachAnimation(k, reference, c, count, ticks, ballAt, wait, takeOff, animation);
  // The take-off is tested only after the choice, so on -1 the output arguments may already hold
  // the refused dive.
  return i >= 0 && Pitch_isOnPitch(*takeOff) ? i : -1;
}
} // namespace

int Keeper_tryDiveSet(PlayerObject *k, ReachCandidate *c, int count, int32_t *ticks, Point3 *ballAt, int32_t *wait,
                      Point3 *takeOff, int32_t *animation)
{
  const TeamRecord *own = k->team;
  return searchDives(k, Keeper_referencePlayer(own ? own->otherTeam : nullptr), c, count, ticks, ballAt, wait,
                     takeOff, animation);
}

int Keeper_tryDiveSetOwn(PlayerObject *k, ReachCandidate *c, int count, int32_t *ticks, Point3 *ballAt,
                         int32_t *wait, Point3 *takeOff, int32_t *animation)
{
  return searchDives(k, Keeper_referencePlayer(k->team), c, count, ticks, ballAt, wait, takeOff, animation);
}

// Both searches must find a dive. The first serves only as a gate: the second writes to the same
// outputs, so the index and values the caller gets come from the search against his own team's
// reference player.
int Keeper_pickDiveAnimation(PlayerObject *k, ReachCandidate *c, int count, int32_t *ticks, Point3 *ballAt,
                             int32_t *wait, Point3 *takeOff, int32_t *animation)
{
  if (Keeper_tryDiveSet(k, c, count, ticks, ballAt, wait, takeOff, animation) < 0)
    return -1;
  return Keeper_tryDiveSetOwn(k, c, count, ticks, ballAt, wait, takeOff, animation);
}

int Keeper_planDive(PlayerObject *k, int32_t *entry, int32_t *contactTicks, Point3 *contact, int32_t *takeOffTicks,
                    Point3 *takeOff, int32_t *animation)
{
  DiveBlock &d = block(k);
  const BallRecord &b = ball();
  // An owned ball drops the plan even when the owner is the keeper himself, so planning also stops
  // after his own catch.
  if (play().setPieceTaker == k || b.owner || !inOwnHalf(k, k->loco.posZ)) {
    d.invalid = 1;
    return 0;
  }
  PlayerObject *reference = Keeper_referencePlayer(k->team ? k->team->otherTeam : nullptr);
  // Casting the unsigned difference to int32_t keeps a moment already past negative instead of a
  // huge positive count.
  const auto answer = [&]() {
    *entry = d.entry;
    *contactTicks = int32_t(d.contactTime - now());
    *contact = d.contact;
    *takeOffTicks = int32_t(d.takeOffTime - now());
    *takeOff = d.takeOff;
    *animation = d.animation;
    return 1;
  };
  const bool sameFlight = d.serial == b.flightSerial;
  // The stored plan stands until its take-off time has passed. A new reference player forces
  // another search, except in the last 10 ticks before contact, when a switch would come too late.
  if (sameFlight && !d.invalid && int32_t(d.takeOffTime - now()) >= 0 &&
      (int32_t(d.contactTime - now()) <= 10 || d.reference == reference))
    return answer();
  // A search at tick 1000 blocks others up to tick 1019; tick 1020 may search again. The stored
  // plan is left as it is meanwhile.
  if (d.searched && now() - d.lastSearch < uint32_t(kSearchGap))
    return 0;
  if (!inOwnHalf(k, b.targetPoint.z)) {
    d.invalid = 1;
    return 0;
  }
  int32_t ticks = 0, wait = 0, anim = 0;
  Point3 at, from;
  const int i = Keeper_pickDiveAnimation(k, g_dives, kDives, &ticks, &at, &wait, &from, &anim);
  d.lastSearch = now();
  d.searched = 1;
  if (i >= 0) {
    // Once the take-off time has passed the early answer no longer applies and the search runs
    // again even in mid-dive. The stored times and points are then put back, so the dive under way
    // does not shift.
    const bool diving = k->action == ACTION_KEEPER_DIVE && sameFlight;
    if (diving) {
      // The dive under way keeps its times and points.
      ticks = int32_t(d.contactTime - now());
      wait = int32_t(d.takeOffTime - now());
      at = d.contact;
      from = d.takeOff;
      anim = d.animation;
    }
    // Only entries that use hands must start and end inside the area; the others skip that test. A
    // dive already under way skips both this and the ball check.
    if (diving || ((!Keeper_diveAllowed(i) || !Keeper_diveLeavesArea(k, from, at, anim)) && Keeper_ballAtFrame(ticks))) {
      d.invalid = 0;
      d.serial = b.flightSerial;
      d.contactTime = now() + uint32_t(ticks);
      d.contact = at;
      d.reference = reference;
      d.animation = anim;
      d.takeOff = from;
      d.takeOffTime = now() + uint32_t(wait);
      d.entry = diving ? d.entry : i;
      scheduleOnce(d.breaks, wait);
      return answer();
    }
  }
  d.invalid = 1;
  return 0;
}

void Keeper_dive(PlayerObject *k)
{
  DiveBlock &d = block(k);
  BallRecord &b = ball();
  int32_t entry = 0, contactTicks = 0, takeOffTicks = 0, anim = 0;
  Point3 contact, takeOff;
  const int planned = Keeper_planDive(k, &entry, &contactTicks, &contact, &takeOffTicks, &takeOff, &anim);
  // The plan decides only before take-off. From step 1 on the clip runs its course whatever the
  // planner answers.
  if (k->actionStep == 0 && !planned && b.owner != k) {
    Player_resetAction(k);
    return;
  }
  if (k->actionStep != 2)
    holdKeyPlayer(k);
  k->flags |= PF_AUTO_SPEED;
  switch (k->actionStep) {
  case 0:
    if (takeOffTicks > 0) {
      // Close to the take-off point the automatic speed set above stays on; from 65 units out it
      // is switched off and he runs at his sprint speed.
      if (distanceTo(k, takeOff) < 65) {
        Player_runTo(k, takeOff);
      } else {
        k->flags &= ~PF_AUTO_SPEED;
        Player_runTo(k, takeOff);
        Player_runVia(k, takeOff);
        k->loco.speedCap = k->loco.sprintSpeed;
        k->loco.moveFlags |= 0x100001u;
      }
      return;
    }
    {
      int32_t dist = 0, dir = 0;
      const int32_t strike = Animate_measureSpan(anim, 0, AF_STRIKE, 0, 1, &dist, &dir);
      // dir is the strike's own direction within the clip. Taking it off the heading from take-off
      // to contact turns the clip so that the strike points at the ball: heading 300 with dir 50
      // plays at 250.
      Animate_play(&k->anim, anim, nullptr, Loco_fold(headingTo(takeOff, contact) - dir));
      const int32_t span = std::max(contactTicks - takeOffTicks, 0);
      if (span > 0)
        Animate_setSlide(&k->anim, takeOff.x - k->loco.posX, takeOff.z - k->loco.posZ, span);
      scheduleOnce(d.breaks, span);
      (void)strike;
      d.animation = anim;
      // The contact step reads the clip from here, because the planner runs on every update and
      // may have replaced its plan by then.
      k->actionArg2 = anim;
      k->keeperFlightSerial = int32_t(b.flightSerial);
      k->actionStep = 1;
    }
    return;
  case 1: {
    int32_t state = 0, touching = 0, ended = 0;
    const int32_t id = k->actionArg2;
    Keeper_contactWindow(k, id, &state, &touching, &ended);
    // Another clip has taken over before any contact, so the dive is given up.
    if (state == 1 && !touching && Player_currentAnimId(k) != id && !ended) {
      Player_resetAction(k);
      return;
    }
    if (touching) {
      int32_t kind;
      // With hands he becomes owner by a catch; without them the ball is stopped dead at the block
      // instead.
      if (Keeper_diveAllowed(k->actionArg1)) {
        Ball_setOwner(k, 1);
        kind = 7;
      } else {
        Ball_setOwner(k, 0);
        Ball_stop();
        kind = 10;
      }
      b.dribbler = k;
      Keeper_noteTouch(KT_DIVE);
      keeperTakes(k, kind, 0);
      k->actionStep = 2;
      return;
    }
    // A dive that misses also goes on to step 2, which waits for the clip to finish.
    if (ended || state == 1)
      k->actionStep = 2;
    return;
  }
  default: {
    const int touch = afterTouch(k);
    if (touch == TOUCH_CLIP_ENDED) {
      d.invalid = 0;
      Player_resetAction(k);
    }
    return;
  }
  }
}
