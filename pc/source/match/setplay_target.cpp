// Set-play target and player codes and path targets; see setplay.h.
#include "pc/source/match/setplay.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/math.h"

namespace {

// Turns the numeric codes of a set-play script into pitch points and players, and follows chains
// of waypoints to a final point. A target code holds a kind, an end and a side, read relative to
// the team's end; a player code holds a role and a team. SetPlay_pathTarget builds on the target
// lookup, feeding the point reached so far into the next one. No state is kept here, so results
// follow the ball and players as they stand at the call.
enum { HALF_GOAL = 228 };

TeamRecord *teamWithEnd(int end) { return Team_get(0)->end == end ? Team_get(0) : Team_get(1); }

} // namespace

bool SetPlay_resolveTarget(int teamEnd, bool mirrorX, int code, const Point3 &current, Point3 *out)
{
  *out = Point3{0, 0, 0};
  // A code out of range is not an error; it gives the pitch origin.
  if (code < SETPLAY_MIN_TARGET || code > SETPLAY_MAX_TARGET)
    return true;
  // The low two bits pick side and end, the rest the kind. Code 23 is kind 5 with both bits set,
  // which for teamEnd 0 without mirroring is x -228 at goalLineZ[0].
  const int kind = code >> 2;
  const bool minus = ((code & 1) != 0) != mirrorX;
  const int chosenEnd = (code & 2) ? teamEnd : 1 - teamEnd;
  const int32_t side = (minus ? -1 : 1) * (teamEnd == 0 ? 1 : -1);
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t goalZ = g.goalLineZ[chosenEnd & 1];
  const MatchPlayState &p = *Match_playState();
  const BallRecord &b = *Ball_record();
  switch (kind) {
  case 1:
    *out = p.wallPoints[minus ? 2 : 0];
    break;
  case 2:
    *out = p.wallPoints[1];
    break;
  case 3:
    *out = b.restartPoint;
    break;
  case 4:
    *out = b.position;
    break;
  case 5:
    *out = Point3{side * HALF_GOAL, 0, goalZ};
    break;
  case 6:
    *out = Point3{0, 0, goalZ};
    break;
  case 7: {
    const PlayerObject *s = teamWithEnd(chosenEnd)->ballSidePlayer;
    // This is the one kind that can fail, and a walk step that meets it ends its track.
    if (!s)
      return false;
    *out = Point3{s->loco.posX, 0, s->loco.posZ};
    break;
  }
  case 8:
    *out = Point3{side * g.halfWidth, 0, current.z};
    break;
  case 9:
    *out = Point3{current.x, 0, goalZ};
    break;
  case 10:
    *out = Point3{side * g.halfWidth, 0, goalZ};
    break;
  default:
    break;
  }
  out->y = 0;
  return true;
}

bool SetPlay_resolvePlayer(int teamEnd, int code, PlayerObject **out)
{
  *out = nullptr;
  if (code < SETPLAY_MIN_PLAYER || code > SETPLAY_MAX_PLAYER)
    return false;
  // Odd codes name the team at teamEnd, even codes the other team.
  TeamRecord &t = *teamWithEnd((code & 1) ? teamEnd : 1 - teamEnd);
  const int phase = Match_playState()->phase;
  const bool restart = phase >= 0 && phase <= 7;
  PlayerObject *p = nullptr;
  switch (code >> 1) {
  case 1:
    p = Team_getGoalkeeper(t.index);
    break;
  case 2:
    p = t.designatedReceiver;
    break;
  case 3:
    p = t.ballSidePlayer;
    break;
  case 4:
    p = Ball_record()->owner;
    break;
  case 5:
    p = restart ? Match_playState()->setPieceTaker : nullptr;
    break;
  case 6:
    p = restart ? SetPiece_aim()->receiver : nullptr;
    break;
  default:
    break;
  }
  // Only a player of the team the code names.
  if (p && p->team != &t)
    p = nullptr;
  *out = p;
  return p != nullptr;
}

bool SetPlay_pathTarget(int teamEnd, bool mirrorZ, bool mirrorX, bool absolute, const SetPlayRoutine &routine,
                        int32_t firstWaypoint, const Point3 &start, Point3 *out)
{
  Point3 point = start;
  const int32_t n = int32_t(routine.waypoints.size());
  int32_t i = firstWaypoint;
  // Parsed chains end; the bound keeps a hand-made routine from looping.
  for (int32_t visited = 0; i >= 0 && i < n && visited <= n; visited++) {
    const SetPlayWaypoint &w = routine.waypoints[size_t(i)];
    Point3 origin{0, 0, 0};
    if (!SetPlay_resolveTarget(teamEnd, mirrorX, w.origin, point, &origin))
      return false;
    Point3 offset{0, 0, 0};
    if (w.kind == 0) {
      offset = Point3{w.dx, 0, w.dz};
      // A half turn, so both axes change sign. With the x mirror as well, (30, 10) becomes (-30,
      // -10) and then (30, -10).
      if (mirrorZ)
        offset = Point3{-offset.x, 0, -offset.z};
      if (mirrorX)
        offset.x = -offset.x;
    } else {
      // Here dx is a length and dz an angle added to the heading from origin to directionRef;
      // mirroring turns that angle the other way.
      Point3 toward;
      if (!SetPlay_resolveTarget(teamEnd, mirrorX, w.directionRef, point, &toward))
        return false;
      const int32_t heading = MATH_atan2(toward.x - origin.x, toward.z - origin.z);
      Fix_vectorFromAngle(w.dx, (mirrorX ? -w.dz : w.dz) + heading, &offset);
    }
    // Absolute paths jump to base plus offset. Others add the offset to the point reached so far
    // and use origin only to find a heading.
    if (absolute) {
      Point3 base = origin;
      if (w.absoluteOrigin >= SETPLAY_MIN_TARGET &&
          !SetPlay_resolveTarget(teamEnd, mirrorX, w.absoluteOrigin, point, &base))
        return false;
      point = Point3{base.x + offset.x, 0, base.z + offset.z};
    } else {
      point = Point3{point.x + offset.x, 0, point.z + offset.z};
    }
    i = w.next;
  }
  // An empty chain gives back start itself, at ground height.
  point.y = 0;
  *out = point;
  return true;
}
