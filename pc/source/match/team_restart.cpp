// Restart roles, the free-kick wall and the walk to the restart places; see
// team.h.
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/players/action.h"
#include "pc/source/match/event.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/shootout.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"

#include <cstdlib>

namespace {

constexpr uint32_t MF_RESTART_ALL_IDLE = 1u << 0;
constexpr uint32_t MF_WALL_BUILT = 1u << 21;
constexpr uint32_t MF_WALL_AT_RIGHT_POST = 1u << 22;
constexpr uint32_t BALL_HELD_IN_HANDS = 1u << 5;

// Clamps the count to 0..11, so a negative playerCount gives loops nothing to visit and a larger
// one stops at eleven.
int onPitch(const TeamRecord &t) { return t.playerCount < 0 ? 0 : t.playerCount > 11 ? 11 : t.playerCount; }

const MatchSettings &settings() { return *Match_settings(); }

// The type state is read only when matchKind is 1; for other kinds the answer is false without
// looking at it.
bool inDrill() { return settings().matchKind == 1 && Match_typeState()->type == MATCH_TYPE_DRILL; }

// A null player is ignored, so callers can pass a failed search or a missing specialist straight
// in.
void giveRole(PlayerObject *p, int action)
{
  if (p)
    Player_setAction(p, action, 1, 0, 0, 0);
}

void setAll(int team, int action) { Team_setAllPlayerStates(team, action, 255, 255); }

// A specialist on the pitch; for a short team without one, the player the
// restart already picked.
PlayerObject *specialistOr(int team, int role, PlayerObject *taker)
{
  PlayerObject *p = Team_getSpecialist(team, role);
  if (!p && Team_get(team)->playerCount < 11)
    p = taker;
  return p;
}

Point3 add(const Point3 &a, const Point3 &b, int32_t k) { return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k}; }

} // namespace

int Team_hasGoalkeeper(int team) { return Team_get(team)->goalkeeper != nullptr; }

