// Team shape: the focus of play per team, possession, damped retargeting of
// the zone targets, set-piece adjustments, the marking refresh while the
// focus stays put, and the ball's share of time in each third.
#include "pc/source/match/ball.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <algorithm>

namespace {

// 1.0 in 16.16 fixed point.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kHoldDistance = 160;  // a focus this close keeps the shape
constexpr uint32_t kMarkingPeriod = 60; // time units between marking refreshes

// The initialiser is positional, so it has to follow the field order of ShapeState. The -1 in
// possessionTeam and markingTeam means no team yet.
ShapeState ss{{}, {}, {}, -1, 0, nullptr, nullptr, -1, 0, nullptr, -1, {}, {}};

uint32_t clockCount() { return Match_clock()->matchTicks; }

// Gives -1 for no player or a player without a team, so callers test for a negative value before
// using the result as a team index.
int teamOf(const PlayerObject *p) { return p && p->team ? p->team->index & 1 : -1; }

void setBoth(const Point3 &p)
{
  ss.focus[0] = ss.focus[1] = p;
}

// The first predicted bounce of the ball, or its position.
Point3 ballFocus()
{
  // The path index is the first bounce's tick less the flight time already elapsed. Path slots
  // hold 16.16 coordinates, hence the shifts. A negative index means that the bounce has no slot,
  // and the ball's own position is used instead.
  const BallRecord &b = *Ball_record();
  if (b.path.bounces.count > 0) {
    const int32_t s = Ball_pathIndex(&b.path, b.path.bounces.tick[0] - b.flightTime);
    if (s >= 0) {
      const BallSlot &slot = b.path.slots[s];
      return Point3{slot.x >> 16, 0, slot.z >> 16};
    }
  }
  return b.position;
}

const TacticPreset &preset(int team) { return *Formation_current(team); }

// The extra push along the team's attacking direction, from the time e since possession changed.
// Option 0 starts high and fades: 1440 up to e = 60, 1280 at 100, 0 at 420 and -160 from 460 on.
// Option 1 grows with e from 0 to 480. Other options give 0.
int32_t pushFor(int team)
{
  const TacticPreset &p = preset(team);
  const int32_t e = int32_t(clockCount() - ss.possessionTime);
  int32_t push = 0;
  if (p.tacticOptions[2] == 0)
    push = std::clamp((420 - e) * 4, -160, 1440);
  else if (p.tacticOptions[2] == 1)
    push = std::clamp(e, 0, 480);
  const PlayerObject *key = Team_get(team)->ballSidePlayer;
  // A side-stepping ballSidePlayer raises the push to at least 960, whatever the option gave.
  if (key && key->action == ACTION_SIDESTEP && push < 960)
    push = 960;
  return push;
}

// Line-group factors for the throw-in and corner pulls (goalkeeper, defence,
// midfield, attack).
constexpr int32_t kThrowInFactor[4] = {kOne, 0xC000, 0xC000, 0xC000};
// Depth factors of 1, about 0.95, 0.6 and 0.8: at a corner the midfield is drawn closest to the
// depth of the focus.
constexpr int32_t kCornerFactorZ[4] = {kOne, 0xF333, 0x9999, 0xCCCC};

void retarget(int phase)
{
  // Remembered so that TeamAi_updateShape can measure how far later focuses have moved from the
  // one these targets belong to.
  ss.targetFocus[0] = ss.focus[0];
  ss.targetFocus[1] = ss.focus[1];
  const int t = ss.possessionTeam;
  // Grid 0 serves the team in possession and grid 1 the other. With no team in possession both use
  // grid 1.
  Zone_teamTargets(t == 0 ? 0 : 1, t == 1 ? 0 : 1, ss.focus);
  if (phase == PHASE_THROW_IN || phase == PHASE_CORNER) {
    // Outside open play both teams have the same focus, so team 0's serves for both. At a corner
    // the x of the centre has no effect, because fx is one.
    const Point3 centre = phase == PHASE_THROW_IN ? ss.focus[0] : Point3{0, 0, ss.focus[0].z};
    for (int team = 0; team < 2; team++) {
      const TeamRecord &tr = *Team_get(team);
      for (int i = 0; i < tr.playerCount && i < ZONE_RECORDS; i++) {
        const int line = tr.players[i] ? std::clamp(tr.players[i]->line, 0, 3) : 0;
        const int32_t fx = phase == PHASE_THROW_IN ? kThrowInFactor[line] : kOne;
        const int32_t fz = phase == PHASE_THROW_IN ? kThrowInFactor[line] : kCornerFactorZ[line];
        Zone_scaleAround(centre, Zone_target(team, i), fx, fz);
      }
    }
  } else if (phase == PHASE_PENALTY) {
    // Replaces the targets just computed, as the layout looks up its own from the ball and the
    // restart point.
    Zone_fixedLayout();
  }
}

// Runs while the shape is held. Marking is renewed when possession or the focus player has
// changed, or when more than kMarkingPeriod has passed since the last refresh.
void refreshMarking(int phase)
{
  if (ss.markingTeam == ss.possessionTeam && clockCount() - ss.markingTime <= kMarkingPeriod &&
      ss.markingFocusPlayer == ss.focusPlayer)
    return;
  // With play stopped, marking is refreshed only at free kicks, corners and throw-ins, and only
  // once the ball's owner belongs to the team in possession.
  if (phase != PHASE_OPEN_PLAY) {
    const PlayerObject *owner = Ball_record()->owner;
    if (!owner || teamOf(owner) != ss.possessionTeam ||
        (phase != PHASE_FREE_KICK && phase != PHASE_CORNER && phase != PHASE_THROW_IN))
      return;
  }
  ss.markingFocusPlayer = ss.focusPlayer;
  ss.markingTeam = ss.possessionTeam;
  ss.markingTime = clockCount();
  TeamAi_applyMarking(ss.possessionTeam == 0 ? 1 : 0);
}

} // namespace