// Sends the team to its places first, then picks a taker and a partner by where those walks end,
// and last hands out actions by phase. The blanket order in a case comes before the individual
// roles, because it would otherwise overwrite them.
void Team_assignRestartRoles(int team)
{
  TeamRecord &t = *Team_get(team);
  MatchPlayState &play = *Match_playState();
  const BallRecord &b = *Ball_record();
  const int phase = play.phase;
  TeamAi_clearMarking(team);
  t.aiFlag = 0;
  play.setPieceControl = 0;
  if (phase != PHASE_OPEN_PLAY)
    t.committedPlayer = nullptr;

  // The layout may differ from the phase: a slot 0 owner holding the ball in open play spreads his
  // team as for a goal kick, and a shootout period uses the shootout layout. The switch further
  // down still goes by the real phase.
  int placement = phase;
  if (phase == PHASE_OPEN_PLAY && b.owner && b.owner->formationSlot == 0 && (b.flags & BALL_HELD_IN_HANDS))
    placement = PHASE_GOAL_KICK;
  else if (Match_clock()->periodKind == PERIOD_SHOOTOUT)
    placement = PHASE_SHOOTOUT_KICK;
  // Has to come before the taker search, which measures from run targets and not from where the
  // players stand now.
  Team_moveToRestartPlaces(team, placement);
  if ((play.matchFlags & MF_RESTART_ALL_IDLE) && !inDrill())
    setAll(team, ACTION_IDLE);

  const Point3 &spot = b.restartPoint;
  // The 0 excludes whoever has currentSlot 0, so he becomes taker only through the fallback below.
  PlayerObject *taker = Team_nearestByTarget(spot, &t, 0, nullptr), *partner = nullptr;
  if (taker) {
    // Reserving the taker for a moment makes the same search return the second nearest man. The
    // flag is dropped at once so that later searches can see him again.
    taker->flags |= PF_RESERVED;
    partner = Team_nearestByTarget(spot, &t, 0, nullptr);
    taker->flags &= ~PF_RESERVED;
    // With no second man found, slot 0 is allowed as partner. The taker is no longer reserved
    // here, so his own slot is passed to keep him out.
    if (!partner)
      partner = Team_nearestByTarget(spot, &t, taker->currentSlot, nullptr);
  } else {
    // Last resort: this search also accepts slot 0 and players who are down. The partner stays
    // null in this case.
    taker = Team_nearestTargetTo(spot, &t, SLOT_NONE);
  }

  const bool restarting = team == play.restartTeam;
  switch (phase) {
  case PHASE_KICK_OFF:
    setAll(team, ACTION_PLAY);
    if (restarting) {
      giveRole(taker, ACTION_KICK_OFF_TAKER);
      // A lone player gets no partner, and the taker's role is not overwritten if both searches
      // ended on the same man.
      if (onPitch(t) > 1 && partner != taker)
        giveRole(partner, ACTION_KICK_OFF_PARTNER);
    }
    break;
  case PHASE_THROW_IN:
    setAll(team, ACTION_WAIT);
    t.designatedCarrier = nullptr;
    if (restarting)
      giveRole(taker, ACTION_THROW_IN_TAKER);
    break;
  case PHASE_CORNER:
    setAll(team, ACTION_WAIT);
    // The sign of x times z tells the two diagonal pairs of corners apart: x = 1000, z = 2000
    // gives specialist 1, while x = -1000, z = 2000 gives 0. The 64-bit product cannot overflow.
    if (restarting)
      giveRole(specialistOr(team, int64_t(b.position.x) * b.position.z > 0 ? 1 : 0, taker), ACTION_CORNER_TAKER);
    break;
  case PHASE_GOAL_KICK:
    if (restarting && t.goalkeeper)
      giveRole(t.goalkeeper, ACTION_GOAL_KICK_TAKER);
    break;
  case PHASE_PENALTY:
  case PHASE_SHOOTOUT_KICK:
    setAll(team, ACTION_IDLE);
    if (restarting)
      giveRole(phase == PHASE_PENALTY ? specialistOr(team, 3, taker) : Shootout_currentTaker(team),
               phase == PHASE_PENALTY ? ACTION_PENALTY_TAKER : ACTION_SHOOTOUT_TAKER);
    // The defending goalkeeper takes his place with his own team's roles, so
    // that its all-idle order cannot undo it whichever team goes first.
    if (!restarting && t.goalkeeper)
      giveRole(t.goalkeeper, ACTION_KEEPER_PENALTY_GUARD);
    break;
  case PHASE_FREE_KICK:
    Team_setAllPlayerStates(team, ACTION_IDLE, 255, 0);
    if (restarting) {
      // A free kick inside the penalty area at the team's own end goes to the nearest man instead
      // of specialist 2.
      if (taker && Pitch_inPenaltyAreaAt(t.end, spot))
        giveRole(taker, ACTION_FREE_KICK_TAKER);
      else
        giveRole(specialistOr(team, 2, taker), ACTION_FREE_KICK_TAKER);
    }
    // Likewise the wall stands after the defending team's own roles.
    if (!restarting)
      Team_buildWall(team);
    break;
  case PHASE_PLACED:
    if (!inDrill())
      setAll(team, ACTION_WAIT);
    break;
  case PHASE_OPEN_PLAY:
    // Open play leaves current actions alone, except that the restart team's slot 0 owner with the
    // ball in his hands is put into the holding action.
    if (restarting && b.owner && b.owner->team == &t && b.owner->formationSlot == 0 &&
        (b.flags & BALL_HELD_IN_HANDS) && t.goalkeeper)
      giveRole(b.owner, ACTION_KEEPER_HOLD_BALL);
    break;
  case 10:
  case 11:
    Team_setIdlePlayerStates(team, ACTION_WAIT, 255);
    break;
  case 12:
    setAll(team, ACTION_STOPPAGE_WALK_A);
    break;
  case 13:
  case 19:
    setAll(team, ACTION_CELEBRATE);
    break;
  case 14:
  case 15:
  case 16:
  case 17:
  case 21:
    setAll(team, ACTION_STOPPAGE_WALK_B);
    break;
  case 20:
    setAll(team, ACTION_WAIT);
    break;
  default:
    break;
  }
}