const ShapeState *TeamAi_shape() { return &ss; }

void TeamAi_setPresser(PlayerObject *player) { ss.presser = player; }

int32_t TeamAi_fixMul(int32_t a, int32_t b) { return Fix_mul(a, b); }

// Sets both focus points and the focus player. It reads possessionTeam but doesn't change it, so
// the open-play push goes to the team the last shape update or reset left there.
void TeamAi_focusPoint(int phase)
{
  const BallRecord &b = *Ball_record();
  const MatchPlayState &play = *Match_playState();
  const PlayerObject *owner = b.owner;
  // While a goalkeeper has the ball, or at a goal kick, the shape settles around the centre of the
  // pitch.
  if (phase == PHASE_GOAL_KICK || (owner && owner->action == ACTION_KEEPER_HOLD_BALL) ||
      (owner && owner->indexInTeam == 0 && (b.flags & BF_HELD))) {
    ss.focusPlayer = nullptr;
    setBoth(Point3{0, 0, 0});
    return;
  }
  if (phase == PHASE_FREE_KICK) {
    ss.focusPlayer = nullptr;
    const PitchGeometry &g = *Pitch_geometry();
    const TeamRecord &r = *Team_get(play.restartTeam & 1);
    // The distance from the ball to the goal line the restart team attacks. Beyond 2880 the focus
    // lies 2400 ahead of the ball, otherwise 480 short of that line. Both rules meet at 2880,
    // since 2880 - 2400 = 480, so the focus doesn't jump.
    const int32_t d = r.end == 0 ? g.halfLength - b.position.z : g.halfLength + b.position.z;
    int32_t z;
    if (d > 2880)
      z = b.position.z + (r.end == 0 ? 2400 : -2400);
    else
      z = r.end == 0 ? g.halfLength - 480 : -g.halfLength + 480;
    // Sideways the focus follows only about 0.3 of the ball's offset: a ball at x 1000 gives about
    // 300.
    setBoth(Point3{Fix_mul(b.position.x, 0x4ccc), 0, z});
    return;
  }
  // With the ball on its way to a receiver, play is centred on him and not on the ball.
  if (!owner && play.lastKickReceiver) {
    ss.focusPlayer = play.lastKickReceiver;
    setBoth(Player_position(ss.focusPlayer));
  } else {
    ss.focusPlayer = b.owner;
    setBoth(ballFocus());
  }
  ss.rawFocus[0] = ss.focus[0];
  ss.rawFocus[1] = ss.focus[1];
  const int t = ss.possessionTeam;
  if (phase != PHASE_OPEN_PLAY || (t != 0 && t != 1))
    return;
  const int32_t sign = Team_get(t)->end == 0 ? 1 : -1;
  const int depth = std::min<int>(preset(t).tacticOptions[1], 2);
  // Option 0 adds 320, option 1 adds 160, and 2 or more adds nothing. Only the team in possession
  // is moved; rawFocus keeps the point before this.
  ss.focus[t].z += sign * (2 - depth) * 160;
  ss.focus[t].z += sign * pushFor(t);
}