// Lines up three or four players across the line from the ball to the near post. Picks go by run
// target, so the team's walk to its places must already be ordered.
void Team_buildWall(int team)
{
  TeamRecord &t = *Team_get(team);
  MatchPlayState &play = *Match_playState();
  const PitchGeometry &g = *Pitch_geometry();
  const Point3 P = Ball_record()->restartPoint;
  // Old wall marks go before the distance test, so a kick that gets no wall leaves nobody marked
  // from an earlier one.
  for (int i = 0; i < onPitch(t); i++)
    t.players[i]->flags &= ~PF_IN_WALL;
  Point3 G{g.halfGoalWidth, 0, g.goalLineZ[t.end]};
  // The near post is the one on the ball's side of the pitch; x = 0 counts as the negative side.
  if (P.x <= 0) {
    G.x = -g.halfGoalWidth;
    play.matchFlags &= ~MF_WALL_AT_RIGHT_POST;
  } else {
    play.matchFlags |= MF_WALL_AT_RIGHT_POST;
  }
  PlaneVector toPost;
  // Past this limit no wall is built: the post flag is already updated, but the wall points and
  // the built flag stay as they were.
  if (Fix_vectorApproxAngle(P, G, &toPost) > 1920)
    return;
  // Four men by default, three when the ball is wide of the penalty area or more than 192 units in
  // front of it.
  int size = 4;
  if (std::abs(P.x) > g.halfPenaltyAreaWidth || std::abs(P.z) < g.penaltyAreaFrontZ - 192)
    size = 3;
  Point3 W, step;
  // W lies 480 units from the ball towards the post. The step between neighbours is 38 units at a
  // right angle to that line, as 256 is a quarter of the 1024-unit turn.
  Fix_pointAtAngle(P, 480, toPost.heading, &W);
  Fix_vectorFromAngle(38, toPost.heading - 256, &step);
  // Gives 1 for both sizes, (3 - 1) >> 1 and (4 - 1) >> 1, so the wall points lie one player step
  // apart.
  const int32_t k = (size - 1) >> 1;
  if ((P.x > 0 && t.end == 0) || (P.x <= 0 && t.end == 1)) {
    step = {-step.x, -step.y, -step.z};
    const Point3 spread = add({0, 0, 0}, step, k);
    play.wallPoints[0] = W;
    play.wallPoints[1] = add(W, spread, -1);
    play.wallPoints[2] = add(W, spread, -2);
  } else {
    const Point3 spread = add({0, 0, 0}, step, k);
    play.wallPoints[0] = add(W, spread, 2);
    play.wallPoints[1] = add(W, spread, 1);
    play.wallPoints[2] = W;
  }
  PlayerObject *wall[4];
  int placed = 0;
  // A spot is advanced only when a man is found for it. Counting attempts as well ends the loop
  // when a short team runs out of candidates.
  for (int attempt = 0; attempt < onPitch(t) && placed < size; attempt++) {
    const Point3 spot = add(W, step, placed);
    PlayerObject *p = Team_nearestByTarget(spot, &t, 0, nullptr);
    if (!p)
      continue;
    PlayerObject *payload = p;
    Event_broadcast(EV_WALL_PLAYER, &payload, sizeof payload);
    Player_setAction(p, ACTION_WALL_PLAYER, 0, 0, 0, 0);
    // The reservation hides this man from the next pass of the search; without it he would be
    // picked for every spot.
    p->flags |= PF_RESERVED | PF_IN_WALL;
    Player_runTo(p, spot);
    wall[placed++] = p;
  }
  // Reservations serve the picking alone and end here, while the wall mark stays until the next
  // build.
  for (int i = 0; i < placed; i++)
    wall[i]->flags &= ~PF_RESERVED;
  play.matchFlags |= MF_WALL_BUILT;
}

void Team_moveToRestartPlaces(int team, int phase)
{
  TeamRecord &t = *Team_get(team);
  const bool stay = settings().matchKind == 1 &&
                    ((Match_typeState()->type == MATCH_TYPE_PENALTIES && phase == PHASE_PLACED) || Match_typeState()->type == MATCH_TYPE_DRILL);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    Point3 target;
    Formation_zoneTarget(phase, p, &target, -1);
    // These players get no new order and keep their earlier run target, which the taker search
    // will then measure.
    if (((p->flags & PF_HOOK_STATE) >> 4) == 2)
      continue;
    if (stay) {
      // Running to his own position holds him in place and gives the target searches his real
      // location to measure.
      Player_runTo(p, Player_position(p));
    } else {
      Player_runTo(p, target);
      Player_keepRestartDistance(p);
    }
  }
}