void TeamAi_updateShape(int phase, int force)
{
  const int remembered = ss.possessionTeam;
  TeamAi_focusPoint(phase);
  const MatchPlayState &play = *Match_playState();
  // Possession follows the set-piece taker first, then the ball's owner, then the last kick's
  // receiver. With none of them, the previous team keeps it.
  const PlayerObject *decider = nullptr;
  if (phase != PHASE_OPEN_PLAY && play.setPieceTaker)
    decider = play.setPieceTaker;
  else if (Ball_record()->owner)
    decider = Ball_record()->owner;
  else if (play.lastKickReceiver)
    decider = play.lastKickReceiver;
  if (decider && teamOf(decider) >= 0) {
    if (teamOf(decider) != ss.possessionTeam)
      ss.possessionTime = clockCount();
    ss.possessionTeam = teamOf(decider);
  }
  // Kick-off targets are laid once, on entering the phase. TeamAi_resetShape sets lastPhase to -1,
  // so a kick-off after a reset lays them again.
  if (phase == PHASE_KICK_OFF) {
    if (ss.lastPhase != PHASE_KICK_OFF)
      Zone_kickOffTargets();
  } else if (phase == PHASE_SHOOTOUT_KICK || Match_clock()->periodKind == PERIOD_SHOOTOUT) {
    for (int t = 0; t < 2; t++)
      for (int k = 0; k < ZONE_RECORDS; k++) {
        Zone_target(t, k)->x = 0;
        Zone_target(t, k)->z = 0;
      }
  } else {
    auto near = [](const Point3 &a, const Point3 &b) {
      return Fix_approxLength(a.x - b.x, a.z - b.z) <= kHoldDistance;
    };
    // The comparison is with the focus of the last retarget, not of the last call, so slow drift
    // adds up: two moves of 100 the same way make 200, which is over 160 and forces new targets.
    const bool hold = near(ss.focus[0], ss.targetFocus[0]) && near(ss.focus[1], ss.targetFocus[1]) &&
                      ss.possessionTeam == remembered && force == 0;
    if (hold)
      refreshMarking(phase);
    else
      retarget(phase);
  }
  ss.lastPhase = phase;
}

// Possession passes to the restart team. The time counted in each third is kept across resets.
void TeamAi_resetShape()
{
  for (int t = 0; t < 2; t++)
    ss.focus[t] = ss.rawFocus[t] = ss.targetFocus[t] = Point3{};
  ss.focusPlayer = ss.markingFocusPlayer = ss.presser = nullptr;
  ss.markingTime = ss.possessionTime = 0;
  TeamAi_clearMarking(0);
  TeamAi_clearMarking(1);
  ss.lastPhase = ss.markingTeam = -1;
  const int32_t restart = Match_playState()->restartTeam;
  if (restart != ss.possessionTeam)
    ss.possessionTime = clockCount();
  ss.possessionTeam = restart;
}

void TeamAi_updateBallThirds(int32_t units)
{
  if (Match_playState()->phase != PHASE_OPEN_PLAY || units <= 0)
    return;
  const MatchSettings &s = *Match_settings();
  // Two teams of eleven give 6 * 20 = 120; match kinds 2 to 4 double it.
  uint32_t f = uint32_t(6 * (Team_get(0)->playerCount + Team_get(1)->playerCount - 2));
  if (s.matchKind >= 2 && s.matchKind <= 4)
    f *= 2;
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t z = Ball_record()->position.z;
  const int third = z > g.length / 6 ? 1 : z < -g.length / 6 ? 2 : 0;
  ss.thirds[third] += uint32_t(units);
  // The added 1 keeps the divisor above zero when halfLength is 0.
  const uint32_t half = uint32_t(std::max<int32_t>(s.halfLength, 0)) * 60u + 1u;
  // With f 120, halfLength 5 and 9000 units in a third, this is 120 * 150 / 301 = 59. Only the
  // third the ball is in now gets a new share.
  const uint32_t share = f * (ss.thirds[third] / 60u) / half;
  ss.thirdShares[third] = uint16_t(std::min<uint32_t>(share, 100));
}
